#include "pathtools.h"

#include "corelib/strtools.h"

#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace trovash {

bool EqualNoCase(const char* pszA, const char* pszB)
{
    return K_CompareNoCase(pszA, pszB) == 0;
}

std::string NormalizeSlashes(const char* pszName)
{
    std::string out;
    out.reserve(strlen(pszName));
    for (const char* p = pszName; *p; ++p) {
        const char c = (*p == '\\') ? '/' : *p;
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (name.empty())
        return folder;
    if (folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string CollapseDots(const std::string& path)
{
    const bool bAbsolute = IsAbsolute(path);
    std::vector<std::string> kept;
    for (std::string& part : SplitComponents(path)) {
        if (part == ".")
            continue;
        if (part == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (part == ".." && bAbsolute)
            continue; // the root's parent is the root
        else
            kept.push_back(std::move(part));
    }
    std::string out = bAbsolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out += '/';
        out += kept[i];
    }
    return out;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

EntryKind GetEntryKind(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

static bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

namespace {

// Folder listings kept for the lookups that ignore case: a start looks for a dozen files along
// the same few search folders, and each miss listed a folder again. A kept listing serves while
// the folder's identity and change times are what they were when it was read (one stat instead
// of a listing). A folder whose entries changed less than kSettledSeconds before its listing is
// not kept: a later change in the same tick of a coarse file-system clock would leave its times
// as they were. A change of entries long after sets the modification time to a new one.
class CFolderListings
{
  public:
    // The folder's entry names, kept or read now; false when the folder cannot be read.
    template <class Fn> bool WithNames(const std::string& folder, Fn onNames)
    {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0)
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Listings.find(folder);
        if (it != m_Listings.end() && it->second.IsOf(st)) {
            onNames(it->second.m_Names);
            return true;
        }
        Listing listing;
        listing.m_Stat = st;
        if (!ReadNames(folder, listing.m_Names))
            return false;
        onNames(listing.m_Names);
        if (!IsSettled(st) || listing.m_Names.size() > kMaxNames)
            return true;
        if (m_Listings.size() >= kMaxFolders)
            m_Listings.clear();
        m_Listings[folder] = std::move(listing);
        return true;
    }

  private:
    static constexpr time_t kSettledSeconds = 2;
    static constexpr size_t kMaxFolders = 64;
    // A folder of many files (a map folder the file dialog shows) is listed each time instead
    // of being kept in memory.
    static constexpr size_t kMaxNames = 4096;

    struct Listing
    {
        struct stat m_Stat;
        std::vector<std::string> m_Names;
        bool IsOf(const struct stat& st) const
        {
            return st.st_dev == m_Stat.st_dev && st.st_ino == m_Stat.st_ino &&
                   SameTime(st.st_mtim, m_Stat.st_mtim) && SameTime(st.st_ctim, m_Stat.st_ctim);
        }
    };

    static bool SameTime(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    // The last change of entries at least kSettledSeconds before now (a time ahead of the clock
    // is not).
    static bool IsSettled(const struct stat& st)
    {
        return st.st_mtim.tv_sec <= time(nullptr) - kSettledSeconds;
    }
    static bool ReadNames(const std::string& folder, std::vector<std::string>& names)
    {
        DIR* pDir = opendir(folder.c_str());
        if (!pDir)
            return false;
        while (const dirent* pEntry = readdir(pDir))
            names.emplace_back(pEntry->d_name);
        closedir(pDir);
        return true;
    }

    std::mutex m_Mutex;
    std::unordered_map<std::string, Listing> m_Listings;
};

CFolderListings& FolderListings()
{
    static CFolderListings s_Listings;
    return s_Listings;
}

} // namespace

// The entry of the folder whose name equals the component ignoring ASCII case; the first in byte
// order when several do, so the choice does not depend on the directory's order.
static bool FindEntryNoCase(const std::string& folder, const std::string& component,
                            std::string* pFound)
{
    bool bFound = false;
    const auto takeMatch = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (!EqualNoCase(name.c_str(), component.c_str()))
                continue;
            if (!bFound || name < *pFound)
                *pFound = name;
            bFound = true;
        }
    };
    FolderListings().WithNames(folder.empty() ? "." : folder, takeMatch);
    return bFound;
}

size_t ResolveCase(const std::string& folder, const std::string& relative, std::string* pResolved,
                   std::optional<EntryKind>* pKind)
{
    const std::vector<std::string> parts = SplitComponents(relative);
    const std::string exact = JoinPath(folder, relative);
    if (pKind)
        pKind->reset();
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
        // The look at the exact name tells the kind, unless it is a link to follow.
        if (pKind && !S_ISLNK(st.st_mode))
            *pKind = S_ISDIR(st.st_mode)   ? EntryKind::Folder
                     : S_ISREG(st.st_mode) ? EntryKind::File
                                           : EntryKind::Other;
        *pResolved = exact;
        return parts.size();
    }
    std::string current = folder;
    size_t nResolved = 0;
    for (; nResolved < parts.size(); ++nResolved) {
        const std::string& part = parts[nResolved];
        std::string candidate = JoinPath(current, part);
        // The whole name spelled as given is known to be missing.
        if (part != "." && part != ".." && (candidate == exact || !Exists(candidate))) {
            std::string found;
            if (!FindEntryNoCase(current, part, &found))
                break;
            candidate = JoinPath(current, found);
        }
        current = std::move(candidate);
    }
    for (size_t i = nResolved; i < parts.size(); ++i)
        current = JoinPath(current, parts[i]);
    *pResolved = current;
    return nResolved;
}

bool CopyOut(const std::string& text, char* pszBuffer, int nBufferSize)
{
    if (!pszBuffer || nBufferSize <= 0)
        return false;
    if (text.size() + 1 > static_cast<size_t>(nBufferSize)) {
        pszBuffer[0] = '\0';
        return false;
    }
    memcpy(pszBuffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace trovash
