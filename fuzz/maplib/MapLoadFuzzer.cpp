// Loads the input as a compiled map through the non-fatal entry, in both byte orders, and
// parses its entities when it loads.
#include "MemoryFileAccess.h"
#include "maplib/bsplib.h"
#include "maplib/mapentities.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    MemoryFileAccess files("fuzz.bsp", pData, nSize);
    char szError[1200];
    for (bool bSwap : {false, true}) {
        g_bMapNeedsSwap = bSwap;
        if (TryLoadCompiledMap("fuzz.bsp", szError, sizeof(szError)))
            TryParseEntity(szError, sizeof(szError));
    }
    g_bMapNeedsSwap = false;
    return 0;
}
