// EncodeToATIBlocks: ARGB8888 pictures to ATI1N / ATI2N through the block-compression library.
#include "aticompress/aticompress.h"
#include "imagelib/pixelformat.h"
#include "kelm0/memalloc.h"

#include <cstring>

// Checks the request, copies the caller's pixels into a temporary buffer, has
// AtiCompress_ConvertTexture write the blocks straight into pDst, and frees the copy whatever the
// result. Only packed rows are taken, so both strides must be 0. The result is true when the
// library reports 0, and also for an empty picture, where nothing is written.
bool EncodeToATIBlocks(const uint8_t* pSrc, PixelFormat srcFormat, uint8_t* pDst,
                       PixelFormat dstFormat, int width, int height, int srcStride, int dstStride)
{
    if (srcStride != 0 || dstStride != 0 || srcFormat != PixelFormat::ARGB8888)
        return false;
    if (dstFormat != PixelFormat::ATI2N && dstFormat != PixelFormat::ATI1N)
        return false;
    if (width <= 0 || height <= 0)
        return true;
    AtiTexture source = {};
    source.m_nSize = sizeof(AtiTexture);
    source.m_nWidth = uint32_t(width);
    source.m_nHeight = uint32_t(height);
    source.m_nFormat = kAtiFormatARGB8888;
    // The library derives the size from the dimensions and format set above, so those come first.
    source.m_nDataSize = AtiCompress_CalculateBufferSize(&source);
    const uint64_t nSourceBytes = uint64_t(width) * height * 4;
    // The copy below writes width x height x 4 bytes, so a smaller buffer size has to stop here.
    if (source.m_nDataSize < nSourceBytes)
        return false;
    source.m_pData = static_cast<uint8_t*>(g_pMemAlloc->Alloc(source.m_nDataSize));
    if (!source.m_pData)
        return false;
    memcpy(source.m_pData, pSrc, size_t(nSourceBytes));

    AtiTexture destination = {};
    destination.m_nSize = sizeof(AtiTexture);
    destination.m_nWidth = uint32_t(width);
    destination.m_nHeight = uint32_t(height);
    destination.m_nFormat = dstFormat == PixelFormat::ATI2N ? kAtiFormatATI2N : kAtiFormatATI1N;
    // This size is the library's own figure, not a measure of pDst; the caller must provide that
    // much room.
    destination.m_nDataSize = AtiCompress_CalculateBufferSize(&destination);
    destination.m_pData = pDst;
    const int nResult = AtiCompress_ConvertTexture(&source, &destination, nullptr, nullptr, 0, 0);
    g_pMemAlloc->Free(source.m_pData);
    return nResult == 0;
}
