// The DXT encoder beside stb_dxt and libsquish: speed (pixels per second) and error of the
// decoded result against the source (root mean square over the colour channels, and over alpha
// for DXT5), every result decoded by the same decoder. Every encoder runs on one thread: libsquish
// is built with OpenMP, so its thread count is set to 1 before anything runs, and CPU time is
// taken over the whole process so that work on other threads would show.
#include "imagelib/dxtencoder.h"
#include "imagelib/pixelformat.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <squish.h>
#include <stb_dxt.h>
#include <string>
#include <vector>

namespace {
constexpr int kSide = 512;

// Photo-like colour with hard edges and an alpha ramp with a cut-out, so that both smooth and
// busy blocks occur.
std::vector<uint8_t> MakePicture()
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    uint32_t nSeed = 777;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            nSeed = nSeed * 1664525u + 1013904223u;
            const int nGrain = int((nSeed >> 24) & 7) - 4;
            const bool bEdge = ((x / 37) + (y / 23)) % 5 == 0;
            int v[4] = {(x * 255) / kSide + nGrain, (y * 255) / kSide + nGrain,
                        128 + int(110.0 * std::sin(x * 0.05) * std::cos(y * 0.03)) + nGrain,
                        (x + y) * 255 / (2 * kSide)};
            if (bEdge)
                v[0] = 255 - v[0], v[2] = 40;
            if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 60 * 60)
                v[3] = 0;
            for (int c = 0; c < 4; ++c)
                rgba[(size_t(y) * kSide + x) * 4 + size_t(c)] =
                    uint8_t(v[c] < 0 ? 0 : (v[c] > 255 ? 255 : v[c]));
        }
    return rgba;
}

// DXT1 is fed the same colours with alpha 255, so that no encoder reads pixels as transparent.
const std::vector<uint8_t>& Picture(bool bDXT5)
{
    static const std::vector<uint8_t> s_Picture = MakePicture();
    static const std::vector<uint8_t> s_Opaque = [] {
        std::vector<uint8_t> opaque = MakePicture();
        for (size_t i = 3; i < opaque.size(); i += 4)
            opaque[i] = 255;
        return opaque;
    }();
    return bDXT5 ? s_Picture : s_Opaque;
}

size_t BlockBytes(bool bDXT5)
{
    return size_t(kSide / 4) * (kSide / 4) * (bDXT5 ? 16 : 8);
}

// Root mean square errors of the decoded blocks: colour channels; the same in the metric the
// weighted fits minimise (each channel difference times its weight, squared), normalised by the
// sum of the squared weights so that it reads in 8-bit steps; and alpha.
void ReportError(benchmark::State& state, const std::vector<uint8_t>& blocks, bool bDXT5)
{
    std::vector<uint8_t> decoded(Picture(bDXT5).size());
    squish::DecompressImage(decoded.data(), kSide, kSide, blocks.data(),
                            bDXT5 ? squish::kDxt5 : squish::kDxt1);
    double colour = 0.0, weighted = 0.0, alpha = 0.0;
    double flWeightSum = 0.0;
    for (const float w : kDXTChannelWeights)
        flWeightSum += double(w) * w;
    const std::vector<uint8_t>& source = Picture(bDXT5);
    for (size_t i = 0; i < source.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const double d = double(decoded[i + size_t(c)]) - source[i + size_t(c)];
            colour += d * d;
            weighted += d * d * kDXTChannelWeights[c] * kDXTChannelWeights[c] / flWeightSum;
        }
        const double d = double(decoded[i + 3]) - source[i + 3];
        alpha += d * d;
    }
    const double nPixels = double(kSide) * kSide;
    state.counters["rmse_rgb"] = std::sqrt(colour / (nPixels * 3));
    state.counters["rmse_weighted"] = std::sqrt(weighted / nPixels);
    if (bDXT5)
        state.counters["rmse_a"] = std::sqrt(alpha / nPixels);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.SetLabel(bDXT5 ? "DXT5" : "DXT1");
}

void BM_DXTLibrary(benchmark::State& state)
{
    const bool bDXT5 = state.range(0) != 0;
    std::vector<uint8_t> blocks(BlockBytes(bDXT5));
    for (auto _ : state) {
        ConvertPixelFormat(Picture(bDXT5).data(), PixelFormat::RGBA8888, blocks.data(),
                           bDXT5 ? PixelFormat::DXT5 : PixelFormat::DXT1, kSide, kSide, 0, 0);
        benchmark::DoNotOptimize(blocks.data());
    }
    ReportError(state, blocks, bDXT5);
}

// stb_dxt, block by block; range(1) selects its high-quality mode.
void BM_DXTStb(benchmark::State& state)
{
    const bool bDXT5 = state.range(0) != 0;
    const int nMode = state.range(1) ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
    std::vector<uint8_t> blocks(BlockBytes(bDXT5));
    const size_t nBlockBytes = bDXT5 ? 16 : 8;
    for (auto _ : state) {
        uint8_t* pOut = blocks.data();
        for (int by = 0; by < kSide; by += 4)
            for (int bx = 0; bx < kSide; bx += 4, pOut += nBlockBytes) {
                uint8_t block[64];
                for (int y = 0; y < 4; ++y)
                    memcpy(block + y * 16, &Picture(bDXT5)[(size_t(by + y) * kSide + bx) * 4], 16);
                stb_compress_dxt_block(pOut, block, bDXT5 ? 1 : 0, nMode);
            }
        benchmark::DoNotOptimize(blocks.data());
    }
    ReportError(state, blocks, bDXT5);
}

// libsquish; range(1) selects the iterative cluster fit, range(2) the library's channel weights
// as its metric (else uniform).
void BM_DXTSquish(benchmark::State& state)
{
    const bool bDXT5 = state.range(0) != 0;
    const int nFlags =
        (bDXT5 ? squish::kDxt5 : squish::kDxt1) |
        (state.range(1) ? squish::kColourIterativeClusterFit : squish::kColourClusterFit);
    float metric[3] = {kDXTChannelWeights[0], kDXTChannelWeights[1], kDXTChannelWeights[2]};
    float* pMetric = state.range(2) ? metric : nullptr;
    std::vector<uint8_t> blocks(BlockBytes(bDXT5));
    for (auto _ : state) {
        squish::CompressImage(Picture(bDXT5).data(), kSide, kSide, blocks.data(), nFlags, pMetric);
        benchmark::DoNotOptimize(blocks.data());
    }
    ReportError(state, blocks, bDXT5);
}
} // namespace

BENCHMARK(BM_DXTLibrary)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXTStb)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXTSquish)
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({0, 0, 0})
    ->Args({1, 0, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // libsquish's OpenMP run time is loaded with it; one thread, like the other encoders.
    using SetThreadsFn = void (*)(int);
    using GetThreadsFn = int (*)();
    auto pfnSet = reinterpret_cast<SetThreadsFn>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    auto pfnGet = reinterpret_cast<GetThreadsFn>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    if (pfnSet)
        pfnSet(1);
    benchmark::AddCustomContext("openmp_threads", pfnGet ? std::to_string(pfnGet()) : "none");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
