/*
 * Registers a listener that records messages, then compares the records with what was logged. The
 * fixture registers it before each test and afterwards resets the logging state and the developer
 * level, which outlive a single test. The death test does without the fixture, since it judges a
 * child process by its exit code and standard error.
 */
#include "kelm0/dbg.h"
#include "testsupport/FatalError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
struct Recorded
{
    int32_t nSeverity;
    int32_t nFlags;
    std::string text;
};

class RecordingListener final : public ILoggingListener
{
  public:
    void Log(const LoggingContext_t* pContext, const char* pszMessage) override
    {
        // The text is copied into a std::string, so a record stays valid whatever happens to the
        // message buffer after the call.
        m_Messages.push_back({pContext->m_Severity, pContext->m_Flags, pszMessage});
    }
    std::vector<Recorded> m_Messages;
};

class LoggingTest : public ::testing::Test
{
  protected:
    void SetUp() override { LoggingSystem_RegisterLoggingListener(&m_Listener); }
    void TearDown() override
    {
        // The listener is destroyed with the fixture, so nothing may log to it after this.
        LoggingSystem_ResetCurrentLoggingState();
        SetDeveloperLevel(0);
    }
    RecordingListener m_Listener;
};
} // namespace

TEST_F(LoggingTest, EachFunctionLogsAtItsSeverity)
{
    SetDeveloperLevel(1);
    Msg("m%d", 1);
    Warning("w%s", "2");
    DevMsg("d3");
    DevWarning("dw4");
    ConColorMsg(LoggingColor_t{255, 0, 0, 255}, "c5");
    ASSERT_EQ(m_Listener.m_Messages.size(), 5u);
    // Developer calls keep the severity of the plain ones and differ by the LCF_DEVELOPER flag,
    // while a colour changes neither.
    const Recorded expected[] = {{LS_MESSAGE, 0, "m1"},
                                 {LS_WARNING, 0, "w2"},
                                 {LS_MESSAGE, LCF_DEVELOPER, "d3"},
                                 {LS_WARNING, LCF_DEVELOPER, "dw4"},
                                 {LS_MESSAGE, 0, "c5"}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_Listener.m_Messages[i].nSeverity, expected[i].nSeverity) << i;
        EXPECT_EQ(m_Listener.m_Messages[i].nFlags, expected[i].nFlags) << i;
        EXPECT_EQ(m_Listener.m_Messages[i].text, expected[i].text) << i;
    }
}

TEST_F(LoggingTest, DeveloperMessagesNeedADeveloperLevel)
{
    SetDeveloperLevel(0);
    DevMsg("hidden");
    DevWarning("hidden");
    EXPECT_TRUE(m_Listener.m_Messages.empty());
}

TEST_F(LoggingTest, ListenersRegisterOnceAndUnregister)
{
    // SetUp has already registered this listener; if it were held twice, the one message would be
    // recorded twice.
    LoggingSystem_RegisterLoggingListener(&m_Listener);
    Msg("once");
    EXPECT_EQ(m_Listener.m_Messages.size(), 1u);
    LoggingSystem_UnregisterLoggingListener(&m_Listener);
    Msg("gone");
    EXPECT_EQ(m_Listener.m_Messages.size(), 1u);
}

TEST_F(LoggingTest, LongTextIsCutNotOverrun)
{
    const std::string longText(20000, 'x');
    Msg("%s", longText.c_str());
    ASSERT_EQ(m_Listener.m_Messages.size(), 1u);
    // The exact limit is left open: any length from 4001 to 19999 passes.
    EXPECT_LT(m_Listener.m_Messages[0].text.size(), longText.size());
    EXPECT_GT(m_Listener.m_Messages[0].text.size(), 4000u);
}

TEST_F(LoggingTest, ErrorUnderTheHookLogsAtErrorSeverityAndThrows)
{
    // Error logs the formatted text before it leaves by the throw, so one record remains to be
    // checked.
    EXPECT_FATAL(Error("bad %d", 7), "bad 7");
    ASSERT_EQ(m_Listener.m_Messages.size(), 1u);
    EXPECT_EQ(m_Listener.m_Messages[0].nSeverity, LS_ERROR);
    EXPECT_EQ(Plat_SetErrorHook(nullptr), nullptr); // the scoped hook was taken down
}

TEST(LoggingDeath, ErrorWithoutHookEndsTheProcessWithTheFailureCode)
{
    EXPECT_EXIT(Error("fatal text\n"), ::testing::ExitedWithCode(255), "fatal text");
}
