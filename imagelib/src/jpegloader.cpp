// JPEG pictures through libjpeg. Library errors return to a recovery point; nothing with a
// destructor lives between it and the jump.
#include "imagelib/imageloader.h"
#include "imageloader_internal.h"
#include "kelm0/dbg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace {
// The library's standard error manager followed by the recovery point of its error exit.
struct JPEGErrorManager
{
    jpeg_error_mgr m_Manager;
    jmp_buf m_Recovery;
};

// Reports the library's message as a warning and returns to the recovery point.
[[noreturn]] void JPEGErrorExit(j_common_ptr pInfo)
{
    char szMessage[JMSG_LENGTH_MAX];
    (*pInfo->err->format_message)(pInfo, szMessage);
    Warning("%s\n", szMessage);
    JPEGErrorManager* pManager = reinterpret_cast<JPEGErrorManager*>(pInfo->err);
    longjmp(pManager->m_Recovery, 1);
}

// Spreads width RGB triples into RGBA quadruples in place, from the last pixel back.
void SpreadRow(uint8_t* pRow, JDIMENSION width)
{
    for (JDIMENSION x = width; x-- > 0;) {
        pRow[4 * x + 3] = 255;
        pRow[4 * x + 2] = pRow[3 * x + 2];
        pRow[4 * x + 1] = pRow[3 * x + 1];
        pRow[4 * x] = pRow[3 * x];
    }
}
} // namespace

uint8_t* DecodeJPEGFromStream(FILE* pFile, int* pWidth, int* pHeight, int* pResult)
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
    jpeg_stdio_src(&info, pFile);
    int nCode = kImageLoadOK;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !IsAcceptedPictureSize(info.image_width, info.image_height) ||
        !jpeg_start_decompress(&info))
        nCode = kImageLoadCannotDecode;
    else if (info.out_color_space != JCS_RGB || info.output_components != 3)
        nCode = kImageLoadNotRGB;
    else if (!(pPixels = AllocPixels(int64_t(info.output_height) * info.output_width * 4)))
        nCode = kImageLoadNoMemory;
    const size_t nRowBytes = size_t(info.output_width) * 4;
    while (nCode == kImageLoadOK && info.output_scanline < info.output_height) {
        JSAMPROW pRow = pPixels + size_t(info.output_scanline) * nRowBytes;
        const JDIMENSION nLines = jpeg_read_scanlines(&info, &pRow, 1);
        SpreadRow(pRow, info.output_width);
        if (nLines == 0)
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
    FILE* pFile = fopen(ImageOSPath(pszPath).c_str(), "rb");
    if (!pFile)
        return FailLoad(pResult, kImageLoadCannotOpen);
    uint8_t* pPixels = DecodeJPEGFromStream(pFile, pWidth, pHeight, pResult);
    fclose(pFile);
    return pPixels;
}
