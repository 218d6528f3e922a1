// Thread ids, the waiting paths of the fast mutex and the spinning reader-writer lock, events and
// simple threads over the standard thread library.

#include "kelm0/threadtools.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// Contended locks retry their try-lock with growing pauses, events pair a flag with a condition
// variable, and threads are heap objects whose handle ends with one join or one release. Thread
// ids are counted up from 1 at a thread's first request, which leaves 0 to mean "none yet".
std::atomic<ThreadId_t> g_nNextThreadId{1};
thread_local ThreadId_t t_nThreadId = 0;

// Spins a little, then yields, then sleeps: the waits here are short in practice.
void Backoff(int nAttempt)
{
    // Attempts 0 to 63 pause the processor, 64 to 255 yield, and from 256 on each one sleeps at
    // least 50 microseconds. There is no limit on attempts, so a lock that is never freed is
    // waited for without end.
    if (nAttempt < 64)
        ThreadPause();
    else if (nAttempt < 256)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}
} // namespace

ThreadId_t ThreadGetCurrentId()
{
    // Relaxed order is enough: the ids only have to differ, and no other data is published through
    // the counter.
    if (t_nThreadId == 0)
        t_nThreadId = g_nNextThreadId.fetch_add(1, std::memory_order_relaxed);
    return t_nThreadId;
}

void ThreadSleep(unsigned int nMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

void ThreadPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void CThreadFastMutex::LockSlow()
{
    for (int nAttempt = 0; !TryLock(); ++nAttempt)
        Backoff(nAttempt);
}

void CThreadSpinRWLock::SpinLockForWrite()
{
    for (int nAttempt = 0; !TryLockForWrite(); ++nAttempt)
        Backoff(nAttempt);
}

void CThreadSpinRWLock::SpinLockForRead()
{
    for (int nAttempt = 0; !TryLockForRead(); ++nAttempt)
        Backoff(nAttempt);
}

struct CThreadEvent::Impl
{
    explicit Impl(bool bManual) : bManualReset(bManual) {}
    std::mutex mutex;
    std::condition_variable cv;
    bool bSignalled = false;
    const bool bManualReset;
};

CThreadEvent::CThreadEvent(bool bManualReset) : m_pImpl(new Impl(bManualReset)) {}

CThreadEvent::~CThreadEvent()
{
    delete m_pImpl;
}

void CThreadEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        m_pImpl->bSignalled = true;
    }
    // With manual reset the flag stays up, so all waiters may pass; otherwise one waiter uses it
    // up and waking one is enough.
    if (m_pImpl->bManualReset)
        m_pImpl->cv.notify_all();
    else
        m_pImpl->cv.notify_one();
}

void CThreadEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->bSignalled = false;
}

// Only looks: an auto-reset event stays signalled afterwards.
bool CThreadEvent::Check() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->bSignalled;
}

bool CThreadEvent::Wait(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_pImpl->mutex);
    // Tested before sleeping and after each wake-up, so an earlier Set is not missed and a
    // spurious wake-up does not count. A negative timeout waits without limit, and zero just
    // polls.
    const auto signalled = [this] { return m_pImpl->bSignalled; };
    if (nTimeoutMs < 0)
        m_pImpl->cv.wait(lock, signalled);
    else if (!m_pImpl->cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), signalled))
        return false;
    // Cleared under the same lock that saw it, so one Set lets one waiter through. Two Sets before
    // a wait merge into one.
    if (!m_pImpl->bManualReset)
        m_pImpl->bSignalled = false;
    return true;
}

// The result lives apart from the handle, so a released (detached) thread can still store it.
struct ThreadObject_t
{
    std::thread thread;
    std::shared_ptr<unsigned> pResult = std::make_shared<unsigned>(0);
};

ThreadHandle_t CreateSimpleThread(ThreadFunc_t pfnThread, void* pParam)
{
    if (!pfnThread)
        return nullptr;
    ThreadObject_t* pObject = new ThreadObject_t;
    try {
        // The thread gets its own share of the result and does not touch pObject, which may be
        // deleted while it runs.
        std::shared_ptr<unsigned> pResult = pObject->pResult;
        pObject->thread =
            std::thread([pResult, pfnThread, pParam] { *pResult = pfnThread(pParam); });
    } catch (const std::system_error&) {
        delete pObject;
        return nullptr;
    }
    return pObject;
}

// Frees the handle, which must not be used again. A null handle gives 0, the same as a thread that
// returned 0.
unsigned JoinSimpleThread(ThreadHandle_t hThread)
{
    if (!hThread)
        return 0;
    if (hThread->thread.joinable())
        hThread->thread.join();
    const unsigned nResult = *hThread->pResult;
    delete hThread;
    return nResult;
}

void ReleaseThreadHandle(ThreadHandle_t hThread)
{
    if (!hThread)
        return;
    // Destroying a std::thread that is still joinable terminates the program, so it is moved out
    // of the handle and detached.
    std::thread thread = std::move(hThread->thread);
    delete hThread;
    if (thread.joinable())
        thread.detach();
}
