// File-system start-up: the bin folder of an executable path, the install search for the client
// library on a temporary tree, the PATH list, and the saved environment variables.

#include "appframework/SavedEnvironmentVariable.h"
#include "appframework/filesystem_init.h"
#include "testsupport/FatalError.h"
#include "testsupport/ScopedVariable.h"
#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A temporary tree of folders and empty files.
class CTempTree
{
  public:
    CTempTree() : m_Folder("appfw"), m_strRoot(m_Folder.Path()) { EXPECT_FALSE(m_strRoot.empty()); }

    // Creates each level of a relative path below the root and returns the full path: "game/bin"
    // makes game, then game/bin. The result of mkdir is ignored, so levels that exist already are
    // reused and several files can share a folder. An empty path returns the root.
    std::string Folder(const std::string& strPath) const
    {
        std::string strFull = m_strRoot;
        size_t nStart = 0;
        while (nStart < strPath.size()) {
            const size_t nEnd = strPath.find('/', nStart);
            strFull += "/" + strPath.substr(nStart, nEnd - nStart);
            mkdir(strFull.c_str(), 0700);
            nStart = nEnd == std::string::npos ? strPath.size() : nEnd + 1;
        }
        return strFull;
    }
    // Makes the parent folders first, since open does not create them. "game/x" gives x in game,
    // while a name without a slash goes straight into the root.
    void File(const std::string& strPath) const
    {
        const size_t nSlash = strPath.rfind('/');
        const std::string strFolder =
            nSlash == std::string::npos ? m_strRoot : Folder(strPath.substr(0, nSlash));
        const std::string strFile =
            strFolder + "/" + (nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1));
        close(open(strFile.c_str(), O_CREAT | O_WRONLY, 0600));
    }
    const std::string& Root() const { return m_strRoot; }

  private:
    // Must stay declared before m_strRoot, which is initialised from its path.
    CTempFolder m_Folder;
    std::string m_strRoot;
};
} // namespace

TEST(FileSystemInit, TheBinFolderOfAnExecutable)
{
    struct Case
    {
        const char* pszExecutable;
        const char* pszBin;
    };
    // A last folder named bin, in upper or lower case, is taken as it is and keeps its spelling;
    // otherwise /bin is appended, so bin2 gives bin2/bin. An executable in the root gives /bin
    // without a double slash, and backslashes come out as slashes.
    const Case cases[] = {
        {"/x/bin/t", "/x/bin"},       {"/x/BIN/t", "/x/BIN"},           {"/x/t", "/x/bin"},
        {"/x/bin2/t", "/x/bin2/bin"}, {"/x/my bin/t", "/x/my bin/bin"}, {"/t", "/bin"},
        {"/x\\bin\\t", "/x/bin"},
    };
    for (const Case& c : cases) {
        char szBin[kFileSystemMaxPath];
        ASSERT_TRUE(FileSystem_BinFolderOfExecutable(c.pszExecutable, szBin, sizeof(szBin)))
            << c.pszExecutable;
        EXPECT_STREQ(szBin, c.pszBin) << c.pszExecutable;
    }
}

TEST(FileSystemInit, APathTooLongForItsBufferIsFatalNeverCut)
{
    // The folder is 1 + 300 + 4 = 305 characters, past the 259 that the message names but well
    // within the 1024 bytes below.
    const std::string strExecutable = "/" + std::string(300, 'x') + "/bin/tool";
    char szBin[kFileSystemMaxPath];
    EXPECT_FATAL(FileSystem_BinFolderOfExecutable(strExecutable.c_str(), szBin, sizeof(szBin)),
                 "longer than the 259 bytes");
    // The same folder fits a larger buffer whole.
    char szLarge[1024];
    ASSERT_TRUE(FileSystem_BinFolderOfExecutable(strExecutable.c_str(), szLarge, sizeof(szLarge)));
    EXPECT_EQ(std::string(szLarge), strExecutable.substr(0, strExecutable.size() - 5));
}

TEST(FileSystemInit, TheModulePathIsTheBinFolderOfThisExecutable)
{
    char szBin[kFileSystemMaxPath];
    ASSERT_TRUE(FileSystem_GetExecutableDir(szBin, sizeof(szBin)));
    char szModule[kFileSystemMaxPath];
    // Starts as true so that the check proves the call writes false.
    bool bFlag = true;
    EXPECT_EQ(FileSystem_GetModulePath(szModule, sizeof(szModule), &bFlag), FS_OK);
    EXPECT_FALSE(bFlag);
    EXPECT_EQ(std::string(szModule), std::string(szBin) + "/trovash.dll");
}

TEST(FileSystemInit, TheInstallSearchWalksUpToTheFirstFolderWithTheClient)
{
    struct Case
    {
        const char* pszName;
        std::vector<const char*> files;
        const char* pszFound; // relative to the root, or null for none
    };
    // The search starts at game/bin and climbs through game to the root. In the fourth case
    // game/bin has the library but also plovikapp.cfg, and game has no library, so the root wins.
    const Case cases[] = {
        {"in the bin folder", {"game/bin/libplovik_api.so"}, "game/bin"},
        {"two levels up", {"libplovik_api.so", "game/x"}, ""},
        {"the nearest wins", {"libplovik_api.so", "game/libplovik_api.so"}, "game"},
        {"a folder with plovikapp.cfg is passed over",
         {"libplovik_api.so", "game/bin/libplovik_api.so", "game/bin/plovikapp.cfg"},
         ""},
        {"none", {"game/bin/other.so"}, nullptr},
    };
    for (const Case& c : cases) {
        CTempTree tree;
        const std::string strBin = tree.Folder("game/bin");
        for (const char* pszFile : c.files)
            tree.File(pszFile);
        char szFound[kFileSystemMaxPath] = "unchanged";
        const bool bFound =
            FileSystem_FindPlovikInstallFolder(strBin.c_str(), szFound, sizeof(szFound));
        if (!c.pszFound) {
            EXPECT_FALSE(bFound) << c.pszName << ": " << szFound;
            continue;
        }
        ASSERT_TRUE(bFound) << c.pszName;
        // An empty pszFound stands for the root itself; joining it would leave a trailing slash
        // that the result lacks.
        const std::string strExpected =
            c.pszFound[0] ? tree.Root() + "/" + c.pszFound : tree.Root();
        EXPECT_EQ(std::string(szFound), strExpected) << c.pszName;
    }
}

TEST(FileSystemInit, APathListThatHoldsTheFolderIsFound)
{
    struct Case
    {
        const char* pszList;
        const char* pszFolder;
        bool bHas;
    };
    // Entries are compared whole and case-sensitively, unlike the bin name above: /srv/x/bin only
    // ends with the folder and /x/bin2 only starts with it. A trailing slash on either side makes
    // no difference.
    const Case cases[] = {
        {"/usr/bin:/x/bin", "/x/bin", true},
        {"/x/bin:/usr/bin", "/x/bin", true},
        {"/x/bin/:/usr/bin", "/x/bin", true},
        {"/usr/bin:/x/bin/", "/x/bin", true},
        {"/usr/bin:/x/bin", "/x/bin/", true},
        {"/usr/bin:/srv/x/bin", "/x/bin", false},
        {"/usr/bin:/x/bin2", "/x/bin", false},
        {"/usr/bin:/X/BIN", "/x/bin", false},
        {"", "/x/bin", false},
        {"/x/my bin", "/x/my bin", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem_PathListHasFolder(c.pszList, c.pszFolder), c.bHas)
            << '"' << c.pszList << "\" / " << c.pszFolder;
    EXPECT_FALSE(FileSystem_PathListHasFolder(nullptr, "/x/bin"));
}

TEST(FileSystemInit, ThePathListIsExtendedOnceAndNeverCut)
{
    EXPECT_EQ(FileSystem_AppendPathListFolder("/usr/bin", "/x/bin"), "/usr/bin:/x/bin");
    EXPECT_EQ(FileSystem_AppendPathListFolder("", "/x/bin"), "/x/bin");
    EXPECT_EQ(FileSystem_AppendPathListFolder(nullptr, "/x/bin"), "/x/bin");

    // The whole start-up with this executable's bin folder, which the build gives the client.
    char szBin[kFileSystemMaxPath];
    ASSERT_TRUE(FileSystem_GetExecutableDir(szBin, sizeof(szBin)));
    char szInstall[kFileSystemMaxPath];
    // The checks above have already run, so only the start-up part is skipped when no client
    // library is found.
    if (!FileSystem_FindPlovikInstallFolder(szBin, szInstall, sizeof(szInstall)))
        GTEST_SKIP() << "no client library above " << szBin;
    const std::string strLong = "/opt/" + std::string(10000, 'p');
    struct Case
    {
        std::string strBefore;
        std::string strAfter;
    };
    // A PATH of 10005 characters must come out whole with the folder added. A PATH that already
    // has the folder, with or without a trailing slash, stays as it is, and an empty one gets no
    // leading colon, which would add an empty entry.
    const Case cases[] = {
        {strLong, strLong + ":" + szInstall},
        {std::string("/usr/bin:") + szInstall, std::string("/usr/bin:") + szInstall},
        {std::string(szInstall) + "/:/usr/bin", std::string(szInstall) + "/:/usr/bin"},
        {"", szInstall},
    };
    for (const Case& c : cases) {
        CScopedVariable path("PATH", c.strBefore.c_str());
        EXPECT_EQ(FileSystem_SetupPlovikEnvironment(), FS_OK);
        EXPECT_EQ(std::string(getenv("PATH")), c.strAfter) << c.strBefore.substr(0, 40);
        // The second call sees the PATH the first one left, so the same expectation shows that the
        // folder is not added again.
        EXPECT_EQ(FileSystem_SetupPlovikEnvironment(), FS_OK);
        EXPECT_EQ(std::string(getenv("PATH")), c.strAfter) << "extended twice";
    }
}

TEST(FileSystemInit, TheServiceVariablesComeBackAsTheyWere)
{
    const std::string strLong(9000, 'v'); // past the 8 KiB of a fixed buffer
    struct Case
    {
        const char* pszValue; // null: unset
    };
    const Case cases[] = {{"1234"}, {""}, {nullptr}, {strLong.c_str()}};
    const char* const rgpszNames[] = {"PlovikAppId", "PlovikUserPassphrase", "PlovikAppUser"};
    for (const Case& c : cases) {
        for (const char* pszName : rgpszNames) {
            // Sets the state to come back to; it must outlive saved, whose destructor runs at the
            // end of the inner block and restores that state.
            CScopedVariable variable(pszName, c.pszValue);
            {
                CSavedEnvironmentVariable saved(pszName);
                saved.SetFormatted("changed %d", 1);
                EXPECT_STREQ(getenv(pszName), "changed 1");
            }
            const char* pszNow = getenv(pszName);
            // Unset and empty are told apart: null must give null again, while "" must still be
            // set.
            if (!c.pszValue) {
                EXPECT_EQ(pszNow, nullptr) << pszName;
            } else {
                ASSERT_NE(pszNow, nullptr) << pszName;
                EXPECT_EQ(std::string(pszNow), c.pszValue) << pszName;
            }
            // The start-up must leave these variables as they were too. Its result is not checked,
            // so the test does not depend on a client library being found.
            FileSystem_SetupPlovikEnvironment();
            pszNow = getenv(pszName);
            EXPECT_EQ(pszNow != nullptr, c.pszValue != nullptr) << pszName;
            if (pszNow && c.pszValue) {
                EXPECT_EQ(std::string(pszNow), c.pszValue);
            }
        }
    }
}

TEST(FileSystemInit, AVariableSetPastAnyBufferKeepsItsWholeText)
{
    // Starts unset, so a restore in spite of SetRestore(false) would remove the variable and fail
    // the null check below.
    CScopedVariable variable("APPFW_TEST_LONG", nullptr);
    const std::string strLong(20000, 'w');
    {
        CSavedEnvironmentVariable saved("APPFW_TEST_LONG");
        saved.SetRestore(false);
        saved.SetFormatted("%s!", strLong.c_str());
    }
    ASSERT_NE(getenv("APPFW_TEST_LONG"), nullptr);
    EXPECT_EQ(std::string(getenv("APPFW_TEST_LONG")), strLong + "!");
}

TEST(FileSystemInit, ReportedErrorsAreFatalInModesZeroAndOne)
{
    FileSystem_SetErrorMode(0);
    EXPECT_FATAL(FileSystem_ReportError(false, 3, "broken %d.", 7), "broken 7.");
    FileSystem_SetErrorMode(1);
    EXPECT_FATAL(FileSystem_ReportError(false, 3, "broken."), "broken.");
    FileSystem_SetErrorMode(2);
    EXPECT_EQ(FileSystem_ReportError(false, 5, "quiet."), 5);
    // The mode outlives the test, so it is put back to a fatal one; mode 2 would leave later
    // reports quiet.
    FileSystem_SetErrorMode(1);
}
