// A program of the build started as a child process with exactly the environment a test gives
// it, its output in files, and what the test can see of it while it runs.
#pragma once

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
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

// The argument and environment arrays of an exec, kept with their strings.
struct ExecArguments
{
    ExecArguments(const std::string& strProgram, const std::vector<std::string>& args,
                  const std::vector<std::string>& env)
        : m_Args{strProgram}, m_Env(env)
    {
        m_Args.insert(m_Args.end(), args.begin(), args.end());
        for (std::string& strArg : m_Args)
            m_Argv.push_back(&strArg[0]);
        m_Argv.push_back(nullptr);
        for (std::string& strEntry : m_Env)
            m_Envp.push_back(&strEntry[0]);
        m_Envp.push_back(nullptr);
    }
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    std::vector<std::string> m_Args, m_Env;
    std::vector<char*> m_Argv, m_Envp;
};

// Starts the program with these arguments after its name; standard output and standard error
// go to the files (made anew; one file takes both when the names are equal). -1 when it cannot
// be started. It starts as from a fresh shell: no signal blocked or ignored, whatever the test
// process inherited from what started it.
inline pid_t SpawnProgram(const std::string& strProgram, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, const std::string& strOutput,
                          const std::string& strErrors)
{
    ExecArguments exec(strProgram, args, env);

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
    const int nSpawn = posix_spawn(&pid, strProgram.c_str(), &actions, &attributes,
                                   exec.m_Argv.data(), exec.m_Envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return nSpawn == 0 ? pid : -1;
}

// SpawnProgram with one folder read-only for the program (and its children) alone, as on a
// read-only mount, whoever it runs as: the child gets a mount namespace of its own (inside a
// user namespace of its own where the system asks for one) in which the folder is bound
// read-only over itself; it goes with the child. A child that cannot set this up ends with exit
// code 126 and says why on its standard error.
inline pid_t SpawnProgramWithFolderReadOnly(const std::string& strFolder,
                                            const std::string& strProgram,
                                            const std::vector<std::string>& args,
                                            const std::vector<std::string>& env,
                                            const std::string& strOutput,
                                            const std::string& strErrors)
{
    // Everything the child needs is made before the fork: it calls nothing that allocates.
    ExecArguments exec(strProgram, args, env);
    const std::string strUidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
    const std::string strGidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
    const char* const pszFailure = "the folder could not be made read-only for the child\n";

    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const auto writeFile = [](const char* pszPath, const std::string& strText) {
        const int fd = open(pszPath, O_WRONLY | O_CLOEXEC);
        const bool bOk =
            fd >= 0 && write(fd, strText.data(), strText.size()) == ssize_t(strText.size());
        if (fd >= 0)
            close(fd);
        return bOk;
    };
    const int fdOut = open(strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int fdErr = strErrors == strOutput
                          ? fdOut
                          : open(strErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int fdIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fdOut < 0 || fdErr < 0 || fdIn < 0 || dup2(fdIn, STDIN_FILENO) < 0 ||
        dup2(fdOut, STDOUT_FILENO) < 0 || dup2(fdErr, STDERR_FILENO) < 0)
        _exit(126);
    bool bReady = unshare(CLONE_NEWNS) == 0;
    if (!bReady && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
        bReady = writeFile("/proc/self/setgroups", "deny") &&
                 writeFile("/proc/self/uid_map", strUidMap) &&
                 writeFile("/proc/self/gid_map", strGidMap);
    // The folder's mount keeps its other flags: a namespace may not clear them.
    struct statvfs facts;
    bReady = bReady && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             mount(strFolder.c_str(), strFolder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
             statvfs(strFolder.c_str(), &facts) == 0;
    if (bReady) {
        unsigned long nFlags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        nFlags |= (facts.f_flag & ST_NOSUID) ? MS_NOSUID : 0;
        nFlags |= (facts.f_flag & ST_NODEV) ? MS_NODEV : 0;
        nFlags |= (facts.f_flag & ST_NOEXEC) ? MS_NOEXEC : 0;
        nFlags |= (facts.f_flag & ST_NOATIME) ? MS_NOATIME : 0;
        nFlags |= (facts.f_flag & ST_NODIRATIME) ? MS_NODIRATIME : 0;
        nFlags |= (facts.f_flag & ST_RELATIME) ? MS_RELATIME : 0;
        bReady = mount(nullptr, strFolder.c_str(), nullptr, nFlags, nullptr) == 0;
    }
    if (!bReady) {
        const ssize_t nIgnored = write(STDERR_FILENO, pszFailure, strlen(pszFailure));
        (void)nIgnored;
        _exit(126);
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigprocmask(SIG_SETMASK, &signals, nullptr);
    for (int nSignal = 1; nSignal < NSIG; ++nSignal)
        signal(nSignal, SIG_DFL);
    execve(strProgram.c_str(), exec.m_Argv.data(), exec.m_Envp.data());
    _exit(127);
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
