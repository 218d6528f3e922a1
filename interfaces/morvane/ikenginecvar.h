// The console-variable system "KEngineCvar007": the process-wide registry of console variables.
// Every module keeps its own variables (static objects of its copy of the core library) and
// registers them here under an owner id; lookups by name see the variables of every module.
// Names compare ignoring ASCII case. Registration, lookup and unregistration are locked; value
// changes from threads other than the system's main thread are queued for flagged variables.
#pragma once

#include "appframework/iappsystem.h"

class ConCommandBase;
class ConVar;
class IConVar;

#define KENGINECVAR_INTERFACE_VERSION "KEngineCvar007"

// Called after every value change of any registered variable, with the old text and float.
using FnGlobalChangeCallback_t = void (*)(IConVar* pVar, const char* pszOldText, float flOldValue);

class IKEngineCvar : public IAppSystem
{
  public:
    // Owner ids group the registrations of one module; UnregisterOwned drops them together.
    virtual int AcquireOwnerId() = 0;
    virtual void ReleaseOwnerId(int nOwnerId) = 0;

    // Adds the object under its module id (ConCommandBase::GetModuleId). A name that is already
    // registered keeps its first object; the later one is refused with a developer warning.
    virtual void RegisterCommandBase(ConCommandBase* pCommand) = 0;
    // Removes the object (and its queued value changes); unknown objects are ignored.
    virtual void UnregisterCommandBase(ConCommandBase* pCommand) = 0;
    virtual void UnregisterOwned(int nOwnerId) = 0;

    // The registered variable of that name (ignoring case), or null; commands are not variables.
    virtual ConVar* FindConVar(const char* pszName) = 0;
    virtual ConCommandBase* FindCommandBase(const char* pszName) = 0;
    // Number of registered objects.
    virtual int GetCommandBaseCount() = 0;

    // Told by a variable after each value change; runs the global change callbacks.
    virtual void NotifyValueChanged(ConVar* pVar, const char* pszOldText, float flOldValue) = 0;
    virtual void InstallGlobalChangeCallback(FnGlobalChangeCallback_t pfnCallback) = 0;
    virtual void RemoveGlobalChangeCallback(FnGlobalChangeCallback_t pfnCallback) = 0;

    // Ends one module's registration pass; AfterRegistration follows it.
    virtual void EndRegistrationPass() = 0;
    virtual void AfterRegistration() = 0;

    // True on the system's main thread (the thread that created it or last ran Init). Flagged
    // variables set elsewhere queue their new values.
    virtual bool CanSetDirectly() = 0;
    virtual void QueueSetFloat(ConVar* pVar, float flValue) = 0;
    virtual void QueueSetInt(ConVar* pVar, int nValue) = 0;
    virtual void QueueSetString(ConVar* pVar, const char* pszValue) = 0;
    // Applies the queued changes in order; does nothing off the main thread. Returns how many.
    virtual int ProcessQueuedValues() = 0;

  protected:
    ~IKEngineCvar() override = default;
};
