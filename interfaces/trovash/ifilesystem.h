// The file-system module (trovash.so, "KFileSystem017"): search paths grouped by path ID, file
// access, finds, folder creation, asynchronous writes and module loading. One object answers
// both faces; IFileAccess is its second base. Search paths, finds and module loading belong to
// the main thread; an open file belongs to one thread at a time; the asynchronous calls may be
// made from any thread and the writes themselves run on the module's worker thread.
#pragma once

#include "appframework/iappsystem.h"

#include <cstdint>

class CUtlByteStream;
// A loaded module, as the core library's module loader has it (the dlopen handle): released with
// ReleaseModule, asked for its factory with GetModuleFactory.
using ModuleHandle_t = struct LoadedModule_t*;

constexpr const char* KFILESYSTEM_INTERFACE_VERSION = "KFileSystem017";

// An open file; null = none.
using FileHandle_t = void*;
constexpr FileHandle_t FILESYSTEM_INVALID_HANDLE = nullptr;

// A find in progress: a 32-bit table index with a generation; -1 = none.
using FileFindHandle_t = int;
constexpr FileFindHandle_t FILESYSTEM_INVALID_FIND_HANDLE = -1;

// An asynchronous request: a 32-bit table index with a generation; 0 = none.
using FSAsyncControl_t = int;

enum SearchPathAdd_t : int {
    PATH_ADD_TO_TAIL = 0,
    PATH_ADD_TO_HEAD = 1,
};

enum FileSystemSeek_t : int {
    FILESYSTEM_SEEK_HEAD = 0,
    FILESYSTEM_SEEK_CURRENT = 1,
    FILESYSTEM_SEEK_TAIL = 2,
};

// Status of an asynchronous request. 1, 2 and 4 mean still running; -1 is the only failure.
enum FSAsyncStatus_t : int {
    FSASYNC_ERR_FAILURE = -1,
    FSASYNC_OK = 0,
    FSASYNC_STATUS_PENDING = 1,
    FSASYNC_STATUS_INPROGRESS = 2,
    FSASYNC_STATUS_UNSERVICED = 4,
};

// Allocator for ReadWholeFile: returns a block of at least nBytes for the named file.
using FSAllocFunc_t = void* (*)(const char* pszFileName, unsigned int nBytes);

// File access. Names may use '/' or '\'. An absolute name is used as it stands; a relative one is
// looked up on the search paths of the path ID, or of every path ID when the ID is null, in list
// order. Each candidate is tried exactly first, then component by component ignoring ASCII case.
// An ID with no folder fails quietly.
class IFileAccess
{
  public:
    // Options "rb", "r", "rt" (CR LF read as LF), "wb", "w", "wt", "ab", "a", "r+b", "w+b"...
    // Writing ("w") goes to a temporary file in the target's folder that replaces the target at
    // Close, and only when every write succeeded; "a" and "r+" work on the file itself. A name
    // opened for writing goes to the first folder of its ID (null: "DEFAULT_WRITE_PATH").
    virtual FileHandle_t Open(const char* pszName, const char* pszOptions,
                              const char* pszPathID = nullptr) = 0;
    // Closes the file; false when a write failed or the file could not be put in place (the old
    // file is then left as it was).
    virtual bool Close(FileHandle_t hFile) = 0;
    // Bytes read or written; fewer on the end of the file or an error. Text mode may return fewer
    // bytes than the file holds.
    virtual int Read(void* pOutput, int nSize, FileHandle_t hFile) = 0;
    virtual int Write(const void* pInput, int nSize, FileHandle_t hFile) = 0;
    virtual bool Seek(FileHandle_t hFile, int64_t nOffset, FileSystemSeek_t origin) = 0;
    // Byte offset in the file, -1 for no file.
    virtual int64_t GetPosition(FileHandle_t hFile) = 0;
    // Size in bytes on disk (text mode included), -1 for no file.
    virtual int64_t Size(FileHandle_t hFile) = 0;
    virtual bool Flush(FileHandle_t hFile) = 0;

    // By name; folders do not count as files. Size -1 and time -1 when there is no such file.
    virtual int64_t SizeByName(const char* pszName, const char* pszPathID = nullptr) = 0;
    virtual bool FileExists(const char* pszName, const char* pszPathID = nullptr) = 0;
    // False for a missing file or one without any write permission bit (the read-only mark).
    virtual bool IsFileWritable(const char* pszName, const char* pszPathID = nullptr) = 0;
    // Last modification, seconds since 1970 UTC.
    virtual int64_t GetFileTime(const char* pszName, const char* pszPathID = nullptr) = 0;

    // Appends the file (from nStartingByte, at most nMaxBytes when not 0) to the buffer. With an
    // allocator the bytes go to a block from it that the buffer uses as caller memory (the caller
    // owns the block). False when the file cannot be opened or read; the buffer is then unchanged.
    virtual bool ReadWholeFile(const char* pszName, const char* pszPathID, CUtlByteStream& buffer,
                               int nMaxBytes = 0, int nStartingByte = 0,
                               FSAllocFunc_t pfnAlloc = nullptr) = 0;
    // Replaces the file by the buffer's data (through a temporary file); false on any failure.
    virtual bool WriteWholeFile(const char* pszName, const char* pszPathID,
                                CUtlByteStream& buffer) = 0;

  protected:
    ~IFileAccess() = default;
};

class IKFileSystem : public IAppSystem, public IFileAccess
{
  public:
    // Search paths. A relative folder is resolved when it is added against the first
    // "EXECUTABLE_PATH" folder, or the executable's bin folder while there is none. Adding a
    // folder that the ID already has moves it to the requested end. "DEFAULT_WRITE_PATH" stands
    // for the "LOCAL" folders while it has none of its own. Path IDs compare ignoring ASCII case.
    virtual void AddSearchPath(const char* pszFolder, const char* pszPathID,
                               SearchPathAdd_t addType = PATH_ADD_TO_TAIL) = 0;
    // Removes every folder of the ID; false when it had none (a null ID removes nothing).
    virtual bool RemoveSearchPaths(const char* pszPathID) = 0;
    // The ID's folders (every folder for null) in search order, each ending in '/', separated by
    // ';'. Returns the length of the whole list; the buffer gets it only when it fits, else "".
    virtual int GetSearchPath(const char* pszPathID, char* pszBuffer, int nBufferSize) = 0;

    // Full path of an existing file, or else of the file a write through the ID would create.
    // Null (and "") when neither is known or the path does not fit; a path is never cut. The
    // filter must be 0; *pPathType, when given, receives 0 (a plain file).
    virtual const char* ResolveFullPath(const char* pszName, const char* pszPathID, char* pszBuffer,
                                        int nBufferSize, int nFilter = 0,
                                        int* pPathType = nullptr) = 0;
    // Full path of an existing file on any search path (or an existing absolute name); null and
    // "" when there is none or it does not fit.
    virtual const char* FindLocalPath(const char* pszName, char* pszBuffer, int nBufferSize) = 0;

    // Every folder of the path exists afterwards (true), relative to the first folder of the ID
    // (null: "DEFAULT_WRITE_PATH").
    virtual bool CreateFolderPath(const char* pszPath, const char* pszPathID = nullptr) = 0;
    virtual bool IsFolder(const char* pszPath, const char* pszPathID = nullptr) = 0;
    // The process's current folder without a trailing '/'; false (and "") when it does not fit.
    virtual bool GetCurrentFolder(char* pszBuffer, int nBufferSize) = 0;

    // Local date and time as "YYYY-MM-DD HH:MM"; "" for a negative time.
    virtual void FormatFileTime(char* pszBuffer, int nBufferSize, int64_t nTime) = 0;
    // "File Folder" for a folder, "<EXT> File" for a name with an extension, else "File".
    virtual void GetFileTypeText(const char* pszPath, char* pszBuffer, int nBufferSize) = 0;

    // Loads a module from the "EXECUTABLE_PATH" folders only (the path ID is not used; a name with
    // a folder of its own is refused unless it is one of those folders). ".dll" becomes ".so".
    virtual ModuleHandle_t LoadModuleFile(const char* pszName, const char* pszPathID = nullptr,
                                          bool bValidatedOnly = true) = 0;

    // Finds: the pattern's last component is a wildcard ('*', '?', case ignored) in the folder
    // before it, absolute or searched on every search path. BeginFind gives the first name and
    // the handle (-1 and null when nothing matches); EndFind takes any handle.
    virtual const char* BeginFind(const char* pszPattern, FileFindHandle_t* pFind) = 0;
    virtual const char* FindNext(FileFindHandle_t hFind) = 0;
    virtual bool FindIsFolder(FileFindHandle_t hFind) = 0;
    virtual void EndFind(FileFindHandle_t hFind) = 0;

    // Writes the bytes to the file on the worker thread, replacing it (relative names go to
    // "DEFAULT_WRITE_PATH"). The data is not copied: it must stay valid until the request has
    // finished; with bFreeMemory the module frees it then (g_pMemAlloc). Returns FSASYNC_OK and
    // the request, or -1 and 0.
    virtual int AsyncWriteFile(const char* pszName, const void* pData, int nSize, bool bFreeMemory,
                               bool bAppend, FSAsyncControl_t* pRequest) = 0;
    // FSAsyncStatus_t of the request; -1 for a failed or unknown one.
    virtual int GetAsyncStatus(FSAsyncControl_t request) = 0;
    // With bWait, returns once the request has finished; the status either way.
    virtual int FinishAsync(FSAsyncControl_t request, bool bWait) = 0;
    // Forgets the request, first waiting for it when it still runs.
    virtual void ReleaseAsync(FSAsyncControl_t request) = 0;

    // Reading whole files into buffers. No alignment is needed: false, each alignment 1.
    virtual bool GetReadAlignment(FileHandle_t hFile, int* pOffsetAlign, int* pSizeAlign,
                                  int* pBufferAlign) = 0;
    virtual void* AllocReadBuffer(FileHandle_t hFile, int nSize, int nOffset = 0) = 0;
    // Reads min(nBytes, nBufferSize) bytes; returns the count read.
    virtual int ReadIntoBuffer(void* pBuffer, int nBufferSize, int nBytes, FileHandle_t hFile) = 0;
    virtual void FreeReadBuffer(void* pBuffer) = 0;

  protected:
    ~IKFileSystem() override = default;
};
