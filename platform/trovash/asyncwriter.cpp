/*
 * Writes files in the background: callers queue requests under a mutex and one worker thread takes
 * them off in order. Submit fills a slot, queues its index and starts the worker when none is
 * joinable; the worker writes with the lock released and then publishes the final status. One
 * condition variable serves both directions, waking the worker for new work and the callers that
 * wait in Finish or Release. Stop lets the queue drain before it joins the worker.
 */
#include "asyncwriter.h"

#include "kelm0/memalloc.h"
#include "safewrite.h"
#include "trovash/ifilesystem.h"

namespace trovash {

// A handle's low 16 bits hold index + 1, so the last usable index is 0xFFFE, stored as 0xFFFF.
static constexpr int kMaxSlots = 0xFFFF;
static constexpr uint16_t kGenerationMask = 0x7FFF; // handles stay positive

CAsyncWriter::~CAsyncWriter()
{
    Stop();
}

bool CAsyncWriter::IsRunning(int nStatus)
{
    return nStatus == FSASYNC_STATUS_PENDING || nStatus == FSASYNC_STATUS_INPROGRESS ||
           nStatus == FSASYNC_STATUS_UNSERVICED;
}

int CAsyncWriter::Submit(std::string target, const void* pData, int nSize, bool bFreeMemory,
                         bool bAppend, bool bKeepHandle)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t index = 0;
    while (index < m_Slots.size() && m_Slots[index]->m_bInUse)
        ++index;
    if (index == m_Slots.size()) {
        // Nothing is queued here, so the caller's bytes are not freed even with bFreeMemory.
        if (m_Slots.size() >= static_cast<size_t>(kMaxSlots))
            return 0;
        // Slots are held by pointer so that a Request keeps its address when the table grows: the
        // worker uses a reference to one without the lock.
        m_Slots.push_back(std::make_unique<Request>());
    }
    Request& request = *m_Slots[index];
    // A reused slot gets a new generation, so handles from its earlier use stop matching. After
    // 0x7FFF the mask gives 0, which becomes 1.
    request.m_nGeneration = static_cast<uint16_t>(((request.m_nGeneration + 1) & kGenerationMask));
    if (request.m_nGeneration == 0)
        request.m_nGeneration = 1;
    request.m_Target = std::move(target);
    request.m_pData = pData;
    request.m_nSize = nSize;
    request.m_bFreeMemory = bFreeMemory;
    request.m_bAppend = bAppend;
    request.m_bKeepHandle = bKeepHandle;
    request.m_bInUse = true;
    request.m_nStatus = FSASYNC_STATUS_PENDING;
    m_Queue.push_back(static_cast<int>(index));
    if (!m_Worker.joinable()) {
        m_bStopping = false;
        m_Worker = std::thread(&CAsyncWriter::WorkerLoop, this);
    }
    // Callers waiting for a result share this condition variable, so waking just one thread could
    // miss the worker.
    m_Changed.notify_all();
    // Slot 0 in generation 1 gives 0x10001; Lookup gets index 1 - 1 = 0 and generation 1 back from
    // it.
    return (static_cast<int>(request.m_nGeneration) << 16) | static_cast<int>(index + 1);
}

CAsyncWriter::Request* CAsyncWriter::Lookup(int hRequest)
{
    const int index = (hRequest & 0xFFFF) - 1;
    const int generation = (hRequest >> 16) & kGenerationMask;
    if (hRequest <= 0 || index < 0 || static_cast<size_t>(index) >= m_Slots.size())
        return nullptr;
    Request* pRequest = m_Slots[index].get();
    if (!pRequest->m_bInUse || pRequest->m_nGeneration != generation)
        return nullptr;
    return pRequest;
}

int CAsyncWriter::GetStatus(int hRequest)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Request* pRequest = Lookup(hRequest);
    // A handle whose slot was freed answers like a failed write; a result can be read later only
    // from a request submitted with bKeepHandle.
    return pRequest ? pRequest->m_nStatus : FSASYNC_ERR_FAILURE;
}

int CAsyncWriter::Finish(int hRequest, bool bWait)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    Request* pRequest = Lookup(hRequest);
    if (!pRequest)
        return FSASYNC_ERR_FAILURE;
    if (bWait)
        m_Changed.wait(lock, [pRequest] { return !IsRunning(pRequest->m_nStatus); });
    return pRequest->m_nStatus;
}

void CAsyncWriter::Release(int hRequest)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    Request* pRequest = Lookup(hRequest);
    if (!pRequest)
        return;
    // The worker may still be reading the caller's bytes: the slot lives until it is done.
    m_Changed.wait(lock, [pRequest] { return !IsRunning(pRequest->m_nStatus); });
    pRequest->m_bInUse = false;
    pRequest->m_Target.clear();
}

void CAsyncWriter::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStopping = true;
        m_Changed.notify_all();
    }
    if (m_Worker.joinable())
        m_Worker.join();
}

void CAsyncWriter::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_bStopping || !m_Queue.empty(); });
        if (m_Queue.empty())
            return; // stopping, and everything queued is written
        Request& request = *m_Slots[m_Queue.front()];
        m_Queue.pop_front();
        request.m_nStatus = FSASYNC_STATUS_INPROGRESS;
        // Perform takes the mutex itself to publish the result, and callers can queue and ask for
        // statuses during the write.
        lock.unlock();
        Perform(request);
        lock.lock();
        m_Changed.notify_all();
    }
}

// Runs on the worker without the lock: the slot's fields other than the status are not touched
// by anyone else while the request runs.
void CAsyncWriter::Perform(Request& request)
{
    const size_t nSize = static_cast<size_t>(request.m_nSize);
    const bool bOk = request.m_bAppend
                         ? AppendToFile(request.m_Target, request.m_pData, nSize)
                         : WriteFileReplacing(request.m_Target, request.m_pData, nSize);
    // Freed whether or not the write succeeded, and before the status changes: a finished request
    // no longer touches its bytes.
    if (request.m_bFreeMemory && request.m_pData)
        g_pMemAlloc->Free(const_cast<void*>(request.m_pData));
    std::lock_guard<std::mutex> lock(m_Mutex);
    request.m_pData = nullptr;
    request.m_nStatus = bOk ? FSASYNC_OK : FSASYNC_ERR_FAILURE;
    if (!request.m_bKeepHandle) {
        request.m_bInUse = false;
        request.m_Target.clear();
    }
}

} // namespace trovash
