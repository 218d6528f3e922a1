/*
 * A strip along a node's top edge that turns drops into tree view calls for the same item, passing
 * true where the node passes false, so the tree can tell the two places apart.
 */
#include "toolkit/TreeNodeDropPanel.h"

#include "toolkit/TreeView.h"

namespace tesk {

void TreeNodeDropPanel::DeclareClassMaps(ClassMapBuilder<TreeNodeDropPanel>&) {}

TreeNodeDropPanel::TreeNodeDropPanel(Panel* pParent, TreeView* pTreeView, int nItemIndex)
    : Panel(pParent, "DropPanel"), m_nItemIndex(nItemIndex), m_pTreeView(pTreeView)
{
    RegisterClassMapsOnce();
    // The strip lies over the node's row, which must show through.
    SetPaintBackgroundEnabled(false);
}

bool TreeNodeDropPanel::AcceptsDrop(CUtlGrowArray<KeyValues*>& data)
{
    return m_pTreeView->IsItemDroppable(m_nItemIndex, true, data);
}

void TreeNodeDropPanel::OnDrop(CUtlGrowArray<KeyValues*>& data)
{
    m_pTreeView->OnItemDropped(m_nItemIndex, true, data);
}

} // namespace tesk
