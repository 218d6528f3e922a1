// Decimal number parsing for the key-value code; see kvnumbers.h.

#include "kvnumbers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kvnumbers {
namespace {
// Scans and converts decimal text and narrows doubles to integers, with saturation in place of
// overflow. ParseDecimalFloat lets DecimalFloatPrefix measure the number first and passes strtod a
// copy of just that part. ParseInt32 and the two truncating functions stand alone; the functions
// share no state, though ParseInt32 resets errno.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
// The range from '\t' to '\r' also holds newline, vertical tab and form feed, which makes this the
// "C" locale's white space whatever locale is set.
inline bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

int DecimalFloatPrefix(const char* pszText)
{
    if (!pszText)
        return 0;
    const char* p = pszText;
    while (IsSpace(*p))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    int nDigits = 0;
    while (IsDigit(*p)) {
        ++p;
        ++nDigits;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            ++nDigits;
        }
    }
    // A sign or a '.' alone is no number, and the blanks before it are not counted either.
    if (nDigits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        const char* pExp = p + 1;
        if (*pExp == '+' || *pExp == '-')
            ++pExp;
        // The exponent counts only with a digit in it: "2e+" has prefix length 1, "2e+3x" has 4.
        if (IsDigit(*pExp)) {
            while (IsDigit(*pExp))
                ++pExp;
            p = pExp;
        }
    }
    return static_cast<int>(p - pszText);
}

double ParseDecimalFloat(const char* pszText, int* pnUsed)
{
    const int nLength = DecimalFloatPrefix(pszText);
    if (pnUsed)
        *pnUsed = nLength;
    if (nLength == 0)
        return 0.0;
    // The copy keeps strtod from reading on: for "0x10" the prefix is "0", so the result is 0 with
    // one character used.
    char buffer[128];
    if (nLength < static_cast<int>(sizeof(buffer))) {
        std::memcpy(buffer, pszText, static_cast<size_t>(nLength));
        buffer[nLength] = '\0';
        return std::strtod(buffer, nullptr);
    }
    const std::string prefix(pszText, static_cast<size_t>(nLength));
    return std::strtod(prefix.c_str(), nullptr);
}

int ParseInt32(const char* pszText, int* pnUsed, bool* pbRange)
{
    if (pbRange)
        *pbRange = false;
    if (pnUsed)
        *pnUsed = 0;
    if (!pszText)
        return 0;
    char* pEnd = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would otherwise look like an
    // overflow.
    errno = 0;
    const long nValue = std::strtol(pszText, &pEnd, 10);
    // With a 64-bit long, 3000000000 sets no ERANGE and is caught by the comparison with INT_MAX.
    const bool bRange = errno == ERANGE || nValue > INT_MAX || nValue < INT_MIN;
    if (pnUsed)
        *pnUsed = static_cast<int>(pEnd - pszText);
    if (pbRange)
        *pbRange = bRange;
    if (nValue > INT_MAX || (bRange && nValue > 0))
        return INT_MAX;
    if (nValue < INT_MIN || (bRange && nValue < 0))
        return INT_MIN;
    return static_cast<int>(nValue);
}

int TruncateToInt(double flValue)
{
    if (std::isnan(flValue))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined.
    if (flValue >= 2147483647.0)
        return INT_MAX;
    if (flValue <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(flValue);
}

int64_t TruncateToInt64(double flValue)
{
    if (std::isnan(flValue))
        return 0;
    // As a double this constant rounds up to 2^63, so every value that reaches the cast below
    // fits.
    if (flValue >= 9223372036854775807.0)
        return INT64_MAX;
    if (flValue <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(flValue);
}
} // namespace kvnumbers
