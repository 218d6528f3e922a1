// tesk::ListPanel, the item store and the sort order: adding, changing and removing items, their
// cell texts and images, the column trees that keep every item in each column's order, the sort
// keys the default sort function's comparisons read, and the sort that ranks the trees and
// orders the visible rows by rank.
#include "ListPanelParts.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "tesk/itesksurface.h"
#include "toolkit/ImageList.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace tesk {

namespace {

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

// The keys of an item's images, which AddItem reads from every new item: their symbols are
// looked up once, not by name for every item.
struct ImageKeySymbols
{
    HKeySymbol m_Image;
    HKeySymbol m_ImageSelected;
    HKeySymbol m_IconImage;
};
const ImageKeySymbols& ImageKeys()
{
    static const ImageKeySymbols s_Keys = [] {
        IKeyValuesSystem* pSymbols = KeyValuesSystem();
        return ImageKeySymbols{pSymbols->SymbolForName("image", true),
                               pSymbols->SymbolForName("imageSelected", true),
                               pSymbols->SymbolForName("iconImage", true)};
    }();
    return s_Keys;
}

} // namespace

// ---- Sort trees ----

bool ListPanel::IndexLess::operator()(const SortNode& a, const SortNode& b) const
{
    if (m_pList->m_bAppendingToTree)
        return false;
    const int nResult = m_pList->CompareNodes(m_nColumn, a, b);
    if (nResult == 0) {
        const int nGroup = a.m_nDuplicateIndex   ? a.m_nDuplicateIndex
                           : b.m_nDuplicateIndex ? b.m_nDuplicateIndex
                                                 : m_pList->NewTieGroup();
        a.m_nDuplicateIndex = nGroup;
        b.m_nDuplicateIndex = nGroup;
    }
    return nResult > 0;
}

int ListPanel::CompareNodes(uint8_t nColumn, const SortNode& a, const SortNode& b)
{
    int nResult = 0;
    if (!a.m_Key.m_bDefault || !CompareKeys(a.m_Key, b.m_Key, nResult))
        nResult = CompareForIndex(nColumn, a.m_pItem, b.m_pItem);
    return nResult;
}

int ListPanel::CompareForIndex(uint8_t nColumn, const ListPanelItem* pA, const ListPanelItem* pB)
{
    // The column's name, kind and function are taken when the compared column changes.
    if (nColumn != m_nIndexingColumn) {
        const Column& column = m_ColumnsData[nColumn];
        m_pszIndexingName = column.m_pHeader->GetName();
        m_bIndexingText = column.m_bTypeIsText;
        m_pfnIndexingSort = column.m_pfnSort ? column.m_pfnSort : &DefaultSortFunc;
        m_nIndexingColumn = nColumn;
    }
    return m_pfnIndexingSort(this, pA, pB);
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
        if (nColumn != kNoColumn && nodes[h] != -1 && m_ColumnsData[nColumn].m_bTreeBuilt)
            m_ColumnsData[nColumn].m_pSortedTree->Remove(nodes[h]);
        nodes[h] = -1;
    }
}

// The item goes into every column tree that is built; the others take it when they are built.
void ListPanel::IndexItem(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem)
        return;
    RemoveItemFromTrees(pItem);
    CUtlGrowArray<int>& nodes = pItem->m_SortedTreeIndexes;
    while (nodes.Count() < m_ColumnsHistory.Count())
        nodes.AddToTail(-1);
    for (int h = 0; h < m_ColumnsHistory.Count(); ++h) {
        const uint8_t nColumn = m_ColumnsHistory[h];
        if (nColumn != kNoColumn && m_ColumnsData[nColumn].m_bTreeBuilt)
            InsertIntoTree(nColumn, pItem, h);
    }
}

// The tree is emptied; the next sort that ranks the column builds it from every item.
void ListPanel::RebuildTree(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return;
    Column& column = m_ColumnsData[m_CurrentColumns[nPosition]];
    column.m_pSortedTree->RemoveAll();
    column.m_bTreeBuilt = false;
    OnIndexChanged();
}

// Every item in item-list order, sorted once by the column's order (the larger first, equal
// items in that order) and appended in turn: the same tree and tie groups as inserting each
// item, without a walk from the root per item through nodes scattered over the memory.
void ListPanel::BuildTree(uint8_t nColumn)
{
    Column& column = m_ColumnsData[nColumn];
    if (column.m_bTreeBuilt)
        return;
    column.m_bTreeBuilt = true;
    const int nHistory = m_ColumnsHistory.IndexOf(nColumn);
    std::vector<SortNode> sorted;
    sorted.reserve(static_cast<size_t>(m_DataItems.Count()));
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id))
        sorted.push_back(SortNode{m_DataItems[id], 0, MakeSortKey(nColumn, m_DataItems[id])});
    std::stable_sort(sorted.begin(), sorted.end(), [&](const SortNode& a, const SortNode& b) {
        return CompareNodes(nColumn, a, b) > 0;
    });
    // Equal neighbours share a tie group, as the comparisons of inserting them would join them.
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (CompareNodes(nColumn, sorted[i - 1], sorted[i]) != 0)
            continue;
        if (sorted[i - 1].m_nDuplicateIndex == 0)
            sorted[i - 1].m_nDuplicateIndex = NewTieGroup();
        sorted[i].m_nDuplicateIndex = sorted[i - 1].m_nDuplicateIndex;
    }
    IndexTree& tree = *column.m_pSortedTree;
    tree.RemoveAll();
    m_bAppendingToTree = true;
    for (const SortNode& node : sorted) {
        CUtlGrowArray<int>& nodes = node.m_pItem->m_SortedTreeIndexes;
        while (nodes.Count() <= nHistory)
            nodes.AddToTail(-1);
        nodes[nHistory] = tree.Insert(node);
    }
    m_bAppendingToTree = false;
    OnIndexChanged();
}

void ListPanel::RankColumn(int nPosition, bool bPrimary)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    BuildTree(m_CurrentColumns[nPosition]);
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

namespace {

// Sorts rows by a total order that compares primary ranks first. Primary ranks run densely
// from 1 (each visible item's place in its column's tree), so the rows are placed by rank in one
// counting pass, and only the rows that share a rank are compared; ranks outside that range
// (a column that ranked nothing leaves the old ones) get a plain sort.
template <typename Row, typename Before> void SortRankedRows(std::vector<Row>& rows, Before before)
{
    const size_t nRows = rows.size();
    int nMin = 0, nMax = 0;
    for (const Row& row : rows) {
        nMin = std::min(nMin, row.m_nPrimary);
        nMax = std::max(nMax, row.m_nPrimary);
    }
    if (nMin < 0 || static_cast<size_t>(nMax) > nRows || nRows < 2) {
        std::sort(rows.begin(), rows.end(), before);
        return;
    }
    std::vector<int> starts(static_cast<size_t>(nMax) + 2, 0);
    for (const Row& row : rows)
        ++starts[static_cast<size_t>(row.m_nPrimary) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<Row> placed(nRows);
    for (const Row& row : rows)
        placed[static_cast<size_t>(starts[static_cast<size_t>(row.m_nPrimary)]++)] = row;
    // placed runs by rising primary rank; the order decides which end comes first.
    if (nRows >= 2 && before(placed.back(), placed.front()))
        std::reverse(placed.begin(), placed.end());
    for (size_t nBegin = 0; nBegin < nRows;) {
        size_t nEnd = nBegin + 1;
        while (nEnd < nRows && placed[nEnd].m_nPrimary == placed[nBegin].m_nPrimary)
            ++nEnd;
        if (nEnd - nBegin > 1)
            std::sort(placed.begin() + static_cast<ptrdiff_t>(nBegin),
                      placed.begin() + static_cast<ptrdiff_t>(nEnd), before);
        nBegin = nEnd;
    }
    rows.swap(placed);
}

} // namespace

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
    SortRankedRows(rows, before);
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

ListPanelItem* ListPanel::ItemAt(int nItemId)
{
    return IsValidItemId(nItemId) ? m_DataItems[nItemId] : nullptr;
}

int ListPanel::AddItem(const KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd)
{
    return AdoptItem(pData ? pData->DeepCopy() : new KeyValues("item"), nUserData, bScrollToItem,
                     bSortOnAdd);
}

int ListPanel::AdoptItem(KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd)
{
    auto* pItem = new ListPanelItem;
    pItem->m_pKeyValues = pData ? pData : new KeyValues("item");
    pItem->m_nUserData = nUserData;
    KeyValues* pCopy = pItem->m_pKeyValues;
    const ImageKeySymbols& keys = ImageKeys();
    KeyValues* pImage = pCopy->FindBySymbol(keys.m_Image);
    KeyValues* pImageSelected = pCopy->FindBySymbol(keys.m_ImageSelected);
    KeyValues* pIconImage = pCopy->FindBySymbol(keys.m_IconImage);
    pItem->m_nImageIndex = pImage ? pImage->ReadInt() : 0;
    pItem->m_bImage = pItem->m_nImageIndex != 0;
    pItem->m_nImageIndexSelected = pImageSelected ? pImageSelected->ReadInt() : 0;
    pItem->m_pIcon = static_cast<IImage*>(pIconImage ? pIconImage->ReadPointer() : nullptr);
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
         i = m_ColumnsData.Next(i)) {
        m_ColumnsData[i].m_pSortedTree->RemoveAll();
        m_ColumnsData[i].m_bTreeBuilt = false;
    }
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        ListPanelItem* pItem = m_DataItems[id];
        // Items filled long ago are cold: the next item's record and data are fetched while
        // this one is freed.
        const int nNext = m_DataItems.Next(id);
        if (nNext != m_DataItems.InvalidIndex()) {
            const ListPanelItem* pNext = m_DataItems[nNext];
            __builtin_prefetch(pNext->m_pKeyValues);
            const int nAfter = m_DataItems.Next(nNext);
            if (nAfter != m_DataItems.InvalidIndex())
                __builtin_prefetch(m_DataItems[nAfter]);
        }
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

} // namespace tesk
