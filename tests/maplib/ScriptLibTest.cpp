/*
 * Runs the global g_pScriptLib against real files in a temporary folder. Each test gets a new
 * fixture, whose file access is installed before the test body and removed after it. The tests
 * prepare files with known contents, names or times, call the library, and then compare its
 * results, its log or the files on disk.
 */
#include "MapTestSupport.h"
#include "corelib/utlbytestream.h"
#include "maplib/iscriptlib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {
class ScriptLib : public ::testing::Test
{
  protected:
    // Declared before m_Files, so it is destroyed after it: the previous file access is back
    // before the folder object goes.
    TempDir m_Dir;
    TestFileAccess m_Files;
};

// Cuts the first nPrefix characters from each name, because the temporary folder's path is not
// known in advance. The order of the list is kept, as the tests compare it too.
std::vector<std::string> Names(const CUtlGrowArray<fileList_t>& list, size_t nPrefix)
{
    std::vector<std::string> names;
    for (const fileList_t& file : list)
        names.push_back(std::string(file.m_pszFileName).substr(nPrefix));
    return names;
}
} // namespace

TEST_F(ScriptLib, ReadsAndWritesWholeFiles)
{
    const std::string path = m_Dir.Write("in.txt", std::string("text"));
    CUtlByteStream buffer;
    ASSERT_TRUE(g_pScriptLib->ReadFileToBuffer(path.c_str(), buffer, true));
    EXPECT_TRUE(buffer.IsText());
    EXPECT_EQ(buffer.TellMaxPut(), 4);
    // Must exist before the failing read, whose message it is to catch.
    CLogCapture log;
    CUtlByteStream missing;
    EXPECT_FALSE(g_pScriptLib->ReadFileToBuffer(m_Dir.File("none").c_str(), missing));
    EXPECT_TRUE(log.Contains("ReadFileToBuffer(): Error opening " + m_Dir.File("none")));

    const std::string deep = m_Dir.File("a/b/out.txt");
    // An update of a missing file still returns true, so the result alone does not tell whether
    // anything was written. The test makes neither a nor b, so the final write with
    // WRITE_TO_DISK_ALWAYS has to create them.
    EXPECT_TRUE(g_pScriptLib->WriteBufferToFile(deep.c_str(), buffer, WRITE_TO_DISK_UPDATE));
    EXPECT_FALSE(g_pScriptLib->DoesFileExist(deep.c_str())) << "update writes existing files only";
    EXPECT_TRUE(g_pScriptLib->WriteBufferToFile(deep.c_str(), buffer, WRITE_TO_DISK_NEVER));
    EXPECT_FALSE(g_pScriptLib->DoesFileExist(deep.c_str()));
    EXPECT_TRUE(g_pScriptLib->WriteBufferToFile(deep.c_str(), buffer, WRITE_TO_DISK_ALWAYS));
    EXPECT_EQ(ReadWholeFileBytes(deep), ToBytes("text"));
}

TEST_F(ScriptLib, FindFilesListsSubfoldersFirst)
{
    mkdir(m_Dir.File("sub").c_str(), 0700);
    mkdir(m_Dir.File("sub/deeper").c_str(), 0700);
    m_Dir.Write("top.txt", std::string());
    m_Dir.Write("skip.dat", std::string());
    m_Dir.Write("sub/mid.TXT", std::string());
    m_Dir.Write("sub/deeper/low.txt", std::string());
    CUtlGrowArray<fileList_t> list;
    // One more than the path, for the slash after it.
    const size_t nPrefix = m_Dir.Path().size() + 1;
    EXPECT_EQ(g_pScriptLib->FindFiles((m_Dir.Path() + "/*.txt").c_str(), false, list), 1);
    EXPECT_EQ(Names(list, nPrefix), (std::vector<std::string>{"top.txt"}));
    // The list still holds top.txt from the first search. Three names and not four show that a
    // search replaces the contents; mid.TXT shows that the pattern ignores case.
    EXPECT_EQ(g_pScriptLib->FindFiles((m_Dir.Path() + "/*.txt").c_str(), true, list), 3);
    EXPECT_EQ(Names(list, nPrefix),
              (std::vector<std::string>{"sub/deeper/low.txt", "sub/mid.TXT", "top.txt"}));
    FreeFileList(list);
}

TEST_F(ScriptLib, ComparesFileTimes)
{
    const std::string a = m_Dir.Write("a", std::string()), b = m_Dir.Write("b", std::string());
    // Puts both times of a at 1000 seconds after the epoch, so it is older than the new file b
    // without any waiting.
    utimbuf old = {1000, 1000};
    utime(a.c_str(), &old);
    EXPECT_EQ(g_pScriptLib->CompareFileTime(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(g_pScriptLib->CompareFileTime(b.c_str(), a.c_str()), 1);
    EXPECT_EQ(g_pScriptLib->CompareFileTime(a.c_str(), a.c_str()), 0);
    // A missing file counts as older than an existing one, and two missing files as equal.
    EXPECT_EQ(g_pScriptLib->CompareFileTime(a.c_str(), m_Dir.File("none").c_str()), 1);
    EXPECT_EQ(g_pScriptLib->CompareFileTime(m_Dir.File("x").c_str(), m_Dir.File("y").c_str()), 0);
    EXPECT_EQ(g_pScriptLib->CompareFileTime(m_Dir.File("x").c_str(), a.c_str()), -1);
}

TEST_F(ScriptLib, TemporaryNamesLieInTheFolder)
{
    char szName[512];
    g_pScriptLib->MakeTemporaryFilename(m_Dir.Path().c_str(), szName, sizeof(szName));
    const std::string name = szName;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind(m_Dir.Path() + "/mgd_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
}
