// An environment variable for one test: set (or unset, with a null value) when the object is
// made, and put back as it was, set or not, when the object goes. One thread.
#pragma once

#include <cstdlib>
#include <string>

class CScopedVariable
{
  public:
    CScopedVariable(const char* pszName, const char* pszValue) : m_strName(pszName)
    {
        const char* pszOld = getenv(pszName);
        m_bHadValue = pszOld != nullptr;
        m_strOldValue = pszOld ? pszOld : "";
        if (pszValue)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    ~CScopedVariable()
    {
        if (m_bHadValue)
            setenv(m_strName.c_str(), m_strOldValue.c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

  private:
    std::string m_strName;
    std::string m_strOldValue;
    bool m_bHadValue = false;
};
