// The frame-loop program of the process tests (FrameLoopProgram) in a process of its own, its
// standard output and standard error read together through a pipe.
#pragma once

#include <chrono>
#include <csignal>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tesk2_draw_test {

// What the program's process may do besides what the test process may.
enum class Limits {
    None,
    // Start no thread: an unprivileged user's process limit of one (a test run as root runs
    // the program as "nobody", as root is not held to the limit).
    NoThread,
};
// The program's exit status when the limits cannot be set.
constexpr int kCannotLimit = 125;

// Sets the limits in a child forked to run the program; false when they cannot be set.
inline bool SetLimits(Limits limits)
{
    if (limits == Limits::None)
        return true;
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                           setuid(kNobody) != 0 || setuid(0) == 0))
        return false;
    const rlimit one{1, 1};
    return setrlimit(RLIMIT_NPROC, &one) == 0;
}

// The program, started with its output on a pipe (stdout and stderr together).
class Program
{
  public:
    // The environment is the test process's without the variables of unset, with those of set
    // ("NAME=value") added.
    Program(const std::vector<std::string>& args, const std::vector<std::string>& unset,
            const std::vector<std::string>& set = {}, Limits limits = Limits::None)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_nPid = fork();
        if (m_nPid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            for (const std::string& name : unset)
                unsetenv(name.c_str());
            for (const std::string& entry : set)
                putenv(const_cast<char*>(entry.c_str()));
            if (!SetLimits(limits))
                _exit(kCannotLimit);
            std::vector<char*> argv;
            const std::string path = TESK2_FRAMELOOP_PROGRAM;
            argv.push_back(const_cast<char*>(path.c_str()));
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_nOutput = fds[0];
    }
    ~Program()
    {
        if (m_nPid > 0 && !m_bReaped) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
        if (m_nOutput >= 0)
            close(m_nOutput);
    }
    // Reads output until the text shows up, the program closes its end or 20 s went by.
    bool WaitFor(const char* pszText)
    {
        char szBuffer[256];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_Output.find(pszText) == std::string::npos) {
            pollfd fd{m_nOutput, POLLIN, 0};
            if (std::chrono::steady_clock::now() > end || poll(&fd, 1, 100) < 0)
                return false;
            if (!(fd.revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(m_nOutput, szBuffer, sizeof(szBuffer));
            if (n <= 0)
                return false;
            m_Output.append(szBuffer, static_cast<size_t>(n));
        }
        return true;
    }
    // The exit status; a program still running after the wait is killed.
    int Wait()
    {
        WaitFor("\x01"); // everything until the end
        if (IsAlive())
            kill(m_nPid, SIGKILL);
        int nStatus = 0;
        waitpid(m_nPid, &nStatus, 0);
        m_bReaped = true;
        return nStatus;
    }
    // Looks without reaping, so Wait still gets the status.
    bool IsAlive()
    {
        siginfo_t info{};
        return waitid(P_PID, m_nPid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    void Signal(int nSignal) { kill(m_nPid, nSignal); }
    const std::string& Output() const { return m_Output; }

  private:
    pid_t m_nPid = -1;
    int m_nOutput = -1;
    bool m_bReaped = false;
    std::string m_Output;
};

} // namespace tesk2_draw_test
