// The browser window on the real UI core, headless, against the local service in a temporary
// state root (ids above 2^32, one result per pass unless a case says otherwise): the progress
// titles and rows, a failed details request, no entries, the time-out, deletes of the first and
// the last row, a scheme reload that must change nothing, the buttons that need a selection and
// the focus leaving Delete with its row and coming back to the list after a Refresh, service
// texts shown as they stand, file names shown with '/', the window with three entries as a
// picture, and wheel notches over a long list that paint its new rows only.

#include "PublishedFileBrowserDialog.h"

#include "CFilePublishDialog.h"
#include "ServiceCalls.h"
#include "ToolSupport.h"
#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "testsupport/FatalError.h"
#include "testsupport/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"
#include "toolkit/MessageBox.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TextImage.h"
#include "trovash/ifilesystem.h"

#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tool_test;

namespace {
// Above 2^32 like the entry ids: cut to 32 bits, 5000000001 would come back as 705032705, so a
// narrowed id can't pass for the real one.
constexpr uint64_t kUserId = 5000000001ull;
// Written the way Boxes() joins a box: the title "Error", a colon and a space, then the message. A
// failed listing and a failed details request both end in this text.
const char* const kRetrievalError =
    "Error: An error occurred while retrieving file information.\nSome files will not be shown!";
const char* const kTimeout = "Error: File retrieval has timed out!\nSome files may be missing "
                             "from the list. Please try again.";

// Returns the title as displayed, cut to 255 characters. The buffer starts out empty, so a title
// that writes nothing gives "".
std::string TitleOf(tesk::Frame* pFrame)
{
    char szTitle[256] = "";
    pFrame->GetTitleImage()->GetText(szTitle, sizeof(szTitle));
    return szTitle;
}

// Each test starts the service first, publishes its entries, then opens the window and drives it
// with Pass() or Step(). Pass() lets service results in. Step() runs frames alone, so a test can
// hold a result back while the window goes on.
class PublishedFileBrowserDialogTest : public toolkit_test::WindowTreeTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the next line would use a file system that may not have been set up.
        if (HasFatalFailure())
            return;
        g_pFileSystem->AddSearchPath(QELMAP_PUBLISH_RESOURCE_DIR, "MOD");
        // Downloaded thumbnails of edited entries go here.
        g_pFileSystem->AddSearchPath(m_Local.Path().c_str(), "LOCAL");
        // A function static, so the token file is added once per process, by the first test to get
        // here. It is looked up under "MOD", so that search path has to be added before this line.
        // Later tests just check the remembered result.
        static const bool s_bTokens =
            m.m_pLocalize->AddFile("qelmap_publish_english.txt", "MOD", false);
        ASSERT_TRUE(s_bTokens);
    }
    // The order matters: the window goes first, while the service and the resources it uses still
    // exist, then the service, then the search paths, and the UI core of the base fixture last.
    void TearDown() override
    {
        // Open() hands out a plain pointer and tests leave the window to this line. The check
        // covers tests that opened none or deleted theirs, as the map mode test does.
        if (CPublishedFileBrowserDialog::GetInstance())
            delete CPublishedFileBrowserDialog::GetInstance();
        PlovikAPI_Shutdown();
        // gtest runs TearDown even after SetUp stopped with a fatal failure, so the file system
        // may be missing here.
        if (g_pFileSystem) {
            g_pFileSystem->RemoveSearchPaths("MOD");
            g_pFileSystem->RemoveSearchPaths("LOCAL");
        }
        m.m_pTesk->Start(); // a closed window stops the UI core
        WindowTreeTest::TearDown();
    }

    // The service with ids above 2^32, stepping one request of a chain per pass.
    bool Start(const std::string& strSettings = std::string())
    {
        // The caller's settings are appended last. A test that gives CallbackBudgetMs again, as
        // the Refresh test does with 1000, counts on its later value replacing the 0 given here.
        return StartLocalService(m_StateRoot.Path(), kUserId,
                                 "\"CallbackBudgetMs\" \"0\"\n\"FirstPublishedFileId\" "
                                 "\"5000000000\"\n" +
                                     strSettings);
    }
    // Publishes straight to the service without the window, one entry per title. The ids come back
    // in the order of the titles, which is why tests can compare them with the rows by index.
    std::vector<PublishedFileId_t> PublishSome(const std::vector<std::string>& titles)
    {
        std::vector<PublishedFileId_t> ids;
        for (const std::string& strTitle : titles)
            ids.push_back(PublishEntryDirectly(strTitle, "description of " + strTitle));
        return ids;
    }
    // Creates and shows the window but runs no frame. The listing starts with the first Step() or
    // Pass(), when the scheme is applied, so a test can still change the window's mode before
    // that.
    CPublishedFileBrowserDialog* Open()
    {
        auto* pBrowser = new CPublishedFileBrowserDialog(m_pRoot, "PublishedFileBrowserDialog");
        pBrowser->CenterOnScreen();
        pBrowser->Activate();
        pBrowser->SetResizable(false);
        pBrowser->SetSystemMenuButtonVisible(false);
        return pBrowser;
    }
    // One pass of the tool's frame loop: the client's callbacks, then a frame.
    void Pass(int nPasses = 1)
    {
        // Callbacks come before the frame, so what a service result changes or posts is handled
        // and drawn within the same pass.
        for (int i = 0; i < nPasses; ++i) {
            PlovikAPI_RunCallbacks();
            Step();
        }
    }
    // Passes until the listing is over and its wait box has gone (false after 200).
    bool ListAll(CPublishedFileBrowserDialog* pBrowser)
    {
        // The pass comes before the check on purpose: a window just opened is not listing yet and
        // has no wait box, so checking first would report a finished listing that had not begun.
        for (int i = 0; i < 200; ++i) {
            Pass();
            if (!pBrowser->GetListing().IsListing() && !pBrowser->GetWaitBox())
                return true;
        }
        return false;
    }
    // "Title: text" of every open message box but the wait box, back to front; closed boxes that
    // still fade out are left out.
    std::vector<std::string> Boxes(CPublishedFileBrowserDialog* pBrowser)
    {
        // Two frames let a box that was just asked for appear. No callbacks run here, so looking
        // at the boxes doesn't move the service on.
        Step(2);
        std::vector<std::string> boxes;
        for (int i = 0; i < m.m_pSurface->GetPopupCount(); ++i) {
            tesk::SafePanelHandle hPopup;
            hPopup.SetHandle(m.m_pSurface->GetPopup(i));
            // Popups include menus, dialogs and the browser itself. The cast gives null for
            // whatever is not a message box, and such popups are skipped.
            auto* pBox = dynamic_cast<tesk::MessageBox*>(hPopup.Get());
            if (!pBox || pBox == pBrowser->GetWaitBox() || !pBox->IsVisible() ||
                pBox->IsFadingOut())
                continue;
            char szText[512] = "";
            pBox->GetTextLabel()->GetText(szText, sizeof(szText));
            boxes.push_back(TitleOf(pBox) + ": " + szText);
        }
        return boxes;
    }
    // The last popup is the front one. Returns null when there is no popup or when the front one
    // is not a message box.
    tesk::MessageBox* FrontBox()
    {
        const int nCount = m.m_pSurface->GetPopupCount();
        tesk::SafePanelHandle hPopup;
        hPopup.SetHandle(nCount > 0 ? m.m_pSurface->GetPopup(nCount - 1) : 0);
        return dynamic_cast<tesk::MessageBox*>(hPopup.Get());
    }
    // Item ids are not row numbers, so each row is first turned into its item. The entry id is
    // read as 64 bits, which keeps the part above 2^32.
    std::vector<PublishedFileId_t> RowIds(tesk::ListPanel* pList)
    {
        std::vector<PublishedFileId_t> ids;
        for (int nRow = 0; nRow < pList->GetItemCount(); ++nRow)
            ids.push_back(pList->GetItemUint64(pList->GetItemIdFromRow(nRow), "publishedfileid"));
        return ids;
    }
    // Narrows each character to one byte, which is right for ASCII cells. A test of other text has
    // to read the wide string itself, as ServiceTextsAreShownAsTheyStand does.
    std::string CellText(tesk::ListPanel* pList, int nRow, int nColumn)
    {
        kchar wszText[256];
        pList->GetCellText(pList->GetItemIdFromRow(nRow), nColumn, wszText, sizeof(wszText));
        std::string strText;
        for (const kchar* p = wszText; *p; ++p)
            strText += char(*p);
        return strText;
    }
    // Goes the way a user does: select, ask, confirm. It returns right after the click, so the
    // caller must run passes before the row can be gone. The ASSERT inside leaves this helper
    // alone, not the calling test, so callers check the rows themselves.
    void DeleteRowThroughTheBox(CPublishedFileBrowserDialog* pBrowser, int nRow)
    {
        tesk::ListPanel* pList = pBrowser->GetList();
        pList->SetSingleSelectedItem(pList->GetItemIdFromRow(nRow));
        pBrowser->OnCommand("DeleteFile");
        EXPECT_EQ(Boxes(pBrowser), std::vector<std::string>{
                                       "Delete File: Are you sure you want to delete this file?"});
        tesk::MessageBox* pBox = FrontBox();
        ASSERT_NE(pBox, nullptr);
        Click(pBox->GetOKButton());
    }

    // The publish dialog that is open (not closing), or null.
    CFilePublishDialog* PublishDialog()
    {
        for (int i = 0; i < m.m_pSurface->GetPopupCount(); ++i) {
            tesk::SafePanelHandle hPopup;
            hPopup.SetHandle(m.m_pSurface->GetPopup(i));
            auto* pDialog = dynamic_cast<CFilePublishDialog*>(hPopup.Get());
            // A closed dialog remains a popup while it fades out, so being in the popup list is
            // not enough to count as open.
            if (pDialog && pDialog->IsVisible() && !pDialog->IsFadingOut())
                return pDialog;
        }
        return nullptr;
    }

    // As members of the fixture the folders outlive TearDown, so the service shuts down while its
    // files still exist. Within one test the state also survives a restart of the service, which
    // ThreeEntriesLookAsStored relies on.
    CTempFolder m_StateRoot{"qelmap-browser"};
    CTempFolder m_Local{"qelmap-browser-local"};
};
} // namespace

TEST_F(PublishedFileBrowserDialogTest, ThreeEntriesComeWithTheirProgressInOrder)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0", "Level 1", "Level 2"});
    // Guards the test itself: with ids that fit 32 bits, a cut id would go unnoticed in the row
    // checks below.
    ASSERT_GT(ids[0], 0xFFFFFFFFull);
    CPublishedFileBrowserDialog* pBrowser = Open();
    Step(); // the scheme is applied: the listing starts
    // GetWaitBox() turns null as soon as the box closes, while the panel lives on to fade out.
    // This handle follows the panel itself and shows later that it was really deleted.
    tesk::SafePanelHandle hWaitBox(pBrowser->GetWaitBox());
    ASSERT_NE(pBrowser->GetWaitBox(), nullptr);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pBrowser->GetWaitBox()->GetPanelHandle());
    char szText[128] = "";
    pBrowser->GetWaitBox()->GetTextLabel()->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "Retrieving files from Plovik Cloud, please wait...");

    std::vector<std::string> titles;
    // Pass 1 brings the page of ids and the title "1 of 3", passes 2 and 3 each bring one entry
    // and the next title, and pass 4 brings the third entry and closes the box. Four passes
    // therefore give three titles.
    for (int i = 0; i < 4; ++i) {
        Pass();
        if (pBrowser->GetWaitBox())
            titles.push_back(TitleOf(pBrowser->GetWaitBox()));
    }
    // The box closes in the pass that brings the last entry.
    EXPECT_EQ(titles, (std::vector<std::string>{"Downloading (1 of 3)", "Downloading (2 of 3)",
                                                "Downloading (3 of 3)"}));
    EXPECT_EQ(pBrowser->GetWaitBox(), nullptr);
    EXPECT_EQ(RowIds(pBrowser->GetList()), ids);
    EXPECT_EQ(pBrowser->GetList()->GetColumnCount(), 3);
    EXPECT_EQ(CellText(pBrowser->GetList(), 1, 0), "Level 1");
    EXPECT_EQ(CellText(pBrowser->GetList(), 1, 1), "mymaps/old.bsp") << "shown with '/'";
    // The expected date comes from the service's own record, taken as UTC. tm_mon counts from 0
    // and tm_year from 1900, so month 10, day 14, year 123 reads 11/14/2023.
    const RemoteStorageGetPublishedFileDetailsResult_t details = FetchDetails(ids[1]);
    const time_t nUpdated = details.m_rtimeUpdated;
    tm parts{};
    gmtime_r(&nUpdated, &parts);
    char szDate[32];
    snprintf(szDate, sizeof(szDate), "%02d/%02d/%d", parts.tm_mon + 1, parts.tm_mday,
             parts.tm_year + 1900);
    EXPECT_EQ(CellText(pBrowser->GetList(), 1, 2), szDate);
    EXPECT_TRUE(Boxes(pBrowser).empty());
    Step(15);
    EXPECT_EQ(hWaitBox.Get(), nullptr) << "the wait box deletes itself";
    // A wait box that went away without giving up its modal state would leave the window deaf to
    // input.
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);

    // "Refresh" empties the list; the same entries come back, each once.
    pBrowser->OnCommand("Refresh");
    // Checked before any frame or callback: the command itself clears the rows, so old rows can't
    // mix with the new listing.
    EXPECT_EQ(pBrowser->GetList()->GetItemCount(), 0);
    ASSERT_TRUE(ListAll(pBrowser));
    EXPECT_EQ(RowIds(pBrowser->GetList()), ids);
}

TEST_F(PublishedFileBrowserDialogTest, ServiceTextsAreShownAsTheyStand)
{
    ASSERT_TRUE(Start());
    // The title below must be a real token. If it had no translation, a list that wrongly
    // localized titles would show the same text and the test would prove nothing.
    ASSERT_NE(m.m_pLocalize->Find("#QelMapPublish_Title"), nullptr);
    PublishSome({"#QelMapPublish_Title", "Ünïcode title"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    tesk::ListPanel* pList = pBrowser->GetList();
    EXPECT_EQ(CellText(pList, 0, 0), "#QelMapPublish_Title");
    // Read as wide text because CellText() would cut the letters outside ASCII.
    kchar wszText[64];
    pList->GetCellText(pList->GetItemIdFromRow(1), 0, wszText, sizeof(wszText));
    EXPECT_EQ(std::u16string(wszText), u"Ünïcode title");
    EXPECT_STREQ(pList->GetItemValues(pList->GetItemIdFromRow(1))->ReadString("desc"),
                 "description of Ünïcode title");
}

TEST_F(PublishedFileBrowserDialogTest, AFailedDetailsRequestLeavesItsRowOutAndSaysSoAtTheEnd)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0", "Level 1", "Level 2"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    Step();
    Pass(); // the page; the first details request goes out
    // The delete has to come after the page: before it, the page would name two entries and no
    // request would fail. Now ids[1] is already on the list of things to fetch, its details fail,
    // and the listing still goes on to ids[2].
    PlovikRemoteStorage()->DeletePublishedFile(ids[1]);
    ASSERT_TRUE(ListAll(pBrowser));
    EXPECT_EQ(RowIds(pBrowser->GetList()), (std::vector<PublishedFileId_t>{ids[0], ids[2]}));
    EXPECT_EQ(Boxes(pBrowser), std::vector<std::string>{kRetrievalError});
}

TEST_F(PublishedFileBrowserDialogTest, WithoutEntriesTheWaitBoxClosesWithTheFirstResult)
{
    ASSERT_TRUE(Start());
    CPublishedFileBrowserDialog* pBrowser = Open();
    Step();
    ASSERT_NE(pBrowser->GetWaitBox(), nullptr);
    // An empty page leaves no details to ask for, so a single pass ends the listing.
    Pass();
    EXPECT_EQ(pBrowser->GetWaitBox(), nullptr);
    EXPECT_EQ(pBrowser->GetList()->GetItemCount(), 0);
    EXPECT_TRUE(Boxes(pBrowser).empty());
    // The empty list, first in tab order, lets Tab go on to Add.
    pBrowser->Activate();
    pBrowser->GetList()->RequestFocus(0);
    Step(2);
    // Makes sure that Tab starts from the list, otherwise reaching Add would say nothing about the
    // empty list.
    ASSERT_EQ(m.m_pInput->GetFocus(), pBrowser->GetList()->GetPanelHandle());
    User().Press(KEY_TAB);
    Step();
    EXPECT_EQ(m.m_pInput->GetFocus(), pBrowser->FindChildNamed("AddFile")->GetPanelHandle());
}

TEST_F(PublishedFileBrowserDialogTest, AfterARefreshTheListHasTheFocusAgain)
{
    // Each listing ends in the pass that opened its wait box, and the second Refresh comes
    // while the first one's box still fades out.
    ASSERT_TRUE(Start("\"CallbackBudgetMs\" \"1000\"\n"));
    PublishSome({"Level 0", "Level 1"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    // Lets the first listing's box fade out fully, so the first Refresh starts without one and the
    // second comes on top of a fading one.
    Step(15);
    pBrowser->GetList()->RequestFocus(0);
    Step(2);
    const PanelHandle hList = pBrowser->GetList()->GetPanelHandle();
    ASSERT_EQ(m.m_pInput->GetFocus(), hList);
    for (int i = 0; i < 2; ++i) {
        pBrowser->OnCommand("Refresh");
        Pass();
        // If a listing took longer, the next Refresh would not meet a box that is still fading,
        // which is the case under test.
        ASSERT_EQ(pBrowser->GetWaitBox(), nullptr) << "the listing took more than one pass";
        Step(2);
        EXPECT_EQ(m.m_pInput->GetFocus(), hList) << "after Refresh " << i + 1;
    }
    Step(15);
    EXPECT_EQ(m.m_pInput->GetFocus(), hList) << "once the boxes have gone";
}

TEST_F(PublishedFileBrowserDialogTest, AFailedEnumerateClosesTheWaitBoxWithTheError)
{
    ASSERT_TRUE(Start("\"FailRequests\" \"EnumerateUserPublishedFiles\"\n"));
    CPublishedFileBrowserDialog* pBrowser = Open();
    Step();
    // The first frame sends the request, this pass brings its failure. No entry is known, so
    // nothing further is asked for.
    Pass();
    EXPECT_EQ(pBrowser->GetWaitBox(), nullptr);
    EXPECT_EQ(Boxes(pBrowser), std::vector<std::string>{kRetrievalError});
}

TEST_F(PublishedFileBrowserDialogTest, AListingThatRunsOutOfTimeEndsWithOneBox)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0", "Level 1", "Level 2"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    Step();
    Pass(); // page, first details request: 15 s + 5 s
    // The limit is 15 + 5 = 20 s. After 19 s the box must still stand, and one more second reaches
    // the limit. Step() instead of Pass() keeps the waiting details result from arriving in
    // between.
    m.m_pTest->AdvanceClock(19000);
    Step();
    ASSERT_NE(pBrowser->GetWaitBox(), nullptr);
    m.m_pTest->AdvanceClock(1000);
    Step();
    EXPECT_EQ(pBrowser->GetWaitBox(), nullptr);
    EXPECT_EQ(Boxes(pBrowser), std::vector<std::string>{kTimeout});
    // The late result still makes its row; nothing more is asked for or shown.
    Pass(5);
    EXPECT_FALSE(pBrowser->GetListing().IsListing());
    EXPECT_EQ(RowIds(pBrowser->GetList()), std::vector<PublishedFileId_t>{ids[0]});
    // Still the one box: neither the late result nor the two entries that were not fetched may add
    // an error of their own.
    EXPECT_EQ(Boxes(pBrowser), std::vector<std::string>{kTimeout});
}

TEST_F(PublishedFileBrowserDialogTest, TheFirstRowThenTheLastAreDeleted)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0", "Level 1", "Level 2"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    DeleteRowThroughTheBox(pBrowser, 0);
    Pass(3);
    EXPECT_EQ(RowIds(pBrowser->GetList()), (std::vector<PublishedFileId_t>{ids[1], ids[2]}));
    // Rows have moved up after the first delete, so row 1 is now ids[2], the last one.
    DeleteRowThroughTheBox(pBrowser, 1);
    Pass(3);
    EXPECT_EQ(RowIds(pBrowser->GetList()), std::vector<PublishedFileId_t>{ids[1]});
    // The entry must be gone in three places: the rows, the details kept by the listing and the
    // service itself.
    EXPECT_EQ(pBrowser->GetListing().FindDetails(ids[2]), nullptr);
    EXPECT_EQ(FetchDetails(ids[2]).m_eResult, k_EPlovikResultFileNotFound);
    EXPECT_TRUE(Boxes(pBrowser).empty());

    // Confirmed with no row selected: nothing is asked for.
    pBrowser->GetList()->ClearSelectedItems();
    // Sends the command that confirming the question leads to, without the question, so the
    // handler has to cope with an empty selection by itself.
    pBrowser->OnCommand("DeleteFileConfirmed");
    Pass(3);
    EXPECT_EQ(RowIds(pBrowser->GetList()), std::vector<PublishedFileId_t>{ids[1]});
    EXPECT_EQ(FetchDetails(ids[1]).m_eResult, k_EPlovikResultOK);
    pBrowser->OnCommand("DeleteFile");
    EXPECT_TRUE(Boxes(pBrowser).empty()) << "no question without a row";
}

TEST_F(PublishedFileBrowserDialogTest, AFailedDeleteKeepsTheRowAndSaysSo)
{
    ASSERT_TRUE(Start("\"FailRequests\" \"DeletePublishedFile\"\n"));
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    DeleteRowThroughTheBox(pBrowser, 0);
    Pass(3);
    // The row may go only once the service has reported success. With the request refused, the
    // list must still match what is stored.
    EXPECT_EQ(RowIds(pBrowser->GetList()), ids);
    EXPECT_EQ(Boxes(pBrowser),
              std::vector<std::string>{"Error: Unable to delete the file from Plovik!"});
}

TEST_F(PublishedFileBrowserDialogTest, ASchemeReloadChangesNothing)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0", "Level 1"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    // The window needs the focus for the key combination to reach it.
    pBrowser->RequestFocus();
    Step();
    // Applying the scheme is also what starts the first listing, so a reload could add the columns
    // again or list the entries twice. Extra columns, doubled ids or a wait box would show it.
    for (int i = 0; i < 2; ++i) {
        TypeWithCtrlShiftAlt(KEY_R);
        Pass(3);
    }
    EXPECT_EQ(pBrowser->GetList()->GetColumnCount(), 3);
    EXPECT_EQ(RowIds(pBrowser->GetList()), ids);
    EXPECT_EQ(pBrowser->GetWaitBox(), nullptr);
    EXPECT_FALSE(pBrowser->GetListing().IsListing());
    EXPECT_TRUE(Boxes(pBrowser).empty());
}

TEST_F(PublishedFileBrowserDialogTest, EditAndDeleteNeedASelectedRow)
{
    ASSERT_TRUE(Start());
    PublishSome({"Level 0", "Level 1"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    tesk::ListPanel* pList = pBrowser->GetList();
    struct Case
    {
        const char* pszName;
        std::function<void()> change;
        bool bRowCommands; // "EditFile" and "DeleteFile"
    };
    // The cases run in order on one window, each from the state the previous one left. "refreshed"
    // follows a selected row, so it checks that emptying the list takes the selection, and with it
    // the two buttons, away.
    const Case cases[] = {
        {"listed, nothing selected", [] {}, false},
        {"a row selected", [&] { pList->SetSingleSelectedItem(pList->GetItemIdFromRow(1)); }, true},
        {"selection cleared", [&] { pList->ClearSelectedItems(); }, false},
        {"selected again", [&] { pList->SetSingleSelectedItem(pList->GetItemIdFromRow(0)); }, true},
        {"refreshed", [&] { pBrowser->OnCommand("Refresh"); }, false},
    };
    for (const Case& c : cases) {
        c.change();
        // Frames without callbacks: after "Refresh" the list is still empty when the buttons are
        // checked.
        Step(2);
        for (const char* pszButton : {"EditFile", "DeleteFile"})
            EXPECT_EQ(pBrowser->FindChildNamed(pszButton)->IsEnabled(), c.bRowCommands)
                << c.pszName << ": " << pszButton;
        for (const char* pszButton : {"AddFile", "Refresh"})
            EXPECT_TRUE(pBrowser->FindChildNamed(pszButton)->IsEnabled())
                << c.pszName << ": " << pszButton;
    }
}

TEST_F(PublishedFileBrowserDialogTest, TheFocusLeavesDeleteWhenItsRowHasGone)
{
    ASSERT_TRUE(Start());
    PublishSome({"Level 0", "Level 1"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    tesk::Panel* pDelete = pBrowser->FindChildNamed("DeleteFile");
    pBrowser->GetList()->SetSingleSelectedItem(pBrowser->GetList()->GetItemIdFromRow(1));
    // The row is selected first because Delete is disabled without a selection and a disabled
    // button is no place for the focus.
    pDelete->RequestFocus(0);
    Step(2);
    ASSERT_EQ(m.m_pInput->GetFocus(), pDelete->GetPanelHandle());
    DeleteRowThroughTheBox(pBrowser, 1);
    Pass(5);
    ASSERT_EQ(pBrowser->GetList()->GetItemCount(), 1);
    EXPECT_FALSE(pDelete->IsEnabled());
    // The next control in tab order has the focus; the disabled button shows none.
    EXPECT_EQ(m.m_pInput->GetFocus(), pBrowser->FindChildNamed("Refresh")->GetPanelHandle());
    ITeskBorder* pBorder = pDelete->GetBorder();
    EXPECT_STREQ(pBorder ? pBorder->GetName() : "", "ButtonBorder");
}

TEST_F(PublishedFileBrowserDialogTest, ALayoutWithoutTheListIsFatal)
{
    ASSERT_TRUE(Start());
    const std::string strFolder = m_StateRoot.Path() + "/layout";
    mkdir(strFolder.c_str(), 0700);
    EXPECT_TRUE(testsupport::WriteWholeFile(
        strFolder + "/PublishedFileBrowserDialog.res",
        "\"PublishedFileBrowserDialog.res\"\n{\n\"Refresh\"\n{\n\"ControlName\" "
        "\"Button\"\n\"fieldName\" \"Refresh\"\n}\n}\n"));
    // Put ahead of the real resources under the same path id, so the layout without a list is
    // found first. TearDown removes it with the other "MOD" paths.
    g_pFileSystem->AddSearchPath(strFolder.c_str(), "MOD", PATH_ADD_TO_HEAD);
    CPublishedFileBrowserDialog* pBrowser = Open();
    // Loads the layout at once instead of in the next frame, so the fatal error is raised inside
    // the macro that expects it.
    EXPECT_FATAL(pBrowser->ApplySchemeAndLayoutNow(),
                 "PublishedFileBrowserDialog.res has no list \"PublishedFileList\"");
}

TEST_F(PublishedFileBrowserDialogTest, ThreeEntriesLookAsStored)
{
    ASSERT_TRUE(Start());
    PublishSome({"Level 0", "A longer title of the second level", "#QelMapPublish_Title"});
    // A fixed date for every entry: 14 November 2023.
    PlovikAPI_Shutdown();
    // The database is changed while the service is shut down. The second Start() uses the same
    // state root and so lists the same three entries with the new date, which keeps the picture
    // the same from day to day.
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open((m_StateRoot.Path() + "/plovik.db").c_str(), &pDb), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(pDb, "UPDATE entries SET time_updated = 1700000000", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(pDb);
    ASSERT_TRUE(Start());
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    pBrowser->GetList()->SetSingleSelectedItem(pBrowser->GetList()->GetItemIdFromRow(1));
    Step(30); // the wait box has faded out
    // Draws the whole window again, so the picture doesn't depend on what earlier partial paints
    // left behind.
    m.m_pSurfaceTest->RepaintAll();
    Frame();
    EXPECT_EQ(CellText(pBrowser->GetList(), 0, 2), "11/14/2023");
    EXPECT_EQ(toolkit_test::LabelsThatCutTheirText(pBrowser), std::vector<std::string>{});
    EXPECT_EQ(toolkit_test::CountDifferingFromReferenceIn(
                  QELMAP_PUBLISH_TEST_DATA_DIR, "browser_three_entries.png", 640, 480, 24),
              0);
}

TEST_F(PublishedFileBrowserDialogTest, AddAndEditOpenThePublishDialogOverTheWindow)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome({"Level 0", "Level 1"});
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    tesk::ListPanel* pList = pBrowser->GetList();

    // Sent as a command because the button itself is disabled without a selection. The handler has
    // to refuse on its own.
    pBrowser->OnCommand("EditFile");
    Step(2);
    EXPECT_EQ(PublishDialog(), nullptr) << "no row selected";

    pBrowser->OnCommand("AddFile");
    Step(2);
    CFilePublishDialog* pDialog = PublishDialog();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_STREQ(pDialog->GetName(), "PublishFileDialog");
    EXPECT_TRUE(pDialog->IsNewEntry());
    EXPECT_FALSE(pDialog->IsResizable()) << "as the edit dialog";
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pDialog->GetPanelHandle());
    pDialog->Close();
    Pass(15);
    EXPECT_EQ(PublishDialog(), nullptr);
    EXPECT_TRUE(pBrowser->IsVisible()) << "a closed dialog leaves the window open";
    // Closing the dialog ends the program in map mode, as the next test shows, but not when it was
    // opened from the window.
    EXPECT_TRUE(m.m_pTesk->IsRunning());

    pList->SetSingleSelectedItem(pList->GetItemIdFromRow(1));
    pBrowser->OnCommand("EditFile");
    Pass(3);
    pDialog = PublishDialog();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_FALSE(pDialog->IsNewEntry());
    EXPECT_FALSE(pDialog->IsResizable());
    // The entry's file name stays as the service keeps it; the map field shows it with '/'.
    EXPECT_STREQ(pDialog->GetDraft().GetMapPath(), "mymaps\\old.bsp");
    char szShown[64] = "";
    dynamic_cast<tesk::TextEntry*>(pDialog->FindChildNamed("SourceFile"))
        ->GetText(szShown, sizeof(szShown));
    EXPECT_STREQ(szShown, "mymaps/old.bsp");

    // A changed entry comes back with its new details.
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    // Changes the entry at the service behind the window's back, so the row keeps its old title
    // until the window fetches the details again.
    const PublishedFileUpdateHandle_t hUpdate = pStorage->BeginPublishedFileUpdate(ids[1]);
    pStorage->SetUpdateTitle(hUpdate, "Renamed");
    pStorage->SubmitPublishedFileUpdate(hUpdate);
    PlovikAPI_RunCallbacks();
    KeyValues* pChanged = new KeyValues("ChangedFile");
    pChanged->WriteUint64("nPublishedFileID", ids[1]);
    // Stands for the dialog's own report of a change: the id travels as 64 bits and the dialog is
    // named as the sender, so it is posted before the dialog closes.
    m.m_pTesk->PostMessage(pBrowser->GetPanelHandle(), pChanged, pDialog->GetPanelHandle());
    pDialog->Close();
    ASSERT_TRUE(ListAll(pBrowser));
    // The same ids in the same order: the changed entry takes its old row again and is not added a
    // second time.
    EXPECT_EQ(RowIds(pList), ids);
    EXPECT_EQ(CellText(pList, 1, 0), "Renamed");
    EXPECT_TRUE(m.m_pTesk->IsRunning());
}

TEST_F(PublishedFileBrowserDialogTest, MapModeOpensTheDialogForTheMapAfterTheListing)
{
    struct Case
    {
        const char* pszName;
        const char* pszMap;
        const char* pszFailSwitch; // a failed details request: "" none
        int nDialog;               // 0 none, 1 a new entry, 2 the entry edited
    };
    // The stored file is mymaps\old.bsp, so "/maps/OLD.bsp" matches by file name alone, without
    // regard to folder or case. An empty map can match no entry and gives a new one. After a
    // failed details request no dialog opens.
    const Case cases[] = {
        {"the entry's file, other case", "/maps/OLD.bsp", "", 2},
        {"no entry of that map", "/maps/other.bsp", "", 1},
        {"only a preview", "", "", 1},
        {"after an error", "/maps/other.bsp", "\"FailRequests\" \"GetPublishedFileDetails\"\n", 0},
    };
    for (const Case& c : cases) {
        // The state root is shared by the cases, so the entries of earlier cases stay and the list
        // grows by one each time. The results don't depend on how many there are.
        ASSERT_TRUE(Start(c.pszFailSwitch));
        PublishSome({"Level 0"});
        CPublishedFileBrowserDialog* pBrowser = Open();
        // Set before the first frame, because the listing whose end opens the dialog starts there.
        pBrowser->SetMapMode(c.pszMap, "/pictures/preview.jpg");
        ASSERT_TRUE(ListAll(pBrowser)) << c.pszName;
        Pass(3);
        CFilePublishDialog* pDialog = PublishDialog();
        EXPECT_EQ(pDialog == nullptr ? 0 : pDialog->IsNewEntry() ? 1 : 2, c.nDialog) << c.pszName;
        if (pDialog) {
            // The dialog's close ends the program.
            pDialog->Close();
            Pass(3);
            EXPECT_FALSE(m.m_pTesk->IsRunning()) << c.pszName;
            EXPECT_FALSE(pBrowser->IsVisible()) << c.pszName;
        }
        // Prepares the next case: the window goes, its popups get frames to disappear, the UI core
        // that the dialog's close stopped runs again, and the service ends so that the next
        // Start() can take other settings.
        delete pBrowser;
        Step(15);
        m.m_pTesk->Start();
        PlovikAPI_Shutdown();
    }
}

// Wheel notches over a list longer than the window: each paints the rows that came into view, the
// row the list's bottom edge cuts and the scroll bar, far less than the list, and the window then
// shows what it shows painted whole.
TEST_F(PublishedFileBrowserDialogTest, AWheelNotchPaintsOnlyTheListsNewRows)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> titles;
    for (int i = 0; i < 40; ++i)
        titles.push_back("Level " + std::to_string(i));
    PublishSome(titles);
    CPublishedFileBrowserDialog* pBrowser = Open();
    ASSERT_TRUE(ListAll(pBrowser));
    tesk::ListPanel* pList = pBrowser->GetList();
    // The middle of the list, turned into screen coordinates in place. The mouse has to be over
    // the list for the wheel to scroll it.
    int x = pList->GetWide() / 2, y = pList->GetTall() / 2;
    pList->LocalToScreen(x, y);
    User().MoveTo(x, y);
    Step(30); // the wait box has faded out
    int nCellX = 0, nCellY = 0, nCellWide = 0, nRowTall = 0;
    ASSERT_TRUE(
        pList->GetCellBounds(pList->GetStartItem(), 0, nCellX, nCellY, nCellWide, nRowTall));
    auto* pBar = dynamic_cast<tesk::ScrollBar*>(pList->FindChildNamed("VertScrollBar"));
    ASSERT_NE(pBar, nullptr);
    const int64_t nListArea = static_cast<int64_t>(pList->GetWide()) * pList->GetTall();
    // One notch moves three rows, and the row cut by the bottom edge makes four. Two pixel lines
    // and the whole scroll bar are added to that.
    const int64_t nBound = static_cast<int64_t>(4 * nRowTall + 2) * pList->GetWide() +
                           static_cast<int64_t>(pBar->GetWide()) * pBar->GetTall();
    // Keeps the bound meaningful: if it came near the whole list, a full repaint would pass too.
    ASSERT_LT(nBound, nListArea / 2);
    std::vector<unsigned char> shown(640 * 480 * 4), whole(640 * 480 * 4);
    // A positive notch moves three rows towards the top, so the start goes s, s - 3, s - 6, s - 3.
    // The list must therefore begin with at least six rows above the window.
    for (int nNotch : {1, 1, -1}) {
        SCOPED_TRACE(nNotch);
        const int nStart = pList->GetStartItem();
        // The counter runs on through the test, so what a notch painted is the difference from
        // here.
        const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
        m.m_pTest->InjectMouseWheel(nNotch);
        Step(2);
        EXPECT_EQ(pList->GetStartItem(), nStart - 3 * nNotch);
        EXPECT_GT(m.m_pSurfaceTest->GetPaintedPixelCount(), nPainted);
        EXPECT_LE(m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted, nBound);
        // Read before the full repaint below, which would cover up any stale pixels the scrolling
        // had left.
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, 640, 480, shown.data()));
        m.m_pSurfaceTest->RepaintAll();
        Frame();
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, 640, 480, whole.data()));
        // Compared as one bool, since EXPECT_EQ would print the contents of two buffers of 1228800
        // bytes on a mismatch.
        EXPECT_TRUE(shown == whole) << "the window differs from a whole repaint";
    }
}
