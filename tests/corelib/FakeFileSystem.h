// An in-memory IKFileSystem for tests of code that reads and writes through the file-system
// module: files are a map from name to bytes (names compare exactly, path IDs are ignored).
// Writing ("w") collects the bytes and puts them in place at Close only when every write
// succeeded, like the real module. Switches inject failures.
#pragma once

#include "trovash/ifilesystem.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A handle is the raw address of an OpenFile that m_Open owns: Open creates it, Close destroys it,
// and the calls between cast it back without a check. A read handle works on a copy of the bytes
// taken at Open, so a test may change m_Files while the file is open.
class FakeFileSystem : public IKFileSystem
{
  public:
    std::map<std::string, std::string> m_Files;
    bool m_bFailOpenForWrite = false;
    // The limit counts the bytes a handle has collected in total, not those of one call. With 10,
    // two writes of 6 bytes return 6 and then 4, and the short one makes Close fail.
    int m_nFailWriteAfter = -1; // writes after this many bytes come back short; -1 never
    // Affects write handles only: the collected bytes are dropped and an older file of that name
    // stays as it was.
    bool m_bFailClose = false;
    // SizeByName ignores this and gives the true size.
    int m_nSizeLie = 0;         // Size() reports this many bytes more than the file has
    char m_cReadBufferFill = 0; // AllocReadBuffer fills its block with this byte
    // An attempt to open a missing file is not counted.
    int m_nOpenCount = 0;       // opens for reading

    void AddFile(const std::string& name, const std::string& bytes) { m_Files[name] = bytes; }
    bool HasFile(const std::string& name) const { return m_Files.count(name) != 0; }
    // An unknown name is added as an empty file, so HasFile must be asked before this, not after.
    const std::string& File(const std::string& name) { return m_Files[name]; }

    // IAppSystem
    bool Connect(InterfaceFactoryFn) override { return true; }
    void Disconnect() override {}
    void* GetInterface(const char*) override { return nullptr; }
    int Init() override { return INIT_OK; }
    void Shutdown() override {}
    const AppSystemDependency* GetDependencyList() override { return nullptr; }

    // IFileAccess
    FileHandle_t Open(const char* pszName, const char* pszOptions, const char*) override
    {
        if (!pszName)
            return nullptr;
        auto pFile = std::make_unique<OpenFile>();
        pFile->m_Name = pszName;
        // A 'w' anywhere in the options selects writing, so "wb" works too; other options open for
        // reading. The options must not be null.
        pFile->m_bWrite = std::strchr(pszOptions, 'w') != nullptr;
        if (pFile->m_bWrite) {
            if (m_bFailOpenForWrite)
                return nullptr;
        } else {
            auto it = m_Files.find(pszName);
            if (it == m_Files.end())
                return nullptr;
            // A copy, so a write handle closed later under the same name does not change what this
            // one reads.
            pFile->m_Data = it->second;
            ++m_nOpenCount;
        }
        // The vector holds pointers, so the OpenFile keeps its address, and the handle stays
        // valid, when the vector grows.
        m_Open.push_back(std::move(pFile));
        return m_Open.back().get();
    }
    bool Close(FileHandle_t hFile) override
    {
        OpenFile* pFile = static_cast<OpenFile*>(hFile);
        bool bOk = true;
        if (pFile->m_bWrite) {
            bOk = !pFile->m_bFailed && !m_bFailClose;
            if (bOk)
                m_Files[pFile->m_Name] = pFile->m_Data;
        }
        // Erasing destroys the OpenFile, so this comes after its bytes are stored. The handle is
        // dangling from here on.
        for (auto it = m_Open.begin(); it != m_Open.end(); ++it) {
            if (it->get() == pFile) {
                m_Open.erase(it);
                break;
            }
        }
        return bOk;
    }
    int Read(void* pOutput, int nSize, FileHandle_t hFile) override
    {
        OpenFile* pFile = static_cast<OpenFile*>(hFile);
        // With 10 bytes in the file and the position at 8, a request for 4 returns 2 and moves to
        // 10; the next one returns 0 for the end of the file.
        const int nLeft = static_cast<int>(pFile->m_Data.size()) - pFile->m_nPos;
        const int n = nSize < nLeft ? nSize : nLeft;
        if (n <= 0)
            return 0;
        std::memcpy(pOutput, pFile->m_Data.data() + pFile->m_nPos, static_cast<size_t>(n));
        pFile->m_nPos += n;
        return n;
    }
    int Write(const void* pInput, int nSize, FileHandle_t hFile) override
    {
        OpenFile* pFile = static_cast<OpenFile*>(hFile);
        int n = nSize;
        if (m_nFailWriteAfter >= 0) {
            // With a limit of 10 and 6 bytes held, the room is 4. It is negative only if a test
            // lowers the limit after bytes were written, and then nothing more is taken.
            const int nRoom = m_nFailWriteAfter - static_cast<int>(pFile->m_Data.size());
            n = nRoom < 0 ? 0 : (nRoom < nSize ? nRoom : nSize);
        }
        pFile->m_Data.append(static_cast<const char*>(pInput), static_cast<size_t>(n));
        // The flag stays set for the life of the handle, so later full writes cannot make Close
        // succeed.
        if (n != nSize)
            pFile->m_bFailed = true;
        return n;
    }
    // Reading is strictly sequential, since a seek is refused and Read alone moves the position.
    bool Seek(FileHandle_t, int64_t, FileSystemSeek_t) override { return false; }
    int64_t GetPosition(FileHandle_t hFile) override
    {
        return static_cast<OpenFile*>(hFile)->m_nPos;
    }
    int64_t Size(FileHandle_t hFile) override
    {
        // For a write handle this is the number of bytes collected so far.
        return static_cast<int64_t>(static_cast<OpenFile*>(hFile)->m_Data.size()) + m_nSizeLie;
    }
    bool Flush(FileHandle_t) override { return true; }
    int64_t SizeByName(const char* pszName, const char*) override
    {
        auto it = m_Files.find(pszName);
        // -1 tells a missing file from an empty one, which gives 0.
        return it == m_Files.end() ? -1 : static_cast<int64_t>(it->second.size());
    }
    bool FileExists(const char* pszName, const char*) override { return HasFile(pszName); }
    // A file counts as writable only if it exists, although Open can create a new name.
    bool IsFileWritable(const char* pszName, const char*) override { return HasFile(pszName); }
    int64_t GetFileTime(const char*, const char*) override { return -1; }
    bool ReadWholeFile(const char*, const char*, CUtlByteStream&, int, int, FSAllocFunc_t) override
    {
        return false;
    }
    bool WriteWholeFile(const char*, const char*, CUtlByteStream&) override { return false; }

    // IKFileSystem
    void AddSearchPath(const char*, const char*, SearchPathAdd_t) override {}
    bool RemoveSearchPaths(const char*) override { return false; }
    int GetSearchPath(const char*, char* pszBuffer, int nBufferSize) override
    {
        if (nBufferSize > 0)
            pszBuffer[0] = '\0';
        return 0;
    }
    const char* ResolveFullPath(const char*, const char*, char*, int, int, int*) override
    {
        return nullptr;
    }
    const char* FindLocalPath(const char*, char*, int) override { return nullptr; }
    bool CreateFolderPath(const char*, const char*) override { return true; }
    bool IsFolder(const char*, const char*) override { return false; }
    bool GetCurrentFolder(char* pszBuffer, int nBufferSize) override
    {
        if (nBufferSize > 0)
            pszBuffer[0] = '\0';
        return false;
    }
    void FormatFileTime(char* pszBuffer, int nBufferSize, int64_t) override
    {
        if (nBufferSize > 0)
            pszBuffer[0] = '\0';
    }
    void GetFileTypeText(const char*, char* pszBuffer, int nBufferSize) override
    {
        if (nBufferSize > 0)
            pszBuffer[0] = '\0';
    }
    // The return type is taken from the base declaration, so it need not be named here; the empty
    // braces give its value-initialised result.
    decltype(std::declval<IKFileSystem&>().LoadModuleFile(nullptr))
    LoadModuleFile(const char*, const char*, bool) override
    {
        return {};
    }
    const char* BeginFind(const char*, FileFindHandle_t* pFind) override
    {
        *pFind = FILESYSTEM_INVALID_FIND_HANDLE;
        return nullptr;
    }
    const char* FindNext(FileFindHandle_t) override { return nullptr; }
    bool FindIsFolder(FileFindHandle_t) override { return false; }
    void EndFind(FileFindHandle_t) override {}
    // Refuses the write at once: the request is zeroed and m_Files is untouched.
    int AsyncWriteFile(const char*, const void*, int, bool, bool,
                       FSAsyncControl_t* pRequest) override
    {
        *pRequest = 0;
        return -1;
    }
    int GetAsyncStatus(FSAsyncControl_t) override { return FSASYNC_ERR_FAILURE; }
    int FinishAsync(FSAsyncControl_t, bool) override { return FSASYNC_ERR_FAILURE; }
    void ReleaseAsync(FSAsyncControl_t) override {}
    bool GetReadAlignment(FileHandle_t, int* pOffsetAlign, int* pSizeAlign,
                          int* pBufferAlign) override
    {
        *pOffsetAlign = *pSizeAlign = *pBufferAlign = 1;
        return false;
    }
    void* AllocReadBuffer(FileHandle_t, int nSize, int) override
    {
        // Filling the whole block gives known contents to bytes that no read reaches; a non-zero
        // fill exposes a caller that counts on a zero after the data.
        void* pBlock = std::malloc(static_cast<size_t>(nSize));
        std::memset(pBlock, m_cReadBufferFill, static_cast<size_t>(nSize));
        return pBlock;
    }
    int ReadIntoBuffer(void* pBuffer, int nBufferSize, int nBytes, FileHandle_t hFile) override
    {
        return Read(pBuffer, nBytes < nBufferSize ? nBytes : nBufferSize, hFile);
    }
    void FreeReadBuffer(void* pBuffer) override { std::free(pBuffer); }

  private:
    struct OpenFile
    {
        std::string m_Name;
        std::string m_Data;
        int m_nPos = 0;
        bool m_bWrite = false;
        bool m_bFailed = false;
    };
    std::vector<std::unique_ptr<OpenFile>> m_Open;
};
