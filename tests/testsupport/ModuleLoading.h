// Loads a staged module of the build into a test or benchmark the way the application loads
// one: dlopen of its path in a bin folder (RTLD_NOW | RTLD_LOCAL), its CreateInterface found by
// name. A module loaded here stays loaded until its caller closes it; most keep it for the
// life of the process.
#pragma once

#include "appframework/iappsystem.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace testsupport {

// $KELM_TEST_BIN_DIR (CTest sets it to the staged game/bin), else the fallback.
inline std::string TestBinFolder(const char* pszFallback)
{
    const char* pszDir = getenv("KELM_TEST_BIN_DIR");
    return (pszDir && pszDir[0]) ? pszDir : pszFallback;
}

// The module at strFolder/pszModule; null, with a line on standard error, when it does not load.
inline void* LoadModule(const std::string& strFolder, const char* pszModule)
{
    const std::string strPath = strFolder + "/" + pszModule;
    void* pModule = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!pModule)
        fprintf(stderr, "cannot load %s: %s\n", strPath.c_str(), dlerror());
    return pModule;
}

// The loaded module's CreateInterface; null when pModule is null or has none.
inline InterfaceFactoryFn ModuleFactory(void* pModule)
{
    return pModule ? reinterpret_cast<InterfaceFactoryFn>(dlsym(pModule, "CreateInterface"))
                   : nullptr;
}

// The CreateInterface of the module at strFolder/pszModule, which stays loaded; null when the
// module does not load.
inline InterfaceFactoryFn LoadModuleFactory(const std::string& strFolder, const char* pszModule)
{
    return ModuleFactory(LoadModule(strFolder, pszModule));
}

// The interface pszVersion of the module at strFolder/pszModule, which stays loaded; null when
// the module does not load or does not answer the name.
template <class T>
T* LoadModuleInterface(const std::string& strFolder, const char* pszModule, const char* pszVersion)
{
    const InterfaceFactoryFn pfnFactory = LoadModuleFactory(strFolder, pszModule);
    return pfnFactory ? static_cast<T*>(pfnFactory(pszVersion, nullptr)) : nullptr;
}

} // namespace testsupport
