/*
 * Streams a synthetic compiled map to disk: a fixed header with the lump table, the entity text,
 * then a stored zip archive whose entries share one 1 MiB payload. Local headers and payloads go
 * out as they are made, while the central directory grows in memory and follows them. The
 * archive's length is known only at the end, so its lump entry is patched into the header last.
 */
#include "GeneratedMap.h"

#include "maplib/bspfile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kEntrySize = 1 << 20;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the bytes come out little-endian on any host: 0x04034B50 is written as 50 4B
// 03 04, the signature of a zip local header.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
} // namespace

bool WriteGeneratedMap(const std::string& path, const std::string& entities, int64_t nTargetSize)
{
    // The entity text starts at 1036, after 8 bytes of id and version, 64 lump entries of 16 bytes
    // and a 4-byte revision. The end is rounded up to a multiple of 4: 10 bytes of text end at
    // 1046, so the package starts at 1048.
    const int nPakOffset = static_cast<int>((1036 + entities.size() + 3) & ~size_t(3));
    const int nEntries = static_cast<int>((nTargetSize - nPakOffset) / (kEntrySize + 100));
    std::vector<uint8_t> central;
    FILE* pFile = fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    std::vector<uint8_t> header(static_cast<size_t>(nPakOffset), 0);
    memcpy(header.data(), "KBSP", 4);
    const int32_t nVersion = 21;
    memcpy(header.data() + 4, &nVersion, 4);
    const int32_t lump0[3] = {1036, static_cast<int32_t>(entities.size()), 0};
    memcpy(header.data() + 8, lump0, sizeof(lump0));
    const int32_t nFacesVersion = 1;
    // The version sits 8 bytes into a lump entry, behind offset and length. Those two stay 0,
    // which makes the lump empty.
    memcpy(header.data() + 8 + 16 * LUMP_FACES + 8, &nFacesVersion, 4);
    memcpy(header.data() + 1036, entities.data(), entities.size());
    std::vector<uint8_t> data(kEntrySize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> package;
    uint32_t nPos = 0;
    fwrite(header.data(), 1, header.size(), pFile);
    for (int i = 0; i < nEntries; ++i) {
        char szName[64];
        snprintf(szName, sizeof(szName), "materials/generated/texture_%04d.vtf", i);
        const uint32_t nLen = static_cast<uint32_t>(strlen(szName));
        std::vector<uint8_t> local;
        Put32(local, 0x04034B50);
        for (int n : {10, 0, 0, 0, 0})
            Put16(local, static_cast<uint32_t>(n));
        Put32(local, 0);
        Put32(local, kEntrySize);
        Put32(local, kEntrySize);
        Put16(local, nLen);
        Put16(local, 0);
        local.insert(local.end(), szName, szName + nLen);
        fwrite(local.data(), 1, local.size(), pFile);
        fwrite(data.data(), 1, data.size(), pFile);
        Put32(central, 0x02014B50);
        for (int n : {20, 10, 0, 0, 0, 0})
            Put16(central, static_cast<uint32_t>(n));
        Put32(central, 0);
        Put32(central, kEntrySize);
        Put32(central, kEntrySize);
        Put16(central, nLen);
        for (int n = 0; n < 4; ++n)
            Put16(central, 0);
        Put32(central, 0);
        // Counted from the start of the package, not of the file, so the first entry has 0.
        Put32(central, nPos);
        central.insert(central.end(), szName, szName + nLen);
        nPos += static_cast<uint32_t>(local.size()) + kEntrySize;
    }
    std::vector<uint8_t> end;
    Put32(end, 0x06054B50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(nEntries));
    Put16(end, static_cast<uint32_t>(nEntries));
    Put32(end, static_cast<uint32_t>(central.size()));
    Put32(end, nPos);
    Put16(end, 0);
    fwrite(central.data(), 1, central.size(), pFile);
    fwrite(end.data(), 1, end.size(), pFile);
    const int32_t lump40[2] = {nPakOffset,
                               static_cast<int32_t>(nPos + central.size() + end.size())};
    fseek(pFile, 8 + 16 * LUMP_PAKFILE, SEEK_SET);
    fwrite(lump40, sizeof(lump40), 1, pFile);
    return fclose(pFile) == 0;
}
