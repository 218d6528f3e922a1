// The local service's walk below its state root: every component is opened without following
// a link, folders are made on the way when asked, and a write never leaves the root.
#include "../../../platform/plovik/plovikfiles.h"

#include "testsupport/Deadline.h"
#include "testsupport/TempFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRealFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(PlovikFiles, TheWalkBelowTheRootOpensNoLinkAndNoFileAsAFolder)
{
    const CTempFolder root("plovik-walk");
    const CTempFolder outside("plovik-walk-outside");
    ASSERT_FALSE(root.Path().empty());
    const std::string base = root.Path();
    ASSERT_EQ(mkdir((base + "/a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((base + "/a/b").c_str(), 0700), 0);
    std::ofstream(base + "/a/file") << "x";
    ASSERT_EQ(symlink(outside.Path().c_str(), (base + "/a/link").c_str()), 0);

    struct Case
    {
        const char* pszRelative;
        bool bOpens;
        const char* pszLast; // when it opens
        int nErrors[2];      // one of these when it does not
    };
    const Case cases[] = {
        {"a/b/new.bin", true, "new.bin", {0, 0}},
        {"a/file", true, "file", {0, 0}},
        {"a/link/x.bin", false, "", {ELOOP, ENOTDIR}},
        {"a/link/deeper/x.bin", false, "", {ELOOP, ENOTDIR}},
        {"a/file/x.bin", false, "", {ENOTDIR, ENOTDIR}},
        {"a/missing/x.bin", false, "", {ENOENT, ENOENT}},
        {"a/", false, "", {EINVAL, EINVAL}},
    };
    for (const Case& c : cases) {
        std::string last;
        errno = 0;
        const plovik::CFileDescriptor folder =
            plovik::OpenParentBelow(base, base + "/" + c.pszRelative, false, last);
        EXPECT_EQ(folder.IsOpen(), c.bOpens) << c.pszRelative;
        if (c.bOpens)
            EXPECT_EQ(last, c.pszLast) << c.pszRelative;
        else
            EXPECT_TRUE(errno == c.nErrors[0] || errno == c.nErrors[1])
                << c.pszRelative << ": " << errno;
    }
    std::string last;
    EXPECT_FALSE(plovik::OpenParentBelow(base, outside.Path() + "/x.bin", false, last).IsOpen());

    // Folders are made on the way when asked, never through a link.
    EXPECT_TRUE(plovik::OpenParentBelow(base, base + "/a/new/deeper/x.bin", true, last).IsOpen());
    EXPECT_TRUE(IsRealFolder(base + "/a/new/deeper"));
    EXPECT_FALSE(plovik::OpenParentBelow(base, base + "/a/link/made/x.bin", true, last).IsOpen());
    EXPECT_FALSE(IsRealFolder(outside.Path() + "/made"));

    // A write below the root goes there; one through the link writes nothing outside.
    ASSERT_EQ(mkdir((base + "/tmp").c_str(), 0700), 0);
    plovik::CAtomicWriter writer(base + "/tmp");
    EXPECT_TRUE(writer.WriteFileBelow(base, base + "/a/new/deeper/x.bin", "abc", 3));
    std::vector<uint8_t> data;
    EXPECT_TRUE(plovik::ReadWholeFileBelow(base, base + "/a/new/deeper/x.bin", data, 16));
    EXPECT_EQ(std::string(data.begin(), data.end()), "abc");
    EXPECT_FALSE(writer.WriteFileBelow(base, base + "/a/link/x.bin", "abc", 3));
    EXPECT_NE(access((outside.Path() + "/x.bin").c_str(), F_OK), 0);
    EXPECT_FALSE(plovik::ReadWholeFileBelow(base, base + "/a/link/x.bin", data, 16));
}

// What a user may put where a file is read (a named pipe, a folder) is refused at once, as a
// file that cannot be read, and never waited on.
TEST(PlovikFiles, WholeFileReadsRefuseWhatIsNoRegularFileWithoutWaiting)
{
    const CTempFolder root("plovik-kinds");
    ASSERT_FALSE(root.Path().empty());
    const std::string base = root.Path();
    ASSERT_EQ(mkfifo((base + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((base + "/folder").c_str(), 0700), 0);
    std::ofstream(base + "/file") << "abc";
    testsupport::ExpectFinishesWithin(10000, [&] {
        for (const char* pszName : {"pipe", "folder", "missing"}) {
            std::vector<uint8_t> data;
            EXPECT_FALSE(plovik::ReadWholeFile(base + "/" + pszName, data, 16)) << pszName;
            EXPECT_FALSE(plovik::ReadWholeFileBelow(base, base + "/" + pszName, data, 16))
                << pszName;
        }
        std::vector<uint8_t> data;
        EXPECT_TRUE(plovik::ReadWholeFile(base + "/file", data, 16));
        EXPECT_EQ(std::string(data.begin(), data.end()), "abc");
        EXPECT_TRUE(plovik::IsMissing(base + "/missing"));
        EXPECT_FALSE(plovik::IsMissing(base + "/pipe"));
    });
}
