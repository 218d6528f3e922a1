// The staged executable, started as a process without a display: what a user sees and the exit
// code when the service is off or its state cannot be kept.

#include "ToolSupport.h"
#include "testsupport/ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tool_test;

namespace {
struct ProcessResult
{
    int m_nExitCode = -1;
    std::string m_strError;
};

enum class Display { HEADLESS, NONE };

// Runs the staged tool with the state root and waits for it; standard error is collected (a
// file, no terminal). With bStop the tool gets SIGTERM once its UI core has started. Without the
// headless switch the tool has no display at all.
ProcessResult RunStagedTool(const std::string& strStateRoot, const CTempFolder& scratch,
                            bool bStop = false, Display display = Display::HEADLESS)
{
    const std::string strErrors = scratch.Path() + "/stderr.txt";
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "PLOVIK_LOCAL_ROOT=" + strStateRoot,
                                    "HOME=" + scratch.Path(), "PATH=/usr/bin:/bin"};
    if (display == Display::HEADLESS)
        env.insert(env.end(), {"KELM_HEADLESS=1", "SDL_VIDEODRIVER=offscreen"});
#if defined(QELMAP_TEST_PIN_MODULES)
    // The UI core's module-lifetime objects are unreachable once DESTRUCTION unloads it; the
    // in-process tests look at leaks with the modules pinned.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    ProcessResult result;
    const pid_t pid =
        testsupport::SpawnProgram(QELMAP_PUBLISH_EXECUTABLE, {}, env, "/dev/null", strErrors);
    if (pid < 0)
        return result;
    int nStatus = 0;
    if (bStop) {
        for (int i = 0; i < 1000 && !testsupport::CatchesSignal(pid, SIGTERM); ++i) {
            if (waitpid(pid, &nStatus, WNOHANG) == pid) {
                result.m_strError = testsupport::ReadWholeFile(strErrors);
                return result;
            }
            usleep(10000);
        }
        kill(pid, SIGTERM);
    }
    // A tool that hangs fails the test after half a minute instead of holding it up.
    int nWaits = 0;
    while (waitpid(pid, &nStatus, WNOHANG) != pid) {
        if (++nWaits > 3000) {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            break;
        }
        usleep(10000);
    }
    result.m_nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.m_strError = testsupport::ReadWholeFile(strErrors);
    return result;
}
} // namespace

TEST(ToolProcess, WithoutTheServiceItShowsTheBoxAndExits255)
{
    CTempFolder stateRoot;
    EXPECT_TRUE(testsupport::WriteWholeFile(stateRoot.File("settings.txt"),
                                            "\"PlovikLocal\"\n{\n\"ServiceRunning\" \"0\"\n}\n"));
    // Service settings that are no file: the tool must not start as the default player.
    CTempFolder folderRoot, pipeRoot;
    ASSERT_EQ(mkdir(folderRoot.File("settings.txt").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(pipeRoot.File("settings.txt").c_str(), 0600), 0);
    CTempFolder scratch;
    struct Case
    {
        const char* pszName;
        std::string strRoot;
    };
    const Case cases[] = {
        {"service switched off", stateRoot.Path()},
        {"state root that cannot be made", "/proc/qelmap-no-such-root/state"},
        {"settings.txt a folder", folderRoot.Path()},
        {"settings.txt a named pipe", pipeRoot.Path()},
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunStagedTool(c.strRoot, scratch);
        EXPECT_EQ(result.m_nExitCode, 255) << c.pszName << "\n" << result.m_strError;
        EXPECT_NE(result.m_strError.find(
                      "Error: Plovik must be running for this application to function!\n"),
                  std::string::npos)
            << c.pszName << "\n"
            << result.m_strError;
    }
}

// A start that fails tells why on standard error, though that is no terminal.
TEST(ToolProcess, WithoutADisplayItSaysWhyAndExits255)
{
    CTempFolder stateRoot;
    CTempFolder scratch;
    const ProcessResult result = RunStagedTool(stateRoot.Path(), scratch, false, Display::NONE);
    EXPECT_EQ(result.m_nExitCode, 255) << result.m_strError;
    EXPECT_NE(result.m_strError.find("no display"), std::string::npos) << result.m_strError;
    EXPECT_NE(result.m_strError.find("failed during stage INITIALIZATION"), std::string::npos)
        << result.m_strError;
}

TEST(ToolProcess, StoppedByTheUserItShutsDownAndExits0)
{
    CTempFolder stateRoot;
    CTempFolder scratch;
    const ProcessResult result = RunStagedTool(stateRoot.Path(), scratch, true);
    EXPECT_EQ(result.m_nExitCode, 0) << result.m_strError;
}
