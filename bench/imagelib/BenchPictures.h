// Pictures of the benchmarks: a photo-like 8-bit RGB picture, its JPEG file written by libjpeg,
// and the plain libjpeg decode of a file that the picture loaders' benchmarks and the tool's
// start-up benchmark take as their floor. Benchmark code; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct jpeg_compress_struct;

// A side x side RGB picture: smooth gradients, soft waves and a little grain.
std::vector<uint8_t> MakePhoto(int side);
// Compresses RGB rows as a baseline JPEG of that quality; setDestination gives the compressor
// its destination (a file, memory) before the first row.
void CompressJPEG(const uint8_t* pRGB, int width, int height, int quality,
                  const std::function<void(jpeg_compress_struct&)>& setDestination);
// Writes RGB rows as a baseline JPEG file of that quality.
void WriteJPEG(const std::string& path, const uint8_t* pRGB, int width, int height, int quality);

// The floors' blocks come from the loaders' own pixel allocator (the process allocator, with the
// same huge-page request for large blocks), so that floor and loader write to memory on equal
// terms.
struct PixelBlockDeleter
{
    void operator()(uint8_t* pBlock) const;
};
using PixelBlock = std::unique_ptr<uint8_t[], PixelBlockDeleter>;

// Decodes the JPEG file to RGB rows with libjpeg alone, into a new block (bKeep: into the block
// already held, when there is one). False when the file does not open.
bool DecodeJPEGPlain(const std::string& path, PixelBlock& out, bool bKeep = false);
