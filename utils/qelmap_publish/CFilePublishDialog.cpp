/*
 * Gathers a title, a description, a map and a preview, then hands them to m_Publisher as one
 * request. The constructor loads the layout, but its controls are looked up only in the first
 * ApplyScheme, so files given earlier wait in the pending fields. Chosen files go through m_Draft,
 * and an accepted one changes what is shown and updates the publish button. Buttons arrive as text
 * commands in OnCommand. The publisher reports back through the host methods, and an edited
 * entry's stored thumbnail is polled for on ticks.
 */
#include "CFilePublishDialog.h"

#include "JPGImagePanel.h"
#include "PublishSettings.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "tesk/itesk.h"
#include "tesk/itesksystem.h"
#include "toolkit/Button.h"
#include "toolkit/CheckButton.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TextEntry.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>

namespace {
constexpr const char* kLayoutFile = "PublishFileDialog.res";
constexpr const char* kTermsPath = "/fabrion/fabrionlegalagreement";
// Where the preview panel sits; the layout keeps this rectangle free.
constexpr int kPreviewX = 32;
constexpr int kPreviewY = 56;
constexpr int kPreviewWide = 225;
constexpr int kPreviewTall = 126;
// Messages of the service requests and the cloud upload fit in this many bytes.
constexpr int kMessageBytes = 512;

// A path as this system writes it: a cloud name's '\' shows as '/'.
void ShowPath(tesk::TextEntry* pEntry, const char* pszPath)
{
    std::string strShown(pszPath ? pszPath : "");
    std::replace(strShown.begin(), strShown.end(), '\\', '/');
    pEntry->SetText(strShown.c_str());
}

// The settings of a dialog that was handed none.
const CPublishSettings& SettingsOrNone(const CPublishSettings* pSettings)
{
    // The dialog keeps a reference to the result for its whole life, so this object must be
    // static: a local one would be gone on return.
    static const CPublishSettings s_None;
    return pSettings ? *pSettings : s_None;
}

// A text entry's text as UTF-8, read into nSize bytes (none without the entry).
std::string ReadEntryText(tesk::TextEntry* pEntry, int nSize)
{
    // The string starts as nSize zero bytes, so a missing entry yields an empty text. The resize
    // then drops the unused tail: "abc" read into 128 bytes comes back with length 3.
    std::string strText(size_t(nSize), '\0');
    if (pEntry)
        pEntry->GetText(&strText[0], nSize);
    strText.resize(strlen(strText.c_str()));
    return strText;
}

int32_t ServiceEnvironment()
{
    IPlovikUtils* pUtils = PlovikUtils();
    return pUtils ? pUtils->GetServiceEnvironment() : int32_t(k_EServiceEnvironmentPublic);
}
} // namespace

void CFilePublishDialog::DeclareClassMaps(tesk::ClassMapBuilder<CFilePublishDialog>& maps)
{
    maps.Message<&CFilePublishDialog::OnFileSelected>("FileSelected", "fullpath");
}

// Members are initialised in the order the header declares them, whatever the order here:
// m_Settings must stay declared before m_Draft and m_Publisher, which are built from it.
CFilePublishDialog::CFilePublishDialog(tesk::Panel* pParent, const char* pszName,
                                       const RemoteStorageGetPublishedFileDetailsResult_t* pStored,
                                       const char* pszStoredFileName,
                                       const CPublishSettings* pSettings)
    : tesk::Frame(pParent, pszName), m_Settings(SettingsOrNone(pSettings)),
      m_Draft(m_Settings.GetMapHelpPage()), m_Publisher(this, m_Settings)
{
    RegisterClassMapsOnce();
    SetDeleteOnClose(true);
    // A new entry keeps this zeroed record, whose empty strings FillTextFields later puts in the
    // text fields.
    memset(&m_Stored, 0, sizeof(m_Stored));
    if (pStored) {
        memcpy(&m_Stored, pStored, sizeof(m_Stored));
        m_StoredFileName = pszStoredFileName ? pszStoredFileName : "";
        m_bNewEntry = false;
        // The stored name serves as the map path until another map is chosen; an update that sends
        // only a new preview derives the thumbnail's path from it.
        m_Draft.SetMapPath(m_StoredFileName.Text());
    } else {
        m_Stored.m_nPublishedFileId = k_PublishedFileIdInvalid;
        m_Stored.m_hFile = k_UGCHandleInvalid;
        m_Stored.m_hPreviewFile = k_UGCHandleInvalid;
    }
    g_pTeskCore->AddTickSignal(GetPanelHandle(), 0);
    LoadControlSettings(kLayoutFile);
    // The layout is drawn for one size: a new entry's dialog has no grip, as an edited one.
    SetResizable(false);

    // SetPreviewFile uses this panel without a null test, so it must exist before any picture is
    // taken.
    m_pPreviewPanel = new CJPGImagePanel(this, "PreviewImage");
    m_pPreviewPanel->SetBounds(kPreviewX, kPreviewY, kPreviewWide, kPreviewTall);
    m_pPreviewPanel->SetFillColor(Color(0, 0, 0, 255));
    m_pPreviewPanel->SetShouldScaleImage(true);
    m_pPreviewPanel->SetVisible(true);
}

CFilePublishDialog::~CFilePublishDialog() = default;

// Before the first scheme the controls are still null, so the paths are only kept and
// ApplyFirstScheme takes them. A second call before that replaces both.
void CFilePublishDialog::SetPendingFiles(const char* pszMapPath, const char* pszPreviewPath)
{
    m_PendingMapPath = pszMapPath ? pszMapPath : "";
    m_PendingPreviewPath = pszPreviewPath ? pszPreviewPath : "";
    m_bPendingFiles = true;
    // Files given after the first scheme are taken at once.
    if (m_bSchemeApplied)
        ApplyPendingFiles();
}

void CFilePublishDialog::ApplyPendingFiles()
{
    // The preview first, then the map.
    m_bPendingFiles = false;
    if (m_PendingPreviewPath.Length() > 0)
        SetPreviewFile(m_PendingPreviewPath.Text());
    if (m_PendingMapPath.Length() > 0)
        SetMapFile(m_PendingMapPath.Text());
}

// ---- Scheme ----

void CFilePublishDialog::ApplyScheme(ITeskScheme* pScheme)
{
    tesk::Frame::ApplyScheme(pScheme);
    // Reloading the scheme (Ctrl+Shift+Alt+R) must not reset what the player typed or chose.
    if (m_bSchemeApplied)
        return;
    m_bSchemeApplied = true;
    ApplyFirstScheme();
}

tesk::Panel* CFilePublishDialog::FindRequiredControl(const char* pszName)
{
    tesk::Panel* pPanel = FindChildNamed(pszName);
    if (!pPanel)
        Error("The publish dialog's layout %s has no control \"%s\".\n", kLayoutFile, pszName);
    return pPanel;
}

// Looks up the controls before any file is taken, because SetMapFile and SetPreviewFile end in
// UpdatePublishButton, which does nothing until the button and the box are known. The call at the
// end sets the button's state also when no file was pending or accepted.
void CFilePublishDialog::ApplyFirstScheme()
{
    // dynamic_cast gives null for a control of another class, so the test below catches a wrong
    // kind. The description is optional and left out of that test.
    m_pTitleEntry = dynamic_cast<tesk::TextEntry*>(FindRequiredControl("FileTitle"));
    m_pDescEntry = dynamic_cast<tesk::TextEntry*>(FindChildNamed("FileDesc"));
    m_pSourceEntry = dynamic_cast<tesk::TextEntry*>(FindRequiredControl("SourceFile"));
    m_pPublishButton = dynamic_cast<tesk::Button*>(FindRequiredControl("ButtonPublish"));
    m_pAgreementBox = dynamic_cast<tesk::CheckButton*>(FindRequiredControl("CheckboxFabrion"));
    if (!m_pTitleEntry || !m_pSourceEntry || !m_pPublishButton || !m_pAgreementBox)
        Error("The publish dialog's layout %s holds a control of the wrong kind.\n", kLayoutFile);

    // The service's texts and file names are shown as they are: a title that begins with '#'
    // is no token to look up (an update would send the token's text back).
    m_pTitleEntry->SetLocalizeTokens(false);
    m_pSourceEntry->SetLocalizeTokens(false);
    m_pTitleEntry->AddActionSignalTarget(this);
    if (m_pDescEntry) {
        m_pDescEntry->SetLocalizeTokens(false);
        m_pDescEntry->SetMultiline(true);
        m_pDescEntry->SetEnterInsertsNewLine(true);
    }
    ShowPath(m_pSourceEntry, m_Draft.GetMapPath());
    m_pAgreementBox->SetSelected(false);
    if (!m_bNewEntry) {
        // The changed command sends a press of the button to the "Update" branch of OnCommand.
        m_pPublishButton->SetText("Update");
        m_pPublishButton->SetCommand("Update");
    }
    // Only one of the two runs: a download finishing later would otherwise replace a pending
    // preview.
    if (m_bPendingFiles)
        ApplyPendingFiles();
    else
        RequestExistingPreview();
    FillTextFields();
    UpdatePublishButton();
}

void CFilePublishDialog::FillTextFields()
{
    char szTitle[sizeof(m_Stored.m_rgchTitle)];
    K_CopyString(szTitle, m_Stored.m_rgchTitle, int(sizeof(szTitle)));
    m_pTitleEntry->SetText(szTitle);
    if (m_pDescEntry) {
        char szDescription[sizeof(m_Stored.m_rgchDescription)];
        K_CopyString(szDescription, m_Stored.m_rgchDescription, int(sizeof(szDescription)));
        m_pDescEntry->SetText(szDescription);
    }
    if (m_StoredFileName.Length() > 0)
        ShowPath(m_pSourceEntry, m_StoredFileName.Text());
}

// ---- Map and preview ----

void CFilePublishDialog::SetMapFile(const char* pszPath)
{
    char szMessage[kMessageBytes];
    // A null path is dropped silently, since szMessage is filled only by a refused ChooseMap.
    if (!pszPath || !m_Draft.ChooseMap(pszPath, szMessage, sizeof(szMessage))) {
        if (pszPath)
            ShowMessage(szMessage);
        return;
    }
    char szBaseName[k_cchFilenameMax];
    char szShown[k_cchFilenameMax];
    // Only the shown text is shortened: "maps/town.bsp" appears as "town.bsp", while the draft
    // keeps the path as given.
    K_FileBaseName(pszPath, szBaseName, sizeof(szBaseName));
    K_Format(szShown, sizeof(szShown), "%s.bsp", szBaseName);
    if (m_pSourceEntry)
        m_pSourceEntry->SetText(szShown);
    UpdatePublishButton();
}

// A refused picture leaves the draft's preview and the panel untouched. bChosenAnew affects only
// the draft's change flags, so the stored thumbnail can be shown without being marked for sending.
void CFilePublishDialog::SetPreviewFile(const char* pszPath, bool bChosenAnew)
{
    if (!pszPath)
        return;
    char szMessage[kMessageBytes];
    if (!m_Draft.ChoosePreview(pszPath, szMessage, sizeof(szMessage), bChosenAnew)) {
        ShowMessage(szMessage);
        return;
    }
    // The draft's picture has the size of its box, 555 by 312 here, and the panel is 225 by 126,
    // so scaling must be on.
    m_pPreviewPanel->SetShouldScaleImage(true);
    m_pPreviewPanel->SetPictureRGBA(m_Draft.GetPreviewPixels(), m_Draft.GetPreviewWide(),
                                    m_Draft.GetPreviewTall());
    UpdatePublishButton();
}

void CFilePublishDialog::UpdatePublishButton()
{
    // Both are null until ApplyFirstScheme has found them. After that, a new entry with a map but
    // no preview keeps the button off even with the box ticked; for an edited entry the tick is
    // enough.
    if (!m_pPublishButton || !m_pAgreementBox)
        return;
    m_pPublishButton->SetEnabled(m_Draft.CanPublish(m_bNewEntry, m_pAgreementBox->IsSelected()));
}

void CFilePublishDialog::RequestExistingPreview()
{
    if (m_bNewEntry)
        return;
    // The box stays up until OnTickSignal sees the download complete or fail.
    ShowWaitBox("Retrieving file information...");
    char szName[k_cchFilenameMax];
    K_Format(szName, sizeof(szName), "%" PRIu64 "_thumb.jpg", m_Stored.m_nPublishedFileId);
    m_PreviewDownload.StartDownload(m_Stored.m_hPreviewFile, nullptr, szName, 0, false);
    m_bDownloadPending = true;
}

// Polls the thumbnail download while one is pending. Both end states clear the flag, so a result
// is handled once; in other states the next tick asks again.
void CFilePublishDialog::OnTickSignal()
{
    tesk::Frame::OnTickSignal();
    if (!m_bDownloadPending)
        return;
    const int nState = m_PreviewDownload.PollWrite();
    if (nState == CUGCFileRequest::k_EStateFailed) {
        Warning("An error occurred while attempting to download a file from the UGC server!\n");
        m_bDownloadPending = false;
        CloseWaitBox();
        return;
    }
    if (nState != CUGCFileRequest::k_EStateComplete)
        return;
    m_bDownloadPending = false;
    CloseWaitBox();
    char szLocal[k_cchFilenameMax];
    char szFull[k_cchFilenameMax];
    m_PreviewDownload.GetLocalFilePath(szLocal, sizeof(szLocal));
    // A path the file system resolves is loaded by its full name, otherwise by the name the
    // request reported. Passing false keeps an update from sending the stored picture back.
    if (g_pFileSystem && g_pFileSystem->FindLocalPath(szLocal, szFull, sizeof(szFull)))
        SetPreviewFile(szFull, false);
    else
        SetPreviewFile(szLocal, false);
}

void CFilePublishDialog::OnFileSelected(const char* pszFullPath)
{
    switch (m_eOpenMode) {
        case OpenMode::Map:
            SetMapFile(pszFullPath);
            break;
        case OpenMode::Preview:
            SetPreviewFile(pszFullPath);
            break;
        case OpenMode::None:
            break;
    }
}

// ---- Commands ----

void CFilePublishDialog::OnCommand(const char* pszCommand)
{
    if (K_CompareNoCase(pszCommand, "Publish") == 0) {
        // Refused only when both texts are empty: a title alone or a description alone passes. A
        // missing description field counts as empty, so the title is then required.
        if ((!m_pTitleEntry || m_pTitleEntry->GetTextLength() < 1) &&
            (!m_pDescEntry || m_pDescEntry->GetTextLength() < 1)) {
            ShowMessage("You cannot publish a file without a title and description!");
            return;
        }
        OnPublishCommand();
    } else if (K_CompareNoCase(pszCommand, "Update") == 0) {
        // The returned strings live until the end of this statement, so their pointers hold
        // through the call and no longer.
        m_Publisher.UpdateEntry(m_Stored, m_Draft, GetTitleText().c_str(),
                                GetDescriptionText().c_str());
    } else if (K_CompareNoCase(pszCommand, "MapBrowse") == 0) {
        OpenFileDialog(OpenMode::Map);
    } else if (K_CompareNoCase(pszCommand, "PreviewBrowse") == 0) {
        OpenFileDialog(OpenMode::Preview);
    } else if (K_CompareNoCase(pszCommand, "ViewTerms") == 0) {
        OpenTerms();
    } else if (K_CompareNoCase(pszCommand, "AgreementChanged") == 0) {
        UpdatePublishButton();
    }
    tesk::Frame::OnCommand(pszCommand);
}

void CFilePublishDialog::OnPublishCommand()
{
    // The button is enabled only for a complete entry; the command may still come by name.
    if (!m_Draft.CanPublish(m_bNewEntry, m_pAgreementBox && m_pAgreementBox->IsSelected()))
        return;
    m_Publisher.PublishEntry(m_Draft, GetTitleText().c_str(), GetDescriptionText().c_str());
}

void CFilePublishDialog::OpenFileDialog(OpenMode eMode)
{
    // Set before the dialog opens, because OnFileSelected gets only a path and reads the mode to
    // tell a map from a preview.
    m_eOpenMode = eMode;
    auto* pDialog = new tesk::FileOpenDialog(this, "Select File", true, nullptr);
    pDialog->ApplySchemeAndLayoutNow();
    if (eMode == OpenMode::Map)
        pDialog->AddFilter(GetMapFileFilter(), GetMapFileFilterText(), true);
    else
        pDialog->AddFilter(GetPreviewFileFilter(), GetPreviewFileFilterText(), true);
    char szFolder[k_cchFilenameMax];
    if (g_pFileSystem && g_pFileSystem->GetCurrentFolder(szFolder, sizeof(szFolder)))
        pDialog->SetStartDirectory(szFolder);
    pDialog->CenterOnScreen();
    pDialog->AddActionSignalTarget(this);
    pDialog->SetDeleteOnClose(true);
    pDialog->ShowModal();
}

void CFilePublishDialog::OpenTerms()
{
    char szAddress[1024];
    if (m_Settings.BuildCommunityAddress(ServiceEnvironment(), kTermsPath, szAddress,
                                         sizeof(szAddress)))
        OpenWebPage(szAddress);
}

void CFilePublishDialog::OnClose()
{
    tesk::Frame::OnClose();
    PostActionSignal(new KeyValues("ChildClosed"));
}

// ---- Message and wait boxes ----

void CFilePublishDialog::ShowMessage(const char* pszText)
{
    auto* pBox = new tesk::MessageBox("", pszText, this);
    pBox->ShowModalOverFrame(nullptr);
}

void CFilePublishDialog::ShowWaitBox(const char* pszText)
{
    // Only one wait box is tracked, so the open one must go before m_pWaitBox is overwritten;
    // otherwise nothing here could close it.
    CloseWaitBox();
    auto* pBox = new tesk::MessageBox("", pszText, this);
    pBox->SetOKButtonVisible(false);
    pBox->CenterOnScreen();
    pBox->MoveToFront();
    pBox->ShowModalOverFrame(nullptr);
    m_pWaitBox = pBox;
    m_hWaitBox.Set(pBox);
}

void CFilePublishDialog::CloseWaitBox()
{
    // The box deletes itself when it closes: it is closed once and forgotten.
    if (tesk::MessageBox* pBox = GetWaitBox())
        pBox->CloseModal();
    m_pWaitBox = nullptr;
    m_hWaitBox.Clear();
}

// m_pWaitBox gives the typed pointer and m_hWaitBox tells whether the box still exists: once it is
// deleted the handle finds nothing and the stale pointer is not used.
tesk::MessageBox* CFilePublishDialog::GetWaitBox() const
{
    return m_hWaitBox.Get() ? m_pWaitBox : nullptr;
}

std::string CFilePublishDialog::GetTitleText()
{
    return ReadEntryText(m_pTitleEntry, k_cchPublishedDocumentTitleMax);
}

std::string CFilePublishDialog::GetDescriptionText()
{
    return ReadEntryText(m_pDescEntry, k_cchPublishedDocumentDescriptionMax);
}

// ---- The publisher's host ----

void CFilePublishDialog::OpenWebPage(const char* pszAddress)
{
    if (pszAddress && pszAddress[0] && g_pTeskSystem)
        g_pTeskSystem->ShellOpen("open", pszAddress);
}

// The signal is posted first and the close comes last: the dialog is set to delete itself on
// closing, and m_Publisher goes with it, so nothing may rely on either afterwards.
void CFilePublishDialog::OnEntryChanged(PublishedFileId_t nId)
{
    auto* pMessage = new KeyValues("ChangedFile");
    pMessage->WriteUint64("nPublishedFileID", nId);
    PostActionSignal(pMessage);
    CloseModal();
}
