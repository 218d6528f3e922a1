#include "appframework/SimpleWindowsLoggingListener.h"

#include "kelm0/platform.h"

#include <unistd.h>

void CSimpleWindowsLoggingListener::Log(const LoggingContext_t* pContext, const char* pszMessage)
{
    const bool bDebugger = Plat_IsInDebugSession();
    // Standard error stands for the debugger's output; a terminal shows it as well, so that a
    // failed start-up is not silent when the tool was started from a shell.
    if (bDebugger || isatty(STDERR_FILENO))
        Plat_DebugString(pszMessage);
    if (pContext && pContext->m_Severity == LS_ERROR) {
        if (bDebugger)
            Plat_DebugBreak();
        Plat_MessageBox("Error", pszMessage);
    }
}
