// Table-driven CRC-32: bytes one at a time up to a 4-byte-aligned address, then eight bytes per
// step through eight derived tables (each byte of the step has its own table, so the eight
// lookups are independent), then the tail one byte at a time.
#include "corelib/crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {
constexpr uint32_t kPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the standard byte table; table k advances a byte that lies k bytes further back.
constexpr CrcTables MakeTables()
{
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        tables[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (size_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    }
    return tables;
}

constexpr CrcTables kTables = MakeTables();

inline uint32_t UpdateByte(uint32_t crc, unsigned char byte)
{
    return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF];
}

inline uint32_t Load32(const unsigned char* p)
{
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}
} // namespace

void Crc32_Init(CRC32_t* pCrc)
{
    *pCrc = 0xFFFFFFFFu;
}

void Crc32_Update(CRC32_t* pCrc, const void* pData, int nBytes)
{
    if (nBytes <= 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    size_t nLeft = static_cast<size_t>(nBytes);
    uint32_t crc = *pCrc;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (nLeft > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        crc = UpdateByte(crc, *p++);
        --nLeft;
    }
    for (; nLeft >= 8; nLeft -= 8, p += 8) {
        // The half that does not depend on the running value is summed on its own, so the
        // chain from one step to the next is one lookup deep.
        const uint32_t one = Load32(p) ^ crc;
        const uint32_t two = Load32(p + 4);
        const uint32_t high = (kTables[3][two & 0xFF] ^ kTables[2][(two >> 8) & 0xFF]) ^
                              (kTables[1][(two >> 16) & 0xFF] ^ kTables[0][two >> 24]);
        const uint32_t low = (kTables[7][one & 0xFF] ^ kTables[6][(one >> 8) & 0xFF]) ^
                             (kTables[5][(one >> 16) & 0xFF] ^ kTables[4][one >> 24]);
        crc = low ^ high;
    }
#endif
    while (nLeft-- > 0)
        crc = UpdateByte(crc, *p++);
    *pCrc = crc;
}

void Crc32_Final(CRC32_t* pCrc)
{
    *pCrc = ~*pCrc;
}

CRC32_t Crc32_ProcessSingleBuffer(const void* pData, int nBytes)
{
    CRC32_t crc;
    Crc32_Init(&crc);
    Crc32_Update(&crc, pData, nBytes);
    Crc32_Final(&crc);
    return crc;
}
