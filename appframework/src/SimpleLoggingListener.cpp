/*
 * Writes log messages to standard output and, in a debug session, to the debugger; a flag silences
 * either.
 */
#include "appframework/SimpleLoggingListener.h"

#include "kelm0/platform.h"

#include <cstdio>

void CSimpleLoggingListener::Log(const LoggingContext_t* /*pContext*/, const char* pszMessage)
{
    if (!m_bQuiet) {
        fputs(pszMessage, stdout);
        fflush(stdout);
    }
    if (!m_bNoDebuggerOutput && Plat_IsInDebugSession())
        Plat_DebugString(pszMessage);
}
