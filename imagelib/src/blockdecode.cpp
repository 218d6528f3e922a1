// Decoders of the 4 x 4 block formats DXT1, DXT5, ATI1N and ATI2N.
#include "imagelib_internal.h"

#include <cstring>

namespace {
// Expands a packed picture of 4 x 4 blocks into rows of plain pixels. DecodeBlockPicture checks
// the format pair and walks the blocks row by row; DecodeBlock turns each into 16 RGBA8888 pixels
// in a 64-byte scratch block, and WritePixel converts those that lie inside the picture. The
// 8-byte colour and alpha blocks have a decoder each, and DXT5 uses both. No state is kept between
// calls.
inline uint8_t Expand5(unsigned v)
{
    // The top bits are repeated at the bottom so the full range is reached: 0 gives 0, and 31
    // gives 248 | 7 = 255.
    return uint8_t((v << 3) | (v >> 2));
}

inline uint8_t Expand6(unsigned v)
{
    return uint8_t((v << 2) | (v >> 4));
}

void Expand565(unsigned v, uint8_t* pRGBA)
{
    pRGBA[0] = Expand5(v >> 11);
    pRGBA[1] = Expand6((v >> 5) & 0x3F);
    pRGBA[2] = Expand5(v & 0x1F);
    pRGBA[3] = 255;
}

// Must name the same formats as the cases of WritePixel; one accepted here but missing there would
// leave its pixels unwritten.
bool IsDecodableTarget(PixelFormat format)
{
    switch (format) {
        case PixelFormat::RGBA8888:
        case PixelFormat::BGRX8888:
        case PixelFormat::BGRA8888:
        case PixelFormat::BGRA4444:
        case PixelFormat::BGRA5551:
        case PixelFormat::BGRX5551:
        case PixelFormat::BGR565:
        case PixelFormat::BGR888:
        case PixelFormat::RGB888:
            return true;
        default:
            return false;
    }
}

// Writes one decoded RGBA8888 pixel into the destination format; formats without alpha drop it.
void WritePixel(const uint8_t* c, PixelFormat format, uint8_t* pDst)
{
    switch (format) {
        case PixelFormat::RGBA8888:
            memcpy(pDst, c, 4);
            break;
        case PixelFormat::BGRA8888:
        case PixelFormat::BGRX8888:
            pDst[0] = c[2];
            pDst[1] = c[1];
            pDst[2] = c[0];
            pDst[3] = c[3];
            break;
        case PixelFormat::RGB888:
            pDst[0] = c[0];
            pDst[1] = c[1];
            pDst[2] = c[2];
            break;
        case PixelFormat::BGR888:
            pDst[0] = c[2];
            pDst[1] = c[1];
            pDst[2] = c[0];
            break;
        case PixelFormat::BGR565: {
            // The low bits of each channel are cut off, and the 16-bit value is stored low byte
            // first.
            const unsigned v = ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3);
            pDst[0] = uint8_t(v);
            pDst[1] = uint8_t(v >> 8);
            break;
        }
        case PixelFormat::BGRA5551:
        case PixelFormat::BGRX5551: {
            // Alpha keeps only its top bit, so 128 and above count as opaque. Opaque red (255, 0,
            // 0, 255) gives 0x8000 | 0x7C00 = 0xFC00.
            const unsigned v =
                ((c[3] >> 7) << 15) | ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3);
            pDst[0] = uint8_t(v);
            pDst[1] = uint8_t(v >> 8);
            break;
        }
        case PixelFormat::BGRA4444: {
            const unsigned v =
                ((c[3] >> 4) << 12) | ((c[0] >> 4) << 8) | ((c[1] >> 4) << 4) | (c[2] >> 4);
            pDst[0] = uint8_t(v);
            pDst[1] = uint8_t(v >> 8);
            break;
        }
        default:
            break;
    }
}

// Decodes one block of the source format into 16 RGBA8888 pixels.
void DecodeBlock(const uint8_t* pBlock, PixelFormat format, uint8_t* pRGBA)
{
    uint8_t values[16];
    switch (format) {
        case PixelFormat::DXT1:
            DecodeColorBlock(pBlock, pRGBA);
            break;
        case PixelFormat::DXT5:
            DecodeColorBlock(pBlock + 8, pRGBA);
            // The alpha half comes first in the block but is applied second, because
            // DecodeColorBlock writes all four channels and would overwrite it.
            DecodeAlphaBlock(pBlock, values);
            for (int k = 0; k < 16; ++k)
                pRGBA[4 * k + 3] = values[k];
            break;
        case PixelFormat::ATI1N:
        case PixelFormat::ATI2N:
            // ATI1N fills only red and ATI2N only red and green; the channels left over stay 0,
            // alpha included.
            memset(pRGBA, 0, 64);
            DecodeAlphaBlock(pBlock, values);
            for (int k = 0; k < 16; ++k)
                pRGBA[4 * k] = values[k];
            if (format == PixelFormat::ATI2N) {
                DecodeAlphaBlock(pBlock + 8, values);
                for (int k = 0; k < 16; ++k)
                    pRGBA[4 * k + 1] = values[k];
            }
            break;
        default:
            memset(pRGBA, 0, 64);
            break;
    }
}

int BlockBytes(PixelFormat format)
{
    return (format == PixelFormat::DXT1 || format == PixelFormat::ATI1N) ? 8 : 16;
}
} // namespace

void DecodeColorBlock(const uint8_t* pBlock, uint8_t* pRGBA)
{
    const unsigned c0 = pBlock[0] | (pBlock[1] << 8);
    const unsigned c1 = pBlock[2] | (pBlock[3] << 8);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch) {
        const int a = palette[0][ch], b = palette[1][ch];
        // The order of the packed endpoints selects the mode. With channel values 255 and 0, the
        // four-colour mode adds 170 and 85, while the other adds the midpoint 127.
        if (c0 > c1) {
            palette[2][ch] = uint8_t((2 * a + b) / 3);
            palette[3][ch] = uint8_t((a + 2 * b) / 3);
        } else {
            palette[2][ch] = uint8_t((a + b) / 2);
        }
    }
    palette[2][3] = 255;
    if (c0 > c1) {
        palette[3][3] = 255;
    } else {
        // The three-colour mode's fourth entry is a transparent cyan.
        palette[3][0] = 0;
        palette[3][1] = 255;
        palette[3][2] = 255;
        palette[3][3] = 0;
    }
    for (int row = 0; row < 4; ++row) {
        // One byte holds a row, two bits per pixel with the leftmost pixel lowest: 0xE4 selects
        // entries 0, 1, 2, 3 from left to right.
        const unsigned nIndices = pBlock[4 + row];
        for (int col = 0; col < 4; ++col)
            memcpy(pRGBA + 4 * (row * 4 + col), palette[(nIndices >> (2 * col)) & 3], 4);
    }
}

void DecodeAlphaBlock(const uint8_t* pBlock, uint8_t* pValues)
{
    const int a0 = pBlock[0], a1 = pBlock[1];
    int levels[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // A larger first endpoint gives six steps between the two. Otherwise, equal endpoints
    // included, there are four steps plus fixed 0 and 255: endpoints 0 and 255 give 0, 255, 51,
    // 102, 153, 204, 0, 255.
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k)
            levels[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k <= 4; ++k)
            levels[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        levels[6] = 0;
        levels[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so the six bytes are first
    // joined into one 48-bit number, lowest byte first.
    uint64_t nBits = 0;
    for (int i = 0; i < 6; ++i)
        nBits |= uint64_t(pBlock[2 + i]) << (8 * i);
    for (int k = 0; k < 16; ++k)
        pValues[k] = uint8_t(levels[(nBits >> (3 * k)) & 7]);
}

// Source blocks are read back to back and destination rows are packed. False means the format pair
// is refused, with nothing written.
bool DecodeBlockPicture(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst,
                        PixelFormat dstFormat, int width, int height)
{
    if (!IsDecodableTarget(dstFormat))
        return false;
    // DecodeBlock has no case for DXT3 and would yield all-zero pixels.
    if (srcFormat == PixelFormat::DXT3)
        return false;
    if ((srcFormat == PixelFormat::ATI1N || srcFormat == PixelFormat::ATI2N) &&
        dstFormat != PixelFormat::BGRA8888)
        return false;
    // Tested after the formats, so an unsupported pair fails even for an empty picture.
    if (width <= 0 || height <= 0)
        return true;
    const int nDstBytes = GetPixelFormatDesc(dstFormat).m_nBytesPerPixel;
    const int nBlockBytes = BlockBytes(srcFormat);
    // Rounds up so that a partly used block counts: a width of 5 needs 2 columns.
    const int nBlockColumns = (width + 3) / 4;
    const int nBlockRows = (height + 3) / 4;
    const size_t nDstStride = size_t(width) * nDstBytes;
    uint8_t block[64];
    for (int by = 0; by < nBlockRows; ++by) {
        for (int bx = 0; bx < nBlockColumns; ++bx) {
            DecodeBlock(pSrc, srcFormat, block);
            pSrc += nBlockBytes;
            // Blocks at the right and bottom edges are decoded whole but clipped here, which keeps
            // writes inside the picture: at width 5 the second block supplies one column.
            const int nRows = height - by * 4 < 4 ? height - by * 4 : 4;
            const int nCols = width - bx * 4 < 4 ? width - bx * 4 : 4;
            for (int row = 0; row < nRows; ++row) {
                uint8_t* pOut =
                    pDst + size_t(by * 4 + row) * nDstStride + size_t(bx) * 4 * nDstBytes;
                for (int col = 0; col < nCols; ++col, pOut += nDstBytes)
                    WritePixel(block + 4 * (row * 4 + col), dstFormat, pOut);
            }
        }
    }
    return true;
}
