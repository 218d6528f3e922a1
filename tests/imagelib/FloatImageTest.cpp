#include "imagelib/floatimage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

TEST(CFloatImage, InitGivesFullPlanesOrConstantsAndAnOpaqueConstantAlpha)
{
    CFloatImage image(5, 3, 1, kFloatImageRed);
    EXPECT_TRUE(image.IsFullPlane(0));
    EXPECT_FALSE(image.IsFullPlane(1));
    EXPECT_FALSE(image.IsFullPlane(3));
    float rgba[4];
    image.GetPixel(4, 2, 0, rgba);
    EXPECT_EQ(rgba[3], 1.0f);       // alpha without a plane reads 1.0 everywhere
    image.Channel(1, 0, 0) = 0.25f; // a constant channel reads the same everywhere
    image.GetPixel(3, 1, 0, rgba);
    EXPECT_EQ(rgba[1], 0.25f);
    image.Channel(0, 3, 1) = 0.5f;
    image.GetPixel(3, 1, 0, rgba);
    EXPECT_EQ(rgba[0], 0.5f);

    // With its own plane, alpha holds a value per texel; Init again drops the old planes.
    image.Init(2, 2, 2, kFloatImageAllChannels);
    EXPECT_TRUE(image.IsFullPlane(3));
    for (int i = 0; i < 8; ++i)
        image.Channel(3, i % 2, (i / 2) % 2, i / 4) = float(i);
    for (int i = 0; i < 8; ++i) {
        image.GetPixel(i % 2, (i / 2) % 2, i / 4, rgba);
        EXPECT_EQ(rgba[3], float(i));
    }
}

TEST(CFloatImage, PackScaleToAlpha)
{
    struct Case
    {
        float in[3];
        float out[4];
    };
    const Case cases[] = {
        {{4.0f, 2.0f, 1.0f}, {0.99609375f, 0.498046875f, 0.2490234375f, 128.0f / 255.0f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{-1.0f, -3.0f, -0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}}, // no division by a zero scale
        {{100.0f, 8.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},  // clamped to 8 first: k = 255
    };
    CFloatImage image(4, 1, 1, kFloatImageAllChannels);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            image.Channel(c, x, 0) = cases[x].in[c];
    image.PackScaleToAlpha(8.0f);
    for (int x = 0; x < 4; ++x) {
        float rgba[4];
        image.GetPixel(x, 0, 0, rgba);
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::isfinite(rgba[c])) << x;
            EXPECT_NEAR(rgba[c], cases[x].out[c], 2e-3) << "texel " << x << " channel " << c;
        }
    }
}

namespace {
// Resamples an 8 x 1 row to 4 x 1 with a one-tap kernel whose footprint starts one texel to the
// left (ratio 2, diameter factor 2); returns the red of destination texel 0.
float FirstTexelRed(int nEntry, int nFlags)
{
    CFloatImage src(8, 1, 1, kFloatImageAllChannels), dst(4, 1, 1, kFloatImageAllChannels);
    for (int x = 0; x < 8; ++x)
        src.Channel(0, x, 0) = float(x) / 10.0f;
    const float weight = 1.0f;
    const ResampleKernel kernel = {&weight, &weight, 1, 1, 1, 2};
    std::vector<float> coverage(8, 0.0f);
    const FloatResampleInfo info = {
        &src, &dst, &kernel, coverage.data(), nFlags, 8, 1, 1, 0.5f, 0.5f, 2, 1, 1};
    g_FloatResampleKernels[nEntry](info, 0, 1);
    return dst.Channel(0, 0, 0);
}
} // namespace

TEST(FloatResample, NegativeTapsWrapOrClamp)
{
    for (int nEntry = 0; nEntry < 4; ++nEntry) {
        EXPECT_FLOAT_EQ(FirstTexelRed(nEntry, 0), 0.7f) << "entry " << nEntry << " wraps -1 to 7";
        EXPECT_FLOAT_EQ(FirstTexelRed(nEntry, kResampleClampX), 0.0f) << "entry " << nEntry;
    }
}

TEST(FloatResample, BoxKernelAveragesTwoByTwo)
{
    CFloatImage src(2, 2, 1, kFloatImageAllChannels), dst(1, 1, 1, kFloatImageAllChannels);
    const float values[4] = {0.1f, 0.2f, 0.3f, 0.6f};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            src.Channel(c, i % 2, i / 2) = values[i];
    const float weights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const ResampleKernel kernel = {weights, weights, 2, 2, 1, 1};
    const FloatResampleInfo info = {&src, &dst, &kernel, nullptr, 0, 2, 2, 1, 0.5f, 0.5f, 2, 2, 1};
    g_FloatResampleKernels[2](info, 0, 1);
    float rgba[4];
    dst.GetPixel(0, 0, 0, rgba);
    for (float v : rgba)
        EXPECT_FLOAT_EQ(v, 0.3f);
}

TEST(FloatResample, AlphaTestWithHighFrequencyPass)
{
    // 4 x 2 to 2 x 1 with a 2 x 2 box: the left footprint is opaque; the right one has one
    // opaque texel of four (alpha sum 0.25). The high-frequency pass averages the distance
    // |coverage - alpha| over the footprint (0.25) and makes it opaque above the threshold.
    CFloatImage src(4, 2, 1, kFloatImageAllChannels), dst(2, 1, 1, kFloatImageAllChannels);
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c)
            src.Channel(c, i % 4, i / 4) = 0.0f;
    for (int i : {0, 1, 4, 5, 3})
        src.Channel(3, i % 4, i / 4) = 1.0f;
    const float weights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const ResampleKernel kernel = {weights, weights, 2, 2, 1, 1};
    struct Case
    {
        float flAlphaThreshold, flHiFreqThreshold, flRightAlpha;
    };
    const Case cases[] = {{0.5f, 0.3f, 0.0f}, {0.5f, 0.2f, 1.0f}, {0.25f, 0.3f, 1.0f}};
    for (int nEntry : {1, 3})
        for (const Case& c : cases) {
            std::vector<float> coverage(8, 0.0f);
            const FloatResampleInfo info = {
                &src, &dst, &kernel, coverage.data(),    0,
                4,    2,    1,       c.flAlphaThreshold, c.flHiFreqThreshold,
                2,    2,    1};
            g_FloatResampleKernels[nEntry](info, 0, 1);
            EXPECT_EQ(dst.Channel(3, 0, 0), 1.0f) << "entry " << nEntry;
            EXPECT_EQ(dst.Channel(3, 1, 0), c.flRightAlpha)
                << "entry " << nEntry << " thresholds " << c.flAlphaThreshold << ", "
                << c.flHiFreqThreshold;
            EXPECT_FLOAT_EQ(coverage[0], 0.75f) << "entry " << nEntry; // |0.25 - 1|
        }
}
