// Small job classes over the utility module's thread pool: member functors, a guarded stack and
// queue of nodes, a queue of calls that several threads can drain, and a parallel processor that
// hands out item ranges to the calling thread and to pool jobs. The stack and the queue take a
// mutex per operation (a lock-free pair of pointer and sequence would need a 128-bit
// compare-and-swap on this platform).
#pragma once

#include "morvane/ithreadpool.h"
#include "morvane/morvane.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <tuple>
#include <utility>

// Calls (object->*function)(arguments...) with copies of the arguments taken at creation.
template <class OBJ, class FN, class... ARGS> class CMemberFunctor final : public CFunctor
{
  public:
    CMemberFunctor(OBJ* pObject, FN pfnMember, ARGS... args)
        : m_pObject(pObject), m_pfnMember(pfnMember), m_Args(std::move(args)...)
    {
    }
    void operator()() override
    {
        std::apply([this](auto&... args) { (m_pObject->*m_pfnMember)(args...); }, m_Args);
    }

  private:
    OBJ* m_pObject;
    FN m_pfnMember;
    std::tuple<ARGS...> m_Args;
};

// A functor with one reference, for (object, member function, arguments...).
template <class OBJ, class FN, class... ARGS>
CFunctor* CreateMemberFunctor(OBJ* pObject, FN pfnMember, ARGS... args)
{
    return new CMemberFunctor<OBJ, FN, ARGS...>(pObject, pfnMember, std::move(args)...);
}

// A node of the stack and the queue below: a link and one pointer value.
struct TSNode_t
{
    TSNode_t* m_pNext = nullptr;
    void* m_pValue = nullptr;
};

// A stack of nodes (the spare nodes of a queue). The depth and a sequence count every change.
class CTSListBase
{
  public:
    CTSListBase() = default;
    CTSListBase(const CTSListBase&) = delete;
    CTSListBase& operator=(const CTSListBase&) = delete;

    void Push(TSNode_t* pNode);
    TSNode_t* Pop(); // null when empty
    // Detaches the whole stack and returns its top (depth 0, sequence kept).
    TSNode_t* TakeAll();
    int Depth() const;

  private:
    mutable std::mutex m_Mutex;
    TSNode_t* m_pHead = nullptr;
    uint16_t m_nDepth = 0;
    uint16_t m_nSequence = 0;
};

// A FIFO of nodes. Nodes are owned by the caller while outside the queue.
class CTSQueue
{
  public:
    CTSQueue() = default;
    ~CTSQueue() { FreeNodes(); }
    CTSQueue(const CTSQueue&) = delete;
    CTSQueue& operator=(const CTSQueue&) = delete;

    void Enqueue(TSNode_t* pNode);
    TSNode_t* Dequeue(); // null when empty
    int Count() const;
    // A spare node (taken from the spare stack, else new) and its return to the stack.
    TSNode_t* GetSpareNode();
    void ReturnSpareNode(TSNode_t* pNode) { m_FreeNodes.Push(pNode); }
    // Deletes every spare node and every node still queued.
    void FreeNodes();

  private:
    mutable std::mutex m_Mutex;
    TSNode_t* m_pHead = nullptr;
    TSNode_t* m_pTail = nullptr;
    int m_nCount = 0;
    CTSListBase m_FreeNodes;
};

// Runs an item function over [first, first + count) on the calling thread and on pool jobs,
// in steps of items taken with an atomic counter. Begin and end functions (either may be null)
// run once on each thread that finds items left.
template <class OBJ> class CParallelProcessor
{
  public:
    using ItemFn = void (*)(OBJ* pObject, int nItem);
    using PhaseFn = void (*)(OBJ* pObject);

    CParallelProcessor(OBJ* pObject, ItemFn pfnItem, PhaseFn pfnBegin = nullptr,
                       PhaseFn pfnEnd = nullptr)
        : m_pObject(pObject), m_pfnItem(pfnItem), m_pfnBegin(pfnBegin), m_pfnEnd(pfnEnd)
    {
    }

    void Run(int nFirst, int nCount, int nItemsPerStep = 1, int nMaxWorkers = INT_MAX,
             IThreadPool* pPool = nullptr);
    void ProcessItems();

  private:
    OBJ* m_pObject;
    ItemFn m_pfnItem;
    PhaseFn m_pfnBegin;
    PhaseFn m_pfnEnd;
    std::atomic<int> m_nNextItem{0};
    int m_nEnd = 0;
    int m_nItemsPerStep = 1;
};

// A queue of functors; RunAll drains it on the pool (every worker runs calls until it meets an
// end mark) or on the calling thread. Lives for one operation on its user's stack.
class CCallQueueT
{
  public:
    explicit CCallQueueT(bool bRunAtOnce = false) : m_bRunAtOnce(bRunAtOnce) {}
    ~CCallQueueT();
    CCallQueueT(const CCallQueueT&) = delete;
    CCallQueueT& operator=(const CCallQueueT&) = delete;

    // Takes over the caller's reference to the functor.
    void Add(CFunctor* pFunctor);
    // Calls and releases the queued functors in order until an end mark.
    void RunInOrder();
    // Runs every queued call, on the given pool (null: g_pThreadPool) when that helps.
    void RunAll(IThreadPool* pPool = nullptr);
    void FreeNodes() { m_Queue.FreeNodes(); }
    int Count() const { return m_Queue.Count(); }

  private:
    static void RunInOrderItem(CCallQueueT* pQueue, int /*nItem*/) { pQueue->RunInOrder(); }

    CTSQueue m_Queue;
    bool m_bRunAtOnce;
};

template <class OBJ> void CParallelProcessor<OBJ>::ProcessItems()
{
    if (m_nNextItem.load() >= m_nEnd)
        return;
    if (m_pfnBegin)
        m_pfnBegin(m_pObject);
    for (;;) {
        const int nStart = m_nNextItem.fetch_add(m_nItemsPerStep);
        if (nStart >= m_nEnd)
            break;
        const int nStop = nStart + m_nItemsPerStep < m_nEnd ? nStart + m_nItemsPerStep : m_nEnd;
        for (int i = nStart; i < nStop; ++i)
            m_pfnItem(m_pObject, i);
    }
    if (m_pfnEnd)
        m_pfnEnd(m_pObject);
}

template <class OBJ>
void CParallelProcessor<OBJ>::Run(int nFirst, int nCount, int nItemsPerStep, int nMaxWorkers,
                                  IThreadPool* pPool)
{
    if (nCount <= 0)
        return;
    if (!pPool)
        pPool = g_pThreadPool;
    m_nNextItem.store(nFirst);
    m_nEnd = nFirst + nCount;
    m_nItemsPerStep = nItemsPerStep > 0 ? nItemsPerStep : 1;
    int nWorkers = pPool ? pPool->ThreadCount() : 0;
    if (nWorkers > nCount - 1)
        nWorkers = nCount - 1;
    if (nWorkers > nMaxWorkers)
        nWorkers = nMaxWorkers;
    constexpr int kMaxJobs = 64;
    if (nWorkers > kMaxJobs)
        nWorkers = kMaxJobs;
    CThreadPoolJob* jobs[kMaxJobs];
    int nJobs = 0;
    for (int i = 0; i < nWorkers; ++i) {
        CFunctor* pFunctor = CreateMemberFunctor(this, &CParallelProcessor::ProcessItems);
        CThreadPoolJob* pJob = pPool->QueueFunctorJob(pFunctor, nullptr, 0, 8);
        pFunctor->Release(); // the job holds its own reference
        if (pJob)
            jobs[nJobs++] = pJob;
    }
    ProcessItems();
    // A job that never started runs here and finds no items left; one that runs is awaited.
    for (int i = 0; i < nJobs; ++i) {
        jobs[i]->ExecuteHere();
        jobs[i]->Release();
    }
}
