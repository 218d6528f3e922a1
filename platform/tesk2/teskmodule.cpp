// The module entry: the one object of each face and the exported factory. Every interface is
// answered at once, before Init, because the toolkit connects them during pre-initialisation.
#include "display.h"
#include "localize.h"
#include "messagequeue.h"
#include "panelstore.h"
#include "teskcore.h"
#include "teskinput.h"
#include "teskobjects.h"
#include "tesksystem.h"

#include <cstring>

namespace tesk2 {

// The static inside the function is built on the first call, so objects come into being in the
// order they are first asked for, and one that calls another's accessor while being built gets a
// finished object. The accessors below work the same way.
CPanelStore& Store()
{
    static CPanelStore s_Store;
    return s_Store;
}
CMessageQueue& Queue()
{
    static CMessageQueue s_Queue;
    return s_Queue;
}
CTeskCore& Core()
{
    static CTeskCore s_Core;
    return s_Core;
}
CTeskInput& Input()
{
    static CTeskInput s_Input;
    return s_Input;
}
CTeskSystem& System()
{
    static CTeskSystem s_System;
    return s_System;
}
CTeskTest& Test()
{
    static CTeskTest s_Test;
    return s_Test;
}
CLocalize& Localize()
{
    static CLocalize s_Localize;
    return s_Localize;
}

namespace {

// Names are matched whole and case-sensitively, version digits included; a null or unknown name
// gives null.
void* FindInterface(const char* pszName)
{
    if (!pszName)
        return nullptr;
    // The cast to the interface comes before the conversion to void*, because the caller can only
    // cast back to the interface type and a base class may sit at a different address than the
    // object.
    if (strcmp(pszName, TESK_INTERFACE_VERSION) == 0)
        return static_cast<ITesk*>(&Core());
    if (strcmp(pszName, TESK_PANEL_INTERFACE_VERSION) == 0)
        return static_cast<ITeskPanel*>(&Store());
    if (strcmp(pszName, "TESK_Surface031") == 0)
        return Display_GetSurface();
    if (strcmp(pszName, TESK_INPUT_INTERFACE_VERSION) == 0)
        return static_cast<ITeskInput*>(&Input());
    if (strcmp(pszName, "TESK_Scheme010") == 0)
        return Display_GetSchemeManager();
    if (strcmp(pszName, TESK_SYSTEM_INTERFACE_VERSION) == 0)
        return static_cast<ITeskSystem*>(&System());
    if (strcmp(pszName, LOCALIZE_INTERFACE_VERSION) == 0)
        return static_cast<ILocalize*>(&Localize());
    if (strcmp(pszName, TESK_TEST_INTERFACE_VERSION) == 0)
        return static_cast<ITeskTest*>(&Test());
    if (strcmp(pszName, "TESK_SurfaceTest001") == 0)
        return Display_GetSurfaceTest();
    return nullptr;
}

} // namespace

// Uses the same lookup as CreateInterface, so both routes hand out the same objects.
void* CTeskCore::GetInterface(const char* pszInterfaceName)
{
    return FindInterface(pszInterfaceName);
}

} // namespace tesk2

// The return code is optional and follows the pointer: IFACE_FAILED goes with null.
KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)
{
    void* pInterface = tesk2::FindInterface(pszName);
    if (pReturnCode)
        *pReturnCode = pInterface ? IFACE_OK : IFACE_FAILED;
    return pInterface;
}
