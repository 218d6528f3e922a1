// Cache keys of names.
#include "names.h"

#include "corelib/strtools.h"

namespace tesk2 {

std::string LowerCaseName(const char* pszText)
{
    std::string name(pszText ? pszText : "");
    for (char& c : name)
        c = K_ToLowerASCII(c);
    return name;
}

CFoldedName::CFoldedName(const char* pszName, bool bFileName)
{
    if (!pszName)
        pszName = "";
    // A name of 63 characters still fits with its terminator. With 64, the loop stops at n = 63
    // with a character left over, and the whole name is folded again into m_Long, which View()
    // prefers once it is not empty.
    size_t n = 0;
    for (; pszName[n] && n + 1 < sizeof(m_szShort); ++n) {
        const char c = K_ToLowerASCII(pszName[n]);
        m_szShort[n] = bFileName && K_IsPathSeparator(c) ? '/' : c;
    }
    m_szShort[n] = '\0';
    m_nShortLength = n;
    if (pszName[n])
        m_Long = bFileName ? FileNameKey(pszName) : LowerCaseName(pszName);
}

std::string FileNameKey(const char* pszName)
{
    std::string key = LowerCaseName(pszName);
    for (char& c : key)
        if (K_IsPathSeparator(c))
            c = '/';
    return key;
}

} // namespace tesk2
