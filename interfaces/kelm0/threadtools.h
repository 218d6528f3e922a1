// Thread primitives of the platform module: thread ids, interlocked operations, a recursive
// fast mutex, a spinning reader-writer lock, an event and simple threads. The fast paths are
// inline; the waiting paths live in the platform module.
#pragma once

#include "kelm0/dbg.h"

#include <atomic>
#include <cstdint>

using ThreadId_t = uint32_t;

// A small non-zero id of the calling thread, unique among live threads.
KELM0_API ThreadId_t ThreadGetCurrentId();
KELM0_API void ThreadSleep(unsigned int nMilliseconds);
KELM0_API void ThreadPause(); // a spin-wait hint

// Interlocked operations on naturally aligned values; each returns as its name says and orders
// like a sequentially consistent atomic.
inline int32_t ThreadInterlockedIncrement(volatile int32_t* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline int32_t ThreadInterlockedDecrement(volatile int32_t* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline int32_t ThreadInterlockedExchange(volatile int32_t* p, int32_t value)
{
    return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
inline int32_t ThreadInterlockedExchangeAdd(volatile int32_t* p, int32_t value)
{
    return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}
// Stores value when *p equals comperand; true when it did.
inline bool ThreadInterlockedAssignIf(volatile int32_t* p, int32_t value, int32_t comperand)
{
    return __atomic_compare_exchange_n(p, &comperand, value, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}
inline bool ThreadInterlockedAssignIf64(volatile int64_t* p, int64_t value, int64_t comperand)
{
    return __atomic_compare_exchange_n(p, &comperand, value, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}
inline bool ThreadInterlockedAssignPointerIf(void* volatile* p, void* value, void* comperand)
{
    return __atomic_compare_exchange_n(p, &comperand, value, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}

// Recursive mutex: {owner thread id; recursion depth}. TryLock and the uncontended Lock are one
// compare-and-swap; a contended Lock spins briefly, then sleeps in the platform module.
class KELM0_API CThreadFastMutex
{
  public:
    CThreadFastMutex() = default;
    CThreadFastMutex(const CThreadFastMutex&) = delete;
    CThreadFastMutex& operator=(const CThreadFastMutex&) = delete;

    bool TryLock()
    {
        const ThreadId_t self = ThreadGetCurrentId();
        uint32_t expected = 0;
        if (m_nOwnerID.compare_exchange_strong(expected, self, std::memory_order_acquire) ||
            expected == self) {
            ++m_nDepth;
            return true;
        }
        return false;
    }
    void Lock()
    {
        if (!TryLock())
            LockSlow();
    }
    // Must be called by the owner, once per Lock.
    void Unlock()
    {
        if (--m_nDepth == 0)
            m_nOwnerID.store(0, std::memory_order_release);
    }
    bool IsOwnedByCurrentThread() const
    {
        return m_nOwnerID.load(std::memory_order_relaxed) == ThreadGetCurrentId();
    }
    int GetDepth() const { return m_nDepth; }

  private:
    void LockSlow();

    std::atomic<uint32_t> m_nOwnerID{0};
    int m_nDepth = 0;
};

// Scoped lock for any class with Lock/Unlock.
template <class MUTEX> class CAutoLockT
{
  public:
    explicit CAutoLockT(MUTEX& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CAutoLockT() { m_Mutex.Unlock(); }
    CAutoLockT(const CAutoLockT&) = delete;
    CAutoLockT& operator=(const CAutoLockT&) = delete;

  private:
    MUTEX& m_Mutex;
};

// Reader-writer spin lock: {lock word: bit 16 = a writer holds it, bits 0..15 = readers; writer
// thread id}. Not recursive. The fast paths are one compare-and-swap; the Spin* functions wait.
class KELM0_API CThreadSpinRWLock
{
  public:
    static constexpr int32_t kWriterBit = 0x10000;

    CThreadSpinRWLock() = default;
    CThreadSpinRWLock(const CThreadSpinRWLock&) = delete;
    CThreadSpinRWLock& operator=(const CThreadSpinRWLock&) = delete;

    bool TryLockForWrite()
    {
        if (!ThreadInterlockedAssignIf(&m_nLockWord, kWriterBit, 0))
            return false;
        m_nWriterID = ThreadGetCurrentId();
        return true;
    }
    void LockForWrite()
    {
        if (!TryLockForWrite())
            SpinLockForWrite();
    }
    void UnlockWrite()
    {
        m_nWriterID = 0;
        __atomic_store_n(&m_nLockWord, 0, __ATOMIC_RELEASE);
    }
    bool TryLockForRead()
    {
        const int32_t word = __atomic_load_n(&m_nLockWord, __ATOMIC_RELAXED);
        return (word & kWriterBit) == 0 && ThreadInterlockedAssignIf(&m_nLockWord, word + 1, word);
    }
    void LockForRead()
    {
        if (!TryLockForRead())
            SpinLockForRead();
    }
    void UnlockRead() { ThreadInterlockedDecrement(&m_nLockWord); }

    // Waiting paths: spin, then yield, until the lock is taken.
    void SpinLockForWrite();
    void SpinLockForRead();

    int32_t GetLockWord() const { return __atomic_load_n(&m_nLockWord, __ATOMIC_RELAXED); }
    ThreadId_t GetWriterID() const { return m_nWriterID; }

  private:
    volatile int32_t m_nLockWord = 0;
    volatile ThreadId_t m_nWriterID = 0;
};

// Event: manual-reset or auto-reset. Wait returns true when set, false on time-out.
class KELM0_API CThreadEvent
{
  public:
    explicit CThreadEvent(bool bManualReset = false);
    ~CThreadEvent();
    CThreadEvent(const CThreadEvent&) = delete;
    CThreadEvent& operator=(const CThreadEvent&) = delete;

    void Set();
    void Reset();
    bool Check() const; // set, without waiting or resetting
    // nTimeoutMs < 0 waits forever.
    bool Wait(int nTimeoutMs = -1);

  private:
    struct Impl;
    Impl* m_pImpl;
};

// Simple threads: run pfn(pParam) on a new joinable thread. Null on failure.
using ThreadFunc_t = unsigned (*)(void* pParam);
using ThreadHandle_t = struct ThreadObject_t*;
KELM0_API ThreadHandle_t CreateSimpleThread(ThreadFunc_t pfnThread, void* pParam);
// Waits for the thread's end and frees its handle; gives its return value.
KELM0_API unsigned JoinSimpleThread(ThreadHandle_t hThread);
// Lets the thread run on; its handle is freed when it ends.
KELM0_API void ReleaseThreadHandle(ThreadHandle_t hThread);
