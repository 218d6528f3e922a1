// ConvertPixelFormat: the direct float and 16-bit pairs, block copies, encoders and decoders, and
// the general path through one RGBA8888 row.
#include "imagelib/pixelformat.h"
#include "imagelib_internal.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {
// Converts a picture from one pixel format to another by trying a series of paths in a fixed
// order, the first match deciding the result. Direct float and 16-bit pairs come first because the
// general path goes through 8 bits per channel and would lose their range. Block formats are then
// copied, encoded or decoded, and what remains is copied or unpacked to an RGBA8888 row and packed
// again. A stride of 0 stands for tightly packed rows, and false means that no path takes the
// pair.
inline uint16_t Load16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline void Store16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline float LoadFloat(const uint8_t* p)
{
    // The bytes of a picture need not be aligned for a float, so the value is copied rather than
    // read through a cast pointer.
    float v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreFloat(uint8_t* p, float v)
{
    memcpy(p, &v, sizeof(v));
}

inline uint16_t ClampTo16(float v)
{
    // Written as a negated comparison so that NaN also gives 0. Both limits must be tested before
    // the cast, which is undefined for values outside the integer's range; inside it the fraction
    // is cut off.
    if (!(v > 0.0f))
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return uint16_t(v);
}

inline uint8_t ClampTo8(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(v);
}

bool IsDXTOrATI(PixelFormat format)
{
    return format == PixelFormat::DXT1 || format == PixelFormat::DXT3 ||
           format == PixelFormat::DXT5 || format == PixelFormat::ATI2N ||
           format == PixelFormat::ATI1N;
}

// The direct float and 16-bit pairs work on packed pictures. Returns false when the pair is not
// one of them.
bool ConvertFloatPair(const uint8_t* pSrc, PixelFormat src, uint8_t* pDst, PixelFormat dst,
                      int64_t nPixels, int width, int height, int srcStride)
{
    using PF = PixelFormat;
    // In the 16-bit integer format a colour value of 4096 stands for 1.0, so 65535 becomes just
    // under 16. The source alpha is dropped.
    if (src == PF::RGBA16161616 && dst == PF::RGB323232F) {
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 8, pDst += 12)
            for (int c = 0; c < 3; ++c)
                StoreFloat(pDst + 4 * c, Load16(pSrc + 2 * c) * (1.0f / 4096.0f));
        return true;
    }
    // This pair divides by 65536 instead, which keeps all four channels below 1: 32768 becomes
    // 0.5.
    if (src == PF::RGBA16161616 && dst == PF::RGBA16161616F) {
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 8, pDst += 8)
            for (int c = 0; c < 4; ++c)
                Store16(pDst + 2 * c, FloatToHalf(Load16(pSrc + 2 * c) * (1.0f / 65536.0f)));
        return true;
    }
    if (src == PF::RGBA16161616F && dst == PF::RGB323232F) {
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 8, pDst += 12)
            for (int c = 0; c < 3; ++c)
                StoreFloat(pDst + 4 * c, HalfToFloat(Load16(pSrc + 2 * c)));
        return true;
    }
    if (src == PF::RGBA16161616F && dst == PF::RGBA32323232F) {
        // Of the direct pairs only this one honours a source stride; its destination is still
        // written packed.
        const size_t nRowBytes = size_t(width) * 8;
        const size_t nStride = srcStride ? size_t(srcStride) : nRowBytes;
        for (int y = 0; y < height; ++y) {
            const uint8_t* pRow = pSrc + nStride * y;
            for (int x = 0; x < width; ++x, pRow += 8, pDst += 16)
                for (int c = 0; c < 4; ++c)
                    StoreFloat(pDst + 4 * c, HalfToFloat(Load16(pRow + 2 * c)));
        }
        return true;
    }
    // The half 1.0 becomes 4096, negative values become 0, and values from 16 up saturate at
    // 65535. Alpha is scaled in the same way as colour.
    if (src == PF::RGBA16161616F && dst == PF::RGBA16161616) {
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 8, pDst += 8)
            for (int c = 0; c < 4; ++c)
                Store16(pDst + 2 * c, ClampTo16(HalfToFloat(Load16(pSrc + 2 * c)) * 4096.0f));
        return true;
    }
    if (src == PF::RGB323232F && dst == PF::RGBA16161616) {
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 12, pDst += 8) {
            for (int c = 0; c < 3; ++c)
                Store16(pDst + 2 * c, ClampTo16(LoadFloat(pSrc + 4 * c) * 4096.0f));
            // The source has no alpha, so the pixel is made fully opaque.
            Store16(pDst + 6, 65535);
        }
        return true;
    }
    if (src == PF::RGB323232F && dst == PF::RGBA16161616F) {
        // The fourth half of each destination pixel is left as it was.
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 12, pDst += 8)
            for (int c = 0; c < 3; ++c)
                Store16(pDst + 2 * c, FloatToHalf(LoadFloat(pSrc + 4 * c)));
        return true;
    }
    if (src == PF::RGB323232F && (dst == PF::RGBA8888 || dst == PF::BGRA8888)) {
        // High-range colour is packed with a per-pixel scale of up to 8 in alpha.
        const bool bSwap = dst == PF::BGRA8888;
        for (int64_t i = 0; i < nPixels; ++i, pSrc += 12, pDst += 4) {
            float rgba[4] = {LoadFloat(pSrc), LoadFloat(pSrc + 4), LoadFloat(pSrc + 8), 0.0f};
            // For the colour (2, 1, 0) the scale is ceil(2 / 8 * 255) = 64, stored in alpha as 64
            // / 255. Colour is divided by 8 * 64 / 255, which gives the red and green bytes 254
            // and 127. Channels above 8 are cut to 8 first.
            PackScaleToAlphaTexel(rgba, 8.0f);
            const uint8_t r = ClampTo8(rgba[0] * 255.0f);
            const uint8_t g = ClampTo8(rgba[1] * 255.0f);
            const uint8_t b = ClampTo8(rgba[2] * 255.0f);
            pDst[0] = bSwap ? b : r;
            pDst[1] = g;
            pDst[2] = bSwap ? r : b;
            pDst[3] = ClampTo8(rgba[3] * 255.0f);
        }
        return true;
    }
    return false;
}

bool ConvertGeneral(const uint8_t* pSrc, PixelFormat src, uint8_t* pDst, PixelFormat dst, int width,
                    int height, int srcStride, int dstStride)
{
    const int nSrcBpp = GetPixelFormatDesc(src).m_nBytesPerPixel;
    const int nDstBpp = GetPixelFormatDesc(dst).m_nBytesPerPixel;
    const size_t nSrcStride = srcStride ? size_t(srcStride) : size_t(width) * nSrcBpp;
    const size_t nDstStride = dstStride ? size_t(dstStride) : size_t(width) * nDstBpp;
    // BGRA8888 to BGRX8888 is a plain copy, so the alpha byte lands in the X byte, whereas the
    // BGRX8888 row packer would leave that byte alone.
    if (src == dst || (src == PixelFormat::BGRA8888 && dst == PixelFormat::BGRX8888)) {
        const size_t nRowBytes = size_t(width) * nSrcBpp;
        if (height <= 0 || width <= 0)
            return true;
        if (nSrcStride == nRowBytes && nDstStride == nRowBytes) {
            memcpy(pDst, pSrc, nRowBytes * size_t(height));
            return true;
        }
        // With padded rows only the pixel bytes are copied, so the padding in the destination
        // keeps its contents.
        for (int y = 0; y < height; ++y)
            memcpy(pDst + nDstStride * y, pSrc + nSrcStride * y, nRowBytes);
        return true;
    }
    const PixelRowFunc pfnUnpack = GetUnpackRowFunc(src);
    const PixelRowFunc pfnPack = GetPackRowFunc(dst);
    if (!pfnUnpack || !pfnPack)
        return false;
    // Tested after the converter lookup, so an empty picture succeeds only for a pair that can be
    // converted.
    if (height <= 0 || width <= 0)
        return true;
    // One aligned scratch row in RGBA8888.
    std::unique_ptr<uint32_t[]> pScratch(new uint32_t[size_t(width)]);
    uint8_t* pRow = reinterpret_cast<uint8_t*>(pScratch.get());
    for (int y = 0; y < height; ++y) {
        // A whole source row is unpacked before its destination row is written.
        pfnUnpack(pSrc + nSrcStride * y, pRow, width);
        pfnPack(pRow, pDst + nDstStride * y, width);
    }
    return true;
}
} // namespace

bool ConvertPixelFormat(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst,
                        PixelFormat dstFormat, int width, int height, int srcStride, int dstStride)
{
    // The product is formed in 64 bits. An empty or negative size gives 0, so the direct pairs
    // then write nothing and still report success.
    const int64_t nPixels = (width > 0 && height > 0) ? int64_t(width) * height : 0;
    if (ConvertFloatPair(pSrc, srcFormat, pDst, dstFormat, nPixels, width, height, srcStride))
        return true;
    // Equal block formats are copied as one packed level, without regard to the strides. A 5 x 5
    // DXT1 picture has 2 x 2 blocks of 8 bytes, so 32 bytes are copied.
    if (srcFormat == dstFormat && IsBlockCompressed(srcFormat)) {
        const int64_t nBytes = PixelFormatMemorySize(width, height, 1, 1, srcFormat, nullptr);
        if (nBytes > 0)
            memcpy(pDst, pSrc, size_t(nBytes));
        return true;
    }
    if ((srcFormat == PixelFormat::RGBA8888 || srcFormat == PixelFormat::RGB888 ||
         srcFormat == PixelFormat::BGRA8888 || srcFormat == PixelFormat::BGRX8888) &&
        (dstFormat == PixelFormat::DXT1 || dstFormat == PixelFormat::DXT3 ||
         dstFormat == PixelFormat::DXT5))
        return EncodeToDXT(pSrc, srcFormat, pDst, dstFormat, width, height, srcStride, dstStride);
    if (srcFormat == PixelFormat::ARGB8888 &&
        (dstFormat == PixelFormat::ATI2N || dstFormat == PixelFormat::ATI1N))
        return EncodeToATIBlocks(pSrc, srcFormat, pDst, dstFormat, width, height, srcStride,
                                 dstStride);
    // The block decoder takes no strides, so a nonzero one is refused, even if it equals the
    // packed row size.
    if (IsDXTOrATI(srcFormat)) {
        if (srcStride != 0 || dstStride != 0)
            return false;
        return DecodeBlockPicture(pSrc, srcFormat, pDst, dstFormat, width, height);
    }
    // A source that reaches this point has no encoder for the block format: ABGR8888 to DXT1, for
    // example, returns false.
    if (IsDXTOrATI(dstFormat))
        return false;
    return ConvertGeneral(pSrc, srcFormat, pDst, dstFormat, width, height, srcStride, dstStride);
}
