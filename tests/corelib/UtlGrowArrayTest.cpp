/*
 * Checks a growable array by comparing its contents, count, allocated size and base address after
 * each kind of change. Plain integers serve for order and growth, while an element type that
 * counts its live objects shows whether construction and destruction balance. Some tests give the
 * array a caller's block, which it uses in place but may neither grow nor free. The later tests
 * cover what is easily broken by a change: inserting an element of the array itself, swapping
 * owned memory with a caller's block, and refusing an insert that does not fit.
 */
#include "corelib/utlgrowarray.h"

#include "testsupport/FatalError.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Counts live objects so that construction and destruction can be checked.
struct Tracked
{
    // Goes up in each constructor, the copy constructor included, and down in the destructor.
    // There is no move constructor, so a move counts as a copy. Tests that read it start by
    // setting it to 0.
    static int s_nLive;
    int m_nValue;
    // The value -1 marks an element that the array constructed by default.
    Tracked() : m_nValue(-1) { ++s_nLive; }
    explicit Tracked(int nValue) : m_nValue(nValue) { ++s_nLive; }
    Tracked(const Tracked& other) : m_nValue(other.m_nValue) { ++s_nLive; }
    ~Tracked() { --s_nLive; }
    bool operator==(const Tracked& other) const { return m_nValue == other.m_nValue; }
};
int Tracked::s_nLive = 0;

std::vector<int> Values(const CUtlGrowArray<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}
} // namespace

TEST(CUtlGrowArray, StartsEmptyWithoutMemory)
{
    CUtlGrowArray<int> array;
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.NumAllocated(), 0);
    EXPECT_EQ(array.Base(), nullptr);
    EXPECT_EQ(array.IndexOf(5), -1);
}

TEST(CUtlGrowArray, InsertsBeforeTheIndexAndAppendsAtTheCount)
{
    CUtlGrowArray<int> array;
    EXPECT_EQ(array.InsertAt(0, 3), 0);
    EXPECT_EQ(array.InsertAt(1, 5), 1); // at the count: append
    EXPECT_EQ(array.InsertAt(1, 4), 1);
    EXPECT_EQ(array.InsertAt(0, 1), 0);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(array.IndexOf(4), 2);
    // Inserting no elements returns the index and changes nothing.
    EXPECT_EQ(array.InsertManyAt(2, 0), 2);
    EXPECT_EQ(array.Count(), 4);
    // Opens two slots at 1 and shifts 3, 4 and 5 up by two. Both slots are given values before the
    // contents are compared.
    array.InsertManyAt(1, 2);
    array[1] = 10;
    array[2] = 11;
    EXPECT_EQ(Values(array), (std::vector<int>{1, 10, 11, 3, 4, 5}));
}

TEST(CUtlGrowArray, GrowsByDoublingFromTheFirstAllocation)
{
    CUtlGrowArray<int32_t> array;
    array.AddToTail(1);
    // The first allocation has room for 8 elements of 4 bytes. The eighth element still fits, and
    // the ninth doubles the room to 16.
    EXPECT_EQ(array.NumAllocated(), 8);
    for (int i = 2; i <= 8; ++i)
        array.AddToTail(i);
    EXPECT_EQ(array.NumAllocated(), 8);
    array.AddToTail(9);
    EXPECT_EQ(array.NumAllocated(), 16);
    EXPECT_EQ(array[8], 9);
}

TEST(CUtlGrowArray, RemovalShiftsTheTailAndFindsTheFirstMatch)
{
    CUtlGrowArray<int> array;
    for (int v : {1, 2, 3, 2, 4})
        array.AddToTail(v);
    array.Remove(0);
    EXPECT_EQ(Values(array), (std::vector<int>{2, 3, 2, 4}));
    // Only the first of the two 2s goes; the later one stays behind the 3.
    EXPECT_TRUE(array.FindAndRemove(2));
    EXPECT_EQ(Values(array), (std::vector<int>{3, 2, 4}));
    EXPECT_FALSE(array.FindAndRemove(7));
    array.Remove(array.Count() - 1);
    EXPECT_EQ(Values(array), (std::vector<int>{3, 2}));
}

TEST(CUtlGrowArray, RemoveAllKeepsTheMemoryForReuse)
{
    CUtlGrowArray<int> array;
    for (int i = 0; i < 20; ++i)
        array.AddToTail(i);
    const int* pBase = array.Base();
    const int nAllocated = array.NumAllocated();
    // Sets the count to 0 but keeps the block, so adding 20 elements again needs no allocation and
    // the address is the same.
    array.RemoveAll();
    EXPECT_EQ(array.Count(), 0);
    for (int i = 0; i < 20; ++i)
        array.AddToTail(i);
    EXPECT_EQ(array.Base(), pBase);
    EXPECT_EQ(array.NumAllocated(), nAllocated);
    array.FreeAll();
    EXPECT_EQ(array.NumAllocated(), 0);
    EXPECT_EQ(array.Base(), nullptr);
}

TEST(CUtlGrowArray, ConstructsAndDestroysEveryElementOnce)
{
    Tracked::s_nLive = 0;
    {
        CUtlGrowArray<Tracked> array;
        for (int i = 0; i < 10; ++i)
            array.AddToTail(Tracked(i));
        array.InsertAt(3);
        EXPECT_EQ(array[3].m_nValue, -1);
        // Ten added elements and the default one. The temporaries passed to AddToTail are already
        // gone, so a higher number would mean a leaked copy.
        EXPECT_EQ(Tracked::s_nLive, 11);
        array.Remove(3);
        EXPECT_TRUE(array.FindAndRemove(Tracked(5)));
        // 11 less the element at 3 and the one with value 5 gives 9.
        EXPECT_EQ(Tracked::s_nLive, 9);
        CUtlGrowArray<Tracked> copy(array);
        // The copy constructs 9 elements of its own, so 18 are alive.
        EXPECT_EQ(Tracked::s_nLive, 18);
        EXPECT_EQ(copy[4].m_nValue, 4);
        // The block is kept, but the elements in it must be destroyed now; the 9 left belong to
        // the copy.
        array.RemoveAll();
        EXPECT_EQ(Tracked::s_nLive, 9);
    }
    EXPECT_EQ(Tracked::s_nLive, 0);
}

TEST(CUtlGrowArray, InsertingAnOwnElementSurvivesTheGrowth)
{
    CUtlGrowArray<Tracked> array;
    for (int i = 0; i < 8; ++i) // 8 fills the first allocation of 4-byte elements
        array.AddToTail(Tracked(i));
    ASSERT_EQ(array.NumAllocated(), array.Count());
    array.AddToTail(array[2]); // the block moves while the value is being inserted
    // Here there is room, and the danger is the shift: the argument refers to index 8, which holds
    // 7 once the elements have moved up by one. The value must be taken before that for a 2 to
    // arrive at the front.
    array.InsertAt(0, array[array.Count() - 1]);
    EXPECT_EQ(array[0].m_nValue, 2);
    EXPECT_EQ(array[array.Count() - 1].m_nValue, 2);
}

TEST(CUtlGrowArray, CallerMemoryIsUsedInPlaceAndLeftWithItsOwner)
{
    int32_t buffer[5] = {0, 0, 0, 0, 0x5A5A5A5A};
    CUtlGrowArray<int32_t> array(buffer, 4);
    for (int i = 1; i <= 4; ++i)
        array.AddToTail(i * 10);
    EXPECT_EQ(array.Base(), buffer);
    EXPECT_EQ(buffer[3], 40);
    // Lets go of the caller's block without freeing it, so the array has no room left while the
    // buffer keeps its values.
    array.FreeAll();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.NumAllocated(), 0);
    EXPECT_EQ(buffer[0], 10) << "FreeAll leaves caller memory untouched";
}

TEST(CUtlGrowArray, SwapExchangesElementsAndMemoryWithoutMovingThem)
{
    int32_t buffer[3] = {};
    CUtlGrowArray<int32_t> owned, caller(buffer, 3);
    for (int i = 1; i <= 5; ++i)
        owned.AddToTail(i);
    caller.AddToTail(7);
    const int32_t* pOwned = owned.Base();
    // The ownership of each block has to change sides together with its address. Otherwise the
    // array that now holds the caller's buffer could try to free it.
    owned.Swap(caller);
    EXPECT_EQ(owned.Base(), buffer);
    EXPECT_EQ(caller.Base(), pOwned);
    EXPECT_EQ(std::vector<int>(owned.begin(), owned.end()), (std::vector<int>{7}));
    EXPECT_EQ(std::vector<int>(caller.begin(), caller.end()), (std::vector<int>{1, 2, 3, 4, 5}));
    // Each goes on with the other's memory: the owned block grows, the caller's stays put.
    for (int i = 6; i <= 40; ++i)
        caller.AddToTail(i);
    EXPECT_EQ(caller.Count(), 40);
    // The 8 and 9 go into the caller's buffer behind the 7 and fill its three places, so the
    // allocated size stays 3.
    owned.AddToTail(8);
    owned.AddToTail(9);
    EXPECT_EQ(buffer[2], 9);
    EXPECT_EQ(owned.NumAllocated(), 3);
}

TEST(CUtlGrowArray, InsertingIntoFullCallerMemoryIsFatal)
{
    // The array is told of four elements. The fifth is a guard that shows a write past the block.
    int32_t buffer[5] = {0, 0, 0, 0, 0x5A5A5A5A};
    CUtlGrowArray<int32_t> array(buffer, 4);
    for (int i = 0; i < 4; ++i)
        array.AddToTail(i);
    EXPECT_FATAL(array.AddToTail(99), "CUtlGrowArray");
    EXPECT_FATAL(array.InsertAt(0, 98), "caller memory");
    EXPECT_FATAL(array.InsertManyAt(2, 3), "CUtlGrowArray");
    EXPECT_EQ(buffer[4], 0x5A5A5A5A) << "nothing was written past the block";
    // The refusal has to come before any element is shifted or counted, so the array is unchanged
    // after three failed inserts.
    EXPECT_EQ(array.Count(), 4);
    EXPECT_EQ(buffer[0], 0);

    // A count past the int range is refused the same way, not wrapped.
    CUtlGrowArray<int32_t> owned;
    owned.AddToTail(1);
    // The sum 1 + INT_MAX does not fit in an int, so the check cannot rely on adding first and
    // comparing afterwards.
    EXPECT_FATAL(owned.InsertManyAt(1, INT_MAX), "CUtlGrowArray");
    EXPECT_EQ(owned.Count(), 1);
}
