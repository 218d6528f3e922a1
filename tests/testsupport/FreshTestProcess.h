// For a test that checks what happens first in a process (the first connection of the
// interfaces, a library not loaded yet, a warning given at most so many times): its checks run in
// a fresh copy of the test program started with this one test, so they hold however often and in
// whatever order the tests of the process run.
//   TEST(Suite, Name)
//   {
//       if (testsupport::RanInFreshProcess())
//           return;
//       ... the checks ...
//   }
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace testsupport {

constexpr const char* kFreshTestVariable = "KELM_FRESH_TEST";

// False in the fresh copy (the caller runs its checks there). Anywhere else it runs the copy,
// whose output joins this process's, adds a failure when the copy fails and returns true.
inline bool RanInFreshProcess()
{
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    const char* pszFresh = getenv(kFreshTestVariable);
    if (pszFresh && name == pszFresh)
        return false;

    std::vector<std::string> envStrings;
    for (char** ppEntry = environ; *ppEntry; ++ppEntry) {
        if (std::string(*ppEntry).rfind(std::string(kFreshTestVariable) + "=", 0) != 0)
            envStrings.emplace_back(*ppEntry);
    }
    envStrings.push_back(std::string(kFreshTestVariable) + "=" + name);
    std::vector<char*> envp;
    for (std::string& strEntry : envStrings)
        envp.push_back(&strEntry[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name;
    char* argv[] = {&self[0], &filter[0], nullptr};
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data());
    int nStatus = 0;
    EXPECT_EQ(nSpawn, 0) << "the fresh process did not start";
    EXPECT_TRUE(nSpawn != 0 || waitpid(pid, &nStatus, 0) == pid);
    EXPECT_TRUE(nSpawn == 0 && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
        << name << " failed in a fresh process (status " << nStatus << ")";
    return true;
}

} // namespace testsupport
