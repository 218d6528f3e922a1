// What the benchmarks that measure whole processes share: the programs beside this executable
// (the bare floor program, the input sender), started with this process's environment, and the
// CPU time of every thread of a running process as the kernel accounts it, and its resident
// memory.
#pragma once

#include "testsupport/ChildProcess.h"

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace process_bench {

// The folder of this executable (build/apptree/bin, where the programs of the benchmarks and
// links to the tool's modules lie).
inline std::string OwnFolder()
{
    char szExe[4096] = {};
    const ssize_t nLength = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    const std::string strPath(szExe, nLength > 0 ? size_t(nLength) : 0);
    return strPath.substr(0, strPath.rfind('/'));
}

// This process's environment with these entries added or replacing those of the same name.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** ppEntry = environ; *ppEntry; ++ppEntry) {
        const std::string strEntry = *ppEntry;
        bool bChanged = false;
        for (const std::string& strChange : changes)
            bChanged |= strEntry.compare(0, strEntry.find('=') + 1, strChange, 0,
                                         strChange.find('=') + 1) == 0;
        if (!bChanged)
            env.push_back(strEntry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// Starts a program of this folder (its output dropped); -1 when it cannot start.
inline pid_t StartOwnProgram(const std::string& strName, const std::vector<std::string>& args,
                             const std::vector<std::string>& changes = {})
{
    return testsupport::SpawnProgram(OwnFolder() + "/" + strName, args, EnvironmentWith(changes),
                                     "/dev/null", "/dev/null");
}

// Waits for the child; true when it exited with 0.
inline bool WaitForChild(pid_t pid)
{
    int nStatus = 0;
    return pid > 0 && waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

// Sends the input (qelmap_x_input with these arguments, a process of its own) and waits until
// it has all been taken by the X server.
inline bool SendInput(const std::vector<std::string>& args)
{
    return WaitForChild(StartOwnProgram("qelmap_x_input", args));
}

// Reads the CPU time the kernel has accounted to each live thread of the process, user and
// system (the first field of /proc/PID/task/TID/schedstat, in nanoseconds), into the seconds
// kept by thread id: a thread that has ended since an earlier call keeps what it had then.
// False when the process is gone.
inline bool ReadThreadCpuSeconds(pid_t pid, std::map<std::string, double>& threads)
{
    const std::string strTasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* pDir = opendir(strTasks.c_str());
    if (!pDir)
        return false;
    while (const dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] == '.')
            continue;
        std::ifstream in(strTasks + "/" + pEntry->d_name + "/schedstat");
        double flRun = 0.0;
        if (in >> flRun)
            threads[pEntry->d_name] = flRun * 1e-9;
    }
    closedir(pDir);
    return true;
}

// The sum of the seconds kept by thread id.
inline double SumOfThreads(const std::map<std::string, double>& threads)
{
    double flSeconds = 0.0;
    for (const auto& thread : threads)
        flSeconds += thread.second;
    return flSeconds;
}

// Seconds of CPU time the kernel has accounted to every live thread of the process (see
// above); -1 when the process is gone.
inline double ProcessCpuSeconds(pid_t pid)
{
    std::map<std::string, double> threads;
    return ReadThreadCpuSeconds(pid, threads) ? SumOfThreads(threads) : -1.0;
}

// Seconds of CPU time the kernel has accounted to this process so far, every thread, user and
// system.
inline double OwnCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The resident memory of a running process in KiB (VmRSS), 0 when it cannot be read.
inline double ResidentKiB(pid_t pid)
{
    FILE* pFile = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!pFile)
        return 0.0;
    char szLine[256];
    double flKiB = 0.0;
    while (fgets(szLine, sizeof(szLine), pFile)) {
        if (sscanf(szLine, "VmRSS: %lf", &flKiB) == 1)
            break;
    }
    fclose(pFile);
    return flKiB;
}

} // namespace process_bench
