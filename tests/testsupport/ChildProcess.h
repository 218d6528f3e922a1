// A program of the build started as a child process with exactly the environment a test gives
// it, its output in files, and what the test can see of it while it runs.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Adds to a child's environment each of these variables of the test process that the
// environment does not set yet: the sanitizers' options, so that a child of a sanitizer build
// reads the suppressions of its parent.
inline void PassVariables(std::vector<std::string>& env,
                          std::initializer_list<const char*> names = {
                              "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
{
    for (const char* pszName : names) {
        const char* pszValue = getenv(pszName);
        const std::string strEntry = std::string(pszName) + "=";
        bool bSet = false;
        for (const std::string& strHad : env)
            bSet |= strHad.compare(0, strEntry.size(), strEntry) == 0;
        if (pszValue && !bSet)
            env.push_back(strEntry + pszValue);
    }
}

// Starts the program with these arguments after its name; standard output and standard error
// go to the files (made anew; one file takes both when the names are equal). -1 when it cannot
// be started. It starts as from a fresh shell: no signal blocked or ignored, whatever the test
// process inherited from what started it.
inline pid_t SpawnProgram(const std::string& strProgram, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, const std::string& strOutput,
                          const std::string& strErrors)
{
    std::vector<std::string> argStrings = {strProgram};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& strArg : argStrings)
        argv.push_back(&strArg[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = env;
    std::vector<char*> envp;
    for (std::string& strEntry : envStrings)
        envp.push_back(&strEntry[0]);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, strOutput.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (strErrors == strOutput)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, strErrors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int nSpawn =
        posix_spawn(&pid, strProgram.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return nSpawn == 0 ? pid : -1;
}

// True once the running process catches the signal (its handler is installed).
inline bool CatchesSignal(pid_t pid, int nSignal)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::ostringstream status;
    status << in.rdbuf();
    const std::string strStatus = status.str();
    const size_t nField = strStatus.find("SigCgt:");
    if (nField == std::string::npos)
        return false;
    const unsigned long long nMask = strtoull(strStatus.c_str() + nField + 7, nullptr, 16);
    return (nMask >> (nSignal - 1)) & 1u;
}

} // namespace testsupport
