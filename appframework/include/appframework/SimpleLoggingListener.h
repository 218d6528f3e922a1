// The console logging listener: every message to standard output, and to the debugger's output
// when one is attached. The default listener of a group's DESTRUCTION until a windowed
// application replaces it. Called under the platform module's logging lock.
#pragma once

#include "kelm0/dbg.h"

class CSimpleLoggingListener : public ILoggingListener
{
  public:
    constexpr explicit CSimpleLoggingListener(bool bQuiet = false, bool bNoDebuggerOutput = false)
        : m_bQuiet(bQuiet), m_bNoDebuggerOutput(bNoDebuggerOutput)
    {
    }

    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;

  private:
    bool m_bQuiet;
    bool m_bNoDebuggerOutput;
};
