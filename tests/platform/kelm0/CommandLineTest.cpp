/*
 * Checks how the command line object splits text into arguments, looks up and removes options, and
 * joins the arguments back into text. Each test gets the object from CommandLine() and fills it
 * through CreateFromString or CreateFromArgs, which replace the earlier contents. A null text
 * empties it.
 */
#include "kelm0/commandline.h"

#include "testsupport/TurkishLocale.h"

#include <gtest/gtest.h>
#include <string>

TEST(CommandLine, SplitsQuotedTextAndFindsOptionValues)
{
    ICommandLine* pCmd = CommandLine();
    // Quotes group words and are dropped, which gives eight arguments: the path, -map, a b.bsp,
    // -Preview, p.jpg, -flag, -n and 42.
    pCmd->CreateFromString("\"/opt/my tool/bin/x\" -map \"a b.bsp\" -Preview p.jpg -flag -n 42");
    EXPECT_EQ(pCmd->ArgC(), 8);
    EXPECT_STREQ(pCmd->ArgV(0), "/opt/my tool/bin/x");
    EXPECT_STREQ(pCmd->GetOptionValue("-map"), "a b.bsp");
    EXPECT_STREQ(pCmd->GetOptionValue("-preview"), "p.jpg"); // options ignore case
    EXPECT_EQ(pCmd->GetOptionValue("-flag"), nullptr);       // followed by another option
    EXPECT_STREQ(pCmd->GetOptionValue("-missing", "def"), "def");
    EXPECT_EQ(pCmd->GetOptionValueInt("-n", 0), 42);
    EXPECT_TRUE(pCmd->HasOption("-flag"));
    EXPECT_FALSE(pCmd->HasOption("-nope"));
    // An index outside the range on either side gives an empty string, not null.
    EXPECT_STREQ(pCmd->ArgV(99), "");
    EXPECT_STREQ(pCmd->ArgV(-1), "");
}

TEST(CommandLine, AppendAndRemoveOptions)
{
    ICommandLine* pCmd = CommandLine();
    const char* args[] = {"prog", "-a", "1", "-b"};
    pCmd->CreateFromArgs(4, args);
    pCmd->AppendOption("-c", "three");
    EXPECT_STREQ(pCmd->GetOptionValue("-c"), "three");
    // The value goes with its option: six arguments less -a and 1 leaves four.
    pCmd->RemoveOption("-a");
    EXPECT_FALSE(pCmd->HasOption("-a"));
    EXPECT_EQ(pCmd->ArgC(), 4);
    EXPECT_EQ(std::string(pCmd->GetCmdLine()), "prog -b -c three");
    pCmd->CreateFromString(nullptr);
    EXPECT_EQ(pCmd->ArgC(), 0);
}

// The joined text splits back into the same arguments, also when one holds a line break.
TEST(CommandLine, JoinedTextSplitsBackIntoTheSameArguments)
{
    ICommandLine* pCmd = CommandLine();
    // The empty argument counts as well, so the joined text has to mark its place or only six
    // would come back.
    const char* args[] = {"prog", "two words", "line\nbreak", "cr\rx", "tab\tx", "", "-plain"};
    pCmd->CreateFromArgs(7, args);
    // Copied first, because the next call refills the object this text came from.
    const std::string joined = pCmd->GetCmdLine();
    pCmd->CreateFromString(joined.c_str());
    ASSERT_EQ(pCmd->ArgC(), 7) << joined;
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(pCmd->ArgV(i), args[i]) << i;
}

// Option names fold ASCII letters only, whatever the locale: in the Turkish one the C library
// folds 'I' to a dotless i.
TEST(CommandLine, OptionsIgnoreAsciiCaseInTheTurkishLocale)
{
    const CScopedTurkishLocale turkish;
    ASSERT_TRUE(turkish.Active());
    ICommandLine* pCmd = CommandLine();
    pCmd->CreateFromString("tool -PREVIEW p.jpg -Map m.bsp -ID 7 -quIt");
    EXPECT_STREQ(pCmd->GetOptionValue("-preview"), "p.jpg");
    EXPECT_STREQ(pCmd->GetOptionValue("-MAP"), "m.bsp");
    EXPECT_EQ(pCmd->GetOptionValueInt("-id", 0), 7);
    EXPECT_TRUE(pCmd->HasOption("-QUIT"));
    pCmd->RemoveOption("-Preview");
    // Matching ignores case, but the arguments that remain keep the case they were written in.
    EXPECT_EQ(std::string(pCmd->GetCmdLine()), "tool -Map m.bsp -ID 7 -quIt");
    pCmd->CreateFromString(nullptr);
}
