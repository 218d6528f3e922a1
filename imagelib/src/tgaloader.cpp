// Uncompressed true-colour TGA pictures (24 and 32 bits, left to right, either origin).
#include "imagelib/imageloader.h"
#include "imageloader_internal.h"

#include <cstdio>
#include <cstring>

namespace {
// The 18-byte header, fields in file order, multi-byte fields little-endian.
struct TGAHeader
{
    uint8_t m_nIdentLength;
    uint8_t m_nColorMapType;
    uint8_t m_nImageType;
    uint16_t m_nColorMapFirst;
    uint16_t m_nColorMapLength;
    uint8_t m_nColorMapBits;
    uint16_t m_nXOrigin;
    uint16_t m_nYOrigin;
    int16_t m_nWidth;
    int16_t m_nHeight;
    uint8_t m_nPixelDepth;
    uint8_t m_nDescriptor;
};

constexpr uint8_t kTGARightToLeft = 0x10;
constexpr uint8_t kTGATopLeft = 0x20;

bool Read8(FILE* pFile, uint8_t* pValue)
{
    return fread(pValue, 1, 1, pFile) == 1;
}

bool Read16(FILE* pFile, uint16_t* pValue)
{
    uint8_t bytes[2];
    if (fread(bytes, 1, 2, pFile) != 2)
        return false;
    *pValue = uint16_t(bytes[0] | (bytes[1] << 8));
    return true;
}

// Reads the header field by field; false when the file ends within it.
bool ReadTGAHeader(FILE* pFile, TGAHeader* pHeader)
{
    uint16_t nWidth = 0, nHeight = 0;
    const bool bOk =
        Read8(pFile, &pHeader->m_nIdentLength) && Read8(pFile, &pHeader->m_nColorMapType) &&
        Read8(pFile, &pHeader->m_nImageType) && Read16(pFile, &pHeader->m_nColorMapFirst) &&
        Read16(pFile, &pHeader->m_nColorMapLength) && Read8(pFile, &pHeader->m_nColorMapBits) &&
        Read16(pFile, &pHeader->m_nXOrigin) && Read16(pFile, &pHeader->m_nYOrigin) &&
        Read16(pFile, &nWidth) && Read16(pFile, &nHeight) &&
        Read8(pFile, &pHeader->m_nPixelDepth) && Read8(pFile, &pHeader->m_nDescriptor);
    pHeader->m_nWidth = int16_t(nWidth);
    pHeader->m_nHeight = int16_t(nHeight);
    return bOk;
}

void FlipRows(uint8_t* pPixels, int width, int height)
{
    const size_t nRowBytes = size_t(width) * 4;
    for (int i = 0; i < height - 1 - i; ++i) {
        uint8_t* a = pPixels + size_t(i) * nRowBytes;
        uint8_t* b = pPixels + size_t(height - 1 - i) * nRowBytes;
        for (size_t k = 0; k < nRowBytes; ++k) {
            const uint8_t t = a[k];
            a[k] = b[k];
            b[k] = t;
        }
    }
}

// Raw file pixels (blue, green, red[, alpha]) to RGBA8888; returns the block to keep.
uint8_t* ToRGBA(uint8_t* pRaw, int nDepth, int64_t nPixels)
{
    if (nDepth == 32) {
        for (int64_t i = 0; i < nPixels; ++i) {
            uint8_t* p = pRaw + 4 * i;
            const uint8_t t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
        return pRaw;
    }
    uint8_t* pPixels = AllocPixels(nPixels * 4);
    if (pPixels) {
        for (int64_t i = 0; i < nPixels; ++i) {
            pPixels[4 * i] = pRaw[3 * i + 2];
            pPixels[4 * i + 1] = pRaw[3 * i + 1];
            pPixels[4 * i + 2] = pRaw[3 * i];
            pPixels[4 * i + 3] = 255;
        }
    }
    FreePixels(pRaw);
    return pPixels;
}
} // namespace

uint8_t* DecodeTGAFromStream(FILE* pFile, int* pWidth, int* pHeight, int* pResult)
{
    TGAHeader header;
    if (!ReadTGAHeader(pFile, &header))
        return FailLoad(pResult, kImageLoadCannotDecode);
    if (header.m_nImageType != 2 || (header.m_nDescriptor & kTGARightToLeft) ||
        (header.m_nPixelDepth != 24 && header.m_nPixelDepth != 32))
        return FailLoad(pResult, kImageLoadUnsupportedTGA);
    const int width = header.m_nWidth, height = header.m_nHeight;
    if (!IsAcceptedPictureSize(width, height))
        return FailLoad(pResult, kImageLoadCannotDecode);
    long nSkip = header.m_nIdentLength;
    if (header.m_nColorMapType == 1)
        nSkip += long(header.m_nColorMapLength) * ((header.m_nColorMapBits + 7) / 8);
    if (nSkip > 0 && fseek(pFile, nSkip, SEEK_CUR) != 0)
        return FailLoad(pResult, kImageLoadCannotDecode);
    const int nDepth = header.m_nPixelDepth;
    const int64_t nPixels = int64_t(width) * height;
    const int64_t nRawBytes = nPixels * (nDepth / 8);
    uint8_t* pRaw = AllocPixels(nRawBytes);
    if (!pRaw)
        return FailLoad(pResult, kImageLoadNoMemory);
    // A file that ends before its last pixel is refused rather than returned half filled.
    if (fread(pRaw, 1, size_t(nRawBytes), pFile) != size_t(nRawBytes)) {
        FreePixels(pRaw);
        return FailLoad(pResult, kImageLoadCannotDecode);
    }
    uint8_t* pPixels = ToRGBA(pRaw, nDepth, nPixels);
    if (!pPixels)
        return FailLoad(pResult, kImageLoadNoMemory);
    if (!(header.m_nDescriptor & kTGATopLeft))
        FlipRows(pPixels, width, height);
    *pWidth = width;
    *pHeight = height;
    *pResult = kImageLoadOK;
    return pPixels;
}

uint8_t* LoadTGAImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    FILE* pFile = fopen(ImageOSPath(pszPath).c_str(), "rb");
    if (!pFile)
        return FailLoad(pResult, kImageLoadCannotOpen);
    uint8_t* pPixels = DecodeTGAFromStream(pFile, pWidth, pHeight, pResult);
    fclose(pFile);
    return pPixels;
}
