/*
 * Exercises locks, an event, simple threads, thread ids and interlocked operations, each test
 * building its own objects so that no state passes between them. Exclusion is checked with a
 * helper thread that is joined at once, then by four threads contending for a plain int whose
 * exact final value shows whether an update was lost. Worker threads only store what they saw; the
 * expectations run on the test's own thread after a join or a successful wait.
 */
#include "kelm0/threadtools.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(ThreadFastMutex, IsRecursiveAndExcludesOtherThreads)
{
    CThreadFastMutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_EQ(mutex.GetDepth(), 2);
    EXPECT_TRUE(mutex.IsOwnedByCurrentThread());
    bool bOtherGotIt = true;
    // The owner may lock again, so only a second thread can show exclusion. The join makes the
    // plain bool readable without a race.
    std::thread([&] { bOtherGotIt = mutex.TryLock(); }).join();
    EXPECT_FALSE(bOtherGotIt);
    // Both locks need their own unlock: after one the depth is still 1 and the next TryLock would
    // fail.
    mutex.Unlock();
    mutex.Unlock();
    std::thread([&] {
        bOtherGotIt = mutex.TryLock();
        if (bOtherGotIt)
            mutex.Unlock();
    }).join();
    EXPECT_TRUE(bOtherGotIt);
}

TEST(ThreadFastMutex, SerialisesCounters)
{
    CThreadFastMutex mutex;
    int nCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CAutoLockT<CThreadFastMutex> lock(mutex);
                ++nCounter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nCounter, 80000);
}

TEST(ThreadSpinRWLock, ReadersShareWritersExclude)
{
    CThreadSpinRWLock lock;
    lock.LockForRead();
    lock.LockForRead();
    EXPECT_EQ(lock.GetLockWord(), 2);
    // Refused although both read locks belong to this very thread: a reader cannot turn into the
    // writer.
    EXPECT_FALSE(lock.TryLockForWrite());
    lock.UnlockRead();
    lock.UnlockRead();
    lock.LockForWrite();
    EXPECT_EQ(lock.GetLockWord(), CThreadSpinRWLock::kWriterBit);
    EXPECT_EQ(lock.GetWriterID(), ThreadGetCurrentId());
    // Unlike the mutex above, the lock does not let its own writer in again, even to read.
    EXPECT_FALSE(lock.TryLockForRead());
    lock.UnlockWrite();
    EXPECT_EQ(lock.GetLockWord(), 0);

    int nValue = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                // Among 5000 consecutive values of i + t exactly 1250 divide by 4, so four threads
                // make 5000 increments.
                if ((i + t) % 4 == 0) {
                    lock.LockForWrite();
                    ++nValue;
                    lock.UnlockWrite();
                } else {
                    lock.LockForRead();
                    // The volatile copy keeps the compiler from dropping the read.
                    volatile int nSeen = nValue;
                    (void)nSeen;
                    lock.UnlockRead();
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nValue, 5000);
    EXPECT_EQ(lock.GetLockWord(), 0);
}

TEST(ThreadEvent, AutoResetWakesOnceManualStaysSet)
{
    CThreadEvent autoEvent(false);
    EXPECT_FALSE(autoEvent.Wait(0));
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.Wait(0));

    CThreadEvent manualEvent(true);
    std::thread setter([&] {
        // Gives the wait time to begin first, but either order passes because a manual event stays
        // set.
        ThreadSleep(5);
        manualEvent.Set();
    });
    EXPECT_TRUE(manualEvent.Wait(5000));
    EXPECT_TRUE(manualEvent.Check());
    setter.join();
    manualEvent.Reset();
    EXPECT_FALSE(manualEvent.Check());
}

TEST(SimpleThread, RunsJoinsAndReturnsItsValue)
{
    int nParam = 20;
    ThreadHandle_t hThread = CreateSimpleThread(
        [](void* pParam) -> unsigned {
            return static_cast<unsigned>(*static_cast<int*>(pParam) + 1);
        },
        &nParam);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(JoinSimpleThread(hThread), 21u);

    CThreadEvent done(true);
    hThread = CreateSimpleThread(
        [](void* pParam) -> unsigned {
            static_cast<CThreadEvent*>(pParam)->Set();
            return 0;
        },
        &done);
    // Nobody joins this thread, so the event is the only proof that it ran.
    ReleaseThreadHandle(hThread);
    EXPECT_TRUE(done.Wait(5000));
}

TEST(ThreadIds, AreDistinctAndStable)
{
    const ThreadId_t self = ThreadGetCurrentId();
    EXPECT_NE(self, 0u);
    EXPECT_EQ(ThreadGetCurrentId(), self);
    ThreadId_t other = 0;
    std::thread([&] { other = ThreadGetCurrentId(); }).join();
    EXPECT_NE(other, self);
    EXPECT_NE(other, 0u);
}

TEST(Interlocked, OperationsReturnAsNamed)
{
    volatile int32_t n = 5;
    // Increment and decrement return the new value, the two exchanges the old one: n goes 5, 6, 5,
    // 9, 11.
    EXPECT_EQ(ThreadInterlockedIncrement(&n), 6);
    EXPECT_EQ(ThreadInterlockedDecrement(&n), 5);
    EXPECT_EQ(ThreadInterlockedExchange(&n, 9), 5);
    EXPECT_EQ(ThreadInterlockedExchangeAdd(&n, 2), 9);
    // The comparand comes last: n is 11, so 10 changes nothing and 11 stores 0.
    EXPECT_FALSE(ThreadInterlockedAssignIf(&n, 0, 10));
    EXPECT_TRUE(ThreadInterlockedAssignIf(&n, 0, 11));
    EXPECT_EQ(n, 0);
    volatile int64_t n64 = 1;
    EXPECT_TRUE(ThreadInterlockedAssignIf64(&n64, int64_t(1) << 40, 1));
    EXPECT_EQ(n64, int64_t(1) << 40);
}
