// The image library's pixel formats: the constant format table, the memory size of images and
// mip chains, half-float conversion and ConvertPixelFormat, the one function through which
// pictures change format. Conversions keep no state and may run on several threads at once.
#pragma once

#include <cstdint>

// Values are the rows of the format table.
enum class PixelFormat : int {
    RGBA8888 = 0,
    ABGR8888,
    RGB888,
    BGR888,
    RGB565,
    I8,
    IA88,
    P8,
    A8,
    RGB888_BLUESCREEN,
    BGR888_BLUESCREEN,
    ARGB8888,
    BGRA8888,
    DXT1,
    DXT3,
    DXT5,
    BGRX8888,
    BGR565,
    BGRX5551,
    BGRA4444,
    DXT1_ONEBITALPHA,
    BGRA5551,
    UV88,
    UVWQ8888,
    RGBA16161616F,
    RGBA16161616,
    UVLX8888,
    R32F,
    RGB323232F,
    RGBA32323232F,
    RG1616F,
    RG3232F,
    RGBX8888,
    NV_NULL,
    ATI2N,
    ATI1N,
    RGBA1010102,
    BGRA1010102,
    R16F,
    D16,
    D15S1,
    D32,
    D24S8,
    LINEAR_D24S8,
    D24X8,
    D24X4S4,
    D24FS8,
    D16_SHADOW,
    D24X8_SHADOW,
    LINEAR_BGRX8888,
    LINEAR_RGBA8888,
    LINEAR_ABGR8888,
    LINEAR_ARGB8888,
    LINEAR_BGRA8888,
    LINEAR_RGB888,
    LINEAR_BGR888,
    LINEAR_BGRX5551,
    LINEAR_I8,
    LINEAR_RGBA16161616,
    LE_BGRX8888,
    LE_BGRA8888,
};

constexpr int kPixelFormatCount = 61;

// Flag bits of PixelFormatDesc::m_nFlags.
constexpr uint8_t kPixelFormatCompressed = 1;
constexpr uint8_t kPixelFormatFloat = 2;
constexpr uint8_t kPixelFormatDepth = 4;

// One row of the format table. Bytes per pixel is 0 for block-compressed formats.
struct PixelFormatDesc
{
    const char* m_pszName;
    uint8_t m_nBytesPerPixel;
    uint8_t m_nRedBits;
    uint8_t m_nGreenBits;
    uint8_t m_nBlueBits;
    uint8_t m_nAlphaBits;
    uint8_t m_nDepthBits;
    uint8_t m_nStencilBits;
    uint8_t m_nFlags;
};

// The format's row; format must be one of the 61 formats.
const PixelFormatDesc& GetPixelFormatDesc(PixelFormat format);
bool IsBlockCompressed(PixelFormat format);

// Bytes of an image of width x height x depth texels. levels 1 is one image, 0 the whole mip chain
// down to 1 x 1 x 1, n the first n levels. Block formats count every started 4 x 4 block. pRows
// (when not null) receives the rows of one level (block rows for block formats), 0 for chains.
int64_t PixelFormatMemorySize(int width, int height, int depth, int levels, PixelFormat format,
                              int* pRows);
int64_t PixelFormatImageSize(int width, int height, int depth, PixelFormat format, bool bMipLevels,
                             int* pRows);

// Converts a rectangle of pixels. Strides are bytes from row to row, 0 meaning packed rows.
// Source and destination must not overlap. False when the pair is not supported.
bool ConvertPixelFormat(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst,
                        PixelFormat dstFormat, int width, int height, int srcStride, int dstStride);

// Row converters to and from RGBA8888 (source row, destination row, pixel count); null when the
// format has none.
using PixelRowFunc = void (*)(const uint8_t* pSrc, uint8_t* pDst, int nPixels);
PixelRowFunc GetUnpackRowFunc(PixelFormat format);
PixelRowFunc GetPackRowFunc(PixelFormat format);

// IEEE half floats. Infinities become +-65504, NaN becomes 0; FloatToHalf truncates.
float HalfToFloat(uint16_t nHalf);
uint16_t FloatToHalf(float flValue);

// Block encoders reached by ConvertPixelFormat; same parameters, true when blocks were written.
bool EncodeToDXT(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst, PixelFormat dstFormat,
                 int width, int height, int srcStride, int dstStride);
bool EncodeToATIBlocks(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst,
                       PixelFormat dstFormat, int width, int height, int srcStride, int dstStride);
