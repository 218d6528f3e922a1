// The DXT encoder, checked through decode(encode(x)): exact cases, block layout details and
// quality as properties against a plain min/max-endpoint encoder.
#include "imagelib/dxtencoder.h"

#include "ImageFixtures.h"
#include "imagelib/pixelformat.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {
using imagetest::Bytes;

// Encodes into a buffer of the size that PixelFormatMemorySize gives plus 16 guard bytes, checks
// the guard and cuts it off, so callers can rely on the size of the result.
Bytes Encode(const Bytes& rgba, PixelFormat to, int w, int h,
             PixelFormat from = PixelFormat::RGBA8888)
{
    Bytes blocks(size_t(PixelFormatMemorySize(w, h, 1, 1, to, nullptr)) + 16, 0xCD);
    EXPECT_TRUE(ConvertPixelFormat(rgba.data(), from, blocks.data(), to, w, h, 0, 0));
    for (size_t i = blocks.size() - 16; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], 0xCD) << "encoder wrote past the blocks";
    blocks.resize(blocks.size() - 16);
    return blocks;
}

// The way back for the round trips. It works for formats that have a decoder, so the DXT3 test
// reads its blocks directly.
Bytes DecodeRGBA(const Bytes& blocks, PixelFormat from, int w, int h)
{
    Bytes rgba(size_t(w) * h * 4);
    EXPECT_TRUE(
        ConvertPixelFormat(blocks.data(), from, rgba.data(), PixelFormat::RGBA8888, w, h, 0, 0));
    return rgba;
}

// Squared colour error weighted as the encoder weighs the channels.
double WeightedError(const Bytes& a, const Bytes& b)
{
    double flTotal = 0.0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            // The weight is applied before squaring, so it enters the sum as its square. Alpha is
            // left out.
            const double d = (double(a[i + c]) - b[i + c]) * kDXTChannelWeights[c];
            flTotal += d * d;
        }
    return flTotal;
}

double ColorRMSE(const Bytes& a, const Bytes& b)
{
    double flTotal = 0.0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            flTotal += (double(a[i + c]) - b[i + c]) * (double(a[i + c]) - b[i + c]);
    // Divides by the number of colour samples, three per pixel, and not by the number of pixels.
    return std::sqrt(flTotal / (a.size() / 4 * 3));
}

// Adding 127 before the division rounds to the nearest step. For red, 20 gives (620 + 127) / 255 =
// 2 and 21 gives (651 + 127) / 255 = 3.
unsigned To565(const uint8_t* c)
{
    return unsigned(((c[0] * 31 + 127) / 255) << 11 | ((c[1] * 63 + 127) / 255) << 5 |
                    ((c[2] * 31 + 127) / 255));
}

// Reference: per block the per-channel minimum and maximum as endpoints, nearest rounding to
// 565, four-colour palette, each pixel its nearest entry under the decoder's palette.
Bytes MinMaxEncodeDXT1(const Bytes& rgba, int w, int h)
{
    Bytes blocks;
    for (int by = 0; by < h; by += 4)
        for (int bx = 0; bx < w; bx += 4) {
            // The start values are the wrong way round on purpose, so the first pixel replaces
            // both.
            uint8_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int y = by; y < std::min(by + 4, h); ++y)
                for (int x = bx; x < std::min(bx + 4, w); ++x)
                    for (int c = 0; c < 3; ++c) {
                        lo[c] = std::min(lo[c], rgba[(size_t(y) * w + x) * 4 + c]);
                        hi[c] = std::max(hi[c], rgba[(size_t(y) * w + x) * 4 + c]);
                    }
            unsigned c0 = To565(hi), c1 = To565(lo);
            // The larger word has to come first, or the decoder would choose the three-colour
            // palette. Swapping the words does not change the set of colours.
            if (c0 < c1)
                std::swap(c0, c1);
            Bytes block = {
                uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
            Bytes palette(64);
            ConvertPixelFormat(block.data(), PixelFormat::DXT1, palette.data(),
                               PixelFormat::RGBA8888, 4, 4, 0, 0);
            // The palette is read from the decoder itself instead of being computed here: pixel 0
            // is given index k and the first decoded pixel is entry k. The reference thus uses the
            // same rounding as the final decode.
            uint8_t entries[4][4];
            for (int k = 0; k < 4; ++k) {
                block[4] = uint8_t(k); // pixel 0 takes index k
                ConvertPixelFormat(block.data(), PixelFormat::DXT1, palette.data(),
                                   PixelFormat::RGBA8888, 4, 4, 0, 0);
                std::copy(palette.begin(), palette.begin() + 4, entries[k]);
            }
            // Clears the probe index, because the real indices are ORed into these bytes.
            block[4] = 0;
            for (int y = by; y < std::min(by + 4, h); ++y)
                for (int x = bx; x < std::min(bx + 4, w); ++x) {
                    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                    int nBest = 0;
                    double flBest = 1e300;
                    // Equal endpoints mean the three-colour palette, where index 3 is transparent
                    // cyan, so such a block keeps to index 0.
                    for (int k = 0; k < (c0 == c1 ? 1 : 4); ++k) {
                        double e = 0;
                        for (int c = 0; c < 3; ++c) {
                            const double d = (double(entries[k][c]) - p[c]) * kDXTChannelWeights[c];
                            e += d * d;
                        }
                        // A strict comparison keeps the lowest index when two entries are equally
                        // near.
                        if (e < flBest) {
                            flBest = e;
                            nBest = k;
                        }
                    }
                    // Counts within the block and not within the picture. Places outside the
                    // picture are skipped and keep index 0.
                    const int nPos = (y - by) * 4 + (x - bx);
                    block[4 + nPos / 4] |= uint8_t(nBest << (2 * (nPos % 4)));
                }
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
    return blocks;
}

// Squared weighted error of the block at (bx, by), pixels inside the picture only.
double BlockWeightedError(const Bytes& a, const Bytes& b, int w, int h, int bx, int by)
{
    double flTotal = 0.0;
    for (int y = by; y < std::min(by + 4, h); ++y)
        for (int x = bx; x < std::min(bx + 4, w); ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * w + x) * 4 + size_t(c);
                const double d = (double(a[i]) - b[i]) * kDXTChannelWeights[c];
                flTotal += d * d;
            }
    return flTotal;
}

// A picture with the error limits that its round trip must stay under.
struct TestPicture
{
    const char* pszName;
    Bytes rgba;
    double flMaxRMSE;         // stated bound of decode(encode(x)) against x
    double flMaxWeightedRMSE; // the same in the channel-weighted metric of the fit
};

// Builds the pictures from formulas and a fixed seed, so that each run tests the same pixels. Both
// sides must be at least 2, because w - 1 and h - 1 are divisors.
std::vector<TestPicture> TestPictures(int w, int h)
{
    std::vector<TestPicture> pictures;
    Bytes gradient(size_t(w) * h * 4), noise = imagetest::MakePicture(w, h, 3, true);
    Bytes photo(size_t(w) * h * 4);
    // One generator state runs through the photo and then the edges loop, so changing the first
    // changes the grain of the second.
    uint32_t s = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* g = &gradient[(size_t(y) * w + x) * 4];
            g[0] = uint8_t(x * 255 / (w - 1));
            g[1] = uint8_t(y * 255 / (h - 1));
            g[2] = uint8_t((x + y) * 255 / (w + h - 2));
            g[3] = 255;
            // Smooth shapes with some grain, like a photograph.
            uint8_t* p = &photo[(size_t(y) * w + x) * 4];
            s = s * 1103515245u + 12345u;
            // Grain from -4 to 4. It is the same for the three channels of a pixel, so it shifts
            // brightness more than hue.
            const int nGrain = int((s >> 16) % 9) - 4;
            const double r = std::hypot(x - w / 2.0, y - h / 3.0);
            p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(r / 7.0)) + nGrain, 0, 255));
            p[1] = uint8_t(std::clamp(int(90 + 60 * std::cos(x / 11.0)) + nGrain, 0, 255));
            p[2] = uint8_t(std::clamp(int(60 + 50 * std::sin(y / 5.0 + x / 9.0)) + nGrain, 0, 255));
            p[3] = 255;
        }
    // Hard edges where red flips and blue drops to 40, so that many blocks hold two clusters
    // that run against each other.
    Bytes edges(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const int nGrain = int((s >> 16) % 7) - 3;
            uint8_t* p = &edges[(size_t(y) * w + x) * 4];
            // Cells 5 wide and 3 high do not line up with the 4 x 4 blocks, so the edges run
            // through the inside of blocks.
            const bool bEdge = ((x / 5) + (y / 3)) % 4 == 0;
            // Blue is 120 or 220 in stripes 7 pixels wide, while red rises from left to right.
            const int r = x * 255 / (w - 1), b = 120 + 100 * ((x / 7) % 2);
            p[0] = uint8_t(std::clamp((bEdge ? 255 - r : r) + nGrain, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / (h - 1) / 3 + nGrain, 0, 255));
            // Edge cells get 40 without grain, so their blue is constant while red and green still
            // vary.
            p[2] = uint8_t(bEdge ? 40 : std::clamp(b + nGrain, 0, 255));
            p[3] = 255;
        }
    pictures.push_back({"gradient", gradient, 6.0, 3.0});
    pictures.push_back({"photo", photo, 7.0, 3.0});
    pictures.push_back({"noise", noise, 40.0, 7.0});
    pictures.push_back({"edges", edges, 12.0, 4.0});
    return pictures;
}
} // namespace

TEST(DXTEncoder, UniformBlocksDecodeExactlyWhenThe565ValueIsExact)
{
    for (const uint8_t c : {uint8_t(0), uint8_t(132), uint8_t(255)}) {
        // 5-bit 16 expands to 128 + 4 = 132 and 6-bit 32 to 128 + 2 = 130. No single grey near the
        // middle serves both widths, hence the separate green.
        const uint8_t g = uint8_t(c == 132 ? 130 : c); // 130 is a 6-bit value, 132 a 5-bit one
        Bytes rgba(64);
        for (int i = 0; i < 16; ++i) {
            rgba[4 * i] = c;
            rgba[4 * i + 1] = g;
            rgba[4 * i + 2] = c;
            rgba[4 * i + 3] = 255;
        }
        for (PixelFormat f : {PixelFormat::DXT1, PixelFormat::DXT5})
            EXPECT_EQ(DecodeRGBA(Encode(rgba, f, 4, 4), f, 4, 4), rgba) << int(c);
    }
}

TEST(DXTEncoder, UniformBlockOfAnyColourStaysClose)
{
    // The limit of 3 is tighter than rounding to one endpoint allows: red 20 lies between the
    // 5-bit values 16 and 24, off by 4 from both. An entry between them, (2 * 16 + 24) / 3 = 18,
    // is close enough, so the encoder has to use the interpolated entries too.
    for (int v = 0; v < 256; v += 5) {
        Bytes rgba(64);
        for (int i = 0; i < 16; ++i) {
            rgba[4 * i] = uint8_t(v);
            rgba[4 * i + 1] = uint8_t(255 - v);
            rgba[4 * i + 2] = uint8_t(v / 2);
            rgba[4 * i + 3] = 255;
        }
        const Bytes back =
            DecodeRGBA(Encode(rgba, PixelFormat::DXT1, 4, 4), PixelFormat::DXT1, 4, 4);
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(int(back[4 * i + c]) - rgba[4 * i + c]), 3)
                    << "value " << v << " channel " << c;
    }
}

TEST(DXTEncoder, TwoExactColoursAreKept)
{
    Bytes rgba(64);
    // Pure red and pure blue are exact in 565, so two endpoints can hold them and no pixel needs a
    // mixed entry.
    const uint8_t a[3] = {255, 0, 0}, b[3] = {0, 0, 255};
    for (int i = 0; i < 16; ++i) {
        const uint8_t* c = (i % 3) ? a : b;
        rgba[4 * i] = c[0];
        rgba[4 * i + 1] = c[1];
        rgba[4 * i + 2] = c[2];
        rgba[4 * i + 3] = 255;
    }
    for (PixelFormat f : {PixelFormat::DXT1, PixelFormat::DXT5})
        EXPECT_EQ(DecodeRGBA(Encode(rgba, f, 4, 4), f, 4, 4), rgba);
}

TEST(DXTEncoder, InterpolatedAlphaKeepsExtremesAndIsClose)
{
    Bytes rgba = imagetest::MakePicture(8, 8, 5);
    // Indices such as 35 divide by both 5 and 7 and count as 0, since that test comes first. The
    // other values run from 42 to 164.
    for (size_t i = 0; i < 64; ++i)
        rgba[4 * i + 3] = uint8_t(i % 5 == 0 ? 0 : (i % 7 == 0 ? 255 : 40 + i * 2));
    const Bytes back = DecodeRGBA(Encode(rgba, PixelFormat::DXT5, 8, 8), PixelFormat::DXT5, 8, 8);
    for (size_t i = 0; i < 64; ++i) {
        // 0 and 255 must come back exactly. The mode with four levels between the endpoints has
        // them as fixed entries, which leaves the endpoints free for the values between.
        if (rgba[4 * i + 3] == 0 || rgba[4 * i + 3] == 255)
            EXPECT_EQ(back[4 * i + 3], rgba[4 * i + 3]) << i;
        else
            EXPECT_LE(std::abs(int(back[4 * i + 3]) - rgba[4 * i + 3]), 8) << i;
    }
    // A few neighbouring values that the eight-level palette holds exactly decode exactly: the
    // fit must pick levels as the decoder truncates them.
    const uint8_t runs[][3] = {{0, 1, 2}, {10, 11, 11}, {100, 101, 102}, {253, 254, 255}};
    // With endpoints 102 and 100, for example, the level (6 * 102 + 100) / 7 = 101.7 is cut to
    // 101, so the middle value is there. A fit that assumed rounding would take that level for
    // 102.
    for (const auto& run : runs) {
        Bytes block = imagetest::MakePicture(4, 4, 3);
        for (int i = 0; i < 16; ++i)
            block[4 * i + 3] = run[i % 3];
        const Bytes out =
            DecodeRGBA(Encode(block, PixelFormat::DXT5, 4, 4), PixelFormat::DXT5, 4, 4);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[4 * i + 3], block[4 * i + 3]) << int(run[0]) << ' ' << i;
    }
    // All 255, and one value plus exact zeros.
    for (uint8_t v : {uint8_t(255), uint8_t(128)}) {
        Bytes solid = imagetest::MakePicture(4, 4, 2);
        // For 128 the odd pixels become 0, which leaves one other value in the block. For 255 the
        // alpha is uniform.
        for (int i = 0; i < 16; ++i)
            solid[4 * i + 3] = (v == 128 && i % 2) ? 0 : v;
        const Bytes out =
            DecodeRGBA(Encode(solid, PixelFormat::DXT5, 4, 4), PixelFormat::DXT5, 4, 4);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[4 * i + 3], solid[4 * i + 3]) << int(v) << ' ' << i;
    }
}

TEST(DXTEncoder, ExplicitAlphaIsFourBitsPerPixel)
{
    Bytes rgba = imagetest::MakePicture(4, 4, 9);
    // i * 17 repeats the four bits of i in both halves of the byte, so cutting to four bits loses
    // nothing and gives i back.
    for (int i = 0; i < 16; ++i)
        rgba[4 * i + 3] = uint8_t(i * 17);
    const Bytes blocks = Encode(rgba, PixelFormat::DXT3, 4, 4);
    // The first eight bytes hold the alpha, two pixels per byte with the even pixel in the low
    // half. Nothing is decoded here, as the decoder does not accept DXT3.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((blocks[i / 2] >> (4 * (i % 2))) & 0xF, i) << i;
}

TEST(DXTEncoder, SmallPictureIsOneBlockWithIndexThreeOutside)
{
    const Bytes rgba = {10, 20, 30, 255, 20, 30, 40, 255, 30, 40, 50, 255, 40, 50, 60, 255};
    const Bytes blocks = Encode(rgba, PixelFormat::DXT5, 2, 2);
    ASSERT_EQ(blocks.size(), 16u);
    // Looks at the twelve places of the block that lie outside the 2 x 2 picture. Their indices
    // are part of the expected output although no pixel shows them.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (r < 2 && c < 2)
                continue;
            // Bytes 0 to 7 are the alpha block and 8 to 11 the two colour words, so the colour
            // indices of row r are in byte 12 + r.
            EXPECT_EQ((blocks[8 + 4 + r] >> (2 * c)) & 3, 3) << r << ',' << c;
            // Puts the six index bytes of the alpha block back into one number, since a three-bit
            // index may lie across two bytes.
            uint64_t nBits = 0;
            for (int i = 0; i < 6; ++i)
                nBits |= uint64_t(blocks[2 + i]) << (8 * i);
            EXPECT_EQ((nBits >> (3 * (r * 4 + c))) & 7, 0u) << r << ',' << c;
        }
    const Bytes back = DecodeRGBA(blocks, PixelFormat::DXT5, 2, 2);
    EXPECT_LT(ColorRMSE(back, rgba), 12.0);
}

TEST(DXTEncoder, OneBitAlphaMarksTransparentPixels)
{
    Bytes rgba = imagetest::MakePicture(8, 4, 6, true);
    // Marks every third pixel, so both blocks hold a mix of clear and opaque pixels.
    for (int i = 0; i < 32; i += 3)
        rgba[4 * i + 3] = 0;
    Bytes blocks(size_t(PixelFormatMemorySize(8, 4, 1, 1, PixelFormat::DXT1, nullptr)));
    // Calls the encoder directly to ask for the one-bit alpha format. The result is decoded as
    // plain DXT1, because the order of the two colour words already tells the decoder which
    // palette applies.
    ASSERT_TRUE(EncodeToDXT(rgba.data(), PixelFormat::RGBA8888, blocks.data(),
                            PixelFormat::DXT1_ONEBITALPHA, 8, 4, 0, 0));
    const Bytes back = DecodeRGBA(blocks, PixelFormat::DXT1, 8, 4);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(back[4 * i + 3], rgba[4 * i + 3] ? 255 : 0) << i;
}

TEST(DXTEncoder, RefusesStridesAndOtherSources)
{
    const Bytes rgba = imagetest::MakePicture(4, 4);
    Bytes blocks(16);
    // A stride of 16 is refused although it equals the tight row size of this picture.
    EXPECT_FALSE(EncodeToDXT(rgba.data(), PixelFormat::RGBA8888, blocks.data(), PixelFormat::DXT1,
                             4, 4, 16, 0));
    // ABGR8888 is no accepted source. The general conversion must report the same failure below,
    // and not fall back on some other route.
    EXPECT_FALSE(EncodeToDXT(rgba.data(), PixelFormat::ABGR8888, blocks.data(), PixelFormat::DXT1,
                             4, 4, 0, 0));
    EXPECT_FALSE(ConvertPixelFormat(rgba.data(), PixelFormat::ABGR8888, blocks.data(),
                                    PixelFormat::DXT1, 4, 4, 0, 0));
}

TEST(DXTEncoder, SourceLayoutsGiveTheSameBlocks)
{
    const Bytes rgba = imagetest::MakePicture(8, 8, 8, true);
    Bytes bgra(rgba.size()), rgb(rgba.size() / 4 * 3);
    ConvertPixelFormat(rgba.data(), PixelFormat::RGBA8888, bgra.data(), PixelFormat::BGRA8888, 8, 8,
                       0, 0);
    ConvertPixelFormat(rgba.data(), PixelFormat::RGBA8888, rgb.data(), PixelFormat::RGB888, 8, 8, 0,
                       0);
    // The sources hold the same colours in a different byte order, so endpoints and indices must
    // match bit for bit. The BGRX call reads the BGRA bytes as they are.
    const Bytes expected = Encode(rgba, PixelFormat::DXT1, 8, 8);
    EXPECT_EQ(Encode(bgra, PixelFormat::DXT1, 8, 8, PixelFormat::BGRA8888), expected);
    EXPECT_EQ(Encode(bgra, PixelFormat::DXT1, 8, 8, PixelFormat::BGRX8888), expected);
    EXPECT_EQ(Encode(rgb, PixelFormat::DXT1, 8, 8, PixelFormat::RGB888), expected);
}

TEST(DXTEncoder, QualityWithinBoundsAndNeverWorseThanMinMaxEndpoints)
{
    // 64 x 64 divides into whole blocks. 37 x 22 leaves one column and two rows over, so the
    // blocks at the right and bottom edges are partly empty.
    for (const auto& size : {std::pair<int, int>{64, 64}, std::pair<int, int>{37, 22}}) {
        const int w = size.first, h = size.second;
        for (const TestPicture& picture : TestPictures(w, h)) {
            const Bytes ours =
                DecodeRGBA(Encode(picture.rgba, PixelFormat::DXT1, w, h), PixelFormat::DXT1, w, h);
            // The reference goes through the same decoder, so a difference comes from the choice
            // of endpoints and indices alone.
            const Bytes reference =
                DecodeRGBA(MinMaxEncodeDXT1(picture.rgba, w, h), PixelFormat::DXT1, w, h);
            // Every block, not only the picture as a whole (equal errors may differ in the
            // last bits, as the weights are not exact in binary).
            for (int by = 0; by < h; by += 4)
                for (int bx = 0; bx < w; bx += 4)
                    EXPECT_LE(BlockWeightedError(ours, picture.rgba, w, h, bx, by),
                              BlockWeightedError(reference, picture.rgba, w, h, bx, by) + 1e-9)
                        << picture.pszName << ' ' << w << 'x' << h << " block " << bx << ',' << by;
            // Divides by the number of pixels, so this value sums the three weighted channels,
            // unlike ColorRMSE, which averages over them.
            EXPECT_LT(std::sqrt(WeightedError(ours, picture.rgba) / (w * h)),
                      picture.flMaxWeightedRMSE)
                << picture.pszName << ' ' << w << 'x' << h;
            EXPECT_LT(ColorRMSE(ours, picture.rgba), picture.flMaxRMSE)
                << picture.pszName << ' ' << w << 'x' << h;
            // The DXT5 colours have to meet the same limits; the comparison block by block is made
            // for DXT1.
            const Bytes ours5 =
                DecodeRGBA(Encode(picture.rgba, PixelFormat::DXT5, w, h), PixelFormat::DXT5, w, h);
            EXPECT_LT(ColorRMSE(ours5, picture.rgba), picture.flMaxRMSE) << picture.pszName;
            EXPECT_LT(std::sqrt(WeightedError(ours5, picture.rgba) / (w * h)),
                      picture.flMaxWeightedRMSE)
                << picture.pszName << ' ' << w << 'x' << h;
        }
    }
}

// Two clusters whose red and blue run against each other: a cluster fit that lets an endpoint
// leave the representable range and then clips it per channel decodes blue 40 as far off.
TEST(DXTEncoder, ClustersRunningAgainstEachOtherStayClosePerChannel)
{
    // Pixels 0, 4, 8 and 12 are near red 240 and blue 40, the other twelve near red 17 and blue
    // 230. Green stays between 0 and 3.
    const uint8_t colors[][3] = {{240, 0, 40}, {20, 2, 235}, {15, 0, 229}, {18, 1, 231},
                                 {241, 1, 40}, {16, 0, 230}, {19, 2, 233}, {17, 0, 228},
                                 {239, 0, 41}, {18, 3, 232}, {15, 1, 226}, {20, 0, 230},
                                 {242, 2, 40}, {17, 1, 229}, {16, 2, 234}, {19, 0, 227}};
    Bytes rgba(64);
    for (int i = 0; i < 16; ++i) {
        std::copy(colors[i], colors[i] + 3, &rgba[4 * i]);
        rgba[4 * i + 3] = 255;
    }
    // Each channel is checked by itself, because a weighted total could hide a large error in a
    // channel of low weight. The limit of 8 is about one step of a 5-bit channel.
    for (PixelFormat f : {PixelFormat::DXT1, PixelFormat::DXT5}) {
        const Bytes back = DecodeRGBA(Encode(rgba, f, 4, 4), f, 4, 4);
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(int(back[4 * i + c]) - rgba[4 * i + c]), 8)
                    << "format " << int(f) << " pixel " << i << " channel " << c;
    }
}

// A weight of 0 makes a channel free: pixels that differ only there are one colour to the fit,
// and the other channels are still coded.
TEST(DXTEncoder, PixelsThatDifferOnlyInAnUnweightedChannelKeepTheirOtherChannels)
{
    // Uses the colour fit directly, since the weights cannot be passed through ConvertPixelFormat.
    DXTColorBlock block{};
    block.m_nPixels = 16;
    block.m_nMaxPalette = 4;
    block.m_Weights[0] = 0.3;
    block.m_Weights[1] = 0.6;
    block.m_Weights[2] = -1.0; // counts as 0
    for (int i = 0; i < 16; ++i) {
        // 5-bit 12 expands to 96 + 3 = 99 and 6-bit 12 to 48, so both values can be hit exactly.
        // Colours are given here as fractions of 1.
        block.m_Colors[i][0] = 99 / 255.0; // 5-bit 12, exact
        block.m_Colors[i][1] = 48 / 255.0; // 6-bit 12, exact
        block.m_Colors[i][2] = (i < 8 ? 10 : 200) / 255.0;
    }
    EncodeDXTColorBlock(block);
    // Which of the two endpoints carries the colour is left open, so the test follows the index of
    // pixel 0.
    const int nIndex = block.m_Indices[0];
    ASSERT_TRUE(nIndex == 0 || nIndex == 1) << "exact values need no interpolation";
    EXPECT_EQ(block.m_Endpoints[nIndex][0], 12);
    EXPECT_EQ(block.m_Endpoints[nIndex][1], 12);
    // Blue is 10 in one half and 200 in the other, yet the pixels must share an index, because a
    // free channel may not split them.
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(block.m_Indices[i], nIndex) << i;
}

TEST(ATIBlocks, RoundTripThroughTheBlockLibrary)
{
    // ARGB8888 memory order: alpha, red, green, blue.
    const int w = 9, h = 6;
    Bytes argb(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        // Alpha 77 and blue 5 are not stored in these formats. They differ from 0, so a mix-up of
        // channels would be noticed in the decoded picture.
        argb[4 * i] = 77;
        // The largest value is 53 * 4 = 212, so the byte does not wrap round.
        argb[4 * i + 1] = uint8_t(i * 4);
        // With just two values of green in a block, both can be endpoints and must return exactly.
        argb[4 * i + 2] = uint8_t((i % 2) ? 250 : 10);
        argb[4 * i + 3] = 5;
    }
    for (PixelFormat f : {PixelFormat::ATI1N, PixelFormat::ATI2N}) {
        const Bytes blocks = Encode(argb, f, w, h, PixelFormat::ARGB8888);
        Bytes bgra(size_t(w) * h * 4);
        ASSERT_TRUE(
            ConvertPixelFormat(blocks.data(), f, bgra.data(), PixelFormat::BGRA8888, w, h, 0, 0));
        for (int i = 0; i < w * h; ++i) {
            // A block covers at most 3 * 9 + 3 = 30 steps of i, a red range of 120. Eight levels
            // over it are about 17 apart, so the nearest is within 9, and cutting to whole numbers
            // may add a little.
            EXPECT_LE(std::abs(int(bgra[4 * i + 2]) - argb[4 * i + 1]), 10) << i;
            // ATI1N has no green channel and decodes it as 0.
            EXPECT_EQ(bgra[4 * i + 1], f == PixelFormat::ATI2N ? argb[4 * i + 2] : 0) << i;
            EXPECT_EQ(bgra[4 * i], 0);
            EXPECT_EQ(bgra[4 * i + 3], 0);
        }
    }
    Bytes blocks(64);
    // The source must be ARGB8888 and both strides 0; each of these two calls breaks one of the
    // conditions.
    EXPECT_FALSE(EncodeToATIBlocks(argb.data(), PixelFormat::RGBA8888, blocks.data(),
                                   PixelFormat::ATI1N, 4, 4, 0, 0));
    EXPECT_FALSE(EncodeToATIBlocks(argb.data(), PixelFormat::ARGB8888, blocks.data(),
                                   PixelFormat::ATI1N, 4, 4, 0, 16));
}
