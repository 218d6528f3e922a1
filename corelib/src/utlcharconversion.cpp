// Escape tables of quoted strings and the two process-wide instances.
#include "corelib/utlcharconversion.h"

#include <cstring>

// Translates between characters and the escape text that stands for them, in both directions. The
// base constructor fills a list of the characters in table order and an array indexed by character
// value. Lookups by character read that array, while FindConversion goes from text back to
// character and is replaced in both derived classes. Callers get the instances as base pointers to
// function-local statics.
CUtlCharConversion::CUtlCharConversion(char nEscapeChar, const char* pDelimiter, int nCount,
                                       const ConversionArray_t* pArray)
    : m_nEscapeChar(nEscapeChar), m_pDelimiter(pDelimiter),
      m_nDelimiterLength(static_cast<int>(strlen(pDelimiter))), m_nCount(0),
      m_nMaxConversionLength(0)
{
    memset(m_pList, 0, sizeof(m_pList));
    memset(m_Replacements, 0, sizeof(m_Replacements));
    for (int i = 0; i < nCount && i < 256; ++i) {
        // Plain char may be signed, so without the cast a character such as 0xE9 would index at
        // -23 instead of 233.
        const unsigned char c = static_cast<unsigned char>(pArray[i].m_nActualChar);
        // A character given twice is listed twice, and its later replacement wins.
        m_pList[m_nCount++] = pArray[i].m_nActualChar;
        ConversionInfo_t& info = m_Replacements[c];
        // Only the pointer is kept, so the replacement strings must outlive this object.
        info.m_pReplacementString = pArray[i].m_pReplacementString;
        info.m_nLength = static_cast<int>(strlen(info.m_pReplacementString));
        if (info.m_nLength > m_nMaxConversionLength)
            m_nMaxConversionLength = info.m_nLength;
    }
}

const char* CUtlCharConversion::GetConversionString(char c) const
{
    // Null for a character that had no pair, because the constructor zeroed the array; its length
    // is then 0.
    return m_Replacements[static_cast<unsigned char>(c)].m_pReplacementString;
}

int CUtlCharConversion::GetConversionLength(char c) const
{
    return m_Replacements[static_cast<unsigned char>(c)].m_nLength;
}

char CUtlCharConversion::FindConversion(const char* pString, int nAvailable, int* pLength)
{
    // The first match in table order wins, not the longest, so a replacement that begins another
    // one must come after it.
    for (int i = 0; i < m_nCount; ++i) {
        const ConversionInfo_t& info = m_Replacements[static_cast<unsigned char>(m_pList[i])];
        // The length is tested before memcmp so that the comparison stays within the nAvailable
        // bytes.
        if (info.m_nLength > 0 && info.m_nLength <= nAvailable &&
            memcmp(pString, info.m_pReplacementString, static_cast<size_t>(info.m_nLength)) == 0) {
            *pLength = info.m_nLength;
            return m_pList[i];
        }
    }
    *pLength = 0;
    return 0;
}

CUtlCStringConversion::CUtlCStringConversion(char nEscapeChar, const char* pDelimiter, int nCount,
                                             const ConversionArray_t* pArray)
    : CUtlCharConversion(nEscapeChar, pDelimiter, nCount, pArray)
{
    memset(m_pConversion, 0, sizeof(m_pConversion));
    for (int i = 0; i < m_nCount; ++i) {
        const char* pszReplacement = GetConversionString(m_pList[i]);
        // Inverts the table by first byte alone: the pair '\n' and "n" stores '\n' at index 'n'.
        // When two replacements start alike, the later one wins.
        m_pConversion[static_cast<unsigned char>(pszReplacement[0])] = m_pList[i];
    }
}

char CUtlCStringConversion::FindConversion(const char* pString, int nAvailable, int* pLength)
{
    // One array read takes the place of the base scan: 't' gives a tab and length 1, 'q' gives 0
    // and length 0.
    const char c = nAvailable > 0 ? m_pConversion[static_cast<unsigned char>(pString[0])] : 0;
    *pLength = c != 0 ? 1 : 0;
    return c;
}

CUtlNoEscConversion::CUtlNoEscConversion(char nEscapeChar, const char* pDelimiter, int nCount,
                                         const ConversionArray_t* pArray)
    : CUtlCharConversion(nEscapeChar, pDelimiter, nCount, pArray)
{
}

char CUtlNoEscConversion::FindConversion(const char*, int, int* pLength)
{
    *pLength = 0;
    return 0;
}

namespace {

// clang-format off
const CUtlCharConversion::ConversionArray_t s_CStringPairs[] = {
    {'\n', "n"}, {'\t', "t"}, {'\v', "v"}, {'\b', "b"}, {'\r', "r"}, {'\f', "f"},
    {'\a', "a"}, {'\\', "\\"}, {'?', "?"}, {'\'', "'"}, {'"', "\""},
};
const CUtlCharConversion::ConversionArray_t s_NoEscPairs[] = {{0x7F, ""}};
// clang-format on

CUtlCharConversion* InitCStringConversion()
{
    // The count must equal the number of pairs in s_CStringPairs.
    static CUtlCStringConversion s_Conversion('\\', "\"", 11, s_CStringPairs);
    return &s_Conversion;
}

CUtlCharConversion* InitNoEscConversion()
{
    static CUtlNoEscConversion s_Conversion(0x7F, "\"", 1, s_NoEscPairs);
    return &s_Conversion;
}

// Builds both before the entry point, so they are read-only by the time threads start.
[[maybe_unused]] const bool s_bConversionsBuilt = InitCStringConversion() && InitNoEscConversion();

} // namespace

CUtlCharConversion* GetCStringConversion()
{
    // Going through the local static lets another file's static initializer call this before
    // s_bConversionsBuilt is set.
    return InitCStringConversion();
}

CUtlCharConversion* GetNoEscConversion()
{
    return InitNoEscConversion();
}
