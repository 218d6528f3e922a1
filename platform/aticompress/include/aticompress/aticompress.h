// The block-compression library behind the image library's ATI1N and ATI2N conversions: a
// buffer-size query and a convert call on two texture descriptions. Only four 8-bit channels
// (memory order alpha, red, green, blue) in, one- or two-channel 4 x 4 blocks out. Stateless and
// thread-safe.
#pragma once

#include <cstdint>

// Format numbers of a texture description.
constexpr uint32_t kAtiFormatARGB8888 = 0;
constexpr uint32_t kAtiFormatATI1N = 14; // one 8-byte channel block (red) per 4 x 4 block
constexpr uint32_t kAtiFormatATI2N = 15; // two channel blocks (red, then green)

struct AtiTexture
{
    uint32_t m_nSize; // sizeof(AtiTexture)
    uint32_t m_nWidth;
    uint32_t m_nHeight;
    uint32_t m_nPitch; // bytes per row; 0 means packed
    uint32_t m_nFormat;
    uint32_t m_nDataSize; // bytes at m_pData
    uint8_t* m_pData;
};

// Bytes that a texture of this description needs; 0 for an unknown format or a size that does
// not fit in 32 bits. Block formats count every started 4 x 4 block.
uint32_t AtiCompress_CalculateBufferSize(const AtiTexture* pTexture);

// Converts the source texture into the destination's block format. Options, progress callback
// and the two user arguments are accepted for the interface's sake and not used. Returns 0 on
// success, non-zero for an unsupported pair, a missing buffer or a data size too small.
int AtiCompress_ConvertTexture(const AtiTexture* pSource, AtiTexture* pDestination,
                               const void* pOptions, void* pfnProgress, intptr_t nUser1,
                               intptr_t nUser2);

// Encodes 16 values (row-major 4 x 4) into one 8-byte channel block: two 8-bit endpoints and
// 3-bit indices. Exact for blocks of at most two distinct values and for 0 / 255 extremes.
void AtiCompress_EncodeChannelBlock(const uint8_t* pValues, uint8_t* pBlock);
