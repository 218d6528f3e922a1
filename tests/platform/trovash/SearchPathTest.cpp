// Search paths of the file-system module: order by path ID, head and tail, removal, the null ID,
// relative folders, the default write path, absolute names, '\' and case-insensitive names.
#include "TrovashFixture.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovash_test {
namespace {

class TrovashSearchPaths : public TrovashTest
{
};

TEST_F(TrovashSearchPaths, HeadAndTailDecideTheOrderWithinAnID)
{
    const std::string a = Folder("a"), b = Folder("b"), c = Folder("c");
    m_pFS->AddSearchPath(a.c_str(), "MOD", PATH_ADD_TO_TAIL);
    m_pFS->AddSearchPath(b.c_str(), "MOD", PATH_ADD_TO_TAIL);
    m_pFS->AddSearchPath(c.c_str(), "MOD", PATH_ADD_TO_HEAD);
    EXPECT_EQ(SearchPath("MOD"), (std::vector<std::string>{c + "/", a + "/", b + "/"}));

    // The first folder that holds the name wins.
    EXPECT_TRUE(WriteWholeFile(a + "/x.txt", "from a"));
    EXPECT_TRUE(WriteWholeFile(b + "/x.txt", "from b"));
    EXPECT_EQ(ReadThrough("x.txt", "MOD"), "from a");
    EXPECT_TRUE(WriteWholeFile(c + "/x.txt", "from c"));
    EXPECT_EQ(ReadThrough("x.txt", "MOD"), "from c");

    // Adding a folder the ID already has moves it instead of listing it twice, whatever the
    // case of the ID it is added under.
    m_pFS->AddSearchPath(c.c_str(), "MOD", PATH_ADD_TO_TAIL);
    EXPECT_EQ(SearchPath("MOD"), (std::vector<std::string>{a + "/", b + "/", c + "/"}));
    EXPECT_EQ(ReadThrough("x.txt", "MOD"), "from a");
    m_pFS->AddSearchPath(a.c_str(), "mod", PATH_ADD_TO_TAIL);
    m_pFS->AddSearchPath(b.c_str(), "Mod", PATH_ADD_TO_TAIL);
    EXPECT_EQ(SearchPath("MOD"), (std::vector<std::string>{c + "/", a + "/", b + "/"}));
    EXPECT_EQ(SearchPath(nullptr), (std::vector<std::string>{c + "/", a + "/", b + "/"}));
    EXPECT_EQ(ReadThrough("x.txt", "mod"), "from c");
}

TEST_F(TrovashSearchPaths, NullIDSearchesEveryFolderInListOrder)
{
    const std::string local = Folder("local"), mod = Folder("mod"), platform = Folder("platform");
    m_pFS->AddSearchPath(local.c_str(), "LOCAL");
    m_pFS->AddSearchPath(mod.c_str(), "MOD");
    m_pFS->AddSearchPath(platform.c_str(), "PLATFORM", PATH_ADD_TO_HEAD);
    EXPECT_TRUE(WriteWholeFile(mod + "/both.txt", "mod"));
    EXPECT_TRUE(WriteWholeFile(local + "/both.txt", "local"));
    EXPECT_TRUE(WriteWholeFile(mod + "/only_mod.txt", "mod only"));

    EXPECT_EQ(SearchPath(nullptr),
              (std::vector<std::string>{platform + "/", local + "/", mod + "/"}));
    EXPECT_EQ(ReadThrough("both.txt", nullptr), "local");
    EXPECT_EQ(ReadThrough("only_mod.txt", nullptr), "mod only");
    EXPECT_EQ(ReadThrough("only_mod.txt", "LOCAL"), "");
    EXPECT_EQ(ReadThrough("both.txt", "mod"), "mod") << "path IDs ignore case";
}

TEST_F(TrovashSearchPaths, RemovalTakesOnlyThatIDsFolders)
{
    const std::string local = Folder("local"), mod1 = Folder("mod1"), mod2 = Folder("mod2");
    m_pFS->AddSearchPath(mod1.c_str(), "MOD");
    m_pFS->AddSearchPath(local.c_str(), "LOCAL");
    m_pFS->AddSearchPath(mod2.c_str(), "MOD");
    EXPECT_TRUE(WriteWholeFile(mod2 + "/m.txt", "m"));

    EXPECT_TRUE(m_pFS->RemoveSearchPaths("MOD"));
    EXPECT_EQ(SearchPath(nullptr), (std::vector<std::string>{local + "/"}));
    EXPECT_FALSE(m_pFiles->FileExists("m.txt", nullptr));
    EXPECT_FALSE(m_pFS->RemoveSearchPaths("MOD")) << "nothing left to remove";
    EXPECT_FALSE(m_pFS->RemoveSearchPaths(nullptr));
    EXPECT_EQ(SearchPath("LOCAL"), (std::vector<std::string>{local + "/"}));
}

TEST_F(TrovashSearchPaths, RelativeFoldersResolveAgainstTheBinFolderWhenAdded)
{
    const std::string bin = Folder("game/bin");
    Folder("game/platform");
    // The runner hands the bin folder over with '\' separators.
    std::string winBin = bin;
    for (char& c : winBin)
        c = c == '/' ? '\\' : c;
    m_pFS->AddSearchPath((winBin + "\\").c_str(), "EXECUTABLE_PATH", PATH_ADD_TO_HEAD);
    EXPECT_EQ(SearchPath("EXECUTABLE_PATH"), (std::vector<std::string>{bin + "/"}));
    m_pFS->AddSearchPath("", "LOCAL");
    m_pFS->AddSearchPath("../platform", "PLATFORM");
    m_pFS->AddSearchPath("..\\quendry", "MOD");
    m_pFS->AddSearchPath("qelmap_publish", "MOD");
    EXPECT_EQ(SearchPath("LOCAL"), (std::vector<std::string>{bin + "/"}));
    EXPECT_EQ(SearchPath("PLATFORM"), (std::vector<std::string>{Tmp("game/platform/")}));
    EXPECT_EQ(SearchPath("MOD"),
              (std::vector<std::string>{Tmp("game/quendry/"), bin + "/qelmap_publish/"}));

    // The current folder plays no part, and folders added earlier stay where they were put.
    const std::string other = Folder("other");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(other.c_str()), 0);
    m_pFS->AddSearchPath("sub", "GAME");
    m_pFS->RemoveSearchPaths("EXECUTABLE_PATH");
    m_pFS->AddSearchPath(other.c_str(), "EXECUTABLE_PATH");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(SearchPath("GAME"), (std::vector<std::string>{bin + "/sub/"}));
    EXPECT_EQ(SearchPath("LOCAL"), (std::vector<std::string>{bin + "/"}));
}

// Path IDs are compared ignoring case here too: the executable path's folder is the base of
// relative folders whatever the case it was added with.
TEST_F(TrovashSearchPaths, TheExecutablePathIsFoundInAnyCase)
{
    const std::string bin = Folder("game/bin");
    m_pFS->AddSearchPath(bin.c_str(), "Executable_Path");
    m_pFS->AddSearchPath("sub", "GAME");
    EXPECT_EQ(SearchPath("GAME"), (std::vector<std::string>{bin + "/sub/"}));
}

TEST_F(TrovashSearchPaths, WithoutExecutablePathRelativeFoldersUseTheExecutablesBinFolder)
{
    // The test executable lives in <build>/tests, which is not named bin: its bin folder is the
    // subfolder "bin".
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string folder(exe);
    folder.resize(folder.rfind('/'));
    m_pFS->AddSearchPath("content", "GAME");
    EXPECT_EQ(SearchPath("GAME"), (std::vector<std::string>{folder + "/bin/content/"}));
}

TEST_F(TrovashSearchPaths, DefaultWritePathStandsForLocalUntilItHasFoldersOfItsOwn)
{
    const std::string local = Folder("local"), downloads = Folder("downloads");
    m_pFS->AddSearchPath(local.c_str(), "LOCAL");
    EXPECT_EQ(SearchPath("DEFAULT_WRITE_PATH"), (std::vector<std::string>{local + "/"}));

    FileHandle_t hFile = m_pFiles->Open("written.txt", "wb", nullptr);
    ASSERT_NE(hFile, nullptr) << "a write without ID goes to the default write path";
    m_pFiles->Write("w", 1, hFile);
    EXPECT_TRUE(m_pFiles->Close(hFile));
    EXPECT_EQ(ReadWholeFile(local + "/written.txt"), "w");

    m_pFS->AddSearchPath(downloads.c_str(), "DEFAULT_WRITE_PATH");
    EXPECT_EQ(SearchPath("DEFAULT_WRITE_PATH"), (std::vector<std::string>{downloads + "/"}));
    EXPECT_TRUE(m_pFS->CreateFolderPath("thumbs", "DEFAULT_WRITE_PATH"));
    EXPECT_TRUE(PathExists(downloads + "/thumbs"));
}

TEST_F(TrovashSearchPaths, AnUnmountedIDFailsQuietly)
{
    const std::string mod = Folder("mod");
    m_pFS->AddSearchPath(mod.c_str(), "MOD");
    EXPECT_TRUE(WriteWholeFile(mod + "/PublishFileDialog.res", "x"));
    char path[512] = "untouched";

    EXPECT_EQ(m_pFiles->Open("PublishFileDialog.res", "rb", "SKIN"), nullptr);
    EXPECT_EQ(m_pFiles->Open("new.res", "wb", "SKIN"), nullptr);
    EXPECT_FALSE(m_pFiles->FileExists("PublishFileDialog.res", "SKIN"));
    EXPECT_EQ(m_pFiles->SizeByName("PublishFileDialog.res", "SKIN"), -1);
    EXPECT_EQ(m_pFiles->GetFileTime("PublishFileDialog.res", "SKIN"), -1);
    EXPECT_EQ(m_pFS->ResolveFullPath("PublishFileDialog.res", "SKIN", path, sizeof(path)), nullptr);
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(m_pFS->CreateFolderPath("x", "SKIN"));
    EXPECT_FALSE(m_pFS->IsFolder("", "SKIN"));
    EXPECT_EQ(m_pLog->Text(), "");
    // The fall-back that the layout loader makes then finds the file.
    EXPECT_EQ(ReadThrough("PublishFileDialog.res", nullptr), "x");
}

TEST_F(TrovashSearchPaths, AbsoluteNamesBypassTheSearchPaths)
{
    const std::string outside = Folder("outside"), mod = Folder("mod");
    EXPECT_TRUE(WriteWholeFile(outside + "/a.txt", "outside"));
    EXPECT_TRUE(WriteWholeFile(mod + "/a.txt", "mod"));
    m_pFS->AddSearchPath(mod.c_str(), "MOD");

    EXPECT_EQ(ReadThrough((outside + "/a.txt").c_str(), "MOD"), "outside");
    EXPECT_EQ(ReadThrough((outside + "/a.txt").c_str(), "SKIN"), "outside");
    // A relative name is never taken from the current folder.
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(outside.c_str()), 0);
    EXPECT_TRUE(WriteWholeFile(outside + "/cwd_only.txt", "cwd"));
    const bool bFound = m_pFiles->FileExists("cwd_only.txt", nullptr);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(bFound);
}

TEST_F(TrovashSearchPaths, BackslashesAndCaseDifferencesFindTheFile)
{
    const std::string platform = Folder("platform");
    Folder("platform/Resource/Sub");
    EXPECT_TRUE(WriteWholeFile(platform + "/Resource/warning.wav", "wav"));
    EXPECT_TRUE(WriteWholeFile(platform + "/Resource/Sub/Deep.TXT", "deep"));
    m_pFS->AddSearchPath(platform.c_str(), "PLATFORM");

    struct Case
    {
        std::string name;
        const char* pszExpected;
    };
    const std::string winAbsolute = "\\" + Tmp("platform\\RESOURCE\\Warning.WAV").substr(1);
    const Case cases[] = {
        {"Resource\\warning.wav", "wav"},
        {"resource/WARNING.wav", "wav"},
        {"RESOURCE\\sub\\deep.txt", "deep"},
        {"resource//sub/DEEP.txt", "deep"},
        {winAbsolute, "wav"},
        {"resource/missing/deep.txt", ""},
        {"resource/sub/deep.txt/more", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadThrough(c.name.c_str(), "PLATFORM"), c.pszExpected) << c.name;
}

TEST_F(TrovashSearchPaths, AnExactNameWinsOverACaseInsensitiveMatch)
{
    const std::string mod = Folder("mod");
    EXPECT_TRUE(WriteWholeFile(mod + "/Map.bsp", "upper"));
    EXPECT_TRUE(WriteWholeFile(mod + "/map.bsp", "lower"));
    m_pFS->AddSearchPath(mod.c_str(), "MOD");
    EXPECT_EQ(ReadThrough("Map.bsp", "MOD"), "upper");
    EXPECT_EQ(ReadThrough("map.bsp", "MOD"), "lower");
    // Neither spelling is exact: the first in byte order is taken, whatever the folder's order.
    EXPECT_EQ(ReadThrough("MAP.BSP", "MOD"), "upper");
}

// A lookup that ignores case keeps the listing of a folder whose entries last changed long ago;
// an entry added, renamed or removed there afterwards is seen by the next lookup.
TEST_F(TrovashSearchPaths, AKeptFolderListingFollowsItsFolder)
{
    const std::string mod = Folder("mod");
    ASSERT_TRUE(WriteWholeFile(mod + "/Old.txt", "old"));
    m_pFS->AddSearchPath(mod.c_str(), "MOD");
    const auto settle = [&] {
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, mod.c_str(), times, 0), 0);
    };
    settle();
    EXPECT_EQ(ReadThrough("NEW.TXT", "MOD"), "");
    EXPECT_EQ(ReadThrough("OLD.TXT", "MOD"), "old");
    ASSERT_TRUE(WriteWholeFile(mod + "/new.txt", "new"));
    EXPECT_EQ(ReadThrough("NEW.TXT", "MOD"), "new") << "an added file";
    settle();
    EXPECT_EQ(ReadThrough("NEW.TXT", "MOD"), "new");
    ASSERT_EQ(rename((mod + "/Old.txt").c_str(), (mod + "/Gone.txt").c_str()), 0);
    EXPECT_EQ(ReadThrough("OLD.TXT", "MOD"), "") << "a renamed file";
    EXPECT_EQ(ReadThrough("GONE.TXT", "MOD"), "old");
    settle();
    EXPECT_EQ(ReadThrough("GONE.TXT", "MOD"), "old");
    ASSERT_EQ(unlink((mod + "/Gone.txt").c_str()), 0);
    EXPECT_EQ(ReadThrough("GONE.TXT", "MOD"), "") << "a removed file";
}

// An entry found by its exact name is what it is, and a link is what it points at: a link to a
// file reads as the file, one to a folder is a folder, one that points nowhere is missing.
TEST_F(TrovashSearchPaths, AnEntryIsTakenForWhatItIsOrWhatItsLinkPointsAt)
{
    const std::string mod = Folder("mod");
    Folder("mod/sub");
    ASSERT_TRUE(WriteWholeFile(mod + "/real.txt", "real"));
    ASSERT_EQ(symlink("real.txt", (mod + "/file_link.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub", (mod + "/folder_link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.txt", (mod + "/dangling.txt").c_str()), 0);
    m_pFS->AddSearchPath(mod.c_str(), "MOD");
    struct Case
    {
        const char* pszName;
        bool bFile, bFolder;
    };
    const Case cases[] = {{"real.txt", true, false},      {"file_link.txt", true, false},
                          {"sub", false, true},           {"folder_link", false, true},
                          {"dangling.txt", false, false}, {"FILE_LINK.TXT", true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_pFiles->FileExists(c.pszName, "MOD"), c.bFile) << c.pszName;
        EXPECT_EQ(m_pFS->IsFolder(c.pszName, "MOD"), c.bFolder) << c.pszName;
    }
    EXPECT_EQ(ReadThrough("file_link.txt", "MOD"), "real");
}

TEST_F(TrovashSearchPaths, CaseMatchesAreResolvedWithinEachFolderBeforeTheNext)
{
    const std::string first = Folder("first"), second = Folder("second");
    EXPECT_TRUE(WriteWholeFile(first + "/Scheme.res", "first"));
    EXPECT_TRUE(WriteWholeFile(second + "/scheme.res", "second"));
    m_pFS->AddSearchPath(first.c_str(), "MOD");
    m_pFS->AddSearchPath(second.c_str(), "MOD");
    EXPECT_EQ(ReadThrough("scheme.res", "MOD"), "first");
}

} // namespace
} // namespace trovash_test
