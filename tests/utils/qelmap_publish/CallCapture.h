// Takes one result record of a service call: attach the call's handle, run the callbacks until
// m_bDone, read m_Record (an I/O failure recorded as its result). Test code; UI thread only.
#pragma once

#include "plovik/plovik_api.h"

namespace tool_test {

template <class P> class CCallCapture
{
  public:
    void Attach(PlovikAPICall_t hCall) { m_Call.Attach(hCall, this, &CCallCapture::OnResult); }
    bool m_bDone = false;
    P m_Record{};

  private:
    void OnResult(P* pRecord, bool bIOFailure)
    {
        m_bDone = true;
        m_Record = *pRecord;
        if (bIOFailure)
            m_Record.m_eResult = k_EPlovikResultIOFailure;
    }
    CCallResult<CCallCapture, P> m_Call;
};

} // namespace tool_test
