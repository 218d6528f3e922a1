// The global interface pointers, their connection from factories, and the executable's
// registration list.

#include "corelib/interface.h"

#include "kelm0/dbg.h"

#include <cstring>

IKEngineCvar* g_pCvarModule = nullptr;
IKFileSystem* g_pFileSystem = nullptr;
IResourceSystem* g_pResourceSystem = nullptr;
IPrecacheSystem* g_pPrecacheSystem = nullptr;
ITesk* g_pTeskCore = nullptr;
ITeskInput* g_pTeskInput = nullptr;
ITeskPanel* g_pTeskPanel = nullptr;
ITeskSurface* g_pTeskSurface = nullptr;
ITeskSchemeManager* g_pTeskScheme = nullptr;
ITeskSystem* g_pTeskSystem = nullptr;
ILocalize* g_pLocalize = nullptr;

InterfaceReg* InterfaceReg::s_pInterfaceRegs = nullptr;

namespace {
template <class T> void** Slot(T** ppGlobal)
{
    return reinterpret_cast<void**>(ppGlobal);
}

// Only the rows whose globals this program reads; interfaces of the family's other modules are
// never answered here.
const InterfaceGlobal_t s_InterfaceTable[] = {
    {"KEngineCvar007", Slot(&g_pCvarModule)},
    {"KFileSystem017", Slot(&g_pFileSystem)},
    {"ResourceSystem004", Slot(&g_pResourceSystem)},
    {"KPrecacheSystem001", Slot(&g_pPrecacheSystem)},
    {"TESK_itesk008", Slot(&g_pTeskCore)},
    {"TESK_Input005", Slot(&g_pTeskInput)},
    {"TESK_Panel009", Slot(&g_pTeskPanel)},
    {"TESK_Surface031", Slot(&g_pTeskSurface)},
    {"TESK_Scheme010", Slot(&g_pTeskScheme)},
    {"TESK_System010", Slot(&g_pTeskSystem)},
    {"Localize_001", Slot(&g_pLocalize)},
};
constexpr int kInterfaceTableRows = sizeof(s_InterfaceTable) / sizeof(s_InterfaceTable[0]);

struct ConnectionRecord_t
{
    void** m_ppGlobal;
    int m_nConnectCount; // the connect call that filled it
};

// Each global is recorded at most once, so the table's size bounds the records.
ConnectionRecord_t s_Registrations[kInterfaceTableRows];
int s_nRegistrationCount = 0;
int s_nConnectCount = 0;

bool IsRecorded(void** ppGlobal)
{
    for (int i = 0; i < s_nRegistrationCount; ++i) {
        if (s_Registrations[i].m_ppGlobal == ppGlobal)
            return true;
    }
    return false;
}

void Record(void** ppGlobal)
{
    if (s_nRegistrationCount < kInterfaceTableRows)
        s_Registrations[s_nRegistrationCount++] = {ppGlobal, s_nConnectCount};
}

// The first connection fills only globals that are still null, so the first factory that
// answers a name wins.
void ConnectFirst(InterfaceFactoryFn pfnFactory)
{
    for (const InterfaceGlobal_t& row : s_InterfaceTable) {
        if (*row.m_ppGlobal)
            continue;
        *row.m_ppGlobal = pfnFactory(row.m_pszVersion, nullptr);
        if (*row.m_ppGlobal)
            Record(row.m_ppGlobal);
    }
}

// A later connection replaces every global with the factory's answer, null included.
void ConnectAgain(InterfaceFactoryFn pfnFactory)
{
    for (const InterfaceGlobal_t& row : s_InterfaceTable) {
        *row.m_ppGlobal = pfnFactory(row.m_pszVersion, nullptr);
        if (*row.m_ppGlobal && !IsRecorded(row.m_ppGlobal))
            Record(row.m_ppGlobal);
    }
}

bool s_bResourceTypesRegistered = false;
} // namespace

const InterfaceGlobal_t* GetInterfaceTable(int* pnRows)
{
    if (pnRows)
        *pnRows = kInterfaceTableRows;
    return s_InterfaceTable;
}

void ConnectInterfaces(InterfaceFactoryFn* pFactoryList, int nFactoryCount)
{
    if (s_nRegistrationCount < 0)
        Error("APPSYSTEM: In ConnectInterfaces(), s_nRegistrationCount is %d!\n",
              s_nRegistrationCount);
    const bool bFirst = s_nRegistrationCount == 0;
    for (int i = 0; i < nFactoryCount; ++i) {
        if (!pFactoryList[i])
            continue;
        if (bFirst)
            ConnectFirst(pFactoryList[i]);
        else
            ConnectAgain(pFactoryList[i]);
    }
    ++s_nConnectCount;
}

void DisconnectInterfaces()
{
    // An unmatched disconnect changes nothing; letting the counter go below 0 would make the
    // next connection's disconnect leave its globals filled.
    if (s_nConnectCount <= 0)
        return;
    --s_nConnectCount;
    for (int i = 0; i < s_nRegistrationCount; ++i) {
        if (s_Registrations[i].m_nConnectCount == s_nConnectCount)
            *s_Registrations[i].m_ppGlobal = nullptr;
    }
}

void ConnectCoreLibrary(InterfaceFactoryFn* pFactoryList, int nFactoryCount)
{
    ConnectInterfaces(pFactoryList, nFactoryCount);
}

void DisconnectCoreLibrary()
{
    DisconnectInterfaces();
}

// Neither the resource system nor the precache system is answered by any module of this tool,
// so there is nothing to register with; the flag keeps the calls paired.
void RegisterResourceTypes(InterfaceFactoryFn* /*pFactoryList*/, int /*nFactoryCount*/)
{
    if (s_bResourceTypesRegistered || (!g_pResourceSystem && !g_pPrecacheSystem))
        return;
    s_bResourceTypesRegistered = true;
}

void UnregisterResourceTypes()
{
    s_bResourceTypesRegistered = false;
}

InterfaceReg::InterfaceReg(InstantiateInterfaceFn pfnCreate, const char* pszVersion)
    : m_pfnCreate(pfnCreate), m_pszVersion(pszVersion), m_pNext(s_pInterfaceRegs)
{
    s_pInterfaceRegs = this;
}

void* FindRegisteredInterface(const char* pszName, int* pReturnCode)
{
    for (InterfaceReg* pReg = InterfaceReg::s_pInterfaceRegs; pReg; pReg = pReg->m_pNext) {
        if (pszName && strcmp(pReg->m_pszVersion, pszName) == 0) {
            if (pReturnCode)
                *pReturnCode = IFACE_OK;
            return pReg->m_pfnCreate();
        }
    }
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}
