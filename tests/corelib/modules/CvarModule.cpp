// A module with console variables of its own copy of the core library. Its system
// "KelmTestCvars001" connects that copy to the process's console-variable system and registers
// the variables in Init; Shutdown unregisters them.

#include "corelib/convar.h"
#include "corelib/interface.h"

#include <cstring>

namespace {
ConVar s_ModuleSpeed("kelmtest_speed", "7", 0, "speed of the test module", true, 0.0f, true, 10.0f);

class CTestCvarSystem final : public IAppSystem
{
  public:
    bool Connect(InterfaceFactoryFn pfnFactory) override
    {
        ConnectCoreLibrary(&pfnFactory, 1);
        return g_pCvarModule != nullptr;
    }
    void Disconnect() override { DisconnectCoreLibrary(); }
    void* GetInterface(const char*) override { return nullptr; }
    int Init() override
    {
        RegisterConsoleVariables();
        return INIT_OK;
    }
    void Shutdown() override { UnregisterConsoleVariables(); }
    const AppSystemDependency* GetDependencyList() override { return nullptr; }
};
CTestCvarSystem s_System;
} // namespace

KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)
{
    const bool bFound = pszName && strcmp(pszName, "KelmTestCvars001") == 0;
    if (pReturnCode)
        *pReturnCode = bFound ? IFACE_OK : IFACE_FAILED;
    return bFound ? static_cast<IAppSystem*>(&s_System) : nullptr;
}
