// The staged tool end to end, as a person uses it: started under an X server of the test's own
// on a fresh state root, driven with real X input, its windows looked at and the local
// service's state read afterwards.
#include "ToolUnderX.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace tool_test;

namespace {

class ToolWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!StartTestDisplay()) {
            const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
            if (pszSkip && pszSkip[0] == '1')
                GTEST_SKIP() << "Xvfb could not start (KELM_SKIP_XVFB_TESTS=1)";
            FAIL() << "Xvfb (/usr/bin/Xvfb, package xvfb) could not start";
        }
        ASSERT_EQ(system("command -v xdotool >/dev/null"), 0) << "xdotool is not installed";
        ASSERT_TRUE(m_Tool.IsReady()) << "the run folder could not be made";
    }

    CToolUnderX m_Tool;
};

TEST_F(ToolWindowTest, StartsUnderXAndAStopEndsItWithExitCode0)
{
    ASSERT_TRUE(m_Tool.Start());
    ASSERT_TRUE(WaitUntil([this] { return m_Tool.IsUICoreRunning(); }, 15000)) << m_Tool.Output();
    m_Tool.Signal(SIGTERM);
    EXPECT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
    EXPECT_TRUE(m_Tool.OpenedAddresses().empty());
}

} // namespace
