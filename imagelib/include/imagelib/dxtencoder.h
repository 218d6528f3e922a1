// The encoder from 8-bit pictures to the block formats DXT1, DXT3 and DXT5 (and DXT1 with
// one-bit alpha). Colour blocks are fitted with channel weights by an iterative least-squares
// cluster fit and a search over the 5/6/5-bit roundings; alpha blocks are explicit 4-bit values
// (DXT3) or interpolated 3-bit indices chosen among five strategies (DXT5). Stateless apart from
// constant lookup tables built once, so surfaces may be encoded on several threads at once.
#pragma once

#include <cstdint>

// Pixel layout of a surface (the fields of a DirectDraw pixel format).
struct DXTPixelFormat
{
    uint32_t m_nSize;  // sizeof(DXTPixelFormat)
    uint32_t m_nFlags; // kDXTPixelFlag* bits
    uint32_t m_nFourCC;
    uint32_t m_nBitCount; // bits per pixel; the encoding kind in a destination description
    uint32_t m_nRedMask;
    uint32_t m_nGreenMask;
    uint32_t m_nBlueMask;
    uint32_t m_nAlphaMask;
};

constexpr uint32_t kDXTPixelFlagAlpha = 0x1;
constexpr uint32_t kDXTPixelFlagFourCC = 0x4;
constexpr uint32_t kDXTPixelFlagRGB = 0x40;
constexpr uint32_t kDXTSurfaceFlags = 0x1806; // height, width, pixel format, surface pointer
constexpr uint32_t kDXTFourCC = 0x12345678;

// A surface: the fields of a DirectDraw surface description that the encoder reads or fills.
struct DXTSurfaceDesc
{
    uint32_t m_nSize; // sizeof(DXTSurfaceDesc)
    uint32_t m_nFlags;
    uint32_t m_nHeight;
    uint32_t m_nWidth;
    int32_t m_nPitch; // bytes from one row to the next
    void* m_pSurface;
    uint32_t m_nColorKeyLow; // source colour key, for kind kDXTKindColorKey
    uint32_t m_nColorKeyHigh;
    DXTPixelFormat m_PixelFormat;
};

// Encoding kinds: the low byte selects DXT1 transparency, the high byte DXT3 or DXT5.
constexpr int kDXTKindOpaque = 0;
constexpr int kDXTKindColorKey = 1;
constexpr int kDXTKindOneBitAlpha = 2;
constexpr int kDXTKindDXT3 = 0x100;
constexpr int kDXTKindDXT5 = 0x200;

// Channel weights of the colour fit (red, green, blue).
constexpr float kDXTChannelWeights[3] = {0.3086f, 0.6094f, 0.082f};

// Encodes a surface into blocks, 4 x 4 pixels each, every started block written (so the
// destination needs PixelFormatMemorySize bytes). With a palette the source holds 8-bit indices
// into 256 four-byte entries. Fills the destination description.
void EncodeDXTSurface(const DXTSurfaceDesc& src, const uint8_t* pPalette, DXTSurfaceDesc& dst,
                      uint8_t* pBlocks, int nKind, const float* pChannelWeights);

// One colour block to fit. Colours are 0 .. 1 per channel.
struct DXTColorBlock
{
    int m_nPixels;
    double m_Colors[16][3];
    double m_Weights[3];  // negative weights count as 0
    int m_nMaxPalette;    // 3 when some pixel of the block is transparent, else 4
    bool m_bAlphaSurface; // DXT3 or DXT5: the palette is always 4
    // Results.
    int m_nPalette;        // 3 or 4
    int m_Endpoints[2][3]; // 5/6/5-bit values
    int m_Indices[16];     // palette index of each pixel: 0, 1 endpoints; 2, 3 interpolated
};

// One alpha block to fit. Values are 0 .. 1.
struct DXTAlphaBlock
{
    int m_nValues;
    float m_Values[16];
    bool m_bNeedZero; // require an endpoint at 0 (unused here)
    bool m_bNeedOne;  // require an endpoint at 1 (unused here)
    // Results.
    int m_nMode;        // 6 or 8 levels
    int m_Endpoints[2]; // 8-bit
    int m_Indices[16];  // 0 .. 7
};

void EncodeDXTColorBlock(DXTColorBlock& block);
void EncodeDXTAlphaBlock(DXTAlphaBlock& block);
