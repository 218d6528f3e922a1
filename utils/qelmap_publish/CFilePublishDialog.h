// CFilePublishDialog: the window that publishes a new entry or updates an edited one. Laid out
// from "PublishFileDialog.res", it takes the map (checked and scanned for its tags) and the
// preview picture from the file-open dialog or from SetPendingFiles, shows the fitted preview,
// requires the sharing agreement, and sends the request through its CEntryPublisher. Its
// action-signal targets (the browser window) get "ChangedFile" after a successful request and
// "ChildClosed" when it closes. Created with new; it deletes itself when it closes. UI thread only.
#pragma once

#include "EntryDraft.h"
#include "EntryPublisher.h"
#include "UGCFileRequest.h"
#include "corelib/utlheapstring.h"
#include "plovik/plovik_api.h"
#include "toolkit/Frame.h"
#include "toolkit/SafePanelHandle.h"

#include <string>

class CJPGImagePanel;
class CPublishSettings;

namespace tesk {
class Button;
class CheckButton;
class MessageBox;
class TextEntry;
} // namespace tesk

class CFilePublishDialog : public tesk::Frame, private CEntryPublisher::IHost
{
    DECLARE_TESK_PANEL(CFilePublishDialog, tesk::Frame);

  public:
    // Which file the file-open dialog is choosing.
    enum class OpenMode : int {
        None = 0,
        Map = 1,
        Preview = 2,
    };

    // pStored: the details of the edited entry (copied) with the file name its row shows; null
    // for a new entry. pSettings: the tool's settings, handed down by the window that opens the
    // dialog and borrowed for its life (null: none, every setting empty).
    CFilePublishDialog(tesk::Panel* pParent, const char* pszName,
                       const RemoteStorageGetPublishedFileDetailsResult_t* pStored = nullptr,
                       const char* pszStoredFileName = nullptr,
                       const CPublishSettings* pSettings = nullptr);
    ~CFilePublishDialog() override;

    // Files to take when the scheme is first applied (the "-map" and "-preview" options); empty
    // or null paths are skipped.
    void SetPendingFiles(const char* pszMapPath, const char* pszPreviewPath);

    // Takes the map when it loads and is made for sharing, else shows why and keeps the old one.
    void SetMapFile(const char* pszPath);
    // Takes the picture when it loads and fits, else shows why and keeps the old preview.
    // bChosenAnew: the player chose it (a new preview to send), not the entry's stored one.
    void SetPreviewFile(const char* pszPath, bool bChosenAnew = true);
    // Enables "ButtonPublish" as the map, the preview and the agreement allow.
    void UpdatePublishButton();

    // A message box over the dialog.
    void ShowMessage(const char* pszText) override;
    // Replaces an open wait box by a new one without buttons.
    void ShowWaitBox(const char* pszText) override;
    void CloseWaitBox() override;

    // The file-open dialog's filters.
    virtual const char* GetMapFileFilter() const { return "*.bsp"; }
    virtual const char* GetMapFileFilterText() const { return "BSP Files (*.bsp)"; }
    virtual const char* GetPreviewFileFilter() const { return "*.jpg, *.png, *.bmp, *.tga"; }
    virtual const char* GetPreviewFileFilterText() const
    {
        return "JPEG Files (*.jpg); PNG files (*.png); Bitmap files (*.bmp); TGA files (*.tga)";
    }

    bool IsNewEntry() const { return m_bNewEntry; }
    const CEntryDraft& GetDraft() const { return m_Draft; }
    CJPGImagePanel* GetPreviewPanel() const { return m_pPreviewPanel; }
    // The open wait box, null when none.
    tesk::MessageBox* GetWaitBox() const;
    bool IsRequestPending() const { return m_Publisher.IsPending(); }
    bool IsDownloadPending() const { return m_bDownloadPending; }

    // ---- Frame ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCommand(const char* pszCommand) override;
    void OnClose() override;
    void OnTickSignal() override;

  private:
    void OnFileSelected(const char* pszFullPath);
    // The scheme's first application: controls, texts and the pending files.
    void ApplyFirstScheme();
    void ApplyPendingFiles();
    // The layout's control of that name; a missing one is fatal.
    tesk::Panel* FindRequiredControl(const char* pszName);
    void FillTextFields();
    // Starts the download of the edited entry's stored thumbnail (nothing for a new entry).
    void RequestExistingPreview();
    void OnPublishCommand();
    void OpenFileDialog(OpenMode eMode);
    void OpenTerms();

    // The typed title and description as UTF-8, bounded as the service bounds them.
    std::string GetTitleText();
    std::string GetDescriptionText();

    // ---- CEntryPublisher::IHost ----
    void OpenWebPage(const char* pszAddress) override;
    void OnEntryChanged(PublishedFileId_t nId) override;

    const CPublishSettings& m_Settings;
    CEntryDraft m_Draft;
    CEntryPublisher m_Publisher;
    CUGCFileRequest m_PreviewDownload;
    RemoteStorageGetPublishedFileDetailsResult_t m_Stored;
    CUtlHeapString m_StoredFileName;
    CUtlHeapString m_PendingMapPath;
    CUtlHeapString m_PendingPreviewPath;
    CJPGImagePanel* m_pPreviewPanel = nullptr; // child
    tesk::TextEntry* m_pTitleEntry = nullptr;  // controls of the layout, children
    tesk::TextEntry* m_pDescEntry = nullptr;   // null when the layout has none
    tesk::TextEntry* m_pSourceEntry = nullptr;
    tesk::Button* m_pPublishButton = nullptr;
    tesk::CheckButton* m_pAgreementBox = nullptr;
    tesk::MessageBox* m_pWaitBox = nullptr; // child; valid while m_hWaitBox finds it
    tesk::SafePanelHandle m_hWaitBox;
    OpenMode m_eOpenMode = OpenMode::None;
    bool m_bNewEntry = true;
    bool m_bPendingFiles = false;
    bool m_bDownloadPending = false;
    bool m_bSchemeApplied = false;
};
