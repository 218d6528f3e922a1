/*
 * Makes a node's image behave as part of its row: presses, double presses, wheel turns and cursor
 * moves go to the parent as messages. Without this, a click on the image would not reach the
 * node's selection code.
 */
#include "toolkit/TreeNodeImage.h"

#include "corelib/keyvalues.h"

namespace tesk {

void TreeNodeImage::DeclareClassMaps(ClassMapBuilder<TreeNodeImage>&) {}

TreeNodeImage::TreeNodeImage(Panel* pParent, const char* pszName) : ImagePanel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

void TreeNodeImage::OnMousePressed(MouseCode nCode)
{
    ForwardToParent(new KeyValues("MousePressed", "code", nCode));
}

void TreeNodeImage::OnMouseDoublePressed(MouseCode nCode)
{
    ForwardToParent(new KeyValues("MouseDoublePressed", "code", nCode));
}

void TreeNodeImage::OnMouseWheeled(int nDelta)
{
    ForwardToParent(new KeyValues("MouseWheeled", "delta", nDelta));
}

void TreeNodeImage::OnCursorMoved(int x, int y)
{
    ForwardToParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}

} // namespace tesk
