/*
 * Resolves names to paths on disk through an ordered list of search paths, each a folder with a
 * path ID, and builds folder creation, file descriptions and module loading on top of that.
 * AddSearchPath stores folders in absolute form; FoldersOf picks those of an ID, FindExisting
 * tries them in order for something that exists, and WriteTarget takes the first one for a file
 * that need not exist yet. ResolveCase matches names to the disk's own spelling. A single static
 * instance is handed out through CreateInterface.
 */
#include "filesystem.h"

#include "kelm0/dbg.h"
#include "kelm0/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovash {

static constexpr const char* kExecutablePathID = "EXECUTABLE_PATH";
static constexpr const char* kDefaultWritePathID = "DEFAULT_WRITE_PATH";
static constexpr const char* kLocalPathID = "LOCAL";

// An executable /g/bin/app gives /g/bin, and /g/app gives /g/bin as well. Whether that folder
// exists is not checked; an empty string means the executable's path could not be had.
std::string GetExecutableBinFolder()
{
    char exe[PATH_MAX];
    if (!Plat_GetModuleFilename(exe, sizeof(exe)) || exe[0] == '\0')
        return std::string();
    const std::string folder = FolderOf(NormalizeSlashes(exe));
    if (EqualNoCase(FileNameOf(folder).c_str(), "bin"))
        return folder;
    return JoinPath(folder, "bin");
}

CFileSystem::~CFileSystem()
{
    m_AsyncWriter.Stop();
}

bool CFileSystem::Connect(InterfaceFactoryFn)
{
    return true;
}

void CFileSystem::Disconnect() {}

void* CFileSystem::GetInterface(const char* pszInterfaceName)
{
    // The cast comes before the conversion to void*, so that the caller, who casts back to
    // IKFileSystem, gets a pointer to that base.
    if (pszInterfaceName && strcmp(pszInterfaceName, KFILESYSTEM_INTERFACE_VERSION) == 0)
        return static_cast<IKFileSystem*>(this);
    return nullptr;
}

int CFileSystem::Init()
{
    return INIT_OK;
}

void CFileSystem::Shutdown()
{
    // Queued writes are finished before this returns. The destructor's second Stop then finds no
    // worker to join unless a later Submit started one.
    m_AsyncWriter.Stop();
    m_Finds.clear();
}

const AppSystemDependency* CFileSystem::GetDependencyList()
{
    return nullptr;
}

// The first EXECUTABLE_PATH entry in the list wins over the folder derived from the executable, so
// relative folders added before and after that entry may resolve differently.
std::string CFileSystem::BaseFolderForRelative() const
{
    for (const SearchPath& path : m_SearchPaths) {
        if (EqualNoCase(path.m_PathID.c_str(), kExecutablePathID))
            return path.m_Folder;
    }
    return GetExecutableBinFolder();
}

void CFileSystem::AddSearchPath(const char* pszFolder, const char* pszPathID,
                                SearchPathAdd_t addType)
{
    if (!pszFolder || !pszPathID || pszPathID[0] == '\0')
        return;
    std::string folder = NormalizeSlashes(pszFolder);
    if (!IsAbsolute(folder)) {
        const std::string base = BaseFolderForRelative();
        if (base.empty()) {
            Warning("AddSearchPath: no bin folder to resolve \"%s\" against.\n", pszFolder);
            return;
        }
        folder = JoinPath(base, folder);
    }
    // Collapsed before the comparison below, which is by exact text: two spellings of one folder
    // would otherwise count as two entries.
    folder = CollapseDots(folder);
    // An existing, differently cased spelling of the folder is taken as it is on disk.
    std::string onDisk;
    if (GetEntryKind(folder) == EntryKind::Missing &&
        ResolveCase("/", folder.substr(1), &onDisk) == SplitComponents(folder).size())
        folder = onDisk;

    // Adding a folder again under the same ID moves it instead of doubling it: with A, B in the
    // list, adding B to the head gives B, A. The same folder under another ID stays.
    for (size_t i = 0; i < m_SearchPaths.size(); ++i) {
        if (m_SearchPaths[i].m_Folder == folder &&
            EqualNoCase(m_SearchPaths[i].m_PathID.c_str(), pszPathID)) {
            m_SearchPaths.erase(m_SearchPaths.begin() + static_cast<long>(i));
            break;
        }
    }
    SearchPath entry{folder, pszPathID};
    if (addType == PATH_ADD_TO_HEAD)
        m_SearchPaths.insert(m_SearchPaths.begin(), std::move(entry));
    else
        m_SearchPaths.push_back(std::move(entry));
}

bool CFileSystem::RemoveSearchPaths(const char* pszPathID)
{
    if (!pszPathID)
        return false;
    const size_t nBefore = m_SearchPaths.size();
    // Runs from the back, so an erase shifts only entries that were already looked at.
    for (size_t i = m_SearchPaths.size(); i-- > 0;) {
        if (EqualNoCase(m_SearchPaths[i].m_PathID.c_str(), pszPathID))
            m_SearchPaths.erase(m_SearchPaths.begin() + static_cast<long>(i));
    }
    return m_SearchPaths.size() != nBefore;
}

// Keeps the order of the list, which is the search order; a null ID takes every entry, so a folder
// can appear twice.
std::vector<std::string> CFileSystem::FoldersOf(const char* pszPathID) const
{
    std::vector<std::string> folders;
    for (const SearchPath& path : m_SearchPaths) {
        if (!pszPathID || EqualNoCase(path.m_PathID.c_str(), pszPathID))
            folders.push_back(path.m_Folder);
    }
    // With no folder of its own, the default write path is that of LOCAL. The recursion ends
    // there, since LOCAL does not match this test.
    if (folders.empty() && pszPathID && EqualNoCase(pszPathID, kDefaultWritePathID))
        return FoldersOf(kLocalPathID);
    return folders;
}

// Folders /g/bin and /g/data give "/g/bin/;/g/data/" and the result 16. The result is the length
// of the whole list without the terminator, whatever the buffer's size.
int CFileSystem::GetSearchPath(const char* pszPathID, char* pszBuffer, int nBufferSize)
{
    std::string list;
    for (const std::string& folder : FoldersOf(pszPathID)) {
        if (!list.empty())
            list += ';';
        list += folder;
        if (folder.back() != '/')
            list += '/';
    }
    CopyOut(list, pszBuffer, nBufferSize);
    return static_cast<int>(list.size());
}

static bool IsWanted(EntryKind kind, CFileSystem::Want want)
{
    switch (want) {
        case CFileSystem::Want::File:
            return kind == EntryKind::File;
        case CFileSystem::Want::Folder:
            return kind == EntryKind::Folder;
        case CFileSystem::Want::Any:
            return kind != EntryKind::Missing;
    }
    return false;
}

// An absolute name is looked up from the root and its path ID ignored; any other name is tried in
// each folder of the ID, and the first match of the wanted kind wins. *pPath is written only on
// success.
bool CFileSystem::FindExisting(const char* pszName, const char* pszPathID, Want want,
                               std::string* pPath) const
{
    if (!pszName)
        return false;
    const std::string name = CollapseDots(NormalizeSlashes(pszName));
    if (IsAbsolute(name)) {
        std::string resolved;
        std::optional<EntryKind> kind;
        ResolveCase("/", name.substr(1), &resolved, &kind);
        // The disk is asked for the kind only when ResolveCase did not already supply it.
        if (!IsWanted(kind ? *kind : GetEntryKind(resolved), want))
            return false;
        *pPath = resolved;
        return true;
    }
    const std::vector<std::string> folders = FoldersOf(pszPathID);
    const size_t nParts = SplitComponents(name).size();
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        // A folder that is on the list under more than one path ID answers the same each time.
        if (std::find(folders.begin(), it, *it) != it)
            continue;
        std::string resolved;
        std::optional<EntryKind> kind;
        // The count is of the name's parts found on disk, so a/b/c with only a and b present gives
        // 2 of 3 and the next folder is tried.
        if (ResolveCase(*it, name, &resolved, &kind) == nParts &&
            IsWanted(kind ? *kind : GetEntryKind(resolved), want)) {
            *pPath = resolved;
            return true;
        }
    }
    return false;
}

// Only the first folder of the ID counts here, and ResolveCase's count is ignored because the file
// need not exist: this settles where a write goes, not whether it can succeed.
bool CFileSystem::WriteTarget(const char* pszName, const char* pszPathID, std::string* pPath) const
{
    if (!pszName || pszName[0] == '\0')
        return false;
    std::string name = NormalizeSlashes(pszName);
    // Tested before CollapseDots rewrites the name.
    if (name.back() == '/')
        return false; // a folder, not a file
    name = CollapseDots(name);
    if (name.empty())
        return false;
    if (IsAbsolute(name)) {
        ResolveCase("/", name.substr(1), pPath);
        return true;
    }
    const std::vector<std::string> folders = FoldersOf(pszPathID ? pszPathID : kDefaultWritePathID);
    if (folders.empty())
        return false;
    ResolveCase(folders.front(), name, pPath);
    return true;
}

// Something that exists in any folder of the ID comes first; failing that, the answer is the path
// where a write would go. With a null ID the search covers the whole list, but the write path is
// the default one.
const char* CFileSystem::ResolveFullPath(const char* pszName, const char* pszPathID,
                                         char* pszBuffer, int nBufferSize, int, int* pPathType)
{
    if (pPathType)
        *pPathType = 0;
    std::string path;
    if (!FindExisting(pszName, pszPathID, Want::Any, &path) &&
        !WriteTarget(pszName, pszPathID, &path)) {
        CopyOut("", pszBuffer, nBufferSize);
        return nullptr;
    }
    return CopyOut(path, pszBuffer, nBufferSize) ? pszBuffer : nullptr;
}

const char* CFileSystem::FindLocalPath(const char* pszName, char* pszBuffer, int nBufferSize)
{
    std::string path;
    if (!FindExisting(pszName, nullptr, Want::Any, &path)) {
        CopyOut("", pszBuffer, nBufferSize);
        return nullptr;
    }
    return CopyOut(path, pszBuffer, nBufferSize) ? pszBuffer : nullptr;
}

// Creates the missing folders of a path under the first folder of the ID, or from the root for an
// absolute path. Folders made before a failure stay.
bool CFileSystem::CreateFolderPath(const char* pszPath, const char* pszPathID)
{
    if (!pszPath || pszPath[0] == '\0')
        return false;
    const std::string name = CollapseDots(NormalizeSlashes(pszPath));
    std::string base = "/";
    std::string relative = IsAbsolute(name) ? name.substr(1) : name;
    if (!IsAbsolute(name)) {
        const std::vector<std::string> folders =
            FoldersOf(pszPathID ? pszPathID : kDefaultWritePathID);
        if (folders.empty())
            return false;
        base = folders.front();
        relative = name;
    }
    std::string resolved;
    const size_t nExisting = ResolveCase(base, relative, &resolved);
    const std::vector<std::string> parts = SplitComponents(relative);
    // Walk the resolved path again, creating every missing folder in turn.
    const std::vector<std::string> resolvedParts = SplitComponents(resolved);
    std::string current = IsAbsolute(resolved) ? "/" : "";
    // The parts not found are the last ones of the resolved path. For a/b/c under /g with only a
    // present, that is 4 - (3 - 1) = 2, so b and c at indices 2 and 3 are created.
    const size_t nFirstNew = resolvedParts.size() - (parts.size() - nExisting);
    for (size_t i = 0; i < resolvedParts.size(); ++i) {
        current = JoinPath(current, resolvedParts[i]);
        // EEXIST is accepted because the folder may have appeared since ResolveCase looked; if it
        // is not a folder, a later mkdir or the final check fails.
        if (i >= nFirstNew && mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return GetEntryKind(resolved) == EntryKind::Folder;
}

bool CFileSystem::IsFolder(const char* pszPath, const char* pszPathID)
{
    std::string path;
    return FindExisting(pszPath, pszPathID, Want::Folder, &path);
}

bool CFileSystem::GetCurrentFolder(char* pszBuffer, int nBufferSize)
{
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof(folder))) {
        CopyOut("", pszBuffer, nBufferSize);
        return false;
    }
    return CopyOut(folder, pszBuffer, nBufferSize);
}

// Writes the value's decimal digits, at least nDigits of them (zeros in front); returns the end.
static char* WriteDigits(char* pszOut, int64_t nValue, int nDigits)
{
    // Room for the 19 digits of the largest int64_t. The value must not be negative, as the
    // remainder would then not give a digit.
    char szDigits[24];
    int nCount = 0;
    do {
        szDigits[nCount++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue > 0 || nCount < nDigits);
    // The digits were collected from the last to the first, so they are copied out backwards: 7
    // with two digits is stored as 7, 0 and written as 07. No terminator is added.
    while (nCount > 0)
        *pszOut++ = szDigits[--nCount];
    return pszOut;
}

void CFileSystem::FormatFileTime(char* pszBuffer, int nBufferSize, int64_t nTime)
{
    if (!pszBuffer || nBufferSize <= 0)
        return;
    // Set first, so that a time before 1970 or one that cannot be converted leaves an empty text.
    pszBuffer[0] = '\0';
    const time_t when = static_cast<time_t>(nTime);
    struct tm local;
    if (nTime < 0 || !localtime_r(&when, &local))
        return;
    // strftime's "%Y-%m-%d %H:%M" written by hand: those fields are plain digits in every locale,
    // and a folder's listing formats one time per file. A year past 9999 takes more digits; the
    // year is a 32-bit int, as strftime reads it (the last time that has a year wraps to minus).
    char szText[40];
    char* p = szText;
    int64_t nYear = static_cast<int32_t>(static_cast<uint32_t>(local.tm_year) + 1900u);
    if (nYear < 0) {
        *p++ = '-';
        // The year is held in 64 bits, so even the lowest 32-bit value can be negated.
        nYear = -nYear;
    }
    p = WriteDigits(p, nYear, 4);
    *p++ = '-';
    // tm_mon counts from 0 for January.
    p = WriteDigits(p, local.tm_mon + 1, 2);
    *p++ = '-';
    p = WriteDigits(p, local.tm_mday, 2);
    *p++ = ' ';
    p = WriteDigits(p, local.tm_hour, 2);
    *p++ = ':';
    p = WriteDigits(p, local.tm_min, 2);
    *p = '\0';
    // As strftime: a text that does not fit leaves the buffer empty.
    if (p - szText < nBufferSize)
        memcpy(pszBuffer, szText, static_cast<size_t>(p - szText) + 1);
}

void CFileSystem::GetFileTypeText(const char* pszPath, char* pszBuffer, int nBufferSize)
{
    if (!pszBuffer || nBufferSize <= 0)
        return;
    std::string type = "File";
    std::string path;
    if (pszPath && FindExisting(pszPath, nullptr, Want::Folder, &path))
        type = "File Folder";
    else if (pszPath) {
        const std::string name = FileNameOf(NormalizeSlashes(pszPath));
        const size_t dot = name.rfind('.');
        // A leading or trailing dot makes no extension: ".profile" and "name." stay "File", while
        // "a.tar.gz" becomes "GZ File".
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
            std::string ext = name.substr(dot + 1);
            // Only a to z are changed, independent of the locale; other bytes stay as they are.
            for (char& c : ext)
                c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            type = ext + " File";
        }
    }
    snprintf(pszBuffer, static_cast<size_t>(nBufferSize), "%s", type.c_str());
}

// ".dll" at the end (any case) becomes ".so"; a name without extension gets ".so".
static std::string ModuleFileName(const std::string& name)
{
    const std::string file = FileNameOf(name);
    // Searched in the file name alone, so a dot in a folder's name is not taken for an extension.
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return name + ".so";
    if (EqualNoCase(file.c_str() + dot, ".dll"))
        return name.substr(0, name.size() - 4) + ".so";
    return name;
}

// Takes a bare file name, or an absolute path whose folder is one of the EXECUTABLE_PATH entries.
// Without such an entry nothing loads, as the folder derived from the executable is not used here.
ModuleHandle_t CFileSystem::LoadModuleFile(const char* pszName, const char* pszPathID, bool)
{
    (void)pszPathID; // modules come from the bin folder only, whatever the caller names
    if (!pszName || pszName[0] == '\0')
        return nullptr;
    std::string name = ModuleFileName(NormalizeSlashes(pszName));
    const std::vector<std::string> folders = FoldersOf(kExecutablePathID);
    if (IsAbsolute(name)) {
        const std::string folder = CollapseDots(FolderOf(name));
        bool bInBin = false;
        for (const std::string& binFolder : folders)
            bInBin = bInBin || binFolder == folder;
        if (!bInBin) {
            DevWarning("LoadModuleFile: %s is not in the bin folder.\n", pszName);
            return nullptr;
        }
        // From here an absolute path is treated like a bare name: the folders are tried in list
        // order, so a file of that name in an earlier one is loaded first.
        name = FileNameOf(name);
    } else if (name.find('/') != std::string::npos) {
        DevWarning("LoadModuleFile: %s is not in the bin folder.\n", pszName);
        return nullptr;
    }
    for (const std::string& folder : folders) {
        std::string path;
        // The name is a single part, so a count of 1 means that it was found.
        if (ResolveCase(folder, name, &path) != 1 || GetEntryKind(path) != EntryKind::File)
            continue;
        // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
        // RTLD_LOCAL keeps the module's symbols out of the lookups of modules loaded later.
        void* pModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (pModule)
            return static_cast<ModuleHandle_t>(pModule);
        // Read once into a variable, because dlerror clears the message it returns. The loop then
        // goes on to the next folder.
        const char* pszError = dlerror();
        DevWarning("LoadModuleFile: %s\n", pszError ? pszError : path.c_str());
    }
    return nullptr;
}

} // namespace trovash

// Destroyed when the process exits or this library is unloaded, which waits for the writes still
// queued.
static trovash::CFileSystem s_FileSystem;

// The return code is optional; an unknown or null name gives a null pointer and IFACE_FAILED.
KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)
{
    void* pInterface = s_FileSystem.GetInterface(pszName);
    if (pReturnCode)
        *pReturnCode = pInterface ? IFACE_OK : IFACE_FAILED;
    return pInterface;
}
