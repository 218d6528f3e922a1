// Windows bitmap files to a bottom-up device-independent section.
#include "win32/bmpreader.h"

#include "corelib/strtools.h"
#include "kelm0/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Values of the compression field as it is read from the file; ValidateHeader refuses any value
// not listed here.
constexpr uint32_t kCompressionRGB = 0;
constexpr uint32_t kCompressionRLE8 = 1;
constexpr uint32_t kCompressionRLE4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr size_t kFileHeaderBytes = 14;

// Builds the value from single bytes, so neither the alignment of p nor the byte order of the
// machine matters: 34 12 gives 0x1234.
inline uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, because a top byte of 0x80 or more would not fit a signed
// int after << 24.
inline uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The header fields in one form, whichever header size the file uses. ParseHeader only fills them
// in; their values may be used for sizes and shifts only once ValidateHeader has accepted them.
// Width and height are 64 bits wide so that negating the lowest 32-bit height cannot overflow.
struct BitmapHeader
{
    int64_t m_nWidth = 0;
    int64_t m_nHeight = 0; // negative: top-down rows
    int m_nBitCount = 0;
    uint32_t m_nCompression = kCompressionRGB;
    uint32_t m_nColorsUsed = 0;
    // All zero unless the file uses bit fields; a zero alpha mask means that the pixels carry no
    // alpha.
    uint32_t m_Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    size_t m_nColorTableOffset = 0;
    int m_nColorEntryBytes = 4;
    size_t m_nPixelOffset = 0;
};

bool ParseHeader(const uint8_t* pData, size_t nSize, BitmapHeader& header)
{
    // 14 + 12 = 26 bytes cover the info size and every field of the smallest header, so that
    // branch needs no further length check.
    if (nSize < kFileHeaderBytes + 12 || pData[0] != 'B' || pData[1] != 'M')
        return false;
    header.m_nPixelOffset = Read32(pData + 10);
    const uint8_t* pInfo = pData + kFileHeaderBytes;
    const uint32_t nInfoSize = Read32(pInfo);
    // This header has unsigned 16-bit sizes, so its rows are never top-down, and no compression or
    // colour count: the defaults (uncompressed, full colour table) stand.
    if (nInfoSize == 12) {
        header.m_nWidth = Read16(pInfo + 4);
        header.m_nHeight = Read16(pInfo + 6);
        if (Read16(pInfo + 8) != 1)
            return false;
        header.m_nBitCount = Read16(pInfo + 10);
        header.m_nColorEntryBytes = 3;
        header.m_nColorTableOffset = kFileHeaderBytes + 12;
        return true;
    }
    if (nInfoSize != 40 && nInfoSize != 52 && nInfoSize != 56 && nInfoSize != 108 &&
        nInfoSize != 124)
        return false;
    if (nSize < kFileHeaderBytes + nInfoSize)
        return false;
    // The cast brings back the sign: 0xFFFFFFF6 in the height field becomes -10, ten rows stored
    // top-down.
    header.m_nWidth = int32_t(Read32(pInfo + 4));
    header.m_nHeight = int32_t(Read32(pInfo + 8));
    if (Read16(pInfo + 12) != 1)
        return false;
    header.m_nBitCount = Read16(pInfo + 14);
    header.m_nCompression = Read32(pInfo + 16);
    header.m_nColorsUsed = Read32(pInfo + 32);
    header.m_nColorTableOffset = kFileHeaderBytes + nInfoSize;
    if (header.m_nCompression == kCompressionBitFields) {
        // The same offset serves all sizes: the longer headers contain the masks at byte 40, and
        // after a 40-byte header they come next in the file. Only in the latter case must the
        // colour table move, to 14 + 40 + 12 = 66.
        const uint8_t* pMasks = pInfo + 40;
        if (nInfoSize == 40) {
            // The three masks follow the header and precede any colour table.
            if (nSize < kFileHeaderBytes + 52)
                return false;
            header.m_nColorTableOffset += 12;
        }
        for (int i = 0; i < 3; ++i)
            header.m_Masks[i] = Read32(pMasks + 4 * i);
        // A 52-byte header ends after the blue mask, so its alpha mask stays 0.
        if (nInfoSize >= 56)
            header.m_Masks[3] = Read32(pMasks + 12);
    }
    return true;
}

// Has to pass before ReadColorTable and ReadPixels run: the bit count it admits bounds the shift
// and the table index there, and a positive width and non-zero height give at least one row of at
// least 4 bytes.
bool ValidateHeader(const BitmapHeader& header)
{
    if (header.m_nWidth <= 0 || header.m_nHeight == 0)
        return false;
    switch (header.m_nCompression) {
        case kCompressionRGB:
            return header.m_nBitCount == 1 || header.m_nBitCount == 4 || header.m_nBitCount == 8 ||
                   header.m_nBitCount == 16 || header.m_nBitCount == 24 || header.m_nBitCount == 32;
        case kCompressionRLE8:
            // DecodeRLE counts its rows from the bottom up, so run-length data is accepted only
            // with a positive height.
            return header.m_nBitCount == 8 && header.m_nHeight > 0;
        case kCompressionRLE4:
            return header.m_nBitCount == 4 && header.m_nHeight > 0;
        case kCompressionBitFields:
            return (header.m_nBitCount == 16 || header.m_nBitCount == 32) && header.m_Masks[0] &&
                   header.m_Masks[1] && header.m_Masks[2];
        default:
            return false;
    }
}

bool ReadColorTable(const uint8_t* pData, size_t nSize, const BitmapHeader& header,
                    Win32Bitmap& bitmap)
{
    if (header.m_nBitCount > 8)
        return true;
    const uint32_t nMax = 1u << header.m_nBitCount;
    // A count of 0 stands for the full table, and a larger one is cut to it. At 4 bits the full
    // table has 16 entries: 300 becomes 16, while 10 reads ten entries and leaves the last six at
    // 0.
    uint32_t nCount = header.m_nColorsUsed ? header.m_nColorsUsed : nMax;
    if (nCount > nMax)
        nCount = nMax;
    // Set to the full size for the depth even if the file gives fewer entries, so every index a
    // pixel can hold lies inside the table.
    bitmap.m_nColors = int32_t(nMax);
    const size_t nEntry = size_t(header.m_nColorEntryBytes);
    if (header.m_nColorTableOffset + nCount * nEntry > nSize)
        return false;
    for (uint32_t i = 0; i < nCount; ++i) {
        const uint8_t* p = pData + header.m_nColorTableOffset + i * nEntry;
        bitmap.m_ColorTable[i][0] = p[0];
        bitmap.m_ColorTable[i][1] = p[1];
        bitmap.m_ColorTable[i][2] = p[2];
        bitmap.m_ColorTable[i][3] = 0;
    }
    return true;
}

// Run-length data into bottom-up rows of 8- or 4-bit indices. Pixels the data never sets stay
// index 0; runs past the row or the picture are clipped; data that ends early ends the picture.
void DecodeRLE(const uint8_t* p, const uint8_t* pEnd, bool bFour, Win32Bitmap& bitmap)
{
    const int64_t width = bitmap.m_nWidth, height = bitmap.m_nHeight;
    int64_t x = 0, y = 0;
    auto put = [&](uint8_t nIndex) {
        if (x < width && y < height) {
            uint8_t* pRow = bitmap.m_pBits + size_t(y) * size_t(bitmap.m_nWidthBytes);
            if (bFour) {
                // Two pixels share a byte, the left one in the high half: x = 3 goes to the low
                // half of byte 1.
                const int nShift = (x & 1) ? 0 : 4;
                pRow[x >> 1] = uint8_t((pRow[x >> 1] & ~(0xF << nShift)) | (nIndex << nShift));
            } else {
                pRow[x] = nIndex;
            }
        }
        // Moves on even when the pixel was clipped, so the position stays true to the data.
        ++x;
    };
    while (pEnd - p >= 2 && y < height) {
        // A non-zero count repeats the value. With 4 bits its two halves alternate: the bytes 05
        // 1A give 1, A, 1, A, 1. A zero count makes the second byte a command: end of row, end of
        // picture, move, or literal pixels.
        const int nCount = p[0], nValue = p[1];
        p += 2;
        if (nCount > 0) {
            for (int i = 0; i < nCount; ++i)
                put(bFour ? uint8_t((i & 1) ? nValue & 0xF : nValue >> 4) : uint8_t(nValue));
            continue;
        }
        if (nValue == 0) {
            x = 0;
            ++y;
        } else if (nValue == 1) {
            return;
        } else if (nValue == 2) {
            if (pEnd - p < 2)
                return;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // Literal pixels are padded to an even number of bytes: five 4-bit pixels take 3 bytes
            // and occupy 4.
            const int nBytes = bFour ? (nValue + 1) / 2 : nValue;
            const int nPadded = (nBytes + 1) & ~1;
            if (pEnd - p < nBytes)
                return;
            for (int i = 0; i < nValue; ++i)
                put(bFour ? uint8_t((i & 1) ? p[i / 2] & 0xF : p[i / 2] >> 4) : p[i]);
            // The last block may lack its padding byte, so the step stops at pEnd.
            p += pEnd - p < nPadded ? pEnd - p : nPadded;
        }
    }
}

// The mask must not be 0, for which the builtin has no defined result; Field8 returns before
// calling it then.
int LowestBit(uint32_t nMask)
{
    return __builtin_ctz(nMask);
}

// Scales a masked field to 8 bits, rounding to the nearest value.
uint8_t Field8(uint32_t nValue, uint32_t nMask)
{
    if (!nMask)
        return 0;
    const int nShift = LowestBit(nMask);
    // For the mask 0x7C00 the shift is 10 and the maximum 31, so a field of 16 gives (16 * 255 +
    // 15) / 31 = 132. The product is taken in 64 bits because a wide mask would overflow 32.
    const uint64_t nMax = nMask >> nShift;
    return uint8_t((((nValue & nMask) >> nShift) * uint64_t(255) + nMax / 2) / nMax);
}

// 32-bit rows with masks other than the standard blue, green, red bytes are rewritten into that
// layout, so that every 32-bit section reads as blue, green, red, fourth byte.
void NormalizeBitFields32(const BitmapHeader& header, Win32Bitmap& bitmap)
{
    const uint32_t* m = header.m_Masks;
    if (m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF && (m[3] == 0 || m[3] == 0xFF000000))
        return;
    for (int32_t y = 0; y < bitmap.m_nHeight; ++y) {
        uint8_t* p = bitmap.m_pBits + size_t(y) * size_t(bitmap.m_nWidthBytes);
        for (int32_t x = 0; x < bitmap.m_nWidth; ++x, p += 4) {
            // The whole pixel is read first, since the four writes below go over the same bytes.
            const uint32_t v = Read32(p);
            p[0] = Field8(v, m[2]);
            p[1] = Field8(v, m[1]);
            p[2] = Field8(v, m[0]);
            p[3] = m[3] ? Field8(v, m[3]) : 255;
        }
    }
}

// Checks sizes before it allocates, then fills the rows bottom-up. The buffer belongs to the
// bitmap from the moment it is allocated.
bool ReadPixels(const uint8_t* pData, size_t nSize, const BitmapHeader& header, Win32Bitmap& bitmap)
{
    const int64_t nRows = header.m_nHeight < 0 ? -header.m_nHeight : header.m_nHeight;
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 4 units or 16
    // bytes.
    const uint64_t nRowBytes = ((uint64_t(header.m_nWidth) * header.m_nBitCount + 31) / 32) * 4;
    const uint64_t nTotal = nRowBytes * uint64_t(nRows);
    if (nTotal > kWin32BitmapMaxBytes || nRowBytes > 0x7FFFFFFF)
        return false;
    if (header.m_nPixelOffset >= nSize)
        return false;
    const bool bRLE =
        header.m_nCompression == kCompressionRLE8 || header.m_nCompression == kCompressionRLE4;
    // The length of run-length data cannot be told from the picture size, so only plain rows are
    // checked here; DecodeRLE watches the end itself.
    if (!bRLE && header.m_nPixelOffset + nTotal > nSize)
        return false;
    bitmap.m_nWidth = int32_t(header.m_nWidth);
    bitmap.m_nHeight = int32_t(nRows);
    bitmap.m_nBitsPixel = header.m_nBitCount;
    bitmap.m_nWidthBytes = int32_t(nRowBytes);
    // Must be zeroed: DecodeRLE leaves pixels that the data skips untouched, and they have to read
    // as index 0.
    bitmap.m_pBits = static_cast<uint8_t*>(calloc(size_t(nTotal), 1));
    if (!bitmap.m_pBits)
        return false;
    const uint8_t* pPixels = pData + header.m_nPixelOffset;
    if (bRLE) {
        DecodeRLE(pPixels, pData + nSize, header.m_nCompression == kCompressionRLE4, bitmap);
        return true;
    }
    if (header.m_nHeight > 0) {
        memcpy(bitmap.m_pBits, pPixels, size_t(nTotal));
    } else {
        // With three rows, the file's row 0 lands in row 2, row 1 stays, and row 2 lands in row 0.
        for (int64_t y = 0; y < nRows; ++y)
            memcpy(bitmap.m_pBits + size_t(nRows - 1 - y) * nRowBytes, pPixels + y * nRowBytes,
                   size_t(nRowBytes));
    }
    if (header.m_nCompression == kCompressionBitFields && header.m_nBitCount == 32)
        NormalizeBitFields32(header, bitmap);
    return true;
}
} // namespace

// Overwrites *pBitmap without releasing it, so a bitmap loaded earlier into the same struct has to
// be freed by the caller first.
bool Win32_LoadBitmapMemory(const uint8_t* pData, size_t nSize, Win32Bitmap* pBitmap)
{
    *pBitmap = Win32Bitmap();
    BitmapHeader header;
    if (!pData || !ParseHeader(pData, nSize, header) || !ValidateHeader(header))
        return false;
    if (!ReadColorTable(pData, nSize, header, *pBitmap) ||
        !ReadPixels(pData, nSize, header, *pBitmap)) {
        // The colour table, and perhaps the pixel buffer, may already be filled in; this empties
        // the result again.
        Win32_FreeBitmap(pBitmap);
        return false;
    }
    return true;
}

bool Win32_LoadBitmapFile(const char* pszPath, Win32Bitmap* pBitmap)
{
    *pBitmap = Win32Bitmap();
    if (!pszPath)
        return false;
    // A copy, because the slashes are changed in place.
    std::string path(pszPath);
    K_SetSlashes(&path[0], '/');
    FILE* pFile = Plat_OpenRegularFileStream(path.c_str(), false);
    if (!pFile)
        return false;
    std::vector<uint8_t> data;
    bool bOk = fseek(pFile, 0, SEEK_END) == 0;
    const long nSize = bOk ? ftell(pFile) : -1;
    // A file larger than any picture we accept plus its headers and colour table is refused
    // before it is read.
    bOk = bOk && nSize >= 0 && uint64_t(nSize) <= kWin32BitmapMaxBytes + 65536 &&
          fseek(pFile, 0, SEEK_SET) == 0;
    if (bOk) {
        data.resize(size_t(nSize));
        // A short read counts as failure. An empty file passes this test with 0 bytes and is
        // refused by the parser.
        bOk = fread(data.data(), 1, data.size(), pFile) == data.size();
    }
    fclose(pFile);
    return bOk && Win32_LoadBitmapMemory(data.data(), data.size(), pBitmap);
}

// Leaves the struct empty, so a second call on it frees nothing.
void Win32_FreeBitmap(Win32Bitmap* pBitmap)
{
    if (!pBitmap)
        return;
    free(pBitmap->m_pBits);
    *pBitmap = Win32Bitmap();
}
