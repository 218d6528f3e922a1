// Logging of the platform module: Msg/Warning/DevMsg/DevWarning/Error, logging listeners and the
// logging context they receive. Every function may be called from any thread; listeners are
// called under the logging lock, in registration order. Error never returns.
#pragma once

#include <cstdarg>
#include <cstdint>

#if defined(KELM0_BUILD)
#define KELM0_API __attribute__((visibility("default")))
#else
#define KELM0_API
#endif

#define KELM0_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

enum LoggingSeverity_t : int32_t {
    LS_MESSAGE = 0,
    LS_WARNING = 1,
    LS_ASSERT = 2,
    LS_ERROR = 3,
};

// Message flags (bit values as the listeners test them).
enum LoggingFlags_t : int32_t {
    LCF_NONE = 0,
    LCF_CONSOLE_ONLY = 0x2, // bit 1: not for log files
    LCF_DO_NOT_ECHO = 0x4,  // bit 2: not for the console
    LCF_DEVELOPER = 0x8,    // DevMsg/DevWarning: shown only with a developer level above 0
};

struct LoggingColor_t
{
    uint8_t r, g, b, a; // a == 0 means "no colour of its own"
};

// What a listener learns about one message. The severity is the third 32-bit field.
struct LoggingContext_t
{
    int32_t m_nChannelID;
    int32_t m_Flags;    // LoggingFlags_t bits
    int32_t m_Severity; // LoggingSeverity_t
    LoggingColor_t m_Color;
};
static_assert(sizeof(LoggingContext_t) == 16, "the severity is the third 32-bit field");

class ILoggingListener
{
  public:
    virtual void Log(const LoggingContext_t* pContext, const char* pszMessage) = 0;

  protected:
    ~ILoggingListener() = default;
};

// Plain formatted logging. Texts are used as they stand (no newline is added).
KELM0_API void Msg(const char* pszFormat, ...) KELM0_PRINTF(1, 2);
KELM0_API void Warning(const char* pszFormat, ...) KELM0_PRINTF(1, 2);
KELM0_API void DevMsg(const char* pszFormat, ...) KELM0_PRINTF(1, 2);
KELM0_API void DevWarning(const char* pszFormat, ...) KELM0_PRINTF(1, 2);
KELM0_API void ConColorMsg(const LoggingColor_t& color, const char* pszFormat, ...)
    KELM0_PRINTF(2, 3);
// Reports the text at error severity, then ends the process with PLAT_EXIT_FAILURE (255), the
// code of every failure of the framework (or calls the test hook, which throws).
[[noreturn]] KELM0_API void Error(const char* pszFormat, ...) KELM0_PRINTF(1, 2);
KELM0_API void LogMessageV(int32_t nSeverity, int32_t nFlags, const char* pszFormat, va_list args);

// Developer messages are dropped unless the developer level is above 0 (default: 0, or 1 when
// the command line has "-dev" or the environment sets KELM_DEVELOPER).
KELM0_API void SetDeveloperLevel(int nLevel);
KELM0_API int GetDeveloperLevel();

// Listeners. With none registered, messages go to standard error.
KELM0_API void LoggingSystem_RegisterLoggingListener(ILoggingListener* pListener);
KELM0_API void LoggingSystem_UnregisterLoggingListener(ILoggingListener* pListener);
// Drops every listener and returns the logging state to its start.
KELM0_API void LoggingSystem_ResetCurrentLoggingState();

// Test hook of Error: when set, Error formats its text, logs it, and calls the hook instead of
// ending the process. The hook must not return (tests throw from it); if it does, the process
// ends as without a hook. Returns the previous hook.
using ErrorHookFn = void (*)(const char* pszText);
KELM0_API ErrorHookFn Plat_SetErrorHook(ErrorHookFn pfnHook);
