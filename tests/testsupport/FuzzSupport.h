// Helpers of the fuzz targets: a check that stops the run where libFuzzer sees it, a listener
// that keeps the platform module's log off standard error while the target runs, a folder of
// the process's own for targets whose input has to be a file, and flags a target runs with
// unless its command line says otherwise.
#pragma once

#include "kelm0/dbg.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

inline void FuzzCheck(bool bCondition)
{
    if (!bCondition)
        __builtin_trap();
}

// Registers a do-nothing logging listener once per process.
inline void SilenceFuzzLog()
{
    class CQuietListener final : public ILoggingListener
    {
      public:
        void Log(const LoggingContext_t*, const char*) override {}
    };
    static CQuietListener s_Listener;
    static const bool s_bInstalled = (LoggingSystem_RegisterLoggingListener(&s_Listener), true);
    (void)s_bInstalled;
}

// A folder made on first use and removed when the process ends: in memory (/dev/shm) where
// there is one, as the targets write a file or more for every input.
inline const std::string& FuzzFolder()
{
    static const std::string s_Path = [] {
        const char* pszTemp = getenv("TMPDIR");
        std::string pattern = pszTemp && pszTemp[0] ? pszTemp : "/tmp";
        if (access("/dev/shm", W_OK) == 0)
            pattern = "/dev/shm";
        pattern += "/kelm-fuzz-XXXXXX";
        FuzzCheck(mkdtemp(&pattern[0]) != nullptr);
        return pattern;
    }();
    static const bool s_bRemoveAtExit = (atexit([] { CTempFolder::Remove(FuzzFolder()); }), true);
    (void)s_bRemoveAtExit;
    return s_Path;
}

// Writes the bytes as the whole file (made anew); stops the run when the file cannot be written.
inline void WriteFuzzFile(const std::string& path, const uint8_t* pData, size_t nSize)
{
    FuzzCheck(testsupport::WriteWholeFile(path, pData, nSize));
}

// For LLVMFuzzerInitialize, which libFuzzer calls before it reads its flags: puts the flags
// before the command line's own, so that a flag given there still wins.
inline void AddDefaultFuzzFlags(int* pArgc, char*** pArgv, std::initializer_list<const char*> flags)
{
    static std::vector<char*> s_Args;
    s_Args.assign(*pArgv, *pArgv + 1);
    for (const char* pszFlag : flags)
        s_Args.push_back(const_cast<char*>(pszFlag));
    s_Args.insert(s_Args.end(), *pArgv + 1, *pArgv + *pArgc);
    s_Args.push_back(nullptr);
    *pArgc = int(s_Args.size()) - 1;
    *pArgv = s_Args.data();
}
