// One- and two-channel block encoder. Each channel block is fitted both with eight interpolated
// levels and with six levels plus exact 0 and 255, searching the endpoints around the block's
// range; the fit with the smaller squared error is written.
#include "aticompress/aticompress.h"

#include <algorithm>
#include <cstring>

namespace {
// Levels as the decoder computes them (integer division truncating).
void Levels(int a0, int a1, int* pOut)
{
    pOut[0] = a0;
    pOut[1] = a1;
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k)
            pOut[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k <= 4; ++k)
            pOut[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        pOut[6] = 0;
        pOut[7] = 255;
    }
}

int BlockError(const uint8_t* pValues, int a0, int a1, uint8_t* pIndices)
{
    int levels[8];
    Levels(a0, a1, levels);
    int nTotal = 0;
    for (int i = 0; i < 16; ++i) {
        int nBest = 0, nBestError = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            const int d = levels[k] - pValues[i];
            if (d * d < nBestError) {
                nBestError = d * d;
                nBest = k;
            }
        }
        pIndices[i] = uint8_t(nBest);
        nTotal += nBestError;
    }
    return nTotal;
}

void WriteBlock(int a0, int a1, const uint8_t* pIndices, uint8_t* pBlock)
{
    pBlock[0] = uint8_t(a0);
    pBlock[1] = uint8_t(a1);
    uint64_t nBits = 0;
    for (int i = 0; i < 16; ++i)
        nBits |= uint64_t(pIndices[i] & 7) << (3 * i);
    for (int i = 0; i < 6; ++i)
        pBlock[2 + i] = uint8_t(nBits >> (8 * i));
}

// Gathers the 4 x 4 block at (bx, by) of one channel; pixels past the edge repeat the last
// row and column.
void GatherChannel(const AtiTexture* pSource, uint32_t nPitch, int bx, int by, int nChannel,
                   uint8_t* pValues)
{
    for (int r = 0; r < 4; ++r) {
        const uint32_t y = std::min<uint32_t>(uint32_t(by + r), pSource->m_nHeight - 1);
        for (int c = 0; c < 4; ++c) {
            const uint32_t x = std::min<uint32_t>(uint32_t(bx + c), pSource->m_nWidth - 1);
            pValues[r * 4 + c] =
                pSource->m_pData[uint64_t(y) * nPitch + uint64_t(x) * 4 + nChannel];
        }
    }
}
} // namespace

void AtiCompress_EncodeChannelBlock(const uint8_t* pValues, uint8_t* pBlock)
{
    int lo = 255, hi = 0, lo6 = 255, hi6 = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min<int>(lo, pValues[i]);
        hi = std::max<int>(hi, pValues[i]);
        if (pValues[i] != 0 && pValues[i] != 255) {
            lo6 = std::min<int>(lo6, pValues[i]);
            hi6 = std::max<int>(hi6, pValues[i]);
        }
    }
    if (lo6 > hi6)
        lo6 = hi6 = lo;
    uint8_t indices[16], bestIndices[16];
    int nBest = 1 << 30, nBestA0 = 0, nBestA1 = 0;
    auto consider = [&](int a0, int a1) {
        if (a0 < 0 || a0 > 255 || a1 < 0 || a1 > 255)
            return;
        const int nError = BlockError(pValues, a0, a1, indices);
        if (nError < nBest) {
            nBest = nError;
            nBestA0 = a0;
            nBestA1 = a1;
            memcpy(bestIndices, indices, sizeof(indices));
        }
    };
    // Eight levels need a0 > a1; six levels a0 <= a1. A small search around the ranges absorbs
    // the truncation of the interpolated levels.
    for (int d0 = -2; d0 <= 2 && nBest > 0; ++d0)
        for (int d1 = -2; d1 <= 2 && nBest > 0; ++d1) {
            if (hi + d0 > lo + d1)
                consider(hi + d0, lo + d1);
            consider(lo6 + d1, hi6 + d0);
        }
    if (nBest == 1 << 30)
        consider(lo, lo);
    WriteBlock(nBestA0, nBestA1, bestIndices, pBlock);
}

uint32_t AtiCompress_CalculateBufferSize(const AtiTexture* pTexture)
{
    if (!pTexture)
        return 0;
    uint64_t nSize;
    const uint64_t w = pTexture->m_nWidth, h = pTexture->m_nHeight;
    switch (pTexture->m_nFormat) {
        case kAtiFormatARGB8888:
            nSize = (pTexture->m_nPitch ? uint64_t(pTexture->m_nPitch) : w * 4) * h;
            break;
        case kAtiFormatATI1N:
            nSize = ((w + 3) / 4) * ((h + 3) / 4) * 8;
            break;
        case kAtiFormatATI2N:
            nSize = ((w + 3) / 4) * ((h + 3) / 4) * 16;
            break;
        default:
            return 0;
    }
    return nSize > 0xFFFFFFFFu ? 0 : uint32_t(nSize);
}

int AtiCompress_ConvertTexture(const AtiTexture* pSource, AtiTexture* pDestination,
                               const void* /*pOptions*/, void* /*pfnProgress*/, intptr_t /*nUser1*/,
                               intptr_t /*nUser2*/)
{
    if (!pSource || !pDestination || !pSource->m_pData || !pDestination->m_pData)
        return 1;
    if (pSource->m_nFormat != kAtiFormatARGB8888)
        return 2;
    const bool bTwo = pDestination->m_nFormat == kAtiFormatATI2N;
    if (!bTwo && pDestination->m_nFormat != kAtiFormatATI1N)
        return 2;
    if (pDestination->m_nWidth != pSource->m_nWidth ||
        pDestination->m_nHeight != pSource->m_nHeight)
        return 3;
    const uint32_t nNeedSource = AtiCompress_CalculateBufferSize(pSource);
    const uint32_t nNeedDest = AtiCompress_CalculateBufferSize(pDestination);
    if ((nNeedSource == 0 && pSource->m_nWidth && pSource->m_nHeight) ||
        pSource->m_nDataSize < nNeedSource || pDestination->m_nDataSize < nNeedDest)
        return 4;
    if (pSource->m_nWidth == 0 || pSource->m_nHeight == 0)
        return 0;
    const uint32_t nPitch = pSource->m_nPitch ? pSource->m_nPitch : pSource->m_nWidth * 4;
    uint8_t* pOut = pDestination->m_pData;
    uint8_t values[16];
    // Memory order of the source is alpha, red, green, blue: red is byte 1, green byte 2.
    for (uint32_t by = 0; by < pSource->m_nHeight; by += 4)
        for (uint32_t bx = 0; bx < pSource->m_nWidth; bx += 4) {
            GatherChannel(pSource, nPitch, int(bx), int(by), 1, values);
            AtiCompress_EncodeChannelBlock(values, pOut);
            pOut += 8;
            if (bTwo) {
                GatherChannel(pSource, nPitch, int(bx), int(by), 2, values);
                AtiCompress_EncodeChannelBlock(values, pOut);
                pOut += 8;
            }
        }
    return 0;
}
