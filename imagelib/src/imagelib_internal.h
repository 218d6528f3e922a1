// Helpers shared by the image library's source files; not part of its interface.
#pragma once

#include "imagelib/pixelformat.h"

#include <cstdint>

// Packs one texel's high-range colour into 0 .. 1 with a scale in alpha (see
// CFloatImage::PackScaleToAlpha): rgba[0..2] in, all four channels out.
void PackScaleToAlphaTexel(float* pRGBA, float flMaxScale);

// Decodes a packed picture of DXT1, DXT5, ATI1N or ATI2N blocks into packed rows of the
// destination format. Every started 4 x 4 block is read; only pixels inside the picture are
// written. False for a pair that has no decoder.
bool DecodeBlockPicture(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst,
                        PixelFormat dstFormat, int width, int height);

// Decodes one 8-byte alpha (channel) block into 16 values, pixel k row-major.
void DecodeAlphaBlock(const uint8_t* pBlock, uint8_t* pValues);
// Decodes one 8-byte colour block into 16 RGBA8888 pixels, row-major.
void DecodeColorBlock(const uint8_t* pBlock, uint8_t* pRGBA);
