/*
 * Binds the shared test loader to this target's bin folder and hands out the file system module's
 * factory behind a plain factory function.
 */
#include "ModuleLoading.h"

#include "testsupport/ModuleLoading.h"

namespace tesk2_support {

std::string GetBinFolder()
{
    return testsupport::TestBinFolder(TESK2_TEST_BIN_DIR);
}

InterfaceFactoryFn LoadModuleFactory(const char* pszModule)
{
    return testsupport::LoadModuleFactory(GetBinFolder(), pszModule);
}

void* FileSystemFactory(const char* pszName, int* pReturnCode)
{
    // The static keeps a null result too, so a failed load is not tried again.
    static const InterfaceFactoryFn s_pfnFactory = LoadModuleFactory("trovash.so");
    if (s_pfnFactory)
        return s_pfnFactory(pszName, pReturnCode);
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}

} // namespace tesk2_support
