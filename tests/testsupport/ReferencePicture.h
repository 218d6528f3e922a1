// Stored reference pictures of the drawing tests: a PNG file read as R, G, B, A rows, and the
// count of pixels that differ from it by more than a tolerance in any colour channel, over the
// whole picture or an area of it, with areas left out.
#pragma once

#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"
#include "testsupport/WholeFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The picture's pixels (empty when the file cannot be read or decoded) and its size.
inline std::vector<uint8_t> ReadReferencePicture(const std::string& path, int& nWide, int& nTall)
{
    nWide = nTall = 0;
    const std::vector<uint8_t> png = testsupport::ReadWholeFileBytes(path);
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

// A rectangle of a picture, in pixels.
struct PictureArea
{
    int m_nX = 0;
    int m_nY = 0;
    int m_nWide = 0;
    int m_nTall = 0;

    bool Contains(int x, int y) const
    {
        return x >= m_nX && x < m_nX + m_nWide && y >= m_nY && y < m_nY + m_nTall;
    }
};

// The pixels of the area that differ from the reference by more than the tolerance, those inside
// any ignored area left out. Both pictures are R, G, B, A rows, each of its own width, and both
// hold the whole area.
inline int CountDifferingPixels(const uint8_t* pShown, int nShownWide, const uint8_t* pReference,
                                int nReferenceWide, const PictureArea& area,
                                const std::vector<PictureArea>& ignored = {}, int nTolerance = 24)
{
    int nDiffering = 0;
    for (int y = area.m_nY; y < area.m_nY + area.m_nTall; ++y)
        for (int x = area.m_nX; x < area.m_nX + area.m_nWide; ++x) {
            bool bIgnored = false;
            for (const PictureArea& skip : ignored)
                bIgnored |= skip.Contains(x, y);
            const size_t nShown = (static_cast<size_t>(y) * nShownWide + x) * 4;
            const size_t nReference = (static_cast<size_t>(y) * nReferenceWide + x) * 4;
            nDiffering +=
                !bIgnored && PixelDiffers(&pShown[nShown], &pReference[nReference], nTolerance);
        }
    return nDiffering;
}

// The same over two whole pictures of one size, nWide x nTall.
inline int CountDifferingPixels(const std::vector<uint8_t>& shown,
                                const std::vector<uint8_t>& reference, int nWide, int nTall)
{
    return CountDifferingPixels(shown.data(), nWide, reference.data(), nWide,
                                PictureArea{0, 0, nWide, nTall});
}
