// The process command line, kept by the platform module. Created once from the entry point's
// text (CreateFromString) or argv (CreateFromArgs); read from any thread afterwards.
#pragma once

#include "kelm0/dbg.h"

class ICommandLine
{
  public:
    // Splits the text like a shell without expansion: blanks separate, double quotes group.
    virtual void CreateFromString(const char* pszCommandLine) = 0;
    virtual void CreateFromArgs(int nArgs, const char* const* ppszArgs) = 0;
    // The whole command line, arguments joined by one blank (quoted where they hold blanks).
    virtual const char* GetCmdLine() const = 0;
    // The value after an option ("-map x" gives "x"); the default when the option is absent or
    // is last or is followed by another option. Options compare ignoring ASCII case.
    virtual const char* GetOptionValue(const char* pszOption,
                                       const char* pszDefault = nullptr) const = 0;
    virtual int GetOptionValueInt(const char* pszOption, int nDefault) const = 0;
    virtual float GetOptionValueFloat(const char* pszOption, float flDefault) const = 0;
    // Index of the option (0 = the program), or 0 when absent; the text of the value after it
    // through ppszValue when given.
    virtual int FindOption(const char* pszOption, const char** ppszValue = nullptr) const = 0;
    virtual bool HasOption(const char* pszOption) const = 0;
    virtual void AppendOption(const char* pszOption, const char* pszValue = nullptr) = 0;
    virtual void RemoveOption(const char* pszOption) = 0;
    virtual int ArgC() const = 0;
    // Argument i, or "" out of range.
    virtual const char* ArgV(int i) const = 0;

  protected:
    ~ICommandLine() = default;
};

KELM0_API ICommandLine* CommandLine();
