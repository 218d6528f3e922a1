/*
 * Brings one cloud file to disk in stages, with m_nState telling how far it has come.
 * StartDownload either completes at once because the local file is current or asks the service;
 * OnDownloadResult then reads the bytes into m_Content and starts the write. From there the owner
 * has to keep calling PollWrite, which alone turns a finished write into the complete or failed
 * state. While m_hWrite is set, the write still reads from m_Content, so the buffer must not be
 * changed or freed before ReleaseWrite.
 */
#include "UGCFileRequest.h"

#include "corelib/interface.h"
#include "kelm0/dbg.h"

#include <cstdarg>

CUGCFileRequest::CUGCFileRequest() = default;

CUGCFileRequest::~CUGCFileRequest()
{
    // The order matters: the write has to end before the bytes it reads are freed.
    ReleaseWrite();
    m_Content.ClearAndFree();
}

void CUGCFileRequest::ReleaseWrite()
{
    if (m_hWrite && g_pFileSystem) {
        // Waits until the write has ended; only then is the request released.
        g_pFileSystem->FinishAsync(m_hWrite, true);
        g_pFileSystem->ReleaseAsync(m_hWrite);
    }
    m_hWrite = 0;
}

void CUGCFileRequest::Fail(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    K_FormatV(m_szError, sizeof(m_szError), pszFormat, args);
    va_end(args);
    // The finished text is passed as an argument, so a percent sign from a file name is not taken
    // as a format.
    Warning("%s", m_szError);
    m_nState = k_EStateFailed;
}

int CUGCFileRequest::StartDownload(UGCHandle_t hContent, const char* pszFolder, const char* pszName,
                                   uint32_t nTimeStamp, bool bForce)
{
    // An earlier request gives way: its write finishes before the buffer is used again, and its
    // download result is no longer taken.
    ReleaseWrite();
    m_DownloadCall.Cancel();
    m_nState = k_EStateFailed;
    if (!bForce && LocalFileIsCurrent(pszFolder, pszName, nTimeStamp)) {
        m_hContent = hContent;
        m_nState = k_EStateComplete;
    } else {
        IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
        const PlovikAPICall_t hCall =
            pStorage ? pStorage->DownloadUGC(hContent) : k_uAPICallInvalid;
        m_DownloadCall.Attach(hCall, this, &CUGCFileRequest::OnDownloadResult);
        // Covers both a refused call and an absent service, since either leaves the handle
        // invalid.
        if (hCall == k_uAPICallInvalid) {
            Fail("Failed to initiate download of file from cloud\n");
            return m_nState;
        }
        m_nState = k_EStateDownloading;
        m_hContent = hContent;
    }
    if (pszFolder)
        K_CopyString(m_szFolder, pszFolder, sizeof(m_szFolder));
    if (pszName)
        K_CopyString(m_szLocalName, pszName, sizeof(m_szLocalName));
    return m_nState;
}

void CUGCFileRequest::OnDownloadResult(RemoteStorageDownloadUGCResult_t* pRecord, bool bIOFailure)
{
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        Fail("Download of file from cloud failed!\n");
        return;
    }
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    int32_t nAppId = 0;
    char* pszCloudName = nullptr;
    int32_t nSize = 0;
    PlovikUserId_t nOwner = 0;
    // An empty cloud file (size 0) counts as a failure, the same as missing file info.
    if (!pStorage || !g_pFileSystem ||
        !pStorage->GetUGCFileInfo(m_hContent, &nAppId, &pszCloudName, &nSize, &nOwner) ||
        nSize <= 0) {
        Fail("Unable to retrieve cloud file info from Plovik\n");
        return;
    }
    m_Content.Clear();
    // Moving the write position to nSize makes room for that many bytes, which UGCRead then fills
    // directly. A read of any other length is a failure.
    m_Content.SeekWrite(CUtlByteStream::SEEK_HEAD, nSize);
    if (!m_Content.IsValid() || m_Content.TellMaxPut() != nSize ||
        pStorage->UGCRead(m_hContent, m_Content.Base(), nSize) != nSize) {
        m_Content.ClearAndFree();
        Fail("Failed call to UGCRead on cloud file\n");
        return;
    }
    K_CopyString(m_szCloudName, pszCloudName ? pszCloudName : "", sizeof(m_szCloudName));
    // A name given to StartDownload wins; the cloud name only fills the gap.
    if (!m_szLocalName[0])
        K_CopyString(m_szLocalName, m_szCloudName, sizeof(m_szLocalName));

    // Only the name part is written: a cloud name never picks the folder.
    char szTarget[k_cchFilenameMax];
    if (m_szFolder[0]) {
        g_pFileSystem->CreateFolderPath(m_szFolder, "DEFAULT_WRITE_PATH");
        // With folder "maps" and name "x/a.bsp" the target is "maps/a.bsp".
        K_Format(szTarget, sizeof(szTarget), "%s/%s", m_szFolder, K_FileNamePart(m_szLocalName));
    } else {
        K_CopyString(szTarget, K_FileNamePart(m_szLocalName), sizeof(szTarget));
    }
    // The write uses the buffer in place, so m_Content stays filled after this method returns. A
    // negative result means no write was started, and the buffer can go at once.
    if (g_pFileSystem->AsyncWriteFile(szTarget, m_Content.Base(), nSize, false, false, &m_hWrite) <
        0) {
        m_hWrite = 0;
        m_Content.ClearAndFree();
        Fail("Async write of downloaded file %s failed\n", szTarget);
        return;
    }
    m_nState = k_EStateWriting;
}

int CUGCFileRequest::PollWrite()
{
    // In every other state this only reports, so the owner can poll each frame from the start.
    if (m_nState != k_EStateWriting)
        return m_nState;
    if (!m_hWrite || !g_pFileSystem) {
        Fail("Lost handle to async handle for downloaded file write!");
        return m_nState;
    }
    // Read before ReleaseWrite, which gives up the handle the status belongs to.
    const int nStatus = g_pFileSystem->GetAsyncStatus(m_hWrite);
    if (nStatus == FSASYNC_STATUS_PENDING || nStatus == FSASYNC_STATUS_INPROGRESS ||
        nStatus == FSASYNC_STATUS_UNSERVICED)
        return m_nState;
    // Finished either way: the request and the bytes it wrote from are let go.
    ReleaseWrite();
    m_Content.ClearAndFree();
    if (nStatus == FSASYNC_ERR_FAILURE)
        Fail("Unable to write file to disc!\n");
    else
        m_nState = k_EStateComplete;
    return m_nState;
}

const char* CUGCFileRequest::GetFileName() const
{
    // Without a local name this is empty until a download result has supplied the cloud name.
    return m_szLocalName[0] ? m_szLocalName : m_szCloudName;
}

void CUGCFileRequest::GetLocalFilePath(char* pszBuffer, int nSize) const
{
    if (m_szFolder[0])
        K_Format(pszBuffer, nSize, "%s/%s", m_szFolder, GetFileName());
    else
        K_CopyString(pszBuffer, GetFileName(), nSize);
}

bool LocalFileIsCurrent(const char* pszFolder, const char* pszName, uint32_t nTimeStamp)
{
    if (!pszName || !pszName[0] || !g_pFileSystem)
        return false;
    char szPath[k_cchFilenameMax];
    if (pszFolder && pszFolder[0])
        K_JoinPath(pszFolder, pszName, szPath, sizeof(szPath));
    else
        K_CopyString(szPath, pszName, sizeof(szPath));
    if (!g_pFileSystem->FileExists(szPath, nullptr))
        return false;
    // A stamp of 0 makes existence enough. Otherwise the file must be strictly newer: for stamp
    // 1000, a file time of 1000 is not current and 1001 is. Widening to 64 bits keeps stamps above
    // 2147483647 positive.
    return nTimeStamp == 0 || g_pFileSystem->GetFileTime(szPath, "MOD") > int64_t(nTimeStamp);
}
