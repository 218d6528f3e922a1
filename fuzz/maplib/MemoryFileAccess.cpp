/*
 * Serves one block of bytes, borrowed rather than copied, as a file through g_pCmdLibFileAccess.
 * The object is its own file handle, so one position and one open flag serve all calls and the
 * handle arguments go unused.
 */
#include "MemoryFileAccess.h"

#include "maplib/cmdlib.h"

#include <algorithm>
#include <cstring>

MemoryFileAccess::MemoryFileAccess(const char* pszName, const uint8_t* pData, size_t nSize)
    : m_Name(pszName), m_pData(pData), m_nSize(nSize), m_pPrevious(g_pCmdLibFileAccess)
{
    g_pCmdLibFileAccess = this;
}

MemoryFileAccess::~MemoryFileAccess()
{
    // Restores the access found at construction, so nested objects must be destroyed in reverse
    // order.
    g_pCmdLibFileAccess = m_pPrevious;
}

FileHandle_t MemoryFileAccess::Open(const char* pszName, const char*, const char*)
{
    // The position is shared, so a second Open fails until Close.
    if (m_Name != pszName || m_bOpen)
        return FILESYSTEM_INVALID_HANDLE;
    m_bOpen = true;
    m_nPos = 0;
    return this;
}

bool MemoryFileAccess::Close(FileHandle_t)
{
    m_bOpen = false;
    return true;
}

int MemoryFileAccess::Read(void* pOutput, int nSize, FileHandle_t)
{
    // m_nPos never passes m_nSize, so the subtraction cannot wrap: with 10 bytes at position 8, a
    // read of 5 returns 2.
    const size_t n = std::min(static_cast<size_t>(nSize < 0 ? 0 : nSize), m_nSize - m_nPos);
    if (n)
        memcpy(pOutput, m_pData + m_nPos, n);
    m_nPos += n;
    return static_cast<int>(n);
}

bool MemoryFileAccess::Seek(FileHandle_t, int64_t nOffset, FileSystemSeek_t origin)
{
    const int64_t nBase = origin == FILESYSTEM_SEEK_HEAD      ? 0
                          : origin == FILESYSTEM_SEEK_CURRENT ? static_cast<int64_t>(m_nPos)
                                                              : static_cast<int64_t>(m_nSize);
    const int64_t nPos = nBase + nOffset;
    // The end itself is a valid position; reads there return 0.
    if (nPos < 0 || nPos > static_cast<int64_t>(m_nSize))
        return false;
    m_nPos = static_cast<size_t>(nPos);
    return true;
}

int64_t MemoryFileAccess::SizeByName(const char* pszName, const char*)
{
    return m_Name == pszName ? static_cast<int64_t>(m_nSize) : -1;
}
