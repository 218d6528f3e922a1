// BMP pictures through the bitmap reader, unpacked from its bottom-up section.
#include "imagelib/imageloader.h"
#include "imagelib/pixelformat.h"
#include "kelm0/platform.h"
#include "loadersupport.h"
#include "win32/bmpreader.h"

#include <cstdio>

namespace {
// One palette entry (blue, green, red, reserved) as an RGBA8888 pixel.
void PutEntry(const uint8_t* pEntry, uint8_t* pOut)
{
    pOut[0] = pEntry[2];
    pOut[1] = pEntry[1];
    pOut[2] = pEntry[0];
    pOut[3] = 255;
}

// One section row to RGBA8888; the depth is one of 1, 4, 8, 24 and 32.
void UnpackRow(const Win32Bitmap& bitmap, const uint8_t* pSrc, uint8_t* pOut)
{
    const int32_t width = bitmap.m_nWidth;
    switch (bitmap.m_nBitsPixel) {
        case 32:
            // The fourth byte is kept as alpha.
            GetUnpackRowFunc(PixelFormat::BGRA8888)(pSrc, pOut, width);
            return;
        case 24:
            GetUnpackRowFunc(PixelFormat::BGR888)(pSrc, pOut, width);
            return;
        case 8:
            for (int32_t x = 0; x < width; ++x, pOut += 4)
                PutEntry(bitmap.m_ColorTable[pSrc[x]], pOut);
            return;
        case 4:
            // High nibble first.
            for (int32_t x = 0; x < width; ++x, pOut += 4)
                PutEntry(bitmap.m_ColorTable[(pSrc[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF], pOut);
            return;
        default:
            // Bit 7 first.
            for (int32_t x = 0; x < width; ++x, pOut += 4)
                PutEntry(bitmap.m_ColorTable[(pSrc[x >> 3] >> (7 - (x & 7))) & 1], pOut);
            return;
    }
}

// Unpacks the bottom-up section into top-down RGBA8888 rows.
void UnpackSection(const Win32Bitmap& bitmap, uint8_t* pPixels)
{
    const int32_t width = bitmap.m_nWidth, height = bitmap.m_nHeight;
    for (int32_t y = 0; y < height; ++y)
        UnpackRow(bitmap, bitmap.m_pBits + size_t(y) * size_t(bitmap.m_nWidthBytes),
                  pPixels + size_t(height - 1 - y) * size_t(width) * 4);
}

uint8_t* FromSection(Win32Bitmap& bitmap, int* pWidth, int* pHeight, int* pResult)
{
    const int nDepth = bitmap.m_nBitsPixel;
    if (nDepth != 1 && nDepth != 4 && nDepth != 8 && nDepth != 24 && nDepth != 32) {
        Win32_FreeBitmap(&bitmap);
        return FailLoad(pResult, kImageLoadUnsupportedBitmap);
    }
    if (!IsAcceptedPictureSize(bitmap.m_nWidth, bitmap.m_nHeight)) {
        Win32_FreeBitmap(&bitmap);
        return FailLoad(pResult, kImageLoadCannotDecode);
    }
    uint8_t* pPixels = AllocPixels(int64_t(bitmap.m_nWidth) * 4 * bitmap.m_nHeight);
    if (!pPixels) {
        Win32_FreeBitmap(&bitmap);
        return FailLoad(pResult, kImageLoadNoMemory);
    }
    UnpackSection(bitmap, pPixels);
    *pWidth = bitmap.m_nWidth;
    *pHeight = bitmap.m_nHeight;
    *pResult = kImageLoadOK;
    Win32_FreeBitmap(&bitmap);
    return pPixels;
}
} // namespace

uint8_t* DecodeBMPFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                             int* pResult)
{
    Win32Bitmap bitmap;
    if (!Win32_LoadBitmapMemory(pData, nSize, &bitmap))
        return FailLoad(pResult, kImageLoadCannotDecode);
    return FromSection(bitmap, pWidth, pHeight, pResult);
}

uint8_t* LoadBMPImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    Win32Bitmap bitmap;
    if (!Win32_LoadBitmapFile(pszPath, &bitmap)) {
        // The reader does not say why: a probe tells a file that opens from one that does not.
        FILE* pProbe = Plat_OpenRegularFileStream(ImageOSPath(pszPath).c_str(), false);
        if (!pProbe)
            return FailLoad(pResult, kImageLoadCannotOpen);
        fclose(pProbe);
        return FailLoad(pResult, kImageLoadCannotDecode);
    }
    return FromSection(bitmap, pWidth, pHeight, pResult);
}
