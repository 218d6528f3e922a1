// CBuildModeNavCombo: a drop-down list of the containers (editable panels with a build group)
// above or inside a watched panel, refilled each time it opens; the build-mode dialog uses two of
// them to jump to another container's build mode. Each item carries a "Panel" block whose pointer
// "ptr" is the container; the box owns nothing beyond its combo box. UI thread only.
#pragma once

#include "toolkit/ComboBox.h"
#include "toolkit/SafePanelHandle.h"

namespace tesk {

class EditablePanel;

class CBuildModeNavCombo : public ComboBox
{
    DECLARE_TESK_PANEL(CBuildModeNavCombo, ComboBox);

  public:
    // bParents lists the ancestors of the watched panel, otherwise its visible children.
    CBuildModeNavCombo(Panel* pParent, const char* pszName, int nVisibleLines, bool bAllowEdit,
                       bool bParents, Panel* pWatched);
    ~CBuildModeNavCombo() override;

    // Lists the containers again.
    void OnShowMenu(Menu* pMenu) override;

    // The container of the active item while it is still one the box would list now; null when
    // it is gone or no longer there.
    EditablePanel* GetActiveContainer();

  private:
    // The containers the box lists, in order.
    CUtlGrowArray<EditablePanel*> CollectContainers();

    bool m_bParents;
    SafePanelHandle m_hWatched;
};

} // namespace tesk
