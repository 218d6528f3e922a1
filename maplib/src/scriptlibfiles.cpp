// CScriptLib: the file utilities of IScriptLib over the file-system module (reads, writes,
// times) and the OS (finds, temporary names, deletion).
#include "maplib/iscriptlib.h"

#if __has_include("corelib/utlbytestream.h")
#include "corelib/strtools.h"
#include "corelib/utlbytestream.h"
#include "kelm0/dbg.h"
#include "maplib/cmdlib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Finds, reads, writes, compares and deletes files for scripts through one object reached by
// g_pScriptLib. Reads, writes and time checks go through g_pCmdLibFileAccess, which may be null,
// while searches walk the folders directly. ListFolder does the matching for one folder, and
// CollectFolders uses it to gather subfolders for a recursive search. The names in a fileList_t
// list are heap strings that belong to the list, so whoever receives a list must hand it to
// FreeFileList in the end.
std::string ToOsPath(const char* pszPath)
{
    std::string path = pszPath ? pszPath : "";
    K_SetSlashes(&path[0], '/');
    return path;
}

char* DupText(const std::string& text)
{
    char* psz = new char[text.size() + 1];
    memcpy(psz, text.c_str(), text.size() + 1);
    return psz;
}

// Lists one folder: files matching the pattern, or with bFolders its subfolders.
int ListFolder(const std::string& folder, const std::string& pattern, bool bFolders,
               CUtlGrowArray<fileList_t>& list)
{
    // The list is emptied first and its names are freed, so a caller may reuse a filled list but
    // must not keep pointers to old names.
    FreeFileList(list);
    // With no folder the search runs in the current one, so a file a.txt is listed as ./a.txt,
    // while folder maps gives maps/a.txt.
    std::string prefix = folder.empty() ? "./" : folder;
    if (prefix.back() != '/')
        prefix.push_back('/');
    DIR* pDir = opendir(prefix.c_str());
    if (!pDir)
        return 0;
    while (dirent* pEntry = readdir(pDir)) {
        if (strcmp(pEntry->d_name, ".") == 0 || strcmp(pEntry->d_name, "..") == 0)
            continue;
        const std::string path = prefix + pEntry->d_name;
        struct stat st;
        // stat follows links, so a link counts as what it points to. Entries that can't be
        // examined are left out.
        if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) != bFolders)
            continue;
        if (!bFolders && fnmatch(pattern.c_str(), pEntry->d_name, FNM_CASEFOLD) != 0)
            continue;
        list.AddToTail(fileList_t{DupText(path), static_cast<int64_t>(st.st_mtime)});
    }
    closedir(pDir);
    return list.Count();
}

// Every folder under the root, each after its subfolders.
void CollectFolders(const std::string& folder, std::vector<std::string>& folders)
{
    CUtlGrowArray<fileList_t> subfolders;
    ListFolder(folder, "*", true, subfolders);
    for (const fileList_t& sub : subfolders)
        CollectFolders(sub.m_pszFileName, folders);
    // The names are freed only after the recursion has used them; folders holds its own copies.
    FreeFileList(subfolders);
    folders.push_back(folder);
}

class CScriptLib final : public IScriptLib
{
  public:
    bool ReadFileToBuffer(const char* pszSourceName, CUtlByteStream& buffer, bool bText,
                          bool bNoOpenFailureWarning) override
    {
        const bool bOk = g_pCmdLibFileAccess &&
                         g_pCmdLibFileAccess->ReadWholeFile(pszSourceName, nullptr, buffer);
        if (!bOk) {
            if (!bNoOpenFailureWarning)
                Msg("ReadFileToBuffer(): Error opening %s: %s\n", pszSourceName, strerror(errno));
            return false;
        }
        buffer.SetTextMode(bText, bText);
        return true;
    }

    bool WriteBufferToFile(const char* pszTargetName, CUtlByteStream& buffer,
                           DiskWriteMode_t writeMode) override
    {
        if (writeMode != WRITE_TO_DISK_ALWAYS && writeMode != WRITE_TO_DISK_UPDATE)
            return true;
        if (!g_pCmdLibFileAccess)
            return false;
        // Update mode replaces only a file that already exists. A missing target stays missing and
        // still counts as success.
        if (writeMode == WRITE_TO_DISK_UPDATE && !g_pCmdLibFileAccess->FileExists(pszTargetName))
            return true;
        // Every folder named in the path is created first.
        const std::string path = ToOsPath(pszTargetName);
        // Starting at index 1 skips a leading slash: a/b/c.txt creates a, then a/b. The mkdir
        // results are ignored because a folder that already exists also makes it fail.
        for (size_t nPos = path.find('/', 1); nPos != std::string::npos;
             nPos = path.find('/', nPos + 1))
            mkdir(path.substr(0, nPos).c_str(), 0777);
        return g_pCmdLibFileAccess->WriteWholeFile(pszTargetName, nullptr, buffer);
    }

    int FindFiles(const char* pszFileMask, bool bRecurse,
                  CUtlGrowArray<fileList_t>& fileList) override
    {
        const std::string mask = ToOsPath(pszFileMask);
        const size_t nSlash = mask.rfind('/');
        const std::string folder = nSlash == std::string::npos ? "" : mask.substr(0, nSlash + 1);
        const std::string pattern = nSlash == std::string::npos ? mask : mask.substr(nSlash + 1);
        if (!bRecurse)
            return ListFolder(folder, pattern, false, fileList);
        std::vector<std::string> folders;
        CollectFolders(folder, folders);
        // In the recursive case ListFolder fills other lists, so the old names in the result are
        // released here.
        FreeFileList(fileList);
        for (const std::string& each : folders) {
            CUtlGrowArray<fileList_t> files;
            ListFolder(each, pattern, false, files);
            for (const fileList_t& file : files)
                fileList.AddToTail(file); // the names move to the result
            // RemoveAll and not FreeFileList: both lists now hold the same pointers, and freeing
            // them here would leave the result dangling.
            files.RemoveAll();
        }
        return fileList.Count();
    }

    char* MakeTemporaryFilename(const char* pszFolder, char* pszBuffer, int nBufferSize) override
    {
        std::string pattern = ToOsPath(pszFolder);
        if (pattern.empty())
            pattern = ".";
        if (pattern.back() != '/')
            pattern.push_back('/');
        pattern += "mgd_XXXXXX";
        // mkstemp overwrites the X characters in place, so it gets a writable copy with its own
        // terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int nFd = mkstemp(name.data());
        if (nFd >= 0) {
            close(nFd);
            unlink(name.data());
        }
        snprintf(pszBuffer, static_cast<size_t>(nBufferSize), "%s.tmp", name.data());
        return pszBuffer;
    }

    void DeleteTemporaryFiles(const char* pszFileMask) override
    {
        const char* pszTemp = getenv("temp");
        if (!pszTemp)
            pszTemp = getenv("tmp");
        if (!pszTemp)
            return;
        CUtlGrowArray<fileList_t> files;
        FindFiles((std::string(pszTemp) + "/" + (pszFileMask ? pszFileMask : "")).c_str(), false,
                  files);
        for (const fileList_t& file : files)
            unlink(file.m_pszFileName);
        FreeFileList(files);
    }

    int CompareFileTime(const char* pszFileA, const char* pszFileB) override
    {
        if (!g_pCmdLibFileAccess)
            return 0;
        int64_t nTimeA = g_pCmdLibFileAccess->GetFileTime(pszFileA, nullptr);
        const int64_t nTimeB = g_pCmdLibFileAccess->GetFileTime(pszFileB, nullptr);
        // A negative time is taken as no file. If only B has none, A is newer; if only A has none,
        // it counts as 0, so against 500 the result is -1.
        if (nTimeB < 0)
            return nTimeA >= 0 ? 1 : 0;
        if (nTimeA < 0)
            nTimeA = 0;
        return nTimeA < nTimeB ? -1 : (nTimeA > nTimeB ? 1 : 0);
    }

    bool DoesFileExist(const char* pszFileName) override
    {
        return g_pCmdLibFileAccess && g_pCmdLibFileAccess->FileExists(pszFileName, nullptr);
    }
};

CScriptLib g_ScriptLib;
} // namespace

IScriptLib* g_pScriptLib = &g_ScriptLib;

// Names must come from new[], as DupText makes them. The list ends up empty, so a second call does
// nothing.
void FreeFileList(CUtlGrowArray<fileList_t>& fileList)
{
    for (fileList_t& file : fileList)
        delete[] file.m_pszFileName;
    fileList.RemoveAll();
}
#endif
