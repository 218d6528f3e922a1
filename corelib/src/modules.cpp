// Module loading: names are resolved against the executable's bin folder, mapped from the
// system's ".dll" names to our ".so" files at the OS boundary, and checked for debug builds.

#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "kelm0/commandline.h"
#include "kelm0/dbg.h"
#include "kelm0/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr int kMaxModulePath = 1024;
constexpr int kMaxVariantName = 260;
constexpr int kDebugMappingSize = 1024;

bool IsAbsoluteName(const char* pszName)
{
    return K_IsPathSeparator(pszName[0]);
}

// Copies the text cut to fit; false when it was cut.
bool CopyCut(char* pszOut, int nOutSize, const char* pszText)
{
    if (nOutSize <= 0)
        return false;
    const int nLength = snprintf(pszOut, static_cast<size_t>(nOutSize), "%s", pszText);
    return nLength >= 0 && nLength < nOutSize;
}

// A name that did not fit its buffer names another file: it is never loaded.
bool FitsOrWarn(bool bFits, const char* pszName)
{
    if (!bFits)
        Warning("Module name too long, not loaded: %.200s...\n", pszName);
    return bFits;
}

// Names of the named debug mapping, kept for unlinking at exit.
char s_szDebugMappingName[64];
int s_nDebugMappingFd = -1;

void RemoveDebugMapping()
{
    if (s_nDebugMappingFd < 0)
        return;
    shm_unlink(s_szDebugMappingName);
    close(s_nDebugMappingFd);
    s_nDebugMappingFd = -1;
}

// Marks the process as running a debug module, once: a 1024-byte read-write named shared
// memory object that lives until the process ends.
void CreateDebugMapping()
{
    if (s_nDebugMappingFd >= 0)
        return;
    snprintf(s_szDebugMappingName, sizeof(s_szDebugMappingName), "/DRUMEL-MODULE-DEBUG-%08X",
             static_cast<unsigned>(getpid()));
    const int fd = shm_open(s_szDebugMappingName, O_CREAT | O_RDWR, 0600);
    if (fd < 0)
        return;
    if (ftruncate(fd, kDebugMappingSize) != 0) {
        shm_unlink(s_szDebugMappingName);
        close(fd);
        return;
    }
    s_nDebugMappingFd = fd;
    atexit(RemoveDebugMapping);
}

ModuleHandle_t LoadLibraryFile(const char* pszName)
{
    char szFile[kMaxModulePath];
    if (!FitsOrWarn(BuildModuleFileName(pszName, szFile, sizeof(szFile)), pszName))
        return nullptr;
    void* pHandle = dlopen(szFile, RTLD_NOW | RTLD_LOCAL);
    if (!pHandle) {
        const char* pszReason = dlerror();
        DevWarning("%s\n", pszReason ? pszReason : szFile);
        return nullptr;
    }
    return static_cast<ModuleHandle_t>(pHandle);
}

// With "-xlsp" or "-ds" the variant "<name>_xlsp" or "<name>_ds" is tried before the name.
ModuleHandle_t LoadModuleVariant(const char* pszName)
{
    const char* pszSuffix = nullptr;
    if (CommandLine()->HasOption("-xlsp"))
        pszSuffix = "_xlsp";
    else if (CommandLine()->HasOption("-ds"))
        pszSuffix = "_ds";
    if (pszSuffix) {
        char szVariant[kMaxVariantName];
        if (!BuildModuleVariantName(pszName, pszSuffix, szVariant, sizeof(szVariant)))
            Warning("Module variant name too long, variant not tried: %.200s...\n", pszName);
        else if (ModuleHandle_t hModule = LoadLibraryFile(szVariant))
            return hModule;
    }
    return LoadLibraryFile(pszName);
}

// A debug build is refused unless allowed; an allowed one is announced and marked.
void CheckDebugBuild(ModuleHandle_t hModule, const char* pszName)
{
    if (!dlsym(hModule, "BuiltDebug"))
        return;
    if (!CommandLine()->HasOption("-allowdebug") && !Plat_IsInDebugSession()) {
        dlclose(hModule);
        Error("Module %s is a debug build\n", pszName);
    }
    DevWarning("Module %s is a debug build\n", pszName);
    CreateDebugMapping();
}
} // namespace

bool BuildModuleCandidatePath(const char* pszFolder, const char* pszName, char* pszOut,
                              int nOutSize)
{
    char szFolder[kMaxModulePath];
    if (!CopyCut(szFolder, sizeof(szFolder), pszFolder) || nOutSize <= 0)
        return false;
    size_t nLength = strlen(szFolder);
    if (nLength > 0 && K_IsPathSeparator(szFolder[nLength - 1]))
        szFolder[--nLength] = '\0';
    const bool bInBin = strncmp(pszName, "bin/", 4) == 0 ||
                        (nLength >= 3 && strcmp(szFolder + nLength - 3, "bin") == 0);
    const int nWritten = snprintf(pszOut, static_cast<size_t>(nOutSize),
                                  bInBin ? "%s/%s" : "%s/bin/%s", szFolder, pszName);
    return nWritten >= 0 && nWritten < nOutSize;
}

bool BuildModuleVariantName(const char* pszName, const char* pszSuffix, char* pszOut, int nOutSize)
{
    if (!CopyCut(pszOut, nOutSize, pszName))
        return false;
    // Only the last component's extension is cut: folders may hold dots.
    char* pszComponent = pszOut;
    for (char* p = pszOut; *p; ++p) {
        if (K_IsPathSeparator(*p))
            pszComponent = p + 1;
    }
    if (char* pszDot = strrchr(pszComponent, '.'))
        *pszDot = '\0';
    const size_t nLength = strlen(pszOut);
    return CopyCut(pszOut + nLength, nOutSize - static_cast<int>(nLength), pszSuffix);
}

bool BuildModuleFileName(const char* pszName, char* pszOut, int nOutSize)
{
    if (nOutSize <= 0)
        return false;
    bool bFits;
    if (K_FindNoCase(pszName, ".dll")) {
        bFits = CopyCut(pszOut, nOutSize, pszName);
    } else {
        const int nWritten = snprintf(pszOut, static_cast<size_t>(nOutSize), "%s.dll", pszName);
        bFits = nWritten >= 0 && nWritten < nOutSize;
    }
    K_SetSlashes(pszOut, '/');
    const size_t nLength = strlen(pszOut);
    if (nLength >= 4 && K_CompareNoCase(pszOut + nLength - 4, ".dll") == 0)
        CopyCut(pszOut + nLength - 4, nOutSize - static_cast<int>(nLength - 4), ".so");
    return bFits;
}

bool GetExecutableFolder(char* pszOut, int nOutSize)
{
    char szExe[kMaxModulePath];
    if (nOutSize <= 0 || !Plat_GetModuleFilename(szExe, sizeof(szExe)))
        return false;
    char* pszSlash = strrchr(szExe, '/');
    if (!pszSlash)
        return false;
    *pszSlash = '\0';
    return CopyCut(pszOut, nOutSize, szExe[0] ? szExe : "/");
}

ModuleHandle_t LoadModuleByName(const char* pszName)
{
    if (!pszName || !pszName[0])
        return nullptr;
    ModuleHandle_t hModule = nullptr;
    if (IsAbsoluteName(pszName)) {
        hModule = LoadModuleVariant(pszName);
    } else {
        // The executable's folder stands where a Windows loader would take the current one: a
        // module is never picked up from wherever the tool was started.
        char szFolder[kMaxModulePath];
        if (!GetExecutableFolder(szFolder, sizeof(szFolder)))
            return nullptr;
        char szCandidate[kMaxModulePath];
        if (!FitsOrWarn(
                BuildModuleCandidatePath(szFolder, pszName, szCandidate, sizeof(szCandidate)),
                pszName))
            return nullptr;
        hModule = LoadModuleVariant(szCandidate);
    }
    if (hModule)
        CheckDebugBuild(hModule, pszName);
    return hModule;
}

void ReleaseModule(ModuleHandle_t hModule)
{
    if (hModule)
        dlclose(hModule);
}

InterfaceFactoryFn GetModuleFactory(ModuleHandle_t hModule)
{
    if (!hModule)
        return nullptr;
    return reinterpret_cast<InterfaceFactoryFn>(dlsym(hModule, "CreateInterface"));
}
