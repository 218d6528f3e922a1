// The input module: one application system that answers its version name and does nothing
// else. Its factory answers no other name.

#include "kavrel/ikavrel.h"

#include <cstring>

namespace {
class CKavrelInput final : public IAppSystem
{
  public:
    bool Connect(InterfaceFactoryFn /*pfnFactory*/) override { return true; }
    void Disconnect() override {}
    void* GetInterface(const char* pszInterfaceName) override
    {
        return pszInterfaceName && strcmp(pszInterfaceName, KAVREL_INTERFACE_VERSION) == 0
                   ? this
                   : nullptr;
    }
    int Init() override { return INIT_OK; }
    void Shutdown() override {}
    const AppSystemDependency* GetDependencyList() override { return nullptr; }
};

CKavrelInput s_KavrelInput;
} // namespace

KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)
{
    void* pInterface = s_KavrelInput.GetInterface(pszName);
    if (pReturnCode)
        *pReturnCode = pInterface ? IFACE_OK : IFACE_FAILED;
    return pInterface;
}
