// Console variables: named settings with text, float, int and colour views of one value, optional
// limits and change callbacks. Each module defines its variables as static objects; they wait in
// this module's static list until RegisterConsoleVariables hands them to the process-wide
// console-variable system (g_pCvarModule). Names and help texts are borrowed, not copied: they
// must outlive the object. Values are changed on one thread (see IKEngineCvar for the queue).
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "morvane/ikenginecvar.h"

#include <cstdint>

class ConVar;

// Flag bits the code tests.
constexpr int kConVarFlagUnlisted = 0x1;     // never enters the static list
constexpr int kConVarFlagNoText = 0x1000;    // setters change only the numbers
constexpr int kConVarFlagsQueued = 0xB00000; // off the main thread, changes are queued

// The face through which the console-variable system and references change a variable.
class IConVar
{
  public:
    virtual void SetValueColor(Color value) = 0;
    virtual void SetValueInt(int nValue) = 0;
    virtual void SetValueFloat(float flValue) = 0;
    virtual void SetValueText(const char* pszValue) = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetBaseName() const = 0; // the parent variable's name
    virtual bool HasFlag(int nFlags) const = 0;
    virtual int GetUserSlot() const = 0; // always 0

  protected:
    ~IConVar() = default;
};

// Old text and old float of the change; the variable already holds the new value.
using FnChangeCallback_t = void (*)(IConVar* pVar, const char* pszOldText, float flOldValue);

// Registers one object with a console-variable system; true when it was accepted.
class IConCommandBaseAccessor
{
  public:
    virtual bool Register(ConCommandBase* pVar) = 0;

  protected:
    ~IConCommandBaseAccessor() = default;
};

class ConCommandBase
{
  public:
    ConCommandBase() = default;
    ConCommandBase(const char* pszName, const char* pszHelpText = nullptr, int nFlags = 0);
    ConCommandBase(const ConCommandBase&) = delete;
    ConCommandBase& operator=(const ConCommandBase&) = delete;
    // Leaves the static list and, when registered, the console-variable system.
    virtual ~ConCommandBase();

    virtual bool IsCommand() const { return true; }
    virtual bool HasFlag(int nFlags) const { return (m_nFlags & nFlags) != 0; }
    virtual void AddFlags(int nFlags) { m_nFlags |= nFlags; }
    virtual void RemoveFlags(int nFlags) { m_nFlags &= ~nFlags; }
    virtual int GetFlags() const { return m_nFlags; }
    virtual const char* GetName() const { return m_pszName; }
    virtual const char* GetHelpText() const { return m_pszHelpText; }
    virtual bool IsRegistered() const { return m_bRegistered; }
    // The owner id of this module's registration, -1 before it.
    virtual int GetModuleId() const;

    ConCommandBase* GetNext() const { return m_pNext; }
    // Head of this module's list of objects still waiting for registration.
    static ConCommandBase* GetStaticListHead();

  protected:
    virtual void Create(const char* pszName, const char* pszHelpText, int nFlags);
    // Registers the object through the current accessor, when one is set.
    virtual void Init();

  private:
    friend void RegisterConsoleVariables(int nFlags, IConCommandBaseAccessor* pAccessor);
    friend void UnregisterConsoleVariables();
    void Unlink();

    ConCommandBase* m_pNext = nullptr;
    bool m_bRegistered = false;
    const char* m_pszName = "";
    const char* m_pszHelpText = "";
    int m_nFlags = 0;
};

class ConVar : public ConCommandBase, public IConVar
{
  public:
    ConVar(const char* pszName, const char* pszDefault, int nFlags = 0,
           const char* pszHelpText = nullptr);
    ConVar(const char* pszName, const char* pszDefault, int nFlags, const char* pszHelpText,
           bool bHasMin, float flMin, bool bHasMax, float flMax,
           FnChangeCallback_t pfnCallback = nullptr);
    ConVar(const char* pszName, const char* pszDefault, int nFlags, const char* pszHelpText,
           FnChangeCallback_t pfnCallback);
    ~ConVar() override;

    bool IsCommand() const override { return false; }
    bool HasFlag(int nFlags) const override;
    void AddFlags(int nFlags) override;
    void RemoveFlags(int nFlags) override;
    int GetFlags() const override;
    const char* GetName() const override;
    const char* GetHelpText() const override;

    // IConVar
    void SetValueColor(Color value) override { SetFromColor(value); }
    void SetValueInt(int nValue) override { SetFromInt(nValue); }
    void SetValueFloat(float flValue) override { SetFromFloat(flValue); }
    void SetValueText(const char* pszValue) override { SetFromText(pszValue); }
    const char* GetBaseName() const override { return m_pParent->ConCommandBase::GetName(); }
    int GetUserSlot() const override { return 0; }

    virtual void SetFromText(const char* pszValue);
    virtual void SetFromFloat(float flValue);
    virtual void SetFromInt(int nValue);
    virtual void SetFromColor(Color value);

    // Values of the parent variable (the variable itself unless it mirrors another).
    float GetFloat() const { return m_pParent->m_flValue; }
    int GetInt() const { return m_pParent->m_nValue; }
    bool GetBool() const { return GetInt() != 0; }
    // The int's bytes as red, green, blue, alpha (set from a colour text or SetFromColor).
    Color GetColor() const;
    // "" for a variable that keeps no text.
    const char* GetString() const;
    const char* GetDefault() const { return m_pParent->m_pszDefaultValue; }
    void Revert() { SetFromText(GetDefault()); }
    bool GetMin(float* pflMin) const;
    bool GetMax(float* pflMax) const;
    void InstallChangeCallback(FnChangeCallback_t pfnCallback);
    void RemoveChangeCallback(FnChangeCallback_t pfnCallback);
    IConVar* GetIConVar() { return this; }

  protected:
    // Raises or lowers *pflValue into the limits; true when it changed.
    virtual bool ClampToLimits(float* pflValue) const;
    // Stores the new text, then runs the change callbacks and tells the system.
    virtual void StoreText(const char* pszValue, float flOldValue);
    virtual void Setup(const char* pszName, const char* pszDefault, int nFlags,
                       const char* pszHelpText, bool bHasMin, float flMin, bool bHasMax,
                       float flMax, FnChangeCallback_t pfnCallback);

  private:
    // True when the change has to go through the system's queue.
    bool MustQueue() const;

    ConVar* m_pParent = this;
    const char* m_pszDefaultValue = "";
    char* m_pszString = nullptr; // heap copy of the value text
    int m_nStringLength = 0;     // bytes of m_pszString's buffer
    float m_flValue = 0.0f;
    int m_nValue = 0;
    bool m_bHasMin = false;
    float m_flMinValue = 0.0f;
    bool m_bHasMax = false;
    float m_flMaxValue = 0.0f;
    CUtlGrowArray<FnChangeCallback_t> m_ChangeCallbacks;
};

// The variable that unbound references point to: named "", value "0"; its setters do nothing.
class CEmptyConVar : public ConVar
{
  public:
    CEmptyConVar() : ConVar("", "0", kConVarFlagUnlisted) {}
    void SetValueColor(Color) override {}
    void SetValueInt(int) override {}
    void SetValueFloat(float) override {}
    void SetValueText(const char*) override {}
    const char* GetName() const override { return ""; }
    bool HasFlag(int) const override { return false; }
};

extern CEmptyConVar g_EmptyConVar;

// A handle on a variable found by name, possibly in another module.
class ConVarRef
{
  public:
    explicit ConVarRef(const char* pszName, bool bIgnoreMissing = false);
    explicit ConVarRef(ConVar* pVar);

    void Init(const char* pszName, bool bIgnoreMissing);
    bool IsBound() const { return m_pConVarState != &g_EmptyConVar; }

    float GetFloat() const { return m_pConVarState->GetFloat(); }
    int GetInt() const { return m_pConVarState->GetInt(); }
    bool GetBool() const { return GetInt() != 0; }
    Color GetColor() const { return m_pConVarState->GetColor(); }
    const char* GetString() const { return m_pConVarState->GetString(); }
    const char* GetName() const { return m_pConVar->GetName(); }
    const char* GetDefault() const { return m_pConVarState->GetDefault(); }
    bool HasFlag(int nFlags) const { return m_pConVar->HasFlag(nFlags); }

    void SetValue(const char* pszValue) { m_pConVar->SetValueText(pszValue); }
    void SetValue(float flValue) { m_pConVar->SetValueFloat(flValue); }
    void SetValue(int nValue) { m_pConVar->SetValueInt(nValue); }
    void SetValue(bool bValue) { m_pConVar->SetValueInt(bValue ? 1 : 0); }
    void SetValue(Color value) { m_pConVar->SetValueColor(value); }

    IConVar* GetLinkedConVar() const { return m_pConVar; }

  private:
    IConVar* m_pConVar;
    ConVar* m_pConVarState;
};

// Hands every waiting object of this module to g_pCvarModule, adding nFlags to each; later
// objects register at once. Null accessor: the system's RegisterCommandBase. Does nothing
// without a system or when already done.
void RegisterConsoleVariables(int nFlags = 0, IConCommandBaseAccessor* pAccessor = nullptr);
// Drops this module's registrations from the system.
void UnregisterConsoleVariables();
