// UTF-8 <-> UTF-16 conversion. Output is cut at a whole character and always terminated;
// ill-formed input becomes U+FFFD, so a conversion never fails on content.

#include "corelib/utf8.h"
#include "morvane/morvane.h"

namespace {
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
        const char32_t value = K_DecodeUTF8(p);
        const int nNeeded = K_UTF16Length(value);
        if (nUnits + nNeeded > nOutUnits - 1)
            break;
        K_EncodeUTF16(value, pwszOut + nUnits);
        nUnits += nNeeded;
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
        int nUnits = 1;
        const char32_t value = K_DecodeUTF16(p[0], p[1], nUnits);
        p += nUnits;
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
