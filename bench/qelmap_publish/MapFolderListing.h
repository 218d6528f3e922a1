// A folder's map files read the way the file-open dialog's floors read them: readdir, one stat per
// entry relative to the open folder, the "*.bsp" files (ignoring case) kept with their size and
// time, the names sorted ignoring case. Shared by the floor in the benchmark's own process and
// the bare program's listing window. ReadMapFolderPage reads what one page shows: the names
// alone, sorted, then a stat for each of the first rows.
#pragma once

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace process_bench {

struct ListedMapFile
{
    std::string m_Name;
    off_t m_nSize;
    time_t m_nModified;
};

// The folder's map files by name; empty when it cannot be read.
inline std::vector<ListedMapFile> ReadMapFolder(const std::string& strFolder)
{
    std::vector<ListedMapFile> files;
    DIR* pDir = opendir(strFolder.c_str());
    while (const dirent* pEntry = pDir ? readdir(pDir) : nullptr) {
        struct stat info;
        if (pEntry->d_name[0] != '.' && fstatat(dirfd(pDir), pEntry->d_name, &info, 0) == 0 &&
            fnmatch("*.bsp", pEntry->d_name, FNM_CASEFOLD) == 0)
            files.push_back({pEntry->d_name, info.st_size, info.st_mtime});
    }
    if (pDir)
        closedir(pDir);
    std::sort(files.begin(), files.end(), [](const ListedMapFile& a, const ListedMapFile& b) {
        return strcasecmp(a.m_Name.c_str(), b.m_Name.c_str()) < 0;
    });
    return files;
}

// The folder's map files by name, only the first nRows with their size and time; empty when it
// cannot be read.
inline std::vector<ListedMapFile> ReadMapFolderPage(const std::string& strFolder, size_t nRows)
{
    std::vector<ListedMapFile> files;
    DIR* pDir = opendir(strFolder.c_str());
    while (const dirent* pEntry = pDir ? readdir(pDir) : nullptr) {
        if (pEntry->d_name[0] != '.' && pEntry->d_type != DT_DIR &&
            fnmatch("*.bsp", pEntry->d_name, FNM_CASEFOLD) == 0)
            files.push_back({pEntry->d_name, 0, 0});
    }
    std::sort(files.begin(), files.end(), [](const ListedMapFile& a, const ListedMapFile& b) {
        return strcasecmp(a.m_Name.c_str(), b.m_Name.c_str()) < 0;
    });
    for (size_t i = 0; i < files.size() && i < nRows; ++i) {
        struct stat info;
        if (fstatat(dirfd(pDir), files[i].m_Name.c_str(), &info, 0) == 0) {
            files[i].m_nSize = info.st_size;
            files[i].m_nModified = info.st_mtime;
        }
    }
    if (pDir)
        closedir(pDir);
    return files;
}

} // namespace process_bench
