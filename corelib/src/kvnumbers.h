// Number parsing shared by the key-value getters and the text reader. The C run time's strtod
// also takes hex floats, "inf" and "nan", and strtol works in 64 bits here; these helpers keep
// to decimal text and to the 32-bit range that the key-value rules are written for.
#pragma once

#include <cstdint>

namespace kvnumbers {
// Length of the longest prefix of the text that is a decimal floating-point number as strtod
// reads one in the "C" locale: leading white space, an optional sign, digits with an optional
// '.', at least one digit, an optional exponent. 0 when there is none.
int DecimalFloatPrefix(const char* pszText);

// strtod over the decimal prefix only; 0.0 when there is none. *pnUsed (may be null) gets the
// prefix length.
double ParseDecimalFloat(const char* pszText, int* pnUsed = nullptr);

// strtol (base 10) saturated to the 32-bit range as on a system with 32-bit long: *pbRange is
// set when the value was out of range. *pnUsed gets the characters read (0 when none).
int ParseInt32(const char* pszText, int* pnUsed = nullptr, bool* pbRange = nullptr);

// A float truncated towards zero into the int range (NaN gives 0).
int TruncateToInt(double flValue);
// A float truncated towards zero into the signed 64-bit range (NaN gives 0).
int64_t TruncateToInt64(double flValue);
} // namespace kvnumbers
