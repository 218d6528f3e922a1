// tesk::TreeViewSubPanel: the inner panel of a tesk::TreeView, the parent of every node panel,
// moved and sized by the tree's layout. Presses, double presses, the wheel and cursor moves that
// land on it go on to the tree at once. It has no border and no state of its own. UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {

class TreeViewSubPanel : public Panel
{
    DECLARE_TESK_PANEL(TreeViewSubPanel, Panel);

  public:
    explicit TreeViewSubPanel(Panel* pParent);

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnCursorMoved(int x, int y) override;
};

} // namespace tesk
