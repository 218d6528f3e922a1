/*
 * Mounts nothing itself: it loads the file-system module once, then surrounds each test with
 * cleared search paths, a temporary folder and a log capture. The free helpers go straight to the
 * disk, while SearchPath and ReadThrough ask the module, so a test can compare the two views.
 * SetUp must succeed before the module-backed helpers are used.
 */
#include "TrovashFixture.h"

#include "testsupport/ModuleLoading.h"

#include <algorithm>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace trovash_test {

// Every path ID the tests mount; cleared before and after each test.
static const char* const kPathIDs[] = {
    "LOCAL", "MOD", "PLATFORM", "EXECUTABLE_PATH", "DEFAULT_WRITE_PATH", "SKIN", "GAME", "A", "B"};

std::string GetBinFolder()
{
    return testsupport::TestBinFolder(TROVASH_TEST_BIN_DIR);
}

IKFileSystem* GetFileSystem()
{
    // A static local keeps the first result, even null, so a failed load is not retried.
    static IKFileSystem* s_pFS = testsupport::LoadModuleInterface<IKFileSystem>(
        GetBinFolder(), "trovash.so", KFILESYSTEM_INTERFACE_VERSION);
    return s_pFS;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

void MakeFolder(const std::string& path)
{
    std::string current;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        current += part + "/";
        // "/a/b" splits into "", "a", "b": the empty part only adds the leading slash, then "/a/"
        // and "/a/b/" are made. Results are ignored, so folders already there do no harm.
        if (!part.empty())
            mkdir(current.c_str(), 0777);
    }
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(path.c_str())) {
        while (const dirent* pEntry = readdir(pDir)) {
            const std::string name = pEntry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(pDir);
    }
    // readdir promises no order; sorting makes comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

void TrovashTest::SetUp()
{
    m_pFS = GetFileSystem();
    ASSERT_NE(m_pFS, nullptr) << "cannot load trovash.so from " << GetBinFolder();
    m_pFiles = m_pFS;
    for (const char* pszID : kPathIDs)
        m_pFS->RemoveSearchPaths(pszID);
    m_Root = m_Folder.Path();
    ASSERT_FALSE(m_Root.empty());
    // Starts last, so messages from clearing the paths stay out of the capture.
    m_pLog = std::make_unique<CLogCapture>();
}

void TrovashTest::TearDown()
{
    m_pLog.reset();
    // TearDown also runs after a fatal failure in SetUp, when the module may be null.
    if (!m_pFS)
        return;
    for (const char* pszID : kPathIDs)
        m_pFS->RemoveSearchPaths(pszID);
}

std::string TrovashTest::Tmp(const std::string& relative) const
{
    return relative.empty() ? m_Root : m_Root + "/" + relative;
}

std::string TrovashTest::Folder(const std::string& relative) const
{
    const std::string path = Tmp(relative);
    MakeFolder(path);
    return path;
}

std::vector<std::string> TrovashTest::SearchPath(const char* pszPathID) const
{
    char list[8192];
    m_pFS->GetSearchPath(pszPathID, list, sizeof(list));
    std::vector<std::string> folders;
    std::stringstream parts(list);
    std::string part;
    // "x;y" gives two entries, an empty list none.
    while (std::getline(parts, part, ';'))
        folders.push_back(part);
    return folders;
}

std::string TrovashTest::ReadThrough(const char* pszName, const char* pszPathID,
                                     const char* pszOptions) const
{
    FileHandle_t hFile = m_pFiles->Open(pszName, pszOptions, pszPathID);
    if (!hFile)
        return std::string();
    std::string text;
    char chunk[7]; // small on purpose: text mode must fold CR LF across reads too
    // Both end of file (0) and a negative result end the loop, keeping the text read so far.
    for (int n; (n = m_pFiles->Read(chunk, sizeof(chunk), hFile)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    m_pFiles->Close(hFile);
    return text;
}

} // namespace trovash_test
