// The 8-bit RGBA8888 resampling kernels: one whole destination level per call.
#include "imagelib/resample.h"

#include <cmath>
#include <cstddef>

namespace {
// A template argument, so the choice between one shared weight and a lookup per tap costs nothing
// inside the tap loop.
enum class Weights {
    Constant, // the kernel's first weight for every tap
    PerTap,
};

// Start offsets and clamp flags of the three axes.
struct Axes
{
    // Source coordinate of the first tap for destination coordinate 0; negative when the footprint
    // reaches before the picture.
    int sx, sy, sz;
    bool cx, cy, cz;
};

// A tap coordinate on an axis of size n (a power of two when the axis wraps).
inline int Address(int c, int n, bool bClamp)
{
    if (bClamp)
        return c < 0 ? 0 : (c >= n ? n - 1 : c);
    // Masking also wraps negative coordinates: with n = 8, -1 becomes 7 and 9 becomes 1.
    return c & (n - 1);
}

// Centres a footprint of nRatio * nDiameterFactor texels on the block of nRatio source texels.
// Ratio 2 with factor 1 gives 1 - 1 = 0; with factor 3 it gives 1 - 3 = -2, so the taps run from
// -2 to 3.
inline int StartOffset(int nRatio, int nDiameterFactor)
{
    return (nRatio >> 1) - ((nRatio * nDiameterFactor) >> 1);
}

// Truncates to 0 .. 255; NaN (from a power of a negative value) gives 0.
inline uint8_t ToByte(float v)
{
    // Written as a negated comparison because NaN fails every comparison; v <= 0 would let it
    // through to the integer conversion.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(int(v));
}

// A threshold in alpha units, 0.4 when negative.
inline float AlphaThreshold(float flThreshold)
{
    return flThreshold < 0.0f ? 102.0f : flThreshold * 255.0f;
}

// What the texel functions share during one ResampleLevel call. It holds references to the
// caller's kernel and info and must not outlive them.
struct Level
{
    const ResampleKernel& m_Kernel;
    const ResampleInfo& m_Info;
    // Source texels stepped per destination texel on x, y and z. HighFrequencyPass treats a z
    // ratio of 0 as a single slice.
    int m_nRatio[3];
    Axes m_Axes;
    // Indexed by a colour byte, so it needs 256 entries; read only by the gamma variants.
    const float* m_pGamma;
    // One float per source texel, used only by the alpha-test variants: ResampleTexel adds to it
    // and HighFrequencyPass then rewrites it in place.
    float* m_pCoverage;

    // Gives a texel index, not a byte offset; readers of the pixels multiply it by 4. Coordinates
    // may lie outside the picture, since each axis is clamped or wrapped first.
    size_t SourceIndex(int x, int y, int z) const
    {
        const int ix = Address(x, m_Info.m_nSourceWidth, m_Axes.cx);
        const int iy = Address(y, m_Info.m_nSourceHeight, m_Axes.cy);
        const int iz = Address(z, m_Info.m_nSourceDepth, m_Axes.cz);
        return (size_t(iz) * size_t(m_Info.m_nSourceHeight) + size_t(iy)) *
                   size_t(m_Info.m_nSourceWidth) +
               size_t(ix);
    }
    // With ratio 2 and start offset -2, destination x = 3 starts at source column 4.
    int StartX(int x) const { return m_Axes.sx + x * m_nRatio[0]; }
    int StartY(int y) const { return m_Axes.sy + y * m_nRatio[1]; }
    int StartZ(int z) const { return m_Axes.sz + z * m_nRatio[2]; }
};

template <Weights weights> inline float TapWeight(const ResampleKernel& k, int tx, int ty, int tz)
{
    if (weights == Weights::Constant)
        return k.m_pWeights[0];
    // Weights are stored with width running fastest: in a kernel 4 wide, tap (1, 2, 0) is entry 9.
    return k.m_pWeights[(ty + tz * k.m_nHeight) * k.m_nWidth + tx];
}

// Visits every tap of the texel's footprint (depth outermost, then height, then width) with its
// weight and source texel index; per-tap kernels skip taps of weight 0.
template <Weights weights, class Visit>
void ForEachTap(const Level& level, int x, int y, int z, Visit visit)
{
    const ResampleKernel& k = level.m_Kernel;
    const int x0 = level.StartX(x), y0 = level.StartY(y), z0 = level.StartZ(z);
    for (int tz = 0; tz < k.m_nDepth; ++tz)
        for (int ty = 0; ty < k.m_nHeight; ++ty)
            for (int tx = 0; tx < k.m_nWidth; ++tx) {
                const float w = TapWeight<weights>(k, tx, ty, tz);
                if (weights == Weights::PerTap && w == 0.0f)
                    continue;
                visit(w, level.SourceIndex(x0 + tx, y0 + ty, z0 + tz));
            }
}

// Sums the weighted taps, then converts the sums to bytes. The alpha-test variants reduce alpha to
// 0 or 255 and visit the footprint a second time to record that result against the source texels.
template <Weights weights, bool bGamma, bool bAlphaTest>
void ResampleTexel(const Level& level, int x, int y, int z, uint8_t* pOut)
{
    const ResampleInfo& info = level.m_Info;
    const uint8_t* pSource = info.m_pSource;
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ForEachTap<weights>(level, x, y, z, [&](float w, size_t nIndex) {
        const uint8_t* p = pSource + nIndex * 4;
        // Only colour goes through the gamma table; alpha is summed as stored.
        for (int c = 0; c < 3; ++c)
            sums[c] += (bGamma ? level.m_pGamma[p[c]] : float(p[c])) * w;
        // Under alpha test a tap counts as fully opaque above 192 and as nothing otherwise, so the
        // sum is 255 times the weight of the opaque taps.
        if (!bAlphaTest)
            sums[3] += float(p[3]) * w;
        else if (p[3] > 192)
            sums[3] += w * 255.0f;
    });
    for (int c = 0; c < 3; ++c) {
        const float flScale = info.m_flColorScale[c], flGoal = info.m_flColorGoal[c];
        if (bGamma) {
            // Negative weights can pull a sum below zero, which the power function below cannot
            // take.
            float v = sums[c] < 0.0f ? 0.0f : sums[c];
            // Scales the distance from the goal, then normalises to 0 .. 1 for the power: value
            // 200, goal 128 and scale 0.5 give 164 before the division. The result can still be
            // negative here; ToByte turns the resulting NaN into 0.
            v = ((v - flGoal) * flScale + flGoal) * (1.0f / 255.0f);
            pOut[c] = ToByte(std::pow(v, 1.0f / info.m_flDestGamma) * 255.0f + 0.5f);
        } else {
            pOut[c] = ToByte((sums[c] - flGoal) * flScale + flGoal + 0.5f);
        }
    }
    if (!bAlphaTest) {
        pOut[3] = ToByte((sums[3] - info.m_flColorGoal[3]) * info.m_flColorScale[3] +
                         info.m_flColorGoal[3] + 0.5f);
        return;
    }
    // With four weights of 0.25 and two opaque taps the sum is 127.5, which reaches the default
    // threshold of 102 and gives 255.
    const uint8_t nAlpha = sums[3] >= AlphaThreshold(info.m_flAlphaThreshold) ? 255 : 0;
    pOut[3] = nAlpha;
    const float flInverse = level.m_Kernel.m_pInverseWeight[0];
    ForEachTap<weights>(level, x, y, z, [&](float w, size_t nIndex) {
        level.m_pCoverage[nIndex] += (weights == Weights::Constant ? flInverse : w) * nAlpha;
    });
}

// After a destination slice: each source texel's coverage becomes its distance from the
// source alpha, and destination texels of the slice that are not opaque become opaque where
// the coverage averaged over their footprint exceeds the high-frequency threshold.
void HighFrequencyPass(const Level& level, int z)
{
    const ResampleInfo& info = level.m_Info;
    const size_t nTexels =
        size_t(info.m_nSourceWidth) * size_t(info.m_nSourceHeight) * size_t(info.m_nSourceDepth);
    // The whole array is converted before any texel is tested, because the averages below read
    // many entries each.
    for (size_t i = 0; i < nTexels; ++i)
        level.m_pCoverage[i] = std::fabs(level.m_pCoverage[i] - float(info.m_pSource[i * 4 + 3]));
    const int rx = level.m_nRatio[0], ry = level.m_nRatio[1], rz = level.m_nRatio[2];
    // The number of texels summed below, so that the quotient is a mean: ratios 2, 2 and 0 give 4.
    const float flDivisor = float(rz ? rx * ry * rz : rx * ry);
    const float flThreshold = AlphaThreshold(info.m_flAlphaHiFreqThreshold);
    for (int y = 0; y < info.m_nDestHeight; ++y)
        for (int x = 0; x < info.m_nDestWidth; ++x) {
            uint8_t* pOut =
                info.m_pDestination +
                ((size_t(z) * size_t(info.m_nDestHeight) + size_t(y)) * size_t(info.m_nDestWidth) +
                 size_t(x)) *
                    4;
            // Alpha is 0 or 255 at this point, and the pass only ever raises it.
            if (pOut[3] == 255)
                continue;
            float flSum = 0.0f;
            for (int tz = 0; tz < (rz ? rz : 1); ++tz)
                for (int ty = 0; ty < ry; ++ty)
                    for (int tx = 0; tx < rx; ++tx)
                        flSum += level.m_pCoverage[level.SourceIndex(
                            level.StartX(x) + tx, level.StartY(y) + ty, level.StartZ(z) + tz)];
            // Four source alphas of 180 all miss the 192 cut, so the texel was written as 0. If
            // their coverage is 0, the mean distance is 180, above the default 102, and the texel
            // becomes opaque.
            if (flThreshold < flSum / flDivisor)
                pOut[3] = 255;
        }
}

template <Weights weights, bool bGamma, bool bAlphaTest>
void ResampleLevel(const ResampleKernel& kernel, const ResampleInfo& info, int nRatioX, int nRatioY,
                   int nRatioZ, const float* pGammaTable, float* pCoverage)
{
    const int d = kernel.m_nDiameterFactor;
    const Level level = {kernel,
                         info,
                         {nRatioX, nRatioY, nRatioZ},
                         {StartOffset(nRatioX, d), StartOffset(nRatioY, d), StartOffset(nRatioZ, d),
                          (info.m_nFlags & kResample8ClampX) != 0,
                          (info.m_nFlags & kResample8ClampY) != 0,
                          (info.m_nFlags & kResample8ClampZ) != 0},
                         pGammaTable,
                         pCoverage};
    // Advances 4 bytes per texel across rows and slices alike, so the destination must be tightly
    // packed.
    uint8_t* pOut = info.m_pDestination;
    for (int z = 0; z < info.m_nDestDepth; ++z) {
        for (int y = 0; y < info.m_nDestHeight; ++y)
            for (int x = 0; x < info.m_nDestWidth; ++x, pOut += 4)
                ResampleTexel<weights, bGamma, bAlphaTest>(level, x, y, z, pOut);
        // Runs only once the slice is complete, since neighbouring texels may add coverage to the
        // same source texels.
        if (bAlphaTest)
            HighFrequencyPass(level, z);
    }
}
} // namespace

// The order is part of the interface: entries 0 to 2 use one constant weight, 3 to 5 a weight per
// tap. Within each group come gamma, no gamma, and gamma with alpha test; alpha test without gamma
// has no entry.
const ResampleFn g_ResampleKernels[6] = {
    ResampleLevel<Weights::Constant, true, false>, ResampleLevel<Weights::Constant, false, false>,
    ResampleLevel<Weights::Constant, true, true>,  ResampleLevel<Weights::PerTap, true, false>,
    ResampleLevel<Weights::PerTap, false, false>,  ResampleLevel<Weights::PerTap, true, true>,
};
