// Zip packages of stored (uncompressed) files: read from memory or from a file, edited, and
// written to a byte buffer, a C file or a file descriptor, with optional alignment of every
// entry's data. The package owns its entries' data. One thread per package; the process-wide
// list of packages made by NewZipPackage is not locked either.
#pragma once

#include "corelib/endianswap.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CUtlByteStream;
class CZipSource;

// A sink of the writer: appends bytes and tells the current position.
class IWriteStream
{
  public:
    virtual void Write(const void* pData, unsigned int nSize) = 0;
    virtual unsigned int Tell() = 0;
    // False once a write failed (a full disk, a closed file).
    virtual bool IsValid() const = 0;

  protected:
    ~IWriteStream() = default;
};

// Appends to a byte buffer and tells its put position.
class CBufferStream final : public IWriteStream
{
  public:
    explicit CBufferStream(CUtlByteStream& buffer) : m_Buffer(buffer) {}
    void Write(const void* pData, unsigned int nSize) override;
    unsigned int Tell() override;
    bool IsValid() const override;

  private:
    CUtlByteStream& m_Buffer;
};

// Writes to a C file or to a file descriptor (the system's file handle).
class CFileStream final : public IWriteStream
{
  public:
    explicit CFileStream(FILE* pFile) : m_pFile(pFile) {}
    explicit CFileStream(int nFileDescriptor) : m_nFd(nFileDescriptor) {}
    void Write(const void* pData, unsigned int nSize) override;
    unsigned int Tell() override;
    bool IsValid() const override { return !m_bFailed; }

  private:
    FILE* m_pFile = nullptr;
    int m_nFd = -1;
    bool m_bFailed = false;
};

constexpr int ZIP_MAX_NAME = 511; // longer names are cut when they are lower-cased
constexpr int ZIP_COMMENT_SIZE = 32;

class IZip
{
  public:
    virtual ~IZip() = default;

    // Removes every entry; in temporary-file mode starts a fresh temporary file.
    virtual void Reset() = 0;
    // Adds the whole disk file as a binary entry; a file that does not open adds nothing.
    virtual void AddFileFromDisk(const char* pszRelativeName, const char* pszFullPath) = 0;
    virtual bool FileExists(const char* pszRelativeName) = 0;
    // Reads an entry of a package opened by ParseFromDisk through the descriptor it returned.
    virtual bool ReadFileFromHandle(int nFd, const char* pszRelativeName, bool bTextMode,
                                    CUtlByteStream& buffer) = 0;
    // Reads an entry's memory copy (packages parsed from memory or built in memory).
    virtual bool ReadFile(const char* pszRelativeName, bool bTextMode, CUtlByteStream& buffer) = 0;
    virtual void RemoveFile(const char* pszRelativeName) = 0;
    // Iterates the entries in directory order: -1 starts, -1 comes back after the last.
    virtual int NextFileName(int nPreviousId, char* pszNameBuffer, int nNameBufferSize,
                             int& nFileSize) = 0;
    virtual void PrintDirectory() = 0;
    // Exactly the number of bytes the Save functions write.
    virtual unsigned int EstimateSize() = 0;
    // Text mode stores every '\n' as "\r\n".
    virtual void AddFileFromBuffer(const char* pszRelativeName, const void* pData, int nSize,
                                   bool bTextMode) = 0;
    // Writers: false when the package cannot be written whole or a write failed.
    virtual bool SaveToBuffer(CUtlByteStream& buffer) = 0;
    virtual bool SaveToHandle(int nFd) = 0;
    virtual bool SaveToStdioFile(FILE* pFile) = 0;
    // Replaces the contents with the package in the given bytes; false when they hold no
    // readable package (the package is then empty).
    virtual bool ParseFromBuffer(const void* pData, int nSize) = 0;
    // Opens the package file read-only and reads its directory; entries are read later with
    // ReadFileFromHandle. Returns the descriptor (the caller closes it) or -1.
    virtual int ParseFromDisk(const char* pszFileName) = 0;
    // Size -1 chooses the special format. Otherwise the size is kept when aligned and a power
    // of two, else 0.
    virtual void ForceAlignment(bool bAligned, bool bCompatibleFormat, int nAlignmentSize) = 0;
    virtual unsigned int GetAlignment() = 0;
    virtual void SetBigEndian(bool bBigEndian) = 0;
    virtual void ActivateByteSwapping(bool bActivate) = 0;
};

// One directory entry. Data lives in memory (m_pData: the entry's own block, or a range of the
// image the package shares), in the temporary file, or in the package file (ParseFromDisk).
struct ZipDirectoryEntry
{
    std::string m_Name; // lower case
    int m_nSize = 0;
    const uint8_t* m_pData = nullptr;
    std::unique_ptr<uint8_t[]> m_pOwnedData; // m_pData's block when the entry owns it
    unsigned int m_nLocalHeaderOffset = 0;   // set while writing
    uint32_t m_nCrc32 = 0;                   // set while writing
    int64_t m_nTempFileOffset = -1;
    int64_t m_nPackageOffset = -1; // data offset inside the package file (ParseFromDisk)
};

class CZip final : public IZip
{
  public:
    // A temporary folder (even "") selects the temporary-file mode.
    CZip(const char* pszTempFolder, bool bCaseInsensitive);
    ~CZip() override;
    CZip(const CZip&) = delete;
    CZip& operator=(const CZip&) = delete;

    void Reset() override;
    void AddFileFromDisk(const char* pszRelativeName, const char* pszFullPath) override;
    bool FileExists(const char* pszRelativeName) override;
    bool ReadFileFromHandle(int nFd, const char* pszRelativeName, bool bTextMode,
                            CUtlByteStream& buffer) override;
    bool ReadFile(const char* pszRelativeName, bool bTextMode, CUtlByteStream& buffer) override;
    void RemoveFile(const char* pszRelativeName) override;
    int NextFileName(int nPreviousId, char* pszNameBuffer, int nNameBufferSize,
                     int& nFileSize) override;
    void PrintDirectory() override;
    unsigned int EstimateSize() override;
    void AddFileFromBuffer(const char* pszRelativeName, const void* pData, int nSize,
                           bool bTextMode) override;
    bool SaveToBuffer(CUtlByteStream& buffer) override;
    bool SaveToHandle(int nFd) override;
    bool SaveToStdioFile(FILE* pFile) override;
    bool ParseFromBuffer(const void* pData, int nSize) override;
    int ParseFromDisk(const char* pszFileName) override;
    // As ParseFromBuffer, but the entries point into the caller's image instead of copying it;
    // the package keeps a reference to the image for as long as it uses it.
    bool ParseFromSharedImage(std::shared_ptr<const uint8_t> pImage, const uint8_t* pData,
                              int nSize);
    void ForceAlignment(bool bAligned, bool bCompatibleFormat, int nAlignmentSize) override;
    unsigned int GetAlignment() override;
    void SetBigEndian(bool bBigEndian) override;
    void ActivateByteSwapping(bool bActivate) override;

    // Accessors for callers that inspect a package.
    bool IsCompatibleFormat() const { return m_bCompatibleFormat; }
    bool IsSpecialFormat() const { return m_bSpecialFormat; }
    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    bool IsTempFileMode() const { return m_bTempFileMode; }
    bool IsCaseInsensitive() const { return m_bCaseInsensitive; }
    const std::string& GetTempFileName() const { return m_TempFileName; }

  private:
    struct Layout; // positions of one write, shared by the writer and EstimateSize

    ZipDirectoryEntry* FindEntry(const std::string& name);
    ZipDirectoryEntry& InsertEntry(const std::string& name);
    void RemoveAllEntries();
    void OpenTempFile();
    void CloseTempFile();
    enum class EntryData {
        Copy,      // each entry gets a copy of its bytes
        Reference, // entries point into the shared image
        Offset,    // entries keep their package offset only
    };
    bool ParseDirectory(const CZipSource& source, EntryData data);
    bool ParseCentralHeader(const CZipSource& source, const uint8_t* pHeader, int64_t nLeft,
                            EntryData data, int64_t& nUsed);
    void ReadComment(const uint8_t* pComment, int nLength);
    bool ReadTempBytes(const ZipDirectoryEntry& entry, std::unique_ptr<uint8_t[]>& pOut);
    bool WriteZipPackage(IWriteStream& stream);
    bool ComputeLayout(Layout& layout) const;
    int PaddingFor(unsigned int nHeaderEnd) const;
    void WriteCentralDirectory(IWriteStream& stream, const Layout& layout, unsigned int nBase);

    CEndianSwapper m_Swapper;
    std::shared_ptr<const uint8_t> m_pSharedImage; // the image entries point into, if any
    int m_nAlignment = 0;
    bool m_bForceAlignment = false;
    bool m_bCompatibleFormat = true;
    bool m_bSpecialFormat = false;
    bool m_bCaseInsensitive = false;
    std::vector<ZipDirectoryEntry> m_Entries; // sorted by name; an id is an index

    bool m_bTempFileMode = false;
    int m_nTempFd = -1;
    std::string m_TempFileName;
    std::string m_TempFolder;
};

// Creates a package and records it in the process-wide list. The caller owns it.
CZip* NewZipPackage(const char* pszTempFolder, bool bCaseInsensitive);
// Number of packages that NewZipPackage recorded and that still live.
int GetZipPackageCount();

// The directory name of an entry: lower case, cut to ZIP_MAX_NAME characters.
std::string ZipEntryNameOf(const char* pszName);

// Writes the archive comment "XZP%c %d", zero-filled to 32 bytes.
void FormatZipComment(char (&szComment)[ZIP_COMMENT_SIZE], bool bCompatible, bool bSpecial,
                      int nAlignment);
