// A temporary folder for one test or benchmark: made under $TMPDIR (or /tmp) with a unique name,
// removed with everything below it when the object goes. Paths are absolute, without symbolic
// links. Path() is empty when the folder could not be made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <vector>

class CTempFolder
{
  public:
    // pszPrefix names the folder's owner in its name ("<prefix>-XXXXXX").
    explicit CTempFolder(const char* pszPrefix = "kelmtest") { m_Path = Make(pszPrefix); }
    ~CTempFolder() { Remove(m_Path); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    // Path() + '/' + name.
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

    // Removes a folder with everything below it, unreadable entries included.
    static void Remove(const std::string& path)
    {
        if (!path.empty())
            nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

  private:
    static std::string Make(const char* pszPrefix)
    {
        const char* pszBase = getenv("TMPDIR");
        const std::string pattern = std::string(pszBase && pszBase[0] ? pszBase : "/tmp") + "/" +
                                    (pszPrefix ? pszPrefix : "kelmtest") + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return std::string();
        char szResolved[PATH_MAX];
        return realpath(buffer.data(), szResolved) ? std::string(szResolved)
                                                   : std::string(buffer.data());
    }
    static int RemoveEntry(const char* pszPath, const struct stat*, int nType, struct FTW*)
    {
        // A test may have taken the rights away; links are removed, never followed.
        if (nType != FTW_SL && nType != FTW_SLN)
            chmod(pszPath, 0700);
        return remove(pszPath);
    }

    std::string m_Path;
};
