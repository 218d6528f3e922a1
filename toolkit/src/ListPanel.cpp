#include "toolkit/ListPanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/BlankImage.h"
#include "toolkit/Button.h"
#include "toolkit/ImageList.h"
#include "toolkit/ImagePanel.h"
#include "toolkit/Label.h"
#include "toolkit/Menu.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <vector>

// A column's header: the second button asks the list for the column menu at once; other presses
// select it and capture the mouse without taking the focus. Its command sorts by the column.
class ColumnButton : public tesk::Button
{
    DECLARE_TESK_PANEL(ColumnButton, tesk::Button);

  public:
    ColumnButton(tesk::Panel* pParent, const char* pszName, const char* pszText)
        : tesk::Button(pParent, pszName, pszText)
    {
        RegisterClassMapsOnce();
        SetBlockDragChaining(true);
    }

    void ApplyScheme(ITeskScheme* pScheme) override
    {
        tesk::Button::ApplyScheme(pScheme);
        SetContentAlignment(ALIGN_WEST);
        SetFont(pScheme->GetFont("DefaultSmall", IsProportional()));
    }

    void OnMousePressed(MouseCode nCode) override
    {
        if (nCode == MOUSE_RIGHT) {
            ForwardToParent(new KeyValues("OpenColumnChoiceMenu"));
            return;
        }
        if (!IsEnabled() || !IsMouseClickEnabled(nCode))
            return;
        SetSelected(true);
        Repaint();
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
    }
};

void ColumnButton::DeclareClassMaps(tesk::ClassMapBuilder<ColumnButton>&) {}

// The resize handle between two headers: dragging it posts "ColumnResized" {int "column",
// int "delta"} to the list for every cursor move; a double press posts "ResizeColumnToContents".
class Dragger : public tesk::Panel
{
    DECLARE_TESK_PANEL(Dragger, tesk::Panel);

  public:
    explicit Dragger(int nColumn) : m_nColumn(nColumn)
    {
        RegisterClassMapsOnce();
        SetCursor(CURSOR_SIZEWE);
        SetPaintEnabled(false);
        SetPaintBackgroundEnabled(false);
        SetPaintBorderEnabled(false);
        SetBlockDragChaining(true);
    }

    void SetColumn(int nColumn) { m_nColumn = nColumn; }

    void SetMovable(bool bMovable)
    {
        m_bMovable = bMovable;
        if (IsVisible())
            SetCursor(bMovable ? CURSOR_SIZEWE : CURSOR_ARROW);
    }

    void OnMousePressed(MouseCode) override
    {
        if (!m_bMovable)
            return;
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
        m_bDragging = true;
        int y = 0;
        g_pTeskInput->GetCursorPos(m_nDragX, y);
    }

    void OnMouseDoublePressed(MouseCode) override
    {
        if (m_bMovable)
            PostToParent(new KeyValues("ResizeColumnToContents", "column", m_nColumn));
    }

    void OnCursorMoved(int, int) override
    {
        if (!m_bDragging)
            return;
        int x = 0;
        int y = 0;
        g_pTeskInput->GetCursorPos(x, y);
        PostToParent(new KeyValues("ColumnResized", "column", m_nColumn, "delta", x - m_nDragX));
        m_nDragX = x;
    }

    void OnMouseReleased(MouseCode) override
    {
        if (!m_bDragging)
            return;
        m_bDragging = false;
        g_pTeskInput->SetMouseCapture(0);
    }

  private:
    void PostToParent(KeyValues* pMessage)
    {
        g_pTeskCore->PostMessage(GetParentHandle(), pMessage, GetPanelHandle(), 0.0f);
    }

    int m_nColumn;
    int m_nDragX = 0;
    bool m_bDragging = false;
    bool m_bMovable = true;
};

void Dragger::DeclareClassMaps(tesk::ClassMapBuilder<Dragger>&) {}

namespace tesk {

namespace {

constexpr int kCellTextBytes = 256;
// Cell text keeps this far clear of both edges of its column: the cell starts 2 pixels into the
// column and its text 3 more; text aligned to the right edge ends this far inside the cell,
// which reaches 2 pixels into the next column.
constexpr int kCellTextMargin = 5;
constexpr int kRightTextGap = 7;

bool IsEastAligned(int nAlignment)
{
    return nAlignment == Label::ALIGN_NORTHEAST || nAlignment == Label::ALIGN_EAST ||
           nAlignment == Label::ALIGN_SOUTHEAST;
}

// The keys that move the selection through the rows.
bool IsMovementKey(KeyCode nCode)
{
    switch (nCode) {
        case KEY_HOME:
        case KEY_END:
        case KEY_UP:
        case KEY_DOWN:
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
            return true;
        default:
            return false;
    }
}

bool IsShiftHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LSHIFT) || g_pTeskInput->IsKeyDown(KEY_RSHIFT);
}

bool IsCtrlHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LCONTROL) || g_pTeskInput->IsKeyDown(KEY_RCONTROL);
}

// The value of a node as UTF-8 text, without turning the node into a string node (sorting and
// painting must leave the item's data as it was). Null is the empty text.
const char* NodeText(KeyValues* pNode, char* pszBuffer, int nBufferBytes)
{
    pszBuffer[0] = '\0';
    if (!pNode)
        return pszBuffer;
    switch (pNode->ValueType()) {
        case KeyValues::TYPE_STRING:
            return pNode->ReadString();
        case KeyValues::TYPE_INT:
            snprintf(pszBuffer, static_cast<size_t>(nBufferBytes), "%d", pNode->ReadInt());
            return pszBuffer;
        case KeyValues::TYPE_FLOAT:
            snprintf(pszBuffer, static_cast<size_t>(nBufferBytes), "%f",
                     static_cast<double>(pNode->ReadFloat()));
            return pszBuffer;
        case KeyValues::TYPE_UINT64:
            snprintf(pszBuffer, static_cast<size_t>(nBufferBytes), "%" PRIu64, pNode->ReadUint64());
            return pszBuffer;
        case KeyValues::TYPE_WSTRING:
            K_UnicodeToUTF8(pNode->ReadWideString(), pszBuffer, nBufferBytes);
            return pszBuffer;
        default:
            return pszBuffer;
    }
}

} // namespace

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
    m_pImagePanel->SetAutoDelete(false);
    m_pLabel = new Label(this, nullptr, "");
    m_pLabel->SetVisible(false);
    m_pLabel->SetPaintBackgroundEnabled(false);
    m_pLabel->SetContentAlignment(Label::ALIGN_WEST);
    // The cell label draws the list's own text image, never its own.
    m_pLabel->SetTextImageIndex(-1);
    m_pVertScrollBar = new ScrollBar(this, "VertScrollBar", true);
    m_pVertScrollBar->SetVisible(false);
    m_pVertScrollBar->AddActionSignalTarget(this);
    m_pVertScrollBar->ApplySchemeAndLayoutNow();
    m_pHorizScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    m_pHorizScrollBar->SetVisible(false);
    m_pHorizScrollBar->ApplySchemeAndLayoutNow();
    m_pEmptyListText = new TextImage("");
}

ListPanel::~ListPanel()
{
    RemoveAllItems();
    for (uint8_t i = m_ColumnsData.Head(); i != m_ColumnsData.InvalidIndex();
         i = m_ColumnsData.Next(i)) {
        Column& column = m_ColumnsData[i];
        column.m_pHeader->MarkForDeletion();
        column.m_pResizer->MarkForDeletion();
        delete column.m_pSortedTree;
    }
    m_ColumnsData.Purge();
    delete m_pTextImage;
    delete m_pImagePanel;
    delete m_pVertScrollBar;
    if (HasListFlag(FLAG_DELETE_IMAGE_LIST))
        delete m_pImageList;
    delete m_pEmptyListText;
}

void ListPanel::SetListFlag(uint8_t nFlag, bool bOn)
{
    m_nListFlags = static_cast<uint8_t>(bOn ? m_nListFlags | nFlag : m_nListFlags & ~nFlag);
}

ListPanel::Column* ListPanel::ColumnAt(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return nullptr;
    return &m_ColumnsData[m_CurrentColumns[nPosition]];
}

uint8_t ListPanel::RecordAt(int nPosition) const
{
    return m_CurrentColumns.IsValidIndex(nPosition) ? m_CurrentColumns[nPosition] : kNoColumn;
}

ListPanelItem* ListPanel::ItemAt(int nItemId)
{
    return IsValidItemId(nItemId) ? m_DataItems[nItemId] : nullptr;
}

// ---- Columns ----

void ListPanel::AddColumn(int nPosition, const char* pszName, const char* pszHeaderText, int nWidth,
                          int nFlags)
{
    if ((nFlags & COLUMN_FIXEDSIZE) && !(nFlags & COLUMN_RESIZEWITHWINDOW))
        AddColumnWithLimits(nPosition, pszName, pszHeaderText, nWidth, nWidth, nWidth, nFlags);
    else
        AddColumnWithLimits(nPosition, pszName, pszHeaderText, nWidth, 20, 10000, nFlags);
}

void ListPanel::AddColumnWithLimits(int nPosition, const char* pszName, const char* pszHeaderText,
                                    int nWidth, int nMinWidth, int nMaxWidth, int nFlags)
{
    // 255 records at most: the list warns and gives no index.
    const uint8_t nIndex = m_ColumnsData.AddToTail();
    if (nIndex == m_ColumnsData.InvalidIndex())
        return;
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
    column.m_bHidden = false;
    column.m_bUnhidable = (nFlags & COLUMN_UNHIDABLE) != 0;
    column.m_pfnSort = nullptr;
    column.m_nContentAlignment = Label::ALIGN_WEST;
    auto* pResizer = new Dragger(nPosition);
    pResizer->SetParent(this);
    pResizer->AddActionSignalTarget(this);
    pResizer->MoveToFront();
    pResizer->SetMovable(!(nMinWidth == nMaxWidth || (nFlags & COLUMN_FIXEDSIZE)));
    column.m_pResizer = pResizer;
    column.m_pSortedTree = new IndexTree(IndexLess{this, nIndex});

    ResetColumnCommands();
    RebuildTree(nPosition);
    m_pVertScrollBar->MoveToFront();
    SetColumnVisible(nPosition, !(nFlags & COLUMN_HIDDEN));
    InvalidateLayout();
}

void ListPanel::RemoveColumn(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return;
    const uint8_t nIndex = m_CurrentColumns[nPosition];
    m_CurrentColumns.Remove(nPosition);
    const int nHistory = m_ColumnsHistory.IndexOf(nIndex);
    if (nHistory >= 0)
        m_ColumnsHistory[nHistory] = kNoColumn;
    Column& column = m_ColumnsData[nIndex];
    delete column.m_pSortedTree;
    OnIndexChanged();
    column.m_pHeader->MarkForDeletion();
    column.m_pResizer->MarkForDeletion();
    m_ColumnsData.Remove(nIndex);
    ResetColumnCommands();
    InvalidateLayout();
}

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

void ListPanel::SetSortFunc(int nPosition, SortFunc pfnSort)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    pColumn->m_pfnSort = pfnSort;
    if (!pColumn->m_bTypeIsText && pfnSort)
        pColumn->m_pHeader->SetMouseClickEnabled(MOUSE_LEFT, true);
    RebuildTree(nPosition);
}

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
    if (Column* pColumn = ColumnAt(nPosition))
        SetColumnVisible(nPosition, pColumn->m_bHidden);
}

// ---- Sort trees ----

bool ListPanel::IndexLess::operator()(const SortNode& a, const SortNode& b) const
{
    int nResult = 0;
    if (!a.m_Key.m_bDefault || !CompareKeys(a.m_Key, b.m_Key, nResult))
        nResult = m_pList->CompareForIndex(m_nColumn, a.m_pItem, b.m_pItem);
    if (nResult == 0) {
        const int nGroup = a.m_nDuplicateIndex   ? a.m_nDuplicateIndex
                           : b.m_nDuplicateIndex ? b.m_nDuplicateIndex
                                                 : m_pList->NewTieGroup();
        a.m_nDuplicateIndex = nGroup;
        b.m_nDuplicateIndex = nGroup;
    }
    return nResult > 0;
}

int ListPanel::CompareForIndex(uint8_t nColumn, const ListPanelItem* pA, const ListPanelItem* pB)
{
    const Column& column = m_ColumnsData[nColumn];
    m_pszIndexingName = column.m_pHeader->GetName();
    m_bIndexingText = column.m_bTypeIsText;
    const SortFunc pfnSort = column.m_pfnSort ? column.m_pfnSort : &DefaultSortFunc;
    return pfnSort(this, pA, pB);
}

int ListPanel::DefaultSortFunc(ListPanel* pPanel, const ListPanelItem* pItemA,
                               const ListPanelItem* pItemB)
{
    if (!pPanel || !pItemA || !pItemB)
        return 0;
    const char* pszKey = pPanel->GetIndexingColumnName();
    KeyValues* pA = pItemA->m_pKeyValues->FindChild(pszKey);
    KeyValues* pB = pItemB->m_pKeyValues->FindChild(pszKey);
    if (!pPanel->IsIndexingTextColumn()) {
        const auto pointerOf = [](KeyValues* pNode) {
            return pNode && pNode->ValueType() == KeyValues::TYPE_PTR
                       ? reinterpret_cast<uintptr_t>(pNode->ReadPointer())
                       : uintptr_t{0};
        };
        const uintptr_t a = pointerOf(pA);
        const uintptr_t b = pointerOf(pB);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    if (pA && pA->ValueType() == KeyValues::TYPE_INT) {
        const int a = pA->ReadInt();
        const int b = pB && pB->ValueType() == KeyValues::TYPE_INT ? pB->ReadInt() : 0;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    char szA[64];
    char szB[64];
    return K_CompareNoCase(NodeText(pA, szA, sizeof(szA)), NodeText(pB, szB, sizeof(szB)));
}

ListPanel::SortKey ListPanel::MakeSortKey(uint8_t nColumn, const ListPanelItem* pItem)
{
    const Column& column = m_ColumnsData[nColumn];
    SortKey key;
    key.m_bText = column.m_bTypeIsText;
    key.m_bDefault = column.m_pfnSort == nullptr;
    if (!key.m_bDefault)
        return key;
    KeyValues* pNode = pItem->m_pKeyValues->FindChild(column.m_pHeader->GetName());
    if (!key.m_bText) {
        if (pNode && pNode->ValueType() == KeyValues::TYPE_PTR)
            key.m_nPrefix[0] = reinterpret_cast<uintptr_t>(pNode->ReadPointer());
        return key;
    }
    key.m_bInt = pNode && pNode->ValueType() == KeyValues::TYPE_INT;
    key.m_nInt = key.m_bInt ? pNode->ReadInt() : 0;
    char szText[64];
    const char* pszText = NodeText(pNode, szText, sizeof(szText));
    constexpr int kPrefixBytes = static_cast<int>(sizeof(key.m_nPrefix));
    for (int i = 0; i < kPrefixBytes; ++i) {
        if (!pszText[i]) {
            key.m_bWhole = true;
            break;
        }
        const auto nFolded = static_cast<unsigned char>(K_ToLowerASCII(pszText[i]));
        key.m_nPrefix[i / 8] |= uint64_t{nFolded} << (56 - 8 * (i % 8));
    }
    return key;
}

// The same answers as the default sort function: ints when the first value is an int (a value
// that is not reads as 0), else the texts byte by byte folded to lower case, which is how
// K_CompareNoCase orders them, so the prefixes decide wherever they differ.
bool ListPanel::CompareKeys(const SortKey& a, const SortKey& b, int& nResult)
{
    const auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (!a.m_bText) {
        nResult = sign(a.m_nPrefix[0], b.m_nPrefix[0]);
        return true;
    }
    if (a.m_bInt) {
        nResult = sign(a.m_nInt, b.m_bInt ? b.m_nInt : 0);
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        if (a.m_nPrefix[i] != b.m_nPrefix[i]) {
            nResult = sign(a.m_nPrefix[i], b.m_nPrefix[i]);
            return true;
        }
    }
    // Equal prefixes: both texts end within them (and are equal) or neither does.
    nResult = 0;
    return a.m_bWhole;
}

void ListPanel::InsertIntoTree(uint8_t nColumn, ListPanelItem* pItem, int nHistoryPosition)
{
    CUtlGrowArray<int>& nodes = pItem->m_SortedTreeIndexes;
    while (nodes.Count() <= nHistoryPosition)
        nodes.AddToTail(-1);
    nodes[nHistoryPosition] = m_ColumnsData[nColumn].m_pSortedTree->Insert(
        SortNode{pItem, 0, MakeSortKey(nColumn, pItem)});
    OnIndexChanged();
}

void ListPanel::RemoveItemFromTrees(ListPanelItem* pItem)
{
    CUtlGrowArray<int>& nodes = pItem->m_SortedTreeIndexes;
    OnIndexChanged();
    for (int h = 0; h < nodes.Count() && h < m_ColumnsHistory.Count(); ++h) {
        const uint8_t nColumn = m_ColumnsHistory[h];
        if (nColumn != kNoColumn && nodes[h] != -1)
            m_ColumnsData[nColumn].m_pSortedTree->Remove(nodes[h]);
        nodes[h] = -1;
    }
}

void ListPanel::IndexItem(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem)
        return;
    RemoveItemFromTrees(pItem);
    for (int h = 0; h < m_ColumnsHistory.Count(); ++h) {
        if (m_ColumnsHistory[h] != kNoColumn)
            InsertIntoTree(m_ColumnsHistory[h], pItem, h);
    }
}

void ListPanel::RebuildTree(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return;
    const uint8_t nColumn = m_CurrentColumns[nPosition];
    const int nHistory = m_ColumnsHistory.IndexOf(nColumn);
    m_ColumnsData[nColumn].m_pSortedTree->RemoveAll();
    OnIndexChanged();
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id))
        InsertIntoTree(nColumn, m_DataItems[id], nHistory);
}

void ListPanel::RankColumn(int nPosition, bool bPrimary)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    const IndexTree& tree = *pColumn->m_pSortedTree;
    int nRank = 0;
    int nPreviousGroup = 0;
    for (int node = tree.Leftmost(); node != tree.InvalidIndex(); node = tree.Successor(node)) {
        const SortNode& entry = tree[node];
        if (!entry.m_pItem->m_bVisible)
            continue;
        if (nRank == 0 || entry.m_nDuplicateIndex == 0 || entry.m_nDuplicateIndex != nPreviousGroup)
            ++nRank;
        nPreviousGroup = entry.m_nDuplicateIndex;
        (bPrimary ? entry.m_pItem->m_nPrimarySortIndex : entry.m_pItem->m_nSecondarySortIndex) =
            nRank;
    }
}

void ListPanel::SortList()
{
    SetListFlag(FLAG_NEEDS_SORT, false);
    if (m_VisibleItems.Count() < 2)
        return;
    int nOffset = -1;
    if (m_nLastItemSelected != -1 && m_SelectedItems.Count() > 0) {
        const int nRow = GetItemRow(m_nLastItemSelected);
        const int nStart = GetStartItem();
        if (nRow >= nStart && nRow <= nStart + static_cast<int>(GetRowsPerPage()))
            nOffset = nRow - nStart;
    }
    const uint8_t nPrimary = RecordAt(m_nSortColumn);
    const uint8_t nSecondary = RecordAt(m_nSortColumnSecondary);
    if (!m_bRanksCurrent || nPrimary != m_nRankedPrimary || nSecondary != m_nRankedSecondary) {
        RankColumn(m_nSortColumn, true);
        RankColumn(m_nSortColumnSecondary, false);
        m_bRanksCurrent = true;
        m_nRankedPrimary = nPrimary;
        m_nRankedSecondary = nSecondary;
    }
    // The ranks are copied beside the ids, so the sort compares within one array and reads no
    // item record.
    struct RankedRow
    {
        int m_nPrimary;
        int m_nSecondary;
        uintptr_t m_nAddress;
        int m_nItemId;
    };
    std::vector<RankedRow> rows;
    rows.reserve(static_cast<size_t>(m_VisibleItems.Count()));
    for (int nItemId : m_VisibleItems) {
        const ListPanelItem* pItem = m_DataItems[nItemId];
        rows.push_back(RankedRow{pItem->m_nPrimarySortIndex, pItem->m_nSecondarySortIndex,
                                 reinterpret_cast<uintptr_t>(pItem), nItemId});
    }
    // Rank 1 is the largest item: the lower rank goes last, so rows run from the smallest.
    const bool bAscending = HasListFlag(FLAG_SORT_ASCENDING);
    const auto before = [bAscending](const RankedRow& first, const RankedRow& second) {
        const RankedRow& a = bAscending ? first : second;
        const RankedRow& b = bAscending ? second : first;
        if (a.m_nPrimary != b.m_nPrimary)
            return a.m_nPrimary > b.m_nPrimary;
        if (a.m_nSecondary != b.m_nSecondary)
            return a.m_nSecondary > b.m_nSecondary;
        return a.m_nAddress > b.m_nAddress;
    };
    std::sort(rows.begin(), rows.end(), before);
    // The item records learn their rows when a row is asked for.
    int nSelectedRow = -1;
    for (int r = 0; r < m_VisibleItems.Count(); ++r) {
        m_VisibleItems[r] = rows[static_cast<size_t>(r)].m_nItemId;
        if (m_VisibleItems[r] == m_nLastItemSelected)
            nSelectedRow = r;
    }
    m_bRowsCurrent = false;
    if (nOffset >= 0)
        m_pVertScrollBar->SetValue(std::max(nSelectedRow - nOffset, 0));
    InvalidateLayout();
    Repaint();
}

void ListPanel::SetSortColumn(int nPosition)
{
    if (nPosition == m_nSortColumn) {
        SetListFlag(FLAG_SORT_ASCENDING, !HasListFlag(FLAG_SORT_ASCENDING));
    } else {
        m_nSortColumnSecondary = m_nSortColumn;
        m_nSortColumn = nPosition;
    }
    SortList();
}

// ---- Items ----

int ListPanel::AddItem(const KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd)
{
    auto* pItem = new ListPanelItem;
    pItem->m_pKeyValues = pData ? pData->DeepCopy() : new KeyValues("item");
    pItem->m_nUserData = nUserData;
    KeyValues* pCopy = pItem->m_pKeyValues;
    pItem->m_bImage = pCopy->ReadInt("image", 0) != 0;
    pItem->m_nImageIndex = pCopy->ReadInt("image", 0);
    pItem->m_nImageIndexSelected = pCopy->ReadInt("imageSelected", 0);
    pItem->m_pIcon = static_cast<IImage*>(pCopy->ReadPointer("iconImage", nullptr));
    const int nItemId = m_DataItems.AddToTail(pItem);
    if (nItemId == m_DataItems.InvalidIndex()) {
        pCopy->DeleteTree();
        delete pItem;
        return -1;
    }
    pItem->m_nRow = m_VisibleItems.AddToTail(nItemId);
    IndexItem(nItemId);
    if (bSortOnAdd)
        SetListFlag(FLAG_NEEDS_SORT, true);
    InvalidateLayout();
    if (bScrollToItem)
        m_pVertScrollBar->SetValue(GetItemRow(nItemId));
    return nItemId;
}

int ListPanel::GetItemCount()
{
    return m_VisibleItems.Count();
}

KeyValues* ListPanel::GetItemValues(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    return pItem ? pItem->m_pKeyValues : nullptr;
}

int ListPanel::FindItemByName(const char* pszName)
{
    if (!pszName)
        return -1;
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        if (K_CompareNoCase(m_DataItems[id]->m_pKeyValues->KeyName(), pszName) == 0)
            return id;
    }
    return -1;
}

int ListPanel::GetItemRow(int nItemId)
{
    const ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem || !pItem->m_bVisible)
        return -1;
    UpdateRows();
    return pItem->m_nRow;
}

void ListPanel::UpdateRows()
{
    if (m_bRowsCurrent)
        return;
    for (int r = 0; r < m_VisibleItems.Count(); ++r)
        m_DataItems[m_VisibleItems[r]]->m_nRow = r;
    m_bRowsCurrent = true;
}

void ListPanel::RemoveVisibleItem(int nItemId)
{
    UpdateRows();
    const int nRow = m_DataItems[nItemId]->m_nRow;
    m_VisibleItems.Remove(nRow);
    // The rows after it moved up by one.
    m_bRowsCurrent = nRow == m_VisibleItems.Count();
}

int ListPanel::GetItemIdFromRow(int nRow)
{
    return m_VisibleItems.IsValidIndex(nRow) ? m_VisibleItems[nRow] : -1;
}

int ListPanel::GetItemUserData(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    return pItem ? pItem->m_nUserData : 0;
}

void ListPanel::SetItemUserData(int nItemId, int nUserData)
{
    if (ListPanelItem* pItem = ItemAt(nItemId))
        pItem->m_nUserData = nUserData;
}

ListPanelItem* ListPanel::GetItemRecord(int nItemId)
{
    return ItemAt(nItemId);
}

int ListPanel::FindItemByUserData(int nUserData)
{
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        if (m_DataItems[id]->m_nUserData == nUserData)
            return id;
    }
    return -1;
}

void ListPanel::ApplyItemChanges(int nItemId)
{
    IndexItem(nItemId);
    InvalidateLayout();
}

void ListPanel::RemoveItem(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem)
        return;
    RemoveItemFromTrees(pItem);
    RemoveFromSelection(nItemId);
    PostSelectionMessage("ItemDeselected");
    if (pItem->m_bVisible)
        RemoveVisibleItem(nItemId);
    // The id is reused: a later item must not inherit the last selection.
    if (m_nLastItemSelected == nItemId)
        m_nLastItemSelected = -1;
    m_DataItems.Remove(nItemId);
    pItem->m_pKeyValues->DeleteTree();
    if (pItem->m_pDragData)
        pItem->m_pDragData->DeleteTree();
    delete pItem;
    InvalidateLayout();
}

void ListPanel::InvalidateItem(int)
{
    InvalidateLayout();
}

void ListPanel::RemoveAllItems()
{
    for (uint8_t i = m_ColumnsData.Head(); i != m_ColumnsData.InvalidIndex();
         i = m_ColumnsData.Next(i))
        m_ColumnsData[i].m_pSortedTree->RemoveAll();
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        ListPanelItem* pItem = m_DataItems[id];
        pItem->m_pKeyValues->DeleteTree();
        if (pItem->m_pDragData)
            pItem->m_pDragData->DeleteTree();
        delete pItem;
    }
    m_DataItems.RemoveAll();
    m_VisibleItems.RemoveAll();
    m_bRowsCurrent = true;
    OnIndexChanged();
    ClearSelectedItems();
    InvalidateLayout();
}

void ListPanel::DeleteAllItems()
{
    RemoveAllItems();
}

void ListPanel::GetCellText(int nItemId, int nPosition, kchar* pwszBuffer, int nBufferBytes)
{
    if (!pwszBuffer || nBufferBytes < 2)
        return;
    const int nChars = nBufferBytes / 2;
    pwszBuffer[0] = 0;
    ListPanelItem* pItem = ItemAt(nItemId);
    Column* pColumn = ColumnAt(nPosition);
    if (!pItem || !pColumn)
        return;
    KeyValues* pNode = pItem->m_pKeyValues->FindChild(pColumn->m_pHeader->GetName());
    if (!pNode)
        return;
    if (pNode->ValueType() == KeyValues::TYPE_WSTRING) {
        K_CopyWide(pwszBuffer, pNode->ReadWideString(), nChars);
    } else {
        char szText[kCellTextBytes];
        const char* pszText = NodeText(pNode, szText, sizeof(szText));
        const kchar* pwszLocalised = nullptr;
        if (pszText[0] == '#' && g_pLocalize) {
            const StringIndex_t nIndex = g_pLocalize->FindIndex(pszText);
            if (nIndex != INVALID_LOCALIZE_STRING_INDEX)
                pwszLocalised = g_pLocalize->GetValueByIndex(nIndex);
        }
        if (pwszLocalised)
            K_CopyWide(pwszBuffer, pwszLocalised, nChars);
        else
            K_UTF8ToUnicode(pszText, pwszBuffer, nBufferBytes);
    }
    pwszBuffer[nChars - 1] = 0;
}

IImage* ListPanel::GetCellImage(int nItemId, int nPosition)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    Column* pColumn = ColumnAt(nPosition);
    if (!pItem || !pColumn || !m_pImageList)
        return nullptr;
    KeyValues* pNode = pItem->m_pKeyValues->FindChild(pColumn->m_pHeader->GetName());
    const int nImage = pNode && pNode->ValueType() == KeyValues::TYPE_INT ? pNode->ReadInt() : 0;
    return nImage > 0 && m_pImageList->IsValidIndex(nImage) ? m_pImageList->GetImage(nImage)
                                                            : nullptr;
}

int ListPanel::FirstItem()
{
    return m_DataItems.Head();
}

int ListPanel::NextItem(int nItemId)
{
    return IsValidItemId(nItemId) ? m_DataItems.Next(nItemId) : -1;
}

int ListPanel::InvalidItemId()
{
    return -1;
}

bool ListPanel::IsValidItemId(int nItemId)
{
    return nItemId >= 0 && m_DataItems.IsValidIndex(nItemId);
}

void ListPanel::SetItemVisible(int nItemId, bool bVisible)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    // Showing a shown item again would list it twice.
    if (!pItem || pItem->m_bVisible == bVisible)
        return;
    pItem->m_bVisible = bVisible;
    SetListFlag(FLAG_NEEDS_SORT, true);
    OnIndexChanged();
    if (bVisible) {
        pItem->m_nRow = m_VisibleItems.AddToTail(nItemId);
    } else {
        if (RemoveFromSelection(nItemId))
            PostSelectionMessage("ItemDeselected");
        RemoveVisibleItem(nItemId);
    }
    InvalidateLayout();
}

void ListPanel::SetItemDisabled(int nItemId, bool bDisabled)
{
    if (ListPanelItem* pItem = ItemAt(nItemId)) {
        pItem->m_pKeyValues->WriteInt("disabled", bDisabled ? 1 : 0);
        Repaint();
    }
}

void ListPanel::SetFont(HFont hFont)
{
    if (hFont == INVALID_FONT)
        return;
    m_pTextImage->SetFont(hFont);
    m_nRowHeight = g_pTeskSurface->GetFontHeight(hFont) + 2;
    InvalidateLayout();
}

void ListPanel::SetImageList(ImageList* pImageList, bool bDeleteImageListWhenDone)
{
    if (HasListFlag(FLAG_DELETE_IMAGE_LIST) && m_pImageList != pImageList)
        delete m_pImageList;
    m_pImageList = pImageList;
    SetListFlag(FLAG_DELETE_IMAGE_LIST, bDeleteImageListWhenDone);
    Repaint();
}

// ---- Selection ----

void ListPanel::PostSelectionMessage(const char* pszName)
{
    PostActionSignal(new KeyValues(pszName));
}

int ListPanel::GetSelectedItemsCount()
{
    return m_SelectedItems.Count();
}

int ListPanel::GetSelectedItem(int nSelectionIndex)
{
    return m_SelectedItems.IsValidIndex(nSelectionIndex) ? m_SelectedItems[nSelectionIndex] : -1;
}

void ListPanel::ClearSelectedItems()
{
    const bool bHadAny = m_SelectedItems.Count() > 0;
    for (int nItemId : m_SelectedItems) {
        // RemoveAllItems frees the items first.
        if (ListPanelItem* pItem = ItemAt(nItemId))
            pItem->m_bSelected = false;
    }
    m_SelectedItems.RemoveAll();
    if (bHadAny) {
        PostSelectionMessage("ItemDeselected");
        Repaint();
    }
    m_nSelectedColumn = -1;
    m_nLastItemSelected = -1;
}

bool ListPanel::IsItemSelected(int nItemId)
{
    const ListPanelItem* pItem = ItemAt(nItemId);
    return pItem && pItem->m_bSelected;
}

bool ListPanel::RemoveFromSelection(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem || !pItem->m_bSelected)
        return false;
    pItem->m_bSelected = false;
    m_SelectedItems.FindAndRemove(nItemId);
    return true;
}

void ListPanel::AddSelectedItem(int nItemId)
{
    // A second entry of one item would need two removals.
    if (!IsValidItemId(nItemId) || IsItemSelected(nItemId))
        return;
    m_nLastItemSelected = nItemId;
    m_SelectedItems.AddToTail(nItemId);
    m_DataItems[nItemId]->m_bSelected = true;
    PostSelectionMessage("ItemSelected");
    Repaint();
}

void ListPanel::SetSingleSelectedItem(int nItemId)
{
    ClearSelectedItems();
    AddSelectedItem(nItemId);
}

int ListPanel::GetSelectedColumn()
{
    return m_nSelectedColumn;
}

void ListPanel::SetCellSelectMode(bool bCellSelect)
{
    SetListFlag(FLAG_CELL_SELECT, bCellSelect);
}

void ListPanel::SetMultiselectEnabled(bool bState)
{
    SetListFlag(FLAG_MULTISELECT, bState);
}

void ListPanel::SetSelectedCell(int nItemId, int nPosition)
{
    if (!HasListFlag(FLAG_CELL_SELECT)) {
        SetSingleSelectedItem(nItemId);
        return;
    }
    if (!IsValidItemId(nItemId) || !m_CurrentColumns.IsValidIndex(nPosition))
        return;
    SetSingleSelectedItem(nItemId);
    m_nSelectedColumn = nPosition;
    Repaint();
}

int ListPanel::HeaderWidth(int nPosition)
{
    Column* pColumn = ColumnAt(nPosition);
    return pColumn ? pColumn->m_pHeader->GetWide() : 0;
}

int ListPanel::VisibleColumnsWidthBefore(int nPosition)
{
    int x = 0;
    for (int i = 0; i < nPosition && i < m_CurrentColumns.Count(); ++i) {
        if (!ColumnAt(i)->m_bHidden)
            x += HeaderWidth(i);
    }
    return x;
}

bool ListPanel::GetCellAtPos(int x, int y, int& nRow, int& nPosition)
{
    nRow = -1;
    nPosition = -1;
    ScreenToLocal(x, y);
    y -= m_nHeaderHeight + 1;
    if (x < 0 || y < 0 || m_nRowHeight <= 0)
        return false;
    const int nCandidateRow = GetStartItem() + y / m_nRowHeight;
    if (nCandidateRow >= m_VisibleItems.Count())
        return false;
    int nRight = 0;
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        if (ColumnAt(i)->m_bHidden)
            continue;
        nRight += HeaderWidth(i);
        if (nRight > x) {
            nRow = nCandidateRow;
            nPosition = i;
            return true;
        }
    }
    return false;
}

bool ListPanel::GetCellBounds(int nRow, int nPosition, int& x, int& y, int& nWide, int& nTall)
{
    const int nStart = GetStartItem();
    if (!ColumnAt(nPosition) || !m_VisibleItems.IsValidIndex(nRow) || nRow < nStart ||
        nRow > nStart + static_cast<int>(GetRowsPerPage()))
        return false;
    x = VisibleColumnsWidthBefore(nPosition);
    y = m_nHeaderHeight + 1 + (nRow - nStart) * m_nRowHeight;
    nWide = HeaderWidth(nPosition);
    nTall = m_nRowHeight;
    return true;
}

// ---- Mouse and keys ----

void ListPanel::SelectRange(int nRow, bool bCtrl)
{
    int nAnchor = m_nLastItemSelected == -1 ? nRow : GetItemRow(m_nLastItemSelected);
    if (nAnchor < 0)
        nAnchor = nRow;
    if (!bCtrl)
        ClearSelectedItems();
    for (int r = std::min(nAnchor, nRow); r <= std::max(nAnchor, nRow); ++r) {
        const int nItemId = m_VisibleItems[r];
        if (!IsItemSelected(nItemId))
            AddSelectedItem(nItemId);
    }
}

void ListPanel::ToggleSelected(int nItemId)
{
    if (!IsItemSelected(nItemId)) {
        AddSelectedItem(nItemId);
        return;
    }
    RemoveFromSelection(nItemId);
    PostSelectionMessage("ItemDeselected");
    m_nLastItemSelected = nItemId;
    Repaint();
}

void ListPanel::OnMousePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT && nCode != MOUSE_RIGHT)
        return;
    if (m_VisibleItems.Count() > 0) {
        int x = 0;
        int y = 0;
        g_pTeskInput->GetCursorPos(x, y);
        int nRow = -1;
        int nColumn = -1;
        GetCellAtPos(x, y, nRow, nColumn);
        const int nItemId = GetItemIdFromRow(nRow);
        const bool bCtrl = IsCtrlHeld();
        if (nItemId == -1) {
            ClearSelectedItems();
        } else if (nCode == MOUSE_RIGHT && IsItemSelected(nItemId)) {
            // A context click keeps the selection it was made on.
        } else if (HasListFlag(FLAG_CELL_SELECT)) {
            if (bCtrl && m_SelectedItems.Count() == 1 && m_SelectedItems[0] == nItemId &&
                m_nSelectedColumn == nColumn)
                ClearSelectedItems();
            else
                SetSelectedCell(nItemId, nColumn);
        } else if (HasListFlag(FLAG_MULTISELECT) && IsShiftHeld()) {
            SelectRange(nRow, bCtrl);
        } else if (HasListFlag(FLAG_MULTISELECT) && bCtrl) {
            ToggleSelected(nItemId);
        } else {
            SetSingleSelectedItem(nItemId);
        }
    }
    RequestFocus();
    if (nCode == MOUSE_RIGHT)
        PostActionSignal(new KeyValues("OpenContextMenu", "itemID", GetSelectedItem(0)));
}

void ListPanel::OnMouseDoublePressed(MouseCode nCode)
{
    OnMousePressed(nCode);
    if (nCode == MOUSE_LEFT && m_SelectedItems.Count() > 0)
        OnKeyCodeTyped(KEY_ENTER);
}

void ListPanel::OnMouseWheeled(int nDelta)
{
    if (IsInEditMode()) {
        ForwardToParent(new KeyValues("MouseWheeled", "delta", nDelta));
        return;
    }
    const int64_t nValue = static_cast<int64_t>(m_pVertScrollBar->GetValue()) - 3LL * nDelta;
    m_pVertScrollBar->SetValue(static_cast<int>(std::clamp<int64_t>(nValue, INT_MIN, INT_MAX)));
    Repaint(); // the rows follow the bar's value now, before its message comes
}

void ListPanel::OnKeyCodeTyped(KeyCode nCode)
{
    if (IsInEditMode()) {
        ForwardToParent(new KeyValues("KeyCodeTyped", "code", nCode));
        return;
    }
    const int n = m_VisibleItems.Count();
    // An empty list has nothing to move through; Tab and the other keys still go on, so the
    // keyboard focus can leave it.
    if (n == 0) {
        if (!IsMovementKey(nCode))
            Panel::OnKeyCodeTyped(nCode);
        return;
    }
    int r = m_nLastItemSelected == -1 ? 0 : GetItemRow(m_nLastItemSelected);
    int c = m_nSelectedColumn;
    const int s = GetStartItem();
    const int p = static_cast<int>(GetRowsPerPage());
    switch (nCode) {
        case KEY_HOME:
            r = 0;
            break;
        case KEY_END:
            r = n - 1;
            break;
        case KEY_UP:
            --r;
            break;
        case KEY_DOWN:
            ++r;
            break;
        case KEY_PAGEUP:
            r = s < r ? s : r + 1 - p;
            break;
        case KEY_PAGEDOWN:
            r = r < s + p - 1 ? s + p - 1 : r + p - 1;
            break;
        case KEY_LEFT:
        case KEY_RIGHT:
            if (HasListFlag(FLAG_CELL_SELECT) && m_SelectedItems.Count() == 1 && c >= 0) {
                c = nCode == KEY_LEFT ? std::max(c - 1, 0)
                                      : std::min(c + 1, m_CurrentColumns.Count() - 1);
                break;
            }
            Panel::OnKeyCodeTyped(nCode);
            return;
        default:
            Panel::OnKeyCodeTyped(nCode);
            return;
    }
    r = std::clamp(r, 0, n - 1);
    const int nItemId = m_VisibleItems[r];
    if (nItemId != m_nLastItemSelected || c != m_nSelectedColumn || m_SelectedItems.Count() > 1)
        SetSelectedCell(nItemId, c);
    if (p < n) {
        const int nValue = m_pVertScrollBar->GetValue();
        if (r < nValue)
            m_pVertScrollBar->SetValue(r);
        else if (r >= nValue + p)
            m_pVertScrollBar->SetValue(r - p + 1);
    }
    InvalidateLayout();
}

// ---- Editing ----

void ListPanel::EnterEditMode(int nItemId, int nPosition, Panel* pEditPanel)
{
    if (!pEditPanel)
        return;
    m_hEditModePanel.Set(pEditPanel);
    m_nEditModeItemId = nItemId;
    m_nEditModeColumn = nPosition;
    pEditPanel->SetParent(this);
    pEditPanel->SetVisible(true);
    pEditPanel->RequestFocus();
    pEditPanel->MoveToFront();
    InvalidateLayout();
}

void ListPanel::LeaveEditMode()
{
    if (Panel* pEditPanel = m_hEditModePanel.Get()) {
        pEditPanel->SetVisible(false);
        pEditPanel->SetParent(static_cast<Panel*>(nullptr));
    }
    m_hEditModePanel.Set(static_cast<Panel*>(nullptr));
}

bool ListPanel::IsInEditMode()
{
    return m_hEditModePanel.Get() != nullptr;
}

// ---- Messages ----

void ListPanel::OnScrollBarSliderMoved()
{
    InvalidateLayout();
    Repaint();
}

void ListPanel::OnColumnResized(int nPosition, int nDelta)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    m_nLastResizedColumn = nPosition;
    Panel* pHeader = pColumn->m_pHeader;
    int nWidth = std::clamp(pHeader->GetWide() + nDelta, pColumn->m_nMinWidth,
                            std::max(pColumn->m_nMinWidth, pColumn->m_nMaxWidth));
    int nLaterMinimums = 0;
    for (int i = nPosition + 1; i < m_CurrentColumns.Count(); ++i)
        nLaterMinimums += ColumnAt(i)->m_nMinWidth;
    int x = 0;
    int y = 0;
    pHeader->GetPos(x, y);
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
    pColumn->m_pHeader->GetContentSize(nWidest, nTall);
    kchar wszText[kCellTextBytes / 2];
    for (int row = 0; row < m_VisibleItems.Count(); ++row) {
        GetCellText(m_VisibleItems[row], nPosition, wszText, sizeof(wszText));
        m_pTextImage->SetText(wszText);
        int nWide = 0;
        m_pTextImage->GetContentSize(nWide, nTall);
        nWidest = std::max(nWidest, nWide);
    }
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
        const int nItemId = pMenu->AddCheckableMenuItem(
            szText, new KeyValues("ToggleColumnVisible", "col", nPosition), this);
        pMenu->SetItemChecked(nItemId, !pColumn->m_bHidden);
        pMenu->SetItemEnabled(nItemId, !pColumn->m_bUnhidable);
    }
    Menu::ShowAtCursor(this, pMenu);
}

float ListPanel::GetRowsPerPage()
{
    if (m_nRowHeight <= 0)
        return 0.0f;
    return static_cast<float>(GetTall() - m_nHeaderHeight) / static_cast<float>(m_nRowHeight);
}

int ListPanel::GetStartItem()
{
    return GetRowsPerPage() < static_cast<float>(m_VisibleItems.Count())
               ? m_pVertScrollBar->GetValue()
               : 0;
}

// ---- Scheme and user settings ----

void ListPanel::ApplyScheme(ITeskScheme* pScheme)
{
    m_pLabel->ApplyPendingScheme();
    Panel::ApplyScheme(pScheme);
    const Color background = GetSchemeColorOrWhite("ListPanel.BgColor", pScheme);
    SetBgColor(background);
    m_pLabel->SetBgColor(background);
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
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

void ListPanel::ApplyUserConfigSettings(KeyValues* pUserConfig)
{
    if (!pUserConfig)
        return;
    m_nLastBarWidth = pUserConfig->ReadInt("lastBarWidth", 0);
    char szKey[32];
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        snprintf(szKey, sizeof(szKey), "%d_hidden", i);
        const int nHidden = pUserConfig->ReadInt(szKey, -1);
        if (nHidden == 0 || nHidden == 1)
            SetColumnVisible(i, nHidden == 0);
        snprintf(szKey, sizeof(szKey), "%d_width", i);
        const int nWidth = pUserConfig->ReadInt(szKey, -1);
        if (nWidth >= 0) {
            Column* pColumn = ColumnAt(i);
            // A saved width beyond the column's limit ends at it.
            pColumn->m_pHeader->SetWide(std::min(nWidth, std::max(pColumn->m_nMaxWidth, 0)));
        }
    }
    InvalidateLayout();
}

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

// ---- Layout ----

void ListPanel::LayoutScrollBar()
{
    int nWide = 0;
    int nTall = 0;
    GetSize(nWide, nTall);
    const int nRowsPerPage = static_cast<int>(GetRowsPerPage());
    m_pVertScrollBar->SetVisible(nRowsPerPage < m_VisibleItems.Count());
    m_pVertScrollBar->SetEnabled(false);
    m_pVertScrollBar->SetRangeWindow(nRowsPerPage);
    m_pVertScrollBar->SetRange(0, m_VisibleItems.Count());
    m_pVertScrollBar->SetButtonPressedScrollValue(1);
    const int nBarWide = m_pVertScrollBar->GetWide();
    m_pVertScrollBar->SetBounds(nWide - nBarWide - 2, 0, nBarWide, nTall - 2);
    m_pVertScrollBar->InvalidateLayout();
}

void ListPanel::LayoutColumns()
{
    const int nBarWide = m_pVertScrollBar->GetWide();
    const int e = GetWide() - nBarWide - 2;
    const int nColumns = m_CurrentColumns.Count();
    int nGrowing = 0;
    int nLastVisible = -1;
    int nMinimums = 0;
    int nAllWidths = 0;
    for (int i = 0; i < nColumns; ++i) {
        const Column* pColumn = ColumnAt(i);
        nAllWidths += HeaderWidth(i);
        if (pColumn->m_bHidden)
            continue;
        nLastVisible = i;
        nMinimums += pColumn->m_nMinWidth;
        nGrowing += pColumn->m_bResizesWithWindow ? 1 : 0;
    }
    if (m_nLastResizedColumn != -1)
        nGrowing = 1;
    int d = 0;
    bool bOverFull = false;
    if (nGrowing > 0 && nLastVisible >= 0) {
        int x = 0;
        int y = 0;
        ColumnAt(nLastVisible)->m_pHeader->GetPos(x, y);
        const int nFree = x != 0 ? e - m_nLastBarWidth : e - nAllWidths;
        d = static_cast<int>(static_cast<float>(nFree) / static_cast<float>(nGrowing));
    } else if (nGrowing == 0 && e < nMinimums) {
        d = (e - nMinimums) / nColumns;
        bOverFull = true;
    }
    m_nLastBarWidth = e;
    for (int i = 0; i < nColumns; ++i) {
        Column* pColumn = ColumnAt(i);
        if (pColumn->m_pHeader->GetWide() < pColumn->m_nMinWidth)
            pColumn->m_pHeader->SetWide(pColumn->m_nMinWidth);
    }

    for (int nPass = 0; nPass < 1000; ++nPass) {
        int x = -1;
        bool bAllPlaced = true;
        for (int i = 0; i < nColumns; ++i) {
            Column* pColumn = ColumnAt(i);
            Panel* pHeader = pColumn->m_pHeader;
            if (pColumn->m_bHidden) {
                pHeader->SetVisible(false);
                continue;
            }
            pHeader->SetPos(x, 0);
            pHeader->SetVisible(true);
            if (x + pColumn->m_nMinWidth >= e && !bOverFull) {
                bAllPlaced = false;
                break;
            }
            const bool bLast = i == nLastVisible;
            int w = bLast ? e - x : pHeader->GetWide();
            if (i == m_nLastResizedColumn ||
                (m_nLastResizedColumn == -1 && (pColumn->m_bResizesWithWindow || bOverFull)))
                w += d;
            w = bOverFull ? std::min(w, pColumn->m_nMaxWidth)
                          : std::clamp(w, pColumn->m_nMinWidth,
                                       std::max(pColumn->m_nMinWidth, pColumn->m_nMaxWidth));
            pHeader->SetSize(w, nBarWide);
            x += w;
            Dragger* pResizer = pColumn->m_pResizer;
            pResizer->SetVisible(!bLast);
            pResizer->MoveToFront();
            pResizer->SetBounds(x - 4, 0, 8, nBarWide);
        }
        if (bAllPlaced)
            break;
        // Out of room: shrink the shown columns from the right, down to their minimum.
        int x2 = 0;
        for (int i = 0; i < nColumns; ++i)
            x2 += ColumnAt(i)->m_bHidden ? 0 : HeaderWidth(i);
        bool bEnded = false;
        for (int i = nColumns - 1; i >= 0; --i) {
            Column* pColumn = ColumnAt(i);
            if (pColumn->m_bHidden)
                continue;
            x2 -= HeaderWidth(i);
            if (x2 + pColumn->m_nMinWidth <= e) {
                pColumn->m_pHeader->SetWide(e - x2);
                bEnded = true;
                break;
            }
            x2 += pColumn->m_nMinWidth;
            pColumn->m_pHeader->SetWide(pColumn->m_nMinWidth);
        }
        d = std::max(d - 5, 0);
        if (!bEnded)
            break;
    }
}

void ListPanel::LayoutEditPanel()
{
    Panel* pEditPanel = m_hEditModePanel.Get();
    if (!pEditPanel)
        return;
    const int nRow = GetItemRow(m_nEditModeItemId);
    pEditPanel->SetBounds(VisibleColumnsWidthBefore(m_nEditModeColumn) + 2,
                          m_nRowHeight * (nRow - GetStartItem()) + m_nHeaderHeight + 1,
                          HeaderWidth(m_nEditModeColumn), m_nRowHeight - 1);
}

void ListPanel::PerformLayout()
{
    if (m_CurrentColumns.Count() == 0)
        return;
    if (HasListFlag(FLAG_NEEDS_SORT))
        SortList();
    LayoutScrollBar();
    LayoutColumns();
    LayoutEditPanel();
    Repaint();
    m_nLastResizedColumn = -1;
}

// ---- Painting ----

Panel* ListPanel::GetCellRenderer(int nItemId, int nPosition)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    Column* pColumn = ColumnAt(nPosition);
    if (!pItem || !pColumn)
        return m_pLabel;
    m_pLabel->SetContentAlignment(pColumn->m_nContentAlignment);
    const bool bSelected = IsItemSelected(nItemId) &&
                           (!HasListFlag(FLAG_CELL_SELECT) || nPosition == m_nSelectedColumn);
    if (bSelected)
        m_pLabel->SetBgColor(m_bShownFocusWithin ? m_SelectedBgColor : m_SelectedOutOfFocusBgColor);
    m_pLabel->SetPaintBackgroundEnabled(bSelected);
    if (!pColumn->m_bTypeIsText) {
        m_pLabel->SetImageAtIndex(0, GetCellImage(nItemId, nPosition), 0);
        m_pLabel->SetImageAtIndex(1, nullptr, 0);
        return m_pLabel;
    }
    kchar wszText[kCellTextBytes / 2];
    GetCellText(nItemId, nPosition, wszText, sizeof(wszText));
    m_pTextImage->SetText(wszText);
    int nWide = 0;
    int nTall = 0;
    m_pTextImage->GetContentSize(nWide, nTall);
    const bool bRightAligned = IsEastAligned(pColumn->m_nContentAlignment);
    const int nGap = bRightAligned ? kRightTextGap : 0;
    const int nRoom = pColumn->m_pHeader->GetWide() - 2 * kCellTextMargin;
    m_pTextImage->SetSize(std::max(0, std::min(nWide, nRoom)), nTall);
    const bool bDisabled = pItem->m_pKeyValues->ReadInt("disabled", 0) != 0;
    Color textColor = bDisabled ? (bSelected ? m_DisabledSelectionFgColor : m_DisabledColor)
                                : (bSelected ? m_SelectionFgColor : m_LabelFgColor);
    if (KeyValues* pCellColor = pItem->m_pKeyValues->FindChild("cellcolor"))
        textColor = pCellColor->ReadColor(nullptr, textColor);
    m_pTextImage->SetColor(textColor);
    IImage* pImage = nullptr;
    if (nPosition == 0 && pItem->m_bImage) {
        const int nImage = bSelected ? pItem->m_nImageIndexSelected : pItem->m_nImageIndex;
        if (pItem->m_pIcon)
            pImage = pItem->m_pIcon;
        else if (m_pImageList && m_pImageList->IsValidIndex(nImage))
            pImage = m_pImageList->GetImage(nImage);
    }
    // A blank entry after right-aligned text holds its gap (it draws nothing and keeps no state).
    static BlankImage s_RightGap;
    m_pLabel->SetImageAtIndex(0, pImage ? pImage : m_pTextImage, pImage ? 0 : 3);
    if (pImage)
        m_pLabel->SetImageAtIndex(1, m_pTextImage, 3);
    else
        m_pLabel->SetImageAtIndex(1, bRightAligned ? &s_RightGap : nullptr, nGap);
    return m_pLabel;
}

void ListPanel::PaintCell(int nItemId, int nPosition, int x, int nRow, int nBarWide, bool& bCutOff)
{
    Panel* pRenderer = GetCellRenderer(nItemId, nPosition);
    if (pRenderer->GetParent() != this)
        pRenderer->SetParent(this);
    pRenderer->SetVisible(true);
    const int nLeft = x + 2;
    const int nRight = std::min(nLeft + HeaderWidth(nPosition), GetWide() - nBarWide - 8);
    pRenderer->SetBounds(nLeft, m_nRowHeight * nRow + m_nHeaderHeight + 1,
                         std::max(0, nRight - nLeft), m_nRowHeight - 1);
    g_pTeskSurface->ApplySchemeAndLayoutTree(pRenderer->GetPanelHandle(), false);
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    pRenderer->GetClipRect(x0, y0, x1, y1);
    // A row cut off by the bottom edge is not drawn.
    if (y1 - y0 < m_nRowHeight - 3) {
        bCutOff = true;
        return;
    }
    g_pTeskSurface->PaintPanelNow(pRenderer->GetPanelHandle());
}

void ListPanel::OnFrameUpdate()
{
    Panel::OnFrameUpdate();
    // The selected rows show whether the focus is in the list; nothing else tells the list when
    // the focus leaves a panel inside it.
    if (GetSelectedItemsCount() > 0 && HasFocusWithin() != m_bShownFocusWithin)
        Repaint();
}

void ListPanel::Paint()
{
    m_bShownFocusWithin = HasFocusWithin();
    if (HasListFlag(FLAG_NEEDS_SORT))
        SortList();
    const int nBarWide = m_pVertScrollBar->IsVisible() ? m_pVertScrollBar->GetWide() : 0;
    if (m_VisibleItems.Count() == 0) {
        m_pEmptyListText->SetPos(8, m_nHeaderHeight + 5);
        m_pEmptyListText->SetSize(GetWide() - 8, m_nRowHeight);
        m_pEmptyListText->Paint();
        return;
    }
    bool bCutOff = false;
    for (int row = GetStartItem(); row < m_VisibleItems.Count() && !bCutOff; ++row) {
        int x = 0;
        for (int i = 0; i < m_CurrentColumns.Count() && !bCutOff; ++i) {
            if (ColumnAt(i)->m_bHidden)
                continue;
            PaintCell(m_VisibleItems[row], i, x, row - GetStartItem(), nBarWide, bCutOff);
            x += HeaderWidth(i);
        }
    }
    m_pLabel->SetVisible(false);
}

} // namespace tesk
