// Byte-string comparison, copying, formatting and number parsing.
#include "corelib/strtools.h"

#include "corelib/CanaryBuffer.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Reduces a comparison result to -1, 0 or 1, because K_CompareNoCase returns a byte difference
// whose size does not matter to most checks here.
int Sign(int n)
{
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

} // namespace

TEST(StrTools, CompareNoCaseFoldsOnlyAsciiLetters)
{
    struct Case
    {
        const char* a;
        const char* b;
        int nSign;
    };
    // '[' (0x5B) sorts before 'a' (0x61), which shows that letters fold to lower case; folded to
    // upper case, 'A' (0x41) would come first. Bytes compare as unsigned, so 0x80 is above 0x7F,
    // and 0xC9 and 0xE9 remain different.
    const Case cases[] = {
        {"ABC", "abc", 0},    {"abc", "ab", 1},          {"ab", "abc", -1},
        {"", "", 0},          {"Zeta", "alpha", 1},      {"[", "a", -1}, // '[' is not folded
        {"\xC9", "\xE9", -1}, {"caf\xC9", "CAF\xC9", 0}, {"a\x80", "A\x7F", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(K_CompareNoCase(c.a, c.b)), c.nSign) << c.a << " vs " << c.b;
    // The result is the difference of the first differing folded bytes; b ending gives a's byte.
    EXPECT_EQ(K_CompareNoCase("abc", "ab"), 'c');
    EXPECT_EQ(K_CompareNoCase("aBd", "Abb"), 'd' - 'b');
}

TEST(StrTools, SignedAndUnsignedComparisonsOrderHighBytesOppositely)
{
    // The counted comparisons read bytes as signed, so 0xE9 is -23 and sorts below 'a' (97).
    // K_CompareStrings reads the same byte as 233 and sorts it above. A list sorted with one kind
    // must not be searched with the other.
    EXPECT_EQ(K_CompareN("\xE9", "a", 1), -1);
    EXPECT_EQ(K_CompareNoCaseN("\xE9", "A", 1), -1);
    EXPECT_EQ(K_CompareStrings("\xE9", "a"), 1);
    EXPECT_EQ(K_CompareStrings("abc", "abd"), -1);
    EXPECT_EQ(K_CompareStrings("abcd", "abc"), 1);
    EXPECT_EQ(K_CompareStrings("same", "same"), 0);
}

TEST(StrTools, SortPrefixesOrderAsTheComparisonsWhereverTheyDiffer)
{
    struct Case
    {
        const char* a;
        const char* b;
    };
    // Differences in each word, at the last byte of the prefix and just past it, high bytes,
    // case, a text ending where the other goes on, and texts that both end within the prefix.
    const Case cases[] = {
        {"map_00001.bsp", "map_00002.bsp"},
        {"abcdefg", "abcdefgh"},
        {"abcdefghijklmnoP", "abcdefghijklmnop"},
        {"abcdefghijklmnopX", "abcdefghijklmnopY"},
        {"abcdefghijklmnop", "abcdefghijklmnopq"},
        {"\xE9t\xE9", "ete"},
        {"a\x80", "A\x7F"},
        {"Zeta", "alpha"},
        {"[", "a"},
        {"", "a"},
        {"MAP.bsp", "map.BSP"},
        {"", ""},
    };
    for (const Case& c : cases) {
        for (const bool bFold : {false, true}) {
            // The two words stand for the first 16 bytes of the text and compare as plain
            // integers, the second word counting only when the first ones are equal. The return
            // value tells whether the whole text fitted.
            uint64_t a[2], b[2];
            const bool bWholeA = K_SortPrefix(c.a, bFold, a);
            const bool bWholeB = K_SortPrefix(c.b, bFold, b);
            // A text of exactly 16 bytes still counts as whole; a 17th byte makes the result
            // false.
            EXPECT_EQ(bWholeA, strlen(c.a) <= 16) << c.a;
            // K_CompareStrings already returns -1, 0 or 1, so only the folded comparison goes
            // through Sign.
            const int nExpected =
                bFold ? Sign(K_CompareNoCase(c.a, c.b)) : K_CompareStrings(c.a, c.b);
            const int nPrefix = a[0] != b[0]   ? (a[0] < b[0] ? -1 : 1)
                                : a[1] != b[1] ? (a[1] < b[1] ? -1 : 1)
                                               : 0;
            // A difference in the words is final, and a tie is final only when both texts fitted.
            // "abcdefghijklmnop" and the same text with a 'q' added tie although they differ, so a
            // sort must then fall back to the full comparison.
            if (nPrefix != 0 || (bWholeA && bWholeB))
                EXPECT_EQ(nPrefix, nExpected) << c.a << " vs " << c.b << (bFold ? " folded" : "");
            else // the prefix cannot tell: the texts share their first 16 bytes
                EXPECT_EQ(bFold ? K_CompareNoCaseN(c.a, c.b, 16) : K_CompareN(c.a, c.b, 16), 0)
                    << c.a << " vs " << c.b;
        }
    }
}

TEST(StrTools, CompareNStopsAtCountAndAtACommonTerminator)
{
    struct Case
    {
        const char* a;
        const char* b;
        int n;
        int nResult;
        int nNoCase;
    };
    // A count of zero or less compares nothing and gives 0. In "ab\0x" against "ab\0y" the shared
    // terminator ends the comparison before the differing bytes. The fold here is to upper case,
    // so '[' sorts above 'a', the reverse of K_CompareNoCase.
    const Case cases[] = {
        {"abcX", "abcY", 3, 0, 0},   {"abcX", "abcY", 4, -1, -1}, {"abc", "ABC", 3, 1, 0},
        {"ab\0x", "ab\0y", 5, 0, 0}, {"abc", "xyz", 0, 0, 0},     {"abc", "xyz", -4, 0, 0},
        {"ab", "abc", 3, -1, -1},    {"[", "a", 1, -1, 1}, // 'a' folds to 'A', below '['
    };
    for (const Case& c : cases) {
        EXPECT_EQ(K_CompareN(c.a, c.b, c.n), c.nResult) << c.a << " vs " << c.b << " n=" << c.n;
        EXPECT_EQ(K_CompareNoCaseN(c.a, c.b, c.n), c.nNoCase) << c.a << " vs " << c.b;
        EXPECT_EQ(K_NoCaseCompareN(c.a, c.b, c.n), c.nNoCase);
    }
}

TEST(StrTools, CompareWideTellsOnlyEquality)
{
    EXPECT_EQ(K_CompareWide(u"abc", u"abc"), 0);
    // Any difference gives -1 whichever text is greater, so this result cannot be used for
    // sorting.
    EXPECT_EQ(K_CompareWide(u"abc", u"abd"), -1);
    EXPECT_EQ(K_CompareWide(u"abd", u"abc"), -1);
    EXPECT_EQ(K_CompareWide(u"ab", u"abc"), -1);
    // The length counts 16-bit units. U+4E00 has a zero low byte, so a count that stopped at the
    // first zero byte would go wrong here.
    EXPECT_EQ(K_WideStringLength(u"\u4E00\u3001x"), 3);
    // The length is in bytes: the accented letter takes two in UTF-8, so four characters give 5.
    EXPECT_EQ(K_StringLength("caf\xC3\xA9"), 5);
}

TEST(StrTools, FindNoCaseAndFindSubstring)
{
    const char* pszText = "Resource\\Warning.WAV";
    EXPECT_EQ(K_FindNoCase(pszText, "warning.wav"), pszText + 9);
    EXPECT_EQ(K_FindNoCaseConst(pszText, "RESOURCE"), pszText);
    EXPECT_EQ(K_FindNoCase(pszText, "wavx"), nullptr);
    // An empty search text finds nothing, unlike strstr, which would return the start of the text.
    EXPECT_EQ(K_FindNoCase(pszText, ""), nullptr);
    EXPECT_EQ(K_FindNoCase("", "a"), nullptr);
    EXPECT_EQ(K_FindNoCase(static_cast<const char*>(nullptr), "a"), nullptr);
    EXPECT_EQ(K_FindNoCase(pszText, nullptr), nullptr);
    EXPECT_EQ(K_FindNoCase("\xC9t\xC9", "\xE9"), nullptr); // high bytes are not folded
    const char* pszRepeat = "aaab";
    // The match begun at index 0 fails on its third letter, and the search must resume at index 1,
    // not after the letters already compared.
    EXPECT_EQ(K_FindNoCase(pszRepeat, "AAB"), pszRepeat + 1);
    char szMutable[] = "plugin.DLL";
    EXPECT_EQ(K_FindNoCase(szMutable, ".dll"), szMutable + 6);

    EXPECT_EQ(K_FindSubstring(pszText, "Warning"), pszText + 9);
    EXPECT_EQ(K_FindSubstring(pszText, "warning"), nullptr);
}

TEST(StrTools, LowerCaseInPlace)
{
    char szText[] = "MyMaps\\X.BSP";
    // The text is changed in place and the same pointer comes back; the backslash and the dot are
    // left alone.
    EXPECT_EQ(K_LowerCase(szText), szText);
    EXPECT_STREQ(szText, "mymaps\\x.bsp");
}

TEST(StrTools, CopyStringCutsZeroFillsAndNeverPassesTheSize)
{
    struct Case
    {
        const char* pszSrc;
        int nSize;
        const char* pszExpected;
    };
    // The size includes the terminator: "hello" fits in 6 bytes and is cut to "hell" in 5. A null
    // source is treated as an empty text.
    const Case cases[] = {
        {"hello", 16, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
        {"hello", 1, ""},       {"", 4, ""},           {nullptr, 4, ""},
    };
    for (const Case& c : cases) {
        CanaryBuffer<16> buf;
        K_CopyString(buf.Data(), c.pszSrc, c.nSize);
        EXPECT_EQ(buf.Text(), c.pszExpected) << "size " << c.nSize;
        // The check starts at the terminator and runs to the given size, so the whole rest of the
        // destination must be cleared. Beyond the size, the 'X' bytes the buffer started with must
        // survive.
        for (int i = static_cast<int>(buf.Text().size()); i < c.nSize; ++i)
            EXPECT_EQ(buf.m_Bytes[i], '\0') << "byte " << i << " not zero-filled";
        for (int i = c.nSize; i < 16; ++i)
            EXPECT_EQ(buf.m_Bytes[i], 'X') << "byte " << i << " written past the size";
        EXPECT_TRUE(buf.CanaryIntact());
    }
    CanaryBuffer<4> untouched;
    // With a size of zero not even a terminator is written.
    K_CopyString(untouched.Data(), "abc", 0);
    EXPECT_EQ(untouched.m_Bytes[0], 'X');

    char szOverlap[16] = "abcdef";
    // The destination starts two bytes before the source, so a copy from the front reads each byte
    // before it is overwritten.
    K_CopyString(szOverlap, szOverlap + 2, sizeof(szOverlap));
    EXPECT_STREQ(szOverlap, "cdef");
}

TEST(StrTools, CopyStringUnboundedWalksATextList)
{
    // Each text ends in a zero byte, and an empty text, formed by the literal's own terminator,
    // ends the list.
    const char list[] = "one\0two\0";
    char szOut[8];
    // The returned pointer is one past the source's terminator, ready for the next text. No size
    // is passed, so the caller must know that the destination is large enough.
    const char* p = K_CopyStringUnbounded(szOut, list);
    EXPECT_STREQ(szOut, "one");
    p = K_CopyStringUnbounded(szOut, p);
    EXPECT_STREQ(szOut, "two");
    EXPECT_EQ(*p, '\0');
}

TEST(StrTools, AppendLimitedKeepsTheTerminatorWithinTheSize)
{
    struct Case
    {
        const char* pszStart;
        const char* pszSrc;
        int nSize;
        int nMaxChars;
        const char* pszExpected;
    };
    // The size covers the text already there, the added text and the terminator: "ab" plus "cdef"
    // in 5 bytes leaves room for "abcd". A maximum of -1 sets no limit on the added characters,
    // while 0 adds none.
    const Case cases[] = {
        {"ab", "cdef", 16, -1, "abcdef"}, {"ab", "cdef", 5, -1, "abcd"},
        {"ab", "cdef", 16, 1, "abc"},     {"ab", "cdef", 16, 0, "ab"},
        {"abcd", "ef", 5, -1, "abcd"},    {"", "xyz", 3, -1, "xy"},
        {"ab", "", 8, -1, "ab"},
    };
    for (const Case& c : cases) {
        CanaryBuffer<8> buf;
        K_CopyString(buf.Data(), c.pszStart, 8);
        // A size of 16 in the table means ample room, but the buffer holds only 8 bytes, so the
        // size is lowered to what really exists.
        K_AppendLimited(buf.Data(), c.pszSrc, c.nSize > 8 ? 8 : c.nSize, c.nMaxChars);
        EXPECT_EQ(buf.Text(), c.pszExpected) << c.pszStart << " + " << c.pszSrc;
        EXPECT_TRUE(buf.CanaryIntact());
    }
    // A destination that is not terminated within its size takes nothing.
    CanaryBuffer<4> full;
    K_AppendLimited(full.Data(), "z", 4, -1);
    EXPECT_TRUE(full.CanaryIntact());
    EXPECT_EQ(full.m_Bytes[3], 'X');
}

TEST(StrTools, ByteHelpersMoveOverlappingAreas)
{
    char szData[] = "abcdef";
    // Moving "abcd" up by one byte overlaps itself. A plain copy from the front would spread the
    // first 'a' and give "aaaaaf".
    K_MoveBytes(szData + 1, szData, 4);
    EXPECT_STREQ(szData, "aabcdf");
    K_FillBytes(szData, '-', 2);
    EXPECT_STREQ(szData, "--bcdf");
    K_CopyBytes(szData, "xy", 2);
    EXPECT_STREQ(szData, "xybcdf");
    K_FillBytes(szData, '?', 0);
    EXPECT_STREQ(szData, "xybcdf");
}

namespace {

// Turns a variable argument list into the va_list that K_FormatVChecked takes. The list is closed
// only after the call has used it.
int FormatChecked(char* pszBuffer, int nSize, bool* pbCut, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const int n = K_FormatVChecked(pszBuffer, nSize, pszFormat, args, pbCut);
    va_end(args);
    return n;
}

} // namespace

TEST(StrTools, FormatCutsToTheSizeAndReportsIt)
{
    struct Case
    {
        const char* pszText;
        int nSize;
        const char* pszExpected;
        int nResult;
        bool bCut;
    };
    // A text that fits returns its length, and a cut one returns the size, not the full length
    // vsnprintf would report. "0123456" with its terminator fills 8 bytes exactly and returns 7;
    // one more character is cut and returns 8.
    const Case cases[] = {
        {"0123456789", 8, "0123456", 8, true},
        {"01234567", 8, "0123456", 8, true},
        {"0123456", 8, "0123456", 7, false},
        {"", 8, "", 0, false},
        {"ab", 1, "", 1, true},
    };
    for (const Case& c : cases) {
        CanaryBuffer<8> buf;
        // The flag starts as the opposite of the expected value, so a call that never sets it
        // fails the check.
        bool bCut = !c.bCut;
        EXPECT_EQ(FormatChecked(buf.Data(), c.nSize, &bCut, "%s", c.pszText), c.nResult);
        EXPECT_EQ(buf.Text(), c.pszExpected);
        EXPECT_EQ(bCut, c.bCut) << c.pszText;
        EXPECT_TRUE(buf.CanaryIntact());

        // Without the reset, text left by the first call could pass for K_Format's own output.
        buf.Reset();
        EXPECT_EQ(K_Format(buf.Data(), c.nSize, "%s", c.pszText), c.nResult);
        EXPECT_EQ(buf.Text(), c.pszExpected);
        EXPECT_TRUE(buf.CanaryIntact());
    }
    CanaryBuffer<4> none;
    EXPECT_EQ(K_Format(none.Data(), 0, "%d", 5), 0);
    EXPECT_EQ(none.m_Bytes[0], 'X');
    // The cut flag is optional. 12345 needs 6 bytes with its terminator, so the result is the
    // size, 4.
    EXPECT_EQ(FormatChecked(none.Data(), 4, nullptr, "%d", 12345), 4);

    char szFloat[32];
    K_Format(szFloat, sizeof(szFloat), "%.2f|%d", 1.5, -3);
    EXPECT_STREQ(szFloat, "1.50|-3");
}

TEST(StrTools, FormatByteCountMatchesTheDialogsSizes)
{
    struct Case
    {
        // A float holds whole numbers exactly up to 16777216, so 1048577 and 1000001 really do lie
        // just one above their limits.
        float flCount;
        int nDecimals;
        bool bBase1024;
        const char* pszExpected;
    };
    // The unit changes only above the base or its square, so 1024 stays in bytes. Megabytes are
    // the largest unit shown, hence "5,000 MB". A negative count lies below both limits and stays
    // in bytes. Decimals disappear when the value is practically whole: 1048577 with one decimal
    // gives "1 MB".
    const Case cases[] = {
        {999, 0, true, "999 bytes"},
        {1024, 0, true, "1,024 bytes"},
        {2048, 0, true, "2 KB"},
        {1536, 2, true, "1.50 KB"},
        {5000000000.f, 0, false, "5,000 MB"},
        {0, 0, true, "0 bytes"},
        {1000, 0, false, "1,000 bytes"},
        {1536, 0, true, "2 KB"}, // "%.0f" rounds
        {1536, -3, true, "2 KB"},
        {1048577, 1, true, "1 MB"},
        {123456789.f, 0, true, "118 MB"},
        {1234567, 1, false, "1.2 MB"},
        {1025, 3, true, "1.001 KB"},
        {-1500, 0, true, "-1,500 bytes"},
        // Equal to the square of the base: still kilobytes (the comparisons are strict).
        {1048576, 0, true, "1,024 KB"},
        {1000000, 0, false, "1,000 KB"},
        {1000001, 0, false, "1 MB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(K_FormatByteCount(c.flCount, c.nDecimals, c.bBase1024), c.pszExpected)
            << c.flCount;
}

TEST(StrTools, FormatByteCountRotatesEightBuffers)
{
    // The result lives in one of eight buffers used in turn. It survives the next seven calls, and
    // the eighth reuses its address, so a caller that keeps the text longer must copy it.
    const char* pszFirst = K_FormatByteCount(1, 0, true);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(K_FormatByteCount(2, 0, true), pszFirst);
    EXPECT_STREQ(pszFirst, "1 bytes");
    EXPECT_EQ(K_FormatByteCount(3, 0, true), pszFirst);
    // Huge counts stay terminated within the 32-byte buffer.
    EXPECT_LT(strlen(K_FormatByteCount(3.0e38f, 0, false)), 32u);
    // 3.0e38 divided by 1,000,000 is still a number of 33 digits before any separators, so the
    // text has to be cut to fit.
    EXPECT_LT(strlen(K_FormatByteCount(3.0e38f, 2, false)), 32u);
}

TEST(StrTools, SliceAndRightPart)
{
    struct Case
    {
        const char* pszText;
        int nStart;
        int nEnd;
        int nSize;
        const char* pszExpected;
    };
    // Negative positions count from the end, so -2 in "abcdef" means 4. Positions past the length
    // wrap: an end of 8 becomes 8 - 6 = 2 and gives "ab", while 6 itself stays the end. The lowest
    // int leaves a remainder of -2 by 6 and so gives "ef" too.
    const Case cases[] = {
        {"abcdef", 1, 4, 16, "bcd"}, {"abcdef", -2, 6, 16, "ef"},
        {"abcdef", 4, 2, 16, ""},    {"abcdef", 0, 8, 16, "ab"},
        {"abcdef", 6, 6, 16, ""},    {"abcdef", 0, -1, 16, "abcde"},
        {"abcdef", 1, 6, 3, "bc"},   {"", 0, 4, 16, ""},
        {"", -3, -1, 16, ""},        {"abcdef", -2147483647 - 1, 6, 16, "ef"},
    };
    for (const Case& c : cases) {
        CanaryBuffer<16> buf;
        K_Slice(c.pszText, c.nStart, c.nEnd, buf.Data(), c.nSize);
        EXPECT_EQ(buf.Text(), c.pszExpected)
            << c.pszText << " [" << c.nStart << ", " << c.nEnd << ")";
        EXPECT_TRUE(buf.CanaryIntact());
    }

    struct RightCase
    {
        const char* pszText;
        int nCount;
        int nSize;
        const char* pszExpected;
    };
    // A count above the length gives the whole text, and zero or less gives none. The part is
    // chosen first and cut afterwards: the last four characters are "cdef", of which a size of 3
    // keeps "cd".
    const RightCase rightCases[] = {
        {"abcdef", 2, 16, "ef"}, {"abcdef", 6, 16, "abcdef"}, {"abcdef", 9, 16, "abcdef"},
        {"abcdef", 0, 16, ""},   {"abcdef", -1, 16, ""},      {"", 3, 16, ""},
        {"abcdef", 4, 3, "cd"},
    };
    for (const RightCase& c : rightCases) {
        CanaryBuffer<16> buf;
        K_RightPart(c.pszText, c.nCount, buf.Data(), c.nSize);
        EXPECT_EQ(buf.Text(), c.pszExpected) << c.pszText << " n=" << c.nCount;
        EXPECT_TRUE(buf.CanaryIntact());
    }
}

TEST(StrTools, ParseIntegers)
{
    struct Case
    {
        const char* pszText;
        int64_t nValue;
    };
    // Only a minus sign is accepted in front, so "+5" and " 7" give 0. A quote yields the code of
    // the next character read as signed, which makes 0xE9 into -23. 18446744073709551617 is 2^64 +
    // 1 and wraps to 1.
    const Case cases[] = {
        {"-0x1F", -31},
        {"'A", 65},
        {"12abc", 12},
        {"+5", 0},
        {"", 0},
        {"abc", 0},
        {" 7", 0},
        {"-12", -12},
        {"0XfF", 255},
        {"0x", 0},
        {"'\xE9", -23},
        {"-'A", -65},
        {"9223372036854775807", INT64_MAX},
        {"18446744073709551617", 1}, // wraps
    };
    for (const Case& c : cases)
        EXPECT_EQ(K_ParseInt64(c.pszText), c.nValue) << '"' << c.pszText << '"';
    // The 32-bit form keeps the low half of the value: 4294967297 is 2^32 + 1 and becomes 1, and
    // 0xFFFFFFFF becomes -1.
    EXPECT_EQ(K_ParseInt("4294967297"), 1);
    EXPECT_EQ(K_ParseInt("0xFFFFFFFF"), -1);
    EXPECT_EQ(K_ParseInt("-7"), -7);
}

TEST(StrTools, ParseFloat)
{
    struct Case
    {
        const char* pszText;
        double flValue;
    };
    // Only a small 'e' starts an exponent, so "2.5E3" stops at 2.5. In "1.2.3" the last point sets
    // the scale: the digits 123 with one decimal give 12.3. An 'e' without digits changes nothing.
    const Case cases[] = {
        {"1.5e2", 150.0}, {"2.5E3", 2.5}, {"1.2.3", 12.3}, {"0x10", 16.0}, {"-0.25", -0.25},
        {"'A", 65.0},     {"-'A", -65.0}, {"12", 12.0},    {"", 0.0},      {"abc", 0.0},
        {"5.", 5.0},      {".5", 0.5},    {"1e-2", 0.01},  {"1.5e0", 1.5}, {"3e", 3.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(K_ParseFloat(c.pszText), c.flValue) << '"' << c.pszText << '"';
    // The exponent itself is too large for an int, yet the result must still go to infinity or to
    // zero according to its sign.
    EXPECT_EQ(K_ParseFloat("1e99999999999"), HUGE_VAL);
    EXPECT_EQ(K_ParseFloat("1e-99999999999"), 0.0);
}

TEST(StrTools, PowerInt)
{
    EXPECT_DOUBLE_EQ(K_PowerInt(10, 3), 1000.0);
    EXPECT_DOUBLE_EQ(K_PowerInt(2, -2), 0.25);
    EXPECT_DOUBLE_EQ(K_PowerInt(7, 0), 1.0);
    EXPECT_DOUBLE_EQ(K_PowerInt(-3, 3), -27.0);
    // The lowest int has no positive counterpart, so a negative exponent cannot simply be negated
    // as an int. The true result is far too small for a double and becomes 0.
    EXPECT_EQ(K_PowerInt(10, -2147483647 - 1), 0.0);
}
