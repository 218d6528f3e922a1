// Open files, by-name queries, asynchronous writes and read buffers of CFileSystem.
#include "filesystem.h"
#include "kelm0/memalloc.h"
#include "kelm0/platform.h"
#include "safewrite.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace trovash {

namespace {

constexpr uint32_t kOpenFileMagic = 0x4B46494Cu; // catches handles that are not ours

// One open file. A file opened to replace its target writes to a temporary file until Close.
struct COpenFile
{
    // Stays the first member so that ToFile reads it at the very address the handle holds.
    uint32_t m_nMagic = kOpenFileMagic;
    // Closed by Close with fclose only while m_pReplacing is null; otherwise the stream belongs to
    // that object and Commit or Discard deals with it.
    FILE* m_pFile = nullptr; // the file itself, or the replacing file's stream
    bool m_bText = false;    // reads fold CR LF to LF
    bool m_bWritable = false;
    // Set by a short Write or a failed Flush and never cleared, so one failure decides the result
    // of Close however many later writes succeed.
    bool m_bWriteFailed = false; // a write came up short: Close must not put the file in place
    // Set only for 'w' opens; its presence is what makes Close choose between Commit and Discard.
    std::unique_ptr<CReplacingFile> m_pReplacing;
    // A read stream's buffer: given to the stream, it spares the stat that choosing one costs.
    std::unique_ptr<char[]> m_pReadBuffer;
};

constexpr size_t kReadBufferBytes = 8192;

// Each handle method goes through here before touching the stream, so a null handle or a wrong
// magic gives that method's failure value. The check reads memory through the handle, which must
// therefore point to readable memory.
COpenFile* ToFile(FileHandle_t hFile)
{
    COpenFile* pFile = static_cast<COpenFile*>(hFile);
    return (pFile && pFile->m_nMagic == kOpenFileMagic) ? pFile : nullptr;
}

// The parsed open options: 'r', 'w' or 'a', then any of 'b', 't', '+'.
struct OpenMode
{
    char m_cKind = 0;
    bool m_bPlus = false;
    bool m_bText = false;
};

// Flags may come in any order and repeat: "r+t" and "rt+" both give kind 'r' with m_bPlus and
// m_bText set, while "rx" is refused. After false, *pMode may be partly filled.
bool ParseOptions(const char* pszOptions, OpenMode* pMode)
{
    // The test for an empty string is needed because strchr also finds the terminator of "rwa", so
    // "" would otherwise pass as a kind.
    if (!pszOptions || !strchr("rwa", pszOptions[0]) || pszOptions[0] == '\0')
        return false;
    pMode->m_cKind = pszOptions[0];
    for (const char* p = pszOptions + 1; *p; ++p) {
        if (*p == '+')
            pMode->m_bPlus = true;
        else if (*p == 't')
            pMode->m_bText = true;
        else if (*p != 'b')
            return false;
    }
    return true;
}

} // namespace

// Only a regular file opens: a named pipe or a device would wait in open or in every read.
static FileHandle_t OpenForRead(const std::string& path, const OpenMode& mode)
{
    FILE* pFile = Plat_OpenRegularFileStream(path.c_str(), mode.m_bPlus);
    if (!pFile)
        return nullptr;
    COpenFile* pOpen = new COpenFile;
    pOpen->m_pReadBuffer.reset(new char[kReadBufferBytes]);
    // setvbuf has to come before any other operation on the stream. The stream does not own this
    // memory, so it must stay allocated until fclose.
    setvbuf(pFile, pOpen->m_pReadBuffer.get(), _IOFBF, kReadBufferBytes);
    pOpen->m_pFile = pFile;
    pOpen->m_bText = mode.m_bText;
    // An 'r' open with '+' writes into the existing file itself; there is no temporary file and
    // nothing to discard after a failed write.
    pOpen->m_bWritable = mode.m_bPlus;
    return pOpen;
}

FileHandle_t CFileSystem::Open(const char* pszName, const char* pszOptions, const char* pszPathID)
{
    OpenMode mode;
    if (!pszName || !ParseOptions(pszOptions, &mode))
        return nullptr;
    std::string path;
    if (mode.m_cKind == 'r')
        return FindExisting(pszName, pszPathID, Want::File, &path) ? OpenForRead(path, mode)
                                                                   : nullptr;
    // A missing target is fine, since the write creates it; only a folder in its place is refused.
    if (!WriteTarget(pszName, pszPathID, &path) || GetEntryKind(path) == EntryKind::Folder)
        return nullptr;
    // Held by unique_ptr so the early returns below free it; release hands it to the caller, and
    // Close deletes it.
    std::unique_ptr<COpenFile> pOpen(new COpenFile);
    pOpen->m_bText = mode.m_bText;
    pOpen->m_bWritable = true;
    if (mode.m_cKind == 'a') {
        // Appending goes straight to the target, so bytes written before a failure remain there.
        // The 'e' keeps the descriptor from being inherited by programs the process starts.
        pOpen->m_pFile = fopen(path.c_str(), mode.m_bPlus ? "a+be" : "abe");
        if (!pOpen->m_pFile)
            return nullptr;
        return pOpen.release();
    }
    pOpen->m_pReplacing = std::make_unique<CReplacingFile>();
    if (!pOpen->m_pReplacing->Begin(path, mode.m_bPlus))
        return nullptr;
    pOpen->m_pFile = pOpen->m_pReplacing->GetFile();
    return pOpen.release();
}

bool CFileSystem::Close(FileHandle_t hFile)
{
    COpenFile* pFile = ToFile(hFile);
    if (!pFile)
        return false;
    bool bOk;
    if (pFile->m_pReplacing) {
        if (pFile->m_bWriteFailed)
            pFile->m_pReplacing->Discard();
        // The flag is tested first so that Commit is not reached after Discard.
        bOk = !pFile->m_bWriteFailed && pFile->m_pReplacing->Commit();
    } else {
        // The stream's error mark is read before fclose, after which the stream may not be used. A
        // read error earlier on therefore also makes Close return false.
        bOk = !ferror(pFile->m_pFile) && !pFile->m_bWriteFailed;
        // fclose comes first in the expression so that it runs even when bOk is already false. It
        // also has to precede the delete below, which frees the read buffer the stream still uses.
        bOk = (fclose(pFile->m_pFile) == 0) && bOk;
    }
    pFile->m_nMagic = 0;
    delete pFile;
    return bOk;
}

// Text-mode read: CR LF becomes LF, also across the end of one call's bytes.
static int ReadText(char* pOutput, int nSize, FILE* pFile)
{
    int nOut = 0;
    // The stream is locked once for the whole loop, which the unlocked getc calls require if
    // another thread might use it.
    flockfile(pFile);
    while (nOut < nSize) {
        int c = getc_unlocked(pFile);
        if (c == EOF)
            break;
        if (c == '\r') {
            const int next = getc_unlocked(pFile);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, pFile);
        }
        pOutput[nOut++] = static_cast<char>(c);
    }
    funlockfile(pFile);
    return nOut;
}

// A return of 0 can mean end of file, a read error, a bad handle or a size that is not positive.
int CFileSystem::Read(void* pOutput, int nSize, FileHandle_t hFile)
{
    COpenFile* pFile = ToFile(hFile);
    if (!pFile || !pOutput || nSize <= 0)
        return 0;
    if (pFile->m_bText)
        return ReadText(static_cast<char*>(pOutput), nSize, pFile->m_pFile);
    return static_cast<int>(fread(pOutput, 1, static_cast<size_t>(nSize), pFile->m_pFile));
}

int CFileSystem::Write(const void* pInput, int nSize, FileHandle_t hFile)
{
    COpenFile* pFile = ToFile(hFile);
    if (!pFile || !pInput || nSize <= 0)
        return 0;
    const size_t nWritten = fwrite(pInput, 1, static_cast<size_t>(nSize), pFile->m_pFile);
    if (nWritten != static_cast<size_t>(nSize))
        pFile->m_bWriteFailed = true;
    return static_cast<int>(nWritten);
}

bool CFileSystem::Seek(FileHandle_t hFile, int64_t nOffset, FileSystemSeek_t origin)
{
    COpenFile* pFile = ToFile(hFile);
    if (!pFile)
        return false;
    // Any origin other than current or tail counts from the start of the file.
    const int whence = origin == FILESYSTEM_SEEK_CURRENT ? SEEK_CUR
                       : origin == FILESYSTEM_SEEK_TAIL  ? SEEK_END
                                                         : SEEK_SET;
    return fseeko(pFile->m_pFile, static_cast<off_t>(nOffset), whence) == 0;
}

int64_t CFileSystem::GetPosition(FileHandle_t hFile)
{
    COpenFile* pFile = ToFile(hFile);
    // Positions count bytes in the file, not folded ones: after a text read of "a\r\n" gave two
    // bytes, the position is 3.
    return pFile ? static_cast<int64_t>(ftello(pFile->m_pFile)) : -1;
}

int64_t CFileSystem::Size(FileHandle_t hFile)
{
    COpenFile* pFile = ToFile(hFile);
    if (!pFile)
        return -1;
    // Pending writes count; a read stream is left alone (its read-ahead stays as it is).
    if (pFile->m_bWritable)
        fflush(pFile->m_pFile);
    struct stat st;
    // Asks the open descriptor rather than the name, so a file being replaced reports the size of
    // its temporary file so far.
    return fstat(fileno(pFile->m_pFile), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool CFileSystem::Flush(FileHandle_t hFile)
{
    COpenFile* pFile = ToFile(hFile);
    if (!pFile)
        return false;
    if (fflush(pFile->m_pFile) == 0)
        return true;
    // Remembered so that Close reports the loss, and drops a replacing file, even if the caller
    // ignores this result.
    pFile->m_bWriteFailed = true;
    return false;
}

static bool StatFile(CFileSystem& fs, const char* pszName, const char* pszPathID,
                     struct stat* pStat)
{
    std::string path;
    // The order matters: path is filled only when FindExisting succeeds.
    return fs.FindExisting(pszName, pszPathID, CFileSystem::Want::File, &path) &&
           stat(path.c_str(), pStat) == 0;
}

int64_t CFileSystem::SizeByName(const char* pszName, const char* pszPathID)
{
    struct stat st;
    return StatFile(*this, pszName, pszPathID, &st) ? static_cast<int64_t>(st.st_size) : -1;
}

bool CFileSystem::FileExists(const char* pszName, const char* pszPathID)
{
    std::string path;
    return FindExisting(pszName, pszPathID, Want::File, &path);
}

bool CFileSystem::IsFileWritable(const char* pszName, const char* pszPathID)
{
    std::string path;
    struct stat st;
    if (!FindExisting(pszName, pszPathID, Want::File, &path) || stat(path.c_str(), &st) != 0)
        return false;
    // No write bit is the read-only mark, even for a user whom the system would let write.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
}

int64_t CFileSystem::GetFileTime(const char* pszName, const char* pszPathID)
{
    struct stat st;
    return StatFile(*this, pszName, pszPathID, &st) ? static_cast<int64_t>(st.st_mtime) : -1;
}

int CFileSystem::AsyncWriteFile(const char* pszName, const void* pData, int nSize, bool bFreeMemory,
                                bool bAppend, FSAsyncControl_t* pRequest)
{
    // Cleared first so that each failure return leaves the caller with request 0, the value Submit
    // also uses for failure.
    if (pRequest)
        *pRequest = 0;
    std::string path;
    // Null data with size 0 is accepted as an empty write. The null path ID sends a relative name
    // to "DEFAULT_WRITE_PATH".
    if (nSize < 0 || (!pData && nSize > 0) || !WriteTarget(pszName, nullptr, &path) ||
        GetEntryKind(path) == EntryKind::Folder)
        return FSASYNC_ERR_FAILURE;
    // The last argument tells the writer whether the caller receives a request to query and
    // release later.
    const int hRequest = m_AsyncWriter.Submit(std::move(path), pData, nSize, bFreeMemory, bAppend,
                                              pRequest != nullptr);
    if (hRequest == 0)
        return FSASYNC_ERR_FAILURE;
    if (pRequest)
        *pRequest = hRequest;
    return FSASYNC_OK;
}

int CFileSystem::GetAsyncStatus(FSAsyncControl_t request)
{
    return m_AsyncWriter.GetStatus(request);
}

int CFileSystem::FinishAsync(FSAsyncControl_t request, bool bWait)
{
    return m_AsyncWriter.Finish(request, bWait);
}

void CFileSystem::ReleaseAsync(FSAsyncControl_t request)
{
    m_AsyncWriter.Release(request);
}

bool CFileSystem::GetReadAlignment(FileHandle_t, int* pOffsetAlign, int* pSizeAlign,
                                   int* pBufferAlign)
{
    // An alignment of 1 puts no constraint on offset, size or buffer; each output pointer may be
    // null.
    for (int* pAlign : {pOffsetAlign, pSizeAlign, pBufferAlign}) {
        if (pAlign)
            *pAlign = 1;
    }
    return false;
}

void* CFileSystem::AllocReadBuffer(FileHandle_t, int nSize, int)
{
    // Comes from g_pMemAlloc, so it must go back through FreeReadBuffer and not through free or
    // delete.
    return nSize > 0 ? g_pMemAlloc->Alloc(static_cast<size_t>(nSize)) : nullptr;
}

int CFileSystem::ReadIntoBuffer(void* pBuffer, int nBufferSize, int nBytes, FileHandle_t hFile)
{
    // The smaller value wins, so 100 bytes asked into a 64-byte buffer reads at most 64. A
    // negative value reaches Read, which returns 0.
    const int nWanted = nBytes < nBufferSize ? nBytes : nBufferSize;
    return Read(pBuffer, nWanted, hFile);
}

void CFileSystem::FreeReadBuffer(void* pBuffer)
{
    if (pBuffer)
        g_pMemAlloc->Free(pBuffer);
}

} // namespace trovash
