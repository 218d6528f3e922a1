/*
 * Fills the area behind the tree's items and hands mouse input on to the tree, which would
 * otherwise not see presses and wheel turns that land here. It has no border and takes the tree's
 * background colour, so the two look like one surface.
 */
#include "toolkit/TreeViewSubPanel.h"

#include "corelib/keyvalues.h"

namespace tesk {

void TreeViewSubPanel::DeclareClassMaps(ClassMapBuilder<TreeViewSubPanel>&) {}

TreeViewSubPanel::TreeViewSubPanel(Panel* pParent) : Panel(pParent)
{
    RegisterClassMapsOnce();
}

void TreeViewSubPanel::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetBorder(nullptr);
    // The tree's background, whichever of the two took its scheme first.
    if (Panel* pTree = GetParent())
        SetBgColor(pTree->GetBgColor());
}

void TreeViewSubPanel::OnMousePressed(MouseCode nCode)
{
    ForwardToParent(new KeyValues("MousePressed", "code", nCode));
}

void TreeViewSubPanel::OnMouseDoublePressed(MouseCode nCode)
{
    ForwardToParent(new KeyValues("MouseDoublePressed", "code", nCode));
}

void TreeViewSubPanel::OnMouseWheeled(int nDelta)
{
    ForwardToParent(new KeyValues("MouseWheeled", "delta", nDelta));
}

void TreeViewSubPanel::OnCursorMoved(int x, int y)
{
    // The coordinates are passed on as they arrived, without conversion to the parent's.
    ForwardToParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}

} // namespace tesk
