// File helpers of the local service: checked cloud names, case-insensitive lookup, and writes
// that go through a temporary file and a rename so that no reader, and no crash, ever sees a
// half-written file. Not thread-safe; the client serialises its calls.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plovik {

constexpr size_t k_nMaxCloudNameBytes = 259;
constexpr size_t k_nMaxCloudNameComponentBytes = 255; // the folder-entry limit of Linux

// A relative name of 1-259 bytes: no leading separator, no drive (':'), no empty, "." or ".."
// component, no component above 255 bytes; '\' and '/' both separate folders.
bool IsValidCloudName(const char* pszName);

// The name with '/' between its components (for the OS).
std::string CloudNameToPath(const char* pszName);

// Creates the folder and its parents (mode 0700). True when it exists afterwards.
bool MakeFolders(const std::string& strPath);

// The path of an existing file under strBase whose relative path equals strRelative exactly or,
// component by component, ignoring ASCII case; missing components keep the given spelling.
std::string ResolveNoCase(const std::string& strBase, const std::string& strRelative);

// An open file descriptor, closed with the object; -1 when there is none.
class CFileDescriptor
{
  public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor();

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor, which the caller closes from now on.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd = -1;
};

// The folder that holds strPath, which must lie below strBase, opened through every component
// after strBase with openat and O_NOFOLLOW: no symbolic link below strBase is followed, not even
// one put there after a check. strLast gets the last component. With bMakeFolders missing
// folders are made (mode 0700). Not open (errno set) when a component is a link, not a folder,
// or missing.
CFileDescriptor OpenParentBelow(const std::string& strBase, const std::string& strPath,
                                bool bMakeFolders, std::string& strLast);
// strPath itself, a regular file, opened the same way (nFlags O_RDONLY or O_RDWR, O_NOFOLLOW
// added); anything else is refused without waiting on it (Plat_OpenRegularFileAt).
CFileDescriptor OpenBelow(const std::string& strBase, const std::string& strPath, int nFlags);

// What IsPlainPathBelow wants the last component to be when it exists.
enum class EntryKind {
    File,
    Folder,
};

// Whether strPath lies below strBase with no symbolic link on the way: every existing component
// after strBase is a real folder, and the last one, when it exists, a regular file or a real
// folder as asked. Components that do not exist yet are fine (they are made as folders and a
// file). State paths are checked with it so that a link in the state folder never sends a
// write, or a snapshot, outside the state root.
bool IsPlainPathBelow(const std::string& strBase, const std::string& strPath, EntryKind eLast);

// Reads a whole regular file, never through a symbolic link as the last component and never
// waiting on a named pipe or a device. False when it cannot be read, is not a regular file or
// is larger than nMaxBytes.
bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& data, size_t nMaxBytes);
// The same for a file below strBase, opened through OpenBelow.
bool ReadWholeFileBelow(const std::string& strBase, const std::string& strPath,
                        std::vector<uint8_t>& data, size_t nMaxBytes);

// True only when nothing at all has the name (not even a link or a named pipe).
bool IsMissing(const std::string& strPath);
// Size of a regular file (not through a symbolic link), -1 when there is none.
int64_t FileSize(const std::string& strPath);

// Bytes of all regular files below a folder.
int64_t FolderBytes(const std::string& strPath);

// Removes files on a thread of its own, so that a caller does not wait while the system frees a
// large file (a replaced map's snapshot). The files handed over are named by nothing the store
// keeps; one left behind by a crash is found by the store's recovery. Finish waits until every
// file handed over is gone (the thread then ends); a later Remove starts a new one.
class CBackgroundRemover
{
  public:
    CBackgroundRemover() = default;
    ~CBackgroundRemover() { Finish(); }
    CBackgroundRemover(const CBackgroundRemover&) = delete;
    CBackgroundRemover& operator=(const CBackgroundRemover&) = delete;

    void Remove(std::string strPath);
    void Finish();

  private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::string> m_Paths;
    std::thread m_Thread;
    bool m_bFinishing = false;
};

// Writes files of the state through temporary files in one folder of the root.
class CAtomicWriter
{
  public:
    explicit CAtomicWriter(std::string strTempFolder);

    // Removes temporary files that processes no longer alive left behind.
    void RemoveStaleTemporaries() const;

    // Replaces strPath with the bytes: temporary file, data synced, rename, folder synced.
    bool WriteFile(const std::string& strPath, const void* pvData, size_t nSize);
    // The same for a file below strBase: its folders are made and the rename goes into the
    // folder opened through OpenParentBelow, so no link below strBase is followed.
    bool WriteFileBelow(const std::string& strBase, const std::string& strPath, const void* pvData,
                        size_t nSize);
    // A file written in parts: a new temporary file open for writing, its path in strTemp (not
    // open on failure); its bytes, in order; then its data synced, the file closed and renamed
    // over strPath below strBase as WriteFileBelow does. A commit that fails removes it; so must
    // the caller when it gives up before.
    CFileDescriptor CreateTemporary(std::string& strTemp);
    static bool WriteToTemporary(const CFileDescriptor& file, const void* pvData, size_t nSize);
    bool CommitTemporaryBelow(CFileDescriptor file, const std::string& strTemp,
                              const std::string& strBase, const std::string& strPath);
    // Makes strPath a snapshot of strSource, a regular file: a hard link of the source when it is a
    // plain file of the store, one name only (cloud files are only ever replaced by rename, never
    // changed in place), else a copy, so that a file linked in from outside the store can never
    // change the snapshot; either goes in by rename. A symbolic link is refused. The caller syncs
    // the snapshot's folder (SyncFolder) before it relies on the name. The source lies below
    // strBase and is opened through OpenBelow; the link is kept only when it names the very file
    // opened.
    bool SnapshotFile(const std::string& strBase, const std::string& strSource,
                      const std::string& strPath);
    // Makes the names in a folder durable.
    static bool SyncFolder(const std::string& strFolder);

    // Test switch: every write fails as a full or broken disk would.
    void SetFailWrites(bool bFail) { m_bFailWrites = bFail; }

  private:
    std::string NewTemporaryPath();
    static bool SyncFolderOf(const std::string& strPath);
    // Writes the bytes into a new synced temporary file; its path, or "" on failure.
    std::string WriteTemporary(const void* pvData, size_t nSize);

    std::string m_strTempFolder;
    uint64_t m_nCounter = 0;
    bool m_bFailWrites = false;
};

} // namespace plovik
