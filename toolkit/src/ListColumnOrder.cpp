// tesk::ListColumnOrder: the keys and comparisons of a column's order, its building (one sort of
// an array of nodes), its move into the red-black tree, the changes after that, and the walks
// that rank the items and lay rows out by rank.
#include "toolkit/ListColumnOrder.h"

#include "corelib/strtools.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tesk {

namespace {

template <typename T> int Sign(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Whether the item is visible by the bits of the visible ids (none: every item is).
bool IsShown(const uint64_t* pShown, int nItemId)
{
    return !pShown || ((pShown[nItemId / 64] >> (nItemId % 64)) & 1) != 0;
}

using RankedRow = ListColumnOrder::RankedRow;

// The rows' order: primary ranks, then secondary ranks, then the records, so that it is total.
// Rank 1 is the largest item: the lower rank goes last, so rows run from the smallest.
bool RowBefore(const RankedRow& first, const RankedRow& second, bool bAscending)
{
    const RankedRow& a = bAscending ? first : second;
    const RankedRow& b = bAscending ? second : first;
    if (a.m_nPrimary != b.m_nPrimary)
        return a.m_nPrimary > b.m_nPrimary;
    if (a.m_nSecondary != b.m_nSecondary)
        return a.m_nSecondary > b.m_nSecondary;
    return a.m_nRecord > b.m_nRecord;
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

// ---- Keys ----

ListColumnOrder::Key ListColumnOrder::TextKey(const char* pszText)
{
    Key key;
    if (!pszText)
        pszText = "";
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

ListColumnOrder::Key ListColumnOrder::IntKey(int nValue)
{
    char szText[16];
    snprintf(szText, sizeof(szText), "%d", nValue);
    Key key = TextKey(szText);
    key.m_bInt = true;
    key.m_nInt = nValue;
    return key;
}

ListColumnOrder::Key ListColumnOrder::PointerKey(uintptr_t nValue)
{
    Key key;
    key.m_nPrefix[0] = nValue;
    return key;
}

// The same answers as the default comparison: ints when the first value is an int (a value that
// is not reads as 0), else the texts byte by byte folded to lower case, so the prefixes decide
// wherever they differ.
bool ListColumnOrder::CompareKeys(bool bText, const Key& a, const Key& b, int& nResult)
{
    if (!bText) {
        nResult = Sign(a.m_nPrefix[0], b.m_nPrefix[0]);
        return true;
    }
    if (a.m_bInt) {
        nResult = Sign(a.m_nInt, b.m_bInt ? b.m_nInt : 0);
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        if (a.m_nPrefix[i] != b.m_nPrefix[i]) {
            nResult = Sign(a.m_nPrefix[i], b.m_nPrefix[i]);
            return true;
        }
    }
    // Equal prefixes: both texts end within them (and are equal) or neither does.
    nResult = 0;
    return a.m_bWhole;
}

int ListColumnOrder::AskComparator(const Node& a, const Node& b) const
{
    return m_pComparator->CompareItems(a.m_nItemId, b.m_nItemId);
}

int ListColumnOrder::CompareNodes(const Node& a, const Node& b) const
{
    int nResult = 0;
    if (m_eKind == Kind::Function || !CompareKeys(m_eKind == Kind::Text, a.m_Key, b.m_Key, nResult))
        nResult = AskComparator(a, b);
    return nResult;
}

bool ListColumnOrder::NodeLess::operator()(const Node& a, const Node& b) const
{
    const int nResult = m_pOrder->CompareNodes(a, b);
    if (nResult == 0) {
        const int nGroup = a.m_nTieGroup   ? a.m_nTieGroup
                           : b.m_nTieGroup ? b.m_nTieGroup
                                           : m_pOrder->NewTieGroup();
        a.m_nTieGroup = nGroup;
        b.m_nTieGroup = nGroup;
    }
    return nResult > 0;
}

// ---- Building and changes ----

ListColumnOrder::ListColumnOrder(Kind eKind) : m_eKind(eKind), m_Tree(NodeLess{this}) {}

void ListColumnOrder::Reset(Kind eKind)
{
    m_eKind = eKind;
    m_Tree.RemoveAll();
    m_Order.FreeAll();
    m_bBuilt = false;
    m_bInTree = false;
}

// The nodes go into the one array, which is then sorted where it is: no buffer beside it and no
// tree yet, so building asks for no more memory than that array (which a long list gets from
// the system page by page).
void ListColumnOrder::BeginBuild(int nItems)
{
    m_Tree.RemoveAll();
    m_Order.RemoveAll();
    m_bBuilt = true;
    m_bInTree = false;
    m_bAnyInt = false;
    m_bAnyNotInt = false;
    m_nBuilding = 0;
    nItems = std::max(nItems, 0);
    m_Order.EnsureCapacity(nItems);
    m_Order.AddManyToTail(nItems);
}

// Sorted once by the order (the larger first, equal items in the order they were added), equal
// neighbours joined in tie groups: the nodes and tie groups that inserting each item into the
// tree would make, in the tree's order.
void ListColumnOrder::FinishBuild(IComparator& comparator)
{
    // Fewer items than BeginBuild was told of leave no nodes beyond them.
    while (m_Order.Count() > m_nBuilding)
        m_Order.Remove(m_Order.Count() - 1);
    m_pComparator = &comparator;
    // The default comparison on a column whose values are all ints, all texts, or pointers is a
    // strict weak order; the others take the stable sort's own steps.
    if (m_eKind == Kind::Pointer || (m_eKind == Kind::Text && !(m_bAnyInt && m_bAnyNotInt)))
        SortStrictly();
    else
        SortStably();
    m_pComparator = nullptr;
}

template <typename Compare> void ListColumnOrder::JoinTies(Compare compare)
{
    for (int i = 1; i < m_Order.Count(); ++i) {
        if (compare(m_Order[i - 1], m_Order[i]) != 0)
            continue;
        if (m_Order[i - 1].m_nTieGroup == 0)
            m_Order[i - 1].m_nTieGroup = NewTieGroup();
        m_Order[i].m_nTieGroup = m_Order[i - 1].m_nTieGroup;
    }
}

// A strict weak order has one stable result, which an unstable sort that parts equal nodes by
// their place finds without a merge buffer; the place is kept in the tie group meanwhile. Each
// kind compares its keys alone.
void ListColumnOrder::SortStrictly()
{
    const auto sortBy = [this](auto compare) {
        for (int i = 0; i < m_Order.Count(); ++i)
            m_Order[i].m_nTieGroup = i;
        std::sort(m_Order.begin(), m_Order.end(), [&](const Node& a, const Node& b) {
            const int nResult = compare(a, b);
            return nResult != 0 ? nResult > 0 : a.m_nTieGroup < b.m_nTieGroup;
        });
        for (Node& node : m_Order)
            node.m_nTieGroup = 0;
        JoinTies(compare);
    };
    if (m_eKind == Kind::Pointer) {
        sortBy([](const Node& a, const Node& b) {
            return Sign(a.m_Key.m_nPrefix[0], b.m_Key.m_nPrefix[0]);
        });
    } else if (m_bAnyInt) {
        sortBy([](const Node& a, const Node& b) { return Sign(a.m_Key.m_nInt, b.m_Key.m_nInt); });
    } else {
        sortBy([this](const Node& a, const Node& b) {
            if (a.m_Key.m_nPrefix[0] != b.m_Key.m_nPrefix[0])
                return Sign(a.m_Key.m_nPrefix[0], b.m_Key.m_nPrefix[0]);
            if (a.m_Key.m_nPrefix[1] != b.m_Key.m_nPrefix[1])
                return Sign(a.m_Key.m_nPrefix[1], b.m_Key.m_nPrefix[1]);
            return a.m_Key.m_bWhole ? 0 : AskComparator(a, b);
        });
    }
}

void ListColumnOrder::SortStably()
{
    const auto compare = [this](const Node& a, const Node& b) { return CompareNodes(a, b); };
    if (m_pComparator->IsStrictWeakOrder() && TakeAsItCame(compare))
        return;
    std::stable_sort(m_Order.begin(), m_Order.end(),
                     [&](const Node& a, const Node& b) { return compare(a, b) > 0; });
    JoinTies(compare);
}

// For a strict weak order: nodes that came largest first (equal ones side by side) are sorted
// already, and nodes that came each smaller than the next are sorted reversed. Whether they came
// so is seen on neighbours, and the first pair that is neither stops the look.
template <typename Compare> bool ListColumnOrder::TakeAsItCame(Compare compare)
{
    const int nCount = m_Order.Count();
    if (nCount < 2)
        return false;
    const bool bDescending = compare(m_Order[0], m_Order[1]) >= 0;
    for (int i = 2; i < nCount; ++i) {
        const int nResult = compare(m_Order[i - 1], m_Order[i]);
        if (bDescending ? nResult < 0 : nResult >= 0)
            return false;
    }
    if (bDescending) {
        JoinTies(compare);
        return true;
    }
    std::reverse(m_Order.begin(), m_Order.end());
    return true;
}

// The sorted nodes are appended to the tree in turn: the same tree as inserting each item, with
// no walk from the root per item.
void ListColumnOrder::MoveToTree()
{
    if (!m_bBuilt || m_bInTree)
        return;
    m_bInTree = true;
    m_Tree.RemoveAll();
    // Ids of no item keep no node: one reused later must not remove another's.
    int nMaxId = -1;
    for (const Node& node : m_Order)
        nMaxId = std::max(nMaxId, node.m_nItemId);
    m_ItemNodes.RemoveAll();
    m_ItemNodes.EnsureCapacity(nMaxId + 1);
    m_ItemNodes.AddManyToTail(nMaxId + 1);
    std::fill(m_ItemNodes.begin(), m_ItemNodes.end(), -1);
    int nLast = m_Tree.InvalidIndex();
    for (const Node& node : m_Order)
        nLast = m_ItemNodes[node.m_nItemId] = m_Tree.InsertAfter(nLast, node);
    m_Order.FreeAll();
}

void ListColumnOrder::Insert(int nItemId, uintptr_t nRecord, const Key& key,
                             IComparator& comparator)
{
    if (!m_bBuilt)
        return;
    MoveToTree();
    while (m_ItemNodes.Count() <= nItemId)
        m_ItemNodes.AddToTail(-1);
    m_pComparator = &comparator;
    m_ItemNodes[nItemId] = m_Tree.Insert(Node{nRecord, 0, nItemId, key});
    m_pComparator = nullptr;
}

void ListColumnOrder::Remove(int nItemId)
{
    if (!m_bBuilt)
        return;
    MoveToTree();
    if (!m_ItemNodes.IsValidIndex(nItemId))
        return;
    int& nNode = m_ItemNodes[nItemId];
    if (nNode != -1)
        m_Tree.Remove(nNode);
    nNode = -1;
}

int ListColumnOrder::Count() const
{
    return m_bInTree ? m_Tree.Count() : m_Order.Count();
}

// ---- Ranks and rows ----

// Calls visit(node) for every node, in the order, and, while the order is the sorted array,
// ahead(node) for the node a few places further on, so that what visit will read for that node
// can be fetched meanwhile. An ahead that only fetches must be inlined (TESK_FETCH_AHEAD): GCC
// takes a call to a function made of prefetches alone for one without effects and drops it.
#define TESK_FETCH_AHEAD __attribute__((always_inline))
template <typename Visit, typename Ahead>
void ListColumnOrder::ForEach(Visit&& visit, Ahead&& ahead) const
{
    if (m_bInTree) {
        for (int node = m_Tree.Leftmost(); node != m_Tree.InvalidIndex();
             node = m_Tree.Successor(node))
            visit(m_Tree[node]);
        return;
    }
    constexpr int kAhead = 16;
    const int nNodes = m_Order.Count();
    const Node* pNodes = m_Order.Base();
    for (int i = 0; i < nNodes; ++i) {
        if (i + kAhead < nNodes)
            ahead(pNodes[i + kAhead]);
        visit(pNodes[i]);
    }
}

void ListColumnOrder::Rank(int* pRanks, const uint64_t* pShown) const
{
    int nRank = 0;
    int nPreviousGroup = 0;
    ForEach(
        [&](const Node& node) {
            if (!IsShown(pShown, node.m_nItemId))
                return;
            if (nRank == 0 || node.m_nTieGroup == 0 || node.m_nTieGroup != nPreviousGroup)
                ++nRank;
            nPreviousGroup = node.m_nTieGroup;
            pRanks[node.m_nItemId] = nRank;
        },
        [&](const Node& ahead)
            TESK_FETCH_AHEAD { __builtin_prefetch(&pRanks[ahead.m_nItemId], 1); });
}

// The order meets the visible items by rank (the largest first), so only rows that share a rank
// are compared, as they are met, by their secondary ranks and records. The rows are laid out in
// descending order, runs that share a rank included, and turned at the end when ascending. A run
// is kept aside (its records, from the nodes) until it ends, then sorted.
bool ListColumnOrder::LayOutRows(int* pRows, int nRows, bool bAscending, int* pPrimaryRanks,
                                 const int* pSecondaryRanks, const uint64_t* pShown) const
{
    int nRank = 0;
    int nPreviousGroup = 0;
    int nRow = 0;
    int nRunBegin = 0;
    int nRunCount = 0;
    std::vector<RankedRow> run(16);
    const auto closeRun = [&] {
        if (nRunCount < 2 || nRow > nRows)
            return;
        RankedRow* pRun = run.data();
        for (int i = 0; i < nRunCount; ++i)
            pRun[i].m_nSecondary = pSecondaryRanks[pRun[i].m_nItemId];
        SortFewRows(pRun, nRunCount);
        for (int i = 0; i < nRunCount; ++i)
            pRows[nRunBegin + i] = pRun[i].m_nItemId;
    };
    ForEach(
        [&](const Node& node) {
            const int nId = node.m_nItemId;
            if (!IsShown(pShown, nId))
                return;
            if (nRank == 0 || node.m_nTieGroup == 0 || node.m_nTieGroup != nPreviousGroup) {
                closeRun();
                ++nRank;
                nRunBegin = nRow;
                nRunCount = 0;
            }
            nPreviousGroup = node.m_nTieGroup;
            pPrimaryRanks[nId] = nRank;
            if (nRow < nRows)
                pRows[nRow] = nId;
            ++nRow;
            // Only a node in a tie group may share its rank.
            if (node.m_nTieGroup != 0) {
                if (nRunCount == static_cast<int>(run.size()))
                    run.resize(run.size() * 2);
                run[static_cast<size_t>(nRunCount++)] = RankedRow{nRank, 0, node.m_nRecord, nId};
            }
        },
        [&](const Node& ahead) TESK_FETCH_AHEAD {
            const int nId = ahead.m_nItemId;
            __builtin_prefetch(&pPrimaryRanks[nId], 1);
            if (ahead.m_nTieGroup != 0)
                __builtin_prefetch(&pSecondaryRanks[nId]);
        });
    closeRun();
    if (nRow != nRows)
        return false;
    if (bAscending)
        std::reverse(pRows, pRows + nRows);
    return true;
}

// Primary ranks run densely from 1 (each visible item's place in its column's order), so the
// rows are placed by rank in one counting pass, and only the rows that share a rank are
// compared; ranks outside that range (a column that ranked nothing leaves the old ones) get a
// plain sort.
void ListColumnOrder::SortRows(RankedRow* pRows, int nRows, bool bAscending)
{
    const auto before = [bAscending](const RankedRow& a, const RankedRow& b) {
        return RowBefore(a, b, bAscending);
    };
    int nMin = 0, nMax = 0;
    for (int i = 0; i < nRows; ++i) {
        nMin = std::min(nMin, pRows[i].m_nPrimary);
        nMax = std::max(nMax, pRows[i].m_nPrimary);
    }
    if (nMin < 0 || nMax > nRows || nRows < 2) {
        std::sort(pRows, pRows + std::max(nRows, 0), before);
        return;
    }
    std::vector<int> starts(static_cast<size_t>(nMax) + 2, 0);
    for (int i = 0; i < nRows; ++i)
        ++starts[static_cast<size_t>(pRows[i].m_nPrimary) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<RankedRow> placed(static_cast<size_t>(nRows));
    for (int i = 0; i < nRows; ++i) {
        const auto nRank = static_cast<size_t>(pRows[i].m_nPrimary);
        placed[static_cast<size_t>(starts[nRank]++)] = pRows[i];
    }
    // placed runs by rising primary rank; the order decides which end comes first.
    if (before(placed.back(), placed.front()))
        std::reverse(placed.begin(), placed.end());
    for (size_t nBegin = 0; nBegin < placed.size();) {
        size_t nEnd = nBegin + 1;
        while (nEnd < placed.size() && placed[nEnd].m_nPrimary == placed[nBegin].m_nPrimary)
            ++nEnd;
        if (nEnd - nBegin > 1)
            std::sort(placed.begin() + static_cast<ptrdiff_t>(nBegin),
                      placed.begin() + static_cast<ptrdiff_t>(nEnd), before);
        nBegin = nEnd;
    }
    std::copy(placed.begin(), placed.end(), pRows);
}

} // namespace tesk
