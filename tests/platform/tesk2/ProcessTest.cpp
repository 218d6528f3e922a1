// The UI core in a process of its own (FrameLoopProgram): SIGTERM and SIGINT stop the frame
// loop so the program leaves through its normal shut-down path, a second signal ends it, and
// without a display or a headless switch Init fails saying what it tried; a start where no
// thread can start runs all the same.
#include "DrawTestSupport.h"
#include "XWindowQuery.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tesk2_draw_test;

namespace {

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
bool SetLimits(Limits limits)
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
    Program(const std::vector<std::string>& args, const std::vector<std::string>& unset,
            Limits limits = Limits::None)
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

// The X server of the window tests' fixture serves these programs too.
class ProcessTest : public DrawTest
{
};

TEST_F(ProcessTest, StopSignalLeavesThroughTheNormalShutdown)
{
    for (int nSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(nSignal);
        Program program({}, {"KELM_HEADLESS", "SDL_VIDEODRIVER"});
        ASSERT_TRUE(program.WaitFor("running\n")) << program.Output();
        program.Signal(nSignal);
        const int nStatus = program.Wait();
        ASSERT_TRUE(WIFEXITED(nStatus)) << program.Output();
        EXPECT_EQ(WEXITSTATUS(nStatus), 7) << program.Output();
        EXPECT_NE(program.Output().find("stopped\n"), std::string::npos);
    }
}

TEST_F(ProcessTest, SecondStopSignalEndsTheProcess)
{
    Program program({"--ignore-stop"}, {"KELM_HEADLESS", "SDL_VIDEODRIVER"});
    ASSERT_TRUE(program.WaitFor("running\n")) << program.Output();
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitFor("stop seen\n")) << program.Output();
    ASSERT_TRUE(program.IsAlive()) << "the first signal ended the program";
    program.Signal(SIGTERM);
    const int nStatus = program.Wait();
    ASSERT_TRUE(WIFSIGNALED(nStatus)) << program.Output();
    EXPECT_EQ(WTERMSIG(nStatus), SIGTERM);
}

TEST_F(ProcessTest, DoubleClickFollowsTheDesktopElseFourPixelsAndHalfASecond)
{
    struct Case
    {
        bool bDesktopSays;
        const char* pszExpected;
    };
    const Case cases[] = {{false, "radius 4 time 500\n"}, {true, "radius 12 time 350\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        if (c.bDesktopSays) {
            ASSERT_TRUE(OwnXSettings(350, 12));
        }
        Program program({"--double-click"}, {"KELM_HEADLESS", "SDL_VIDEODRIVER"});
        const int nStatus = program.Wait();
        ReleaseXSettings();
        ASSERT_TRUE(WIFEXITED(nStatus)) << program.Output();
        EXPECT_EQ(WEXITSTATUS(nStatus), 0) << program.Output();
        EXPECT_NE(program.Output().find(c.pszExpected), std::string::npos) << program.Output();
    }
}

// Without a session bus SDL starts one as its video starts, with a fork. A child forked beside
// another thread can inherit a lock that thread held and hang before it runs its program, and
// the UI core's start with it: the process has one thread at every fork of the start.
TEST_F(ProcessTest, NothingForksWhileAThreadRunsBesideTheStart)
{
    Program program({"--forks"}, {"KELM_HEADLESS", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS",
                                  "XDG_RUNTIME_DIR"});
    const int nStatus = program.Wait();
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << program.Output();
    int nForks = -1, nThreads = -1;
    const size_t nAt = program.Output().find("forks ");
    ASSERT_NE(nAt, std::string::npos) << program.Output();
    ASSERT_EQ(sscanf(program.Output().c_str() + nAt, "forks %d threads %d", &nForks, &nThreads), 2)
        << program.Output();
    if (nForks == 0)
        GTEST_SKIP() << "nothing forked while the UI core started";
    EXPECT_EQ(nThreads, 1) << program.Output();
}

// Where no thread can start, the start does on its own thread what it would have done beside
// it, and the program runs.
TEST_F(ProcessTest, StartsWhereNoThreadCanStart)
{
    // No answers kept from an earlier run: fontconfig is set up during the start.
    Program program({"--thread-start"},
                    {"KELM_HEADLESS", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS",
                     "XDG_RUNTIME_DIR", "HOME", "XDG_CACHE_HOME"},
                    Limits::NoThread);
    const int nStatus = program.Wait();
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == kCannotLimit)
        GTEST_SKIP() << "the test cannot run a process as \"nobody\" with a process limit";
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
        << "status " << nStatus << ": " << program.Output();
    if (program.Output().find("thread start ok") != std::string::npos)
        GTEST_SKIP() << "the process limit does not hold threads back on this machine";
    EXPECT_NE(program.Output().find("thread start failed"), std::string::npos) << program.Output();
}

TEST_F(ProcessTest, InitWithoutADisplayFailsNamingWhatItTried)
{
    struct Case
    {
        const char* pszDisplay; // null: unset
        const char* pszExpected;
    };
    const Case cases[] = {{nullptr, "DISPLAY"}, {":65123", ":65123"}};
    const char* pszOwn = getenv("DISPLAY");
    const std::string own = pszOwn ? pszOwn : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        if (c.pszDisplay)
            setenv("DISPLAY", c.pszDisplay, 1);
        else
            unsetenv("DISPLAY");
        Program program({}, {"KELM_HEADLESS", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
        setenv("DISPLAY", own.c_str(), 1);
        const int nStatus = program.Wait();
        ASSERT_TRUE(WIFEXITED(nStatus)) << program.Output();
        EXPECT_EQ(WEXITSTATUS(nStatus), 2) << program.Output();
        EXPECT_NE(program.Output().find(c.pszExpected), std::string::npos) << program.Output();
        EXPECT_NE(program.Output().find("KELM_HEADLESS"), std::string::npos) << program.Output();
    }
}

} // namespace
