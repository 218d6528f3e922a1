#include "imagelib/resample.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

constexpr float kBox4[4] = {0.25f, 0.25f, 0.25f, 0.25f};
const ResampleKernel kBoxKernel = {kBox4, kBox4, 2, 2, 1, 1}; // 2 x 2 taps, starts at 0

// Identity gamma table (linear colour in byte units) and a 2.2 one.
std::vector<float> GammaTable(float flGamma)
{
    std::vector<float> table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = std::pow(float(i) / 255.0f, flGamma) * 255.0f;
    return table;
}

// Neutral settings: scale 1, goal 0, destination gamma 1, default thresholds, all axes wrap.
ResampleInfo MakeInfo(const Bytes& src, Bytes& dst, int sw, int sh, int sd, int dw, int dh, int dd)
{
    dst.assign(size_t(dw) * dh * dd * 4, 0xCD);
    ResampleInfo info = {src.data(), dst.data(), sw,           sh,           sd,    dw,    dh, dd,
                         1.0f,       1.0f,       {1, 1, 1, 1}, {0, 0, 0, 0}, -1.0f, -1.0f, 0};
    return info;
}
} // namespace

TEST(ResampleKernels, BoxKernelAveragesTwoByTwo)
{
    // Red 10, 20, 30, 41 averages to 25.25; alphas 0, 0, 255, 255 average to 127.5, or pass the
    // alpha test in two of four taps (sum 127.5 >= 102).
    const Bytes src = {10, 1, 7, 0, 20, 2, 7, 0, 30, 3, 7, 255, 41, 4, 7, 255};
    const std::vector<float> gamma = GammaTable(1.0f);
    const uint8_t expectedAlpha[6] = {128, 128, 255, 128, 128, 255};
    for (int nEntry = 0; nEntry < 6; ++nEntry) {
        Bytes dst;
        const ResampleInfo info = MakeInfo(src, dst, 2, 2, 1, 1, 1, 1);
        std::vector<float> coverage(4, 0.0f);
        g_ResampleKernels[nEntry](kBoxKernel, info, 2, 2, 1, gamma.data(), coverage.data());
        EXPECT_EQ(dst, (Bytes{25, 3, 7, expectedAlpha[nEntry]})) << "entry " << nEntry;
    }
}

TEST(ResampleKernels, BoxKernelAveragesAcrossSlices)
{
    Bytes src(2 * 2 * 2 * 4, 255);
    for (int i = 0; i < 8; ++i)
        src[size_t(i) * 4] = uint8_t(i * 10); // average 35
    const float weights[8] = {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f};
    const ResampleKernel kernel = {weights, weights, 2, 2, 2, 1};
    for (int nEntry : {1, 4}) {
        Bytes dst;
        const ResampleInfo info = MakeInfo(src, dst, 2, 2, 2, 1, 1, 1);
        g_ResampleKernels[nEntry](kernel, info, 2, 2, 2, nullptr, nullptr);
        EXPECT_EQ(dst, (Bytes{35, 255, 255, 255})) << "entry " << nEntry;
    }
}

TEST(ResampleKernels, TapsOutsideAnAxisWrapOrClamp)
{
    // One tap, ratio 2, diameter factor 2: destination texel 0 reads source coordinate -1 along
    // the axis of size 8, which wraps to 7 or clamps to 0. Only the axis' own flag clamps it.
    const float weight = 1.0f;
    const ResampleKernel kernel = {&weight, &weight, 1, 1, 1, 2};
    const std::vector<float> gamma = GammaTable(1.0f);
    struct Axis
    {
        int size[3]; // 8 along the axis under test, 1 across it
        int nClampFlag;
    };
    const Axis axes[] = {{{8, 1, 1}, kResample8ClampX},
                         {{1, 8, 1}, kResample8ClampY},
                         {{1, 1, 8}, kResample8ClampZ}};
    for (const Axis& axis : axes) {
        Bytes src(8 * 4, 255);
        for (int i = 0; i < 8; ++i)
            src[size_t(i) * 4] = uint8_t(i * 10);
        const int ratio[3] = {axis.size[0] == 8 ? 2 : 1, axis.size[1] == 8 ? 2 : 1,
                              axis.size[2] == 8 ? 2 : 1};
        const int dw = axis.size[0] == 8 ? 4 : 1, dh = axis.size[1] == 8 ? 4 : 1;
        const int dd = axis.size[2] == 8 ? 4 : 1;
        const int nOtherFlags =
            (kResample8ClampX | kResample8ClampY | kResample8ClampZ) & ~axis.nClampFlag;
        for (int nEntry = 0; nEntry < 6; ++nEntry)
            for (int nFlags : {0, nOtherFlags, axis.nClampFlag}) {
                Bytes dst;
                ResampleInfo info =
                    MakeInfo(src, dst, axis.size[0], axis.size[1], axis.size[2], dw, dh, dd);
                info.m_nFlags = nFlags;
                std::vector<float> coverage(8, 0.0f);
                g_ResampleKernels[nEntry](kernel, info, ratio[0], ratio[1], ratio[2], gamma.data(),
                                          coverage.data());
                EXPECT_EQ(dst[0], nFlags == axis.nClampFlag ? 0 : 70)
                    << "entry " << nEntry << " flags " << nFlags;
                EXPECT_EQ(dst[4], 10) << "entry " << nEntry << " flags " << nFlags;
            }
    }
}

TEST(ResampleKernels, GammaEntriesAverageInLinearLight)
{
    // Black and white average to linear 127.5, which is 186 at gamma 2.2; the linear entries
    // give 128.
    const Bytes src = {0, 0, 0, 255, 255, 255, 255, 255};
    const float weights[2] = {0.5f, 0.5f};
    const ResampleKernel kernel = {weights, weights, 2, 1, 1, 1};
    const std::vector<float> gamma = GammaTable(2.2f);
    const uint8_t expected[6] = {186, 128, 186, 186, 128, 186};
    for (int nEntry = 0; nEntry < 6; ++nEntry) {
        Bytes dst;
        ResampleInfo info = MakeInfo(src, dst, 2, 1, 1, 1, 1, 1);
        info.m_flDestGamma = 2.2f;
        std::vector<float> coverage(2, 0.0f);
        g_ResampleKernels[nEntry](kernel, info, 2, 1, 1, gamma.data(), coverage.data());
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dst[size_t(c)], expected[nEntry]) << "entry " << nEntry << " channel " << c;
    }
}

TEST(ResampleKernels, ScaleAndGoalApplyPerChannelAndClamp)
{
    // (value - goal) x scale + goal: red (100 - 50) x 2 + 50 = 150, green 400 clamps to 255,
    // blue (50 - 200) x 3 + 200 = -250 clamps to 0 (also through the power at gamma 2.2),
    // alpha 100 x 0.5 = 50.
    Bytes src;
    for (int i = 0; i < 4; ++i)
        src.insert(src.end(), {100, 200, 50, 100});
    const std::vector<float> gamma = GammaTable(1.0f);
    for (int nEntry : {0, 1, 3, 4})
        for (float flDestGamma : {1.0f, 2.2f}) {
            Bytes dst;
            ResampleInfo info = MakeInfo(src, dst, 2, 2, 1, 1, 1, 1);
            const bool bGamma = nEntry == 0 || nEntry == 3;
            info.m_flDestGamma = flDestGamma;
            const float scale[4] = {2.0f, 2.0f, 3.0f, 0.5f}, goal[4] = {50.0f, 0.0f, 200.0f, 0};
            for (int c = 0; c < 4; ++c)
                info.m_flColorScale[c] = scale[c], info.m_flColorGoal[c] = goal[c];
            g_ResampleKernels[nEntry](kBoxKernel, info, 2, 2, 1, gamma.data(), nullptr);
            const uint8_t red =
                bGamma ? uint8_t(std::pow(150.0f / 255.0f, 1.0f / flDestGamma) * 255.0f + 0.5f)
                       : 150;
            EXPECT_EQ(dst, (Bytes{red, 255, 0, 50})) << "entry " << nEntry << " " << flDestGamma;
        }
}

TEST(ResampleKernels, AlphaTestWithHighFrequencyPass)
{
    // 4 x 2 to 2 x 1: the left footprint is opaque; the right one has one opaque texel of four,
    // an alpha sum of 63.75. It passes the alpha test at threshold 0.2 (51), and otherwise the
    // high-frequency pass makes it opaque when its average coverage distance (255 / 4 = 63.75)
    // is above the threshold (negative thresholds mean 0.4, 102).
    Bytes src(4 * 2 * 4, 0);
    for (int i : {0, 1, 4, 5, 3})
        src[size_t(i) * 4 + 3] = 255;
    struct Case
    {
        float flAlphaThreshold, flHiFreqThreshold;
        uint8_t nRightAlpha;
    };
    const Case cases[] = {{-1.0f, -1.0f, 0},
                          {-1.0f, 0.2f, 255},
                          {0.2f, -1.0f, 255},
                          {0.4f, 0.3f, 0},
                          {0.5f, 0.24f, 255}};
    const std::vector<float> gamma = GammaTable(1.0f);
    for (int nEntry : {2, 5})
        for (const Case& c : cases) {
            Bytes dst;
            ResampleInfo info = MakeInfo(src, dst, 4, 2, 1, 2, 1, 1);
            info.m_flAlphaThreshold = c.flAlphaThreshold;
            info.m_flAlphaHiFreqThreshold = c.flHiFreqThreshold;
            std::vector<float> coverage(8, 0.0f);
            g_ResampleKernels[nEntry](kBoxKernel, info, 2, 2, 1, gamma.data(), coverage.data());
            EXPECT_EQ(dst[3], 255) << "entry " << nEntry;
            EXPECT_EQ(dst[7], c.nRightAlpha) << "entry " << nEntry << " thresholds "
                                             << c.flAlphaThreshold << ", " << c.flHiFreqThreshold;
            // The opaque footprint added 0.25 x 255 to each of its texels' coverage, now
            // |63.75 - 255|.
            EXPECT_FLOAT_EQ(coverage[0], 191.25f) << "entry " << nEntry;
            EXPECT_FLOAT_EQ(coverage[5], 191.25f) << "entry " << nEntry;
        }
}
