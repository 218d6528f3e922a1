// Runs this program again (/proc/self/exe) with one option and reads the number the child
// prints on its standard output: for benchmarks that measure in a fresh process (a cold start,
// a peak-memory mark of one step alone).
#pragma once

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The child's number; false when it cannot start, prints nothing or exits other than with 0.
inline bool RunFreshProcess(const std::string& option, double& flValue)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = "/proc/self/exe";
    std::string argument = option;
    char* argv[] = {&self[0], &argument[0], nullptr};
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char output[64] = {};
    const ssize_t nRead = nSpawn == 0 ? read(pipeFds[0], output, sizeof(output) - 1) : -1;
    close(pipeFds[0]);
    int nStatus = 0;
    if (nSpawn == 0)
        waitpid(pid, &nStatus, 0);
    if (nRead <= 0 || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        return false;
    flValue = std::strtod(output, nullptr);
    return true;
}
