// Console variables of this module: the static list, registration with the console-variable
// system, and the value setters with their limits, colours and change callbacks.

#include "corelib/convar.h"

#include "corelib/interface.h"
#include "kelm0/dbg.h"
#include "morvane/ikenginecvar.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Objects built before registration wait in a module-wide linked list, which
// RegisterConsoleVariables hands to the console-variable system; once an accessor is set, Create
// registers new objects at once. A text, float or integer setter may first queue the change, then
// clamps it, updates the float and integer forms and lets StoreText replace the text and run the
// callbacks. Variables with kConVarFlagNoText skip that last step. ConVarRef finds a variable by
// name and falls back on this empty one, so its pointers are not left null.
CEmptyConVar g_EmptyConVar;

namespace {
constexpr int kNumberTextSize = 32;

// This module's registration state. Constant-initialised, so static variables of any file can
// join the list before these are touched.
ConCommandBase* s_pConCommandBases = nullptr;
// Null until RegisterConsoleVariables runs; Create and Init test it to decide between waiting in
// the list and registering now.
IConCommandBaseAccessor* s_pAccessor = nullptr;
bool s_bRegistered = false;
int s_nOwnerId = -1;
bool s_bWarnedMissingWithoutSystem = false;

class CDefaultAccessor final : public IConCommandBaseAccessor
{
  public:
    bool Register(ConCommandBase* pVar) override
    {
        // Returning false leaves the object's m_bRegistered false, so its destructor will not try
        // to unregister it.
        if (!g_pCvarModule)
            return false;
        g_pCvarModule->RegisterCommandBase(pVar);
        return true;
    }
};
CDefaultAccessor s_DefaultAccessor;

// A float whose exponent bits are all ones (infinity or NaN).
bool IsInfinite(float flValue)
{
    uint32_t nBits;
    memcpy(&nBits, &flValue, sizeof(nBits));
    return (nBits & 0x7F800000u) == 0x7F800000u;
}

// Truncation toward zero that saturates at the int range instead of overflowing.
int TruncateToInt(float flValue)
{
    // Only NaN differs from itself. It must be caught here, since both range tests are false for
    // it and casting it to int is undefined.
    if (flValue != flValue)
        return 0;
    // The bound is 2^31 because INT_MAX itself has no exact float form; the largest float below
    // it, 2147483520, still casts correctly.
    if (flValue >= 2147483648.0f)
        return INT_MAX;
    if (flValue <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(flValue);
}

// The text of a float value: "%f", or, when that does not fit the 32-byte text (magnitudes from
// about 1e31 up), the shortest "%g" form that reads back as the same float. A cut "%f" text
// would read back as a different number.
void FormatFloatText(char (&szText)[kNumberTextSize], float flValue)
{
    // "%f" adds a point and six decimals, so the 31 usable characters leave room for 24 digits
    // before the point. A value of 1e24 has 25 and takes the fallback, as does FLT_MAX, which
    // becomes "3.40282347e+38".
    const int nLength = snprintf(szText, sizeof(szText), "%f", flValue);
    if (nLength >= 0 && nLength < kNumberTextSize)
        return;
    snprintf(szText, sizeof(szText), "%.9g", flValue);
}

// Three or four whole numbers of 0..255 separated by blanks make a colour; the bytes red,
// green, blue and alpha lie in memory order in *pnColor.
bool ParseColor(const char* pszText, int* pnColor)
{
    int r = 0, g = 0, b = 0, a = 255;
    // Alpha stays 255 when only three numbers are read. "%i" also accepts hex and octal, and empty
    // text yields a negative count, which the next test rejects. A plain "1.5" stops after one
    // number and is therefore not a colour.
    const int nRead = sscanf(pszText, "%i %i %i %i", &r, &g, &b, &a);
    if (nRead < 3)
        return false;
    const int channels[4] = {r, g, b, a};
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) {
        if (channels[i] < 0 || channels[i] > 255)
            return false;
        bytes[i] = static_cast<unsigned char>(channels[i]);
    }
    memcpy(pnColor, bytes, sizeof(bytes));
    return true;
}

// Uses the same byte layout as ParseColor. On a little-endian machine red 255, green 128, blue 0,
// alpha 255 gives 0xFF0080FF, which is -16744193 as an int.
int PackColor(Color value)
{
    int r, g, b, a;
    value.GetColor(r, g, b, a);
    const unsigned char bytes[4] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                    static_cast<unsigned char>(b), static_cast<unsigned char>(a)};
    int nColor;
    memcpy(&nColor, bytes, sizeof(nColor));
    return nColor;
}
} // namespace

ConCommandBase::ConCommandBase(const char* pszName, const char* pszHelpText, int nFlags)
{
    Create(pszName, pszHelpText, nFlags);
}

ConCommandBase::~ConCommandBase()
{
    Unlink();
    if (m_bRegistered && g_pCvarModule)
        g_pCvarModule->UnregisterCommandBase(this);
}

int ConCommandBase::GetModuleId() const
{
    return s_nOwnerId;
}

ConCommandBase* ConCommandBase::GetStaticListHead()
{
    return s_pConCommandBases;
}

// New objects go to the head of the list, so registration visits them in reverse order of
// construction. Unlisted objects skip the list but still register here if an accessor is already
// set.
void ConCommandBase::Create(const char* pszName, const char* pszHelpText, int nFlags)
{
    m_bRegistered = false;
    m_pszName = pszName ? pszName : "";
    m_pszHelpText = pszHelpText ? pszHelpText : "";
    m_nFlags = nFlags;
    if (!(m_nFlags & kConVarFlagUnlisted)) {
        m_pNext = s_pConCommandBases;
        s_pConCommandBases = this;
    } else {
        m_pNext = nullptr;
    }
    if (s_pAccessor)
        Init();
}

void ConCommandBase::Init()
{
    if (s_pAccessor)
        m_bRegistered = s_pAccessor->Register(this);
}

// An object that dies before registration (a variable with automatic storage) leaves the list.
void ConCommandBase::Unlink()
{
    // Walking the links rather than the objects lets the head be removed like any other element.
    // An object not in the list is simply not found.
    for (ConCommandBase** ppLink = &s_pConCommandBases; *ppLink; ppLink = &(*ppLink)->m_pNext) {
        if (*ppLink == this) {
            *ppLink = m_pNext;
            break;
        }
    }
    m_pNext = nullptr;
}

void RegisterConsoleVariables(int nFlags, IConCommandBaseAccessor* pAccessor)
{
    if (!g_pCvarModule || s_bRegistered)
        return;
    // The owner id is taken before any object registers, so GetModuleId already returns it during
    // the pass.
    s_nOwnerId = g_pCvarModule->AcquireOwnerId();
    s_bRegistered = true;
    s_pAccessor = pAccessor ? pAccessor : &s_DefaultAccessor;
    ConCommandBase* pObject = s_pConCommandBases;
    // The list is detached before the walk, so an object created while it runs joins a fresh list
    // and registers itself through the accessor set above.
    s_pConCommandBases = nullptr;
    while (pObject) {
        ConCommandBase* pNext = pObject->m_pNext;
        pObject->m_pNext = nullptr;
        // Flags are added before Init so that the system sees them when the object registers.
        pObject->AddFlags(nFlags);
        pObject->Init();
        pObject = pNext;
    }
    g_pCvarModule->EndRegistrationPass();
    g_pCvarModule->AfterRegistration();
}

void UnregisterConsoleVariables()
{
    // Does nothing without a prior registration; clearing s_bRegistered below lets
    // RegisterConsoleVariables run again.
    if (!s_bRegistered)
        return;
    if (g_pCvarModule) {
        g_pCvarModule->UnregisterOwned(s_nOwnerId);
        g_pCvarModule->ReleaseOwnerId(s_nOwnerId);
    }
    s_nOwnerId = -1;
    s_bRegistered = false;
    // Variables made from now on wait in the list again.
    s_pAccessor = nullptr;
}

ConVar::ConVar(const char* pszName, const char* pszDefault, int nFlags, const char* pszHelpText)
{
    Setup(pszName, pszDefault, nFlags, pszHelpText, false, 0.0f, false, 0.0f, nullptr);
}

ConVar::ConVar(const char* pszName, const char* pszDefault, int nFlags, const char* pszHelpText,
               bool bHasMin, float flMin, bool bHasMax, float flMax, FnChangeCallback_t pfnCallback)
{
    Setup(pszName, pszDefault, nFlags, pszHelpText, bHasMin, flMin, bHasMax, flMax, pfnCallback);
}

ConVar::ConVar(const char* pszName, const char* pszDefault, int nFlags, const char* pszHelpText,
               FnChangeCallback_t pfnCallback)
{
    Setup(pszName, pszDefault, nFlags, pszHelpText, false, 0.0f, false, 0.0f, pfnCallback);
}

ConVar::~ConVar()
{
    delete[] m_pszString;
    m_pszString = nullptr;
}

// Flags, name and help text are read through m_pParent, so every variable sharing a parent shows
// the parent's. The qualified call reaches the base version directly instead of coming back here.
bool ConVar::HasFlag(int nFlags) const
{
    return m_pParent->ConCommandBase::HasFlag(nFlags);
}

void ConVar::AddFlags(int nFlags)
{
    m_pParent->ConCommandBase::AddFlags(nFlags);
}

void ConVar::RemoveFlags(int nFlags)
{
    m_pParent->ConCommandBase::RemoveFlags(nFlags);
}

int ConVar::GetFlags() const
{
    return m_pParent->ConCommandBase::GetFlags();
}

const char* ConVar::GetName() const
{
    return m_pParent->ConCommandBase::GetName();
}

const char* ConVar::GetHelpText() const
{
    return m_pParent->ConCommandBase::GetHelpText();
}

const char* ConVar::GetString() const
{
    if (HasFlag(kConVarFlagNoText) || !m_pParent->m_pszString)
        return "";
    return m_pParent->m_pszString;
}

bool ConVar::GetMin(float* pflMin) const
{
    // The limit is written out even when it is not in force; only the return value tells whether
    // it applies.
    if (pflMin)
        *pflMin = m_pParent->m_flMinValue;
    return m_pParent->m_bHasMin;
}

bool ConVar::GetMax(float* pflMax) const
{
    if (pflMax)
        *pflMax = m_pParent->m_flMaxValue;
    return m_pParent->m_bHasMax;
}

void ConVar::InstallChangeCallback(FnChangeCallback_t pfnCallback)
{
    if (pfnCallback && !m_ChangeCallbacks.HasElement(pfnCallback))
        m_ChangeCallbacks.AddToTail(pfnCallback);
}

void ConVar::RemoveChangeCallback(FnChangeCallback_t pfnCallback)
{
    m_ChangeCallbacks.FindAndRemove(pfnCallback);
}

void ConVar::Setup(const char* pszName, const char* pszDefault, int nFlags, const char* pszHelpText,
                   bool bHasMin, float flMin, bool bHasMax, float flMax,
                   FnChangeCallback_t pfnCallback)
{
    // Must be set before Create, because registration may happen inside it and the accessors go
    // through m_pParent.
    m_pParent = this;
    // Only the pointer is kept, so the caller's default text must outlive the variable.
    m_pszDefaultValue = pszDefault ? pszDefault : "";
    m_bHasMin = bHasMin;
    m_flMinValue = flMin;
    m_bHasMax = bHasMax;
    m_flMaxValue = flMax;
    if (pfnCallback)
        m_ChangeCallbacks.AddToTail(pfnCallback);

    // Counts the terminator and serves as the buffer's capacity; StoreText compares against it and
    // only ever grows it.
    m_nStringLength = static_cast<int>(strlen(m_pszDefaultValue)) + 1;
    m_pszString = new char[static_cast<size_t>(m_nStringLength)];
    memcpy(m_pszString, m_pszDefaultValue, static_cast<size_t>(m_nStringLength));

    int nColor;
    if (ParseColor(m_pszDefaultValue, &nColor)) {
        m_nValue = nColor;
        m_flValue = static_cast<float>(nColor);
    } else {
        m_flValue = static_cast<float>(atof(m_pszDefaultValue));
        // Also catches NaN and negative infinity. With "1e40" the float becomes FLT_MAX and the
        // integer saturates at INT_MAX.
        if (IsInfinite(m_flValue)) {
            Warning("ConVar(%s) defined with infinite float value (%s)\n", pszName ? pszName : "",
                    m_pszDefaultValue);
            m_flValue = FLT_MAX;
        }
        m_nValue = TruncateToInt(m_flValue);
    }
    // Comes last because it may register the variable at once, when its value, text and limits
    // must already be in place.
    Create(pszName, pszHelpText, nFlags);
}

// Without a console-variable system there is nowhere to queue, so the setters then write directly.
bool ConVar::MustQueue() const
{
    return HasFlag(kConVarFlagsQueued) && g_pCvarModule && !g_pCvarModule->CanSetDirectly();
}

// Unlike the float and integer setters, this one has no test for an unchanged value, so setting
// the same text runs the callbacks again. Colour text bypasses the limits.
void ConVar::SetFromText(const char* pszValue)
{
    if (MustQueue()) {
        g_pCvarModule->QueueSetString(this, pszValue ? pszValue : "");
        return;
    }
    ConVar* pVar = m_pParent;
    const float flOldValue = pVar->m_flValue;
    const char* pszText = pszValue ? pszValue : "";
    char szClamped[kNumberTextSize];
    int nColor;
    if (ParseColor(pszText, &nColor)) {
        pVar->m_nValue = nColor;
        pVar->m_flValue = static_cast<float>(nColor);
    } else {
        float flValue = static_cast<float>(atof(pszText));
        if (IsInfinite(flValue)) {
            Warning("Warning:  %s = '%s' is infinite, clamping value.\n", GetName(), pszText);
            flValue = FLT_MAX;
        }
        // Only a clamped value gets new text: "5" with a maximum of 3 is stored as "3.000000",
        // while an accepted "5abc" keeps its spelling beside the value 5.
        if (pVar->ClampToLimits(&flValue)) {
            FormatFloatText(szClamped, flValue);
            pszText = szClamped;
        }
        pVar->m_flValue = flValue;
        pVar->m_nValue = TruncateToInt(flValue);
    }
    if (!HasFlag(kConVarFlagNoText))
        pVar->StoreText(pszText, flOldValue);
}

void ConVar::SetFromFloat(float flValue)
{
    ConVar* pVar = m_pParent;
    // Compares the value before clamping, so setting 5 on a variable already at its maximum of 3
    // still goes on to StoreText.
    if (flValue == pVar->m_flValue)
        return;
    if (MustQueue()) {
        g_pCvarModule->QueueSetFloat(this, flValue);
        return;
    }
    pVar->ClampToLimits(&flValue);
    const float flOldValue = pVar->m_flValue;
    pVar->m_flValue = flValue;
    pVar->m_nValue = TruncateToInt(flValue);
    if (!HasFlag(kConVarFlagNoText)) {
        char szText[kNumberTextSize];
        FormatFloatText(szText, flValue);
        pVar->StoreText(szText, flOldValue);
    }
}

void ConVar::SetFromInt(int nValue)
{
    ConVar* pVar = m_pParent;
    if (nValue == pVar->m_nValue)
        return;
    if (MustQueue()) {
        g_pCvarModule->QueueSetInt(this, nValue);
        return;
    }
    float flValue = static_cast<float>(nValue);
    // The integer is rederived only after clamping, because a float cannot hold every int:
    // 16777217 would come back as 16777216, and packed colours would lose low bits. With a maximum
    // of 2.5, setting 7 stores 2.5, 2 and the text "2".
    if (pVar->ClampToLimits(&flValue))
        nValue = TruncateToInt(flValue);
    const float flOldValue = pVar->m_flValue;
    pVar->m_flValue = flValue;
    pVar->m_nValue = nValue;
    if (!HasFlag(kConVarFlagNoText)) {
        char szText[kNumberTextSize];
        snprintf(szText, sizeof(szText), "%d", nValue);
        pVar->StoreText(szText, flOldValue);
    }
}

void ConVar::SetFromColor(Color value)
{
    // Being an ordinary integer set, this obeys the limits and stores the packed number in decimal
    // as text.
    SetFromInt(PackColor(value));
}

Color ConVar::GetColor() const
{
    unsigned char bytes[4];
    const int nValue = GetInt();
    memcpy(bytes, &nValue, sizeof(bytes));
    return Color(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Tests this object's own limits, so the setters call it on the parent. A value equal to a limit
// returns false, and NaN passes because both comparisons fail.
bool ConVar::ClampToLimits(float* pflValue) const
{
    if (m_bHasMin && *pflValue < m_flMinValue) {
        *pflValue = m_flMinValue;
        return true;
    }
    if (m_bHasMax && *pflValue > m_flMaxValue) {
        *pflValue = m_flMaxValue;
        return true;
    }
    return false;
}

// Callers update the numeric values first, so callbacks already see the new value and get the old
// one as arguments. The old text is a temporary copy, freed after the last notification.
void ConVar::StoreText(const char* pszValue, float flOldValue)
{
    const char* pszCurrent = m_pszString ? m_pszString : "";
    const size_t nOldLength = strlen(pszCurrent) + 1;
    char* pszOldText = new char[nOldLength];
    memcpy(pszOldText, pszCurrent, nOldLength);

    const size_t nNewLength = strlen(pszValue) + 1;
    if (nNewLength > static_cast<size_t>(m_nStringLength)) {
        // pszValue cannot be the current buffer here: it is longer than that buffer.
        delete[] m_pszString;
        m_nStringLength = static_cast<int>(nNewLength);
        m_pszString = new char[nNewLength];
    }
    // The new text may lie inside the current buffer, as when a variable is set from its own
    // GetString, so the copy must tolerate overlap.
    memmove(m_pszString, pszValue, nNewLength);

    for (int i = 0; i < m_ChangeCallbacks.Count(); ++i)
        m_ChangeCallbacks[i](GetIConVar(), pszOldText, flOldValue);
    if (g_pCvarModule)
        g_pCvarModule->NotifyValueChanged(this, pszOldText, flOldValue);
    delete[] pszOldText;
}

ConVarRef::ConVarRef(const char* pszName, bool bIgnoreMissing)
    : m_pConVar(&g_EmptyConVar), m_pConVarState(&g_EmptyConVar)
{
    Init(pszName, bIgnoreMissing);
}

ConVarRef::ConVarRef(ConVar* pVar)
    : m_pConVar(pVar ? pVar : &g_EmptyConVar), m_pConVarState(pVar ? pVar : &g_EmptyConVar)
{
}

void ConVarRef::Init(const char* pszName, bool bIgnoreMissing)
{
    ConVar* pVar = g_pCvarModule && pszName ? g_pCvarModule->FindConVar(pszName) : nullptr;
    if (!pVar) {
        pVar = &g_EmptyConVar;
        const bool bFirstMissWithoutSystem = !g_pCvarModule && !s_bWarnedMissingWithoutSystem;
        // With a system present each miss warns; without one only the first does, as every lookup
        // would fail then. A null name counts as a miss.
        if (!bIgnoreMissing && (g_pCvarModule || bFirstMissWithoutSystem)) {
            Warning("ConVarRef %s doesn't point to an existing ConVar\n", pszName ? pszName : "");
            if (!g_pCvarModule)
                s_bWarnedMissingWithoutSystem = true;
        }
    }
    m_pConVarState = pVar;
    m_pConVar = pVar;
}
