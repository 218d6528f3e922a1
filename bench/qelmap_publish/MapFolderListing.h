// A folder's map files read the way the file-open dialog's floors read them: readdir, one stat per
// entry relative to the open folder, the "*.bsp" files (ignoring case) kept with their size and
// time, the names sorted ignoring case. Shared by the floor in the benchmark's own process and
// the bare program's listing window.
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

} // namespace process_bench
