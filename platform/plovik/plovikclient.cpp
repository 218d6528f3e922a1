// The client library's front: argument checks and copies at call time, the queue of pending
// calls, their execution against the local service inside PlovikAPI_RunCallbacks, and the
// delivery of result records to bound receivers.
#include "kelm0/dbg.h"
#include "plovik/plovik_api.h"
#include "plovikservice.h"
#include "ploviksettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace plovik {

namespace {

constexpr int k_nMaxTags = 100;
constexpr size_t k_nMaxTagBytes = 255;

enum class RequestKind { Publish, Update, Delete, Enumerate, Details, Download };

Operation OperationOf(RequestKind eKind)
{
    switch (eKind) {
        case RequestKind::Publish:
            return Operation::PublishFile;
        case RequestKind::Update:
            return Operation::SubmitPublishedFileUpdate;
        case RequestKind::Delete:
            return Operation::DeletePublishedFile;
        case RequestKind::Enumerate:
            return Operation::EnumerateUserPublishedFiles;
        case RequestKind::Details:
            return Operation::GetPublishedFileDetails;
        case RequestKind::Download:
            break;
    }
    return Operation::DownloadUGC;
}

// One pending call: its arguments, copied when it was made, and its receivers.
struct Request
{
    PlovikAPICall_t hCall = 0;
    RequestKind eKind = RequestKind::Details;
    int64_t nDueMicros = 0;
    uint64_t nId = 0; // entry id or content handle
    uint32_t nStart = 0;
    std::unique_ptr<EntryChange> pChange; // publish and update
    std::vector<CCallbackBase*> receivers;
};

struct Download
{
    uint32_t nApp = 0;
    uint64_t nOwner = 0;
    int32_t nSize = 0;
    std::string strName;
    std::vector<uint8_t> data;
    size_t nRead = 0;
};

struct PendingUpdate
{
    uint64_t nId = 0;
    EntryChange change;
};

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies text into a record array, cut to fit on a UTF-8 character boundary and terminated.
// Returns false when it had to be cut.
bool CopyText(char* pDest, size_t nCapacity, const std::string& strText)
{
    size_t n = strText.size();
    if (n >= nCapacity) {
        n = nCapacity - 1;
        while (n > 0 && (static_cast<unsigned char>(strText[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(pDest, strText.data(), n);
    pDest[n] = '\0';
    return n == strText.size();
}

// A tag list that fits the record: whole tags only.
bool CopyTags(char* pDest, size_t nCapacity, const std::string& strTags)
{
    if (strTags.size() < nCapacity)
        return CopyText(pDest, nCapacity, strTags);
    const size_t nComma = strTags.rfind(',', nCapacity - 1);
    CopyText(pDest, nCapacity, strTags.substr(0, nComma == std::string::npos ? 0 : nComma));
    return false;
}

bool IsBoundedText(const char* pszText, size_t nMaxBytes)
{
    return pszText && strnlen(pszText, nMaxBytes + 1) <= nMaxBytes;
}

bool CopyTagList(const PublishTagList* pTags, std::vector<std::string>& tags)
{
    tags.clear();
    if (!pTags)
        return true;
    if (pTags->m_nNumStrings < 0 || pTags->m_nNumStrings > k_nMaxTags ||
        (pTags->m_nNumStrings > 0 && !pTags->m_ppStrings))
        return false;
    for (int i = 0; i < pTags->m_nNumStrings; ++i) {
        const char* pszTag = pTags->m_ppStrings[i];
        if (!IsBoundedText(pszTag, k_nMaxTagBytes) || !pszTag[0] || strchr(pszTag, ','))
            return false;
        tags.emplace_back(pszTag);
    }
    return true;
}

// The state root: $PLOVIK_LOCAL_ROOT, else $XDG_DATA_HOME/plovik-local, else
// ~/.local/share/plovik-local. Empty when none can be named.
std::string StateRoot()
{
    const char* pszRoot = getenv("PLOVIK_LOCAL_ROOT");
    if (pszRoot && pszRoot[0])
        return pszRoot;
    const char* pszData = getenv("XDG_DATA_HOME");
    if (pszData && pszData[0] == '/')
        return std::string(pszData) + "/plovik-local";
    const char* pszHome = getenv("HOME");
    if (pszHome && pszHome[0] == '/')
        return std::string(pszHome) + "/.local/share/plovik-local";
    return std::string();
}

} // namespace

class CPlovikClient final : public IPlovikUtils, public IPlovikRemoteStorage
{
  public:
    bool Init();
    void Shutdown();
    // The frame loop passes here every frame: a pass without calls takes no lock and reads no
    // clock. A call queued meanwhile by another thread runs in the next pass.
    void RunCallbacks()
    {
        if (HasQueuedCalls())
            RunQueuedCalls();
    }
    static bool HasQueuedCalls() { return s_nQueued.load(std::memory_order_acquire) != 0; }
    void Register(CCallbackBase* pCallback, PlovikAPICall_t hCall);
    void Unregister(CCallbackBase* pCallback, PlovikAPICall_t hCall);
    bool IsInitialised() const { return m_bInitialised.load(std::memory_order_acquire); }

    int32_t GetServiceEnvironment() override;
    AppId_t GetAppID() override;

    bool WriteCloudFile(const char* pchFile, const void* pvData, int32_t cubData) override;
    bool GetCloudQuota(int32_t* pnTotalBytes, int32_t* pnAvailableBytes) override;
    PlovikAPICall_t PublishFile(const char* pchFile, const char* pchPreviewFile,
                                AppId_t nConsumerAppId, const char* pchTitle,
                                const char* pchDescription, int32_t eVisibility,
                                const PublishTagList* pTags, bool bPublishFlag) override;
    PublishedFileUpdateHandle_t BeginPublishedFileUpdate(PublishedFileId_t nId) override;
    bool SetUpdateFile(PublishedFileUpdateHandle_t hUpdate, const char* pchFile) override;
    bool SetUpdatePreviewFile(PublishedFileUpdateHandle_t hUpdate,
                              const char* pchPreviewFile) override;
    bool SetUpdateTitle(PublishedFileUpdateHandle_t hUpdate, const char* pchTitle) override;
    bool SetUpdateDescription(PublishedFileUpdateHandle_t hUpdate,
                              const char* pchDescription) override;
    bool SetUpdateTags(PublishedFileUpdateHandle_t hUpdate, const PublishTagList* pTags) override;
    PlovikAPICall_t SubmitPublishedFileUpdate(PublishedFileUpdateHandle_t hUpdate) override;
    PlovikAPICall_t DeletePublishedFile(PublishedFileId_t nId) override;
    PlovikAPICall_t EnumerateUserPublishedFiles(uint32_t unStartIndex) override;
    PlovikAPICall_t GetPublishedFileDetails(PublishedFileId_t nId) override;
    PlovikAPICall_t DownloadUGC(UGCHandle_t hContent) override;
    bool GetUGCFileInfo(UGCHandle_t hContent, int32_t* pnAppID, char** ppchName,
                        int32_t* pnFileSizeInBytes, PlovikUserId_t* pOwner) override;
    int32_t UGCRead(UGCHandle_t hContent, void* pvData, int32_t cubDataToRead) override;
    PlovikFileWriteStreamHandle_t FileWriteStreamOpen(const char* pchFile) override;
    bool FileWriteStreamWriteChunk(PlovikFileWriteStreamHandle_t hStream, const void* pvData,
                                   int32_t cubData) override;
    bool FileWriteStreamClose(PlovikFileWriteStreamHandle_t hStream) override;
    bool FileWriteStreamCancel(PlovikFileWriteStreamHandle_t hStream) override;

  private:
    // Whether a call that writes cloud files may go to the service: the library is started and
    // no fault switch of WriteCloudFile is set (a write in parts is a cloud-file write too).
    bool MayWriteCloudFiles() const;
    bool ReadSettings(const std::string& strRoot);
    bool IsRefused(Operation eOperation) const { return m_Settings.rgbRefuse[int(eOperation)]; }
    // Queues a call; the caller holds the lock.
    PlovikAPICall_t Queue(RequestKind eKind, uint64_t nId, uint32_t nStart,
                          std::unique_ptr<EntryChange> pChange);
    Request* FindPending(PlovikAPICall_t hCall);
    PendingUpdate* FindUpdate(PublishedFileUpdateHandle_t hUpdate);
    // The pass over a queue that had calls: every due call runs and its receivers hear of it.
    void RunQueuedCalls();
    // Runs a call against the service and fills its record; returns the record.
    void* Execute(Request& request, int32_t& nRecordId, int32_t& nRecordSize, bool& bIOFailure);
    void FillDetails(RemoteStorageGetPublishedFileDetailsResult_t& r, uint64_t nId,
                     const Entry* pEntry);
    void FillDownload(RemoteStorageDownloadUGCResult_t& r, uint64_t hContent,
                      DownloadedContent& content);
    void Deliver(std::unique_lock<std::mutex>& lock, Request& request, void* pvRecord,
                 int32_t nRecordId, int32_t nRecordSize, bool bIOFailure);

    std::mutex m_Mutex;
    std::atomic<bool> m_bInitialised{false};
    bool m_bDispatching = false;
    Settings m_Settings;
    CLocalService m_Service;
    std::deque<Request> m_Queue; // in call-handle order
    // m_Queue's size, stored after each change under the lock: a pass over an empty queue (most
    // frames) is told so without taking the lock, or touching the client. There is one client.
    static inline std::atomic<size_t> s_nQueued{0};
    Request* m_pDelivering = nullptr;
    PlovikAPICall_t m_nNextCall = (uint64_t(1) << 32) + 1;
    std::unordered_map<PublishedFileUpdateHandle_t, PendingUpdate> m_Updates;
    PublishedFileUpdateHandle_t m_nNextUpdate = 1;
    std::map<UGCHandle_t, Download> m_Downloads;

    RemoteStoragePublishFileResult_t m_PublishRecord;
    RemoteStorageUpdatePublishedFileResult_t m_UpdateRecord;
    RemoteStorageDeletePublishedFileResult_t m_DeleteRecord;
    RemoteStorageEnumerateUserPublishedFilesResult_t m_EnumerateRecord;
    RemoteStorageGetPublishedFileDetailsResult_t m_DetailsRecord;
    RemoteStorageDownloadUGCResult_t m_DownloadRecord;
};

bool CPlovikClient::ReadSettings(const std::string& strRoot)
{
    m_Settings = Settings();
    const std::string strPath = strRoot + "/settings.txt";
    std::vector<uint8_t> text;
    if (!ReadWholeFile(strPath, text, 1 << 20)) {
        // Only a missing file gets the defaults: anything else there (a folder, a named pipe, a
        // link, a file that cannot be read) may be the user's and is refused as a broken file.
        if (!IsMissing(strPath)) {
            Warning("Plovik: cannot read the settings %s\n", strPath.c_str());
            return false;
        }
        const std::string strDefault = DefaultSettingsText();
        CAtomicWriter writer(strRoot + "/tmp");
        if (!MakeFolders(strRoot + "/tmp") ||
            !writer.WriteFile(strPath, strDefault.data(), strDefault.size()))
            DevWarning("Plovik: cannot write the default settings %s\n", strPath.c_str());
        return true;
    }
    // A broken file is refused: starting as the default user would hide the user's entries.
    int nErrorLine = 0;
    if (!ApplySettingsText(std::string(text.begin(), text.end()), m_Settings, &nErrorLine)) {
        m_Settings = Settings();
        Warning("Plovik: the settings %s cannot be parsed: error at line %d\n", strPath.c_str(),
                nErrorLine);
        return false;
    }
    return true;
}

bool CPlovikClient::Init()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (IsInitialised())
        return true;
    const std::string strRoot = StateRoot();
    if (strRoot.empty() || !MakeFolders(strRoot)) {
        Warning("Plovik: no state folder (set PLOVIK_LOCAL_ROOT)\n");
        return false;
    }
    if (!ReadSettings(strRoot))
        return false;
    const char* pszAppId = getenv("PlovikAppId");
    if (pszAppId && pszAppId[0] >= '0' && pszAppId[0] <= '9') {
        char* pEnd = nullptr;
        const unsigned long long nAppId = strtoull(pszAppId, &pEnd, 10);
        if (*pEnd == '\0' && nAppId <= UINT32_MAX)
            m_Settings.nAppId = uint32_t(nAppId);
    }
    if (!m_Settings.bServiceRunning) {
        DevMsg("Plovik: the local service is switched off in its settings\n");
        return false;
    }
    if (!m_Service.Open(strRoot, m_Settings))
        return false;
    m_bInitialised.store(true, std::memory_order_release);
    return true;
}

void CPlovikClient::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (Request& request : m_Queue) {
        for (CCallbackBase* pCallback : request.receivers) {
            if (pCallback)
                pCallback->m_nCallbackFlags &= ~CCallbackBase::k_ECallbackFlagsRegistered;
        }
    }
    m_Queue.clear();
    s_nQueued.store(0, std::memory_order_release);
    if (m_pDelivering)
        m_pDelivering->receivers.clear();
    m_Updates.clear();
    m_Downloads.clear();
    m_Service.Close();
    m_bInitialised.store(false, std::memory_order_release);
}

PlovikAPICall_t CPlovikClient::Queue(RequestKind eKind, uint64_t nId, uint32_t nStart,
                                     std::unique_ptr<EntryChange> pChange)
{
    Request request;
    request.hCall = m_nNextCall++;
    request.eKind = eKind;
    request.nDueMicros = NowMicros() + int64_t(m_Settings.nLatencyMs) * 1000;
    request.nId = nId;
    request.nStart = nStart;
    request.pChange = std::move(pChange);
    m_Queue.push_back(std::move(request));
    s_nQueued.store(m_Queue.size(), std::memory_order_release);
    return m_Queue.back().hCall;
}

Request* CPlovikClient::FindPending(PlovikAPICall_t hCall)
{
    auto it = std::lower_bound(m_Queue.begin(), m_Queue.end(), hCall,
                               [](const Request& r, PlovikAPICall_t h) { return r.hCall < h; });
    if (it != m_Queue.end() && it->hCall == hCall)
        return &*it;
    if (m_pDelivering && m_pDelivering->hCall == hCall)
        return m_pDelivering;
    return nullptr;
}

PendingUpdate* CPlovikClient::FindUpdate(PublishedFileUpdateHandle_t hUpdate)
{
    auto it = m_Updates.find(hUpdate);
    return it == m_Updates.end() ? nullptr : &it->second;
}

void CPlovikClient::Register(CCallbackBase* pCallback, PlovikAPICall_t hCall)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!pCallback || hCall == k_uAPICallInvalid || !IsInitialised())
        return;
    Request* pRequest = FindPending(hCall);
    if (!pRequest || pRequest == m_pDelivering) {
        Warning("Plovik: call %" PRIu64 " is not pending; its result cannot be bound\n", hCall);
        return;
    }
    if (std::find(pRequest->receivers.begin(), pRequest->receivers.end(), pCallback) ==
        pRequest->receivers.end())
        pRequest->receivers.push_back(pCallback);
    pCallback->m_nCallbackFlags |= CCallbackBase::k_ECallbackFlagsRegistered;
}

void CPlovikClient::Unregister(CCallbackBase* pCallback, PlovikAPICall_t hCall)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!pCallback || !IsInitialised())
        return;
    Request* pRequest = FindPending(hCall);
    if (!pRequest)
        return;
    // Cleared in place, not erased: the dispatch loop may be walking this list.
    std::replace(pRequest->receivers.begin(), pRequest->receivers.end(), pCallback,
                 static_cast<CCallbackBase*>(nullptr));
    pCallback->m_nCallbackFlags &= ~CCallbackBase::k_ECallbackFlagsRegistered;
}

void CPlovikClient::RunQueuedCalls()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || m_bDispatching || m_Queue.empty())
        return;
    m_bDispatching = true;
    // Every due call made before this pass runs. Calls that handlers make during the pass run
    // in it too while its time budget lasts, so that a chain of requests (one details request
    // per result) is not held to one step per frame; the rest waits for the next pass.
    const PlovikAPICall_t hEnd = m_nNextCall;
    const int64_t nStart = NowMicros();
    const int64_t nBudgetEnd = nStart + int64_t(m_Settings.nCallbackBudgetMs) * 1000;
    bool bLookedOutside = false;
    while (IsInitialised() && !m_Queue.empty()) {
        const bool bMadeInPass = m_Queue.front().hCall >= hEnd;
        const int64_t nNow = bMadeInPass ? NowMicros() : nStart;
        if (m_Queue.front().nDueMicros > nNow || (bMadeInPass && nNow >= nBudgetEnd))
            break;
        Request request = std::move(m_Queue.front());
        m_Queue.pop_front();
        s_nQueued.store(m_Queue.size(), std::memory_order_release);
        if (!bLookedOutside) {
            m_Service.NoticeOutsideChanges(false);
            bLookedOutside = true;
        }
        int32_t nRecordId = 0;
        int32_t nRecordSize = 0;
        bool bIOFailure = false;
        void* pvRecord = Execute(request, nRecordId, nRecordSize, bIOFailure);
        Deliver(lock, request, pvRecord, nRecordId, nRecordSize, bIOFailure);
    }
    // The pass's reads shared one transaction; the next pass sees what others wrote meanwhile.
    m_Service.EndReads();
    m_bDispatching = false;
}

void CPlovikClient::Deliver(std::unique_lock<std::mutex>& lock, Request& request, void* pvRecord,
                            int32_t nRecordId, int32_t nRecordSize, bool bIOFailure)
{
    m_pDelivering = &request;
    for (size_t i = 0; i < request.receivers.size(); ++i) {
        CCallbackBase* pCallback = request.receivers[i];
        if (!pCallback)
            continue;
        request.receivers[i] = nullptr;
        pCallback->m_nCallbackFlags &= ~CCallbackBase::k_ECallbackFlagsRegistered;
        if (pCallback->GetICallback() != nRecordId || pCallback->ResultSize() != nRecordSize) {
            Warning("Plovik: call %" PRIu64 " gives record %d (%d bytes); its receiver expects "
                    "record %d\n",
                    request.hCall, nRecordId, nRecordSize, pCallback->GetICallback());
            continue;
        }
        lock.unlock();
        pCallback->OnCallCompleted(pvRecord, bIOFailure, request.hCall);
        lock.lock();
    }
    m_pDelivering = nullptr;
}

void* CPlovikClient::Execute(Request& request, int32_t& nRecordId, int32_t& nRecordSize,
                             bool& bIOFailure)
{
    const Operation eOperation = OperationOf(request.eKind);
    bIOFailure = m_Settings.rgbIOFail[int(eOperation)];
    const bool bFail = bIOFailure || m_Settings.rgbFail[int(eOperation)];
    const EPlovikResult eFault = bIOFailure ? k_EPlovikResultIOFailure : k_EPlovikResultFail;
    // A failure set in the settings stands in for the service's answer; the service is then
    // not asked.
    const auto answer = [&](auto ask) { return bFail ? eFault : ask(); };
    // Clears the call's record, lets fill set its fields and names the record for delivery.
    const auto produce = [&](auto& r, auto fill) -> void* {
        memset(&r, 0, sizeof(r));
        fill(r);
        nRecordId = r.k_iCallback;
        nRecordSize = int32_t(sizeof(r));
        return &r;
    };
    switch (request.eKind) {
        case RequestKind::Publish:
            return produce(m_PublishRecord, [&](RemoteStoragePublishFileResult_t& r) {
                uint64_t nNewId = 0;
                r.m_eResult = answer([&] { return m_Service.Publish(*request.pChange, nNewId); });
                r.m_nPublishedFileId = nNewId;
            });
        case RequestKind::Update:
            return produce(m_UpdateRecord, [&](RemoteStorageUpdatePublishedFileResult_t& r) {
                r.m_eResult =
                    answer([&] { return m_Service.Update(request.nId, *request.pChange); });
                r.m_nPublishedFileId = request.nId;
            });
        case RequestKind::Delete:
            return produce(m_DeleteRecord, [&](RemoteStorageDeletePublishedFileResult_t& r) {
                r.m_eResult = answer([&] { return m_Service.Delete(request.nId); });
                r.m_nPublishedFileId = request.nId;
            });
        case RequestKind::Enumerate:
            return produce(
                m_EnumerateRecord, [&](RemoteStorageEnumerateUserPublishedFilesResult_t& r) {
                    r.m_eResult = answer([&] {
                        return m_Service.Enumerate(
                            request.nStart, k_unEnumeratePublishedFilesMaxResults,
                            r.m_rgPublishedFileId, r.m_nResultsReturned, r.m_nTotalResultCount);
                    });
                });
        case RequestKind::Details:
            return produce(m_DetailsRecord, [&](RemoteStorageGetPublishedFileDetailsResult_t& r) {
                const Entry* pEntry = nullptr;
                r.m_eResult = answer([&] { return m_Service.Details(request.nId, &pEntry); });
                FillDetails(r, request.nId, pEntry);
            });
        case RequestKind::Download:
            break;
    }
    return produce(m_DownloadRecord, [&](RemoteStorageDownloadUGCResult_t& r) {
        DownloadedContent content;
        r.m_eResult = answer([&] { return m_Service.Download(request.nId, content); });
        FillDownload(r, request.nId, content);
    });
}

// Fills a cleared details record whose result is set.
void CPlovikClient::FillDetails(RemoteStorageGetPublishedFileDetailsResult_t& r, uint64_t nId,
                                const Entry* pEntry)
{
    r.m_nPublishedFileId = nId;
    r.m_hFile = k_UGCHandleInvalid;
    r.m_hPreviewFile = k_UGCHandleInvalid;
    if (r.m_eResult != k_EPlovikResultOK || !pEntry)
        return;
    r.m_nCreatorAppID = pEntry->nCreatorApp;
    r.m_nConsumerAppID = pEntry->nConsumerApp;
    CopyText(r.m_rgchTitle, sizeof(r.m_rgchTitle), pEntry->strTitle);
    CopyText(r.m_rgchDescription, sizeof(r.m_rgchDescription), pEntry->strDescription);
    r.m_hFile = pEntry->hFile;
    r.m_hPreviewFile = pEntry->hPreview;
    r.m_ulOwner = pEntry->nOwner;
    r.m_rtimeCreated = pEntry->nCreated;
    r.m_rtimeUpdated = pEntry->nUpdated;
    r.m_eVisibility = pEntry->nVisibility;
    r.m_bTagsTruncated = !CopyTags(r.m_rgchTags, sizeof(r.m_rgchTags), pEntry->strTags);
    CopyText(r.m_pchFileName, sizeof(r.m_pchFileName), pEntry->strFileName);
    r.m_nFileSize = pEntry->nFileSize;
    r.m_nPreviewFileSize = pEntry->nPreviewSize;
    CopyText(r.m_rgchPreviewFileName, sizeof(r.m_rgchPreviewFileName), pEntry->strPreviewName);
}

// Fills a cleared download record whose result is set, and keeps the content for reading.
void CPlovikClient::FillDownload(RemoteStorageDownloadUGCResult_t& r, uint64_t hContent,
                                 DownloadedContent& content)
{
    r.m_hFile = hContent;
    if (r.m_eResult != k_EPlovikResultOK)
        return;
    Download& download = m_Downloads[hContent];
    download.nApp = content.nApp;
    download.nOwner = content.nOwner;
    download.nSize = int32_t(content.data.size());
    download.strName = content.strName;
    download.data = std::move(content.data);
    download.nRead = 0;
    r.m_nAppID = download.nApp;
    r.m_nSizeInBytes = download.nSize;
    CopyText(r.m_pchFileName, sizeof(r.m_pchFileName), download.strName);
    r.m_ulOwner = download.nOwner;
}

int32_t CPlovikClient::GetServiceEnvironment()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Settings.nServiceEnvironment;
}

AppId_t CPlovikClient::GetAppID()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Settings.nAppId;
}

bool CPlovikClient::MayWriteCloudFiles() const
{
    return IsInitialised() && !IsRefused(Operation::WriteCloudFile) &&
           !m_Settings.rgbFail[int(Operation::WriteCloudFile)] &&
           !m_Settings.rgbIOFail[int(Operation::WriteCloudFile)];
}

bool CPlovikClient::WriteCloudFile(const char* pchFile, const void* pvData, int32_t cubData)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return MayWriteCloudFiles() && m_Service.WriteCloudFile(pchFile, pvData, cubData);
}

PlovikFileWriteStreamHandle_t CPlovikClient::FileWriteStreamOpen(const char* pchFile)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return MayWriteCloudFiles() ? m_Service.OpenWriteStream(pchFile)
                                : k_uFileWriteStreamHandleInvalid;
}

bool CPlovikClient::FileWriteStreamWriteChunk(PlovikFileWriteStreamHandle_t hStream,
                                              const void* pvData, int32_t cubData)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return IsInitialised() && m_Service.WriteStreamChunk(hStream, pvData, cubData);
}

bool CPlovikClient::FileWriteStreamClose(PlovikFileWriteStreamHandle_t hStream)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return IsInitialised() && m_Service.CloseWriteStream(hStream);
}

bool CPlovikClient::FileWriteStreamCancel(PlovikFileWriteStreamHandle_t hStream)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return IsInitialised() && m_Service.CancelWriteStream(hStream);
}

bool CPlovikClient::GetCloudQuota(int32_t* pnTotalBytes, int32_t* pnAvailableBytes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || IsRefused(Operation::GetCloudQuota) ||
        m_Settings.rgbFail[int(Operation::GetCloudQuota)] ||
        m_Settings.rgbIOFail[int(Operation::GetCloudQuota)])
        return false;
    return m_Service.GetCloudQuota(pnTotalBytes, pnAvailableBytes);
}

PlovikAPICall_t CPlovikClient::PublishFile(const char* pchFile, const char* pchPreviewFile,
                                           AppId_t nConsumerAppId, const char* pchTitle,
                                           const char* pchDescription, int32_t eVisibility,
                                           const PublishTagList* pTags, bool bPublishFlag)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || IsRefused(Operation::PublishFile))
        return k_uAPICallInvalid;
    const bool bPreview = pchPreviewFile && pchPreviewFile[0];
    auto pChange = std::make_unique<EntryChange>();
    if (!IsValidCloudName(pchFile) || (bPreview && !IsValidCloudName(pchPreviewFile)) ||
        (pchTitle && !IsBoundedText(pchTitle, k_cchPublishedDocumentTitleMax - 1)) ||
        (pchDescription &&
         !IsBoundedText(pchDescription, k_cchPublishedDocumentDescriptionMax - 1)) ||
        eVisibility < k_EPublishedFileVisibilityPublic ||
        eVisibility > k_EPublishedFileVisibilityPrivate || !CopyTagList(pTags, pChange->tags)) {
        DevWarning("Plovik: PublishFile refused its arguments\n");
        return k_uAPICallInvalid;
    }
    pChange->strFile = pchFile;
    pChange->strPreview = bPreview ? pchPreviewFile : "";
    pChange->strTitle = pchTitle ? pchTitle : "";
    pChange->strDescription = pchDescription ? pchDescription : "";
    pChange->nConsumerApp = nConsumerAppId;
    pChange->nVisibility = eVisibility;
    pChange->bPublishFlag = bPublishFlag;
    return Queue(RequestKind::Publish, 0, 0, std::move(pChange));
}

PublishedFileUpdateHandle_t CPlovikClient::BeginPublishedFileUpdate(PublishedFileId_t nId)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || nId == k_PublishedFileIdInvalid || nId == ~uint64_t(0))
        return k_uPublishedFileUpdateHandleInvalid;
    const PublishedFileUpdateHandle_t hUpdate = m_nNextUpdate++;
    m_Updates[hUpdate].nId = nId;
    return hUpdate;
}

bool CPlovikClient::SetUpdateFile(PublishedFileUpdateHandle_t hUpdate, const char* pchFile)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PendingUpdate* pUpdate = FindUpdate(hUpdate);
    if (!pUpdate || !IsValidCloudName(pchFile))
        return false;
    pUpdate->change.bFile = true;
    pUpdate->change.strFile = pchFile;
    return true;
}

bool CPlovikClient::SetUpdatePreviewFile(PublishedFileUpdateHandle_t hUpdate,
                                         const char* pchPreviewFile)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PendingUpdate* pUpdate = FindUpdate(hUpdate);
    const bool bPreview = pchPreviewFile && pchPreviewFile[0];
    if (!pUpdate || (bPreview && !IsValidCloudName(pchPreviewFile)))
        return false;
    pUpdate->change.bPreview = true;
    pUpdate->change.strPreview = bPreview ? pchPreviewFile : "";
    return true;
}

bool CPlovikClient::SetUpdateTitle(PublishedFileUpdateHandle_t hUpdate, const char* pchTitle)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PendingUpdate* pUpdate = FindUpdate(hUpdate);
    if (!pUpdate || !IsBoundedText(pchTitle, k_cchPublishedDocumentTitleMax - 1))
        return false;
    pUpdate->change.bTitle = true;
    pUpdate->change.strTitle = pchTitle;
    return true;
}

bool CPlovikClient::SetUpdateDescription(PublishedFileUpdateHandle_t hUpdate,
                                         const char* pchDescription)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PendingUpdate* pUpdate = FindUpdate(hUpdate);
    if (!pUpdate || !IsBoundedText(pchDescription, k_cchPublishedDocumentDescriptionMax - 1))
        return false;
    pUpdate->change.bDescription = true;
    pUpdate->change.strDescription = pchDescription;
    return true;
}

bool CPlovikClient::SetUpdateTags(PublishedFileUpdateHandle_t hUpdate, const PublishTagList* pTags)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PendingUpdate* pUpdate = FindUpdate(hUpdate);
    std::vector<std::string> tags;
    if (!pUpdate || !CopyTagList(pTags, tags))
        return false;
    pUpdate->change.bTags = true;
    pUpdate->change.tags = std::move(tags);
    return true;
}

PlovikAPICall_t CPlovikClient::SubmitPublishedFileUpdate(PublishedFileUpdateHandle_t hUpdate)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Updates.find(hUpdate);
    if (!IsInitialised() || it == m_Updates.end() ||
        IsRefused(Operation::SubmitPublishedFileUpdate))
        return k_uAPICallInvalid;
    auto pChange = std::make_unique<EntryChange>(std::move(it->second.change));
    const uint64_t nId = it->second.nId;
    m_Updates.erase(it);
    return Queue(RequestKind::Update, nId, 0, std::move(pChange));
}

PlovikAPICall_t CPlovikClient::DeletePublishedFile(PublishedFileId_t nId)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || IsRefused(Operation::DeletePublishedFile))
        return k_uAPICallInvalid;
    return Queue(RequestKind::Delete, nId, 0, nullptr);
}

PlovikAPICall_t CPlovikClient::EnumerateUserPublishedFiles(uint32_t unStartIndex)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || IsRefused(Operation::EnumerateUserPublishedFiles))
        return k_uAPICallInvalid;
    return Queue(RequestKind::Enumerate, 0, unStartIndex, nullptr);
}

PlovikAPICall_t CPlovikClient::GetPublishedFileDetails(PublishedFileId_t nId)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || IsRefused(Operation::GetPublishedFileDetails))
        return k_uAPICallInvalid;
    return Queue(RequestKind::Details, nId, 0, nullptr);
}

PlovikAPICall_t CPlovikClient::DownloadUGC(UGCHandle_t hContent)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!IsInitialised() || IsRefused(Operation::DownloadUGC) || hContent == k_UGCHandleInvalid)
        return k_uAPICallInvalid;
    return Queue(RequestKind::Download, hContent, 0, nullptr);
}

bool CPlovikClient::GetUGCFileInfo(UGCHandle_t hContent, int32_t* pnAppID, char** ppchName,
                                   int32_t* pnFileSizeInBytes, PlovikUserId_t* pOwner)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Downloads.find(hContent);
    if (!IsInitialised() || it == m_Downloads.end())
        return false;
    Download& download = it->second;
    if (pnAppID)
        *pnAppID = int32_t(download.nApp);
    if (ppchName)
        *ppchName = download.strName.data();
    if (pnFileSizeInBytes)
        *pnFileSizeInBytes = download.nSize;
    if (pOwner)
        *pOwner = download.nOwner;
    return true;
}

int32_t CPlovikClient::UGCRead(UGCHandle_t hContent, void* pvData, int32_t cubDataToRead)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Downloads.find(hContent);
    if (!IsInitialised() || it == m_Downloads.end() || !pvData || cubDataToRead <= 0)
        return 0;
    Download& download = it->second;
    const size_t nCount = std::min(size_t(cubDataToRead), download.data.size() - download.nRead);
    if (nCount == 0)
        return 0;
    memcpy(pvData, download.data.data() + download.nRead, nCount);
    download.nRead += nCount;
    if (download.nRead == download.data.size()) {
        download.data.clear(); // read to the end: the bytes are no longer kept
        download.data.shrink_to_fit();
        download.nRead = 0;
    }
    return int32_t(nCount);
}

namespace {

// Never destroyed: call-result objects with static storage unregister during exit.
CPlovikClient& Client()
{
    static CPlovikClient* s_pClient = new CPlovikClient;
    return *s_pClient;
}

} // namespace

} // namespace plovik

bool PlovikAPI_Init()
{
    return plovik::Client().Init();
}

void PlovikAPI_RunCallbacks()
{
    // Nothing queued (a still frame): the client is not looked up.
    if (plovik::CPlovikClient::HasQueuedCalls())
        plovik::Client().RunCallbacks();
}

void PlovikAPI_Shutdown()
{
    plovik::Client().Shutdown();
}

void PlovikAPI_RegisterCallResult(CCallbackBase* pCallback, PlovikAPICall_t hCall)
{
    plovik::Client().Register(pCallback, hCall);
}

void PlovikAPI_UnregisterCallResult(CCallbackBase* pCallback, PlovikAPICall_t hCall)
{
    plovik::Client().Unregister(pCallback, hCall);
}

IPlovikUtils* PlovikUtils()
{
    plovik::CPlovikClient& client = plovik::Client();
    return client.IsInitialised() ? &client : nullptr;
}

IPlovikRemoteStorage* PlovikRemoteStorage()
{
    plovik::CPlovikClient& client = plovik::Client();
    return client.IsInitialised() ? &client : nullptr;
}
