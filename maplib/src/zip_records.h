// On-disk records of the zip package (little-endian) and their data descriptions.
#pragma once

#include "corelib/datadesc.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Lays out the package's records byte for byte, so that a struct in memory matches its bytes on
// disk. A zip is read from its tail: the end record gives the offset of the central directory,
// each central record gives the offset of a local header, and the entry's data follows that
// header. Packing removes the padding a compiler would insert, and the assertions below stop the
// build if a field moves.
struct ZIP_LocalFileHeader
{
    uint32_t signature; // 0x04034B50
    uint16_t versionNeededToExtract;
    uint16_t flags;
    uint16_t compressionMethod;
    uint16_t lastModifiedTime;
    uint16_t lastModifiedDate;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    // The name and the extra field follow the 30 fixed bytes, so a header at 100 with an 8-byte
    // name and no extra field has its data at 138.
    uint16_t fileNameLength;
    uint16_t extraFieldLength;
};

struct ZIP_FileHeader
{
    uint32_t signature; // 0x02014B50
    uint16_t versionMadeBy;
    uint16_t versionNeededToExtract;
    uint16_t flags;
    uint16_t compressionMethod;
    uint16_t lastModifiedTime;
    uint16_t lastModifiedDate;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t fileNameLength;
    uint16_t extraFieldLength;
    // Needed to step to the next record, which starts 46 + name + extra + comment bytes after this
    // one.
    uint16_t fileCommentLength;
    uint16_t diskNumberStart;
    uint16_t internalFileAttribs;
    uint32_t externalFileAttribs;
    uint32_t relativeOffsetOfLocalHeader;
};

struct ZIP_EndOfCentralDirRecord
{
    uint32_t signature; // 0x06054B50
    uint16_t numberOfThisDisk;
    uint16_t numberOfTheDiskWithStartOfCentralDirectory;
    uint16_t nCentralDirectoryEntries_ThisDisk;
    uint16_t nCentralDirectoryEntries_Total;
    uint32_t centralDirectorySize;
    uint32_t startOfCentralDirOffset;
    // The comment follows the record, so the record sits exactly 22 bytes before the end only when
    // this is 0.
    uint16_t commentLength;
};

struct ZIP_PreloadHeader
{
    uint32_t Version;
    uint32_t DirectoryEntries;
    uint32_t PreloadDirectoryEntries;
    uint32_t Alignment;
};

struct ZIP_PreloadDirectoryEntry
{
    uint32_t Length;
    uint32_t DataOffset;
};
#pragma pack(pop)

// Without packing, crc32 would move from 14 to 16 and the size would grow to 32.
static_assert(sizeof(ZIP_LocalFileHeader) == 30 && offsetof(ZIP_LocalFileHeader, crc32) == 14 &&
              offsetof(ZIP_LocalFileHeader, extraFieldLength) == 28);
static_assert(sizeof(ZIP_FileHeader) == 46 && offsetof(ZIP_FileHeader, crc32) == 16 &&
              offsetof(ZIP_FileHeader, fileNameLength) == 28 &&
              offsetof(ZIP_FileHeader, relativeOffsetOfLocalHeader) == 42);
static_assert(sizeof(ZIP_EndOfCentralDirRecord) == 22 &&
              offsetof(ZIP_EndOfCentralDirRecord, centralDirectorySize) == 12 &&
              offsetof(ZIP_EndOfCentralDirRecord, commentLength) == 20);
static_assert(sizeof(ZIP_PreloadHeader) == 16 && sizeof(ZIP_PreloadDirectoryEntry) == 8);

constexpr uint32_t ZIP_LOCAL_SIGNATURE = 0x04034B50u;
constexpr uint32_t ZIP_CENTRAL_SIGNATURE = 0x02014B50u;
constexpr uint32_t ZIP_END_SIGNATURE = 0x06054B50u;

extern const DataDescMap g_ZIP_LocalFileHeaderDesc;
extern const DataDescMap g_ZIP_FileHeaderDesc;
extern const DataDescMap g_ZIP_EndOfCentralDirRecordDesc;
extern const DataDescMap g_ZIP_PreloadHeaderDesc;
extern const DataDescMap g_ZIP_PreloadDirectoryEntryDesc;
