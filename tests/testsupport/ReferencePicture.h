// Stored reference pictures of the drawing tests: a PNG file read as R, G, B, A rows, and the
// count of pixels that differ from it by more than a tolerance in any colour channel.
#pragma once

#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The picture's pixels (empty when the file cannot be read or decoded) and its size.
inline std::vector<uint8_t> ReadReferencePicture(const std::string& path, int& nWide, int& nTall)
{
    nWide = nTall = 0;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    int nResult = 0;
    uint8_t* pPixels = png.empty()
                           ? nullptr
                           : DecodePNGFromMemory(png.data(), png.size(), &nWide, &nTall, &nResult);
    if (!pPixels)
        return {};
    std::vector<uint8_t> pixels(pPixels, pPixels + static_cast<size_t>(nWide) * nTall * 4);
    g_pMemAlloc->Free(pPixels);
    return pixels;
}

// Whether a shown pixel differs from the reference one by more than the tolerance in any colour
// channel (glyph edges vary a little between font renderer builds).
inline bool PixelDiffers(const uint8_t* pShown, const uint8_t* pReference, int nTolerance = 24)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(pShown[c] - pReference[c]) > nTolerance)
            return true;
    return false;
}
