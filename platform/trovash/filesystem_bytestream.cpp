// Whole-file reads and writes of CFileSystem over the core library's byte buffer.
#include "corelib/utlbytestream.h"
#include "filesystem.h"
#include "safewrite.h"

#include <climits>
#include <vector>

namespace trovash {

// Reads the byte range of the open file; false on a short read.
static bool ReadRange(CFileSystem& fs, FileHandle_t hFile, int64_t nStart, int nCount,
                      unsigned char* pDest)
{
    if (!fs.Seek(hFile, nStart, FILESYSTEM_SEEK_HEAD))
        return false;
    return nCount == 0 || fs.Read(pDest, nCount, hFile) == nCount;
}

bool CFileSystem::ReadWholeFile(const char* pszName, const char* pszPathID, CUtlByteStream& buffer,
                                int nMaxBytes, int nStartingByte, FSAllocFunc_t pfnAlloc)
{
    if (nMaxBytes < 0 || nStartingByte < 0)
        return false;
    FileHandle_t hFile = Open(pszName, "rb", pszPathID);
    if (!hFile)
        return false;
    const int64_t nSize = Size(hFile);
    int64_t nCount = nSize > nStartingByte ? nSize - nStartingByte : 0;
    if (nMaxBytes > 0 && nCount > nMaxBytes)
        nCount = nMaxBytes;
    // The buffer counts in int and keeps a terminator after the data.
    if (nSize < 0 || nCount > INT_MAX - 2) {
        Close(hFile);
        return false;
    }
    const int nBytes = static_cast<int>(nCount);
    bool bOk;
    if (pfnAlloc && buffer.TellMaxPut() <= 0) {
        // The caller's block becomes the buffer's memory; the caller owns and frees it.
        unsigned char* pBlock =
            static_cast<unsigned char*>(pfnAlloc(pszName, static_cast<unsigned int>(nBytes + 1)));
        bOk = pBlock && ReadRange(*this, hFile, nStartingByte, nBytes, pBlock);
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
              ReadRange(*this, hFile, nStartingByte, nBytes, static_cast<unsigned char*>(pDest));
        if (!bOk)
            buffer.Clear();
    } else {
        // Read first, append after: a failed read leaves the buffer as it was.
        std::vector<unsigned char> bytes(static_cast<size_t>(nBytes));
        bOk = ReadRange(*this, hFile, nStartingByte, nBytes, bytes.data());
        if (bOk && nBytes > 0) {
            buffer.WriteBytes(bytes.data(), nBytes);
            bOk = buffer.IsValid();
        }
    }
    Close(hFile);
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
