// Collects what the platform module logs while the object lives (and keeps it from standard
// error). Install on the test's own thread; messages from other threads are collected too.
#pragma once

#include "kelm0/dbg.h"

#include <mutex>
#include <string>

class CLogCapture final : public ILoggingListener
{
  public:
    CLogCapture() { LoggingSystem_RegisterLoggingListener(this); }
    ~CLogCapture() { LoggingSystem_UnregisterLoggingListener(this); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    void Log(const LoggingContext_t* /*pContext*/, const char* pszMessage) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Text += pszMessage;
    }
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Text;
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

  private:
    mutable std::mutex m_Mutex;
    std::string m_Text;
};
