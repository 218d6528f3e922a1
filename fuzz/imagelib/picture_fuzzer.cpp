// Feeds arbitrary bytes to one picture decoder; the build names it in KELM_PICTURE_DECODER (one
// of the Decode...FromMemory functions) and its format in KELM_PICTURE_FORMAT (an
// EDeclaredPicture), one fuzz target per decoder.
#include "DeclaredPicture.h"
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sanitizer/asan_interface.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (DeclaredPictureFill(EDeclaredPicture::KELM_PICTURE_FORMAT, pData, nSize) >
        k_nDeclaredFillBudget)
        return 0;
    int w = 0, h = 0, nResult = -1;
    uint8_t* pPixels = KELM_PICTURE_DECODER(pData, nSize, &w, &h, &nResult);
    if (pPixels) {
        // The block must hold every pixel: a shorter one ends in the allocator's poisoned zone.
        // One range check, not a read per byte, keeps large pictures within the time limit.
        const size_t nBytes = size_t(w) * size_t(h) * 4;
        if (void* pBad = __asan_region_is_poisoned(pPixels, nBytes)) {
            __asan_describe_address(pBad);
            abort();
        }
        g_pMemAlloc->Free(pPixels);
    }
    return 0;
}
