// BMP pictures through the bitmap reader, unpacked from its bottom-up section.
#include "imagelib/imageloader.h"
#include "loadersupport.h"
#include "win32/bmpreader.h"

#include <cstdio>

namespace {
// Unpacks the section into top-down RGBA8888 rows.
void UnpackSection(const Win32Bitmap& bitmap, uint8_t* pPixels)
{
    const int32_t width = bitmap.m_nWidth, height = bitmap.m_nHeight;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pSrc = bitmap.m_pBits + size_t(y) * size_t(bitmap.m_nWidthBytes);
        uint8_t* pOut = pPixels + size_t(height - 1 - y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, pOut += 4) {
            switch (bitmap.m_nBitsPixel) {
                case 32:
                    pOut[0] = pSrc[4 * x + 2];
                    pOut[1] = pSrc[4 * x + 1];
                    pOut[2] = pSrc[4 * x];
                    pOut[3] = pSrc[4 * x + 3];
                    continue;
                case 24:
                    pOut[0] = pSrc[3 * x + 2];
                    pOut[1] = pSrc[3 * x + 1];
                    pOut[2] = pSrc[3 * x];
                    pOut[3] = 255;
                    continue;
                default:
                    break;
            }
            unsigned nIndex;
            if (bitmap.m_nBitsPixel == 8)
                nIndex = pSrc[x];
            else if (bitmap.m_nBitsPixel == 4)
                nIndex = (pSrc[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
            else
                nIndex = (pSrc[x >> 3] >> (7 - (x & 7))) & 1;
            const uint8_t* pEntry = bitmap.m_ColorTable[nIndex];
            pOut[0] = pEntry[2];
            pOut[1] = pEntry[1];
            pOut[2] = pEntry[0];
            pOut[3] = 255;
        }
    }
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
        FILE* pProbe = fopen(ImageOSPath(pszPath).c_str(), "rb");
        if (!pProbe)
            return FailLoad(pResult, kImageLoadCannotOpen);
        fclose(pProbe);
        return FailLoad(pResult, kImageLoadCannotDecode);
    }
    return FromSection(bitmap, pWidth, pHeight, pResult);
}
