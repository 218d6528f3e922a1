/*
 * Compares the Crc32 functions with published check values and with zlib's crc32 as an independent
 * reference. The running checksum goes through Crc32_Init, any number of Crc32_Update calls and
 * Crc32_Final, while Crc32_ProcessSingleBuffer does it all in one call. Both routes must agree
 * however the input is aligned or divided.
 */
#include "corelib/crc32.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {
// The length comes from strlen, so the terminating zero is not part of the checksum.
CRC32_t Crc32OfText(const char* pszText)
{
    return Crc32_ProcessSingleBuffer(pszText, static_cast<int>(strlen(pszText)));
}

// The inner call with Z_NULL returns zlib's initial value, which the outer call continues from.
uint32_t ZlibCrc(const unsigned char* p, size_t n)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::vector<unsigned char> RandomBytes(size_t n, uint32_t nSeed)
{
    std::mt19937 rng(nSeed);
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    return bytes;
}
} // namespace

TEST(Crc32, MatchesTheStandardCheckValues)
{
    struct Case
    {
        const char* pszText;
        uint32_t nCrc;
    };
    const Case cases[] = {{"", 0x00000000u},
                          {"a", 0xE8B7BE43u},
                          {"abc", 0x352441C2u},
                          {"123456789", 0xCBF43926u},
                          {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
    for (const Case& c : cases)
        EXPECT_EQ(Crc32OfText(c.pszText), c.nCrc) << '"' << c.pszText << '"';
}

TEST(Crc32, NoBytesLeaveTheRunningValueAlone)
{
    CRC32_t crc;
    Crc32_Init(&crc);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    Crc32_Update(&crc, "abc", 0);
    Crc32_Update(&crc, "abc", -5);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    // The final step inverts the running value: 0xFFFFFFFF becomes 0, the checksum of empty input.
    Crc32_Final(&crc);
    EXPECT_EQ(crc, 0u);
}

// Every start address modulo 8 and every length up to a few steps exercises the aligned head,
// the eight-byte steps and the tail in all their combinations.
TEST(Crc32, AgreesWithZlibAtEveryOffsetAndLength)
{
    // The furthest byte read is at 15 + 199, well inside the 512.
    const std::vector<unsigned char> bytes = RandomBytes(512, 1);
    // Sixteen consecutive starts meet each remainder modulo 8 twice, wherever the vector's memory
    // begins.
    for (size_t nOffset = 0; nOffset < 16; ++nOffset) {
        for (size_t nLength = 0; nLength <= 200; ++nLength) {
            const unsigned char* p = bytes.data() + nOffset;
            ASSERT_EQ(Crc32_ProcessSingleBuffer(p, static_cast<int>(nLength)), ZlibCrc(p, nLength))
                << "offset " << nOffset << " length " << nLength;
        }
    }
}

TEST(Crc32, SplittingTheInputAnywhereGivesTheSameChecksum)
{
    const std::vector<unsigned char> bytes = RandomBytes(333, 2);
    const uint32_t nExpected = ZlibCrc(bytes.data(), bytes.size());
    // Both ends are included, so at 0 and at 333 one of the two updates gets no bytes.
    for (size_t nSplit = 0; nSplit <= bytes.size(); ++nSplit) {
        CRC32_t crc;
        Crc32_Init(&crc);
        Crc32_Update(&crc, bytes.data(), static_cast<int>(nSplit));
        Crc32_Update(&crc, bytes.data() + nSplit, static_cast<int>(bytes.size() - nSplit));
        Crc32_Final(&crc);
        ASSERT_EQ(crc, nExpected) << "split at " << nSplit;
    }
}

TEST(Crc32, AgreesWithZlibOnALargeBufferFedInUnevenPieces)
{
    const std::vector<unsigned char> bytes = RandomBytes(1 << 20, 3);
    std::mt19937 rng(4);
    CRC32_t crc;
    Crc32_Init(&crc);
    for (size_t nPos = 0; nPos < bytes.size();) {
        // A piece may be empty, in which case the loop simply draws again. The minimum keeps the
        // last piece inside the buffer.
        const size_t nPiece = std::min<size_t>(rng() % 5000, bytes.size() - nPos);
        Crc32_Update(&crc, bytes.data() + nPos, static_cast<int>(nPiece));
        nPos += nPiece;
    }
    Crc32_Final(&crc);
    EXPECT_EQ(crc, ZlibCrc(bytes.data(), bytes.size()));
}
