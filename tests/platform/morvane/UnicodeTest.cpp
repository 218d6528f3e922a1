/*
 * Checks the converters between UTF-8 and UTF-16 against tables of input, byte limit, expected
 * text and result, then by a round trip over code points. A result counts the bytes written with
 * the terminator, so empty text gives 2 in UTF-16 and 1 in UTF-8, while 0 means that not even the
 * terminator fitted. Output buffers are filled with a marker first, which exposes a write beyond
 * the limit.
 */
#include "morvane/morvane.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {
constexpr kchar kCanary = 0x7E7E;
}

TEST(UTF8ToUnicode, ConvertsAndCutsAtWholeCharacters)
{
    struct Case
    {
        const char* pszText;
        int nOutBytes;
        std::u16string expected;
        int nResult;
    };
    // Limits are bytes, not units: "abc" takes (3 + 1) * 2 = 8. Literals such as "\xFF" "a" are
    // split because a is a hex digit and would join the escape.
    const Case cases[] = {
        {"abc", 16, u"abc", 8},
        {"", 4, u"", 2},
        {"\xC3\xA9t\xC3\xA9", 16, u"\u00E9t\u00E9", 8},
        {"\xF0\x9F\x98\x80!", 16, u"\U0001F600!", 8}, // a surrogate pair
        {"\xF0\x9F\x98\x80!", 4, u"", 2},             // the pair does not fit with its terminator
        {"abcdef", 8, u"abc", 8},
        {"\xFF"
         "a",
         16, u"\uFFFDa", 6}, // a stray byte
        {"\xC3"
         "a",
         16, u"\uFFFDa", 6},                            // a lead byte without its trail
        {"\xED\xA0\x80", 16, u"\uFFFD\uFFFD\uFFFD", 8}, // an encoded surrogate
        {"\xC0\xAF", 16, u"\uFFFD\uFFFD", 6},           // an overlong form
        {"a", 1, u"", 0},                               // no room for the terminator
    };
    for (const Case& c : cases) {
        kchar out[16];
        for (kchar& unit : out)
            unit = kCanary;
        const int nResult = K_UTF8ToUnicode(c.pszText, out, c.nOutBytes);
        EXPECT_EQ(nResult, c.nResult) << c.pszText;
        // With result 0 no terminator was written, and building a string from the marker-filled
        // buffer would run off its end.
        if (c.nResult > 0) {
            EXPECT_EQ(std::u16string(out), c.expected) << c.pszText;
        }
        // A limit of 1 byte gives index 0, so the whole buffer must be untouched.
        for (int i = c.nOutBytes / 2; i < 16; ++i)
            ASSERT_EQ(out[i], kCanary) << "written past the buffer: " << c.pszText;
    }
}

TEST(UnicodeToUTF8, ConvertsAndCutsAtWholeCharacters)
{
    struct Case
    {
        std::u16string text;
        int nOutBytes;
        std::string expected;
        int nResult;
    };
    const Case cases[] = {
        {u"abc", 16, "abc", 4},
        {u"\u00E9", 16, "\xC3\xA9", 3},
        {u"\u00E9", 2, "", 1}, // two bytes and a terminator do not fit in 2
        {u"\U0001F600", 16, "\xF0\x9F\x98\x80", 5},
        {std::u16string(1, 0xD800) + u"x", 16, "\xEF\xBF\xBDx", 5}, // unpaired high surrogate
        {std::u16string(1, 0xDC00), 16, "\xEF\xBF\xBD", 4},         // lone low surrogate
        {u"abc", 0, "", 0},
    };
    for (const Case& c : cases) {
        char out[16];
        memset(out, '~', sizeof(out));
        const int nResult = K_UnicodeToUTF8(c.text.c_str(), out, c.nOutBytes);
        EXPECT_EQ(nResult, c.nResult);
        if (c.nResult > 0) {
            EXPECT_EQ(std::string(out), c.expected);
        }
        for (int i = c.nOutBytes; i < 16; ++i)
            ASSERT_EQ(out[i], '~') << "written past the buffer";
    }
}

TEST(UnicodeRoundTrip, EveryScalarValueSurvives)
{
    // Starts at 1 because 0 is the terminator; from 0x3000 on, steps of 97 sample the range.
    for (char32_t value = 1; value <= 0x10FFFF; value += (value < 0x3000 ? 1 : 97)) {
        if (value >= 0xD800 && value <= 0xDFFF)
            continue;
        std::u16string wide;
        if (value >= 0x10000) {
            // For U+1F600 the offset is 0xF600: its top bits 0x3D give 0xD83D, its low ten bits
            // 0x200 give 0xDE00.
            wide += static_cast<kchar>(0xD800 + ((value - 0x10000) >> 10));
            wide += static_cast<kchar>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<kchar>(value);
        }
        char utf8[8];
        // The longest form is 4 bytes plus the terminator, so 8 suffice; a result of 1 would mean
        // the character was dropped.
        ASSERT_GT(K_UnicodeToUTF8(wide.c_str(), utf8, sizeof(utf8)), 1);
        kchar back[4];
        ASSERT_GT(K_UTF8ToUnicode(utf8, back, sizeof(back)), 2);
        ASSERT_EQ(std::u16string(back), wide) << std::hex << static_cast<uint32_t>(value);
    }
}
