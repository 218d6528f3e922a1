// CMemPool and CClassMemoryPool: block sizes, the three grow modes, reuse through the free list,
// and the class pool's destruction of the objects still in use.

#include "corelib/mempool.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

TEST(CMemPool, BlocksArePointerSizedAndAligned)
{
    struct Case
    {
        int nSize;
        int nAlignment;
        int nBlockSize;
    };
    // The size is rounded up to a multiple of the alignment: 13 by 8 gives 16, 13 by 1 stays 13,
    // 24 by 16 gives 32, and 5 by 3 gives 8 because 3 first becomes 4. A request for 2 bytes grows
    // to the 8 of a pointer.
    const Case cases[] = {
        {2, 0, 8},                                         // room for the free-list pointer
        {13, 8, 16}, {13, 1, 13}, {24, 16, 32}, {5, 3, 8}, // alignment raised to 4
    };
    for (const Case& c : cases) {
        CMemPool pool(c.nSize, 4, MemPoolGrowMode::Slow, nullptr, c.nAlignment);
        EXPECT_EQ(pool.BlockSize(), c.nBlockSize) << c.nSize << " / " << c.nAlignment;
        // The alignment the pool should really honour: 0 and 1 ask for nothing, 3 counts as 4.
        const int nAlign = c.nAlignment > 1 ? (c.nAlignment == 3 ? 4 : c.nAlignment) : 1;
        // Six blocks from blobs of four, so the start of a second blob is checked for alignment
        // too.
        for (int i = 0; i < 6; ++i) {
            void* p = pool.Alloc();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(nAlign), 0u);
            memset(p, 0xAB, static_cast<size_t>(c.nSize)); // the whole requested size is usable
        }
    }
    CMemPool unnamed(8, 1);
    EXPECT_STREQ(unnamed.GetName(), "mempool.cpp");

    // An alignment beyond the 16-bit field is capped at 0x8000 rather than wrapping to 0.
    CMemPool wide(8, 2, MemPoolGrowMode::None, nullptr, 1 << 20);
    // The 8-byte block is rounded up to the capped alignment, so block size and alignment are
    // equal.
    EXPECT_EQ(wide.BlockSize(), 0x8000);
    void* p = wide.Alloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 0x8000u, 0u);
}

TEST(CMemPool, GrowModesSizeTheBlobs)
{
    // The single blob holds 32 blocks; the 33rd request gets null because this mode adds no second
    // blob.
    CMemPool none(16, 32, MemPoolGrowMode::None);
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(none.Alloc(), nullptr);
    EXPECT_EQ(none.Alloc(), nullptr);
    EXPECT_EQ(none.BlobCount(), 1);

    // Blob number n holds n times the first size. The fifth block opens a blob of 8, and the
    // thirteenth one of 12, for 24 in all.
    CMemPool fast(16, 4, MemPoolGrowMode::Fast);
    for (int i = 0; i < 5; ++i)
        fast.Alloc();
    EXPECT_EQ(fast.BlobCount(), 2);
    EXPECT_EQ(fast.BlockCapacity(), 4 + 8); // the second blob holds twice as many
    for (int i = 0; i < 8; ++i)
        fast.Alloc();
    EXPECT_EQ(fast.BlockCapacity(), 4 + 8 + 12);

    // Here the blobs stay at 4 blocks, so 13 blocks need four blobs and leave 3 blocks free.
    CMemPool slow(16, 4, MemPoolGrowMode::Slow);
    for (int i = 0; i < 13; ++i)
        slow.Alloc();
    EXPECT_EQ(slow.BlobCount(), 4);
    EXPECT_EQ(slow.BlockCapacity(), 16);
    EXPECT_EQ(slow.Count(), 13);
}

TEST(CMemPool, FreedBlocksAreReusedAndBlocksNeverOverlap)
{
    CMemPool pool(24, 8, MemPoolGrowMode::Fast);
    std::vector<char*> blocks;
    for (int i = 0; i < 40; ++i) {
        // Each block is filled with its own index, and the check waits until all 40 are written: a
        // block overlapping a later one would then hold the wrong number in its last byte, 23.
        blocks.push_back(static_cast<char*>(pool.Alloc()));
        memset(blocks.back(), i, 24);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(blocks[static_cast<size_t>(i)][23], static_cast<char>(i));
    EXPECT_EQ(pool.PeakCount(), 40);
    // The free list hands back the block freed last, so the next Alloc must return this same
    // address. Freeing null leaves the count at 39, and going back to 40 does not raise the peak.
    pool.Free(blocks[7]);
    pool.Free(nullptr);
    EXPECT_EQ(pool.Count(), 39);
    EXPECT_EQ(pool.Alloc(), blocks[7]);
    EXPECT_EQ(pool.PeakCount(), 40);

    pool.FreeAll();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.BlobCount(), 0);
    EXPECT_NE(pool.Alloc(), nullptr); // grows again from nothing
}

TEST(CMemPool, AllocSizedRefusesLargerSizesWithoutTouchingThePool)
{
    CMemPool pool(16, 2, MemPoolGrowMode::None);
    // Refused for its size, not for want of room: both blocks of the pool are still free.
    EXPECT_EQ(pool.AllocSized(17), nullptr);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_NE(pool.AllocSized(16), nullptr);
    EXPECT_EQ(pool.Count(), 1);
}

namespace {
// The leak hook is a plain function and can carry no state, so it leaves its results in these two
// counters. A test that uses it resets them first.
int s_nLeakReports = 0;
int s_nLeakedBlocks = 0;
void RecordLeak(const char* pszFormat, ...)
{
    ++s_nLeakReports;
    va_list args;
    va_start(args, pszFormat);
    // The type must match the "%d" of the message, which is compared below.
    s_nLeakedBlocks = va_arg(args, int);
    va_end(args);
    EXPECT_STREQ(pszFormat, "Memory leak: mempool blocks left in memory: %d\n");
}

int s_nLiveObjects = 0;
// Counts constructions against destructions, so s_nLiveObjects shows whether the class pool ran a
// destructor too often or too seldom.
struct Tracked
{
    explicit Tracked(int nValue) : m_nValue(nValue) { ++s_nLiveObjects; }
    ~Tracked() { --s_nLiveObjects; }
    int m_nValue;
    double m_flPad = 0;
};
} // namespace

TEST(CMemPool, PurgeReportsBlocksStillInUse)
{
    s_nLeakReports = 0;
    s_nLeakedBlocks = 0;
    // The hook belongs to the class and not to one pool, so it is taken off again at the end;
    // otherwise later tests would report into RecordLeak.
    CMemPool::SetLeakReportHook(&RecordLeak);
    {
        CMemPool pool(8, 4);
        pool.Alloc();
        pool.Alloc();
        pool.Purge();
        EXPECT_EQ(s_nLeakReports, 1);
        EXPECT_EQ(s_nLeakedBlocks, 2);
    } // the destructor's purge finds nothing in use
    EXPECT_EQ(s_nLeakReports, 1);
    CMemPool::SetLeakReportHook(nullptr);
}

TEST(CClassMemoryPool, ClearDestroysOnlyTheObjectsInUse)
{
    s_nLiveObjects = 0;
    {
        CClassMemoryPool<Tracked> pool(4, MemPoolGrowMode::Fast);
        std::vector<Tracked*> objects;
        // Eleven objects take blobs of 4 and 8, so one block is never handed out. With the two
        // freed below, Clear() must pass over three blocks that hold no object and destroy the
        // other nine.
        for (int i = 0; i < 11; ++i)
            objects.push_back(pool.Alloc(i));
        EXPECT_EQ(objects[10]->m_nValue, 10);
        pool.Free(objects[3]);
        pool.Free(objects[9]);
        EXPECT_EQ(s_nLiveObjects, 9);
        pool.Clear();
        EXPECT_EQ(s_nLiveObjects, 0);
        EXPECT_EQ(pool.Count(), 0);
        // Leaves one live object for the destructor to deal with.
        pool.Alloc(1);
    } // the destructor clears as well
    EXPECT_EQ(s_nLiveObjects, 0);
}
