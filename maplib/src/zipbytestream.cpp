// The zip package's byte-buffer side: reading entries into a CUtlByteStream and writing the
// package into one.
#include "maplib/zip.h"

#if __has_include("corelib/utlbytestream.h")
#include "corelib/utlbytestream.h"

#include <cerrno>
#include <unistd.h>

namespace {
// Puts the bytes into the buffer: text mode turns every "\r\n" into "\n".
void PutEntryBytes(CUtlByteStream& buffer, const uint8_t* pData, int nSize, bool bTextMode)
{
    // The mode is set on the caller's buffer and not reset here, so it outlasts this call.
    if (bTextMode) {
        buffer.SetTextMode(true, false);
        buffer.PutText(reinterpret_cast<const char*>(pData), nSize);
    } else
        buffer.WriteBytes(pData, nSize);
}
} // namespace

// The size passes through int, so a single write must stay below 2^31 bytes.
void CBufferStream::Write(const void* pData, unsigned int nSize)
{
    m_Buffer.WriteBytes(pData, static_cast<int>(nSize));
}

// Takes the position from the buffer's put position; the stream keeps no count of its own.
unsigned int CBufferStream::Tell()
{
    return static_cast<unsigned int>(m_Buffer.TellPut());
}

bool CBufferStream::IsValid() const
{
    return m_Buffer.IsValid();
}

bool CZip::ReadFile(const char* pszRelativeName, bool bTextMode, CUtlByteStream& buffer)
{
    ZipDirectoryEntry* pEntry = FindEntry(ZipEntryNameOf(pszRelativeName));
    if (!pEntry)
        return false;
    // Declared outside the branch so that the temporary bytes live until they have been put into
    // the buffer.
    std::unique_ptr<uint8_t[]> pTemp;
    const uint8_t* pData = pEntry->m_pData;
    // Null data with size 0 is an empty entry and succeeds. Null data with a size can only be
    // fetched in temp-file mode; otherwise the read fails with the buffer unchanged.
    if (!pData && pEntry->m_nSize > 0) {
        if (!m_bTempFileMode || !ReadTempBytes(*pEntry, pTemp))
            return false;
        pData = pTemp.get();
    }
    PutEntryBytes(buffer, pData, pEntry->m_nSize, bTextMode);
    return buffer.IsValid();
}

// Reads from the package file behind the descriptor, even if the entry also has bytes in memory. A
// negative package offset is refused.
bool CZip::ReadFileFromHandle(int nFd, const char* pszRelativeName, bool bTextMode,
                              CUtlByteStream& buffer)
{
    ZipDirectoryEntry* pEntry = FindEntry(ZipEntryNameOf(pszRelativeName));
    if (!pEntry || nFd < 0 || pEntry->m_nPackageOffset < 0)
        return false;
    std::unique_ptr<uint8_t[]> pData(new uint8_t[static_cast<size_t>(pEntry->m_nSize) + 1]);
    int64_t nDone = 0;
    // pread may return fewer bytes than asked: for a 100-byte entry, a first read of 60 leaves 40
    // to fetch at offset + 60. It leaves the descriptor's file position alone.
    while (nDone < pEntry->m_nSize) {
        ssize_t n = pread(nFd, pData.get() + nDone, static_cast<size_t>(pEntry->m_nSize - nDone),
                          pEntry->m_nPackageOffset + nDone);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended inside the entry. The buffer is filled only after the loop, so
        // a failed read adds nothing to it.
        if (n <= 0)
            return false;
        nDone += n;
    }
    PutEntryBytes(buffer, pData.get(), pEntry->m_nSize, bTextMode);
    return buffer.IsValid();
}

// The adapter lets the general package writer fill the byte buffer, and the writer's result is
// passed on as it is.
bool CZip::SaveToBuffer(CUtlByteStream& buffer)
{
    CBufferStream stream(buffer);
    return WriteZipPackage(stream);
}
#else
// The byte buffer is not built yet: the buffer side reports failure.
void CBufferStream::Write(const void*, unsigned int) {}
unsigned int CBufferStream::Tell()
{
    return 0;
}
bool CBufferStream::IsValid() const
{
    return false;
}
bool CZip::ReadFile(const char*, bool, CUtlByteStream&)
{
    return false;
}
bool CZip::ReadFileFromHandle(int, const char*, bool, CUtlByteStream&)
{
    return false;
}
bool CZip::SaveToBuffer(CUtlByteStream&)
{
    return false;
}
#endif
