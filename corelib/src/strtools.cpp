// Byte-string comparison, copying, formatting and number parsing.
#include "corelib/strtools.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Works on unsigned bytes so that folded values can be compared and packed without sign extension.
inline unsigned char FoldLower(unsigned char c)
{
    return static_cast<unsigned char>(K_ToLowerASCII(static_cast<char>(c)));
}

// Stays signed so that K_CompareNoCaseN orders bytes from 0x80 up below ASCII, as K_CompareN does.
inline signed char FoldUpperSigned(char c)
{
    return static_cast<signed char>(K_ToUpperASCII(c));
}

inline int Sign(int nValue)
{
    return nValue < 0 ? -1 : (nValue > 0 ? 1 : 0);
}

} // namespace

int K_StringLength(const char* pszText)
{
    assert(pszText);
    return static_cast<int>(strlen(pszText));
}

// Counts kchar units before the terminator, which need not equal the number of visible characters.
int K_WideStringLength(const kchar* pwszText)
{
    assert(pwszText);
    const kchar* p = pwszText;
    while (*p)
        ++p;
    return static_cast<int>(p - pwszText);
}

// Orders by unsigned byte value, so 0xE9 sorts after 'z'. K_CompareN uses signed bytes and orders
// such text the other way, so the two must not be mixed on one sorted list.
int K_CompareStrings(const char* pszA, const char* pszB)
{
    assert(pszA && pszB);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(pszA);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pszB);
    for (;;) {
        if (a[0] != b[0])
            return a[0] < b[0] ? -1 : 1;
        if (!a[0])
            return 0;
        // Reached only when the first bytes are equal and not zero, so this second read cannot
        // pass either terminator.
        if (a[1] != b[1])
            return a[1] < b[1] ? -1 : 1;
        if (!a[1])
            return 0;
        a += 2;
        b += 2;
    }
}

// Packs the first 16 bytes into two integers whose numeric order matches unsigned byte order,
// comparing word 0 first. Shorter text is padded with zeros. The result is true when the whole
// text fits; on false, equal prefixes do not prove equal strings.
bool K_SortPrefix(const char* pszText, bool bFoldCase, uint64_t (&rgnPrefix)[2])
{
    assert(pszText);
    // Sixteen bytes copied at once and folded side by side: a listing takes one per name.
    unsigned char bytes[16] = {};
    // The limit of 17 separates a text of exactly 16 bytes, which fits, from a longer one, without
    // scanning a long string to its end.
    const size_t nLength = strnlen(pszText, 17);
    memcpy(bytes, pszText, nLength < 16 ? nLength : 16);
    if (bFoldCase) {
        for (unsigned char& c : bytes)
            c = FoldLower(c);
    }
    // The first byte goes into the highest bits, whatever the machine's byte order: \"ab\" gives
    // 0x6162000000000000 in word 0.
    for (int w = 0; w < 2; ++w) {
        uint64_t nWord = 0;
        for (int i = 0; i < 8; ++i)
            nWord = nWord << 8 | bytes[w * 8 + i];
        rgnPrefix[w] = nWord;
    }
    return nLength <= 16;
}

// Tells only equal from different: any difference gives -1, whichever side is greater, so it
// cannot be used for sorting.
int K_CompareWide(const kchar* pwszA, const kchar* pwszB)
{
    assert(pwszA && pwszB);
    for (; *pwszA == *pwszB; ++pwszA, ++pwszB) {
        if (!*pwszA)
            return 0;
    }
    return -1;
}

// Compares signed bytes: 0xE9 counts as -23 and sorts before 'a'. Stops at a shared terminator,
// and a count of zero or less makes any two strings equal.
int K_CompareN(const char* pszA, const char* pszB, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        const signed char a = static_cast<signed char>(pszA[i]);
        const signed char b = static_cast<signed char>(pszB[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (!a)
            return 0;
    }
    return 0;
}

// Follows the same rules as K_CompareN after folding both sides to upper case. The subtraction
// takes place in int, so it cannot overflow.
int K_CompareNoCaseN(const char* pszA, const char* pszB, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        const signed char a = FoldUpperSigned(pszA[i]);
        const signed char b = FoldUpperSigned(pszB[i]);
        if (a != b)
            return Sign(a - b);
        if (!a)
            return 0;
    }
    return 0;
}

// An empty pattern matches at the start of the text, as strstr defines it. K_FindNoCaseConst
// returns null in that case.
const char* K_FindSubstring(const char* pszText, const char* pszPattern)
{
    assert(pszText && pszPattern);
    return strstr(pszText, pszPattern);
}

char* K_FindSubstring(char* pszText, const char* pszPattern)
{
    assert(pszText && pszPattern);
    return strstr(pszText, pszPattern);
}

// Tries each position whose folded first byte matches and returns the first full match. Null or
// empty arguments on either side give null.
const char* K_FindNoCaseConst(const char* pszText, const char* pszPattern)
{
    if (!pszText || !pszPattern || !*pszText || !*pszPattern)
        return nullptr;
    const unsigned char cFirst = FoldLower(static_cast<unsigned char>(*pszPattern));
    for (const char* p = pszText; *p; ++p) {
        if (FoldLower(static_cast<unsigned char>(*p)) != cFirst)
            continue;
        int i = 1;
        while (pszPattern[i] && FoldLower(static_cast<unsigned char>(p[i])) ==
                                    FoldLower(static_cast<unsigned char>(pszPattern[i])))
            ++i;
        // The loop stops at the first mismatch or at the end of the pattern; only the second case
        // is a match.
        if (!pszPattern[i])
            return p;
    }
    return nullptr;
}

// Casting const away is legitimate here, because the result points into the caller's own writable
// text.
char* K_FindNoCase(char* pszText, const char* pszPattern)
{
    return const_cast<char*>(K_FindNoCaseConst(pszText, pszPattern));
}

// Uses the C library's tolower, which follows the current locale, unlike the comparisons above.
// The cast to unsigned char is required, as tolower is undefined for other negative values than
// EOF.
char* K_LowerCase(char* pszText)
{
    for (char* p = pszText; *p; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return pszText;
}

// Terminates the result and clears the rest of the buffer, so all nSize bytes must be writable:
// \"abc\" into 8 bytes writes 3 characters and 5 zeros. Longer text is cut to nSize - 1. A null
// source counts as empty.
void K_CopyString(char* pszDest, const char* pszSrc, int nSize)
{
    if (nSize <= 0)
        return;
    if (!pszSrc)
        pszSrc = "";
    const size_t nCopy = strnlen(pszSrc, static_cast<size_t>(nSize - 1));
    memmove(pszDest, pszSrc, nCopy);
    memset(pszDest + nCopy, 0, static_cast<size_t>(nSize) - nCopy);
}

// The caller must guarantee the room. The result points just past the terminator in the source,
// not in the destination, so strings stored back to back can be read one after another.
const char* K_CopyStringUnbounded(char* pszDest, const char* pszSrc)
{
    const size_t nBytes = strlen(pszSrc) + 1;
    memmove(pszDest, pszSrc, nBytes);
    return pszSrc + nBytes;
}

// nDestSize is the size of the whole buffer, not the free space. A negative nMaxChars means no
// limit. With \"abc\" in 8 bytes, appending \"defghi\" with a limit of 5 is cut to the 4 free
// characters and gives \"abcdefg\".
void K_AppendLimited(char* pszDest, const char* pszSrc, int nDestSize, int nMaxChars)
{
    if (nDestSize <= 0 || !pszSrc)
        return;
    const size_t nDestLen = strnlen(pszDest, static_cast<size_t>(nDestSize));
    if (nDestLen >= static_cast<size_t>(nDestSize))
        return; // not terminated within its size: there is no room to append into
    size_t nCopy = strlen(pszSrc);
    if (nMaxChars >= 0 && static_cast<size_t>(nMaxChars) < nCopy)
        nCopy = static_cast<size_t>(nMaxChars);
    const size_t nRoom = static_cast<size_t>(nDestSize) - nDestLen - 1;
    if (nCopy > nRoom)
        nCopy = nRoom;
    if (nCopy == 0)
        return;
    memmove(pszDest + nDestLen, pszSrc, nCopy);
    pszDest[nDestLen + nCopy] = '\0';
}

// A count of zero or less does nothing here and in the two functions below. Converted to size_t, a
// negative count would become a huge length.
void K_FillBytes(void* pDest, int nValue, int nCount)
{
    if (nCount > 0)
        memset(pDest, nValue, static_cast<size_t>(nCount));
}

// The ranges must not overlap; K_MoveBytes handles ranges that do.
void K_CopyBytes(void* pDest, const void* pSrc, int nCount)
{
    if (nCount > 0)
        memcpy(pDest, pSrc, static_cast<size_t>(nCount));
}

void K_MoveBytes(void* pDest, const void* pSrc, int nCount)
{
    if (nCount > 0)
        memmove(pDest, pSrc, static_cast<size_t>(nCount));
}

int K_Format(char* pszBuffer, int nSize, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const int nResult = K_FormatVChecked(pszBuffer, nSize, pszFormat, args, nullptr);
    va_end(args);
    return nResult;
}

int K_FormatV(char* pszBuffer, int nSize, const char* pszFormat, va_list args)
{
    return K_FormatVChecked(pszBuffer, nSize, pszFormat, args, nullptr);
}

// Returns the length written, or nSize when the text was cut, not the length that would have been
// needed. With nSize 8, seven characters return 7, while eight return 8 and keep the first seven.
// A size of zero or less returns 0 and leaves the buffer untouched.
int K_FormatVChecked(char* pszBuffer, int nSize, const char* pszFormat, va_list args, bool* pbCut)
{
    if (pbCut)
        *pbCut = false;
    if (nSize <= 0)
        return 0;
    const int nLength = vsnprintf(pszBuffer, static_cast<size_t>(nSize), pszFormat, args);
    if (nLength >= 0 && nLength < nSize)
        return nLength;
    // Cut (or a formatter error): keep what fits, terminated.
    pszBuffer[nSize - 1] = '\0';
    if (pbCut)
        *pbCut = true;
    return nSize;
}

// Returns one of eight static buffers in turn, so a result holds until the eighth later call
// reuses it. Callers that keep the text longer must copy it.
const char* K_FormatByteCount(float flCount, int nDecimals, bool bBase1024)
{
    constexpr int kBuffers = 8, kBufferSize = 32;
    static char s_szResults[kBuffers][kBufferSize];
    static int s_nNext = 0;
    char* pszResult = s_szResults[s_nNext];
    s_nNext = (s_nNext + 1) % kBuffers;

    const double flBase = bBase1024 ? 1024.0 : 1000.0;
    double flValue = flCount;
    const char* pszUnit = " bytes";
    // The comparison is strict, so a value exactly at a limit keeps the smaller unit: with base
    // 1024, 1048576 becomes \"1,024 KB\" and 1024 becomes \"1,024 bytes\".
    if (flValue > flBase * flBase) {
        pszUnit = " MB";
        flValue /= flBase * flBase;
    } else if (flValue > flBase) {
        pszUnit = " KB";
        flValue /= flBase;
    }

    char szText[kBufferSize];
    const double flWhole = std::trunc(flValue);
    // Whole values are printed without decimals, whatever nDecimals asks for. The 9.0e18 limit
    // keeps the conversion to long long within its range.
    if (std::fabs(flValue - flWhole) < 0.00001 && std::fabs(flWhole) < 9.0e18) {
        // "%lld%s" by hand: a folder listing formats one count per file.
        const long long nWhole = static_cast<long long>(flWhole);
        unsigned long long nMagnitude =
            nWhole < 0 ? 0ull - static_cast<unsigned long long>(nWhole) : nWhole;
        char szDigits[24];
        int nDigits = 0;
        // Digits come out lowest first and are reversed below. The do loop still yields one digit
        // for zero.
        do {
            szDigits[nDigits++] = static_cast<char>('0' + nMagnitude % 10);
            nMagnitude /= 10;
        } while (nMagnitude);
        int nOut = 0;
        if (nWhole < 0)
            szText[nOut++] = '-';
        while (nDigits > 0)
            szText[nOut++] = szDigits[--nDigits];
        K_CopyString(szText + nOut, pszUnit, static_cast<int>(sizeof(szText)) - nOut);
    } else {
        char szFormat[kBufferSize];
        // Builds the format that is used next: nDecimals 2 gives \"%.2f%s\". Negative counts are
        // treated as 0.
        K_Format(szFormat, sizeof(szFormat), "%%.%if%%s", nDecimals < 1 ? 0 : nDecimals);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        K_Format(szText, sizeof(szText), szFormat, flValue, pszUnit);
#pragma GCC diagnostic pop
    }

    // Digit groups: a ',' before every character from which a multiple of 3 characters remain
    // up to the mark (the first '.', else the first ' '), never before the first character.
    const char* pMark = strchr(szText, '.');
    if (!pMark)
        pMark = strchr(szText, ' ');
    const int nMark = pMark ? static_cast<int>(pMark - szText) : K_StringLength(szText);
    int nOut = 0;
    // In \"1234567 bytes\" the mark is at 7. Commas go before index 1, with 6 characters left, and
    // before index 4, with 3 left, giving \"1,234,567 bytes\".
    for (int i = 0; szText[i] && nOut < kBufferSize - 1; ++i) {
        const int nRemaining = nMark - i;
        // A comma is added only if the character after it and the terminator still fit.
        if (i > 0 && nRemaining >= 3 && nRemaining % 3 == 0 && nOut < kBufferSize - 2)
            pszResult[nOut++] = ',';
        pszResult[nOut++] = szText[i];
    }
    pszResult[nOut] = '\0';
    return pszResult;
}

// Copies the characters from nStart up to but not including nEnd. Negative positions count back
// from the end: on \"abcdef\", 1 and -1 give \"bcde\". An empty range gives an empty string, and
// longer results are cut to nSize - 1.
void K_Slice(const char* pszText, int nStart, int nEnd, char* pszDest, int nSize)
{
    if (nSize <= 0)
        return;
    const long long nLen = static_cast<long long>(strlen(pszText));
    pszDest[0] = '\0';
    // Leaving here for empty text also keeps the remainders below from dividing by zero.
    if (nLen == 0)
        return;
    long long nFrom = nStart, nTo = nEnd;
    if (nFrom < 0)
        nFrom = nLen - ((-nFrom) % nLen);
    if (nFrom >= nLen)
        return;
    if (nTo < 0)
        nTo = nLen - ((-nTo) % nLen);
    else if (nTo > nLen)
        nTo = nTo % nLen;
    if (nFrom >= nTo)
        return;
    long long nCopy = nTo - nFrom;
    if (nCopy > nSize - 1)
        nCopy = nSize - 1;
    memmove(pszDest, pszText + nFrom, static_cast<size_t>(nCopy));
    pszDest[nCopy] = '\0';
}

void K_RightPart(const char* pszText, int nCount, char* pszDest, int nSize)
{
    if (nSize <= 0)
        return;
    if (nCount <= 0) {
        pszDest[0] = '\0';
        return;
    }
    const int nLen = K_StringLength(pszText);
    // K_Slice is called only for counts below the length, so -nCount always names a position
    // inside the text: 2 on \"abcdef\" starts at 4 and gives \"ef\". Larger counts copy the whole
    // text.
    if (nCount < nLen)
        K_Slice(pszText, -nCount, nLen, pszDest, nSize);
    else
        K_CopyString(pszDest, pszText, nSize);
}

// Reads an optional '-', then hex after 0x, one character after a quote, or decimal digits. It
// stops at the first character that does not belong, and text without digits gives 0. \"-0x10\" is
// -16 and \"'A\" is 65. Leading spaces are not skipped, and values too large wrap modulo 2^64.
int64_t K_ParseInt64(const char* pszText)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pszText);
    uint64_t nSign = 1;
    if (*p == '-') {
        nSign = ~uint64_t(0); // -1, multiplied in wrapping arithmetic
        ++p;
    }
    uint64_t nValue = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2;; ++p) {
            unsigned nDigit;
            if (*p >= '0' && *p <= '9')
                nDigit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                nDigit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                nDigit = *p - 'A' + 10;
            else
                break;
            nValue = nValue * 16 + nDigit;
        }
    } else if (*p == '\'') {
        // The character is sign-extended, so byte 0xE9 gives -23.
        nValue = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(p[1])));
    } else {
        for (; *p >= '0' && *p <= '9'; ++p)
            nValue = nValue * 10 + (*p - '0');
    }
    return static_cast<int64_t>(nValue * nSign);
}

// Keeps the low 32 bits instead of saturating: \"4294967297\" gives 1.
int K_ParseInt(const char* pszText)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(K_ParseInt64(pszText))));
}

// Raises by repeated squaring, one step per bit of the exponent. For 10^5, binary 101, it
// multiplies 10 by 10000. Power 0 gives 1, and a negative power gives the reciprocal.
double K_PowerInt(double flX, int nPower)
{
    // Negating in unsigned arithmetic also covers the smallest int, which has no positive
    // counterpart.
    unsigned long long nExp = nPower < 0 ? 0ull - static_cast<unsigned long long>(nPower)
                                         : static_cast<unsigned long long>(nPower);
    double flResult = 1.0, flSquare = flX;
    while (nExp) {
        if (nExp & 1)
            flResult *= flSquare;
        flSquare *= flSquare;
        nExp >>= 1;
    }
    return nPower < 0 ? 1.0 / flResult : flResult;
}

// Gathers all digits as one whole number and applies the decimal point last. \"-12.5\" collects
// 125 with the point after 2 of 3 digits, so it is scaled by 0.1 once and then negated. The hex
// and quote forms match K_ParseInt64.
double K_ParseFloat(const char* pszText)
{
    const char* p = pszText;
    double flSign = 1.0;
    if (*p == '-') {
        flSign = -1.0;
        ++p;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return flSign * static_cast<double>(K_ParseInt64(p));
    if (*p == '\'')
        return flSign * static_cast<double>(static_cast<signed char>(p[1]));

    double flSum = 0.0;
    int nDigits = 0, nPoint = -1;
    for (;; ++p) {
        if (*p == '.')
            nPoint = nDigits;
        else if (*p >= '0' && *p <= '9') {
            flSum = flSum * 10.0 + (*p - '0');
            ++nDigits;
        } else
            break;
    }
    // For \"1.5e3\" the digits 15 are multiplied by 1000 here and by 0.1 below, which gives about
    // 1500.
    if (*p == 'e') {
        // The exponent saturates at the int range (the result is then 0 or infinite anyway).
        int64_t nExp = K_ParseInt64(p + 1);
        if (nExp > INT32_MAX)
            nExp = INT32_MAX;
        else if (nExp < INT32_MIN)
            nExp = INT32_MIN;
        if (nExp != 0)
            flSum *= K_PowerInt(10.0, static_cast<int>(nExp));
    }
    if (nPoint >= 0) {
        for (int n = nDigits - nPoint; n > 0; --n)
            flSum *= 0.1;
    }
    return flSum * flSign;
}
