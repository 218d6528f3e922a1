// The one UTF-8 decoder, through both of its users: the utility module's K_UTF8ToUnicode and the
// wide formatter's "%S". Ill-formed input gives one U+FFFD per maximal subpart.
#include "corelib/strtools.h"
#include "morvane/morvane.h"

#include <gtest/gtest.h>
#include <string>

TEST(UTF8Decoder, BothConversionsReplaceEachMaximalSubpartOnce)
{
    // One input with its expected UTF-16 text. The name is printed when a check fails, since the
    // bytes themselves would be unreadable.
    struct Case
    {
        const char* pszName;
        const char* pszBytes;
        std::u16string expected;
    };
    // The number of U+FFFD marks follows from where a sequence stops being possible. E2 82 is a
    // valid start, so the two bytes share one mark, while E0 cannot be followed by 80, so E0 and
    // each 80 get a mark of their own, three in total.
    const Case cases[] = {
        {"ASCII", "abc", u"abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         u"\u00E9\u20AC\U0001F600"},
        {"overlong three-byte form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut sequence, then a letter",
         "\xE2\x82"
         "A",
         u"\uFFFDA"},
        {"cut four-byte sequence at the end", "\xF0\x9F\x98", u"\uFFFD"},
        {"lone trail bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"bytes that never occur", "\xFE\xFF", u"\uFFFD\uFFFD"},
        // The example of the standard's recommended practice.
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    for (const Case& c : cases) {
        kchar converted[64] = {};
        // This size is in bytes, and the result counts bytes with the terminator: "abc" gives (3 +
        // 1) * 2 = 8.
        const int nBytes = K_UTF8ToUnicode(c.pszBytes, converted, sizeof(converted));
        EXPECT_EQ(std::u16string(converted), c.expected) << c.pszName;
        EXPECT_EQ(nBytes, int(c.expected.size() + 1) * 2) << c.pszName;

        kchar formatted[64] = {};
        // Here the size is in 16-bit units and the result leaves the terminator out, so "abc"
        // gives 3. U+1F600 counts as two units, being a surrogate pair.
        const int nUnits = K_FormatWide(formatted, 64, u"%S", c.pszBytes);
        EXPECT_EQ(std::u16string(formatted), c.expected) << c.pszName;
        EXPECT_EQ(nUnits, int(c.expected.size())) << c.pszName;
    }
}
