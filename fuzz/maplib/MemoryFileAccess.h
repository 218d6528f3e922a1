// A file access for the fuzz targets: one named file held in memory, nothing else exists.
#pragma once

#include "testsupport/NullFileAccess.h"

#include <cstdint>
#include <string>

class MemoryFileAccess final : public NullFileAccess
{
  public:
    // Serves the bytes under the name; installs itself as g_pCmdLibFileAccess.
    MemoryFileAccess(const char* pszName, const uint8_t* pData, size_t nSize);
    ~MemoryFileAccess();

    FileHandle_t Open(const char* pszName, const char* pszOptions, const char* pszPathID) override;
    bool Close(FileHandle_t hFile) override;
    int Read(void* pOutput, int nSize, FileHandle_t hFile) override;
    bool Seek(FileHandle_t hFile, int64_t nOffset, FileSystemSeek_t origin) override;
    int64_t GetPosition(FileHandle_t) override { return static_cast<int64_t>(m_nPos); }
    int64_t Size(FileHandle_t) override { return static_cast<int64_t>(m_nSize); }
    bool Flush(FileHandle_t) override { return true; }
    int64_t SizeByName(const char* pszName, const char*) override;
    bool FileExists(const char* pszName, const char*) override { return m_Name == pszName; }

  private:
    std::string m_Name;
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bOpen = false;
    IFileAccess* m_pPrevious;
};
