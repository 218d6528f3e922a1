// ASCII case: the one fold of every comparison that ignores case, whatever the locale (the C
// library's folds follow LC_CTYPE, and a Turkish locale folds 'I' to a dotless i). Only the 26
// letters change; bytes of 0x80 and above are never folded. Header-only and free of other
// headers of the library, so the platform module, below the core library, uses it too.
#pragma once

#include <cassert>

constexpr char K_ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char K_ToUpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds A-Z to a-z, bytes unsigned; the difference of the first differing folded bytes (0 when
// equal; when b ends first, the folded byte of a). Two bytes a step.
inline int K_CompareNoCase(const char* pszA, const char* pszB)
{
    assert(pszA && pszB);
    const auto Fold = [](unsigned char c) {
        return static_cast<unsigned char>(K_ToLowerASCII(static_cast<char>(c)));
    };
    const unsigned char* a = reinterpret_cast<const unsigned char*>(pszA);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pszB);
    for (;;) {
        const int nDiff0 = Fold(a[0]) - Fold(b[0]);
        if (nDiff0 || !a[0])
            return nDiff0;
        const int nDiff1 = Fold(a[1]) - Fold(b[1]);
        if (nDiff1 || !a[1])
            return nDiff1;
        a += 2;
        b += 2;
    }
}
