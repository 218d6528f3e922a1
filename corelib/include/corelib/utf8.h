// The one UTF-8 decoder and UTF-16 encoder of the tree, inline so that the utility module's
// conversions and the core library's wide formatter read text the same way. An ill-formed
// sequence gives one U+FFFD per maximal subpart (the Unicode standard's recommended practice):
// the longest start of a well-formed sequence is replaced as one, and the byte that breaks it
// starts the next character.
#pragma once

#include "morvane/morvane.h"

constexpr char32_t K_REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the character at p, which must not be the terminator, and advances p past it.
inline char32_t K_DecodeUTF8(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    // The trail bytes and the range of the first one (the rest are 80..BF), which rule out
    // overlong forms, surrogates and values above U+10FFFF.
    int nTrail;
    char32_t value;
    unsigned char nLow = 0x80, nHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        nTrail = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        nTrail = 2;
        value = lead & 0x0F;
        nLow = lead == 0xE0 ? 0xA0 : 0x80;
        nHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nTrail = 3;
        value = lead & 0x07;
        nLow = lead == 0xF0 ? 0x90 : 0x80;
        nHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return K_REPLACEMENT_CHARACTER;
    }
    for (int i = 0; i < nTrail; ++i, nLow = 0x80, nHigh = 0xBF) {
        if (*p < nLow || *p > nHigh)
            return K_REPLACEMENT_CHARACTER; // *p (the terminator too) is not consumed
        value = value << 6 | (*p++ & 0x3F);
    }
    return value;
}

// The two halves of a UTF-16 surrogate pair.
constexpr bool K_IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool K_IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The character whose first UTF-16 unit is first (next: the unit after it, 0 at the end), with
// the units it takes in nUnits: a surrogate pair is one character of two units, a lone
// surrogate one U+FFFD.
inline char32_t K_DecodeUTF16(kchar first, kchar next, int& nUnits)
{
    nUnits = 1;
    if (K_IsHighSurrogate(first) && K_IsLowSurrogate(next)) {
        nUnits = 2;
        return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (next - 0xDC00);
    }
    return K_IsHighSurrogate(first) || K_IsLowSurrogate(first) ? K_REPLACEMENT_CHARACTER : first;
}

// The UTF-16 units of a character (1 or 2).
inline int K_UTF16Length(char32_t value)
{
    return value >= 0x10000 ? 2 : 1;
}

// Writes the K_UTF16Length(value) units of a character.
inline void K_EncodeUTF16(char32_t value, kchar* pOut)
{
    if (value < 0x10000) {
        pOut[0] = static_cast<kchar>(value);
        return;
    }
    pOut[0] = static_cast<kchar>(0xD800 + ((value - 0x10000) >> 10));
    pOut[1] = static_cast<kchar>(0xDC00 + ((value - 0x10000) & 0x3FF));
}
