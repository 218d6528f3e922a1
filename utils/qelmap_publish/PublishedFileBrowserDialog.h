// CPublishedFileBrowserDialog: the tool's main window, laid out from
// "PublishedFileBrowserDialog.res". It lists the player's published entries (title, file, date of
// the last update) in "PublishedFileList" through CPublishedFileListing, offers "AddFile",
// "EditFile", "DeleteFile" and "Refresh", opens the publish dialog for new and edited entries,
// and stops the UI core when it closes. In -map mode it opens the publish dialog for the given
// files after the listing and closes when that dialog reports or closes. One live instance at a
// time; created and deleted by the application, which hands it the tool's settings for the
// publish dialogs it opens. UI thread only.
#pragma once

#include "PublishedFileListing.h"
#include "corelib/keyvalues.h"
#include "corelib/utlheapstring.h"
#include "toolkit/Frame.h"
#include "toolkit/SafePanelHandle.h"

#include <cstdint>

class CPublishSettings;

namespace tesk {
class ListPanel;
class MessageBox;
} // namespace tesk

class CPublishedFileBrowserDialog : public tesk::Frame, private CPublishedFileListing::IHost
{
    DECLARE_TESK_PANEL(CPublishedFileBrowserDialog, tesk::Frame);

  public:
    static constexpr const char* k_pszLayoutFile = "PublishedFileBrowserDialog.res";

    // Loads the layout; the first listing starts when the scheme is first applied. pSettings:
    // the tool's settings, borrowed for the window's life and handed to every publish dialog
    // (null: none).
    CPublishedFileBrowserDialog(tesk::Panel* pParent, const char* pszName,
                                const CPublishSettings* pSettings = nullptr);
    ~CPublishedFileBrowserDialog() override;

    // The window that lives now, or null (for the tests; the tool's code keeps its own pointer).
    static CPublishedFileBrowserDialog* GetInstance() { return s_pInstance; }

    // -map mode: after the listing the publish dialog opens for these files, as an edit of the
    // entry whose file name matches the map's or as a new entry.
    void SetMapMode(const char* pszMapPath, const char* pszPreviewPath);
    bool IsMapMode() const { return m_bMapMode; }

    tesk::ListPanel* GetList() const { return m_pList; }
    // The open wait box, or null.
    tesk::MessageBox* GetWaitBox() const;
    const CPublishedFileListing& GetListing() const { return m_Listing; }
    // The item id of the first row that shows the entry, or -1.
    int FindRowItem(PublishedFileId_t nId) const;

    // ---- Frame ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCommand(const char* pszCommand) override;
    void OnClose() override;
    void OnTickSignal() override;

  private:
    void OnItemSelected(const char* pszPanelName);
    void OnItemDeselected();
    void OnChangedFile(uint64_t nPublishedFileId);
    void OnChildClosed();

    void OnDeleteFile();
    void OnDeleteFileConfirmed();
    void OnEditFile();
    void OnRefresh();
    // The selected row's item id, or -1.
    int GetSelectedRowItem() const;
    // "EditFile" and "DeleteFile" act on the selected row: enabled only while there is one.
    void UpdateButtons();
    void SetButtonEnabled(const char* pszName, bool bEnabled);
    void OpenNewEntryDialog();
    void OpenEditEntryDialog(int nItemId);
    void OpenDialogForMapMode();
    // -map mode ends the program with the window.
    void CloseForMapMode();
    // A message box over the window, modal, deleting itself when it closes.
    void ShowMessageBox(const char* pszTitle, const char* pszText);
    // The wait box takes the last title it was given (see SetWaitBoxTitle).
    void ApplyWaitBoxTitle();

    // ---- CPublishedFileListing::IHost ----
    void OpenWaitBox(const char* pszText) override;
    void SetWaitBoxTitle(const char* pszTitle) override;
    void CloseWaitBox() override;
    bool IsWaitBoxOpen() override { return GetWaitBox() != nullptr; }
    void ShowError(const char* pszText) override;
    void AddRow(const RemoteStorageGetPublishedFileDetailsResult_t& details) override;
    void RemoveRow(PublishedFileId_t nId) override;
    void OnListingComplete(bool bError) override;
    int GetTimeMillis() override;

    CPublishedFileListing m_Listing{this};
    const CPublishSettings* m_pSettings; // borrowed, may be null
    tesk::ListPanel* m_pList = nullptr;  // a child from the layout
    // The wait box deletes itself when it closes; the handle never outlives it.
    tesk::SafePanelHandle m_hWaitBox;
    // The title the wait box gets before it is painted next, when m_bWaitBoxTitlePending.
    CUtlHeapString m_WaitBoxTitle;
    bool m_bWaitBoxTitlePending = false;
    bool m_bSchemeApplied = false;
    bool m_bMapMode = false;
    CUtlHeapString m_MapPath;
    CUtlHeapString m_PreviewPath;
    // The keys of a row, made once: each row's values are written into it and the list copies it.
    KeyValuesOwner m_pRowKeys;

    static CPublishedFileBrowserDialog* s_pInstance;
};
