// The utility module's thread pool (g_pThreadPool) and the job types it runs: reference-counted
// functors and pool jobs. A job holds one reference to its functor and runs it at most once,
// either on a pool thread or on the thread that calls ExecuteHere, whichever comes first; the
// other one waits on the job's mutex and finds it done. Everything here is thread-safe.
#pragma once

#include "kelm0/threadtools.h"

#include <cstdint>

// A reference-counted callable; created with one reference. The last Release deletes it through
// its own (virtual) destructor, so it is freed by the module that made it.
class CFunctor
{
  public:
    CFunctor() = default;
    CFunctor(const CFunctor&) = delete;
    CFunctor& operator=(const CFunctor&) = delete;

    virtual int AddRef() { return ThreadInterlockedIncrement(&m_nRefCount); }
    virtual int Release()
    {
        const int nLeft = ThreadInterlockedDecrement(&m_nRefCount);
        if (nLeft == 0 && OnFinalRelease())
            delete this;
        return nLeft;
    }
    virtual ~CFunctor() = default;
    virtual void operator()() = 0;

  protected:
    // Asked at the last Release whether the object is to be deleted.
    virtual bool OnFinalRelease() { return true; }

  private:
    volatile int32_t m_nRefCount = 1;
};

enum JobStatus_t : int {
    JOB_OK = 0,
    JOB_STATUS_PENDING = -1, // queued, not started
    JOB_STATUS_INPROGRESS = -2,
    JOB_STATUS_ABORTED = -3,
};

// A queued functor. Created with one reference for its creator; the pool holds its own while
// the job waits in the queue.
class CThreadPoolJob
{
  public:
    explicit CThreadPoolJob(CFunctor* pFunctor) : m_pFunctor(pFunctor), m_CompleteEvent(true)
    {
        if (m_pFunctor)
            m_pFunctor->AddRef();
    }
    CThreadPoolJob(const CThreadPoolJob&) = delete;
    CThreadPoolJob& operator=(const CThreadPoolJob&) = delete;

    virtual int AddRef() { return ThreadInterlockedIncrement(&m_nRefCount); }
    virtual int Release()
    {
        const int nLeft = ThreadInterlockedDecrement(&m_nRefCount);
        if (nLeft == 0)
            delete this;
        return nLeft;
    }

    // Runs the functor on the calling thread unless it already ran (or runs now elsewhere, in
    // which case this waits for it); returns the final status.
    JobStatus_t ExecuteHere()
    {
        CAutoLockT<CThreadFastMutex> lock(m_ExecMutex);
        if (GetStatus() == JOB_STATUS_PENDING) {
            SetStatus(JOB_STATUS_INPROGRESS);
            if (m_pFunctor)
                (*m_pFunctor)();
            SetStatus(JOB_OK);
            m_CompleteEvent.Set();
        }
        return GetStatus();
    }
    // Marks a job that has not started as aborted; it will not run. False when too late.
    bool Abort()
    {
        CAutoLockT<CThreadFastMutex> lock(m_ExecMutex);
        if (GetStatus() != JOB_STATUS_PENDING)
            return false;
        SetStatus(JOB_STATUS_ABORTED);
        m_CompleteEvent.Set();
        return true;
    }
    // Waits until the job ran or was aborted; nTimeoutMs < 0 waits forever.
    bool WaitForFinish(int nTimeoutMs = -1) { return m_CompleteEvent.Wait(nTimeoutMs); }
    bool IsFinished() const { return m_CompleteEvent.Check(); }
    JobStatus_t GetStatus() const
    {
        return static_cast<JobStatus_t>(__atomic_load_n(&m_nStatus, __ATOMIC_ACQUIRE));
    }

  protected:
    virtual ~CThreadPoolJob()
    {
        if (m_pFunctor)
            m_pFunctor->Release();
    }

  private:
    void SetStatus(JobStatus_t status) { __atomic_store_n(&m_nStatus, status, __ATOMIC_RELEASE); }

    CFunctor* m_pFunctor;
    CThreadFastMutex m_ExecMutex;
    CThreadEvent m_CompleteEvent; // manual reset: set once the job is done
    volatile int32_t m_nRefCount = 1;
    int32_t m_nStatus = JOB_STATUS_PENDING;
};

class IThreadPool
{
  public:
    // Number of worker threads (at least 1).
    virtual int ThreadCount() = 0;
    // Queues the functor as a job and returns it with one reference for the caller (also stored
    // in *ppJob when given); the caller releases it. The queue flags and priority are accepted
    // for the callers' sake; jobs run in queue order. Null only for a null functor.
    virtual CThreadPoolJob* QueueFunctorJob(CFunctor* pFunctor, CThreadPoolJob** ppJob = nullptr,
                                            int nQueueFlags = 0, int nPriority = 8) = 0;

  protected:
    ~IThreadPool() = default;
};
