// The preview path that a player waits for: load a 4096 x 4096 picture, area-resize it to
// 555 x 312, convert to RGB and encode a quality-100 baseline JPEG into memory. Beside it the
// same job through stb_image and stb_image_resize, and the plain decode of the same file by
// libjpeg and libpng (the floor the library's loaders cannot go below).
#include "../../imagelib/src/loadersupport.h"
#include "BenchPictures.h"
#include "corelib/utlbytestream.h"
#include "imagelib/imageloader.h"
#include "imagelib/pixelformat.h"
#include "kelm0/memalloc.h"
#include "testsupport/NullFileAccess.h"
#include "testsupport/TempFolder.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kSourceSide = 4096;
constexpr int kPreviewWidth = 555;
constexpr int kPreviewHeight = 312;

// Whole-file reads for LoadPNGImage, as the file-system module does them: one read into a
// block, appended to the buffer.
class BenchFileAccess : public NullFileAccess
{
  public:
    bool ReadWholeFile(const char* pszName, const char*, CUtlByteStream& buffer, int, int,
                       FSAllocFunc_t) override
    {
        FILE* pFile = fopen(pszName, "rb");
        if (!pFile)
            return false;
        fseek(pFile, 0, SEEK_END);
        const long nSize = ftell(pFile);
        fseek(pFile, 0, SEEK_SET);
        // As the file system reads into an empty buffer: straight into its memory, once.
        const int nBytes = int(nSize > 0 ? nSize : 0);
        buffer.EnsureCapacity(nBytes);
        buffer.SeekWrite(CUtlByteStream::SEEK_HEAD, nBytes);
        const bool bOk = buffer.TellMaxPut() == nBytes &&
                         fread(buffer.Base(), 1, size_t(nBytes), pFile) == size_t(nBytes);
        fclose(pFile);
        return bOk;
    }
};

void WritePNG(const std::string& path, const uint8_t* pRGB, int width, int height)
{
    FILE* pFile = fopen(path.c_str(), "wb");
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = png_create_info_struct(pPng);
    png_init_io(pPng, pFile);
    png_set_IHDR(pPng, pInfo, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    for (int y = 0; y < height; ++y)
        png_write_row(pPng, pRGB + size_t(y) * width * 3);
    png_write_end(pPng, nullptr);
    png_destroy_write_struct(&pPng, &pInfo);
    fclose(pFile);
}

// The thumbnail encode: a quality-100 baseline JPEG of RGB rows into memory.
size_t EncodeThumbnail(const uint8_t* pRGB, int width, int height)
{
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    CompressJPEG(pRGB, width, height, 100, [&pOut, &nOut](jpeg_compress_struct& info) {
        jpeg_mem_dest(&info, &pOut, &nOut);
    });
    free(pOut);
    return nOut;
}

// The fixture files, written once into a temporary folder and removed at exit.
struct Fixture
{
    CTempFolder m_Folder{"imagelib_bench"};
    std::string m_JPEG, m_PNG;
    Fixture()
    {
        if (m_Folder.Path().empty())
            abort();
        m_JPEG = m_Folder.File("preview.jpg");
        m_PNG = m_Folder.File("preview.png");
        const std::vector<uint8_t> rgb = MakePhoto(kSourceSide);
        WriteJPEG(m_JPEG, rgb.data(), kSourceSide, kSourceSide, 90);
        WritePNG(m_PNG, rgb.data(), kSourceSide, kSourceSide);
    }
};

Fixture& Files()
{
    static Fixture s_Fixture;
    return s_Fixture;
}

const std::string& FileFor(int nFormat)
{
    return nFormat == 0 ? Files().m_JPEG : Files().m_PNG;
}

void SetFormatLabel(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "JPEG" : "PNG");
}

void BM_PreviewLibrary(benchmark::State& state)
{
    BenchFileAccess access;
    SetImageFileAccess(&access);
    const std::string& path = FileFor(int(state.range(0)));
    std::vector<uint8_t> preview(size_t(kPreviewWidth) * kPreviewHeight * 4);
    std::vector<uint8_t> rgb(size_t(kPreviewWidth) * kPreviewHeight * 3);
    for (auto _ : state) {
        int w = 0, h = 0, nResult = -1;
        uint8_t* pPixels = LoadImageByExtension(path.c_str(), &w, &h, &nResult);
        if (!pPixels) {
            state.SkipWithError("load failed");
            break;
        }
        ResizeRGBA8888(pPixels, w, h, preview.data(), kPreviewWidth, kPreviewHeight);
        g_pMemAlloc->Free(pPixels);
        ConvertPixelFormat(preview.data(), PixelFormat::RGBA8888, rgb.data(), PixelFormat::RGB888,
                           kPreviewWidth, kPreviewHeight, 0, 0);
        benchmark::DoNotOptimize(EncodeThumbnail(rgb.data(), kPreviewWidth, kPreviewHeight));
    }
    SetImageFileAccess(nullptr);
    SetFormatLabel(state);
}

void BM_PreviewStb(benchmark::State& state)
{
    const std::string& path = FileFor(int(state.range(0)));
    std::vector<uint8_t> preview(size_t(kPreviewWidth) * kPreviewHeight * 4);
    std::vector<uint8_t> rgb(size_t(kPreviewWidth) * kPreviewHeight * 3);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pPixels = stbi_load(path.c_str(), &w, &h, &n, 4);
        if (!pPixels) {
            state.SkipWithError("load failed");
            break;
        }
        stbir_resize_uint8(pPixels, w, h, 0, preview.data(), kPreviewWidth, kPreviewHeight, 0, 4);
        stbi_image_free(pPixels);
        for (size_t i = 0, n3 = rgb.size() / 3; i < n3; ++i)
            memcpy(&rgb[i * 3], &preview[i * 4], 3);
        benchmark::DoNotOptimize(EncodeThumbnail(rgb.data(), kPreviewWidth, kPreviewHeight));
    }
    SetFormatLabel(state);
}

// The plain decode: libpng to its native RGB rows, into a new block.
bool DecodePNGPlain(const std::string& path, PixelBlock& out, bool bKeep = false)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    if (!pFile)
        return false;
    png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = png_create_info_struct(pPng);
    png_init_io(pPng, pFile);
    png_read_info(pPng, pInfo);
    const png_uint_32 height = png_get_image_height(pPng, pInfo);
    const size_t nStride = png_get_rowbytes(pPng, pInfo);
    if (!bKeep || !out)
        out.reset(AllocPixels(int64_t(nStride * height)));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.get() + nStride * y;
    png_read_image(pPng, rows.data());
    png_read_end(pPng, nullptr);
    png_destroy_read_struct(&pPng, &pInfo, nullptr);
    fclose(pFile);
    return true;
}

void BM_DecodeFloor(benchmark::State& state)
{
    const std::string& path = FileFor(int(state.range(0)));
    for (auto _ : state) {
        PixelBlock out;
        const bool bOk =
            state.range(0) == 0 ? DecodeJPEGPlain(path, out) : DecodePNGPlain(path, out);
        if (!bOk) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
    }
    SetFormatLabel(state);
}

// Not a floor: the plain decode into one block kept across iterations, which skips the first
// writes to new memory (page faults) that every real load, the library's included, pays. It
// shows the decoders' own share of BM_DecodeFloor; compare the library with BM_DecodeFloor.
void BM_DecodeWarmPart(benchmark::State& state)
{
    const std::string& path = FileFor(int(state.range(0)));
    PixelBlock out;
    for (auto _ : state) {
        const bool bOk = state.range(0) == 0 ? DecodeJPEGPlain(path, out, true)
                                             : DecodePNGPlain(path, out, true);
        if (!bOk) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
    }
    SetFormatLabel(state);
}

// The library's pieces alone, to see where the time goes.
void BM_LoadOnly(benchmark::State& state)
{
    BenchFileAccess access;
    SetImageFileAccess(&access);
    const std::string& path = FileFor(int(state.range(0)));
    for (auto _ : state) {
        int w = 0, h = 0, nResult = -1;
        uint8_t* pPixels = LoadImageByExtension(path.c_str(), &w, &h, &nResult);
        benchmark::DoNotOptimize(pPixels);
        g_pMemAlloc->Free(pPixels);
    }
    SetImageFileAccess(nullptr);
    SetFormatLabel(state);
}

void BM_ResizeOnly(benchmark::State& state)
{
    std::vector<uint8_t> src(size_t(kSourceSide) * kSourceSide * 4);
    const std::vector<uint8_t> rgb = MakePhoto(kSourceSide);
    for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
        memcpy(&src[i * 4], &rgb[i * 3], 3);
        src[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> preview(size_t(kPreviewWidth) * kPreviewHeight * 4);
    for (auto _ : state) {
        ResizeRGBA8888(src.data(), kSourceSide, kSourceSide, preview.data(), kPreviewWidth,
                       kPreviewHeight);
        benchmark::DoNotOptimize(preview.data());
    }
}
} // namespace

// The machine may be shared: the fastest of the repetitions is the figure to compare.
double Fastest(const std::vector<double>& times)
{
    double flMin = times.empty() ? 0.0 : times[0];
    for (double t : times)
        flMin = t < flMin ? t : flMin;
    return flMin;
}

BENCHMARK(BM_DecodeFloor)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DecodeWarmPart)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PreviewLibrary)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PreviewStb)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LoadOnly)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ResizeOnly)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

BENCHMARK_MAIN();
