// The picture loaders on fixtures written at test time: every accepted depth and variant, and
// broken files with their exact result codes.
#include "imagelib/imageloader.h"

#include "../../imagelib/src/loadersupport.h"
#include "ImageFixtures.h"
#include "kelm0/memalloc.h"
#include "testsupport/Deadline.h"

#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace imagetest;

namespace {
using Loader = uint8_t* (*)(const char*, int*, int*, int*);

// Every number starts at -1, which no test expects as a code, so a loader that forgets to write
// its code fails the comparison. The pixels stay empty after a failed load.
struct LoadResult
{
    int nCode = -1;
    int nWidth = -1;
    int nHeight = -1;
    Bytes pixels;
};

// Runs one loader and turns its raw results into a LoadResult that owns its data, so no test has
// to free anything. On the way it checks a rule for each load: a pixel pointer comes back exactly
// when the code is 0.
LoadResult Load(Loader pfnLoad, const std::string& path)
{
    LoadResult r;
    uint8_t* pPixels = pfnLoad(path.c_str(), &r.nWidth, &r.nHeight, &r.nCode);
    EXPECT_EQ(pPixels != nullptr, r.nCode == 0) << path;
    if (pPixels) {
        // Four bytes per pixel without row padding, so a 5 x 4 picture copies 80 bytes. The cast
        // to size_t comes first so that the product is not computed in int.
        r.pixels.assign(pPixels, pPixels + size_t(r.nWidth) * r.nHeight * 4);
        // The buffer goes back through the engine's allocator, not through free or delete, and
        // only after its bytes are copied.
        g_pMemAlloc->Free(pPixels);
    }
    return r;
}

// RGB triples of an RGBA picture.
Bytes DropAlpha(const Bytes& rgba)
{
    // The length must be a multiple of 4, since each step copies three bytes and skips the fourth:
    // 8 bytes in give 6 out.
    Bytes rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
    return rgb;
}

// The picture is taken by value, so the caller's copy keeps its alpha and can still serve as the
// source of other cases. Bytes 3, 7, 11 and so on become 255.
Bytes Opaque(Bytes rgba)
{
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return rgba;
}

// Indices and the RGBA picture they give through a palette.
struct IndexedPicture
{
    // One byte per pixel whatever the file's depth, in the same top-down order as the RGBA bytes.
    Bytes indices;
    Bytes rgba;
    std::vector<uint32_t> palette;
};

// Builds the indices and the expected picture in one pass, so the two cannot disagree. nColors may
// be larger than nPaletteSize, which gives indices that have no palette entry.
IndexedPicture MakeIndexed(int w, int h, int nColors, int nPaletteSize)
{
    IndexedPicture p;
    // Colours are 0xRRGGBB, so entry 1 is 0x255B0D. The multipliers are odd, so within 256 entries
    // no channel value repeats, and a wrong index shows up as a wrong colour.
    for (int i = 0; i < nPaletteSize; ++i)
        p.palette.push_back(uint32_t((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing x by 3 gives runs of three equal pixels, which suit the run-length cases,
            // and y * 5 shifts the pattern from row to row. With 16 colours, x = 7 and y = 2 give
            // 2 + 10 = 12.
            const int nIndex = (x / 3 + y * 5) % nColors;
            p.indices.push_back(uint8_t(nIndex));
            // An index past the palette is expected to come out as opaque black: with 10 entries,
            // index 12 takes this way.
            const uint32_t c = nIndex < nPaletteSize ? p.palette[size_t(nIndex)] : 0;
            p.rgba.push_back(uint8_t(c >> 16));
            p.rgba.push_back(uint8_t(c >> 8));
            p.rgba.push_back(uint8_t(c));
            p.rgba.push_back(255);
        }
    return p;
}

// Rewrites the size in a PNG's header chunk and its CRC.
void SetPNGSize(Bytes& png, uint32_t w, uint32_t h)
{
    // A PNG starts with 8 signature bytes, then the header chunk's length and type, so the width
    // is at 16 and the height at 20. Both are big-endian: 20000 is written as 00 00 4E 20.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(w >> (24 - 8 * i));
        png[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    // The checksum covers the chunk's 4 type bytes and 13 data bytes, 17 from offset 12, and is
    // stored right after them at 29. Without the new value the file would be refused for its
    // checksum and the size would not be what is tested.
    const uLong nCrc = crc32(0, &png[12], 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = uint8_t(nCrc >> (24 - 8 * i));
}

// Rewrites the size in a JPEG's frame header.
void SetJPEGSize(Bytes& jpeg, unsigned w, unsigned h)
{
    // The search starts after the two-byte start marker and looks for a baseline (C0) or
    // progressive (C2) frame header. After the marker come two length bytes and one precision
    // byte, so the height is at i + 5 and the width at i + 7, high byte first. The bound keeps the
    // writes inside the data; if no frame header is found, the data stays as it was.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            return;
        }
}

// The largest difference between two bytes at the same position. Only the length both have is
// compared, so an empty picture differs from nothing: callers must check the code and the size on
// their own.
int MaxDifference(const Bytes& a, const Bytes& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n = std::max(n, std::abs(int(a[i]) - int(b[i])));
    return n;
}
} // namespace

// No file named in the table exists, so the code alone tells whether a name reached a loader. A
// dot in a folder name must not count as an extension. The picture written afterwards shows that
// the chosen loader really decodes.
TEST(LoadImageByExtension, ChoosesTheLoaderByExtension)
{
    TempDir dir;
    // The PNG loader reads through the file system, which this object connects. Without it that
    // loader answers 2 even for a file that exists, so the result for a.PNG would prove less.
    FakeFileAccess files;
    struct Case
    {
        const char* pszName;
        int nCode;
    };
    // Existing loaders report a missing file with 2; anything else is refused with 4 first.
    const Case cases[] = {{"a.JPG", 2},      {"a.JpEg", 2}, {"a.bmp", 2}, {"a.PNG", 2},
                          {"a.tga", 2},      {"a.jpe", 4},  {"noext", 4}, {"shots.png/title", 4},
                          {"folder.d/x", 4}, {"a.", 4},     {"b./c", 4}};
    for (const Case& c : cases)
        EXPECT_EQ(Load(LoadImageByExtension, dir.File(c.pszName)).nCode, c.nCode) << c.pszName;
    const Bytes rgba = MakePicture(3, 2, 1);
    // Descriptor 0x28 means 8 alpha bits and rows stored from the top, so the loaded pixels must
    // equal the source, alpha included.
    ASSERT_TRUE(WriteWholeFile(dir.File("pic.TgA"), MakeTGA(3, 2, 32, 0x28, rgba)));
    const LoadResult r = Load(LoadImageByExtension, dir.File("pic.TgA"));
    EXPECT_EQ(r.nCode, 0);
    EXPECT_EQ(r.pixels, rgba);
}

// A named pipe given as a picture loads as a missing file does, at once: the loaders that read
// operating-system paths never wait for a writer.
TEST(LoadImageByExtension, ANamedPipeLoadsAsAMissingFileWithoutWaiting)
{
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. The loads therefore run under a deadline, so a loader that waits fails the test.
    TempDir dir;
    const char* const names[] = {"pipe.jpg", "pipe.jpeg", "pipe.bmp", "pipe.tga"};
    for (const char* pszName : names)
        ASSERT_EQ(mkfifo(dir.File(pszName).c_str(), 0600), 0) << pszName;
    testsupport::ExpectFinishesWithin(10000, [&] {
        for (const char* pszName : names) {
            // The missing file takes the pipe's extension, from its dot on, so both loads go to
            // the same loader: pipe.jpeg is compared with missing.jpeg.
            const std::string strMissing = dir.File(std::string("missing") + strchr(pszName, '.'));
            EXPECT_EQ(Load(LoadImageByExtension, dir.File(pszName)).nCode,
                      Load(LoadImageByExtension, strMissing).nCode)
                << pszName;
        }
    });
}

// Each case fills in a file description and the picture expected from it; the loop writes the
// file, loads it and compares size and pixels. A new variant needs only another table entry.
TEST(LoadBMPImage, ReadsEveryAcceptedDepthAndVariant)
{
    TempDir dir;
    // A width of 13 makes row padding matter, as BMP rows end on 4-byte boundaries: a 24-bit row
    // has 39 bytes and is stored in 40, a 1-bit row needs 2 bytes and is stored in 4.
    const int w = 13, h = 7;
    const Bytes rgba = MakePicture(w, h, 2);
    struct Case
    {
        const char* pszName;
        std::function<void(BMPSpec&, Bytes& expected)> setup;
    };
    const Case cases[] = {
        {"1-bit",
         [&](BMPSpec& s, Bytes& e) {
             const IndexedPicture p = MakeIndexed(w, h, 2, 2);
             s.m_nBitCount = 1, s.m_Indices = p.indices, s.m_Palette = p.palette, e = p.rgba;
         }},
        {"4-bit short palette",
         [&](BMPSpec& s, Bytes& e) {
             // Indices beyond the file's 10 colours read the zeroed rest of the table.
             const IndexedPicture p = MakeIndexed(w, h, 16, 10);
             s.m_nBitCount = 4, s.m_Indices = p.indices, s.m_Palette = p.palette, e = p.rgba;
         }},
        {"8-bit",
         [&](BMPSpec& s, Bytes& e) {
             const IndexedPicture p = MakeIndexed(w, h, 200, 256);
             s.m_nBitCount = 8, s.m_Indices = p.indices, s.m_Palette = p.palette, e = p.rgba;
         }},
        {"8-bit RLE8",
         [&](BMPSpec& s, Bytes& e) {
             const IndexedPicture p = MakeIndexed(w, h, 50, 256);
             // Compression 1 is RLE8, and the 4-bit case below uses 2 for RLE4. The indices hold
             // runs of three equal values, with a single pixel left over at the end of each
             // 13-pixel row.
             s.m_nBitCount = 8, s.m_nCompression = 1, s.m_Indices = p.indices;
             s.m_Palette = p.palette, e = p.rgba;
         }},
        {"4-bit RLE4",
         [&](BMPSpec& s, Bytes& e) {
             const IndexedPicture p = MakeIndexed(w, h, 16, 16);
             s.m_nBitCount = 4, s.m_nCompression = 2, s.m_Indices = p.indices;
             s.m_Palette = p.palette, e = p.rgba;
         }},
        {"8-bit core header",
         [&](BMPSpec& s, Bytes& e) {
             const IndexedPicture p = MakeIndexed(w, h, 256, 256);
             // An info size of 12 selects the old core header, which has 16-bit sizes and
             // three-byte palette entries instead of four-byte ones.
             s.m_nBitCount = 8, s.m_nInfoSize = 12, s.m_Indices = p.indices;
             s.m_Palette = p.palette, e = p.rgba;
         }},
        {"24-bit", [&](BMPSpec& s, Bytes& e) { s.m_RGBA = rgba, e = Opaque(rgba); }},
        {"24-bit top-down",
         [&](BMPSpec& s, Bytes& e) { s.m_RGBA = rgba, s.m_bTopDown = true, e = Opaque(rgba); }},
        {"24-bit core header",
         [&](BMPSpec& s, Bytes& e) { s.m_RGBA = rgba, s.m_nInfoSize = 12, e = Opaque(rgba); }},
        {"32-bit keeps the fourth byte as alpha",
         [&](BMPSpec& s, Bytes& e) { s.m_nBitCount = 32, s.m_RGBA = rgba, e = rgba; }},
        {"32-bit top-down V5 header",
         [&](BMPSpec& s, Bytes& e) {
             // A top-down BMP stores its height as a negative number, so this case checks the sign
             // handling along with the longer header.
             s.m_nBitCount = 32, s.m_RGBA = rgba, s.m_nInfoSize = 124, s.m_bTopDown = true;
             e = rgba;
         }},
        {"32-bit bit fields in RGBA order",
         [&](BMPSpec& s, Bytes& e) {
             // Compression 3 means that the channel masks come from the file. The 108-byte header
             // has room for all four masks, alpha included.
             s.m_nBitCount = 32, s.m_nCompression = 3, s.m_nInfoSize = 108, s.m_RGBA = rgba;
             // With red in the lowest byte the file holds R, G, B, A in memory order, the reverse
             // of BMP's usual blue first. A loader that ignored the masks would swap red and blue.
             const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
             std::copy(masks, masks + 4, s.m_Masks);
             e = rgba;
         }},
        {"32-bit bit fields 10-10-10",
         [&](BMPSpec& s, Bytes& e) {
             s.m_nBitCount = 32, s.m_nCompression = 3, s.m_RGBA = rgba;
             // Red takes bits 20 to 29, green 10 to 19 and blue 0 to 9. The channels are wider
             // than 8 bits and must come back to the exact 8-bit values; the alpha mask is 0, so
             // the picture is expected opaque.
             const uint32_t masks[4] = {0x3FF00000, 0xFFC00, 0x3FF, 0};
             std::copy(masks, masks + 4, s.m_Masks);
             e = Opaque(rgba);
         }},
    };
    for (const Case& c : cases) {
        // A new description for each case keeps one case's masks, palette or header size from
        // leaking into the next.
        BMPSpec spec;
        spec.m_nWidth = w;
        spec.m_nHeight = h;
        Bytes expected;
        c.setup(spec, expected);
        const std::string path = dir.File("pic.bmp");
        ASSERT_TRUE(WriteWholeFile(path, MakeBMP(spec)));
        const LoadResult r = Load(LoadBMPImage, path);
        // This has to stop the test: after a failed load the pixels are empty, and the comparison
        // below would find no difference.
        ASSERT_EQ(r.nCode, 0) << c.pszName;
        EXPECT_EQ(r.nWidth, w) << c.pszName;
        EXPECT_EQ(r.nHeight, h) << c.pszName;
        EXPECT_EQ(MaxDifference(r.pixels, expected), 0) << c.pszName;
    }
}

// The pixel stream is written by hand, so the escapes tested here do not depend on what the
// fixture's encoder chooses to emit.
TEST(LoadBMPImage, RunLengthEscapesForAbsoluteRunsAndDeltas)
{
    // 6 x 3, RLE8: bottom row "5 5 5 1 2 3", then a delta of (2, 1) that skips the middle row's
    // start and the rest of it, then two 7s at x = 2 of the top row.
    BMPSpec spec;
    spec.m_nWidth = 6;
    spec.m_nHeight = 3;
    spec.m_nBitCount = 8;
    spec.m_nCompression = 1;
    // Only red is set, at 30 per index, so a pixel's red value names its index: 150 is index 5 and
    // 210 is index 7.
    for (int i = 0; i < 8; ++i)
        spec.m_Palette.push_back(uint32_t(i * 30) << 16);
    // These indices only let MakeBMP build a complete file. Its headers and palette are kept, its
    // pixel data is replaced below.
    spec.m_Indices.assign(18, 0);
    Bytes file = MakeBMP(spec);
    // In order: 3,5 is three 5s; 0,3,1,2,3,0 is an absolute run of three values with a byte that
    // pads it to an even length; 0,0 ends the line; 0,2,2,1 moves 2 right and 1 up; 2,7 is two 7s;
    // 0,1 ends the picture. The line end has already moved to the middle row, so the delta lands
    // in the top row.
    const Bytes rle = {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 7, 0, 1};
    // Bytes 10 to 13 hold the little-endian offset of the pixel data. The low two are enough for
    // headers and a palette this small.
    const size_t nOffset = file[10] | (file[11] << 8);
    file.resize(nOffset);
    file.insert(file.end(), rle.begin(), rle.end());
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("rle.bmp"), file));
    const LoadResult r = Load(LoadBMPImage, dir.File("rle.bmp"));
    ASSERT_EQ(r.nCode, 0);
    // Loaded pictures have their top row first while the BMP stream starts at the bottom, so the
    // stream's first row is y = 2 here.
    auto red = [&](int x, int y) { return r.pixels[(size_t(y) * 6 + x) * 4]; };
    const int bottom[6] = {5, 5, 5, 1, 2, 3};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(red(x, 2), bottom[x] * 30) << x;
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(red(x, 1), 0) << x;
    // The pixel just left of the 7s stays 0, which shows that the delta's horizontal step was
    // applied.
    EXPECT_EQ(red(1, 0), 0);
    EXPECT_EQ(red(2, 0), 210);
    EXPECT_EQ(red(3, 0), 210);
}

// Separates two kinds of refusal: 6 for a well-formed file of a depth that is not handled, 3 for a
// file that is damaged or breaks a limit. Each broken file differs from the good one in one
// respect, and the good one is in the table to show that it loads.
TEST(LoadBMPImage, BrokenFilesGiveTheirCodes)
{
    TempDir dir;
    BMPSpec spec;
    spec.m_nWidth = 8;
    spec.m_nHeight = 8;
    spec.m_RGBA = MakePicture(8, 8);
    const Bytes good = MakeBMP(spec);
    BMPSpec spec16 = spec;
    spec16.m_nBitCount = 16;
    BMPSpec spec565 = spec16;
    spec565.m_nCompression = 3;
    const uint32_t masks565[4] = {0xF800, 0x7E0, 0x1F, 0};
    std::copy(masks565, masks565 + 4, spec565.m_Masks);
    Bytes zeroWidth = good, huge = good, badSignature = good, badPlanes = good, jpegInside = good;
    // The width is a little-endian number at offset 18 and the height follows at 22. A width of 8
    // fits in the lowest byte, so clearing that byte makes it 0.
    zeroWidth[18] = 0;
    // 0x4E20 is 20000. Such a picture would take 1.6 billion bytes of RGBA, well over the limit of
    // 2^28, and must be refused from the header.
    huge[18] = 0x20, huge[19] = 0x4E, huge[22] = 0x20, huge[23] = 0x4E; // 20000 x 20000
    badSignature[0] = 'M';
    // The plane count is at offset 26 and must be 1; the compression is at 30, where 4 stands for
    // an embedded JPEG.
    badPlanes[26] = 2;
    jpegInside[30] = 4;
    struct Case
    {
        const char* pszName;
        Bytes data;
        int nCode;
    };
    const Case cases[] = {
        {"good", good, 0},
        {"16-bit", MakeBMP(spec16), 6},
        {"16-bit bit fields", MakeBMP(spec565), 6},
        {"truncated pixels", Bytes(good.begin(), good.end() - 5), 3},
        {"truncated header", Bytes(good.begin(), good.begin() + 30), 3},
        {"empty", Bytes(), 3},
        {"wrong signature", badSignature, 3},
        {"zero width", zeroWidth, 3},
        {"oversized", huge, 3},
        {"two planes", badPlanes, 3},
        {"embedded JPEG", jpegInside, 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir.File("x.bmp"), c.data));
        EXPECT_EQ(Load(LoadBMPImage, dir.File("x.bmp")).nCode, c.nCode) << c.pszName;
    }
    EXPECT_EQ(Load(LoadBMPImage, dir.File("missing.bmp")).nCode, 2);
}

// Covers both row orders at both depths, then files with extra data between the header and the
// pixels. A wrong skip would shift every pixel after it.
TEST(LoadTGAImage, ReadsBothDepthsAndOrigins)
{
    TempDir dir;
    const int w = 5, h = 4;
    const Bytes rgba = MakePicture(w, h, 3);
    struct Case
    {
        int nDepth;
        uint8_t nDescriptor;
        Bytes ident;
        int nColorMap, nColorMapBits; // a colour map's entries are skipped, in whole bytes
    };
    // Bit 5 of the descriptor (0x20) says that the top row comes first, and the low four bits
    // count the alpha bits. Map entries are rounded up to whole bytes: 5 entries of 15 bits take
    // 10 bytes and 7 of 32 bits take 28. Where there is an identifier, its bytes come before the
    // map.
    const Case cases[] = {{32, 0x28, {}, 0, 24},
                          {32, 0x08, {}, 0, 24},
                          {24, 0x20, {}, 0, 24},
                          {24, 0x00, {}, 0, 24},
                          {32, 0x08, {'h', 'i', '!'}, 4, 24},
                          {32, 0x08, {}, 5, 15},
                          {24, 0x20, {'x'}, 3, 16},
                          {24, 0x00, {}, 7, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE("colour map of " + std::to_string(c.nColorMap) + " x " +
                     std::to_string(c.nColorMapBits) + " bits");
        ASSERT_TRUE(
            WriteWholeFile(dir.File("p.tga"), MakeTGA(w, h, c.nDepth, c.nDescriptor, rgba, 2,
                                                      c.ident, c.nColorMap, c.nColorMapBits)));
        const LoadResult r = Load(LoadTGAImage, dir.File("p.tga"));
        ASSERT_EQ(r.nCode, 0) << c.nDepth << ' ' << int(c.nDescriptor);
        EXPECT_EQ(r.nWidth, w);
        EXPECT_EQ(r.nHeight, h);
        // A 24-bit file has no place for alpha, so its pixels are expected opaque.
        EXPECT_EQ(r.pixels, c.nDepth == 32 ? rgba : Opaque(rgba)) << int(c.nDescriptor);
    }
}

TEST(LoadTGAImage, BrokenAndUnhandledFilesGiveTheirCodes)
{
    TempDir dir;
    const Bytes rgba = MakePicture(4, 4);
    const Bytes good = MakeTGA(4, 4, 32, 0x28, rgba);
    Bytes negative = good, zero = good, huge = good;
    negative[15] = 0x80; // height -32768 as a signed 16-bit value
    // The width is in bytes 12 and 13, low byte first, and the height in 14 and 15.
    zero[12] = zero[13] = 0;
    // The largest signed 16-bit size on both sides. Its RGBA bytes, 4,294,705,156, do not fit in a
    // signed 32-bit number, so the size check must calculate in a wider type.
    huge[12] = huge[14] = 0xFF, huge[13] = huge[15] = 0x7F; // 32767 x 32767
    struct Case
    {
        const char* pszName;
        Bytes data;
        int nCode;
    };
    // Code 5 marks valid kinds that are not handled: image type 10 is run-length, type 1 is
    // colour-mapped, and bit 4 of the descriptor (0x10, set in 0x38) stores rows from right to
    // left. Code 3 marks files that are broken; the fixed header is 18 bytes, so 11 bytes end
    // inside it.
    const Case cases[] = {
        {"run-length", MakeTGA(4, 4, 32, 0x28, rgba, 10), 5},
        {"colour-mapped", MakeTGA(4, 4, 32, 0x28, rgba, 1), 5},
        {"16-bit", MakeTGA(4, 4, 16, 0x20, Bytes(64, 0)), 5},
        {"right to left", MakeTGA(4, 4, 32, 0x38, rgba), 5},
        {"ends early", Bytes(good.begin(), good.end() - 1), 3},
        {"header only", Bytes(good.begin(), good.begin() + 18), 3},
        {"short header", Bytes(good.begin(), good.begin() + 11), 3},
        {"negative height", negative, 3},
        {"zero width", zero, 3},
        {"oversized", huge, 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir.File("x.tga"), c.data));
        EXPECT_EQ(Load(LoadTGAImage, dir.File("x.tga")).nCode, c.nCode) << c.pszName;
    }
    EXPECT_EQ(Load(LoadTGAImage, dir.File("missing.tga")).nCode, 2);
}

namespace {
// libjpeg's own decode of a JPEG file to RGB triples, one line per call.
Bytes PlainJPEGDecode(const Bytes& data)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The standard error handler ends the process on a fatal error, so this helper is meant for
    // data known to decode.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // The library reads from the caller's bytes without copying them, so data must stay alive
    // until the decoding is over.
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size is valid only after jpeg_start_decompress, so the buffer cannot be made
    // earlier.
    Bytes rgb(size_t(info.output_width) * info.output_height * 3);
    // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out before
    // each call. All lines must be read before jpeg_finish_decompress.
    while (info.output_scanline < info.output_height) {
        JSAMPROW pRow = rgb.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}
} // namespace

// JPEG loses detail, so the source pixels cannot be compared exactly. The loader is measured
// against the library's own decode of the same bytes instead, where no difference at all is
// allowed.
TEST(LoadJPEGImage, GivesExactlyTheLibrarysRGBWithOpaqueAlpha)
{
    // Odd sizes put partial blocks at the right and bottom edges; grain gives busy blocks.
    TempDir dir;
    // Neither side is a multiple of 8: 77 is 9 blocks and 5 pixels, 45 is 5 blocks and 5 pixels.
    const int w = 77, h = 45;
    Bytes rgb;
    uint32_t nSeed = 99;
    for (int i = 0; i < w * h; ++i) {
        // A fixed seed gives the same grain on each run, and unsigned overflow simply wraps. The
        // samples come from the upper bits because the low bits of such a generator repeat
        // quickly.
        nSeed = nSeed * 1664525u + 1013904223u;
        rgb.insert(rgb.end(), {uint8_t(nSeed >> 24), uint8_t(i % 251), uint8_t(nSeed >> 16)});
    }
    for (bool bProgressive : {false, true})
        for (int nQuality : {75, 100}) {
            const Bytes file = MakeJPEG(w, h, rgb, 3, nQuality, bProgressive);
            ASSERT_TRUE(WriteWholeFile(dir.File("p.jpg"), file));
            const LoadResult r = Load(LoadJPEGImage, dir.File("p.jpg"));
            ASSERT_EQ(r.nCode, 0);
            const Bytes expected = PlainJPEGDecode(file);
            // 77 x 45 is 3465 pixels: 10395 bytes of RGB against 13860 of RGBA. The loop below
            // then takes alpha out and checks that it is 255.
            ASSERT_EQ(r.pixels.size(), expected.size() / 3 * 4);
            Bytes got;
            for (size_t i = 0; i < r.pixels.size(); i += 4) {
                got.insert(got.end(), r.pixels.begin() + long(i), r.pixels.begin() + long(i) + 3);
                ASSERT_EQ(r.pixels[i + 3], 255);
            }
            EXPECT_EQ(got, expected) << "progressive " << bProgressive << " quality " << nQuality;
        }
}

TEST(LoadJPEGImage, DecodesRGBAndRefusesTheRest)
{
    TempDir dir;
    const int w = 40, h = 24;
    Bytes rgba;
    // Both ramps stay within a byte, ending at 234 and 230. They change smoothly, so compression
    // at quality 100 costs little and a difference of up to 8 can be allowed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {uint8_t(x * 6), uint8_t(y * 10), 128, 255});
    const Bytes rgb = DropAlpha(rgba);
    for (bool bProgressive : {false, true}) {
        ASSERT_TRUE(WriteWholeFile(dir.File("p.jpg"), MakeJPEG(w, h, rgb, 3, 100, bProgressive)));
        const LoadResult r = Load(LoadJPEGImage, dir.File("p.jpg"));
        ASSERT_EQ(r.nCode, 0);
        EXPECT_EQ(r.nWidth, w);
        EXPECT_EQ(r.nHeight, h);
        EXPECT_LE(MaxDifference(r.pixels, rgba), 8) << "progressive " << bProgressive;
        for (size_t i = 3; i < r.pixels.size(); i += 4)
            ASSERT_EQ(r.pixels[i], 255);
    }
    const Bytes good = MakeJPEG(w, h, rgb, 3, 90);
    Bytes grey(size_t(w) * h, 128), huge = good, badSignature = good;
    // Only the size in the frame header changes. 30000 x 30000 needs 3.6 billion bytes, so the
    // file has to be refused before its pixels are decoded.
    SetJPEGSize(huge, 30000, 30000);
    badSignature[0] = 0x00;
    struct Case
    {
        const char* pszName;
        Bytes data;
        int nCode;
    };
    // A grey-scale JPEG is valid but has one component, and it gets a code of its own, 7, apart
    // from the 3 of broken files.
    const Case cases[] = {
        {"grey-scale", MakeJPEG(w, h, grey, 1, 90), 7},
        {"wrong signature", badSignature, 3},
        {"cut in the header", Bytes(good.begin(), good.begin() + 100), 3},
        {"empty", Bytes(), 3},
        {"oversized", huge, 3},
        // The library fills a picture cut in its scan data and only warns.
        {"cut in the scan", Bytes(good.begin(), good.end() - 20), 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir.File("x.jpeg"), c.data));
        EXPECT_EQ(Load(LoadJPEGImage, dir.File("x.jpeg")).nCode, c.nCode) << c.pszName;
    }
    EXPECT_EQ(Load(LoadJPEGImage, dir.File("missing.jpg")).nCode, 2);
}

// A case left at PNGSpec's defaults is 8-bit RGBA. The other cases change colour type, depth or
// interlacing and work out by hand the RGBA that must come back.
TEST(LoadPNGImage, EveryColourTypeComesBackAsRGBA8)
{
    TempDir dir;
    FakeFileAccess files;
    const int w = 11, h = 6;
    const Bytes rgba = MakePicture(w, h, 5);
    struct Case
    {
        const char* pszName;
        std::function<void(PNGSpec&, Bytes& expected)> setup;
    };
    const Case cases[] = {
        {"RGBA 8", [&](PNGSpec& s, Bytes& e) { s.m_Rows = rgba, e = rgba; }},
        {"RGBA 8 interlaced",
         [&](PNGSpec& s, Bytes& e) { s.m_Rows = rgba, s.m_bInterlaced = true, e = rgba; }},
        {"RGB 8 gets alpha 255",
         [&](PNGSpec& s, Bytes& e) {
             s.m_nColorType = PNG_COLOR_TYPE_RGB;
             for (size_t i = 0; i < rgba.size(); i += 4)
                 s.m_Rows.insert(s.m_Rows.end(), rgba.begin() + long(i),
                                 rgba.begin() + long(i) + 3);
             e = Opaque(rgba);
         }},
        {"RGB 16",
         [&](PNGSpec& s, Bytes& e) {
             s.m_nColorType = PNG_COLOR_TYPE_RGB, s.m_nBitDepth = 16;
             // PNG stores 16-bit samples high byte first, so the picture's value is the high byte
             // and 0x5A the low one. The low byte must simply be dropped: rounding to the nearest
             // 8-bit value would turn 0xFF5A into 254 instead of 255.
             for (size_t i = 0; i < rgba.size(); i += 4)
                 for (int c = 0; c < 3; ++c)
                     s.m_Rows.push_back(rgba[i + c]), s.m_Rows.push_back(0x5A);
             e = Opaque(rgba);
         }},
        {"grey 1-bit",
         [&](PNGSpec& s, Bytes& e) {
             s.m_nColorType = PNG_COLOR_TYPE_GRAY, s.m_nBitDepth = 1;
             // Rows are rounded up to whole bytes, so 11 pixels take 2. The leftmost pixel is the
             // highest bit: x = 3 is 0x10 of the first byte and x = 10 is 0x20 of the second.
             const size_t nRow = (w + 7) / 8;
             s.m_Rows.assign(nRow * h, 0);
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x) {
                     const bool bOn = (x + y) % 3 == 0;
                     if (bOn)
                         s.m_Rows[y * nRow + x / 8] |= uint8_t(0x80 >> (x % 8));
                     const uint8_t v = bOn ? 255 : 0;
                     e.insert(e.end(), {v, v, v, 255});
                 }
         }},
        {"grey with alpha",
         [&](PNGSpec& s, Bytes& e) {
             s.m_nColorType = PNG_COLOR_TYPE_GRAY_ALPHA;
             for (size_t i = 0; i < rgba.size(); i += 4) {
                 s.m_Rows.push_back(rgba[i]), s.m_Rows.push_back(rgba[i + 3]);
                 e.insert(e.end(), {rgba[i], rgba[i], rgba[i], rgba[i + 3]});
             }
         }},
        {"palette with transparency",
         [&](PNGSpec& s, Bytes& e) {
             s.m_nColorType = PNG_COLOR_TYPE_PALETTE;
             for (int i = 0; i < 16; ++i)
                 s.m_Palette.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)});
             // The transparency list is shorter than the palette. Entries 0 to 3 take their alpha
             // from it and entries 4 to 15 must come out opaque.
             s.m_Transparency = {0, 128, 255, 7};
             for (int i = 0; i < w * h; ++i) {
                 // 7 and 16 share no factor, so any 16 pixels in a row use all 16 entries. Pixel 5
                 // gives 35 % 16 = 3 and so alpha 7.
                 const int k = (i * 7) % 16;
                 s.m_Rows.push_back(uint8_t(k));
                 const png_color& c = s.m_Palette[size_t(k)];
                 e.insert(e.end(), {c.red, c.green, c.blue,
                                    k < 4 ? s.m_Transparency[size_t(k)] : uint8_t(255)});
             }
         }},
    };
    for (const Case& c : cases) {
        PNGSpec spec;
        spec.m_nWidth = w;
        spec.m_nHeight = h;
        Bytes expected;
        c.setup(spec, expected);
        ASSERT_TRUE(WriteWholeFile(dir.File("p.png"), MakePNG(spec))) << c.pszName;
        const LoadResult r = Load(LoadPNGImage, dir.File("p.png"));
        ASSERT_EQ(r.nCode, 0) << c.pszName;
        EXPECT_EQ(r.nWidth, w);
        EXPECT_EQ(r.nHeight, h);
        EXPECT_EQ(r.pixels, expected) << c.pszName;
    }
}

TEST(LoadPNGImage, BrokenFilesGiveTheirCodes)
{
    TempDir dir;
    FakeFileAccess files;
    PNGSpec spec;
    spec.m_nWidth = 64;
    spec.m_nHeight = 64;
    spec.m_Rows = MakePicture(64, 64, 6);
    const Bytes good = MakePNG(spec);
    Bytes huge = good, badSignature = good, badCrc = good;
    // SetPNGSize also renews the checksum, so the size is the one thing wrong with this file.
    // 20000 x 20000 is over the byte limit.
    SetPNGSize(huge, 20000, 20000);
    badSignature[1] = 'Q';
    // Byte 29 is the first byte of the header chunk's checksum; the header's contents stay intact.
    badCrc[29] ^= 0xFF;
    struct Case
    {
        const char* pszName;
        Bytes data;
        int nCode;
    };
    // The signature takes 8 bytes and the header chunk the next 25. A cut at 20 therefore falls
    // between width and height, and a cut at 8 leaves no chunk at all.
    const Case cases[] = {
        {"cut in the image data", Bytes(good.begin(), good.begin() + long(good.size() / 2)), 3},
        {"cut in the header", Bytes(good.begin(), good.begin() + 20), 3},
        {"signature only", Bytes(good.begin(), good.begin() + 8), 3},
        {"shorter than a signature", Bytes(good.begin(), good.begin() + 5), 3},
        {"wrong signature", badSignature, 3},
        {"bad header checksum", badCrc, 3},
        {"oversized", huge, 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir.File("x.png"), c.data));
        EXPECT_EQ(Load(LoadPNGImage, dir.File("x.png")).nCode, c.nCode) << c.pszName;
    }
    EXPECT_EQ(Load(LoadPNGImage, dir.File("missing.png")).nCode, 2);
}

TEST(LoadPNGImage, ReadsThroughTheFileSystem)
{
    TempDir dir;
    PNGSpec spec;
    spec.m_nWidth = spec.m_nHeight = 2;
    spec.m_Rows = MakePicture(2, 2);
    ASSERT_TRUE(WriteWholeFile(dir.File("p.png"), MakePNG(spec)));
    // With no file system connected nothing can be read.
    EXPECT_EQ(Load(LoadPNGImage, dir.File("p.png")).nCode, 2);
    // The order matters: the load above must run before this object exists, and the same file then
    // loads once it connects a file system. The read count shows that the loader went through it,
    // with a single read.
    FakeFileAccess files;
    EXPECT_EQ(Load(LoadPNGImage, dir.File("p.png")).nCode, 0);
    EXPECT_EQ(files.m_nReads, 1);
}

// Each memory decoder gives what its loader gives for the same bytes in a file, for good and
// broken pictures alike; empty or missing data cannot be decoded.
TEST(ImageDecoders, DecodeFromMemoryAsTheLoadersDoFromFiles)
{
    using Decoder = uint8_t* (*)(const uint8_t*, size_t, int*, int*, int*);
    TempDir dir;
    FakeFileAccess files;
    const Bytes rgba = MakePicture(5, 3, 4);
    const Bytes rgb = DropAlpha(rgba);
    BMPSpec bmp;
    bmp.m_nWidth = 5, bmp.m_nHeight = 3, bmp.m_RGBA = rgba;
    PNGSpec png;
    png.m_nWidth = 5, png.m_nHeight = 3, png.m_Rows = rgba;
    const Bytes bmpData = MakeBMP(bmp), pngData = MakePNG(png);
    const Bytes jpegData = MakeJPEG(5, 3, rgb, 3, 90);
    const Bytes tgaData = MakeTGA(5, 3, 24, 0x08, rgba);
    struct Case
    {
        const char* pszName;
        Loader pfnLoad;
        Decoder pfnDecode;
        Bytes data;
        int nCode;
    };
    // Removes n bytes from the end, so n must not exceed the length. Passing the size less 100
    // keeps the first 100 bytes.
    const auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.end() - long(n)); };
    const Case cases[] = {
        {"x.bmp", LoadBMPImage, DecodeBMPFromMemory, bmpData, 0},
        {"x.bmp", LoadBMPImage, DecodeBMPFromMemory, cut(bmpData, 9), 3},
        {"x.jpg", LoadJPEGImage, DecodeJPEGFromMemory, jpegData, 0},
        {"x.jpg", LoadJPEGImage, DecodeJPEGFromMemory, MakeJPEG(5, 3, Bytes(15, 7), 1, 90), 7},
        {"x.jpg", LoadJPEGImage, DecodeJPEGFromMemory, cut(jpegData, jpegData.size() - 100), 3},
        {"x.png", LoadPNGImage, DecodePNGFromMemory, pngData, 0},
        {"x.png", LoadPNGImage, DecodePNGFromMemory, cut(pngData, 30), 3},
        {"x.tga", LoadTGAImage, DecodeTGAFromMemory, tgaData, 0},
        {"x.tga", LoadTGAImage, DecodeTGAFromMemory, cut(tgaData, 1), 3},
        {"x.tga", LoadTGAImage, DecodeTGAFromMemory, MakeTGA(5, 3, 24, 0x18, rgba), 5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir.File(c.pszName), c.data));
        const LoadResult fromFile = Load(c.pfnLoad, dir.File(c.pszName));
        LoadResult fromMemory;
        uint8_t* pPixels = c.pfnDecode(c.data.data(), c.data.size(), &fromMemory.nWidth,
                                       &fromMemory.nHeight, &fromMemory.nCode);
        // This repeats the copy and release done in Load, because a decoder takes a pointer and a
        // length where a loader takes a path.
        if (pPixels) {
            fromMemory.pixels.assign(pPixels, pPixels + size_t(fromMemory.nWidth) *
                                                            size_t(fromMemory.nHeight) * 4);
            g_pMemAlloc->Free(pPixels);
        }
        EXPECT_EQ(fromFile.nCode, c.nCode) << c.pszName << " " << c.data.size();
        EXPECT_EQ(fromMemory.nCode, c.nCode) << c.pszName << " " << c.data.size();
        // Holds for the broken cases too: both sides must then have returned no pixels.
        EXPECT_EQ(fromMemory.pixels, fromFile.pixels) << c.pszName << " " << c.data.size();
        if (c.nCode == 0) {
            EXPECT_EQ(fromMemory.nWidth, 5);
            EXPECT_EQ(fromMemory.nHeight, 3);
        }
        int w = 0, h = 0, nCode = -1;
        // Two kinds of missing input: a real pointer with length 0, then a null pointer with a
        // length that is not 0. The code is set back to -1 in between, so the second 3 must have
        // been written by the second call.
        EXPECT_EQ(c.pfnDecode(c.data.data(), 0, &w, &h, &nCode), nullptr) << c.pszName;
        EXPECT_EQ(nCode, 3) << c.pszName << " empty";
        nCode = -1;
        EXPECT_EQ(c.pfnDecode(nullptr, c.data.size(), &w, &h, &nCode), nullptr) << c.pszName;
        EXPECT_EQ(nCode, 3) << c.pszName << " null";
    }
}

// Every failure path frees what it allocated and closes what it opened: repeated failing loads
// leave the heap in use and the open files as they were.
// Every loader asks the same question before it allocates: pictures whose RGBA8888 pixels take
// up to 2^28 bytes are accepted, one pixel more is refused, and so is a side of 0 or less.
TEST(ImageLoaders, PicturesUpToTheByteLimitAreAccepted)
{
    struct Case
    {
        // The sides are 64-bit so that the table can hold sizes no picture has. 2^40 x 2^40 is
        // 2^80, which would wrap to 0 in a 64-bit product, so the check must not trust a plain
        // multiplication.
        int64_t nWidth, nHeight;
        bool bAccepted;
    };
    // 2^28 bytes at 4 per pixel are 2^26 pixels, exactly 8192 x 8192. The table tries that limit
    // as a square, a single row and a single column, then steps just past it.
    const Case cases[] = {
        {8192, 8192, true},
        {8192, 8193, false},
        {8193, 8192, false},
        {int64_t(1) << 26, 1, true},
        {(int64_t(1) << 26) + 1, 1, false},
        {1, int64_t(1) << 26, true},
        {int64_t(1) << 40, int64_t(1) << 40, false},
        {1, 1, true},
        {0, 5, false},
        {5, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedPictureSize(c.nWidth, c.nHeight), c.bAccepted)
            << c.nWidth << " x " << c.nHeight;
}

// Loads files that fail at different points in four formats and compares the heap and the open
// files before and after. The files are written beforehand, so the measured part contains nothing
// but loads.
TEST(ImageLoaders, FailuresLeaveAllocationsBalancedAndFilesClosed)
{
    TempDir dir;
    FakeFileAccess files;
    const Bytes rgba = MakePicture(32, 32, 7);
    const Bytes rgb = DropAlpha(rgba);
    PNGSpec png;
    png.m_nWidth = png.m_nHeight = 32;
    png.m_Rows = rgba;
    const Bytes pngData = MakePNG(png);
    const Bytes jpegData = MakeJPEG(32, 32, rgb, 3, 90);
    BMPSpec bmp;
    bmp.m_nWidth = bmp.m_nHeight = 32;
    bmp.m_RGBA = rgba;
    const Bytes bmpData = MakeBMP(bmp);
    const Bytes tgaData = MakeTGA(32, 32, 32, 0x28, rgba);
    Bytes grey(32 * 32, 9);
    struct Case
    {
        const char* pszName;
        Bytes data;
        int nCode;
    };
    const Case cases[] = {
        {"a.png", Bytes(pngData.begin(), pngData.begin() + long(pngData.size() - 40)), 3},
        {"b.jpg", MakeJPEG(32, 32, grey, 1, 90), 7},
        {"c.jpg", Bytes(jpegData.begin(), jpegData.begin() + 200), 3},
        {"d.bmp", Bytes(bmpData.begin(), bmpData.end() - 9), 3},
        {"e.tga", Bytes(tgaData.begin(), tgaData.end() - 9), 3},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(WriteWholeFile(dir.File(c.pszName), c.data));
    auto runAll = [&] {
        for (const Case& c : cases)
            EXPECT_EQ(Load(LoadImageByExtension, dir.File(c.pszName)).nCode, c.nCode) << c.pszName;
    };
    runAll(); // the libraries' one-time allocations happen here
    // Both readings must come after the first round and before the loop. Taken earlier, they would
    // count one-time allocations as leaks.
    const int nFiles = CountOpenFiles();
    const size_t nInUse = mallinfo2().uordblks;
    // 20 rounds of 5 failing loads: a buffer or file left behind on one path would add up 20
    // times.
    for (int i = 0; i < 20; ++i)
        runAll();
    EXPECT_EQ(CountOpenFiles(), nFiles);
#if !defined(__SANITIZE_ADDRESS__)
    // uordblks is the number of bytes glibc's malloc has handed out. The comparison is exact, so
    // even a small block left behind shows.
    EXPECT_EQ(mallinfo2().uordblks, nInUse);
#else
    (void)nInUse; // the sanitizer's leak check covers this
#endif
}
