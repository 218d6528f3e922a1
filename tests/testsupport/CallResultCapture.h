// Takes the result record of one call of the service's client library: attach the call's
// handle, run the callbacks (Wait, or a test's own loop until IsDone), then read m_Record,
// m_bIOFailure and how many times the result came. Test code; the thread that runs the
// callbacks only.
#pragma once

#include "plovik/plovik_api.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <unistd.h>

namespace testsupport {

// Runs the client library's callbacks until done() holds, at most about nMillis; false when it
// did not hold in time.
inline bool RunCallbacksUntil(const std::function<bool()>& done, int nMillis = 2000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PlovikAPI_RunCallbacks();
        if (!done())
            usleep(200);
    }
    return true;
}

template <class P> class CCallResultCapture
{
  public:
    void Attach(PlovikAPICall_t hCall)
    {
        m_Call.Attach(hCall, this, &CCallResultCapture::OnResult);
    }
    void Cancel() { m_Call.Cancel(); }
    bool IsActive() const { return m_Call.IsActive(); }

    bool IsDone() const { return m_nCalls > 0; }
    // The result came, without an I/O failure, and its record says OK.
    bool IsOk() const
    {
        return IsDone() && !m_bIOFailure && m_Record.m_eResult == k_EPlovikResultOK;
    }
    // The record's result, k_EPlovikResultIOFailure when the call failed for I/O.
    int32_t Result() const { return m_bIOFailure ? k_EPlovikResultIOFailure : m_Record.m_eResult; }

    // Runs the callbacks until the result is in, at most about nMillis; false when it did not
    // come in time.
    bool Wait(int nMillis = 2000)
    {
        return RunCallbacksUntil([this] { return IsDone(); }, nMillis);
    }

    int m_nCalls = 0; // results delivered
    bool m_bIOFailure = false;
    P m_Record{};

  private:
    void OnResult(P* pRecord, bool bIOFailure)
    {
        ++m_nCalls;
        m_bIOFailure = bIOFailure;
        m_Record = *pRecord;
    }
    CCallResult<CCallResultCapture, P> m_Call;
};

} // namespace testsupport
