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

std::string FileNameKey(const char* pszName)
{
    std::string key = LowerCaseName(pszName);
    for (char& c : key)
        if (K_IsPathSeparator(c))
            c = '/';
    return key;
}

} // namespace tesk2
