// The UI core in a process of its own (FrameLoopProgram): SIGTERM and SIGINT stop the frame
// loop so the program leaves through its normal shut-down path, a second signal ends it, and
// without a display or a headless switch Init fails saying what it tried; a start where no
// thread can start runs all the same.
#include "DrawTestSupport.h"
#include "FrameLoopProcess.h"
#include "XWindowQuery.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tesk2_draw_test;

namespace {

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
                    {}, Limits::NoThread);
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
