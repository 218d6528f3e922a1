// The Plovik client library: cloud storage and shared entries of the Plovik service, served by a
// local service that keeps its state on disk. Requests that take time return a 64-bit call handle
// (0 = not started); their result records reach bound CCallbackBase objects inside
// PlovikAPI_RunCallbacks, on the thread that calls it, never inside the requesting call. Every
// other operation is synchronous. The library is meant to be driven from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(PLOVIK_BUILD)
#define PLOVIK_API __attribute__((visibility("default")))
#else
#define PLOVIK_API
#endif

using PlovikAPICall_t = uint64_t;
using PublishedFileId_t = uint64_t;
using PublishedFileUpdateHandle_t = uint64_t;
using UGCHandle_t = uint64_t;
using PlovikUserId_t = uint64_t;
using AppId_t = uint32_t;

constexpr PlovikAPICall_t k_uAPICallInvalid = 0;
constexpr PublishedFileUpdateHandle_t k_uPublishedFileUpdateHandleInvalid = 0;
using PlovikFileWriteStreamHandle_t = uint64_t;
constexpr PlovikFileWriteStreamHandle_t k_uFileWriteStreamHandleInvalid = 0;
// Content handle of "no file" (an entry without preview, a new entry in the publish dialog).
constexpr UGCHandle_t k_UGCHandleInvalid = ~uint64_t(0);
// Published-file ids and content handles are never 0 and never all ones.
constexpr PublishedFileId_t k_PublishedFileIdInvalid = 0;

constexpr int k_unEnumeratePublishedFilesMaxResults = 50;
constexpr int k_cchPublishedDocumentTitleMax = 129;        // with the terminator
constexpr int k_cchPublishedDocumentDescriptionMax = 8000; // with the terminator
constexpr int k_cchTagListMax = 1025;                      // with the terminator
constexpr int k_cchFilenameMax = 260;                      // with the terminator

// The result field of every record.
enum EPlovikResult : int32_t {
    k_EPlovikResultOK = 1,
    k_EPlovikResultFail = 2,
    k_EPlovikResultServiceUnavailable = 3,
    k_EPlovikResultInvalidParam = 4,
    k_EPlovikResultFileNotFound = 5,
    k_EPlovikResultAccessDenied = 6,
    k_EPlovikResultQuotaExceeded = 7,
    k_EPlovikResultIOFailure = 8,
    k_EPlovikResultLimitExceeded = 9,
};

// IPlovikUtils::GetServiceEnvironment.
enum EPlovikServiceEnvironment : int32_t {
    k_EServiceEnvironmentPublic = 1,
    k_EServiceEnvironmentBeta = 2,
    k_EServiceEnvironmentDev = 3,
};

enum EPublishedFileVisibility : int32_t {
    k_EPublishedFileVisibilityPublic = 0,
    k_EPublishedFileVisibilityFriendsOnly = 1,
    k_EPublishedFileVisibilityPrivate = 2,
};

// Tags of a publish or update call: borrowed texts, copied by the call. A tag is 1-255 bytes
// without ',' (the stored list is comma-separated).
struct PublishTagList
{
    const char** m_ppStrings;
    int32_t m_nNumStrings;
};

// Result records. Strings are always terminated inside their arrays and the bytes after the
// terminator are zero; counts never exceed the arrays.
struct RemoteStoragePublishFileResult_t
{
    static constexpr int32_t k_iCallback = 1309;
    int32_t m_eResult; // EPlovikResult
    PublishedFileId_t m_nPublishedFileId;
};

struct RemoteStorageUpdatePublishedFileResult_t
{
    static constexpr int32_t k_iCallback = 1316;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};

struct RemoteStorageDeletePublishedFileResult_t
{
    static constexpr int32_t k_iCallback = 1311;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};

struct RemoteStorageEnumerateUserPublishedFilesResult_t
{
    static constexpr int32_t k_iCallback = 1312;
    int32_t m_eResult;
    int32_t m_nResultsReturned;  // ids in this page, at most 50
    int32_t m_nTotalResultCount; // entries of the user in all
    PublishedFileId_t m_rgPublishedFileId[k_unEnumeratePublishedFilesMaxResults];
};

struct RemoteStorageGetPublishedFileDetailsResult_t
{
    static constexpr int32_t k_iCallback = 1318;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nCreatorAppID;
    AppId_t m_nConsumerAppID;
    char m_rgchTitle[k_cchPublishedDocumentTitleMax];
    char m_rgchDescription[k_cchPublishedDocumentDescriptionMax];
    UGCHandle_t m_hFile;
    UGCHandle_t m_hPreviewFile;
    PlovikUserId_t m_ulOwner;
    uint32_t m_rtimeCreated; // seconds since 1970, UTC
    uint32_t m_rtimeUpdated;
    int32_t m_eVisibility; // EPublishedFileVisibility
    bool m_bBanned;
    bool m_bTagsTruncated;                // the tag list did not fit m_rgchTags
    char m_rgchTags[k_cchTagListMax];     // comma-separated
    char m_pchFileName[k_cchFilenameMax]; // cloud name of the published file
    int32_t m_nFileSize;
    int32_t m_nPreviewFileSize;
    char m_rgchPreviewFileName[k_cchFilenameMax];
};

struct RemoteStorageDownloadUGCResult_t
{
    static constexpr int32_t k_iCallback = 1317;
    int32_t m_eResult;
    UGCHandle_t m_hFile;
    AppId_t m_nAppID;
    int32_t m_nSizeInBytes;
    char m_pchFileName[k_cchFilenameMax];
    PlovikUserId_t m_ulOwner;
};

static_assert(sizeof(RemoteStoragePublishFileResult_t) == 16, "record size");
static_assert(offsetof(RemoteStoragePublishFileResult_t, m_nPublishedFileId) == 8, "offset");
static_assert(sizeof(RemoteStorageUpdatePublishedFileResult_t) == 16, "record size");
static_assert(sizeof(RemoteStorageDeletePublishedFileResult_t) == 16, "record size");
static_assert(offsetof(RemoteStorageDeletePublishedFileResult_t, m_nPublishedFileId) == 8, "");
static_assert(sizeof(RemoteStorageEnumerateUserPublishedFilesResult_t) == 416, "record size");
static_assert(offsetof(RemoteStorageEnumerateUserPublishedFilesResult_t, m_nResultsReturned) == 4,
              "offset");
static_assert(offsetof(RemoteStorageEnumerateUserPublishedFilesResult_t, m_rgPublishedFileId) == 16,
              "offset");
static_assert(sizeof(RemoteStorageGetPublishedFileDetailsResult_t) == 9752, "record size");
static_assert(offsetof(RemoteStorageGetPublishedFileDetailsResult_t, m_nPublishedFileId) == 8, "");
static_assert(offsetof(RemoteStorageGetPublishedFileDetailsResult_t, m_rgchTitle) == 24, "");
static_assert(offsetof(RemoteStorageGetPublishedFileDetailsResult_t, m_rgchDescription) == 153,
              "offset");
static_assert(offsetof(RemoteStorageGetPublishedFileDetailsResult_t, m_hPreviewFile) == 8168, "");
static_assert(offsetof(RemoteStorageGetPublishedFileDetailsResult_t, m_rtimeUpdated) == 8188, "");
static_assert(offsetof(RemoteStorageGetPublishedFileDetailsResult_t, m_pchFileName) == 9223, "");
static_assert(sizeof(RemoteStorageDownloadUGCResult_t) == 296, "record size");

// The binding of one call handle to a receiver, as the library sees it. The library calls
// OnCallCompleted with the finished record (valid only during the call), the I/O-failure flag and
// the handle; it delivers only when m_iCallback and ResultSize() match the record.
class CCallbackBase
{
  public:
    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;

    virtual void OnCallCompleted(void* pvRecord, bool bIOFailure, PlovikAPICall_t hCall) = 0;
    virtual void OnCallback(void* pvRecord) = 0;
    virtual int32_t ResultSize() = 0;

    int32_t GetICallback() const { return m_iCallback; }

    enum : uint8_t {
        k_ECallbackFlagsRegistered = 0x01, // bound to a pending call
    };
    uint8_t m_nCallbackFlags = 0; // belongs to the client library
    int32_t m_iCallback = 0;      // type id of the expected result record

  protected:
    ~CCallbackBase() = default;
};

// Binds a call handle, while the object lives, to a member handler of its owner. Re-attaching
// replaces a pending request (its result is then never delivered); destruction unregisters.
template <class T, class P> class CCallResult;

// Library functions. Everything but Init is a no-op (or null, or 0) while the library is not
// initialised.
// True when the service can serve: the state root opened and the service switched on.
PLOVIK_API bool PlovikAPI_Init();
// Executes the requests that are due, in request order, commits their state and delivers their
// records. Requests that its handlers start complete in the same call while its time budget (a
// few milliseconds, a setting of the local service) lasts, the rest on a later call.
PLOVIK_API void PlovikAPI_RunCallbacks();
// Drops pending requests (they never happen) and every binding, closes the state.
PLOVIK_API void PlovikAPI_Shutdown();
// Binds a pending call to a receiver; unknown or finished handles are refused with a warning.
PLOVIK_API void PlovikAPI_RegisterCallResult(CCallbackBase* pCallback, PlovikAPICall_t hCall);
// Unbinds it; the receiver then never gets that call's result, also during dispatch.
PLOVIK_API void PlovikAPI_UnregisterCallResult(CCallbackBase* pCallback, PlovikAPICall_t hCall);

template <class T, class P> class CCallResult : private CCallbackBase
{
  public:
    using Handler_t = void (T::*)(P* pRecord, bool bIOFailure);

    CCallResult() { m_iCallback = P::k_iCallback; }
    ~CCallResult() { Cancel(); }

    void Attach(PlovikAPICall_t hCall, T* pObject, Handler_t pfnHandler)
    {
        if (m_hCall != k_uAPICallInvalid)
            PlovikAPI_UnregisterCallResult(this, m_hCall);
        m_hCall = hCall;
        m_pObject = pObject;
        m_pfnHandler = pfnHandler;
        if (hCall != k_uAPICallInvalid)
            PlovikAPI_RegisterCallResult(this, hCall);
    }
    void Cancel()
    {
        if (m_hCall != k_uAPICallInvalid)
            PlovikAPI_UnregisterCallResult(this, m_hCall);
        m_hCall = k_uAPICallInvalid;
    }
    bool IsActive() const { return m_hCall != k_uAPICallInvalid; }
    PlovikAPICall_t GetCallHandle() const { return m_hCall; }

  private:
    void OnCallCompleted(void* pvRecord, bool bIOFailure, PlovikAPICall_t hCall) override
    {
        if (hCall != m_hCall)
            return;
        m_hCall = k_uAPICallInvalid; // cleared first: the handler may attach again
        (m_pObject->*m_pfnHandler)(static_cast<P*>(pvRecord), bIOFailure);
    }
    void OnCallback(void* pvRecord) override
    {
        m_hCall = k_uAPICallInvalid;
        (m_pObject->*m_pfnHandler)(static_cast<P*>(pvRecord), false);
    }
    int32_t ResultSize() override { return static_cast<int32_t>(sizeof(P)); }

    PlovikAPICall_t m_hCall = k_uAPICallInvalid;
    T* m_pObject = nullptr;
    Handler_t m_pfnHandler = nullptr;
};

class IPlovikUtils
{
  public:
    // EPlovikServiceEnvironment of the service this client talks to (2 = beta).
    virtual int32_t GetServiceEnvironment() = 0;
    // The application id this client runs as.
    virtual AppId_t GetAppID() = 0;

  protected:
    ~IPlovikUtils() = default;
};

// Cloud names are relative names of 1-259 bytes with '\' or '/' between folders; absolute names,
// drive names and "." or ".." components are refused. Texts are UTF-8.
class IPlovikRemoteStorage
{
  public:
    // Writes a whole cloud file of the user (replacing it atomically). False on a refused name,
    // an exhausted quota or an I/O failure.
    virtual bool WriteCloudFile(const char* pchFile, const void* pvData, int32_t cubData) = 0;
    // Total and still available bytes of the user's cloud storage; false when it is unavailable.
    virtual bool GetCloudQuota(int32_t* pnTotalBytes, int32_t* pnAvailableBytes) = 0;

    // Publishes the cloud files pchFile and pchPreviewFile (empty or null = none) as a new entry;
    // their current content is snapshotted. Title up to 128 bytes, description up to 7999.
    virtual PlovikAPICall_t PublishFile(const char* pchFile, const char* pchPreviewFile,
                                        AppId_t nConsumerAppId, const char* pchTitle,
                                        const char* pchDescription, int32_t eVisibility,
                                        const PublishTagList* pTags, bool bPublishFlag) = 0;
    // An update collects the fields that are set and changes only those on submit.
    virtual PublishedFileUpdateHandle_t BeginPublishedFileUpdate(PublishedFileId_t nId) = 0;
    virtual bool SetUpdateFile(PublishedFileUpdateHandle_t hUpdate, const char* pchFile) = 0;
    virtual bool SetUpdatePreviewFile(PublishedFileUpdateHandle_t hUpdate,
                                      const char* pchPreviewFile) = 0;
    virtual bool SetUpdateTitle(PublishedFileUpdateHandle_t hUpdate, const char* pchTitle) = 0;
    virtual bool SetUpdateDescription(PublishedFileUpdateHandle_t hUpdate,
                                      const char* pchDescription) = 0;
    virtual bool SetUpdateTags(PublishedFileUpdateHandle_t hUpdate,
                               const PublishTagList* pTags) = 0;
    // Sends the update; the handle is used up.
    virtual PlovikAPICall_t SubmitPublishedFileUpdate(PublishedFileUpdateHandle_t hUpdate) = 0;
    virtual PlovikAPICall_t DeletePublishedFile(PublishedFileId_t nId) = 0;
    // The user's entries from unStartIndex, at most 50, oldest first.
    virtual PlovikAPICall_t EnumerateUserPublishedFiles(uint32_t unStartIndex) = 0;
    virtual PlovikAPICall_t GetPublishedFileDetails(PublishedFileId_t nId) = 0;

    // Fetches a content snapshot; afterwards GetUGCFileInfo and UGCRead serve it.
    virtual PlovikAPICall_t DownloadUGC(UGCHandle_t hContent) = 0;
    // The downloaded content's facts; *ppchName stays valid until shut-down. False when the
    // content was not downloaded in this session.
    virtual bool GetUGCFileInfo(UGCHandle_t hContent, int32_t* pnAppID, char** ppchName,
                                int32_t* pnFileSizeInBytes, PlovikUserId_t* pOwner) = 0;
    // Copies the next bytes of the downloaded content; returns the count (0 at the end).
    virtual int32_t UGCRead(UGCHandle_t hContent, void* pvData, int32_t cubDataToRead) = 0;

    // A cloud file written in parts, for contents too large to hold in memory at once: opened
    // by name, given its bytes in order, and replacing the old file (atomically, as
    // WriteCloudFile does) only when it is closed with every part written and the quota holding
    // for its whole size. A failed part, a failed close or a cancel leaves the old file as it
    // was; the handle is used up by close and cancel. The open fails (handle 0) for a refused
    // name and when cloud storage is not available.
    virtual PlovikFileWriteStreamHandle_t FileWriteStreamOpen(const char* pchFile) = 0;
    virtual bool FileWriteStreamWriteChunk(PlovikFileWriteStreamHandle_t hStream,
                                           const void* pvData, int32_t cubData) = 0;
    virtual bool FileWriteStreamClose(PlovikFileWriteStreamHandle_t hStream) = 0;
    virtual bool FileWriteStreamCancel(PlovikFileWriteStreamHandle_t hStream) = 0;

  protected:
    ~IPlovikRemoteStorage() = default;
};

PLOVIK_API IPlovikUtils* PlovikUtils();
PLOVIK_API IPlovikRemoteStorage* PlovikRemoteStorage();
