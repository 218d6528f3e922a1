// Finds of CFileSystem: a wildcard in one folder, matched with fnmatch ignoring case. The whole
// list is read at BeginFind (sorted, so the order does not depend on the directory), and the
// handle is an index into the find table with a generation in its upper bits.
#include "corelib/strtools.h"
#include "filesystem.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fnmatch.h>
#include <set>
#include <utility>

namespace trovash {

static constexpr uint16_t kFindGenerationMask = 0x7FFF; // handles stay positive
static constexpr size_t kMaxFinds = 0xFFFF;

// "*.*" means every name, as the callers' platform had it; fnmatch would want a dot.
static std::string FindPattern(const std::string& wildcard)
{
    return wildcard == "*.*" ? std::string("*") : wildcard;
}

// Whether the directory entry is a folder: its type as the directory gives it, else (a link, a
// file system that does not say) what the entry leads to.
static bool IsFolderEntry(const std::string& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    return GetEntryKind(JoinPath(folder, entry.d_name)) == EntryKind::Folder;
}

// The names' byte order (std::string's), as indices. Each name's first 16 bytes are read once as
// numbers, so that most comparisons of a large folder compare those instead of names spread over
// the memory.
static std::vector<uint32_t> ByteOrder(const std::vector<std::string>& names)
{
    struct Key
    {
        uint64_t m_nPrefix[2];
        bool m_bWhole; // the name ends within the prefix
        uint32_t m_nIndex;
    };
    std::vector<Key> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        keys[i].m_bWhole = K_SortPrefix(names[i].c_str(), false, keys[i].m_nPrefix);
        keys[i].m_nIndex = static_cast<uint32_t>(i);
    }
    std::sort(keys.begin(), keys.end(), [&names](const Key& a, const Key& b) {
        if (a.m_nPrefix[0] != b.m_nPrefix[0])
            return a.m_nPrefix[0] < b.m_nPrefix[0];
        if (a.m_nPrefix[1] != b.m_nPrefix[1])
            return a.m_nPrefix[1] < b.m_nPrefix[1];
        return !(a.m_bWhole && b.m_bWhole) && names[a.m_nIndex] < names[b.m_nIndex];
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].m_nIndex;
    return order;
}

// Appends the folder's matches in byte order. pSeen holds the names earlier search paths gave,
// null when there is only the one folder.
static void ListMatches(const std::string& folder, const std::string& pattern,
                        std::set<std::string>* pSeen, std::vector<std::string>* pNames,
                        std::vector<bool>* pIsFolder)
{
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return;
    // "*" matches every name (no flag makes a leading dot special).
    const bool bEveryName = pattern == "*";
    std::vector<std::string> names;
    std::vector<bool> folders;
    while (const dirent* pEntry = readdir(pDir)) {
        if (bEveryName ||
            fnmatch(pattern.c_str(), pEntry->d_name, FNM_CASEFOLD | FNM_NOESCAPE) == 0) {
            names.emplace_back(pEntry->d_name);
            folders.push_back(IsFolderEntry(folder, *pEntry));
        }
    }
    closedir(pDir);
    pNames->reserve(pNames->size() + names.size());
    for (const uint32_t i : ByteOrder(names)) {
        if (pSeen && !pSeen->insert(names[i]).second)
            continue; // an earlier search path already gave this name
        pIsFolder->push_back(folders[i]);
        pNames->push_back(std::move(names[i]));
    }
}

const char* CFileSystem::BeginFind(const char* pszPattern, FileFindHandle_t* pFind)
{
    if (pFind)
        *pFind = FILESYSTEM_INVALID_FIND_HANDLE;
    if (!pszPattern || !pFind)
        return nullptr;
    const std::string full = NormalizeSlashes(pszPattern);
    const size_t slash = full.rfind('/');
    const std::string wildcard =
        FindPattern(slash == std::string::npos ? full : full.substr(slash + 1));
    const std::string folderPart =
        slash == std::string::npos ? "" : CollapseDots(full.substr(0, slash + 1));
    if (wildcard.empty())
        return nullptr;

    FindState state;
    std::set<std::string> seen;
    if (IsAbsolute(full)) {
        std::string folder;
        if (ResolveCase("/", folderPart.substr(1), &folder) == SplitComponents(folderPart).size())
            ListMatches(folder, wildcard, nullptr, &state.m_Names, &state.m_IsFolder);
    } else {
        for (const std::string& base : FoldersOf(nullptr)) {
            std::string folder;
            if (ResolveCase(base, folderPart, &folder) == SplitComponents(folderPart).size())
                ListMatches(folder, wildcard, &seen, &state.m_Names, &state.m_IsFolder);
        }
    }
    if (state.m_Names.empty())
        return nullptr;

    size_t index = 0;
    while (index < m_Finds.size() && m_Finds[index].m_bInUse)
        ++index;
    if (index == m_Finds.size()) {
        if (m_Finds.size() >= kMaxFinds)
            return nullptr;
        m_Finds.emplace_back();
    }
    FindState& slot = m_Finds[index];
    state.m_nGeneration = static_cast<uint16_t>((slot.m_nGeneration + 1) & kFindGenerationMask);
    state.m_bInUse = true;
    state.m_nNext = 1;
    slot = std::move(state);
    *pFind = (static_cast<int>(slot.m_nGeneration) << 16) | static_cast<int>(index);
    return slot.m_Names[0].c_str();
}

CFileSystem::FindState* CFileSystem::LookupFind(FileFindHandle_t hFind)
{
    if (hFind < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(hFind & 0xFFFF);
    const uint16_t generation = static_cast<uint16_t>((hFind >> 16) & kFindGenerationMask);
    if (index >= m_Finds.size() || !m_Finds[index].m_bInUse ||
        m_Finds[index].m_nGeneration != generation)
        return nullptr;
    return &m_Finds[index];
}

const char* CFileSystem::FindNext(FileFindHandle_t hFind)
{
    FindState* pState = LookupFind(hFind);
    if (!pState || pState->m_nNext >= pState->m_Names.size())
        return nullptr;
    return pState->m_Names[pState->m_nNext++].c_str();
}

bool CFileSystem::FindIsFolder(FileFindHandle_t hFind)
{
    // The entry that BeginFind or FindNext gave last.
    FindState* pState = LookupFind(hFind);
    if (!pState || pState->m_nNext == 0 || pState->m_nNext > pState->m_Names.size())
        return false;
    return pState->m_IsFolder[pState->m_nNext - 1];
}

void CFileSystem::EndFind(FileFindHandle_t hFind)
{
    FindState* pState = LookupFind(hFind);
    if (!pState)
        return;
    pState->m_bInUse = false;
    pState->m_Names.clear();
    pState->m_IsFolder.clear();
    pState->m_nNext = 0;
}

} // namespace trovash
