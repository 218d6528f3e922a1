// A small PNG writer for screenshots: RGBA8, no filtering, one zlib stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

namespace tesk2 {

namespace {
// Appends the most significant byte first, as PNG wants for lengths, sizes and checksums: 300
// (0x12C) becomes 0, 0, 1, 44.
void PutBE32(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const char* pszType, const std::vector<uint8_t>& data)
{
    // The length counts the data alone, while the checksum below also covers the four type
    // letters, which begin at nStart.
    PutBE32(out, static_cast<uint32_t>(data.size()));
    size_t nStart = out.size();
    out.insert(out.end(), pszType, pszType + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + nStart, static_cast<uInt>(out.size() - nStart));
    PutBE32(out, static_cast<uint32_t>(crc));
}
} // namespace

bool WritePNGFile(const char* pszPath, const uint8_t* pRgba, int nWide, int nTall)
{
    if (!pszPath || !pRgba || nWide <= 0 || nTall <= 0)
        return false;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(nWide * 4 + 1) * nTall);
    for (int y = 0; y < nTall; ++y) {
        // Each row begins with its filter type byte, 0 for none.
        raw.push_back(0);
        const uint8_t* pRow = pRgba + static_cast<size_t>(y) * nWide * 4;
        raw.insert(raw.end(), pRow, pRow + static_cast<size_t>(nWide) * 4);
    }
    // compressBound gives the worst case; compress2 then puts the real size in nPacked, and the
    // buffer is cut to it.
    uLongf nPacked = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(nPacked);
    if (compress2(packed.data(), &nPacked, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(nPacked);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, static_cast<uint32_t>(nWide));
    PutBE32(header, static_cast<uint32_t>(nTall));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, deflate, no filter, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    // Writing to a side file and renaming it last keeps a failed write from leaving half an image
    // at pszPath.
    std::string temp = std::string(pszPath) + ".tmp";
    FILE* pFile = fopen(temp.c_str(), "wb");
    if (!pFile)
        return false;
    bool bOk = fwrite(out.data(), 1, out.size(), pFile) == out.size();
    // Closing flushes buffered bytes and can fail too; fclose stands first so the file is closed
    // even after a short write.
    bOk = fclose(pFile) == 0 && bOk;
    if (!bOk || rename(temp.c_str(), pszPath) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace tesk2
