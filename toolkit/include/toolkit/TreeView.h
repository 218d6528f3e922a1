// tesk::TreeView: a hierarchy of items shown one row per visible item, each item a
// tesk::TreeNode panel (expand glyph, optional image, editable label) under the tree's inner
// panel. Items are named by their index in the node store for their whole life (indices of
// removed items are reused); -1 names no item, and every operation given an index that names no
// live item does nothing and returns a neutral value. The tree owns the nodes' panels through the
// panel tree, each node owns a deep copy of the record it was given, and the tree deletes its
// image list only when told it owns it. Selection (most recent first), a range anchor, keyboard
// and mouse navigation, lazily generated children, slow-second-click label editing and drag and
// drop of items. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utllinkedlist.h"
#include "toolkit/Panel.h"

#include <cstdint>

class KeyValues;

namespace tesk {

class ImageList;
class ScrollBar;
class TreeNode;
class TreeViewSubPanel;

// Orders siblings: true when a sorts before b.
using TreeViewSortFunc = bool (*)(KeyValues* pA, KeyValues* pB);

class TreeView : public Panel
{
    DECLARE_TESK_PANEL(TreeView, Panel);

  public:
    TreeView(Panel* pParent, const char* pszName);
    ~TreeView() override;

    // ---- Items ----
    // Adds a copy of the record under the parent (-1: the new root, which replaces a shown one;
    // the old root's items stay in the store but are hidden). Returns the new index, or -1 when
    // the parent is not a live item or the store is full.
    virtual int AddItem(KeyValues* pData, int nParentIndex);
    virtual int GetRootItemIndex();
    virtual int GetNumChildren(int nItemIndex);
    virtual int GetChild(int nItemIndex, int nChild);
    virtual int GetItemCount();
    // The node's own copy; null for a bad index.
    virtual KeyValues* GetItemData(int nItemIndex);
    // Removes the item and, unless its children are promoted into its parent (taking its place
    // there), its whole subtree. bDeleteNow deletes the panels at once instead of marking them
    // for deletion; never do that from inside a node's own handler.
    virtual void RemoveItem(int nItemIndex, bool bPromoteChildren, bool bDeleteNow);
    virtual void RemoveAll();
    virtual bool ModifyItem(int nItemIndex, KeyValues* pData);
    virtual int GetItemParent(int nItemIndex);
    virtual void SetFont(HFont hFont);
    virtual void SetImageList(ImageList* pImageList, bool bDeleteImageListWhenDone);

    // ---- Selection ----
    virtual void ClearSelection();
    virtual void AddSelectedItem(int nItemIndex, bool bReplaceSelection, bool bRequestFocus = true,
                                 bool bMakeItemVisible = true);
    virtual void RemoveSelectedItem(int nItemIndex);
    virtual void SelectAll();
    virtual bool IsItemSelected(int nItemIndex);
    // Selects the visible rows from the range anchor to nEndItem, both included.
    virtual void RangeSelectItems(int nEndItem);
    // Appends the visible rows from one item to the other (either order), each once.
    virtual void FindItemsInRange(int nFirstItem, int nLastItem, CUtlGrowArray<int>& items);
    virtual int GetSelectedItemCount();
    virtual int GetFirstSelectedItem();
    virtual int GetSelectedItem(int nPosition);
    virtual void GetSelectedItems(CUtlGrowArray<int>& items);
    virtual void GetItemsToDrag(int nItemIndex, CUtlGrowArray<int>& items);
    virtual void GetSelectedItemData(CUtlGrowArray<KeyValues*>& data);

    // ---- Item colours ----
    virtual void SetItemFgColor(int nItemIndex, Color color);
    virtual void SetItemBgColor(int nItemIndex, Color color);
    virtual void SetItemSelectionTextColor(int nItemIndex, Color color);
    virtual void SetItemSelectionBgColor(int nItemIndex, Color color);
    virtual void SetItemSelectionUnfocusedBgColor(int nItemIndex, Color color);

    // ---- Indices, expansion, scrolling ----
    virtual bool IsItemIndexValid(int nItemIndex);
    // An upper bound of every index (for loops over indices).
    virtual int GetHighestItemIndex();
    virtual void ExpandItem(int nItemIndex, bool bExpand);
    virtual bool IsItemExpanded(int nItemIndex);
    // Expands the item's ancestors and scrolls its row into view.
    virtual void MakeItemVisible(int nItemIndex);
    virtual void GetScrollInfo(int* pFirstRow, int* pRowsPerPage, bool* pHorizontalBarVisible);
    virtual HFont GetFont();

    // ---- Drag and drop, label editing, hooks ----
    virtual void GenerateDragDataForItem(int nItemIndex, KeyValues* pDragData);
    virtual void SetDragEnabledItems(bool bState);
    virtual void OnLabelChanged(int nItemIndex, const char* pszOldLabel, const char* pszNewLabel);
    virtual bool IsLabelEditingAllowed();
    virtual bool IsLabelBeingEdited();
    virtual void SetAllowLabelEditing(bool bState);
    virtual bool IsItemTheOnlySelection(int nItemIndex);
    virtual void SetItemLabelEditingAllowed(int nItemIndex, bool bState);
    virtual void StartEditingLabel(int nItemIndex);
    virtual bool IsItemDroppable(int nItemIndex, bool bOnDropStrip,
                                 CUtlGrowArray<KeyValues*>& data);
    virtual void OnItemDropped(int nItemIndex, bool bOnDropStrip, CUtlGrowArray<KeyValues*>& data);
    virtual bool GetItemDropContextMenu(int nItemIndex, Menu* pMenu,
                                        CUtlGrowArray<KeyValues*>& data);
    virtual CursorCode GetItemDropCursor(int nItemIndex, CUtlGrowArray<KeyValues*>& data);

    // ---- Walks ----
    // The sibling before or after; -1 at the ends, for the root and for a bad index.
    virtual int GetPrevChildItemIndex(int nItemIndex);
    virtual int GetNextChildItemIndex(int nItemIndex);
    // Every item in order of addition.
    virtual int FirstItem();
    virtual int NextItem(int nItemIndex);
    virtual int InvalidItemIndex();
    // Called when an item without children is expanded; may add children.
    virtual void GenerateChildrenOfNode(int nItemIndex);
    // x, y: the cursor's screen position.
    virtual void GenerateContextMenu(int nItemIndex, int x, int y);
    virtual void EnsureItemSelected(int nItemIndex);
    virtual void OnSliderMoved();
    // Removes the children from the last to the first, deleting their panels at once.
    virtual void RemoveChildrenOfNode(int nItemIndex);

    // ---- Panel ----
    void SetBgColor(Color color) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void PerformLayout() override;

    // ---- Options without an operation of their own ----
    void SetSortFunc(TreeViewSortFunc pfnSort) { m_pfnSort = pfnSort; }
    void SetDropStripsEnabled(bool bState) { SetOption(OPTION_DROP_STRIPS, bState); }

    // ---- Used by the node classes ----
    // The node of a live item, else null.
    TreeNode* GetNode(int nItemIndex);
    // True when the node is still the one its index names (not removed or replaced).
    bool IsNodeLive(const TreeNode* pNode);
    int GetRowHeight() const { return m_nRowHeight; }
    ImageList* GetImageList() const { return m_pImageList; }
    bool IsSorted() const { return m_pfnSort != nullptr; }
    // A sorts before b by the sort function (false without one).
    bool SortsBefore(TreeNode* pA, TreeNode* pB);
    bool ExpandAreaToggles() const { return HasOption(OPTION_EXPAND_AREA_TOGGLES); }
    bool AreDropStripsEnabled() const { return HasOption(OPTION_DROP_STRIPS); }
    void SetLabelBeingEdited(bool bState) { SetOption(OPTION_LABEL_BEING_EDITED, bState); }
    // Removes the item's children from the last to the first; bDeleteNow as for RemoveItem.
    void RemoveChildren(TreeNode* pNode, bool bDeleteNow);
    // The rows as shown changed (children added, removed or moved, an expansion): the next
    // layout lists them again.
    void InvalidateRows();
    // Called by a node that was shown, by the layout or from elsewhere: the next layout hides it
    // unless it is on the page.
    void OnNodeShown(TreeNode* pNode);
    ScrollBar* GetVerticalScrollBar() const { return m_pVertScrollBar; }
    ScrollBar* GetHorizontalScrollBar() const { return m_pHorzScrollBar; }
    Panel* GetInnerPanel() const;

    // Shift, Ctrl, Alt: either key of a pair counts.
    static bool IsShiftHeld();
    static bool IsCtrlHeld();
    static bool IsAltHeld();

    enum : uint8_t {
        OPTION_REPORT_LABEL_CHANGES = 0x01,
        OPTION_DRAG_ENABLED_ITEMS = 0x02,
        OPTION_OWNS_IMAGE_LIST = 0x04,
        OPTION_EXPAND_AREA_TOGGLES = 0x08,
        OPTION_LABEL_BEING_EDITED = 0x10,
        OPTION_SHOW_ROOT = 0x40,
        OPTION_DROP_STRIPS = 0x80,
    };

  private:
    void SetOption(uint8_t nOption, bool bOn);
    bool HasOption(uint8_t nOption) const { return (m_nOptions & nOption) != 0; }
    void RemoveNode(TreeNode* pNode, bool bPromoteChildren, bool bDeleteNow);
    void PromoteChildren(TreeNode* pNode, TreeNode* pParent);
    // Takes the node's panel out of view and deletes it now or at the frame's end.
    void DisposeNode(TreeNode* pNode, bool bDeleteNow);
    // Hides every node the tree knows to be shown.
    void HideShownNodes();
    void InsertChildSorted(TreeNode* pParent, TreeNode* pChild);
    void ResortNode(TreeNode* pNode);
    void LayoutScrollBars(int nWide, int nTall, int nCount, int nExtent, int& nRows);
    // Lists the rows again after a change of the tree's shape.
    void UpdateRows();
    void AppendRows(TreeNode* pNode, int nDepth);
    // Shows and places up to nCount rows from nFirst on, x shifted by nOffsetX; hides every
    // other node the last layout showed, or that was shown since.
    void PlacePage(int nFirst, int nCount, int nOffsetX);
    bool CollectRange(TreeNode* pNode, int nA, int nB, bool& bInRange, CUtlGrowArray<int>& items);
    void SetFontRecursive(TreeNode* pNode);
    void MoveSelectionToHead(TreeNode* pNode);
    // Empties the selection without a message.
    void EmptySelection();
    // The node's 0-based row as shown: from the row list when the node is on it, else counted.
    int RowOf(TreeNode* pNode);

    uint8_t m_nOptions = OPTION_SHOW_ROOT | OPTION_EXPAND_AREA_TOGGLES;
    CUtlLinkedList<TreeNode*, int> m_NodeList;
    ScrollBar* m_pHorzScrollBar = nullptr; // child "HorizScrollBar"
    ScrollBar* m_pVertScrollBar = nullptr; // child "VertScrollBar"
    int m_nRowHeight = 20;
    int m_nLeftInset = 0;
    ImageList* m_pImageList = nullptr; // owned with OPTION_OWNS_IMAGE_LIST
    TreeNode* m_pRootNode = nullptr;
    TreeViewSortFunc m_pfnSort = nullptr;
    HFont m_hFont = 0;
    // The selection, least recently selected first (so the most recent, the selection's head,
    // is added in constant time); each node in it knows that it is.
    CUtlGrowArray<TreeNode*> m_SelectedItems;
    TreeViewSubPanel* m_pSubPanel = nullptr;
    int m_nMostRecentlySelectedItem = -1; // the range anchor

    // One shown row: the node and its depth below the root.
    struct Row
    {
        TreeNode* m_pNode;
        int m_nDepth;
    };
    // Every visible node (collapsed ones' children excluded) from the root, in display order;
    // emptied and marked stale by any change of the tree's shape, so it never holds a removed
    // node. A frame that only scrolls reuses it, so its layout costs the page, not the tree.
    CUtlGrowArray<Row> m_Rows;
    bool m_bRowsStale = true;
    // Every live node that may be shown: the last layout's page and nodes shown since. Removed
    // nodes leave it before they are disposed of.
    CUtlGrowArray<TreeNode*> m_ShownNodes;
};

} // namespace tesk
