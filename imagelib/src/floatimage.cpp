// CFloatImage and the float resampling kernels.
#include "imagelib/floatimage.h"

#include "imagelib_internal.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

// Stores float images as one plane per channel and shrinks them with weighted kernels. A resample
// call picks a function from g_FloatResampleKernels and runs it on a band of rows or slices;
// ResampleTexel weighs the source texels under the kernel for each destination texel. The
// alpha-tested variants also add up in m_pCoverage how much opaque output each source texel
// received, and HighFrequencyPass uses that after the band to restore lost opaque detail.
CFloatImage::CFloatImage(int nColumns, int nRows, int nSlices, int nChannelFlags)
{
    Init(nColumns, nRows, nSlices, nChannelFlags);
}

// Replaces any earlier planes. Bit c of nChannelFlags asks for channel c, so 5 asks for channels 0
// and 2. Types are set before AllocatePlanes, and alpha is filled with 1 when it was not asked
// for, so such an image reads as opaque.
void CFloatImage::Init(int nColumns, int nRows, int nSlices, int nChannelFlags)
{
    FreePlanes();
    for (int c = 0; c < 4; ++c)
        SetAttributeType(c, SOA_ATTR_FLOAT, (nChannelFlags & (1 << c)) != 0);
    AllocatePlanes(nColumns, nRows, nSlices);
    if (!(nChannelFlags & kFloatImageAlpha))
        FillAttribute(3, 1.0f);
}

void CFloatImage::GetPixel(int x, int y, int z, float* pRGBA) const
{
    for (int c = 0; c < 4; ++c)
        pRGBA[c] = Channel(c, x, y, z);
}

// Builds the result in a second image that has all four channels, since this one may have been set
// up without alpha, then takes over its channels one by one.
void CFloatImage::PackScaleToAlpha(float flMaxScale)
{
    CFloatImage packed(NumCols(), NumRows(), NumSlices(), kFloatImageAllChannels);
    for (int z = 0; z < NumSlices(); ++z)
        for (int y = 0; y < NumRows(); ++y)
            for (int x = 0; x < NumCols(); ++x) {
                float rgba[4];
                GetPixel(x, y, z, rgba);
                PackScaleToAlphaTexel(rgba, flMaxScale);
                for (int c = 0; c < 4; ++c)
                    packed.Channel(c, x, y, z) = rgba[c];
            }
    for (int c = 0; c < 4; ++c)
        CopyAttribute(&packed, c);
}

namespace {
enum class Wrap {
    Modulo,
    Mask,
};

// A tap coordinate on an axis of size n: clamped, or wrapped into 0 .. n - 1 (a negative
// coordinate wraps to the far end, as -1 to n - 1).
inline int Address(int c, int n, bool bClamp, Wrap wrap)
{
    if (bClamp)
        return c < 0 ? 0 : (c >= n ? n - 1 : c);
    // Matches the modulo only when n is a power of two: for n = 8, -1 gives 7 and 8 gives 0, but
    // for n = 6, 6 & 5 would give 4 instead of 0.
    if (wrap == Wrap::Mask)
        return c & (n - 1);
    // The C++ remainder takes the sign of c, so -1 % 6 is -1 and needs n added to become 5.
    const int r = c % n;
    return r < 0 ? r + n : r;
}

// Centres a footprint of nRatio * nDiameterFactor texels on the nRatio source texels of one
// destination texel. Ratio 2 with factor 3 gives 1 - 3 = -2, so six taps cover -2 .. 3 around
// texels 0 and 1. An axis that is not reduced starts at 0.
inline int StartOffset(int nRatio, int nDiameterFactor)
{
    if (nRatio < 2)
        return 0;
    return (nRatio >> 1) - ((nRatio * nDiameterFactor) >> 1);
}

inline float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

struct Axes
{
    int sx, sy, sz;  // start offsets
    bool cx, cy, cz; // clamp flags
};

// Gathers the weighted sums and stores them clamped to 0 .. 1. With the alpha test, alpha becomes
// 0 or 1, and a second walk over the same taps spreads it back to the source texels.
void ResampleTexel(const FloatResampleInfo& info, const Axes& axes, Wrap wrap, bool bAlphaTest,
                   int x, int y, int z)
{
    const ResampleKernel& k = *info.m_pKernel;
    const int x0 = axes.sx + x * info.m_nRatioX, y0 = axes.sy + y * info.m_nRatioY;
    const int z0 = axes.sz + z * info.m_nRatioZ;
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int tz = 0; tz < k.m_nDepth; ++tz)
        for (int ty = 0; ty < k.m_nHeight; ++ty)
            for (int tx = 0; tx < k.m_nWidth; ++tx) {
                // Weights are stored with x running fastest, then y, then z.
                const float w = k.m_pWeights[(ty + tz * k.m_nHeight) * k.m_nWidth + tx];
                if (w == 0.0f)
                    continue;
                const int ix = Address(x0 + tx, info.m_nSourceWidth, axes.cx, wrap);
                const int iy = Address(y0 + ty, info.m_nSourceHeight, axes.cy, wrap);
                const int iz = Address(z0 + tz, info.m_nSourceDepth, axes.cz, wrap);
                float px[4];
                info.m_pSource->GetPixel(ix, iy, iz, px);
                for (int c = 0; c < 3; ++c)
                    sums[c] += px[c] * w;
                // The alpha test sums the weights of texels above the cutoff, not their alpha
                // values, so the result is the opaque share of the footprint.
                if (!bAlphaTest)
                    sums[3] += px[3] * w;
                else if (px[3] > 0.7529412f)
                    sums[3] += w;
            }
    CFloatImage& dst = *info.m_pDestination;
    for (int c = 0; c < 3; ++c)
        dst.Channel(c, x, y, z) = Clamp01(sums[c]);
    if (!bAlphaTest) {
        dst.Channel(3, x, y, z) = Clamp01(sums[3]);
        return;
    }
    const float flAlpha = sums[3] >= info.m_flAlphaThreshold ? 1.0f : 0.0f;
    dst.Channel(3, x, y, z) = flAlpha;
    for (int tz = 0; tz < k.m_nDepth; ++tz)
        for (int ty = 0; ty < k.m_nHeight; ++ty)
            for (int tx = 0; tx < k.m_nWidth; ++tx) {
                const float w = k.m_pWeights[(ty + tz * k.m_nHeight) * k.m_nWidth + tx];
                if (w == 0.0f)
                    continue;
                const int ix = Address(x0 + tx, info.m_nSourceWidth, axes.cx, wrap);
                const int iy = Address(y0 + ty, info.m_nSourceHeight, axes.cy, wrap);
                const int iz = Address(z0 + tz, info.m_nSourceDepth, axes.cz, wrap);
                // Coverage accumulates over neighbouring destination texels whose kernels overlap,
                // and nothing here clears it, so the buffer must arrive zeroed. A transparent
                // result adds nothing.
                info.m_pCoverage[(int64_t(iz) * info.m_nSourceHeight + iy) * info.m_nSourceWidth +
                                 ix] += w * flAlpha;
            }
}

// After a band: coverage becomes its distance from the source alpha, and destination texels
// that are not opaque become opaque where the footprint's average exceeds the threshold.
void HighFrequencyPass(const FloatResampleInfo& info, const Axes& axes, Wrap wrap, int y0, int y1,
                       int z0, int z1)
{
    const int w = info.m_nSourceWidth, h = info.m_nSourceHeight, d = info.m_nSourceDepth;
    for (int z = 0; z < d; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float& c = info.m_pCoverage[(int64_t(z) * h + y) * w + x];
                // Coverage 1 over a source alpha of 0.2 becomes 0.8. This rewrites the buffer for
                // the whole source, so coverage from one band cannot be carried into another.
                c = std::fabs(c - info.m_pSource->Channel(3, x, y, z));
            }
    // A ratio of 0 marks an unused axis and is left out: ratios 2, 2 and 0 give 4, matching the
    // single z step in the loop below.
    int nDivisor = 1;
    for (int r : {info.m_nRatioX, info.m_nRatioY, info.m_nRatioZ})
        if (r != 0)
            nDivisor *= r;
    CFloatImage& dst = *info.m_pDestination;
    for (int z = z0; z < z1; ++z)
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < dst.NumCols(); ++x) {
                // Alpha is exactly 0 or 1 after the alpha test, so the exact comparison holds.
                // This pass only raises alpha, and it never changes the coverage it reads, so
                // texel order does not matter.
                if (dst.Channel(3, x, y, z) == 1.0f)
                    continue;
                float flSum = 0.0f;
                for (int tz = 0; tz < (info.m_nRatioZ ? info.m_nRatioZ : 1); ++tz)
                    for (int ty = 0; ty < info.m_nRatioY; ++ty)
                        for (int tx = 0; tx < info.m_nRatioX; ++tx) {
                            const int ix =
                                Address(axes.sx + x * info.m_nRatioX + tx, w, axes.cx, wrap);
                            const int iy =
                                Address(axes.sy + y * info.m_nRatioY + ty, h, axes.cy, wrap);
                            const int iz =
                                Address(axes.sz + z * info.m_nRatioZ + tz, d, axes.cz, wrap);
                            flSum += info.m_pCoverage[(int64_t(iz) * h + iy) * w + ix];
                        }
                if (info.m_flAlphaHiFreqThreshold < flSum / float(nDivisor))
                    dst.Channel(3, x, y, z) = 1.0f;
            }
}

// Wrap mode and alpha test are template parameters, so each table entry is a separate function
// with both choices fixed.
template <Wrap wrap, bool bAlphaTest>
void ResampleBand(const FloatResampleInfo& info, int nFirst, int nCount)
{
    const int d = info.m_pKernel->m_nDiameterFactor;
    const Axes axes = {
        StartOffset(info.m_nRatioX, d),         StartOffset(info.m_nRatioY, d),
        StartOffset(info.m_nRatioZ, d),         (info.m_nFlags & kResampleClampX) != 0,
        (info.m_nFlags & kResampleClampY) != 0, (info.m_nFlags & kResampleClampZ) != 0};
    const CFloatImage& dst = *info.m_pDestination;
    int y0 = 0, y1 = dst.NumRows(), z0 = 0, z1 = dst.NumSlices();
    // A band counts rows in a flat image and whole slices in a volume: nFirst = 4 and nCount = 2
    // means rows 4 and 5, or slices 4 and 5. The range must lie inside the destination.
    if (dst.NumSlices() == 1)
        y0 = nFirst, y1 = nFirst + nCount;
    else
        z0 = nFirst, z1 = nFirst + nCount;
    for (int z = z0; z < z1; ++z)
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < dst.NumCols(); ++x)
                ResampleTexel(info, axes, wrap, bAlphaTest, x, y, z);
    // Must wait until the whole band is resampled, because later texels still add to the coverage
    // of earlier ones' source texels.
    if (bAlphaTest)
        HighFrequencyPass(info, axes, wrap, y0, y1, z0, z1);
}
} // namespace

// The index is 2 for mask wrapping plus 1 for the alpha test. Mask entries need a power-of-two
// source size on each axis that is not clamped, and alpha-test entries need m_pCoverage with one
// float per source texel.
const FloatResampleFn g_FloatResampleKernels[4] = {
    ResampleBand<Wrap::Modulo, false>,
    ResampleBand<Wrap::Modulo, true>,
    ResampleBand<Wrap::Mask, false>,
    ResampleBand<Wrap::Mask, true>,
};
