// Resampling kernels for 8-bit RGBA8888 pictures: each call computes one whole destination mip
// level from a source picture with a weighted filter kernel, with optional gamma-correct colour
// and alpha testing. The caller owns every buffer; a call keeps no state, but the alpha-test
// entries write the shared coverage buffer, so one level at a time per buffer.
#pragma once

#include "imagelib/floatimage.h"

#include <cstdint>

// Clamp flags of ResampleInfo::m_nFlags; an axis without its flag wraps (sizes are powers of
// two).
constexpr int kResample8ClampX = 0x8;
constexpr int kResample8ClampY = 0x10;
constexpr int kResample8ClampZ = 0x20;

// Source and destination of one 8-bit level; all sizes in texels. Pictures are packed: 4 bytes
// per texel, rows of the picture's width, slices of its height rows.
struct ResampleInfo
{
    const uint8_t* m_pSource;
    uint8_t* m_pDestination;
    int m_nSourceWidth;
    int m_nSourceHeight;
    int m_nSourceDepth;
    int m_nDestWidth;
    int m_nDestHeight;
    int m_nDestDepth;
    float m_flSourceGamma; // not read: the gamma table of each call stands for it
    float m_flDestGamma;   // gamma-correct colour is raised to 1 / this
    float m_flColorScale[4];
    float m_flColorGoal[4];   // result = (value - goal) x scale + goal, per channel R, G, B, A
    float m_flAlphaThreshold; // alpha test; negative means 0.4
    float m_flAlphaHiFreqThreshold; // alpha test; negative means 0.4
    int m_nFlags;                   // kResample8Clamp* bits
};

// One kernel entry. pGammaTable: 256 floats turning a source byte into linear colour (in byte
// units), read by the gamma-correct entries only. pCoverage: one float per source texel, read
// and written by the alpha-test entries only (the caller zeroes it before the level).
using ResampleFn = void (*)(const ResampleKernel& kernel, const ResampleInfo& info, int nRatioX,
                            int nRatioY, int nRatioZ, const float* pGammaTable, float* pCoverage);

// Entries 0 to 2 use one constant weight (the kernel's first weight) for every tap, entries 3
// to 5 per-tap weights. Colour: 0, 2, 3, 5 gamma-correct; 1, 4 linear. Alpha: 2 and 5 alpha
// test, the others filtered like linear colour.
extern const ResampleFn g_ResampleKernels[6];
