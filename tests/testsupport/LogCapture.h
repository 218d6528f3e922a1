// Collects what the platform module logs while the object lives (and keeps it from standard
// error), one entry per logged message. Install on the test's own thread; messages from other
// threads are collected too. With developer lines on, DevMsg and DevWarning are logged (and
// collected) meanwhile as well.
#pragma once

#include "kelm0/dbg.h"

#include <mutex>
#include <string>
#include <vector>

class CLogCapture : public ILoggingListener
{
  public:
    enum class Lines { Normal, WithDeveloperLines };

    explicit CLogCapture(Lines eLines = Lines::Normal) : m_nOldDeveloperLevel(GetDeveloperLevel())
    {
        if (eLines == Lines::WithDeveloperLines)
            SetDeveloperLevel(1);
        LoggingSystem_RegisterLoggingListener(this);
    }
    virtual ~CLogCapture()
    {
        LoggingSystem_UnregisterLoggingListener(this);
        SetDeveloperLevel(m_nOldDeveloperLevel);
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    void Log(const LoggingContext_t* /*pContext*/, const char* pszMessage) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Messages.emplace_back(pszMessage ? pszMessage : "");
    }
    // Everything collected, in order.
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string text;
        for (const std::string& message : m_Messages)
            text += message;
        return text;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    // The messages that contain the fragment.
    int Count(const std::string& fragment) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int nCount = 0;
        for (const std::string& message : m_Messages)
            nCount += message.find(fragment) != std::string::npos ? 1 : 0;
        return nCount;
    }

  private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Messages;
    int m_nOldDeveloperLevel;
};
