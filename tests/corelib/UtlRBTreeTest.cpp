/*
 * Checks the index-based red-black tree against exact shapes and against std::multiset. CheckTree
 * and CheckSubtree verify links, colours and black heights, InOrder gives the sorted contents, and
 * ExpectShape compares a small tree node by node. The tree deliberately may lose equal black
 * heights: removing a black node without children does no rebalancing, so RemovalUnbalances
 * predicts that case and the random test drops the height check until the tree is empty again.
 * Other tests fix the order of equal keys, the reuse of indices and the overflow of narrow index
 * types.
 */
#include "corelib/utlrbtree.h"

#include "testsupport/FatalError.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {
bool IntLess(const int& a, const int& b)
{
    return a < b;
}

// A key with its insertion number; only the key orders.
struct Item
{
    int m_nKey;
    int m_nSeq;
};
bool ItemLess(const Item& a, const Item& b)
{
    return a.m_nKey < b.m_nKey;
}
// The same order as ItemLess in functor form, as std::multiset needs it; the two must agree or the
// reference would sort differently from the tree.
struct ItemSetLess
{
    bool operator()(const Item& a, const Item& b) const { return a.m_nKey < b.m_nKey; }
};

template <class Tree> using IndexOf = typename Tree::IndexType;

// Checks the links of the subtree and returns its black height (nil counts 1), or -1 when the
// black heights of two paths differ. Order, parent links and red-red are checked always.
template <class Tree> int CheckSubtree(const Tree& tree, IndexOf<Tree> node, int* pnNodes)
{
    using I = IndexOf<Tree>;
    if (node == Tree::InvalidIndex())
        return 1;
    ++*pnNodes;
    EXPECT_TRUE(tree.IsValidIndex(node));
    const I left = tree.LeftOf(node), right = tree.RightOf(node);
    for (I child : {left, right}) {
        if (child == Tree::InvalidIndex())
            continue;
        // The cast to int prints an 8-bit index as a number; streamed directly it would appear as
        // a character.
        EXPECT_EQ(tree.ParentOf(child), node) << "parent link of " << int(child);
        if (tree.IsRed(node)) {
            EXPECT_FALSE(tree.IsRed(child)) << "red node " << int(node) << " has a red child";
        }
    }
    // Both sides are visited before the heights are compared, so the node count and link checks
    // cover the whole subtree even after a mismatch.
    const int nLeft = CheckSubtree(tree, left, pnNodes);
    const int nRight = CheckSubtree(tree, right, pnNodes);
    // A mismatch travels up as -1. In the tree of 1..7, the red nodes 5 and 7 return 1, the black
    // 6 returns 2, the red 4 passes on 2, and the black root 2 returns 3.
    if (nLeft < 0 || nRight < 0 || nLeft != nRight)
        return -1;
    return nLeft + (tree.IsRed(node) ? 0 : 1);
}

// Structure of the whole tree; returns whether the black heights agree.
template <class Tree> bool CheckTree(const Tree& tree)
{
    int nNodes = 0;
    if (tree.Root() != Tree::InvalidIndex()) {
        EXPECT_EQ(tree.ParentOf(tree.Root()), Tree::InvalidIndex());
        EXPECT_FALSE(tree.IsRed(tree.Root()));
    }
    const int nBlackHeight = CheckSubtree(tree, tree.Root(), &nNodes);
    // A lost or doubly linked node shows up as a difference between the nodes reached from the
    // root and the tree's own count.
    EXPECT_EQ(nNodes, tree.Count());
    // An empty tree has black height 1 and so counts as balanced; only the -1 of a mismatch gives
    // false.
    return nBlackHeight > 0;
}

template <class Tree> std::vector<std::pair<int, int>> InOrder(const Tree& tree)
{
    std::vector<std::pair<int, int>> items;
    for (auto node = tree.Leftmost(); node != Tree::InvalidIndex(); node = tree.Successor(node))
        items.emplace_back(tree.Element(node).m_nKey, tree.Element(node).m_nSeq);
    return items;
}

// Removing a black node that leaves no child behind skips the rebalancing.
template <class Tree> bool RemovalUnbalances(const Tree& tree, IndexOf<Tree> node)
{
    const auto none = Tree::InvalidIndex();
    // y is the node that really leaves its place: the node itself, or its in-order successor when
    // it has two children. The successor is the leftmost node of the right subtree.
    auto y = node;
    if (tree.LeftOf(node) != none && tree.RightOf(node) != none) {
        y = tree.RightOf(node);
        while (tree.LeftOf(y) != none)
            y = tree.LeftOf(y);
    }
    // With a child, y is replaced by it and the heights can be repaired; a red y adds nothing to
    // the black height. Only a childless black y leaves a path one short.
    return tree.LeftOf(y) == none && tree.RightOf(y) == none && !tree.IsRed(y);
}

// One node's expected links and colour, by element value.
struct Shape
{
    int nValue;
    int nLeft;  // value of the left child, 0 = none
    int nRight; // value of the right child, 0 = none
    int nColor;
};

template <class Tree>
void ExpectShape(const Tree& tree, int nRoot, const std::vector<Shape>& shapes)
{
    using I = IndexOf<Tree>;
    // Maps a missing child to 0, so trees checked here must not contain the value 0.
    auto value = [&](I node) { return node == Tree::InvalidIndex() ? 0 : tree.Element(node); };
    // ASSERT macros return from the function on failure, which is why this helper is void; the
    // caller goes on after it.
    ASSERT_NE(tree.Root(), Tree::InvalidIndex());
    EXPECT_EQ(value(tree.Root()), nRoot);
    EXPECT_EQ(tree.Count(), static_cast<int>(shapes.size()));
    for (const Shape& s : shapes) {
        // Nodes are looked up by value, so the values must be unique and the order intact for the
        // shape check to mean anything.
        const I node = tree.Find(s.nValue);
        ASSERT_NE(node, Tree::InvalidIndex()) << s.nValue;
        EXPECT_EQ(value(tree.LeftOf(node)), s.nLeft) << "left of " << s.nValue;
        EXPECT_EQ(value(tree.RightOf(node)), s.nRight) << "right of " << s.nValue;
        EXPECT_EQ(tree.NodeColor(node), s.nColor) << "colour of " << s.nValue;
    }
}

// These match the numbers that NodeColor returns; nil reports 1, black.
constexpr int R = 0;
constexpr int B = 1;

// 1..7 inserted in order: 2B(1B, 4R(3B, 6B(5R, 7R))); value v sits at index v - 1.
void FillOneToSeven(CUtlRBTree<int>& tree)
{
    for (int v = 1; v <= 7; ++v)
        EXPECT_EQ(tree.Insert(v), v - 1);
}
} // namespace

// An empty fixture: its parameter only runs the same test body once for each index type.
template <class I> class CUtlRBTreeRandom : public ::testing::Test
{
};
using IndexTypes = ::testing::Types<int, uint16_t, uint8_t>;
TYPED_TEST_SUITE(CUtlRBTreeRandom, IndexTypes);

// Seeded inserts and removals against std::multiset (which also keeps equal keys in insertion
// order): order, parent links, colours after every step, black heights while balanced.
TYPED_TEST(CUtlRBTreeRandom, AgreesWithMultisetUnderInsertsAndRemovals)
{
    using Tree = CUtlRBTree<Item, TypeParam>;
    using I = TypeParam;
    for (uint32_t nSeed : {1u, 2u, 3u}) {
        SCOPED_TRACE(nSeed);
        std::mt19937 rng(nSeed);
        Tree tree(ItemLess);
        std::multiset<Item, ItemSetLess> reference;
        // Maps the insertion step to the node index; it shows that an element keeps its index
        // while others are removed around it.
        std::map<int, I> nodeOfSeq;
        bool bBalanced = true;
        for (int nStep = 0; nStep < 1500; ++nStep) {
            // An empty tree must insert. Below 200 elements 55 of 100 draws insert, and at 200
            // only removals follow, which keeps the 8-bit tree under its limit of 255 nodes.
            const bool bInsert = nodeOfSeq.empty() || (nodeOfSeq.size() < 200 && rng() % 100 < 55);
            if (bInsert) {
                // Only 40 different keys for up to 200 elements force many equal ones, so the
                // order among duplicates is tested too.
                const Item item{static_cast<int>(rng() % 40), nStep};
                nodeOfSeq[nStep] = tree.Insert(item);
                reference.insert(item);
            } else {
                auto it = nodeOfSeq.begin();
                std::advance(it, rng() % nodeOfSeq.size());
                // The prediction reads the shape before the removal and so has to come before
                // Remove. Once false, the flag stays false until the tree is empty.
                bBalanced = bBalanced && !RemovalUnbalances(tree, it->second);
                // A copy, not a reference, because the element is still needed to find its match
                // in the reference after Remove.
                const Item item = tree.Element(it->second);
                ASSERT_EQ(item.m_nSeq, it->first) << "indices stay with their elements";
                tree.Remove(it->second);
                EXPECT_FALSE(tree.IsValidIndex(it->second));
                // Erasing by key would drop all equal items, so the one with the same sequence
                // number is sought and erased by iterator; the break avoids advancing that invalid
                // iterator.
                auto range = reference.equal_range(item);
                for (auto r = range.first; r != range.second; ++r) {
                    if (r->m_nSeq == item.m_nSeq) {
                        reference.erase(r);
                        break;
                    }
                }
                nodeOfSeq.erase(it);
            }
            std::vector<std::pair<int, int>> expected;
            for (const Item& item : reference)
                expected.emplace_back(item.m_nKey, item.m_nSeq);
            ASSERT_EQ(InOrder(tree), expected) << "step " << nStep;
            // Runs even for an unbalanced tree, since its links and colours must still hold; only
            // the returned height result is conditional.
            const bool bHeightsAgree = CheckTree(tree);
            if (bBalanced) {
                ASSERT_TRUE(bHeightsAgree) << "black heights differ at step " << nStep;
            }
            // An empty tree has no uneven paths left, so the height check can start afresh.
            if (tree.Count() == 0)
                bBalanced = true;
            // Failed EXPECTs inside the helpers do not stop the test; leaving here keeps one
            // broken step from flooding the log in later ones.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(CUtlRBTree, InsertInOrderGivesTheTextbookShape)
{
    CUtlRBTree<int> tree(IntLess);
    FillOneToSeven(tree);
    ExpectShape(tree, 2,
                {{1, 0, 0, B},
                 {2, 1, 4, B},
                 {3, 0, 0, B},
                 {4, 3, 6, R},
                 {5, 0, 0, R},
                 {6, 5, 7, B},
                 {7, 0, 0, R}});
    EXPECT_EQ(tree.Element(tree.Leftmost()), 1);
    EXPECT_EQ(tree.Element(tree.Rightmost()), 7);
    EXPECT_EQ(tree.Predecessor(tree.Find(5)), tree.Find(4));
}

// Values appended after the last node one by one make the tree, indices and colours that
// inserting the same sorted values makes; values put after a middle node or before the first
// land there, equal keys included, and the tree stays balanced.
TEST(CUtlRBTree, InsertAfterPlacesValuesWithoutComparing)
{
    CUtlRBTree<Item> inserted(ItemLess);
    CUtlRBTree<Item> appended(ItemLess);
    int nLast = appended.InvalidIndex();
    for (int i = 0; i < 100; ++i) {
        // Three items in a row share a key; Insert puts an equal key after its twins, which is the
        // very end here, so appending must give the same tree.
        const Item item{i / 3, i};
        const int nInserted = inserted.Insert(item);
        nLast = appended.InsertAfter(nLast, item);
        EXPECT_EQ(nLast, nInserted) << i;
    }
    EXPECT_EQ(appended.Root(), inserted.Root());
    for (int node = 0; node < 100; ++node) {
        EXPECT_EQ(appended.LeftOf(node), inserted.LeftOf(node)) << node;
        EXPECT_EQ(appended.RightOf(node), inserted.RightOf(node)) << node;
        EXPECT_EQ(appended.ParentOf(node), inserted.ParentOf(node)) << node;
        EXPECT_EQ(appended.NodeColor(node), inserted.NodeColor(node)) << node;
    }

    CUtlRBTree<Item> tree(ItemLess);
    const int nTwo = tree.InsertAfter(tree.InvalidIndex(), Item{2, 0});
    tree.InsertAfter(nTwo, Item{4, 1});
    tree.InsertAfter(nTwo, Item{3, 2});
    // With the invalid index as position the value goes before the first node; in an empty tree,
    // as above, it becomes the only one.
    tree.InsertAfter(tree.InvalidIndex(), Item{1, 3});
    tree.InsertAfter(nTwo, Item{2, 4}); // an equal key right after its twin
    for (int i = 0; i < 20; ++i)
        tree.InsertAfter(tree.Rightmost(), Item{5 + i, 5 + i});
    std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 0}, {2, 4}, {3, 2}, {4, 1}};
    for (int i = 0; i < 20; ++i)
        expected.push_back({5 + i, 5 + i});
    EXPECT_EQ(InOrder(tree), expected);
    EXPECT_TRUE(CheckTree(tree));
    // The argument refers to the tree's own storage, so its value must survive even if the
    // insertion moves the nodes.
    const int nOwn = tree.InsertAfter(nTwo, tree.Element(nTwo)); // a value of the tree itself
    EXPECT_EQ(tree.Element(nOwn).m_nSeq, 0);
    EXPECT_EQ(tree.Successor(nTwo), nOwn);
}

TEST(CUtlRBTree, RemovingABlackLeafDoesNotRebalance)
{
    CUtlRBTree<int> tree(IntLess);
    FillOneToSeven(tree);
    tree.Remove(tree.Find(1));
    ExpectShape(
        tree, 2,
        {{2, 0, 4, B}, {3, 0, 0, B}, {4, 3, 6, R}, {5, 0, 0, R}, {6, 5, 7, B}, {7, 0, 0, R}});
    // Below the root the left side is nil with height 1 while the red 4 returns 2, so CheckSubtree
    // reports the mismatch.
    EXPECT_FALSE(CheckTree(tree)) << "the left path is one black node short";
}

TEST(CUtlRBTree, RemovingANodeWithTwoChildrenMovesItsSuccessorUp)
{
    CUtlRBTree<int> tree(IntLess);
    FillOneToSeven(tree);
    const int nFive = tree.Find(5);
    tree.Remove(tree.Find(4)); // successor 5, a red leaf, takes the red place
    ExpectShape(
        tree, 2,
        {{1, 0, 0, B}, {2, 1, 5, B}, {3, 0, 0, B}, {5, 3, 6, R}, {6, 0, 7, B}, {7, 0, 0, R}});
    EXPECT_EQ(tree.Find(5), nFive) << "the successor keeps its index";
    EXPECT_TRUE(CheckTree(tree));

    tree.Remove(tree.Find(6)); // black with one red child: the child turns black
    ExpectShape(tree, 2, {{1, 0, 0, B}, {2, 1, 5, B}, {3, 0, 0, B}, {5, 3, 7, R}, {7, 0, 0, B}});
    EXPECT_TRUE(CheckTree(tree));

    // The successor 3 is a black leaf, so its removal from under 5 skips the rebalancing. Node 5
    // is left with nil on one side and the black 7 on the other, which is why no CheckTree
    // follows.
    tree.Remove(tree.Find(2)); // the root with two children
    ExpectShape(tree, 3, {{1, 0, 0, B}, {3, 1, 5, B}, {5, 0, 7, R}, {7, 0, 0, B}});
}

TEST(CUtlRBTree, RemovingTheOnlyNodeLeavesAnEmptyTree)
{
    CUtlRBTree<int> tree(IntLess);
    const int node = tree.Insert(42);
    tree.Remove(node);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Root(), tree.InvalidIndex());
    EXPECT_EQ(tree.Leftmost(), tree.InvalidIndex());
    EXPECT_FALSE(tree.IsValidIndex(node));
    EXPECT_EQ(tree.Insert(7), node) << "the freed node is reused";
}

TEST(CUtlRBTree, EqualElementsKeepInsertionOrder)
{
    CUtlRBTree<Item> tree(ItemLess);
    const int keys[] = {5, 3, 5, 5, 1, 3, 5};
    for (int i = 0; i < 7; ++i)
        tree.Insert(Item{keys[i], i});
    const std::vector<std::pair<int, int>> expected = {{1, 4}, {3, 1}, {3, 5}, {5, 0},
                                                       {5, 2}, {5, 3}, {5, 6}};
    EXPECT_EQ(InOrder(tree), expected);
    // The sequence number plays no part in the comparison, and any of the four nodes with key 5
    // may be found, so only the key is checked.
    const int found = tree.Find(Item{5, -1});
    ASSERT_TRUE(tree.IsValidIndex(found));
    EXPECT_EQ(tree.Element(found).m_nKey, 5);
    EXPECT_EQ(tree.Find(Item{4, -1}), tree.InvalidIndex());
}

TEST(CUtlRBTree, RemoveAllReusesTheHighestIndexFirst)
{
    CUtlRBTree<int> tree(IntLess);
    for (int v = 0; v < 5; ++v)
        tree.Insert(v * 10);
    const int nAllocated = tree.NumAllocated();
    tree.RemoveAll();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Root(), tree.InvalidIndex());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(tree.IsValidIndex(i));
    // The freed indices come back from the highest down, unlike CUtlLinkedList, where RemoveAll
    // hands out the old head first.
    for (int expected : {4, 3, 2, 1, 0})
        EXPECT_EQ(tree.Insert(expected), expected);
    EXPECT_EQ(tree.Insert(99), 5) << "then fresh indices";
    // RemoveAll keeps the node memory for reuse, and only Purge brings the allocated count to 0.
    EXPECT_EQ(tree.NumAllocated(), nAllocated);
    tree.Purge();
    EXPECT_EQ(tree.NumAllocated(), 0);
    EXPECT_EQ(tree.Insert(1), 0);
}

TEST(CUtlRBTree, IsValidIndexRejectsFreeAndUnusedIndices)
{
    CUtlRBTree<int> tree(IntLess);
    EXPECT_FALSE(tree.IsValidIndex(0));
    EXPECT_FALSE(tree.IsValidIndex(-1));
    tree.Insert(1);
    tree.Insert(2);
    EXPECT_TRUE(tree.IsValidIndex(1));
    EXPECT_FALSE(tree.IsValidIndex(2)) << "allocated memory, never handed out";
    tree.Remove(1);
    EXPECT_FALSE(tree.IsValidIndex(1));
    EXPECT_EQ(tree.LeftOf(tree.InvalidIndex()), tree.InvalidIndex());
    EXPECT_EQ(tree.NodeColor(tree.InvalidIndex()), 1) << "nil is black";
}

TEST(CUtlRBTree, InsertingAnOwnElementSurvivesTheGrowth)
{
    CUtlRBTree<Item> tree(ItemLess);
    int node = tree.Insert(Item{0, 0});
    // Fills the allocation exactly, so that the next insertion has to grow; node ends up as the
    // last element added.
    while (tree.Count() < tree.NumAllocated())
        node = tree.Insert(Item{tree.Count(), tree.Count()});
    // The reference points into the memory being replaced. If the value were read only after the
    // old block was gone, the new element would hold stale data.
    const int copied = tree.Insert(tree.Element(node)); // the node memory grows here
    EXPECT_EQ(tree.Element(copied).m_nKey, tree.Element(node).m_nKey);
    EXPECT_EQ(tree.Element(copied).m_nSeq, tree.Element(node).m_nSeq);
}

TEST(CUtlRBTree, SixteenBitTreeOverflowIsFatal)
{
    CUtlRBTree<int, uint16_t> tree(IntLess);
    for (int v = 0; v < 65535; ++v)
        tree.Insert(v);
    EXPECT_EQ(tree.Count(), 65535);
    EXPECT_FATAL(tree.Insert(70000), "CUtlRBTree overflow!\n");
    // The failed insertion must leave the tree as it was: same count, and no trace of the rejected
    // value.
    EXPECT_EQ(tree.Count(), 65535);
    EXPECT_EQ(tree.Find(70000), tree.InvalidIndex());
    tree.Remove(tree.Find(100));
    EXPECT_NE(tree.Insert(70000), tree.InvalidIndex()) << "a freed node can be used again";
}

TEST(CUtlRBTree, EightBitTreeHolds255Nodes)
{
    // Indices 0 to 254 are usable because 0xFF is the invalid index; the structure has to be sound
    // right up to the last node.
    CUtlRBTree<int, uint8_t> tree(IntLess);
    for (int v = 0; v < 255; ++v)
        tree.Insert(v);
    EXPECT_TRUE(CheckTree(tree));
    EXPECT_FATAL(tree.Insert(1000), "CUtlRBTree overflow!\n");
}
