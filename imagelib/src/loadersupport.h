// What the picture loaders share: the size limit, pixel blocks, failure results and whole-file
// reads. Not part of the library's interface; the dispatcher does not use it.
#pragma once

#include "imagelib/imageloader.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CUtlByteStream;

// Files above this size are refused by the memory decoders (no picture within the pixel limit
// needs them).
constexpr int64_t kImageMaxFileBytes = 2 * kImageMaxPixelBytes;

// True for sides of at least 1 whose RGBA8888 pixels fit in kImageMaxPixelBytes.
bool IsAcceptedPictureSize(int64_t nWidth, int64_t nHeight);

// Operating-system form of a path: '\' becomes '/'.
std::string ImageOSPath(const char* pszPath);

// Appends a whole file, read through the file system (no path ID), to the buffer; false when it
// cannot be read or no file system is connected.
bool ImageReadWholeFile(const char* pszPath, CUtlByteStream& buffer);

// A decoder of a picture file held in memory (the Decode...FromMemory functions).
using ImageMemoryDecoder = uint8_t* (*)(const uint8_t* pData, size_t nSize, int* pWidth,
                                        int* pHeight, int* pResult);

// Reads an operating-system file whole and decodes it: kImageLoadCannotOpen when the file does
// not open, kImageLoadNoMemory when its bytes cannot be held, kImageLoadCannotDecode when it is
// larger than kImageMaxFileBytes; else what the decoder gives for the bytes that could be read.
uint8_t* LoadOSFileWith(ImageMemoryDecoder pfnDecode, const char* pszPath, int* pWidth,
                        int* pHeight, int* pResult);

// Pixel blocks come from the process allocator.
uint8_t* AllocPixels(int64_t nBytes);
void FreePixels(void* pBlock);

// Sets the loader outputs for a failure and returns null.
uint8_t* FailLoad(int* pResult, int nCode);
