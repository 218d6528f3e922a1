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
    const Column& column = m_ColumnsData[nColumn];
    int nResult = 0;
    if (column.m_pfnSort || !CompareKeys(column.m_bTypeIsText, a.m_Key, b.m_Key, nResult))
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
    if (column.m_pfnSort)
        return SortKey{};
    return KeyOfValue(column.m_bTypeIsText,
                      pItem->m_pKeyValues->FindChild(column.m_pHeader->GetName()));
}

ListPanel::SortKey ListPanel::KeyOfValue(bool bTextColumn, KeyValues* pNode)
{
    SortKey key;
    if (!bTextColumn) {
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
bool ListPanel::CompareKeys(bool bTextColumn, const SortKey& a, const SortKey& b, int& nResult)
{
    const auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (!bTextColumn) {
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

int& ListPanel::ItemNode(Column& column, int nItemId)
{
    while (column.m_ItemNodes.Count() <= nItemId)
        column.m_ItemNodes.AddToTail(-1);
    return column.m_ItemNodes[nItemId];
}

void ListPanel::InsertIntoTree(uint8_t nColumn, int nItemId)
{
    Column& column = m_ColumnsData[nColumn];
    MoveOrderToTree(column);
    ItemNode(column, nItemId) = column.m_pSortedTree->Insert(
        SortNode{m_DataItems[nItemId], 0, nItemId, MakeSortKey(nColumn, m_DataItems[nItemId])});
    OnIndexChanged();
}

void ListPanel::RemoveItemFromTrees(int nItemId)
{
    OnIndexChanged();
    for (const uint8_t nColumn : m_ColumnsHistory) {
        if (nColumn == kNoColumn)
            continue;
        Column& column = m_ColumnsData[nColumn];
        if (!column.m_bTreeBuilt)
            continue;
        MoveOrderToTree(column);
        if (!column.m_ItemNodes.IsValidIndex(nItemId))
            continue;
        int& nNode = column.m_ItemNodes[nItemId];
        if (nNode != -1)
            column.m_pSortedTree->Remove(nNode);
        nNode = -1;
    }
}

// The item goes into every column tree that is built; the others take it when they are built.
void ListPanel::IndexItem(int nItemId)
{
    if (!ItemAt(nItemId))
        return;
    RemoveItemFromTrees(nItemId);
    for (const uint8_t nColumn : m_ColumnsHistory) {
        if (nColumn != kNoColumn && m_ColumnsData[nColumn].m_bTreeBuilt)
            InsertIntoTree(nColumn, nItemId);
    }
}

// The tree is emptied; the next sort that ranks the column builds it from every item.
void ListPanel::RebuildTree(int nPosition)
{
    if (!m_CurrentColumns.IsValidIndex(nPosition))
        return;
    Column& column = m_ColumnsData[m_CurrentColumns[nPosition]];
    column.m_pSortedTree->RemoveAll();
    column.m_Order.FreeAll();
    column.m_bTreeBuilt = false;
    column.m_bOrderInTree = false;
    OnIndexChanged();
}

// Every item in item-list order, sorted once by the column's order (the larger first, equal
// items in that order), equal neighbours joined in tie groups: the nodes and tie groups that
// inserting each item into the tree would make, in the tree's order. Each item's key is read
// once, in one pass over the items, into its node in the column's one array of nodes, which is
// then sorted where it is: no buffer beside it and no tree yet, so a first sort asks for no
// more memory than that array (which a long list gets from the system page by page).
void ListPanel::BuildTree(uint8_t nColumn)
{
    Column& column = m_ColumnsData[nColumn];
    if (column.m_bTreeBuilt)
        return;
    column.m_bTreeBuilt = true;
    column.m_bOrderInTree = false;
    column.m_pSortedTree->RemoveAll();
    const bool bDefault = column.m_pfnSort == nullptr;
    const bool bText = column.m_bTypeIsText;
    const HKeySymbol symbol = KeyValuesSystem()->SymbolForName(column.m_pHeader->GetName(), false);
    CUtlGrowArray<SortNode>& sorted = column.m_Order;
    sorted.RemoveAll();
    sorted.EnsureCapacity(m_DataItems.Count());
    sorted.AddManyToTail(m_DataItems.Count());
    int nNode = 0;
    bool bAnyInt = false;
    bool bAnyNotInt = false;
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        SortNode& node = sorted[nNode++];
        node.m_nDuplicateIndex = 0;
        node.m_pItem = m_DataItems[id];
        node.m_nItemId = id;
        if (bDefault) {
            KeyValues* pValue = symbol == INVALID_KEY_SYMBOL
                                    ? nullptr
                                    : m_DataItems[id]->m_pKeyValues->FindBySymbol(symbol);
            node.m_Key = KeyOfValue(bText, pValue);
            (node.m_Key.m_bInt ? bAnyInt : bAnyNotInt) = true;
        } else {
            node.m_Key = SortKey{};
        }
    }
    // Equal neighbours share a tie group, as the comparisons of inserting them would join them.
    const auto joinTies = [&](auto compare) {
        for (int i = 1; i < sorted.Count(); ++i) {
            if (compare(sorted[i - 1], sorted[i]) != 0)
                continue;
            if (sorted[i - 1].m_nDuplicateIndex == 0)
                sorted[i - 1].m_nDuplicateIndex = NewTieGroup();
            sorted[i].m_nDuplicateIndex = sorted[i - 1].m_nDuplicateIndex;
        }
    };
    // Where the order is a strict weak one (the default function on a column whose values are
    // all ints, all texts, or pointers), it has one stable result, which an unstable sort that
    // parts equal nodes by their place in the item list finds without a merge buffer; the
    // place is kept in the tie group meanwhile. Each kind compares its keys alone.
    const auto sortStrictly = [&](auto compare) {
        for (int i = 0; i < sorted.Count(); ++i)
            sorted[i].m_nDuplicateIndex = i;
        std::sort(sorted.begin(), sorted.end(), [&](const SortNode& a, const SortNode& b) {
            const int nResult = compare(a, b);
            return nResult != 0 ? nResult > 0 : a.m_nDuplicateIndex < b.m_nDuplicateIndex;
        });
        for (SortNode& node : sorted)
            node.m_nDuplicateIndex = 0;
        joinTies(compare);
    };
    const auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (bDefault && !bText) {
        sortStrictly([&](const SortNode& a, const SortNode& b) {
            return sign(a.m_Key.m_nPrefix[0], b.m_Key.m_nPrefix[0]);
        });
    } else if (bDefault && bAnyInt && !bAnyNotInt) {
        sortStrictly([&](const SortNode& a, const SortNode& b) {
            return sign(a.m_Key.m_nInt, b.m_Key.m_nInt);
        });
    } else if (bDefault && !bAnyInt) {
        sortStrictly([&](const SortNode& a, const SortNode& b) {
            if (a.m_Key.m_nPrefix[0] != b.m_Key.m_nPrefix[0])
                return sign(a.m_Key.m_nPrefix[0], b.m_Key.m_nPrefix[0]);
            if (a.m_Key.m_nPrefix[1] != b.m_Key.m_nPrefix[1])
                return sign(a.m_Key.m_nPrefix[1], b.m_Key.m_nPrefix[1]);
            return a.m_Key.m_bWhole ? 0 : CompareNodes(nColumn, a, b);
        });
    } else {
        // Other orders take the stable sort's own steps.
        const auto compare = [&](const SortNode& a, const SortNode& b) {
            return CompareNodes(nColumn, a, b);
        };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const SortNode& a, const SortNode& b) { return compare(a, b) > 0; });
        joinTies(compare);
    }
    OnIndexChanged();
}

// The sorted nodes are appended to the tree in turn: the same tree as inserting each item, with
// no walk from the root per item.
void ListPanel::MoveOrderToTree(Column& column)
{
    if (!column.m_bTreeBuilt || column.m_bOrderInTree)
        return;
    column.m_bOrderInTree = true;
    IndexTree& tree = *column.m_pSortedTree;
    tree.RemoveAll();
    // Ids of no item keep no node: one reused later must not remove another's.
    column.m_ItemNodes.RemoveAll();
    if (m_DataItems.MaxElementIndex() > 0)
        ItemNode(column, m_DataItems.MaxElementIndex() - 1);
    int nLast = tree.InvalidIndex();
    for (const SortNode& node : column.m_Order)
        nLast = column.m_ItemNodes[node.m_nItemId] = tree.InsertAfter(nLast, node);
    column.m_Order.FreeAll();
}

namespace {

// Calls visit(node) for every node of a built column order, in the order, and, while the order
// is the sorted array, ahead(node) for the node a few places further on, so that what visit
// will read of that node's item can be fetched meanwhile. An ahead that only fetches must be
// inlined (TESK_FETCH_AHEAD): GCC takes a call to a function made of prefetches alone for one
// without effects and drops it.
#define TESK_FETCH_AHEAD __attribute__((always_inline))
template <typename ColumnRecord, typename Visit, typename Ahead>
void ForEachInOrder(const ColumnRecord& column, Visit&& visit, Ahead&& ahead)
{
    if (column.m_bOrderInTree) {
        const auto& tree = *column.m_pSortedTree;
        for (int node = tree.Leftmost(); node != tree.InvalidIndex(); node = tree.Successor(node))
            visit(tree[node]);
        return;
    }
    constexpr int kAhead = 16;
    const int nNodes = column.m_Order.Count();
    const auto* pNodes = column.m_Order.Base();
    for (int i = 0; i < nNodes; ++i) {
        if (i + kAhead < nNodes)
            ahead(pNodes[i + kAhead]);
        visit(pNodes[i]);
    }
}

// Whether the item is visible by the bits of the visible ids (none: every item is).
bool IsShown(const uint64_t* pShown, int nItemId)
{
    return !pShown || ((pShown[nItemId / 64] >> (nItemId % 64)) & 1) != 0;
}

// A row as the sort order reads it.
struct RankedRow
{
    int m_nPrimary;
    int m_nSecondary;
    uintptr_t m_nAddress;
    int m_nItemId;
};

// The rows' order: primary ranks, then secondary ranks, then the item records' addresses, so
// that it is total. Rank 1 is the largest item: the lower rank goes last, so rows run from the
// smallest.
bool RowBefore(const RankedRow& first, const RankedRow& second, bool bAscending)
{
    const RankedRow& a = bAscending ? first : second;
    const RankedRow& b = bAscending ? second : first;
    if (a.m_nPrimary != b.m_nPrimary)
        return a.m_nPrimary > b.m_nPrimary;
    if (a.m_nSecondary != b.m_nSecondary)
        return a.m_nSecondary > b.m_nSecondary;
    return a.m_nAddress > b.m_nAddress;
}

// Sorts rows that share a primary rank in descending order; most runs are two or three rows.
void SortFewRows(RankedRow* pRows, int nCount)
{
    const auto before = [](const RankedRow& a, const RankedRow& b) {
        return RowBefore(a, b, false);
    };
    if (nCount > 16) {
        std::sort(pRows, pRows + nCount, before);
        return;
    }
    for (int i = 1; i < nCount; ++i) {
        const RankedRow row = pRows[i];
        int j = i;
        for (; j > 0 && before(row, pRows[j - 1]); --j)
            pRows[j] = pRows[j - 1];
        pRows[j] = row;
    }
}

} // namespace

// Ranks the visible items by the column's order: 1 the first, equal neighbours sharing one.
void ListPanel::RankColumn(int nPosition, bool bPrimary, const uint64_t* pShown)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    BuildTree(m_CurrentColumns[nPosition]);
    CUtlGrowArray<int>& ranks = bPrimary ? m_PrimaryRanks : m_SecondaryRanks;
    int nRank = 0;
    int nPreviousGroup = 0;
    ForEachInOrder(
        *pColumn,
        [&](const SortNode& entry) {
            if (!IsShown(pShown, entry.m_nItemId))
                return;
            if (nRank == 0 || entry.m_nDuplicateIndex == 0 ||
                entry.m_nDuplicateIndex != nPreviousGroup)
                ++nRank;
            nPreviousGroup = entry.m_nDuplicateIndex;
            ranks[entry.m_nItemId] = nRank;
        },
        [&](const SortNode& ahead)
            TESK_FETCH_AHEAD { __builtin_prefetch(&ranks[ahead.m_nItemId], 1); });
}

// Ranks the primary column and lays the rows out by it: its order meets the visible items by
// rank (the largest first), so only rows that share a rank are compared, as they are met, by
// their secondary ranks (taken before) and addresses. False, with the rows overwritten, when
// the order did not meet exactly the visible items; false with nothing done for no column.
bool ListPanel::LayOutRowsByRank(bool bAscending, const uint64_t* pShown)
{
    Column* pColumn = ColumnAt(m_nSortColumn);
    if (!pColumn)
        return false;
    BuildTree(m_CurrentColumns[m_nSortColumn]);
    int* pRows = m_VisibleItems.Base();
    const int nRows = m_VisibleItems.Count();
    int nRank = 0;
    int nPreviousGroup = 0;
    int nRow = 0;
    // The rows are met from the largest, so they are laid out in descending order, runs of
    // rows that share a rank included, and turned at the end when ascending. A run is kept
    // aside (its items' addresses, from the nodes) until it ends, then sorted.
    int nRunBegin = 0;
    int nRunCount = 0;
    std::vector<RankedRow> run(16);
    const auto closeRun = [&] {
        if (nRunCount < 2 || nRow > nRows)
            return;
        RankedRow* pRun = run.data();
        for (int i = 0; i < nRunCount; ++i)
            pRun[i].m_nSecondary = m_SecondaryRanks[pRun[i].m_nItemId];
        SortFewRows(pRun, nRunCount);
        for (int i = 0; i < nRunCount; ++i)
            pRows[nRunBegin + i] = pRun[i].m_nItemId;
    };
    ForEachInOrder(
        *pColumn,
        [&](const SortNode& entry) {
            const int nId = entry.m_nItemId;
            if (!IsShown(pShown, nId))
                return;
            if (nRank == 0 || entry.m_nDuplicateIndex == 0 ||
                entry.m_nDuplicateIndex != nPreviousGroup) {
                closeRun();
                ++nRank;
                nRunBegin = nRow;
                nRunCount = 0;
            }
            nPreviousGroup = entry.m_nDuplicateIndex;
            m_PrimaryRanks[nId] = nRank;
            if (nRow < nRows)
                pRows[nRow] = nId;
            ++nRow;
            // Only a node in a tie group may share its rank.
            if (entry.m_nDuplicateIndex != 0) {
                if (nRunCount == static_cast<int>(run.size()))
                    run.resize(run.size() * 2);
                run[static_cast<size_t>(nRunCount++)] =
                    RankedRow{nRank, 0, reinterpret_cast<uintptr_t>(entry.m_pItem), nId};
            }
        },
        [&](const SortNode& ahead) TESK_FETCH_AHEAD {
            const int nId = ahead.m_nItemId;
            __builtin_prefetch(&m_PrimaryRanks[nId], 1);
            if (ahead.m_nDuplicateIndex != 0)
                __builtin_prefetch(&m_SecondaryRanks[nId]);
        });
    closeRun();
    if (nRow != nRows)
        return false;
    if (bAscending)
        std::reverse(pRows, pRows + nRows);
    return true;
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
    const bool bAscending = HasListFlag(FLAG_SORT_ASCENDING);
    if (m_bRanksCurrent && nPrimary == m_nRankedPrimary && nSecondary == m_nRankedSecondary) {
        // The rows are as the sort that took these ranks left them. The order is total, so the
        // other direction is exactly the reverse.
        if (bAscending != m_bRowsAscending) {
            std::reverse(m_VisibleItems.begin(), m_VisibleItems.end());
            m_bRowsCurrent = false;
        }
    } else {
        // Ranks for every id (0 for those no sort ranked yet), and the visible ids, unless
        // every item is.
        const int nIds = m_DataItems.MaxElementIndex();
        for (CUtlGrowArray<int>* pRanks : {&m_PrimaryRanks, &m_SecondaryRanks}) {
            const int nOld = pRanks->Count();
            if (nOld < nIds) {
                pRanks->EnsureCapacity(nIds);
                pRanks->AddManyToTail(nIds - nOld);
                std::fill(pRanks->Base() + nOld, pRanks->Base() + nIds, 0);
            }
        }
        std::vector<uint64_t> shown;
        if (m_VisibleItems.Count() != m_DataItems.Count()) {
            shown.assign(static_cast<size_t>(nIds / 64 + 1), 0);
            for (int nId : m_VisibleItems)
                shown[static_cast<size_t>(nId / 64)] |= uint64_t{1} << (nId % 64);
        }
        const uint64_t* pShown = shown.empty() ? nullptr : shown.data();
        // The secondary ranks first: laying the rows out by the primary ones reads them.
        RankColumn(m_nSortColumnSecondary, false, pShown);
        const bool bLaidOut = LayOutRowsByRank(bAscending, pShown);
        m_bRanksCurrent = true;
        m_nRankedPrimary = nPrimary;
        m_nRankedSecondary = nSecondary;
        m_bRowsCurrent = false;
        if (!bLaidOut) {
            // No primary column (the ranks taken before hold), or rows the order did not meet
            // exactly: the visible items, in item-list order, are sorted by their ranks.
            if (ColumnAt(m_nSortColumn)) {
                m_VisibleItems.RemoveAll();
                for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex();
                     id = m_DataItems.Next(id)) {
                    if (m_DataItems[id]->m_bVisible)
                        m_VisibleItems.AddToTail(id);
                }
            }
            std::vector<RankedRow> rows;
            rows.reserve(static_cast<size_t>(m_VisibleItems.Count()));
            for (int nItemId : m_VisibleItems) {
                rows.push_back(RankedRow{m_PrimaryRanks[nItemId], m_SecondaryRanks[nItemId],
                                         reinterpret_cast<uintptr_t>(m_DataItems[nItemId]),
                                         nItemId});
            }
            SortRankedRows(rows, [bAscending](const RankedRow& a, const RankedRow& b) {
                return RowBefore(a, b, bAscending);
            });
            for (int r = 0; r < m_VisibleItems.Count(); ++r)
                m_VisibleItems[r] = rows[static_cast<size_t>(r)].m_nItemId;
        }
    }
    m_bRowsAscending = bAscending;
    // The item records learn their rows when a row is asked for.
    if (nOffset >= 0) {
        int nSelectedRow = -1;
        for (int r = 0; r < m_VisibleItems.Count() && nSelectedRow < 0; ++r) {
            if (m_VisibleItems[r] == m_nLastItemSelected)
                nSelectedRow = r;
        }
        m_pVertScrollBar->SetValue(std::max(nSelectedRow - nOffset, 0));
    }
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
    // A reused id starts unranked and in no tree, as a new item record would (a new id gets
    // its ranks when a sort needs them; a tree that is not built sets every node when it is).
    if (m_PrimaryRanks.IsValidIndex(nItemId)) {
        m_PrimaryRanks[nItemId] = 0;
        m_SecondaryRanks[nItemId] = 0;
    }
    for (const uint8_t nColumn : m_ColumnsHistory) {
        if (nColumn != kNoColumn && m_ColumnsData[nColumn].m_bOrderInTree)
            ItemNode(m_ColumnsData[nColumn], nItemId) = -1;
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
    RemoveItemFromTrees(nItemId);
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
        m_ColumnsData[i].m_Order.FreeAll();
        m_ColumnsData[i].m_bTreeBuilt = false;
        m_ColumnsData[i].m_bOrderInTree = false;
    }
    // Items filled long ago are cold: the record of the item kAhead places on and the tree of
    // the one half as far are fetched while this one is freed (the nodes of a copied tree lie
    // together).
    constexpr int kAhead = 8;
    int nRecordAhead = m_DataItems.Head();
    int nTreeAhead = nRecordAhead;
    for (int i = 0; i < kAhead && nRecordAhead != m_DataItems.InvalidIndex(); ++i) {
        nRecordAhead = m_DataItems.Next(nRecordAhead);
        if (i < kAhead / 2)
            nTreeAhead = m_DataItems.Next(nTreeAhead);
    }
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        ListPanelItem* pItem = m_DataItems[id];
        if (nRecordAhead != m_DataItems.InvalidIndex()) {
            __builtin_prefetch(m_DataItems[nRecordAhead]);
            nRecordAhead = m_DataItems.Next(nRecordAhead);
        }
        if (nTreeAhead != m_DataItems.InvalidIndex()) {
            const char* pTree =
                reinterpret_cast<const char*>(m_DataItems[nTreeAhead]->m_pKeyValues);
            __builtin_prefetch(pTree);
            __builtin_prefetch(pTree + 64);
            nTreeAhead = m_DataItems.Next(nTreeAhead);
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
