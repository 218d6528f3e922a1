// The control library's state (module name, the title-safe console variable, class name tables)
// and the registry that every control class's factory record joins before the entry point runs.
// The table of records and the library's start-up live in ControlFactory.cpp.
#include "toolkit/Controls.h"

#include "corelib/convar.h"
#include "corelib/strtools.h"
#include "corelib/utlsymbol.h"
#include "kelm0/dbg.h"

namespace tesk {

namespace {

// Constant-initialised, so it is already null when records in other source files are constructed
// during static initialisation and link themselves in.
CBuildFactoryHelper* s_pFactoryHead = nullptr;
bool s_bInitialised = false;
char s_szModuleName[256] = "";

ConVar s_PanelTestTitleSafe("panel_test_title_safe", "0", 0x4000,
                            "Test tesk panel positioning with title safe indentation");

} // namespace

CBuildFactoryHelper::CBuildFactoryHelper(const char* pszClassName, PanelCreateFn pfnCreate)
    : m_pNext(nullptr), m_pfnCreate(pfnCreate), m_pszClassName(pszClassName)
{
    for (const CBuildFactoryHelper* p = s_pFactoryHead; p; p = p->m_pNext) {
        // Names that differ only in case count as duplicates, because InstancePanel looks them up
        // the same way and would only ever find the newer one.
        if (K_CompareNoCase(p->m_pszClassName, pszClassName) == 0)
            Error("CBuildFactoryHelper:  Factory for '%s' already exists!!!!\n", pszClassName);
    }
    // Pushing at the head needs no allocation and makes the list run from newest to oldest.
    // Nothing unlinks a record, so each must live as long as the list is used.
    m_pNext = s_pFactoryHead;
    s_pFactoryHead = this;
}

CBuildFactoryHelper* CBuildFactoryHelper::GetHead()
{
    return s_pFactoryHead;
}

Panel* InstancePanel(const char* pszClassName)
{
    if (!pszClassName)
        return nullptr;
    for (const CBuildFactoryHelper* p = s_pFactoryHead; p; p = p->GetNext()) {
        if (K_CompareNoCase(p->GetClassName(), pszClassName) == 0)
            return p->CreatePanel();
    }
    return nullptr;
}

void GetFactoryNames(CUtlGrowArray<const char*>& names)
{
    for (const CBuildFactoryHelper* p = s_pFactoryHead; p; p = p->GetNext())
        names.AddToTail(p->GetClassName());
}

void MarkControlsStarted(const char* pszModuleName)
{
    s_bInitialised = true;
    // A null name is stored as an empty string.
    K_CopyString(s_szModuleName, pszModuleName ? pszModuleName : "", sizeof(s_szModuleName));
}

const char* GetControlsModuleName()
{
    return s_szModuleName;
}

// Folds three code ranges, each made of four equal blocks, onto their first block: blocks of 32
// from 114, of 4 from 242 and of 12 from 258. So 150 becomes 114 + 36 % 32 = 118, 247 becomes 243
// and 271 becomes 259. Codes outside the ranges come back unchanged.
int FoldJoystickButton(int nCode)
{
    if (nCode >= 114 && nCode <= 241)
        return 114 + (nCode - 114) % 32;
    if (nCode >= 242 && nCode <= 257)
        return 242 + (nCode - 242) % 4;
    if (nCode >= 258 && nCode <= 305)
        return 258 + (nCode - 258) % 12;
    return nCode;
}

ConVar& GetPanelTestTitleSafe()
{
    return s_PanelTestTitleSafe;
}

CUtlNameTable& GetAnimationControllerNames()
{
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static CUtlNameTable s_Names(0, 128, true);
    return s_Names;
}

CUtlNameTable& GetButtonNames()
{
    static CUtlNameTable s_Names(0, 16, false);
    return s_Names;
}

} // namespace tesk
