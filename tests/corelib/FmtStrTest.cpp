// Fixed-capacity format string.
#include "corelib/fmtstr.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(CFmtStrN, FormatsAtConstruction)
{
    CFmtStrN s("%s_thumb.jpg", "map");
    EXPECT_STREQ(s.Get(), "map_thumb.jpg");
    EXPECT_EQ(s.Length(), 13);
    EXPECT_TRUE(s.IsQuietTruncation());
}

TEST(CFmtStrN, KeepsAtMost254Characters)
{
    // 46 characters too many, so the tail must be dropped while Length reports what was kept.
    const std::string big(300, 'c');
    CFmtStrN s("%s", big.c_str());
    EXPECT_EQ(strlen(s.Get()), 254u);
    EXPECT_EQ(s.Length(), 254);
    EXPECT_EQ(std::string(s.Get()), big.substr(0, 254));

    // Text of exactly the maximum length is the boundary: nothing is cut, and a copy carries the
    // same text.
    CFmtStrN exact("%s", std::string(254, 'e').c_str());
    EXPECT_EQ(exact.Length(), 254);
    CFmtStrN copy = exact;
    EXPECT_STREQ(copy.Get(), exact.Get());
}
