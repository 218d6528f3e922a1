// CUtlHeapString: heap-allocated text that knows its length. An empty string owns no memory and
// reads as "". The memory normally comes from g_pMemAlloc and is freed with the string; caller
// memory (SetExternalMemory) is never freed and never grown, so texts longer than it are cut.
// No locking: one owner thread.
#pragma once

#include "corelib/strtools.h"
#include "corelib/utlgrowmemory.h"

class CUtlHeapString
{
  public:
    CUtlHeapString() = default;
    explicit CUtlHeapString(const char* pszText) { SetText(pszText); }
    CUtlHeapString(const CUtlHeapString& other)
    {
        SetBytes(other.m_Memory.Base(), other.m_nLength);
    }
    ~CUtlHeapString() { Purge(); }

    CUtlHeapString& operator=(const CUtlHeapString& other) { return AssignString(other); }
    CUtlHeapString& operator=(const char* pszText) { return AssignText(pszText); }

    // Characters without the terminator; 0 when empty.
    int Length() const { return m_nLength > 0 ? m_nLength - 1 : 0; }
    bool IsEmpty() const { return Length() == 0; }
    // The text, or "" when empty.
    const char* Text() const { return m_nLength > 0 ? m_Memory.Base() : ""; }
    // The writable characters; an empty string first gets its one NUL byte.
    char* WritableText();

    // nCount bytes including the terminator (a null source means 0): the memory grows when
    // needed and the last byte is always a terminator. The source may lie in this string.
    void SetBytes(const char* pBytes, int nCount);
    // A copy of the text; null makes the string empty.
    void SetText(const char* pszText);
    CUtlHeapString& AssignText(const char* pszText);
    CUtlHeapString& AssignString(const CUtlHeapString& other);

    // printf-style through a 4096-byte work buffer: at most 4095 characters. Returns the
    // formatter's count, or 4095 when the text was cut.
    int Format(const char* pszFormat, ...) K_PRINTF_FORMAT(2, 3);

    // Uses nBytes bytes of caller memory from now on (the string becomes empty).
    void SetExternalMemory(char* pMemory, int nBytes);
    // Length 0; owned memory freed.
    void Purge();

    bool operator==(const char* pszText) const { return K_CompareStrings(Text(), pszText) == 0; }

  private:
    CUtlGrowMemory<char> m_Memory;
    int m_nLength = 0; // bytes including the terminator; 0 = empty
};
