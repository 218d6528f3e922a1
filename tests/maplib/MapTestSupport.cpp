/*
 * Implements the test helpers that put files, compiled maps and zip packages in front of the map
 * library. TestFileAccess answers file calls through stdio and stat, and is reached through the
 * global g_pCmdLibFileAccess for as long as it lives. MapBuilder and ZipBuilder collect settings
 * through chained setters and lay nothing out until Build(), which returns the whole file as
 * bytes. Both work by appending the contents first and noting each offset, then writing the
 * directory that refers to those offsets. The bytes can go straight to a parser or through
 * TempDir::Write to disk.
 */
#include "MapTestSupport.h"

#include "corelib/utlbytestream.h"
#include "maplib/cmdlib.h"
#include "testsupport/WholeFile.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Returns the full path, ready to hand to the code under test. A failed write throws, so a test
// does not run on with its input missing.
std::string TempDir::Write(const std::string& name, const Bytes& bytes) const
{
    std::string path = File(name);
    if (!testsupport::WriteWholeFile(path, bytes))
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempDir::Write(const std::string& name, const std::string& text) const
{
    return Write(name, ToBytes(text));
}

// Copies the characters alone: no terminating zero is added, and zeros inside the string are kept.
Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Remembers the access that was installed before, so instances can nest. They must be destroyed in
// reverse order of construction, or the global would be set back to an object that is already
// gone.
TestFileAccess::TestFileAccess() : m_pPrevious(g_pCmdLibFileAccess)
{
    g_pCmdLibFileAccess = this;
}

TestFileAccess::~TestFileAccess()
{
    g_pCmdLibFileAccess = m_pPrevious;
}

FileHandle_t TestFileAccess::Open(const char* pszName, const char* pszOptions, const char*)
{
    std::string mode = pszOptions;
    // The mode "rt" is not standard C, so it is reduced to "r"; other modes go to fopen unchanged.
    if (mode == "rt")
        mode = "r";
    return fopen(pszName, mode.c_str());
}

bool TestFileAccess::Close(FileHandle_t hFile)
{
    return hFile && fclose(static_cast<FILE*>(hFile)) == 0;
}

// Returns the number of bytes read, which is less than nSize when the file ends first and 0 at its
// end.
int TestFileAccess::Read(void* pOutput, int nSize, FileHandle_t hFile)
{
    return static_cast<int>(
        fread(pOutput, 1, static_cast<size_t>(nSize), static_cast<FILE*>(hFile)));
}

int TestFileAccess::Write(const void* pInput, int nSize, FileHandle_t hFile)
{
    return static_cast<int>(
        fwrite(pInput, 1, static_cast<size_t>(nSize), static_cast<FILE*>(hFile)));
}

bool TestFileAccess::Seek(FileHandle_t hFile, int64_t nOffset, FileSystemSeek_t origin)
{
    // An origin other than head or current is taken as the end of the file.
    const int whence = origin == FILESYSTEM_SEEK_HEAD      ? SEEK_SET
                       : origin == FILESYSTEM_SEEK_CURRENT ? SEEK_CUR
                                                           : SEEK_END;
    return fseek(static_cast<FILE*>(hFile), static_cast<long>(nOffset), whence) == 0;
}

int64_t TestFileAccess::GetPosition(FileHandle_t hFile)
{
    return hFile ? ftell(static_cast<FILE*>(hFile)) : -1;
}

// The size comes from the descriptor, so bytes still waiting in stdio's buffer are counted only
// after a Flush. A null handle or a failed fstat gives -1.
int64_t TestFileAccess::Size(FileHandle_t hFile)
{
    struct stat st;
    return hFile && fstat(fileno(static_cast<FILE*>(hFile)), &st) == 0 ? st.st_size : -1;
}

bool TestFileAccess::Flush(FileHandle_t hFile)
{
    return fflush(static_cast<FILE*>(hFile)) == 0;
}

// Gives -1 for a missing path and also for a folder or other non-regular file; an empty file gives
// 0.
int64_t TestFileAccess::SizeByName(const char* pszName, const char*)
{
    struct stat st;
    return stat(pszName, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

bool TestFileAccess::FileExists(const char* pszName, const char*)
{
    // The test is >= 0 and not > 0, so an empty file exists while a folder does not.
    return SizeByName(pszName, nullptr) >= 0;
}

bool TestFileAccess::IsFileWritable(const char* pszName, const char*)
{
    return access(pszName, W_OK) == 0;
}

int64_t TestFileAccess::GetFileTime(const char* pszName, const char*)
{
    struct stat st;
    return stat(pszName, &st) == 0 ? st.st_mtime : -1;
}

bool TestFileAccess::ReadWholeFile(const char* pszName, const char*, CUtlByteStream& buffer, int,
                                   int, FSAllocFunc_t)
{
    struct stat st;
    // Checked before reading, so that a missing file or a folder is reported as a failure and
    // cannot pass for an empty file.
    if (stat(pszName, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const Bytes bytes = ReadWholeFileBytes(pszName);
    buffer.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

bool TestFileAccess::WriteWholeFile(const char* pszName, const char*, CUtlByteStream& buffer)
{
    // The length is the furthest point written to the buffer, so the current put position does not
    // matter.
    return testsupport::WriteWholeFile(pszName, buffer.Base(),
                                       static_cast<size_t>(buffer.TellMaxPut()));
}

MapBuilder::MapBuilder()
{
    // Lump 7 must be of version 1 in every map.
    m_Lumps[LUMP_FACES].nVersion = 1;
    m_Lumps[LUMP_LEAFS].nVersion = 1;
}

MapBuilder MapBuilder::Minimal(const std::string& entityText)
{
    MapBuilder builder;
    builder.SetLump(LUMP_ENTITIES, entityText);
    // The version is passed explicitly because SetLump's default of 0 would overwrite the 1 set by
    // the constructor.
    builder.SetLump(LUMP_FACES, Bytes(), 1);
    return builder;
}

MapBuilder& MapBuilder::SetVersion(int nVersion)
{
    m_nVersion = nVersion;
    return *this;
}

MapBuilder& MapBuilder::SetRevision(int nRevision)
{
    m_nRevision = nRevision;
    return *this;
}

// The array type admits a literal of four characters plus its terminator; only the four characters
// are kept.
MapBuilder& MapBuilder::SetIdent(const char (&ident)[5])
{
    memcpy(m_Ident, ident, 4);
    return *this;
}

// Call this before SetRecords, SetValues16 and SetValues32: they convert their data at once, in
// the order chosen at that moment. The header and the game lump directory are converted later, in
// Build().
MapBuilder& MapBuilder::SetBigEndian(bool bBigEndian)
{
    m_bBigEndian = bBigEndian;
    return *this;
}

MapBuilder& MapBuilder::SetLump(int nLump, const Bytes& bytes, int nVersion)
{
    m_Lumps[nLump].bytes = bytes;
    m_Lumps[nLump].nVersion = nVersion;
    m_Lumps[nLump].bSet = true;
    return *this;
}

MapBuilder& MapBuilder::SetLump(int nLump, const std::string& text, int nVersion)
{
    return SetLump(nLump, ToBytes(text), nVersion);
}

// The entry is only noted here. Build() applies it after the lumps are placed, so the lump's bytes
// stay where they were and just the directory points elsewhere.
MapBuilder& MapBuilder::SetDirectoryEntry(int nLump, int nOffset, int nLength)
{
    m_Overrides.push_back({nLump, nOffset, nLength});
    return *this;
}

MapBuilder& MapBuilder::AddGameLump(int32_t nId, uint16_t nFlags, uint16_t nVersion,
                                    const Bytes& bytes)
{
    m_GameLumps.push_back({nId, nFlags, nVersion, bytes});
    return *this;
}

// Swaps whole records in place. With 10 bytes and records of 4, those at 0 and 4 are swapped and
// the last two bytes stay as they are. In little-endian mode it returns before the lookup, so an
// unknown description throws only for big-endian maps.
void MapBuilder::ConvertRecords(Bytes& bytes, int nRecordSize, const char* pszDesc) const
{
    if (!m_bBigEndian)
        return;
    CEndianSwapper swapper;
    swapper.ActivateByteSwapping(true);
    const DataDescMap* pMap = FindMapDataDesc(pszDesc);
    if (!pMap)
        throw std::runtime_error(std::string("no description ") + pszDesc);
    for (size_t nAt = 0; nAt + nRecordSize <= bytes.size(); nAt += static_cast<size_t>(nRecordSize))
        swapper.SwapFields(bytes.data() + nAt, bytes.data() + nAt, pMap);
}

// The result is meant to be copied to the file as raw memory. On a little-endian host 1 becomes
// 0x01000000, whose bytes in memory are 00 00 00 01.
int32_t MapBuilder::Value32(int32_t n) const
{
    if (m_bBigEndian)
        n = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(n)));
    return n;
}

MapBuilder& MapBuilder::SetValues16(int nLump, const std::vector<uint16_t>& values, int nVersion)
{
    Bytes bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        // The value 0x0102 is stored as 01 02 in a big-endian map and as 02 01 otherwise, on a
        // little-endian host.
        uint16_t v = m_bBigEndian ? __builtin_bswap16(values[i]) : values[i];
        memcpy(bytes.data() + i * 2, &v, 2);
    }
    return SetLump(nLump, bytes, nVersion);
}

MapBuilder& MapBuilder::SetValues32(int nLump, const std::vector<int32_t>& values, int nVersion)
{
    Bytes bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        int32_t v = Value32(values[i]);
        memcpy(bytes.data() + i * 4, &v, 4);
    }
    return SetLump(nLump, bytes, nVersion);
}

Bytes MapBuilder::Build() const
{
    // Reserves room for the header, which is written over these zeros at the end, when all offsets
    // are known.
    Bytes file(BSPHEADER_SIZE, 0);
    BSPHeader_t header = {};
    memcpy(&header.ident, m_Ident, 4);
    header.m_nVersion = m_nVersion;
    header.mapRevision = m_nRevision;
    // Appends a block on a 4-byte boundary and returns its offset from the start of the file. At a
    // size of 1041, three zeros are added and the block starts at 1044. The padding is not counted
    // in the lump's length.
    auto Place = [&file](const Bytes& bytes) {
        while (file.size() % 4)
            file.push_back(0);
        const int nOffset = static_cast<int>(file.size());
        file.insert(file.end(), bytes.begin(), bytes.end());
        return nOffset;
    };
    for (int i = 0; i < HEADER_LUMPS; ++i) {
        // Lumps added through AddGameLump take the place of raw bytes set for this lump; its
        // version is still used below.
        if (i == LUMP_GAME_LUMP && !m_GameLumps.empty())
            continue;
        header.lumps[i].version = m_Lumps[i].nVersion;
        // An empty lump keeps its version, but its offset and length stay 0.
        if (m_Lumps[i].bytes.empty())
            continue;
        header.lumps[i].fileofs = Place(m_Lumps[i].bytes);
        header.lumps[i].filelen = static_cast<int>(m_Lumps[i].bytes.size());
    }
    if (!m_GameLumps.empty()) {
        std::vector<dgamelump_t> directory;
        // The contents are placed before the directory because each record needs the offset of its
        // data, counted from the start of the file and not of the lump.
        for (const GameLumpData& lump : m_GameLumps)
            directory.push_back({lump.nId, lump.nFlags, lump.nVersion, Place(lump.bytes),
                                 static_cast<int32_t>(lump.bytes.size())});
        // The lump is a 4-byte count followed by the records. Its length covers only these, not
        // the contents placed before it.
        Bytes dir(4 + directory.size() * sizeof(dgamelump_t));
        int32_t nCount = Value32(static_cast<int32_t>(directory.size()));
        memcpy(dir.data(), &nCount, 4);
        Bytes records(directory.size() * sizeof(dgamelump_t));
        memcpy(records.data(), directory.data(), records.size());
        ConvertRecords(records, sizeof(dgamelump_t), "dgamelump_t");
        memcpy(dir.data() + 4, records.data(), records.size());
        header.lumps[LUMP_GAME_LUMP].fileofs = Place(dir);
        header.lumps[LUMP_GAME_LUMP].filelen = static_cast<int>(dir.size());
        header.lumps[LUMP_GAME_LUMP].version = m_Lumps[LUMP_GAME_LUMP].nVersion;
    }
    // Applied after the layout, so they win over the real entries, and before the byte swap, so
    // tests give plain host values. The last override of a lump counts.
    for (const Override& o : m_Overrides) {
        header.lumps[o.nLump].fileofs = o.nOffset;
        header.lumps[o.nLump].filelen = o.nLength;
    }
    Bytes head(sizeof(header));
    memcpy(head.data(), &header, sizeof(header));
    if (m_bBigEndian) {
        // The ident is written as the big-endian machine writes the same int.
        ConvertRecords(head, sizeof(header), "BSPHeader_t");
    }
    memcpy(file.data(), head.data(), head.size());
    return file;
}

ZipBuilder& ZipBuilder::Add(const Entry& entry)
{
    m_Entries.push_back(entry);
    return *this;
}

ZipBuilder& ZipBuilder::Add(const std::string& name, const std::string& data)
{
    Entry entry;
    entry.name = name;
    entry.data = ToBytes(data);
    return Add(entry);
}

ZipBuilder& ZipBuilder::SetComment(const std::string& comment)
{
    m_Comment = comment;
    return *this;
}

namespace {
// Writes the low byte first whatever the host's order, and drops bits above the 16th. Put32 builds
// on it, so 0x04034B50 comes out as 50 4B 03 04.
void Put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
} // namespace

Bytes ZipBuilder::Build() const
{
    Bytes out;
    std::vector<uint32_t> offsets;
    for (const Entry& e : m_Entries) {
        // Taken before the header is written; the central header of the same entry refers back to
        // it.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, e.nMethod);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0x12345678); // readers do not check it
        // The data is stored as given whatever nMethod says, so the compressed and the plain size
        // are equal.
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, static_cast<uint32_t>(e.nLocalExtra));
        out.insert(out.end(), e.name.begin(), e.name.end());
        // Non-zero filler: a reader that skips too few extra bytes returns these instead of the
        // data, and the test sees it.
        out.insert(out.end(), static_cast<size_t>(e.nLocalExtra), 0xEE);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    const uint32_t nCentralStart = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        const Entry& e = m_Entries[i];
        Put32(out, 0x02014B50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, e.nMethod);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0x12345678);
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, static_cast<uint32_t>(e.nCentralExtra));
        Put16(out, static_cast<uint32_t>(e.nCentralComment));
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, offsets[i]);
        out.insert(out.end(), e.name.begin(), e.name.end());
        // The extra field and the comment follow each other and share a filler, so one run covers
        // both.
        out.insert(out.end(), static_cast<size_t>(e.nCentralExtra + e.nCentralComment), 0xCC);
    }
    // Measured before the end record is appended, since that record is not part of the directory.
    const uint32_t nCentralSize = static_cast<uint32_t>(out.size()) - nCentralStart;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(m_Entries.size()));
    Put16(out, static_cast<uint32_t>(m_Entries.size()));
    Put32(out, nCentralSize);
    Put32(out, nCentralStart);
    Put16(out, static_cast<uint32_t>(m_Comment.size()));
    out.insert(out.end(), m_Comment.begin(), m_Comment.end());
    return out;
}
