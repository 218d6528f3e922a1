// tesk::ListViewPanel: the item store and display order, the column layout and its scroll bar,
// selection by mouse and keys, and type-to-find.
#include "toolkit/ListViewPanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ImageList.h"
#include "toolkit/ListViewItem.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"

#include <algorithm>

namespace tesk {

namespace {

// A strict "less than": texts that differ only in case give false both ways, and SortList then
// leaves them in store order. A record without text compares as an empty string.
bool DefaultSortFunc(KeyValues* pA, KeyValues* pB)
{
    return K_CompareNoCase(pA->ReadString("text", ""), pB->ReadString("text", "")) < 0;
}

bool IsPairDown(KeyCode nLeft, KeyCode nRight)
{
    return g_pTeskInput->IsKeyDown(nLeft) || g_pTeskInput->IsKeyDown(nRight);
}

bool IsShiftDown()
{
    return IsPairDown(KEY_LSHIFT, KEY_RSHIFT);
}

bool IsCtrlDown()
{
    return IsPairDown(KEY_LCONTROL, KEY_RCONTROL);
}

} // namespace

void ListViewPanel::DeclareClassMaps(ClassMapBuilder<ListViewPanel>& maps)
{
    maps.Message<&ListViewPanel::OnSliderMoved>("ScrollBarSliderMoved");
}

ListViewPanel::ListViewPanel(Panel* pParent, const char* pszName)
    : Panel(pParent, pszName), m_pfnSortFunc(&DefaultSortFunc)
{
    RegisterClassMapsOnce();
    m_pHorizScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    // The bar posts its slider message to its signal targets, so without this the handler mapped
    // in DeclareClassMaps would not hear of a scroll.
    m_pHorizScrollBar->AddActionSignalTarget(this);
    m_pHorizScrollBar->SetVisible(false);
}

ListViewPanel::~ListViewPanel()
{
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i))
        delete m_DataItems[i];
    m_DataItems.RemoveAll();
    delete m_pHorizScrollBar;
    // The image list belongs to the panel only if SetImageList was told so; otherwise it is left
    // to whoever supplied it.
    if (m_bDeleteImageListWhenDone)
        delete m_pImageList;
}

// ---- Items ----

int ListViewPanel::AddItem(KeyValues* pData, bool bScrollToItem, bool bSortAfterAdd)
{
    auto* pItem = new ListViewItem(this);
    pItem->SetData(pData);
    if (m_hFont)
        pItem->SetFont(m_hFont);
    const int nItemID = m_DataItems.AddToTail(pItem);
    // ApplyItemChanges finds the item by its id, so the item must be in the store before this
    // call. The id returned to the caller is the index in that store, not a display position.
    ApplyItemChanges(nItemID);
    m_SortedItems.AddToTail(nItemID);
    // Sorting is put off to PerformLayout, so adding many items does not sort once per call. Until
    // then the new item stands last in the display order.
    if (bSortAfterAdd)
        m_bNeedsSort = true;
    InvalidateLayout();
    if (bScrollToItem)
        ScrollToItem(nItemID);
    return nItemID;
}

int ListViewPanel::GetItemCount()
{
    return m_DataItems.Count();
}

// The record returned is the item's own copy and stays owned by it. After changing it, call
// ApplyItemChanges to bring the text, icon and size up to date.
KeyValues* ListViewPanel::GetItem(int nItemID)
{
    ListViewItem* pItem = GetItemPanel(nItemID);
    return pItem ? pItem->GetData() : nullptr;
}

ListViewItem* ListViewPanel::GetItemPanel(int nItemID)
{
    return IsValidItemID(nItemID) ? m_DataItems[nItemID] : nullptr;
}

void ListViewPanel::ApplyItemChanges(int nItemID)
{
    ListViewItem* pItem = GetItemPanel(nItemID);
    if (!pItem)
        return;
    KeyValues* pData = pItem->GetData();
    pItem->SetText(pData ? pData->ReadString("text", "") : "");
    // The text moves to slot 1 to leave slot 0 to the icon that UpdateImage sets, with a gap of 5
    // between them. The text image is fitted to its new content before the label is sized around
    // it, as GetColumnWidth works from the label's width.
    pItem->SetTextImageIndex(1);
    pItem->SetImagePreOffset(1, 5);
    if (TextImage* pTextImage = pItem->GetTextImage())
        pTextImage->ResizeImageToContent();
    pItem->UpdateImage();
    pItem->SizeToContents();
    pItem->InvalidateLayout();
}

void ListViewPanel::RemoveItem(int nItemID)
{
    ListViewItem* pItem = GetItemPanel(nItemID);
    if (!pItem)
        return;
    // Hidden at once, so the frame before its deletion does not paint it.
    pItem->SetVisible(false);
    pItem->MarkForDeletion();
    // The id has to leave the store, the display order and the selection together: PerformLayout
    // and SortList index the store with ids from the display order without checking them. The
    // caret and the anchor may keep the old id; DisplayPosition then gives -1 and SelectRange
    // picks a new anchor.
    m_DataItems.Remove(nItemID);
    m_SortedItems.FindAndRemove(nItemID);
    m_SelectedItems.FindAndRemove(nItemID);
    InvalidateLayout();
}

void ListViewPanel::DeleteAllItems()
{
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i)) {
        m_DataItems[i]->SetVisible(false);
        m_DataItems[i]->MarkForDeletion();
    }
    m_DataItems.RemoveAll();
    m_SortedItems.RemoveAll();
    m_SelectedItems.RemoveAll();
    InvalidateLayout();
}

int ListViewPanel::GetItemIDFromPos(int nPosition)
{
    return m_SortedItems.IsValidIndex(nPosition) ? m_SortedItems[nPosition] : -1;
}

int ListViewPanel::InvalidItemID()
{
    return -1;
}

bool ListViewPanel::IsValidItemID(int nItemID)
{
    return m_DataItems.IsInList(nItemID);
}

int ListViewPanel::DisplayPosition(int nItemID) const
{
    return m_SortedItems.IndexOf(nItemID);
}

// A linear search by pointer. It gives -1 for an item already taken out of the store but still
// waiting for its deletion, and OnItemMousePressed ignores such an item.
int ListViewPanel::ItemIDOf(ListViewItem* pItem)
{
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i)) {
        if (m_DataItems[i] == pItem)
            return i;
    }
    return -1;
}

// ---- Order ----

void ListViewPanel::SetSortFunc(ListViewSortFunc pfnSort)
{
    if (!pfnSort)
        return;
    m_pfnSortFunc = pfnSort;
    SortList();
}

// Each stored item goes before the first one already placed that it precedes, so equal items
// keep the order of the store.
void ListViewPanel::SortList()
{
    m_SortedItems.RemoveAll();
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i)) {
        KeyValues* pData = m_DataItems[i]->GetData();
        // With nothing to go before, the item goes last. Texts "b", "a", "B" in the store build up
        // as [b], [a, b], [a, b, B] under the default order, since "B" does not precede "b".
        int nPlace = m_SortedItems.Count();
        for (int j = 0; j < m_SortedItems.Count(); ++j) {
            if (m_pfnSortFunc(pData, m_DataItems[m_SortedItems[j]]->GetData())) {
                nPlace = j;
                break;
            }
        }
        m_SortedItems.InsertAt(nPlace, i);
    }
    InvalidateLayout();
}

// ---- Images and font ----

void ListViewPanel::SetImageList(ImageList* pImageList, bool bDeleteOnDestroy)
{
    // Passing the current list again must not free it; such a call just updates the ownership flag
    // and refreshes the icons.
    if (m_bDeleteImageListWhenDone && m_pImageList != pImageList)
        delete m_pImageList;
    m_pImageList = pImageList;
    m_bDeleteImageListWhenDone = bDeleteOnDestroy;
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i))
        m_DataItems[i]->UpdateImage();
}

void ListViewPanel::SetFont(HFont hFont)
{
    if (hFont == 0)
        return;
    m_hFont = hFont;
    // The row height is the vertical step in PerformLayout and the divisor in ItemsPerColumn, so a
    // font change also changes how many items fit in a column. A zero font leaves the previous one
    // in force.
    m_nRowHeight = g_pTeskSurface->GetFontHeight(hFont) + 1;
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i)) {
        ListViewItem* pItem = m_DataItems[i];
        pItem->SetFont(hFont);
        if (TextImage* pTextImage = pItem->GetTextImage())
            pTextImage->ResizeImageToContent();
        pItem->SizeToContents();
    }
}

// ---- Layout ----

// The widest item plus 25, kept from the running value of the items in store order.
int ListViewPanel::GetColumnWidth()
{
    int nWide = 0;
    for (int i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i)) {
        const int nItemWide = m_DataItems[i]->GetWide();
        // Items are compared with a value that already includes the 25: widths 100, 120 and 130 in
        // store order leave it at 125, 125 and 155. An empty store gives 0, so callers that divide
        // by the result guard against that.
        if (nItemWide > nWide)
            nWide = nItemWide + 25;
    }
    return nWide;
}

int ListViewPanel::ItemsPerColumn(bool bWithScrollBar)
{
    int nTall = GetTall();
    if (bWithScrollBar)
        nTall -= m_pHorizScrollBar->GetTall();
    // The row height counts as at least 1 to avoid a division by zero, and the result is at least
    // 1 because callers divide by it too. A height of 200 with rows of 16 gives 12 items; a bar 18
    // tall leaves 182 and gives 11.
    return std::max(nTall / std::max(m_nRowHeight, 1), 1);
}

int ListViewPanel::GetItemsPerColumn()
{
    return ItemsPerColumn(m_pHorizScrollBar->IsVisible());
}

// Fills columns from top to bottom, then left to right. It first counts columns as if there were
// no scroll bar; if they do not fit, it shows the bar and counts again with the shorter columns.
// For 50 items, 12 per column make 5 columns; if 3 fit across, the bar appears and 11 per column
// again make 5.
void ListViewPanel::PerformLayout()
{
    if (m_bNeedsSort)
        SortList();
    if (m_DataItems.Count() == 0)
        return;
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    const int nColumnWide = std::max(GetColumnWidth(), 24);
    const int nVisibleColumns = nWide / nColumnWide;
    m_pHorizScrollBar->SetVisible(false);
    int nPerColumn = ItemsPerColumn(false);
    // Rounds up, so a partly filled last column counts as a column.
    int nColumns = (m_DataItems.Count() + nPerColumn - 1) / nPerColumn;
    int nFirst = 0;
    if (nColumns > nVisibleColumns) {
        m_pHorizScrollBar->SetVisible(true);
        nPerColumn = ItemsPerColumn(true);
        nColumns = (m_DataItems.Count() + nPerColumn - 1) / nPerColumn;
        m_pHorizScrollBar->SetEnabled(false);
        m_pHorizScrollBar->SetRangeWindow(nVisibleColumns);
        m_pHorizScrollBar->SetRange(0, nColumns);
        m_pHorizScrollBar->SetButtonPressedScrollValue(1);
        const int nBarTall = m_pHorizScrollBar->GetTall();
        m_pHorizScrollBar->SetPos(0, nTall - nBarTall - 2);
        m_pHorizScrollBar->SetSize(nWide - 4, nBarTall);
        m_pHorizScrollBar->InvalidateLayout();
        // The bar's value counts columns, not pixels: value 2 with 11 items per column makes
        // position 22 the first one shown.
        nFirst = nPerColumn * m_pHorizScrollBar->GetValue();
    }
    // One column more than fits whole is placed, so the strip at the right edge shows a cut-off
    // column instead of a blank. With 11 per column, 3 whole columns and nFirst 0, positions 0 to
    // 43 are shown.
    const int nLast = nPerColumn * (nVisibleColumns + 1) + nFirst - 1;
    int x = 0, y = 0, nInColumn = 0;
    for (int i = 0; i < m_SortedItems.Count(); ++i) {
        ListViewItem* pItem = m_DataItems[m_SortedItems[i]];
        if (i < nFirst || i > nLast) {
            pItem->SetVisible(false);
            continue;
        }
        pItem->SetVisible(true);
        pItem->SetPos(x, y);
        y += m_nRowHeight;
        // x and y advance for shown items only, so the first column scrolled into view lands at x
        // 0.
        if (++nInColumn >= nPerColumn) {
            nInColumn = 0;
            x += nColumnWide;
            y = 0;
        }
    }
}

// The column width and the rows per column count at least 1, so an item list of no width still
// scrolls.
void ListViewPanel::ScrollToItem(int nItemID)
{
    InvalidateLayout();
    if (!m_pHorizScrollBar->IsVisible())
        return;
    const int nPosition = DisplayPosition(nItemID);
    if (nPosition < 0)
        return;
    const int nColumnWide = std::max(GetColumnWidth(), 1);
    const int nVisibleColumns = GetWide() / nColumnWide;
    const int nColumn = nPosition / GetItemsPerColumn();
    const int nValue = m_pHorizScrollBar->GetValue();
    // Only columns that fit whole count as in view. At value 0 with 3 of them, column 3 may be
    // partly visible but still scrolls, and becomes the leftmost.
    if (nColumn < nValue || nColumn >= nValue + nVisibleColumns)
        m_pHorizScrollBar->SetValue(nColumn);
}

void ListViewPanel::OnSliderMoved()
{
    // Scrolling is done by the layout: PerformLayout reads the bar's value and moves, shows or
    // hides the item panels.
    InvalidateLayout();
    Repaint();
}

void ListViewPanel::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    InvalidateLayout();
    Repaint();
}

// Empty because the items are child panels that draw themselves.
void ListViewPanel::Paint() {}

void ListViewPanel::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetBgColor(GetSchemeColorOrWhite("ListPanel.BgColor", pScheme));
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
    // Goes through the panel's own SetFont, so the items already stored, the row height and the
    // items added later all get the scheme's font.
    SetFont(pScheme->GetFont("Default", IsProportional()));
}

// ---- Selection ----

int ListViewPanel::GetSelectedItemsCount()
{
    return m_SelectedItems.Count();
}

int ListViewPanel::GetSelectedItem(int nSelectionIndex)
{
    return m_SelectedItems.IsValidIndex(nSelectionIndex) ? m_SelectedItems[nSelectionIndex] : -1;
}

// Marks or unmarks the item and shows it so.
void ListViewPanel::MarkSelected(ListViewItem* pItem, bool bSelected)
{
    pItem->SetSelected(bSelected);
    if (bSelected)
        pItem->RequestFocus();
    pItem->UpdateImage();
    pItem->InvalidateLayout();
    pItem->Repaint();
}

// The caret and the anchor are kept, so a later Shift press still extends from the old anchor.
void ListViewPanel::ClearSelectedItems()
{
    for (int i = 0; i < m_SelectedItems.Count(); ++i) {
        if (ListViewItem* pItem = GetItemPanel(m_SelectedItems[i]))
            MarkSelected(pItem, false);
    }
    m_SelectedItems.RemoveAll();
}

void ListViewPanel::AddSelectedItem(int nItemID)
{
    ListViewItem* pItem = GetItemPanel(nItemID);
    // An unknown id or one already selected changes nothing and posts no signal.
    if (!pItem || m_SelectedItems.HasElement(nItemID))
        return;
    m_SelectedItems.AddToTail(nItemID);
    if (!pItem->IsSelected())
        MarkSelected(pItem, true);
    m_nCaretItem = m_nShiftStartItem = nItemID;
    PostActionSignal(new KeyValues("ListViewItemSelected"));
}

void ListViewPanel::SetSingleSelectedItem(int nItemID)
{
    // Clearing first also empties the id list, so selecting the same item again passes the
    // duplicate check in AddSelectedItem and posts its signal once more.
    ClearSelectedItems();
    AddSelectedItem(nItemID);
}

// Every display position from the anchor's to the item's, both included; each id is listed once.
void ListViewPanel::SelectRange(int nItemID)
{
    if (!IsValidItemID(m_nShiftStartItem))
        m_nShiftStartItem = m_DataItems.Head();
    const int nAnchor = DisplayPosition(m_nShiftStartItem);
    const int nTarget = DisplayPosition(nItemID);
    // Checked before the selection is cleared, so a target that is not in the display order leaves
    // the selection as it was.
    if (nAnchor < 0 || nTarget < 0)
        return;
    // Ctrl held with Shift adds the range to the selection instead of replacing it.
    if (!IsCtrlDown())
        ClearSelectedItems();
    for (int i = std::min(nAnchor, nTarget); i <= std::max(nAnchor, nTarget); ++i) {
        const int nID = m_SortedItems[i];
        ListViewItem* pItem = m_DataItems[nID];
        if (!pItem->IsSelected())
            MarkSelected(pItem, true);
        if (!m_SelectedItems.HasElement(nID))
            m_SelectedItems.AddToTail(nID);
    }
    // The caret moves but the anchor stays, so repeated Shift presses pivot on it: with the anchor
    // at 5, going to 2 selects 2 to 5, and going to 8 next selects 5 to 8.
    m_nCaretItem = nItemID;
}

// ---- Mouse ----

void ListViewPanel::OnItemMousePressed(ListViewItem* pItem, MouseCode nCode)
{
    const int nItemID = ItemIDOf(pItem);
    if (nItemID < 0)
        return;
    if (nCode == MOUSE_RIGHT) {
        // A right press on a selected item keeps the whole selection, so the menu can apply to
        // several items; on an unselected item it selects that one first.
        if (!pItem->IsSelected()) {
            ClearSelectedItems();
            AddSelectedItem(nItemID);
        }
        PostActionSignal(new KeyValues("OpenContextMenu", "itemID", nItemID));
        return;
    }
    if (IsShiftDown()) {
        SelectRange(nItemID);
    } else if (IsCtrlDown()) {
        if (pItem->IsSelected()) {
            m_SelectedItems.FindAndRemove(nItemID);
            MarkSelected(pItem, false);
            m_nCaretItem = m_nShiftStartItem = nItemID;
            // MarkSelected requests the focus only when selecting, so the item that was just
            // unselected has to ask for it here.
            pItem->RequestFocus();
        } else {
            AddSelectedItem(nItemID);
        }
    } else {
        ClearSelectedItems();
        AddSelectedItem(nItemID);
    }
}

void ListViewPanel::OnMousePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT && nCode != MOUSE_RIGHT)
        return;
    ClearSelectedItems();
    RequestFocus();
    // Presses on items reach OnItemMousePressed instead, so this one hit the list's own area and
    // the id -1 says that no item was meant.
    if (nCode == MOUSE_RIGHT)
        PostActionSignal(new KeyValues("OpenContextMenu", "itemID", -1));
}

void ListViewPanel::OnMouseWheeled(int nDelta)
{
    // One notch is one column, and a positive delta goes back towards the first: value 3 with
    // delta 1 becomes 2.
    m_pHorizScrollBar->SetValue(m_pHorizScrollBar->GetValue() - nDelta);
}

// ---- Keys ----

void ListViewPanel::OnKeyCodeTyped(KeyCode nCode)
{
    const int nCount = m_SortedItems.Count();
    if (nCount == 0) {
        Panel::OnKeyCodeTyped(nCode);
        return;
    }
    // This is -1 when there is no valid caret. The clamps below absorb that: both Up and Down then
    // go to position 0.
    const int nPosition = DisplayPosition(m_nCaretItem);
    const int nPerColumn = GetItemsPerColumn();
    const int nColumnWide = GetColumnWidth();
    // A page is the number of whole columns across times the items in one: a width of 300 with
    // columns of 100 and 11 items each moves by 33.
    const int nPage = (nColumnWide > 0 ? GetWide() / nColumnWide : 1) * nPerColumn;
    switch (nCode) {
        case KEY_HOME:
            GotoPosition(0);
            break;
        case KEY_END:
            GotoPosition(nCount - 1);
            break;
        case KEY_PAGEUP:
            GotoPosition(std::max(0, nPosition - nPage));
            break;
        case KEY_PAGEDOWN:
            GotoPosition(std::min(nCount - 1, nPosition + nPage));
            break;
        case KEY_UP:
            GotoPosition(std::max(0, nPosition - 1));
            break;
        case KEY_DOWN:
            GotoPosition(std::min(nCount - 1, nPosition + 1));
            break;
        case KEY_LEFT:
            GotoPosition(std::max(0, nPosition - nPerColumn));
            break;
        case KEY_RIGHT:
            // Left and Right move by one column's worth of items and so stay in the same row,
            // except at the ends: from position 41 of 50 with 11 per column, Right stops at 49.
            GotoPosition(std::min(nCount - 1, nPosition + nPerColumn));
            break;
        default:
            Panel::OnKeyCodeTyped(nCode);
            break;
    }
}

void ListViewPanel::GotoPosition(int nPosition)
{
    const int nItemID = GetItemIDFromPos(nPosition);
    ListViewItem* pItem = GetItemPanel(nItemID);
    if (!pItem)
        return;
    if (IsShiftDown()) {
        SelectRange(nItemID);
    } else if (IsCtrlDown()) {
        // Ctrl moves the focus and the caret without touching the selection or the anchor. Shift
        // is tested first, so Ctrl with Shift extends the selection through SelectRange.
        pItem->RequestFocus();
        m_nCaretItem = nItemID;
    } else {
        SetSingleSelectedItem(nItemID);
    }
    ScrollToItem(nItemID);
}

// The next item after the caret whose text starts with the typed letter, wrapping to the first.
void ListViewPanel::OnKeyTyped(kchar unichar)
{
    if (unichar < 32 || (unichar >= 127 && unichar < 160)) {
        Panel::OnKeyTyped(unichar);
        return;
    }
    const kchar wide[2] = {unichar, 0};
    char szLetter[2] = {0, 0};
    if (g_pLocalize)
        g_pLocalize->ConvertUnicodeToAnsi(wide, szLetter, sizeof(szLetter));
    else if (unichar < 128)
        szLetter[0] = static_cast<char>(unichar);
    // A character that has no one-byte form finds nothing.
    if (!szLetter[0])
        return;
    const int nCount = m_SortedItems.Count();
    const int nCaret = DisplayPosition(m_nCaretItem);
    for (int nStep = 1; nStep <= nCount; ++nStep) {
        // Without a caret nCaret is -1 and the search starts at position 0. With the caret at 3 of
        // 5 items it looks at 4, 0, 1 and 2, then stops at the caret. An empty list does not enter
        // the loop, so nCount is not 0 here.
        const int nPosition = (nCaret + nStep) % nCount;
        if (nCaret >= 0 && nPosition == nCaret)
            break;
        KeyValues* pData = GetItem(m_SortedItems[nPosition]);
        if (pData && K_CompareNoCaseN(pData->ReadString("text", ""), szLetter, 1) == 0) {
            // This also moves the caret to the match, so typing the same letter again steps on to
            // the next one.
            SetSingleSelectedItem(m_SortedItems[nPosition]);
            ScrollToItem(m_SortedItems[nPosition]);
            return;
        }
    }
}

} // namespace tesk
