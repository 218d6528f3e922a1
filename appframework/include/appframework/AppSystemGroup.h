// CAppSystemGroup: loads modules, creates their systems by interface name, adds the systems they
// depend on, orders them by dependency and takes them through the twelve stages (see Execute).
// The group owns its module records and unloads the modules at DESTRUCTION; the systems belong
// to their modules. A group may have a parent that answers what it cannot. Main thread only.
#pragma once

#include "appframework/IAppSystemGroup.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utlstringdict.h"

#include <cstdint>

class ILoggingListener;
class CAppSystemGroup;

// The group being started, run or shut down (the parent again once a group's Execute returns).
extern CAppSystemGroup* g_pCurrentAppSystemGroup;
// Registered at every group's DESTRUCTION, after the logging state is reset.
extern ILoggingListener* g_pDefaultLoggingListener;

// The group factory: FindSystem on g_pCurrentAppSystemGroup; the code is 0 when found, 1 when
// not (and null without a current group).
void* AppSystemGroupFactory(const char* pszName, int* pReturnCode);

class CAppSystemGroup : public IAppSystemGroup
{
  public:
    // Stage indices; the names (StageName) are used in messages.
    enum Stage_t : int {
        CREATION = 0,
        LOADING_DEPENDENCIES,
        CONNECTION,
        PREINITIALIZATION,
        INITIALIZATION,
        POSTINITIALIZATION,
        RUNNING,
        PRESHUTDOWN,
        SHUTDOWN,
        POSTSHUTDOWN,
        DISCONNECTION,
        DESTRUCTION,
        STAGE_COUNT
    };

    explicit CAppSystemGroup(CAppSystemGroup* pParentAppSystem = nullptr);
    ~CAppSystemGroup() override;
    CAppSystemGroup(const CAppSystemGroup&) = delete;
    CAppSystemGroup& operator=(const CAppSystemGroup&) = delete;

    // The whole life of the group: the start-up stages, Run when RUNNING was reached, then the
    // shut-down stages. -1 when start-up failed, else Run's result.
    int Execute();

    // A module record for the name, loaded once whatever its extension and case; -1 (with a
    // warning) when it cannot be loaded.
    int AddModuleByName(const char* pszModuleName);
    // A module record for a factory (reused for the same factory); -1 for null.
    int AddModuleByFactory(InterfaceFactoryFn pfnFactory);
    // Creates the system from the module; the first system of a name wins. Null (with a warning)
    // when the module index is -1 or the module does not create it.
    IAppSystem* AddSystem(int nModule, const char* pszInterfaceName);
    // Adds each {module, interface} until an entry with an empty module name.
    bool AddSystems(const AppSystemDependency* pSystems);
    // The system added under the name, else a system's GetInterface answer, else the parent's.
    void* FindSystem(const char* pszInterfaceName);
    // The interface name the system at the index was added under, or null.
    const char* SystemName(int nSystem) const;
    static InterfaceFactoryFn GetFactory() { return &AppSystemGroupFactory; }
    static const char* StageName(int nStage);

    int Startup() override;
    void Shutdown() override;
    bool PostInitialize() override { return true; }
    void PreShutdown() override {}
    void* CreateCenteredWindow(void* hInstance, const char* pszTitle, bool bWindowed, int nWidth,
                               int nHeight, bool bResizable) override;
    ModuleHandle_t LoadModule(const char* pszName) override;

    int GetCurrentStage() const { return m_nCurrentStage; }
    int GetSystemCount() const { return m_Systems.Count(); }
    IAppSystem* GetSystem(int nSystem) const { return m_Systems[nSystem]; }
    int GetModuleCount() const { return m_Modules.Count(); }
    CAppSystemGroup* GetParent() const { return m_pParentAppSystem; }

  protected:
    void SetParent(CAppSystemGroup* pParent) { m_pParentAppSystem = pParent; }

    // The stage steps, in the order RunStartupStages and RunShutdownStages call them.
    int RunStartupStages();
    void RunShutdownStages();
    bool LoadDependencies();
    bool ConnectSystems();
    int InitializeSystems();
    void UnloadModules();

  private:
    struct Module_t
    {
        ModuleHandle_t m_hModule;        // null for a module given by factory
        InterfaceFactoryFn m_pfnFactory; // null for a loaded module
        char* m_pszModuleName;           // without extension; null for a factory
    };

    struct DependencySets_t;
    // Adds to each system's needed-set the needs of the systems it names, until nothing changes;
    // a system's own name is refused with the circular-dependency warning.
    void CloseDependencySets(DependencySets_t& sets);
    // Every system after the systems it needs, otherwise as near creation order as possible.
    void SortSystemsByDependency(DependencySets_t& sets);
    void DisconnectSystems();
    void DestroyGroup();
    // SystemName, or "(Unknown)".
    const char* SystemNameForMessage(int nSystem) const;

    CUtlGrowArray<Module_t> m_Modules;
    CUtlGrowArray<IAppSystem*> m_Systems;
    // Interface name -> index in m_Systems, case-sensitive.
    CUtlStringDictionary<int, uint16_t> m_SystemDict;
    CAppSystemGroup* m_pParentAppSystem;
    int m_nCurrentStage;
};
