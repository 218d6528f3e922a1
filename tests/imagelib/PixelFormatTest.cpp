#include "imagelib/pixelformat.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Convert(const Bytes& src, PixelFormat from, PixelFormat to, int width, int height,
              bool* pOk = nullptr)
{
    const int64_t nSize = PixelFormatMemorySize(width, height, 1, 1, to, nullptr);
    Bytes dst(size_t(nSize), 0xCD);
    const bool bOk = ConvertPixelFormat(src.data(), from, dst.data(), to, width, height, 0, 0);
    if (pOk)
        *pOk = bOk;
    return dst;
}

float AsFloat(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}
} // namespace

// What the rows of the format table mean: the bytes of a picture, the whole blocks of the
// compressed formats, and channels that keep their bits through a pack and an unpack.
TEST(PixelFormatDesc, RowsGiveSizesAndChannelsThatRoundTrip)
{
    for (int f = 0; f < kPixelFormatCount; ++f) {
        const PixelFormat format = PixelFormat(f);
        const PixelFormatDesc& d = GetPixelFormatDesc(format);
        ASSERT_NE(d.m_pszName, nullptr);
        for (int g = 0; g < f; ++g)
            EXPECT_STRNE(GetPixelFormatDesc(PixelFormat(g)).m_pszName, d.m_pszName);
        const int64_t nBlock = PixelFormatMemorySize(4, 4, 1, 1, format, nullptr);
        if (d.m_nFlags & kPixelFormatCompressed) {
            // 4 x 4 blocks of 8 or 16 bytes (0 for the one format without a block size); a
            // picture smaller than a block takes a whole one.
            EXPECT_EQ(d.m_nBytesPerPixel, 0) << d.m_pszName;
            EXPECT_TRUE(nBlock == 8 || nBlock == 16 || format == PixelFormat::DXT1_ONEBITALPHA)
                << d.m_pszName << " " << nBlock;
            EXPECT_EQ(PixelFormatMemorySize(1, 1, 1, 1, format, nullptr), nBlock) << d.m_pszName;
            EXPECT_EQ(PixelFormatMemorySize(8, 12, 1, 1, format, nullptr), 6 * nBlock)
                << d.m_pszName;
            continue;
        }
        const int nBits = d.m_nRedBits + d.m_nGreenBits + d.m_nBlueBits + d.m_nAlphaBits +
                          d.m_nDepthBits + d.m_nStencilBits;
        EXPECT_LE(nBits, 8 * d.m_nBytesPerPixel) << d.m_pszName;
        EXPECT_EQ(PixelFormatMemorySize(6, 5, 1, 1, format, nullptr), 30 * d.m_nBytesPerPixel)
            << d.m_pszName;

        // Every value of every channel the row has, through the format and back: 8-bit channels
        // come back exactly.
        const PixelRowFunc pfnPack = GetPackRowFunc(format);
        const PixelRowFunc pfnUnpack = GetUnpackRowFunc(format);
        if (!pfnPack || !pfnUnpack || (d.m_nFlags & kPixelFormatFloat))
            continue;
        // Formats without alpha bits get opaque pixels (the blue-screen ones key the rest).
        Bytes rgba(256 * 4);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 4; ++c)
                rgba[size_t(i) * 4 + size_t(c)] =
                    (c == 3 && d.m_nAlphaBits == 0) ? 255 : uint8_t(i + 64 * c);
        Bytes packed(256 * size_t(d.m_nBytesPerPixel)), back(rgba.size());
        pfnPack(rgba.data(), packed.data(), 256);
        pfnUnpack(packed.data(), back.data(), 256);
        const int channelBits[4] = {d.m_nRedBits, d.m_nGreenBits, d.m_nBlueBits, d.m_nAlphaBits};
        for (int c = 0; c < 4; ++c) {
            if (channelBits[c] == 0 || channelBits[c] > 8)
                continue;
            // Narrow channels are cut to their bits: a value comes back less than one step off.
            const int nTolerance = channelBits[c] == 8 ? 0 : 256 >> channelBits[c];
            for (size_t i = size_t(c); i < rgba.size(); i += 4)
                ASSERT_LT(std::abs(int(back[i]) - int(rgba[i])), nTolerance + 1)
                    << d.m_pszName << " channel " << c << " value " << int(rgba[i]);
        }
    }
    EXPECT_EQ(int(PixelFormat::LE_BGRA8888), kPixelFormatCount - 1);
}

TEST(PixelFormatMemorySize, CountsLevelsAndWholeBlocks)
{
    struct Case
    {
        int w, h, d, levels;
        PixelFormat format;
        int64_t nBytes;
        int nRows;
    };
    const Case cases[] = {
        {8, 8, 1, 0, PixelFormat::RGBA8888, 340, 0},
        {8, 8, 1, 0, PixelFormat::DXT1, 56, 0},
        {8, 8, 1, 2, PixelFormat::RGBA8888, 320, 0},
        {2, 2, 1, 1, PixelFormat::DXT1, 8, 1},
        {5, 6, 1, 1, PixelFormat::DXT1, 2 * 2 * 8, 2}, // partial blocks count whole
        {5, 6, 1, 1, PixelFormat::DXT5, 2 * 2 * 16, 2},
        {13, 4, 1, 1, PixelFormat::ATI2N, 4 * 16, 1},
        {4, 4, 2, 1, PixelFormat::DXT1, 8 * 4, 1}, // depth 2 counts as 4
        {7, 3, 0, 1, PixelFormat::RGB888, 63, 3},  // depth below 1 counts as 1
        {4, 4, 1, 1, PixelFormat::DXT1_ONEBITALPHA, 0, 1},
        {65536, 65536, 1, 1, PixelFormat::RGBA16161616, int64_t(65536) * 65536 * 8, 65536},
    };
    for (const Case& c : cases) {
        int nRows = -1;
        EXPECT_EQ(PixelFormatMemorySize(c.w, c.h, c.d, c.levels, c.format, &nRows), c.nBytes)
            << GetPixelFormatDesc(c.format).m_pszName << ' ' << c.w << 'x' << c.h;
        EXPECT_EQ(nRows, c.nRows) << c.w << 'x' << c.h;
    }
    EXPECT_EQ(PixelFormatImageSize(8, 8, 1, PixelFormat::RGBA8888, true, nullptr), 340);
    EXPECT_EQ(PixelFormatImageSize(8, 8, 1, PixelFormat::RGBA8888, false, nullptr), 256);
}

TEST(HalfFloat, EveryFiniteHalfRoundTrips)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if (((h >> 10) & 0x1F) == 31)
            continue;
        const uint16_t nBack = FloatToHalf(HalfToFloat(uint16_t(h)));
        ASSERT_EQ(nBack, h) << std::hex << h;
    }
}

TEST(HalfFloat, SpecialValues)
{
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalf(70000.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalf(-1e-10f), 0x8000);
    EXPECT_EQ(FloatToHalf(NAN), 0x0000);
    EXPECT_EQ(FloatToHalf(1.00097f), 0x3C00); // truncated, not rounded up to 0x3C01
    EXPECT_EQ(HalfToFloat(0x7C00), 65504.0f);
    EXPECT_EQ(HalfToFloat(0xFC00), -65504.0f);
    EXPECT_EQ(HalfToFloat(0x7E00), 0.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
}

TEST(ConvertPixelFormat, SpecExamplesOfTheRowPath)
{
    const Bytes rgba = {10, 20, 30, 40};
    EXPECT_EQ(Convert(rgba, PixelFormat::RGBA8888, PixelFormat::BGRA8888, 1, 1),
              (Bytes{30, 20, 10, 40}));
    EXPECT_EQ(Convert(rgba, PixelFormat::RGBA8888, PixelFormat::RGB888, 1, 1), (Bytes{10, 20, 30}));

    struct Grey
    {
        uint8_t v, i;
    };
    // Single-precision sums that fall just below an integer truncate down.
    for (const Grey g : {Grey{255, 255}, Grey{128, 128}, Grey{37, 36}, Grey{253, 252}}) {
        const Bytes px = {g.v, g.v, g.v, 255};
        EXPECT_EQ(Convert(px, PixelFormat::RGBA8888, PixelFormat::I8, 1, 1)[0], g.i) << int(g.v);
    }

    EXPECT_EQ(Convert({0xFF, 0xFF}, PixelFormat::BGRA4444, PixelFormat::RGBA8888, 1, 1),
              (Bytes{240, 240, 240, 240}));
    EXPECT_EQ(Convert({0, 0, 255}, PixelFormat::RGB888_BLUESCREEN, PixelFormat::RGBA8888, 1, 1),
              (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Convert({9, 8, 7, 0}, PixelFormat::RGBA8888, PixelFormat::RGB888_BLUESCREEN, 1, 1),
              (Bytes{0, 0, 255}));
    EXPECT_EQ(Convert({255, 0, 0}, PixelFormat::BGR888_BLUESCREEN, PixelFormat::RGBA8888, 1, 1),
              (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Convert({1, 2, 3}, PixelFormat::BGR888_BLUESCREEN, PixelFormat::RGBA8888, 1, 1),
              (Bytes{3, 2, 1, 255}));
    EXPECT_EQ(Convert({9, 8, 7, 0}, PixelFormat::RGBA8888, PixelFormat::BGR888_BLUESCREEN, 1, 1),
              (Bytes{255, 0, 0}));
    EXPECT_EQ(Convert({9, 8, 7, 1}, PixelFormat::RGBA8888, PixelFormat::BGR888_BLUESCREEN, 1, 1),
              (Bytes{7, 8, 9}));
    // RGBA16161616: 4096 and above saturate, 4095 >> 4 is 255 too, alpha takes the high byte.
    const Bytes wide = {0x00, 0x10, 0xFF, 0x0F, 0x10, 0x00, 0x00, 0x80};
    EXPECT_EQ(Convert(wide, PixelFormat::RGBA16161616, PixelFormat::RGBA8888, 1, 1),
              (Bytes{255, 255, 1, 128}));

    bool bOk = true;
    Convert(rgba, PixelFormat::RGBA8888, PixelFormat::RGB565, 1, 1, &bOk);
    EXPECT_FALSE(bOk) << "RGB565 has no pack function";
    Convert(rgba, PixelFormat::RGBA8888, PixelFormat::BGR565, 1, 1, &bOk);
    EXPECT_TRUE(bOk);
}

// The 16-bit packed formats unpacked to RGBA8888, worked by hand: a field is widened by
// repeating its top bits below it (5 bits: 10110 -> 10110101, 6 bits: 101101 -> 10110110), the
// value little-endian with red in the high bits.
TEST(ConvertPixelFormat, PackedFieldsWidenByRepeatingTheirTopBits)
{
    struct Case
    {
        PixelFormat format;
        uint16_t nValue;
        Bytes rgba;
    };
    const Case cases[] = {
        // red 10110, green 101101, blue 00011
        {PixelFormat::BGR565, 0xB5A3, {0xB5, 0xB6, 0x18, 255}},
        {PixelFormat::BGR565, 0xFFFF, {255, 255, 255, 255}},
        {PixelFormat::BGR565, 0x0821, {0x08, 0x04, 0x08, 255}}, // each field 1
        // bit 15 alpha, red 10110, green 01101, blue 00011
        {PixelFormat::BGRA5551, 0xD9A3, {0xB5, 0x6B, 0x18, 255}},
        {PixelFormat::BGRA5551, 0x59A3, {0xB5, 0x6B, 0x18, 0}},
        {PixelFormat::BGRX5551, 0x59A3, {0xB5, 0x6B, 0x18, 255}},
        {PixelFormat::BGRX5551, 0x0421, {0x08, 0x08, 0x08, 255}},
    };
    for (const Case& c : cases) {
        const Bytes packed = {uint8_t(c.nValue), uint8_t(c.nValue >> 8)};
        EXPECT_EQ(Convert(packed, c.format, PixelFormat::RGBA8888, 1, 1), c.rgba)
            << GetPixelFormatDesc(c.format).m_pszName << " 0x" << std::hex << c.nValue;
    }
}

// Every format with both converters: unpack(pack(unpack(x))) == unpack(x) over varied pixels,
// i.e. packing what a format can hold loses nothing; most formats give back the very bytes.
TEST(ConvertPixelFormat, PackOfUnpackRoundTripsForEveryFormat)
{
    for (int f = 0; f < kPixelFormatCount; ++f) {
        const PixelFormat format = PixelFormat(f);
        const PixelRowFunc pfnUnpack = GetUnpackRowFunc(format);
        const PixelRowFunc pfnPack = GetPackRowFunc(format);
        if (!pfnUnpack || !pfnPack)
            continue;
        const int nBpp = GetPixelFormatDesc(format).m_nBytesPerPixel;
        const int nPixels = 4096;
        Bytes raw(size_t(nPixels) * nBpp);
        uint32_t s = 7;
        for (uint8_t& b : raw)
            b = uint8_t((s = s * 1103515245u + 12345u) >> 23);
        for (int i = 0; i < 256 && nBpp >= 1; ++i)
            raw[size_t(i) * nBpp] = uint8_t(i);
        Bytes rgba(size_t(nPixels) * 4), repacked(raw.size()), rgba2(rgba.size());
        pfnUnpack(raw.data(), rgba.data(), nPixels);
        repacked = raw; // formats that leave bytes as they were keep them
        pfnPack(rgba.data(), repacked.data(), nPixels);
        pfnUnpack(repacked.data(), rgba2.data(), nPixels);
        // Luminance is a truncated single-precision sum, so a grey level may come back one lower.
        const int nTolerance = (format == PixelFormat::I8 || format == PixelFormat::IA88) ? 1 : 0;
        for (size_t i = 0; i < rgba.size(); ++i)
            ASSERT_LE(std::abs(int(rgba[i]) - int(rgba2[i])), nTolerance)
                << GetPixelFormatDesc(format).m_pszName << " byte " << i;
        if (format == PixelFormat::RGBA8888 || format == PixelFormat::BGRA8888 ||
            format == PixelFormat::ABGR8888 || format == PixelFormat::ARGB8888 ||
            format == PixelFormat::RGB888 || format == PixelFormat::BGR888 ||
            format == PixelFormat::UV88 || format == PixelFormat::BGR565 ||
            format == PixelFormat::BGRA4444 || format == PixelFormat::BGRA5551) {
            EXPECT_EQ(raw, repacked) << GetPixelFormatDesc(format).m_pszName;
        }
    }
}

TEST(ConvertPixelFormat, HonoursStridesAndEmptyPictures)
{
    // 2 x 2 RGBA with a 12-byte source stride into BGRA with a 10-byte destination stride.
    const Bytes src = {1, 2,  3,  4,  5,  6,  7,  8,  0xEE, 0xEE, 0xEE, 0xEE,
                       9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
    Bytes dst(20, 0);
    ASSERT_TRUE(ConvertPixelFormat(src.data(), PixelFormat::RGBA8888, dst.data(),
                                   PixelFormat::BGRA8888, 2, 2, 12, 10));
    EXPECT_EQ(dst, (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 0, 0, 11, 10, 9, 12, 15, 14, 13, 16, 0, 0}));
    EXPECT_TRUE(ConvertPixelFormat(src.data(), PixelFormat::RGBA8888, dst.data(), PixelFormat::I8,
                                   4, 0, 0, 0));
    // BGRA to BGRX is a copy that keeps the fourth byte.
    Bytes bgrx(8, 0);
    ASSERT_TRUE(ConvertPixelFormat(src.data(), PixelFormat::BGRA8888, bgrx.data(),
                                   PixelFormat::BGRX8888, 2, 1, 0, 0));
    EXPECT_EQ(bgrx, Bytes(src.begin(), src.begin() + 8));
}

TEST(ConvertPixelFormat, DirectFloatPairs)
{
    auto put16 = [](Bytes& b, unsigned v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    Bytes wide;
    for (unsigned v : {4096u, 2048u, 65535u, 1234u})
        put16(wide, v);
    Bytes f = Convert(wide, PixelFormat::RGBA16161616, PixelFormat::RGB323232F, 1, 1);
    EXPECT_EQ(AsFloat(&f[0]), 1.0f);
    EXPECT_EQ(AsFloat(&f[4]), 0.5f);
    EXPECT_EQ(AsFloat(&f[8]), 65535.0f / 4096.0f);

    // Half 16.0 (0x4C00) x 4096 saturates at 65535; a negative half gives 0.
    Bytes halves;
    for (unsigned v : {0x3C00u, 0x4C00u, 0xBC00u, 0x3800u})
        put16(halves, v);
    Bytes w = Convert(halves, PixelFormat::RGBA16161616F, PixelFormat::RGBA16161616, 1, 1);
    EXPECT_EQ(w, (Bytes{0x00, 0x10, 0xFF, 0xFF, 0, 0, 0x00, 0x08}));
    Bytes f4 = Convert(halves, PixelFormat::RGBA16161616F, PixelFormat::RGBA32323232F, 1, 1);
    EXPECT_EQ(AsFloat(&f4[12]), 0.5f);

    // RGB323232F to RGBA8888 packs a scale into alpha: (4, 2, 1) gives k = 128.
    Bytes rgbf(12);
    const float in[3] = {4.0f, 2.0f, 1.0f};
    memcpy(rgbf.data(), in, 12);
    Bytes rgba = Convert(rgbf, PixelFormat::RGB323232F, PixelFormat::RGBA8888, 1, 1);
    EXPECT_EQ(rgba[0], 254); // 0.996 x 255 truncated
    EXPECT_EQ(rgba[1], 127);
    EXPECT_EQ(rgba[2], 63);
    EXPECT_NEAR(rgba[3], 128, 1);
    // All channels negative packs to black without dividing by a zero scale.
    const float negative[3] = {-1.0f, -2.0f, -0.5f};
    memcpy(rgbf.data(), negative, 12);
    EXPECT_EQ(Convert(rgbf, PixelFormat::RGB323232F, PixelFormat::BGRA8888, 1, 1),
              (Bytes{0, 0, 0, 0}));
}
