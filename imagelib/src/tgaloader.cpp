// Uncompressed true-colour TGA pictures (24 and 32 bits, left to right, either origin).
#include "imagelib/imageloader.h"
#include "imagelib/pixelformat.h"
#include "loadersupport.h"

#include <cstring>

namespace {
// The 18-byte header, fields in file order, multi-byte fields little-endian.
struct TGAHeader
{
    // Number of bytes between the header and the colour map, or the pixels when there is no map;
    // the decoder skips them.
    uint8_t m_nIdentLength;
    uint8_t m_nColorMapType;
    uint8_t m_nImageType;
    uint16_t m_nColorMapFirst;
    uint16_t m_nColorMapLength;
    uint8_t m_nColorMapBits;
    uint16_t m_nXOrigin;
    uint16_t m_nYOrigin;
    // Signed, so a stored size above 32767 turns negative: 40000 reads as -25536 and goes to the
    // size check in that form.
    int16_t m_nWidth;
    int16_t m_nHeight;
    uint8_t m_nPixelDepth;
    uint8_t m_nDescriptor;
};

constexpr uint8_t kTGARightToLeft = 0x10;
constexpr uint8_t kTGATopLeft = 0x20;

// A read position in the file's bytes; reads past the end fail and leave it unchanged.
class CTGAReader
{
  public:
    CTGAReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    bool Read8(uint8_t* pValue)
    {
        const uint8_t* p = Take(1);
        if (p)
            *pValue = p[0];
        return p != nullptr;
    }
    bool Read16(uint16_t* pValue)
    {
        const uint8_t* p = Take(2);
        // The low byte comes first: 0x34 0x12 gives 0x1234 whatever the byte order of the machine.
        if (p)
            *pValue = uint16_t(p[0] | (p[1] << 8));
        return p != nullptr;
    }
    // Take(0) returns the current position, which is null for a reader over no data; the second
    // test makes skipping nothing succeed there too.
    bool Skip(size_t nBytes) { return Take(nBytes) != nullptr || nBytes == 0; }
    // The next nBytes, or null when fewer remain.
    const uint8_t* Take(size_t nBytes)
    {
        // The position never passes the size, so the subtraction cannot wrap, whereas adding a
        // huge nBytes to the position could.
        if (nBytes > m_nSize - m_nPosition)
            return nullptr;
        const uint8_t* p = m_pData + m_nPosition;
        m_nPosition += nBytes;
        return p;
    }

  private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPosition = 0;
};

// Reads the header field by field; false when the file ends within it.
bool ReadTGAHeader(CTGAReader& reader, TGAHeader* pHeader)
{
    // Fields are read one at a time because the compiler pads the struct, so its layout does not
    // match the 18 bytes of the file. The chain stops at the first failed read and leaves later
    // fields unset, so the header may be used only after a true result.
    uint16_t nWidth = 0, nHeight = 0;
    const bool bOk =
        reader.Read8(&pHeader->m_nIdentLength) && reader.Read8(&pHeader->m_nColorMapType) &&
        reader.Read8(&pHeader->m_nImageType) && reader.Read16(&pHeader->m_nColorMapFirst) &&
        reader.Read16(&pHeader->m_nColorMapLength) && reader.Read8(&pHeader->m_nColorMapBits) &&
        reader.Read16(&pHeader->m_nXOrigin) && reader.Read16(&pHeader->m_nYOrigin) &&
        reader.Read16(&nWidth) && reader.Read16(&nHeight) &&
        reader.Read8(&pHeader->m_nPixelDepth) && reader.Read8(&pHeader->m_nDescriptor);
    pHeader->m_nWidth = int16_t(nWidth);
    pHeader->m_nHeight = int16_t(nHeight);
    return bOk;
}

// Swaps rows in place from the outside in: with 5 rows, 0 and 4 then 1 and 3 change places and row
// 2 stays. Heights of 0 and 1 change nothing.
void FlipRows(uint8_t* pPixels, int width, int height)
{
    const size_t nRowBytes = size_t(width) * 4;
    for (int i = 0; i < height - 1 - i; ++i) {
        uint8_t* a = pPixels + size_t(i) * nRowBytes;
        uint8_t* b = pPixels + size_t(height - 1 - i) * nRowBytes;
        for (size_t k = 0; k < nRowBytes; ++k) {
            const uint8_t t = a[k];
            a[k] = b[k];
            b[k] = t;
        }
    }
}

} // namespace

// On success the caller owns the returned RGBA pixels, top row first; the outputs for width and
// height are written only then.
uint8_t* DecodeTGAFromMemory(const uint8_t* pData, size_t nSize, int* pWidth, int* pHeight,
                             int* pResult)
{
    // Null data is treated as an empty file, so it fails in the header read.
    CTGAReader reader(pData, pData ? nSize : 0);
    TGAHeader header;
    if (!ReadTGAHeader(reader, &header))
        return FailLoad(pResult, kImageLoadCannotDecode);
    if (header.m_nImageType != 2 || (header.m_nDescriptor & kTGARightToLeft) ||
        (header.m_nPixelDepth != 24 && header.m_nPixelDepth != 32))
        return FailLoad(pResult, kImageLoadUnsupportedTGA);
    const int width = header.m_nWidth, height = header.m_nHeight;
    // Comes before the size arithmetic and the allocation, which both rely on accepted dimensions.
    if (!IsAcceptedPictureSize(width, height))
        return FailLoad(pResult, kImageLoadCannotDecode);
    size_t nSkip = header.m_nIdentLength;
    // A true-colour file may still carry a colour map, which lies before the pixels and has to be
    // stepped over. Entry sizes round up to whole bytes: 256 entries of 15 bits take 512 bytes.
    if (header.m_nColorMapType == 1)
        nSkip += size_t(header.m_nColorMapLength) * ((header.m_nColorMapBits + 7) / 8);
    // A file that ends before its last pixel is refused rather than returned half filled.
    const int nDepth = header.m_nPixelDepth;
    const int64_t nPixels = int64_t(width) * height;
    // Rows have no padding in the file, so the picture is one run of pixels and is unpacked in a
    // single call: 100 x 50 at 24 bits needs 15000 bytes.
    const int64_t nRawBytes = nPixels * (nDepth / 8);
    // Null when the file ends too early, either in the skipped part or in the pixels. This is
    // acted on only after the allocation, so running out of memory is reported first.
    const uint8_t* pFilePixels = reader.Skip(nSkip) ? reader.Take(size_t(nRawBytes)) : nullptr;
    uint8_t* pPixels = AllocPixels(nPixels * 4);
    if (!pPixels)
        return FailLoad(pResult, kImageLoadNoMemory);
    if (!pFilePixels) {
        // The new block has not been handed to the caller yet, so it must be released here.
        FreePixels(pPixels);
        return FailLoad(pResult, kImageLoadCannotDecode);
    }
    // File pixels are blue, green, red and (32 bits) alpha.
    GetUnpackRowFunc(nDepth == 32 ? PixelFormat::BGRA8888
                                  : PixelFormat::BGR888)(pFilePixels, pPixels, int(nPixels));
    // Without this bit the file's first row is the bottom one, and the rows are reversed to put
    // the top row first.
    if (!(header.m_nDescriptor & kTGATopLeft))
        FlipRows(pPixels, width, height);
    *pWidth = width;
    *pHeight = height;
    *pResult = kImageLoadOK;
    return pPixels;
}

uint8_t* LoadTGAImage(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    return LoadOSFileWith(DecodeTGAFromMemory, pszPath, pWidth, pHeight, pResult);
}
