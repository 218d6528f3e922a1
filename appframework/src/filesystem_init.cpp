/*
 * Derives the start-up folders from the path of the running executable. Its bin folder is worked
 * out again on each request and feeds three things: the path of the file system module, the
 * EXECUTABLE_PATH search path, and the walk up to the Plovik install folder, which is then added
 * to PATH. Failures to find a folder go through FileSystem_ReportError, which uses the error mode
 * and error text kept here, unless the caller of SetPlovikInstallPath asked for warnings alone.
 */
#include "appframework/filesystem_init.h"

#include "appframework/SavedEnvironmentVariable.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "kelm0/platform.h"
#include "trovash/ifilesystem.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Starts as 1, so a reported error goes on to Error until another mode is set.
int s_nErrorMode = 1;
char s_szLastError[256];

constexpr const char* kExecutablePathID = "EXECUTABLE_PATH";
constexpr const char* kExecutableDirFailed = "FileSystem_GetExecutableDir failed.";

// Copies the text whole or ends the process: a start-up path is never used cut.
void CopyWhole(const std::string& strText, char* pszBuffer, int nBufferSize)
{
    // The terminating null needs a byte too, so a buffer of 10 bytes takes at most 9 characters.
    if (static_cast<int>(strText.size()) >= nBufferSize)
        Error("The path %s is longer than the %d bytes a start-up path may have.\n",
              strText.c_str(), nBufferSize - 1);
    memcpy(pszBuffer, strText.c_str(), strText.size() + 1);
}

std::string WithoutTrailingSlashes(std::string strPath)
{
    // The size test keeps the root folder "/" whole, while "/opt/x//" becomes "/opt/x".
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    return strPath;
}
} // namespace

bool FileSystem_BinFolderOfExecutable(const char* pszExecutable, char* pszBuffer, int nBufferSize)
{
    if (!pszBuffer || nBufferSize <= 0)
        return false;
    pszBuffer[0] = '\0';
    if (!pszExecutable || !pszExecutable[0])
        return false;
    std::string strFolder = pszExecutable;
    for (char& c : strFolder) {
        if (c == '\\')
            c = '/';
    }
    const size_t nSlash = strFolder.rfind('/');
    strFolder = nSlash == std::string::npos ? std::string() : strFolder.substr(0, nSlash);
    const size_t nLast = strFolder.rfind('/');
    const std::string strLast =
        nLast == std::string::npos ? strFolder : strFolder.substr(nLast + 1);
    // "/opt/x/app" has the folder "/opt/x" and gives "/opt/x/bin"; "/opt/x/bin/app" is already in
    // a bin folder and gives "/opt/x/bin". Case is ignored, so "Bin" is kept as it is spelled.
    if (K_CompareNoCase(strLast.c_str(), "bin") != 0)
        strFolder += "/bin";
    CopyWhole(strFolder, pszBuffer, nBufferSize);
    return true;
}

bool FileSystem_GetExecutableDir(char* pszBuffer, int nBufferSize)
{
    if (pszBuffer && nBufferSize > 0)
        pszBuffer[0] = '\0';
    char szExecutable[PATH_MAX];
    if (!Plat_GetModuleFilename(szExecutable, sizeof(szExecutable)))
        return false;
    return FileSystem_BinFolderOfExecutable(szExecutable, pszBuffer, nBufferSize);
}

int FileSystem_GetModulePath(char* pszBuffer, int nBufferSize, bool* pbFlag)
{
    if (pbFlag)
        *pbFlag = false;
    char szBin[kFileSystemMaxPath];
    if (!FileSystem_GetExecutableDir(szBin, sizeof(szBin)))
        return FileSystem_ReportError(false, FS_EXECUTABLE_DIR_MISSING, "%s", kExecutableDirFailed);
    CopyWhole(std::string(szBin) + "/trovash.dll", pszBuffer, nBufferSize);
    return FS_OK;
}

int FileSystem_AddExecutablePath(IKFileSystem* pFileSystem)
{
    // Earlier paths under this ID are removed first, so that repeated calls do not pile up
    // entries.
    pFileSystem->RemoveSearchPaths(kExecutablePathID);
    char szBin[kFileSystemMaxPath];
    if (!FileSystem_GetExecutableDir(szBin, sizeof(szBin)))
        return FileSystem_ReportError(false, FS_EXECUTABLE_DIR_MISSING, "%s", kExecutableDirFailed);
    pFileSystem->AddSearchPath(szBin, kExecutablePathID, PATH_ADD_TO_HEAD);
    return FS_OK;
}

int FileSystem_SetupPlovikEnvironment()
{
    // Destroyed in reverse order, each putting its variable back; PATH keeps the new list.
    CSavedEnvironmentVariable savedVariables[4] = {
        CSavedEnvironmentVariable("PlovikAppId"),
        CSavedEnvironmentVariable("PlovikUserPassphrase"),
        CSavedEnvironmentVariable("PlovikAppUser"),
        CSavedEnvironmentVariable("PATH"),
    };
    char szInstallFolder[kFileSystemMaxPath];
    const int nResult =
        SetPlovikInstallPath(szInstallFolder, sizeof(szInstallFolder), savedVariables, true);
    savedVariables[3].SetRestore(false);
    return nResult;
}

// Tries the start folder and then each parent, so "/opt/x/bin" leads to "/opt/x/bin", "/opt/x",
// "/opt" and "/". The first folder with the client library but without the app config wins; one
// that has both is passed over. An empty or null start gives false, and the buffer is then left
// untouched.
bool FileSystem_FindPlovikInstallFolder(const char* pszStartFolder, char* pszBuffer,
                                        int nBufferSize)
{
    std::string strFolder = WithoutTrailingSlashes(pszStartFolder ? pszStartFolder : "");
    while (!strFolder.empty()) {
        if (FileSystem_FolderHasFile(strFolder.c_str(), kPlovikClientLibrary) &&
            !FileSystem_FolderHasFile(strFolder.c_str(), kPlovikAppConfig)) {
            CopyWhole(strFolder, pszBuffer, nBufferSize);
            return true;
        }
        if (strFolder == "/")
            break;
        const size_t nSlash = strFolder.rfind('/');
        if (nSlash == std::string::npos)
            break;
        // A slash at index 0 means the parent is the root. Cutting there would leave an empty text
        // and end the loop before "/" is tried.
        strFolder = nSlash == 0 ? std::string("/") : strFolder.substr(0, nSlash);
    }
    return false;
}

std::string FileSystem_AppendPathListFolder(const char* pszList, const char* pszFolder)
{
    // An empty entry would put the current folder on the path, so an empty list gets the
    // folder alone.
    const std::string strList = pszList ? pszList : "";
    if (strList.empty())
        return pszFolder;
    // The folder goes last, so those already listed are still searched first.
    return strList + ":" + pszFolder;
}

int SetPlovikInstallPath(char* pszBuffer, int nBufferSize,
                         CSavedEnvironmentVariable* pSavedVariables, bool bWarnOnly)
{
    char szBin[kFileSystemMaxPath];
    if (!FileSystem_GetExecutableDir(szBin, sizeof(szBin))) {
        if (bWarnOnly) {
            Warning("SetPlovikInstallPath: FileSystem_GetExecutableDir failed.\n");
            return FS_EXECUTABLE_DIR_MISSING;
        }
        return FileSystem_ReportError(false, FS_EXECUTABLE_DIR_MISSING, "%s", kExecutableDirFailed);
    }
    if (!FileSystem_FindPlovikInstallFolder(szBin, pszBuffer, nBufferSize)) {
        if (bWarnOnly) {
            Warning("Can't find %s relative to executable path: %s.\n", kPlovikClientLibrary,
                    szBin);
            return FS_PLOVIK_NOT_FOUND;
        }
        return FileSystem_ReportError(false, FS_PLOVIK_NOT_FOUND,
                                      "Can't find %s relative to executable path: %s.",
                                      kPlovikClientLibrary, szBin);
    }
    // The caller's array needs at least four entries, with the path list variable at index 3.
    const char* pszPathName = pSavedVariables[3].GetName();
    const char* pszList = getenv(pszPathName);
    // Adding the folder when it is absent keeps PATH from growing on repeated calls.
    if (!FileSystem_PathListHasFolder(pszList, pszBuffer))
        setenv(pszPathName, FileSystem_AppendPathListFolder(pszList, pszBuffer).c_str(), 1);
    return FS_OK;
}

void FileSystem_SetErrorMode(int nMode)
{
    s_nErrorMode = nMode;
}

int FileSystem_ReportError(bool /*bLaunch*/, int nCode, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // A message longer than 255 characters is cut, unlike a start-up path.
    vsnprintf(s_szLastError, sizeof(s_szLastError), pszFormat, args);
    va_end(args);
    Warning("%s\n", s_szLastError);
    // Modes 0 and 1 both go on to Error; in other modes the caller gets the code after the
    // warning.
    if (s_nErrorMode == 0 || s_nErrorMode == 1)
        Error("%s\n", s_szLastError);
    return nCode;
}

bool FileSystem_FolderHasFile(const char* pszFolder, const char* pszFileName)
{
    if (!pszFolder || !pszFileName)
        return false;
    std::string strPath = pszFolder;
    // No slash is put after an empty folder, which would turn a name relative to the current
    // folder into one under the root.
    if (!strPath.empty() && strPath.back() != '/')
        strPath += '/';
    strPath += pszFileName;
    for (char& c : strPath) {
        if (c == '\\')
            c = '/';
    }
    // F_OK asks for existence alone, so a folder of that name counts too.
    return access(strPath.c_str(), F_OK) == 0;
}

bool FileSystem_PathListHasFolder(const char* pszList, const char* pszFolder)
{
    if (!pszList || !pszFolder)
        return false;
    const std::string strFolder = WithoutTrailingSlashes(pszFolder);
    // Without this an empty folder would match an empty entry, such as the middle one of "/a::/b".
    if (strFolder.empty())
        return false;
    // Whole entries only: "/opt/x/bin" is not found inside "/srv/opt/x/bin". Paths compare
    // exactly, as the loader looks them up.
    const char* pszEntry = pszList;
    // With the list "/usr/bin:/opt/x/" and the folder "/opt/x", the first entry is 8 characters
    // long and differs; the second has no colon after it, loses its trailing slash and matches.
    for (;;) {
        const char* pszEnd = strchr(pszEntry, ':');
        const size_t nLength = pszEnd ? static_cast<size_t>(pszEnd - pszEntry) : strlen(pszEntry);
        if (WithoutTrailingSlashes(std::string(pszEntry, nLength)) == strFolder)
            return true;
        if (!pszEnd)
            return false;
        pszEntry = pszEnd + 1;
    }
}
