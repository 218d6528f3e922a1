/*
 * Checks which element count CUtlGrowMemory picks when it grows and which memory it may replace.
 * Grow(n) asks for room for n elements on top of the allocated count, and the tests read the
 * outcome back through NumAllocated. The new count comes from doubling by default or from a step
 * given to the constructor, and the index type limits it. Memory handed in by the caller keeps its
 * size until ConvertToGrowableMemory copies it into a block that can grow.
 */
#include "corelib/utlgrowmemory.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {
template <size_t N> struct Bytes
{
    unsigned char data[N];
};

// Grows an empty memory by one element and returns the count it chose, so the element size N alone
// decides the result.
template <size_t N> int FirstGrowth()
{
    CUtlGrowMemory<Bytes<N>> memory;
    memory.Grow(1);
    return memory.NumAllocated();
}
} // namespace

TEST(CUtlGrowMemory, FirstAllocationHoldsAbout32BytesAndAtLeastOneElement)
{
    struct Case
    {
        size_t nElementSize;
        int nFirst;
        int nActual;
    };
    // The expected counts are 32 divided by the element size, rounded up: 12 bytes give 3 elements
    // (36 bytes), 20 bytes give 2, and sizes above 32 still give 1.
    const Case cases[] = {
        {1, 32, FirstGrowth<1>()},  {2, 16, FirstGrowth<2>()},   {4, 8, FirstGrowth<4>()},
        {8, 4, FirstGrowth<8>()},   {12, 3, FirstGrowth<12>()},  {16, 2, FirstGrowth<16>()},
        {20, 2, FirstGrowth<20>()}, {24, 2, FirstGrowth<24>()},  {56, 1, FirstGrowth<56>()},
        {72, 1, FirstGrowth<72>()}, {288, 1, FirstGrowth<288>()}};
    for (const Case& c : cases)
        EXPECT_EQ(c.nActual, c.nFirst) << "element size " << c.nElementSize;
}

TEST(CUtlGrowMemory, DoublesUntilTheNeedIsCovered)
{
    CUtlGrowMemory<int32_t> memory;
    memory.Grow(1);
    EXPECT_EQ(memory.NumAllocated(), 8);
    memory.Grow(1);
    EXPECT_EQ(memory.NumAllocated(), 16);
    memory.Grow(40); // needs 56: 16 -> 32 -> 64
    EXPECT_EQ(memory.NumAllocated(), 64);
}

TEST(CUtlGrowMemory, PositiveGrowSizeStepsToTheNextMultiple)
{
    CUtlGrowMemory<int32_t> memory(10);
    // The need of 11 rounds up to 20, the next multiple of 10; the later need of 21 rounds up to
    // 30.
    memory.Grow(11);
    EXPECT_EQ(memory.NumAllocated(), 20);
    memory.Grow(1);
    EXPECT_EQ(memory.NumAllocated(), 30);
}

TEST(CUtlGrowMemory, GrowthKeepsTheContents)
{
    CUtlGrowMemory<int32_t> memory;
    memory.Grow(8);
    for (int i = 0; i < 8; ++i)
        memory[i] = i * 3;
    memory.Grow(100);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(memory[i], i * 3);
}

TEST(CUtlGrowMemory, SixteenBitIndicesCapTheCountAtTheLargestAddressable)
{
    CUtlGrowMemory<int32_t, uint16_t> memory;
    memory.Grow(0x8000);
    EXPECT_EQ(memory.NumAllocated(), 0x8000);
    memory.Grow(1); // doubling would give 0x10000
    EXPECT_EQ(memory.NumAllocated(), 0xFFFF);
    memory.Grow(1); // the need itself no longer fits
    EXPECT_EQ(memory.NumAllocated(), 0xFFFF);

    CUtlGrowMemory<int32_t, uint16_t> stepped(40000);
    stepped.Grow(1);
    EXPECT_EQ(stepped.NumAllocated(), 40000);
    stepped.Grow(1); // 80000 does not fit: halfway towards 40001 gives 60000
    EXPECT_EQ(stepped.NumAllocated(), 60000);
}

TEST(CUtlGrowMemory, CallerMemoryIsNeverGrownNorFreed)
{
    int32_t buffer[4] = {1, 2, 3, 4};
    {
        CUtlGrowMemory<int32_t> memory(buffer, 4);
        EXPECT_TRUE(memory.IsExternallyAllocated());
        memory.Grow(10);
        memory.EnsureCapacity(10);
        EXPECT_EQ(memory.Base(), buffer);
        EXPECT_EQ(memory.NumAllocated(), 4);
        memory.Purge();
        EXPECT_EQ(memory.NumAllocated(), 0);
        memory.Grow(1);
        EXPECT_EQ(memory.NumAllocated(), 0) << "purged caller memory stays external";
    } // the destructor must not free the stack buffer
    EXPECT_EQ(buffer[3], 4);
}

TEST(CUtlGrowMemory, ConvertToGrowableMemoryCopiesTheCallerBlock)
{
    int32_t buffer[3] = {7, 8, 9};
    CUtlGrowMemory<int32_t> memory(buffer, 3);
    memory.ConvertToGrowableMemory(0);
    EXPECT_FALSE(memory.IsExternallyAllocated());
    EXPECT_NE(memory.Base(), buffer);
    ASSERT_EQ(memory.NumAllocated(), 3);
    EXPECT_EQ(memory[2], 9);
    // The need is now 4, and doubling the converted count of 3 covers it with 6.
    memory.Grow(1);
    EXPECT_EQ(memory.NumAllocated(), 6);
    EXPECT_EQ(memory[0], 7);
}
