// Helpers of the fuzz targets: a check that stops the run where libFuzzer sees it, and a
// listener that keeps the platform module's log off standard error while the target runs.
#pragma once

#include "kelm0/dbg.h"

inline void FuzzCheck(bool bCondition)
{
    if (!bCondition)
        __builtin_trap();
}

// Registers a do-nothing logging listener once per process.
inline void SilenceFuzzLog()
{
    class CQuietListener final : public ILoggingListener
    {
      public:
        void Log(const LoggingContext_t*, const char*) override {}
    };
    static CQuietListener s_Listener;
    static const bool s_bInstalled = (LoggingSystem_RegisterLoggingListener(&s_Listener), true);
    (void)s_bInstalled;
}
