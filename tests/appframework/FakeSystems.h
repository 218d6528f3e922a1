// Fake application systems and a group that records every call it makes and gets, with the
// warnings of the platform module's log, as one trace. The systems are created by the stand-in
// module tests/bin/appfw_fake.so, which forwards CreateInterface to FakeFactory.
#pragma once

#include "appframework/AppSystemGroup.h"
#include "kelm0/dbg.h"
#include "testsupport/CallTrace.h"

#include <map>
#include <string>
#include <vector>

namespace appfw_test {

using testsupport::Trace;
using testsupport::TraceText;

// Warnings (and errors) of the log as "warn: <text without its newline>" in the trace. The
// fixture makes it the default listener, so that DESTRUCTION registers it again.
class CTraceLog final : public ILoggingListener
{
  public:
    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;
};

struct FakeBehaviour
{
    bool m_bConnect = true;
    int m_nInit = INIT_OK;
    std::vector<AppSystemDependency> m_Dependencies; // without the end entry
    std::vector<std::string> m_Answers;              // further names GetInterface answers
};

class CFakeSystem final : public IAppSystem
{
  public:
    CFakeSystem(std::string strName, FakeBehaviour behaviour);

    bool Connect(InterfaceFactoryFn pfnFactory) override;
    void Disconnect() override;
    void* GetInterface(const char* pszInterfaceName) override;
    int Init() override;
    void Shutdown() override;
    const AppSystemDependency* GetDependencyList() override;

    const std::string& Name() const { return m_strName; }

  private:
    std::string m_strName;
    FakeBehaviour m_Behaviour;
    std::vector<AppSystemDependency> m_List; // with the end entry
};

// The systems FakeFactory creates, by interface name; names not defined answer null.
void DefineFakeSystem(const std::string& strName, FakeBehaviour behaviour = FakeBehaviour());
void ClearFakeSystems();
CFakeSystem* FindFakeSystem(const std::string& strName);
void* FakeFactory(const char* pszName, int* pReturnCode);

// A group whose stage operations are recorded and configured. Modules named "appfw_..." load
// for real from tests/bin; every other name loads the stand-in module (except "missing...",
// which fails), so the names in the trace are the ones the group asked for.
class CTraceGroup : public CAppSystemGroup
{
  public:
    explicit CTraceGroup(CAppSystemGroup* pParent = nullptr) : CAppSystemGroup(pParent) {}
    ~CTraceGroup() override;

    bool Create() override;
    bool PreInitialize() override;
    bool PostInitialize() override;
    int Run() override;
    void PreShutdown() override;
    void PostShutdown() override;
    void Destroy() override;
    ModuleHandle_t LoadModule(const char* pszName) override;

    // Names of the systems in list order, as PreInitialize saw them (after the sort).
    std::vector<std::string> m_Order;

    std::vector<AppSystemDependency> m_Systems; // added in Create, without the end entry
    bool m_bCreate = true;
    bool m_bPreInitialize = true;
    bool m_bPostInitialize = true;
    int m_nRun = 1;
    std::string m_strTag; // prefixes the trace lines of a nested group
    int m_nLoads = 0;
};

} // namespace appfw_test
