// A stand-in module for the group tests: its CreateInterface forwards to a factory that the test
// hands it after loading (FakeModule_SetFactory), so the systems themselves live in the test.
// Built without NO_FACTORY it exports CreateInterface; with it, only the setter.

#include "appframework/iappsystem.h"

namespace {
InterfaceFactoryFn s_pfnFactory = nullptr;
}

KELM_EXPORT_FACTORY void FakeModule_SetFactory(InterfaceFactoryFn pfnFactory)
{
    s_pfnFactory = pfnFactory;
}

#if !defined(FAKE_MODULE_NO_FACTORY)
KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)
{
    if (s_pfnFactory)
        return s_pfnFactory(pszName, pReturnCode);
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}
#endif
