// The process's thread pool: a fixed set of std::thread workers, started on the first queued
// job, draining one FIFO of jobs. Each queued job holds a reference that the worker drops after
// running it; ExecuteHere on the caller's side makes waiting for a job and running it the same.

#include "morvane/ithreadpool.h"
#include "morvane/morvane.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {
class CThreadPool final : public IThreadPool
{
  public:
    CThreadPool()
    {
        const unsigned nHardware = std::thread::hardware_concurrency();
        m_nThreadCount = std::clamp(static_cast<int>(nHardware) - 1, 1, 16);
    }
    ~CThreadPool() { Stop(); }
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    int ThreadCount() override { return m_nThreadCount; }

    CThreadPoolJob* QueueFunctorJob(CFunctor* pFunctor, CThreadPoolJob** ppJob, int /*nQueueFlags*/,
                                    int /*nPriority*/) override
    {
        if (ppJob)
            *ppJob = nullptr;
        if (!pFunctor)
            return nullptr;
        CThreadPoolJob* pJob = new CThreadPoolJob(pFunctor);
        pJob->AddRef(); // the queue's reference
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            StartLocked();
            m_Jobs.push_back(pJob);
        }
        m_Wake.notify_one();
        if (ppJob)
            *ppJob = pJob;
        return pJob;
    }

  private:
    void StartLocked()
    {
        if (!m_Workers.empty() || m_bStopping)
            return;
        for (int i = 0; i < m_nThreadCount; ++i)
            m_Workers.emplace_back(&CThreadPool::WorkerLoop, this);
    }

    void WorkerLoop()
    {
        for (;;) {
            CThreadPoolJob* pJob = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [this] { return m_bStopping || !m_Jobs.empty(); });
                if (m_Jobs.empty())
                    return;
                pJob = m_Jobs.front();
                m_Jobs.pop_front();
            }
            pJob->ExecuteHere();
            pJob->Release();
        }
    }

    // Runs what is still queued, then joins the workers.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStopping = true;
        }
        m_Wake.notify_all();
        for (std::thread& worker : m_Workers)
            worker.join();
        m_Workers.clear();
        for (CThreadPoolJob* pJob : m_Jobs) {
            pJob->ExecuteHere();
            pJob->Release();
        }
        m_Jobs.clear();
    }

    int m_nThreadCount = 1;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<CThreadPoolJob*> m_Jobs;
    std::vector<std::thread> m_Workers;
    bool m_bStopping = false;
};

CThreadPool s_ThreadPool;
} // namespace

IThreadPool* g_pThreadPool = &s_ThreadPool;
