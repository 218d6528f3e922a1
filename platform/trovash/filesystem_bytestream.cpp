// Whole-file reads and writes of CFileSystem over the core library's byte buffer.
#include "corelib/utlbytestream.h"
#include "filesystem.h"
#include "kelm0/platform.h"
#include "safewrite.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trovash {

// Reads the byte range of the open descriptor; false on a short read.
static bool ReadRange(int fd, int64_t nStart, int nCount, unsigned char* pDest)
{
    for (int nDone = 0; nDone < nCount;) {
        const ssize_t nRead = pread(fd, pDest + nDone, static_cast<size_t>(nCount - nDone),
                                    static_cast<off_t>(nStart + nDone));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            return false;
        nDone += static_cast<int>(nRead);
    }
    return true;
}

// The file is read through its descriptor, without a stream: a stream's open, buffer and seek
// were half of the system calls of every file a start reads.
bool CFileSystem::ReadWholeFile(const char* pszName, const char* pszPathID, CUtlByteStream& buffer,
                                int nMaxBytes, int nStartingByte, FSAllocFunc_t pfnAlloc)
{
    if (nMaxBytes < 0 || nStartingByte < 0)
        return false;
    std::string path;
    if (!pszName || !FindExisting(pszName, pszPathID, Want::File, &path))
        return false;
    const int fd = Plat_OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    const int64_t nSize = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    int64_t nCount = nSize > nStartingByte ? nSize - nStartingByte : 0;
    if (nMaxBytes > 0 && nCount > nMaxBytes)
        nCount = nMaxBytes;
    // The buffer counts in int and keeps a terminator after the data.
    if (nSize < 0 || nCount > INT_MAX - 2) {
        close(fd);
        return false;
    }
    const int nBytes = static_cast<int>(nCount);
    bool bOk;
    if (pfnAlloc && buffer.TellMaxPut() <= 0) {
        // The caller's block becomes the buffer's memory; the caller owns and frees it.
        unsigned char* pBlock =
            static_cast<unsigned char*>(pfnAlloc(pszName, static_cast<unsigned int>(nBytes + 1)));
        bOk = pBlock && ReadRange(fd, nStartingByte, nBytes, pBlock);
        if (bOk)
            buffer.SetExternalBuffer(pBlock, nBytes + 1, nBytes, buffer.GetFlags());
    } else if (buffer.TellMaxPut() <= 0 && buffer.IsValid() && !buffer.IsReadOnly() &&
               (buffer.EnsureCapacity(nBytes), buffer.Size() > nBytes)) {
        // An empty buffer with room: its end of data moves to the file's size and the bytes are
        // read straight into its memory, once, without filling it first. A failed read leaves
        // it empty, as it was.
        buffer.SeekWrite(CUtlByteStream::SEEK_HEAD, 0);
        void* pDest = nBytes > 0 ? buffer.PutUnfilled(nBytes) : nullptr;
        bOk = buffer.IsValid() && buffer.TellMaxPut() == nBytes && (nBytes == 0 || pDest) &&
              ReadRange(fd, nStartingByte, nBytes, static_cast<unsigned char*>(pDest));
        if (!bOk)
            buffer.Clear();
    } else {
        // Read first, append after: a failed read leaves the buffer as it was.
        std::vector<unsigned char> bytes(static_cast<size_t>(nBytes));
        bOk = ReadRange(fd, nStartingByte, nBytes, bytes.data());
        if (bOk && nBytes > 0) {
            buffer.WriteBytes(bytes.data(), nBytes);
            bOk = buffer.IsValid();
        }
    }
    close(fd);
    return bOk;
}

bool CFileSystem::WriteWholeFile(const char* pszName, const char* pszPathID, CUtlByteStream& buffer)
{
    std::string path;
    if (!WriteTarget(pszName, pszPathID, &path) || GetEntryKind(path) == EntryKind::Folder)
        return false;
    const int nBytes = buffer.TellMaxPut() > 0 ? buffer.TellMaxPut() : 0;
    return WriteFileReplacing(path, buffer.Base(), static_cast<size_t>(nBytes));
}

} // namespace trovash
