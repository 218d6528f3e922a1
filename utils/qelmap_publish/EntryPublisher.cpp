#include "EntryPublisher.h"

#include "PreviewPicture.h"
#include "PublishSettings.h"
#include "corelib/strtools.h"

#include <cinttypes>
#include <cstring>

namespace {
constexpr bool kPublishFlag = false;
constexpr int32_t kVisibilityPublic = k_EPublishedFileVisibilityPublic;

// A text field of a record, terminated within its array.
void CopyRecordText(char* pszDest, const char* pszField, int nSize)
{
    memcpy(pszDest, pszField, size_t(nSize));
    pszDest[nSize - 1] = '\0';
}
} // namespace

void CutAtUTF8Boundary(char* pszText, int nSize)
{
    if (nSize <= 0)
        return;
    pszText[nSize - 1] = '\0';
    const int nLength = int(strlen(pszText));
    // The start of the last character, and the bytes its lead byte asks for.
    int nStart = nLength;
    while (nStart > 0 && (static_cast<unsigned char>(pszText[nStart - 1]) & 0xC0) == 0x80)
        --nStart;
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

bool CEntryPublisher::PublishEntry(const char* pszMapPath, const char* pszThumbnailPath,
                                   const PublishTagList& tags)
{
    if (!m_pHost->UploadFileToCloud(pszMapPath))
        return false;
    // A thumbnail that was not written must not be replaced by an old file of that name.
    if (!m_pHost->WritePreviewThumbnail(pszThumbnailPath) ||
        !m_pHost->UploadFileToCloud(pszThumbnailPath))
        return false;
    char szTitle[k_cchPublishedDocumentTitleMax];
    char szDescription[k_cchPublishedDocumentDescriptionMax];
    m_pHost->GetTitleText(szTitle, sizeof(szTitle));
    CutAtUTF8Boundary(szTitle, sizeof(szTitle));
    m_pHost->GetDescriptionText(szDescription, sizeof(szDescription));
    CutAtUTF8Boundary(szDescription, sizeof(szDescription));
    char szMapCloudName[k_cchFilenameMax];
    char szPreviewCloudName[k_cchFilenameMax];
    MakeCloudFileName(pszMapPath, szMapCloudName, sizeof(szMapCloudName));
    MakeCloudFileName(pszThumbnailPath, szPreviewCloudName, sizeof(szPreviewCloudName));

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
                                  const char* pszMapPath, int nChangeFlags,
                                  const PublishTagList& tags)
{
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
    char szText[k_cchPublishedDocumentDescriptionMax];
    char szStored[k_cchPublishedDocumentDescriptionMax];
    m_pHost->GetTitleText(szText, k_cchPublishedDocumentTitleMax);
    CutAtUTF8Boundary(szText, k_cchPublishedDocumentTitleMax);
    CopyRecordText(szStored, stored.m_rgchTitle, k_cchPublishedDocumentTitleMax);
    if (K_CompareNoCase(szText, szStored) != 0)
        pStorage->SetUpdateTitle(hUpdate, szText);
    m_pHost->GetDescriptionText(szText, k_cchPublishedDocumentDescriptionMax);
    CutAtUTF8Boundary(szText, k_cchPublishedDocumentDescriptionMax);
    CopyRecordText(szStored, stored.m_rgchDescription, k_cchPublishedDocumentDescriptionMax);
    if (K_CompareNoCase(szText, szStored) != 0)
        pStorage->SetUpdateDescription(hUpdate, szText);
    if (!AddUpdatedFiles(hUpdate, pszMapPath, nChangeFlags, tags)) {
        m_pHost->CloseWaitBox();
        return;
    }
    const PlovikAPICall_t hCall = pStorage->SubmitPublishedFileUpdate(hUpdate);
    if (hCall == k_uAPICallInvalid) {
        m_pHost->CloseWaitBox();
        m_pHost->ShowMessage("Unable to update file in Plovik!");
        return;
    }
    m_nUpdatedId = stored.m_nPublishedFileId;
    m_UpdateCall.Attach(hCall, this, &CEntryPublisher::OnUpdateResult);
}

bool CEntryPublisher::AddUpdatedFiles(PublishedFileUpdateHandle_t hUpdate, const char* pszMapPath,
                                      int nChangeFlags, const PublishTagList& tags)
{
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    char szCloudName[k_cchFilenameMax];
    if (nChangeFlags & k_EChangedPreview) {
        char szThumbnail[k_cchFilenameMax];
        MakeThumbnailPath(pszMapPath, szThumbnail, sizeof(szThumbnail));
        if (!m_pHost->WritePreviewThumbnail(szThumbnail) ||
            !m_pHost->UploadFileToCloud(szThumbnail))
            return false;
        MakeCloudFileName(szThumbnail, szCloudName, sizeof(szCloudName));
        pStorage->SetUpdatePreviewFile(hUpdate, szCloudName);
    }
    if (nChangeFlags & k_EChangedMap) {
        if (!m_pHost->UploadFileToCloud(pszMapPath))
            return false;
        MakeCloudFileName(pszMapPath, szCloudName, sizeof(szCloudName));
        pStorage->SetUpdateFile(hUpdate, szCloudName);
        pStorage->SetUpdateTags(hUpdate, &tags);
    }
    return true;
}

void CEntryPublisher::OnPublishResult(RemoteStoragePublishFileResult_t* pRecord, bool bIOFailure)
{
    m_pHost->CloseWaitBox();
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        m_pHost->ShowMessage("Failed to publish file!");
        return;
    }
    const PublishedFileId_t nId = pRecord->m_nPublishedFileId;
    IPlovikUtils* pUtils = PlovikUtils();
    const int32_t nEnvironment =
        pUtils ? pUtils->GetServiceEnvironment() : int32_t(k_EServiceEnvironmentPublic);
    char szPath[64];
    K_Format(szPath, sizeof(szPath), "/sharedfiles/filedetails/?id=%" PRIu64, nId);
    char szAddress[1024];
    if (m_Settings.BuildCommunityAddress(nEnvironment, szPath, szAddress, sizeof(szAddress)))
        m_pHost->OpenWebPage(szAddress);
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
