// A module for the loading tests: its factory answers "KelmTestVariant001" with the text that
// names the build (plain, ds, xlsp or debug). The debug build also exports BuiltDebug.

#include "appframework/iappsystem.h"

#include <cstring>

namespace {
const char s_szVariant[] = KELMTEST_VARIANT;
}

KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)
{
    const bool bFound = pszName && strcmp(pszName, "KelmTestVariant001") == 0;
    if (pReturnCode)
        *pReturnCode = bFound ? IFACE_OK : IFACE_FAILED;
    return bFound ? const_cast<char*>(s_szVariant) : nullptr;
}

#if defined(KELMTEST_BUILT_DEBUG)
KELM_EXPORT_FACTORY void BuiltDebug() {}
#endif
