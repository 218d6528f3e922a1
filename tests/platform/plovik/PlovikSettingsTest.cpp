// The settings reader of the local service.
#include "../../../platform/plovik/ploviksettings.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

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
    for (const Case& c : cases) {
        Pairs pairs;
        EXPECT_TRUE(plovik::ReadKeyValuePairs(c.pszText, pairs)) << c.pszText;
        EXPECT_EQ(pairs, c.pairs) << c.pszText;
    }
}

TEST(PlovikSettings, BrokenTextKeepsWhatWasReadBeforeTheError)
{
    Pairs pairs;
    plovik::ReadKeyValuePairs("\"Root\" { \"a\" \"1\" \"b\" \"unterminated }", pairs);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>("a", "1")));
}

TEST(PlovikSettings, AppliesKnownKeysAndKeepsDefaultsForBadValues)
{
    plovik::Settings s;
    ASSERT_TRUE(plovik::ApplySettingsText(
        "\"PlovikLocal\" { \"userid\" \"18446744073709551615\" \"QuotaBytes\" \"-5\" "
        "\"LatencyMs\" \"250\" \"ServiceEnvironment\" \"7\" \"ServiceRunning\" \"false\" "
        "\"FailRequests\" \"DownloadUGC, NoSuchCall\" \"AppId\" \"99999999999\" }",
        s));
    const plovik::Settings defaults;
    EXPECT_EQ(s.nUserId, 18446744073709551615ull);
    EXPECT_EQ(s.nQuotaBytes, defaults.nQuotaBytes);
    EXPECT_EQ(s.nLatencyMs, 250);
    EXPECT_EQ(s.nServiceEnvironment, defaults.nServiceEnvironment);
    EXPECT_FALSE(s.bServiceRunning);
    EXPECT_TRUE(s.rgbFail[int(plovik::Operation::DownloadUGC)]);
    EXPECT_FALSE(s.rgbFail[int(plovik::Operation::PublishFile)]);
    EXPECT_EQ(s.nAppId, defaults.nAppId);
}

TEST(PlovikSettings, TheDefaultTextReadsBackAsTheDefaults)
{
    plovik::Settings s;
    s.nLatencyMs = 77;
    ASSERT_TRUE(plovik::ApplySettingsText(plovik::DefaultSettingsText(), s));
    const plovik::Settings defaults;
    EXPECT_EQ(s.nLatencyMs, defaults.nLatencyMs);
    EXPECT_EQ(s.nUserId, defaults.nUserId);
    EXPECT_EQ(s.strUserName, defaults.strUserName);
    EXPECT_TRUE(s.bServiceRunning);
}

} // namespace
