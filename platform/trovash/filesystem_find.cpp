// Finds of CFileSystem: a wildcard in one folder, matched with fnmatch ignoring case. The whole
// list is read at BeginFind (sorted, so the order does not depend on the directory), and the
// handle is an index into the find table with a generation in its upper bits.
#include "corelib/strtools.h"
#include "filesystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// A name read from the folder: its first 16 bytes as numbers (so that most comparisons of a
// large folder compare those instead of names spread over the memory), where it lies in the
// find's text and whether it is a folder.
namespace {
struct ReadName
{
    uint64_t m_nPrefix[2];
    uint32_t m_nOffset;
    bool m_bWhole; // the name ends within the prefix
    bool m_bFolder;
};
} // namespace

// Appends the folder's matches in byte order (std::string's). The names go once into the
// find's text, as they are read; the order is kept as their offsets. pSeen holds the names
// earlier search paths gave, null when there is only the one folder.
static void ListMatches(const std::string& folder, const std::string& pattern,
                        std::set<std::string>* pSeen, std::vector<char>* pNames,
                        std::vector<uint32_t>* pOffsets, std::vector<bool>* pIsFolder)
{
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return;
    // "*" matches every name (no flag makes a leading dot special).
    const bool bEveryName = pattern == "*";
    std::vector<char>& text = *pNames;
    std::vector<ReadName> names;
    while (const dirent* pEntry = readdir(pDir)) {
        if (!bEveryName &&
            fnmatch(pattern.c_str(), pEntry->d_name, FNM_CASEFOLD | FNM_NOESCAPE) != 0)
            continue;
        ReadName name;
        name.m_bWhole = K_SortPrefix(pEntry->d_name, false, name.m_nPrefix);
        name.m_nOffset = static_cast<uint32_t>(text.size());
        name.m_bFolder = IsFolderEntry(folder, *pEntry);
        names.push_back(name);
        const size_t nLength = strlen(pEntry->d_name);
        text.insert(text.end(), pEntry->d_name, pEntry->d_name + nLength + 1);
    }
    closedir(pDir);
    const char* pText = text.data();
    // strcmp orders as unsigned bytes, as std::string does.
    std::sort(names.begin(), names.end(), [pText](const ReadName& a, const ReadName& b) {
        if (a.m_nPrefix[0] != b.m_nPrefix[0])
            return a.m_nPrefix[0] < b.m_nPrefix[0];
        if (a.m_nPrefix[1] != b.m_nPrefix[1])
            return a.m_nPrefix[1] < b.m_nPrefix[1];
        return !(a.m_bWhole && b.m_bWhole) && strcmp(pText + a.m_nOffset, pText + b.m_nOffset) < 0;
    });
    pOffsets->reserve(pOffsets->size() + names.size());
    for (const ReadName& name : names) {
        if (pSeen && !pSeen->insert(pText + name.m_nOffset).second)
            continue; // an earlier search path already gave this name
        pIsFolder->push_back(name.m_bFolder);
        pOffsets->push_back(name.m_nOffset);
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
            ListMatches(folder, wildcard, nullptr, &state.m_Text, &state.m_Offsets,
                        &state.m_IsFolder);
    } else {
        for (const std::string& base : FoldersOf(nullptr)) {
            std::string folder;
            if (ResolveCase(base, folderPart, &folder) == SplitComponents(folderPart).size())
                ListMatches(folder, wildcard, &seen, &state.m_Text, &state.m_Offsets,
                            &state.m_IsFolder);
        }
    }
    if (state.m_Offsets.empty())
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
    return slot.m_Text.data() + slot.m_Offsets[0];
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
    if (!pState || pState->m_nNext >= pState->m_Offsets.size())
        return nullptr;
    return pState->m_Text.data() + pState->m_Offsets[pState->m_nNext++];
}

bool CFileSystem::FindIsFolder(FileFindHandle_t hFind)
{
    // The entry that BeginFind or FindNext gave last.
    FindState* pState = LookupFind(hFind);
    if (!pState || pState->m_nNext == 0 || pState->m_nNext > pState->m_Offsets.size())
        return false;
    return pState->m_IsFolder[pState->m_nNext - 1];
}

void CFileSystem::EndFind(FileFindHandle_t hFind)
{
    FindState* pState = LookupFind(hFind);
    if (!pState)
        return;
    pState->m_bInUse = false;
    pState->m_Text.clear();
    pState->m_Offsets.clear();
    pState->m_IsFolder.clear();
    pState->m_nNext = 0;
}

} // namespace trovash
