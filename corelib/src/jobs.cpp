// The guarded node stack and queue, and the call queue over them.

#include "corelib/jobs.h"

// Keeps intrusive TSNode_t lists under a mutex, as a last-in first-out stack and a first-in
// first-out queue, and runs deferred calls over them. A call travels as a CFunctor pointer in a
// node: Add queues it, RunInOrder takes it out, recycles the node, runs the functor and releases
// it. A node with a null value is an end mark that stops one run.
void CTSListBase::Push(TSNode_t* pNode)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    pNode->m_pNext = m_pHead;
    m_pHead = pNode;
    ++m_nDepth;
    ++m_nSequence;
}

TSNode_t* CTSListBase::Pop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    TSNode_t* pNode = m_pHead;
    if (!pNode)
        return nullptr;
    m_pHead = pNode->m_pNext;
    --m_nDepth;
    pNode->m_pNext = nullptr;
    return pNode;
}

TSNode_t* CTSListBase::TakeAll()
{
    // The whole chain is detached under one lock, so the caller can walk it afterwards without
    // holding the mutex.
    std::lock_guard<std::mutex> lock(m_Mutex);
    TSNode_t* pHead = m_pHead;
    m_pHead = nullptr;
    m_nDepth = 0;
    return pHead;
}

int CTSListBase::Depth() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nDepth;
}

void CTSQueue::Enqueue(TSNode_t* pNode)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    pNode->m_pNext = nullptr;
    if (m_pTail)
        m_pTail->m_pNext = pNode;
    else
        m_pHead = pNode;
    m_pTail = pNode;
    ++m_nCount;
}

TSNode_t* CTSQueue::Dequeue()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    TSNode_t* pNode = m_pHead;
    if (!pNode)
        return nullptr;
    m_pHead = pNode->m_pNext;
    // The tail must be cleared with the last node, or the next Enqueue would link behind a node
    // that has left the queue.
    if (!m_pHead)
        m_pTail = nullptr;
    --m_nCount;
    pNode->m_pNext = nullptr;
    return pNode;
}

int CTSQueue::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nCount;
}

TSNode_t* CTSQueue::GetSpareNode()
{
    TSNode_t* pNode = m_FreeNodes.Pop();
    return pNode ? pNode : new TSNode_t;
}

void CTSQueue::FreeNodes()
{
    TSNode_t* pNode = m_FreeNodes.TakeAll();
    while (pNode) {
        TSNode_t* pNext = pNode->m_pNext;
        delete pNode;
        pNode = pNext;
    }
    while (TSNode_t* pQueued = Dequeue())
        delete pQueued;
}

CCallQueueT::~CCallQueueT()
{
    // Calls never run are released, not lost.
    while (TSNode_t* pNode = m_Queue.Dequeue()) {
        if (pNode->m_pValue)
            static_cast<CFunctor*>(pNode->m_pValue)->Release();
        delete pNode;
    }
    m_Queue.FreeNodes();
}

void CCallQueueT::Add(CFunctor* pFunctor)
{
    if (!pFunctor)
        return;
    if (m_bRunAtOnce) {
        (*pFunctor)();
        pFunctor->Release();
        return;
    }
    TSNode_t* pNode = m_Queue.GetSpareNode();
    pNode->m_pValue = pFunctor;
    m_Queue.Enqueue(pNode);
}

void CCallQueueT::RunInOrder()
{
    if (m_Queue.Count() == 0)
        return;
    // The mark bounds the run: with A and B queued the order is A, B, mark, and a call that A adds
    // lands behind the mark and waits for a later run.
    TSNode_t* pMark = m_Queue.GetSpareNode();
    pMark->m_pValue = nullptr;
    m_Queue.Enqueue(pMark);
    while (TSNode_t* pNode = m_Queue.Dequeue()) {
        CFunctor* pFunctor = static_cast<CFunctor*>(pNode->m_pValue);
        // The value is read before the node goes back, since a functor that adds a call may reuse
        // the node at once.
        m_Queue.ReturnSpareNode(pNode);
        if (!pFunctor)
            break; // an end mark (ours or another worker's: each worker stops at one)
        (*pFunctor)();
        pFunctor->Release();
    }
}

void CCallQueueT::RunAll(IThreadPool* pPool)
{
    if (!pPool)
        pPool = g_pThreadPool;
    const int nCalls = m_Queue.Count();
    int nWorkers = pPool ? pPool->ThreadCount() : 1;
    // Eight threads and three calls give three workers; no calls give one, and RunInOrder then
    // returns at once.
    if (nWorkers > nCalls)
        nWorkers = nCalls;
    if (nWorkers < 1)
        nWorkers = 1;
    if (nWorkers > 1 && pPool) {
        CParallelProcessor<CCallQueueT> processor(this, &CCallQueueT::RunInOrderItem);
        processor.Run(0, nWorkers, 1, INT_MAX, pPool);
    } else {
        RunInOrder();
    }
}
