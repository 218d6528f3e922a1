// Runs this program again (/proc/self/exe), or another program, with one option and reads the
// number the child prints on its standard output: for benchmarks that measure in a fresh process (a
// cold start, a peak-memory mark of one step alone, the time a whole process takes to reach a
// point).
#pragma once

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The child's number; false when it cannot start, prints nothing or exits other than with 0.
// With pflSecondsToOutput, also the seconds from just before the start to the arrival of the
// child's output: a child that prints as soon as it reaches the point measured may go on to
// shut down without that counting.
inline bool RunProgramForNumber(const std::string& program, const std::string& option,
                                double& flValue, double* pflSecondsToOutput = nullptr)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string path = program;
    std::string argument = option;
    char* argv[] = {&path[0], &argument[0], nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int nSpawn = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char output[64] = {};
    const ssize_t nRead = nSpawn == 0 ? read(pipeFds[0], output, sizeof(output) - 1) : -1;
    const std::chrono::duration<double> toOutput = std::chrono::steady_clock::now() - start;
    close(pipeFds[0]);
    int nStatus = 0;
    if (nSpawn == 0)
        waitpid(pid, &nStatus, 0);
    if (nRead <= 0 || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        return false;
    flValue = std::strtod(output, nullptr);
    if (pflSecondsToOutput)
        *pflSecondsToOutput = toOutput.count();
    return true;
}

inline bool RunFreshProcess(const std::string& option, double& flValue,
                            double* pflSecondsToOutput = nullptr)
{
    return RunProgramForNumber("/proc/self/exe", option, flValue, pflSecondsToOutput);
}
