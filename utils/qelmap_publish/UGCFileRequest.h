// CUGCFileRequest: downloads one shared file of the service (named by its content handle) to a
// local file. The content is asked for, read into memory when the result arrives, and written by
// the file system's asynchronous write; the owner polls the state every frame. A local file that
// is already current is not downloaded again. Owned by its requester; UI thread only (the write
// itself runs in the file-system module).
#pragma once

#include "corelib/strtools.h"
#include "corelib/utlbytestream.h"
#include "plovik/plovik_api.h"
#include "trovash/ifilesystem.h"

class CUGCFileRequest
{
  public:
    // The states StartDownload and PollWrite report.
    enum State : int {
        k_EStateFailed = -1,
        k_EStateIdle = 0,
        k_EStateDownloading = 1,
        k_EStateWriting = 2,
        k_EStateComplete = 4,
    };

    CUGCFileRequest();
    // Waits for a pending write; a pending download is never delivered.
    ~CUGCFileRequest();
    CUGCFileRequest(const CUGCFileRequest&) = delete;
    CUGCFileRequest& operator=(const CUGCFileRequest&) = delete;

    // Starts the download of the content to the file pszName (null or empty: the cloud file's
    // name) in pszFolder (null or empty: none), unless forced or the local file is current: it
    // exists and, for a non-zero time stamp, is newer than it (then complete at once).
    int StartDownload(UGCHandle_t hContent, const char* pszFolder, const char* pszName,
                      uint32_t nTimeStamp, bool bForce);
    // Advances a pending write; the state.
    int PollWrite();

    // "folder/name" with a folder, else the name; the name is the local name when one was given,
    // else the cloud file's name.
    void GetLocalFilePath(char* pszBuffer, int nSize) const;
    const char* GetFileName() const;
    int GetState() const { return m_nState; }
    // The last failure's message, "" before any.
    const char* GetErrorText() const { return m_szError; }

  private:
    void OnDownloadResult(RemoteStorageDownloadUGCResult_t* pRecord, bool bIOFailure);
    // Records the message, warns with it, state failed.
    void Fail(const char* pszFormat, ...) K_PRINTF_FORMAT(2, 3);
    // Waits for and forgets a write request.
    void ReleaseWrite();

    CCallResult<CUGCFileRequest, RemoteStorageDownloadUGCResult_t> m_DownloadCall;
    char m_szFolder[k_cchFilenameMax] = {};
    char m_szLocalName[k_cchFilenameMax] = {};
    char m_szCloudName[k_cchFilenameMax] = {};
    CUtlByteStream m_Content; // the downloaded bytes, kept until the write has finished
    UGCHandle_t m_hContent = k_UGCHandleInvalid;
    FSAsyncControl_t m_hWrite = 0;
    int m_nState = k_EStateIdle;
    char m_szError[512] = {};
};

// The file (folder\name, or the name alone) exists on any search path and, for a non-zero time
// stamp, was last changed after it ("MOD" time). False without a name.
bool LocalFileIsCurrent(const char* pszFolder, const char* pszName, uint32_t nTimeStamp);
