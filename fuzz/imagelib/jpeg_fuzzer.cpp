// Feeds arbitrary bytes to the JPEG decoder as a file stream.
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    FILE* pFile = fmemopen(const_cast<uint8_t*>(pData), nSize, "rb");
    if (!pFile)
        return 0;
    int w = 0, h = 0, nResult = -1;
    uint8_t* pPixels = DecodeJPEGFromStream(pFile, &w, &h, &nResult);
    fclose(pFile);
    if (pPixels) {
        // Touch every pixel so that a short block shows up under the sanitizer.
        volatile uint8_t nSum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i)
            nSum = uint8_t(nSum + pPixels[i]);
        g_pMemAlloc->Free(pPixels);
    }
    return 0;
}
