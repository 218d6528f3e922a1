// The stages of an application system group: creation of systems from modules, dependency
// loading and ordering, connection, initialisation with roll-back, and the shut-down steps that
// match the stage that was reached.

#include "appframework/AppSystemGroup.h"

#include "appframework/SimpleLoggingListener.h"
#include "corelib/strtools.h"
#include "corelib/utlsymbol.h"
#include "kelm0/dbg.h"
#include "kelm0/platform.h"

#include <cstring>
#include <memory>
#include <vector>

// Set on entry to Execute, RunStartupStages and RunShutdownStages, so lookups made while a stage
// runs resolve in the group that is running it.
CAppSystemGroup* g_pCurrentAppSystemGroup = nullptr;

namespace {
CSimpleLoggingListener s_SimpleLoggingListener;

// clang-format off
const char* const s_rgpszStageNames[CAppSystemGroup::STAGE_COUNT] = {
    "CREATION", "LOADING DEPENDENCIES", "CONNECTION", "PREINITIALIZATION", "INITIALIZATION",
    "POSTINITIALIZATION", "RUNNING", "PRESHUTDOWN", "SHUTDOWN", "POSTSHUTDOWN", "DISCONNECTION",
    "DESTRUCTION",
};
// clang-format on

constexpr int kDictionaryNodes = 16;
} // namespace

// Both the listener's constexpr constructor and this address are constant initialisation, so the
// pointer is valid before any dynamic initialiser runs.
ILoggingListener* g_pDefaultLoggingListener = &s_SimpleLoggingListener;

// Looks up the current group at call time, so this one plain function can be handed to the systems
// of whichever group is running. The return code may be null, as in LoadDependencies.
void* AppSystemGroupFactory(const char* pszName, int* pReturnCode)
{
    void* pInterface =
        g_pCurrentAppSystemGroup ? g_pCurrentAppSystemGroup->FindSystem(pszName) : nullptr;
    if (pReturnCode)
        *pReturnCode = pInterface ? IFACE_OK : IFACE_FAILED;
    return pInterface;
}

// The needed-set of each system (interface names, compared ignoring case) and the name each
// system was added under, both indexed like the system list.
struct CAppSystemGroup::DependencySets_t
{
    std::vector<const char*> m_SystemNames;
    std::vector<std::unique_ptr<CUtlNameTable>> m_Needed;

    int SystemNamed(const char* pszName) const
    {
        for (size_t i = 0; i < m_SystemNames.size(); ++i) {
            if (K_CompareNoCase(m_SystemNames[i], pszName) == 0)
                return static_cast<int>(i);
        }
        // A needed name can be absent here although it was resolved: a system's GetInterface or
        // the parent group may have answered for it. Such a name puts no constraint on the order.
        return -1;
    }
    bool Needs(int nSystem, int nOther)
    {
        return m_Needed[nSystem]->Find(m_SystemNames[nOther]) != UTL_INVALID_NAME;
    }
};

CAppSystemGroup::CAppSystemGroup(CAppSystemGroup* pParentAppSystem)
    : m_SystemDict(CaseSensitiveKeyLess, 0, kDictionaryNodes), m_pParentAppSystem(pParentAppSystem),
      m_nCurrentStage(CREATION)
{
}

// After a full run DestroyGroup has already emptied the module list and this does nothing; it
// matters for a group that recorded modules but never went through the shut-down stages.
CAppSystemGroup::~CAppSystemGroup()
{
    UnloadModules();
}

const char* CAppSystemGroup::StageName(int nStage)
{
    return nStage >= 0 && nStage < STAGE_COUNT ? s_rgpszStageNames[nStage] : "(Unknown)";
}

int CAppSystemGroup::Execute()
{
    g_pCurrentAppSystemGroup = this;
    int nResult = RunStartupStages();
    // The stage, not the result, decides whether Run is called. The shut-down stages follow in
    // either case, and the parent becomes current only after them, so lookups during shut-down
    // still reach this group.
    if (m_nCurrentStage == RUNNING)
        nResult = Run();
    RunShutdownStages();
    g_pCurrentAppSystemGroup = m_pParentAppSystem;
    return nResult;
}

int CAppSystemGroup::Startup()
{
    return RunStartupStages();
}

void CAppSystemGroup::Shutdown()
{
    RunShutdownStages();
}

// The stage is stored before its step runs, so an early return leaves m_nCurrentStage at the step
// that failed. RunShutdownStages reads it to decide how much to undo, so a new step must keep this
// order.
int CAppSystemGroup::RunStartupStages()
{
    g_pCurrentAppSystemGroup = this;
    m_nCurrentStage = CREATION;
    if (!Create())
        return -1;
    m_nCurrentStage = LOADING_DEPENDENCIES;
    if (!LoadDependencies())
        return -1;
    m_nCurrentStage = CONNECTION;
    if (!ConnectSystems())
        return -1;
    m_nCurrentStage = PREINITIALIZATION;
    if (!PreInitialize())
        return -1;
    m_nCurrentStage = INITIALIZATION;
    if (InitializeSystems() != INIT_OK)
        return -1;
    m_nCurrentStage = POSTINITIALIZATION;
    if (!PostInitialize())
        return -1;
    m_nCurrentStage = RUNNING;
    return 1;
}

void CAppSystemGroup::RunShutdownStages()
{
    g_pCurrentAppSystemGroup = this;
    // Kept in a local because m_nCurrentStage is overwritten below. A failed Init leaves 4
    // (INITIALIZATION): the Shutdown block is skipped, since InitializeSystems has already rolled
    // back, but the systems are disconnected. A failed Connect leaves 2, and only DestroyGroup
    // runs.
    const int nReached = m_nCurrentStage;
    if (nReached >= POSTINITIALIZATION) {
        m_nCurrentStage = PRESHUTDOWN;
        PreShutdown();
        m_nCurrentStage = SHUTDOWN;
        // Reverse of the dependency order, so a system shuts down while the systems it needs are
        // still up, cycles aside.
        for (int i = m_Systems.Count() - 1; i >= 0; --i)
            m_Systems[i]->Shutdown();
        m_nCurrentStage = POSTSHUTDOWN;
        PostShutdown();
    }
    // A failed connection leaves nothing to disconnect: the systems before the failing one are
    // not asked again.
    if (nReached >= PREINITIALIZATION)
        DisconnectSystems();
    DestroyGroup();
}

void CAppSystemGroup::DisconnectSystems()
{
    m_nCurrentStage = DISCONNECTION;
    for (int i = m_Systems.Count() - 1; i >= 0; --i)
        m_Systems[i]->Disconnect();
}

// The order matters: the system pointers belong to the modules, so the list and the dictionary are
// emptied before the unload, and the default listener is in place by the time modules are
// released. Destroy comes last, when no systems or modules remain.
void CAppSystemGroup::DestroyGroup()
{
    m_nCurrentStage = DESTRUCTION;
    m_Systems.RemoveAll();
    m_SystemDict.RemoveAll();
    LoggingSystem_ResetCurrentLoggingState();
    LoggingSystem_RegisterLoggingListener(g_pDefaultLoggingListener);
    UnloadModules();
    Destroy();
}

int CAppSystemGroup::AddModuleByName(const char* pszModuleName)
{
    if (!pszModuleName)
        return -1;
    // Stripping can only shorten the name, so its own length plus the terminator is enough room.
    const int nBytes = K_StringLength(pszModuleName) + 1;
    std::unique_ptr<char[]> pszStripped(new char[static_cast<size_t>(nBytes)]);
    K_StripExtension(pszModuleName, pszStripped.get(), nBytes);
    for (int i = m_Modules.Count() - 1; i >= 0; --i) {
        // Records made from a factory have no name and are passed over. Stored names are already
        // stripped, so "Trovash.dll" and "trovash" meet in one record.
        const char* pszName = m_Modules[i].m_pszModuleName;
        if (pszName && K_CompareNoCase(pszName, pszStripped.get()) == 0)
            return i;
    }
    // The virtual call lets a derived group choose where modules come from. It receives the name
    // as given, extension included; the stripped copy serves only for matching.
    const ModuleHandle_t hModule = LoadModule(pszModuleName);
    if (!hModule) {
        Warning("AppFramework : Unable to load module %s!\n", pszModuleName);
        return -1;
    }
    // The record takes over the stripped name, and UnloadModules frees it. On the failure path
    // above, the unique_ptr still owns it.
    return m_Modules.AddToTail(Module_t{hModule, nullptr, pszStripped.release()});
}

int CAppSystemGroup::AddModuleByFactory(InterfaceFactoryFn pfnFactory)
{
    if (!pfnFactory) {
        Warning("AppFramework : Unable to load module %p!\n", reinterpret_cast<void*>(pfnFactory));
        return -1;
    }
    for (int i = m_Modules.Count() - 1; i >= 0; --i) {
        // Loaded modules hold a null factory and null was refused above, so only records made by
        // this method can match.
        if (m_Modules[i].m_pfnFactory == pfnFactory)
            return i;
    }
    return m_Modules.AddToTail(Module_t{nullptr, pfnFactory, nullptr});
}

IAppSystem* CAppSystemGroup::AddSystem(int nModule, const char* pszInterfaceName)
{
    // Accepting -1 lets callers pass AddModuleByName's result straight in and test only the
    // returned system.
    if (nModule == -1 || !m_Modules.IsValidIndex(nModule) || !pszInterfaceName)
        return nullptr;
    // A name already taken returns the existing system, whichever module was asked for, so callers
    // see success.
    const uint16_t nEntry = m_SystemDict.Find(pszInterfaceName);
    if (nEntry != m_SystemDict.InvalidIndex()) {
        Warning("AppFramework : Attempted to add two systems with the same interface name %s!\n",
                pszInterfaceName);
        return m_Systems[m_SystemDict[nEntry]];
    }
    const Module_t& module = m_Modules[nModule];
    const InterfaceFactoryFn pfnFactory =
        module.m_hModule ? GetModuleFactory(module.m_hModule) : module.m_pfnFactory;
    int nReturnCode = IFACE_OK;
    void* pInterface = pfnFactory ? pfnFactory(pszInterfaceName, &nReturnCode) : nullptr;
    if (!pInterface || nReturnCode != IFACE_OK) {
        Warning("AppFramework : Unable to create system %s!\n", pszInterfaceName);
        return nullptr;
    }
    // The cast from void* checks nothing: the factory must return the address of the IAppSystem
    // base, or calls through this pointer are undefined.
    IAppSystem* pSystem = static_cast<IAppSystem*>(pInterface);
    // The dictionary stores the list position, so the two must change together;
    // SortSystemsByDependency rewrites both.
    const int nIndex = m_Systems.AddToTail(pSystem);
    m_SystemDict.Insert(pszInterfaceName, nIndex);
    return pSystem;
}

bool CAppSystemGroup::AddSystems(const AppSystemDependency* pSystems)
{
    for (; pSystems && pSystems->m_pszModuleName && pSystems->m_pszModuleName[0]; ++pSystems) {
        const int nModule = AddModuleByName(pSystems->m_pszModuleName);
        if (!AddSystem(nModule, pSystems->m_pszInterfaceName)) {
            Warning("Unable to load interface %s from %s, requested from EXE.\n",
                    pSystems->m_pszInterfaceName ? pSystems->m_pszInterfaceName : "",
                    pSystems->m_pszModuleName);
            // Systems added before the failing entry stay in the group until DESTRUCTION clears
            // them.
            return false;
        }
    }
    return true;
}

void* CAppSystemGroup::FindSystem(const char* pszInterfaceName)
{
    if (!pszInterfaceName)
        return nullptr;
    const uint16_t nEntry = m_SystemDict.Find(pszInterfaceName);
    if (nEntry != m_SystemDict.InvalidIndex())
        return m_Systems[m_SystemDict[nEntry]];
    // Systems are asked in list order and the first answer wins, so the dependency sort can change
    // which system answers for a shared interface. The parent repeats the same search, up the
    // chain until a group has no parent.
    for (IAppSystem* pSystem : m_Systems) {
        if (void* pInterface = pSystem->GetInterface(pszInterfaceName))
            return pInterface;
    }
    return m_pParentAppSystem ? m_pParentAppSystem->FindSystem(pszInterfaceName) : nullptr;
}

// The dictionary maps names to positions, so the reverse lookup walks its entries until one holds
// the wanted position.
const char* CAppSystemGroup::SystemName(int nSystem) const
{
    for (uint16_t i = m_SystemDict.First(); i != m_SystemDict.InvalidIndex();
         i = m_SystemDict.Next(i)) {
        if (m_SystemDict[i] == nSystem)
            return m_SystemDict.GetElementName(i);
    }
    return nullptr;
}

const char* CAppSystemGroup::SystemNameForMessage(int nSystem) const
{
    const char* pszName = SystemName(nSystem);
    return pszName ? pszName : "(Unknown)";
}

// Visits each system, records the names it needs and creates those that nobody can supply yet. The
// finished sets then give the order used by the later stages.
bool CAppSystemGroup::LoadDependencies()
{
    DependencySets_t sets;
    // Systems appended by this loop are visited too, so their own dependencies load as well.
    for (int i = 0; i < m_Systems.Count(); ++i) {
        const char* pszName = SystemName(i);
        sets.m_SystemNames.push_back(pszName ? pszName : "");
        sets.m_Needed.emplace_back(new CUtlNameTable(0, 0, true));
        const AppSystemDependency* pDependency = m_Systems[i]->GetDependencyList();
        for (; pDependency && pDependency->m_pszInterfaceName && pDependency->m_pszInterfaceName[0];
             ++pDependency) {
            const char* pszInterface = pDependency->m_pszInterfaceName;
            // Recorded even when the interface is already available, because the sort needs the
            // relation and not just the load.
            sets.m_Needed[i]->AddString(pszInterface);
            // The lookup goes through the current group, so another system's GetInterface or the
            // parent can satisfy the dependency without loading a module.
            if (AppSystemGroupFactory(pszInterface, nullptr))
                continue;
            const int nModule = AddModuleByName(pDependency->m_pszModuleName);
            if (!AddSystem(nModule, pszInterface)) {
                Warning("Unable to load interface %s from %s (Dependency of %s)\n", pszInterface,
                        pDependency->m_pszModuleName ? pDependency->m_pszModuleName : "",
                        sets.m_SystemNames[i]);
                return false;
            }
        }
    }
    CloseDependencySets(sets);
    SortSystemsByDependency(sets);
    return true;
}

void CAppSystemGroup::CloseDependencySets(DependencySets_t& sets)
{
    const int nSystems = static_cast<int>(sets.m_SystemNames.size());
    bool bAdded = true;
    while (bAdded) {
        bAdded = false;
        for (int a = 0; a < nSystems; ++a) {
            CUtlNameTable& needed = *sets.m_Needed[a];
            // Count is read anew on every turn, so names added below are followed in the same
            // pass. If A needs B and B needs C, A's set grows from {B} to {B, C}, and C's needs
            // are examined next.
            for (int n = 0; n < needed.Count(); ++n) {
                const int b = sets.SystemNamed(needed.String(static_cast<UtlNameId>(n)));
                if (b < 0 || b == a)
                    continue;
                const CUtlNameTable& other = *sets.m_Needed[b];
                for (int m = 0; m < other.Count(); ++m) {
                    const char* pszName = other.String(static_cast<UtlNameId>(m));
                    if (needed.Find(pszName) != UTL_INVALID_NAME)
                        continue;
                    // Refusing the own name without setting bAdded keeps a cycle from prolonging
                    // the loop. The sets only grow and the names are finite, so the passes end.
                    if (K_CompareNoCase(pszName, sets.m_SystemNames[a]) == 0) {
                        Warning("Encountered a circular dependency with library %s!\n", pszName);
                        continue;
                    }
                    needed.AddString(pszName);
                    bAdded = true;
                }
            }
        }
    }
}

void CAppSystemGroup::SortSystemsByDependency(DependencySets_t& sets)
{
    const int nSystems = static_cast<int>(sets.m_SystemNames.size());
    std::vector<int> order(static_cast<size_t>(nSystems));
    for (int k = 0; k < nSystems; ++k)
        order[k] = k;
    // Systems that need each other (a cycle) are never exchanged, so they keep creation order;
    // the bound on the passes is a guard, not a rule that ever decides the order.
    const int nMaxPasses = nSystems * nSystems + 1;
    bool bExchanged = nSystems >= 2;
    for (int nPass = 0; bExchanged && nPass < nMaxPasses; ++nPass) {
        bExchanged = false;
        for (int j = 1; j < nSystems; ++j) {
            for (int e = 0; e < j; ++e) {
                // Moves a needed system ahead of the one needing it. If 0 needs 1 and 1 needs 2,
                // the closed sets take the order 0,1,2 through 1,0,2 and 2,0,1 to 2,1,0.
                if (sets.Needs(order[e], order[j]) && !sets.Needs(order[j], order[e])) {
                    std::swap(order[e], order[j]);
                    bExchanged = true;
                }
            }
        }
    }
    bExchanged = nSystems >= 2;
    for (int nPass = 0; bExchanged && nPass < nMaxPasses; ++nPass) {
        bExchanged = false;
        for (int e = 1; e < nSystems; ++e) {
            // Pulls earlier-created systems forward again where no need forbids it. If only 0
            // needs 2, the first loop gives 2,1,0 and this one gives 1,2,0. Only neighbours are
            // exchanged, so a system cannot jump over one it needs.
            if (order[e] < order[e - 1] && !sets.Needs(order[e], order[e - 1])) {
                std::swap(order[e], order[e - 1]);
                bExchanged = true;
            }
        }
    }

    // A copy is needed because the loop below overwrites m_Systems while still reading the old
    // positions.
    std::vector<IAppSystem*> systems(m_Systems.begin(), m_Systems.end());
    std::vector<int> newPosition(static_cast<size_t>(nSystems));
    for (int k = 0; k < nSystems; ++k) {
        m_Systems[k] = systems[static_cast<size_t>(order[k])];
        newPosition[static_cast<size_t>(order[k])] = k;
    }
    // The names must follow their systems. With the order 1,2,0, the system created first moves
    // from position 0 to 2, and its dictionary entry is changed to match.
    for (uint16_t i = m_SystemDict.First(); i != m_SystemDict.InvalidIndex();
         i = m_SystemDict.Next(i))
        m_SystemDict[i] = newPosition[static_cast<size_t>(m_SystemDict[i])];
}

bool CAppSystemGroup::ConnectSystems()
{
    for (int i = 0; i < m_Systems.Count(); ++i) {
        // Runs in dependency order, so outside a cycle the systems this one needs are connected
        // before it.
        if (!m_Systems[i]->Connect(&AppSystemGroupFactory)) {
            Warning("System (%s) failed during stage %s\n", SystemNameForMessage(i),
                    StageName(CONNECTION));
            return false;
        }
    }
    return true;
}

int CAppSystemGroup::InitializeSystems()
{
    for (int i = 0; i < m_Systems.Count(); ++i) {
        const int nResult = m_Systems[i]->Init();
        if (nResult == INIT_OK)
            continue;
        // Only the systems whose Init succeeded are shut down, last first; the failing one is not.
        // The stage stays at INITIALIZATION, which keeps RunShutdownStages from shutting them down
        // a second time.
        for (int j = i - 1; j >= 0; --j)
            m_Systems[j]->Shutdown();
        Warning("System (%s) failed during stage %s\n", SystemNameForMessage(i),
                StageName(INITIALIZATION));
        return nResult;
    }
    return INIT_OK;
}

// Releases in reverse order of loading and frees the names allocated in AddModuleByName; a
// factory's null name is harmless to delete[]. Emptying the list makes a second call do nothing.
void CAppSystemGroup::UnloadModules()
{
    for (int i = m_Modules.Count() - 1; i >= 0; --i) {
        ReleaseModule(m_Modules[i].m_hModule);
        delete[] m_Modules[i].m_pszModuleName;
    }
    m_Modules.RemoveAll();
}

ModuleHandle_t CAppSystemGroup::LoadModule(const char* pszName)
{
    return LoadModuleByName(pszName);
}

void* CAppSystemGroup::CreateCenteredWindow(void* hInstance, const char* pszTitle, bool bWindowed,
                                            int nWidth, int nHeight, bool bResizable)
{
    // Bit 0 is set for a window that is not windowed, bit 1 for a resizable one: windowed and
    // resizable gives 2.
    const int nFlags = (bWindowed ? 0 : 1) | (bResizable ? 2 : 0);
    PlatWindow_t hWindow = Plat_CreateWindow(hInstance, pszTitle, nWidth, nHeight, nFlags);
    if (!hWindow)
        return nullptr;
    int nDesktopWidth = 0;
    int nDesktopHeight = 0;
    Plat_GetDesktopResolution(&nDesktopWidth, &nDesktopHeight);
    // A 1280x720 window on a 1920x1080 desktop goes to 320,180. A window larger than the desktop
    // gives a negative offset, which is raised to 0 so the top left corner stays visible.
    const int x = (nDesktopWidth - nWidth) / 2;
    const int y = (nDesktopHeight - nHeight) / 2;
    Plat_SetWindowPos(hWindow, x < 0 ? 0 : x, y < 0 ? 0 : y);
    return hWindow;
}
