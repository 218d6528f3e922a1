// tesk::ListColumnOrder: the order of one column of a tesk::ListPanel, on plain keys and item ids.
// It keeps every item in the column's order (the larger first, equal items in insertion order,
// equal neighbours joined in one tie group): built once as a sorted array, moved into a
// red-black tree by the first change after that. It ranks the items by walking that order and
// lays rows out by rank. It knows no panel and no item data: keys come in, ranks and rows go
// out, and the owner's IComparator decides where the keys cannot. Owned by the list's column
// record; not copyable. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlrbtree.h"

#include <cassert>
#include <cstdint>

namespace tesk {

class ListColumnOrder
{
  public:
    // How the column compares two items.
    enum class Kind : uint8_t {
        // The default comparison of a text column: ints when the first value is an int (a value
        // that is not reads as 0), else the texts ignoring case.
        Text,
        // The default comparison of an image column: pointer values as unsigned numbers.
        Pointer,
        // The owner's comparator alone: keys are not read.
        Function,
    };

    // What the default comparison reads of one value, taken once per item so that comparisons
    // look nothing up and mostly touch no item: whether the value is an int and that int, and the
    // first bytes of its text folded to lower case, big-endian and padded with zeros (a pointer
    // value in the first word).
    struct Key
    {
        uint64_t m_nPrefix[2] = {0, 0};
        int m_nInt = 0;
        bool m_bInt = false;
        bool m_bWhole = false; // the text ends within the prefix
    };
    // A value read as text (null: the empty text), an int (its text is its decimal digits), a
    // pointer value.
    static Key TextKey(const char* pszText);
    static Key IntKey(int nValue);
    static Key PointerKey(uintptr_t nValue);

    // The full comparison of two items by id, asked where their keys cannot tell (in a Function
    // column, always): below 0 when A is the smaller, 0 when equal, above 0 when the larger.
    class IComparator
    {
      public:
        virtual int CompareItems(int nItemIdA, int nItemIdB) = 0;
        // Whether CompareItems is a strict weak order (consistent and transitive): a build may
        // then take items that came in the order, or in its reverse, as they are.
        virtual bool IsStrictWeakOrder() const { return false; }

      protected:
        ~IComparator() = default;
    };

    // A row as rows are ordered: its ranks, its record (any number fixed per item and distinct
    // between items, the last tie-break) and its item id.
    struct RankedRow
    {
        int m_nPrimary;
        int m_nSecondary;
        uintptr_t m_nRecord;
        int m_nItemId;
    };

    explicit ListColumnOrder(Kind eKind);
    ListColumnOrder(const ListColumnOrder&) = delete;
    ListColumnOrder& operator=(const ListColumnOrder&) = delete;

    // ---- Building and changes ----
    // Empties the order, which compares by eKind from now on; it is not built.
    void Reset(Kind eKind);
    // Building: BeginBuild with the number of items, AddToBuild for each in item-list order (which
    // orders equal items; at most that many), then FinishBuild. A built order stays built until
    // Reset.
    void BeginBuild(int nItems);
    void AddToBuild(int nItemId, uintptr_t nRecord, const Key& key);
    void FinishBuild(IComparator& comparator);
    // In a built order: the item goes in after every item equal to it (its id must hold no node),
    // or leaves it. Nothing when the order is not built.
    void Insert(int nItemId, uintptr_t nRecord, const Key& key, IComparator& comparator);
    void Remove(int nItemId);

    // ---- Ranks and rows ----
    // pRanks, pRows and the rank arrays are indexed by item id and must hold every id in the
    // order; pShown is a bit per item id, set for the visible ones (null: every item is).
    // Writes each visible item's rank in a built order: 1 the first (largest), equal
    // neighbours in one tie group sharing one.
    void Rank(int* pRanks, const uint64_t* pShown) const;
    // Ranks into pPrimaryRanks and lays the visible items out in pRows (nRows of them) by rank,
    // the smallest first when ascending; rows that share a rank go by their secondary ranks, then
    // by their records, in the same direction. False, with the rows overwritten, when the order
    // did not meet exactly nRows visible items.
    bool LayOutRows(int* pRows, int nRows, bool bAscending, int* pPrimaryRanks,
                    const int* pSecondaryRanks, const uint64_t* pShown) const;
    // The rows in the order LayOutRows gives, from their ranks alone.
    static void SortRows(RankedRow* pRows, int nRows, bool bAscending);

    Kind GetKind() const { return m_eKind; }
    bool IsBuilt() const { return m_bBuilt; }
    // The number of items in the order.
    int Count() const;

  private:
    // A node: the item's record, id and key, and its tie group (0 none), which comparisons fill in.
    struct Node
    {
        uintptr_t m_nRecord;
        mutable int m_nTieGroup;
        int m_nItemId;
        Key m_Key;
    };
    // The tree's order: the larger item first, equal ones in insertion order, joined in a group.
    struct NodeLess
    {
        ListColumnOrder* m_pOrder = nullptr;
        bool operator()(const Node& a, const Node& b) const;
    };
    using NodeTree = CUtlRBTree<Node, int, NodeLess>;

    // The comparator's answer, out of line: a sort's comparisons that the keys decide stay small.
    [[gnu::noinline]] int AskComparator(const Node& a, const Node& b) const;
    // The comparison of two nodes, through their keys where those tell.
    int CompareNodes(const Node& a, const Node& b) const;
    // The default comparison from two keys; false when their prefixes cannot tell.
    static bool CompareKeys(bool bText, const Key& a, const Key& b, int& nResult);
    int NewTieGroup() { return ++m_nTieGroups; }
    void SortStrictly();
    void SortStably();
    // Equal neighbours of the sorted array share a tie group.
    template <typename Compare> void JoinTies(Compare compare);
    // A strict weak order's nodes that came sorted or reversed are taken as they came.
    template <typename Compare> bool TakeAsItCame(Compare compare);
    // A built order goes into the tree, if it is not there yet.
    void MoveToTree();
    template <typename Visit, typename Ahead> void ForEach(Visit&& visit, Ahead&& ahead) const;

    Kind m_eKind;
    bool m_bBuilt = false;
    bool m_bInTree = false;
    // Of the keys added while building: whether any was an int, and any was not.
    bool m_bAnyInt = false;
    bool m_bAnyNotInt = false;
    int m_nTieGroups = 0; // tie groups handed out, which only grow
    int m_nBuilding = 0;  // nodes added since BeginBuild
    // The order. While it is built and not in the tree, the sorted nodes in m_Order, which is all
    // a walk reads; from the first change on, the same nodes in m_Tree, which takes one change at
    // a time.
    CUtlGrowArray<Node> m_Order;
    NodeTree m_Tree;
    // By item id, while the order is in the tree: the item's node (-1 none).
    CUtlGrowArray<int> m_ItemNodes;
    // The comparator of the build or insertion under way.
    IComparator* m_pComparator = nullptr;
};

// Inline: a first sort adds every item.
inline void ListColumnOrder::AddToBuild(int nItemId, uintptr_t nRecord, const Key& key)
{
    assert(m_nBuilding < m_Order.Count());
    Node& node = m_Order[m_nBuilding++];
    node.m_nRecord = nRecord;
    node.m_nTieGroup = 0;
    node.m_nItemId = nItemId;
    node.m_Key = key;
    (key.m_bInt ? m_bAnyInt : m_bAnyNotInt) = true;
}

} // namespace tesk
