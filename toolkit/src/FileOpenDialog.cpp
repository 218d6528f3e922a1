#include "toolkit/FileOpenDialog.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Button.h"
#include "toolkit/ComboBox.h"
#include "toolkit/FileNameComboBox.h"
#include "toolkit/ImageList.h"
#include "toolkit/InputDialog.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"
#include "toolkit/MessageBox.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace tesk {

namespace {

// The list's sort column, kept from one dialog to the next.
int s_nSortColumn = 0;

constexpr int kLookInTextBytes = 780;
constexpr int kFileNameBytes = 260;
constexpr int kMaxHistory = 9;
constexpr int kLastFolderSuffix = 998;

// Pin corners and resize directions of the layout.
enum { TL = 0, TR = 1, BL = 2, BR = 3 };
enum { RESIZE_X = 1, RESIZE_XY = 3 };
// The labels' left edge, and the least x of the boxes to their right: the look-in box, and the
// file-name and file-type boxes; a label ends this far before its box.
constexpr int kLabelX = 10;
constexpr int kLookInBoxX = 67;
constexpr int kNameBoxX = 84;
constexpr int kLabelGap = 2;

// Rows of the list: the item's key and its image indices in the dialog's image list.
constexpr int kImageFile = 1;
constexpr int kImageFolder = 2;
constexpr int kImageFolderSelected = 3;

struct ColumnRow
{
    const char* pszName;
    const char* pszHeader;
    int nWidth;
    int nFlags;
    SortFunc pfnSort;
    int nAlignment;
};

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool EndsWithSeparator(const char* pszText)
{
    const size_t nLength = strlen(pszText);
    return nLength > 0 && IsSeparator(pszText[nLength - 1]);
}

bool IsPatternBreak(char c)
{
    return c == ',' || c == ';' || static_cast<unsigned char>(c) <= ' ';
}

// The patterns of a filter text; empty ones are left out.
std::vector<std::string> SplitPatterns(const char* pszFilter)
{
    std::vector<std::string> patterns;
    std::string current;
    for (const char* p = pszFilter;; ++p) {
        if (*p == '\0' || IsPatternBreak(*p)) {
            if (!current.empty())
                patterns.push_back(current);
            current.clear();
            if (*p == '\0')
                break;
        } else {
            current += *p;
        }
    }
    return patterns;
}

// A file's size, attributes and time (one stat), read when something first needs them: the
// listing reads names alone, and a folder of many thousand files shows a page of them. A
// file that cannot be read then counts as an unwritable file of 0 bytes and no time.
class LaterFacts
{
  public:
    explicit LaterFacts(CUtlGrowArray<FileOpenDialogEntry>& entries) : m_Entries(entries) {}

    // A new listing of the folder (ends in '/'): its files' facts are not read yet.
    void Reset(const char* pszFolder)
    {
        m_Folder = pszFolder;
        m_Unread.clear();
        m_nUnread = 0;
    }
    // Entries are added in order: a file's facts wait, a folder has none to read.
    void AddEntry(bool bIsFolder)
    {
        m_Unread.push_back(!bIsFolder);
        m_nUnread += bIsFolder ? 0 : 1;
    }

    void Read(int nEntry)
    {
        if (nEntry >= 0 && static_cast<size_t>(nEntry) < m_Unread.size() && m_Unread[nEntry])
            ReadOne(nEntry, -1);
    }

    // Every file's at once (a sort by size, time or attributes), relative to the open folder.
    void ReadAll()
    {
        if (m_nUnread == 0)
            return;
        const int nFolder = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (size_t i = 0; i < m_Unread.size(); ++i)
            if (m_Unread[i])
                ReadOne(static_cast<int>(i), nFolder);
        if (nFolder >= 0)
            close(nFolder);
    }

  private:
    // nFolder: the folder opened, -1 to name the file by its path.
    void ReadOne(int nEntry, int nFolder)
    {
        m_Unread[nEntry] = false;
        --m_nUnread;
        FileOpenDialogEntry& entry = m_Entries[nEntry];
        struct stat info = {};
        const bool bFound =
            (nFolder >= 0 ? fstatat(nFolder, entry.m_pszFileName, &info, 0)
                          : stat((m_Folder + entry.m_pszFileName).c_str(), &info)) == 0;
        entry.m_nSize = bFound ? static_cast<int64_t>(info.st_size) : 0;
        if (!bFound || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            K_CopyString(entry.m_szAttributes, "R", sizeof(entry.m_szAttributes));
        entry.m_nModified = bFound ? static_cast<int64_t>(info.st_mtime) : -1;
    }

    CUtlGrowArray<FileOpenDialogEntry>& m_Entries;
    std::string m_Folder;
    std::vector<bool> m_Unread; // by entry
    size_t m_nUnread = 0;
};

// The sort functions compare the dialog's own entries: each row's user data is the index of
// its entry, and the list is found among the live dialogs' lists. They run for every comparison
// of every column of a 20,000-row list, so they read fields, not the rows' keys.
struct ListedEntries
{
    const ListPanel* m_pList;
    const CUtlGrowArray<FileOpenDialogEntry>* m_pEntries;
    LaterFacts* m_pFacts;
};
std::vector<ListedEntries>& LiveLists()
{
    static std::vector<ListedEntries> s_Lists;
    return s_Lists;
}

// The entries of the live dialog whose list this is, or null; bFacts: with every file's facts
// read.
const CUtlGrowArray<FileOpenDialogEntry>* EntriesOf(const ListPanel* pList, bool bFacts)
{
    for (const ListedEntries& listed : LiveLists()) {
        if (listed.m_pList != pList)
            continue;
        if (bFacts)
            listed.m_pFacts->ReadAll();
        return listed.m_pEntries;
    }
    return nullptr;
}

// Folders before files; 0 when both are of one kind.
int CompareKinds(const FileOpenDialogEntry& a, const FileOpenDialogEntry& b)
{
    if (a.m_bIsFolder == b.m_bIsFolder)
        return 0;
    return a.m_bIsFolder ? -1 : 1;
}

// The order of names (CompareNameKeys) through the ranks the entries got when they were read.
int CompareNames(const FileOpenDialogEntry& a, const FileOpenDialogEntry& b)
{
    return a.m_nNameRank < b.m_nNameRank ? -1 : a.m_nNameRank > b.m_nNameRank ? 1 : 0;
}

// Runs compare on the two rows' entries; rows that are not entries compare equal. bFacts: the
// comparison reads the files' facts (size, attributes, time).
template <typename CompareFn>
int CompareEntries(ListPanel* pList, const ListPanelItem* pA, const ListPanelItem* pB,
                   CompareFn&& compare, bool bFacts = false)
{
    const CUtlGrowArray<FileOpenDialogEntry>* pEntries =
        pA && pB ? EntriesOf(pList, bFacts) : nullptr;
    if (!pEntries || !pEntries->IsValidIndex(pA->m_nUserData) ||
        !pEntries->IsValidIndex(pB->m_nUserData))
        return 0;
    return compare((*pEntries)[pA->m_nUserData], (*pEntries)[pB->m_nUserData]);
}

int SortByName(ListPanel* pList, const ListPanelItem* pA, const ListPanelItem* pB)
{
    return CompareEntries(pList, pA, pB, [](const auto& a, const auto& b) {
        if (const int nKind = CompareKinds(a, b))
            return nKind;
        return CompareNames(a, b);
    });
}

int SortBySize(ListPanel* pList, const ListPanelItem* pA, const ListPanelItem* pB)
{
    return CompareEntries(
        pList, pA, pB,
        [](const auto& a, const auto& b) {
            if (const int nKind = CompareKinds(a, b))
                return nKind;
            if (a.m_nSize != b.m_nSize)
                return a.m_nSize < b.m_nSize ? -1 : 1;
            return CompareNames(a, b);
        },
        true);
}

int SortByTime(ListPanel* pList, const ListPanelItem* pA, const ListPanelItem* pB)
{
    return CompareEntries(
        pList, pA, pB,
        [](const auto& a, const auto& b) {
            // Files first, newest first; a time that is not known counts as 0.
            if (const int nKind = CompareKinds(a, b))
                return -nKind;
            const int64_t nA = std::max<int64_t>(a.m_nModified, 0);
            const int64_t nB = std::max<int64_t>(b.m_nModified, 0);
            if (nA != nB)
                return nA > nB ? -1 : 1;
            return -CompareNames(a, b);
        },
        true);
}

int CompareTextsThenNames(const FileOpenDialogEntry& a, const FileOpenDialogEntry& b,
                          const char* pszA, const char* pszB)
{
    if (const int nKind = CompareKinds(a, b))
        return nKind;
    // Texts are mostly the same ("BSP File"): those compare at once.
    if (const int nText = strcmp(pszA, pszB) == 0 ? 0 : K_CompareNoCase(pszA, pszB))
        return nText;
    return CompareNames(a, b);
}

int SortByType(ListPanel* pList, const ListPanelItem* pA, const ListPanelItem* pB)
{
    return CompareEntries(pList, pA, pB, [](const auto& a, const auto& b) {
        return CompareTextsThenNames(a, b, a.m_pszType, b.m_pszType);
    });
}

int SortByAttributes(ListPanel* pList, const ListPanelItem* pA, const ListPanelItem* pB)
{
    return CompareEntries(
        pList, pA, pB,
        [](const auto& a, const auto& b) {
            return CompareTextsThenNames(a, b, a.m_szAttributes, b.m_szAttributes);
        },
        true);
}

// clang-format off
const ColumnRow kColumns[] = {
    {"text", "#FileOpenDialog_Col_Name", 175, ListPanel::COLUMN_UNHIDABLE, &SortByName, Label::ALIGN_WEST},
    {"filesize", "#FileOpenDialog_Col_Size", 100, 0, &SortBySize, Label::ALIGN_EAST},
    {"type", "#FileOpenDialog_Col_Type", 150, 0, &SortByType, Label::ALIGN_WEST},
    {"modified", "#FileOpenDialog_Col_DateModified", 125, 0, &SortByTime, Label::ALIGN_WEST},
    {"attributes", "#FileOpenDialog_Col_Attributes", 50, ListPanel::COLUMN_HIDDEN, &SortByAttributes, Label::ALIGN_WEST},
};
// clang-format on

bool IsFolderOnDisk(const char* pszPath)
{
    struct stat info = {};
    return stat(pszPath, &info) == 0 && S_ISDIR(info.st_mode);
}

// The extension whose type text ("<EXT> File") a file's name has; null for a name whose type is
// "File" (the file system's type texts of files).
const char* TypedExtension(const char* pszName)
{
    const char* pszDot = strrchr(pszName, '.');
    return !pszDot || pszDot == pszName || pszDot[1] == '\0' ? nullptr : pszDot + 1;
}

// The extension a "*.ext" pattern names (null for any other pattern).
const char* PlainPatternExtension(const std::string& pattern)
{
    if (pattern.size() < 3 || pattern[0] != '*' || pattern[1] != '.')
        return nullptr;
    const char* pszExtension = pattern.c_str() + 2;
    return strpbrk(pszExtension, "*?") ? nullptr : pszExtension;
}

// ---- Listing helpers ----

// Whether fnmatch folds every ASCII character as ASCII does in this locale, wide or not (a
// Turkish locale, for one, folds 'I' to a dotless i).
bool LocaleFoldsAsciiAsAscii()
{
    for (int c = 1; c < 128; ++c) {
        const int nAscii = K_ToLowerASCII(static_cast<char>(c));
        if (towlower(static_cast<wint_t>(c)) != static_cast<wint_t>(nAscii) || tolower(c) != nAscii)
            return false;
    }
    return true;
}

// A filter pattern matched as the file system's finds match one (fnmatch, ignoring case, no
// escapes). A '*' followed by plain ASCII characters ("*.bsp") matches an ASCII name by its end
// when the locale folds ASCII as ASCII does: fnmatch would compare just those characters.
class PatternMatcher
{
  public:
    PatternMatcher(const std::string& pattern, bool bAsciiFolding) : m_Pattern(pattern)
    {
        m_bByEnd =
            bAsciiFolding && !m_Pattern.empty() && m_Pattern[0] == '*' &&
            std::none_of(m_Pattern.begin() + 1, m_Pattern.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80 || c == '*' || c == '?' || c == '[';
            });
    }

    bool Matches(const char* pszName) const
    {
        if (m_bByEnd) {
            size_t nLength = 0;
            unsigned char nBits = 0;
            for (; pszName[nLength]; ++nLength)
                nBits |= static_cast<unsigned char>(pszName[nLength]);
            const size_t nEnd = m_Pattern.size() - 1;
            if (nBits < 0x80)
                return nLength >= nEnd &&
                       K_CompareNoCase(pszName + nLength - nEnd, m_Pattern.c_str() + 1) == 0;
        }
        return fnmatch(m_Pattern.c_str(), pszName, FNM_CASEFOLD | FNM_NOESCAPE) == 0;
    }

  private:
    std::string m_Pattern;
    bool m_bByEnd = false; // an ASCII name matches when it ends in the pattern's rest
};

// What the order of names is found from, taken once per name: whether it reads as a non-zero
// number and that number, and its first 16 bytes in lower case (K_SortPrefix).
struct NameKey
{
    uint64_t m_nPrefix[2];
    int m_nNumber;
    bool m_bWhole; // the name ends within the prefix
    uint32_t m_nIndex;
};

// The order of names: two names that read as non-zero numbers by their numbers, a number before
// a name that is not one, else the names ignoring case (equal numbers too, so that the order
// stays one order).
int CompareNameKeys(const NameKey& a, const NameKey& b, const char* pszA, const char* pszB)
{
    if ((a.m_nNumber != 0) != (b.m_nNumber != 0))
        return a.m_nNumber != 0 ? -1 : 1;
    if (a.m_nNumber != b.m_nNumber)
        return a.m_nNumber < b.m_nNumber ? -1 : 1;
    for (int i = 0; i < 2; ++i) {
        if (a.m_nPrefix[i] != b.m_nPrefix[i])
            return a.m_nPrefix[i] < b.m_nPrefix[i] ? -1 : 1;
    }
    if (a.m_bWhole && b.m_bWhole)
        return 0;
    const int nText = K_CompareNoCase(pszA, pszB);
    return nText < 0 ? -1 : nText > 0 ? 1 : 0;
}

// The keys of a row, in order.
enum RowKey {
    KEY_TEXT,
    KEY_DIRECTORY,
    KEY_IMAGE,
    KEY_IMAGE_SELECTED,
    KEY_SIZE_INT,
    KEY_SIZE,
    KEY_TYPE,
    KEY_ATTRIBUTES,
    KEY_MODIFIED,
    KEY_CREATED,
    KEY_MODIFIED_INT,
    KEY_CREATED_INT,
    KEY_COUNT
};
const char* const kRowKeys[KEY_COUNT] = {"text",        "directory", "image",       "imageSelected",
                                         "filesizeint", "filesize",  "type",        "attributes",
                                         "modified",    "created",   "modifiedint", "createdint"};

// Fills a copy of a record of the row's keys (kRowKeys, in order) with what the entry shows. The
// time a file was made is not known here: "" and 0.
void WriteRowKeys(KeyValues* pRow, const FileOpenDialogEntry& entry)
{
    KeyValues* keys[KEY_COUNT];
    KeyValues* pKey = pRow->FirstChild();
    for (KeyValues*& pSlot : keys) {
        pSlot = pKey;
        pKey = pKey->NextSibling();
    }
    const bool bFolder = entry.m_bIsFolder;
    keys[KEY_TEXT]->WriteString(nullptr, entry.m_pszFileName);
    keys[KEY_DIRECTORY]->WriteInt(nullptr, bFolder ? 1 : 0);
    keys[KEY_IMAGE]->WriteInt(nullptr, bFolder ? kImageFolder : kImageFile);
    keys[KEY_IMAGE_SELECTED]->WriteInt(nullptr, bFolder ? kImageFolderSelected : kImageFile);
    keys[KEY_SIZE_INT]->WriteUint64(nullptr, bFolder ? 0 : static_cast<uint64_t>(entry.m_nSize));
    keys[KEY_SIZE]->WriteString(
        nullptr, bFolder ? "" : K_FormatByteCount(static_cast<float>(entry.m_nSize), 0, true));
    keys[KEY_TYPE]->WriteString(nullptr,
                                bFolder ? "#FileOpenDialog_FileType_Folder" : entry.m_pszType);
    keys[KEY_ATTRIBUTES]->WriteString(nullptr, entry.m_szAttributes);
    char szModified[32];
    g_pFileSystem->FormatFileTime(szModified, sizeof(szModified), entry.m_nModified);
    keys[KEY_MODIFIED]->WriteString(nullptr, szModified);
    keys[KEY_CREATED]->WriteString(nullptr, "");
    keys[KEY_MODIFIED_INT]->WriteUint64(
        nullptr, static_cast<uint64_t>(std::max<int64_t>(entry.m_nModified, 0)));
    keys[KEY_CREATED_INT]->WriteUint64(nullptr, 0);
}

// Moves every child of pFrom after pTo's children, in order.
void MoveChildren(KeyValues* pFrom, KeyValues* pTo)
{
    while (KeyValues* pKey = pFrom->FirstChild()) {
        pFrom->DetachChild(pKey);
        pTo->AppendChild(pKey);
    }
}

// A name of the look-in folder, in the listing memory, and its place in the order of names.
struct ListedName
{
    const char* m_pszName;
    bool m_bIsFolder;
    int m_nRank;
};

} // namespace

// The texts one listing's entries point at: the folder's names one after the other, and one type
// text per extension. Emptied when the folder is read again, after the entries.
struct FileOpenDialog::ListingMemory
{
    explicit ListingMemory(CUtlGrowArray<FileOpenDialogEntry>& entries) : m_Facts(entries) {}

    LaterFacts m_Facts; // of the entries listed now
    std::vector<char> m_Names;
    std::unordered_map<std::string, std::string> m_TypeTexts; // by extension in upper case
    std::string m_LastExtension;                              // the last type text's
    const char* m_pszLastType = nullptr;

    void Clear()
    {
        m_Names.clear();
        m_TypeTexts.clear();
        m_pszLastType = nullptr;
    }

    // The file system's type text of a file's name ("<EXT> File", else "File").
    const char* TypeText(const char* pszName)
    {
        const char* pszExtension = TypedExtension(pszName);
        if (!pszExtension)
            return "File";
        // A folder's files mostly share an extension: the last one's text is tried first.
        if (m_pszLastType && K_CompareNoCase(pszExtension, m_LastExtension.c_str()) == 0)
            return m_pszLastType;
        m_LastExtension.clear();
        for (const char* p = pszExtension; *p; ++p)
            m_LastExtension += UpperAscii(*p);
        auto found = m_TypeTexts.find(m_LastExtension);
        if (found == m_TypeTexts.end()) {
            char szType[160]; // a longer text is cut, as the type column always showed it
            K_Format(szType, sizeof(szType), "%s File", m_LastExtension.c_str());
            found = m_TypeTexts.emplace(m_LastExtension, szType).first;
        }
        m_pszLastType = found->second.c_str();
        return m_pszLastType;
    }
};

namespace {

// Gives each name its place in the order of names (names of one place share it) and puts the
// names in the order the list's name column shows them: folders first, each kind in the order of
// names, names of one place as they were.
void OrderAndRankNames(std::vector<ListedName>& names)
{
    std::vector<NameKey> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        NameKey& key = keys[i];
        key.m_bWhole = K_SortPrefix(names[i].m_pszName, true, key.m_nPrefix);
        key.m_nNumber = K_ParseInt(names[i].m_pszName);
        key.m_nIndex = static_cast<uint32_t>(i);
    }
    const auto compare = [&names](const NameKey& a, const NameKey& b) {
        return CompareNameKeys(a, b, names[a.m_nIndex].m_pszName, names[b.m_nIndex].m_pszName);
    };
    std::sort(keys.begin(), keys.end(), [&compare](const NameKey& a, const NameKey& b) {
        const int nOrder = compare(a, b);
        return nOrder != 0 ? nOrder < 0 : a.m_nIndex < b.m_nIndex;
    });
    for (size_t i = 0; i < keys.size(); ++i) {
        const bool bShared = i > 0 && compare(keys[i - 1], keys[i]) == 0;
        names[keys[i].m_nIndex].m_nRank =
            bShared ? names[keys[i - 1].m_nIndex].m_nRank : static_cast<int>(i);
    }
    std::vector<ListedName> ordered;
    ordered.reserve(names.size());
    for (const bool bFolders : {true, false}) {
        for (const NameKey& key : keys) {
            if (names[key.m_nIndex].m_bIsFolder == bFolders)
                ordered.push_back(names[key.m_nIndex]);
        }
    }
    names.swap(ordered);
}

// The folder's names in the find's order, hidden ones left out (as hidden folders are), one
// after the other in memory. One find of the whole folder serves every pattern and the
// sub-folders.
std::vector<ListedName> ReadFolderNames(const char* pszFolder, std::vector<char>& memory)
{
    std::vector<size_t> offsets;
    std::vector<bool> folders;
    const std::string search = std::string(pszFolder) + "*";
    FileFindHandle_t hFind = FILESYSTEM_INVALID_FIND_HANDLE;
    for (const char* pszName = g_pFileSystem->BeginFind(search.c_str(), &hFind); pszName;
         pszName = g_pFileSystem->FindNext(hFind)) {
        if (pszName[0] == '.')
            continue;
        offsets.push_back(memory.size());
        memory.insert(memory.end(), pszName, pszName + strlen(pszName) + 1);
        folders.push_back(g_pFileSystem->FindIsFolder(hFind));
    }
    g_pFileSystem->EndFind(hFind);
    std::vector<ListedName> names(offsets.size());
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = ListedName{memory.data() + offsets[i], folders[i], 0};
    return names;
}

// The names listed: the files the filter's patterns match (as the file system's finds match
// them), pattern by pattern and each once, then every folder.
std::vector<ListedName> ChooseListedNames(const std::vector<ListedName>& names,
                                          const char* pszFilter)
{
    std::vector<ListedName> listed;
    listed.reserve(names.size());
    std::vector<bool> taken(names.size(), false);
    const bool bAsciiFolding = LocaleFoldsAsciiAsAscii();
    for (const std::string& pattern : SplitPatterns(pszFilter)) {
        const PatternMatcher matcher(pattern == "*.*" ? "*" : pattern, bAsciiFolding);
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].m_bIsFolder || taken[i] || !matcher.Matches(names[i].m_pszName))
                continue;
            taken[i] = true;
            listed.push_back(names[i]);
        }
    }
    for (const ListedName& name : names) {
        if (name.m_bIsFolder)
            listed.push_back(name);
    }
    return listed;
}

} // namespace

// ---- The list of entries ----

// The dialog's list. A row is taken with no keys; they are written into it (kRowKeys, from the
// entry its user data names) the first time anything reads the row: its painting, its cells, its
// values or its record. A folder of many thousand files is listed so without the keys of rows
// that never show. Every column sorts by the dialog's functions, which read the entries, not the
// rows.
class FileListPanel final : public ListPanel
{
    DECLARE_TESK_PANEL(FileListPanel, ListPanel);

  public:
    FileListPanel(Panel* pParent, const char* pszName,
                  const CUtlGrowArray<FileOpenDialogEntry>& entries, LaterFacts& facts)
        : ListPanel(pParent, pszName), m_Entries(entries), m_Facts(facts),
          m_pRecord(new KeyValues("item"))
    {
        RegisterClassMapsOnce();
        for (const char* pszKey : kRowKeys)
            m_pRecord->NewChild(pszKey);
    }
    ~FileListPanel() override { m_pRecord->DeleteTree(); }

    // Adds the row of entry nEntry (its user data), with the system's icon for the file (null
    // none). The list reads a row's icon as it takes it: a row with one gets its keys at once.
    void AddEntryRow(int nEntry, IImage* pIcon)
    {
        if (pIcon) {
            KeyValues* pRow = NewRow(nEntry);
            pRow->WritePointer("iconImage", pIcon);
            AdoptItem(pRow, nEntry, false, false);
            return;
        }
        const int nItemId = AdoptItem(new KeyValues(m_RowName), nEntry, false, false);
        if (nItemId < 0)
            return;
        if (static_cast<size_t>(nItemId) >= m_LaterEntry.size())
            m_LaterEntry.resize(static_cast<size_t>(nItemId) + 1, -1);
        m_LaterEntry[static_cast<size_t>(nItemId)] = nEntry;
    }

    // ---- Whatever reads a row completes it first ----
    KeyValues* GetItemValues(int nItemId) override
    {
        CompleteRow(nItemId);
        return ListPanel::GetItemValues(nItemId);
    }
    ListPanelItem* GetItemRecord(int nItemId) override
    {
        CompleteRow(nItemId);
        return ListPanel::GetItemRecord(nItemId);
    }
    void GetCellText(int nItemId, int nPosition, kchar* pwszBuffer, int nBufferBytes) override
    {
        CompleteRow(nItemId);
        ListPanel::GetCellText(nItemId, nPosition, pwszBuffer, nBufferBytes);
    }
    IImage* GetCellImage(int nItemId, int nPosition) override
    {
        CompleteRow(nItemId);
        return ListPanel::GetCellImage(nItemId, nPosition);
    }
    Panel* GetCellRenderer(int nItemId, int nPosition) override
    {
        CompleteRow(nItemId);
        return ListPanel::GetCellRenderer(nItemId, nPosition);
    }
    void SetItemDisabled(int nItemId, bool bDisabled) override
    {
        CompleteRow(nItemId);
        ListPanel::SetItemDisabled(nItemId, bDisabled);
    }
    void RemoveItem(int nItemId) override
    {
        if (nItemId >= 0 && static_cast<size_t>(nItemId) < m_LaterEntry.size())
            m_LaterEntry[static_cast<size_t>(nItemId)] = -1;
        ListPanel::RemoveItem(nItemId);
    }
    void RemoveAllItems() override
    {
        m_LaterEntry.clear();
        ListPanel::RemoveAllItems();
    }

  private:
    KeyValues* NewRow(int nEntry)
    {
        KeyValues* pRow = m_pRecord->DeepCopy();
        m_Facts.Read(nEntry);
        WriteRowKeys(pRow, m_Entries[nEntry]);
        return pRow;
    }

    // The row reads afterwards as it would had it been taken with its keys: they come before
    // any key given to it since, and the record shows its images as the list reads them when it
    // takes a row.
    void CompleteRow(int nItemId)
    {
        if (nItemId < 0 || static_cast<size_t>(nItemId) >= m_LaterEntry.size() ||
            m_LaterEntry[static_cast<size_t>(nItemId)] < 0)
            return;
        const int nEntry = m_LaterEntry[static_cast<size_t>(nItemId)];
        m_LaterEntry[static_cast<size_t>(nItemId)] = -1;
        ListPanelItem* pItem = ListPanel::GetItemRecord(nItemId);
        if (!pItem || !m_Entries.IsValidIndex(nEntry))
            return;
        KeyValues* pKeys = NewRow(nEntry);
        pItem->m_nImageIndex = pKeys->ReadInt("image");
        pItem->m_bImage = pItem->m_nImageIndex != 0;
        pItem->m_nImageIndexSelected = pKeys->ReadInt("imageSelected");
        MoveChildren(pItem->m_pKeyValues, pKeys);
        MoveChildren(pKeys, pItem->m_pKeyValues);
        pKeys->DeleteTree();
    }

    const CUtlGrowArray<FileOpenDialogEntry>& m_Entries;
    LaterFacts& m_Facts;  // the dialog's, of these entries
    KeyValues* m_pRecord; // owned: one child per row key
    const KeyValuesName m_RowName{"item"};
    // By item id: the entry whose keys the row still lacks, -1 when it has them.
    std::vector<int> m_LaterEntry;
};

void FileListPanel::DeclareClassMaps(ClassMapBuilder<FileListPanel>&) {}

void FileOpenDialog::DeclareClassMaps(ClassMapBuilder<FileOpenDialog>& maps)
{
    maps.Message<&FileOpenDialog::OnOpen>("OnOpen");
    maps.Message<&FileOpenDialog::SelectFolder>("SelectFolder");
    maps.Message<&FileOpenDialog::OnFolderUp>("OnFolderUp");
    maps.Message<&FileOpenDialog::OnNewFolder>("OnNewFolder");
    maps.Message<&FileOpenDialog::OpenInExplorer>("OpenInExplorer");
    maps.Message<&FileOpenDialog::PopulateFileList>("PopulateFileList");
    maps.Message<&FileOpenDialog::PopulateDriveList>("PopulateDriveList");
    maps.Message<&FileOpenDialog::ListFolderOnce>("ListFolderOnce");
    maps.Message<&FileOpenDialog::PopulateFileNameSearchHistory>("PopulateFileNameSearchHistory");
    maps.Message<&FileOpenDialog::OnItemSelected>("ItemSelected");
    maps.Message<&FileOpenDialog::OnListItemSelected>("ListItemSelected");
    maps.Message<&FileOpenDialog::OnTextChanged>("TextChanged", nullptr);
    maps.Message<&FileOpenDialog::OnInputCanceled>("InputCanceled");
    maps.Message<&FileOpenDialog::OnInputCompleted>("InputCompleted", nullptr);
    maps.Message<&FileOpenDialog::OnMatchStringSelected>("OnMatchStringSelected");
}

// ---- Construction ----

FileOpenDialog::FileOpenDialog(Panel* pParent, const char* pszTitle, bool bOpenFile,
                               KeyValues* pContext)
    : Frame(pParent, "FileOpenDialog"), m_nDialogType(bOpenFile ? 1 : 0), m_pContext(pContext),
      m_pListingMemory(new ListingMemory(m_Entries))
{
    RegisterClassMapsOnce();
    SetDeleteOnClose(true);
    SetTitle(pszTitle, true);
    SetMinimizeButtonVisible(false);
    SetSize(600, 260);
    // The layout is drawn for 600 x 260: smaller, its controls would overlap.
    SetMinimumSize(600, 260);
    CreateChildren(bOpenFile);
    LayoutChildren();
    SetSize(600, 384);
    char szCurrent[256] = "";
    if (!g_pFileSystem || !g_pFileSystem->GetCurrentFolder(szCurrent, sizeof(szCurrent)))
        szCurrent[0] = '\0';
    SetStartDirectory(szCurrent);
    // The first listing comes with the first frame that shows the dialog, so its first painted
    // frame has the rows; a dialog not shown yet lists on the next message pass all the same.
    m_bFirstListingPending = true;
    PostMessage(this, new KeyValues("ListFolderOnce"));
}

FileOpenDialog::~FileOpenDialog()
{
    std::vector<ListedEntries>& lists = LiveLists();
    lists.erase(std::remove_if(lists.begin(), lists.end(),
                               [this](const ListedEntries& listed) {
                                   return listed.m_pEntries == &m_Entries;
                               }),
                lists.end());
    if (m_pContext)
        m_pContext->DeleteTree();
    delete m_pListingMemory;
}

void FileOpenDialog::CreateChildren(bool bOpenFile)
{
    m_pFullPathEdit = new ComboBox(this, "FullPathEdit", 6, false);
    m_pFullPathEdit->SetLocalizeTokens(false);
    m_pFileList = new FileListPanel(this, "FileList", m_Entries, m_pListingMemory->m_Facts);
    LiveLists().push_back(ListedEntries{m_pFileList, &m_Entries, &m_pListingMemory->m_Facts});
    m_pFileList->SetMultiselectEnabled(false);
    for (int i = 0; i < static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0])); ++i) {
        const ColumnRow& row = kColumns[i];
        m_pFileList->AddColumnWithLimits(i, row.pszName, row.pszHeader, row.nWidth, 20, 10000,
                                         row.nFlags);
        m_pFileList->SetSortFunc(i, row.pfnSort);
        // Each compares kinds, a fact and name ranks: a strict weak order.
        m_pFileList->SetSortFuncIsStrict(i, true);
        m_pFileList->SetColumnTextAlignment(i, row.nAlignment);
    }
    m_pFileList->SetSortColumn(s_nSortColumn);
    m_pFileNameCombo = new FileNameComboBox(this, "FileNameCombo", 6, true);
    m_pFileNameCombo->SetLocalizeTokens(false);
    m_pFileTypeCombo = new ComboBox(this, "FileTypeCombo", 6, false);

    m_pOpenButton =
        new Button(this, "OpenButton", bOpenFile ? "#FileOpenDialog_Open" : "#FileOpenDialog_Save");
    m_pOpenButton->SetCommandValues(new KeyValues("OnOpen"));
    m_pOpenButton->SetAsDefaultButton(1);
    m_pCancelButton = new Button(this, "CancelButton", "#FileOpenDialog_Cancel");
    m_pCancelButton->SetCommandValues(new KeyValues("CloseModal"));
    m_pOpenButton->SetContentAlignment(Label::ALIGN_CENTER);
    m_pCancelButton->SetContentAlignment(Label::ALIGN_CENTER);
    struct ToolButton
    {
        Button** ppButton;
        const char* pszName;
        const char* pszTooltip;
        const char* pszMessage;
    };
    const ToolButton tools[] = {
        {&m_pFolderUpButton, "FolderUpButton", "#FileOpenDialog_ToolTip_Up", "OnFolderUp"},
        {&m_pNewFolderButton, "NewFolderButton", "#FileOpenDialog_ToolTip_NewFolder",
         "OnNewFolder"},
        {&m_pOpenInExplorerButton, "OpenInExplorerButton",
         "#FileOpenDialog_ToolTip_OpenInExplorerButton", "OpenInExplorer"},
    };
    for (const ToolButton& tool : tools) {
        Button* pButton = new Button(this, tool.pszName, "");
        pButton->GetTooltip()->SetText(tool.pszTooltip);
        pButton->SetCommandValues(new KeyValues(tool.pszMessage));
        // The button shows only its icon (set with the scheme).
        pButton->SetTextImageIndex(-1);
        *tool.ppButton = pButton;
    }

    m_pLookInLabel = new Label(this, "LookInLabel", "#FileOpenDialog_Look_in");
    m_pFileNameLabel = new Label(this, "FileNameLabel", "#FileOpenDialog_File_name");
    m_pFileTypeLabel = new Label(this, "FileTypeLabel", "#FileOpenDialog_File_type");
    m_pLookInLabel->SetAssociatedControl(m_pFullPathEdit);
    m_pFileNameLabel->SetAssociatedControl(m_pFileNameCombo);
    m_pFileTypeLabel->SetAssociatedControl(m_pFileTypeCombo);

    m_pFileNameCombo->SetTabPosition(1);
    m_pFileTypeCombo->SetTabPosition(2);
    m_pOpenButton->SetTabPosition(3);
    m_pCancelButton->SetTabPosition(4);
    m_pFullPathEdit->SetTabPosition(5);
    m_pFileList->SetTabPosition(6);
}

// Bounds in the 600 x 260 frame, and the pins (negative offsets count from the right or the
// bottom) that keep them in place when the dialog is resized.
void FileOpenDialog::LayoutChildren()
{
    m_pFullPathEdit->SetBounds(kLookInBoxX, 32, 310, 24);
    m_pFullPathEdit->SetAutoResize(TL, RESIZE_X, kLookInBoxX, 32, -100, 0);
    m_pFolderUpButton->SetBounds(362, 32, 24, 24);
    m_pFolderUpButton->SetPinCorner(TR, -40, 32);
    m_pNewFolderButton->SetBounds(392, 32, 24, 24);
    m_pNewFolderButton->SetPinCorner(TR, -10, 32);
    m_pOpenInExplorerButton->SetBounds(332, 32, 24, 24);
    m_pOpenInExplorerButton->SetPinCorner(TR, -70, 32);
    m_pFileList->SetBounds(10, 60, 406, 130);
    m_pFileList->SetAutoResize(TL, RESIZE_XY, 10, 60, -10, -70);
    m_pFileNameCombo->SetBounds(kNameBoxX, 194, 238, 24);
    m_pFileNameCombo->SetAutoResize(BL, RESIZE_X, kNameBoxX, -42, -104, 0);
    m_pFileTypeCombo->SetBounds(kNameBoxX, 224, 238, 24);
    m_pFileTypeCombo->SetAutoResize(BL, RESIZE_X, kNameBoxX, -12, -104, 0);
    m_pOpenButton->SetBounds(336, 194, 74, 24);
    m_pOpenButton->SetPinCorner(BR, -16, -42);
    m_pCancelButton->SetBounds(336, 224, 74, 24);
    m_pCancelButton->SetPinCorner(BR, -16, -12);
    m_pLookInLabel->SetBounds(kLabelX, 32, kLookInBoxX - kLabelX - kLabelGap, 24);
    m_pFileNameLabel->SetBounds(kLabelX, 194, kNameBoxX - kLabelX - kLabelGap, 24);
    m_pFileNameLabel->SetPinCorner(BL, kLabelX, -42);
    m_pFileTypeLabel->SetBounds(kLabelX, 224, kNameBoxX - kLabelX - kLabelGap, 24);
    m_pFileTypeLabel->SetPinCorner(BL, kLabelX, -12);
    for (Label* pLabel : {m_pLookInLabel, m_pFileNameLabel, m_pFileTypeLabel})
        pLabel->SetContentAlignment(Label::ALIGN_WEST);
}

// The boxes start after their labels' texts as the scheme's font draws them, the frame's client
// inset between, and never left of where the layout puts them.
void FileOpenDialog::FitLabelsToTheirTexts()
{
    int nInsetX = 0, y = 0, nWide = 0, nTall = 0;
    GetClientArea(nInsetX, y, nWide, nTall);
    auto TextEnd = [](Label* pLabel) {
        int nTextWide = 0, nTextTall = 0;
        pLabel->GetContentSize(nTextWide, nTextTall);
        return kLabelX + nTextWide;
    };
    const int nLookInX = std::max(kLookInBoxX, TextEnd(m_pLookInLabel) + nInsetX);
    const int nNameX = std::max(
        kNameBoxX, std::max(TextEnd(m_pFileNameLabel), TextEnd(m_pFileTypeLabel)) + nInsetX);
    m_pFullPathEdit->SetAutoResize(TL, RESIZE_X, nLookInX, 32, -100, 0);
    m_pFileNameCombo->SetAutoResize(BL, RESIZE_X, nNameX, -42, -104, 0);
    m_pFileTypeCombo->SetAutoResize(BL, RESIZE_X, nNameX, -12, -104, 0);
    m_pLookInLabel->SetWide(nLookInX - kLabelX - kLabelGap);
    m_pFileNameLabel->SetWide(nNameX - kLabelX - kLabelGap);
    m_pFileTypeLabel->SetWide(nNameX - kLabelX - kLabelGap);
}

void FileOpenDialog::ApplyScheme(ITeskScheme* pScheme)
{
    Frame::ApplyScheme(pScheme);
    ShowToolButtonImages();
    // The scheme's images are shared: the list owns the table, never the images.
    auto* pImages = new ImageList(false);
    pImages->AddImage(g_pTeskScheme->GetImage("resource/icon_file", false));
    pImages->AddImage(g_pTeskScheme->GetImage("resource/icon_folder", false));
    pImages->AddImage(g_pTeskScheme->GetImage("resource/icon_folder_selected", false));
    m_pFileList->SetImageList(pImages, true);
}

// A button drops its images when its own scheme is applied: they are set again whenever the
// dialog lays out, and on the next frame when the button's scheme came after that layout.
void FileOpenDialog::ShowToolButtonImages()
{
    struct ToolImage
    {
        Button* pButton;
        const char* pszImage;
    };
    const ToolImage images[] = {
        {m_pFolderUpButton, "resource/icon_folderup"},
        {m_pNewFolderButton, "resource/icon_newfolder"},
        {m_pOpenInExplorerButton, "resource/icon_explore"},
    };
    for (const ToolImage& tool : images) {
        tool.pButton->SetImageAtIndex(0, g_pTeskScheme->GetImage(tool.pszImage, false), 0);
        tool.pButton->SetContentAlignment(Label::ALIGN_CENTER);
    }
}

void FileOpenDialog::PerformLayout()
{
    FitLabelsToTheirTexts();
    Frame::PerformLayout();
    ShowToolButtonImages();
}

void FileOpenDialog::OnFrameUpdate()
{
    Frame::OnFrameUpdate();
    if (IsVisible())
        ListFolderOnce();
    for (Button* pButton : {m_pFolderUpButton, m_pNewFolderButton, m_pOpenInExplorerButton}) {
        if (!pButton->GetImageAtIndex(0)) {
            ShowToolButtonImages();
            return;
        }
    }
}

ListPanel* FileOpenDialog::GetFileList()
{
    return m_pFileList;
}

// ---- Filters and start folder ----

void FileOpenDialog::AddFilter(const char* pszFilter, const char* pszFilterText, bool bActive,
                               const char* pszFilterInfo)
{
    KeyValues* pData = new KeyValues("item");
    pData->WriteString("filter", pszFilter ? pszFilter : "");
    if (pszFilterInfo)
        pData->WriteString("filterinfo", pszFilterInfo);
    const int nItemId = m_pFileTypeCombo->AddItem(pszFilterText ? pszFilterText : "", pData);
    pData->DeleteTree();
    if (bActive)
        m_pFileTypeCombo->ActivateItem(nItemId);
}

void FileOpenDialog::SetStartDirectory(const char* pszPath)
{
    m_pFullPathEdit->SetText(pszPath ? pszPath : "");
    ValidateLookInPath();
    // The look-in list depends on the look-in folder alone: a folder set again keeps its list.
    if (!(m_DriveListFolder == m_szCurrentDir))
        PopulateDriveList();
}

void FileOpenDialog::ShowModal()
{
    m_bFileSelected = false;
    m_pFileNameCombo->RequestFocus(0);
    Frame::ShowModal();
}

void FileOpenDialog::GetLookInText(CUtlHeapString& text)
{
    std::vector<char> buffer(static_cast<size_t>(m_pFullPathEdit->GetTextLength()) * 3 + 1);
    m_pFullPathEdit->GetText(buffer.data(), static_cast<int>(buffer.size()));
    text = buffer.data();
}

void FileOpenDialog::ShowLookInFolder()
{
    m_pFullPathEdit->SetText(m_szCurrentDir);
    m_pFullPathEdit->GetTooltip()->SetText(m_szCurrentDir);
    m_pFullPathEdit->Repaint();
}

void FileOpenDialog::ValidateLookInPath()
{
    CUtlHeapString text;
    GetLookInText(text);
    // Entries of the look-in list are indented by their depth.
    const char* pszText = text.Text();
    while (*pszText == ' ')
        ++pszText;
    char szPath[kLookInTextBytes];
    // A text that does not fit would name another folder once cut: it is not taken.
    const bool bFits = strlen(pszText) < sizeof(szPath);
    K_CopyString(szPath, bFits ? pszText : "", sizeof(szPath));
    if (bFits && IsSeparator(szPath[0]) && K_CollapseDots(szPath, '/')) {
        if (strcmp(szPath, "/") != 0)
            K_StripTrailingSlash(szPath);
        // Names are found ignoring case: the folder is kept as it is spelled on disk.
        char szOnDisk[sizeof(m_szCurrentDir)] = "";
        if (g_pFileSystem && g_pFileSystem->FindLocalPath(szPath, szOnDisk, sizeof(szOnDisk)) &&
            IsFolderOnDisk(szOnDisk) && strlen(szOnDisk) < sizeof(szPath)) {
            K_CopyString(m_szCurrentDir, szOnDisk, sizeof(m_szCurrentDir));
            K_AppendSlash(m_szCurrentDir, sizeof(m_szCurrentDir));
            K_SetSlashes(m_szCurrentDir, '/');
        }
    }
    ShowLookInFolder();
}

void FileOpenDialog::PopulateDriveList()
{
    m_DriveListFolder = m_szCurrentDir;
    m_pFullPathEdit->ClearItems();
    char szDrives[512] = "";
    const int nDrives = g_pTeskSystem ? g_pTeskSystem->GetAvailableDrives(szDrives, 512) : 0;
    for (int i = 0; i < nDrives && i < 128; ++i) {
        const char* pszDrive = szDrives + i * 4;
        m_pFullPathEdit->AddItem(pszDrive, nullptr);
        const int nDriveLength = static_cast<int>(strlen(pszDrive));
        if (nDriveLength == 0 || K_CompareNoCaseN(pszDrive, m_szCurrentDir, nDriveLength) != 0)
            continue;
        // Each folder below the drive, indented by its depth, down to the look-in folder.
        std::string indent;
        for (const char* p = m_szCurrentDir + nDriveLength; *p; ++p) {
            if (*p != '/')
                continue;
            indent += "  ";
            const std::string entry =
                indent + std::string(m_szCurrentDir, static_cast<size_t>(p - m_szCurrentDir + 1));
            m_pFullPathEdit->AddItem(entry.c_str(), nullptr);
        }
    }
}

// ---- The file list ----

void FileOpenDialog::GetActiveFilter(CUtlHeapString& filter)
{
    KeyValues* pData = m_pFileTypeCombo->ActiveItemData();
    filter = pData ? pData->ReadString("filter", "*") : "*";
}

void FileOpenDialog::ListFolderOnce()
{
    if (m_bFirstListingPending)
        PopulateFileList();
}

void FileOpenDialog::PopulateFileList()
{
    m_bFirstListingPending = false;
    FillEntries();
    RefreshFileList();
}

void FileOpenDialog::FillEntries()
{
    m_Entries.RemoveAll();
    m_pListingMemory->Clear();
    m_pListingMemory->m_Facts.Reset(m_szCurrentDir);
    if (!g_pFileSystem)
        return;
    CUtlHeapString filter;
    GetActiveFilter(filter);
    m_ListedFolder = m_szCurrentDir;
    m_ListedFilter = filter.Text();
    std::vector<ListedName> listed = ChooseListedNames(
        ReadFolderNames(m_szCurrentDir, m_pListingMemory->m_Names), filter.Text());
    // Every column's order falls back to the names' order: it is found once here, so that a
    // comparison of two rows compares two numbers.
    OrderAndRankNames(listed);
    m_Entries.EnsureCapacity(static_cast<int>(listed.size()));
    for (const ListedName& name : listed)
        AddEntry(name.m_pszName, name.m_bIsFolder, name.m_nRank);
}

void FileOpenDialog::AddEntry(const char* pszName, bool bIsFolder, int nRank)
{
    FileOpenDialogEntry& entry = m_Entries[m_Entries.AddToTail()];
    entry.m_pszFileName = pszName;
    entry.m_nNameRank = nRank;
    entry.m_bIsFolder = bIsFolder;
    if (!bIsFolder)
        entry.m_pszType = m_pListingMemory->TypeText(pszName);
    // Folders carry no time, as the file system's time query has none for them; a file's size,
    // attributes and time are read when first needed (the look-in folder is spelled as on disk
    // and the name comes from it: one stat gives what the file system's size, time and write
    // queries would each look up again).
    entry.m_nModified = -1;
    m_pListingMemory->m_Facts.AddEntry(bIsFolder);
}

const FileOpenDialogEntry& FileOpenDialog::GetEntry(int nIndex) const
{
    m_pListingMemory->m_Facts.Read(nIndex);
    return m_Entries[nIndex];
}

bool FileOpenDialog::PassesMatch(const FileOpenDialogEntry& entry) const
{
    if (entry.m_bIsFolder || m_nDialogType == 0 || m_MatchText.IsEmpty())
        return true;
    const char* pszName = entry.m_pszFileName;
    return K_FindNoCase(pszName, m_MatchText.Text()) != nullptr ||
           MatchesWildcard(pszName, m_MatchText.Text());
}

int FileOpenDialog::CountMatchingFiles() const
{
    int nCount = 0;
    for (const FileOpenDialogEntry& entry : m_Entries)
        nCount += !entry.m_bIsFolder && PassesMatch(entry);
    return nCount;
}

bool FileOpenDialog::HasFileNamed(const char* pszName) const
{
    for (const FileOpenDialogEntry& entry : m_Entries) {
        if (!entry.m_bIsFolder && K_CompareNoCase(entry.m_pszFileName, pszName) == 0)
            return true;
    }
    return false;
}

void FileOpenDialog::RefreshFileList()
{
    m_pFileList->RemoveAllItems();
    std::string fullPath = m_szCurrentDir;
    const size_t nFolderLength = fullPath.size();
    for (int i = 0; i < m_Entries.Count(); ++i) {
        const FileOpenDialogEntry& entry = m_Entries[i];
        if (!PassesMatch(entry))
            continue;
        // The system's own icon for the file, where it has one.
        IImage* pIcon = nullptr;
        if (!entry.m_bIsFolder && g_pTeskSurface) {
            fullPath.resize(nFolderLength);
            fullPath += entry.m_pszFileName;
            pIcon = g_pTeskSurface->GetFileIconImage(fullPath.c_str());
        }
        m_pFileList->AddEntryRow(i, pIcon);
    }
    m_pFileList->SortList();
    m_pFileList->Repaint();
}

// ---- Wildcards ----

bool FileOpenDialog::MatchesWildcard(const char* pszName, const char* pszPattern)
{
    for (;;) {
        const char p = *pszPattern;
        if (p == '\0')
            return *pszName == '\0';
        if (p == '*') {
            const char* pszRest = pszPattern + 1;
            if (*pszRest == '\0' || strcmp(pszRest, ".*") == 0)
                return true;
            const char* pszDot = strchr(pszName, '.');
            if (strcmp(pszRest, ".") == 0)
                return !pszDot || pszDot[1] == '\0';
            if (pszRest[0] == '.' && pszRest[1] != '\0' && !strpbrk(pszRest + 1, "*?") && pszDot &&
                !strchr(pszDot + 1, '.'))
                return K_CompareNoCase(pszDot + 1, pszRest + 1) == 0;
            for (const char* s = pszName;; ++s) {
                if (MatchesWildcard(s, pszRest))
                    return true;
                if (*s == '\0')
                    return false;
            }
        }
        if (p == '?') {
            if (*pszName == '\0')
                return false;
        } else if (p == '.' && *pszName == '\0') {
            ++pszPattern;
            continue;
        } else if (UpperAscii(p) != UpperAscii(*pszName)) {
            return false;
        }
        ++pszName;
        ++pszPattern;
    }
}

// ---- Opening ----

void FileOpenDialog::ApplyFilterExtension(char* pszPath, int nSize)
{
    char szExtension[kFileNameBytes] = "";
    K_CopyExtension(pszPath, szExtension, sizeof(szExtension));
    CUtlHeapString filter;
    GetActiveFilter(filter);
    const std::vector<std::string> patterns = SplitPatterns(filter.Text());
    const char* pszReplacement = nullptr;
    for (const std::string& pattern : patterns) {
        if (pattern == "*" || pattern == "*.*")
            return;
        const char* pszPatternExtension = PlainPatternExtension(pattern);
        if (pszPatternExtension && K_CompareNoCase(pszPatternExtension, szExtension) == 0)
            return;
        if (!pszReplacement)
            pszReplacement = pszPatternExtension;
    }
    if (pszReplacement)
        K_SetExtension(pszPath, pszReplacement, nSize);
}

// The name box's text (cut to what the dialog reads) without one trailing separator; false when
// it was "." or ".." and has been handled.
bool FileOpenDialog::ReadTypedName(char* pszName, int nSize, bool& bTrailingSeparator)
{
    ValidateLookInPath();
    m_pFileNameCombo->GetText(pszName, nSize);
    bTrailingSeparator = EndsWithSeparator(pszName);
    K_StripTrailingSlash(pszName);
    if (K_CompareNoCase(pszName, "..") == 0) {
        MoveUpFolder();
        return false;
    }
    if (strcmp(pszName, ".") == 0) {
        m_pFileNameCombo->SetText("");
        return false;
    }
    return true;
}

void FileOpenDialog::OnOpen()
{
    char szName[kFileNameBytes] = "";
    bool bTrailingSeparator = false;
    if (!ReadTypedName(szName, sizeof(szName), bTrailingSeparator))
        return;
    char szFullPath[sizeof(m_szCurrentDir) + kFileNameBytes] = "";
    if (IsSeparator(szName[0])) {
        K_CopyString(szFullPath, szName, sizeof(szFullPath));
    } else {
        K_CopyString(szFullPath, m_szCurrentDir, sizeof(szFullPath));
        if (szName[0] != '\0')
            K_AppendLimited(szFullPath, szName, sizeof(szFullPath));
        else if (strcmp(szFullPath, "/") != 0)
            K_StripTrailingSlash(szFullPath);
    }
    K_SetSlashes(szFullPath, '/');

    if (g_pFileSystem->IsFolder(szFullPath)) {
        K_AppendSlash(szFullPath, sizeof(szFullPath));
        K_SetSlashes(szFullPath, '/');
        SetStartDirectory(szFullPath);
        m_pFileNameCombo->SetText("");
        m_MatchText = "";
        PopulateFileList();
        return;
    }
    if (bTrailingSeparator) {
        OnItemSelected();
        return;
    }
    m_MatchText = szName;
    AddToHistory(szName);
    char szCandidate[sizeof(szFullPath)];
    K_CopyString(szCandidate, szFullPath, sizeof(szCandidate));
    ApplyFilterExtension(szCandidate, sizeof(szCandidate));
    K_SetSlashes(szCandidate, '/');
    // A typed name that several listed files contain only narrows the list; one that is a
    // listed file's whole name (map.bsp beside mymap.bsp) still opens that file.
    if (m_nDialogType == 1 && szName[0] != '\0' && !HasFileNamed(szName) &&
        CountMatchingFiles() > 1) {
        RefreshFileList();
        return;
    }
    if (g_pFileSystem->FileExists(szCandidate) || (m_nDialogType == 0 && szName[0] != '\0'))
        PostFileSelected(szCandidate);
    else
        OnItemSelected();
}

void FileOpenDialog::PostFileSelected(const char* pszFullPath)
{
    if (m_bFileSelected)
        return;
    m_bFileSelected = true;
    // The name as it is spelled on disk (names are found ignoring case).
    char szOnDisk[sizeof(m_szCurrentDir) + kFileNameBytes] = "";
    if (!g_pFileSystem->FindLocalPath(pszFullPath, szOnDisk, sizeof(szOnDisk)))
        K_CopyString(szOnDisk, pszFullPath, sizeof(szOnDisk));
    KeyValues* pMessage = new KeyValues("FileSelected", "fullpath", szOnDisk);
    if (KeyValues* pData = m_pFileTypeCombo->ActiveItemData()) {
        if (pData->FindChild("filterinfo"))
            pMessage->WriteString("filterinfo", pData->ReadString("filterinfo", ""));
    }
    if (m_pContext) {
        pMessage->AppendChild(m_pContext);
        m_pContext = nullptr;
    }
    PostActionSignal(pMessage);
    CloseModal();
}

void FileOpenDialog::SelectFolder()
{
    char szName[kFileNameBytes] = "";
    bool bTrailingSeparator = false;
    if (!ReadTypedName(szName, sizeof(szName), bTrailingSeparator))
        return;
    char szFullPath[sizeof(m_szCurrentDir) + kFileNameBytes] = "";
    K_CopyString(szFullPath, IsSeparator(szName[0]) ? "" : m_szCurrentDir, sizeof(szFullPath));
    K_AppendLimited(szFullPath, szName, sizeof(szFullPath));
    K_SetSlashes(szFullPath, '/');
    if (g_pFileSystem->FileExists(szFullPath)) {
        PostFileSelected(szFullPath);
        return;
    }
    PopulateDriveList();
    PopulateFileList();
}

void FileOpenDialog::MoveUpFolder()
{
    char szPath[sizeof(m_szCurrentDir)];
    K_CopyString(szPath, m_szCurrentDir, sizeof(szPath));
    K_StripTrailingSlash(szPath);
    K_RemoveFileName(szPath);
    if (szPath[0] != '/')
        K_CopyString(szPath, "/", sizeof(szPath));
    else if (strcmp(szPath, "/") != 0)
        K_AppendLimited(szPath, "/", sizeof(szPath));
    SetStartDirectory(szPath);
    PopulateFileList();
    InvalidateLayout(false, false);
    m_pFileList->RequestFocus(0);
}

void FileOpenDialog::OnFolderUp()
{
    MoveUpFolder();
    OnOpen();
}

void FileOpenDialog::OnItemSelected()
{
    if (m_pFileList->GetSelectedItemsCount() == 1) {
        KeyValues* pData = m_pFileList->GetItemValues(m_pFileList->GetSelectedItem(0));
        m_pFileNameCombo->SetText(pData ? pData->ReadString("text", "") : "");
    } else {
        m_pFileNameCombo->SetText("");
    }
    m_pFileNameCombo->Repaint();
    InvalidateLayout(false, false);
}

void FileOpenDialog::OnListItemSelected()
{
    OnItemSelected();
}

void FileOpenDialog::OnTextChanged(KeyValues* pMessage)
{
    Panel* pSender = static_cast<Panel*>(pMessage->ReadPointer("panel", nullptr));
    if (pSender == m_pFullPathEdit) {
        m_pFileNameCombo->HideMenu();
        m_pFileNameCombo->SetText("");
        OnOpen();
    } else if (pSender == m_pFileTypeCombo) {
        m_pFileNameCombo->HideMenu();
        CUtlHeapString filter;
        GetActiveFilter(filter);
        if (strcmp(filter.Text(), m_ListedFilter.Text()) != 0 ||
            strcmp(m_szCurrentDir, m_ListedFolder.Text()) != 0)
            PopulateFileList();
    }
}

void FileOpenDialog::OnMatchStringSelected()
{
    char szName[kFileNameBytes] = "";
    m_pFileNameCombo->GetText(szName, sizeof(szName));
    m_MatchText = szName;
    RefreshFileList();
}

// ---- History ----

void FileOpenDialog::AddToHistory(const char* pszName)
{
    for (const CUtlHeapString& name : m_History) {
        if (K_CompareNoCase(name.Text(), pszName) == 0)
            return;
    }
    // A full history gives up its most recent name.
    while (m_History.Count() >= kMaxHistory)
        m_History.Remove(m_History.Count() - 1);
    m_History.AddToTail(CUtlHeapString(pszName));
    PostMessage(this, new KeyValues("PopulateFileNameSearchHistory"));
}

void FileOpenDialog::PopulateFileNameSearchHistory()
{
    m_pFileNameCombo->ClearItems();
    for (const CUtlHeapString& name : m_History)
        m_pFileNameCombo->AddItem(name.Text(), nullptr);
}

// ---- New folder ----

void FileOpenDialog::OnNewFolder()
{
    if (Panel* pOld = m_hNewFolderDialog.Get())
        pOld->MarkForDeletion();
    auto* pDialog =
        new InputDialog(this, "#FileOpenDialog_NewFolder_InputTitle",
                        "#FileOpenDialog_NewFolderPrompt", "#FileOpenDialog_NewFolder_DefaultName");
    m_hNewFolderDialog.Set(pDialog);
    m_hSavedModal = g_pTeskInput->GetModalPanel();
    pDialog->SetSmallCaption(true);
    pDialog->SetMultiline(false);
    pDialog->DoModal(new KeyValues("NewFolder"));
}

void FileOpenDialog::OnInputCompleted(KeyValues* pMessage)
{
    if (Panel* pDialog = m_hNewFolderDialog.Get())
        pDialog->MarkForDeletion();
    m_hNewFolderDialog.Clear();
    if (m_hSavedModal)
        g_pTeskInput->SetModalPanel(m_hSavedModal);
    const std::string name = pMessage->ReadString("text", "");
    const bool bRefused = name.empty() || name == "." || name == ".." ||
                          name.find_first_of("/\\") != std::string::npos;
    if (bRefused) {
        ShowNewFolderError();
        return;
    }
    if (CreateNewFolder(name.c_str()))
        OnOpen();
}

void FileOpenDialog::OnInputCanceled()
{
    if (m_hSavedModal)
        g_pTeskInput->SetModalPanel(m_hSavedModal);
}

void FileOpenDialog::ShowNewFolderError()
{
    auto* pBox = new MessageBox("#FileOpenDialog_NewFolder_InputTitle",
                                "#FileOpenDialog_NewFolder_InvalidName", this);
    pBox->ShowModalOverFrame(this);
}

bool FileOpenDialog::CreateNewFolder(const char* pszName)
{
    // The name is checked: it holds no separator and is neither "." nor "..", so joined to the
    // look-in folder it names an entry of that folder. Room for the suffix and the join is
    // kept, so no candidate is ever cut.
    const size_t nNeeded = strlen(m_szCurrentDir) + strlen(pszName) + 8;
    char szCandidate[kFileNameBytes * 2];
    char szPath[sizeof(m_szCurrentDir) * 2];
    if (nNeeded >= sizeof(szPath) || strlen(pszName) + 8 >= sizeof(szCandidate))
        return false;
    for (int i = 1; i <= kLastFolderSuffix; ++i) {
        if (i == 1)
            K_CopyString(szCandidate, pszName, sizeof(szCandidate));
        else
            K_Format(szCandidate, sizeof(szCandidate), "%s%d", pszName, i);
        K_CopyString(szPath, m_szCurrentDir, sizeof(szPath));
        K_AppendLimited(szPath, szCandidate, sizeof(szPath));
        if (g_pFileSystem->FileExists(szPath) || g_pFileSystem->IsFolder(szPath))
            continue;
        if (!g_pFileSystem->CreateFolderPath(szPath))
            return false;
        m_pFileNameCombo->SetText(szCandidate);
        return true;
    }
    return false;
}

// ---- Explorer, commands and closing ----

void FileOpenDialog::OpenInExplorer()
{
    if (g_pTeskSystem)
        g_pTeskSystem->ShellOpen("open", m_szCurrentDir);
}

void FileOpenDialog::OnCommand(const char* pszCommand)
{
    if (K_CompareNoCase(pszCommand, "Cancel") == 0)
        Close();
    else
        Frame::OnCommand(pszCommand);
}

void FileOpenDialog::OnClose()
{
    s_nSortColumn = m_pFileList->GetSortColumn();
    if (!m_bFileSelected) {
        m_bFileSelected = true;
        PostActionSignal(new KeyValues("FileSelectionCancelled"));
    }
    m_pFileNameCombo->SetText("");
    m_pFileNameCombo->HideMenu();
    // Frame's close gives modality back to the panel that held it before the dialog.
    Frame::OnClose();
}

} // namespace tesk
