// File helpers of the local service.
#include "plovikfiles.h"

#include "corelib/strtools.h"
#include "kelm0/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plovik {

namespace {

// Loops because write may take only part of the buffer: with 10 bytes to go and 4 accepted, the
// next pass starts at byte 4 with 6 left. A size of 0 succeeds without calling write.
bool WriteAll(int fd, const uint8_t* pData, size_t nSize)
{
    while (nSize > 0) {
        const ssize_t n = write(fd, pData, nSize);
        // A signal that arrives before any byte is written is no failure, so the same range is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pData += n;
        nSize -= size_t(n);
    }
    return true;
}

// Finds the entry of a folder that equals the name ignoring ASCII case.
bool FindNoCase(const std::string& strFolder, const std::string& strName, std::string& strFound)
{
    DIR* pDir = opendir(strFolder.empty() ? "." : strFolder.c_str());
    if (!pDir)
        return false;
    bool bFound = false;
    while (dirent* pEntry = readdir(pDir)) {
        if (K_CompareNoCase(pEntry->d_name, strName.c_str()) == 0) {
            // Hands back the spelling on disk. If several entries differ only in case, the first
            // one readdir yields wins.
            strFound = pEntry->d_name;
            bFound = true;
            break;
        }
    }
    closedir(pDir);
    return bFound;
}

// Reads the process id that NewTemporaryPath puts before the '-'. A name without such a prefix
// counts as stale too.
bool IsTemporaryOfDeadProcess(const char* pszName)
{
    char* pEnd = nullptr;
    const long nPid = strtol(pszName, &pEnd, 10);
    if (pEnd == pszName || *pEnd != '-' || nPid <= 0)
        return true; // not ours to keep
    if (nPid == long(getpid()))
        return false;
    // Signal 0 only probes for the process. Just ESRCH proves it is gone; a process that exists
    // but may not be signalled gives EPERM, and its file stays.
    return kill(pid_t(nPid), 0) != 0 && errno == ESRCH;
}

} // namespace

bool IsValidCloudName(const char* pszName)
{
    if (!pszName)
        return false;
    // The scan stops one byte past the limit, enough to tell a name that is too long from one that
    // just fits.
    const size_t nLength = strnlen(pszName, k_nMaxCloudNameBytes + 1);
    if (nLength == 0 || nLength > k_nMaxCloudNameBytes)
        return false;
    if (K_IsPathSeparator(pszName[0]) || strchr(pszName, ':'))
        return false;
    size_t nStart = 0;
    // Running to i == nLength treats the end as one more separator, so the last component is
    // checked as well. In "save/../x" the part from 5 to 7 is ".." and is refused, while a name
    // such as "..a" passes.
    for (size_t i = 0; i <= nLength; ++i) {
        if (i < nLength && !K_IsPathSeparator(pszName[i]))
            continue;
        const size_t nPart = i - nStart;
        if (nPart == 0 || nPart > k_nMaxCloudNameComponentBytes)
            return false; // empty component (also a trailing separator), or too long for the OS
        if (pszName[nStart] == '.' && (nPart == 1 || (nPart == 2 && pszName[nStart + 1] == '.')))
            return false;
        nStart = i + 1;
    }
    return true;
}

// pszName must not be null; run IsValidCloudName first, which rejects null.
std::string CloudNameToPath(const char* pszName)
{
    std::string strPath(pszName);
    K_SetSlashes(&strPath[0], '/');
    return strPath;
}

// Creates missing parents first by recursing on the text before the last slash. For "a/b/c" with
// only "a" present, the calls go down to "a", then make "a/b" and "a/b/c".
bool MakeFolders(const std::string& strPath)
{
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t nSlash = strPath.find_last_of('/');
    if (nSlash != std::string::npos && nSlash > 0 && !MakeFolders(strPath.substr(0, nSlash)))
        return false;
    // EEXIST is accepted because another process may create the folder between the stat above and
    // this call.
    return mkdir(strPath.c_str(), 0700) == 0 || errno == EEXIST;
}

// Prefers the exact spelling and otherwise matches one component at a time. With "Saves" on disk
// and "saves/new.dat" asked for, the result is "Saves/new.dat" under the base. A path comes back
// whether or not the file exists.
std::string ResolveNoCase(const std::string& strBase, const std::string& strRelative)
{
    const std::string strExact = strBase + "/" + strRelative;
    struct stat st;
    if (stat(strExact.c_str(), &st) == 0)
        return strExact;
    std::string strPath = strBase;
    bool bMissing = false;
    size_t nStart = 0;
    while (nStart <= strRelative.size()) {
        size_t nEnd = strRelative.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = strRelative.size();
        const std::string strPart = strRelative.substr(nStart, nEnd - nStart);
        std::string strFound;
        if (!bMissing && FindNoCase(strPath, strPart, strFound))
            strPath += "/" + strFound;
        else {
            // Once one component is missing, nothing below it can exist, so the rest is appended
            // as given without searching further.
            bMissing = true;
            strPath += "/" + strPart;
        }
        nStart = nEnd + 1;
    }
    return strPath;
}

// Takes over the other descriptor and leaves -1 behind, so each descriptor has one owner and is
// closed once.
CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other) {
        const int nError = errno; // a failed open's reason outlives the swap
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
        errno = nError;
    }
    return *this;
}

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0) {
        // close may change errno, and callers such as IsPlainPathBelow read errno after
        // descriptors have gone out of scope.
        const int nError = errno;
        close(m_fd);
        errno = nError;
    }
}

// Walks from strBase one folder at a time and returns the open folder that holds the last
// component, whose name goes to strLast. Symbolic links below the base make the walk fail; the
// base itself may be reached through one. On failure the result is not open, errno holds the
// reason and strLast is unchanged.
CFileDescriptor OpenParentBelow(const std::string& strBase, const std::string& strPath,
                                bool bMakeFolders, std::string& strLast)
{
    // The path must be the base, a slash and at least one more character. Checking the slash keeps
    // "/data/ab/x" from passing as a path below "/data/a".
    if (strPath.size() <= strBase.size() + 1 || strPath.compare(0, strBase.size(), strBase) != 0 ||
        strPath[strBase.size()] != '/' || strPath.back() == '/') {
        errno = EINVAL;
        return CFileDescriptor();
    }
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    CFileDescriptor folder(open(strBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    size_t nStart = strBase.size() + 1;
    while (folder.IsOpen()) {
        const size_t nSlash = strPath.find('/', nStart);
        if (nSlash == std::string::npos) {
            strLast = strPath.substr(nStart);
            return folder;
        }
        const std::string strPart = strPath.substr(nStart, nSlash - nStart);
        nStart = nSlash + 1;
        // Doubled slashes give empty parts, which are skipped.
        if (strPart.empty())
            continue;
        int fd = openat(folder.Get(), strPart.c_str(), kFolderFlags);
        // EEXIST means someone else made the entry first. The second openat still refuses it if it
        // is a link or not a folder.
        if (fd < 0 && errno == ENOENT && bMakeFolders &&
            (mkdirat(folder.Get(), strPart.c_str(), 0700) == 0 || errno == EEXIST))
            fd = openat(folder.Get(), strPart.c_str(), kFolderFlags);
        // Closes the previous folder but keeps errno from openat, so a failed step ends the loop
        // with its reason intact.
        folder = CFileDescriptor(fd);
    }
    return folder;
}

CFileDescriptor OpenBelow(const std::string& strBase, const std::string& strPath, int nFlags)
{
    std::string strLast;
    const CFileDescriptor parent = OpenParentBelow(strBase, strPath, false, strLast);
    if (!parent.IsOpen())
        return CFileDescriptor();
    return CFileDescriptor(
        Plat_OpenRegularFileAt(parent.Get(), strLast.c_str(), nFlags | O_NOFOLLOW));
}

// Tells whether strPath is of the wanted kind or not there yet; a missing entry counts as true. A
// link as the last component is neither a file nor a folder here and gives false.
bool IsPlainPathBelow(const std::string& strBase, const std::string& strPath, EntryKind eLast)
{
    std::string strLast;
    const CFileDescriptor parent = OpenParentBelow(strBase, strPath, false, strLast);
    if (!parent.IsOpen())
        return errno == ENOENT; // the rest does not exist yet; a link or a file on the way fails
    struct stat st;
    if (fstatat(parent.Get(), strLast.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return eLast == EntryKind::File ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

namespace {
// Reads the whole regular file open as fd from its current offset.
bool ReadWholeOpenFile(int fd, std::vector<uint8_t>& data, size_t nMaxBytes)
{
    struct stat st;
    // The size is checked against the limit before the buffer is allocated. A descriptor of -1
    // from a failed open ends here as false.
    bool bOk =
        fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= nMaxBytes;
    if (bOk) {
        data.resize(size_t(st.st_size));
        size_t nDone = 0;
        while (bOk && nDone < data.size()) {
            const ssize_t n = read(fd, data.data() + nDone, data.size() - nDone);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file before the expected size, as when the file shrinks meanwhile, is a
            // failure, and data is then only partly filled. Bytes added after the fstat are not
            // read.
            bOk = n > 0;
            nDone += bOk ? size_t(n) : 0;
        }
    }
    return bOk;
}
} // namespace

// O_NOFOLLOW covers only the last component, so folders on the way may be links.
// ReadWholeFileBelow refuses those below its base.
bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& data, size_t nMaxBytes)
{
    const CFileDescriptor file(Plat_OpenRegularFile(strPath.c_str(), O_RDONLY | O_NOFOLLOW));
    return ReadWholeOpenFile(file.Get(), data, nMaxBytes);
}

bool ReadWholeFileBelow(const std::string& strBase, const std::string& strPath,
                        std::vector<uint8_t>& data, size_t nMaxBytes)
{
    const CFileDescriptor file = OpenBelow(strBase, strPath, O_RDONLY);
    return ReadWholeOpenFile(file.Get(), data, nMaxBytes);
}

// A dangling link counts as present because lstat looks at the link itself. Errors other than
// ENOENT, such as denied access, also give false.
bool IsMissing(const std::string& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) != 0 && errno == ENOENT;
}

// Gives -1 for anything but a regular file, which keeps an empty file, 0, distinct.
int64_t FileSize(const std::string& strPath)
{
    struct stat st;
    if (lstat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

// Adds up file lengths, not disk blocks, and counts a file once per name: 100 bytes under two hard
// links add 200. What cannot be read adds nothing.
int64_t FolderBytes(const std::string& strPath)
{
    DIR* pDir = opendir(strPath.c_str());
    if (!pDir)
        return 0;
    int64_t nBytes = 0;
    while (dirent* pEntry = readdir(pDir)) {
        if (strcmp(pEntry->d_name, ".") == 0 || strcmp(pEntry->d_name, "..") == 0)
            continue;
        const std::string strChild = strPath + "/" + pEntry->d_name;
        struct stat st;
        // lstat keeps links to folders from being entered, so a link to a parent cannot cause
        // endless recursion.
        if (lstat(strChild.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            nBytes += FolderBytes(strChild);
        else if (S_ISREG(st.st_mode))
            nBytes += int64_t(st.st_size);
    }
    closedir(pDir);
    return nBytes;
}

// Starts the worker on first use. The mutex guards the queue, the flag and the check for a running
// thread.
void CBackgroundRemover::Remove(std::string strPath)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Paths.push_back(std::move(strPath));
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
    m_Wake.notify_one();
}

// Returns once the worker has unlinked the paths still queued. The lock is released before join
// because Run needs it to finish.
void CBackgroundRemover::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Thread.joinable())
            return;
        m_bFinishing = true;
        m_Wake.notify_one();
    }
    m_Thread.join();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Cleared so that a later Remove can start a new worker that waits for work again.
    m_bFinishing = false;
}

void CBackgroundRemover::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return !m_Paths.empty() || m_bFinishing; });
        // The queue is tested, not the flag, so paths left when Finish is called are still removed
        // before the thread ends.
        if (m_Paths.empty())
            return;
        const std::string strPath = std::move(m_Paths.front());
        m_Paths.pop_front();
        // Unlinking happens without the lock, so Remove does not wait for the disk.
        lock.unlock();
        unlink(strPath.c_str());
        lock.lock();
    }
}

// The temporary folder must be on the same file system as the targets, since rename cannot move a
// file across file systems.
CAtomicWriter::CAtomicWriter(std::string strTempFolder) : m_strTempFolder(std::move(strTempFolder))
{
}

// Keep only temporaries in this folder: names without a process id are deleted as well. Those of
// this process and of other running ones stay.
void CAtomicWriter::RemoveStaleTemporaries() const
{
    DIR* pDir = opendir(m_strTempFolder.c_str());
    if (!pDir)
        return;
    while (dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] == '.')
            continue;
        if (IsTemporaryOfDeadProcess(pEntry->d_name))
            unlink((m_strTempFolder + "/" + pEntry->d_name).c_str());
    }
    closedir(pDir);
}

// Process id and counter keep names apart: process 812 with the counter at 7 gives "/812-7.tmp".
// IsTemporaryOfDeadProcess depends on this form.
std::string CAtomicWriter::NewTemporaryPath()
{
    char szName[64];
    snprintf(szName, sizeof(szName), "/%ld-%llu.tmp", long(getpid()),
             static_cast<unsigned long long>(++m_nCounter));
    return m_strTempFolder + szName;
}

bool CAtomicWriter::SyncFolderOf(const std::string& strPath)
{
    const size_t nSlash = strPath.find_last_of('/');
    return SyncFolder(nSlash == std::string::npos ? "." : strPath.substr(0, nSlash));
}

bool CAtomicWriter::SyncFolder(const std::string& strFolder)
{
    const int fd = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL is taken to mean that the file system cannot sync folders, and counts as success.
    const bool bOk = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return bOk;
}

std::string CAtomicWriter::WriteTemporary(const void* pvData, size_t nSize)
{
    const std::string strTemp = NewTemporaryPath();
    const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::string();
    // The data must be on disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    bool bOk = WriteAll(fd, static_cast<const uint8_t*>(pvData), nSize) && fdatasync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    bOk = close(fd) == 0 && bOk;
    if (!bOk) {
        unlink(strTemp.c_str());
        return std::string();
    }
    return strTemp;
}

// Readers of strPath see the old contents or the new, never a mix, because rename replaces the
// name in one step. If only the final folder sync fails, the result is false though the new file
// is in place.
bool CAtomicWriter::WriteFile(const std::string& strPath, const void* pvData, size_t nSize)
{
    if (m_bFailWrites)
        return false;
    const std::string strTemp = WriteTemporary(pvData, nSize);
    if (strTemp.empty())
        return false;
    if (rename(strTemp.c_str(), strPath.c_str()) != 0) {
        unlink(strTemp.c_str());
        return false;
    }
    return SyncFolderOf(strPath);
}

bool CAtomicWriter::WriteFileBelow(const std::string& strBase, const std::string& strPath,
                                   const void* pvData, size_t nSize)
{
    std::string strTemp;
    CFileDescriptor file = CreateTemporary(strTemp);
    if (!file.IsOpen())
        return false;
    if (!WriteToTemporary(file, pvData, nSize)) {
        unlink(strTemp.c_str());
        return false;
    }
    return CommitTemporaryBelow(std::move(file), strTemp, strBase, strPath);
}

// The caller owns the file named by strTemp until it passes it to CommitTemporaryBelow.
CFileDescriptor CAtomicWriter::CreateTemporary(std::string& strTemp)
{
    if (m_bFailWrites)
        return CFileDescriptor();
    strTemp = NewTemporaryPath();
    return CFileDescriptor(open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

// Can be called repeatedly to append pieces; syncing is left to the commit.
bool CAtomicWriter::WriteToTemporary(const CFileDescriptor& file, const void* pvData, size_t nSize)
{
    return file.IsOpen() && WriteAll(file.Get(), static_cast<const uint8_t*>(pvData), nSize);
}

// Creates missing target folders, and on failure removes the temporary itself, so callers need no
// cleanup after it.
bool CAtomicWriter::CommitTemporaryBelow(CFileDescriptor file, const std::string& strTemp,
                                         const std::string& strBase, const std::string& strPath)
{
    std::string strLast;
    const CFileDescriptor folder = OpenParentBelow(strBase, strPath, true, strLast);
    bool bOk = file.IsOpen() && fdatasync(file.Get()) == 0;
    bOk = close(file.Release()) == 0 && bOk;
    // Renames relative to the open folder, so the file lands in the folder that was walked to even
    // if its path changes meanwhile.
    bOk = bOk && folder.IsOpen() &&
          renameat(AT_FDCWD, strTemp.c_str(), folder.Get(), strLast.c_str()) == 0;
    if (!bOk) {
        unlink(strTemp.c_str());
        return false;
    }
    return fsync(folder.Get()) == 0 || errno == EINVAL;
}

// Places the source's contents at strPath, by hard link if possible and otherwise by copy. A
// linked snapshot shares its data with the source: replacing the source by rename leaves it
// intact, but writing into the source in place would change it.
bool CAtomicWriter::SnapshotFile(const std::string& strBase, const std::string& strSource,
                                 const std::string& strPath)
{
    if (m_bFailWrites)
        return false;
    std::string strLast;
    const CFileDescriptor folder = OpenParentBelow(strBase, strSource, false, strLast);
    const CFileDescriptor file(
        folder.IsOpen()
            ? Plat_OpenRegularFileAt(folder.Get(), strLast.c_str(), O_RDONLY | O_NOFOLLOW)
            : -1);
    struct stat st;
    if (!file.IsOpen() || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file with a single name cannot already be linked at strPath. If it were, rename would do
    // nothing and leave the temporary behind.
    if (st.st_nlink == 1) {
        // The name is linked, not the open file: the link is kept only when it names that file.
        const std::string strTemp = NewTemporaryPath();
        if (linkat(folder.Get(), strLast.c_str(), AT_FDCWD, strTemp.c_str(), 0) == 0) {
            struct stat linked;
            // The name may have been switched since the open, so device and inode must match. On a
            // mismatch the link is dropped and the open file is copied instead.
            const bool bSame = lstat(strTemp.c_str(), &linked) == 0 && S_ISREG(linked.st_mode) &&
                               linked.st_dev == st.st_dev && linked.st_ino == st.st_ino;
            if (bSame && rename(strTemp.c_str(), strPath.c_str()) == 0)
                return true;
            unlink(strTemp.c_str());
            if (bSame)
                return false;
        }
    }
    std::vector<uint8_t> data;
    // The copy holds the whole file in memory and is limited to INT32_MAX bytes; linking has no
    // such limit.
    return ReadWholeOpenFile(file.Get(), data, size_t(INT32_MAX)) &&
           WriteFile(strPath, data.data(), data.size());
}

} // namespace plovik
