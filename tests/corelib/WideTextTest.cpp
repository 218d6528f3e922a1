// Wide-text helpers, the wide formatter and the line-break rules.
#include "corelib/strtools.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Turns each UTF-16 unit into one char, with '?' for non-ASCII units, so the length is kept and
// results compare easily with plain literals.
std::string Narrow(const kchar* pwsz)
{
    std::string out;
    for (; *pwsz; ++pwsz)
        out += *pwsz < 0x80 ? static_cast<char>(*pwsz) : '?';
    return out;
}

// A wide buffer of N characters followed by canary characters.
template <int N> struct WideCanary
{
    static constexpr kchar kCanary = 0xCDCD;
    WideCanary()
    {
        // The 'X' filling shows which characters a call left alone; the second loop then turns the
        // last eight into canaries.
        for (kchar& ch : m_Chars)
            ch = 'X';
        for (int i = N; i < N + 8; ++i)
            m_Chars[i] = kCanary;
    }
    bool CanaryIntact() const
    {
        for (int i = N; i < N + 8; ++i) {
            if (m_Chars[i] != kCanary)
                return false;
        }
        return true;
    }
    kchar m_Chars[N + 8];
};

} // namespace

TEST(WideText, CopyAppendAndCompareCutToFit)
{
    WideCanary<4> buf;
    // The size counts the terminator, so 4 leaves room for three characters.
    K_CopyWide(buf.m_Chars, u"abcdef", 4);
    EXPECT_EQ(Narrow(buf.m_Chars), "abc");
    EXPECT_TRUE(buf.CanaryIntact());

    WideCanary<6> app;
    K_CopyWide(app.m_Chars, u"ab", 6);
    // The size is that of the whole buffer, not of the room left: "ab", three more characters and
    // the terminator make 6.
    K_AppendWide(app.m_Chars, u"cdefgh", 6);
    EXPECT_EQ(Narrow(app.m_Chars), "abcde");
    EXPECT_TRUE(app.CanaryIntact());

    EXPECT_EQ(K_CompareWideN(u"abcX", u"abcY", 3), 0);
    // The fourth characters differ, and the result is exactly -1 rather than just some negative
    // number.
    EXPECT_EQ(K_CompareWideN(u"abcX", u"abcY", 4), -1);
    EXPECT_EQ(K_CompareWideN(u"\u4E01", u"\u4E00", 1), 1);
}

TEST(WideText, FormatWideConversions)
{
    kchar wsz[128];
    // Checks the text and the returned length together; the length leaves out the terminator.
    auto check = [&](int nResult, const char* pszExpected) {
        EXPECT_EQ(Narrow(wsz), pszExpected);
        EXPECT_EQ(nResult, static_cast<int>(strlen(pszExpected)));
    };
    check(K_FormatWide(wsz, 128, u"%d|%5d|%-4d|%05d", 42, -7, 3, 12), "42|   -7|3   |00012");
    check(K_FormatWide(wsz, 128, u"%x %X %#o %u", 255u, 255u, 8u, 4000000000u),
          "ff FF 010 4000000000");
    check(K_FormatWide(wsz, 128, u"%lld %llu %ld", -5000000000ll, 18446744073709551615ull, -3l),
          "-5000000000 18446744073709551615 -3");
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    check(K_FormatWide(wsz, 128, u"%f %.2f %e %g", 0.5, 1.005, 1500.0, 0.25),
          "0.500000 1.00 1.500000e+03 0.25");
    // In a wide format %s takes wide text, and a precision limits the characters taken from it. %S
    // and %hs below take narrow text.
    check(K_FormatWide(wsz, 128, u"%s|%6s|%-6s|%.2s", u"ab", u"cd", u"ef", u"ghij"),
          "ab|    cd|ef    |gh");
    check(K_FormatWide(wsz, 128, u"%S|%hs|%ls", "narrow", "hs", u"ls"), "narrow|hs|ls");
    check(K_FormatWide(wsz, 128, u"%c%c 100%%", 'o', 'k'), "ok 100%");
    // Each '*' takes its number from the arguments, ahead of the value. 2.25 is exact in binary,
    // so one decimal is a tie and goes to the even digit, 2.2.
    check(K_FormatWide(wsz, 128, u"%*d|%.*f", 4, 1, 1, 2.25), "   1|2.2");
    check(K_FormatWide(wsz, 128, u"%s", static_cast<const kchar*>(nullptr)), "(null)");

    // UTF-8 arguments become UTF-16, surrogate pairs included; bad bytes become U+FFFD.
    EXPECT_EQ(K_FormatWide(wsz, 128, u"%S", "\xC3\xA9\xF0\x9F\x98\x80\xFFz"), 5);
    // Two bytes give U+00E9, four give U+1F600 as the pair D83D DE00, the lone FF gives U+FFFD and
    // 'z' stays: five units in all.
    EXPECT_EQ(wsz[0], 0x00E9);
    EXPECT_EQ(wsz[1], 0xD83D);
    EXPECT_EQ(wsz[2], 0xDE00);
    EXPECT_EQ(wsz[3], 0xFFFD);
    EXPECT_EQ(wsz[4], 'z');
    EXPECT_EQ(K_FormatWide(wsz, 128, u"%c|%s", 0x4E00, u"\u3001"), 3);
    EXPECT_EQ(wsz[0], 0x4E00);
    EXPECT_EQ(wsz[2], 0x3001);
}

TEST(WideText, FormatWideCutsAndFailsLikeTheNarrowFormatter)
{
    WideCanary<8> buf;
    // A cut result returns the buffer size, 8, and not the ten characters wanted. Seven characters
    // and the terminator are stored.
    EXPECT_EQ(K_FormatWide(buf.m_Chars, 8, u"%s", u"0123456789"), 8);
    EXPECT_EQ(Narrow(buf.m_Chars), "0123456");
    EXPECT_TRUE(buf.CanaryIntact());

    WideCanary<8> exact;
    // Eight digits would need nine places with the terminator, so this is cut too. A return equal
    // to the size therefore means "cut", while the seven digits below fit and return 7.
    EXPECT_EQ(K_FormatWide(exact.m_Chars, 8, u"%d", 12345678), 8);
    EXPECT_EQ(Narrow(exact.m_Chars), "1234567");
    EXPECT_TRUE(exact.CanaryIntact());

    WideCanary<8> fits;
    EXPECT_EQ(K_FormatWide(fits.m_Chars, 8, u"%d", 1234567), 7);
    EXPECT_TRUE(fits.CanaryIntact());

    // Unknown conversions and %n are formatter errors: cut there, the size is returned.
    WideCanary<16> bad;
    EXPECT_EQ(K_FormatWide(bad.m_Chars, 16, u"ab%qcd", 1), 16);
    EXPECT_EQ(Narrow(bad.m_Chars), "ab");
    int n = 0;
    EXPECT_EQ(K_FormatWide(bad.m_Chars, 16, u"x%n", &n), 16);
    // The formatter must not write through the pointer given for %n.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(K_FormatWide(bad.m_Chars, 16, u"x%"), 16);
    EXPECT_TRUE(bad.CanaryIntact());

    WideCanary<2> none;
    // With size 0 there is no room even for a terminator, so nothing is written.
    EXPECT_EQ(K_FormatWide(none.m_Chars, 0, u"abc"), 0);
    EXPECT_EQ(none.m_Chars[0], 'X');

    // Huge widths are capped rather than overflowing the number buffer.
    static kchar wszLarge[2048];
    // The width is capped at 500: 499 spaces and the digit.
    EXPECT_EQ(K_FormatWide(wszLarge, 2048, u"%99999d", 1), 500);
    // 1e308 has 309 digits before the point, and the precision is capped at 500 decimals, so 810
    // characters fit in the buffer.
    EXPECT_EQ(K_FormatWide(wszLarge, 2048, u"%.99999f", 1e308), 309 + 1 + 500);
}

TEST(WideText, CanBreakLineBetween)
{
    struct Case
    {
        kchar a;
        kchar b;
        bool bBreak;
    };
    const Case cases[] = {
        {'a', 'b', false},                             // both ASCII
        {0x4E00, 0x3001, false},                       // no break before the ideographic comma
        {0x3008, 0x4E00, false},                       // no break after the opening angle bracket
        {0x3002, 0x4E00, true},                        // after the ideographic full stop
        {0x3002, 0x3002, false},                       // two full stops stay together
        {0x3001, 0x3001, false},                       // no break before the comma anyway
        {0x4E00, 0x4E01, false},                       // two ideographs are both alphanumeric
        {0x4E00, '(', true},     {'$', 0x4E00, false}, // no break after '$'
        {0x00E9, 0x00E8, false},                       // two Latin letters
        {0x2014, 0x4E00, true},  {0xFF01, 0x4E00, true}, {0x4E00, 0xFF01, false},
    };
    for (const Case& c : cases) {
        // The function gets a pointer into running text and looks at the two characters there, so
        // the pair is stored with a terminator.
        const kchar wsz[] = {c.a, c.b, 0};
        EXPECT_EQ(K_CanBreakLineBetween(wsz), c.bBreak) << std::hex << c.a << " " << c.b;
    }
    EXPECT_FALSE(K_CanBreakLineBetween(nullptr));
    EXPECT_FALSE(K_CanBreakLineBetween(u""));
    // With a single character the second one read is the terminator, and there is nothing to break
    // before.
    EXPECT_FALSE(K_CanBreakLineBetween(u"\u3002"));
}

TEST(WideText, BreakTablesHoldTheirListedEntries)
{
    // First, last and range entries of each list, and neighbours that are not listed.
    for (kchar ch : {0x0020, 0x0021, 0x30FC, 0x31F0, 0x31F8, 0x31FF, 0xFE30, 0xFF64})
        EXPECT_FALSE(K_AllowsBreakBefore(ch)) << std::hex << ch;
    // 0x0022, 0x31EF, 0x3200 and 0xFF65 sit directly beside listed entries, so a range that is one
    // too long fails here.
    for (kchar ch : {0x0022, 0x31EF, 0x3200, 0xFF65, 0x4E00})
        EXPECT_TRUE(K_AllowsBreakBefore(ch)) << std::hex << ch;
    for (kchar ch : {0x0024, 0x0028, 0x00B7, 0x3008, 0xFFE6})
        EXPECT_FALSE(K_AllowsBreakAfter(ch)) << std::hex << ch;
    for (kchar ch : {0x0025, 0x3009, 0xFFE7})
        EXPECT_TRUE(K_AllowsBreakAfter(ch)) << std::hex << ch;
    for (kchar ch : {0x002D, 0x002E, 0x3002})
        EXPECT_FALSE(K_AllowsBreakInRun(ch)) << std::hex << ch;
    // The comma is not in this list. A pair of commas stays together because no break is allowed
    // before a comma.
    EXPECT_TRUE(K_AllowsBreakInRun(0x3001));
}

TEST(WideText, BreakingSpaces)
{
    for (kchar ch : {0x0009, 0x000A, 0x000D, 0x0020, 0x2002, 0x3000})
        EXPECT_TRUE(K_IsBreakingSpace(ch)) << std::hex << ch;
    // 0x00A0 and 0x202F are the no-break spaces, which must not count although they look like
    // spaces.
    for (kchar ch : {0x00A0, 0x202F, 0x0041, 0x4E00, 0x0000})
        EXPECT_FALSE(K_IsBreakingSpace(ch)) << std::hex << ch;
}
