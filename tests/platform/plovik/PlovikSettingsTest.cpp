// The settings reader of the local service.
#include "../../../platform/plovik/ploviksettings.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Section names are not reported: the pairs of the nested "Inner" block land in the same flat list
// as those of "Root", in text order. An empty quoted value still makes a pair, unquoted words
// count as keys and values, and text that is empty or blank reads successfully with no pairs.
TEST(PlovikSettings, ReadsTheLeafPairsOfKeyValueText)
{
    struct Case
    {
        const char* pszText;
        Pairs pairs;
    };
    const Case cases[] = {
        {"\"Root\" { \"a\" \"1\" \"b\" \"two words\" }", {{"a", "1"}, {"b", "two words"}}},
        {"// comment\n\"Root\"\n{\n  a 1 // trailing\n  \"Inner\" { \"c\" \"\" }\n}\n",
         {{"a", "1"}, {"c", ""}}},
        {"", {}},
        {"  \n", {}},
    };
    // Each case gets its own list, so the comparison holds only what this one text produced.
    for (const Case& c : cases) {
        Pairs pairs;
        EXPECT_TRUE(plovik::ReadKeyValuePairs(c.pszText, pairs)) << c.pszText;
        EXPECT_EQ(pairs, c.pairs) << c.pszText;
    }
}

TEST(PlovikSettings, BrokenTextKeepsWhatWasReadBeforeTheError)
{
    Pairs pairs;
    // The quote opened before "unterminated" never closes. The return value is left unchecked
    // here; the test fixes only that the pair completed earlier stays in the list.
    plovik::ReadKeyValuePairs("\"Root\" { \"a\" \"1\" \"b\" \"unterminated }", pairs);
    // This must be an ASSERT, since indexing an empty vector on the next line would be undefined
    // behaviour.
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>("a", "1")));
}

TEST(PlovikSettings, AppliesKnownKeysAndKeepsDefaultsForBadValues)
{
    plovik::Settings s;
    // The call has to report success although several values in the text are unusable: a bad value
    // costs only its own key. The lower-case "userid" also has to match, while other tests spell
    // it "UserId".
    ASSERT_TRUE(plovik::ApplySettingsText(
        "\"PlovikLocal\" { \"userid\" \"18446744073709551615\" \"QuotaBytes\" \"-5\" "
        "\"LatencyMs\" \"250\" \"ServiceEnvironment\" \"7\" \"ServiceRunning\" \"false\" "
        "\"FailRequests\" \"DownloadUGC, NoSuchCall\" \"AppId\" \"99999999999\" }",
        s));
    const plovik::Settings defaults;
    // This is 2^64 - 1, the largest 64-bit unsigned value, so parsing through a signed type would
    // lose it.
    EXPECT_EQ(s.nUserId, 18446744073709551615ull);
    EXPECT_EQ(s.nQuotaBytes, defaults.nQuotaBytes);
    EXPECT_EQ(s.nLatencyMs, 250);
    EXPECT_EQ(s.nServiceEnvironment, defaults.nServiceEnvironment);
    EXPECT_FALSE(s.bServiceRunning);
    // The unknown name "NoSuchCall" in the same list must not discard the valid name before it.
    EXPECT_TRUE(s.rgbFail[int(plovik::Operation::DownloadUGC)]);
    EXPECT_FALSE(s.rgbFail[int(plovik::Operation::PublishFile)]);
    // 99999999999 does not fit in 32 bits; the default has to stay, not a truncated number.
    EXPECT_EQ(s.nAppId, defaults.nAppId);
}

// Each numeric key takes the values of its range, its ends included, and keeps its default
// for a value just past either end.
TEST(PlovikSettings, NumbersAreTakenUpToTheEndsOfTheirRanges)
{
    using Field = uint64_t (*)(const plovik::Settings&);
    // Lambdas without captures convert to plain function pointers, so one table can read fields of
    // different types, each widened to uint64_t for the comparison.
    const Field userId = [](const plovik::Settings& s) { return s.nUserId; };
    const Field appId = [](const plovik::Settings& s) { return uint64_t(s.nAppId); };
    const Field quota = [](const plovik::Settings& s) { return uint64_t(s.nQuotaBytes); };
    const Field latency = [](const plovik::Settings& s) { return uint64_t(s.nLatencyMs); };
    const Field budget = [](const plovik::Settings& s) { return uint64_t(s.nCallbackBudgetMs); };
    const Field environment = [](const plovik::Settings& s) {
        return uint64_t(s.nServiceEnvironment);
    };
    struct Case
    {
        const char* pszKey;
        const char* pszValue;
        Field field;
        bool bTaken; // else the default stays
        // Read only when bTaken is true; the zeros in the rejected rows are fillers, not expected
        // results.
        uint64_t nTaken;
    };
    // Limits come in pairs: LatencyMs accepts 600000 but keeps its default for 600001. QuotaBytes
    // ends at 9223372036854775807, the signed 64-bit maximum. The environment can also be given by
    // name, "DEV" giving 3 and "Beta" giving 2.
    const Case cases[] = {
        {"UserId", "1", userId, true, 1},
        {"UserId", "0", userId, false, 0},
        {"AppId", "4294967295", appId, true, 4294967295u},
        {"AppId", "4294967296", appId, false, 0},
        {"QuotaBytes", "0", quota, true, 0},
        {"QuotaBytes", "9223372036854775807", quota, true, 9223372036854775807ull},
        {"QuotaBytes", "9223372036854775808", quota, false, 0},
        {"QuotaBytes", "-1", quota, false, 0},
        {"LatencyMs", "600000", latency, true, 600000},
        {"LatencyMs", "600001", latency, false, 0},
        {"LatencyMs", "-1", latency, false, 0},
        {"CallbackBudgetMs", "0", budget, true, 0},
        {"CallbackBudgetMs", "1000", budget, true, 1000},
        {"CallbackBudgetMs", "1001", budget, false, 0},
        {"ServiceEnvironment", "3", environment, true, 3},
        {"ServiceEnvironment", "2", environment, true, 2},
        {"ServiceEnvironment", "DEV", environment, true, 3},
        {"ServiceEnvironment", "Beta", environment, true, 2},
        {"ServiceEnvironment", "0", environment, false, 0},
        {"ServiceEnvironment", "4", environment, false, 0},
    };
    const plovik::Settings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszKey) + " " + c.pszValue);
        // A fresh object per case, so a value taken earlier cannot pass for a kept default.
        plovik::Settings s;
        ASSERT_TRUE(plovik::ApplySettingsText(
            std::string("\"PlovikLocal\" { \"") + c.pszKey + "\" \"" + c.pszValue + "\" }", s));
        EXPECT_EQ(c.field(s), c.bTaken ? c.nTaken : c.field(defaults));
    }
}

// An empty user name keeps the default one; operation lists are split at commas, blanks and
// tabs alike.
TEST(PlovikSettings, EmptyNamesAndSeparatedOperationLists)
{
    plovik::Settings s;
    ASSERT_TRUE(plovik::ApplySettingsText(
        "\"PlovikLocal\" { \"UserName\" \"\" \"RefuseRequests\" \"PublishFile\tDownloadUGC\" "
        "\"IOFailRequests\" \"GetCloudQuota,WriteCloudFile DeletePublishedFile\" }",
        s));
    EXPECT_EQ(s.strUserName, plovik::Settings().strUserName);
    using plovik::Operation;
    EXPECT_TRUE(s.rgbRefuse[int(Operation::PublishFile)]);
    EXPECT_TRUE(s.rgbRefuse[int(Operation::DownloadUGC)]);
    // GetCloudQuota is named only under IOFailRequests, so this shows that the two lists set
    // separate flags.
    EXPECT_FALSE(s.rgbRefuse[int(Operation::GetCloudQuota)]);
    for (Operation e :
         {Operation::GetCloudQuota, Operation::WriteCloudFile, Operation::DeletePublishedFile})
        EXPECT_TRUE(s.rgbIOFail[int(e)]) << plovik::OperationName(e);
    EXPECT_FALSE(s.rgbIOFail[int(Operation::PublishFile)]);
}

TEST(PlovikSettings, TheDefaultTextReadsBackAsTheDefaults)
{
    plovik::Settings s;
    // Moves the field off its default first. Unless 77 is itself the default, a text that left out
    // the latency would leave 77 here and fail the comparison below.
    s.nLatencyMs = 77;
    ASSERT_TRUE(plovik::ApplySettingsText(plovik::DefaultSettingsText(), s));
    const plovik::Settings defaults;
    EXPECT_EQ(s.nLatencyMs, defaults.nLatencyMs);
    EXPECT_EQ(s.nUserId, defaults.nUserId);
    EXPECT_EQ(s.strUserName, defaults.strUserName);
    EXPECT_TRUE(s.bServiceRunning);
}

} // namespace
