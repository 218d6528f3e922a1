// Heap string and fixed-size format string.
#include "corelib/utlheapstring.h"

#include "corelib/fmtstr.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>

// Keeps a text in m_Memory, with m_nLength counting its bytes including the terminator: 0 means no
// text, 1 an empty one. The setters, Format and WritableText all store through SetBytes, which
// grows the block, terminates the text and sets the length. CFmtStrN instead formats straight into
// its own fixed array.
char* CUtlHeapString::WritableText()
{
    // Gives the caller a terminator to work on. An external buffer of 0 bytes cannot hold one, and
    // the result is then null.
    if (m_nLength == 0)
        SetBytes("", 1);
    return m_nLength > 0 ? m_Memory.Base() : nullptr;
}

// nCount includes the terminator, so "abc" is passed as 4; the last byte is overwritten with 0
// whatever it was.
void CUtlHeapString::SetBytes(const char* pBytes, int nCount)
{
    if (!pBytes || nCount <= 0) {
        // An external buffer stays attached for the next text.
        if (!m_Memory.IsExternallyAllocated())
            m_Memory.Purge();
        m_nLength = 0;
        return;
    }
    // A source inside our own block moves with it when the block is resized.
    const char* pBase = m_Memory.Base();
    const bool bInside = pBase && pBytes >= pBase && pBytes < pBase + m_Memory.NumAllocated();
    // Taken before Grow, after which pBytes may point into a released block.
    const ptrdiff_t nInsideOffset = bInside ? pBytes - pBase : 0;
    if (nCount > m_Memory.NumAllocated())
        m_Memory.Grow(nCount - m_Memory.NumAllocated());
    if (nCount > m_Memory.NumAllocated())
        nCount = m_Memory.NumAllocated(); // caller memory that cannot grow: cut to it
    if (nCount <= 0) {
        m_nLength = 0;
        return;
    }
    const char* pSource = bInside ? m_Memory.Base() + nInsideOffset : pBytes;
    // Keeps the read inside the block: in 8 bytes, a source at offset 6 with a count of 4 is cut
    // to 2.
    if (bInside && nInsideOffset + nCount > m_Memory.NumAllocated())
        nCount = static_cast<int>(m_Memory.NumAllocated() - nInsideOffset);
    // Source and destination overlap when a string is set from its own tail.
    memmove(m_Memory.Base(), pSource, static_cast<size_t>(nCount));
    m_Memory[nCount - 1] = '\0';
    m_nLength = nCount;
}

void CUtlHeapString::SetText(const char* pszText)
{
    SetBytes(pszText, pszText ? K_StringLength(pszText) + 1 : 0);
}

CUtlHeapString& CUtlHeapString::AssignText(const char* pszText)
{
    SetText(pszText);
    return *this;
}

CUtlHeapString& CUtlHeapString::AssignString(const CUtlHeapString& other)
{
    // The stored length already includes the terminator, as SetBytes expects.
    if (&other != this)
        SetBytes(other.m_nLength > 0 ? other.m_Memory.Base() : nullptr, other.m_nLength);
    return *this;
}

int CUtlHeapString::Format(const char* pszFormat, ...)
{
    constexpr int kWorkSize = 4096;
    char szWork[kWorkSize];
    va_list args;
    va_start(args, pszFormat);
    bool bCut = false;
    int nLength = K_FormatVChecked(szWork, kWorkSize, pszFormat, args, &bCut);
    va_end(args);
    if (bCut)
        nLength = kWorkSize - 1;
    // Formatting into szWork first lets the arguments point into this string's own text.
    SetText(szWork);
    return nLength;
}

void CUtlHeapString::SetExternalMemory(char* pMemory, int nBytes)
{
    m_Memory.SetExternalBuffer(pMemory, nBytes < 0 ? 0 : nBytes);
    m_nLength = 0;
}

void CUtlHeapString::Purge()
{
    m_Memory.Purge();
    m_nLength = 0;
}

CFmtStrN::CFmtStrN(const char* pszFormat, ...)
{
    SetQuietTruncation(true);
    va_list args;
    va_start(args, pszFormat);
    // One byte less than the capacity, so the text keeps at most 254 characters.
    m_nLength = K_FormatVChecked(m_szText, kCapacity - 1, pszFormat, args, nullptr);
    va_end(args);
    // This byte lies beyond the size given to the formatter.
    m_szText[kCapacity - 1] = '\0';
    // A reported length of 300 is more than was kept, so the text is measured again.
    if (m_nLength > kCapacity - 2)
        m_nLength = K_StringLength(m_szText);
}
