// Path splitting, joining and normalisation.
#include "corelib/CanaryBuffer.h"
#include "corelib/strtools.h"
#include "testsupport/FatalError.h"
#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Runs an in-place path function on a copy of the text inside a canary buffer.
template <int N = 64, class Fn> std::string InPlace(const char* pszPath, Fn fn)
{
    // A write beyond N bytes damages the canary, which fails the test even when the text looks
    // right. The function gets no size from here: a caller whose path function takes one writes it
    // in the lambda, and it must not be larger than N.
    CanaryBuffer<N> buf;
    K_CopyString(buf.Data(), pszPath, N);
    fn(buf.Data());
    EXPECT_TRUE(buf.CanaryIntact()) << pszPath;
    return buf.Text();
}

} // namespace

TEST(PathTools, AbsolutePathsAndSlashes)
{
    struct Case
    {
        const char* pszPath;
        bool bAbsolute;
    };
    // A leading slash of either kind makes a path absolute, and so does a drive with its colon,
    // even without a slash after it. A colon with nothing before it does not.
    const Case cases[] = {{"/a", true},   {"\\a", true}, {"c:", true}, {"c:\\x", true},
                          {"a/b", false}, {"", false},   {":", false}, {"x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(K_IsAbsolutePath(c.pszPath), c.bAbsolute) << c.pszPath;
    EXPECT_FALSE(K_IsAbsolutePath(nullptr));

    EXPECT_EQ(InPlace("a/b\\c", [](char* p) { K_SetSlashes(p, '/'); }), "a/b/c");
    // Without a second argument the separator is a backslash.
    EXPECT_EQ(InPlace("a/b\\c", [](char* p) { K_SetSlashes(p); }), "a\\b\\c");
    EXPECT_EQ(InPlace("a/b/", [](char* p) { K_StripTrailingSlash(p); }), "a/b");
    // One slash is removed, not the whole run.
    EXPECT_EQ(InPlace("a\\\\", [](char* p) { K_StripTrailingSlash(p); }), "a\\");
    EXPECT_EQ(InPlace("", [](char* p) { K_StripTrailingSlash(p); }), "");
}

TEST(PathTools, AppendSlashIsFatalWhenItDoesNotFit)
{
    // An empty path stays empty; a slash would turn it into an absolute one.
    EXPECT_EQ(InPlace("", [](char* p) { K_AppendSlash(p, 64); }), "");
    EXPECT_EQ(InPlace("a/", [](char* p) { K_AppendSlash(p, 64); }), "a/");
    EXPECT_EQ(InPlace("a\\", [](char* p) { K_AppendSlash(p, 64); }), "a\\");
    // Three bytes are exactly enough for the letter, the slash and the terminator.
    EXPECT_EQ(InPlace("a", [](char* p) { K_AppendSlash(p, 3); }), "a\\");
    CanaryBuffer<2> tight;
    K_CopyString(tight.Data(), "a", 2);
    EXPECT_FATAL(K_AppendSlash(tight.Data(), 2), "K_AppendSlash: ran out of space on a.");
    EXPECT_TRUE(tight.CanaryIntact());
}

TEST(PathTools, RemoveFileNameAndFileNamePart)
{
    struct Case
    {
        const char* pszPath;
        const char* pszRemoved;
        const char* pszNamePart;
    };
    // K_RemoveFileName cuts at the last slash, so "a/b/" becomes "a/b". A path without a slash
    // loses everything, except the one-character "x", which stays. K_FileNamePart counts a slash
    // at the end as part of the last component: "a/b/" gives "b/".
    const Case cases[] = {
        {"a/b", "a", "b"},     {"abc", "", "abc"},       {"/abc", "", "abc"},
        {"a/", "a", "a/"},     {"x", "x", "x"},          {"a/b/c.txt", "a/b", "c.txt"},
        {"a/b/", "a/b", "b/"}, {"a\\b\\c", "a\\b", "c"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InPlace(c.pszPath, [](char* p) { K_RemoveFileName(p); }), c.pszRemoved)
            << c.pszPath;
        EXPECT_STREQ(K_FileNamePart(c.pszPath), c.pszNamePart) << c.pszPath;
    }
    const char* pszEmpty = "";
    // Compares addresses: the result for an empty path is the caller's own pointer.
    EXPECT_EQ(K_FileNamePart(pszEmpty), pszEmpty);
    EXPECT_EQ(K_FileNamePart(static_cast<const char*>(nullptr)), nullptr);
}

TEST(PathTools, ExtractFolder)
{
    struct Case
    {
        const char* pszPath;
        int nSize;
        const char* pszFolder;
        bool bResult;
    };
    // The folder keeps its slash. A slash at the very end does not divide anything, so "a/b/"
    // gives "a/" and "a/" has no folder at all. With a size of 3, two characters fit: the folder
    // is cut to "a/" and the call still succeeds.
    const Case cases[] = {
        {"a/b/c.txt", 16, "a/b/", true}, {"a/b/", 16, "a/", true},     {"a/", 16, "", false},
        {"abc", 16, "", false},          {"a/b", 16, "a/", true},      {"/x", 16, "/", true},
        {"a\\b\\c", 16, "a\\b\\", true}, {"a/b/c.txt", 3, "a/", true}, {"", 16, "", false},
    };
    for (const Case& c : cases) {
        CanaryBuffer<16> buf;
        EXPECT_EQ(K_ExtractFolder(c.pszPath, buf.Data(), c.nSize), c.bResult) << c.pszPath;
        EXPECT_EQ(buf.Text(), c.pszFolder) << c.pszPath;
        EXPECT_TRUE(buf.CanaryIntact());
    }
    // With a size of 0 not even a terminator may be written, so the first byte must still be 'X'.
    CanaryBuffer<4> none;
    EXPECT_FALSE(K_ExtractFolder("a/b", none.Data(), 0));
    EXPECT_EQ(none.m_Bytes[0], 'X');
}

TEST(PathTools, ExtensionOfAndCopyExtension)
{
    struct Case
    {
        const char* pszPath;
        const char* pszExtension; // null: none
    };
    // The search takes the last dot of the whole text, even one in a folder name: "a.b/c" gives
    // "b/c". There is no extension when nothing follows that dot or when a slash follows it
    // directly, as in "b./c".
    const Case cases[] = {
        {"a/b.txt", "txt"}, {".txt", "txt"},    {"a.b/c", "b/c"},   {"a/b.", nullptr},
        {"b./c", nullptr},  {"", nullptr},      {"a", nullptr},     {".", nullptr},
        {"x.tar.gz", "gz"}, {"a.b\\c", "b\\c"}, {"a.\\c", nullptr},
    };
    for (const Case& c : cases) {
        const char* pszFound = K_ExtensionOf(c.pszPath);
        if (c.pszExtension) {
            EXPECT_STREQ(pszFound, c.pszExtension) << c.pszPath;
        } else {
            EXPECT_EQ(pszFound, nullptr) << c.pszPath;
        }

        // Four bytes hold three characters and the terminator. A path without an extension must
        // leave an empty text in the buffer.
        CanaryBuffer<4> buf;
        K_CopyExtension(c.pszPath, buf.Data(), 4);
        EXPECT_EQ(buf.Text(), std::string(c.pszExtension ? c.pszExtension : "").substr(0, 3));
        EXPECT_TRUE(buf.CanaryIntact());
    }
}

TEST(PathTools, FileBaseName)
{
    struct Case
    {
        const char* pszPath;
        int nSize;
        const char* pszName;
    };
    // The name runs from after the last slash to the last dot behind it, so the dot in "a.b/c"
    // does not count and "b.tar.gz" loses only ".gz". ".cfg" has nothing before its dot and gives
    // an empty name. A size of 5 leaves four characters, "very".
    const Case cases[] = {
        {"a/b.tar.gz", 16, "b.tar"},
        {"a.b/c", 16, "c"},
        {"c", 16, "c"},
        {".cfg", 16, ""},
        {"", 16, ""},
        {"maps\\x.bsp", 16, "x"},
        {"/abc", 16, "abc"},
        {"a/verylongname.bsp", 5, "very"},
        {"a/", 16, ""},
        {"x.", 16, "x"},
    };
    for (const Case& c : cases) {
        CanaryBuffer<16> buf;
        K_FileBaseName(c.pszPath, buf.Data(), c.nSize);
        EXPECT_EQ(buf.Text(), c.pszName) << c.pszPath;
        EXPECT_TRUE(buf.CanaryIntact());
    }
    // A null path gives an empty name.
    CanaryBuffer<8> buf;
    K_FileBaseName(nullptr, buf.Data(), 8);
    EXPECT_EQ(buf.Text(), "");
}

TEST(PathTools, StripDefaultAndSetExtension)
{
    struct StripCase
    {
        const char* pszPath;
        const char* pszStripped;
    };
    // A dot that starts the name is not taken as an extension here: ".cfg" stays whole, although
    // K_FileBaseName gives "" for it. A dot at the end goes, even with nothing after it.
    const StripCase stripCases[] = {{"a/b.txt", "a/b"}, {"a/b.", "a/b"},  {"a.b/c", "a.b/c"},
                                    {".cfg", ".cfg"},   {"x.y.z", "x.y"}, {"", ""}};
    for (const StripCase& c : stripCases) {
        CanaryBuffer<16> buf;
        K_StripExtension(c.pszPath, buf.Data(), 16);
        EXPECT_EQ(buf.Text(), c.pszStripped) << c.pszPath;
        // Source and target are the same buffer, which the function has to allow.
        EXPECT_EQ(InPlace(c.pszPath, [](char* p) { K_StripExtension(p, p, 64); }), c.pszStripped);
    }
    // The result "abcdef" is itself too long and is cut to the three characters that fit.
    CanaryBuffer<4> small;
    K_StripExtension("abcdef.txt", small.Data(), 4);
    EXPECT_EQ(small.Text(), "abc");
    EXPECT_TRUE(small.CanaryIntact());

    struct DefaultCase
    {
        const char* pszPath;
        const char* pszExtension;
        const char* pszDefaulted;
        const char* pszSet;
    };
    // K_DefaultExtension leaves a path alone if it has an extension, and the bare dot of "abc."
    // counts as one. K_SetExtension takes the old extension off first, so "abc." becomes
    // "abc.txt". An extension may be given with or without its dot; the result has one dot either
    // way.
    const DefaultCase defaultCases[] = {
        {"a/b", "txt", "a/b.txt", "a/b.txt"},  {"a.d/b", "txt", "a.d/b.txt", "a.d/b.txt"},
        {"abc.", "txt", "abc.", "abc.txt"},    {".cfg", "txt", ".cfg.txt", ".cfg.txt"},
        {"", "txt", ".txt", ".txt"},           {"a/b.res", ".txt", "a/b.res", "a/b.txt"},
        {"a/b", ".bsp", "a/b.bsp", "a/b.bsp"},
    };
    for (const DefaultCase& c : defaultCases) {
        const char* pszExt = c.pszExtension;
        EXPECT_EQ(InPlace(c.pszPath, [pszExt](char* p) { K_DefaultExtension(p, pszExt, 64); }),
                  c.pszDefaulted)
            << c.pszPath;
        EXPECT_EQ(InPlace(c.pszPath, [pszExt](char* p) { K_SetExtension(p, pszExt, 64); }),
                  c.pszSet)
            << c.pszPath;
    }
    // Cut to fit.
    EXPECT_EQ(InPlace<6>("abc", [](char* p) { K_DefaultExtension(p, "txt", 6); }), "abc.t");
    // The result would need 403 bytes and the buffer has 512, yet the extension is cut: the dot
    // and 258 letters make 259 characters, a limit that does not depend on the buffer.
    std::string longExt(400, 'e');
    const std::string defaulted =
        InPlace<512>("a", [&longExt](char* p) { K_DefaultExtension(p, longExt.c_str(), 512); });
    EXPECT_EQ(defaulted, "a." + std::string(258, 'e'));
}

TEST(PathTools, StripLastFolder)
{
    struct Case
    {
        const char* pszPath;
        const char* pszResult;
        bool bResult;
    };
    // On success the result ends in a backslash, and the other slashes are turned to match:
    // "/x/y/z" gives "\x\y\". A slash at the end is ignored when looking for the last component. A
    // single component leaves the current folder, ".\". A bare drive fails and empties the text,
    // while "./" fails and keeps its text, slash included.
    const Case cases[] = {
        {"c:\\a\\b", "c:\\a\\", true},
        {"c:\\a\\b\\", "c:\\a\\", true},
        {"a/b", "a\\", true},
        {"abc", ".\\", true},
        {"/", ".\\", true},
        {"c:", "", false},
        {"c:\\", "", false},
        {"./", "./", false},
        {".\\", ".\\", false},
        {"", "", false},
        {"/x/y/z", "\\x\\y\\", true},
    };
    for (const Case& c : cases) {
        CanaryBuffer<16> buf;
        K_CopyString(buf.Data(), c.pszPath, 16);
        // The size matters although a component is removed: "/" becomes ".\", one character longer
        // than the input.
        EXPECT_EQ(K_StripLastFolder(buf.Data(), 16), c.bResult) << c.pszPath;
        EXPECT_EQ(buf.Text(), c.pszResult) << c.pszPath;
        EXPECT_TRUE(buf.CanaryIntact());
    }
}

TEST(PathTools, JoinPath)
{
    struct Case
    {
        const char* pszFolder;
        const char* pszName;
        int nSize;
        const char* pszJoined;
    };
    // The slashes of both parts become backslashes. An empty folder adds no separator, so "x"
    // stays relative. With a size of 6 the name is cut: "a\" and "lon" fill five characters.
    const Case cases[] = {
        {"mymaps", "x.bsp", 32, "mymaps\\x.bsp"},
        {"", "x", 32, "x"},
        {"a/b/", "c/d", 32, "a\\b\\c\\d"},
        {"a", "longname", 6, "a\\lon"},
    };
    for (const Case& c : cases) {
        CanaryBuffer<32> buf;
        K_JoinPath(c.pszFolder, c.pszName, buf.Data(), c.nSize);
        EXPECT_EQ(buf.Text(), c.pszJoined);
        EXPECT_TRUE(buf.CanaryIntact());
    }
    // A name that is too long is cut, but a folder that fills the buffer is fatal, because no room
    // is left for the separator.
    CanaryBuffer<4> tight;
    EXPECT_FATAL(K_JoinPath("abcdef", "x", tight.Data(), 4), "K_AppendSlash: ran out of space");
    EXPECT_TRUE(tight.CanaryIntact());
}

TEST(PathTools, CollapseDots)
{
    struct Case
    {
        const char* pszPath;
        char cSeparator;
        bool bResult;
        const char* pszResult; // checked when bResult
    };
    // In "c:/a//b/./c/../d" the empty and "." components vanish and ".." takes "c" with it,
    // leaving "c:\a\b\d". Climbing above the start fails, and a relative path may not give up its
    // first component either: "a/../b" fails, while "/a/../b" and "x/y/../z" work.
    const Case cases[] = {
        {"c:/a//b/./c/../d", '\\', true, "c:\\a\\b\\d"},
        {"/a/./b/.", '\\', true, "\\a\\b"},
        {"./a", '/', true, "a"},
        {"/a/../b", '/', true, "/b"},
        {"x/y/../z", '/', true, "x/z"},
        {"a/../b", '/', false, nullptr},
        {"../a", '/', false, nullptr},
        {"/..", '/', false, nullptr},
        {"/a/../..", '/', false, nullptr},
        // A '.' that ends a component is part of its name: "x./y" keeps both components.
        {"x./y", '/', true, "x./y"},
        {"a/b./c", '\\', true, "a\\b.\\c"},
        {"a/./././b", '/', true, "a/b"},
        {"x../y", '/', true, "x../y"},
        {"a/..b/c", '/', true, "a/..b/c"},
        // The root stays when its last component is climbed out of.
        {"/a/..", '/', true, "/"},
        {"/a/../", '/', true, "/"},
        {"/a/b/../..", '\\', true, "\\"},
        {"x/.", '/', true, "x"},
        {"a\\\\b", '/', true, "a/b"},
    };
    for (const Case& c : cases) {
        CanaryBuffer<32> buf;
        K_CopyString(buf.Data(), c.pszPath, 32);
        EXPECT_EQ(K_CollapseDots(buf.Data(), c.cSeparator), c.bResult) << c.pszPath;
        // After a failure the text is not compared, so callers should not rely on it; the canary
        // must be intact all the same.
        if (c.bResult) {
            EXPECT_EQ(buf.Text(), c.pszResult) << c.pszPath;
        }
        EXPECT_TRUE(buf.CanaryIntact());
    }
}

TEST(PathTools, MakeAbsolutePathAgainstABase)
{
    struct Case
    {
        const char* pszPath;
        const char* pszBase;
        const char* pszResult;
    };
    // The path is joined to the base before the dots are collapsed: "x/../y" passes through
    // "c:\base\x\..\y" and ends as "c:\base\y". An absolute path ignores the base. The slash at
    // the end of "/a/" is not doubled.
    const Case cases[] = {
        {"x/../y", "c:/base", "c:\\base\\y"},
        {"/abs/./p", "c:/base", "\\abs\\p"},
        {"..", "/a", "\\"}, // the root stays
        {"../b", "/a/", "\\b"},
        {"sub/file.txt", "/base/dir", "\\base\\dir\\sub\\file.txt"},
    };
    for (const Case& c : cases) {
        CanaryBuffer<64> buf;
        K_MakeAbsolutePath(buf.Data(), 64, c.pszPath, c.pszBase);
        EXPECT_EQ(buf.Text(), c.pszResult) << c.pszPath << " in " << c.pszBase;
        EXPECT_TRUE(buf.CanaryIntact());
    }
    CanaryBuffer<64> buf;
    // Two steps up from a base with one component. K_CollapseDots reports this by returning false;
    // here it becomes a fatal error.
    EXPECT_FATAL(K_MakeAbsolutePath(buf.Data(), 64, "../..", "/a"),
                 "K_MakeAbsolutePath: tried to \"..\" past the root.");
    // Seven characters fit: the base and its slash take five, so the name is cut to "fi".
    CanaryBuffer<8> small;
    K_MakeAbsolutePath(small.Data(), 8, "file", "/abc");
    EXPECT_EQ(small.Text(), "\\abc\\fi");
    EXPECT_TRUE(small.CanaryIntact());
    // The base alone has four characters, so there is no room for a slash, and the error comes
    // from K_AppendSlash.
    CanaryBuffer<4> tight;
    EXPECT_FATAL(K_MakeAbsolutePath(tight.Data(), 4, "file", "/abc"), "K_AppendSlash");
    EXPECT_TRUE(tight.CanaryIntact());
}

TEST(PathTools, MakeAbsolutePathAgainstTheCurrentFolder)
{
    const CTempFolder temp("strtools");
    const std::string& folder = temp.Path();
    ASSERT_FALSE(folder.empty());
    char szOld[4096];
    ASSERT_NE(getcwd(szOld, sizeof(szOld)), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // The folder is read back after the change because getcwd gives the path with symbolic links
    // resolved, which may differ from temp.Path().
    char szReal[4096];
    ASSERT_NE(getcwd(szReal, sizeof(szReal)), nullptr);
    std::string expected = szReal;
    // K_MakeAbsolutePath answers with backslashes, so the expected text is turned as well.
    for (char& c : expected)
        c = c == '/' ? '\\' : c;

    char szOut[4096];
    K_MakeAbsolutePath(szOut, sizeof(szOut), "a/./b");
    EXPECT_EQ(std::string(szOut), expected + "\\a\\b");
    // A relative base is itself resolved against the current folder: "rel/../sub" reduces to "sub"
    // before "x" follows.
    K_MakeAbsolutePath(szOut, sizeof(szOut), "x", "rel/../sub");
    EXPECT_EQ(std::string(szOut), expected + "\\sub\\x");

    // Four bytes cannot hold the current folder, so the call fails before anything is joined.
    char szTiny[4];
    EXPECT_FATAL(K_MakeAbsolutePath(szTiny, sizeof(szTiny), "x"), "_getcwd failed.");

    // Later tests share the current folder, so it is put back.
    ASSERT_EQ(chdir(szOld), 0);
}
