/*
 * Checks how entity text becomes a list of entities with key and value pairs, and which message
 * comes back when the text is malformed. A test puts its text into the global g_EntityText, runs
 * the parser, then reads the results from the globals entities and num_entities. Most tests go
 * through Parse, which turns the outcome into a string that is empty on success. Since these
 * globals outlive a test, a parse has to start afresh whatever the one before left behind.
 */
#include "maplib/mapentities.h"

#include "MapTestSupport.h"
#include "maplib/bsplib.h"
#include "maplib/scriplib.h"
#include "testsupport/FatalError.h"

#include <gtest/gtest.h>

namespace {
// The buffer receives exactly text.size() bytes and no terminating zero, so the end of the text is
// known only from the element count. Empty text leaves the count at zero and skips the copy.
void SetEntityText(const std::string& text)
{
    g_EntityText.RemoveAll();
    g_EntityText.AddManyToTail(static_cast<int>(text.size()));
    if (!text.empty())
        memcpy(g_EntityText.Base(), text.data(), text.size());
}

// Parses through the non-fatal entry; returns the error text ("" on success).
std::string Parse(const std::string& text)
{
    SetEntityText(text);
    char szError[2048];
    const bool bOk = TryParseEntity(szError, sizeof(szError));
    // The return value and the message must agree: true goes with an empty message, false with a
    // filled one. Checking it here lets callers compare only the string.
    EXPECT_EQ(bOk, szError[0] == '\0') << szError;
    return szError;
}

std::vector<std::pair<std::string, std::string>> Pairs(int nEntity)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Walks the list from its head and copies the strings, so the result stays usable after
    // another parse replaces the entities.
    for (const epair_t* p = entities[nEntity].epairs; p; p = p->next)
        pairs.emplace_back(p->key, p->value);
    return pairs;
}
} // namespace

TEST(ParseEntity, PairsRunInReverseOfTheText)
{
    // The text order classname, a=1, a=2 gives the list a=2, a=1, classname. A lookup from the
    // head therefore meets the later of two equal keys first, which is why "a" yields "2".
    ASSERT_EQ(Parse("{\n\"classname\" \"X\"\n\"a\" \"1\"\n\"a\" \"2\"\n}\n"), "");
    ASSERT_EQ(num_entities, 1);
    const auto pairs = Pairs(0);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], std::make_pair(std::string("a"), std::string("2")));
    EXPECT_EQ(pairs[2].first, "classname");
    EXPECT_STREQ(ValueForKey(entities[0], "a"), "2");
}

// Only the token "}" itself ends an entity; a key or value that begins with a brace is a pair
// like any other. Keys are looked up exactly as they were written.
TEST(ParseEntity, OnlyALoneBraceEndsAnEntity)
{
    ASSERT_EQ(Parse("{\n\"}x\" \"1\"\n\"k\" \"}\"\n\"Name\" \"v\"\n}\n{\n}\n"), "");
    ASSERT_EQ(num_entities, 2);
    EXPECT_STREQ(ValueForKey(entities[0], "}x"), "1");
    EXPECT_STREQ(ValueForKey(entities[0], "k"), "}");
    EXPECT_STREQ(ValueForKey(entities[0], "Name"), "v");
    EXPECT_EQ(ValueForKey(entities[0], "name"), nullptr);
    EXPECT_EQ(entities[1].epairs, nullptr);
}

TEST(ParseEntity, BrokenTextReportsItsMessage)
{
    struct Case
    {
        const char* pszWhat;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"value on the next line", "{\n\"key\"\n\"value\"\n}", "Line 2 is incomplete\n"},
        {"value after the end", "{\n\"key\"", "Line 2 is incomplete\n"},
        {"text outside braces", "\"classname\" \"x\"", "ParseEntity: { not found"},
        {"unclosed brace", "{\n\"a\" \"b\"\n", "ParseEntity: EOF without closing brace"},
        {"key of 31", "{\n\"" + std::string(31, 'k') + "\" \"v\"\n}",
         "ParseEpar: key token too long [" + std::string(31, 'k') + "]"},
        {"value of 1023", "{\n\"k\" \"" + std::string(1023, 'v') + "\"\n}",
         "ParseEpar: value token too long ["},
        {"quoted token of 1024", "{\n\"k\" \"" + std::string(1024, 'v') + "\"\n}",
         "Token too large on line 2\n"},
        {"error after a block comment", "{ /* one\ntwo\n */ \"k\"\n\"v\" }",
         "Line 3 is incomplete\n"},
    };
    for (const Case& c : cases) {
        const std::string error = Parse(c.text);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.pszWhat << ": " << error;
        // A failed parse must not leave a half-read entity counted, even where its opening brace
        // was accepted.
        EXPECT_EQ(num_entities, 0) << c.pszWhat;
    }
}

TEST(ParseEntity, LengthLimitsAcceptTheLongestValidTokens)
{
    // One byte below the refused lengths of 31 and 1023.
    const std::string key(30, 'k'), value(1022, 'v');
    ASSERT_EQ(Parse("{\n\"" + key + "\" \"" + value + "\"\n}\n"), "");
    EXPECT_STREQ(ValueForKey(entities[0], key.c_str()), value.c_str());
}

// Bytes that read as a signed character of at most 32 go from a token's end: blanks, control
// characters and every byte from 0x80 up (a last UTF-8 letter among them); inside a token, or
// at its start, they stay. The length limits count what is left.
TEST(ParseEntity, TrailingBlanksAndHighBytesAreStrippedLeadingOnesKept)
{
    struct Case
    {
        std::string key, value;         // as quoted in the text
        std::string keptKey, keptValue; // as parsed
    };
    // Adjacent literals such as "a\x80" "b" are split because a hex escape would otherwise take
    // the b as another digit. The last row has a 32-byte key and a 1023-byte value, which fit only
    // because stripping brings them to 30 and 1022.
    const Case cases[] = {
        {"key  ", "  value \t", "key", "  value"},
        {"name\xc3\xa9", "caf\xc3\xa9", "name", "caf"},
        {"k\x80\xff\x01", "v\x7f", "k", "v\x7f"}, // 0x7F is above 32: it stays
        {"\xc3\xa9k", "a\x80" "b\x80 ", "\xc3\xa9k", "a\x80" "b"},
        {std::string(30, 'k') + "\xff\xfe", std::string(1022, 'v') + "\x90", std::string(30, 'k'),
         std::string(1022, 'v')},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Parse("{ \"" + c.key + "\" \"" + c.value + "\" }"), "") << c.key;
        const auto pairs = Pairs(0);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].first, c.keptKey);
        EXPECT_EQ(pairs[0].second, c.keptValue);
    }
}

TEST(ParseEntity, SixteenThousandAndFirstEntityIsRefused)
{
    std::string text;
    for (int i = 0; i < MAX_MAP_ENTITIES; ++i)
        text += "{\n}\n";
    ASSERT_EQ(Parse(text), "");
    EXPECT_EQ(num_entities, MAX_MAP_ENTITIES);
    // One entity more than the table holds must end with an error instead of a write past its end.
    EXPECT_EQ(Parse(text + "{\n}\n"), "num_entities == MAX_MAP_ENTITIES");
}

TEST(ParseEntity, DirectivesInEntityTextAreOrdinaryTokens)
{
    TempDir dir;
    TestFileAccess files;
    // The file really exists and holds a parsable pair, so an include that was followed would show
    // up as the key "stolen".
    const std::string secret = dir.Write("secret.txt", std::string("{ \"stolen\" \"yes\" }\n"));
    ScriptClearDefinitions();
    ASSERT_EQ(Parse("{\n\"$include\" \"" + secret + "\"\n\"a\" \"$HOME$\"\n" +
                    "\"$definevariable\" \"x\"\n}\n{\n$include " + secret + "\n}\n"),
              "");
    ASSERT_EQ(num_entities, 2);
    EXPECT_STREQ(ValueForKey(entities[0], "$include"), secret.c_str());
    EXPECT_STREQ(ValueForKey(entities[0], "a"), "$HOME$");
    EXPECT_STREQ(ValueForKey(entities[1], "$include"), secret.c_str());
    EXPECT_EQ(ValueForKey(entities[1], "stolen"), nullptr);
}

TEST(ParseEntity, FatalEntryEndsWithTheMessage)
{
    SetEntityText("}");
    EXPECT_FATAL(ParseEntity(), "ParseEntity: { not found");
    // A good parse straight after the fatal one shows that the failure left no state that blocks
    // the next.
    SetEntityText("{\n\"a\" \"b\"\n}\n");
    ParseEntity();
    EXPECT_EQ(num_entities, 1);
}

TEST(ParseEntity, SecondParseShowsOnlyItsOwnPairs)
{
    ASSERT_EQ(Parse("{ \"first\" \"1\" }"), "");
    ASSERT_EQ(Parse("{ \"second\" \"2\" }"), "");
    ASSERT_EQ(num_entities, 1);
    EXPECT_EQ(ValueForKey(entities[0], "first"), nullptr);
    EXPECT_STREQ(ValueForKey(entities[0], "second"), "2");
}
