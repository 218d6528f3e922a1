/*
 * Keeps fake systems in one map keyed by interface name and writes their lifecycle calls, the
 * group's stages and logged warnings into one trace, whose order tests can compare. A test defines
 * its systems first; the group's Create then adds them, LoadModule hands FakeFactory to the loaded
 * module, and the module's CreateInterface leads back to the map. The map owns the systems, so it
 * must not be cleared while a group still uses pointers to them.
 */
#include "FakeSystems.h"

#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace appfw_test {

namespace {
std::map<std::string, std::unique_ptr<CFakeSystem>>& Systems()
{
    static std::map<std::string, std::unique_ptr<CFakeSystem>> s_Systems;
    return s_Systems;
}

bool StartsWith(const char* pszText, const char* pszPrefix)
{
    return strncmp(pszText, pszPrefix, strlen(pszPrefix)) == 0;
}
} // namespace

void CTraceLog::Log(const LoggingContext_t* pContext, const char* pszMessage)
{
    if (pContext->m_Severity == LS_MESSAGE)
        return;
    std::string strText = pszMessage;
    // Only one newline is dropped: "a\n\n" becomes "warn: a\n".
    if (!strText.empty() && strText.back() == '\n')
        strText.pop_back();
    Trace().push_back("warn: " + strText);
}

CFakeSystem::CFakeSystem(std::string strName, FakeBehaviour behaviour)
    : m_strName(std::move(strName)), m_Behaviour(std::move(behaviour))
{
    // Copied from the member, since the parameter has already been moved from. The list is not
    // changed afterwards, so the pointer GetDependencyList gives out stays valid as long as the
    // system lives.
    m_List = m_Behaviour.m_Dependencies;
    m_List.push_back(AppSystemDependency{"", nullptr});
}

bool CFakeSystem::Connect(InterfaceFactoryFn pfnFactory)
{
    Trace().push_back("Connect " + m_strName);
    return pfnFactory && m_Behaviour.m_bConnect;
}

void CFakeSystem::Disconnect()
{
    Trace().push_back("Disconnect " + m_strName);
}

void* CFakeSystem::GetInterface(const char* pszInterfaceName)
{
    for (const std::string& strAnswer : m_Behaviour.m_Answers) {
        if (pszInterfaceName && strAnswer == pszInterfaceName)
            return this;
    }
    return nullptr;
}

int CFakeSystem::Init()
{
    Trace().push_back("Init " + m_strName);
    return m_Behaviour.m_nInit;
}

void CFakeSystem::Shutdown()
{
    Trace().push_back("Shutdown " + m_strName);
}

const AppSystemDependency* CFakeSystem::GetDependencyList()
{
    return m_Behaviour.m_Dependencies.empty() ? nullptr : m_List.data();
}

void DefineFakeSystem(const std::string& strName, FakeBehaviour behaviour)
{
    // Defining a name again destroys the earlier system, so pointers to it from FindFakeSystem or
    // FakeFactory dangle.
    Systems()[strName].reset(new CFakeSystem(strName, std::move(behaviour)));
}

void ClearFakeSystems()
{
    Systems().clear();
}

CFakeSystem* FindFakeSystem(const std::string& strName)
{
    auto it = Systems().find(strName);
    return it == Systems().end() ? nullptr : it->second.get();
}

void* FakeFactory(const char* pszName, int* pReturnCode)
{
    CFakeSystem* pSystem = pszName ? FindFakeSystem(pszName) : nullptr;
    if (pReturnCode)
        *pReturnCode = pSystem ? IFACE_OK : IFACE_FAILED;
    // Converted to the interface before it becomes void*, so that a caller can cast it back to
    // IAppSystem*; null stays null.
    return static_cast<IAppSystem*>(pSystem);
}

CTraceGroup::~CTraceGroup() = default;

bool CTraceGroup::Create()
{
    Trace().push_back(m_strTag + "Create");
    std::vector<AppSystemDependency> list = m_Systems;
    list.push_back(AppSystemDependency{"", ""});
    // The systems are added even when m_bCreate is false, so Create can fail with systems already
    // in the group.
    return AddSystems(list.data()) && m_bCreate;
}

bool CTraceGroup::PreInitialize()
{
    Trace().push_back(m_strTag + "PreInitialize");
    m_Order.clear();
    // The cast is unchecked: each system in the group must be a CFakeSystem.
    for (int i = 0; i < GetSystemCount(); ++i)
        m_Order.push_back(static_cast<CFakeSystem*>(GetSystem(i))->Name());
    return m_bPreInitialize;
}

bool CTraceGroup::PostInitialize()
{
    Trace().push_back(m_strTag + "PostInitialize");
    return m_bPostInitialize;
}

int CTraceGroup::Run()
{
    Trace().push_back(m_strTag + "Run");
    return m_nRun;
}

void CTraceGroup::PreShutdown()
{
    Trace().push_back(m_strTag + "PreShutdown");
}

void CTraceGroup::PostShutdown()
{
    Trace().push_back(m_strTag + "PostShutdown");
}

void CTraceGroup::Destroy()
{
    Trace().push_back(m_strTag + "Destroy");
}

ModuleHandle_t CTraceGroup::LoadModule(const char* pszName)
{
    ++m_nLoads;
    Trace().push_back(m_strTag + "Load " + pszName);
    if (StartsWith(pszName, "missing"))
        return nullptr;
    const bool bReal = StartsWith(pszName, "appfw_");
    ModuleHandle_t hModule = CAppSystemGroup::LoadModule(bReal ? pszName : "appfw_fake");
    if (!hModule)
        return nullptr;
    using SetFactoryFn = void (*)(InterfaceFactoryFn);
    // A module loaded under its own name need not export the setter; it is then returned as it is.
    void* pSetter = dlsym(reinterpret_cast<void*>(hModule), "FakeModule_SetFactory");
    if (pSetter)
        reinterpret_cast<SetFactoryFn>(pSetter)(&FakeFactory);
    return hModule;
}

} // namespace appfw_test
