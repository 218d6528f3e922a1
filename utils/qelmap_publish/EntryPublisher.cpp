/*
 * Sends a draft to the remote storage as a new entry or as an update of a stored one. Both ways
 * check the names, write and upload the files needed, then submit an asynchronous call whose
 * result comes to OnPublishResult or OnUpdateResult. The host's wait box is up while the call
 * runs, and the result handler closes it before it reports. One request runs at a time: both entry
 * points return at once while IsPending holds.
 */
#include "EntryPublisher.h"

#include "EntryDraft.h"
#include "PreviewPicture.h"
#include "PublishSettings.h"
#include "corelib/strtools.h"

#include <cinttypes>
#include <cstring>

namespace {
constexpr bool kPublishFlag = false;
constexpr int32_t kVisibilityPublic = k_EPublishedFileVisibilityPublic;
// Messages of the cloud upload and the thumbnail fit in this many bytes: their texts with a
// path and a file name, each as long as the system allows.
constexpr int kMessageBytes = 8192;

// A text field of a record, terminated within its array.
void CopyRecordText(char* pszDest, const char* pszField, int nSize)
{
    // A field that fills its array without a terminator loses its last byte to one.
    memcpy(pszDest, pszField, size_t(nSize));
    pszDest[nSize - 1] = '\0';
}

// A typed text, bounded to the service's size and cut at a character.
void CopyTypedText(char* pszDest, const char* pszText, int nSize)
{
    K_CopyString(pszDest, pszText ? pszText : "", nSize);
    CutAtUTF8Boundary(pszDest, nSize);
}
} // namespace

// Removes a last character whose bytes were cut off by the size limit. With nSize 4, "abé" (61 62
// C3 A9) is copied as 61 62 C3; the lead byte C3 asks for 2 bytes, just 1 is there, so the text
// ends at "ab". A complete last character stays.
void CutAtUTF8Boundary(char* pszText, int nSize)
{
    if (nSize <= 0)
        return;
    pszText[nSize - 1] = '\0';
    const int nLength = int(strlen(pszText));
    // The start of the last character, and the bytes its lead byte asks for.
    int nStart = nLength;
    // Bytes of the form 10xxxxxx continue a character, so this steps back to just after its lead
    // byte.
    while (nStart > 0 && (static_cast<unsigned char>(pszText[nStart - 1]) & 0xC0) == 0x80)
        --nStart;
    // The text is empty or holds continuation bytes alone: there is no lead byte to judge by.
    if (nStart == 0)
        return;
    --nStart;
    const unsigned char lead = static_cast<unsigned char>(pszText[nStart]);
    const int nWanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (nLength - nStart < nWanted)
        pszText[nStart] = '\0';
}

CEntryPublisher::CEntryPublisher(IHost* pHost, const CPublishSettings& settings)
    : m_pHost(pHost), m_Settings(settings)
{
}

// Returns true once the call is attached; its outcome comes later in OnPublishResult. A false
// without a message means a request was pending; the other failures have told the player.
bool CEntryPublisher::PublishEntry(const CEntryDraft& draft, const char* pszTitle,
                                   const char* pszDescription)
{
    // One request at a time: a second one would make a second entry, and its result would take
    // the place of the first one's.
    if (IsPending())
        return false;
    const char* pszMapPath = draft.GetMapPath();
    char szThumbnail[k_cchFilenameMax];
    MakeThumbnailPath(pszMapPath, szThumbnail, sizeof(szThumbnail));
    // Nothing goes to the cloud before both names fit and the thumbnail is written; a thumbnail
    // that was not written must not be replaced by an old file of that name.
    if (!CheckPublishedNames(pszMapPath, true, true) ||
        !WritePreviewThumbnail(draft, szThumbnail) || !UploadFileToCloud(pszMapPath) ||
        !UploadFileToCloud(szThumbnail))
        return false;
    char szTitle[k_cchPublishedDocumentTitleMax];
    char szDescription[k_cchPublishedDocumentDescriptionMax];
    CopyTypedText(szTitle, pszTitle, sizeof(szTitle));
    CopyTypedText(szDescription, pszDescription, sizeof(szDescription));
    char szMapCloudName[k_cchFilenameMax];
    char szPreviewCloudName[k_cchFilenameMax];
    MakeCloudFileName(pszMapPath, szMapCloudName, sizeof(szMapCloudName));
    MakeCloudFileName(szThumbnail, szPreviewCloudName, sizeof(szPreviewCloudName));

    const PublishTagList tags = draft.GetTags();
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const PlovikAPICall_t hCall =
        pStorage ? pStorage->PublishFile(szMapCloudName, szPreviewCloudName,
                                         m_Settings.GetConsumerAppId(), szTitle, szDescription,
                                         kVisibilityPublic, &tags, kPublishFlag)
                 : k_uAPICallInvalid;
    if (hCall == k_uAPICallInvalid) {
        m_pHost->ShowMessage("Failed to publish the file to Plovik!");
        return false;
    }
    m_PublishCall.Attach(hCall, this, &CEntryPublisher::OnPublishResult);
    m_pHost->ShowWaitBox("Publishing file, please wait...");
    return true;
}

void CEntryPublisher::UpdateEntry(const RemoteStorageGetPublishedFileDetailsResult_t& stored,
                                  const CEntryDraft& draft, const char* pszTitle,
                                  const char* pszDescription)
{
    if (IsPending())
        return;
    // From here on each early return must close the box first; after a submitted call
    // OnUpdateResult does it.
    m_pHost->ShowWaitBox("Updating, please wait...");
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const PublishedFileUpdateHandle_t hUpdate =
        pStorage ? pStorage->BeginPublishedFileUpdate(stored.m_nPublishedFileId)
                 : k_uPublishedFileUpdateHandleInvalid;
    // Without an update nothing is stored in the cloud for it.
    if (hUpdate == k_uPublishedFileUpdateHandleInvalid) {
        m_pHost->CloseWaitBox();
        m_pHost->ShowMessage("Unable to update file in Plovik!");
        return;
    }
    // One pair of buffers serves both texts, so the description's size must not be smaller than
    // the title's.
    char szText[k_cchPublishedDocumentDescriptionMax];
    char szStored[k_cchPublishedDocumentDescriptionMax];
    CopyTypedText(szText, pszTitle, k_cchPublishedDocumentTitleMax);
    CopyRecordText(szStored, stored.m_rgchTitle, k_cchPublishedDocumentTitleMax);
    if (K_CompareNoCase(szText, szStored) != 0)
        pStorage->SetUpdateTitle(hUpdate, szText);
    CopyTypedText(szText, pszDescription, k_cchPublishedDocumentDescriptionMax);
    CopyRecordText(szStored, stored.m_rgchDescription, k_cchPublishedDocumentDescriptionMax);
    if (K_CompareNoCase(szText, szStored) != 0)
        pStorage->SetUpdateDescription(hUpdate, szText);
    // The failing step has already shown its message, so only the box is closed.
    if (!AddUpdatedFiles(hUpdate, draft)) {
        m_pHost->CloseWaitBox();
        return;
    }
    const PlovikAPICall_t hCall = pStorage->SubmitPublishedFileUpdate(hUpdate);
    if (hCall == k_uAPICallInvalid) {
        m_pHost->CloseWaitBox();
        m_pHost->ShowMessage("Unable to update file in Plovik!");
        return;
    }
    // OnUpdateResult reports this id, so the caller's record need not live until then.
    m_nUpdatedId = stored.m_nPublishedFileId;
    m_UpdateCall.Attach(hCall, this, &CEntryPublisher::OnUpdateResult);
}

// Adds only the files chosen anew. The names are checked before the first upload, so a refused
// name leaves the cloud untouched. The storage is not tested for null: UpdateEntry comes here only
// with a valid handle, which it got through that interface.
bool CEntryPublisher::AddUpdatedFiles(PublishedFileUpdateHandle_t hUpdate, const CEntryDraft& draft)
{
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const char* pszMapPath = draft.GetMapPath();
    char szCloudName[k_cchFilenameMax];
    const bool bNewPreview = (draft.GetChangeFlags() & CEntryDraft::k_EChangedPreview) != 0;
    const bool bNewMap = (draft.GetChangeFlags() & CEntryDraft::k_EChangedMap) != 0;
    if (!CheckPublishedNames(pszMapPath, bNewMap, bNewPreview))
        return false;
    if (bNewPreview) {
        char szThumbnail[k_cchFilenameMax];
        // The path comes from the map path even when only the preview is new; for an edited entry
        // without a new map that is the stored file name.
        MakeThumbnailPath(pszMapPath, szThumbnail, sizeof(szThumbnail));
        if (!WritePreviewThumbnail(draft, szThumbnail) || !UploadFileToCloud(szThumbnail))
            return false;
        MakeCloudFileName(szThumbnail, szCloudName, sizeof(szCloudName));
        pStorage->SetUpdatePreviewFile(hUpdate, szCloudName);
    }
    if (bNewMap) {
        if (!UploadFileToCloud(pszMapPath))
            return false;
        MakeCloudFileName(pszMapPath, szCloudName, sizeof(szCloudName));
        pStorage->SetUpdateFile(hUpdate, szCloudName);
        // Tags belong to the chosen map, so they go only with a new one: without it the draft's
        // list is empty.
        const PublishTagList tags = draft.GetTags();
        pStorage->SetUpdateTags(hUpdate, &tags);
    }
    return true;
}

bool CEntryPublisher::WritePreviewThumbnail(const CEntryDraft& draft, const char* pszPath)
{
    char szMessage[kMessageBytes];
    if (draft.WriteThumbnail(pszPath, szMessage, sizeof(szMessage)))
        return true;
    m_pHost->ShowMessage(szMessage);
    return false;
}

bool CEntryPublisher::CheckPublishedNames(const char* pszMapPath, bool bMap, bool bThumbnail)
{
    char szMessage[kMessageBytes];
    // The :: picks the free function; without it the name would find this method, which takes
    // other arguments.
    if (::CheckPublishedNames(pszMapPath, bMap, bThumbnail, szMessage, sizeof(szMessage)))
        return true;
    m_pHost->ShowMessage(szMessage);
    return false;
}

bool CEntryPublisher::UploadFileToCloud(const char* pszPath)
{
    char szMessage[kMessageBytes];
    if (::UploadFileToCloud(pszPath, szMessage, sizeof(szMessage)))
        return true;
    m_pHost->ShowMessage(szMessage);
    return false;
}

void CEntryPublisher::OnPublishResult(RemoteStoragePublishFileResult_t* pRecord, bool bIOFailure)
{
    m_pHost->CloseWaitBox();
    // The failure flag is tested first, so the record is read only when the call itself went
    // through.
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        m_pHost->ShowMessage("Failed to publish file!");
        return;
    }
    const PublishedFileId_t nId = pRecord->m_nPublishedFileId;
    IPlovikUtils* pUtils = PlovikUtils();
    const int32_t nEnvironment =
        pUtils ? pUtils->GetServiceEnvironment() : int32_t(k_EServiceEnvironmentPublic);
    // The fixed part has 29 characters and a 64-bit id at most 20 digits, so with the terminator
    // 50 of the 64 bytes are used.
    char szPath[64];
    K_Format(szPath, sizeof(szPath), "/sharedfiles/filedetails/?id=%" PRIu64, nId);
    char szAddress[1024];
    if (m_Settings.BuildCommunityAddress(nEnvironment, szPath, szAddress, sizeof(szAddress)))
        m_pHost->OpenWebPage(szAddress);
    // Must stay last: the dialog answers by closing itself, and this publisher is its member.
    m_pHost->OnEntryChanged(nId);
}

void CEntryPublisher::OnUpdateResult(RemoteStorageUpdatePublishedFileResult_t* pRecord,
                                     bool bIOFailure)
{
    m_pHost->CloseWaitBox();
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        m_pHost->ShowMessage("Failed to update file! Please try again later.");
        return;
    }
    m_pHost->OnEntryChanged(m_nUpdatedId);
}
