// The per-texel rule of CFloatImage::PackScaleToAlpha, shared with the float to 8-bit conversion.
#include "imagelib_internal.h"

#include <cmath>

void PackScaleToAlphaTexel(float* pRGBA, float flMaxScale)
{
    float rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] = pRGBA[c] > flMaxScale ? flMaxScale : pRGBA[c];
    float flMax = rgb[0];
    if (rgb[1] > flMax)
        flMax = rgb[1];
    if (rgb[2] > flMax)
        flMax = rgb[2];
    // Black, and colour with no positive channel, packs to all zeros (no scale to divide by).
    if (!(flMax > 0.0f)) {
        pRGBA[0] = pRGBA[1] = pRGBA[2] = pRGBA[3] = 0.0f;
        return;
    }
    const float flFraction = (1.0f / flMaxScale) * flMax;
    const double dblScaled = double(flFraction) * 255.0;
    double dblCeil = std::ceil(dblScaled);
    if (dblCeil > 255.0)
        dblCeil = 255.0;
    const int nScale = int(dblCeil);
    const float flProduct = float(double(flMaxScale) * (1.0 / 255.0) * nScale);
    const float flInverse = 1.0f / flProduct;
    for (int c = 0; c < 3; ++c)
        pRGBA[c] = rgb[c] * flInverse;
    pRGBA[3] = float(nScale * 0.00392156862745098);
}
