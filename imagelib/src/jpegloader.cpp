// JPEG pictures through libjpeg. Library errors return to a recovery point; nothing with a
// destructor lives between it and the jump.
#include "imagelib/imageloader.h"
#include "imagelib/jpegerror.h"
#include "kelm0/dbg.h"
#include "loadersupport.h"

#include <csetjmp>
#include <cstring>
#include <jpeglib.h>

void JPEGErrorExit(j_common_ptr pInfo)
{
    char szMessage[JMSG_LENGTH_MAX];
    (*pInfo->err->format_message)(pInfo, szMessage);
    Warning("%s\n", szMessage);
    JPEGErrorManager* pManager = reinterpret_cast<JPEGErrorManager*>(pInfo->err);
    longjmp(pManager->m_Recovery, 1);
}

namespace {
constexpr int kJPEGRowBatch = 16;
} // namespace

uint8_t* DecodeJPEGFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                              int* pResult)
{
    jpeg_decompress_struct info;
    JPEGErrorManager errorManager;
    memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&errorManager.m_Manager);
    errorManager.m_Manager.error_exit = JPEGErrorExit;
    // Changed after the recovery point is set, so kept in memory across the jump.
    uint8_t* volatile pPixels = nullptr;
    if (setjmp(errorManager.m_Recovery)) {
        jpeg_destroy_decompress(&info);
        FreePixels(pPixels);
        return FailLoad(pResult, kImageLoadCannotDecode);
    }
    jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    // An empty buffer is a library error, so it ends at the recovery point.
    jpeg_mem_src(&info, pData, static_cast<unsigned long>(nSize));
    int nCode = kImageLoadOK;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !IsAcceptedPictureSize(info.image_width, info.image_height))
        nCode = kImageLoadCannotDecode;
    // Pictures that decode to RGB are asked for as RGBA straight away: the same colour
    // conversion, with alpha 255 written beside it, so no pass spreads the rows afterwards.
    const bool bRGB = nCode == kImageLoadOK && info.out_color_space == JCS_RGB;
    if (bRGB)
        info.out_color_space = JCS_EXT_RGBA;
    if (nCode == kImageLoadOK && !jpeg_start_decompress(&info))
        nCode = kImageLoadCannotDecode;
    else if (nCode == kImageLoadOK && (!bRGB || info.output_components != 4))
        nCode = kImageLoadNotRGB;
    else if (nCode == kImageLoadOK &&
             !(pPixels = AllocPixels(int64_t(info.output_height) * info.output_width * 4)))
        nCode = kImageLoadNoMemory;
    const size_t nRowBytes = size_t(info.output_width) * 4;
    while (nCode == kImageLoadOK && info.output_scanline < info.output_height) {
        // As many rows as the decoder has at hand, up to a small batch.
        JSAMPROW rows[kJPEGRowBatch];
        const JDIMENSION nFirst = info.output_scanline;
        JDIMENSION nWanted = info.output_height - nFirst;
        if (nWanted > JDIMENSION(kJPEGRowBatch))
            nWanted = kJPEGRowBatch;
        for (JDIMENSION i = 0; i < nWanted; ++i)
            rows[i] = pPixels + size_t(nFirst + i) * nRowBytes;
        if (jpeg_read_scanlines(&info, rows, nWanted) == 0)
            nCode = kImageLoadCannotDecode;
    }
    if (nCode != kImageLoadOK) {
        jpeg_destroy_decompress(&info);
        FreePixels(pPixels);
        return FailLoad(pResult, nCode);
    }
    *pWidth = int(info.image_width);
    *pHeight = int(info.image_height);
    *pResult = kImageLoadOK;
    jpeg_destroy_decompress(&info);
    return pPixels;
}

uint8_t* LoadJPEGImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    return LoadOSFileWith(DecodeJPEGFromMemory, pszPath, pWidth, pHeight, pResult);
}
