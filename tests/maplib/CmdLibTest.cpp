/*
 * Checks how files are found, loaded and written, using real files in a temporary folder. The path
 * prefix and the list of base paths outlive a single call, so the tests that set them put them
 * back at the end.
 */
#include "maplib/cmdlib.h"

#include "MapTestSupport.h"
#include "testsupport/FatalError.h"

#include <gtest/gtest.h>

TEST(CmdLib, LoadFileTerminatesTheBlock)
{
    TempDir dir;
    TestFileAccess files;
    uint8_t* pBuffer = nullptr;
    // The length excludes the terminating zero, so an empty file returns 0 and still yields a
    // block of one readable byte. The caller frees it with delete[].
    EXPECT_EQ(CmdLib_LoadFile(dir.Write("empty", Bytes()).c_str(), &pBuffer), 0);
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(pBuffer[0], 0);
    delete[] pBuffer;
    EXPECT_EQ(CmdLib_LoadFile(dir.Write("abc", std::string("abc")).c_str(), &pBuffer), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(pBuffer), "abc");
    delete[] pBuffer;
    EXPECT_FATAL(CmdLib_LoadFile(dir.File("missing").c_str(), &pBuffer),
                 ("Error opening " + dir.File("missing")).c_str());
}

TEST(CmdLib, ResolveRelativePathKeepsAbsolutePaths)
{
    CmdLib_SetBasePathPrefix("base/");
    struct Case
    {
        const char* pszIn;
        const char* pszOut;
    };
    // A leading slash, a leading backslash or a drive letter makes a path absolute; an empty path
    // becomes the prefix alone.
    const Case cases[] = {{"/abs/x", "/abs/x"},
                          {"\\abs\\x", "\\abs\\x"},
                          {"c:\\x", "c:\\x"},
                          {"rel/x", "base/rel/x"},
                          {"", "base/"}};
    for (const Case& c : cases)
        EXPECT_STREQ(CmdLib_ResolveRelativePath(c.pszIn), c.pszOut) << c.pszIn;
    CmdLib_SetBasePathPrefix("");
}

TEST(CmdLib, BasePathsAreTriedInOrder)
{
    TempDir dir;
    TestFileAccess files;
    dir.Write("x.txt", std::string("found"));
    ASSERT_TRUE(CmdLib_AddBasePath("/no/such/folder/"));
    ASSERT_TRUE(CmdLib_AddBasePath((dir.Path() + "/").c_str()));
    int nLength = 0;
    // Matching ignores case and slash direction; 16 is the length of "/no/such/folder/".
    EXPECT_TRUE(CmdLib_MatchBasePath("\\NO\\SUCH/folder/x.txt", &nLength));
    EXPECT_EQ(nLength, 16);
    uint8_t* pBuffer = nullptr;
    // The first base has no such file, so the rest, "x.txt", is tried under the second base, where
    // the five bytes are.
    EXPECT_EQ(CmdLib_LoadFile("/no/such/folder/x.txt", &pBuffer), 5);
    delete[] pBuffer;
    EXPECT_FATAL(CmdLib_OpenForRead("/no/such/folder/y.txt"),
                 "Error opening /no/such/folder/y.txt\n");
    CmdLib_ClearBasePaths();
}

TEST(CmdLib, LongFormattedWritesAreWrittenWhole)
{
    TempDir dir;
    TestFileAccess files;
    const std::string path = dir.File("out.txt");
    FileHandle_t hFile = files.Open(path.c_str(), "wb", nullptr);
    // 5000 characters plus "-7" make 5002.
    const std::string text(5000, 'x');
    EXPECT_EQ(CmdLib_FPrintf(hFile, "%s-%d", text.c_str(), 7), 5002);
    files.Close(hFile);
    EXPECT_EQ(ReadWholeFileBytes(path).size(), 5002u);
}
