// Float images (four float channels over columns x rows x slices in a structure-of-arrays
// container) and the float resampling kernels that compute one destination mip level, in bands
// of rows or slices so that bands can run as separate jobs. An image belongs to one thread at a
// time; bands of one level may run at once when their destination rows do not overlap (the
// alpha-test entries also share the coverage buffer and must run one band at a time).
#pragma once

#include "corelib/soacontainer.h"

// Channel flags of CFloatImage::Init: bit c gives channel c a full plane (else one constant
// value). A constant alpha is set to 1.0; full planes start undefined.
constexpr int kFloatImageRed = 1;
constexpr int kFloatImageGreen = 2;
constexpr int kFloatImageBlue = 4;
constexpr int kFloatImageAlpha = 8;
constexpr int kFloatImageAllChannels = 15;

class CFloatImage : public CSOAContainer
{
  public:
    CFloatImage() = default;
    CFloatImage(int nColumns, int nRows, int nSlices, int nChannelFlags);

    // Frees the planes and allocates them again for the size and channel flags.
    void Init(int nColumns, int nRows, int nSlices, int nChannelFlags);

    // The four floats (red, green, blue, alpha) of a texel.
    void GetPixel(int x, int y, int z, float* pRGBA) const;
    float& Channel(int nChannel, int x, int y, int z = 0) const
    {
        return Element<float>(nChannel, x, y, z);
    }

    // Packs high-range colour into 0 .. 1 with a per-texel scale in alpha, so that colour =
    // stored colour x alpha x flMaxScale; channels above flMaxScale are clamped first, and texels
    // with no positive channel become all 0. The image must have four full planes.
    void PackScaleToAlpha(float flMaxScale);
};

// A filter kernel: per-tap weights, index (ty + tz x height) x width + tx.
struct ResampleKernel
{
    const float* m_pWeights;
    const float* m_pInverseWeight;
    int m_nWidth;
    int m_nHeight;
    int m_nDepth;
    int m_nDiameterFactor;
};

constexpr int kResampleClampX = 1;
constexpr int kResampleClampY = 2;
constexpr int kResampleClampZ = 4;

struct FloatResampleInfo
{
    const CFloatImage* m_pSource;
    CFloatImage* m_pDestination;
    const ResampleKernel* m_pKernel;
    float* m_pCoverage; // one float per source texel; alpha-test entries only
    int m_nFlags;       // kResampleClamp* bits; an axis without its flag wraps
    int m_nSourceWidth;
    int m_nSourceHeight;
    int m_nSourceDepth;
    float m_flAlphaThreshold;
    float m_flAlphaHiFreqThreshold;
    int m_nRatioX; // source texels per destination texel
    int m_nRatioY;
    int m_nRatioZ;
};

// Computes destination rows first .. first + count - 1 of slice 0 when the destination depth is
// 1, else destination slices first .. first + count - 1.
using FloatResampleFn = void (*)(const FloatResampleInfo& info, int nFirst, int nCount);

// Entries: 0 wrap by modulo, 1 modulo with alpha test, 2 wrap by AND (size - 1), 3 AND with
// alpha test.
extern const FloatResampleFn g_FloatResampleKernels[4];
