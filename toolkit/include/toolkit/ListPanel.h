// tesk::ListPanel: a multi-column list of KeyValues items under a header row of column buttons
// with resize handles, one vertical scroll bar, single, multiple or cell selection, keyboard
// movement, in-place editing through a caller's panel and sorting by a primary and a secondary
// column. Each column sorted once keeps every item in the order of its sort function (its
// ListColumnOrder: an array until the first change, then a red-black tree); a sort ranks the
// items by walking that order and lays the visible rows out by rank, and a click that only turns
// the direction reverses them. The list owns its items (copies of the data given to AddItem,
// trees given to AdoptItem), headers, handles, scroll bars and column orders; never the edit
// panel. Item ids are indices of the item list and are reused after a removal. Positions are
// display positions of the current columns. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utllinkedlist.h"
#include "morvane/ikeyvaluessystem.h"
#include "tesk/iimage.h"
#include "toolkit/Panel.h"
#include "toolkit/SafePanelHandle.h"

#include <climits>
#include <cstdint>

class ColumnButton;
class Dragger;
class KeyValues;

namespace tesk {

class ImageList;
class ImagePanel;
class Label;
class ListColumnOrder;
class ListItemValue;
class ListItemValues;
class ListPanel;
class ScrollBar;
class TextImage;

// One item: its data and what the list keeps about it. An item added as a copy (AddItem) keeps a
// flat tree's values packed in one block (m_pValues) and m_pKeyValues null until a caller asks
// for the tree (GetItemValues, GetItemRecord) or a column's own sort function reads the item;
// the tree then replaces the block for the item's life.
struct ListPanelItem
{
    KeyValues* m_pKeyValues = nullptr;   // owned copy, or null while m_pValues holds the data
    ListItemValues* m_pValues = nullptr; // owned
    int m_nUserData = 0;
    KeyValues* m_pDragData = nullptr; // owned; nothing in the list sets it
    bool m_bImage = false;            // "image" is not 0
    int m_nImageIndex = 0;            // "image"
    int m_nImageIndexSelected = 0;    // "imageSelected"
    IImage* m_pIcon = nullptr;        // "iconImage", borrowed
    bool m_bVisible = true;
    // Kept by the list, so neither asks for a search: whether the item is in the selection, and
    // its row in the visible-item array while the list's rows are current.
    bool m_bSelected = false;
    int m_nRow = -1;
};

// Below 0 when A sorts before B, 0 when equal, above 0 when after. A null item compares equal.
using SortFunc = int (*)(ListPanel* pPanel, const ListPanelItem* pItemA,
                         const ListPanelItem* pItemB);

class ListPanel : public Panel
{
    DECLARE_TESK_PANEL(ListPanel, Panel);

  public:
    // AddColumn flags.
    enum ColumnFlags {
        COLUMN_FIXEDSIZE = 0x01,
        COLUMN_RESIZEWITHWINDOW = 0x02,
        COLUMN_IMAGE = 0x04,
        COLUMN_HIDDEN = 0x08,
        COLUMN_UNHIDABLE = 0x10,
    };

    ListPanel(Panel* pParent, const char* pszName);
    ~ListPanel() override;

    // ---- Columns ----
    virtual void AddColumn(int nPosition, const char* pszName, const char* pszHeaderText,
                           int nWidth, int nFlags = 0);
    virtual void AddColumnWithLimits(int nPosition, const char* pszName, const char* pszHeaderText,
                                     int nWidth, int nMinWidth, int nMaxWidth, int nFlags = 0);
    virtual void RemoveColumn(int nPosition);
    // The first position whose name matches ignoring case; -1.
    virtual int FindColumn(const char* pszName);
    virtual void SetHeaderHeight(int nHeight);
    virtual void SetColumnHeaderTextWide(int nPosition, const kchar* pwszText);
    virtual void SetColumnHeaderText(int nPosition, const char* pszText);
    virtual void SetColumnHeaderImage(int nPosition, int nImageListIndex);
    virtual void SetColumnHeaderTooltip(int nPosition, const char* pszTooltip);
    virtual void SetColumnTextAlignment(int nPosition, int nAlignment);
    virtual int GetColumnCount();
    // False for a position out of range.
    virtual bool GetColumnHeaderText(int nPosition, char* pszOut, int nOutBytes);
    virtual void SetSortFunc(int nPosition, SortFunc pfnSort);
    // The column's sort function (SetSortFunc) is a strict weak order: consistent and transitive.
    // Rows that come in its order, or in the reverse, are then taken as they come.
    void SetSortFuncIsStrict(int nPosition, bool bStrict);
    virtual void SetPrimarySortColumn(int nPosition);
    virtual void SortList();
    virtual void SetColumnSortable(int nPosition, bool bSortable);
    virtual void SetColumnVisible(int nPosition, bool bVisible);
    virtual void SetAllowUserModificationOfColumns(bool bAllowed);

    // ---- Items ----
    // Copies the data (a flat tree packed, see ListPanelItem); returns the new item's id.
    virtual int AddItem(const KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd);
    // AddItem with the tree itself as the item's data instead of a copy: the list owns it from
    // now on, also when no item can be added (-1).
    int AdoptItem(KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd);
    // Visible items.
    virtual int GetItemCount();
    // The item's data as a tree, which the caller may change (then ApplyItemChanges); valid
    // until the item is removed.
    virtual KeyValues* GetItemValues(int nItemId);
    // One value of the item's data read without asking for its tree: an unsigned 64-bit value
    // (KeyValues::ReadUint64's conversions; nDefault for an item or key that is not there), and
    // the text of a text value: a narrow one where the item holds it (valid until the item
    // changes), a wide one converted to UTF-8 into the buffer, "" for anything else.
    uint64_t GetItemUint64(int nItemId, const char* pszKey, uint64_t nDefault = 0);
    const char* GetItemText(int nItemId, const char* pszKey, char* pszBuffer, int nBufferBytes);
    virtual int FindItemByName(const char* pszName);
    virtual int GetItemRow(int nItemId);
    virtual int GetItemIdFromRow(int nRow);
    virtual int GetItemUserData(int nItemId);
    virtual void SetItemUserData(int nItemId, int nUserData);
    virtual ListPanelItem* GetItemRecord(int nItemId);
    virtual int FindItemByUserData(int nUserData);
    // Re-indexes the item after its data changed.
    virtual void ApplyItemChanges(int nItemId);
    virtual void RemoveItem(int nItemId);
    virtual void InvalidateItem(int nItemId);
    virtual void RemoveAllItems();
    virtual void DeleteAllItems();
    // The cell's text (a '#' token localised); nothing is written for a buffer under 2 bytes.
    virtual void GetCellText(int nItemId, int nPosition, kchar* pwszBuffer, int nBufferBytes);
    virtual IImage* GetCellImage(int nItemId, int nPosition);
    // The item list in its own order; the end is -1.
    virtual int FirstItem();
    virtual int NextItem(int nItemId);
    virtual int InvalidItemId();
    virtual bool IsValidItemId(int nItemId);
    virtual void SetItemVisible(int nItemId, bool bVisible);
    virtual void SetItemDisabled(int nItemId, bool bDisabled);
    virtual void SetFont(HFont hFont);
    // An owned old list is deleted first.
    virtual void SetImageList(ImageList* pImageList, bool bDeleteImageListWhenDone);

    // ---- Selection ----
    virtual int GetSelectedItemsCount();
    // The n-th selected id in selection order; -1 out of range.
    virtual int GetSelectedItem(int nSelectionIndex);
    virtual void ClearSelectedItems();
    virtual bool IsItemSelected(int nItemId);
    virtual void AddSelectedItem(int nItemId);
    virtual void SetSingleSelectedItem(int nItemId);
    virtual int GetSelectedColumn();
    virtual void SetCellSelectMode(bool bCellSelect);
    virtual void SetSelectedCell(int nItemId, int nPosition);
    // Screen point to row and position; false (both -1) outside the cells.
    virtual bool GetCellAtPos(int x, int y, int& nRow, int& nPosition);
    virtual bool GetCellBounds(int nRow, int nPosition, int& x, int& y, int& nWide, int& nTall);

    // ---- Looks, editing and messages ----
    virtual void SetEmptyListTextWide(const kchar* pwszText);
    virtual void SetEmptyListText(const char* pszText);
    // The list keeps the panel by handle and never deletes it.
    virtual void EnterEditMode(int nItemId, int nPosition, Panel* pEditPanel);
    virtual void LeaveEditMode();
    virtual bool IsInEditMode();
    virtual void ResizeColumnToContents(int nPosition);
    // The hidden cell label, set up to draw that cell.
    virtual Panel* GetCellRenderer(int nItemId, int nPosition);
    virtual void OnScrollBarSliderMoved();
    virtual void OnColumnResized(int nPosition, int nDelta);
    virtual void SetSortColumn(int nPosition);
    virtual void OpenColumnChoiceMenu();
    virtual void ToggleColumnVisible(int nPosition);
    virtual float GetRowsPerPage();
    virtual int GetStartItem();
    virtual void SetSortColumnEx(int nPrimary, int nSecondary, bool bAscending);

    void SetMultiselectEnabled(bool bState);
    int GetSortColumn() const { return m_nSortColumn; }

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyUserConfigSettings(KeyValues* pUserConfig) override;
    void WriteUserConfigSettings(KeyValues* pUserConfig) override;
    bool HasUserConfigSettings() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnFrameUpdate() override;
    bool HasOwnFrameWork() override;
    void Paint() override;
    // Its plain background fills the whole list when it is opaque.
    bool CoversItsArea() override;
    void PerformLayout() override;
    void GetDragData(CUtlGrowArray<KeyValues*>& data) override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;

    // The default sort function: the column being indexed (its name is the key) compares ints
    // when the first item holds an int there, else texts ignoring case; image columns compare
    // pointers. Keys are never created.
    static int DefaultSortFunc(ListPanel* pPanel, const ListPanelItem* pItemA,
                               const ListPanelItem* pItemB);
    // While a column's order compares items: the column's key and kind.
    const char* GetIndexingColumnName() const { return m_pszIndexingName; }
    bool IsIndexingTextColumn() const { return m_bIndexingText; }

  private:
    // The column's sort function on two items by id, for its order.
    struct ItemComparator;

    struct Column
    {
        ColumnButton* m_pHeader = nullptr;
        int m_nMinWidth = 0;
        int m_nMaxWidth = 0;
        bool m_bResizesWithWindow = false;
        Dragger* m_pResizer = nullptr;
        SortFunc m_pfnSort = nullptr;
        bool m_bSortIsStrict = false; // m_pfnSort is a strict weak order
        bool m_bTypeIsText = true;
        bool m_bHidden = false;
        bool m_bUnhidable = false;
        // The column's order of every item (owned): built when a sort first ranks the column and
        // kept from then on through every change of the items.
        ListColumnOrder* m_pOrder = nullptr;
        int m_nContentAlignment = 3;
    };
    enum : uint8_t {
        FLAG_NEEDS_SORT = 0x01,
        FLAG_SORT_ASCENDING = 0x02,
        FLAG_CELL_SELECT = 0x08,
        FLAG_MULTISELECT = 0x20,
        FLAG_USER_MODIFY_COLUMNS = 0x40,
        FLAG_DELETE_IMAGE_LIST = 0x80,
    };
    static constexpr uint8_t kNoColumn = 255;

    bool HasListFlag(uint8_t nFlag) const { return (m_nListFlags & nFlag) != 0; }
    void SetListFlag(uint8_t nFlag, bool bOn);
    // The record of a display position, or null.
    Column* ColumnAt(int nPosition);
    ListPanelItem* ItemAt(int nItemId);
    // The item's value of that case-insensitive key symbol, from its block or its tree.
    static ListItemValue ValueOf(const ListPanelItem* pItem, HKeySymbol symbol);
    // The item's tree, made from its block the first time.
    static KeyValues* TreeOf(ListPanelItem* pItem);
    static void DeleteItem(ListPanelItem* pItem);
    // Adds the new record (its data set); the item's id, -1 (the record deleted) when full.
    int AddItemRecord(ListPanelItem* pItem, int nUserData, bool bScrollToItem, bool bSortOnAdd);
    int CompareForIndex(uint8_t nColumn, const ListPanelItem* pA, const ListPanelItem* pB);
    // The rows of the visible items are current again.
    void UpdateRows();
    // An order, an item's visibility or the rows changed: the ranks must be taken again (and the
    // rows are no longer in the order of the ranks taken last).
    void OnIndexChanged() { m_bRanksCurrent = false; }
    // The column record at a display position, kNoColumn for none.
    uint8_t RecordAt(int nPosition) const;
    void RemoveVisibleItem(int nItemId);
    bool RemoveFromSelection(int nItemId);
    void RemoveFromOrders(int nItemId);
    void IndexItem(int nItemId);
    void InsertIntoOrder(uint8_t nColumn, int nItemId);
    void ResetOrder(int nPosition);
    void BuildOrder(uint8_t nColumn);
    // The built order of a display position, or null.
    ListColumnOrder* BuiltOrderAt(int nPosition);
    void ResetColumnCommands();
    void GrowRanks();
    // Ranks the sort columns and orders the visible rows by those ranks.
    void SortRowsByRank(bool bAscending);
    int HeaderWidth(int nPosition);
    int VisibleColumnsWidthBefore(int nPosition);
    void PostSelectionMessage(const char* pszName);
    // Mouse selection steps.
    void SelectRange(int nRow, bool bCtrl);
    void ToggleSelected(int nItemId);
    void LayoutScrollBar();
    void LayoutColumns();
    void LayoutEditPanel();
    void PaintCell(int nItemId, int nPosition, int x, int nRow, int nCellsRight, bool& bCutOff);
    // Where the cells end on the right: short of the scroll bar when it shows.
    int CellsRight();
    // The rows shown moved nRows down (up when negative): the pixels of the rows still shown
    // move with them in the window, and only the rows that came into view are painted, where
    // the list's drawing is all that shows of them; else the list is painted again.
    void ShowRowsMoved(int nRows);

    CUtlLinkedList<Column, uint8_t> m_ColumnsData;
    CUtlGrowArray<uint8_t> m_ColumnsHistory; // creation order; removed columns are 255
    CUtlGrowArray<uint8_t> m_CurrentColumns; // display order
    CUtlLinkedList<ListPanelItem*, int> m_DataItems;
    // What a sort writes and reads of each item, by item id beside m_DataItems: the item's
    // ranks in the primary and the secondary sort column (1 the largest, equal items sharing
    // one; 0 until a sort ranks it). A sort reads these compact arrays instead of the item
    // records, which a long list spreads over more memory than the caches hold. They grow
    // when a sort needs them, not with every item added.
    CUtlGrowArray<int> m_PrimaryRanks;
    CUtlGrowArray<int> m_SecondaryRanks;
    CUtlGrowArray<int> m_VisibleItems;
    bool m_bRowsCurrent = true; // every visible item's m_nRow is its index in m_VisibleItems
    // The ranks taken last hold while no order, no visibility and no row changed, for the same
    // primary and secondary column records; the rows are then still in the order the sort that
    // took them left, in m_bRowsAscending's direction: a click that only turns the direction
    // ranks nothing and reverses the rows.
    bool m_bRanksCurrent = false;
    bool m_bRowsAscending = true;
    uint8_t m_nRankedPrimary = kNoColumn;
    uint8_t m_nRankedSecondary = kNoColumn;
    CUtlGrowArray<int> m_SelectedItems;
    int m_nLastItemSelected = -1;
    int m_nSelectedColumn = -1;
    int m_nSortColumn = -1;
    int m_nSortColumnSecondary = -1;
    int m_nHeaderHeight = 20;
    int m_nRowHeight = 20;
    int m_nLastResizedColumn = -1;
    int m_nLastBarWidth = 0;
    uint8_t m_nListFlags = FLAG_SORT_ASCENDING | FLAG_MULTISELECT;
    TextImage* m_pTextImage = nullptr; // owned
    ImagePanel* m_pImagePanel = nullptr;
    Label* m_pLabel = nullptr; // the cell renderer, a hidden child
    ScrollBar* m_pVertScrollBar = nullptr;
    ScrollBar* m_pHorizScrollBar = nullptr; // hidden, no part in anything
    ImageList* m_pImageList = nullptr;
    TextImage* m_pEmptyListText = nullptr; // owned
    SafePanelHandle m_hEditModePanel;
    int m_nEditModeItemId = -1;
    int m_nEditModeColumn = -1;
    Color m_LabelFgColor;
    Color m_DisabledColor;
    Color m_SelectionFgColor;
    Color m_DisabledSelectionFgColor;
    Color m_SelectedBgColor;
    Color m_SelectedOutOfFocusBgColor;
    Color m_EmptyListTextColor;
    bool m_bShownFocusWithin = false;    // as the selected rows were last painted
    int m_nPaintedScrollValue = INT_MIN; // the vertical bar's value the rows were last painted at
    // The column being indexed, its name, kind and sort function (kNoColumn: to be taken).
    const char* m_pszIndexingName = "";
    HKeySymbol m_IndexingSymbol = INVALID_KEY_SYMBOL;
    bool m_bIndexingText = true;
    uint8_t m_nIndexingColumn = kNoColumn;
    SortFunc m_pfnIndexingSort = nullptr;
};

} // namespace tesk
