/*
 * Makes a synthetic photo, compresses it with libjpeg and decodes JPEG files with plain libjpeg
 * calls. CompressJPEG holds the compression steps and leaves the destination to a callback, for
 * which WriteJPEG supplies a file. Decoded rows go into a block from AllocPixels, which its
 * deleter returns through FreePixels. libjpeg's standard error handler is used throughout, and it
 * exits the process on a fatal error.
 */
#include "BenchPictures.h"

#include "../../imagelib/src/loadersupport.h"

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

std::vector<uint8_t> MakePhoto(int side)
{
    std::vector<uint8_t> rgb(size_t(side) * side * 3);
    uint32_t nSeed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            nSeed = nSeed * 1664525u + 1013904223u;
            // Gives -8 to 7. The three channels share the value, so the grain changes brightness
            // more than colour.
            const int nGrain = int((nSeed >> 24) & 15) - 8;
            const int r = (x * 255) / side + ((x / 97 + y / 61) % 3) * 9;
            const int g = (y * 255) / side;
            const int b = 128 + int(100.0 * __builtin_sin(x * 0.004) * __builtin_cos(y * 0.003));
            const int v[3] = {r + nGrain, g + nGrain, b + nGrain};
            // Clamping is needed: red can reach 254 + 18 + 7 = 279, which would wrap to 23 in a
            // byte.
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * side + x) * 3 + size_t(c)] =
                    uint8_t(v[c] < 0 ? 0 : (v[c] > 255 ? 255 : v[c]));
        }
    return rgb;
}

void CompressJPEG(const uint8_t* pRGB, int width, int height, int quality,
                  const std::function<void(jpeg_compress_struct&)>& setDestination)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // Comes after jpeg_create_compress, which clears the struct, and before jpeg_start_compress,
    // which needs a destination.
    setDestination(info);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the quality, so jpeg_set_quality has to
    // follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW pRow = const_cast<uint8_t*>(pRGB) + size_t(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

void WriteJPEG(const std::string& path, const uint8_t* pRGB, int width, int height, int quality)
{
    FILE* pFile = fopen(path.c_str(), "wb");
    CompressJPEG(pRGB, width, height, quality,
                 [pFile](jpeg_compress_struct& info) { jpeg_stdio_dest(&info, pFile); });
    fclose(pFile);
}

void PixelBlockDeleter::operator()(uint8_t* pBlock) const
{
    FreePixels(pBlock);
}

// The plain decode: libjpeg to RGB rows, several lines per call, into a new block as a loader
// returns one.
bool DecodeJPEGPlain(const std::string& path, PixelBlock& out, bool bKeep)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    if (!pFile)
        return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, pFile);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t nStride = size_t(info.output_width) * info.output_components;
    // A kept block must already be large enough for this picture.
    if (!bKeep || !out)
        out.reset(AllocPixels(int64_t(nStride * info.output_height)));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        for (int i = 0; i < 16; ++i)
            rows[i] = out.get() +
                      nStride * std::min<size_t>(info.output_scanline + i, info.output_height - 1);
        // May deliver fewer than 16 rows, so the loop goes by output_scanline.
        jpeg_read_scanlines(&info, rows, 16);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(pFile);
    return true;
}
