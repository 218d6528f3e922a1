// CSavedEnvironmentVariable: remembers one environment variable at construction and puts it
// back at destruction: set to its old text (empty included) or unset again. Values of any
// length. The process environment is not thread-safe: main thread, during start-up only.
#pragma once

#include "kelm0/dbg.h"

#include <string>

class CSavedEnvironmentVariable
{
  public:
    explicit CSavedEnvironmentVariable(const char* pszName);
    ~CSavedEnvironmentVariable();
    CSavedEnvironmentVariable(const CSavedEnvironmentVariable&) = delete;
    CSavedEnvironmentVariable& operator=(const CSavedEnvironmentVariable&) = delete;

    // Sets the variable now to the formatted text.
    void SetFormatted(const char* pszFormat, ...) KELM0_PRINTF(2, 3);
    // With restore off the variable keeps whatever it holds when this object ends.
    void SetRestore(bool bRestore) { m_bRestore = bRestore; }

    const char* GetName() const { return m_strName.c_str(); }
    bool HadValue() const { return m_bHadValue; }
    const std::string& GetSavedValue() const { return m_strValue; }

  private:
    bool m_bRestore = true;
    std::string m_strName;
    bool m_bHadValue = false;
    std::string m_strValue;
};
