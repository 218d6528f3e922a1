/*
 * Starts an app system group as a windowed program: it installs the logging listener, rebuilds the
 * command line and executes the group, whose result ExitCodeOfResult can turn into a process exit
 * code.
 */
#include "appframework/windowedapp.h"

#include "appframework/AppSystemGroup.h"
#include "appframework/SimpleWindowsLoggingListener.h"
#include "kelm0/commandline.h"
#include "kelm0/platform.h"

#include <climits>
#include <vector>

namespace {
CSimpleWindowsLoggingListener s_SimpleWindowsLoggingListener;
}

int RunWindowedApplication(int nArgs, const char* const* ppszArgs, CAppSystemGroup* pGroup)
{
    // Registered now as well as at DESTRUCTION, so that a fatal error of the first run shows
    // its box.
    g_pDefaultLoggingListener = &s_SimpleWindowsLoggingListener;
    LoggingSystem_RegisterLoggingListener(&s_SimpleWindowsLoggingListener);

    char szExecutable[PATH_MAX];
    if (!Plat_GetModuleFilename(szExecutable, sizeof(szExecutable)))
        szExecutable[0] = '\0';
    std::vector<const char*> args;
    // The executable's own path replaces the first argument. If it is unknown the given argument
    // stays, and with no arguments an empty text takes its place.
    args.push_back(szExecutable[0] || nArgs < 1 ? szExecutable : ppszArgs[0]);
    for (int i = 1; i < nArgs; ++i)
        args.push_back(ppszArgs[i]);
    CommandLine()->CreateFromArgs(static_cast<int>(args.size()), args.data());

    return pGroup->Execute();
}

int ExitCodeOfResult(int nResult)
{
    return nResult == 1 ? 0 : PLAT_EXIT_FAILURE;
}
