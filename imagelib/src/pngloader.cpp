// PNG pictures through libpng, decoded from the whole file in memory. Library errors return to
// a recovery point; nothing with a destructor lives between it and the jump.
#include "corelib/utlbytestream.h"
#include "imagelib/imageloader.h"
#include "loadersupport.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {
// The library's read callback over the byte stream: a read past the data ends the decode.
void PngByteStreamRead(png_structp pPng, png_bytep pDestination, png_size_t nLength)
{
    CUtlByteStream* pBuffer = static_cast<CUtlByteStream*>(png_get_io_ptr(pPng));
    // A short read jumps back to the setjmp in DecodePNGFromBuffer and does not return here, so
    // the library never goes on with a partly filled destination.
    if (size_t(pBuffer->GetBytesRemaining()) < nLength)
        png_longjmp(pPng, 1);
    pBuffer->ReadBytes(pDestination, int(nLength));
}

// Requests RGBA with 8 bits per channel whatever the file holds.
void RequestRGBA8(png_structp pPng, png_infop pInfo, int nBitDepth, int nColorType)
{
    if (nColorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(pPng);
    // Packed grey samples are scaled as well as widened: a white pixel of a 1-bit picture is
    // stored as 1 and must come out as 255.
    if (nColorType == PNG_COLOR_TYPE_GRAY && nBitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(pPng);
    // Transparency kept in a tRNS chunk, for palette entries or for one key colour, becomes a real
    // alpha channel.
    if (png_get_valid(pPng, pInfo, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(pPng);
    if (nBitDepth == 16)
        png_set_strip_16(pPng);
    if (nColorType == PNG_COLOR_TYPE_GRAY || nColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(pPng);
    // Pictures whose stored type has no alpha get an opaque fourth byte after blue, which makes up
    // the four channels that the decoder checks for.
    if (!(nColorType & PNG_COLOR_MASK_ALPHA))
        png_set_add_alpha(pPng, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(pPng);
}
} // namespace

// On success the caller owns the returned pixels. Width and height are written only at the very
// end, so a failed decode leaves them as they were.
uint8_t* DecodePNGFromBuffer(CUtlByteStream& buffer, int* pWidth, int* pHeight, int* pResult)
{
    // The library reads the buffer from its very start, signature included.
    buffer.SeekRead(CUtlByteStream::SEEK_HEAD, 0);
    // Peeking leaves the read position at 0, so png_read_info still finds the signature where it
    // expects it.
    const uint8_t* pData = static_cast<const uint8_t*>(buffer.PeekPointer(8));
    if (!pData || png_sig_cmp(pData, 0, 8) != 0)
        return FailLoad(pResult, kImageLoadCannotDecode);
    // With no error callbacks given, libpng's default handler jumps to png_jmpbuf, the same place
    // as the explicit png_longjmp calls below.
    png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = pPng ? png_create_info_struct(pPng) : nullptr;
    // pInfo is null whichever of the two creations failed, so one test covers both.
    if (!pInfo) {
        png_destroy_read_struct(pPng ? &pPng : nullptr, nullptr, nullptr);
        return FailLoad(pResult, kImageLoadNoMemory);
    }
    // Changed after the recovery point is set, so kept in memory across the jump.
    uint8_t* volatile pPixels = nullptr;
    png_bytep* volatile pRows = nullptr;
    // Holds the result to report if the next step jumps, so it must be updated before a step that
    // fails for another reason.
    volatile int nCode = kImageLoadCannotDecode;
    if (setjmp(png_jmpbuf(pPng))) {
        png_destroy_read_struct(&pPng, &pInfo, nullptr);
        FreePixels(pRows);
        FreePixels(pPixels);
        return FailLoad(pResult, nCode);
    }
    png_set_read_fn(pPng, &buffer, PngByteStreamRead);
    png_read_info(pPng, pInfo);
    png_uint_32 width = 0, height = 0;
    int nBitDepth = 0, nColorType = 0;
    png_get_IHDR(pPng, pInfo, &width, &height, &nBitDepth, &nColorType, nullptr, nullptr, nullptr);
    if (!IsAcceptedPictureSize(width, height))
        png_longjmp(pPng, 1);
    RequestRGBA8(pPng, pInfo, nBitDepth, nColorType);
    // Must follow the transform requests: only then do the row size and channel count describe the
    // converted output instead of the stored format.
    png_read_update_info(pPng, pInfo);
    const size_t nRowBytes = png_get_rowbytes(pPng, pInfo);
    // The row pointers below rely on tightly packed RGBA; a width of 100 must give rows of exactly
    // 400 bytes.
    if (png_get_channels(pPng, pInfo) != 4 || nRowBytes != size_t(width) * 4) {
        nCode = kImageLoadUnsupported;
        png_longjmp(pPng, 1);
    }
    nCode = kImageLoadNoMemory;
    // One 8-byte pointer per row, taken from the same allocator as the pixels so that FreePixels
    // releases both.
    pRows = static_cast<png_bytep*>(static_cast<void*>(AllocPixels(int64_t(height) * 8)));
    pPixels = AllocPixels(int64_t(height) * int64_t(nRowBytes));
    if (!pRows || !pPixels)
        png_longjmp(pPng, 1);
    nCode = kImageLoadCannotDecode;
    for (png_uint_32 y = 0; y < height; ++y)
        pRows[y] = pPixels + size_t(y) * nRowBytes;
    png_read_image(pPng, pRows);
    // Reads the chunks after the pixels; an error there also jumps, and the finished picture is
    // dropped.
    png_read_end(pPng, nullptr);
    FreePixels(pRows);
    png_destroy_read_struct(&pPng, &pInfo, nullptr);
    *pWidth = int(width);
    *pHeight = int(height);
    *pResult = kImageLoadOK;
    return pPixels;
}

uint8_t* DecodePNGFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                             int* pResult)
{
    // The size is checked before it is narrowed to int below.
    if (!pData || nSize > size_t(kImageMaxFileBytes))
        return FailLoad(pResult, kImageLoadCannotDecode);
    CUtlByteStream buffer;
    buffer.SetReadOnlyBuffer(pData, int(nSize));
    return DecodePNGFromBuffer(buffer, pWidth, pHeight, pResult);
}

uint8_t* LoadPNGImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    CUtlByteStream buffer;
    if (!ImageReadWholeFile(pszPath, buffer))
        return FailLoad(pResult, kImageLoadCannotOpen);
    uint8_t* pPixels = DecodePNGFromBuffer(buffer, pWidth, pHeight, pResult);
    buffer.ClearAndFree();
    return pPixels;
}
