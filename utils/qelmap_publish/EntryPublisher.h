// CEntryPublisher: the publish and update requests of the publish dialog, apart from its
// controls. It stores the files in the player's cloud storage, sends the request with only what
// changed, and takes the result when it arrives through PlovikAPI_RunCallbacks. Everything the
// player sees goes through its host (the dialog): typed texts, message and wait boxes, the web
// page, and the news of a changed entry. Owned by its host; UI thread only.
#pragma once

#include "plovik/plovik_api.h"

class CPublishSettings;

class CEntryPublisher
{
  public:
    // What the requests need of the dialog.
    class IHost
    {
      public:
        // The typed title and description as UTF-8 into nSize bytes (129 and 8000).
        virtual void GetTitleText(char* pszBuffer, int nSize) = 0;
        virtual void GetDescriptionText(char* pszBuffer, int nSize) = 0;
        // Writes the preview as the JPEG thumbnail; false after showing why it failed.
        virtual bool WritePreviewThumbnail(const char* pszPath) = 0;
        // Stores a local file in the cloud; false after showing why it failed.
        virtual bool UploadFileToCloud(const char* pszPath) = 0;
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

    // Change flags of the dialog: what the player chose anew in it.
    enum ChangeFlags : int {
        k_EChangedMap = 4,
        k_EChangedPreview = 8,
    };

    CEntryPublisher(IHost* pHost, const CPublishSettings& settings);
    CEntryPublisher(const CEntryPublisher&) = delete;
    CEntryPublisher& operator=(const CEntryPublisher&) = delete;

    // Uploads the map, writes and uploads the thumbnail, and publishes a new entry with the
    // typed texts and the tags. True when the request was sent (a wait box is then open).
    bool PublishEntry(const char* pszMapPath, const char* pszThumbnailPath,
                      const PublishTagList& tags);
    // Updates the stored entry: the title and description when they differ from the stored ones
    // (ignoring ASCII case), the preview and the map (with its tags) when chosen anew.
    void UpdateEntry(const RemoteStorageGetPublishedFileDetailsResult_t& stored,
                     const char* pszMapPath, int nChangeFlags, const PublishTagList& tags);

    bool IsPending() const { return m_PublishCall.IsActive() || m_UpdateCall.IsActive(); }

  private:
    void OnPublishResult(RemoteStoragePublishFileResult_t* pRecord, bool bIOFailure);
    void OnUpdateResult(RemoteStorageUpdatePublishedFileResult_t* pRecord, bool bIOFailure);
    // The preview (flag 8) and map (flag 4) parts of an update; false after a failed upload.
    bool AddUpdatedFiles(PublishedFileUpdateHandle_t hUpdate, const char* pszMapPath,
                         int nChangeFlags, const PublishTagList& tags);

    IHost* m_pHost;
    const CPublishSettings& m_Settings;
    PublishedFileId_t m_nUpdatedId = k_PublishedFileIdInvalid;
    CCallResult<CEntryPublisher, RemoteStoragePublishFileResult_t> m_PublishCall;
    CCallResult<CEntryPublisher, RemoteStorageUpdatePublishedFileResult_t> m_UpdateCall;
};

// Terminates the text within nSize bytes, dropping a character that the cut left incomplete.
void CutAtUTF8Boundary(char* pszText, int nSize);
