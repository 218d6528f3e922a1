/*
 * Implements one row of a tree: an expand sign, an optional image and a label, with a list of
 * child nodes. The tree view keeps the selection and looks nodes up by item index, so the node
 * asks it for its parent and passes it clicks, keys and drops. Children can be generated on
 * expansion, and an expandable node gives them up again on collapse. A removed node can live on
 * until the frame ends, which is why the key and click handlers ask IsNodeLive. Layout goes from
 * the label's width to the row's own width, then up through the parents' subtree widths.
 */
#include "toolkit/TreeNode.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iimage.h"
#include "tesk/iteskinput.h"
#include "toolkit/ImageList.h"
#include "toolkit/TextImage.h"
#include "toolkit/TreeNodeDropPanel.h"
#include "toolkit/TreeNodeImage.h"
#include "toolkit/TreeNodeText.h"
#include "toolkit/TreeView.h"

#include <algorithm>

namespace tesk {

namespace {

// The label's x with an image (without one it starts at the expand area's end).
constexpr int kLabelXWithImage = 40;
constexpr int kLabelPadding = 10;
// The drop strip covers this much of the row's top edge; the rest of the row takes drops on the
// node itself.
constexpr int kDropStripTall = 3;

} // namespace

void TreeNode::DeclareClassMaps(ClassMapBuilder<TreeNode>& maps)
{
    maps.Message<&TreeNode::OnLabelChanged>("LabelChanged", "");
}

TreeNode::TreeNode(Panel* pParent, TreeView* pTreeView, int nItemIndex)
    : Panel(pParent, "TreeNode"), m_nItemIndex(nItemIndex), m_pTreeView(pTreeView)
{
    RegisterClassMapsOnce();
    m_pText = new TreeNodeText(this, "TextField", pTreeView, nItemIndex);
    // The label posts "LabelChanged" when an edit ends with new text; the node must be a target to
    // receive it.
    m_pText->AddActionSignalTarget(this);
    m_pText->SetPos(kExpandAreaWide, 0);
    m_pExpandImage = new TextImage("+");
    m_pExpandImage->SetPos(3, 1);
    m_pImagePanel = new TreeNodeImage(this, "TreeImage");
    m_pImagePanel->SetPos(kExpandAreaWide, 3);
    // The image takes no room until UpdateImage finds one to show.
    m_pImagePanel->SetSize(0, 0);
    m_pImagePanel->SetBlockDragChaining(true);
    if (pTreeView->AreDropStripsEnabled())
        m_pDropPanel = new TreeNodeDropPanel(this, pTreeView, nItemIndex);
}

TreeNode::~TreeNode()
{
    // The node owns its copy of the record and the expand image, which was made without a parent
    // panel.
    if (m_pData)
        m_pData->DeleteTree();
    delete m_pExpandImage;
}

// ---- Data and children ----

void TreeNode::SetNodeData(KeyValues* pData)
{
    // The copy is made before the old record is deleted, so passing in the node's own record
    // works. Null gives an empty record, and with it an empty label and a node that is not
    // expandable.
    KeyValues* pCopy = pData ? pData->DeepCopy() : new KeyValues("data");
    if (m_pData)
        m_pData->DeleteTree();
    m_pData = pCopy;
    m_pText->SetText(m_pData->ReadString("Text", ""));
    if (m_pData->ReadInt("Expand", 0) != 0)
        m_nNodeFlags |= NODE_EXPANDABLE;
    else
        m_nNodeFlags &= ~NODE_EXPANDABLE;
    InvalidateLayout();
    Repaint();
}

TreeNode* TreeNode::GetParentNode()
{
    return m_pTreeView->GetNode(m_nParentIndex);
}

int TreeNode::FindChild(const TreeNode* pChild) const
{
    for (int i = 0; i < m_Children.Count(); ++i) {
        if (m_Children[i] == pChild)
            return i;
    }
    return -1;
}

void TreeNode::InsertChild(int nPosition, TreeNode* pChild)
{
    // Positions out of range are pulled in: with three children, 9 appends at 3 and -2 inserts at
    // 0.
    m_Children.InsertAt(std::clamp(nPosition, 0, m_Children.Count()), pChild);
    m_pTreeView->InvalidateRows();
}

void TreeNode::RemoveChildAt(int nPosition)
{
    if (m_Children.IsValidIndex(nPosition))
        m_Children.Remove(nPosition);
    m_pTreeView->InvalidateRows();
}

// ---- Expansion ----

void TreeNode::SetExpanded(bool bExpanded)
{
    m_pTreeView->InvalidateRows();
    if (bExpanded) {
        // A node without children asks the tree to generate them now. If none come, it stops being
        // expandable and stays collapsed, and Paint no longer draws its sign. Callers must
        // therefore check m_bExpanded again after expanding, as SelectInward does.
        if (m_Children.Count() == 0) {
            m_pTreeView->GenerateChildrenOfNode(m_nItemIndex);
            if (m_Children.Count() == 0) {
                m_nNodeFlags &= ~NODE_EXPANDABLE;
                m_bExpanded = false;
                m_pTreeView->InvalidateLayout();
                Repaint();
                return;
            }
        }
        m_bExpanded = true;
        m_pExpandImage->SetText("-");
    } else {
        m_bExpanded = false;
        m_pExpandImage->SetText("+");
        // The selection is looked up before the children go. The walk starts at the selected
        // node's parent, so this node being selected itself does not count. If the first selected
        // item lies below, the selection moves up to this node and is not left on a removed one.
        TreeNode* pFirst = m_pTreeView->GetNode(m_pTreeView->GetFirstSelectedItem());
        bool bSelectionBelow = false;
        for (TreeNode* p = pFirst ? pFirst->GetParentNode() : nullptr; p; p = p->GetParentNode())
            bSelectionBelow = bSelectionBelow || p == this;
        // The children may be running a handler of their own (a key typed on one of them
        // collapses its parent), so they are deleted at the frame's end, not now.
        if (IsExpandable() && m_Children.Count() > 0)
            m_pTreeView->RemoveChildren(this, false);
        if (bSelectionBelow)
            m_pTreeView->AddSelectedItem(m_nItemIndex, true, true, true);
    }
    m_pExpandImage->ResizeImageToContent();
    UpdateWidthsUpward();
    m_pTreeView->InvalidateLayout();
    Repaint();
}

// ---- Rows and widths ----

int TreeNode::CountVisibleNodes() const
{
    // The node counts as one row; the children of a collapsed node add nothing.
    int nCount = 1;
    if (m_bExpanded) {
        for (int i = 0; i < m_Children.Count(); ++i)
            nCount += m_Children[i]->CountVisibleNodes();
    }
    return nCount;
}

int TreeNode::GetVisibleRow()
{
    TreeNode* pParent = GetParentNode();
    if (!pParent)
        return 1;
    // One row below the parent, plus the visible rows of the siblings before this node. If the
    // root's first child is expanded with two leaves, the second child gets 1 + 1 + 3 = row 5.
    int nRow = 1 + pParent->GetVisibleRow();
    for (int i = 0; i < pParent->m_Children.Count() && pParent->m_Children[i] != this; ++i)
        nRow += pParent->m_Children[i]->CountVisibleNodes();
    return nRow;
}

void TreeNode::UpdateWidthsUpward()
{
    int nWidth = m_nOwnWidth;
    if (m_bExpanded) {
        int nWidestChild = 0;
        for (int i = 0; i < m_Children.Count(); ++i)
            nWidestChild = std::max(nWidestChild, m_Children[i]->m_nSubtreeWidth);
        // Uses the subtree widths the children stored earlier, so a child has to update its own
        // before its parent can be right.
        nWidth = std::max(m_nOwnWidth, kChildIndent + nWidestChild);
    }
    // An unchanged width ends the climb, since it cannot alter the parents' widths either. Without
    // this stop every label layout would walk up to the root.
    if (nWidth == m_nSubtreeWidth)
        return;
    m_nSubtreeWidth = nWidth;
    if (TreeNode* pParent = GetParentNode())
        pParent->UpdateWidthsUpward();
    else
        m_pTreeView->InvalidateLayout();
}

// ---- Walk helpers ----

TreeNode* TreeNode::GetLastVisibleDescendant()
{
    // Follows the last child down through expanded nodes. A collapsed node or a leaf returns
    // itself.
    TreeNode* pNode = this;
    while (pNode->m_bExpanded && pNode->m_Children.Count() > 0)
        pNode = pNode->m_Children.Tail();
    return pNode;
}

// Finds the node that follows this one's whole subtree: the next sibling, or else the next sibling
// of the nearest ancestor that has one. Own children are skipped, and null means that nothing
// follows.
TreeNode* TreeNode::GetNextClimbing()
{
    TreeNode* pNode = this;
    while (TreeNode* pParent = pNode->GetParentNode()) {
        const int nPosition = pParent->FindChild(pNode);
        if (nPosition >= 0 && nPosition + 1 < pParent->m_Children.Count())
            return pParent->m_Children[nPosition + 1];
        pNode = pParent;
    }
    return nullptr;
}

// ---- Label ----

void TreeNode::SetFont(HFont hFont)
{
    m_pText->SetFont(hFont);
    m_pExpandImage->SetFont(hFont);
    m_pExpandImage->ResizeImageToContent();
    InvalidateLayout();
}

void TreeNode::SetLabelEditingAllowed(bool bState)
{
    m_pText->SetLabelEditingAllowed(bState);
}

bool TreeNode::IsLabelEditingAllowed() const
{
    return m_pText->IsLabelEditingAllowed();
}

bool TreeNode::IsBeingEdited() const
{
    return m_pText->IsBeingEdited();
}

void TreeNode::EditLabel()
{
    m_pText->EnterEditingInPlace();
}

bool TreeNode::IsSelected()
{
    return m_pTreeView->IsItemSelected(m_nItemIndex);
}

void TreeNode::OnLabelChanged(KeyValues* pMessage)
{
    // The node may have been removed, or editing switched off, by the time the message arrives; it
    // is then dropped.
    if (m_pTreeView->IsLabelEditingAllowed() && m_pTreeView->IsNodeLive(this))
        m_pTreeView->OnLabelChanged(m_nItemIndex, pMessage->ReadString("original"),
                                    pMessage->ReadString("changed"));
}

// ---- Keys ----

void TreeNode::SelectNode(TreeNode* pNode)
{
    // Null is allowed and leaves the selection as it is, so callers can pass on what
    // GetNextClimbing returns at the end of the tree.
    if (pNode)
        m_pTreeView->AddSelectedItem(pNode->m_nItemIndex, true, true, true);
}

void TreeNode::SelectAbove()
{
    TreeNode* pParent = GetParentNode();
    if (!pParent)
        return;
    // The row above is the previous sibling's lowest visible descendant, not the sibling itself
    // when that is expanded. A first child has its parent above it.
    const int nPosition = pParent->FindChild(this);
    if (nPosition > 0)
        SelectNode(pParent->m_Children[nPosition - 1]->GetLastVisibleDescendant());
    else
        SelectNode(pParent);
}

void TreeNode::SelectBelowInParent()
{
    SelectNode(GetNextClimbing());
}

// Closes the nodes left behind, from pNode upward, and must run after the selection has moved
// because the new selection's parent is where it stops. If 7 lies under 3 and 3 under 1, and the
// selection is now another child of 1, then 7 and 3 close and 1 stays open. With the root or
// nothing selected, nothing closes.
void TreeNode::CollapseLeftBranch(TreeNode* pNode)
{
    TreeNode* pSelected = m_pTreeView->GetNode(m_pTreeView->GetFirstSelectedItem());
    TreeNode* pStop = pSelected ? pSelected->GetParentNode() : nullptr;
    while (pNode && pStop && pNode->m_nItemIndex > pStop->m_nItemIndex) {
        pNode->SetExpanded(false);
        pNode = pNode->GetParentNode();
    }
}

void TreeNode::SelectInward(bool bCollapse)
{
    // Expanding may generate the children, so they are tested afterwards. A node that turns out to
    // be a leaf moves on to what follows it, which makes repeated calls walk the tree in depth.
    if (!m_bExpanded)
        SetExpanded(true);
    if (m_bExpanded && m_Children.Count() > 0) {
        SelectNode(m_Children[0]);
        return;
    }
    SelectBelowInParent();
    if (bCollapse)
        CollapseLeftBranch(GetParentNode());
}

void TreeNode::SelectOnward(bool bCollapse)
{
    TreeNode* pParent = GetParentNode();
    if (!pParent)
        return;
    // Skips this node's children, even when it is expanded.
    SelectBelowInParent();
    if (bCollapse)
        CollapseLeftBranch(pParent);
}

void TreeNode::SelectOutward(bool bCollapse)
{
    TreeNode* pParent = GetParentNode();
    if (!pParent)
        return;
    // The parent is selected first so that it stays selected when no node follows it.
    SelectNode(pParent);
    pParent->SelectBelowInParent();
    if (bCollapse)
        CollapseLeftBranch(pParent);
    else
        pParent->SetExpanded(true);
}

// Returns true when the key was used up; on false OnKeyCodeTyped hands it to the panel base.
// Escape with nothing selected and A without Ctrl are passed on in this way.
bool TreeNode::HandleNavigationKey(KeyCode nCode)
{
    switch (nCode) {
        case KEY_UP:
            SelectAbove();
            return true;
        case KEY_DOWN:
            if (m_bExpanded && m_Children.Count() > 0)
                SelectNode(m_Children[0]);
            else
                SelectBelowInParent();
            return true;
        case KEY_LEFT:
            // Left works in two steps: an open node closes, and a closed one hands the selection
            // to its parent. Right mirrors this inward.
            if (m_bExpanded && m_Children.Count() > 0)
                SetExpanded(false);
            else
                SelectNode(GetParentNode());
            return true;
        case KEY_RIGHT:
            if (!m_bExpanded)
                SetExpanded(true);
            else if (m_Children.Count() > 0)
                SelectNode(m_Children[0]);
            return true;
        case KEY_ESCAPE:
            if (m_pTreeView->GetSelectedItemCount() == 0)
                return false;
            m_pTreeView->ClearSelection();
            return true;
        case KEY_A:
            if (!TreeView::IsCtrlHeld())
                return false;
            m_pTreeView->SelectAll();
            return true;
        case KEY_I:
            SelectInward(true);
            return true;
        case KEY_O:
            SelectOnward(true);
            return true;
        case KEY_U:
            SelectOutward(true);
            return true;
        case KEY_SPACE: {
            // Space walks inward, with Alt onward and with Shift outward; Shift wins if both are
            // held. Holding Ctrl keeps the branches left behind open.
            const bool bCollapse = !TreeView::IsCtrlHeld();
            if (TreeView::IsShiftHeld())
                SelectOutward(bCollapse);
            else if (TreeView::IsAltHeld())
                SelectOnward(bCollapse);
            else
                SelectInward(bCollapse);
            return true;
        }
        default:
            return false;
    }
}

void TreeNode::OnKeyCodeTyped(KeyCode nCode)
{
    // A node removed earlier in this frame waits for deletion; it no longer acts.
    if (!m_pTreeView->IsNodeLive(this) || !HandleNavigationKey(nCode))
        Panel::OnKeyCodeTyped(nCode);
}

// ---- Mouse ----

int TreeNode::CursorX()
{
    // Reads the cursor's present place, not that of the event, so label and image can forward
    // their presses without converting coordinates.
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    return x;
}

void TreeNode::OnSetFocus()
{
    m_pText->RequestFocus();
}

void TreeNode::OnMousePressed(MouseCode nCode)
{
    if (!m_pTreeView->IsNodeLive(this))
        return;
    if (nCode == MOUSE_RIGHT) {
        // The node is selected before the menu is built, so the menu opens over a selection that
        // includes it.
        m_pTreeView->EnsureItemSelected(m_nItemIndex);
        int x = 0, y = 0;
        g_pTeskInput->GetCursorPos(x, y);
        m_pTreeView->GenerateContextMenu(m_nItemIndex, x, y);
        return;
    }
    if (nCode != MOUSE_LEFT)
        return;
    if (CursorX() < kExpandAreaWide) {
        if (m_pTreeView->ExpandAreaToggles())
            SetExpanded(!m_bExpanded);
        return;
    }
    // Pressing an already selected node just notes what to do, and the release does it. The
    // selection thus stays whole while the button is down, and several selected items can be
    // dragged together. An unselected node is selected at once, and Ctrl then keeps the other
    // items.
    const bool bCtrl = TreeView::IsCtrlHeld();
    if (TreeView::IsShiftHeld())
        m_pTreeView->RangeSelectItems(m_nItemIndex);
    else if (IsSelected())
        m_nClickedAction = bCtrl ? PendingClick::Deselect : PendingClick::SelectExclusively;
    else
        m_pTreeView->AddSelectedItem(m_nItemIndex, !bCtrl, true, true);
}

void TreeNode::OnMouseReleased(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT || !m_pTreeView->IsNodeLive(this))
        return;
    // The noted action is cleared as it is taken, so a later release without a matching press
    // changes nothing.
    const PendingClick nAction = m_nClickedAction;
    m_nClickedAction = PendingClick::None;
    if (nAction == PendingClick::Deselect)
        m_pTreeView->RemoveSelectedItem(m_nItemIndex);
    else if (nAction == PendingClick::SelectExclusively)
        m_pTreeView->AddSelectedItem(m_nItemIndex, true, true, true);
}

void TreeNode::OnMouseDoublePressed(MouseCode nCode)
{
    if (nCode == MOUSE_LEFT && m_pTreeView->IsNodeLive(this) && CursorX() > kExpandAreaWide)
        SetExpanded(!m_bExpanded);
}

void TreeNode::OnMouseWheeled(int nDelta)
{
    ForwardToParent(new KeyValues("MouseWheeled", "delta", nDelta));
}

// ---- Drag and drop ----

bool TreeNode::IsDragEnabled()
{
    // A drag cannot start on the expand sign.
    return Panel::IsDragEnabled() && CursorX() >= kExpandAreaWide;
}

void TreeNode::FillDragData(KeyValues* pData)
{
    Panel::FillDragData(pData);
    // An unselected node joins the selection without clearing it, before the tree is asked for the
    // drag data.
    if (!IsSelected())
        m_pTreeView->AddSelectedItem(m_nItemIndex, false, true, true);
    m_pTreeView->GenerateDragDataForItem(m_nItemIndex, pData);
}

void TreeNode::GetExtraDragPanels(CUtlGrowArray<Panel*>& panels)
{
    CUtlGrowArray<int> items;
    m_pTreeView->GetItemsToDrag(m_nItemIndex, items);
    for (int i = 0; i < items.Count(); ++i) {
        TreeNode* pNode = m_pTreeView->GetNode(items[i]);
        // This node is the panel being dragged already, so it is not listed again; items without a
        // node are skipped.
        if (pNode && pNode != this)
            panels.AddToTail(pNode);
    }
}

bool TreeNode::CreateDropMenu(Menu* pMenu, CUtlGrowArray<KeyValues*>& data)
{
    return m_pTreeView->GetItemDropContextMenu(m_nItemIndex, pMenu, data);
}

bool TreeNode::AcceptsDrop(CUtlGrowArray<KeyValues*>& data)
{
    // False means a drop on the node itself; the drop strip makes the same call with true.
    return m_pTreeView->IsItemDroppable(m_nItemIndex, false, data);
}

void TreeNode::OnDrop(CUtlGrowArray<KeyValues*>& data)
{
    m_pTreeView->OnItemDropped(m_nItemIndex, false, data);
}

CursorCode TreeNode::GetDropCursor(CUtlGrowArray<KeyValues*>& data)
{
    return m_pTreeView->GetItemDropCursor(m_nItemIndex, data);
}

// ---- Look ----

void TreeNode::SetVisible(bool bVisible)
{
    Panel::SetVisible(bVisible);
    if (bVisible)
        m_pTreeView->OnNodeShown(this);
}

void TreeNode::SetBgColor(Color color)
{
    Panel::SetBgColor(color);
    m_pText->SetBgColor(color);
}

void TreeNode::SetFgColor(Color color)
{
    Panel::SetFgColor(color);
    m_pText->SetFgColor(color);
    m_pExpandImage->SetColor(color);
}

void TreeNode::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetBorder(nullptr);
    // The tree's colours and font replace those the base class has just applied, so rows look like
    // their tree.
    SetFgColor(m_pTreeView->GetFgColor());
    SetBgColor(m_pTreeView->GetBgColor());
    SetFont(m_pTreeView->GetFont());
}

int TreeNode::CurrentImageIndex()
{
    if (!m_pData)
        return 0;
    return m_pData->ReadInt(IsSelected() ? "SelectedImage" : "Image", 0);
}

// Gives the image panel the record's image for the current selection state, sized to it; only
// a change touches the panel, so painting settles.
void TreeNode::UpdateImage()
{
    const int nIndex = CurrentImageIndex();
    ImageList* pList = m_pTreeView->GetImageList();
    // Index 0 or a tree without an image list gives no image, and the panel then shrinks to 0 by
    // 0.
    IImage* pImage = nIndex != 0 && pList ? pList->GetImage(nIndex) : nullptr;
    if (pImage == m_pImagePanel->GetImage())
        return;
    int nWide = 0, nTall = 0;
    if (pImage)
        pImage->GetContentSize(nWide, nTall);
    m_pImagePanel->SetImage(pImage);
    m_pImagePanel->SetSize(nWide, nTall);
}

void TreeNode::PaintBackground()
{
    // Keeps the label's text selection in step with the node's selection, which gives the row its
    // highlight. TreeNodeText also relies on the fully selected text when it arms for editing.
    // During an edit the text selection belongs to the user and is left alone.
    if (!m_pText->IsBeingEdited()) {
        int nStart = 0, nEnd = 0;
        if (IsSelected()) {
            if (m_pText->GetTextLength() > 0 && !m_pText->IsTextFullySelected())
                m_pText->SelectAllText(false);
        } else if (m_pText->GetSelectedRange(nStart, nEnd)) {
            m_pText->SelectNone();
        }
    }
    Panel::PaintBackground();
}

void TreeNode::Paint()
{
    // The sign also appears on an expandable node whose children have not been generated yet.
    if (m_Children.Count() > 0 || IsExpandable())
        m_pExpandImage->Paint();
    UpdateImage();
}

void TreeNode::PerformLayout()
{
    Panel::PerformLayout();
    // Either image reserves the space, so the label does not jump sideways when selecting the node
    // switches images.
    const bool bImage =
        m_pData && (m_pData->ReadInt("SelectedImage", 0) != 0 || m_pData->ReadInt("Image", 0) != 0);
    const int nLabelX = bImage ? kLabelXWithImage : kExpandAreaWide;
    const int nRowTall = m_pTreeView->GetRowHeight();
    m_pText->SetPos(nLabelX, 0);
    m_pText->SetToFullWidth();
    // The label is measured first and then padded. A text 60 wide beside an image gives a label of
    // 70 at x 40 and a row of 110.
    const int nLabelWide = m_pText->GetWide() + kLabelPadding;
    m_pText->SetSize(nLabelWide, nRowTall);
    SetSize(nLabelX + nLabelWide, nRowTall);
    if (m_pDropPanel)
        m_pDropPanel->SetBounds(0, 0, GetWide(), kDropStripTall);
    // The own width must be stored before the climb, which starts from it.
    m_nOwnWidth = GetWide();
    UpdateWidthsUpward();
}

} // namespace tesk
