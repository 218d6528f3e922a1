/*
 * Runs textual conditions such as "[$WIN32 && !$X360]" through the shared ConditionEvaluator
 * instance. Evaluate returns whether the text could be parsed and delivers the truth value through
 * its first argument, so the tests check the two separately. Optional arguments supply a symbol
 * callback and an error callback; without an error callback, messages go to the log, where
 * CLogCapture picks them up.
 */
#include "corelib/keyvalues.h"
#include "corelib/kvcondition.h"
#include "testsupport/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {
// Holds the last reported message as a copy, so it can be compared after Evaluate has returned.
std::string g_LastError;
void RecordError(const char* pszMessage)
{
    g_LastError = pszMessage;
}
} // namespace

TEST(ConditionEvaluator, EvaluatesTheTableOfConditions)
{
    struct Case
    {
        const char* pszCondition;
        bool bParsed;
        bool bResult;
    };
    // Operators have no precedence. "$WIN32 || $X360 && $X360" is worked out as (true || false) &&
    // false, which is false, where C rules would give true. Plain numbers count as true unless
    // they are 0.
    const Case cases[] = {
        {"[$WIN32]", true, true},
        {"[$windows]", true, true}, // names ignore case
        {"[$X360]", true, false},
        {"[$LINUX]", true, false}, // this tool answers as its Windows build does
        {"[!$X360]", true, true},
        {"[!!$X360]", true, true}, // the last '!' replaces the term: same as !$X360
        {"[$WIN32 || $X360 && $X360]", true, false}, // strictly left to right
        {"[$X360 && $X360 || $WIN32]", true, true},
        {"[$WIN32&&!$X360]", true, true},
        {"[ ( $WIN32 ) ]", true, true},
        {"[(($WIN32) && (!$PS3))]", true, true},
        {"[0]", true, false},
        {"[12]", true, true},
        {"[007 && 1]", true, true},
        {"$WIN32", true, true}, // brackets are optional
        {"[$NEVER_DEFINED_NAME]", true, false},
        {"[$WIN32 &| $X360]", false, false},
        {"[$WIN32 & $X360]", false, false},
        {"[($WIN32]", false, false}, // '(' without ')'
        {"[(]", false, false},
        {"[((((($WIN32]", false, false},
        {"[]", false, false},
        {"[#]", false, false},
        {"[$WIN32 ||]", false, false},
        {"[\t$WIN32]", false, false}, // only blanks are skipped
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check passes only if Evaluate
        // writes it. Failed parses must write false as well.
        bool bResult = !c.bResult;
        EXPECT_EQ(
            ConditionEvaluator::Instance().Evaluate(bResult, c.pszCondition, nullptr, &RecordError),
            c.bParsed)
            << c.pszCondition;
        EXPECT_EQ(bResult, c.bResult) << c.pszCondition;
    }
}

TEST(ConditionEvaluator, ReportsParseErrors)
{
    struct Case
    {
        const char* pszCondition;
        const char* pszError;
    };
    // The last message ends after the blank because the text ran out where a term was needed,
    // leaving an empty token to report.
    const Case cases[] = {
        {"[$WIN32 &| $X360]", "Bad expression operator: '&|', expected C style operator"},
        {"[#]", "Bad expression token: #"},
        {"[($WIN32]", "Bad expression: missing ')'"},
        {"[$WIN32 ||]", "Bad expression token: "},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message left by the previous one can't satisfy the
        // comparison.
        g_LastError.clear();
        bool bResult = true;
        EXPECT_FALSE(ConditionEvaluator::Instance().Evaluate(bResult, c.pszCondition, nullptr,
                                                             &RecordError));
        EXPECT_EQ(g_LastError, c.pszError) << c.pszCondition;
    }

    CLogCapture log;
    bool bResult = true;
    // No error callback is given, so the message goes to the log with the "Conditional Error"
    // prefix.
    EXPECT_FALSE(ConditionEvaluator::Instance().Evaluate(bResult, "[#]"));
    EXPECT_TRUE(log.Contains("Conditional Error: Bad expression token: #\n"));
    // A null condition is a failed parse, not a crash.
    EXPECT_FALSE(ConditionEvaluator::Instance().Evaluate(bResult, nullptr));
}

TEST(ConditionEvaluator, LimitsStayInsideTheBuffers)
{
    bool bResult = true;
    // The longest condition that fits, of nested parentheses.
    std::string deep(250, '(');
    // 250 + 6 + 250 makes 506 characters, within the 510 asserted below before the brackets are
    // added.
    deep += "$WIN32";
    deep += std::string(250, ')');
    ASSERT_LE(deep.size(), 510u);
    EXPECT_TRUE(ConditionEvaluator::Instance().Evaluate(bResult, ("[" + deep + "]").c_str(),
                                                        nullptr, &RecordError));
    EXPECT_TRUE(bResult);

    const std::string tooLong = "[" + std::string(600, '1') + "]";
    EXPECT_FALSE(
        ConditionEvaluator::Instance().Evaluate(bResult, tooLong.c_str(), nullptr, &RecordError));

    // With its '$' this name has 126 characters and is accepted. One more 'A' makes 127 and fails
    // the parse. The name is undefined, so only the parse result matters.
    const std::string longName = "[$" + std::string(125, 'A') + "]";
    EXPECT_TRUE(
        ConditionEvaluator::Instance().Evaluate(bResult, longName.c_str(), nullptr, &RecordError));
    const std::string tooLongName = "[$" + std::string(126, 'A') + "]";
    EXPECT_FALSE(ConditionEvaluator::Instance().Evaluate(bResult, tooLongName.c_str(), nullptr,
                                                         &RecordError));

    // A '(' at the very end must not read past the text.
    char unterminated[] = {'[', '(', '\0'};
    EXPECT_FALSE(
        ConditionEvaluator::Instance().Evaluate(bResult, unterminated, nullptr, &RecordError));
}

TEST(ConditionEvaluator, UsesTheCallerSymbols)
{
    // The callback receives the name with its '$'. Using strcmp makes this one case-sensitive,
    // although the built-in names ignore case.
    auto symbols = [](const char* pszName) { return std::strcmp(pszName, "$ON") == 0; };
    bool bResult = false;
    EXPECT_TRUE(ConditionEvaluator::Instance().Evaluate(bResult, "[$ON && !$OFF]", symbols));
    EXPECT_TRUE(bResult);
    EXPECT_TRUE(ConditionEvaluator::Instance().Evaluate(bResult, "[$WIN32]", symbols));
    EXPECT_FALSE(bResult); // the caller's callback answers every name

    // With a null symbol callback, KeyValues::TestCondition falls back to the built-in names. It
    // returns one bool, so a parse error also comes back as false and shows only in the log.
    EXPECT_TRUE(KeyValues::TestCondition("[$WIN32]", nullptr));
    CLogCapture log;
    EXPECT_FALSE(KeyValues::TestCondition("[$WIN32 &| 1]", nullptr));
    EXPECT_TRUE(log.Contains("KV Conditional Evaluation Error"));
}
