/*
 * Checks the index-linked list: the order of its nodes, the reuse of freed ones and the behaviour
 * once the index type is exhausted. Indices stay fixed while nodes are linked and unlinked, so the
 * tests hold on to them and compare them with exact numbers. Forward and Backward walk the two
 * link directions separately, which shows a link that was updated on one side only. Counted keeps
 * a live-object count per Tag, from which the tests see whether elements are constructed and
 * destroyed in step with their nodes.
 */
#include "corelib/utllinkedlist.h"

#include "kelm0/dbg.h"
#include "testsupport/FreshTestProcess.h"
#include "testsupport/LogCapture.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Walks from Head through Next until the invalid index; the loop ends only if the last node's link
// is invalid, so a broken chain can hang here instead of failing.
template <class List> std::vector<int> Forward(const List& list)
{
    std::vector<int> values;
    for (auto i = list.Head(); i != List::InvalidIndex(); i = list.Next(i))
        values.push_back(list[i]);
    return values;
}
template <class List> std::vector<int> Backward(const List& list)
{
    std::vector<int> values;
    for (auto i = list.Tail(); i != List::InvalidIndex(); i = list.Previous(i))
        values.push_back(list[i]);
    return values;
}

// Counts live objects; each test that fills a list to the end uses its own type so that the
// per-instantiation warning counters start at 0.
template <int Tag> struct Counted
{
    static int s_nLive;
    int m_nValue = 0;
    Counted() { ++s_nLive; }
    explicit Counted(int nValue) : m_nValue(nValue) { ++s_nLive; }
    // Copies have to count as well: AddToTail(Element(i)) makes a temporary and a stored copy, and
    // only the stored one is left after the statement.
    Counted(const Counted& other) : m_nValue(other.m_nValue) { ++s_nLive; }
    ~Counted() { --s_nLive; }
};
template <int Tag> int Counted<Tag>::s_nLive = 0;
} // namespace

TEST(CUtlLinkedList, AddsAndInsertsInBothDirections)
{
    CUtlLinkedList<int> list;
    const int two = list.AddToTail(2);
    list.AddToTail(4);
    list.AddToHead(1);
    // Find returns the index of the node that holds 4, so 3 lands before it and, on the next line,
    // 5 after it.
    list.InsertBefore(list.Find(4), 3);
    list.InsertAfter(list.Find(4), 5);
    list.InsertAfter(two, 25);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 25, 3, 4, 5}));
    EXPECT_EQ(Backward(list), (std::vector<int>{5, 4, 3, 25, 2, 1}));
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Previous(list.Head()), list.InvalidIndex());
    EXPECT_EQ(list.Next(list.Tail()), list.InvalidIndex());
}

TEST(CUtlLinkedList, RemovedNodesAreReusedLastFreedFirst)
{
    CUtlLinkedList<int> list;
    for (int v = 0; v < 5; ++v)
        list.AddToTail(v);
    list.Remove(1);
    list.Remove(3);
    EXPECT_FALSE(list.IsValidIndex(3));
    for (int nBad : {-7, -2, 5, 1 << 20})
        EXPECT_FALSE(list.IsValidIndex(nBad)) << nBad;
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 2, 4}));
    // Index 3 was freed last and comes back first, then 1; with the free list empty, the next node
    // is the fresh index 5.
    EXPECT_EQ(list.AddToTail(30), 3);
    EXPECT_EQ(list.AddToTail(10), 1);
    EXPECT_EQ(list.AddToTail(50), 5);
    EXPECT_EQ(Backward(list), (std::vector<int>{50, 10, 30, 4, 2, 0}));
}

TEST(CUtlLinkedList, RemoveAllPutsTheChainInFrontOfTheFreeList)
{
    CUtlLinkedList<int> list;
    for (int v = 0; v < 4; ++v)
        list.AddToTail(v);
    list.Remove(3);   // free list: 3
    list.RemoveAll(); // free list: 0 1 2 3
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Tail(), list.InvalidIndex());
    // The four freed indices return in their old list order, and 4 is the first index never used
    // before.
    for (int expected : {0, 1, 2, 3, 4})
        EXPECT_EQ(list.AddToTail(expected), expected);
}

TEST(CUtlLinkedList, AllocatedNodesOutsideTheListLinkToThemselves)
{
    Counted<0>::s_nLive = 0;
    {
        CUtlLinkedList<Counted<0>> list;
        list.AddToTail(Counted<0>(1));
        // Alloc constructs an element and hands out its index but leaves it unlinked, so the index
        // is valid while Count stays at 1.
        const int node = list.Alloc();
        ASSERT_NE(node, list.InvalidIndex());
        EXPECT_TRUE(list.IsValidIndex(node));
        EXPECT_FALSE(list.IsInList(node));
        EXPECT_EQ(list.Count(), 1);
        list.Unlink(node); // not in the list: nothing happens
        EXPECT_EQ(list.Count(), 1);
        list.LinkToTail(node);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Tail(), node);
        list.Unlink(node);
        EXPECT_EQ(list.Count(), 1);
        // A node linked to itself is the mark of being outside the list, which is how it differs
        // from the tail, whose Next is the invalid index.
        EXPECT_EQ(list.Next(node), node);
        list.Unlink(500); // beyond the nodes handed out
        EXPECT_EQ(Counted<0>::s_nLive, 2);
    } // the unlinked node's element is destroyed with the list
    EXPECT_EQ(Counted<0>::s_nLive, 0);
}

// The overflow warnings are counted per process, so this runs in a process of its own.
TEST(CUtlLinkedList, FullEightBitListReturnsInvalidAndConstructsNothing)
{
    if (testsupport::RanInFreshProcess())
        return;
    using Element = Counted<1>;
    const char* pszText = "CUtlLinkedList overflow! (exhausted index range)\n";
    Element::s_nLive = 0;
    CUtlLinkedList<Element, uint8_t> list;
    // An 8-bit index has 256 values and 0xFF is the invalid one, so indices 0 to 254 make 255
    // usable nodes.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(list.AddToTail(Element(i)), i);
    EXPECT_EQ(Element::s_nLive, 255);
    CLogCapture log;
    // Fifteen rounds of four calls make 60 failed attempts, well past the ten warnings that are
    // expected below.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(list.AddToTail(Element(-1)), 0xFF);
        EXPECT_EQ(list.InsertBefore(list.Head(), Element(-2)), 0xFF);
        EXPECT_EQ(list.AddToHead(), 0xFF);
        EXPECT_EQ(list.Alloc(), 0xFF);
    }
    const std::vector<std::string> warnings = log.Messages(LS_WARNING);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), pszText), 10)
        << "warned at most ten times";
    // The temporaries passed to the failed calls are gone by now, so a higher count would mean
    // that an element was built without a node.
    EXPECT_EQ(Element::s_nLive, 255) << "no element was constructed for a missing node";
    EXPECT_EQ(list.Count(), 255);
    EXPECT_EQ(list[list.Tail()].m_nValue, 254);
    list.Remove(list.Head());
    EXPECT_EQ(list.AddToTail(Element(7)), 0) << "a freed node is used again";
}

TEST(CUtlLinkedList, SixteenBitListGrowsUpTo65535Nodes)
{
    CUtlLinkedList<int, uint16_t> list;
    // As with 8 bits, one value is reserved: indices run from 0 to 65534, and 0xFFFF reports
    // failure.
    for (int i = 0; i < 65535; ++i)
        ASSERT_EQ(list.AddToTail(i), i);
    EXPECT_EQ(list.NumAllocated(), 65535);
    EXPECT_EQ(list.AddToTail(1), 0xFFFF);
    EXPECT_EQ(list.Count(), 65535);
}
