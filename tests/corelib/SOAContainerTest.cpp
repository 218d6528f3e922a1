// CSOAContainer: plane layout, constant attributes, fills and copies on the calling thread and
// on the pool (the results must not differ), refusal of mismatched copies and fills, and the
// job classes the parallel paths run on.

#include "corelib/soacontainer.h"

#include "corelib/jobs.h"
#include "testsupport/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {
// A container of attribute 0 (float, full), 1 (float, constant) and 2 (12 bytes, full).
void DefineAndAllocate(CSOAContainer& soa, int nColumns, int nRows, int nSlices)
{
    soa.SetAttributeType(0, SOA_ATTR_FLOAT, true);
    soa.SetAttributeType(1, SOA_ATTR_FLOAT, false);
    soa.SetAttributeType(2, SOA_ATTR_FLOAT3, true);
    soa.AllocatePlanes(nColumns, nRows, nSlices);
}

// Writes a value unique to each position into attribute 0.
void FillPattern(CSOAContainer& soa)
{
    // The value is unique while x stays below 1000 and y below 100, and a float holds it exactly:
    // the last element of a 37 x 100 x 3 container gets 36 + 99000 + 200000 = 299036.
    for (int z = 0; z < soa.NumSlices(); ++z)
        for (int y = 0; y < soa.NumRows(); ++y)
            for (int x = 0; x < soa.NumCols(); ++x)
                soa.Element<float>(0, x, y, z) = static_cast<float>(x + 1000 * y + 100000 * z);
}
} // namespace

TEST(CSOAContainer, PlanesAreAlignedAndRowsPadded)
{
    CSOAContainer soa;
    DefineAndAllocate(soa, 5, 3, 2);
    // Five columns are padded to 8, so a row of 4-byte floats takes 8 * 4 = 32 bytes and a slice
    // of 3 rows takes 96. Attribute 2 has 12-byte elements, which makes its row 8 * 12 = 96 bytes.
    EXPECT_EQ(soa.NumPaddedCols(), 8);
    EXPECT_EQ(soa.RowStride(0), 32);
    EXPECT_EQ(soa.SliceStride(0), 96);
    EXPECT_EQ(soa.RowStride(2), 96);
    EXPECT_EQ(soa.PlaneSize(1), 16u); // a constant occupies 4 elements
    for (int i : {0, 1, 2})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(soa.ElementPointer(i)) % 16, 0u) << i;
    // Asking about an attribute that was never defined is allowed and gives the undefined type and
    // a size of zero.
    EXPECT_EQ(soa.GetAttributeType(5), SOA_ATTR_UNDEFINED);
    EXPECT_EQ(soa.PlaneSize(5), 0u);
}

TEST(CSOAContainer, ConstantAttributeReadsTheSameEverywhere)
{
    CSOAContainer soa;
    DefineAndAllocate(soa, 20, 20, 2);
    EXPECT_EQ(soa.Element<float>(1, 7, 9, 1), 0.0f); // cleared at allocation
    soa.FillAttribute(1, 2.5f);
    // Opposite corners resolve to one address, so a single fill changes the value read at every
    // position.
    EXPECT_EQ(soa.ElementPointer(1, 0, 0, 0), soa.ElementPointer(1, 19, 19, 1));
    EXPECT_EQ(soa.Element<float>(1, 19, 19, 1), 2.5f);
}

TEST(CSOAContainer, ParallelOnlyAbove256ElementsPerSlice)
{
    struct Case
    {
        int nColumns, nRows;
        bool bParallel;
    };
    // The limit is strict and applies to columns times rows, whatever the shape: 16 x 16 and 256 x
    // 1 are both exactly 256 and stay on the calling thread, while 17 x 16 = 272 and 1 x 257 = 257
    // go parallel.
    const Case cases[] = {{16, 16, false}, {17, 16, true}, {256, 1, false}, {1, 257, true}};
    for (const Case& c : cases) {
        CSOAContainer soa;
        DefineAndAllocate(soa, c.nColumns, c.nRows, 1);
        EXPECT_EQ(soa.IsParallel(), c.bParallel) << c.nColumns << " x " << c.nRows;
    }
    // These values fit a whole-number division by 32 with a minimum of one: 100 gives 3, 64 gives
    // 2, and 20 would give 0 but is raised to 1.
    EXPECT_EQ(CSOAContainer::RowsPerJob(100), 3);
    EXPECT_EQ(CSOAContainer::RowsPerJob(20), 1);
    EXPECT_EQ(CSOAContainer::RowsPerJob(64), 2);
}

TEST(CSOAContainer, FillAndCopyGiveTheSameResultOnAndOffThePool)
{
    struct Case
    {
        int nColumns, nRows, nSlices;
    };
    // The first case sits at the 256-element limit and the other three pass it. 37 columns need
    // padding, and 100 rows at 3 rows per job leave one row over for a short last job.
    const Case cases[] = {{16, 16, 1}, {17, 16, 1}, {37, 100, 3}, {300, 20, 2}};
    for (const Case& c : cases) {
        CSOAContainer source, dest;
        DefineAndAllocate(source, c.nColumns, c.nRows, c.nSlices);
        DefineAndAllocate(dest, c.nColumns, c.nRows, c.nSlices);
        FillPattern(source);
        source.FillAttribute(1, 7.0f);
        dest.CopyAttribute(&source, 0);
        dest.CopyAttribute(&source, 1);
        // The expected value is worked out from FillPattern's formula and not read from the
        // source, so the fill is checked along with the copy. One flag for the whole container
        // keeps a failure to a single message.
        bool bSame = true;
        for (int z = 0; z < c.nSlices; ++z)
            for (int y = 0; y < c.nRows; ++y)
                for (int x = 0; x < c.nColumns; ++x)
                    bSame = bSame && dest.Element<float>(0, x, y, z) ==
                                         static_cast<float>(x + 1000 * y + 100000 * z);
        EXPECT_TRUE(bSame) << c.nColumns << " x " << c.nRows << " x " << c.nSlices;
        EXPECT_EQ(dest.Element<float>(1, 3, 3, 0), 7.0f);

        // An integer fill stores its bit pattern in the float attribute. The plane is therefore
        // read back as 32-bit integers, which compares bits and not float values.
        dest.FillAttribute(0, 0xDEADBEEFu);
        size_t nWrong = 0;
        const uint32_t* pPlane = static_cast<const uint32_t*>(dest.ElementPointer(0));
        const size_t nElements = dest.PlaneSize(0) / 4; // padding included
        for (size_t i = 0; i < nElements; ++i)
            nWrong += pPlane[i] != 0xDEADBEEFu;
        EXPECT_EQ(nWrong, 0u) << c.nColumns << " x " << c.nRows << " x " << c.nSlices;
    }
}

TEST(CSOAContainer, MismatchedCopiesAndFillsAreRefused)
{
    CSOAContainer small, large, other;
    DefineAndAllocate(small, 8, 8, 1);
    DefineAndAllocate(large, 40, 40, 1);
    DefineAndAllocate(other, 40, 40, 1);
    FillPattern(large);
    // The last element of a 40 x 40 plane serves as the witness: a stray copy of large's attribute
    // 0 would turn it into 39 + 39000 = 39039.
    const float flBefore = other.Element<float>(0, 39, 39);
    // The capture has to exist before the refused calls, since their messages are looked up in it
    // afterwards.
    CLogCapture log;
    other.CopyAttribute(&small, 0);    // smaller source: would read past its plane
    // The second argument is the destination attribute and the third is the source attribute.
    other.CopyAttribute(&large, 2, 0); // 4-byte elements into a 12-byte attribute
    other.CopyAttribute(&large, 0, 1); // constant source into a full plane
    other.FillAttribute(2, 1u);        // 12-byte elements
    EXPECT_EQ(other.Element<float>(0, 39, 39), flBefore);
    EXPECT_TRUE(log.Contains("CSOAContainer::CopyAttribute - attribute 0 does not match"));
    EXPECT_TRUE(log.Contains("CSOAContainer::FillAttribute - attribute 2"));

    // A source index of -1 stands for the same index as the destination. This copy succeeds
    // between the same two containers, so the refusals above came from the attributes chosen.
    other.CopyAttribute(&large, 0, -1); // same shape and kind: copies
    EXPECT_EQ(other.Element<float>(0, 39, 39), large.Element<float>(0, 39, 39));
}

TEST(CSOAContainer, RedefiningAnAttributeAfterAllocationIsRefused)
{
    CSOAContainer soa;
    soa.SetAttributeType(3, SOA_ATTR_FLOAT, true);
    soa.AllocatePlanes(4, 4, 1);
    CLogCapture log;
    // The refused call must leave the first definition in force, because the plane was already
    // allocated for 4-byte elements.
    soa.SetAttributeType(3, SOA_ATTR_FLOAT3, true);
    EXPECT_EQ(soa.GetAttributeType(3), SOA_ATTR_FLOAT);
    EXPECT_TRUE(log.Contains("CSOAContainer::SetAttributeType - ERROR, trying to change type of "
                             "previously-defined attribute 3!\n"));

    soa.SetAttributeType(4, SOA_ATTR_INT32, true); // new after allocation: memory of its own
    soa.FillAttribute(4, 9u);
    EXPECT_EQ(soa.Element<uint32_t>(4, 3, 3), 9u);
    // A constant attribute added late also starts out cleared.
    soa.SetAttributeType(5, SOA_ATTR_FLOAT, false);
    EXPECT_EQ(soa.Element<float>(5, 2, 2), 0.0f);

    // Reset drops the definitions as well as the memory, so attribute types must be set again
    // before the next allocation.
    soa.Reset();
    EXPECT_EQ(soa.GetAttributeType(3), SOA_ATTR_UNDEFINED);
    EXPECT_FALSE(soa.IsAllocated());
}

namespace {
// Collects what a parallel run did. The counters are atomic because several pool threads may raise
// them at once; the mutex guards only the set of thread ids.
struct ItemCounter
{
    // Atomics can be neither copied nor moved, so the vector is built at its full size and cannot
    // grow. Item numbers must stay within 0 to 999.
    std::vector<std::atomic<int>> m_Hits = std::vector<std::atomic<int>>(1000);
    std::atomic<int> m_nBegins{0};
    std::atomic<int> m_nEnds{0};
    std::mutex m_Mutex;
    std::set<std::thread::id> m_Threads;
};
void CountItem(ItemCounter* pCounter, int nItem)
{
    ++pCounter->m_Hits[static_cast<size_t>(nItem)];
    std::lock_guard<std::mutex> lock(pCounter->m_Mutex);
    pCounter->m_Threads.insert(std::this_thread::get_id());
}
void CountBegin(ItemCounter* pCounter)
{
    ++pCounter->m_nBegins;
}
void CountEnd(ItemCounter* pCounter)
{
    ++pCounter->m_nEnds;
}

// Record may be called from several threads, so the lock protects the push_back. The tests read
// m_Calls without the lock, which is sound only once all calls have finished.
struct Recorder
{
    std::mutex m_Mutex;
    std::vector<int> m_Calls;
    void Record(int nValue)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(nValue);
    }
};
} // namespace

TEST(CParallelProcessor, EveryItemRunsExactlyOnce)
{
    ItemCounter counter;
    CParallelProcessor<ItemCounter> processor(&counter, &CountItem, &CountBegin, &CountEnd);
    // Starting at 10 with a count of 900 covers items 10 to 909. The slots on both sides must stay
    // at zero, which would reveal an item run outside the range.
    processor.Run(10, 900, 7);
    int nWrong = 0;
    for (int i = 0; i < 1000; ++i)
        nWrong += counter.m_Hits[static_cast<size_t>(i)] != (i >= 10 && i < 910 ? 1 : 0);
    EXPECT_EQ(nWrong, 0);
    // How many threads take part is not fixed, so the test asks only that begin and end calls pair
    // up and that there was at least one.
    EXPECT_EQ(counter.m_nBegins.load(), counter.m_nEnds.load());
    EXPECT_GE(counter.m_nBegins.load(), 1);

    ItemCounter none;
    // The end function may be left out, and a run of zero items does not even call the begin
    // function.
    CParallelProcessor<ItemCounter> empty(&none, &CountItem, &CountBegin);
    empty.Run(0, 0);
    EXPECT_EQ(none.m_nBegins.load(), 0);
}

TEST(CCallQueueT, RunAllCallsEachFunctorOnce)
{
    for (bool bPool : {false, true}) {
        Recorder recorder;
        CCallQueueT queue;
        for (int i = 0; i < 50; ++i)
            queue.Add(CreateMemberFunctor(&recorder, &Recorder::Record, i));
        EXPECT_EQ(queue.Count(), 50);
        if (bPool)
            queue.RunAll(g_pThreadPool);
        else
            queue.RunInOrder();
        EXPECT_EQ(queue.Count(), 0);
        std::vector<int> calls = recorder.m_Calls;
        if (!bPool) {
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(calls[static_cast<size_t>(i)], i); // in order on one thread
        }
        // Pool threads may record in any order. After sorting, 50 entries reading 0 to 49 prove
        // that no call was lost or repeated.
        std::sort(calls.begin(), calls.end());
        ASSERT_EQ(calls.size(), 50u);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(calls[static_cast<size_t>(i)], i);
        queue.FreeNodes();
    }

    Recorder atOnce;
    // A queue built with true runs the functor inside Add, so the call is already recorded and
    // nothing is left to count.
    CCallQueueT immediate(true);
    immediate.Add(CreateMemberFunctor(&atOnce, &Recorder::Record, 3));
    EXPECT_EQ(atOnce.m_Calls.size(), 1u);
    EXPECT_EQ(immediate.Count(), 0);
}

TEST(IThreadPool, ExecuteHereRunsAJobOnlyOnce)
{
    Recorder recorder;
    std::vector<CThreadPoolJob*> jobs;
    for (int i = 0; i < 20; ++i) {
        CFunctor* pFunctor = CreateMemberFunctor(&recorder, &Recorder::Record, i);
        jobs.push_back(g_pThreadPool->QueueFunctorJob(pFunctor));
        // The test gives up its reference straight after queuing although the functor may not have
        // run yet, so the job has to keep one of its own.
        pFunctor->Release();
    }
    for (CThreadPoolJob* pJob : jobs) {
        // A pool thread may have run the job already. ExecuteHere reports JOB_OK in either case,
        // and the job is finished when it returns; the total of 20 calls below shows that none ran
        // twice.
        EXPECT_EQ(pJob->ExecuteHere(), JOB_OK);
        EXPECT_TRUE(pJob->IsFinished());
        pJob->Release();
    }
    EXPECT_EQ(recorder.m_Calls.size(), 20u);
    EXPECT_GE(g_pThreadPool->ThreadCount(), 1);
    // A null functor yields no job, so there is nothing to release.
    EXPECT_EQ(g_pThreadPool->QueueFunctorJob(nullptr), nullptr);
}
