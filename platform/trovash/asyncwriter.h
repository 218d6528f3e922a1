// The asynchronous writer: one worker thread writes queued requests in order. Requests are slots
// of a table addressed by 32-bit handles (generation << 16 | index + 1, never 0); the caller's
// bytes are never copied, so they must stay valid until the request has finished. Every public
// call is thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovash {

class CAsyncWriter
{
  public:
    CAsyncWriter() = default;
    ~CAsyncWriter(); // waits for every queued request and stops the worker
    CAsyncWriter(const CAsyncWriter&) = delete;
    CAsyncWriter& operator=(const CAsyncWriter&) = delete;

    // Queues the write of the bytes to the full path and returns its handle (0 when the table is
    // full). Without bKeepHandle the slot is freed once the write has finished.
    int Submit(std::string target, const void* pData, int nSize, bool bFreeMemory, bool bAppend,
               bool bKeepHandle);
    int GetStatus(int hRequest);
    int Finish(int hRequest, bool bWait);
    void Release(int hRequest);
    // Waits for every queued request, then ends the worker (a later Submit starts it again).
    void Stop();

  private:
    struct Request
    {
        std::string m_Target;
        const void* m_pData = nullptr;
        int m_nSize = 0;
        bool m_bFreeMemory = false;
        bool m_bAppend = false;
        bool m_bInUse = false;
        bool m_bKeepHandle = false;
        uint16_t m_nGeneration = 0;
        int m_nStatus = 0;
    };

    Request* Lookup(int hRequest); // under the lock; null for a stale or unknown handle
    void WorkerLoop();
    void Perform(Request& request);
    static bool IsRunning(int nStatus);

    std::mutex m_Mutex;
    std::condition_variable m_Changed; // a request queued or finished, or a stop asked
    std::vector<std::unique_ptr<Request>> m_Slots;
    std::deque<int> m_Queue; // slot indices
    std::thread m_Worker;
    bool m_bStopping = false;
};

} // namespace trovash
