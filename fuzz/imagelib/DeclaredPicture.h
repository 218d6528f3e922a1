// What a picture's header makes its decoding fill, peeked at by the picture fuzz targets. A few
// header bytes can declare a picture of millions of pixels, which then takes the run's time
// filling memory in the same loops that fill a small one; the targets skip inputs whose header
// makes the decoding fill more than k_nDeclaredFillBudget. Sizes the decoders refuse count as
// nothing, as they are refused before anything is filled, so those inputs are still decoded.
#pragma once

#include "imagelib/imageloader.h"
#include "win32/bmpreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

enum class EDeclaredPicture { BMP, TGA, PNG, JPEG };

constexpr int64_t k_nDeclaredFillBudget = int64_t(1) << 20;

namespace declared_picture {
inline int64_t Little(const uint8_t* p, int nBytes)
{
    int64_t nValue = 0;
    for (int i = nBytes - 1; i >= 0; --i)
        nValue = nValue << 8 | p[i];
    return nValue;
}

inline int64_t Big(const uint8_t* p, int nBytes)
{
    int64_t nValue = 0;
    for (int i = 0; i < nBytes; ++i)
        nValue = nValue << 8 | p[i];
    return nValue;
}

// The RGBA block of a picture of that size, 0 when the decoders refuse the size.
inline int64_t PixelBlockBytes(int64_t nWide, int64_t nTall)
{
    return nWide > 0 && nTall > 0 && nWide <= kImageMaxPixelBytes && nTall <= kImageMaxPixelBytes &&
                   nWide * nTall <= kImageMaxPixelBytes / 4
               ? nWide * nTall * 4
               : 0;
}

// What a header declares: the picture's size, and the bytes the decoding fills before its RGBA
// block (the bitmap reader's section). All 0 when the header is not there or is refused first.
struct Declared
{
    int64_t m_nWide = 0;
    int64_t m_nTall = 0;
    int64_t m_nSectionBytes = 0;
};

// Width, height and depth are 16-bit in the old 12-byte info header, else 32-bit (height
// signed). The reader refuses a section over its limit.
inline Declared BMP(const uint8_t* pData, size_t nSize)
{
    if (nSize < 30 || pData[0] != 'B' || pData[1] != 'M')
        return {};
    const bool bOld = Little(pData + 14, 4) == 12;
    const int64_t nWide = bOld ? Little(pData + 18, 2) : int32_t(Little(pData + 18, 4));
    const int64_t nTall = bOld ? Little(pData + 20, 2) : std::llabs(int32_t(Little(pData + 22, 4)));
    const int64_t nDepth = Little(pData + (bOld ? 24 : 28), 2);
    if (nWide <= 0 || nTall <= 0)
        return {};
    // A row is at most 2^45 bytes here, so only the section's size needs the division.
    const int64_t nRowBytes = (nWide * nDepth + 31) / 32 * 4;
    if (nRowBytes > 0 && nTall > int64_t(kWin32BitmapMaxBytes) / nRowBytes)
        return {};
    return {nWide, nTall, nRowBytes * nTall};
}

// Signed 16-bit width and height at 12 and 14 of the 18-byte header.
inline Declared TGA(const uint8_t* pData, size_t nSize)
{
    if (nSize < 18)
        return {};
    return {int16_t(Little(pData + 12, 2)), int16_t(Little(pData + 14, 2)), 0};
}

// Big-endian width and height at 16 and 20, in the header chunk after the signature.
inline Declared PNG(const uint8_t* pData, size_t nSize)
{
    if (nSize < 24 || pData[0] != 0x89 || pData[1] != 'P' || pData[2] != 'N' || pData[3] != 'G')
        return {};
    return {Big(pData + 16, 4), Big(pData + 20, 4), 0};
}

// The first start-of-frame marker (FF C0 to FF CF but for C4, C8 and CC): big-endian height and
// width after its length and precision.
inline Declared JPEG(const uint8_t* pData, size_t nSize)
{
    for (size_t i = 0; i + 9 <= nSize; ++i) {
        const uint8_t nMarker = pData[i + 1];
        if (pData[i] == 0xFF && nMarker >= 0xC0 && nMarker <= 0xCF && nMarker != 0xC4 &&
            nMarker != 0xC8 && nMarker != 0xCC)
            return {Big(pData + i + 7, 2), Big(pData + i + 5, 2), 0};
    }
    return {};
}
} // namespace declared_picture

// What the header declares (see declared_picture::Declared).
inline declared_picture::Declared DeclaredPicture(EDeclaredPicture eFormat, const uint8_t* pData,
                                                  size_t nSize)
{
    switch (eFormat) {
        case EDeclaredPicture::BMP:
            return declared_picture::BMP(pData, nSize);
        case EDeclaredPicture::TGA:
            return declared_picture::TGA(pData, nSize);
        case EDeclaredPicture::PNG:
            return declared_picture::PNG(pData, nSize);
        case EDeclaredPicture::JPEG:
            return declared_picture::JPEG(pData, nSize);
    }
    return {};
}

// The bytes the header makes the decoding fill; 0 when the header is not there. A size the
// decoders refuse fills no RGBA block.
inline int64_t DeclaredPictureFill(EDeclaredPicture eFormat, const uint8_t* pData, size_t nSize)
{
    const declared_picture::Declared declared = DeclaredPicture(eFormat, pData, nSize);
    return declared.m_nSectionBytes +
           declared_picture::PixelBlockBytes(declared.m_nWide, declared.m_nTall);
}
