// tesk::ListViewPanel: items of icon and text (tesk::ListViewItem) flowed top to bottom into
// columns that fill the panel's height, with a horizontal scroll bar when the columns do not fit.
// Each item carries its own copy of a KeyValues record ("text", "image", "imageSelected"). The
// panel keeps a display order (by "text" ignoring case unless another order is given), a multiple
// selection with Ctrl and Shift, keyboard movement by row, column and page, and type-to-find by
// first letter. Item ids are the indices of the item store; ids of removed items are reused. The
// panel owns its items, its scroll bar and, when asked to, its image list. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utllinkedlist.h"
#include "toolkit/Panel.h"

class KeyValues;

namespace tesk {

class ImageList;
class ListViewItem;
class ScrollBar;

// True when record a goes before record b.
using ListViewSortFunc = bool (*)(KeyValues* pA, KeyValues* pB);

class ListViewPanel : public Panel
{
    DECLARE_TESK_PANEL(ListViewPanel, Panel);

  public:
    ListViewPanel(Panel* pParent, const char* pszName);
    ~ListViewPanel() override;

    // ---- Items ----
    // The item takes a deep copy of the record; the caller keeps pData. Returns the new id.
    virtual int AddItem(KeyValues* pData, bool bScrollToItem, bool bSortAfterAdd);
    virtual int GetItemCount();
    // The item's own record; null for a bad id.
    virtual KeyValues* GetItem(int nItemID);
    // Shows the record again (text, icon, size); a bad id is ignored.
    virtual void ApplyItemChanges(int nItemID);
    virtual void RemoveItem(int nItemID);
    virtual void DeleteAllItems();
    // The id at a display position; -1 outside them.
    virtual int GetItemIDFromPos(int nPosition);
    virtual int InvalidItemID();
    virtual bool IsValidItemID(int nItemID);
    // Scrolls the column of the item into view (only while the scroll bar shows).
    virtual void ScrollToItem(int nItemID);
    // Null is ignored; otherwise the order is installed and applied at once.
    virtual void SetSortFunc(ListViewSortFunc pfnSort);
    virtual void SortList();
    // The old list is deleted when it was owned.
    virtual void SetImageList(ImageList* pImageList, bool bDeleteOnDestroy);
    // 0 is ignored.
    virtual void SetFont(HFont hFont);

    // ---- Selection ----
    virtual int GetSelectedItemsCount();
    // The id at that place of the selection (in the order of selecting); -1 outside it.
    virtual int GetSelectedItem(int nSelectionIndex);
    virtual void ClearSelectedItems();
    // A bad id is ignored.
    virtual void AddSelectedItem(int nItemID);
    virtual void SetSingleSelectedItem(int nItemID);
    virtual void OnSliderMoved();
    // Rows that fit the height (less the scroll bar while it shows); at least 1.
    virtual int GetItemsPerColumn();

    // Called by an item when it is pressed.
    void OnItemMousePressed(ListViewItem* pItem, MouseCode nCode);
    ImageList* GetImageList() const { return m_pImageList; }
    ScrollBar* GetScrollBar() const { return m_pHorizScrollBar; }
    int GetRowHeight() const { return m_nRowHeight; }
    HFont GetFont() const { return m_hFont; }
    int GetCaretItem() const { return m_nCaretItem; }
    // The panel holding the item (its Label), or null for a bad id.
    ListViewItem* GetItemPanel(int nItemID);

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyTyped(kchar unichar) override;
    void Paint() override;
    void PerformLayout() override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;

  private:
    int GetColumnWidth();
    int DisplayPosition(int nItemID) const;
    int ItemIDOf(ListViewItem* pItem);
    void SelectRange(int nItemID);
    void MarkSelected(ListViewItem* pItem, bool bSelected);
    void GotoPosition(int nPosition);
    int ItemsPerColumn(bool bWithScrollBar);

    ScrollBar* m_pHorizScrollBar = nullptr; // child "HorizScrollBar"
    CUtlLinkedList<ListViewItem*, int> m_DataItems;
    CUtlGrowArray<int> m_SortedItems; // display order
    ListViewSortFunc m_pfnSortFunc;
    int m_nRowHeight = 20;
    HFont m_hFont = 0;
    CUtlGrowArray<int> m_SelectedItems; // in the order of selecting
    int m_nCaretItem = -1;
    int m_nShiftStartItem = -1; // the range anchor
    bool m_bNeedsSort = false;  // once set, every layout sorts again
    bool m_bDeleteImageListWhenDone = false;
    ImageList* m_pImageList = nullptr;
};

} // namespace tesk
