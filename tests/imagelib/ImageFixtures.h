// Test fixtures of the image library: a temporary folder, writers of BMP, TGA, JPEG and PNG
// files made at test time, and small picture generators. Single-threaded test use only.
#pragma once

#include "corelib/utlbytestream.h"
#include "imagelib/imageloader.h"
#include "testsupport/NullFileAccess.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"
#include "trovash/ifilesystem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace imagetest {
using Bytes = std::vector<uint8_t>;

// The image tests' temporary folder.
class TempDir : public CTempFolder
{
  public:
    TempDir() : CTempFolder("imagelib_test") {}
};

using testsupport::WriteWholeFile;

// Little-endian, as BMP and TGA store their numbers: 0x1234 goes out as 34 12. Bits above the low
// 16 are dropped without notice.
inline void Put16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Low byte first, as in Put16. A negative number cast to uint32_t goes out in two's complement,
// which MakeBMP uses for top-down heights.
inline void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A deterministic RGBA picture with varied colours and alpha.
inline Bytes MakePicture(int width, int height, uint32_t nSeed = 1, bool bOpaque = false)
{
    Bytes pixels(size_t(width) * height * 4);
    // Unsigned arithmetic wraps modulo 2^32 by definition, so a given seed yields the same picture
    // on each run and platform.
    uint32_t s = nSeed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Advances once per pixel in row order, so blue depends on the pixel's position in the
            // scan as well as on the seed.
            s = s * 1103515245u + 12345u;
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Red ramps over the full 0 to 255 range: a width of 5 gives 0, 63, 127, 191, 255. A
            // width of 1 divides by 1 instead of 0 and gives 0; green does the same down the
            // height.
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            // Blue takes bits 16 to 23 because the low bits of such a generator repeat after very
            // short periods.
            p[2] = uint8_t((s >> 16) & 0xFF);
            p[3] = bOpaque ? 255 : uint8_t((x * 7 + y * 13) & 0xFF);
        }
    return pixels;
}

// Bitmap files. Rows are given top-down as palette indices (depths up to 8) or RGBA pixels.
struct BMPSpec
{
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitCount = 24;
    uint32_t m_nCompression = 0; // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    bool m_bTopDown = false;
    // Selects the layout in MakeBMP: 12 writes 16-bit sizes and three-byte palette entries, 40
    // puts bit-field masks after the header, and larger sizes hold them inside it.
    uint32_t m_nInfoSize = 40;                         // 12, 40, 108 or 124
    std::vector<uint32_t> m_Palette;                   // 0x00RRGGBB entries
    // Each nonzero mask must be one contiguous run of bits. Pixels of 16 bits use these masks
    // whatever the compression, so set ones that fit: the defaults need 24 bits.
    uint32_t m_Masks[4] = {0xFF0000, 0xFF00, 0xFF, 0}; // red, green, blue, alpha
    Bytes m_Indices; // width x height, top-down, for depths up to 8
    Bytes m_RGBA;    // width x height x 4, top-down, for 16, 24 and 32 bits
};

// Scales each 8-bit channel to the width of its mask and shifts it into place. With mask 0xF800
// the shift is 11 and the maximum 31, so 128 becomes (128 * 31 + 127) / 255 = 16, stored as
// 0x8000.
inline uint32_t PackMasked(const uint8_t* pRGBA, const uint32_t* pMasks)
{
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c) {
        // An absent channel adds no bits; the skip is also required because __builtin_ctz is
        // undefined for zero.
        if (!pMasks[c])
            continue;
        const int nShift = __builtin_ctz(pMasks[c]);
        const uint32_t nMax = pMasks[c] >> nShift;
        // Adding 127 rounds to nearest instead of down; an 8-bit mask leaves the value unchanged.
        v |= ((uint32_t(pRGBA[c]) * nMax + 127) / 255) << nShift;
    }
    return v;
}

// Run-length rows: encoded runs of equal indices, end of line after each row, end of bitmap.
inline Bytes EncodeRLE(const BMPSpec& spec, bool bFour)
{
    Bytes out;
    // Rows are encoded from the bottom up, starting with the last row of the top-down indices.
    for (int row = spec.m_nHeight - 1; row >= 0; --row) {
        const uint8_t* p = &spec.m_Indices[size_t(row) * spec.m_nWidth];
        int x = 0;
        while (x < spec.m_nWidth) {
            // A run's length must fit one byte, so 300 equal indices become runs of 255 and 45. It
            // starts at 1, which keeps it apart from the zero count that introduces an escape.
            int n = 1;
            if (bFour) {
                // Runs alternate two indices; use runs of a single repeated index.
                while (x + n < spec.m_nWidth && n < 255 && p[x + n] == p[x])
                    ++n;
                out.push_back(uint8_t(n));
                // Both nibbles carry the same index, so an odd run length needs no special care:
                // index 5 is written as 0x55. Indices must be below 16.
                out.push_back(uint8_t((p[x] << 4) | p[x]));
            } else {
                while (x + n < spec.m_nWidth && n < 255 && p[x + n] == p[x])
                    ++n;
                out.push_back(uint8_t(n));
                out.push_back(p[x]);
            }
            x += n;
        }
        out.push_back(0);
        out.push_back(0);
    }
    // The pair 0, 1 ends the bitmap; it follows the 0, 0 that closed the last row.
    out.push_back(0);
    out.push_back(1);
    return out;
}

inline Bytes MakeBMP(const BMPSpec& spec)
{
    // The pixel data is built first because the headers written afterwards record its size.
    const int nBits = spec.m_nBitCount;
    const bool bCore = spec.m_nInfoSize == 12;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes.
    const size_t nRowBytes = ((size_t(spec.m_nWidth) * nBits + 31) / 32) * 4;
    Bytes pixels;
    if (spec.m_nCompression == 1 || spec.m_nCompression == 2) {
        pixels = EncodeRLE(spec, spec.m_nCompression == 2);
    } else {
        // The zero fill supplies the row padding, and the packing of small indices below relies on
        // it because it only ORs bits in.
        pixels.assign(nRowBytes * spec.m_nHeight, 0);
        for (int y = 0; y < spec.m_nHeight; ++y) {
            const int nFileRow = spec.m_bTopDown ? y : spec.m_nHeight - 1 - y;
            uint8_t* pRow = &pixels[size_t(nFileRow) * nRowBytes];
            for (int x = 0; x < spec.m_nWidth; ++x) {
                const size_t i = size_t(y) * spec.m_nWidth + x;
                if (nBits <= 8) {
                    const unsigned v = spec.m_Indices[i];
                    const int nBit = x * nBits;
                    // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and
                    // x = 1 by 0. An index too large for the depth would spill into its neighbour.
                    pRow[nBit / 8] |= uint8_t(v << (8 - nBits - nBit % 8));
                    continue;
                }
                const uint8_t* c = &spec.m_RGBA[i * 4];
                if (nBits == 24) {
                    pRow[3 * x] = c[2];
                    pRow[3 * x + 1] = c[1];
                    pRow[3 * x + 2] = c[0];
                } else if (nBits == 32 && spec.m_nCompression == 0) {
                    pRow[4 * x] = c[2];
                    pRow[4 * x + 1] = c[1];
                    pRow[4 * x + 2] = c[0];
                    pRow[4 * x + 3] = c[3];
                } else {
                    // Covers 16 bits and 32-bit bit fields; the packed value is stored low byte
                    // first.
                    const uint32_t v = PackMasked(c, spec.m_Masks);
                    for (int k = 0; k < nBits / 8; ++k)
                        pRow[nBits / 8 * x + k] = uint8_t(v >> (8 * k));
                }
            }
        }
    }
    Bytes info;
    if (bCore) {
        Put32(info, 12);
        Put16(info, unsigned(spec.m_nWidth));
        Put16(info, unsigned(spec.m_nHeight));
        Put16(info, 1);
        Put16(info, unsigned(nBits));
    } else {
        Put32(info, spec.m_nInfoSize);
        Put32(info, uint32_t(spec.m_nWidth));
        // A negative height is how the format marks top-down rows, matching the choice of nFileRow
        // above.
        Put32(info, uint32_t(spec.m_bTopDown ? -spec.m_nHeight : spec.m_nHeight));
        Put16(info, 1);
        Put16(info, unsigned(nBits));
        Put32(info, spec.m_nCompression);
        Put32(info, uint32_t(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, uint32_t(spec.m_Palette.size()));
        Put32(info, 0);
        if (spec.m_nInfoSize > 40) {
            // In the longer headers the four masks sit at offset 40, and the resize fills the rest
            // with zeros up to the declared size.
            for (int i = 0; i < 4; ++i)
                Put32(info, spec.m_Masks[i]);
            info.resize(spec.m_nInfoSize, 0);
        } else if (spec.m_nCompression == 3) {
            // With a 40-byte header the masks follow it, without alpha. The size field still says
            // 40, but info grows to 52 bytes, so the pixel offset below accounts for them.
            for (int i = 0; i < 3; ++i)
                Put32(info, spec.m_Masks[i]);
        }
    }
    for (uint32_t entry : spec.m_Palette) {
        // Entries are stored blue, green, red; all but the 12-byte header add a fourth, zero byte.
        info.push_back(uint8_t(entry));
        info.push_back(uint8_t(entry >> 8));
        info.push_back(uint8_t(entry >> 16));
        if (!bCore)
            info.push_back(0);
    }
    Bytes file = {'B', 'M'};
    Put32(file, uint32_t(14 + info.size() + pixels.size()));
    Put32(file, 0);
    // Offset of the pixels from the start of the file, 14 being the size of the file header: a
    // 40-byte header without palette or masks gives 54.
    Put32(file, uint32_t(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// TGA files: type, depth and descriptor as given; pixels RGBA top-down, stored in the order the
// descriptor's origin bit asks for.
inline Bytes MakeTGA(int width, int height, int nDepth, uint8_t nDescriptor, const Bytes& rgba,
                     uint8_t nImageType = 2, const Bytes& ident = {}, int nColorMapLength = 0,
                     int nColorMapBits = 24)
{
    Bytes file;
    // The length has one byte, so ident may hold at most 255 bytes.
    file.push_back(uint8_t(ident.size()));
    file.push_back(nColorMapLength ? 1 : 0);
    // Goes into the header only: the pixels below are written as uncompressed colour whatever the
    // type says.
    file.push_back(nImageType);
    Put16(file, 0);
    Put16(file, unsigned(nColorMapLength));
    file.push_back(uint8_t(nColorMapLength ? nColorMapBits : 0));
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, unsigned(width));
    Put16(file, unsigned(height));
    file.push_back(uint8_t(nDepth));
    file.push_back(nDescriptor);
    file.insert(file.end(), ident.begin(), ident.end());
    // Filler that a loader has to step over to reach the pixels. Entry sizes round up to whole
    // bytes, so 15 bits take 2.
    for (int i = 0; i < nColorMapLength * ((nColorMapBits + 7) / 8); ++i)
        file.push_back(0xAB);
    const bool bTopLeft = (nDescriptor & 0x20) != 0;
    for (int row = 0; row < height; ++row) {
        const int y = bTopLeft ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = &rgba[(size_t(y) * width + x) * 4];
            // Stored blue, green, red; any depth other than 32 gets three bytes per pixel.
            file.push_back(c[2]);
            file.push_back(c[1]);
            file.push_back(c[0]);
            if (nDepth == 32)
                file.push_back(c[3]);
        }
    }
    return file;
}

// JPEG through libjpeg: components 3 (RGB in) or 1 (grey in), optional progressive scans.
inline Bytes MakeJPEG(int width, int height, const Bytes& pixels, int nComponents, int nQuality,
                      bool bProgressive = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // errors. The standard one ends the process on a fatal error, so no failure is returned.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* pBuffer = nullptr;
    unsigned long nSize = 0;
    // Starting from a null buffer, libjpeg allocates and grows its own; pBuffer and nSize are
    // final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &pBuffer, &nSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = nComponents;
    info.in_color_space = nComponents == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Reads in_color_space, so that comes first; quality and progression come after, since this
    // call would reset them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, nQuality, TRUE);
    if (bProgressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW pRow =
            const_cast<uint8_t*>(&pixels[size_t(info.next_scanline) * width * nComponents]);
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the memory destination's buffer, so it is copied
    // out and freed here.
    Bytes out(pBuffer, pBuffer + nSize);
    free(pBuffer);
    return out;
}

// Called by libpng for each piece of output; the I/O pointer is the vector that MakePNG passed to
// png_set_write_fn.
inline void PngWriteToVector(png_structp pPng, png_bytep pData, png_size_t nLength)
{
    Bytes* pOut = static_cast<Bytes*>(png_get_io_ptr(pPng));
    pOut->insert(pOut->end(), pData, pData + nLength);
}

// Appending to a vector leaves nothing to flush. Passing null instead would select libpng's
// default flush, which treats the I/O pointer as a FILE.
inline void PngFlushNothing(png_structp) {}

// PNG through libpng: rows of the given colour type and bit depth, packed as libpng expects them
// (big-endian samples for 16 bits); optional palette, transparency and interlacing.
struct PNGSpec
{
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int m_nBitDepth = 8;
    bool m_bInterlaced = false;
    std::vector<png_color> m_Palette;
    Bytes m_Transparency;    // palette alphas
    bool m_bGreyKey = false; // tRNS key for grey or RGB pictures
    png_color_16 m_Key = {};
    Bytes m_Rows; // height rows of rowbytes each
};

inline Bytes MakePNG(const PNGSpec& spec)
{
    Bytes out;
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = png_create_info_struct(pPng);
    // libpng reports errors by jumping back here, so an empty result means that the picture could
    // not be written.
    if (setjmp(png_jmpbuf(pPng))) {
        png_destroy_write_struct(&pPng, &pInfo);
        return Bytes();
    }
    png_set_write_fn(pPng, &out, PngWriteToVector, PngFlushNothing);
    png_set_IHDR(pPng, pInfo, png_uint_32(spec.m_nWidth), png_uint_32(spec.m_nHeight),
                 spec.m_nBitDepth, spec.m_nColorType,
                 spec.m_bInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.m_Palette.empty())
        png_set_PLTE(pPng, pInfo, spec.m_Palette.data(), int(spec.m_Palette.size()));
    if (!spec.m_Transparency.empty())
        png_set_tRNS(pPng, pInfo, spec.m_Transparency.data(), int(spec.m_Transparency.size()),
                     nullptr);
    if (spec.m_bGreyKey)
        png_set_tRNS(pPng, pInfo, nullptr, 0, &spec.m_Key);
    png_write_info(pPng, pInfo);
    // Counts packed bytes, so the header must be set first: 10 grey pixels of 1 bit take 2 bytes.
    // m_Rows must hold this many for each row, without further padding.
    const size_t nRowBytes = png_get_rowbytes(pPng, pInfo);
    std::vector<png_bytep> rows(size_t(spec.m_nHeight));
    for (int y = 0; y < spec.m_nHeight; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(&spec.m_Rows[size_t(y) * nRowBytes]);
    // Takes the whole picture at once because it runs the Adam7 passes itself; callers supply
    // plain full rows even when interlaced.
    png_write_image(pPng, rows.data());
    png_write_end(pPng, nullptr);
    png_destroy_write_struct(&pPng, &pInfo);
    return out;
}

// File access over plain operating-system paths, standing in for the file-system module while
// a test lives (installed with SetImageFileAccess). Only whole-file reads are served; it counts
// them.
class FakeFileAccess : public NullFileAccess
{
  public:
    FakeFileAccess() { SetImageFileAccess(this); }
    // Passes null, not the object installed earlier, so the lifetimes of two instances should not
    // overlap. Copying is deleted because a copy's destructor would uninstall the original.
    ~FakeFileAccess() { SetImageFileAccess(nullptr); }
    FakeFileAccess(const FakeFileAccess&) = delete;
    FakeFileAccess& operator=(const FakeFileAccess&) = delete;

    bool ReadWholeFile(const char* pszName, const char*, CUtlByteStream& buffer, int, int,
                       FSAllocFunc_t) override
    {
        // Counted before the attempt, so reads that fail count too.
        ++m_nReads;
        std::string data;
        // The name is used as it stands; the path argument and both integers are ignored. On
        // failure the caller's buffer is left untouched.
        if (!testsupport::ReadWholeFile(pszName, data))
            return false;
        buffer.WriteBytes(data.data(), int(data.size()));
        return true;
    }

    int m_nReads = 0;
};

// Open file descriptors of the process, to check that loaders close what they open.
inline int CountOpenFiles()
{
    // The count includes the "." and ".." entries and the descriptor opendir itself holds, so only
    // the difference between two calls means anything. It is 0 if the folder cannot be opened.
    int n = 0;
    if (DIR* pDir = opendir("/proc/self/fd")) {
        while (readdir(pDir))
            ++n;
        closedir(pDir);
    }
    return n;
}
} // namespace imagetest
