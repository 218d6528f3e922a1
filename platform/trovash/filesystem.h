// The module's one file-system object. Search paths are an ordered list of {folder, path ID};
// names are resolved against it here. Finds live in a table addressed by 32-bit handles. The
// list and the finds belong to the main thread; asynchronous writes go to CAsyncWriter.
#pragma once

#include "asyncwriter.h"
#include "pathtools.h"
#include "trovash/ifilesystem.h"

#include <deque>
#include <string>
#include <vector>

namespace trovash {

class CFileSystem final : public IKFileSystem
{
  public:
    CFileSystem() = default;
    ~CFileSystem() override;

    // IAppSystem
    bool Connect(InterfaceFactoryFn pfnFactory) override;
    void Disconnect() override;
    void* GetInterface(const char* pszInterfaceName) override;
    int Init() override;
    void Shutdown() override;
    const AppSystemDependency* GetDependencyList() override;

    // IFileAccess (filesystem_files.cpp)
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

    // Search paths and names (filesystem.cpp)
    void AddSearchPath(const char* pszFolder, const char* pszPathID,
                       SearchPathAdd_t addType) override;
    bool RemoveSearchPaths(const char* pszPathID) override;
    int GetSearchPath(const char* pszPathID, char* pszBuffer, int nBufferSize) override;
    const char* ResolveFullPath(const char* pszName, const char* pszPathID, char* pszBuffer,
                                int nBufferSize, int nFilter, int* pPathType) override;
    const char* FindLocalPath(const char* pszName, char* pszBuffer, int nBufferSize) override;
    bool CreateFolderPath(const char* pszPath, const char* pszPathID) override;
    bool IsFolder(const char* pszPath, const char* pszPathID) override;
    bool GetCurrentFolder(char* pszBuffer, int nBufferSize) override;
    void FormatFileTime(char* pszBuffer, int nBufferSize, int64_t nTime) override;
    void GetFileTypeText(const char* pszPath, char* pszBuffer, int nBufferSize) override;
    ModuleHandle_t LoadModuleFile(const char* pszName, const char* pszPathID,
                                  bool bValidatedOnly) override;

    // Finds (filesystem_find.cpp)
    const char* BeginFind(const char* pszPattern, FileFindHandle_t* pFind) override;
    const char* FindNext(FileFindHandle_t hFind) override;
    bool FindIsFolder(FileFindHandle_t hFind) override;
    void EndFind(FileFindHandle_t hFind) override;

    // Asynchronous writes and read buffers (filesystem_files.cpp)
    int AsyncWriteFile(const char* pszName, const void* pData, int nSize, bool bFreeMemory,
                       bool bAppend, FSAsyncControl_t* pRequest) override;
    int GetAsyncStatus(FSAsyncControl_t request) override;
    int FinishAsync(FSAsyncControl_t request, bool bWait) override;
    void ReleaseAsync(FSAsyncControl_t request) override;
    bool GetReadAlignment(FileHandle_t hFile, int* pOffsetAlign, int* pSizeAlign,
                          int* pBufferAlign) override;
    void* AllocReadBuffer(FileHandle_t hFile, int nSize, int nOffset) override;
    int ReadIntoBuffer(void* pBuffer, int nBufferSize, int nBytes, FileHandle_t hFile) override;
    void FreeReadBuffer(void* pBuffer) override;

    // Name resolution shared by the parts above.
    enum class Want {
        File,
        Folder,
        Any,
    };
    // The folders of the ID in search order (every folder for null; "DEFAULT_WRITE_PATH" falls
    // back to "LOCAL").
    std::vector<std::string> FoldersOf(const char* pszPathID) const;
    // An existing entry of the wanted kind: an absolute name, or the first folder of the ID
    // that holds it.
    bool FindExisting(const char* pszName, const char* pszPathID, Want want,
                      std::string* pPath) const;
    // Where a write of the name goes: the absolute name, or the name under the first folder of
    // the ID (null: "DEFAULT_WRITE_PATH"); existing components keep their case on disk.
    bool WriteTarget(const char* pszName, const char* pszPathID, std::string* pPath) const;

  private:
    struct SearchPath
    {
        std::string m_Folder; // absolute, no trailing '/' (except the root)
        std::string m_PathID;
    };
    struct FindState
    {
        std::vector<char> m_Text;        // the names, each ended by a zero, in reading order
        std::vector<uint32_t> m_Offsets; // of each name in m_Text, in the find's order
        std::vector<bool> m_IsFolder;    // of each name, in the find's order
        size_t m_nNext = 0;              // the entry FindNext gives
        uint16_t m_nGeneration = 0;
        bool m_bInUse = false;
    };

    std::string BaseFolderForRelative() const;
    FindState* LookupFind(FileFindHandle_t hFind);

    std::vector<SearchPath> m_SearchPaths;
    std::deque<FindState> m_Finds; // a deque: names stay put while other finds begin
    CAsyncWriter m_AsyncWriter;
};

// The executable's bin folder: its own folder when that is named "bin" (ignoring case), else its
// subfolder "bin". Empty when the executable's name cannot be read.
std::string GetExecutableBinFolder();

} // namespace trovash
