#include "appframework/SimpleWindowsLoggingListener.h"

#include "kelm0/platform.h"

#include <unistd.h>

void CSimpleWindowsLoggingListener::Log(const LoggingContext_t* pContext, const char* pszMessage)
{
    const bool bDebugger = Plat_IsInDebugSession();
    const int32_t nSeverity = pContext ? pContext->m_Severity : LS_MESSAGE;
    // Standard error stands for the debugger's output. A warning or an assertion goes there
    // whatever it is connected to, so that the reasons of a failed start-up reach a log as well
    // as a shell; an error gets there through its box.
    const bool bProblem = nSeverity == LS_WARNING || nSeverity == LS_ASSERT;
    if (bProblem || (nSeverity == LS_MESSAGE && (bDebugger || isatty(STDERR_FILENO))))
        Plat_DebugString(pszMessage);
    if (nSeverity == LS_ERROR) {
        if (bDebugger)
            Plat_DebugBreak();
        Plat_MessageBox("Error", pszMessage);
    }
}
