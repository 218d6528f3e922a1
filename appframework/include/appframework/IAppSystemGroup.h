// An application: a group of app systems taken through the twelve stages of its life. The
// operations are called by CAppSystemGroup on the thread that runs the group, in stage order.
#pragma once

#include "corelib/interface.h"

class IAppSystemGroup
{
  public:
    // Adds the group's systems (stage CREATION).
    virtual bool Create() = 0;
    // Work after the systems are connected, before their Init.
    virtual bool PreInitialize() = 0;
    // Work after the systems' Init.
    virtual bool PostInitialize() = 0;
    // The application's body, called once RUNNING is reached; its result is Execute's.
    virtual int Run() = 0;
    // Before the systems' Shutdown.
    virtual void PreShutdown() = 0;
    // After the systems' Shutdown.
    virtual void PostShutdown() = 0;
    // The last step of DESTRUCTION.
    virtual void Destroy() = 0;
    // The start-up stages alone (1 when RUNNING was reached, else -1), and the shut-down stages
    // alone, for a host that drives the stages without Run.
    virtual int Startup() = 0;
    virtual void Shutdown() = 0;
    // A window of the platform module centred on the desktop, or 0.
    virtual void* CreateCenteredWindow(void* hInstance, const char* pszTitle, bool bWindowed,
                                       int nWidth, int nHeight, bool bResizable) = 0;
    // Loads a module by name; null when it cannot be loaded.
    virtual ModuleHandle_t LoadModule(const char* pszName) = 0;

  protected:
    virtual ~IAppSystemGroup() = default;
};
