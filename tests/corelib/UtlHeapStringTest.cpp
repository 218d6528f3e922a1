// Heap-allocated text with length.
#include "corelib/utlheapstring.h"

#include "corelib/CanaryBuffer.h"

#include <gtest/gtest.h>
#include <string>

TEST(CUtlHeapString, EmptyStringOwnsNothingAndReadsEmpty)
{
    CUtlHeapString s;
    EXPECT_STREQ(s.Text(), "");
    EXPECT_EQ(s.Length(), 0);
    EXPECT_TRUE(s.IsEmpty());
    // Even an empty string must give a pointer that can be dereferenced, so callers need no null
    // check before reading the terminator.
    char* p = s.WritableText();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(s.Length(), 0);
    s.SetText(nullptr);
    EXPECT_STREQ(s.Text(), "");
}

TEST(CUtlHeapString, SetCopyAndAssign)
{
    CUtlHeapString a("maps/x.bsp");
    EXPECT_EQ(a.Length(), 10);
    CUtlHeapString b(a);
    EXPECT_STREQ(b.Text(), "maps/x.bsp");
    EXPECT_NE(b.Text(), a.Text());
    b = "other";
    EXPECT_TRUE(b == "other");
    a = b;
    EXPECT_STREQ(a.Text(), "other");
    // Self-assignment through a reference has to keep the text; releasing the old buffer before
    // copying would read freed memory.
    CUtlHeapString& alias = a;
    a = alias;
    EXPECT_STREQ(a.Text(), "other");
    CUtlHeapString& self = a.AssignText("x");
    EXPECT_EQ(&self, &a);
    EXPECT_EQ(a.Length(), 1);
    const std::string longText(1000, 'L');
    a.SetText(longText.c_str());
    EXPECT_EQ(std::string(a.Text()), longText);
    CUtlHeapString empty;
    a = empty;
    EXPECT_STREQ(a.Text(), "");
}

TEST(CUtlHeapString, SetBytesFromItsOwnMemory)
{
    CUtlHeapString s("0123456789");
    // Source and destination overlap here, so the bytes must survive both the move to the front
    // and any change of the buffer.
    s.SetBytes(s.Text() + 4, 7); // "456789" and its terminator
    EXPECT_STREQ(s.Text(), "456789");
    EXPECT_EQ(s.Length(), 6);
    // The count includes the terminator: the last byte always becomes one.
    s.SetBytes("abcd", 3);
    EXPECT_STREQ(s.Text(), "ab");
    s.SetBytes(nullptr, 5);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CUtlHeapString, CallerMemoryIsCutNotGrown)
{
    CanaryBuffer<8> memory;
    {
        CUtlHeapString s;
        // The 8 bytes include the terminator, which leaves room for 7 characters: the longer text
        // below is cut to "a much ", its last character being the space.
        s.SetExternalMemory(memory.Data(), 8);
        s.SetText("abc");
        EXPECT_EQ(s.Text(), memory.Data());
        s.SetText("a much longer text");
        EXPECT_STREQ(s.Text(), "a much ");
        EXPECT_EQ(s.Length(), 7);
    }
    EXPECT_TRUE(memory.CanaryIntact());
    EXPECT_EQ(memory.Text(), "a much "); // not freed, left as it was
}

TEST(CUtlHeapString, FormatCutsAt4095Characters)
{
    CUtlHeapString s;
    const std::string big(5000, 'f');
    // The return value is the length after cutting, not the 5000 characters that the full text
    // would have needed.
    EXPECT_EQ(s.Format("%s", big.c_str()), 4095);
    EXPECT_EQ(s.Length(), 4095);
    EXPECT_EQ(s.Format("%d-%s", 42, "x"), 4);
    EXPECT_STREQ(s.Text(), "42-x");
    // A text of exactly 4095 characters is the largest that fits whole, so the limit itself must
    // not cost a character.
    EXPECT_EQ(s.Format("%s", std::string(4095, 'e').c_str()), 4095);
    EXPECT_EQ(s.Length(), 4095);
}
