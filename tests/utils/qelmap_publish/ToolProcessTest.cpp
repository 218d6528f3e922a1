// The staged executable, started as a process without a display: what a user sees and the exit
// code when the service is off or its state cannot be kept.

#include "ToolSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tool_test;

namespace {
struct ProcessResult
{
    int m_nExitCode = -1;
    std::string m_strError;
};

std::string ReadAll(const std::string& strPath)
{
    std::string strText;
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (!pFile)
        return strText;
    char buffer[4096];
    size_t nRead = 0;
    while ((nRead = fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        strText.append(buffer, nRead);
    fclose(pFile);
    return strText;
}

// Runs the staged tool with the state root and waits for it; standard error is collected.
ProcessResult RunStagedTool(const std::string& strStateRoot, const CTempFolder& scratch)
{
    const std::string strTool = std::string(QELMAP_PUBLISH_EXECUTABLE);
    const std::string strErrors = scratch.Path() + "/stderr.txt";
    std::vector<std::string> env = {"KELM_HEADLESS=1",        "SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy",  "PLOVIK_LOCAL_ROOT=" + strStateRoot,
                                    "HOME=" + scratch.Path(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& strEntry : env)
        envp.push_back(&strEntry[0]);
    envp.push_back(nullptr);
    std::string strProgram = strTool;
    char* argv[] = {&strProgram[0], nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, strErrors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ProcessResult result;
    const int nSpawn = posix_spawn(&pid, strTool.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0)
        return result;
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    result.m_nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.m_strError = ReadAll(strErrors);
    return result;
}
} // namespace

TEST(ToolProcess, WithoutTheServiceItShowsTheBoxAndExits255)
{
    CTempFolder stateRoot;
    stateRoot.WriteFile("settings.txt", "\"PlovikLocal\"\n{\n\"ServiceRunning\" \"0\"\n}\n");
    CTempFolder scratch;
    struct Case
    {
        const char* pszName;
        std::string strRoot;
    };
    const Case cases[] = {
        {"service switched off", stateRoot.Path()},
        {"state root that cannot be made", "/proc/qelmap-no-such-root/state"},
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
