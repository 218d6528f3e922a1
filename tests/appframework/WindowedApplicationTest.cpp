// The start of a windowed tool: the command line it builds, its exit codes, and the windowed
// logging listener, through which an Error during RUNNING reaches the "Error" box.

#include "FakeSystems.h"
#include "appframework/SimpleLoggingListener.h"
#include "appframework/SimpleWindowsLoggingListener.h"
#include "appframework/windowedapp.h"
#include "kelm0/commandline.h"
#include "kelm0/platform.h"
#include "testsupport/FatalError.h"
#include "testsupport/MessageBoxCapture.h"

#include <climits>
#include <gtest/gtest.h>

using namespace appfw_test;

namespace {
// Puts the logging state back as the test found it: a run replaces the default listener.
class WindowedApplicationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Trace().clear();
        ClearFakeSystems();
        m_pPreviousDefault = g_pDefaultLoggingListener;
    }
    void TearDown() override
    {
        g_pDefaultLoggingListener = m_pPreviousDefault;
        LoggingSystem_ResetCurrentLoggingState();
        ClearFakeSystems();
        g_pCurrentAppSystemGroup = nullptr;
    }
    ILoggingListener* m_pPreviousDefault = nullptr;
};

// A group whose Run reports a fatal error.
class CFailingRunGroup : public CTraceGroup
{
  public:
    int Run() override
    {
        CTraceGroup::Run();
        Error("Lost the %s.\n", "frame loop");
    }
};

// A group that only looks at the command line it runs with.
class CCommandLineGroup : public CTraceGroup
{
  public:
    int Run() override
    {
        m_strProgram = CommandLine()->ArgV(0);
        m_strMap = CommandLine()->GetOptionValue("-map", "");
        m_strPreview = CommandLine()->GetOptionValue("-preview", "");
        m_nArgs = CommandLine()->ArgC();
        return 1;
    }
    std::string m_strProgram, m_strMap, m_strPreview;
    int m_nArgs = 0;
};
} // namespace

TEST_F(WindowedApplicationTest, AnErrorDuringRunningReachesTheErrorBox)
{
    CMessageBoxCapture boxes;
    CFailingRunGroup group;
    const char* const rgpszArgs[] = {"tool"};
    EXPECT_FATAL(RunWindowedApplication(1, rgpszArgs, &group), "Lost the frame loop.");
    EXPECT_EQ(group.GetCurrentStage(), CAppSystemGroup::RUNNING);
    ASSERT_EQ(CMessageBoxCapture::Boxes().size(), 1u);
    EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strTitle, "Error");
    EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strText, "Lost the frame loop.\n");
    group.Shutdown(); // the stages the fatal error skipped
}

TEST_F(WindowedApplicationTest, TheCommandLineKeepsTheExecutablePathAndWholeValues)
{
    CCommandLineGroup group;
    const char* const rgpszArgs[] = {"ignored", "-map", "/maps/my map é.bsp", "-preview"};
    EXPECT_EQ(RunWindowedApplication(4, rgpszArgs, &group), 1);
    char szExecutable[PATH_MAX];
    ASSERT_TRUE(Plat_GetModuleFilename(szExecutable, sizeof(szExecutable)));
    EXPECT_EQ(group.m_strProgram, szExecutable);
    EXPECT_EQ(group.m_nArgs, 4);
    EXPECT_EQ(group.m_strMap, "/maps/my map é.bsp");
    EXPECT_EQ(group.m_strPreview, ""); // no value follows
    EXPECT_NE(dynamic_cast<CSimpleWindowsLoggingListener*>(g_pDefaultLoggingListener), nullptr);
}

TEST_F(WindowedApplicationTest, ExitCodes)
{
    struct Case
    {
        int nResult;
        int nExitCode;
    };
    const Case cases[] = {{1, 0}, {-1, 255}, {0, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(ExitCodeOfResult(c.nResult), c.nExitCode) << c.nResult;
}

TEST_F(WindowedApplicationTest, TheWindowedListenerShowsOnlyErrors)
{
    CMessageBoxCapture boxes;
    CSimpleWindowsLoggingListener listener;
    const LoggingContext_t warning = {0, LCF_NONE, LS_WARNING, {0, 0, 0, 0}};
    const LoggingContext_t error = {0, LCF_NONE, LS_ERROR, {0, 0, 0, 0}};
    listener.Log(&warning, "only a warning\n");
    EXPECT_TRUE(CMessageBoxCapture::Boxes().empty());
    listener.Log(&error, "broken\n");
    ASSERT_EQ(CMessageBoxCapture::Boxes().size(), 1u);
    EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strTitle, "Error");
    EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strText, "broken\n");
}

// Standard error is a file here: a warning still reaches it, a plain message does not, and an
// error reaches it only through its box (which the capture takes).
TEST_F(WindowedApplicationTest, TheWindowedListenerWritesWarningsToAnyStandardError)
{
    if (Plat_IsInDebugSession())
        GTEST_SKIP() << "running under a debugger";
    CMessageBoxCapture boxes;
    CSimpleWindowsLoggingListener listener;
    const LoggingContext_t message = {0, LCF_NONE, LS_MESSAGE, {0, 0, 0, 0}};
    const LoggingContext_t warning = {0, LCF_NONE, LS_WARNING, {0, 0, 0, 0}};
    const LoggingContext_t error = {0, LCF_NONE, LS_ERROR, {0, 0, 0, 0}};
    ::testing::internal::CaptureStderr();
    listener.Log(&message, "only a message\n");
    listener.Log(&warning, "System (B) failed\n");
    listener.Log(&error, "broken\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "System (B) failed\n");
    EXPECT_EQ(CMessageBoxCapture::Boxes().size(), 1u);
}

TEST_F(WindowedApplicationTest, TheConsoleListenerPrintsUnlessQuiet)
{
    const LoggingContext_t message = {0, LCF_NONE, LS_MESSAGE, {0, 0, 0, 0}};
    CSimpleLoggingListener loud;
    CSimpleLoggingListener quiet(true);
    ::testing::internal::CaptureStdout();
    loud.Log(&message, "shown\n");
    quiet.Log(&message, "hidden\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shown\n");
}
