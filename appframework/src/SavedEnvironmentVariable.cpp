/*
 * Remembers an environment variable when constructed and puts it back when destroyed, so that a
 * scope can change it for a while.
 */
#include "appframework/SavedEnvironmentVariable.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

CSavedEnvironmentVariable::CSavedEnvironmentVariable(const char* pszName)
    : m_strName(pszName ? pszName : "")
{
    const char* pszValue = getenv(m_strName.c_str());
    // Unset and empty are kept apart: a variable that did not exist is removed again, not set to
    // an empty text.
    m_bHadValue = pszValue != nullptr;
    if (pszValue)
        m_strValue = pszValue;
}

CSavedEnvironmentVariable::~CSavedEnvironmentVariable()
{
    if (!m_bRestore || m_strName.empty())
        return;
    if (m_bHadValue)
        setenv(m_strName.c_str(), m_strValue.c_str(), 1);
    else
        unsetenv(m_strName.c_str());
}

void CSavedEnvironmentVariable::SetFormatted(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list argsCopy;
    va_copy(argsCopy, args);
    const int nLength = vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    if (nLength < 0 || m_strName.empty()) {
        va_end(argsCopy);
        return;
    }
    std::vector<char> text(static_cast<size_t>(nLength) + 1);
    vsnprintf(text.data(), text.size(), pszFormat, argsCopy);
    va_end(argsCopy);
    setenv(m_strName.c_str(), text.data(), 1);
}
