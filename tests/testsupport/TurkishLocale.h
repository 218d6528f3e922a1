// The Turkish locale (tr_TR.UTF-8) for one test: the C library's case folds follow it, and it
// folds 'I' to a dotless i, so "userid" and "UserId" differ for strcasecmp. Where the machine
// has no compiled copy, the object compiles one from the C library's locale sources (localedef,
// package locales) into a folder of its own and points LOCPATH there. The locale and LOCPATH
// are put back as they were when the object goes. One thread.
#pragma once

#include "testsupport/TempFolder.h"

#include <clocale>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

class CScopedTurkishLocale
{
  public:
    CScopedTurkishLocale()
    {
        const char* pszOldLocale = setlocale(LC_ALL, nullptr);
        m_strOldLocale = pszOldLocale ? pszOldLocale : "C";
        const char* pszOldPath = getenv("LOCPATH");
        m_bHadPath = pszOldPath != nullptr;
        m_strOldPath = pszOldPath ? pszOldPath : "";
        m_bActive = setlocale(LC_ALL, kName) != nullptr;
        if (!m_bActive && Compile()) {
            setenv("LOCPATH", m_Folder.Path().c_str(), 1);
            m_bActive = setlocale(LC_ALL, kName) != nullptr;
        }
    }
    ~CScopedTurkishLocale()
    {
        setlocale(LC_ALL, m_strOldLocale.c_str());
        if (m_bHadPath)
            setenv("LOCPATH", m_strOldPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    CScopedTurkishLocale(const CScopedTurkishLocale&) = delete;
    CScopedTurkishLocale& operator=(const CScopedTurkishLocale&) = delete;

    // Whether the process now runs in the Turkish locale.
    bool Active() const { return m_bActive; }

  private:
    static constexpr const char* kName = "tr_TR.UTF-8";

    bool Compile()
    {
        if (m_Folder.Path().empty())
            return false;
        std::string output = m_Folder.File(kName);
        std::string tool = "localedef", input = "-i", source = "tr_TR", charmap = "-f",
                    encoding = "UTF-8";
        char* argv[] = {&tool[0],     &input[0],  &source[0], &charmap[0],
                        &encoding[0], &output[0], nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0)
            return false;
        int nStatus = 0;
        return waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
    }

    CTempFolder m_Folder{"kelm-locale"};
    std::string m_strOldLocale;
    std::string m_strOldPath;
    bool m_bHadPath = false;
    bool m_bActive = false;
};
