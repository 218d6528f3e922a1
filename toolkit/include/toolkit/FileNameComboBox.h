// tesk::FileNameComboBox: the file-name box of tesk::FileOpenDialog, an editable combo box whose
// list holds the names typed before. Enter goes to the list while it is open; otherwise the
// parent gets it as "KeyCodeTyped" (so the dialog's default button runs). Choosing a name from
// the list posts "OnMatchStringSelected" to the parent. Owned by its dialog as a child panel.
// UI thread only.
#pragma once

#include "toolkit/ComboBox.h"

namespace tesk {

class FileNameComboBox : public ComboBox
{
    DECLARE_TESK_PANEL(FileNameComboBox, ComboBox);

  public:
    FileNameComboBox(Panel* pParent, const char* pszName, int nVisibleLines, bool bAllowEdit);
    ~FileNameComboBox() override;

    // ---- ComboBox ----
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnMenuItemSelected() override;
};

} // namespace tesk
