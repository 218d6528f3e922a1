// CEntryPublisher: the publish and update requests of the publish dialog, apart from its
// controls. It takes the draft and the typed texts, stores the files in the player's cloud
// storage (the thumbnail written from the draft's preview), sends the request with only what
// changed, and takes the result when it arrives through PlovikAPI_RunCallbacks. What the player
// sees goes out through its host (the dialog): message and wait boxes, the web page, and the news
// of a changed entry. Owned by its host; UI thread only.
#pragma once

#include "plovik/plovik_api.h"

class CEntryDraft;
class CPublishSettings;

class CEntryPublisher
{
  public:
    // What the requests show through the dialog.
    class IHost
    {
      public:
        virtual void ShowMessage(const char* pszText) = 0;
        // Replaces an open wait box by a new one with the text.
        virtual void ShowWaitBox(const char* pszText) = 0;
        virtual void CloseWaitBox() = 0;
        virtual void OpenWebPage(const char* pszAddress) = 0;
        // The request succeeded for this entry: tell the browser window and close.
        virtual void OnEntryChanged(PublishedFileId_t nId) = 0;

      protected:
        ~IHost() = default;
    };

    CEntryPublisher(IHost* pHost, const CPublishSettings& settings);
    CEntryPublisher(const CEntryPublisher&) = delete;
    CEntryPublisher& operator=(const CEntryPublisher&) = delete;

    // The texts are UTF-8 of any length; each is cut to the service's size (129 and 8000
    // bytes) at a character.

    // Uploads the draft's map, writes and uploads its thumbnail, and publishes a new entry with
    // the texts and the map's tags. True when the request was sent (a wait box is then open).
    // While a publish or an update is pending, neither sends anything.
    bool PublishEntry(const CEntryDraft& draft, const char* pszTitle, const char* pszDescription);
    // Updates the stored entry: the title and description when they differ from the stored ones
    // (ignoring ASCII case), the preview and the map (with its tags) when the draft chose them
    // anew.
    void UpdateEntry(const RemoteStorageGetPublishedFileDetailsResult_t& stored,
                     const CEntryDraft& draft, const char* pszTitle, const char* pszDescription);

    // Writes the draft's preview as the JPEG thumbnail; false after showing why it failed.
    bool WritePreviewThumbnail(const CEntryDraft& draft, const char* pszPath);
    // Stores a local file in the cloud; false after showing why it failed.
    bool UploadFileToCloud(const char* pszPath);
    // Whether the map's cloud name (bMap) and the thumbnail's names (bThumbnail) can be stored;
    // false after showing which does not fit.
    bool CheckPublishedNames(const char* pszMapPath, bool bMap, bool bThumbnail);

    bool IsPending() const { return m_PublishCall.IsActive() || m_UpdateCall.IsActive(); }

  private:
    void OnPublishResult(RemoteStoragePublishFileResult_t* pRecord, bool bIOFailure);
    void OnUpdateResult(RemoteStorageUpdatePublishedFileResult_t* pRecord, bool bIOFailure);
    // The preview (flag 8) and map (flag 4) parts of an update; false after a failed upload.
    bool AddUpdatedFiles(PublishedFileUpdateHandle_t hUpdate, const CEntryDraft& draft);

    IHost* m_pHost;
    const CPublishSettings& m_Settings;
    PublishedFileId_t m_nUpdatedId = k_PublishedFileIdInvalid;
    CCallResult<CEntryPublisher, RemoteStoragePublishFileResult_t> m_PublishCall;
    CCallResult<CEntryPublisher, RemoteStorageUpdatePublishedFileResult_t> m_UpdateCall;
};

// Terminates the text within nSize bytes, dropping a character that the cut left incomplete.
void CutAtUTF8Boundary(char* pszText, int nSize);
