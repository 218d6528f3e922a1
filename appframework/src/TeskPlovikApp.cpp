/*
 * Connects the core library, registers console variables and resource types and starts the
 * controls, then releases the library at shutdown or when the controls fail.
 */
#include "appframework/TeskPlovikApp.h"

#include "corelib/convar.h"
#include "corelib/interface.h"
#include "toolkit/ControlFactory.h"

bool CTeskPlovikApp::PreInitialize()
{
    InterfaceFactoryFn factories[] = {GetFactory()};
    ConnectCoreLibrary(factories, 1);
    m_bCoreLibraryConnected = true;
    RegisterConsoleVariables(0, nullptr);
    RegisterResourceTypes(factories, 1);
    if (!tesk::InitTeskControls("CTeskPlovikApp", factories, 1)) {
        ReleaseCoreLibrary();
        return false;
    }
    return true;
}

void CTeskPlovikApp::PostShutdown()
{
    ReleaseCoreLibrary();
}

void CTeskPlovikApp::ReleaseCoreLibrary()
{
    // The flag makes a repeated call do nothing, such as PostShutdown after a failed
    // PreInitialize.
    if (!m_bCoreLibraryConnected)
        return;
    m_bCoreLibraryConnected = false;
    UnregisterResourceTypes();
    UnregisterConsoleVariables();
    DisconnectCoreLibrary();
}
