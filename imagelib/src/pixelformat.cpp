// The pixel-format table, image memory sizes and half floats.
#include "imagelib/pixelformat.h"

#include <cstring>

namespace {
// Describes the pixel formats, works out how much memory their images take, and converts between
// half and single floats. The table is indexed by the numeric value of the format, so its rows
// must stay in the order of the enumeration. Block formats have 0 bytes per pixel there and are
// sized through BlockBytes instead. Total sizes are sums of LevelSize over the mip levels. The
// half-float functions do not use the table, and neither of them yields an infinity or NaN.
constexpr uint8_t C = kPixelFormatCompressed;
constexpr uint8_t F = kPixelFormatFloat;
constexpr uint8_t D = kPixelFormatDepth;

// clang-format off
// Rows are read as they stand: "R16F" carries no float flag, "BGRX8888" has no alpha bits while
// "LINEAR_BGRX8888" and "LE_BGRX8888" have 8.
const PixelFormatDesc s_PixelFormatTable[kPixelFormatCount] = {
    {"RGBA8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"ABGR8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"RGB888", 3, 8, 8, 8, 0, 0, 0, 0},
    {"BGR888", 3, 8, 8, 8, 0, 0, 0, 0},
    {"RGB565", 2, 5, 6, 5, 0, 0, 0, 0},
    {"I8", 1, 0, 0, 0, 0, 0, 0, 0},
    {"IA88", 2, 0, 0, 0, 8, 0, 0, 0},
    {"P8", 1, 0, 0, 0, 0, 0, 0, 0},
    {"A8", 1, 0, 0, 0, 8, 0, 0, 0},
    {"RGB888_BLUESCREEN", 3, 8, 8, 8, 0, 0, 0, 0},
    {"BGR888_BLUESCREEN", 3, 8, 8, 8, 0, 0, 0, 0},
    {"ARGB8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"BGRA8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"DXT1", 0, 0, 0, 0, 0, 0, 0, C},
    {"DXT3", 0, 0, 0, 0, 8, 0, 0, C},
    {"DXT5", 0, 0, 0, 0, 8, 0, 0, C},
    {"BGRX8888", 4, 8, 8, 8, 0, 0, 0, 0},
    {"BGR565", 2, 5, 6, 5, 0, 0, 0, 0},
    {"BGRX5551", 2, 5, 5, 5, 0, 0, 0, 0},
    {"BGRA4444", 2, 4, 4, 4, 4, 0, 0, 0},
    {"DXT1_ONEBITALPHA", 0, 0, 0, 0, 0, 0, 0, C},
    {"BGRA5551", 2, 5, 5, 5, 1, 0, 0, 0},
    {"UV88", 2, 8, 8, 0, 0, 0, 0, 0},
    {"UVWQ8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"RGBA16161616F", 8, 16, 16, 16, 16, 0, 0, F},
    {"RGBA16161616", 8, 16, 16, 16, 16, 0, 0, 0},
    {"UVLX8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"R32F", 4, 32, 0, 0, 0, 0, 0, F},
    {"RGB323232F", 12, 32, 32, 32, 0, 0, 0, F},
    {"RGBA32323232F", 16, 32, 32, 32, 32, 0, 0, F},
    {"RG1616F", 4, 16, 16, 0, 0, 0, 0, F},
    {"RG3232F", 8, 32, 32, 0, 0, 0, 0, F},
    {"RGBX8888", 4, 8, 8, 8, 0, 0, 0, 0},
    {"NV_NULL", 4, 8, 8, 8, 8, 0, 0, 0},
    {"ATI2N", 0, 0, 0, 0, 0, 0, 0, C},
    {"ATI1N", 0, 0, 0, 0, 0, 0, 0, C},
    {"RGBA1010102", 4, 10, 10, 10, 2, 0, 0, 0},
    {"BGRA1010102", 4, 10, 10, 10, 2, 0, 0, 0},
    {"R16F", 2, 16, 0, 0, 0, 0, 0, 0},
    {"D16", 2, 0, 0, 0, 0, 16, 0, D},
    {"D15S1", 2, 0, 0, 0, 0, 15, 1, D},
    {"D32", 4, 0, 0, 0, 0, 32, 0, D},
    {"D24S8", 4, 0, 0, 0, 0, 24, 8, D},
    {"LINEAR_D24S8", 4, 0, 0, 0, 0, 24, 8, D},
    {"D24X8", 4, 0, 0, 0, 0, 24, 0, D},
    {"D24X4S4", 4, 0, 0, 0, 0, 24, 4, D},
    {"D24FS8", 4, 0, 0, 0, 0, 24, 8, D},
    {"D16_SHADOW", 2, 0, 0, 0, 0, 16, 0, D},
    {"D24X8_SHADOW", 4, 0, 0, 0, 0, 24, 0, D},
    {"LINEAR_BGRX8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"LINEAR_RGBA8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"LINEAR_ABGR8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"LINEAR_ARGB8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"LINEAR_BGRA8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"LINEAR_RGB888", 3, 8, 8, 8, 0, 0, 0, 0},
    {"LINEAR_BGR888", 3, 8, 8, 8, 0, 0, 0, 0},
    {"LINEAR_BGRX5551", 2, 5, 5, 5, 0, 0, 0, 0},
    {"LINEAR_I8", 1, 0, 0, 0, 0, 0, 0, 0},
    {"LINEAR_RGBA16161616", 8, 16, 16, 16, 16, 0, 0, 0},
    {"LE_BGRX8888", 4, 8, 8, 8, 8, 0, 0, 0},
    {"LE_BGRA8888", 4, 8, 8, 8, 8, 0, 0, 0},
};
// clang-format on

int BlockBytes(PixelFormat format)
{
    // Sizes are for one 4 x 4 block: 8 bytes come to half a byte per pixel, 16 to one byte per
    // pixel.
    switch (format) {
        case PixelFormat::DXT1:
        case PixelFormat::ATI1N:
            return 8;
        case PixelFormat::DXT3:
        case PixelFormat::DXT5:
        case PixelFormat::ATI2N:
            return 16;
        default:
            return 0;
    }
}

// One level; block formats count every started block, so sizes that are not multiples of 4 get
// room for their last partial block.
int64_t LevelSize(int width, int height, int depth, PixelFormat format, int* pRows)
{
    // Depth is raised to 1, but a width or height of 0 stays 0 and makes the level's size 0.
    if (depth < 1)
        depth = 1;
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    const PixelFormatDesc& desc = GetPixelFormatDesc(format);
    if (desc.m_nFlags & kPixelFormatCompressed) {
        // Block formats count a depth of 2 or 3 as 4 slices, so an 8 x 8 x 2 DXT1 level takes 2 *
        // 2 * 4 * 8 = 128 bytes.
        if (depth == 2 || depth == 3)
            depth = 4;
        // Rounds up, so a height of 5 gives 2 block rows. Widening before the addition keeps a
        // height near the int limit from overflowing.
        const int64_t nBlockRows = (int64_t(height) + 3) / 4;
        const int64_t nBlockColumns = (int64_t(width) + 3) / 4;
        // For block formats the row count is in rows of blocks, not of pixels.
        if (pRows)
            *pRows = int(nBlockRows);
        return nBlockColumns * nBlockRows * depth * BlockBytes(format);
    }
    if (pRows)
        *pRows = height;
    return int64_t(width) * desc.m_nBytesPerPixel * height * depth;
}
} // namespace

const PixelFormatDesc& GetPixelFormatDesc(PixelFormat format)
{
    // The index is not checked, so the format must be below kPixelFormatCount and not negative.
    return s_PixelFormatTable[int(format)];
}

bool IsBlockCompressed(PixelFormat format)
{
    return (GetPixelFormatDesc(format).m_nFlags & kPixelFormatCompressed) != 0;
}

int64_t PixelFormatMemorySize(int width, int height, int depth, int levels, PixelFormat format,
                              int* pRows)
{
    // A single level keeps a zero side as size 0, while the chain below raises each side to at
    // least 1.
    if (levels == 1)
        return LevelSize(width, height, depth, format, pRows);
    // A chain has no single row count, so 0 is reported.
    if (pRows)
        *pRows = 0;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (depth < 1)
        depth = 1;
    int64_t nTotal = 0;
    // A level count of 0 or less asks for the whole chain. A 4 x 2 RGBA8888 picture then takes 32
    // + 8 + 4 = 44 bytes.
    for (int nLevel = 0; levels <= 0 || nLevel < levels; ++nLevel) {
        nTotal += LevelSize(width, height, depth, format, nullptr);
        // Ends the unlimited chain, and also cuts short a level count larger than the chain.
        if (width == 1 && height == 1 && depth == 1)
            break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        depth = depth > 1 ? depth / 2 : 1;
    }
    return nTotal;
}

int64_t PixelFormatImageSize(int width, int height, int depth, PixelFormat format, bool bMipLevels,
                             int* pRows)
{
    return PixelFormatMemorySize(width, height, depth, bMipLevels ? 0 : 1, format, pRows);
}

float HalfToFloat(uint16_t nHalf)
{
    const uint32_t nSign = nHalf >> 15;
    const uint32_t nExponent = (nHalf >> 10) & 0x1F;
    const uint32_t nMantissa = nHalf & 0x3FF;
    // Exponent 31 marks infinity and NaN: infinity becomes the largest finite half with its sign
    // kept, and NaN becomes 0.
    if (nExponent == 31) {
        if (nMantissa != 0)
            return 0.0f;
        return nSign ? -65504.0f : 65504.0f;
    }
    if (nExponent == 0 && nMantissa != 0) {
        // A half without the implicit leading bit is worth mantissa * 2^-24, so the smallest one,
        // 1, is about 0.00000006.
        const float flValue = float(nMantissa) * (1.0f / 1024.0f) * (1.0f / 16384.0f);
        return nSign ? -flValue : flValue;
    }
    // Moves the exponent bias from 15 to 127, a difference of 112: 0x3C00 has exponent 15, which
    // becomes 127 and gives 1.0. Exponent 0 can only be a signed zero here and must stay 0.
    const uint32_t nFloatExponent = nExponent == 0 ? 0 : nExponent + 112;
    const uint32_t nBits = (nSign << 31) | (nFloatExponent << 23) | (nMantissa << 13);
    float flResult;
    memcpy(&flResult, &nBits, sizeof(flResult));
    return flResult;
}

uint16_t FloatToHalf(float flValue)
{
    // Infinities are clamped here too; NaN fails both comparisons and is dealt with below.
    if (flValue > 65504.0f)
        flValue = 65504.0f;
    else if (flValue < -65504.0f)
        flValue = -65504.0f;
    uint32_t nBits;
    memcpy(&nBits, &flValue, sizeof(nBits));
    const uint16_t nSign = uint16_t((nBits >> 16) & 0x8000);
    const int nExponentField = int((nBits >> 23) & 0xFF);
    const uint32_t nMantissa = nBits & 0x7FFFFF;
    // Zero, single-precision subnormals and NaN all become a zero with the input's sign.
    if (nExponentField == 0 || nExponentField == 255)
        return nSign;
    const int E = nExponentField - 127;
    if (E < -24)
        return nSign;
    // Too small for a normal half, so the implicit leading bit is written out and the mantissa
    // shifted to match. At E = -15 the value 2^-15 gives 512, and 512 * 2^-24 is 2^-15 again.
    if (E <= -15)
        return uint16_t(nSign | ((1u << (E + 24)) + (nMantissa >> (-1 - E))));
    if (E > 15)
        return uint16_t(nSign | 0x7BFF);
    // The 13 low mantissa bits are cut off, not rounded, so results lean towards zero. The value
    // 1.0 has E = 0 and gives 0x3C00.
    return uint16_t(nSign | (uint32_t(E + 15) << 10) | (nMantissa >> 13));
}
