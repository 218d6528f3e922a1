// The DXT surface encoder: block walk, explicit and interpolated alpha, endpoint ordering and
// block writing; EncodeToDXT, the entry of the pixel-format conversion.
#include "imagelib/dxtencoder.h"

#include "imagelib/pixelformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Turns pixels described by colour masks into DXT blocks of 4 by 4. EncodeToDXT describes a
// tightly packed source and calls EncodeDXTSurface, which gathers the pixels of each block that
// lie inside the picture, writes 8 bytes of alpha for DXT3 and DXT5, then 8 bytes of colour. The
// writers put fitted endpoints in the order that tells the decoder which palette mode to use, and
// remap the indices to match. Fixed indices for positions without a coded pixel are filled in
// last, because the remapping would change them.
struct AlphaFit
{
    int m_nLevels; // 6 or 8
    // In 0 .. 255, as fitted; WriteInterpolatedAlpha later puts them in the order the mode needs.
    int m_Endpoints[2];
    int m_Indices[16]; // per value, 0 .. 7
    // Sum of squared differences on the 0 .. 255 scale; values coded by a fixed index add nothing.
    double m_flError;
};

// Level values of an alpha fit: endpoint 0, endpoint 1, then the interpolated levels 2 .. n - 1,
// truncated as the decoder computes them (the same whichever endpoint is written first), so that
// each value takes the level it will decode to.
void AlphaLevels(const int* pEndpoints, int nLevels, int* pOut)
{
    const int n = nLevels;
    pOut[0] = pEndpoints[0];
    pOut[1] = pEndpoints[1];
    // With 8 levels, endpoints 0 and 255 give 36 for k = 2 (255 / 7, truncated) and 218 for k = 7
    // (1530 / 7).
    for (int k = 2; k < n; ++k)
        pOut[k] = ((k - 1) * pEndpoints[1] + (n - k) * pEndpoints[0]) / (n - 1);
}

// Least-squares fit of n evenly spaced levels to the values (0 .. 1).
void FitLevels(const float* pValues, int nCount, int nLevels, double* pE0, double* pE1)
{
    // The value range is the first guess and also bounds each later solution. It reads pValues[0],
    // so nCount must be at least 1.
    double lo = pValues[0], hi = pValues[0];
    for (int i = 1; i < nCount; ++i) {
        lo = std::min<double>(lo, pValues[i]);
        hi = std::max<double>(hi, pValues[i]);
    }
    double e0 = lo, e1 = hi;
    int levels[16];
    for (int i = 0; i < nCount; ++i)
        levels[i] = -1;
    // Alternates between giving each value its nearest level and solving for the endpoints that
    // suit those levels best, until the levels repeat or 64 rounds have passed. The initial -1
    // entries make the first round count as a change.
    for (int nRound = 0; nRound < 64; ++nRound) {
        bool bChanged = false;
        int nUsedMask = 0;
        for (int i = 0; i < nCount; ++i) {
            int nLevel = 0;
            for (int k = 0; k < nLevels - 1; ++k) {
                // Thresholds lie midway between neighbouring levels, so counting those at or below
                // the value finds the nearest level. Six levels over 0 .. 1 have thresholds 0.1,
                // 0.3, 0.5, 0.7 and 0.9, so 0.4 takes level 2.
                const double flThreshold = e0 + (e1 - e0) * (k + 0.5) / (nLevels - 1);
                if (flThreshold <= pValues[i])
                    ++nLevel;
            }
            bChanged |= nLevel != levels[i];
            levels[i] = nLevel;
            nUsedMask |= 1 << nLevel;
        }
        // One bit set means that all values share a level, which cannot determine two endpoints,
        // so the current ones are kept.
        if ((nUsedMask & (nUsedMask - 1)) == 0 || !bChanged)
            break;
        double Saa = 0, Sab = 0, Sbb = 0, Sax = 0, Sbx = 0;
        for (int i = 0; i < nCount; ++i) {
            // Each value is modelled as a * e0 + b * e1, and the sums form the normal equations
            // for e0 and e1. Level 2 of 6 has b = 0.4 and a = 0.6.
            const double b = double(levels[i]) / (nLevels - 1), a = 1.0 - b;
            Saa += a * a;
            Sab += a * b;
            Sbb += b * b;
            Sax += a * pValues[i];
            Sbx += b * pValues[i];
        }
        const double flDet = Saa * Sbb - Sab * Sab;
        // The negated comparison also stops the loop when the determinant is NaN.
        if (!(std::fabs(flDet) > 1e-12))
            break;
        e0 = std::clamp((Sax * Sbb - Sbx * Sab) / flDet, lo, hi);
        e1 = std::clamp((Sbx * Saa - Sax * Sab) / flDet, lo, hi);
    }
    *pE0 = e0;
    *pE1 = e1;
}

// One strategy: values flagged in pCoded are coded as fixed index 6 (0) or 7 (1), the others
// fitted with nLevels levels.
AlphaFit FitAlphaStrategy(const DXTAlphaBlock& block, int nLevels, bool bCodeZero, bool bCodeOne)
{
    float values[16];
    int nCount = 0;
    for (int i = 0; i < block.m_nValues; ++i) {
        const float v = block.m_Values[i];
        // Values with a fixed index stay out of the fit, so the levels can close in on the rest.
        // Exact comparison works because Channel gives exactly 0 or 1 for a field of all zero or
        // all one bits.
        if ((bCodeZero && v == 0.0f) || (bCodeOne && v == 1.0f))
            continue;
        values[nCount++] = v;
    }
    AlphaFit fit;
    fit.m_nLevels = nLevels;
    double e0 = 0.0, e1 = 0.0;
    // If every value is coded there is nothing to fit, and both endpoints stay 0.
    if (nCount > 0)
        FitLevels(values, nCount, nLevels, &e0, &e1);
    fit.m_Endpoints[0] = std::clamp(int(std::floor(e0 * 255.0 + 0.5)), 0, 255);
    fit.m_Endpoints[1] = std::clamp(int(std::floor(e1 * 255.0 + 0.5)), 0, 255);
    int levels[8];
    // The error is measured against levels built from the rounded endpoints, so strategies are
    // compared by the values that will be decoded.
    AlphaLevels(fit.m_Endpoints, nLevels, levels);
    fit.m_flError = 0.0;
    for (int i = 0; i < block.m_nValues; ++i) {
        const float v = block.m_Values[i];
        if (bCodeZero && v == 0.0f) {
            fit.m_Indices[i] = 6;
            continue;
        }
        if (bCodeOne && v == 1.0f) {
            fit.m_Indices[i] = 7;
            continue;
        }
        const double flTarget = v * 255.0;
        int nBest = 0;
        double flBest = HUGE_VAL;
        // This runs in palette index order, where 1 is the far endpoint and 2 is the neighbour of
        // endpoint 0, unlike the ascending levels in FitLevels. A tie keeps the lowest index, so
        // equal endpoints give index 0.
        for (int k = 0; k < nLevels; ++k) {
            const double d = levels[k] - flTarget;
            if (d * d < flBest) {
                flBest = d * d;
                nBest = k;
            }
        }
        fit.m_Indices[i] = nBest;
        fit.m_flError += flBest;
    }
    return fit;
}

// Shifts the masked field down to bit 0 and divides by its largest value: pixel 0x8000 with mask
// 0xFF00 gives 128 / 255. A zero mask must return early because __builtin_ctz is undefined for 0.
inline double Channel(uint32_t nPixel, uint32_t nMask)
{
    if (nMask == 0)
        return 0.0;
    const int nShift = __builtin_ctz(nMask);
    return double((nPixel & nMask) >> nShift) / double(nMask >> nShift);
}

// Reads the raw value of pixel (x, y) of the surface.
uint32_t ReadPixel(const DXTSurfaceDesc& src, const uint8_t* pPalette, int x, int y)
{
    const uint8_t* pRow = static_cast<const uint8_t*>(src.m_pSurface) + int64_t(src.m_nPitch) * y;
    // With a palette, each pixel is one index byte and the result is the 4-byte entry, so masks
    // and colour keys apply to the entry and not to the index.
    if (pPalette) {
        const uint8_t* pEntry = pPalette + 4 * pRow[x];
        return pEntry[0] | (pEntry[1] << 8) | (pEntry[2] << 16) | (uint32_t(pEntry[3]) << 24);
    }
    const int nBytes = int(src.m_PixelFormat.m_nBitCount / 8);
    const uint8_t* p = pRow + int64_t(x) * nBytes;
    uint32_t nValue = 0;
    // Bytes are joined low byte first whatever the host's byte order; a 24-bit pixel leaves the
    // top 8 bits zero.
    for (int i = 0; i < nBytes && i < 4; ++i)
        nValue |= uint32_t(p[i]) << (8 * i);
    return nValue;
}

// Entries are packed from the front, so at the right or bottom edge an entry number can differ
// from its block position: in a block one pixel wide, entry 1 has position 4.
struct BlockPixels
{
    int m_nCount = 0;   // pixels inside the picture
    int m_Position[16]; // block position (row * 4 + column) of each
    uint32_t m_Raw[16];
};

void WriteLE16(uint8_t* p, unsigned v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Stores 4 bits per pixel, one word per row with the leftmost pixel lowest. Alpha 128 / 255 rounds
// to 8, and at position 6 it lands in bits 8 to 11 of word 1. Without source alpha a pixel gets
// 15; positions outside the picture stay 0.
void WriteExplicitAlpha(const DXTSurfaceDesc& src, const BlockPixels& pixels, uint8_t* pOut)
{
    const uint32_t nMask = src.m_PixelFormat.m_nAlphaMask;
    const bool bAlpha = (src.m_PixelFormat.m_nFlags & kDXTPixelFlagAlpha) && nMask;
    unsigned words[4] = {0, 0, 0, 0};
    for (int i = 0; i < pixels.m_nCount; ++i) {
        const double a = bAlpha ? Channel(pixels.m_Raw[i], nMask) : 1.0;
        const unsigned a4 = unsigned(std::floor(a * 15.0 + 0.5));
        const int nPos = pixels.m_Position[i];
        words[nPos / 4] |= a4 << (4 * (nPos % 4));
    }
    for (int r = 0; r < 4; ++r)
        WriteLE16(pOut + 2 * r, words[r]);
}

// Takes mode, endpoints and indices from EncodeDXTAlphaBlock, spreads the indices to their block
// positions, and orders the endpoints so that the decoder arrives at the same mode.
void WriteInterpolatedAlpha(const DXTSurfaceDesc& src, const BlockPixels& pixels, uint8_t* pOut)
{
    const uint32_t nMask = src.m_PixelFormat.m_nAlphaMask;
    const bool bAlpha = (src.m_PixelFormat.m_nFlags & kDXTPixelFlagAlpha) && nMask;
    DXTAlphaBlock block = {};
    block.m_nValues = pixels.m_nCount;
    for (int i = 0; i < pixels.m_nCount; ++i)
        block.m_Values[i] = bAlpha ? float(Channel(pixels.m_Raw[i], nMask)) : 1.0f;
    EncodeDXTAlphaBlock(block);
    int e0 = block.m_Endpoints[0], e1 = block.m_Endpoints[1];
    int indices[16] = {};
    for (int i = 0; i < pixels.m_nCount; ++i)
        indices[pixels.m_Position[i]] = block.m_Indices[i];
    int nMode = block.m_nMode;
    // A block of full alpha gives endpoints 255 and 255: the placeholder wraps to 0, the mode
    // becomes 6, and the swap below stores 0 and 255 with index 1.
    if (pixels.m_nCount == 0 || e0 == e1) {
        // One level: the second endpoint is only a placeholder. Values coded as exact 0 or 1
        // keep their fixed indices; every other value takes endpoint 0.
        e1 = (e0 + 1) & 0xFF;
        for (int& nIndex : indices)
            if (nIndex < 6 || nMode == 8)
                nIndex = 0;
        nMode = 6;
    }
    // The decoder reads 8 levels when the first endpoint is greater, and otherwise 6 levels plus
    // fixed 0 and 1.
    const bool bSwap = nMode == 8 ? !(e0 > e1) : !(e0 <= e1);
    if (bSwap) {
        std::swap(e0, e1);
        // Swapping reverses the ramp: index 2 trades with 7 in the 8-level mode and with 5 in the
        // 6-level mode. Indices 6 and 7 of the 6-level mode do not depend on the endpoints and
        // stay.
        for (int& nIndex : indices) {
            if (nIndex <= 1)
                nIndex ^= 1;
            else if (nMode == 8)
                nIndex = 9 - nIndex;
            else if (nIndex <= 5)
                nIndex = 7 - nIndex;
        }
    }
    bool bInside[16] = {};
    for (int i = 0; i < pixels.m_nCount; ++i)
        bInside[pixels.m_Position[i]] = true;
    for (int k = 0; k < 16; ++k)
        if (!bInside[k])
            indices[k] = 0;
    pOut[0] = uint8_t(e0);
    pOut[1] = uint8_t(e1);
    uint64_t nBits = 0;
    // Sixteen 3-bit indices make 48 bits with position 0 lowest, stored as 6 bytes, low byte
    // first.
    for (int k = 0; k < 16; ++k)
        nBits |= uint64_t(indices[k] & 7) << (3 * k);
    for (int i = 0; i < 6; ++i)
        pOut[2 + i] = uint8_t(nBits >> (8 * i));
}

// Decides whether a pixel is to be transparent instead of coloured. The colour key is an inclusive
// range over the whole raw value, not per channel; one-bit alpha excludes a pixel only when all
// its alpha bits are zero, so alpha 1 of 255 still counts as opaque.
bool IsExcluded(const DXTSurfaceDesc& src, uint32_t nRaw, int nKind)
{
    const int nLow = nKind & 0xFF;
    if (nLow == kDXTKindColorKey)
        return nRaw >= src.m_nColorKeyLow && nRaw <= src.m_nColorKeyHigh;
    if (nLow == kDXTKindOneBitAlpha) {
        const uint32_t nMask = src.m_PixelFormat.m_nAlphaMask;
        const bool bAlpha = (src.m_PixelFormat.m_nFlags & kDXTPixelFlagAlpha) && nMask;
        return bAlpha && (nRaw & nMask) == 0;
    }
    return false;
}

// Packs the pixels that are not excluded for EncodeDXTColorBlock, then maps the returned indices
// back through blockIndexOf and m_Position. One 8-byte block is written even if no pixel was
// coded.
void WriteColor(const DXTSurfaceDesc& src, const BlockPixels& pixels, int nKind,
                const float* pWeights, uint8_t* pOut)
{
    const DXTPixelFormat& pf = src.m_PixelFormat;
    DXTColorBlock block = {};
    block.m_bAlphaSurface = (nKind & 0xFF00) != 0;
    for (int c = 0; c < 3; ++c)
        block.m_Weights[c] = pWeights[c];
    bool bExcluded[16] = {};
    int blockIndexOf[16];
    bool bAnyExcluded = false;
    for (int i = 0; i < pixels.m_nCount; ++i) {
        if (IsExcluded(src, pixels.m_Raw[i], nKind)) {
            bExcluded[i] = true;
            bAnyExcluded = true;
            continue;
        }
        const int n = block.m_nPixels++;
        block.m_Colors[n][0] = Channel(pixels.m_Raw[i], pf.m_nRedMask);
        block.m_Colors[n][1] = Channel(pixels.m_Raw[i], pf.m_nGreenMask);
        block.m_Colors[n][2] = Channel(pixels.m_Raw[i], pf.m_nBlueMask);
        blockIndexOf[i] = n;
    }
    // Index 3 means transparent only in the three-colour mode, so a single excluded pixel limits
    // the palette to three.
    block.m_nMaxPalette = bAnyExcluded ? 3 : 4;
    int q0 = 0, q1 = 0;
    int nPalette = block.m_nMaxPalette;
    // With every pixel excluded both endpoints stay 0; the equality branch below then makes them 0
    // and 1, which selects the three-colour mode, and all indices end as 3.
    if (block.m_nPixels > 0) {
        EncodeDXTColorBlock(block);
        q0 = (block.m_Endpoints[0][0] << 11) | (block.m_Endpoints[0][1] << 5) |
             block.m_Endpoints[0][2];
        q1 = (block.m_Endpoints[1][0] << 11) | (block.m_Endpoints[1][1] << 5) |
             block.m_Endpoints[1][2];
        nPalette = block.m_nPalette;
    }
    int indices[16] = {};
    bool bCoded[16] = {};
    for (int i = 0; i < pixels.m_nCount; ++i)
        if (!bExcluded[i]) {
            indices[pixels.m_Position[i]] = block.m_Indices[blockIndexOf[i]];
            bCoded[pixels.m_Position[i]] = true;
        }
    // Equal endpoints need only one colour, so coded pixels take index 0 and the other endpoint
    // just has to differ. 0xFFFF wraps to 0, and the swap then moves those pixels to index 1.
    if (q0 == q1) {
        q1 = (q1 + 1) & 0xFFFF;
        for (int i = 0; i < pixels.m_nCount; ++i)
            if (!bExcluded[i])
                indices[pixels.m_Position[i]] = 0;
        nPalette = 3;
    }
    // Four colours are signalled by a greater first endpoint, three by a first endpoint that is
    // not greater.
    const bool bSwap = nPalette == 4 ? !(q0 > q1) : !(q0 <= q1);
    if (bSwap) {
        std::swap(q0, q1);
        // With four colours the XOR trades 0 with 1 and 2 with 3; with three, index 2 is the
        // midpoint and must stay.
        for (int& nIndex : indices)
            if (nPalette == 4 || nIndex <= 1)
                nIndex ^= 1;
    }
    // Transparent pixels and pixels outside the picture take index 3.
    for (int k = 0; k < 16; ++k)
        if (!bCoded[k])
            indices[k] = 3;
    WriteLE16(pOut, unsigned(q0));
    WriteLE16(pOut + 2, unsigned(q1));
    for (int r = 0; r < 4; ++r) {
        unsigned nByte = 0;
        for (int c = 0; c < 4; ++c)
            nByte |= unsigned(indices[r * 4 + c] & 3) << (2 * c);
        pOut[4 + r] = uint8_t(nByte);
    }
}
} // namespace

// Tries 8 levels, 6 levels, and 6 levels with exact 0 or 1 left to the fixed indices, and keeps
// the smallest error. With values 0, 255 and several in 100 .. 110, 8 levels lie about 36 apart,
// while coding the extremes leaves 6 levels for the narrow range.
void EncodeDXTAlphaBlock(DXTAlphaBlock& block)
{
    bool bHasZero = false, bHasOne = false;
    for (int i = 0; i < block.m_nValues; ++i) {
        bHasZero |= block.m_Values[i] == 0.0f;
        bHasOne |= block.m_Values[i] == 1.0f;
    }
    AlphaFit best = FitAlphaStrategy(block, 8, false, false);
    auto consider = [&](const AlphaFit& fit) {
        // The strict comparison leaves ties with the earlier strategy, so 8 levels win when errors
        // are equal.
        if (fit.m_flError < best.m_flError)
            best = fit;
    };
    consider(FitAlphaStrategy(block, 6, false, false));
    if (bHasZero)
        consider(FitAlphaStrategy(block, 6, true, false));
    if (bHasOne)
        consider(FitAlphaStrategy(block, 6, false, true));
    if (bHasZero || bHasOne)
        consider(FitAlphaStrategy(block, 6, true, true));
    block.m_nMode = best.m_nLevels;
    block.m_Endpoints[0] = best.m_Endpoints[0];
    block.m_Endpoints[1] = best.m_Endpoints[1];
    memcpy(block.m_Indices, best.m_Indices, sizeof(block.m_Indices));
}

// Fills in the descriptor of dst and writes blocks row by row to pBlocks, which the caller must
// size for partial blocks too: a 5 by 5 picture takes 4 blocks, 32 bytes without an alpha part or
// 64 with one.
void EncodeDXTSurface(const DXTSurfaceDesc& src, const uint8_t* pPalette, DXTSurfaceDesc& dst,
                      uint8_t* pBlocks, int nKind, const float* pChannelWeights)
{
    dst.m_nSize = sizeof(DXTSurfaceDesc);
    dst.m_nFlags = kDXTSurfaceFlags;
    dst.m_nHeight = src.m_nHeight;
    dst.m_nWidth = src.m_nWidth;
    dst.m_pSurface = pBlocks;
    dst.m_PixelFormat.m_nSize = sizeof(DXTPixelFormat);
    dst.m_PixelFormat.m_nFlags = kDXTPixelFlagFourCC;
    dst.m_PixelFormat.m_nFourCC = kDXTFourCC;
    dst.m_PixelFormat.m_nBitCount = uint32_t(nKind);

    const int width = int(src.m_nWidth), height = int(src.m_nHeight);
    // The high byte of nKind selects the alpha part; IsExcluded looks at the low byte.
    const bool bDXT3 = (nKind & 0xFF00) == kDXTKindDXT3;
    const bool bDXT5 = (nKind & 0xFF00) == kDXTKindDXT5;
    uint8_t* pOut = pBlocks;
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4) {
            BlockPixels pixels;
            for (int r = 0; r < 4 && by + r < height; ++r)
                for (int c = 0; c < 4 && bx + c < width; ++c) {
                    pixels.m_Position[pixels.m_nCount] = r * 4 + c;
                    pixels.m_Raw[pixels.m_nCount] = ReadPixel(src, pPalette, bx + c, by + r);
                    ++pixels.m_nCount;
                }
            if (bDXT3)
                WriteExplicitAlpha(src, pixels, pOut);
            else if (bDXT5)
                WriteInterpolatedAlpha(src, pixels, pOut);
            if (bDXT3 || bDXT5)
                pOut += 8;
            WriteColor(src, pixels, nKind, pChannelWeights, pOut);
            pOut += 8;
        }
    }
}

// Returns false for a non-zero stride or an unsupported format before anything is written to pDst.
// A width or height of zero or less becomes an empty surface, which writes no blocks and returns
// true.
bool EncodeToDXT(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst, PixelFormat dstFormat,
                 int width, int height, int srcStride, int dstStride)
{
    if (srcStride != 0 || dstStride != 0)
        return false;
    DXTSurfaceDesc src = {};
    src.m_nSize = sizeof(DXTSurfaceDesc);
    src.m_nFlags = kDXTSurfaceFlags;
    src.m_nHeight = uint32_t(height > 0 ? height : 0);
    src.m_nWidth = uint32_t(width > 0 ? width : 0);
    src.m_pSurface = const_cast<uint8_t*>(pSrc);
    DXTPixelFormat& pf = src.m_PixelFormat;
    pf.m_nSize = sizeof(DXTPixelFormat);
    switch (srcFormat) {
        case PixelFormat::RGBA8888:
        case PixelFormat::RGB888:
            pf.m_nFlags = srcFormat == PixelFormat::RGBA8888 ? 0x41 : 0x40;
            pf.m_nBitCount = srcFormat == PixelFormat::RGBA8888 ? 32 : 24;
            pf.m_nRedMask = 0xFF;
            pf.m_nGreenMask = 0xFF00;
            pf.m_nBlueMask = 0xFF0000;
            // For 24-bit RGB888 pixels ReadPixel leaves these bits zero, so the mask alone does
            // not show that alpha exists; the writers test m_nFlags as well.
            pf.m_nAlphaMask = 0xFF000000;
            break;
        case PixelFormat::BGRA8888:
        case PixelFormat::BGRX8888:
            pf.m_nFlags = srcFormat == PixelFormat::BGRA8888 ? 0x41 : 0x40;
            pf.m_nBitCount = 32;
            pf.m_nRedMask = 0xFF0000;
            pf.m_nGreenMask = 0xFF00;
            pf.m_nBlueMask = 0xFF;
            pf.m_nAlphaMask = 0xFF000000;
            break;
        default:
            return false;
    }
    src.m_nPitch = int32_t(src.m_nWidth * (pf.m_nBitCount / 8));
    int nKind;
    switch (dstFormat) {
        case PixelFormat::DXT1:
            nKind = kDXTKindOpaque;
            break;
        case PixelFormat::DXT3:
            nKind = kDXTKindDXT3;
            break;
        case PixelFormat::DXT5:
            nKind = kDXTKindDXT5;
            break;
        case PixelFormat::DXT1_ONEBITALPHA:
            nKind = kDXTKindOneBitAlpha;
            break;
        default:
            return false;
    }
    DXTSurfaceDesc dst = {};
    dst.m_nSize = sizeof(DXTSurfaceDesc);
    // The null palette makes ReadPixel take colours straight from the source bytes.
    EncodeDXTSurface(src, nullptr, dst, pDst, nKind, kDXTChannelWeights);
    return true;
}
