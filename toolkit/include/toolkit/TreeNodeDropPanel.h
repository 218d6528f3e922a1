// tesk::TreeNodeDropPanel: a thin drop strip along the top of a tree node (only when the tree
// asks for drop strips). Drops on it ask the tree's hooks with "on the drop strip" set, so a
// caller can tell "insert before this item" from "drop onto this item". UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {

class TreeView;

class TreeNodeDropPanel : public Panel
{
    DECLARE_TESK_PANEL(TreeNodeDropPanel, Panel);

  public:
    TreeNodeDropPanel(Panel* pParent, TreeView* pTreeView, int nItemIndex);

    // ---- Panel ----
    bool AcceptsDrop(CUtlGrowArray<KeyValues*>& data) override;
    void OnDrop(CUtlGrowArray<KeyValues*>& data) override;

  private:
    int m_nItemIndex;
    TreeView* m_pTreeView;
};

} // namespace tesk
