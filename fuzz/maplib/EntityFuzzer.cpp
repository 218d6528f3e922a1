// Parses the input as entity text through the non-fatal entry.
#include "maplib/bsplib.h"
#include "maplib/mapentities.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > (1u << 20))
        return 0;
    g_EntityText.RemoveAll();
    g_EntityText.AddManyToTail(static_cast<int>(nSize));
    if (nSize)
        memcpy(g_EntityText.Base(), pData, nSize);
    char szError[2048];
    TryParseEntity(szError, sizeof(szError));
    return 0;
}
