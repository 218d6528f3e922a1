// Shared pieces of the picture loaders; not part of the library's interface.
#pragma once

#include "imagelib/imageloader.h"

#include <cstdint>
#include <string>
#include <vector>

// True for sides of at least 1 whose RGBA8888 pixels fit in kImageMaxPixelBytes.
bool IsAcceptedPictureSize(int64_t nWidth, int64_t nHeight);

// Operating-system form of a path: '\' becomes '/'.
std::string ImageOSPath(const char* pszPath);

class CUtlByteStream;

// Appends a whole file, read through the file system (no path ID), to the buffer; false when it
// cannot be read or no file system is connected.
bool ImageReadWholeFile(const char* pszPath, CUtlByteStream& buffer);

// Pixel blocks come from the process allocator.
uint8_t* AllocPixels(int64_t nBytes);
void FreePixels(void* pBlock);

// Sets the loader outputs for a failure and returns null.
uint8_t* FailLoad(int* pResult, int nCode);
