// CRC-32 throughput of the core library beside zlib's crc32 on the same buffers.
#include "corelib/crc32.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>
#include <zlib.h>

namespace {
// One buffer serves both benchmarks. It may be longer than asked for, so callers go by their own
// nBytes. Growing it can move the bytes, which ends the use of earlier pointers, but refilling
// from seed 1 gives the same leading bytes again.
const std::vector<unsigned char>& Buffer(size_t nBytes)
{
    static std::vector<unsigned char> bytes;
    if (bytes.size() < nBytes) {
        std::mt19937 rng(1);
        bytes.resize(nBytes);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(rng());
    }
    return bytes;
}

void BM_Crc32(benchmark::State& state)
{
    const size_t nBytes = static_cast<size_t>(state.range(0));
    // Fetched before the loop, so that filling the buffer is not timed.
    const unsigned char* p = Buffer(nBytes).data();
    // DoNotOptimize keeps the compiler from dropping a checksum that nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32_ProcessSingleBuffer(p, static_cast<int>(nBytes)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(nBytes));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const size_t nBytes = static_cast<size_t>(state.range(0));
    const unsigned char* p = Buffer(nBytes).data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, p, static_cast<uInt>(nBytes)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(nBytes));
}
} // namespace

// The sizes are 1 KiB and 16 MiB.
BENCHMARK(BM_Crc32)->Arg(1 << 10)->Arg(16 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(1 << 10)->Arg(16 << 20);

BENCHMARK_MAIN();
