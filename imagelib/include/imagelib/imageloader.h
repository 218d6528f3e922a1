// Preview picture loaders (BMP, JPEG, PNG, TGA) and the area-averaging resize. Every loader
// returns RGBA8888 pixels, rows top to bottom, width x 4 bytes each, allocated from g_pMemAlloc
// and owned by the caller (release with g_pMemAlloc->Free), or null with a non-zero result code.
// Loaders keep no state between calls; every file and decoder object lives within one call.
#pragma once

#include <cstddef>
#include <cstdint>

class CUtlByteStream;
class IFileAccess;

// Result codes written through the loaders' last parameter.
using ImageLoadResult = int;
constexpr ImageLoadResult kImageLoadOK = 0;
constexpr ImageLoadResult kImageLoadNoMemory = 1;
constexpr ImageLoadResult kImageLoadCannotOpen = 2;   // the file cannot be opened or read
constexpr ImageLoadResult kImageLoadCannotDecode = 3; // opens, but cannot be read or decoded
constexpr ImageLoadResult kImageLoadUnsupported = 4;  // unknown extension; PNG rows not RGBA
constexpr ImageLoadResult kImageLoadUnsupportedTGA = 5;
constexpr ImageLoadResult kImageLoadUnsupportedBitmap = 6; // depth or header query
constexpr ImageLoadResult kImageLoadNotRGB = 7;            // JPEG that is not 3-component RGB

// Pictures are refused (with the loader's read-failure code) when their pixels would take more
// than this many bytes, or when a side is zero or negative.
constexpr int64_t kImageMaxPixelBytes = int64_t(1) << 28;

// Picks the loader by the path's extension ("bmp", "jpg", "jpeg", "png", "tga", any case);
// anything else gives kImageLoadUnsupported without opening the file.
uint8_t* LoadImageByExtension(const char* pszPath, int* pWidth, int* pHeight, int* pResult);

// BMP, JPEG and TGA read operating-system paths; PNG reads through the file system's search
// paths (no path ID).
uint8_t* LoadBMPImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult);
uint8_t* LoadJPEGImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult);
uint8_t* LoadPNGImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult);
uint8_t* LoadTGAImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult);

// The decoders behind the loaders, for a whole picture file held in memory (not kept after the
// call). They give the codes of the loaders but kImageLoadCannotOpen.
uint8_t* DecodeBMPFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                             int* pResult);
uint8_t* DecodeJPEGFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                              int* pResult);
uint8_t* DecodePNGFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                             int* pResult);
uint8_t* DecodeTGAFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                             int* pResult);
// Decodes the PNG file held in the buffer, from its start.
uint8_t* DecodePNGFromBuffer(CUtlByteStream& buffer, int* pWidth, int* pHeight, int* pResult);

// The file access that LoadPNGImage reads through: g_pFileSystem unless another one is set (a
// test's or a tool's own); null returns to g_pFileSystem. Main thread only.
void SetImageFileAccess(IFileAccess* pFileAccess);

// Area-averaging resize of packed RGBA8888 pictures; the destination holds width x height x 4
// bytes and does not overlap the source. 0 after resizing; 2, with nothing written, when either
// picture is null or a size is not positive.
int ResizeRGBA8888(const uint8_t* pSrc, int srcWidth, int srcHeight, uint8_t* pDst, int width,
                   int height);
