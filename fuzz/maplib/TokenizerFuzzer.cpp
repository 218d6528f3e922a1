// Tokenizes the input with every directive enabled; the only file that exists is the input
// itself under the name "self", so includes recurse until the stack limit.
#include "MemoryFileAccess.h"
#include "maplib/scriplib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > (1u << 16))
        return 0;
    MemoryFileAccess files("self", pData, nSize);
    ScriptClearDefinitions();
    ScriptErrorCapture capture;
    ScriptParseMemory(reinterpret_cast<const char*>(pData), static_cast<int>(nSize));
    for (int i = 0; i < 100000 && ScriptGetToken(true); ++i) {
    }
    return 0;
}
