// The windowed application's logging listener: messages go to the debugger's output (standard
// error, also when that is a terminal), and an error-severity message breaks into an attached
// debugger and then shows the "Error" message box. Called under the platform module's logging
// lock.
#pragma once

#include "kelm0/dbg.h"

class CSimpleWindowsLoggingListener : public ILoggingListener
{
  public:
    constexpr CSimpleWindowsLoggingListener() = default;

    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;
};
