// Test-only helpers of the map library's tests: a temporary folder, a POSIX file access that
// stands in for the file-system module, a compiled-map builder (lumps, versions, game lumps,
// either byte order) and a zip builder that can write foreign packages.
#pragma once

#include "corelib/endianswap.h"
#include "maplib/bspfile.h"
#include "maplib/bspswap.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"
#include "trovash/ifilesystem.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A temporary folder of the map tests, with writers of whole files into it.
class TempDir : public CTempFolder
{
  public:
    TempDir() : CTempFolder("maplib") {}

    std::string Write(const std::string& name, const Bytes& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;
};

using testsupport::ReadWholeFileBytes;

// IFileAccess over stdio, names used as they stand. Installs itself as g_pCmdLibFileAccess
// while it lives.
class TestFileAccess final : public IFileAccess
{
  public:
    TestFileAccess();
    ~TestFileAccess();

    FileHandle_t Open(const char* pszName, const char* pszOptions, const char* pszPathID) override;
    bool Close(FileHandle_t hFile) override;
    int Read(void* pOutput, int nSize, FileHandle_t hFile) override;
    int Write(const void* pInput, int nSize, FileHandle_t hFile) override;
    bool Seek(FileHandle_t hFile, int64_t nOffset, FileSystemSeek_t origin) override;
    int64_t GetPosition(FileHandle_t hFile) override;
    int64_t Size(FileHandle_t hFile) override;
    bool Flush(FileHandle_t hFile) override;
    int64_t SizeByName(const char* pszName, const char* pszPathID) override;
    bool FileExists(const char* pszName, const char* pszPathID) override;
    bool IsFileWritable(const char* pszName, const char* pszPathID) override;
    int64_t GetFileTime(const char* pszName, const char* pszPathID) override;
    bool ReadWholeFile(const char* pszName, const char* pszPathID, CUtlByteStream& buffer,
                       int nMaxBytes, int nStartingByte, FSAllocFunc_t pfnAlloc) override;
    bool WriteWholeFile(const char* pszName, const char* pszPathID,
                        CUtlByteStream& buffer) override;

  private:
    IFileAccess* m_pPrevious;
};

// Builds a compiled map. Records given through SetRecords are written in the chosen byte order
// through their descriptions; raw lumps are written as given.
class MapBuilder
{
  public:
    MapBuilder();

    MapBuilder& SetVersion(int nVersion);
    MapBuilder& SetRevision(int nRevision);
    MapBuilder& SetIdent(const char (&ident)[5]);
    MapBuilder& SetBigEndian(bool bBigEndian);
    MapBuilder& SetLump(int nLump, const Bytes& bytes, int nVersion = 0);
    MapBuilder& SetLump(int nLump, const std::string& text, int nVersion = 0);
    // Overrides a directory entry after the build lays out the file (for broken maps).
    MapBuilder& SetDirectoryEntry(int nLump, int nOffset, int nLength);
    MapBuilder& AddGameLump(int32_t nId, uint16_t nFlags, uint16_t nVersion, const Bytes& bytes);

    template <class T>
    MapBuilder& SetRecords(int nLump, const std::vector<T>& records, const char* pszDesc,
                           int nVersion = 0)
    {
        Bytes bytes(records.size() * sizeof(T));
        if (!bytes.empty())
            memcpy(bytes.data(), records.data(), bytes.size());
        ConvertRecords(bytes, sizeof(T), pszDesc);
        return SetLump(nLump, bytes, nVersion);
    }
    // Plain values (2- or 4-byte) in the chosen order.
    MapBuilder& SetValues16(int nLump, const std::vector<uint16_t>& values, int nVersion = 0);
    MapBuilder& SetValues32(int nLump, const std::vector<int32_t>& values, int nVersion = 0);

    // The smallest valid map: entity text and an empty faces lump of version 1.
    static MapBuilder Minimal(const std::string& entityText);

    Bytes Build() const;
    bool IsBigEndian() const { return m_bBigEndian; }
    void ConvertRecords(Bytes& bytes, int nRecordSize, const char* pszDesc) const;
    int32_t Value32(int32_t n) const;

  private:
    struct LumpData
    {
        Bytes bytes;
        int nVersion = 0;
        bool bSet = false;
    };
    struct GameLumpData
    {
        int32_t nId;
        uint16_t nFlags, nVersion;
        Bytes bytes;
    };
    struct Override
    {
        int nLump, nOffset, nLength;
    };

    int m_nVersion = BSPVERSION;
    int m_nRevision = 7;
    char m_Ident[4] = {'K', 'B', 'S', 'P'};
    bool m_bBigEndian = false;
    LumpData m_Lumps[HEADER_LUMPS];
    std::vector<GameLumpData> m_GameLumps;
    std::vector<Override> m_Overrides;
};

// Builds zip packages by hand, including forms our writer never makes.
class ZipBuilder
{
  public:
    struct Entry
    {
        std::string name;
        Bytes data;
        uint16_t nMethod = 0;
        int nLocalExtra = 0;   // extra-field bytes after the local header's name
        int nCentralExtra = 0; // extra-field bytes after the central header's name
        int nCentralComment = 0;
    };

    ZipBuilder& Add(const Entry& entry);
    ZipBuilder& Add(const std::string& name, const std::string& data);
    ZipBuilder& SetComment(const std::string& comment);
    Bytes Build() const;

  private:
    std::vector<Entry> m_Entries;
    std::string m_Comment;
};

Bytes ToBytes(const std::string& text);
