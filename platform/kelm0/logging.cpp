// Logging: formats into a bounded buffer and hands the text to every registered listener, or
// to standard error when none is registered. Error logs at error severity and ends the process,
// unless a test hook takes over.

#include "kelm0/commandline.h"
#include "kelm0/dbg.h"
#include "kelm0/platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {
// Each printf-style entry point expands its arguments into a stack buffer, wraps severity, flags
// and colour in a context and passes both to Dispatch. One recursive mutex guards the listener
// list and stays held while listeners run; the developer level and the error hook are atomics read
// without it. Developer messages are dropped before any formatting when the level is zero or less.
// Error formats for itself, because the hook needs the text too, and finishes in Plat_ExitProcess.
constexpr int kMessageBytes = 8192;

struct LoggingState
{
    // Recursive because Dispatch calls listeners with it held: a listener that logs or unregisters
    // itself locks it again on the same thread. Error also enters Dispatch while holding it.
    std::recursive_mutex mutex;
    // Borrowed pointers, without nulls or duplicates, called in order of registration.
    std::vector<ILoggingListener*> listeners;
};

LoggingState& State()
{
    static LoggingState* s_pState = new LoggingState; // never destroyed: logging works at exit
    return *s_pState;
}

// -1 means the level has not been worked out yet.
std::atomic<int> g_nDeveloperLevel{-1};
std::atomic<ErrorHookFn> g_pfnErrorHook{nullptr};

int DeveloperLevel()
{
    int nLevel = g_nDeveloperLevel.load(std::memory_order_relaxed);
    if (nLevel < 0) {
        const char* pszEnv = getenv("KELM_DEVELOPER");
        nLevel = (pszEnv && *pszEnv) ? atoi(pszEnv) : 0;
        // The option only lifts a level that is not positive: KELM_DEVELOPER=2 stays 2, while
        // KELM_DEVELOPER=0 with -dev gives 1.
        if (nLevel <= 0 && CommandLine()->HasOption("-dev"))
            nLevel = 1;
        g_nDeveloperLevel.store(nLevel, std::memory_order_relaxed);
    }
    return nLevel;
}

void WriteToStandardError(const LoggingContext_t& context, const char* pszText)
{
    // Colour codes go to a terminal only, so redirected output stays plain text.
    const bool bColour = isatty(STDERR_FILENO) && context.m_Severity != LS_MESSAGE;
    if (bColour)
        fputs(context.m_Severity == LS_WARNING ? "\033[33m" : "\033[31m", stderr);
    fputs(pszText, stderr);
    if (bColour)
        fputs("\033[0m", stderr);
    fflush(stderr);
}

void Dispatch(const LoggingContext_t& context, const char* pszText)
{
    LoggingState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.listeners.empty()) {
        WriteToStandardError(context, pszText);
        return;
    }
    // A listener may unregister itself while logging: walk a copy.
    const std::vector<ILoggingListener*> listeners = state.listeners;
    // The lock keeps other threads from unregistering a listener during the walk. One removed by
    // an earlier listener in the same walk is still called from the copy, so it must stay alive
    // until the walk ends.
    for (ILoggingListener* pListener : listeners)
        pListener->Log(&context, pszText);
}

void LogV(int32_t nSeverity, int32_t nFlags, LoggingColor_t color, const char* pszFormat,
          va_list args)
{
    if ((nFlags & LCF_DEVELOPER) && DeveloperLevel() <= 0)
        return;
    char szText[kMessageBytes];
    // Longer text is cut to 8191 characters plus the terminator.
    vsnprintf(szText, sizeof(szText), pszFormat, args);
    const LoggingContext_t context = {0, nFlags, nSeverity, color};
    Dispatch(context, szText);
}
} // namespace

// Formatting uses up args, so a caller that needs the list again must va_copy it first; va_end
// remains the caller's job.
void LogMessageV(int32_t nSeverity, int32_t nFlags, const char* pszFormat, va_list args)
{
    LogV(nSeverity, nFlags, LoggingColor_t{0, 0, 0, 0}, pszFormat, args);
}

// Expands to a whole function body and needs the format parameter to be named pszFormat.
#define KELM_LOG_BODY(severity, flags)                                                             \
    va_list args;                                                                                  \
    va_start(args, pszFormat);                                                                     \
    LogV(severity, flags, LoggingColor_t{0, 0, 0, 0}, pszFormat, args);                            \
    va_end(args)

void Msg(const char* pszFormat, ...)
{
    KELM_LOG_BODY(LS_MESSAGE, LCF_NONE);
}

void Warning(const char* pszFormat, ...)
{
    KELM_LOG_BODY(LS_WARNING, LCF_NONE);
}

void DevMsg(const char* pszFormat, ...)
{
    KELM_LOG_BODY(LS_MESSAGE, LCF_DEVELOPER);
}

void DevWarning(const char* pszFormat, ...)
{
    KELM_LOG_BODY(LS_WARNING, LCF_DEVELOPER);
}

void ConColorMsg(const LoggingColor_t& color, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    LogV(LS_MESSAGE, LCF_NONE, color, pszFormat, args);
    va_end(args);
}

void Error(const char* pszFormat, ...)
{
    char szText[kMessageBytes];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof(szText), pszFormat, args);
    va_end(args);

    const ErrorHookFn pfnHook = g_pfnErrorHook.load();
    const LoggingContext_t context = {0, LCF_NONE, LS_ERROR, LoggingColor_t{0, 0, 0, 0}};
    if (pfnHook) {
        // Under the test hook the text is kept quiet unless a listener wants it.
        LoggingState& state = State();
        {
            // Checking and dispatching under one lock keeps the list from emptying in between,
            // which would send the text to standard error. The scope ends before the hook runs, so
            // a hook that throws leaves no lock held.
            std::lock_guard<std::recursive_mutex> lock(state.mutex);
            if (!state.listeners.empty())
                Dispatch(context, szText);
        }
        // A hook that returns does not save the process: the exit below still follows.
        pfnHook(szText);
    } else {
        Dispatch(context, szText);
    }
    Plat_ExitProcess(PLAT_EXIT_FAILURE);
}

void SetDeveloperLevel(int nLevel)
{
    // Clamped so that an explicit level is never mistaken for the unresolved -1.
    g_nDeveloperLevel.store(std::max(nLevel, 0));
}

int GetDeveloperLevel()
{
    return DeveloperLevel();
}

void LoggingSystem_RegisterLoggingListener(ILoggingListener* pListener)
{
    if (!pListener)
        return;
    LoggingState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (std::find(state.listeners.begin(), state.listeners.end(), pListener) ==
        state.listeners.end())
        state.listeners.push_back(pListener);
}

// Waits for a dispatch running on another thread, so after the return no other thread is still
// calling the listener.
void LoggingSystem_UnregisterLoggingListener(ILoggingListener* pListener)
{
    LoggingState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.listeners.erase(std::remove(state.listeners.begin(), state.listeners.end(), pListener),
                          state.listeners.end());
}

void LoggingSystem_ResetCurrentLoggingState()
{
    LoggingState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.listeners.clear();
}

ErrorHookFn Plat_SetErrorHook(ErrorHookFn pfnHook)
{
    // Hands back the previous hook so that the caller can restore it; null removes the hook.
    return g_pfnErrorHook.exchange(pfnHook);
}
