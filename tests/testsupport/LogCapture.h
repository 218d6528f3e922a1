// Collects what the platform module logs while the object lives (and keeps it from standard
// error), one entry per logged message with its severity. Install on the test's own thread;
// messages from other threads are collected too. With developer lines on, DevMsg and DevWarning
// are logged (and collected) meanwhile as well. The one log capture of tests and benchmarks.
#pragma once

#include "kelm0/dbg.h"

#include <cstdint>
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

    void Log(const LoggingContext_t* pContext, const char* pszMessage) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Messages.emplace_back(pszMessage ? pszMessage : "");
        m_Severities.push_back(pContext ? pContext->m_Severity : LS_MESSAGE);
    }
    // Everything collected, in order.
    std::string Text() const
    {
        std::string text;
        for (const std::string& message : Messages())
            text += message;
        return text;
    }
    // What was logged at that severity (LS_WARNING, ...), in order.
    std::string Text(int32_t nSeverity) const
    {
        std::string text;
        for (const std::string& message : Messages(nSeverity))
            text += message;
        return text;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    std::vector<std::string> Messages(int32_t nSeverity) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> messages;
        for (size_t i = 0; i < m_Messages.size(); ++i)
            if (m_Severities[i] == nSeverity)
                messages.push_back(m_Messages[i]);
        return messages;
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
    std::vector<int32_t> m_Severities; // one per message
    int m_nOldDeveloperLevel;
};
