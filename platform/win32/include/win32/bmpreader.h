// Reader of Windows bitmap files, standing in for the system's bitmap loader: it yields what a
// device-independent section holds (width, height, bits per pixel, bottom-up rows padded to 4
// bytes, and the colour table for depths up to 8). Reads 1, 4, 8, 16, 24 and 32 bits, RLE4 and
// RLE8, top-down files and bit-field masks; files it cannot parse are refused. Stateless and
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel rows larger than this are refused (the picture loaders' limit).
constexpr uint64_t kWin32BitmapMaxBytes = uint64_t(1) << 28;

struct Win32Bitmap
{
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;      // always positive: rows run from the bottom up
    int32_t m_nBitsPixel = 0;   // 1, 4, 8, 16, 24 or 32
    int32_t m_nWidthBytes = 0;  // bytes per row, a multiple of 4
    uint8_t* m_pBits = nullptr; // m_nHeight rows of m_nWidthBytes bytes, bottom row first
    // Colour table for depths up to 8: 2^depth entries of blue, green, red, reserved; entries the
    // file does not give are 0.
    int32_t m_nColors = 0;
    uint8_t m_ColorTable[256][4] = {};
};

// Reads a bitmap file (an operating-system path; '\' is taken as '/'). False when the file
// cannot be opened or parsed; pBitmap is then empty. A true result must be released with
// Win32_FreeBitmap.
bool Win32_LoadBitmapFile(const char* pszPath, Win32Bitmap* pBitmap);
// The same from a file image in memory.
bool Win32_LoadBitmapMemory(const uint8_t* pData, size_t nSize, Win32Bitmap* pBitmap);
void Win32_FreeBitmap(Win32Bitmap* pBitmap);
