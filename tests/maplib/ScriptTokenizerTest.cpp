#include "MapTestSupport.h"
#include "maplib/cmdlib.h"
#include "maplib/scriplib.h"
#include "testsupport/FatalError.h"
#include "testsupport/TurkishLocale.h"

#include <gtest/gtest.h>

namespace {
class ScriptTokenizer : public ::testing::Test
{
  protected:
    void SetUp() override { ScriptClearDefinitions(); }
    void TearDown() override { ScriptClearDefinitions(); }

    // Every token of the text, read across lines.
    std::vector<std::string> Tokens(const std::string& text)
    {
        m_Text = text;
        ScriptParseMemory(m_Text.data(), static_cast<int>(m_Text.size()));
        std::vector<std::string> tokens;
        while (ScriptGetToken(true))
            tokens.push_back(ScriptToken);
        return tokens;
    }
    // The error of reading the whole text, "" when there is none.
    std::string ErrorOf(const std::string& text)
    {
        ScriptErrorCapture capture;
        Tokens(text);
        return capture.GetError();
    }

    std::string m_Text;
    TempDir m_Dir;
    TestFileAccess m_Files;
};

using Tokens_t = std::vector<std::string>;
} // namespace

TEST_F(ScriptTokenizer, CommentsAndQuotes)
{
    EXPECT_EQ(Tokens("a // c\nb # c\n\"x // y; z\" a;b c\n/* x\ny */ d"),
              (Tokens_t{"a", "b", "x // y; z", "a", "d"}));
    Tokens("/* one\ntwo\n*/ e");
    EXPECT_EQ(ScriptLine, 3);
}

// Bytes whose signed value is below 33 separate tokens: control characters, the blank, and
// every byte from 0x80 up (so a UTF-8 letter splits an unquoted token); 0x7F and '!' do not.
// Inside quotes every byte stays.
TEST_F(ScriptTokenizer, SignedBytesBelow33SeparateTokens)
{
    EXPECT_EQ(Tokens("caf\xc3\xa9s a\x80"
                     "b\xff!c \x7f\x01"
                     "d"),
              (Tokens_t{"caf", "s", "a", "b", "!c", "\x7f", "d"}));
    EXPECT_EQ(Tokens("\"caf\xc3\xa9 \x80\""), (Tokens_t{"caf\xc3\xa9 \x80"}));
    m_Text = "a \xa0\xff";
    ScriptParseMemory(m_Text.data(), static_cast<int>(m_Text.size()));
    ASSERT_TRUE(ScriptGetToken(true));
    EXPECT_FALSE(ScriptTokenAvailable()) << "only separators are left on the line";
}

TEST_F(ScriptTokenizer, TokenAvailableStopsAtLineEndAndComments)
{
    m_Text = "a b\nc ; d\ne";
    ScriptParseMemory(m_Text.data(), static_cast<int>(m_Text.size()));
    ASSERT_TRUE(ScriptGetToken(true));
    EXPECT_TRUE(ScriptTokenAvailable());
    ASSERT_TRUE(ScriptGetToken(false));
    EXPECT_FALSE(ScriptTokenAvailable());
    ASSERT_TRUE(ScriptGetToken(true));
    EXPECT_FALSE(ScriptTokenAvailable());
    // Every comment form ends what is available on the line; a lone '/' is a token.
    for (const char* pszLine : {"a // b", "a # b", "a ; b", "a\t// b", "a /"}) {
        m_Text = pszLine;
        ScriptParseMemory(m_Text.data(), static_cast<int>(m_Text.size()));
        ASSERT_TRUE(ScriptGetToken(true));
        EXPECT_EQ(ScriptTokenAvailable(), m_Text.back() == '/') << pszLine;
    }
}

TEST_F(ScriptTokenizer, VariablesExpandInsideTokens)
{
    EXPECT_EQ(Tokens("$definevariable name world\nhello_$NAME$_x $name$\n"),
              (Tokens_t{"hello_world_x", "world"}));
    EXPECT_EQ(Tokens("a$b"), (Tokens_t{"a$b"})) << "an unclosed dollar is an ordinary character";
    EXPECT_EQ(ErrorOf("x$nope$y"), "unknown variable token \"nope\" in memory buffer\n");
}

// Directives, variables and macros fold ASCII letters only, whatever the locale: in the Turkish
// one the C library folds 'I' to a dotless i.
TEST_F(ScriptTokenizer, NamesIgnoreAsciiCaseInTheTurkishLocale)
{
    const CScopedTurkishLocale turkish;
    ASSERT_TRUE(turkish.Active());
    EXPECT_EQ(Tokens("$DEFINEVARIABLE id world\n$ID$ $id$\n"), (Tokens_t{"world", "world"}));
    EXPECT_EQ(Tokens("$DEFINEMACRO twIce id \\\\\n$ID$\n$TWICE go\nz"), (Tokens_t{"go", "z"}));
}

TEST_F(ScriptTokenizer, MacrosTakeParameters)
{
    EXPECT_EQ(Tokens("$definemacro pair a b \\\\\nleft $a$ right $b$\n$pair 1 2\nend"),
              (Tokens_t{"left", "1", "right", "2", "end"}));
    EXPECT_EQ(Tokens("$definemacro twice x \\\\\n$x$ \\\\\n$x$\n$TWICE go\nz"),
              (Tokens_t{"go", "go", "z"}));
    EXPECT_EQ(ErrorOf("$definemacro m p \\\\\n$q$ \n$m 1\n"), "unknown macro token \"q\" in m\n");
}

TEST_F(ScriptTokenizer, MacroParametersAreBounded)
{
    std::string params;
    for (int i = 0; i < 65; ++i)
        params += " p" + std::to_string(i);
    EXPECT_EQ(ErrorOf("$definemacro m" + params + " \\\\\nx\n"), "Macro buffer overflow\n");
}

TEST_F(ScriptTokenizer, AMacroDefinedInAnInvocationsParametersLeavesTheInvocationIntact)
{
    // SetUp's clearing frees the macro table: the first definition fills it, and the second,
    // made while the first macro reads its parameter, moves the table to a larger block.
    EXPECT_EQ(Tokens("$definemacro m a \\\\\n[$a$]\n$m $definemacro n x y\nv\nend"),
              (Tokens_t{"[v]", "end"}));
}

TEST_F(ScriptTokenizer, MacroNestingIsLimitedByTheStack)
{
    // The body begins on the definition's line, so a nested invocation reads it as a parameter.
    const std::string define = "$definemacro m a \\\\ $a$\n\n";
    std::string line;
    for (int i = 0; i < MAX_INCLUDES - 1; ++i)
        line += "$m ";
    EXPECT_EQ(Tokens(define + line + "x\nend"), (Tokens_t{"x", "end"})) << "a full stack";
    EXPECT_EQ(ErrorOf(define + "$m " + line + "x\n"), "script file exceeded MAX_INCLUDES");
    // Invocations nested in parameters count before they recurse: a long line ends at the
    // stack's depth, not on the machine's.
    line.clear();
    for (int i = 0; i < 100000; ++i)
        line += "$m ";
    EXPECT_EQ(ErrorOf(define + line + "x\n"), "script file exceeded MAX_INCLUDES");
}

TEST_F(ScriptTokenizer, LongRunsOfDirectivesNeedNoDeeperStack)
{
    // One after another, directives and empty frames go on in a loop.
    std::string text = "$definemacro e \\\\\n\n";
    for (int i = 0; i < 100000; ++i)
        text += "$definevariable v x\n$e ";
    EXPECT_EQ(Tokens(text + "end"), (Tokens_t{"end"}));
    // Nested in one another's operands, they end at the stack's depth.
    for (const char* pszDirective : {"$definemacro ", "$definevariable ", "$include "}) {
        text.clear();
        for (int i = 0; i < 100000; ++i)
            text += pszDirective;
        EXPECT_EQ(ErrorOf(text + "x y\n"), "script file exceeded MAX_INCLUDES") << pszDirective;
    }
}

TEST_F(ScriptTokenizer, IncludesReadFilesAndPop)
{
    const std::string inner = m_Dir.Write("inner.txt", std::string("i1 i2\n"));
    EXPECT_EQ(Tokens("a\n$include " + inner + "\nb"), (Tokens_t{"a", "i1", "i2", "b"}));
    EXPECT_EQ(ScriptLine, 3);
    // The directive is recognised in any case.
    for (const char* pszDirective : {"$INCLUDE ", "$Include "})
        EXPECT_EQ(Tokens(std::string("a\n") + pszDirective + inner + "\nb"),
                  (Tokens_t{"a", "i1", "i2", "b"}))
            << pszDirective;
}

TEST_F(ScriptTokenizer, IncludeDepthIsLimited)
{
    // Each file includes the next; the chain is deeper than the stack.
    for (int i = 0; i < MAX_INCLUDES + 1; ++i)
        m_Dir.Write("f" + std::to_string(i), "t" + std::to_string(i) + "\n$include " +
                                                 m_Dir.File("f" + std::to_string(i + 1)) + "\n");
    m_Dir.Write("f" + std::to_string(MAX_INCLUDES + 1), std::string("last\n"));
    EXPECT_EQ(ErrorOf("$include " + m_Dir.File("f0") + "\n"), "script file exceeded MAX_INCLUDES");
    EXPECT_FATAL(Tokens("$include " + m_Dir.File("f0") + "\n"),
                 "script file exceeded MAX_INCLUDES");
    EXPECT_EQ(ErrorOf("$include " + m_Dir.File("missing") + "\n"),
              "Error opening " + m_Dir.File("missing"));
}

TEST_F(ScriptTokenizer, TokensAreBoundedByTheBuffer)
{
    EXPECT_EQ(Tokens(std::string(1023, 'a')).at(0).size(), 1023u);
    EXPECT_EQ(Tokens("\"" + std::string(1023, 'q') + "\"").at(0).size(), 1023u);
    EXPECT_EQ(ErrorOf(std::string(1024, 'a')), "Token too large on line 1\n");
    EXPECT_EQ(ErrorOf("\n\"" + std::string(5000, 'q') + "\""), "Token too large on line 2\n");
    EXPECT_EQ(ErrorOf("$definevariable v " + std::string(600, 'v') + "\n$v$$v$ "),
              "Token too large on line 2\n");
}

TEST_F(ScriptTokenizer, SameLineReadsReportIncompleteLines)
{
    m_Text = "key\nvalue";
    ScriptParseMemory(m_Text.data(), static_cast<int>(m_Text.size()));
    ASSERT_TRUE(ScriptGetToken(true));
    EXPECT_FATAL(ScriptGetToken(false), "Line 1 is incomplete\n");
}
