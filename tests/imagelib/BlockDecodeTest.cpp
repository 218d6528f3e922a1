// Decoding of the block formats through ConvertPixelFormat, from hand-made blocks.
#include "imagelib/pixelformat.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// A colour block: two 565 words and the 2-bit index of each of the 16 pixels (row-major).
Bytes ColorBlock(unsigned c0, unsigned c1, const int* pIndices)
{
    // The two colour words are stored low byte first; the index bits start out as zero because
    // they are ORed in below.
    Bytes b = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    // Each index byte holds one row, with the leftmost pixel in the lowest bits. Pixel 6, for
    // example, goes to byte 5, bits 4 and 5.
    for (int k = 0; k < 16; ++k)
        b[4 + k / 4] |= uint8_t(pIndices[k] << (2 * (k % 4)));
    return b;
}

// An alpha (channel) block: two endpoints and the 3-bit index of each pixel.
Bytes AlphaBlock(int a0, int a1, const int* pIndices)
{
    Bytes b = {uint8_t(a0), uint8_t(a1), 0, 0, 0, 0, 0, 0};
    // Three-bit indices cross byte borders (pixel 2 takes bits 6 to 8), so they are gathered in
    // one 48-bit number and then stored low byte first.
    uint64_t nBits = 0;
    for (int k = 0; k < 16; ++k)
        nBits |= uint64_t(pIndices[k]) << (3 * k);
    for (int i = 0; i < 6; ++i)
        b[2 + i] = uint8_t(nBits >> (8 * i));
    return b;
}

// Decodes with both strides 0. The buffer is returned even when the conversion fails, so tests of
// refusals pass pOk and ignore the bytes.
Bytes Decode(const Bytes& blocks, PixelFormat from, PixelFormat to, int w, int h,
             bool* pOk = nullptr)
{
    // The 0xCD filling makes pixels that the decoder skipped stand out.
    Bytes out(size_t(w) * h * GetPixelFormatDesc(to).m_nBytesPerPixel, 0xCD);
    const bool bOk = ConvertPixelFormat(blocks.data(), from, out.data(), to, w, h, 0, 0);
    if (pOk)
        *pOk = bOk;
    return out;
}

// For formats of four bytes per pixel; w is the width of the picture, not of a block.
const uint8_t* Pixel(const Bytes& rgba, int w, int x, int y)
{
    return &rgba[(size_t(y) * w + x) * 4];
}

Bytes Px(const uint8_t* p)
{
    return Bytes(p, p + 4);
}

// Rows 0 and 1 count up and rows 2 and 3 count down. Pixel x of row 0 thus shows palette entry x,
// and row 2 reveals a decoder that mixes up the rows.
const int kRamp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 0, 3, 2, 1, 0};
} // namespace

TEST(BlockDecode, DXT1FourColourPalette)
{
    // Red (0xF800) above blue (0x001F): the palette is red, blue and two thirds between.
    const Bytes rgba =
        Decode(ColorBlock(0xF800, 0x001F, kRamp), PixelFormat::DXT1, PixelFormat::RGBA8888, 4, 4);
    EXPECT_EQ(Px(Pixel(rgba, 4, 0, 0)), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(Px(Pixel(rgba, 4, 1, 0)), (Bytes{0, 0, 255, 255}));
    // Index 2 is two thirds of the first colour and one third of the second: 2 * 255 / 3 = 170 and
    // 255 / 3 = 85.
    EXPECT_EQ(Px(Pixel(rgba, 4, 2, 0)), (Bytes{170, 0, 85, 255}));
    EXPECT_EQ(Px(Pixel(rgba, 4, 3, 0)), (Bytes{85, 0, 170, 255}));
    EXPECT_EQ(Px(Pixel(rgba, 4, 0, 2)), (Bytes{85, 0, 170, 255}));
}

TEST(BlockDecode, DXT1ThreeColourPaletteHasTransparentCyan)
{
    const Bytes rgba =
        Decode(ColorBlock(0x001F, 0xF800, kRamp), PixelFormat::DXT1, PixelFormat::RGBA8888, 4, 4);
    // The first word is now the smaller one, which selects the three-colour palette. Index 2 is
    // the plain average, 255 / 2 cut to 127, and index 3 is transparent.
    EXPECT_EQ(Px(Pixel(rgba, 4, 2, 0)), (Bytes{127, 0, 127, 255}));
    EXPECT_EQ(Px(Pixel(rgba, 4, 3, 0)), (Bytes{0, 255, 255, 0}));
    // The same block into formats without a full alpha channel.
    const Bytes bgr =
        Decode(ColorBlock(0x001F, 0xF800, kRamp), PixelFormat::DXT1, PixelFormat::BGR888, 4, 4);
    // Pixel 3 starts at byte 9 with three bytes per pixel. Cyan is blue 255, green 255 and red 0
    // in this order.
    EXPECT_EQ(Bytes(bgr.begin() + 9, bgr.begin() + 12), (Bytes{255, 255, 0}));
    const Bytes w5551 =
        Decode(ColorBlock(0x001F, 0xF800, kRamp), PixelFormat::DXT1, PixelFormat::BGRA5551, 4, 4);
    EXPECT_EQ(w5551[6] | (w5551[7] << 8), 0x03FF); // cyan, bit 15 clear
    EXPECT_EQ(w5551[0] | (w5551[1] << 8), 0x801F); // blue, opaque
}

TEST(BlockDecode, DXT5AlphaLevelsInBothModes)
{
    const int ramp8[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 1, 1, 1, 1};
    Bytes block = AlphaBlock(255, 0, ramp8);
    const Bytes color = ColorBlock(0xFFFF, 0x0000, kRamp);
    // In a DXT5 block the eight alpha bytes come before the eight colour bytes.
    block.insert(block.end(), color.begin(), color.end());
    Bytes rgba = Decode(block, PixelFormat::DXT5, PixelFormat::RGBA8888, 4, 4);
    // The first endpoint is larger, so indices 2 to 7 are six levels between the two, cut down to
    // whole numbers: index 2 is 6 * 255 / 7 = 218 and index 7 is 255 / 7 = 36.
    const int expected8[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rgba[4 * k + 3], expected8[k]) << k;

    block = AlphaBlock(10, 200, ramp8);
    block.insert(block.end(), color.begin(), color.end());
    rgba = Decode(block, PixelFormat::DXT5, PixelFormat::RGBA8888, 4, 4);
    // The first endpoint is not larger, so just four levels lie between: index 2 is (4 * 10 + 200)
    // / 5 = 48. Indices 6 and 7 stand for 0 and 255.
    const int expected6[8] = {10, 200, 48, 86, 124, 162, 0, 255};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rgba[4 * k + 3], expected6[k]) << k;
    // Alpha replaces the top bits of the 4444 formats; RGB888 ignores it.
    const Bytes w4444 = Decode(block, PixelFormat::DXT5, PixelFormat::BGRA4444, 4, 4);
    // Pixel 1 takes bytes 2 and 3, and its alpha is the top four bits of the second: 200 >> 4 =
    // 12.
    EXPECT_EQ(w4444[3] >> 4, 200 >> 4); // pixel 1
}

TEST(BlockDecode, ATIBlocksDecodeOnlyToBGRA)
{
    const int ramp8[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 0, 1};
    const Bytes red = AlphaBlock(200, 100, ramp8);
    const Bytes green = AlphaBlock(0, 50, ramp8);
    Bytes bgra = Decode(red, PixelFormat::ATI1N, PixelFormat::BGRA8888, 4, 4);
    // The one channel goes to red, the third byte in BGRA. The other bytes become 0, alpha
    // included.
    EXPECT_EQ(Px(&bgra[0]), (Bytes{0, 0, 200, 0}));
    EXPECT_EQ(Px(&bgra[4]), (Bytes{0, 0, 100, 0}));
    Bytes both = red;
    // The red block comes first, then the green one.
    both.insert(both.end(), green.begin(), green.end());
    bgra = Decode(both, PixelFormat::ATI2N, PixelFormat::BGRA8888, 4, 4);
    EXPECT_EQ(Px(&bgra[4]), (Bytes{0, 50, 100, 0}));
    // Pixel 7 has index 7 in both blocks. Green runs from 0 up to 50 and so uses the mode where
    // index 7 is 255; red uses the eight-level mode and gives 800 / 7 = 114.
    EXPECT_EQ(Px(&bgra[4 * 7]), (Bytes{0, 255, (100 * 6 + 200) / 7, 0}));

    bool bOk = true;
    Decode(red, PixelFormat::ATI1N, PixelFormat::RGBA8888, 4, 4, &bOk);
    EXPECT_FALSE(bOk);
    Decode(both, PixelFormat::DXT3, PixelFormat::RGBA8888, 4, 4, &bOk);
    EXPECT_FALSE(bOk) << "DXT3 has no decoder";
    Decode(both, PixelFormat::DXT5, PixelFormat::I8, 4, 4, &bOk);
    EXPECT_FALSE(bOk);
    Bytes out(64);
    // 16 bytes is just the tight row size of four RGBA pixels, yet a stride other than 0 is
    // refused for block formats.
    EXPECT_FALSE(ConvertPixelFormat(red.data(), PixelFormat::DXT1, out.data(),
                                    PixelFormat::RGBA8888, 4, 4, 16, 0));
}

TEST(BlockDecode, SizesNotMultiplesOfFourStayInsideTheBuffer)
{
    // 5 x 6 pixels: 2 x 2 blocks; block (1, 1) is solid green.
    const int zero[16] = {};
    Bytes blocks;
    // In block order: red, blue, white, green. With the second word 0 the first is larger, and
    // index 0 gives the first colour in full.
    for (unsigned c : {0xF800u, 0x001Fu, 0xFFFFu, 0x07E0u}) {
        const Bytes b = ColorBlock(c, 0, zero);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    for (PixelFormat to : {PixelFormat::RGBA8888, PixelFormat::BGR888, PixelFormat::BGR565}) {
        const int nBpp = GetPixelFormatDesc(to).m_nBytesPerPixel;
        // 16 extra bytes act as a guard, since whole 4 x 4 blocks reach beyond a 5 x 6 picture.
        Bytes out(size_t(5) * 6 * nBpp + 16, 0xCD);
        ASSERT_TRUE(
            ConvertPixelFormat(blocks.data(), PixelFormat::DXT1, out.data(), to, 5, 6, 0, 0));
        for (size_t i = size_t(5) * 6 * nBpp; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD) << "written past the picture at " << i;
    }
    const Bytes rgba = Decode(blocks, PixelFormat::DXT1, PixelFormat::RGBA8888, 5, 6);
    // The last pixel of the picture lies in block (1, 1). The next two checks take the last pixel
    // of block (0, 0) and the first of block (0, 1).
    EXPECT_EQ(Px(Pixel(rgba, 5, 4, 5)), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(Px(Pixel(rgba, 5, 3, 3)), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(Px(Pixel(rgba, 5, 0, 4)), (Bytes{255, 255, 255, 255}));
}

TEST(BlockDecode, SameBlockFormatIsCopiedByWholeBlocks)
{
    const Bytes block = ColorBlock(0x1234, 0x5678, kRamp);
    // A 2 x 2 picture still takes one whole block of 8 bytes, so exactly half of this buffer may
    // change.
    Bytes out(16, 0xCD);
    ASSERT_TRUE(ConvertPixelFormat(block.data(), PixelFormat::DXT1, out.data(), PixelFormat::DXT1,
                                   2, 2, 0, 0));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), block);
    EXPECT_EQ(out[8], 0xCD);
    EXPECT_FALSE(ConvertPixelFormat(block.data(), PixelFormat::DXT1, out.data(), PixelFormat::DXT5,
                                    4, 4, 0, 0));
}
