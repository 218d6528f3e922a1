#include "ModuleLoading.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace tesk2_support {

std::string GetBinFolder()
{
    const char* pszDir = getenv("KELM_TEST_BIN_DIR");
    return (pszDir && pszDir[0]) ? pszDir : TESK2_TEST_BIN_DIR;
}

InterfaceFactoryFn LoadModuleFactory(const char* pszModule)
{
    const std::string path = GetBinFolder() + "/" + pszModule;
    void* pModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!pModule) {
        fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return nullptr;
    }
    return reinterpret_cast<InterfaceFactoryFn>(dlsym(pModule, "CreateInterface"));
}

void* FileSystemFactory(const char* pszName, int* pReturnCode)
{
    static const InterfaceFactoryFn s_pfnFactory = LoadModuleFactory("trovash.so");
    if (s_pfnFactory)
        return s_pfnFactory(pszName, pReturnCode);
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}

} // namespace tesk2_support
