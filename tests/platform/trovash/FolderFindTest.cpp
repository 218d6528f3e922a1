// TrovashFolders and finds: deep folder creation, the current folder, wildcard finds with their
// handles, and the time and type texts of the file-open dialog.
#include "TrovashFixture.h"
#include "testsupport/TimeZone.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace trovash_test {
namespace {

class TrovashFolders : public TrovashTest
{
};

TEST_F(TrovashFolders, CreateFolderPathMakesEveryMissingLevel)
{
    const std::string local = Folder("local");
    m_pFS->AddSearchPath(local.c_str(), "LOCAL");

    EXPECT_TRUE(m_pFS->CreateFolderPath("a\\b/c//d", nullptr));
    EXPECT_TRUE(m_pFS->IsFolder((local + "/a/b/c/d").c_str(), nullptr));
    EXPECT_TRUE(m_pFS->CreateFolderPath("a/b/c/d", "LOCAL")) << "existing folders are fine";
    EXPECT_TRUE(m_pFS->CreateFolderPath((Tmp("abs/x/y/")).c_str(), nullptr));
    EXPECT_TRUE(m_pFS->IsFolder(Tmp("abs/x/y").c_str(), "SKIN")) << "absolute: no ID needed";

    // Existing levels keep their case on disk; only the missing ones are made as written.
    Folder("local/Maps");
    EXPECT_TRUE(m_pFS->CreateFolderPath("MAPS/Thumbs", "LOCAL"));
    EXPECT_EQ(ListFolder(local), (std::vector<std::string>{"Maps", "a"}));
    EXPECT_EQ(ListFolder(local + "/Maps"), (std::vector<std::string>{"Thumbs"}));

    // A file in the way cannot become a folder.
    EXPECT_TRUE(WriteWholeFile(local + "/plain", "p"));
    EXPECT_FALSE(m_pFS->CreateFolderPath("plain/sub", "LOCAL"));
    EXPECT_FALSE(m_pFS->CreateFolderPath("plain", "LOCAL"));
    EXPECT_FALSE(m_pFS->IsFolder("plain", "LOCAL"));
}

TEST_F(TrovashFolders, GetCurrentFolderNeverCutsThePath)
{
    char expected[PATH_MAX];
    ASSERT_NE(getcwd(expected, sizeof(expected)), nullptr);
    char folder[PATH_MAX];
    EXPECT_TRUE(m_pFS->GetCurrentFolder(folder, sizeof(folder)));
    EXPECT_STREQ(folder, expected);
    char small[2] = "?";
    EXPECT_FALSE(m_pFS->GetCurrentFolder(small, sizeof(small)));
    EXPECT_STREQ(small, "");
}

TEST_F(TrovashFolders, TimeAndTypeTexts)
{
    const std::string mod = Folder("mod");
    Folder("mod/maps");
    m_pFS->AddSearchPath(mod.c_str(), "MOD");
    struct Case
    {
        const char* pszPath;
        const char* pszType;
    };
    const Case cases[] = {{"x.bsp", "BSP File"}, {"pic.Jpeg", "JPEG File"},
                          {"README", "File"},    {".hidden", "File"},
                          {"trail.", "File"},    {"maps", "File Folder"}};
    char text[160];
    for (const Case& c : cases) {
        m_pFS->GetFileTypeText(c.pszPath, text, sizeof(text));
        EXPECT_STREQ(text, c.pszType) << c.pszPath;
    }
    char time[64] = "?";
    m_pFS->FormatFileTime(time, sizeof(time), -1);
    EXPECT_STREQ(time, "");
    m_pFS->FormatFileTime(time, sizeof(time), 1300000000);
    EXPECT_EQ(strlen(time), 16u) << time; // YYYY-MM-DD HH:MM in local time
    EXPECT_EQ(std::string(time).substr(0, 8), "2011-03-");
}

TEST_F(TrovashFolders, FileTimesReadAsStrftimeWritesThemInEveryZone)
{
    // Zones with whole hours, quarter hours, a half minute (until 1972) and rules of their own;
    // times at the start, around a change of summer time, at the last minute of year 9999 and
    // past it, and too late for a year.
    const char* const zones[] = {"UTC", "America/New_York", "Asia/Kathmandu", "Africa/Monrovia",
                                 "XST-5:30XDT,M3.2.0,M11.1.0"};
    const int64_t times[] = {0,          59,         60,           63072000 - 1, 1300000000,
                             1710054000, 1710053999, 253402300799, 253402300800, 67767976233532799,
                             INT64_MAX};
    for (const char* pszZone : zones) {
        const CScopedTimeZone zone(pszZone);
        for (const int64_t nTime : times) {
            char szExpected[64] = "";
            const time_t when = static_cast<time_t>(nTime);
            struct tm local;
            if (localtime_r(&when, &local) &&
                strftime(szExpected, sizeof(szExpected), "%Y-%m-%d %H:%M", &local) == 0)
                szExpected[0] = '\0';
            char szText[64] = "?";
            m_pFS->FormatFileTime(szText, sizeof(szText), nTime);
            EXPECT_STREQ(szText, szExpected) << pszZone << " at " << nTime;
        }
    }
    // A text that does not fit with its terminator leaves the buffer empty.
    const CScopedTimeZone zone("UTC");
    char szText[17] = "?";
    m_pFS->FormatFileTime(szText, 16, 1300000000);
    EXPECT_STREQ(szText, "");
    m_pFS->FormatFileTime(szText, 17, 1300000000);
    EXPECT_STREQ(szText, "2011-03-13 07:06");
}

class TrovashFinds : public TrovashTest
{
  protected:
    // Every name and folder flag of the find, in order ("name/" for folders).
    std::vector<std::string> FindAll(const std::string& pattern)
    {
        std::vector<std::string> names;
        FileFindHandle_t hFind;
        for (const char* pszName = m_pFS->BeginFind(pattern.c_str(), &hFind); pszName;
             pszName = m_pFS->FindNext(hFind))
            names.push_back(std::string(pszName) + (m_pFS->FindIsFolder(hFind) ? "/" : ""));
        m_pFS->EndFind(hFind);
        return names;
    }
};

TEST_F(TrovashFinds, WildcardsMatchIgnoringCaseInByteOrder)
{
    const std::string maps = Folder("maps");
    Folder("maps/sub.bsp");
    for (const char* pszName : {"b.bsp", "A.BSP", "c.Bsp", "c.bsp.txt", "noext", "d.vmf"})
        EXPECT_TRUE(WriteWholeFile(maps + "/" + pszName, "x"));

    using Names = std::vector<std::string>;
    EXPECT_EQ(FindAll(maps + "/*.bsp"), (Names{"A.BSP", "b.bsp", "c.Bsp", "sub.bsp/"}));
    EXPECT_EQ(FindAll(maps + "\\?.BSP"), (Names{"A.BSP", "b.bsp", "c.Bsp"}));
    EXPECT_EQ(FindAll(maps + "/*.*"), FindAll(maps + "/*")) << "*.* means every name";
    EXPECT_EQ(FindAll(maps + "/noext"), (Names{"noext"}));
    EXPECT_EQ(FindAll(Tmp("MAPS/*.vmf")), (Names{"d.vmf"})) << "the folder is found ignoring case";
    EXPECT_EQ(FindAll(maps + "/*.zip"), Names{});
    EXPECT_EQ(FindAll(Tmp("nofolder/*")), Names{});

    // Byte order, not folded order: every upper-case letter comes before every lower-case one.
    const std::string mixed = Folder("mixed");
    for (const char* pszName : {"b", "B2", "a", "C", "_x"})
        EXPECT_TRUE(WriteWholeFile(mixed + "/" + pszName, "x"));
    EXPECT_EQ(FindAll(mixed + "/[!.]*"), (Names{"B2", "C", "_x", "a", "b"}));

    // Names that share their first 16 bytes are told apart by the bytes after them, unsigned
    // (a byte of 0x80 or more after every ASCII one), and a name before any longer one it starts.
    const std::string longer = Folder("longer");
    for (const char* pszName : {"map_with_a_long_b", "map_with_a_long_\xc3\xa9", "map_with_a_long_",
                                "map_with_a_long_B2", "map_with_a_long_b1", "map_with_a_lonG_z"})
        EXPECT_TRUE(WriteWholeFile(longer + "/" + pszName, "x"));
    EXPECT_EQ(FindAll(longer + "/*"),
              (Names{"./", "../", "map_with_a_lonG_z", "map_with_a_long_", "map_with_a_long_B2",
                     "map_with_a_long_b", "map_with_a_long_b1", "map_with_a_long_\xc3\xa9"}));
}

TEST_F(TrovashFinds, ALinkIsAFolderWhenItLeadsToOne)
{
    const std::string maps = Folder("links");
    Folder("links/real");
    EXPECT_TRUE(WriteWholeFile(maps + "/file.bsp", "x"));
    ASSERT_EQ(symlink((maps + "/real").c_str(), (maps + "/to_folder").c_str()), 0);
    ASSERT_EQ(symlink((maps + "/file.bsp").c_str(), (maps + "/to_file").c_str()), 0);
    ASSERT_EQ(symlink((maps + "/missing").c_str(), (maps + "/dangling").c_str()), 0);
    EXPECT_EQ(FindAll(maps + "/*"), (std::vector<std::string>{"./", "../", "dangling", "file.bsp",
                                                              "real/", "to_file", "to_folder/"}));
}

TEST_F(TrovashFinds, RelativePatternsSearchEveryPathOnceForEachName)
{
    const std::string a = Folder("a"), b = Folder("b");
    Folder("a/resource");
    Folder("b/Resource");
    EXPECT_TRUE(WriteWholeFile(a + "/resource/one.res", "a1"));
    EXPECT_TRUE(WriteWholeFile(b + "/Resource/one.res", "b1"));
    EXPECT_TRUE(WriteWholeFile(b + "/Resource/two.res", "b2"));
    m_pFS->AddSearchPath(a.c_str(), "A");
    m_pFS->AddSearchPath(b.c_str(), "B");
    EXPECT_EQ(FindAll("resource/*.res"), (std::vector<std::string>{"one.res", "two.res"}));
}

TEST_F(TrovashFinds, HandlesAreIndependentAndGoStaleAtEndFind)
{
    const std::string f = Folder("f");
    for (const char* pszName : {"1.txt", "2.txt", "3.txt"})
        EXPECT_TRUE(WriteWholeFile(f + "/" + pszName, "x"));

    FileFindHandle_t hFirst, hSecond, hNone;
    const char* pszFirst = m_pFS->BeginFind((f + "/*.txt").c_str(), &hFirst);
    ASSERT_STREQ(pszFirst, "1.txt");
    const char* pszSecond = m_pFS->BeginFind((f + "/*.txt").c_str(), &hSecond);
    ASSERT_STREQ(pszSecond, "1.txt");
    EXPECT_NE(hFirst, hSecond);
    EXPECT_STREQ(pszFirst, "1.txt") << "a name stays valid while other finds begin";
    EXPECT_STREQ(m_pFS->FindNext(hFirst), "2.txt");
    EXPECT_STREQ(m_pFS->FindNext(hSecond), "2.txt");
    EXPECT_STREQ(m_pFS->FindNext(hFirst), "3.txt");
    EXPECT_EQ(m_pFS->FindNext(hFirst), nullptr);
    EXPECT_EQ(m_pFS->FindNext(hFirst), nullptr);
    m_pFS->EndFind(hFirst);
    EXPECT_EQ(m_pFS->FindNext(hFirst), nullptr) << "a handle ended is stale";
    EXPECT_FALSE(m_pFS->FindIsFolder(hFirst));

    // A new find reusing the slot gets another handle; the old one stays stale.
    FileFindHandle_t hReused;
    ASSERT_NE(m_pFS->BeginFind((f + "/*.txt").c_str(), &hReused), nullptr);
    EXPECT_NE(hReused, hFirst);
    EXPECT_EQ(m_pFS->FindNext(hFirst), nullptr);
    EXPECT_STREQ(m_pFS->FindNext(hReused), "2.txt");
    m_pFS->EndFind(hReused);
    m_pFS->EndFind(hSecond);

    EXPECT_EQ(m_pFS->BeginFind((f + "/*.none").c_str(), &hNone), nullptr);
    EXPECT_EQ(hNone, FILESYSTEM_INVALID_FIND_HANDLE);
    m_pFS->EndFind(hNone);
    m_pFS->EndFind(12345678);
}

} // namespace
} // namespace trovash_test
