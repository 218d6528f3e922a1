// The process-wide key-value system of the utility module: the node memory of every KeyValues
// tree and the table of key names. Trees cross module boundaries and are freed on the other side,
// so there is one instance for the whole process (KeyValuesSystem()). Thread-safe.
#pragma once

#include "morvane/morvane.h"

// A name symbol: 24 bits at most; -1 stands for no symbol.
using HKeySymbol = int;
constexpr HKeySymbol INVALID_KEY_SYMBOL = -1;

class IKeyValuesSystem
{
  public:
    // Node memory: one fixed-size block per node, from size-class slabs (at most 256 bytes).
    virtual void* AllocNodeMemory(int nSize) = 0;
    // Null is allowed.
    virtual void FreeNodeMemory(void* pMemory) = 0;

    // The case-insensitive symbol of a name (ASCII letters fold). With bCreate false, -1 when the
    // name has never been seen; a null name gives -1.
    virtual HKeySymbol SymbolForName(const char* pszName, bool bCreate) = 0;
    // The case-sensitive symbol of a name, created when needed; *pCaseInsensitive (may be null)
    // receives the case-insensitive symbol. A null name gives -1 for both.
    virtual HKeySymbol CaseSensitiveSymbolForName(const char* pszName,
                                                  HKeySymbol* pCaseInsensitive) = 0;
    // The text of a symbol of either kind, valid for the life of the process; "" for -1 or an
    // unknown symbol.
    virtual const char* NameForSymbol(HKeySymbol symbol) = 0;

    // Values of condition names that the key-value reader does not know itself (for example
    // "LOWVIOLENCE"); names compare ignoring case, unknown names are false.
    virtual bool ConditionSymbolValue(const char* pszName) = 0;
    virtual void SetConditionSymbolValue(const char* pszName, bool bValue) = 0;

  protected:
    ~IKeyValuesSystem() = default;
};
