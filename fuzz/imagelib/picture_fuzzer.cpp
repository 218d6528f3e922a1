// Feeds arbitrary bytes to one picture decoder; the build names it in KELM_PICTURE_DECODER (one
// of the Decode...FromMemory functions), one fuzz target per decoder.
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    int w = 0, h = 0, nResult = -1;
    uint8_t* pPixels = KELM_PICTURE_DECODER(pData, nSize, &w, &h, &nResult);
    if (pPixels) {
        // Touch every pixel so that a short block shows up under the sanitizer.
        volatile uint8_t nSum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i)
            nSum = uint8_t(nSum + pPixels[i]);
        g_pMemAlloc->Free(pPixels);
    }
    return 0;
}
