#include "PublishedFileBrowserDialog.h"

#include "CFilePublishDialog.h"
#include "corelib/calendartime.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "morvane/morvane.h"
#include "tesk/itesk.h"
#include "tesk/itesksystem.h"
#include "toolkit/Button.h"
#include "toolkit/ListPanel.h"
#include "toolkit/MessageBox.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kListName = "PublishedFileList";
constexpr const char* kEditButton = "EditFile";
constexpr const char* kDeleteButton = "DeleteFile";

// Text of the service, cut to its array when the array is full. A list cell looks up a narrow
// text that begins with '#' as a localisation token; such a text is stored wide so that it is
// shown as it stands. Others stay narrow: the list compares narrow cells without converting.
void WriteServiceText(KeyValues* pKey, const char* pchText, size_t nArray)
{
    const size_t nLength = strnlen(pchText, nArray);
    // A text that fills its array has no end of its own: it is cut there in a copy.
    std::string strCut;
    if (nLength == nArray) {
        strCut.assign(pchText, nLength);
        pchText = strCut.c_str();
    }
    if (pchText[0] != '#') {
        pKey->WriteString(nullptr, pchText);
        return;
    }
    std::vector<kchar> wide(nLength + 1);
    K_UTF8ToUnicode(pchText, wide.data(), int(wide.size() * sizeof(kchar)));
    pKey->WriteWideString(nullptr, wide.data());
}

// The keys of a row, in the order the row holds them.
enum RowKey { ROW_FILE, ROW_TITLE, ROW_ID, ROW_DESCRIPTION, ROW_UPDATED, ROW_KEY_COUNT };
constexpr const char* kRowKeys[ROW_KEY_COUNT] = {"file", "title", "publishedfileid", "desc",
                                                 "updated"};
constexpr const char* kIdKey = "publishedfileid";
} // namespace

CPublishedFileBrowserDialog* CPublishedFileBrowserDialog::s_pInstance = nullptr;

void CPublishedFileBrowserDialog::DeclareClassMaps(
    tesk::ClassMapBuilder<CPublishedFileBrowserDialog>& maps)
{
    maps.Message<&CPublishedFileBrowserDialog::OnItemSelected>("ItemSelected", "pPanelName");
    maps.Message<&CPublishedFileBrowserDialog::OnItemDeselected>("ItemDeselected");
    maps.Message<&CPublishedFileBrowserDialog::OnChangedFile>("ChangedFile", "nPublishedFileID");
    maps.Message<&CPublishedFileBrowserDialog::OnChildClosed>("ChildClosed");
}

CPublishedFileBrowserDialog::CPublishedFileBrowserDialog(tesk::Panel* pParent, const char* pszName,
                                                         const CPublishSettings* pSettings)
    : tesk::Frame(pParent, pszName), m_pSettings(pSettings)
{
    RegisterClassMapsOnce();
    s_pInstance = this;
    LoadControlSettings(k_pszLayoutFile);
    g_pTeskCore->AddTickSignal(GetPanelHandle(), 0);
}

CPublishedFileBrowserDialog::~CPublishedFileBrowserDialog()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

void CPublishedFileBrowserDialog::SetMapMode(const char* pszMapPath, const char* pszPreviewPath)
{
    m_bMapMode = true;
    m_MapPath = pszMapPath;
    m_PreviewPath = pszPreviewPath;
}

tesk::MessageBox* CPublishedFileBrowserDialog::GetWaitBox() const
{
    // A box already on its way out (hidden or fading) is not closed again.
    auto* pBox = static_cast<tesk::MessageBox*>(m_hWaitBox.Get());
    return pBox && pBox->IsVisible() && !pBox->IsFadingOut() ? pBox : nullptr;
}

void CPublishedFileBrowserDialog::ApplyScheme(ITeskScheme* pScheme)
{
    tesk::Frame::ApplyScheme(pScheme);
    // A scheme reload applies the scheme again: the columns, the rows and the listing are made
    // once.
    if (m_bSchemeApplied)
        return;
    m_bSchemeApplied = true;
    m_pList = dynamic_cast<tesk::ListPanel*>(FindChildNamed(kListName));
    if (!m_pList)
        Error("The layout %s has no list \"%s\"!", k_pszLayoutFile, kListName);
    m_pList->SetEnabled(true);
    m_pList->AddColumn(0, "title", "Title", 200, 0);
    m_pList->AddColumn(1, "file", "File", 200, 0);
    m_pList->AddColumn(2, "updated", "Last Updated", 80, 0);
    m_pList->SetCellSelectMode(false);
    m_pList->SetEmptyListText("No Published Files");
    m_pList->SetDragEnabled(false);
    m_pList->AddActionSignalTarget(this);
    m_pList->SetMultiselectEnabled(false);
    UpdateButtons();
    m_Listing.RefreshList();
}

void CPublishedFileBrowserDialog::OnTickSignal()
{
    ApplyWaitBoxTitle();
    m_Listing.OnTick();
}

// ---- Commands ----

void CPublishedFileBrowserDialog::OnCommand(const char* pszCommand)
{
    if (K_CompareNoCase(pszCommand, "DeleteFile") == 0)
        OnDeleteFile();
    else if (K_CompareNoCase(pszCommand, "DeleteFileConfirmed") == 0)
        OnDeleteFileConfirmed();
    else if (K_CompareNoCase(pszCommand, "EditFile") == 0)
        OnEditFile();
    else if (K_CompareNoCase(pszCommand, "AddFile") == 0)
        OpenNewEntryDialog();
    else if (K_CompareNoCase(pszCommand, "Refresh") == 0)
        OnRefresh();
    tesk::Frame::OnCommand(pszCommand);
}

int CPublishedFileBrowserDialog::GetSelectedRowItem() const
{
    return m_pList ? m_pList->GetSelectedItem(0) : -1;
}

void CPublishedFileBrowserDialog::OnDeleteFile()
{
    if (GetSelectedRowItem() < 0)
        return;
    auto* pBox =
        new tesk::MessageBox("Delete File", "Are you sure you want to delete this file?", this);
    pBox->SetCancelButtonVisible(true);
    pBox->SetOKCommand("DeleteFileConfirmed");
    pBox->AddActionSignalTarget(this);
    pBox->ShowModalOverFrame(this);
}

void CPublishedFileBrowserDialog::OnDeleteFileConfirmed()
{
    // The selection may have gone while the question was open.
    const int nItemId = GetSelectedRowItem();
    if (nItemId >= 0 && m_pList->IsValidItemId(nItemId))
        m_Listing.DeleteEntry(m_pList->GetItemUint64(nItemId, kIdKey));
}

void CPublishedFileBrowserDialog::OnEditFile()
{
    const int nItemId = GetSelectedRowItem();
    if (nItemId >= 0)
        OpenEditEntryDialog(nItemId);
}

void CPublishedFileBrowserDialog::OnRefresh()
{
    if (!m_pList)
        return;
    m_pList->RemoveAllItems();
    UpdateButtons();
    m_Listing.RefreshList();
}

void CPublishedFileBrowserDialog::OnItemSelected(const char*)
{
    UpdateButtons();
}

void CPublishedFileBrowserDialog::OnItemDeselected()
{
    UpdateButtons();
}

void CPublishedFileBrowserDialog::UpdateButtons()
{
    const bool bSelected = GetSelectedRowItem() >= 0;
    SetButtonEnabled(kEditButton, bSelected);
    SetButtonEnabled(kDeleteButton, bSelected);
}

void CPublishedFileBrowserDialog::SetButtonEnabled(const char* pszName, bool bEnabled)
{
    if (tesk::Panel* pButton = FindChildNamed(pszName))
        pButton->SetEnabled(bEnabled);
}

// ---- Messages ----

void CPublishedFileBrowserDialog::OnChangedFile(uint64_t nPublishedFileId)
{
    if (m_bMapMode) {
        CloseForMapMode();
        return;
    }
    m_Listing.RefreshEntry(nPublishedFileId);
}

void CPublishedFileBrowserDialog::OnChildClosed()
{
    if (m_bMapMode)
        CloseForMapMode();
}

void CPublishedFileBrowserDialog::CloseForMapMode()
{
    SetVisible(false);
    Close();
}

void CPublishedFileBrowserDialog::OnClose()
{
    tesk::Frame::OnClose();
    g_pTeskCore->Stop();
}

// ---- The publish dialog ----

void CPublishedFileBrowserDialog::OpenNewEntryDialog()
{
    auto* pDialog =
        new CFilePublishDialog(this, "PublishFileDialog", nullptr, nullptr, m_pSettings);
    pDialog->AddActionSignalTarget(this);
    pDialog->ShowModal();
    // Empty outside -map mode.
    pDialog->SetPendingFiles(m_MapPath.Text(), m_PreviewPath.Text());
}

void CPublishedFileBrowserDialog::OpenEditEntryDialog(int nItemId)
{
    if (!m_pList || !m_pList->IsValidItemId(nItemId))
        return;
    const RemoteStorageGetPublishedFileDetailsResult_t* pDetails =
        m_Listing.FindDetails(m_pList->GetItemUint64(nItemId, kIdKey));
    if (!pDetails)
        return;
    // The row shows the file name with '/': the dialog keeps the entry's own name, and shows it
    // the same way.
    const std::string strFile(pDetails->m_pchFileName,
                              strnlen(pDetails->m_pchFileName, sizeof(pDetails->m_pchFileName)));
    auto* pDialog =
        new CFilePublishDialog(this, "PublishFileDialog", pDetails, strFile.c_str(), m_pSettings);
    pDialog->AddActionSignalTarget(this);
    pDialog->SetResizable(false);
    pDialog->ShowModal();
    if (m_bMapMode)
        pDialog->SetPendingFiles(m_MapPath.Text(), m_PreviewPath.Text());
}

void CPublishedFileBrowserDialog::OpenDialogForMapMode()
{
    if (m_pList && m_MapPath.Length() > 0) {
        for (int nRow = 0; nRow < m_pList->GetItemCount(); ++nRow) {
            const int nItemId = m_pList->GetItemIdFromRow(nRow);
            char szFile[sizeof(RemoteStorageGetPublishedFileDetailsResult_t::m_pchFileName) + 1];
            if (CPublishedFileListing::IsEntryOfMap(
                    m_pList->GetItemText(nItemId, "file", szFile, sizeof(szFile)),
                    m_MapPath.Text())) {
                OpenEditEntryDialog(nItemId);
                return;
            }
        }
    }
    OpenNewEntryDialog();
}

// ---- The listing's host ----

void CPublishedFileBrowserDialog::OpenWaitBox(const char* pszText)
{
    m_bWaitBoxTitlePending = false; // a title for a box that has gone
    auto* pBox = new tesk::MessageBox("", pszText, this);
    pBox->SetOKButtonVisible(false);
    pBox->CenterOnScreen();
    pBox->MoveToFront();
    pBox->ShowModalOverFrame(nullptr);
    m_hWaitBox.Set(pBox);
}

void CPublishedFileBrowserDialog::SetWaitBoxTitle(const char* pszTitle)
{
    // A listing sets a title per request, many between two frames; a person sees only the one
    // the box shows when it is painted. So the box takes the last one once, at the frame's tick
    // (before the painting) or when it closes.
    m_WaitBoxTitle = pszTitle;
    m_bWaitBoxTitlePending = true;
}

void CPublishedFileBrowserDialog::ApplyWaitBoxTitle()
{
    if (!m_bWaitBoxTitlePending)
        return;
    m_bWaitBoxTitlePending = false;
    if (tesk::MessageBox* pBox = GetWaitBox())
        pBox->SetTitle(m_WaitBoxTitle.Text(), true);
}

void CPublishedFileBrowserDialog::CloseWaitBox()
{
    ApplyWaitBoxTitle(); // a box that fades out shows the last title
    tesk::MessageBox* pBox = GetWaitBox();
    // Forgotten first: the box deletes itself once it has closed.
    m_hWaitBox.Clear();
    if (pBox)
        pBox->CloseModal();
}

void CPublishedFileBrowserDialog::ShowMessageBox(const char* pszTitle, const char* pszText)
{
    auto* pBox = new tesk::MessageBox(pszTitle, pszText, this);
    pBox->ShowModalOverFrame(this);
}

void CPublishedFileBrowserDialog::ShowError(const char* pszText)
{
    ShowMessageBox("Error", pszText);
}

void CPublishedFileBrowserDialog::AddRow(
    const RemoteStorageGetPublishedFileDetailsResult_t& details)
{
    if (!m_pList)
        return;
    if (!m_pRowKeys) {
        m_pRowKeys.Reset(new KeyValues("item"));
        for (const char* pszKey : kRowKeys)
            m_pRowKeys->NewChild(pszKey);
    }
    // One row's tree is written for every row; the list keeps a packed copy of it.
    KeyValues* pRow = m_pRowKeys.Get();
    KeyValues* rgpKeys[ROW_KEY_COUNT];
    KeyValues* pKey = pRow->FirstChild();
    for (KeyValues*& pSlot : rgpKeys) {
        pSlot = pKey;
        pKey = pKey->NextSibling();
    }
    // The cloud name reads "mymaps\<file>": the list shows it with this system's '/'.
    char szFile[sizeof(details.m_pchFileName) + 1];
    const size_t nFile = strnlen(details.m_pchFileName, sizeof(details.m_pchFileName));
    std::replace_copy(details.m_pchFileName, details.m_pchFileName + nFile, szFile, '\\', '/');
    szFile[nFile] = '\0';
    WriteServiceText(rgpKeys[ROW_FILE], szFile, sizeof(szFile));
    WriteServiceText(rgpKeys[ROW_TITLE], details.m_rgchTitle, sizeof(details.m_rgchTitle));
    rgpKeys[ROW_ID]->WriteUint64(nullptr, details.m_nPublishedFileId);
    WriteServiceText(rgpKeys[ROW_DESCRIPTION], details.m_rgchDescription,
                     sizeof(details.m_rgchDescription));
    const CalendarTime updated(details.m_rtimeUpdated, true);
    char szUpdated[32];
    K_Format(szUpdated, sizeof(szUpdated), "%02d/%02d/%d", updated.GetMonth() + 1,
             updated.GetDayOfMonth(), updated.GetYear());
    rgpKeys[ROW_UPDATED]->WriteString(nullptr, szUpdated);
    m_pList->AddItem(pRow, 0, true, false);
}

int CPublishedFileBrowserDialog::FindRowItem(PublishedFileId_t nId) const
{
    if (!m_pList)
        return -1;
    // Rows by position: item ids are reused after a removal and need not run from 0 to the count.
    for (int nRow = 0; nRow < m_pList->GetItemCount(); ++nRow) {
        const int nItemId = m_pList->GetItemIdFromRow(nRow);
        if (m_pList->GetItemUint64(nItemId, kIdKey) == nId)
            return nItemId;
    }
    return -1;
}

void CPublishedFileBrowserDialog::RemoveRow(PublishedFileId_t nId)
{
    const int nItemId = FindRowItem(nId);
    if (nItemId >= 0)
        m_pList->RemoveItem(nItemId);
}

void CPublishedFileBrowserDialog::OnListingComplete(bool bError)
{
    // After an error a new entry could duplicate one that is not shown: nothing opens then.
    if (m_bMapMode && !bError)
        OpenDialogForMapMode();
}

int CPublishedFileBrowserDialog::GetTimeMillis()
{
    return g_pTeskSystem->GetTimeMillis();
}
