// Zip package: directory, reader and writer. Every offset, size and count read from a package
// is checked against the bytes that are really there before it is used.
#include "maplib/zip.h"

#include "corelib/crc32.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "kelm0/platform.h"
#include "zip_records.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// Holds a zip package as a list of entries sorted by lower-case name, and parses, edits and writes
// it. The ParseFrom methods reset the package and feed a CZipSource to ParseDirectory, which finds
// the end record and hands each central header to ParseCentralHeader. An entry's bytes may lie in
// its own buffer, a shared image, the temporary file or the parsed package file. WriteZipPackage
// first asks ComputeLayout for positions, then streams headers, padding and data, and ends with
// WriteCentralDirectory. Byte order is object state shared by both directions, so it must be set
// before parsing or writing.
std::string ZipEntryNameOf(const char* pszName)
{
    std::string name;
    if (!pszName)
        return name;
    // Longer names are cut, so two names that agree in their first ZIP_MAX_NAME characters mean
    // the same entry.
    for (const char* p = pszName; *p && name.size() < static_cast<size_t>(ZIP_MAX_NAME); ++p)
        name.push_back(K_ToLowerASCII(*p));
    return name;
}

namespace {
std::string ZipEntryName(const char* pszName)
{
    return ZipEntryNameOf(pszName);
}

// A power of two has one bit set, and n & (n - 1) clears it: 64 & 63 is 0, but 96 & 95 is 64. Zero
// and negative values are refused first.
bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Largest alignment whose padding still fits the 16-bit extra-field length.
constexpr int kMaxAlignment = 32768;

// The listed packages are not owned here. A static inside a function is built on first use, so a
// package made during static initialisation already finds the list.
std::vector<CZip*>& PackageList()
{
    static std::vector<CZip*> s_List;
    return s_List;
}

} // namespace

// Reads bytes of a package image, either a memory block or an open file.
class CZipSource
{
  public:
    // The source only borrows the image or descriptor; the caller keeps it valid and closes it.
    CZipSource(const uint8_t* pImage, int64_t nSize) : m_pImage(pImage), m_nSize(nSize) {}
    CZipSource(int nFd, int64_t nSize) : m_nFd(nFd), m_nSize(nSize) {}

    int64_t Size() const { return m_nSize; }
    bool Read(int64_t nOffset, void* pDest, int64_t nBytes) const
    {
        // Comparing with m_nSize - nOffset avoids adding two large numbers: in a 100-byte source,
        // 20 bytes at offset 90 fail because 20 > 10.
        if (nOffset < 0 || nBytes < 0 || nOffset > m_nSize || nBytes > m_nSize - nOffset)
            return false;
        if (nBytes == 0)
            return true;
        if (m_pImage) {
            memcpy(pDest, m_pImage + nOffset, static_cast<size_t>(nBytes));
            return true;
        }
        auto* pOut = static_cast<uint8_t*>(pDest);
        // pread leaves the descriptor's own position alone and may return fewer bytes than asked,
        // so the loop goes on until all have arrived. End of file before that is a failure.
        while (nBytes > 0) {
            ssize_t nRead = pread(m_nFd, pOut, static_cast<size_t>(nBytes), nOffset);
            if (nRead < 0 && errno == EINTR)
                continue;
            if (nRead <= 0)
                return false;
            pOut += nRead;
            nOffset += nRead;
            nBytes -= nRead;
        }
        return true;
    }
    const uint8_t* Image() const { return m_pImage; }

  private:
    const uint8_t* m_pImage = nullptr;
    int m_nFd = -1;
    int64_t m_nSize = 0;
};

void FormatZipComment(char (&szComment)[ZIP_COMMENT_SIZE], bool bCompatible, bool bSpecial,
                      int nAlignment)
{
    memset(szComment, 0, sizeof(szComment));
    // The compatible flag wins over the special one. A compatible package aligned to 2048 gets
    // XZP1 2048, which ReadComment takes apart again.
    char cFormat = bCompatible ? '1' : (bSpecial ? '3' : '2');
    snprintf(szComment, sizeof(szComment), "XZP%c %d", cFormat, nAlignment);
}

CZip* NewZipPackage(const char* pszTempFolder, bool bCaseInsensitive)
{
    auto* pZip = new CZip(pszTempFolder, bCaseInsensitive);
    std::vector<CZip*>& list = PackageList();
    // Past this limit the package is still created and returned, but it isn't listed, so
    // GetZipPackageCount leaves it out. The warning is printed ten times at most.
    if (list.size() >= 65535) {
        static int s_nWarnings = 0;
        if (s_nWarnings < 10) {
            ++s_nWarnings;
            Warning("CUtlLinkedList overflow! (exhausted index range)\n");
        }
        return pZip;
    }
    list.push_back(pZip);
    return pZip;
}

int GetZipPackageCount()
{
    return static_cast<int>(PackageList().size());
}

CZip::CZip(const char* pszTempFolder, bool bCaseInsensitive) : m_bCaseInsensitive(bCaseInsensitive)
{
    m_Entries.reserve(32);
    // A null folder keeps file data in memory. Any other string, even an empty one, chooses
    // temporary-file mode, and OpenTempFile then picks the place.
    if (pszTempFolder) {
        m_bTempFileMode = true;
        m_TempFolder = pszTempFolder;
        OpenTempFile();
    }
}

CZip::~CZip()
{
    RemoveAllEntries();
    CloseTempFile();
    std::vector<CZip*>& list = PackageList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CZip::OpenTempFile()
{
    std::string name;
    int nFd = -1;
    if (!m_TempFolder.empty()) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        char szBase[64];
        // On the 5th at 14:03:09 and 250 ms the base name is 5_14_3_9_250.
        snprintf(szBase, sizeof(szBase), "%d_%d_%d_%d_%d", local.tm_mday, local.tm_hour,
                 local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
        std::string folder = m_TempFolder;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        if (folder.back() != '/')
            folder.push_back('/');
        // Two packages made in the same millisecond get distinct names.
        for (int nTry = 0; nTry < 100 && nFd < 0; ++nTry) {
            name = folder + szBase + (nTry ? "_" + std::to_string(nTry) : std::string()) + ".tmp";
            // O_EXCL makes open fail on a name already taken, which moves the loop on to the
            // suffixes _1 to _99. Another kind of error ends it at once.
            nFd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (nFd < 0 && errno != EEXIST)
                break;
        }
    } else {
        const char* pszTmp = getenv("TMPDIR");
        std::string pattern = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/_XXXXXX.tmp";
        std::vector<char> szPattern(pattern.begin(), pattern.end());
        szPattern.push_back('\0');
        // The 4 is the length of the .tmp suffix, which mkostemps leaves alone while it replaces
        // the X characters before it.
        nFd = mkostemps(szPattern.data(), 4, O_CLOEXEC);
        name = szPattern.data();
    }
    if (nFd < 0) {
        Warning("CZip: can't create a temporary file in \"%s\"\n", m_TempFolder.c_str());
        return;
    }
    m_nTempFd = nFd;
    m_TempFileName = name;
}

void CZip::CloseTempFile()
{
    if (m_nTempFd >= 0) {
        close(m_nTempFd);
        unlink(m_TempFileName.c_str());
    }
    m_nTempFd = -1;
    m_TempFileName.clear();
}

// Gives an empty package, with a new file in temporary-file mode. Offsets into the old file would
// mean nothing in the new one, so the entries go with it. Alignment and format settings stay.
void CZip::Reset()
{
    RemoveAllEntries();
    CloseTempFile();
    if (m_bTempFileMode)
        OpenTempFile();
}

void CZip::RemoveAllEntries()
{
    // Entries go first because their data pointers may lead into the shared image that is released
    // next.
    m_Entries.clear();
    m_pSharedImage.reset();
}

// This is a binary search, so the name must already have the form that ZipEntryNameOf gives. The
// pointer is good only until an entry is inserted or removed.
ZipDirectoryEntry* CZip::FindEntry(const std::string& name)
{
    auto it = std::lower_bound(
        m_Entries.begin(), m_Entries.end(), name,
        [](const ZipDirectoryEntry& entry, const std::string& key) { return entry.m_Name < key; });
    return it != m_Entries.end() && it->m_Name == name ? &*it : nullptr;
}

// Returns the existing entry for a known name, so adding a file twice replaces it. A new one goes
// in at its sorted place, which shifts later entries and makes earlier pointers into the list
// unusable.
ZipDirectoryEntry& CZip::InsertEntry(const std::string& name)
{
    auto it = std::lower_bound(
        m_Entries.begin(), m_Entries.end(), name,
        [](const ZipDirectoryEntry& entry, const std::string& key) { return entry.m_Name < key; });
    if (it != m_Entries.end() && it->m_Name == name)
        return *it;
    ZipDirectoryEntry entry;
    entry.m_Name = name;
    return *m_Entries.insert(it, std::move(entry));
}

void CZip::AddFileFromDisk(const char* pszRelativeName, const char* pszFullPath)
{
    std::string path = pszFullPath ? pszFullPath : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    FILE* pFile = Plat_OpenRegularFileStream(path.c_str(), false);
    // A file that can't be opened is skipped here without a message, and an entry of that name
    // keeps its old data.
    if (!pFile)
        return;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t nRead;
    while ((nRead = fread(chunk, 1, sizeof(chunk), pFile)) > 0)
        data.insert(data.end(), chunk, chunk + nRead);
    bool bFailed = ferror(pFile) != 0 || data.size() > static_cast<size_t>(INT_MAX);
    fclose(pFile);
    if (bFailed) {
        Warning("CZip: can't read \"%s\"\n", path.c_str());
        return;
    }
    AddFileFromBuffer(pszRelativeName, data.data(), static_cast<int>(data.size()), false);
}

bool CZip::FileExists(const char* pszRelativeName)
{
    return FindEntry(ZipEntryName(pszRelativeName)) != nullptr;
}

void CZip::RemoveFile(const char* pszRelativeName)
{
    ZipDirectoryEntry* pEntry = FindEntry(ZipEntryName(pszRelativeName));
    if (pEntry)
        m_Entries.erase(m_Entries.begin() + (pEntry - m_Entries.data()));
}

// Walks the entries in name order: pass -1 first, then the id last returned, until -1 comes back.
// Ids are positions, so adding or removing an entry during the walk shifts them.
int CZip::NextFileName(int nPreviousId, char* pszNameBuffer, int nNameBufferSize, int& nFileSize)
{
    int nId = nPreviousId < 0 ? 0 : nPreviousId + 1;
    if (nId >= static_cast<int>(m_Entries.size())) {
        if (pszNameBuffer && nNameBufferSize > 0)
            pszNameBuffer[0] = '\0';
        nFileSize = 0;
        return -1;
    }
    const ZipDirectoryEntry& entry = m_Entries[nId];
    if (pszNameBuffer && nNameBufferSize > 0)
        snprintf(pszNameBuffer, static_cast<size_t>(nNameBufferSize), "%s", entry.m_Name.c_str());
    nFileSize = entry.m_nSize;
    return nId;
}

void CZip::PrintDirectory()
{
    for (const ZipDirectoryEntry& entry : m_Entries)
        Msg("%s\n", entry.m_Name.c_str());
}

void CZip::AddFileFromBuffer(const char* pszRelativeName, const void* pData, int nSize,
                             bool bTextMode)
{
    if (nSize < 0 || (nSize > 0 && !pData))
        return;
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    std::vector<uint8_t> text;
    if (bTextMode) {
        text.reserve(static_cast<size_t>(nSize));
        for (int i = 0; i < nSize; ++i) {
            // Each line feed gets a carriage return before it, so a 3-byte text with one line feed
            // is stored as 4 bytes.
            if (pBytes[i] == '\n')
                text.push_back('\r');
            text.push_back(pBytes[i]);
        }
        if (text.size() > static_cast<size_t>(INT_MAX))
            return;
        pBytes = text.data();
        nSize = static_cast<int>(text.size());
    }
    ZipDirectoryEntry& entry = InsertEntry(ZipEntryName(pszRelativeName));
    // InsertEntry may return an entry that already held data, so its old pointer, buffer and
    // offset are cleared before new ones are set.
    entry.m_nSize = nSize;
    entry.m_pData = nullptr;
    entry.m_pOwnedData.reset();
    entry.m_nTempFileOffset = -1;
    if (m_bTempFileMode) {
        // Without a temporary file the name stays in the directory with size 0, and
        // WriteZipPackage leaves such entries out.
        if (m_nTempFd < 0) {
            entry.m_nSize = 0;
            return;
        }
        // New data is appended. When an entry is replaced, its old bytes stay in the file until
        // that is closed.
        off_t nOffset = lseek(m_nTempFd, 0, SEEK_END);
        size_t nDone = 0;
        while (nOffset >= 0 && nDone < static_cast<size_t>(nSize)) {
            ssize_t n = write(m_nTempFd, pBytes + nDone, static_cast<size_t>(nSize) - nDone);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            nDone += static_cast<size_t>(n);
        }
        if (nOffset < 0 || nDone != static_cast<size_t>(nSize)) {
            // The warning comes before the removal because entry refers to the element that
            // RemoveFile erases.
            Warning("CZip: can't write \"%s\" to the temporary file\n", entry.m_Name.c_str());
            RemoveFile(entry.m_Name.c_str());
            return;
        }
        entry.m_nTempFileOffset = nOffset;
        return;
    }
    if (nSize > 0) {
        entry.m_pOwnedData.reset(new uint8_t[static_cast<size_t>(nSize)]);
        memcpy(entry.m_pOwnedData.get(), pBytes, static_cast<size_t>(nSize));
        entry.m_pData = entry.m_pOwnedData.get();
    }
}

void CZip::ForceAlignment(bool bAligned, bool bCompatibleFormat, int nAlignmentSize)
{
    // -1 chooses the special format, which has no alignment and which ComputeLayout limits to one
    // entry with data.
    if (nAlignmentSize == -1) {
        m_bSpecialFormat = true;
        m_bForceAlignment = false;
        m_bCompatibleFormat = false;
        m_nAlignment = 0;
        return;
    }
    m_bSpecialFormat = false;
    m_bForceAlignment = bAligned;
    m_bCompatibleFormat = bCompatibleFormat;
    // Values that can't be used fall back to 0, which means no padding: 2048 is kept, 3000 is not
    // a power of two, and 65536 exceeds kMaxAlignment.
    m_nAlignment = bAligned && IsPowerOfTwo(nAlignmentSize) && nAlignmentSize <= kMaxAlignment
                       ? nAlignmentSize
                       : 0;
}

unsigned int CZip::GetAlignment()
{
    return m_bForceAlignment || m_nAlignment > 0 ? static_cast<unsigned int>(m_nAlignment) : 0u;
}

void CZip::SetBigEndian(bool bBigEndian)
{
    // m_Swapper converts the records in both parsing and writing, so this must be set before
    // either one.
    m_Swapper.ActivateByteSwapping(bBigEndian);
    m_Swapper.SetTargetBigEndian(bBigEndian);
}

void CZip::ActivateByteSwapping(bool bActivate)
{
    SetBigEndian(bActivate);
}

void CZip::ReadComment(const uint8_t* pComment, int nLength)
{
    if (nLength < 3 || K_CompareNoCaseN(reinterpret_cast<const char*>(pComment), "XZP", 3) != 0)
        return;
    // The comment holds XZP, a format digit, a space and the alignment. XZP2 2048 turns the
    // compatible format off and gives 2048; characters other than 2 and 3 leave it on.
    char c = nLength > 3 ? static_cast<char>(pComment[3]) : '\0';
    m_bCompatibleFormat = c != '2' && c != '3';
    m_bSpecialFormat = c == '3';
    // An alignment set through ForceAlignment outranks the package's own, though the format flags
    // above still follow the package.
    if (m_bForceAlignment)
        return;
    // The comment need not end in a zero, so at most 15 characters are copied into a zeroed array
    // before atoi, which skips the leading space.
    char szNumber[16] = {};
    for (int i = 4, n = 0; i < nLength && n < 15 && pComment[i]; ++i)
        szNumber[n++] = static_cast<char>(pComment[i]);
    int nAlignment = atoi(szNumber);
    m_nAlignment = IsPowerOfTwo(nAlignment) && nAlignment <= kMaxAlignment ? nAlignment : 0;
}

bool CZip::ParseFromBuffer(const void* pData, int nSize)
{
    Reset();
    if (!pData || nSize <= 0)
        return false;
    CZipSource source(static_cast<const uint8_t*>(pData), nSize);
    if (!ParseDirectory(source, EntryData::Copy)) {
        // ParseDirectory may have added some entries before it failed.
        RemoveAllEntries();
        return false;
    }
    return true;
}

bool CZip::ParseFromSharedImage(std::shared_ptr<const uint8_t> pImage, const uint8_t* pData,
                                int nSize)
{
    Reset();
    if (!pImage || !pData || nSize <= 0)
        return false;
    CZipSource source(pData, nSize);
    // The shared pointer is stored after Reset, which would clear it, and keeps the memory alive
    // while entries point into it.
    m_pSharedImage = std::move(pImage);
    if (!ParseDirectory(source, EntryData::Reference)) {
        RemoveAllEntries();
        return false;
    }
    return true;
}

// Returns a descriptor that the caller must close, or -1. The entries hold only offsets into that
// file, so their data can be read through it only while it stays open.
int CZip::ParseFromDisk(const char* pszFileName)
{
    Reset();
    std::string path = pszFileName ? pszFileName : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    int nFd = Plat_OpenRegularFile(path.c_str(), O_RDONLY);
    if (nFd < 0)
        return -1;
    struct stat st;
    // The end record alone takes 22 bytes, so anything smaller can't be a package.
    if (fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 21) {
        close(nFd);
        return -1;
    }
    CZipSource source(nFd, st.st_size);
    bool bOk = ParseDirectory(source, EntryData::Offset);
    if (!bOk) {
        RemoveAllEntries();
        close(nFd);
        return -1;
    }
    return nFd;
}

// clang-format off
namespace
{
using FT = DataDescFieldType;
// Each field gives a type, a name and a byte offset for the swapper. The last one here is 16 bits
// at 28, making the header 30 bytes, the figure used in ComputeLayout and WriteZipPackage.
constexpr DataDescField kLocalFileHeaderFields[] = {
    DataDescPlainField(FT::Int32, "signature", 0), DataDescPlainField(FT::Int16, "versionNeededToExtract", 4),
    DataDescPlainField(FT::Int16, "flags", 6), DataDescPlainField(FT::Int16, "compressionMethod", 8),
    DataDescPlainField(FT::Int16, "lastModifiedTime", 10), DataDescPlainField(FT::Int16, "lastModifiedDate", 12),
    DataDescPlainField(FT::Int32, "crc32", 14), DataDescPlainField(FT::Int32, "compressedSize", 18),
    DataDescPlainField(FT::Int32, "uncompressedSize", 22), DataDescPlainField(FT::Int16, "fileNameLength", 26),
    DataDescPlainField(FT::Int16, "extraFieldLength", 28)};
// The last field is 32 bits at 42, which makes 46 bytes. externalFileAttribs sits at 38, not a
// multiple of four, so the struct must be packed without gaps.
constexpr DataDescField kFileHeaderFields[] = {
    DataDescPlainField(FT::Int32, "signature", 0), DataDescPlainField(FT::Int16, "versionMadeBy", 4),
    DataDescPlainField(FT::Int16, "versionNeededToExtract", 6), DataDescPlainField(FT::Int16, "flags", 8),
    DataDescPlainField(FT::Int16, "compressionMethod", 10), DataDescPlainField(FT::Int16, "lastModifiedTime", 12),
    DataDescPlainField(FT::Int16, "lastModifiedDate", 14), DataDescPlainField(FT::Int32, "crc32", 16),
    DataDescPlainField(FT::Int32, "compressedSize", 20), DataDescPlainField(FT::Int32, "uncompressedSize", 24),
    DataDescPlainField(FT::Int16, "fileNameLength", 28), DataDescPlainField(FT::Int16, "extraFieldLength", 30),
    DataDescPlainField(FT::Int16, "fileCommentLength", 32), DataDescPlainField(FT::Int16, "diskNumberStart", 34),
    DataDescPlainField(FT::Int16, "internalFileAttribs", 36), DataDescPlainField(FT::Int32, "externalFileAttribs", 38),
    DataDescPlainField(FT::Int32, "relativeOffsetOfLocalHeader", 42)};
constexpr DataDescField kEndRecordFields[] = {
    DataDescPlainField(FT::Int32, "signature", 0), DataDescPlainField(FT::Int16, "numberOfThisDisk", 4),
    DataDescPlainField(FT::Int16, "numberOfTheDiskWithStartOfCentralDirectory", 6),
    DataDescPlainField(FT::Int16, "nCentralDirectoryEntries_ThisDisk", 8),
    DataDescPlainField(FT::Int16, "nCentralDirectoryEntries_Total", 10),
    DataDescPlainField(FT::Int32, "centralDirectorySize", 12), DataDescPlainField(FT::Int32, "startOfCentralDirOffset", 16),
    DataDescPlainField(FT::Int16, "commentLength", 20)};
constexpr DataDescField kPreloadHeaderFields[] = {
    DataDescPlainField(FT::Int32, "Version", 0), DataDescPlainField(FT::Int32, "DirectoryEntries", 4),
    DataDescPlainField(FT::Int32, "PreloadDirectoryEntries", 8), DataDescPlainField(FT::Int32, "Alignment", 12)};
constexpr DataDescField kPreloadEntryFields[] = {
    DataDescPlainField(FT::Int32, "Length", 0), DataDescPlainField(FT::Int32, "DataOffset", 4)};
} // namespace

// The number after the array is its field count, written by hand here and in the maps below; it
// must change when a field is added or removed.
const DataDescMap g_ZIP_LocalFileHeaderDesc = {kLocalFileHeaderFields, 11, "ZIP_LocalFileHeader", nullptr, {0, 0}};
const DataDescMap g_ZIP_FileHeaderDesc = {kFileHeaderFields, 17, "ZIP_FileHeader", nullptr, {0, 0}};
const DataDescMap g_ZIP_EndOfCentralDirRecordDesc = {kEndRecordFields, 8, "ZIP_EndOfCentralDirRecord", nullptr, {0, 0}};
const DataDescMap g_ZIP_PreloadHeaderDesc = {kPreloadHeaderFields, 4, "ZIP_PreloadHeader", nullptr, {0, 0}};
const DataDescMap g_ZIP_PreloadDirectoryEntryDesc = {kPreloadEntryFields, 2, "ZIP_PreloadDirectoryEntry", nullptr, {0, 0}};
// clang-format on

bool CZip::ParseDirectory(const CZipSource& source, EntryData data)
{
    // Every parse starts from the package's own comment, not from the previous package's.
    m_bCompatibleFormat = true;
    m_bSpecialFormat = false;
    // A forced alignment survives the parse; otherwise ReadComment may set a new one.
    if (!m_bForceAlignment)
        m_nAlignment = 0;

    const int64_t nSize = source.Size();
    if (nSize < static_cast<int64_t>(sizeof(ZIP_EndOfCentralDirRecord)))
        return false;
    // The end record lies within the last 22 + 65535 bytes (its comment is at most 65535).
    const int64_t nTailStart = std::max<int64_t>(0, nSize - 22 - 65535);
    std::vector<uint8_t> tail(static_cast<size_t>(nSize - nTailStart));
    if (!source.Read(nTailStart, tail.data(), static_cast<int64_t>(tail.size())))
        return false;
    int64_t nEndPos = -1;
    ZIP_EndOfCentralDirRecord end;
    // The search runs backwards from the last place where the record fits, so the signature
    // nearest the end wins over a chance match in earlier data.
    for (int64_t nPos = nSize - 22; nPos >= nTailStart; --nPos) {
        memcpy(&end, tail.data() + (nPos - nTailStart), sizeof(end));
        m_Swapper.SwapFields(&end, &end, &g_ZIP_EndOfCentralDirRecordDesc);
        if (end.signature == ZIP_END_SIGNATURE) {
            nEndPos = nPos;
            break;
        }
    }
    if (nEndPos < 0)
        return false;

    const int64_t nCommentStart = nEndPos + 22;
    // The stated length may exceed what is there, so it is cut to the bytes left, and to 128 at
    // most.
    const int nComment =
        static_cast<int>(std::min<int64_t>({end.commentLength, 128, nSize - nCommentStart}));
    ReadComment(tail.data() + (nCommentStart - nTailStart), nComment);

    const int64_t nDirStart = end.startOfCentralDirOffset;
    const int64_t nDirSize = end.centralDirectorySize;
    const int nCount = end.nCentralDirectoryEntries_Total;
    // Subtracting in 64 bits keeps these checks free of overflow. Each header takes at least 46
    // bytes, so 10 entries need a directory of 460 or more.
    if (nDirStart > nEndPos || nDirSize > nEndPos - nDirStart ||
        static_cast<int64_t>(nCount) * 46 > nDirSize)
        return false;
    std::vector<uint8_t> dir(static_cast<size_t>(nDirSize));
    if (!source.Read(nDirStart, dir.data(), nDirSize))
        return false;

    int64_t nPos = 0;
    // nUsed leads to the next header. Only nCount headers are read, so the zero padding that the
    // writer adds behind them is ignored.
    for (int i = 0; i < nCount; ++i) {
        int64_t nUsed = 0;
        if (!ParseCentralHeader(source, dir.data() + nPos, nDirSize - nPos, data, nUsed))
            return false;
        nPos += nUsed;
    }
    return true;
}

bool CZip::ParseCentralHeader(const CZipSource& source, const uint8_t* pHeader, int64_t nLeft,
                              EntryData data, int64_t& nUsed)
{
    ZIP_FileHeader header;
    if (nLeft < static_cast<int64_t>(sizeof(header)))
        return false;
    memcpy(&header, pHeader, sizeof(header));
    m_Swapper.SwapFields(&header, &header, &g_ZIP_FileHeaderDesc);
    if (header.signature != ZIP_CENTRAL_SIGNATURE)
        return false;
    // Only stored entries can be read from a package file.
    if (data == EntryData::Offset && header.compressionMethod != 0)
        return false;
    nUsed = static_cast<int64_t>(sizeof(header)) + header.fileNameLength;
    // In the other formats WriteCentralDirectory states an extra length without writing the bytes,
    // so skipping them there would miss the next header.
    if (m_bCompatibleFormat)
        nUsed += header.extraFieldLength + header.fileCommentLength;
    if (nUsed > nLeft)
        return false;
    std::string rawName(reinterpret_cast<const char*>(pHeader + sizeof(header)),
                        header.fileNameLength);
    // c_str() ends the name at its first zero byte, while nUsed still covers the full stated
    // length.
    std::string name = ZipEntryName(rawName.c_str());

    // The data follows the local header's own name and extra field, which may differ from the
    // central header's.
    ZIP_LocalFileHeader local;
    const int64_t nLocal = header.relativeOffsetOfLocalHeader;
    if (!source.Read(nLocal, &local, sizeof(local)))
        return false;
    m_Swapper.SwapFields(&local, &local, &g_ZIP_LocalFileHeaderDesc);
    // With a local header at 0, a 10-byte name and 472 bytes of extra field, the data starts at 30
    // + 10 + 472 = 512.
    const int64_t nDataOffset = nLocal + static_cast<int64_t>(sizeof(local)) +
                                local.fileNameLength + local.extraFieldLength;
    const int64_t nDataSize = header.compressedSize;
    if (nDataSize > INT_MAX || nDataOffset > source.Size() ||
        nDataSize > source.Size() - nDataOffset)
        return false;

    std::unique_ptr<uint8_t[]> pOwned;
    // The copy is made before InsertEntry, so a failed read adds no entry.
    if (data == EntryData::Copy && nDataSize > 0) {
        pOwned.reset(new uint8_t[static_cast<size_t>(nDataSize)]);
        if (!source.Read(nDataOffset, pOwned.get(), nDataSize))
            return false;
    }
    // A name that appears twice in the directory keeps the data of its later header.
    ZipDirectoryEntry& entry = InsertEntry(name);
    entry.m_nSize = static_cast<int>(nDataSize);
    entry.m_pOwnedData = std::move(pOwned);
    // This is null for empty entries and for Offset parsing, where m_nPackageOffset gives the
    // place instead.
    entry.m_pData = entry.m_pOwnedData.get();
    if (data == EntryData::Reference && nDataSize > 0)
        entry.m_pData = source.Image() + nDataOffset;
    entry.m_nTempFileOffset = -1;
    entry.m_nPackageOffset = data == EntryData::Offset ? nDataOffset : -1;
    return true;
}

// Positions of one write: per entry its local header offset and padding, then the directory.
struct CZip::Layout
{
    std::vector<unsigned int> localOffsets;
    std::vector<int> paddings;
    // Positions count from the start of the package, not of the stream.
    unsigned int nCentralStart = 0;
    unsigned int nCentralSize = 0; // padding included
    unsigned int nTotal = 0;
};

// Gives the filler between a local header and its data. With alignment 512, a header ending at 40
// gets 472 and one ending at 512 gets 512, so their data starts at 512 and 1024.
int CZip::PaddingFor(unsigned int nHeaderEnd) const
{
    // A header that ends exactly on a boundary still gets a full alignment of padding.
    return m_nAlignment > 0 ? m_nAlignment - static_cast<int>(nHeaderEnd % m_nAlignment) : 0;
}

// Goes up to the next multiple and leaves exact ones alone: with 2048, 5000 becomes 6144 and 4096
// stays. Alignment 0 changes nothing.
static unsigned int RoundUp(uint64_t nValue, int nAlignment)
{
    return nAlignment > 0
               ? static_cast<unsigned int>((nValue + nAlignment - 1) / nAlignment * nAlignment)
               : static_cast<unsigned int>(nValue);
}

bool CZip::ComputeLayout(Layout& layout) const
{
    uint64_t nPos = 0;
    int nWritten = 0;
    for (const ZipDirectoryEntry& entry : m_Entries) {
        layout.localOffsets.push_back(static_cast<unsigned int>(nPos));
        int nPadding = 0;
        // Empty entries take no space and aren't counted, but still get a padding of 0 so that
        // indexes match m_Entries.
        if (entry.m_nSize > 0) {
            uint64_t nHeaderEnd = nPos + 30 + entry.m_Name.size();
            nPadding = PaddingFor(static_cast<unsigned int>(nHeaderEnd));
            nPos = nHeaderEnd + nPadding + static_cast<uint64_t>(entry.m_nSize);
            ++nWritten;
        }
        layout.paddings.push_back(nPadding);
        if (nPos > UINT32_MAX)
            return false;
    }
    // The special format stores only the first entry's data: refuse what it cannot hold.
    if (m_bSpecialFormat && nWritten > 1)
        return false;
    // The end record counts entries in 16 bits.
    if (nWritten > 65535)
        return false;
    layout.nCentralStart = RoundUp(nPos, m_nAlignment);
    uint64_t nCentral = layout.nCentralStart;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i].m_nSize <= 0)
            continue;
        nCentral += 46 + m_Entries[i].m_Name.size();
        // This must match WriteCentralDirectory, which writes the padding bytes only in the
        // compatible format.
        if (m_bCompatibleFormat)
            nCentral += static_cast<uint64_t>(layout.paddings[i]);
    }
    uint64_t nCentralEnd = RoundUp(nCentral, m_nAlignment);
    uint64_t nTotal = nCentralEnd + 22 + ZIP_COMMENT_SIZE;
    if (nTotal > UINT32_MAX)
        return false;
    layout.nCentralSize = static_cast<unsigned int>(nCentralEnd - layout.nCentralStart);
    layout.nTotal = static_cast<unsigned int>(nTotal);
    return true;
}

unsigned int CZip::EstimateSize()
{
    Layout layout;
    return ComputeLayout(layout) ? layout.nTotal : 0u;
}

bool CZip::ReadTempBytes(const ZipDirectoryEntry& entry, std::unique_ptr<uint8_t[]>& pOut)
{
    pOut.reset(new uint8_t[static_cast<size_t>(entry.m_nSize)]);
    // The source ends where this entry ends, so Read can't run on into the bytes of the next one.
    CZipSource temp(m_nTempFd, entry.m_nTempFileOffset + entry.m_nSize);
    // An entry that was never written to the temporary file has offset -1, which Read refuses.
    return m_nTempFd >= 0 && temp.Read(entry.m_nTempFileOffset, pOut.get(), entry.m_nSize);
}

static void WriteZeros(IWriteStream& stream, unsigned int nCount)
{
    static const uint8_t s_Zeros[4096] = {};
    while (nCount > 0) {
        unsigned int n = std::min<unsigned int>(nCount, sizeof(s_Zeros));
        stream.Write(s_Zeros, n);
        nCount -= n;
    }
}

bool CZip::WriteZipPackage(IWriteStream& stream)
{
    Layout layout;
    // The layout is checked before the first byte goes out, so a package that doesn't fit its
    // format leaves the stream untouched.
    if (!ComputeLayout(layout)) {
        Warning("CZip: the package can't be written whole in its format\n");
        return false;
    }
    // The package may start in the middle of a stream; offsets are stored relative to this point.
    const unsigned int nBase = stream.Tell();
    for (ZipDirectoryEntry& entry : m_Entries) {
        entry.m_nLocalHeaderOffset = stream.Tell() - nBase;
        if (entry.m_nSize <= 0)
            continue;
        std::unique_ptr<uint8_t[]> pTemp;
        const uint8_t* pData = entry.m_pData;
        // Without a memory pointer the bytes must be in the temporary file. Entries from
        // ParseFromDisk have neither, so writing them fails.
        if (!pData) {
            if (!m_bTempFileMode || !ReadTempBytes(entry, pTemp))
                return false;
            pData = pTemp.get();
        }
        entry.m_nCrc32 = Crc32_ProcessSingleBuffer(pData, entry.m_nSize);
        // The padding is worked out again from the real position; it equals the value in layout as
        // long as both count the same headers, names and data.
        const int nPadding = PaddingFor(entry.m_nLocalHeaderOffset + 30 +
                                        static_cast<unsigned int>(entry.m_Name.size()));
        ZIP_LocalFileHeader local = {ZIP_LOCAL_SIGNATURE,
                                     10,
                                     0,
                                     0,
                                     0,
                                     0,
                                     entry.m_nCrc32,
                                     static_cast<uint32_t>(entry.m_nSize),
                                     static_cast<uint32_t>(entry.m_nSize),
                                     static_cast<uint16_t>(entry.m_Name.size()),
                                     static_cast<uint16_t>(nPadding)};
        m_Swapper.SwapFields(&local, &local, &g_ZIP_LocalFileHeaderDesc);
        stream.Write(&local, sizeof(local));
        stream.Write(entry.m_Name.data(), static_cast<unsigned int>(entry.m_Name.size()));
        // The padding is declared as the extra field, so a reader that honours its length lands on
        // the aligned data.
        WriteZeros(stream, static_cast<unsigned int>(nPadding));
        stream.Write(pData, static_cast<unsigned int>(entry.m_nSize));
    }
    WriteCentralDirectory(stream, layout, nBase);
    return stream.IsValid();
}

void CZip::WriteCentralDirectory(IWriteStream& stream, const Layout& layout, unsigned int nBase)
{
    // Fills up to the aligned directory start. The layout must come from the same entries and
    // alignment, or this unsigned difference would wrap round.
    WriteZeros(stream, layout.nCentralStart - (stream.Tell() - nBase));
    int nCount = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        const ZipDirectoryEntry& entry = m_Entries[i];
        if (entry.m_nSize <= 0)
            continue;
        const int nPadding = layout.paddings[i];
        ZIP_FileHeader header = {ZIP_CENTRAL_SIGNATURE,
                                 20,
                                 10,
                                 0,
                                 0,
                                 0,
                                 0,
                                 entry.m_nCrc32,
                                 static_cast<uint32_t>(entry.m_nSize),
                                 static_cast<uint32_t>(entry.m_nSize),
                                 static_cast<uint16_t>(entry.m_Name.size()),
                                 static_cast<uint16_t>(nPadding),
                                 0,
                                 0,
                                 0,
                                 0,
                                 entry.m_nLocalHeaderOffset};
        m_Swapper.SwapFields(&header, &header, &g_ZIP_FileHeaderDesc);
        stream.Write(&header, sizeof(header));
        stream.Write(entry.m_Name.data(), static_cast<unsigned int>(entry.m_Name.size()));
        if (m_bCompatibleFormat)
            WriteZeros(stream, static_cast<unsigned int>(nPadding));
        ++nCount;
    }
    // The directory size includes this closing fill, so the end record starts on an aligned
    // position.
    const unsigned int nCentralEnd = layout.nCentralStart + layout.nCentralSize;
    WriteZeros(stream, nCentralEnd - (stream.Tell() - nBase));
    ZIP_EndOfCentralDirRecord end = {ZIP_END_SIGNATURE,
                                     0,
                                     0,
                                     static_cast<uint16_t>(nCount),
                                     static_cast<uint16_t>(nCount),
                                     layout.nCentralSize,
                                     layout.nCentralStart,
                                     ZIP_COMMENT_SIZE};
    m_Swapper.SwapFields(&end, &end, &g_ZIP_EndOfCentralDirRecordDesc);
    stream.Write(&end, sizeof(end));
    // The comment records format and alignment so that a later parse can restore them.
    char szComment[ZIP_COMMENT_SIZE];
    FormatZipComment(szComment, m_bCompatibleFormat, m_bSpecialFormat, m_nAlignment);
    stream.Write(szComment, sizeof(szComment));
}

bool CZip::SaveToHandle(int nFd)
{
    CFileStream stream(nFd);
    return WriteZipPackage(stream);
}

bool CZip::SaveToStdioFile(FILE* pFile)
{
    CFileStream stream(pFile);
    // fwrite may only fill a buffer, so the flush brings out late write errors; it is skipped
    // after a failed write.
    return WriteZipPackage(stream) && fflush(pFile) == 0;
}

void CFileStream::Write(const void* pData, unsigned int nSize)
{
    // The first failure sticks and turns later writes into nothing. Size 0 must return here, since
    // fwrite would report 0 items and look like a failure.
    if (m_bFailed || nSize == 0)
        return;
    if (m_pFile) {
        m_bFailed = fwrite(pData, nSize, 1, m_pFile) != 1;
        return;
    }
    const auto* p = static_cast<const uint8_t*>(pData);
    while (nSize > 0) {
        // write may accept only part of the data, so the rest is sent in further rounds.
        ssize_t n = write(m_nFd, p, nSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bFailed = true;
            return;
        }
        p += n;
        nSize -= static_cast<unsigned int>(n);
    }
}

unsigned int CFileStream::Tell()
{
    long long nPos = m_pFile ? ftell(m_pFile) : lseek(m_nFd, 0, SEEK_CUR);
    // An error comes back as the largest unsigned value, not as a negative number.
    return nPos < 0 ? static_cast<unsigned int>(-1) : static_cast<unsigned int>(nPos);
}
