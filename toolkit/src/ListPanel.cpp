// tesk::ListPanel: construction, the columns (adding, removing, headers, visibility, resizing,
// the column menu), the scheme and the user settings. The item store and the sort order live in
// ListPanelItems.cpp, selection and input in ListPanelInput.cpp, layout and painting in
// ListPanelLayout.cpp.
#include "toolkit/ListPanel.h"

#include "ListPanelParts.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskscheme.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/ImageList.h"
#include "toolkit/ImagePanel.h"
#include "toolkit/Label.h"
#include "toolkit/ListColumnOrder.h"
#include "toolkit/Menu.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cstdio>

void ColumnButton::DeclareClassMaps(tesk::ClassMapBuilder<ColumnButton>&) {}

void Dragger::DeclareClassMaps(tesk::ClassMapBuilder<Dragger>&) {}

namespace tesk {

// The names after each message are the keys its arguments are read from, so they must match the
// senders: "column" in ResetColumnCommands, "col" in OpenColumnChoiceMenu.
void ListPanel::DeclareClassMaps(ClassMapBuilder<ListPanel>& maps)
{
    maps.Message<&ListPanel::OnScrollBarSliderMoved>("ScrollBarSliderMoved");
    maps.Message<&ListPanel::OnColumnResized>("ColumnResized", "column", "delta");
    maps.Message<&ListPanel::SetSortColumn>("SetSortColumn", "column");
    maps.Message<&ListPanel::OpenColumnChoiceMenu>("OpenColumnChoiceMenu");
    maps.Message<&ListPanel::ToggleColumnVisible>("ToggleColumnVisible", "col");
    maps.Message<&ListPanel::ResizeColumnToContents>("ResizeColumnToContents", "column");
}

// ---- Construction ----

ListPanel::ListPanel(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    m_pTextImage = new TextImage("");
    m_pImagePanel = new ImagePanel(nullptr, "ListImage");
    // It has no parent and must not delete itself, because the destructor deletes it.
    m_pImagePanel->SetAutoDelete(false);
    m_pLabel = new Label(this, nullptr, "");
    m_pLabel->SetVisible(false);
    m_pLabel->SetPaintBackgroundEnabled(false);
    m_pLabel->SetContentAlignment(Label::ALIGN_WEST);
    // The cell label draws the list's own text image, never its own.
    m_pLabel->SetTextImageIndex(-1);
    m_pVertScrollBar = new ScrollBar(this, "VertScrollBar", true);
    m_pVertScrollBar->SetVisible(false);
    // Makes the bar's ScrollBarSliderMoved message arrive here, where DeclareClassMaps ties it to
    // OnScrollBarSliderMoved.
    m_pVertScrollBar->AddActionSignalTarget(this);
    m_pVertScrollBar->ApplySchemeAndLayoutNow();
    m_pHorizScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    m_pHorizScrollBar->SetVisible(false);
    m_pHorizScrollBar->ApplySchemeAndLayoutNow();
    m_pEmptyListText = new TextImage("");
}

// Items go first, while the columns and their sort orders still exist. Headers and resize handles
// are panels and are only marked for deletion; a sort order belongs to its column record alone and
// is deleted directly. The image list is deleted only when its flag says that the list owns it.
ListPanel::~ListPanel()
{
    RemoveAllItems();
    for (uint8_t i = m_ColumnsData.Head(); i != m_ColumnsData.InvalidIndex();
         i = m_ColumnsData.Next(i)) {
        Column& column = m_ColumnsData[i];
        column.m_pHeader->MarkForDeletion();
        column.m_pResizer->MarkForDeletion();
        delete column.m_pOrder;
    }
    m_ColumnsData.Purge();
    delete m_pTextImage;
    delete m_pImagePanel;
    delete m_pVertScrollBar;
    if (HasListFlag(FLAG_DELETE_IMAGE_LIST))
        delete m_pImageList;
    delete m_pEmptyListText;
}

// The flag is a bit mask, and the other bits stay as they are: clearing 0x04 in 0x05 leaves 0x01.
void ListPanel::SetListFlag(uint8_t nFlag, bool bOn)
{
    m_nListFlags = static_cast<uint8_t>(bOn ? m_nListFlags | nFlag : m_nListFlags & ~nFlag);
}

// Callers speak in positions, while a column's data sits under a record index that doesn't change
// when columns before it come or go. With m_CurrentColumns holding 2, 0, 1, position 0 leads to
// record 2. Returns null for a position outside the list, which most callers use as their range
// check.
ListPanel::Column* ListPanel::ColumnAt(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return nullptr;
    return &m_ColumnsData[m_CurrentColumns[nPosition]];
}

// The same translation as ColumnAt, but giving the index itself, with kNoColumn for a bad
// position.
uint8_t ListPanel::RecordAt(int nPosition) const
{
    return m_CurrentColumns.IsValidIndex(nPosition) ? m_CurrentColumns[nPosition] : kNoColumn;
}

// ---- Columns ----

void ListPanel::AddColumn(int nPosition, const char* pszName, const char* pszHeaderText, int nWidth,
                          int nFlags)
{
    // A fixed column gets its width as both limits, so 64 means 64 to 64 and no resize can change
    // it. One that also resizes with the window needs a real range and gets the default limits.
    if ((nFlags & COLUMN_FIXEDSIZE) && !(nFlags & COLUMN_RESIZEWITHWINDOW))
        AddColumnWithLimits(nPosition, pszName, pszHeaderText, nWidth, nWidth, nWidth, nFlags);
    else
        AddColumnWithLimits(nPosition, pszName, pszHeaderText, nWidth, 20, 10000, nFlags);
}

// A column lives in three places: its record in m_ColumnsData, its place on screen in
// m_CurrentColumns and the order of its adding in m_ColumnsHistory. The last two hold record
// indices, so all three have to change together, here and in RemoveColumn.
void ListPanel::AddColumnWithLimits(int nPosition, const char* pszName, const char* pszHeaderText,
                                    int nWidth, int nMinWidth, int nMaxWidth, int nFlags)
{
    // 255 records at most: the list warns and gives no index.
    const uint8_t nIndex = m_ColumnsData.AddToTail();
    // Leaves before anything else has changed, so a refused column leaves no trace.
    if (nIndex == m_ColumnsData.InvalidIndex())
        return;
    // A position past the end appends: with 3 columns, 9 becomes 3. A negative one inserts at the
    // front.
    nPosition = std::clamp(nPosition, 0, m_CurrentColumns.Count());
    m_ColumnsHistory.AddToTail(nIndex);
    m_CurrentColumns.InsertAt(nPosition, nIndex);
    OnIndexChanged();

    Column& column = m_ColumnsData[nIndex];
    auto* pHeader = new ColumnButton(this, pszName ? pszName : "", pszHeaderText);
    pHeader->ApplySchemeAndLayoutNow();
    pHeader->SetSize(nWidth, 24);
    pHeader->AddActionSignalTarget(this);
    pHeader->SetContentAlignment(Label::ALIGN_WEST);
    pHeader->SetTextInset(5, 0);
    column.m_pHeader = pHeader;
    column.m_nMinWidth = nMinWidth;
    column.m_nMaxWidth = nMaxWidth;
    column.m_bResizesWithWindow = (nFlags & COLUMN_RESIZEWITHWINDOW) != 0;
    column.m_bTypeIsText = (nFlags & COLUMN_IMAGE) == 0;
    // The column starts out as shown, so that SetColumnVisible at the end sees a difference when
    // COLUMN_HIDDEN asks for hiding.
    column.m_bHidden = false;
    column.m_bUnhidable = (nFlags & COLUMN_UNHIDABLE) != 0;
    column.m_pfnSort = nullptr;
    column.m_nContentAlignment = Label::ALIGN_WEST;
    auto* pResizer = new Dragger(nPosition);
    pResizer->SetParent(this);
    pResizer->AddActionSignalTarget(this);
    pResizer->MoveToFront();
    // A fixed column that resizes with the window has a range between its limits, so the flag is
    // tested as well as the limits.
    pResizer->SetMovable(!(nMinWidth == nMaxWidth || (nFlags & COLUMN_FIXEDSIZE)));
    column.m_pResizer = pResizer;
    // Must exist before ResetOrder runs below; the record owns it, and the destructor or
    // RemoveColumn deletes it.
    column.m_pOrder = new ListColumnOrder(ListColumnOrder::Kind::Text);
    m_nIndexingColumn = kNoColumn;

    // Inserting shifts the columns behind it, so the old position 1 may now be 2. Their headers
    // and handles still carry the old numbers until this call.
    ResetColumnCommands();
    ResetOrder(nPosition);
    // The new handle was just moved to the front, so the scroll bar has to be raised again to stay
    // above it.
    m_pVertScrollBar->MoveToFront();
    // Comes after m_bUnhidable is set, which SetColumnVisible obeys: a column given both
    // COLUMN_HIDDEN and COLUMN_UNHIDABLE stays shown.
    SetColumnVisible(nPosition, !(nFlags & COLUMN_HIDDEN));
    InvalidateLayout();
}

void ListPanel::RemoveColumn(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return;
    // Read first, because the next line drops the only link from the position to the record.
    const uint8_t nIndex = m_CurrentColumns[nPosition];
    m_CurrentColumns.Remove(nPosition);
    const int nHistory = m_ColumnsHistory.IndexOf(nIndex);
    // The slot is blanked and not removed, so the later columns keep their places in the history.
    if (nHistory >= 0)
        m_ColumnsHistory[nHistory] = kNoColumn;
    Column& column = m_ColumnsData[nIndex];
    delete column.m_pOrder;
    m_nIndexingColumn = kNoColumn;
    OnIndexChanged();
    column.m_pHeader->MarkForDeletion();
    column.m_pResizer->MarkForDeletion();
    // Comes after the last use of the column reference, which points into this very record.
    m_ColumnsData.Remove(nIndex);
    // The columns behind the removed one moved down by one, so their messages need new positions.
    ResetColumnCommands();
    InvalidateLayout();
}

// Compares the header panel's name, which AddColumnWithLimits set from pszName, and not the text
// shown. Case doesn't matter, and the first match wins. The result is a position, which goes stale
// once columns are added or removed.
int ListPanel::FindColumn(const char* pszName)
{
    if (!pszName)
        return -1;
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        if (K_CompareNoCase(ColumnAt(i)->m_pHeader->GetName(), pszName) == 0)
            return i;
    }
    return -1;
}

void ListPanel::SetHeaderHeight(int nHeight)
{
    m_nHeaderHeight = nHeight;
    InvalidateLayout();
}

void ListPanel::SetColumnHeaderTextWide(int nPosition, const kchar* pwszText)
{
    if (Column* pColumn = ColumnAt(nPosition))
        pColumn->m_pHeader->SetTextWide(pwszText);
}

void ListPanel::SetColumnHeaderText(int nPosition, const char* pszText)
{
    if (Column* pColumn = ColumnAt(nPosition))
        pColumn->m_pHeader->SetText(pszText);
}

// The header shows the image instead of its text. Without an image list the call does nothing, so
// the list has to be set before.
void ListPanel::SetColumnHeaderImage(int nPosition, int nImageListIndex)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn || !m_pImageList)
        return;
    pColumn->m_pHeader->SetTextImageIndex(-1);
    pColumn->m_pHeader->SetImageAtIndex(0, m_pImageList->GetImage(nImageListIndex), 0);
}

void ListPanel::SetColumnHeaderTooltip(int nPosition, const char* pszTooltip)
{
    if (Column* pColumn = ColumnAt(nPosition))
        pColumn->m_pHeader->GetTooltip()->SetText(pszTooltip);
}

void ListPanel::SetColumnTextAlignment(int nPosition, int nAlignment)
{
    if (Column* pColumn = ColumnAt(nPosition)) {
        pColumn->m_nContentAlignment = nAlignment;
        Repaint();
    }
}

int ListPanel::GetColumnCount()
{
    return m_CurrentColumns.Count();
}

bool ListPanel::GetColumnHeaderText(int nPosition, char* pszOut, int nOutBytes)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn || !pszOut || nOutBytes < 1)
        return false;
    pColumn->m_pHeader->GetText(pszOut, nOutBytes);
    return true;
}

// An unchanged setting returns early, which spares resetting the column's order.
void ListPanel::SetSortFuncIsStrict(int nPosition, bool bStrict)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn || pColumn->m_bSortIsStrict == bStrict)
        return;
    pColumn->m_bSortIsStrict = bStrict;
    ResetOrder(nPosition);
}

// An image column's header starts taking left clicks once it has a sort function to run. Passing
// null later takes the function away but doesn't switch the clicks off again. The order was built
// for the old function, so it is reset.
void ListPanel::SetSortFunc(int nPosition, SortFunc pfnSort)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    pColumn->m_pfnSort = pfnSort;
    m_nIndexingColumn = kNoColumn;
    if (!pColumn->m_bTypeIsText && pfnSort)
        pColumn->m_pHeader->SetMouseClickEnabled(MOUSE_LEFT, true);
    ResetOrder(nPosition);
}

// Only records the choice; nothing is sorted here, and the position isn't checked.
void ListPanel::SetPrimarySortColumn(int nPosition)
{
    m_nSortColumn = nPosition;
}

void ListPanel::SetSortColumnEx(int nPrimary, int nSecondary, bool bAscending)
{
    m_nSortColumn = nPrimary;
    m_nSortColumnSecondary = nSecondary;
    SetListFlag(FLAG_SORT_ASCENDING, bAscending);
}

void ListPanel::SetColumnSortable(int nPosition, bool bSortable)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    pColumn->m_pHeader->SetCommandValues(
        bSortable ? new KeyValues("SetSortColumn", "column", nPosition) : nullptr);
}

// Returns early when the column already has the wanted state or is unhidable. A hidden column
// keeps its record, its position and its width, so showing it again restores it as it was.
void ListPanel::SetColumnVisible(int nPosition, bool bVisible)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn || pColumn->m_bHidden == !bVisible || pColumn->m_bUnhidable)
        return;
    pColumn->m_bHidden = !bVisible;
    pColumn->m_pHeader->SetVisible(bVisible);
    pColumn->m_pResizer->SetVisible(bVisible);
    InvalidateLayout();
}

void ListPanel::SetAllowUserModificationOfColumns(bool bAllowed)
{
    SetListFlag(FLAG_USER_MODIFY_COLUMNS, bAllowed);
}

// Positions are baked into the header commands and the handles, so this must follow every
// insertion into or removal from m_CurrentColumns.
void ListPanel::ResetColumnCommands()
{
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        Column* pColumn = ColumnAt(i);
        pColumn->m_pHeader->SetCommandValues(new KeyValues("SetSortColumn", "column", i));
        // A handle resizes the column at its current position.
        pColumn->m_pResizer->SetColumn(i);
    }
}

void ListPanel::ToggleColumnVisible(int nPosition)
{
    // The hidden state doubles as the wanted visibility: a hidden column passes true and appears.
    if (Column* pColumn = ColumnAt(nPosition))
        SetColumnVisible(nPosition, pColumn->m_bHidden);
}

// ---- Column messages ----

void ListPanel::OnColumnResized(int nPosition, int nDelta)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    m_nLastResizedColumn = nPosition;
    Panel* pHeader = pColumn->m_pHeader;
    // The upper limit is raised to the minimum if it lies below, since std::clamp needs its bounds
    // in order. Limits of 50 and 30 therefore pin the width at 50.
    int nWidth = std::clamp(pHeader->GetWide() + nDelta, pColumn->m_nMinWidth,
                            std::max(pColumn->m_nMinWidth, pColumn->m_nMaxWidth));
    // Columns to the right may be squeezed down to their minimum widths but no further, so that
    // much room is kept for them.
    int nLaterMinimums = 0;
    for (int i = nPosition + 1; i < m_CurrentColumns.Count(); ++i)
        nLaterMinimums += ColumnAt(i)->m_nMinWidth;
    int x = 0;
    int y = 0;
    pHeader->GetPos(x, y);
    // In a list 400 wide, with the column at x = 100, later minimums of 40 and a bar of 16, the
    // width ends at 400 - 40 - 100 - 16 - 2 = 242.
    nWidth = std::min(nWidth, GetWide() - nLaterMinimums - x - m_pVertScrollBar->GetWide() - 2);
    pHeader->SetSize(nWidth, pHeader->GetTall());
    pHeader->InvalidateLayout();
    InvalidateLayout();
    Repaint();
}

void ListPanel::ResizeColumnToContents(int nPosition)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn || !pColumn->m_bTypeIsText)
        return;
    int nWidest = 0;
    int nTall = 0;
    // The header's own content is the starting width, so an empty list still fits the header text.
    pColumn->m_pHeader->GetContentSize(nWidest, nTall);
    // GetCellText is given the size in bytes, so the array has half as many two-byte units as
    // kCellTextBytes.
    kchar wszText[kCellTextBytes / 2];
    for (int row = 0; row < m_VisibleItems.Count(); ++row) {
        GetCellText(m_VisibleItems[row], nPosition, wszText, sizeof(wszText));
        m_pTextImage->SetText(wszText);
        int nWide = 0;
        m_pTextImage->GetContentSize(nWide, nTall);
        nWidest = std::max(nWidest, nWide);
    }
    // Passing a difference reuses the limits in OnColumnResized. With a header of 80 and a widest
    // text of 96 the delta is 96 + 4 - 80 = 20, which gives 100.
    OnColumnResized(nPosition, nWidest + 4 - pColumn->m_pHeader->GetWide());
}

void ListPanel::OpenColumnChoiceMenu()
{
    if (!HasListFlag(FLAG_USER_MODIFY_COLUMNS))
        return;
    // One menu at a time: the one opened before goes.
    if (Panel* pOld = FindChildNamed("ContextMenu"))
        pOld->MarkForDeletion();
    auto* pMenu = new Menu(this, "ContextMenu");
    for (int nPosition = 0; nPosition < m_CurrentColumns.Count(); ++nPosition) {
        Column* pColumn = ColumnAt(nPosition);
        char szText[128] = "";
        GetColumnHeaderText(nPosition, szText, sizeof(szText));
        // The item sends its message to this list, where "col" becomes the argument of
        // ToggleColumnVisible.
        const int nItemId = pMenu->AddCheckableMenuItem(
            szText, new KeyValues("ToggleColumnVisible", "col", nPosition), this);
        pMenu->SetItemChecked(nItemId, !pColumn->m_bHidden);
        // An unhidable column is still listed but can't be toggled, matching the refusal in
        // SetColumnVisible.
        pMenu->SetItemEnabled(nItemId, !pColumn->m_bUnhidable);
    }
    Menu::ShowAtCursor(this, pMenu);
}

// ---- Scheme and user settings ----

void ListPanel::ApplyScheme(ITeskScheme* pScheme)
{
    // The label's own scheme is applied first, so that it can't later overwrite the background set
    // on it below.
    m_pLabel->ApplyPendingScheme();
    Panel::ApplyScheme(pScheme);
    const Color background = GetSchemeColorOrWhite("ListPanel.BgColor", pScheme);
    SetBgColor(background);
    m_pLabel->SetBgColor(background);
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
    // Has to be set before the next three colours, which fall back to it when the scheme doesn't
    // define them.
    m_LabelFgColor = GetSchemeColorOrWhite("ListPanel.TextColor", pScheme);
    m_DisabledColor = GetSchemeColor("ListPanel.DisabledTextColor", m_LabelFgColor, pScheme);
    m_SelectionFgColor = GetSchemeColor("ListPanel.SelectedTextColor", m_LabelFgColor, pScheme);
    m_DisabledSelectionFgColor =
        GetSchemeColor("ListPanel.DisabledSelectedTextColor", m_LabelFgColor, pScheme);
    m_EmptyListTextColor = GetSchemeColorOrWhite("ListPanel.EmptyListInfoTextColor", pScheme);
    m_SelectedBgColor = GetSchemeColorOrWhite("ListPanel.SelectedBgColor", pScheme);
    m_SelectedOutOfFocusBgColor =
        GetSchemeColorOrWhite("ListPanel.SelectedOutOfFocusBgColor", pScheme);
    const HFont hFont = pScheme->GetFont("Default", IsProportional());
    SetFont(hFont);
    m_pEmptyListText->SetFont(hFont);
    m_pEmptyListText->SetColor(m_EmptyListTextColor);
}

// Settings are keyed by position, as in "0_hidden" and "0_width", so the columns must already
// exist, in the same order as when they were saved.
void ListPanel::ApplyUserConfigSettings(KeyValues* pUserConfig)
{
    if (!pUserConfig)
        return;
    m_nLastBarWidth = pUserConfig->ReadInt("lastBarWidth", 0);
    char szKey[32];
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        snprintf(szKey, sizeof(szKey), "%d_hidden", i);
        // The default of -1 stands for nothing saved; that and other odd values leave the
        // visibility alone.
        const int nHidden = pUserConfig->ReadInt(szKey, -1);
        if (nHidden == 0 || nHidden == 1)
            SetColumnVisible(i, nHidden == 0);
        snprintf(szKey, sizeof(szKey), "%d_width", i);
        const int nWidth = pUserConfig->ReadInt(szKey, -1);
        // Zero is accepted as a saved width. With a limit of 300, a saved 500 ends at 300.
        if (nWidth >= 0) {
            Column* pColumn = ColumnAt(i);
            // A saved width beyond the column's limit ends at it.
            pColumn->m_pHeader->SetWide(std::min(nWidth, std::max(pColumn->m_nMaxWidth, 0)));
        }
    }
    InvalidateLayout();
}

// Uses the same keys as ApplyUserConfigSettings; the two have to change together.
void ListPanel::WriteUserConfigSettings(KeyValues* pUserConfig)
{
    if (!pUserConfig)
        return;
    pUserConfig->WriteInt("lastBarWidth", m_nLastBarWidth);
    char szKey[32];
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        snprintf(szKey, sizeof(szKey), "%d_hidden", i);
        pUserConfig->WriteInt(szKey, ColumnAt(i)->m_bHidden ? 1 : 0);
        snprintf(szKey, sizeof(szKey), "%d_width", i);
        pUserConfig->WriteInt(szKey, HeaderWidth(i));
    }
}

bool ListPanel::HasUserConfigSettings()
{
    return true;
}

void ListPanel::GetDragData(CUtlGrowArray<KeyValues*>& data)
{
    // Hands over the items' own drag data pointers, not copies, in the order in which the items
    // were selected. Items without drag data are skipped.
    for (int nItemId : m_SelectedItems) {
        ListPanelItem* pItem = ItemAt(nItemId);
        if (pItem && pItem->m_pDragData)
            data.AddToTail(pItem->m_pDragData);
    }
}

void ListPanel::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    InvalidateLayout();
    Repaint();
}

void ListPanel::SetEmptyListTextWide(const kchar* pwszText)
{
    m_pEmptyListText->SetText(pwszText ? pwszText : u"");
    Repaint();
}

void ListPanel::SetEmptyListText(const char* pszText)
{
    m_pEmptyListText->SetText(pszText ? pszText : "");
    Repaint();
}

} // namespace tesk
