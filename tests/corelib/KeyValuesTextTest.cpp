// The key-value text format: reader, writer, directives and conditions in files.
#include "FakeFileSystem.h"
#include "corelib/keyvalues.h"
#include "corelib/utlbytestream.h"
#include "testsupport/LogCapture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
// Reads the text into a fresh node and expects LoadFromBuffer to return true. Tests with broken
// text go through here too, so a syntax error reaches the log and not the return value. The text
// is passed as a plain C string, so a NUL inside it would end it early; such a text needs a
// CUtlByteStream instead.
KeyValuesOwner Load(const std::string& text, const char* pszResource = "test.res",
                    IKFileSystem* pFileSystem = nullptr,
                    KeyValues::GetSymbolProc_t pfnCondition = nullptr)
{
    // The node passed in becomes the first root that is kept, so "unnamed" gives way to the name
    // in the text.
    KeyValuesOwner tree(new KeyValues("unnamed"));
    EXPECT_TRUE(
        tree->LoadFromBuffer(pszResource, text.c_str(), pFileSystem, nullptr, pfnCondition));
    return tree;
}

// Saves into a new in-memory file system on each call, so a file from an earlier save cannot be
// mistaken for this one. The text "<no file>" tells a refused save from a file that was written
// empty.
std::string Save(KeyValues* pTree, bool* pbOk = nullptr)
{
    FakeFileSystem fs;
    const bool bOk = pTree->SaveToFile(&fs, "out.res", "MOD");
    if (pbOk)
        *pbOk = bOk;
    return fs.HasFile("out.res") ? fs.File("out.res") : std::string("<no file>");
}

// Same names, types, values and children in the same order.
void ExpectSameTree(KeyValues* a, KeyValues* b, const std::string& path = "")
{
    // A failed ASSERT returns from this call alone, before the null node is used; the callers up
    // the recursion carry on with their siblings. GoogleTest allows it only in functions returning
    // void.
    ASSERT_NE(a, nullptr) << path;
    ASSERT_NE(b, nullptr) << path;
    const std::string here = path + "/" + a->KeyName();
    EXPECT_STREQ(a->KeyName(), b->KeyName()) << here;
    EXPECT_EQ(a->ValueType(), b->ValueType()) << here;
    // Chosen by the type of a; a different type in b has been reported above but does not stop the
    // comparison. Types without a case here, such as blocks, are compared by name, type and
    // children.
    switch (a->ValueType()) {
        case KeyValues::TYPE_STRING:
            EXPECT_STREQ(a->ReadString(), b->ReadString()) << here;
            break;
        case KeyValues::TYPE_INT:
            EXPECT_EQ(a->ReadInt(), b->ReadInt()) << here;
            break;
        case KeyValues::TYPE_FLOAT:
            // Exact equality on purpose: a float that came back merely close would mean that the
            // writer gave too few digits.
            EXPECT_EQ(a->ReadFloat(), b->ReadFloat()) << here;
            break;
        case KeyValues::TYPE_UINT64:
            EXPECT_EQ(a->ReadUint64(), b->ReadUint64()) << here;
            break;
        default:
            break;
    }
    KeyValues* pA = a->FirstChild();
    KeyValues* pB = b->FirstChild();
    for (; pA && pB; pA = pA->NextSibling(), pB = pB->NextSibling())
        ExpectSameTree(pA, pB, here);
    // The loop stops at the end of the shorter list. With three children against two, pA stands on
    // the third and pB is null, so the two tests differ and the missing child is reported.
    EXPECT_EQ(pA == nullptr, pB == nullptr) << here << ": child counts differ";
}

// Names of the direct children in list order, so one comparison checks which keys were kept, that
// none is there twice, and their order.
std::vector<std::string> ChildNames(KeyValues* pNode)
{
    std::vector<std::string> names;
    for (KeyValues* p = pNode->FirstChild(); p; p = p->NextSibling())
        names.push_back(p->KeyName());
    return names;
}

// The roots of a text are siblings of the first one, so the walk begins at the node passed in and
// not at its children.
std::vector<std::string> RootNames(KeyValues* pFirst)
{
    std::vector<std::string> names;
    for (KeyValues* p = pFirst; p; p = p->NextSibling())
        names.push_back(p->KeyName());
    return names;
}

// Developer messages are shown while it lives.
struct DeveloperLevel
{
    // Member initialisers run before the constructor body, so the old level is read before it is
    // set to 1.
    int m_nOld = GetDeveloperLevel();
    DeveloperLevel() { SetDeveloperLevel(1); }
    // The level is shared by the whole process; without this the tests that run later would log
    // more than they expect.
    ~DeveloperLevel() { SetDeveloperLevel(m_nOld); }
};
} // namespace

TEST(KeyValuesWriter, WritesTheNineLineExampleByteForByte)
{
    KeyValuesOwner dialog(new KeyValues("Dialog"));
    dialog->WriteString("title", "Hi");
    dialog->WriteInt("wide", 300);
    // The path creates the block "Button" on the way to its key. The value is written with six
    // decimals, so 0.5 becomes "0.500000", and it stands one tab deeper than the keys of the root.
    dialog->WriteFloat("Button/alpha", 0.5f);
    const std::string expected = "\"Dialog\"\n"
                                 "{\n"
                                 "\t\"title\"\t\t\"Hi\"\n"
                                 "\t\"wide\"\t\t\"300\"\n"
                                 "\t\"Button\"\n"
                                 "\t{\n"
                                 "\t\t\"alpha\"\t\t\"0.500000\"\n"
                                 "\t}\n"
                                 "}\n";
    bool bOk = false;
    EXPECT_EQ(Save(dialog.Get(), &bOk), expected);
    EXPECT_TRUE(bOk);
}

TEST(KeyValuesWriter, LoadSaveLoadGivesTheSameTree)
{
    // Mixes the cases in which a type could change on the way: 1e2 is a float, 0x with sixteen
    // digits is a 64-bit number, and "12abc" and 3000000000 stay strings. Escapes are off, so the
    // backslashes are plain characters that must come back in the same number.
    const std::string text =
        "// a layout\n"
        "\"Layout\"\n"
        "{\n"
        "  Frame { xpos 10 ypos \"-5\" alpha 0.25 scale 1e2 id 0x00000000DEADBEEF\n"
        "    \"label\" \"some text with // slashes, {braces} and \\\\ back\\slash\"\n"
        "    nested { deeper { deepest \"x\" } }\n"
        "    tall \"12abc\" big 3000000000 precise 0.1234567 }\n"
        "  \"empty block\" { }\n"
        "  caps \"Mixed Case\"\n"
        "}\n";
    KeyValuesOwner first = Load(text);
    bool bOk = false;
    const std::string saved = Save(first.Get(), &bOk);
    ASSERT_TRUE(bOk);
    KeyValuesOwner second = Load(saved, "out.res");
    ExpectSameTree(first.Get(), second.Get());
    // Saving the reread tree must give the same bytes, so repeated loading and saving does not
    // change a file.
    EXPECT_EQ(Save(second.Get()), saved);
    // Six decimals would give 0.123457, which is another float than 0.1234567.
    EXPECT_EQ(second->ReadFloat("Frame/precise"), 0.1234567f); // more digits only when needed
    EXPECT_EQ(second->ReadUint64("Frame/id"), 0xDEADBEEFu);
}

TEST(KeyValuesWriter, DoubleQuotesAreEscapedOrRefused)
{
    // Without escapes the reader cannot give a double quote back: the save is refused and no
    // file is written.
    CLogCapture log;
    KeyValuesOwner plain(new KeyValues("root"));
    plain->WriteString("say", "he said \"hi\"");
    // Starts as the opposite of the expected result, so the check below cannot pass on a value
    // that was left unset.
    bool bOk = true;
    EXPECT_EQ(Save(plain.Get(), &bOk), "<no file>");
    EXPECT_FALSE(bOk);
    EXPECT_TRUE(log.Contains("can't save key \"say\""));

    KeyValuesOwner badName(new KeyValues("root"));
    badName->WriteInt("a\"b", 1); // names of int keys are checked too
    EXPECT_EQ(Save(badName.Get(), &bOk), "<no file>");
    EXPECT_FALSE(bOk);

    KeyValuesOwner del(new KeyValues("root"));
    // The reader ends a quoted text at the byte 0x7F, so this value would come back as "a". The
    // literal is split because "b" is a hex digit and would otherwise become part of the \x
    // escape.
    del->WriteString("k", "a\x7f"
                          "b");
    EXPECT_FALSE(del->SaveToFile(nullptr, "x", nullptr));
    EXPECT_EQ(Save(del.Get(), &bOk), "<no file>");

    // With escapes both sides agree: quotes and backslashes come back.
    KeyValuesOwner escaped(new KeyValues("root"));
    // Set before the save, since it decides whether quotes can be written at all.
    escaped->SetUsesEscapes(true);
    escaped->WriteString("say", "he said \"hi\" \\n");
    escaped->WriteInt("a\"b", 2);
    const std::string saved = Save(escaped.Get(), &bOk);
    ASSERT_TRUE(bOk);
    // Each quote gets a backslash, and the backslash of the value is doubled. Without the doubling
    // the last two characters, a backslash and an "n", would be read back as one line feed.
    EXPECT_NE(saved.find("\"he said \\\"hi\\\" \\\\n\""), std::string::npos) << saved;
    KeyValuesOwner back(new KeyValues("x"));
    // The reading tree needs the same setting before its load. Without it a backslash is a plain
    // character, and the quote before "hi" would end the value.
    back->SetUsesEscapes(true);
    back->LoadFromBuffer("out.res", saved.c_str());
    EXPECT_STREQ(back->ReadString("say"), "he said \"hi\" \\n");
    EXPECT_EQ(back->ReadInt("a\"b"), 2);
}

// The empty string, the colour and the pointer are missing from the expected text, yet the save
// goes through; leaving out a key is no failure, unlike the refused quotes above.
TEST(KeyValuesWriter, LeavesOutEmptyStringsColoursAndPointers)
{
    DeveloperLevel developer;
    CLogCapture log;
    KeyValuesOwner tree(new KeyValues("root"));
    tree->WriteString("empty", "");
    tree->WriteColor("colour", Color(1, 2, 3, 4));
    tree->WritePointer("ptr", tree.Get());
    tree->NewChild("nothing");
    // Wide strings are saved as UTF-8 and look like any other string in the file: U+00E9 becomes
    // the two bytes C3 A9.
    tree->WriteWideString("wide", u"w\u00e9");
    // A node without value and children is an empty block, which reads back as one.
    EXPECT_EQ(Save(tree.Get()),
              "\"root\"\n{\n\t\"nothing\"\n\t{\n\t}\n\t\"wide\"\t\t\"w\xc3\xa9\"\n}\n");
    EXPECT_TRUE(
        log.Contains("KeyValues::RecursiveSaveToFile: TODO, missing code for TYPE_COLOR.\n"));
}

// A root named like a directive would be read back as that directive, so the save is refused;
// only the whole name counts (in any case), and only at the root.
TEST(KeyValuesWriter, RootsNamedLikeADirectiveAreRefused)
{
    CLogCapture log;
    struct Case
    {
        const char* pszRoot;
        bool bSaved;
    };
    // "#based" begins with a directive and "base" lacks the '#', so both are ordinary names and
    // must survive the round trip.
    const Case cases[] = {{"#include", false}, {"#base", false}, {"#BASE", false},
                          {"#Include", false}, {"#based", true}, {"base", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszRoot);
        KeyValuesOwner tree(new KeyValues(c.pszRoot));
        tree->NewChild("#base")->WriteInt("x", 2); // a key inside a block is no directive
        // Starts as the opposite of the expected result, so that a save which reports nothing
        // fails the check.
        bool bOk = !c.bSaved;
        const std::string saved = Save(tree.Get(), &bOk);
        EXPECT_EQ(bOk, c.bSaved);
        if (!c.bSaved) {
            EXPECT_EQ(saved, "<no file>");
            EXPECT_TRUE(log.Contains("its name holds a directive as its name")) << log.Text();
            // A refused save leaves no text that could be read back.
            continue;
        }
        KeyValuesOwner back = Load(saved);
        EXPECT_STREQ(back->KeyName(), c.pszRoot);
        ASSERT_NE(back->FindChild("#base"), nullptr) << saved;
        EXPECT_EQ(back->FindChild("#base")->ReadInt("x"), 2);
    }
}

// A save can fail on opening, on writing and on closing. Each failure must give false and a
// message, and must leave the earlier file as it was.
TEST(KeyValuesWriter, SaveToFileReportsEveryFailure)
{
    DeveloperLevel developer;
    KeyValuesOwner tree(new KeyValues("root"));
    tree->WriteString("k", "value");

    struct Case
    {
        const char* pszName;
        // Lambdas without captures convert to a plain function pointer, so each row can carry the
        // step that breaks its file system.
        void (*pfnBreak)(FakeFileSystem&);
        const char* pszMessage;
    };
    const Case cases[] = {
        {"open", [](FakeFileSystem& fs) { fs.m_bFailOpenForWrite = true; },
         "KeyValues::SaveToFile: couldn't open file \"out.res\" in path \"NULL\".\n"},
        {"short write", [](FakeFileSystem& fs) { fs.m_nFailWriteAfter = 5; },
         "couldn't write file"},
        {"close", [](FakeFileSystem& fs) { fs.m_bFailClose = true; }, "couldn't write file"},
    };
    for (const Case& c : cases) {
        // A new log and a new file system for each case, so a message or a fault from one row
        // cannot satisfy the next.
        CLogCapture log;
        FakeFileSystem fs;
        fs.AddFile("out.res", "old contents");
        // Comes after AddFile, so the old file is in place before the fault is switched on.
        c.pfnBreak(fs);
        // The path ID is null here, which the message for a failed open prints as "NULL".
        EXPECT_FALSE(tree->SaveToFile(&fs, "out.res", nullptr)) << c.pszName;
        EXPECT_EQ(fs.File("out.res"), "old contents") << c.pszName;
        EXPECT_TRUE(log.Contains(c.pszMessage)) << c.pszName << ": " << log.Text();
    }
    // The same tree saves without trouble when nothing is broken, so the failures above come from
    // the faults and not from the tree.
    FakeFileSystem fs;
    EXPECT_TRUE(tree->SaveToFile(&fs, "out.res", nullptr));
    EXPECT_EQ(fs.File("out.res"), "\"root\"\n{\n\t\"k\"\t\t\"value\"\n}\n");
}

// The type follows from the spelling of the value alone. Text that does not fit a number as a
// whole stays a string and keeps its characters.
TEST(KeyValuesReader, InfersValueTypes)
{
    struct Case
    {
        const char* pszValue;
        KeyValues::KeyValueType type;
        const char* pszAsString; // ReadString afterwards
    };
    // A 64-bit number is exactly 18 characters: a lower-case "0x" and sixteen hex digits. Its
    // string form is signed, so all bits set gives "-1". Decimal integers must fit in 32 bits:
    // 2147483647 is an int, while 3000000000 stays a string and so loses nothing. Numbers are
    // printed anew, which is why " 12" comes back without its blank.
    const Case cases[] = {
        {"5", KeyValues::TYPE_INT, "5"},
        {"5.0", KeyValues::TYPE_FLOAT, "5.000000"},
        {"5x", KeyValues::TYPE_STRING, "5x"},
        {" 12", KeyValues::TYPE_INT, "12"},
        {"1e5", KeyValues::TYPE_FLOAT, "100000.000000"},
        {"-.5", KeyValues::TYPE_FLOAT, "-0.500000"},
        {"0x1F", KeyValues::TYPE_STRING, "0x1F"},   // no hex numbers
        {"0x1p3", KeyValues::TYPE_STRING, "0x1p3"}, // no hex floats
        {"nan", KeyValues::TYPE_STRING, "nan"},
        {"inf", KeyValues::TYPE_STRING, "inf"},
        {"1,5", KeyValues::TYPE_STRING, "1,5"},
        {"1e", KeyValues::TYPE_STRING, "1e"},
        {"3000000000", KeyValues::TYPE_STRING, "3000000000"}, // beyond 32 bits
        {"-3000000000", KeyValues::TYPE_STRING, "-3000000000"},
        {"2147483647", KeyValues::TYPE_INT, "2147483647"},
        {"-2147483648", KeyValues::TYPE_INT, "-2147483648"},
        {"", KeyValues::TYPE_STRING, ""},
        {"0x0000000000000010", KeyValues::TYPE_UINT64, "16"},
        {"0xFFFFFFFFFFFFFFFF", KeyValues::TYPE_UINT64, "-1"},
        {"0x000000000000001G", KeyValues::TYPE_STRING, "0x000000000000001G"},   // 18, not hex
        {"0X0000000000000010", KeyValues::TYPE_STRING, "0X0000000000000010"},   // upper-case X
        {"0x00000000000000100", KeyValues::TYPE_STRING, "0x00000000000000100"}, // 19 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.pszValue + "\"");
        KeyValuesOwner tree = Load(std::string("root { a \"") + c.pszValue + "\" }");
        EXPECT_EQ(tree->ValueType("a"), c.type);
        EXPECT_STREQ(tree->ReadString("a"), c.pszAsString);
    }
    // Values without quotes are typed by the same rules as quoted ones.
    KeyValuesOwner unquoted = Load("root { a 5 b 5.0 c 5x }");
    EXPECT_EQ(unquoted->ValueType("a"), KeyValues::TYPE_INT);
    EXPECT_EQ(unquoted->ValueType("b"), KeyValues::TYPE_FLOAT);
    EXPECT_EQ(unquoted->ValueType("c"), KeyValues::TYPE_STRING);
    EXPECT_EQ(Load("root { id 0x0000000000000010 }")->ReadUint64("id"), 16u);
}

// A condition may stand between key and value, before a block or after the value; in each place it
// decides about the whole key.
TEST(KeyValuesReader, ConditionsKeepOrDropKeys)
{
    struct Case
    {
        const char* pszText;
        bool bKept;
    };
    // Operators have no precedence. "$WIN32 || $X360 && $X360" is taken as (true || false) &&
    // false, which is false; the precedence of C would make it true. A condition that cannot be
    // parsed counts as false, so the key is dropped.
    const Case cases[] = {
        {"root { k [$X360] v }", false},
        {"root { k [!$X360] v }", true},
        {"root { k v [$WIN32] }", true},
        {"root { k v [$X360] }", false},
        {"root { k [$X360] { inner 1 } }", false},
        {"root { k [$WIN32 || $X360 && $X360] v }", false}, // left to right
        {"root { k [$WIN32 &| $X360] v }", false},          // cannot be parsed: false
        {"root { k [($WIN32] v }", false},                  // '(' without ')'
        {"root { k [(] v }", false},
        {"root { k [ ( $WIN32 ) ] v }", true},
    };
    for (const Case& c : cases) {
        CLogCapture log;
        KeyValuesOwner tree = Load(c.pszText);
        EXPECT_EQ(tree->FindByPath("k") != nullptr, c.bKept) << c.pszText;
        EXPECT_STREQ(tree->KeyName(), "root") << c.pszText;
    }
    // A condition after a value belongs to the pair before it: "a" is dropped, and "b" is read as
    // if nothing had stood there.
    KeyValuesOwner after = Load("root { a 1 [$X360] b 2 }");
    EXPECT_EQ(ChildNames(after.Get()), (std::vector<std::string>{"b"}));
}

TEST(KeyValuesReader, ConditionErrorsAreReported)
{
    CLogCapture log;
    // The result is not kept, so the tree is freed at the end of the statement; the messages stay
    // in the log.
    Load("root { k [$WIN32 &| $X360] v }");
    EXPECT_TRUE(log.Contains("Bad expression operator: '&|', expected C style operator"));
    EXPECT_TRUE(log.Contains("KeyValues Error: KV Conditional Evaluation Error in file test.res"));
}

TEST(KeyValuesReader, ConditionsOnRootKeysAndCallbacks)
{
    // The first root is dropped, and the node of the caller then holds "second". The owner
    // therefore still points at a valid first root.
    KeyValuesOwner tree = Load("first [$X360] { a 1 } second { b 2 } third [$X360] { c 3 }");
    EXPECT_EQ(RootNames(tree.Get()), (std::vector<std::string>{"second"}));
    EXPECT_EQ(tree->ReadInt("b"), 2);
    // A dropped root's node is used again for the next root, which is kept.
    KeyValuesOwner reused = Load("first { } second [$X360] { x 1 } third { c 3 } fourth { }");
    EXPECT_EQ(RootNames(reused.Get()), (std::vector<std::string>{"first", "third", "fourth"}));
    EXPECT_EQ(reused->NextSibling()->ReadInt("c"), 3);
    // The key of the dropped "second" must not stay behind in the node that "third" takes over.
    EXPECT_EQ(reused->NextSibling()->FindByPath("x"), nullptr);

    // The callback is given the name with its '$'. It replaces the built-in symbols and does not
    // add to them: it answers false for $WIN32, so "b" is dropped below.
    auto onlyFoo = [](const char* pszName) { return std::strcmp(pszName, "$FOO") == 0; };
    KeyValuesOwner custom = Load("root { a [$FOO] 1 b [$WIN32] 2 }", "test.res", nullptr, onlyFoo);
    EXPECT_EQ(ChildNames(custom.Get()), (std::vector<std::string>{"a"}));

    // Symbols are set without the '$' and found in any case, as $lowviolence shows. The table
    // belongs to the process, so the value is set back to false below for the tests that follow.
    KeyValuesSystem()->SetConditionSymbolValue("LOWVIOLENCE", true);
    // The temporary tree lives until the end of the full expression, so its pointer stays valid
    // while the names are copied.
    EXPECT_EQ(ChildNames(Load("r { a [$LOWVIOLENCE] 1 b [!$lowviolence] 2 }").Get()),
              (std::vector<std::string>{"a"}));
    KeyValuesSystem()->SetConditionSymbolValue("LOWVIOLENCE", false);
}

TEST(KeyValuesReader, SyntaxErrorsAreReportedWithTheKeyStack)
{
    struct Case
    {
        const char* pszText;
        const char* pszMessage;
    };
    // The message depends on where the text breaks off. After a lone key a value is missing, which
    // gives "got NULL key"; after a full pair the next key name is missing, which gives "got EOF
    // instead of keyname". The row with the nested block shows the key stack, printed from the
    // root inwards.
    const Case cases[] = {
        {"root k 1", "KeyValues Error: LoadFromBuffer: missing { in file test.res\n"},
        {"root { k }", "RecursiveLoadFromBuffer:  got } in key"},
        {"root { \"\" 1 }", "RecursiveLoadFromBuffer:  got empty keyname"},
        {"root { k", "RecursiveLoadFromBuffer:  got NULL key"},
        {"root {", "RecursiveLoadFromBuffer:  got EOF instead of keyname"},
        {"root { k v", "RecursiveLoadFromBuffer:  got EOF instead of keyname"},
        {"root { k [$WIN32] [$WIN32] }", "got conditional between key and value"},
        {"root { block { k } }", "root, block, k, \n"},
        {"#include \"\"", "#include is NULL "},
        {"#base", "#base is NULL "},
    };
    for (const Case& c : cases) {
        CLogCapture log;
        Load(c.pszText);
        EXPECT_TRUE(log.Contains(c.pszMessage)) << c.pszText << "\n" << log.Text();
    }
}

TEST(KeyValuesReader, ErrorsEndTheBlockAndKeepWhatWasRead)
{
    CLogCapture log;
    // The '}' stands where the value of "b" should be. It ends the block there, and the pair read
    // before it stays in the tree.
    KeyValuesOwner tree = Load("root { a 1 b } c 3 }");
    EXPECT_EQ(tree->ReadInt("a"), 1);
    EXPECT_TRUE(log.Contains("got } in key"));
}

TEST(KeyValuesReader, TokensCommentsAndQuotes)
{
    // "//" begins a comment only at the start of a token, so "unquoted//x" is one name. After the
    // 0x7F the rest up to the closing quote is skipped, otherwise "open" would not be read as the
    // next key. The last value has no closing quote and runs to the end of the text.
    KeyValuesOwner tree =
        Load("// comment\nroot // another\n{\n"
             "  \"quoted key\" \"a // not a comment\"\n"
             "  unquoted//x {inner 1}\n"
             "  path \"C:\\dir\\\"\n" // no escapes: a backslash is a plain character
             "  del \"ab\x7f"
             "cd\"\n" // 0x7F ends the text
             "  open \"no end");
    EXPECT_STREQ(tree->ReadString("quoted key"), "a // not a comment");
    ASSERT_NE(tree->FindChild("unquoted//x"), nullptr);
    EXPECT_EQ(tree->FindChild("unquoted//x")->ReadInt("inner"), 1);
    EXPECT_STREQ(tree->ReadString("path"), "C:\\dir\\");
    EXPECT_STREQ(tree->ReadString("del"), "ab");
    EXPECT_STREQ(tree->ReadString("open"), "no end");

    KeyValuesOwner escaped(new KeyValues("x"));
    escaped->SetUsesEscapes(true);
    // The reader sees the escapes for tab, quote, backslash and line feed in "k", and an unknown
    // one in "q".
    escaped->LoadFromBuffer("e.res", "root { k \"a\\tb\\\"c\\\\d\\ne\" q \"x\\qy\" }");
    EXPECT_STREQ(escaped->ReadString("k"), "a\tb\"c\\d\ne");
    EXPECT_STREQ(escaped->ReadString("q"), "x"); // an unknown escape ends the text
}

// Unquoted tokens end at white space, the bytes 9 to 13 and the blank: a carriage return of a
// text with CRLF line ends is no part of the token before it. A ']' that closes no '[' is an
// ordinary character and makes no condition.
TEST(KeyValuesReader, UnquotedTokensEndAtEveryWhiteSpaceByte)
{
    struct Case
    {
        const char* pszName;
        std::string white;
    };
    const Case cases[] = {{"CRLF", "\r\n"},       {"CR", "\r"},        {"tab", "\t"},
                          {"vertical tab", "\v"}, {"form feed", "\f"}, {"blank", " "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string& white = c.white;
        // The same text with a different separator in every gap. If the carriage return stayed on
        // the token before it, the first key would be called "name\r" and not be found.
        KeyValuesOwner tree = Load("root" + white + "{" + white + "name" + white + "value" + white +
                                   "n" + white + "12" + white + "}" + white);
        EXPECT_STREQ(tree->KeyName(), "root");
        EXPECT_EQ(ChildNames(tree.Get()), (std::vector<std::string>{"name", "n"}));
        EXPECT_STREQ(tree->ReadString("name"), "value");
        EXPECT_EQ(tree->ValueType("n"), KeyValues::TYPE_INT);
    }

    CLogCapture log;
    KeyValuesOwner brackets = Load("root { a] x] b c] }");
    EXPECT_STREQ(brackets->ReadString("a]"), "x]");
    EXPECT_STREQ(brackets->ReadString("b"), "c]");
    // None of the stray brackets may be reported as an error, neither in a name nor in a value.
    EXPECT_FALSE(log.Contains("KeyValues Error")) << log.Text();
}

TEST(KeyValuesReader, QuotedTextEndsAtItsStopByteWhereverItStands)
{
    // The stop byte at each position of a token read in blocks, with text after it so that
    // whole blocks are read, and at the very end of the text.
    struct Case
    {
        bool bEscapes;
        std::string strStop;  // written after the run of 'a'
        std::string strAfter; // the rest of the value up to its quote
        std::string strRead;  // what follows the run in the value read
    };
    const Case cases[] = {
        {false, "", "", ""},          {false, "\x7f", "bb", ""}, {false, "\\", "bb", "\\bb"},
        {true, "\\\"", "bb", "\"bb"}, {true, "\\n", "", "\n"},   {true, "\\q", "bb", ""},
        {true, "\\\\", "bb", "\\bb"},
    };
    // 7 cases, 40 run lengths and 2 tails make 560 loads, so the stop byte stands at each offset
    // from 0 to 39 after the opening quote. With a run of 3 and the line feed escape, the value
    // read is "aaa" and a line feed.
    for (const Case& c : cases)
        for (size_t nRun = 0; nRun < 40; ++nRun)
            for (const char* pszTail : {" next \"0123456789abcdefghijklmnopqrstuvwxyz\" }", ""}) {
                SCOPED_TRACE("run " + std::to_string(nRun) + " stop \"" + c.strStop + "\" tail \"" +
                             pszTail + "\"");
                const std::string run(nRun, 'a');
                KeyValuesOwner tree(new KeyValues("x"));
                tree->SetUsesEscapes(c.bEscapes);
                tree->LoadFromBuffer(
                    "q.res",
                    ("root { v \"" + run + c.strStop + c.strAfter + "\"" + pszTail).c_str());
                EXPECT_EQ(std::string(tree->ReadString("v")), run + c.strRead);
                // With the long tail the next pair must still be found, so the reader has to go
                // past the closing quote even when the text was ended early, as by the unknown
                // escape before "bb". The empty tail ends the text at the quote and has no next
                // key.
                if (pszTail[0]) {
                    EXPECT_STREQ(tree->ReadString("next"), "0123456789abcdefghijklmnopqrstuvwxyz");
                }
            }
}

TEST(KeyValuesReader, FloatsReadAsTheDecimalConversionGivesThem)
{
    // Values at the edges of a float: 16777217 is 2^24 + 1 and has no float of its own,
    // 3.4028236e38 lies just above the largest float, and "-0.000000" differs from zero in its
    // sign alone.
    std::vector<std::string> texts = {"0.1",
                                      "-0.000000",
                                      "5.",
                                      ".5",
                                      "-.25",
                                      "16777217.0",
                                      "123456789012.345",
                                      "1234567890123.4567",
                                      "0.00000000000001",
                                      "99999999999999.9",
                                      "3.4028236e38",
                                      "+1.5"};
    // A fixed seed, so a failing text turns up again on the next run.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        char szText[64];
        // Values between about -2^31 and 2^31, divided by a power of two from 1 to 2^23, give many
        // magnitudes. "%f" writes a decimal point even for whole numbers, so each text is read as
        // a float and not as an int.
        std::snprintf(szText, sizeof(szText), "%f",
                      (static_cast<double>(rng()) - 2147483648.0) / (1 << (rng() % 24)));
        texts.push_back(szText);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        KeyValuesOwner tree = Load("root { f \"" + text + "\" }");
        ASSERT_EQ(tree->ValueType("f"), KeyValues::TYPE_FLOAT);
        const float flRead = tree->ReadFloat("f");
        // The expected value is rounded twice, from text to double and from double to float. The
        // reader must match this result to the last bit.
        const float flExpected = static_cast<float>(std::strtod(text.c_str(), nullptr));
        // Compared as bytes because == treats 0.0 and -0.0 as equal and would hide a lost sign.
        EXPECT_EQ(std::memcmp(&flRead, &flExpected, sizeof(float)), 0)
            << flRead << " != " << flExpected;
    }
}

TEST(KeyValuesReader, LongTokens)
{
    // Unquoted tokens are cut at 1023 characters with one report; quoted ones are kept whole.
    CLogCapture log;
    const std::string big(1500, 'k');
    // The 477 characters beyond the limit must be skipped. Read as a token of their own they would
    // shift the pairs after them, and "q" would not be found with its 5000 characters.
    KeyValuesOwner tree = Load("root { v " + big + " q \"" + std::string(5000, 'q') + "\" }");
    EXPECT_EQ(std::strlen(tree->ReadString("v")), 1023u);
    EXPECT_EQ(std::strlen(tree->ReadString("q")), 5000u);
    const std::string text = log.Text();
    const size_t nFirst = text.find(" ReadToken overflow");
    EXPECT_NE(nFirst, std::string::npos);
    // A second search behind the first hit finds nothing, so the report came once and not for each
    // character cut off.
    EXPECT_EQ(text.find(" ReadToken overflow", nFirst + 1), std::string::npos);
}

// Blocks are read by recursion, so the depth of the text must not set the depth of the call stack;
// 100000 levels would exhaust it.
TEST(KeyValuesReader, DeepNestingIsCutOffWithAReport)
{
    CLogCapture log;
    std::string text = "root { ";
    for (int i = 0; i < 100000; ++i)
        text += "k { ";
    for (int i = 0; i < 100000; ++i)
        text += "} ";
    text += "after 1 }";
    KeyValuesOwner tree = Load(text);
    EXPECT_TRUE(log.Contains("blocks nested too deep"));
    // Finding "after" also shows that the closing braces were matched while skipping; one too few
    // or too many would put the key in another block.
    EXPECT_EQ(tree->ReadInt("after"), 1); // the over-deep block is skipped as a whole

    // Nothing closes these blocks, so the skipping has to end at the end of the text. The test is
    // that the load returns.
    std::string unclosed(200000, '{');
    Load("root " + unclosed);

    // A NUL inside an over-deep block ends the skipping (no read moves past it).
    std::string withNul = "root " + std::string(150, '{') + "k";
    // Added as a single char; appending the literal "\0" would add nothing, since its length
    // counts as zero.
    withNul += '\0';
    withNul += "}}";
    // The stream is given the size, because a C string would end at the NUL and the braces after
    // it would not be part of the input.
    CUtlByteStream buffer(withNul.data(), static_cast<int>(withNul.size()),
                          CUtlByteStream::READ_ONLY | CUtlByteStream::TEXT_BUFFER);
    KeyValuesOwner nul(new KeyValues("x"));
    EXPECT_TRUE(nul->LoadFromBuffer("nul.res", buffer));
}

TEST(KeyValuesReader, BaseFilesGiveMissingKeysOnly)
{
    FakeFileSystem fs;
    fs.AddFile("ui/base.res", "base { x 1 y 2 sub { p 1 q 2 } }");
    KeyValuesOwner tree(new KeyValues("file"));
    // "base.res" is looked up beside the including file, so it is found as "ui/base.res".
    fs.AddFile("ui/file.res", "#base \"base.res\"\nfile { x 5 sub { p 9 } }");
    ASSERT_TRUE(tree->LoadFile(&fs, "ui/file.res", "MOD"));
    // The keys of the file come first in their own order, and what the base file adds is appended.
    // "sub" is in both, so it is merged key by key: "p" stays 9 and "q" is added.
    EXPECT_EQ(ChildNames(tree.Get()), (std::vector<std::string>{"x", "sub", "y"}));
    EXPECT_EQ(tree->ReadInt("x"), 5);
    EXPECT_EQ(tree->ReadInt("y"), 2);
    EXPECT_EQ(tree->ReadInt("sub/p"), 9);
    EXPECT_EQ(tree->ReadInt("sub/q"), 2);
    EXPECT_EQ(tree->NextSibling(), nullptr); // base trees are merged, then freed
}

TEST(KeyValuesReader, IncludedFilesFollowTheRootsInOrder)
{
    FakeFileSystem fs;
    fs.AddFile("dir/one.res", "one { a 1 }");
    fs.AddFile("dir/two.res", "two { b 2 } twoB { c 3 }");
    // The directives stand before, between and after the roots to show that their place does not
    // matter: the roots of the file come first, then those of the included files in the order of
    // the directives.
    fs.AddFile("dir/main.res", "#include \"one.res\"\n#include two.res\nmain { m 1 } second { }"
                               "\n#include missing.res");
    DeveloperLevel developer;
    CLogCapture log;
    KeyValuesOwner tree(new KeyValues("x"));
    // A missing included file gives a developer message, and the load still succeeds.
    ASSERT_TRUE(tree->LoadFile(&fs, "dir/main.res", nullptr));
    EXPECT_EQ(RootNames(tree.Get()),
              (std::vector<std::string>{"main", "second", "one", "two", "twoB"}));
    EXPECT_TRUE(log.Contains(
        "KeyValues::ParseIncludedKeys: Couldn't load included keyvalue file dir/missing.res\n"));
    // Deleting the first root (KeyValuesOwner) frees the included trees with it.

    KeyValuesOwner noFs = Load("#include one.res\nmain { }");
    EXPECT_EQ(RootNames(noFs.Get()), (std::vector<std::string>{"main"}));
}

// The included path is the including file's folder and the name, at most 511 characters; a
// longer one is refused with a warning, never cut into the name of another file.
TEST(KeyValuesReader, OverlongIncludedNamesAreRefused)
{
    const std::string folder = "ui/";
    // 508 characters, which together with the three of "ui/" give exactly 511, the longest path
    // accepted. One more makes 512.
    const std::string fits(511 - folder.size(), 'f');
    const std::string tooLong = fits + "x";
    FakeFileSystem fs;
    fs.AddFile(folder + fits, "fits { a 1 }");
    fs.AddFile(folder + "main.res", "#include \"" + fits + "\"\n#include \"" + tooLong +
                                        "\"\n#base \"" + tooLong + "\"\nmain { }");
    CLogCapture log;
    KeyValuesOwner tree(new KeyValues("x"));
    ASSERT_TRUE(tree->LoadFile(&fs, (folder + "main.res").c_str(), nullptr));
    // Cut to 511 characters the long name would load "fits" a second time.
    EXPECT_EQ(RootNames(tree.Get()), (std::vector<std::string>{"main", "fits"}));
    EXPECT_EQ(tree->ReadInt("a", -1), -1); // the refused #base merged nothing
    EXPECT_TRUE(log.Contains("included file name longer than 511 characters, not loaded: ui/fff"));
}

TEST(KeyValuesReader, SelfIncludingFilesStop)
{
    CLogCapture log;
    FakeFileSystem fs;
    // The second name differs in case and still counts as the file being loaded.
    fs.AddFile("self.res", "#include self.res\n#base SELF.res\nself { a 1 }");
    fs.AddFile("a.res", "#include b.res\na { }");
    fs.AddFile("b.res", "#include a.res\nb { }");
    KeyValuesOwner self(new KeyValues("x"));
    ASSERT_TRUE(self->LoadFile(&fs, "self.res", nullptr));
    EXPECT_EQ(RootNames(self.Get()), (std::vector<std::string>{"self"}));
    EXPECT_TRUE(log.Contains("#include or #base of a file that is being loaded in file self.res"));

    KeyValuesOwner mutual(new KeyValues("x"));
    ASSERT_TRUE(mutual->LoadFile(&fs, "a.res", nullptr));
    // While "a.res" is being loaded it includes "b.res", whose include of "a.res" is refused. Each
    // root is therefore there once.
    EXPECT_EQ(RootNames(mutual.Get()), (std::vector<std::string>{"a", "b"}));

    // A chain of distinct files stops at the nesting limit.
    for (int i = 0; i < 40; ++i)
        fs.AddFile("chain" + std::to_string(i) + ".res", "#include chain" + std::to_string(i + 1) +
                                                             ".res\nc" + std::to_string(i) +
                                                             " { }");
    KeyValuesOwner chain(new KeyValues("x"));
    ASSERT_TRUE(chain->LoadFile(&fs, "chain0.res", nullptr));
    // Forty files each include the next one. chain0.res counts as the first level, so the roots
    // come from chain0.res to chain15.res.
    EXPECT_EQ(RootNames(chain.Get()).size(), 16u);
    EXPECT_TRUE(log.Contains("#include or #base nested too deep"));
}

TEST(KeyValuesReader, LoadFileStopsAfterTheBytesRead)
{
    // The file claims more bytes than it gives; the read buffer holds no NUL after them.
    FakeFileSystem fs;
    fs.AddFile("short.res", "root { a 1 }");
    fs.m_nSizeLie = 64;
    // If the reader went past the bytes it was given, the filler would be read as a second root
    // without a block. The checks for a single root and an empty log would then fail.
    fs.m_cReadBufferFill = 'Z';
    CLogCapture log;
    KeyValuesOwner tree(new KeyValues("x"));
    ASSERT_TRUE(tree->LoadFile(&fs, "short.res", nullptr));
    EXPECT_EQ(RootNames(tree.Get()), (std::vector<std::string>{"root"}));
    EXPECT_EQ(tree->ReadInt("a"), 1);
    EXPECT_EQ(log.Text(), "");

    FakeFileSystem empty;
    empty.AddFile("empty.res", "");
    // An empty file and an absent one both give false.
    EXPECT_FALSE(tree->LoadFile(&empty, "empty.res", nullptr));
    EXPECT_FALSE(tree->LoadFile(&empty, "absent.res", nullptr));
}

TEST(KeyValuesReader, LoadFileTellsWhetherTheTextHadASyntaxError)
{
    FakeFileSystem fs;
    fs.AddFile("cut.res", "root { a 1 b { c 2");
    struct Case
    {
        const char* pszText;
        bool bError;
    };
    // Braces inside quotes or in a comment do not count as open blocks. Damage in an included file
    // is passed up to the file that includes it.
    const Case cases[] = {
        {"root { a 1 }", false},
        {"root { a 1 } second { b \"{\" } // a comment", false},
        {"root { a 1 b { c 2", true}, // cut short
        {"root { a \"1", true},
        {"root a 1", true},
        {"root { a }", true},
        {"#include \"cut.res\"\nroot { a 1 }", true}, // the included file is damaged
    };
    for (const Case& c : cases) {
        fs.AddFile("test.res", c.pszText);
        CLogCapture log;
        KeyValuesOwner tree(new KeyValues("x"));
        bool bError = !c.bError;
        // LoadFile returns true even for damaged text, because what could be read is kept. A
        // caller that must know about damage has to pass the flag.
        ASSERT_TRUE(tree->LoadFile(&fs, "test.res", nullptr, nullptr, &bError)) << c.pszText;
        EXPECT_EQ(bError, c.bError) << c.pszText;
    }
}

TEST(KeyValuesReader, ParallelLoadsAreSerialised)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop variable changes while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // Name and values differ by thread and round, so reader state mixed between two
                // loads would show up as a wrong number. The condition takes that part of the
                // reader through the same test.
                const std::string text = "r" + std::to_string(t) + " { v " + std::to_string(i) +
                                         " sub { w [$WIN32] " + std::to_string(t) + " } }";
                KeyValuesOwner tree(new KeyValues("x"));
                tree->LoadFromBuffer("p.res", text.c_str());
                // -1 is none of the expected values, so a missing key cannot pass for a right one.
                if (tree->ReadInt("v", -1) != i || tree->ReadInt("sub/w", -1) != t)
                    ADD_FAILURE() << text;
            }
        });
    }
    // A std::thread that is destroyed while still joinable ends the program, so all are joined
    // before the vector goes.
    for (std::thread& thread : threads)
        thread.join();
}

// A buffer's text ends where its data ends: a last '/' is a token of its own even when the
// byte after the data is another '/'.
TEST(KeyValuesReader, ByteBufferTextEndsWithItsData)
{
    CLogCapture log;
    const char text[] = "root { a 1 } //x";
    // The data is 14 bytes long and ends with the first '/'; the array goes on with "/x". Reading
    // one byte too far would see "//" and take it for a comment, and the root "/" would be
    // missing.
    const int nData = static_cast<int>(strlen("root { a 1 } /"));
    CUtlByteStream input(text, nData, CUtlByteStream::READ_ONLY | CUtlByteStream::TEXT_BUFFER);
    KeyValuesOwner tree(new KeyValues("x"));
    EXPECT_TRUE(tree->LoadFromBuffer("window.res", input));
    EXPECT_EQ(RootNames(tree.Get()), (std::vector<std::string>{"root", "/"}));
    EXPECT_EQ(tree->ReadInt("a"), 1);
    EXPECT_TRUE(log.Contains("LoadFromBuffer: missing {")) << log.Text();
}

TEST(KeyValuesReader, ReadsAndWritesByteBuffers)
{
    const char text[] = "root { a 1 b \"two\" }";
    // The terminating NUL is left out of the size, so the reader has to stop at the end of the
    // data.
    CUtlByteStream input(text, static_cast<int>(sizeof(text) - 1),
                         CUtlByteStream::READ_ONLY | CUtlByteStream::TEXT_BUFFER);
    KeyValuesOwner tree(new KeyValues("x"));
    EXPECT_TRUE(tree->LoadFromBuffer("buffer.res", input));
    EXPECT_EQ(tree->ReadInt("a"), 1);
    EXPECT_STREQ(tree->ReadString("b"), "two");

    CUtlByteStream output(0, 0, CUtlByteStream::TEXT_BUFFER);
    // Without a file system and file handle the text goes into the buffer. The last argument is
    // the depth to start at: 1 puts one more tab before each line than SaveToFile does.
    EXPECT_TRUE(tree->RecursiveSaveToFile(nullptr, nullptr, &output, 1));
    // The string is built from the number of bytes written, so it does not depend on a NUL behind
    // them.
    const std::string written(static_cast<const char*>(output.Base()),
                              static_cast<size_t>(output.TellMaxPut()));
    EXPECT_EQ(written, "\t\"root\"\n\t{\n\t\t\"a\"\t\t\"1\"\n\t\t\"b\"\t\t\"two\"\n\t}\n");

    char fixed[8];
    CUtlByteStream small(fixed, sizeof(fixed), 0); // caller memory that may not grow
    // The root line takes 7 bytes and the brace the eighth, so the line feed after it no longer
    // fits. The failed write must come back as false and not as a cut text that looks complete.
    EXPECT_FALSE(tree->RecursiveSaveToFile(nullptr, nullptr, &small, 0));
}
