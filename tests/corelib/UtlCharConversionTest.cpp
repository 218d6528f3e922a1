// Escape tables of quoted strings.
#include "corelib/utlcharconversion.h"

#include <gtest/gtest.h>

TEST(CUtlCharConversion, CStringEscapesMapBothWays)
{
    CUtlCharConversion* pConv = GetCStringConversion();
    ASSERT_NE(pConv, nullptr);
    // The same object comes back from each call, so the table is shared by its users.
    EXPECT_EQ(pConv, GetCStringConversion());
    EXPECT_EQ(pConv->GetEscapeChar(), '\\');
    EXPECT_STREQ(pConv->GetDelimiter(), "\"");
    EXPECT_EQ(pConv->GetDelimiterLength(), 1);
    EXPECT_EQ(pConv->MaxConversionLength(), 1);

    struct Case
    {
        char cActual;
        char cAfterEscape;
    };
    // Each pair leaves out the escape character: for a newline the table holds 'n', not a
    // backslash and 'n'.
    const Case cases[] = {{'\n', 'n'}, {'\t', 't'},  {'\v', 'v'}, {'\b', 'b'},
                          {'\r', 'r'}, {'\f', 'f'},  {'\a', 'a'}, {'\\', '\\'},
                          {'?', '?'},  {'\'', '\''}, {'"', '"'}};
    for (const Case& c : cases) {
        ASSERT_NE(pConv->GetConversionString(c.cActual), nullptr);
        EXPECT_EQ(pConv->GetConversionString(c.cActual)[0], c.cAfterEscape);
        EXPECT_EQ(pConv->GetConversionLength(c.cActual), 1);
        int nLength = -1;
        // The reverse lookup starts behind the escape character. It returns the actual byte and
        // sets nLength to the number of bytes the caller has to skip.
        EXPECT_EQ(pConv->FindConversion(&c.cAfterEscape, 1, &nLength), c.cActual);
        EXPECT_EQ(nLength, 1);
    }
    int nLength = -1;
    EXPECT_EQ(pConv->FindConversion("q", 1, &nLength), 0);
    EXPECT_EQ(nLength, 0);
    // The second argument limits what may be read, so the 'n' is out of reach and nothing matches.
    EXPECT_EQ(pConv->FindConversion("n", 0, &nLength), 0); // nothing readable
    EXPECT_EQ(pConv->GetConversionString('x'), nullptr);
}

TEST(CUtlCharConversion, NoEscapeConversionFindsNothing)
{
    CUtlCharConversion* pConv = GetNoEscConversion();
    EXPECT_EQ(pConv->GetEscapeChar(), '\x7F');
    EXPECT_STREQ(pConv->GetDelimiter(), "\"");
    EXPECT_EQ(pConv->MaxConversionLength(), 0);
    int nLength = -1;
    EXPECT_EQ(pConv->FindConversion("n", 1, &nLength), 0);
    EXPECT_EQ(nLength, 0);
}

TEST(CUtlCharConversion, GenericTableMatchesWholeReplacements)
{
    const CUtlCharConversion::ConversionArray_t pairs[] = {{'&', "amp;"}, {'<', "lt;"}};
    // The escape character '&' is not part of the replacements, so "&lt;" is looked up as "lt;".
    // The longest replacement is "amp;", 4 bytes.
    CUtlCharConversion conv('&', ";", 2, pairs);
    EXPECT_EQ(conv.MaxConversionLength(), 4);
    int nLength = 0;
    // A match may be shorter than the readable bytes: 3 of 4 are used and the 'x' is left.
    EXPECT_EQ(conv.FindConversion("lt;x", 4, &nLength), '<');
    EXPECT_EQ(nLength, 3);
    EXPECT_EQ(conv.FindConversion("amp", 3, &nLength), 0); // cut short: no match
    EXPECT_EQ(nLength, 0);
}
