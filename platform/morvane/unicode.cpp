// UTF-8 <-> UTF-16 conversion. Output is cut at a whole character and always terminated;
// ill-formed input becomes U+FFFD, so a conversion never fails on content.

#include "morvane/morvane.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at p (not the terminator); advances p past what was used.
char32_t DecodeUTF8(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int nTrail;
    char32_t value;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        nTrail = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        nTrail = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        nTrail = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < nTrail; ++i) {
        if ((*p & 0xC0) != 0x80)
            return kReplacement; // the unexpected byte starts the next character
        value = (value << 6) | (*p++ & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    return value;
}

int EncodeUTF8(char32_t value, char* pOut)
{
    if (value < 0x80) {
        pOut[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0x800) {
        pOut[0] = static_cast<char>(0xC0 | (value >> 6));
        pOut[1] = static_cast<char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        pOut[0] = static_cast<char>(0xE0 | (value >> 12));
        pOut[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        pOut[2] = static_cast<char>(0x80 | (value & 0x3F));
        return 3;
    }
    pOut[0] = static_cast<char>(0xF0 | (value >> 18));
    pOut[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    pOut[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    pOut[3] = static_cast<char>(0x80 | (value & 0x3F));
    return 4;
}
} // namespace

int K_UTF8ToUnicode(const char* pszUTF8, kchar* pwszOut, int nOutBytes)
{
    const int nOutUnits = nOutBytes / static_cast<int>(sizeof(kchar));
    if (!pwszOut || nOutUnits <= 0)
        return 0;
    int nUnits = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pszUTF8 ? pszUTF8 : "");
    while (*p) {
        const char32_t value = DecodeUTF8(p);
        const int nNeeded = value >= 0x10000 ? 2 : 1;
        if (nUnits + nNeeded > nOutUnits - 1)
            break;
        if (nNeeded == 2) {
            pwszOut[nUnits++] = static_cast<kchar>(0xD800 + ((value - 0x10000) >> 10));
            pwszOut[nUnits++] = static_cast<kchar>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            pwszOut[nUnits++] = static_cast<kchar>(value);
        }
    }
    pwszOut[nUnits] = 0;
    return (nUnits + 1) * static_cast<int>(sizeof(kchar));
}

int K_UnicodeToUTF8(const kchar* pwszUnicode, char* pszOut, int nOutBytes)
{
    if (!pszOut || nOutBytes <= 0)
        return 0;
    int nBytes = 0;
    static const kchar s_empty[1] = {0};
    const kchar* p = pwszUnicode ? pwszUnicode : s_empty;
    while (*p) {
        char32_t value = *p++;
        if (value >= 0xD800 && value <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
            value = 0x10000 + ((value - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (value >= 0xD800 && value <= 0xDFFF)
            value = kReplacement;
        char encoded[4];
        const int nNeeded = EncodeUTF8(value, encoded);
        if (nBytes + nNeeded > nOutBytes - 1)
            break;
        for (int i = 0; i < nNeeded; ++i)
            pszOut[nBytes++] = encoded[i];
    }
    pszOut[nBytes] = '\0';
    return nBytes + 1;
}
