/*
 * Keeps a scrollable tree of item panels and shows just the rows of the current page. Nodes live
 * in m_NodeList under an index that callers use as a handle, while parent and child links decide
 * what AppendRows flattens into m_Rows. Adding, removing or expanding items asks for a layout;
 * PerformLayout then refreshes the rows, sizes the scroll bars and the inner panel, and hands one
 * page to PlacePage. Hit testing and scrolling to an item read the same row list, so they refresh
 * it first. Selected nodes sit in m_SelectedItems, newest last, and each carries a matching flag.
 */
#include "toolkit/TreeView.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ImageList.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TreeNode.h"
#include "toolkit/TreeNodeText.h"
#include "toolkit/TreeViewSubPanel.h"

#include <algorithm>

namespace tesk {

namespace {

// Room kept right of the widest row.
constexpr int kExtentPadding = 10;
// The bars sit this far inside the tree's right and bottom edges.
constexpr int kBarInset = 2;
constexpr int kWheelRows = 3;
constexpr int kHorizontalStep = 10;

} // namespace

void TreeView::DeclareClassMaps(ClassMapBuilder<TreeView>& maps)
{
    // The bars send this message because the constructor adds the tree as their action signal
    // target; it is what moves the page when a slider moves.
    maps.Message<&TreeView::OnSliderMoved>("ScrollBarSliderMoved");
}

TreeView::TreeView(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    // Both bars start hidden; LayoutScrollBars shows them once the rows or the widest row no
    // longer fit.
    m_pHorzScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    m_pHorzScrollBar->AddActionSignalTarget(this);
    m_pHorzScrollBar->SetVisible(false);
    m_pVertScrollBar = new ScrollBar(this, "VertScrollBar", true);
    m_pVertScrollBar->AddActionSignalTarget(this);
    m_pVertScrollBar->SetVisible(false);
    // The item panels are children of this inner panel, not of the tree, so shrinking it in
    // PerformLayout keeps rows from running under the bars.
    m_pSubPanel = new TreeViewSubPanel(this);
    m_pSubPanel->SetVisible(true);
    m_pSubPanel->SetPos(0, 0);
}

TreeView::~TreeView()
{
    // The list is deleted only if SetImageList was told to hand it over; otherwise it still
    // belongs to the caller.
    if (HasOption(OPTION_OWNS_IMAGE_LIST))
        delete m_pImageList;
    m_pImageList = nullptr;
    // These containers hold plain pointers, so emptying them deletes no node.
    m_SelectedItems.RemoveAll();
    m_Rows.RemoveAll();
    m_ShownNodes.RemoveAll();
    // The node panels go with the panel tree; they never call back into the tree on the way.
    m_NodeList.Purge();
    m_pRootNode = nullptr;
}

void TreeView::SetOption(uint8_t nOption, bool bOn)
{
    if (bOn)
        m_nOptions |= nOption;
    else
        m_nOptions &= static_cast<uint8_t>(~nOption);
}

bool TreeView::IsShiftHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LSHIFT) || g_pTeskInput->IsKeyDown(KEY_RSHIFT);
}

bool TreeView::IsCtrlHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LCONTROL) || g_pTeskInput->IsKeyDown(KEY_RCONTROL);
}

bool TreeView::IsAltHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LALT) || g_pTeskInput->IsKeyDown(KEY_RALT);
}

Panel* TreeView::GetInnerPanel() const
{
    return m_pSubPanel;
}

// ---- Nodes ----

TreeNode* TreeView::GetNode(int nItemIndex)
{
    return m_NodeList.IsValidIndex(nItemIndex) ? m_NodeList[nItemIndex] : nullptr;
}

bool TreeView::IsNodeLive(const TreeNode* pNode)
{
    // The pointer is read here, so the node must still exist. Comparing the slot with the node
    // itself tells a removed node that still waits for deletion from a live one, even when a newer
    // item already has its index.
    return pNode && GetNode(pNode->GetItemIndex()) == pNode;
}

bool TreeView::IsItemIndexValid(int nItemIndex)
{
    return GetNode(nItemIndex) != nullptr;
}

int TreeView::GetHighestItemIndex()
{
    return m_NodeList.NumAllocated();
}

bool TreeView::SortsBefore(TreeNode* pA, TreeNode* pB)
{
    // With no sort function nothing sorts before anything else, so callers see all items as equal.
    return m_pfnSort && m_pfnSort(pA->GetData(), pB->GetData());
}

// Adds an item under the given parent, or as the new root when nParentIndex is -1. Returns the new
// item's index, or -1 when the parent does not exist or the store gives out no index; in both
// cases no node has been created.
int TreeView::AddItem(KeyValues* pData, int nParentIndex)
{
    TreeNode* pParent = nullptr;
    if (nParentIndex != -1) {
        pParent = GetNode(nParentIndex);
        if (!pParent)
            return -1;
    }
    // The node copies the tree's colours and font, so the tree's come first.
    ApplyPendingScheme();
    // The slot is reserved empty because the node's constructor needs its index. Until the slot is
    // filled two lines down, GetNode returns null for it.
    const int nIndex = m_NodeList.AddToTail(nullptr);
    if (nIndex == m_NodeList.InvalidIndex())
        return -1;
    auto* pNode = new TreeNode(m_pSubPanel, this, nIndex);
    m_NodeList[nIndex] = pNode;
    // Shown by the next layout, which places it among the rows.
    pNode->SetVisible(false);
    pNode->SetDragEnabled(HasOption(OPTION_DRAG_ENABLED_ITEMS));
    // The data must be in place before InsertChildSorted, whose comparisons read it through
    // GetData.
    pNode->SetNodeData(pData);
    if (m_hFont)
        pNode->SetFont(m_hFont);
    pNode->SetBgColor(GetBgColor());
    KeyValues* pCopy = pNode->GetData();
    if (pCopy->ReadInt("droppable", 0) != 0)
        pNode->SetDropEnabled(true, pCopy->ReadFloat("drophoverdelay", 0.0f));
    if (pParent) {
        pNode->SetParentIndex(nParentIndex);
        InsertChildSorted(pParent, pNode);
        pParent->Repaint();
    } else {
        // The old root's items stay in the store, out of view.
        HideShownNodes();
        // The page of the old root is hidden before the switch, while its nodes are still listed
        // as shown; the row list is then dropped because it describes the old root.
        m_pRootNode = pNode;
        InvalidateRows();
        pNode->SetParentIndex(-1);
    }
    pNode->ApplySchemeAndLayoutNow();
    InvalidateLayout();
    return nIndex;
}

void TreeView::InsertChildSorted(TreeNode* pParent, TreeNode* pChild)
{
    // Without a sort function children keep the order in which they were added.
    if (!m_pfnSort) {
        pParent->InsertChild(pParent->GetChildrenCount(), pChild);
        return;
    }
    // Binary search, which relies on the siblings being in sorted order already. With siblings 10,
    // 20, 30 and a new 25: the middle is 20, so nLow becomes 2; then 30 sorts after 25, so nHigh
    // becomes 1 and the loop ends. The child goes in at nHigh + 1 = 2, between 20 and 30.
    int nLow = 0;
    int nHigh = pParent->GetChildrenCount() - 1;
    int nPosition = -1;
    bool bFound = false;
    while (nLow <= nHigh) {
        const int nMid = (nLow + nHigh) / 2;
        TreeNode* pSibling = pParent->GetChildNode(nMid);
        if (SortsBefore(pSibling, pChild)) {
            nLow = nMid + 1;
        } else if (!SortsBefore(pChild, pSibling)) {
            // Neither sorts before the other, so they count as equal and the new child goes right
            // behind this sibling. Among several equal siblings that is the one the search met,
            // not necessarily the last.
            nPosition = nMid;
            bFound = true;
            break;
        } else {
            nHigh = nMid - 1;
        }
    }
    if (!bFound)
        nPosition = nHigh;
    // For an empty parent nHigh starts at -1, which makes this position 0. A child that sorts
    // before all others ends there too.
    pParent->InsertChild(nPosition + 1, pChild);
}

bool TreeView::ModifyItem(int nItemIndex, KeyValues* pData)
{
    TreeNode* pNode = GetNode(nItemIndex);
    if (!pNode)
        return false;
    pNode->SetNodeData(pData);
    ResortNode(pNode);
    InvalidateLayout();
    return true;
}

// A node whose record changed moves to its sorted place among its siblings.
void TreeView::ResortNode(TreeNode* pNode)
{
    TreeNode* pParent = pNode->GetParentNode();
    if (!m_pfnSort || !pParent)
        return;
    const int nPosition = pParent->FindChild(pNode);
    if (nPosition < 0)
        return;
    // Comparing with the two neighbours is enough, since the other siblings are in order among
    // themselves. Equal neighbours do not cause a move, so an edit that leaves the sort key alone
    // keeps the node where it is.
    const bool bBeforePrevious =
        nPosition > 0 && SortsBefore(pNode, pParent->GetChildNode(nPosition - 1));
    const bool bAfterNext = nPosition + 1 < pParent->GetChildrenCount() &&
                            SortsBefore(pParent->GetChildNode(nPosition + 1), pNode);
    if (!bBeforePrevious && !bAfterNext)
        return;
    // The node has to be out of the list first: at its old place it would break the order that the
    // binary search depends on.
    pParent->RemoveChildAt(nPosition);
    InsertChildSorted(pParent, pNode);
}

// ---- Removal ----

void TreeView::RemoveItem(int nItemIndex, bool bPromoteChildren, bool bDeleteNow)
{
    TreeNode* pNode = GetNode(nItemIndex);
    if (!pNode)
        return;
    RemoveNode(pNode, bPromoteChildren, bDeleteNow);
    InvalidateLayout();
}

// Takes a node out of its parent, the store, the selection and the shown list, then disposes of
// it. It asks for no layout itself, so that a whole subtree can go through here before the caller
// asks once.
void TreeView::RemoveNode(TreeNode* pNode, bool bPromoteChildren, bool bDeleteNow)
{
    TreeNode* pParent = pNode->GetParentNode();
    // A root has no parent to take its children, so they are removed with it even when promotion
    // was asked for.
    if (bPromoteChildren && pParent)
        PromoteChildren(pNode, pParent);
    else
        RemoveChildren(pNode, bDeleteNow);
    // Read now because the node may be deleted by the end of this method.
    const int nIndex = pNode->GetItemIndex();
    if (pParent) {
        // The position is looked up only here, after any promotion has changed the parent's list.
        // The widths are updated afterwards so that they no longer count this node.
        pParent->RemoveChildAt(pParent->FindChild(pNode));
        pParent->UpdateWidthsUpward();
        pParent->Repaint();
    }
    // From here on IsNodeLive is false for the node, so OnNodeShown will not list it again while
    // it waits for deletion.
    m_NodeList.Remove(nIndex);
    if (m_pRootNode == pNode) {
        m_pRootNode = nullptr;
        InvalidateRows();
    }
    if (pNode->IsInSelection()) {
        // The list and the flag change together: MoveSelectionToHead and IsItemSelected trust the
        // flag alone.
        m_SelectedItems.FindAndRemove(pNode);
        pNode->SetInSelection(false);
    }
    // A later item may reuse the index; the range must not start from it.
    if (m_nMostRecentlySelectedItem == nIndex)
        m_nMostRecentlySelectedItem = -1;
    DisposeNode(pNode, bDeleteNow);
}

// The children take the removed node's place in its parent, in their order.
void TreeView::PromoteChildren(TreeNode* pNode, TreeNode* pParent)
{
    // The node itself is still in the parent here and RemoveNode takes it out afterwards. With a
    // parent holding A, N, C and N holding X, Y, the list becomes A, N, X, Y, C and finally A, X,
    // Y, C.
    const int nPosition = pParent->FindChild(pNode);
    const int nCount = pNode->GetChildrenCount();
    for (int i = 0; i < nCount; ++i) {
        TreeNode* pChild = pNode->GetChildNode(i);
        pChild->SetParentIndex(pParent->GetItemIndex());
        pParent->InsertChild(nPosition + 1 + i, pChild);
    }
    // The links are dropped only after the copying loop, which reads them by position. Going
    // backwards leaves the positions still to be visited unchanged.
    for (int i = nCount - 1; i >= 0; --i)
        pNode->RemoveChildAt(i);
}

void TreeView::RemoveChildren(TreeNode* pNode, bool bDeleteNow)
{
    // RemoveNode takes each child out of this node's list, so the walk runs from the end to keep
    // the remaining positions right. Passing false for promotion makes the whole subtree go.
    for (int i = pNode->GetChildrenCount() - 1; i >= 0; --i)
        RemoveNode(pNode->GetChildNode(i), false, bDeleteNow);
}

void TreeView::RemoveChildrenOfNode(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    if (!pNode)
        return;
    // The children are deleted on the spot, so pointers to them must not be used after this call.
    RemoveChildren(pNode, true);
    InvalidateLayout();
}

void TreeView::DisposeNode(TreeNode* pNode, bool bDeleteNow)
{
    // Unlisted before it goes, because PlacePage follows the pointers in m_ShownNodes.
    if (pNode->IsListedAsShown()) {
        m_ShownNodes.FindAndRemove(pNode);
        pNode->SetListedAsShown(false);
    }
    if (bDeleteNow) {
        delete pNode;
        return;
    }
    // Hidden at once, so it paints no row while it waits for the frame's end.
    pNode->SetVisible(false);
    pNode->MarkForDeletion();
}

void TreeView::RemoveAll()
{
    // Before the nodes go: without a running frame loop they are deleted at once.
    EmptySelection();
    // Leaves the shown list empty, so DisposeNode does not have to search it for each node below.
    HideShownNodes();
    for (int i = m_NodeList.Head(); i != m_NodeList.InvalidIndex(); i = m_NodeList.Next(i))
        DisposeNode(m_NodeList[i], false);
    m_NodeList.RemoveAll();
    m_pRootNode = nullptr;
    InvalidateRows();
    m_nMostRecentlySelectedItem = -1;
    // The selection is empty already; this call sends the cleared signal, and listeners that react
    // to it find an empty tree.
    ClearSelection();
    InvalidateLayout();
}

// ---- Queries ----

int TreeView::GetRootItemIndex()
{
    return m_pRootNode ? m_pRootNode->GetItemIndex() : -1;
}

int TreeView::GetNumChildren(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    return pNode ? pNode->GetChildrenCount() : 0;
}

int TreeView::GetChild(int nItemIndex, int nChild)
{
    TreeNode* pNode = GetNode(nItemIndex);
    // A position outside the children gives -1, as does an unknown item.
    if (!pNode || nChild < 0 || nChild >= pNode->GetChildrenCount())
        return -1;
    return pNode->GetChildNode(nChild)->GetItemIndex();
}

int TreeView::GetItemCount()
{
    return m_NodeList.Count();
}

KeyValues* TreeView::GetItemData(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    return pNode ? pNode->GetData() : nullptr;
}

int TreeView::GetItemParent(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    return pNode ? pNode->GetParentIndex() : -1;
}

int TreeView::GetPrevChildItemIndex(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    TreeNode* pParent = pNode ? pNode->GetParentNode() : nullptr;
    // A root has no siblings, so it gives -1 just like an unknown item or a first child.
    if (!pParent)
        return -1;
    const int nPosition = pParent->FindChild(pNode);
    return nPosition > 0 ? pParent->GetChildNode(nPosition - 1)->GetItemIndex() : -1;
}

int TreeView::GetNextChildItemIndex(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    TreeNode* pParent = pNode ? pNode->GetParentNode() : nullptr;
    if (!pParent)
        return -1;
    const int nPosition = pParent->FindChild(pNode);
    if (nPosition < 0 || nPosition + 1 >= pParent->GetChildrenCount())
        return -1;
    return pParent->GetChildNode(nPosition + 1)->GetItemIndex();
}

int TreeView::FirstItem()
{
    // FirstItem and NextItem walk the store, so items come in the order they were added, not in
    // tree order, and those under collapsed nodes or a replaced root are included.
    return m_NodeList.Head();
}

int TreeView::NextItem(int nItemIndex)
{
    return IsItemIndexValid(nItemIndex) ? m_NodeList.Next(nItemIndex) : -1;
}

int TreeView::InvalidItemIndex()
{
    return -1;
}

// ---- Fonts, images, colours ----

void TreeView::SetFont(HFont hFont)
{
    if (!hFont)
        return;
    m_hFont = hFont;
    // Two pixels more than the font's height: a font 14 high gives rows of 16. Layout and hit
    // testing both divide by this value.
    m_nRowHeight = g_pTeskSurface->GetFontHeight(hFont) + 2;
    // The walk starts at the current root, so items of a replaced root are not reached by it.
    if (m_pRootNode)
        SetFontRecursive(m_pRootNode);
    InvalidateLayout();
}

void TreeView::SetFontRecursive(TreeNode* pNode)
{
    pNode->SetFont(m_hFont);
    for (int i = 0; i < pNode->GetChildrenCount(); ++i)
        SetFontRecursive(pNode->GetChildNode(i));
}

HFont TreeView::GetFont()
{
    return m_hFont;
}

void TreeView::SetImageList(ImageList* pImageList, bool bDeleteImageListWhenDone)
{
    // Handing in the list that is already set must not delete it; such a call changes only who
    // owns it.
    if (HasOption(OPTION_OWNS_IMAGE_LIST) && m_pImageList != pImageList)
        delete m_pImageList;
    m_pImageList = pImageList;
    SetOption(OPTION_OWNS_IMAGE_LIST, bDeleteImageListWhenDone);
    Repaint();
}

void TreeView::SetItemFgColor(int nItemIndex, Color color)
{
    if (TreeNode* pNode = GetNode(nItemIndex)) {
        pNode->SetFgColor(color);
        pNode->Repaint();
    }
}

void TreeView::SetItemBgColor(int nItemIndex, Color color)
{
    if (TreeNode* pNode = GetNode(nItemIndex)) {
        pNode->SetBgColor(color);
        pNode->Repaint();
    }
}

void TreeView::SetItemSelectionTextColor(int nItemIndex, Color color)
{
    if (TreeNode* pNode = GetNode(nItemIndex))
        pNode->GetLabel()->SetSelectionTextColor(color);
}

void TreeView::SetItemSelectionBgColor(int nItemIndex, Color color)
{
    if (TreeNode* pNode = GetNode(nItemIndex))
        pNode->GetLabel()->SetSelectionBgColor(color);
}

void TreeView::SetItemSelectionUnfocusedBgColor(int nItemIndex, Color color)
{
    if (TreeNode* pNode = GetNode(nItemIndex))
        pNode->GetLabel()->SetSelectionUnfocusedBgColor(color);
}

void TreeView::SetBgColor(Color color)
{
    Panel::SetBgColor(color);
    // The inner panel covers the tree's background, so it has to take the same colour.
    m_pSubPanel->SetBgColor(color);
}

void TreeView::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
    // The disabled window colour stands in when the scheme has no tree colour of its own, and
    // transparent black when it has neither.
    const Color fallback = GetSchemeColor("WindowDisabledBgColor", Color(0, 0, 0, 0), pScheme);
    SetBgColor(GetSchemeColor("TreeView.BgColor", fallback, pScheme));
    SetFont(pScheme->GetFont("Default", IsProportional()));
    // Nodes whose scheme came first copied the colours of before.
    for (int i = m_NodeList.Head(); i != m_NodeList.InvalidIndex(); i = m_NodeList.Next(i)) {
        m_NodeList[i]->SetFgColor(GetFgColor());
        m_NodeList[i]->SetBgColor(GetBgColor());
    }
}

// ---- Selection ----

void TreeView::EmptySelection()
{
    // Clears flags and list without a signal, which lets callers rebuild the selection and report
    // the result once.
    for (TreeNode* pNode : m_SelectedItems)
        pNode->SetInSelection(false);
    m_SelectedItems.RemoveAll();
}

void TreeView::ClearSelection()
{
    EmptySelection();
    PostActionSignal(new KeyValues("TreeViewItemSelectionCleared"));
    InvalidateLayout();
    Repaint();
}

void TreeView::MoveSelectionToHead(TreeNode* pNode)
{
    // The head of the selection is the end of the array. Selecting 4, then 7, then 4 again leaves
    // 7, 4 in the array, so the first selected item is 4. Removing the old entry first keeps a
    // node from being listed twice.
    if (pNode->IsInSelection()) {
        if (m_SelectedItems.Tail() == pNode)
            return;
        m_SelectedItems.FindAndRemove(pNode);
    }
    m_SelectedItems.AddToTail(pNode);
    pNode->SetInSelection(true);
}

void TreeView::AddSelectedItem(int nItemIndex, bool bReplaceSelection, bool bRequestFocus,
                               bool bMakeItemVisible)
{
    TreeNode* pNode = GetNode(nItemIndex);
    if (!pNode) {
        // Replacing the selection with an unknown item still clears it, while adding an unknown
        // item changes nothing.
        if (bReplaceSelection)
            ClearSelection();
        return;
    }
    if (bRequestFocus)
        pNode->RequestFocus();
    if (bReplaceSelection)
        EmptySelection();
    MoveSelectionToHead(pNode);
    if (bMakeItemVisible)
        MakeItemVisible(nItemIndex);
    PostActionSignal(new KeyValues("TreeViewItemSelected", "itemIndex", nItemIndex,
                                   "replaceSelection", bReplaceSelection ? 1 : 0));
    InvalidateLayout();
    Repaint();
    // Only a replacing selection moves the range's start. Items added one by one, including those
    // RangeSelectItems adds, leave it alone, so repeated range selections grow or shrink from the
    // same item.
    if (bReplaceSelection)
        m_nMostRecentlySelectedItem = nItemIndex;
}

void TreeView::RemoveSelectedItem(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    if (!pNode || !pNode->IsInSelection())
        return;
    m_SelectedItems.FindAndRemove(pNode);
    pNode->SetInSelection(false);
    PostActionSignal(new KeyValues("TreeViewItemDeselected", "itemIndex", nItemIndex));
    // A deselected item also becomes the start of the next range.
    m_nMostRecentlySelectedItem = nItemIndex;
    Repaint();
}

void TreeView::SelectAll()
{
    EmptySelection();
    // The node store's first item ends as the head.
    for (int i = m_NodeList.Tail(); i != m_NodeList.InvalidIndex(); i = m_NodeList.Previous(i))
        MoveSelectionToHead(m_NodeList[i]);
    // One signal stands for the whole selection; its index is the root's, or -1 when there is no
    // root.
    PostActionSignal(new KeyValues("TreeViewItemSelected", "itemIndex", GetRootItemIndex()));
    InvalidateLayout();
    Repaint();
}

bool TreeView::IsItemSelected(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    return pNode && pNode->IsInSelection();
}

bool TreeView::IsItemTheOnlySelection(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    // The count is tested first, so slot 0 is read only when it exists.
    return pNode && m_SelectedItems.Count() == 1 && m_SelectedItems[0] == pNode;
}

void TreeView::EnsureItemSelected(int nItemIndex)
{
    // An item that is already selected keeps the rest of the selection with it; otherwise it
    // becomes the only one.
    if (!IsItemSelected(nItemIndex))
        AddSelectedItem(nItemIndex, true, true, true);
}

void TreeView::RangeSelectItems(int nEndItem)
{
    // Without both ends there is no range: the end alone is selected (or nothing).
    if (!IsItemIndexValid(m_nMostRecentlySelectedItem) || !IsItemIndexValid(nEndItem) ||
        !m_pRootNode) {
        AddSelectedItem(nEndItem, true, true, true);
        return;
    }
    CUtlGrowArray<int> items;
    // Collected before the selection is emptied. The items come in row order whichever end was
    // picked first, so the lowest row is added last and becomes the head.
    FindItemsInRange(m_nMostRecentlySelectedItem, nEndItem, items);
    // The start and finish signals enclose the selected signals sent for the single items, so a
    // listener can treat them as one change.
    PostActionSignal(new KeyValues("TreeViewStartRangeSelection"));
    EmptySelection();
    for (int i = 0; i < items.Count(); ++i)
        AddSelectedItem(items[i], false, true, true);
    PostActionSignal(new KeyValues("TreeViewFinishRangeSelection"));
}

void TreeView::FindItemsInRange(int nFirstItem, int nLastItem, CUtlGrowArray<int>& items)
{
    if (!m_pRootNode)
        return;
    bool bInRange = false;
    CollectRange(m_pRootNode, nFirstItem, nLastItem, bInRange, items);
}

// Preorder over the shown rows; true once the range has ended.
bool TreeView::CollectRange(TreeNode* pNode, int nA, int nB, bool& bInRange,
                            CUtlGrowArray<int>& items)
{
    const int nIndex = pNode->GetItemIndex();
    // Either end may come first in row order. For rows 1, 2, 3, 4 with nA = 4 and nB = 2, row 1 is
    // skipped, 2 opens the range, 3 is added because the range is open, and 4 is added and ends
    // the walk.
    const bool bEnd = nIndex == nA || nIndex == nB;
    if (bInRange || bEnd) {
        items.AddToTail(nIndex);
        // When both ends are the same item, the range ends on the row that opened it.
        if (bEnd && (bInRange || nA == nB))
            return true;
        bInRange = true;
    }
    // Children of a collapsed node are not rows, so they never join the range.
    if (!pNode->IsExpanded())
        return false;
    for (int i = 0; i < pNode->GetChildrenCount(); ++i) {
        // A true result is passed up through all levels at once, so no sibling further down is
        // added.
        if (CollectRange(pNode->GetChildNode(i), nA, nB, bInRange, items))
            return true;
    }
    return false;
}

int TreeView::GetSelectedItemCount()
{
    return m_SelectedItems.Count();
}

int TreeView::GetFirstSelectedItem()
{
    return m_SelectedItems.Count() > 0 ? m_SelectedItems.Tail()->GetItemIndex() : -1;
}

int TreeView::GetSelectedItem(int nPosition)
{
    if (!m_SelectedItems.IsValidIndex(nPosition))
        return -1;
    // Positions count from the head, which is the array's end: with three items selected, position
    // 0 reads slot 2 and position 2 reads slot 0.
    return m_SelectedItems[m_SelectedItems.Count() - 1 - nPosition]->GetItemIndex();
}

void TreeView::GetSelectedItems(CUtlGrowArray<int>& items)
{
    items.RemoveAll();
    for (int i = m_SelectedItems.Count() - 1; i >= 0; --i)
        items.AddToTail(m_SelectedItems[i]->GetItemIndex());
}

void TreeView::GetItemsToDrag(int, CUtlGrowArray<int>& items)
{
    GetSelectedItems(items);
}

void TreeView::GetSelectedItemData(CUtlGrowArray<KeyValues*>& data)
{
    data.RemoveAll();
    for (int i = m_SelectedItems.Count() - 1; i >= 0; --i)
        data.AddToTail(m_SelectedItems[i]->GetData());
}

// ---- Expansion and scrolling ----

void TreeView::ExpandItem(int nItemIndex, bool bExpand)
{
    if (TreeNode* pNode = GetNode(nItemIndex)) {
        pNode->SetExpanded(bExpand);
        InvalidateLayout();
    }
}

bool TreeView::IsItemExpanded(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    return pNode && pNode->IsExpanded();
}

void TreeView::MakeItemVisible(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    if (!pNode)
        return;
    // All ancestors have to be expanded, otherwise the item has no row to scroll to.
    for (TreeNode* pParent = pNode->GetParentNode(); pParent; pParent = pParent->GetParentNode()) {
        if (!pParent->IsExpanded())
            pParent->SetExpanded(true);
    }
    // The bar's visibility and range window are set by the layout, so they have to reflect the
    // expanded rows before they are read below.
    InvalidateLayout(true);
    if (m_pVertScrollBar->IsVisible()) {
        const int nRow = RowOf(pNode);
        const int nValue = m_pVertScrollBar->GetValue();
        const int nWindow = m_pVertScrollBar->GetRangeWindow();
        // Scrolls no further than needed. With value 10 and a window of 5, rows 10 to 14 are in
        // view: row 3 sets the value to 3, row 17 sets it to 13 so that it becomes the last row,
        // and row 12 changes nothing.
        if (nRow < nValue)
            m_pVertScrollBar->SetValue(nRow);
        else if (nValue + nWindow < nRow + 1)
            m_pVertScrollBar->SetValue(nRow - nWindow + 1);
    }
    // The page has to be placed again for the bar's new value.
    InvalidateLayout();
}

void TreeView::GetScrollInfo(int* pFirstRow, int* pRowsPerPage, bool* pHorizontalBarVisible)
{
    // Null pointers are skipped, so a caller can ask for a single value. The page is counted from
    // the tree's full height, without taking off a horizontal bar.
    if (pRowsPerPage)
        *pRowsPerPage = m_nRowHeight > 0 ? GetTall() / m_nRowHeight : 0;
    if (pFirstRow)
        *pFirstRow = m_pVertScrollBar->IsVisible() ? m_pVertScrollBar->GetValue() : 0;
    if (pHorizontalBarVisible)
        *pHorizontalBarVisible = m_pHorzScrollBar->IsVisible();
}

void TreeView::OnSliderMoved()
{
    InvalidateLayout();
    Repaint();
}

// ---- Options and hooks ----

void TreeView::SetDragEnabledItems(bool bState)
{
    // AddItem reads this option for each new node; nodes already in the tree are not changed here.
    SetOption(OPTION_DRAG_ENABLED_ITEMS, bState);
}

bool TreeView::IsLabelEditingAllowed()
{
    return HasOption(OPTION_REPORT_LABEL_CHANGES);
}

bool TreeView::IsLabelBeingEdited()
{
    return HasOption(OPTION_LABEL_BEING_EDITED);
}

void TreeView::SetAllowLabelEditing(bool bState)
{
    SetOption(OPTION_REPORT_LABEL_CHANGES, bState);
}

void TreeView::SetItemLabelEditingAllowed(int nItemIndex, bool bState)
{
    if (TreeNode* pNode = GetNode(nItemIndex))
        pNode->SetLabelEditingAllowed(bState);
}

void TreeView::StartEditingLabel(int nItemIndex)
{
    TreeNode* pNode = GetNode(nItemIndex);
    // The node's own permission decides; the tree's option is not asked here. A label already
    // being edited is left alone, so its edit does not start over.
    if (pNode && pNode->IsLabelEditingAllowed() && !pNode->IsBeingEdited())
        pNode->EditLabel();
}

void TreeView::GenerateDragDataForItem(int, KeyValues*) {}

void TreeView::OnLabelChanged(int, const char*, const char*) {}

bool TreeView::IsItemDroppable(int, bool, CUtlGrowArray<KeyValues*>&)
{
    // Refuses each drop, whatever the item and the data are.
    return false;
}

void TreeView::OnItemDropped(int, bool, CUtlGrowArray<KeyValues*>&) {}

bool TreeView::GetItemDropContextMenu(int, Menu*, CUtlGrowArray<KeyValues*>&)
{
    return false;
}

CursorCode TreeView::GetItemDropCursor(int, CUtlGrowArray<KeyValues*>&)
{
    return CURSOR_ARROW;
}

void TreeView::GenerateChildrenOfNode(int) {}

void TreeView::GenerateContextMenu(int, int, int) {}

// ---- Mouse ----

void TreeView::OnMousePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT || !m_pRootNode)
        return;
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    // A strip along the tree's left edge selects nothing. It is measured from the tree, not from
    // the indented row.
    if (x < TreeNode::kExpandAreaWide)
        return;
    // Items may have changed since the last layout, and m_Rows must match the tree before it is
    // indexed.
    UpdateRows();
    const int nFirst =
        m_pVertScrollBar->IsVisible() ? std::max(m_pVertScrollBar->GetValue(), 0) : 0;
    // With first row 5, rows 20 high and y = 47 the hit is row 5 + 2 = 7. A point above the tree
    // gives -1, which fails the index check below and counts as empty space.
    const int nRow = y >= 0 && m_nRowHeight > 0 ? nFirst + y / m_nRowHeight : -1;
    TreeNode* pHit = m_Rows.IsValidIndex(nRow) ? m_Rows[nRow].m_pNode : nullptr;
    if (!pHit) {
        // A press below the last row drops the selection, even with Ctrl or Shift held.
        ClearSelection();
        return;
    }
    // Pressing an item that is already selected leaves a multiple selection whole. Otherwise the
    // item replaces the selection, or joins it when Ctrl or Shift is held.
    if (!IsItemSelected(pHit->GetItemIndex()))
        AddSelectedItem(pHit->GetItemIndex(), !IsCtrlHeld() && !IsShiftHeld(), true, true);
}

void TreeView::OnMouseWheeled(int nDelta)
{
    // A positive delta moves towards the first row: from value 10, a delta of 1 asks for 7.
    if (m_pVertScrollBar->IsVisible())
        m_pVertScrollBar->SetValue(m_pVertScrollBar->GetValue() - kWheelRows * nDelta);
}

// ---- Layout ----

void TreeView::LayoutScrollBars(int nWide, int nTall, int nCount, int nExtent, int& nRows)
{
    const int nBarWide = m_pVertScrollBar->GetWide();
    const int nBarTall = m_pHorzScrollBar->GetTall();
    // Each bar takes room from the other direction, so one can make the other necessary. nRows
    // comes in as the rows that fit the full height and goes out lower when a horizontal bar takes
    // some of it.
    bool bVertical = nCount > nRows;
    bool bHorizontal = false;
    if (!bVertical && nExtent > nWide) {
        bHorizontal = true;
        // Take a height of 200, rows of 20 and 10 items: all fit. A horizontal bar 18 high leaves
        // 182, which holds 9 rows, so the vertical bar is needed as well.
        nRows = (nTall - nBarTall) / m_nRowHeight;
        bVertical = nCount > nRows;
    }
    // A row may fit the full width but not what the vertical bar leaves: with a width of 300 and a
    // bar of 15, an extent of 290 exceeds 283.
    if (bVertical && nExtent > nWide - nBarWide - kBarInset) {
        bHorizontal = true;
        nRows = (nTall - nBarTall) / m_nRowHeight;
    }
    if (bVertical) {
        m_pVertScrollBar->SetVisible(true);
        m_pVertScrollBar->SetEnabled(false);
        m_pVertScrollBar->SetRangeWindow(nRows);
        m_pVertScrollBar->SetRange(0, nCount);
        m_pVertScrollBar->SetButtonPressedScrollValue(1);
        m_pVertScrollBar->SetPos(nWide - nBarWide - kBarInset, 0);
        // The vertical bar stops above the horizontal one, so they do not overlap in the corner.
        m_pVertScrollBar->SetSize(nBarWide, (bHorizontal ? nTall - nBarTall : nTall) - kBarInset);
    } else {
        m_pVertScrollBar->SetVisible(false);
        // A hidden bar goes back to 0, so it starts at the first row when it is needed again.
        m_pVertScrollBar->SetValue(0);
    }
    if (bHorizontal) {
        const int nWindow = bVertical ? nWide - nBarWide : nWide;
        m_pHorzScrollBar->SetVisible(true);
        m_pHorzScrollBar->SetEnabled(false);
        m_pHorzScrollBar->SetRangeWindow(nWindow);
        m_pHorzScrollBar->SetRange(0, nExtent);
        m_pHorzScrollBar->SetButtonPressedScrollValue(kHorizontalStep);
        m_pHorzScrollBar->SetPos(0, nTall - nBarTall - kBarInset);
        m_pHorzScrollBar->SetSize(nWindow - kBarInset, nBarTall);
    } else {
        m_pHorzScrollBar->SetVisible(false);
        m_pHorzScrollBar->SetValue(0);
    }
}

void TreeView::PerformLayout()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    if (!m_pRootNode) {
        m_pSubPanel->SetSize(nWide - m_nLeftInset, nTall);
        // An emptied tree keeps no scroll bars of its old rows.
        m_pVertScrollBar->SetVisible(false);
        m_pHorzScrollBar->SetVisible(false);
        HideShownNodes();
        return;
    }
    // The row count decides on the bars, so the list has to be current before LayoutScrollBars
    // runs.
    UpdateRows();
    int nRows = m_nRowHeight > 0 ? nTall / m_nRowHeight : 0;
    const int nCount = m_Rows.Count();
    const int nExtent = m_pRootNode->GetSubtreeWidth() + kExtentPadding;
    LayoutScrollBars(nWide, nTall, nCount, nExtent, nRows);

    // Read only after LayoutScrollBars, which has just decided both.
    const bool bVertical = m_pVertScrollBar->IsVisible();
    const bool bHorizontal = m_pHorzScrollBar->IsVisible();
    int nInnerWide = nWide - m_nLeftInset;
    if (bVertical)
        nInnerWide -= m_pVertScrollBar->GetWide() + kBarInset;
    int nInnerTall = nTall;
    if (bHorizontal)
        nInnerTall -= m_pHorzScrollBar->GetTall() + kBarInset;
    m_pSubPanel->SetBounds(m_nLeftInset, 0, nInnerWide, nInnerTall);

    const int nFirst = bVertical ? m_pVertScrollBar->GetValue() : 0;
    // Rows below the inner panel would only be clipped: the page and one partial row are shown,
    // every other node is hidden, so painting costs the page whatever the tree's size.
    const int nOffset = bHorizontal ? m_pHorzScrollBar->GetValue() : 0;
    // Scrolling right moves the nodes left inside the inner panel, hence the negative offset.
    PlacePage(nFirst, std::min(nCount, nRows + 1), -nOffset);
    Repaint();
}

// ---- Rows ----

void TreeView::InvalidateRows()
{
    // Emptied at once and not just marked stale, so no pointer to a node about to go stays in the
    // list.
    m_Rows.RemoveAll();
    m_bRowsStale = true;
}

void TreeView::UpdateRows()
{
    // Rebuilding walks all expanded nodes, so it is put off until someone needs the rows and then
    // done once for any number of changes.
    if (!m_bRowsStale)
        return;
    m_Rows.RemoveAll();
    if (m_pRootNode)
        AppendRows(m_pRootNode, 0);
    m_bRowsStale = false;
}

int TreeView::RowOf(TreeNode* pNode)
{
    UpdateRows();
    // The row number kept in the node can date from an earlier list, so it counts only if that row
    // still holds this node.
    const int nListed = pNode->GetListedRow();
    if (m_Rows.IsValidIndex(nListed) && m_Rows[nListed].m_pNode == pNode)
        return nListed;
    // Not shown (under a collapsed node or a replaced root): counted over the tree.
    return pNode->GetVisibleRow() - 1;
}

void TreeView::AppendRows(TreeNode* pNode, int nDepth)
{
    // A node comes before its children, and a collapsed one still has its own row. A root with
    // children A and B, where A is expanded and holds C, gives root, A, C, B with depths 0, 1, 2,
    // 1.
    pNode->SetListedRow(m_Rows.AddToTail(Row{pNode, nDepth}));
    if (!pNode->IsExpanded())
        return;
    for (int i = 0; i < pNode->GetChildrenCount(); ++i)
        AppendRows(pNode->GetChildNode(i), nDepth + 1);
}

void TreeView::OnNodeShown(TreeNode* pNode)
{
    // A node waiting for deletion is not listed: the list must never outlive a node.
    if (pNode->IsListedAsShown() || !IsNodeLive(pNode))
        return;
    // The flag spares a search of the list and keeps a node from being added twice.
    pNode->SetListedAsShown(true);
    m_ShownNodes.AddToTail(pNode);
}

void TreeView::HideShownNodes()
{
    // An empty page keeps no node, so each one listed as shown is hidden.
    PlacePage(0, 0, 0);
}

void TreeView::PlacePage(int nFirst, int nCount, int nOffsetX)
{
    // Both values are clamped to the list, since a bar's value can lie past the end after rows
    // were removed. With 100 rows, first 95 and count 11, the page is rows 95 to 99.
    const int nBegin = std::clamp(nFirst, 0, m_Rows.Count());
    const int nEnd = nBegin + std::clamp(nCount, 0, m_Rows.Count() - nBegin);
    // The mark lives only during this call: it tells the next loop which nodes stay, and the last
    // loop clears it.
    for (int r = nBegin; r < nEnd; ++r)
        m_Rows[r].m_pNode->SetOnPage(true);
    // Only nodes that leave the page are hidden: hiding one that stays would drop its focus.
    for (int i = 0; i < m_ShownNodes.Count(); ++i) {
        TreeNode* pNode = m_ShownNodes[i];
        // Cleared for nodes that stay as well, because the list is emptied below and OnNodeShown
        // skips nodes whose flag is still set.
        pNode->SetListedAsShown(false);
        if (!pNode->IsOnPage())
            pNode->SetVisible(false);
    }
    m_ShownNodes.RemoveAll();
    for (int r = nBegin; r < nEnd; ++r) {
        TreeNode* pNode = m_Rows[r].m_pNode;
        pNode->SetOnPage(false);
        pNode->SetVisible(true);
        // Positions are relative to the inner panel: the page's first row lies at 0, so with first
        // row 95 and rows 20 high, row 97 lies at 40.
        pNode->SetPos(nOffsetX + TreeNode::kChildIndent * m_Rows[r].m_nDepth,
                      (r - nBegin) * m_nRowHeight);
    }
}

} // namespace tesk
