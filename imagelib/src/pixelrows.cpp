// Row converters between the pixel formats and RGBA8888.
#include "imagelib/pixelformat.h"

#include <cstring>

namespace {
// Single-precision 1/255, as the float packers use it.
constexpr float kInv255 = 0.003921569f;

// Supplies functions that turn a row of n pixels into RGBA8888 or back, for a caller that chains
// one of each through a scratch row. The two lookups at the end return null for a format without a
// converter, and their sets differ: RGBA16161616 can only be unpacked, and the float formats
// handled here can only be packed. Formats that merely reorder whole bytes are instances of
// MoveBytes, while the others have loops of their own. Narrowing cuts low bits off without
// rounding.
inline uint16_t Load16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline void Store16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline uint8_t Expand5(unsigned v)
{
    // Repeating the top bits in the low ones makes the range end at full scale: 31 becomes 248 + 7
    // = 255 and 16 becomes 132. Shifting right by 3 gives the original value back.
    return uint8_t((v << 3) | (v >> 2));
}

inline uint8_t Expand6(unsigned v)
{
    // As for 5 bits, 63 becomes 252 + 3 = 255 and 32 becomes 130.
    return uint8_t((v << 2) | (v >> 4));
}

inline void StoreFloat(uint8_t* p, float v)
{
    memcpy(p, &v, sizeof(v));
}

void CopyRow(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    // Because of memcpy the two rows must not overlap, unlike those of MoveBytes.
    memcpy(pDst, pSrc, size_t(n) * 4);
}

// Converters that only move bytes: destination byte k of each pixel takes source byte Map[k],
// or 255 (kOpaque), or is left as it was (kKeep); the destination pixel has one byte per map
// entry. The source pixel is read whole before anything is written, so a row may be converted
// in place.
constexpr int kOpaque = -1;
constexpr int kKeep = -2;

// The choice is made at compile time, so a negative marker is never used as an index into the
// pixel. For kKeep nothing is written.
template <int I> inline void PutByte(uint8_t* pDst, const uint8_t* pPixel)
{
    if constexpr (I == kOpaque)
        *pDst = 255;
    else if constexpr (I != kKeep)
        *pDst = pPixel[I];
}

// With the map 2, 1, 0, 3 the pixel (10, 20, 30, 40) becomes (30, 20, 10, 40). The first template
// argument is the source step in bytes.
template <int nSrcBytes, int... Map> void MoveBytes(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += nSrcBytes, pDst += sizeof...(Map)) {
        uint8_t pixel[nSrcBytes];
        memcpy(pixel, pSrc, nSrcBytes);
        // The comma fold runs from left to right, so k matches each map entry to its destination
        // byte in order.
        int k = 0;
        (PutByte<Map>(pDst + k++, pixel), ...);
    }
}

// Weighs red, green and blue into one grey byte and drops alpha. Pure red gives 255 * 0.299 =
// 76.2, stored as 76.
void PackI8(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 4)
        pDst[i] = uint8_t(int((pSrc[1] * 0.587f + pSrc[0] * 0.299f) + pSrc[2] * 0.114f));
}

void PackIA88(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 2) {
        // The same grey as in PackI8, with alpha kept in the second byte.
        pDst[0] = uint8_t(int((pSrc[0] * 0.299f + pSrc[1] * 0.587f) + pSrc[2] * 0.114f));
        pDst[1] = pSrc[3];
    }
}

// Pure blue (0, 0, 255) is the transparent key of the blue-screen formats; R and B are the
// byte positions of red and blue in the 3-byte pixel.
template <int R, int B> void UnpackBlueScreen(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 3, pDst += 4) {
        if (pSrc[R] == 0 && pSrc[1] == 0 && pSrc[B] == 255) {
            // The key colour is cleared as well as made transparent, so no blue is left in the
            // pixel.
            pDst[0] = pDst[1] = pDst[2] = pDst[3] = 0;
            continue;
        }
        pDst[0] = pSrc[R];
        pDst[1] = pSrc[1];
        pDst[2] = pSrc[B];
        pDst[3] = 255;
    }
}

template <int R, int B> void PackBlueScreen(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 3) {
        // Only alpha 0 is written as the key; any other alpha is lost and the colour stored
        // unchanged. Opaque pure blue has the same bytes as the key and so unpacks as transparent.
        const bool bKey = pSrc[3] == 0;
        pDst[R] = bKey ? 0 : pSrc[0];
        pDst[1] = bKey ? 0 : pSrc[1];
        pDst[B] = bKey ? 255 : pSrc[2];
    }
}

void UnpackBGR565(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 2, pDst += 4) {
        const unsigned v = Load16(pSrc);
        // Red sits in the top 5 bits of the 16-bit value, so the shift alone isolates it and no
        // mask is needed.
        pDst[0] = Expand5(v >> 11);
        pDst[1] = Expand6((v >> 5) & 0x3F);
        pDst[2] = Expand5(v & 0x1F);
        pDst[3] = 255;
    }
}

void PackBGR565(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    // The pixel (255, 128, 7) packs to 31, 32 and 0, which together make 0xFC00.
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 2)
        Store16(pDst, uint16_t(((pSrc[0] >> 3) << 11) | ((pSrc[1] >> 2) << 5) | (pSrc[2] >> 3)));
}

void Unpack5551(const uint8_t* pSrc, uint8_t* pDst, int n, bool bAlpha)
{
    for (int i = 0; i < n; ++i, pSrc += 2, pDst += 4) {
        const unsigned v = Load16(pSrc);
        pDst[0] = Expand5((v >> 10) & 0x1F);
        pDst[1] = Expand5((v >> 5) & 0x1F);
        pDst[2] = Expand5(v & 0x1F);
        // Without alpha the top bit is ignored and the pixel is opaque; with it the bit selects 0
        // or 255.
        pDst[3] = (!bAlpha || (v & 0x8000)) ? 255 : 0;
    }
}

void UnpackBGRX5551(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    Unpack5551(pSrc, pDst, n, false);
}

void UnpackBGRA5551(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    Unpack5551(pSrc, pDst, n, true);
}

void Pack5551(const uint8_t* pSrc, uint8_t* pDst, int n, bool bAlpha)
{
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 2) {
        // One bit of alpha splits at the middle: 127 gives 0 and 128 gives 1. The format without
        // alpha stores 0 in that bit.
        const unsigned nAlpha = bAlpha ? unsigned(pSrc[3] >> 7) << 15 : 0;
        Store16(pDst,
                uint16_t(nAlpha | ((pSrc[0] >> 3) << 10) | ((pSrc[1] >> 3) << 5) | (pSrc[2] >> 3)));
    }
}

void PackBGRX5551(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    Pack5551(pSrc, pDst, n, false);
}

void PackBGRA5551(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    Pack5551(pSrc, pDst, n, true);
}

void UnpackBGRA4444(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 2, pDst += 4) {
        const unsigned v = Load16(pSrc);
        // Each 4-bit value goes to the upper half of its byte with zeros below, so 15 reads as
        // 240. PackBGRA4444 shifts the same half back out, so 4-bit values survive a round trip.
        pDst[0] = uint8_t(((v >> 8) & 0xF) << 4);
        pDst[1] = uint8_t(((v >> 4) & 0xF) << 4);
        pDst[2] = uint8_t((v & 0xF) << 4);
        pDst[3] = uint8_t(((v >> 12) & 0xF) << 4);
    }
}

void PackBGRA4444(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    // From the top bits down the order is alpha, red, green, blue: (255, 128, 0, 255) packs to
    // 0xF000 + 0x0F00 + 0x0080 - 0x0700 = 0xF800.
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 2)
        Store16(pDst, uint16_t(((pSrc[3] >> 4) << 12) | ((pSrc[0] >> 4) << 8) |
                               ((pSrc[1] >> 4) << 4) | (pSrc[2] >> 4)));
}

void UnpackUV88(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 2, pDst += 4) {
        pDst[0] = pSrc[0];
        pDst[1] = pSrc[1];
        // The two missing channels are filled with 0, alpha included, so the RGBA8888 pixel is not
        // opaque.
        pDst[2] = 0;
        pDst[3] = 0;
    }
}

void PackUV88(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 2) {
        pDst[0] = pSrc[0];
        pDst[1] = pSrc[1];
    }
}

void UnpackRGBA16161616(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 8, pDst += 4) {
        for (int c = 0; c < 3; ++c) {
            const unsigned v = Load16(pSrc + 2 * c);
            // Colour treats 4096 as full scale: 2048 becomes 128, and anything from 4096 up
            // saturates at 255.
            pDst[c] = v < 4096 ? uint8_t(v >> 4) : 255;
        }
        // Alpha uses the whole 16-bit range instead, so its high byte is taken: 65535 gives 255
        // but 4096 only 16.
        pDst[3] = uint8_t(Load16(pSrc + 6) >> 8);
    }
}

void PackRGBA16161616F(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    // Bytes are spread over 0 .. 1 in all four channels, with no extra range for bright colour.
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 8)
        for (int c = 0; c < 4; ++c)
            Store16(pDst + 2 * c, FloatToHalf(pSrc[c] * kInv255));
}

// Writes the first nChannels channels in the order red, green, blue, alpha, so one channel keeps
// only red and two keep red and green.
template <int nChannels> void PackFloats(const uint8_t* pSrc, uint8_t* pDst, int n)
{
    for (int i = 0; i < n; ++i, pSrc += 4, pDst += 4 * nChannels)
        for (int c = 0; c < nChannels; ++c)
            StoreFloat(pDst + 4 * c, pSrc[c] * kInv255);
}
} // namespace

PixelRowFunc GetUnpackRowFunc(PixelFormat format)
{
    switch (format) {
        case PixelFormat::RGBA8888:
        case PixelFormat::UVWQ8888:
        case PixelFormat::UVLX8888:
            return CopyRow;
        case PixelFormat::ABGR8888:
            return MoveBytes<4, 3, 2, 1, 0>;
        case PixelFormat::RGB888:
            return MoveBytes<3, 0, 1, 2, kOpaque>;
        case PixelFormat::BGR888:
            return MoveBytes<3, 2, 1, 0, kOpaque>;
        case PixelFormat::I8:
            // Grey is repeated into red, green and blue.
            return MoveBytes<1, 0, 0, 0, kOpaque>;
        case PixelFormat::IA88:
            return MoveBytes<2, 0, 0, 0, 1>;
        case PixelFormat::A8:
            // The single alpha byte is copied into all four channels, not just into alpha.
            return MoveBytes<1, 0, 0, 0, 0>;
        case PixelFormat::RGB888_BLUESCREEN:
            return UnpackBlueScreen<0, 2>;
        case PixelFormat::BGR888_BLUESCREEN:
            return UnpackBlueScreen<2, 0>;
        case PixelFormat::ARGB8888:
            // This map is a rotation, so packing needs the inverse map 3, 0, 1, 2. The maps that
            // swap red and blue or reverse the pixel undo themselves and serve both directions.
            return MoveBytes<4, 1, 2, 3, 0>;
        case PixelFormat::BGRA8888:
            return MoveBytes<4, 2, 1, 0, 3>;
        case PixelFormat::BGRX8888:
            return MoveBytes<4, 2, 1, 0, kOpaque>;
        case PixelFormat::BGR565:
            return UnpackBGR565;
        case PixelFormat::BGRX5551:
            return UnpackBGRX5551;
        case PixelFormat::BGRA5551:
            return UnpackBGRA5551;
        case PixelFormat::BGRA4444:
            return UnpackBGRA4444;
        case PixelFormat::UV88:
            return UnpackUV88;
        case PixelFormat::RGBA16161616:
            return UnpackRGBA16161616;
        // Formats such as RGB565 and the LINEAR_ ones end here; the caller has to test for null
        // before using the result.
        default:
            return nullptr;
    }
}

PixelRowFunc GetPackRowFunc(PixelFormat format)
{
    switch (format) {
        case PixelFormat::RGBA8888:
        case PixelFormat::UVWQ8888:
        case PixelFormat::UVLX8888:
            return CopyRow;
        case PixelFormat::ABGR8888:
            return MoveBytes<4, 3, 2, 1, 0>;
        case PixelFormat::RGB888:
            return MoveBytes<4, 0, 1, 2>;
        case PixelFormat::BGR888:
            return MoveBytes<4, 2, 1, 0>;
        case PixelFormat::I8:
            return PackI8;
        case PixelFormat::IA88:
            return PackIA88;
        case PixelFormat::A8:
            // A map of one entry writes one byte per pixel, the source's alpha.
            return MoveBytes<4, 3>;
        case PixelFormat::RGB888_BLUESCREEN:
            return PackBlueScreen<0, 2>;
        case PixelFormat::BGR888_BLUESCREEN:
            return PackBlueScreen<2, 0>;
        case PixelFormat::ARGB8888:
            return MoveBytes<4, 3, 0, 1, 2>;
        case PixelFormat::BGRA8888:
            return MoveBytes<4, 2, 1, 0, 3>;
        case PixelFormat::BGRX8888:
            // The fourth destination byte keeps its former contents, so a freshly allocated
            // destination has to be filled beforehand if that byte matters.
            return MoveBytes<4, 2, 1, 0, kKeep>;
        case PixelFormat::BGR565:
            return PackBGR565;
        case PixelFormat::BGRX5551:
            return PackBGRX5551;
        case PixelFormat::BGRA5551:
            return PackBGRA5551;
        case PixelFormat::BGRA4444:
            return PackBGRA4444;
        case PixelFormat::UV88:
            return PackUV88;
        case PixelFormat::RGBA16161616F:
            return PackRGBA16161616F;
        case PixelFormat::R32F:
            return PackFloats<1>;
        case PixelFormat::RGB323232F:
            return PackFloats<3>;
        case PixelFormat::RGBA32323232F:
            return PackFloats<4>;
        case PixelFormat::RG3232F:
            return PackFloats<2>;
        default:
            return nullptr;
    }
}
