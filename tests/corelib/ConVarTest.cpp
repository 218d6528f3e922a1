// Console variables: value views, colours, limits, change callbacks, the text buffer, the
// registration of a module's variables with the process's console-variable system, references
// by name (also to another module's variables) and queued changes from other threads.

#include "corelib/convar.h"

#include "corelib/interface.h"
#include "morvane/morvane.h"
#include "testsupport/LogCapture.h"

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {
// Asks the process-wide factory for the system by its interface version. A null result is caught
// by the assertion in SetUp.
IKEngineCvar* TheSystem()
{
    return static_cast<IKEngineCvar*>(
        Morvane_GetICVarFactory()(KENGINECVAR_INTERFACE_VERSION, nullptr));
}

// Connects this module to the console-variable system for one test.
class ConVarSystemTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The global pointer is what the tests and the registration calls work with, so it is set
        // and checked before Init is called through it.
        g_pCvarModule = TheSystem();
        ASSERT_NE(g_pCvarModule, nullptr);
        g_pCvarModule->Init(); // this thread sets values directly
    }
    // Runs after the test body, when its local variables are already destroyed. Clearing the
    // pointer matters to tests outside this fixture: one of them asserts that no system is
    // connected.
    void TearDown() override
    {
        UnregisterConsoleVariables();
        g_pCvarModule = nullptr;
    }
};

// Keeps the texts as std::string copies, so they stay readable after the variable has changed its
// text again.
struct CallbackLog
{
    int m_nCalls = 0;
    std::string m_OldText;
    float m_flOldValue = 0.0f;
    std::string m_NewText;
};
// Shared by the tests that install RecordChange. Each of them assigns a fresh CallbackLog first,
// otherwise calls from an earlier test would be counted.
CallbackLog s_Log;

// The old value arrives as arguments, while the new text is read from the variable during the
// call. A correct m_NewText therefore shows that the variable is updated before its callbacks run.
// The downcast relies on the callback being installed on ConVar objects.
void RecordChange(IConVar* pVar, const char* pszOldText, float flOldValue)
{
    ++s_Log.m_nCalls;
    s_Log.m_OldText = pszOldText;
    s_Log.m_flOldValue = flOldValue;
    s_Log.m_NewText = ConVarRef(static_cast<ConVar*>(pVar)).GetString();
}

// Counts changes reported by the system for any variable, unlike s_Log, which follows the callback
// of a single one. The test sets it to 0 before installing the callback.
int s_nGlobalCalls = 0;
void CountGlobalChange(IConVar*, const char*, float)
{
    ++s_nGlobalCalls;
}

void ExpectColor(const Color& color, int r, int g, int b, int a)
{
    int cr, cg, cb, ca;
    color.GetColor(cr, cg, cb, ca);
    EXPECT_EQ(cr, r);
    EXPECT_EQ(cg, g);
    EXPECT_EQ(cb, b);
    EXPECT_EQ(ca, a);
}
} // namespace

TEST(ConVar, DefaultGivesTextFloatAndTruncatedInt)
{
    ConVar var("kelmtest_default", "-2.75", kConVarFlagUnlisted, "help");
    EXPECT_STREQ(var.GetString(), "-2.75");
    EXPECT_FLOAT_EQ(var.GetFloat(), -2.75f);
    // Truncation goes toward zero: -2.75 reads as -2, where rounding down would give -3.
    EXPECT_EQ(var.GetInt(), -2);
    EXPECT_STREQ(var.GetHelpText(), "help");
    EXPECT_FALSE(var.IsCommand());

    // A null default and an omitted help text must both read as empty strings, not as null
    // pointers, since callers pass them on as C strings.
    ConVar noText("kelmtest_null_default", nullptr, kConVarFlagUnlisted);
    EXPECT_STREQ(noText.GetString(), "");
    EXPECT_STREQ(noText.GetHelpText(), "");
}

TEST(ConVar, InfiniteDefaultBecomesTheLargestFloat)
{
    // The capture has to exist before the variable, because the warning is issued while the
    // variable is being constructed.
    CLogCapture log;
    ConVar var("kelmtest_huge", "1e999", kConVarFlagUnlisted);
    EXPECT_EQ(var.GetFloat(), FLT_MAX);
    EXPECT_EQ(var.GetInt(), INT_MAX);
    EXPECT_TRUE(log.Contains("ConVar(kelmtest_huge) defined with infinite float value (1e999)\n"));
}

// The int view truncates toward zero and saturates at the int range: 2^31, the first float
// past INT_MAX, reads as INT_MAX, not as a wrapped negative number.
TEST(ConVar, IntViewSaturatesAtTheIntRange)
{
    struct Case
    {
        const char* pszText;
        int nExpected;
    };
    const Case cases[] = {
        {"2147483648", INT_MAX},  {"2147483520", 2147483520}, // the float just below 2^31
        {"-2147483648", INT_MIN}, {"-2147483904", INT_MIN},   // the float just below -2^31
        {"3e9", INT_MAX},         {"-3e9", INT_MIN},          {"-7.9", -7},
    };
    for (const Case& c : cases) {
        // Each text takes three routes to the int view: the default value here, then the text
        // setter, then the float setter. All of them must saturate alike.
        ConVar var("kelmtest_saturate", c.pszText, kConVarFlagUnlisted);
        EXPECT_EQ(var.GetInt(), c.nExpected) << c.pszText;
        ConVar set("kelmtest_saturate_set", "0", kConVarFlagUnlisted);
        set.SetValueText(c.pszText);
        EXPECT_EQ(set.GetInt(), c.nExpected) << c.pszText;
        // Moves the value away first. The text setter has just stored the same number, and a float
        // setter given an unchanged value does nothing, so without this step the next call would
        // test nothing.
        set.SetValueFloat(0.5f);
        set.SetValueFloat(static_cast<float>(atof(c.pszText)));
        EXPECT_EQ(set.GetInt(), c.nExpected) << c.pszText;
    }
}

TEST(ConVar, TextOfThreeOrFourBytesIsAColour)
{
    struct Case
    {
        const char* pszText;
        bool bColor;
        int r, g, b, a;
        float flValue; // when not a colour
    };
    // Three numbers get an alpha of 255. Two numbers, or one outside 0 to 255, make the text an
    // ordinary number, read up to the first blank: "1 2 3 300" gives 1.
    const Case cases[] = {
        {"10 20 30", true, 10, 20, 30, 255, 0}, {"1 2 3 4", true, 1, 2, 3, 4, 0},
        {"10 20", false, 0, 0, 0, 0, 10.0f},    {"1 2 3 300", false, 0, 0, 0, 0, 1.0f},
        {"-1 2 3", false, 0, 0, 0, 0, -1.0f},
    };
    for (const Case& c : cases) {
        ConVar var("kelmtest_colour", "0", kConVarFlagUnlisted);
        var.SetValueText(c.pszText);
        EXPECT_STREQ(var.GetString(), c.pszText);
        if (c.bColor) {
            ExpectColor(var.GetColor(), c.r, c.g, c.b, c.a);
            // The table gives no number for a colour, so this only requires that the float view
            // equals the int view.
            EXPECT_EQ(var.GetFloat(), static_cast<float>(var.GetInt())) << c.pszText;
        } else {
            EXPECT_FLOAT_EQ(var.GetFloat(), c.flValue) << c.pszText;
        }
    }
    ConVar colour("kelmtest_setcolour", "0", kConVarFlagUnlisted);
    colour.SetValueColor(Color(200, 100, 50, 25));
    ExpectColor(colour.GetColor(), 200, 100, 50, 25);
}

TEST(ConVar, LimitsClampEverySetter)
{
    // The trailing arguments are a flag and a value for the minimum, then the same for the
    // maximum, here -1 and 5. The null is the help text.
    ConVar var("kelmtest_limits", "2", kConVarFlagUnlisted, nullptr, true, -1.0f, true, 5.0f);
    // 7 is clamped to 5, and the text is then rewritten from the clamped number in "%f" form, so
    // text and numbers agree.
    var.SetValueText("7");
    EXPECT_EQ(var.GetFloat(), 5.0f);
    EXPECT_EQ(var.GetInt(), 5);
    EXPECT_STREQ(var.GetString(), "5.000000");

    var.SetValueText("-3");
    EXPECT_STREQ(var.GetString(), "-1.000000");
    var.SetValueText("4.5");
    EXPECT_STREQ(var.GetString(), "4.5"); // inside the limits the text stays as given
    // A value exactly at a limit is not clamped: its text stays as given too.
    for (const char* pszAtLimit : {"5", "5.0", "-1", "-1.00", "0.5e1"}) {
        var.SetValueText(pszAtLimit);
        EXPECT_STREQ(var.GetString(), pszAtLimit);
    }
    // Just past the limit, so the given text is replaced, unlike the texts at the limit above.
    var.SetValueText("5.0001");
    EXPECT_STREQ(var.GetString(), "5.000000");

    // The int setter writes its clamped value as an integer, "5", while the float setter below
    // writes "-1.000000".
    var.SetValueInt(9);
    EXPECT_EQ(var.GetInt(), 5);
    EXPECT_STREQ(var.GetString(), "5");
    var.SetValueFloat(-8.0f);
    EXPECT_EQ(var.GetFloat(), -1.0f);
    EXPECT_STREQ(var.GetString(), "-1.000000");
    float flMin = 0, flMax = 0;
    EXPECT_TRUE(var.GetMin(&flMin));
    EXPECT_TRUE(var.GetMax(&flMax));
    EXPECT_EQ(flMin, -1.0f);
    EXPECT_EQ(flMax, 5.0f);
}

// A float whose "%f" text does not fit the 32-byte number text is written in "%g" form, so the
// text reads back as the same value instead of a cut, smaller one.
TEST(ConVar, LargeFloatsKeepTheirValueInTheirText)
{
    CLogCapture log; // the infinite texts warn
    // 1e32 in "%f" form needs 33 digits plus ".000000", 40 characters in all, and so takes the
    // "%g" form. 123456.5 fits and covers the ordinary case.
    const float values[] = {1e32f, -1e31f, 3.4e38f, FLT_MAX, -FLT_MAX, 123456.5f};
    for (float flValue : values) {
        ConVar var("kelmtest_large", "0", kConVarFlagUnlisted);
        var.SetValueFloat(flValue);
        // atof returns a double, so the result is narrowed to float before the comparison. The
        // text has to carry enough digits to round back to exactly the same float.
        EXPECT_EQ(static_cast<float>(atof(var.GetString())), flValue) << var.GetString();
        EXPECT_LT(strlen(var.GetString()), 32u);

        if (flValue == FLT_MAX)
            continue; // an infinite text clamped to FLT_MAX is no limit change: it stays
        // Has a maximum but no minimum, so that an infinite text is pulled down to flValue, even
        // when flValue is negative.
        ConVar limited("kelmtest_large_max", "0", kConVarFlagUnlisted, nullptr, false, 0.0f, true,
                       flValue);
        limited.SetValueText("inf"); // clamped to the maximum: the text is that maximum's
        EXPECT_EQ(static_cast<float>(atof(limited.GetString())), flValue) << limited.GetString();
    }
    ConVar small("kelmtest_small", "0", kConVarFlagUnlisted);
    small.SetValueFloat(2.5f);
    EXPECT_STREQ(small.GetString(), "2.500000"); // what fits keeps its "%f" form
}

TEST(ConVar, InfiniteTextIsClampedWithAWarning)
{
    CLogCapture log;
    // No limits are set here, so the clamping to FLT_MAX comes from the handling of infinite
    // numbers alone.
    ConVar var("kelmtest_inf", "0", kConVarFlagUnlisted);
    var.SetValueText("inf");
    EXPECT_EQ(var.GetFloat(), FLT_MAX);
    EXPECT_TRUE(log.Contains("Warning:  kelmtest_inf = 'inf' is infinite, clamping value.\n"));
}

TEST(ConVar, CallbacksRunOncePerChangeWithTheOldValue)
{
    s_Log = CallbackLog();
    // Constructing the variable with "1.5" does not count as a change: after the first real change
    // the log shows one call, with 1.5 as the old value.
    ConVar var("kelmtest_callback", "1.5", kConVarFlagUnlisted, nullptr, &RecordChange);
    var.SetValueFloat(2.0f);
    var.SetValueFloat(2.0f); // unchanged: no call
    EXPECT_EQ(s_Log.m_nCalls, 1);
    EXPECT_EQ(s_Log.m_OldText, "1.5");
    EXPECT_EQ(s_Log.m_flOldValue, 1.5f);
    EXPECT_EQ(s_Log.m_NewText, "2.000000");

    // The int setter compares with the int view. The value 2.0 already reads as 2, so nothing is
    // stored and the text stays "2.000000", which is the old text reported by the next change.
    var.SetValueInt(2); // the int is already 2
    EXPECT_EQ(s_Log.m_nCalls, 1);
    var.SetValueInt(3);
    EXPECT_EQ(s_Log.m_nCalls, 2);
    EXPECT_EQ(s_Log.m_OldText, "2.000000");
    var.SetValueText("3"); // a text always stores
    EXPECT_EQ(s_Log.m_nCalls, 3);

    // After removal the variable still changes, but the count stays at 3.
    var.RemoveChangeCallback(&RecordChange);
    var.SetValueText("8");
    EXPECT_EQ(s_Log.m_nCalls, 3);
}

TEST(ConVar, NoTextFlagChangesOnlyTheNumbers)
{
    s_Log = CallbackLog();
    // With this flag the text stays empty even though the default is "1", and the change callback
    // is not run although the number changes.
    ConVar var("kelmtest_notext", "1", kConVarFlagUnlisted | kConVarFlagNoText, nullptr,
               &RecordChange);
    var.SetValueFloat(4.5f);
    EXPECT_EQ(var.GetFloat(), 4.5f);
    EXPECT_EQ(var.GetInt(), 4);
    EXPECT_STREQ(var.GetString(), "");
    EXPECT_EQ(s_Log.m_nCalls, 0);
}

TEST(ConVar, TextBufferGrowsOnlyForLongerText)
{
    ConVar var("kelmtest_buffer", "123456", kConVarFlagUnlisted);
    // Keeps the address of the text to see whether the buffer is reused. "12" fits where "123456"
    // was, so the address must not change.
    const char* pszBuffer = var.GetString();
    var.SetValueText("12");
    EXPECT_EQ(var.GetString(), pszBuffer);
    // Longer than the buffer, so it may move. The text is fetched again from here on, as the saved
    // pointer may no longer be valid.
    var.SetValueText("1234567890123456789");
    EXPECT_STREQ(var.GetString(), "1234567890123456789");
    // Source and destination are the same memory here. The setter must not free or overwrite the
    // text before it has finished reading it.
    var.SetValueText(var.GetString()); // its own text
    EXPECT_STREQ(var.GetString(), "1234567890123456789");
}

TEST(ConVarRef, WithoutASystemBindsToTheEmptyVariable)
{
    // Depends on ConVarSystemTest clearing the pointer in its TearDown, whatever order the tests
    // run in.
    ASSERT_EQ(g_pCvarModule, nullptr);
    // The second argument suppresses the warning about a variable that doesn't exist.
    ConVarRef ref("kelmtest_anything", true);
    EXPECT_FALSE(ref.IsBound());
    EXPECT_EQ(ref.GetInt(), 0);
    EXPECT_STREQ(ref.GetString(), "0");
    ref.SetValue(5);
    EXPECT_EQ(ref.GetInt(), 0); // the empty variable ignores setters
    EXPECT_FALSE(ref.HasFlag(~0));
}

TEST_F(ConVarSystemTest, RegistrationMovesTheStaticListToTheSystem)
{
    // Before registration a new variable only joins the module's static list, at its head, and the
    // system can't find it yet.
    ConVar listed("kelmtest_listed", "3", 0, "waits in the list");
    EXPECT_EQ(ConCommandBase::GetStaticListHead(), &listed);
    EXPECT_EQ(g_pCvarModule->FindConVar("kelmtest_listed"), nullptr);

    // Hands the waiting variables to the system and empties the list. The flags passed here are
    // added to the variable's own, which were 0.
    RegisterConsoleVariables(0x40);
    EXPECT_EQ(ConCommandBase::GetStaticListHead(), nullptr);
    EXPECT_TRUE(listed.IsRegistered());
    EXPECT_TRUE(listed.HasFlag(0x40));
    EXPECT_EQ(g_pCvarModule->FindConVar("KELMTEST_LISTED"), &listed); // names ignore case
    RegisterConsoleVariables();                                       // a second call does nothing
    {
        // Once registration has run, a variable registers itself as it is constructed and leaves
        // the system when destroyed. The inner scope makes both steps visible.
        ConVar late("kelmtest_late", "1");
        EXPECT_EQ(g_pCvarModule->FindConVar("kelmtest_late"), &late); // registered at once
    }
    EXPECT_EQ(g_pCvarModule->FindConVar("kelmtest_late"), nullptr); // gone with the object

    UnregisterConsoleVariables();
    EXPECT_EQ(g_pCvarModule->FindConVar("kelmtest_listed"), nullptr);
}

TEST_F(ConVarSystemTest, ReferencesFindAndChangeRegisteredVariables)
{
    ConVar var("kelmtest_ref", "3");
    RegisterConsoleVariables();
    ConVarRef ref("kelmtest_ref");
    ASSERT_TRUE(ref.IsBound());
    EXPECT_EQ(ref.GetInt(), 3);
    // Setting through the reference changes the variable itself, which is why the new value is
    // read back from var.
    ref.SetValue(4.5f);
    EXPECT_EQ(var.GetFloat(), 4.5f);
    ref.SetValue("10 20 30");
    ExpectColor(ref.GetColor(), 10, 20, 30, 255);

    // Created only now, so it captures the warnings of the two lookups below. The quiet one must
    // leave no trace in it.
    CLogCapture log;
    ConVarRef missing("kelmtest_missing");
    EXPECT_FALSE(missing.IsBound());
    EXPECT_TRUE(log.Contains("ConVarRef kelmtest_missing doesn't point to an existing ConVar\n"));
    ConVarRef quiet("kelmtest_missing_quietly", true);
    EXPECT_FALSE(log.Contains("kelmtest_missing_quietly"));
}

TEST_F(ConVarSystemTest, SystemIsNotifiedOfEveryChange)
{
    ConVar var("kelmtest_global", "0");
    RegisterConsoleVariables();
    s_nGlobalCalls = 0;
    // Of the calls that follow, the first SetValueInt and the "2" count. Repeating 1 changes
    // nothing, and "3" comes after the callback is removed, so the total is 2.
    g_pCvarModule->InstallGlobalChangeCallback(&CountGlobalChange);
    var.SetValueInt(1);
    var.SetValueInt(1);
    var.SetValueText("2");
    g_pCvarModule->RemoveGlobalChangeCallback(&CountGlobalChange);
    var.SetValueText("3");
    EXPECT_EQ(s_nGlobalCalls, 2);
}

TEST_F(ConVarSystemTest, FlaggedChangesFromOtherThreadsWaitForTheMainThread)
{
    // 0x100000 is the flag that makes changes from other threads wait. The second variable lacks
    // it and shows that its change takes effect directly.
    ConVar queued("kelmtest_queued", "1", 0x100000);
    ConVar direct("kelmtest_direct", "1");
    RegisterConsoleVariables();
    // The thread that called Init in SetUp counts as the main one, so this new thread's changes to
    // the flagged variable are queued. Its ProcessQueuedValues call returns 0 and must leave the
    // queue intact.
    std::thread other([&] {
        queued.SetValueInt(5);
        queued.SetValueText("6");
        direct.SetValueInt(7);
        EXPECT_EQ(g_pCvarModule->ProcessQueuedValues(), 0); // not the main thread
    });
    // Joining first makes sure both changes are queued, and the other thread is finished, before
    // the values are read here.
    other.join();
    EXPECT_EQ(queued.GetInt(), 1);
    EXPECT_EQ(direct.GetInt(), 7);
    // Both queued changes are applied in the order they were made, 5 and then 6, so the last one
    // remains.
    EXPECT_EQ(g_pCvarModule->ProcessQueuedValues(), 2);
    EXPECT_EQ(queued.GetInt(), 6);
    EXPECT_STREQ(queued.GetString(), "6");
}

TEST_F(ConVarSystemTest, VariablesOfAnotherModuleAreSharedThroughTheSystem)
{
    // The order is load, Connect, Init, and the reverse at the end: Shutdown, Disconnect, release.
    ModuleHandle_t hModule = LoadModuleByName("kelmtest_cvars");
    ASSERT_NE(hModule, nullptr);
    IAppSystem* pSystem =
        static_cast<IAppSystem*>(GetModuleFactory(hModule)("KelmTestCvars001", nullptr));
    ASSERT_NE(pSystem, nullptr);
    // The same factory that TheSystem uses, so this module and the loaded one share a single
    // system, and a variable registered there can be found here.
    InterfaceFactoryFn pfnCvarFactory = Morvane_GetICVarFactory();
    ASSERT_TRUE(pSystem->Connect(pfnCvarFactory));
    ASSERT_EQ(pSystem->Init(), INIT_OK);

    ConVarRef speed("kelmtest_speed");
    ASSERT_TRUE(speed.IsBound());
    EXPECT_EQ(speed.GetInt(), 7);
    // 12 is past the variable's maximum, so it reads 10. The limit travels with the variable, not
    // with the reference.
    speed.SetValue(12); // the module's own limit applies
    EXPECT_EQ(speed.GetInt(), 10);

    // Shutdown must take the module's variables out of the system before the module is released.
    // Otherwise the system would keep pointers to objects in unloaded memory.
    pSystem->Shutdown();
    EXPECT_EQ(g_pCvarModule->FindConVar("kelmtest_speed"), nullptr);
    pSystem->Disconnect();
    ReleaseModule(hModule);
}
