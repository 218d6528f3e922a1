// CTeskPlovikApp: the toolkit layer of an application object. Its pre-initialisation connects
// the core library's interfaces from the group factory, registers the console variables and
// starts the toolkit; its post-shut-down (and any failure after the connection) undoes that
// before the group's DESTRUCTION unloads the modules those interfaces point into.
#pragma once

#include "appframework/Kelm3PlovikApp.h"

class CTeskPlovikApp : public CKelm3PlovikApp
{
  public:
    explicit CTeskPlovikApp(IKFileSystem* pFileSystem = nullptr, CAppSystemGroup* pUnused = nullptr)
        : CKelm3PlovikApp(pFileSystem, pUnused)
    {
    }

    // ConnectCoreLibrary, RegisterConsoleVariables, RegisterResourceTypes, InitTeskControls.
    // False when the toolkit does not start; the connection is then undone.
    bool PreInitialize() override;
    // UnregisterResourceTypes, UnregisterConsoleVariables, DisconnectCoreLibrary.
    void PostShutdown() override;

  protected:
    // The undo of PreInitialize's connection; does nothing when nothing is connected, so a
    // failed pre-initialisation and the post-shut-down never undo twice.
    void ReleaseCoreLibrary();

  private:
    bool m_bCoreLibraryConnected = false;
};
