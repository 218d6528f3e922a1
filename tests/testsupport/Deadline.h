// Waiting in tests with a deadline instead of a fixed sleep: a condition polled until it holds,
// and a step of a test that may block for ever (an open of a named pipe, a read with no writer)
// run in a forked child of the test process, so that a fault fails the test at a deadline
// instead of hanging it. The step's own expectations are checked in the child and printed
// there; the child's only answer is whether it finished in time without a failure.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// True when the condition held before the time-out; checked every nPollMs.
inline bool WaitUntil(const std::function<bool()>& condition, int nTimeoutMs, int nPollMs = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(static_cast<useconds_t>(nPollMs) * 1000);
    }
}

// Expects the step to run to its end within nMillis without a failed expectation; a step still
// running at the deadline is killed. The child has only the calling thread.
inline void ExpectFinishesWithin(int nMillis, const std::function<void()>& step)
{
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return;
    }
    if (pid == 0) {
        step();
        fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    int nStatus = 0;
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "the step did not finish within " << nMillis << " ms";
            return;
        }
        usleep(5000);
    }
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        ADD_FAILURE() << "the step failed (its expectations are printed above)";
}

} // namespace testsupport
