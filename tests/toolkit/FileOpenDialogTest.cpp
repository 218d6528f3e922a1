// tesk::FileOpenDialog and tesk::FileNameComboBox on the real UI core and file system, headless,
// on a fixture folder (map.bsp, mymap.bsp, MyMap2.BSP, 2.txt, 10.txt, a.txt, a read-only file,
// the folder "New Folder" and the hidden ".hidden"): the wildcard rule, the listing and its
// order, each row's keys however the row is first read, typed names that open, narrow or enter
// a folder, the look-in box up to "/" and back, new folders, the one answer per dialog whichever
// way it closes, bad input, labels that fit their texts and sizes clear of the type column, an
// underscore in a listed name shown whole, and the stored picture of the dialog.
#include "toolkit/FileOpenDialog.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "testsupport/TimeZone.h"
#include "toolkit/Button.h"
#include "toolkit/ComboBox.h"
#include "toolkit/Controls.h"
#include "toolkit/FileNameComboBox.h"
#include "toolkit/InputDialog.h"
#include "toolkit/ListPanel.h"
#include "toolkit/Menu.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TextEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace toolkit_test {
namespace {

TEST(FileOpenDialogWildcard, MatchesAsTheDialogReadsPatterns)
{
    struct Case
    {
        const char* pszName;
        const char* pszPattern;
        bool bMatches;
    };
    const Case cases[] = {
        {"map.bsp", "*", true},
        {"map.bsp", "*.*", true},
        {"noext", "*.*", true},
        {"map.bsp", "*.BSP", true},
        {"MAP.BSP", "*.bsp", true},
        {"map.bsp", "*.bs", false},
        {"map.bsp.txt", "*.bsp", false},
        {"a.b.bsp", "*.bsp", true}, // more than one '.': tried at every position
        {"noext", "*.bsp", false},
        {"noext", "*.", true}, // no extension
        {"dot.", "*.", true},  // nothing after the first '.'
        {"map.bsp", "*.", false},
        {"map.bsp", "m?p.bsp", true},
        {"map", "map?", false}, // '?' does not match the end
        {"map", "map.", true},  // a '.' of the pattern matches the end
        {"mymap.bsp", "*map*", true},
        {"mymap.bsp", "my*.b?p", true},
        {"mymap.bsp", "your*", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tesk::FileOpenDialog::MatchesWildcard(c.pszName, c.pszPattern), c.bMatches)
            << '"' << c.pszName << "\" with \"" << c.pszPattern << '"';
}

class FileOpenDialogTest : public WindowTreeTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pTemp = std::make_unique<CTempFolder>("fileopen");
        ASSERT_FALSE(m_pTemp->Path().empty());
        m_Folder = m_pTemp->Path() + "/";
        for (const char* pszName : {"map.bsp", "mymap.bsp", "MyMap2.BSP", "2.txt", "10.txt",
                                    "a.txt", "readonly.txt", ".hidden"})
            WriteFile(pszName, pszName);
        chmod((m_Folder + "readonly.txt").c_str(), 0444);
        mkdir((m_Folder + "New Folder").c_str(), 0755);
        m_pOwner = new MessageLogPanel(m_pRoot, "owner");
        m_pOwner->SetBounds(0, 0, 640, 480);
    }
    void TearDown() override
    {
        WindowTreeTest::TearDown();
        m_pTemp.reset();
    }
    void WriteFile(const std::string& name, const std::string& text)
    {
        EXPECT_TRUE(testsupport::WriteWholeFile(m_Folder + name, text)) << name;
    }
    // A dialog in open mode on the fixture folder, shown modally over the owner.
    tesk::FileOpenDialog* OpenDialog(const char* pszFilter = nullptr,
                                     tesk::Panel* pParent = nullptr)
    {
        auto* pDialog = new tesk::FileOpenDialog(pParent ? pParent : m_pOwner, "Select File", true);
        if (pszFilter)
            pDialog->AddFilter(pszFilter, pszFilter, true);
        pDialog->SetStartDirectory(m_Folder.c_str());
        pDialog->AddActionSignalTarget(m_pOwner);
        pDialog->ShowModal();
        Step(15);
        return pDialog;
    }
    // The list's names, top row first.
    static std::vector<std::string> Listed(tesk::FileOpenDialog* pDialog)
    {
        std::vector<std::string> names;
        tesk::ListPanel* pList = pDialog->GetFileList();
        for (int nRow = 0; nRow < pList->GetItemCount(); ++nRow)
            names.push_back(
                pList->GetItemValues(pList->GetItemIdFromRow(nRow))->ReadString("text"));
        return names;
    }
    // Types the text into the file-name box (which has the focus) and presses Enter.
    void TypeAndEnter(tesk::FileOpenDialog* pDialog, const char* pszText)
    {
        pDialog->GetFileNameCombo()->SetText("");
        pDialog->GetFileNameCombo()->RequestFocus(0);
        Step();
        User().Type(pszText);
        User().Press(KEY_ENTER);
        Step(14);
    }
    int Answers() const
    {
        return m_pOwner->Count("FileSelected") + m_pOwner->Count("FileSelectionCancelled");
    }
    std::string SelectedPath() const
    {
        const std::vector<KeyValues*> selected = m_pOwner->Named("FileSelected");
        return selected.empty() ? "" : selected[0]->ReadString("fullpath");
    }
    void Cancel(tesk::FileOpenDialog* pDialog)
    {
        pDialog->CloseModal();
        Step(15);
    }

    std::unique_ptr<CTempFolder> m_pTemp;
    std::string m_Folder; // ends in '/'
    MessageLogPanel* m_pOwner = nullptr;
};

TEST_F(FileOpenDialogTest, ListsFoldersFirstThenFilesNumbersBeforeNamesAndHidesDotFiles)
{
    tesk::FileOpenDialog* pDialog = OpenDialog();
    EXPECT_STREQ(pDialog->GetLookInFolder(), m_Folder.c_str());
    const std::vector<std::string> expected = {"New Folder", "2.txt",       "10.txt",
                                               "a.txt",      "map.bsp",     "mymap.bsp",
                                               "MyMap2.BSP", "readonly.txt"};
    EXPECT_EQ(Listed(pDialog), expected);
    tesk::ListPanel* pList = pDialog->GetFileList();
    KeyValues* pFolder = pList->GetItemValues(pList->GetItemIdFromRow(0));
    EXPECT_EQ(pFolder->ReadInt("directory"), 1);
    EXPECT_EQ(pFolder->ReadInt("image"), 2);
    EXPECT_EQ(pFolder->ReadInt("imageSelected"), 3);
    EXPECT_STREQ(pFolder->ReadString("filesize"), "");
    KeyValues* pReadOnly = pList->GetItemValues(pList->GetItemIdFromRow(7));
    EXPECT_STREQ(pReadOnly->ReadString("attributes"), "R");
    EXPECT_STREQ(pReadOnly->ReadString("type"), "TXT File");
    EXPECT_EQ(pReadOnly->ReadUint64("filesizeint"), 12u);
    EXPECT_EQ(pReadOnly->ReadInt("image"), 1);
    EXPECT_STREQ(pList->GetItemValues(pList->GetItemIdFromRow(1))->ReadString("attributes"), "");
    Cancel(pDialog);
}

// A panel that runs a function when it is sent "Run": what a button's command does in a frame.
class RunOnMessagePanel final : public tesk::Panel
{
  public:
    RunOnMessagePanel(tesk::Panel* pParent, std::function<void()> run)
        : tesk::Panel(pParent, "RunOnMessage"), m_Run(std::move(run))
    {
    }
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override
    {
        if (strcmp(pMessage->KeyName(), "Run") == 0)
            m_Run();
        else
            tesk::Panel::DispatchPanelMessage(pMessage, hFrom);
    }

  private:
    std::function<void()> m_Run;
};

// A dialog opened by a message (a click's command) lists in the frame pass that opened it, so
// that pass paints the rows; one not shown lists on the next pass's messages. Either way it
// takes the filter and the folder given after construction.
TEST_F(FileOpenDialogTest, ListsInThePassThatShowsItOrTheNextWhenNotShown)
{
    for (const bool bShown : {true, false}) {
        SCOPED_TRACE(bShown ? "shown" : "not shown");
        tesk::FileOpenDialog* pDialog = nullptr;
        auto* pOpener = new RunOnMessagePanel(m_pOwner, [&] {
            pDialog = new tesk::FileOpenDialog(m_pOwner, "Select File", true);
            pDialog->AddFilter("*.bsp", "*.bsp", true);
            pDialog->SetStartDirectory(m_Folder.c_str());
            pDialog->AddActionSignalTarget(m_pOwner);
            if (bShown)
                pDialog->ShowModal();
        });
        m.m_pTesk->PostMessage(pOpener->GetPanelHandle(), new KeyValues("Run"), 0, 0.0f);
        Step(1);
        ASSERT_NE(pDialog, nullptr);
        const std::vector<std::string> expected = {"New Folder", "map.bsp", "mymap.bsp",
                                                   "MyMap2.BSP"};
        EXPECT_EQ(Listed(pDialog), bShown ? expected : std::vector<std::string>{});
        Step(1);
        EXPECT_EQ(Listed(pDialog), expected);
        // The look-in list: the root and each folder down to the look-in folder.
        int nDepth = 0;
        for (const char c : m_Folder)
            nDepth += c == '/';
        EXPECT_EQ(pDialog->GetLookInCombo()->GetItemCount(), nDepth);
        Cancel(pDialog);
        pOpener->MarkForDeletion();
        Step(1);
    }
}

// A row's keys, in order, as the list holds them once anything has read the row: painted or
// not, read through its values, its record or a cell, or disabled before it was read.
TEST_F(FileOpenDialogTest, EveryRowHoldsItsKeysInOrderHoweverItIsFirstRead)
{
    for (int i = 0; i < 60; ++i)
        WriteFile("page" + std::to_string(100 + i) + ".txt", "x");
    tesk::FileOpenDialog* pDialog = OpenDialog("*.txt");
    tesk::ListPanel* pList = pDialog->GetFileList();
    const std::vector<std::string> keys = {
        "text", "directory",  "image",    "imageSelected", "filesizeint", "filesize",
        "type", "attributes", "modified", "created",       "modifiedint", "createdint"};
    const auto keysOf = [](KeyValues* pRow) {
        std::vector<std::string> names;
        for (KeyValues* pKey = pRow->FirstChild(); pKey; pKey = pKey->NextSibling())
            names.push_back(pKey->KeyName());
        return names;
    };
    // The last rows lie below the list's page: nothing has painted them.
    const int nLast = pList->GetItemCount() - 1;
    tesk::ListPanelItem* pRecord = pList->GetItemRecord(pList->GetItemIdFromRow(nLast));
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(keysOf(pRecord->m_pKeyValues), keys) << "read through its record";
    EXPECT_TRUE(pRecord->m_bImage);
    EXPECT_EQ(pRecord->m_nImageIndex, 1);
    EXPECT_EQ(pRecord->m_nImageIndexSelected, 1);
    kchar wszCell[64] = {};
    pList->GetCellText(pList->GetItemIdFromRow(nLast - 1), 2, wszCell, sizeof(wszCell));
    EXPECT_EQ(std::u16string(wszCell), u"TXT File") << "read through a cell";
    EXPECT_EQ(keysOf(pList->GetItemValues(pList->GetItemIdFromRow(nLast - 1))), keys);
    const int nDisabled = pList->GetItemIdFromRow(nLast - 2);
    pList->SetItemDisabled(nDisabled, true);
    std::vector<std::string> disabled = keys;
    disabled.push_back("disabled");
    EXPECT_EQ(keysOf(pList->GetItemValues(nDisabled)), disabled) << "disabled before it was read";
    EXPECT_EQ(keysOf(pList->GetItemValues(pList->GetItemIdFromRow(0))), keys) << "painted";
    EXPECT_STREQ(pList->GetItemValues(pList->GetItemIdFromRow(nLast))->ReadString("text"),
                 "readonly.txt");
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, EveryColumnSortsFoldersApartThenByItsValueThenByName)
{
    // The files hold their own names, so sizes follow the names' lengths; the times are set.
    const struct
    {
        const char* pszName;
        time_t nTime;
    } times[] = {{"map.bsp", 1000}, {"mymap.bsp", 3000}, {"MyMap2.BSP", 2000}};
    for (const auto& t : times) {
        const utimbuf when{t.nTime, t.nTime};
        ASSERT_EQ(utime((m_Folder + t.pszName).c_str(), &when), 0);
    }
    for (const char* pszName : {"2.txt", "10.txt", "a.txt", "readonly.txt"}) {
        const utimbuf when{500, 500};
        ASSERT_EQ(utime((m_Folder + pszName).c_str(), &when), 0);
    }
    using Names = std::vector<std::string>;
    const struct
    {
        int nColumn;
        Names expected;
    } cases[] = {
        {1,
         {"New Folder", "2.txt", "a.txt", "10.txt", "map.bsp", "mymap.bsp", "MyMap2.BSP",
          "readonly.txt"}},
        {2,
         {"New Folder", "map.bsp", "mymap.bsp", "MyMap2.BSP", "2.txt", "10.txt", "a.txt",
          "readonly.txt"}},
        {3,
         {"mymap.bsp", "MyMap2.BSP", "map.bsp", "readonly.txt", "a.txt", "10.txt", "2.txt",
          "New Folder"}},
        {4,
         {"New Folder", "2.txt", "10.txt", "a.txt", "map.bsp", "mymap.bsp", "MyMap2.BSP",
          "readonly.txt"}},
        {0,
         {"New Folder", "2.txt", "10.txt", "a.txt", "map.bsp", "mymap.bsp", "MyMap2.BSP",
          "readonly.txt"}},
    };
    tesk::FileOpenDialog* pDialog = OpenDialog();
    tesk::ListPanel* pList = pDialog->GetFileList();
    for (const auto& c : cases) {
        pList->SetSortColumnEx(c.nColumn, 0, true);
        pList->SortList();
        EXPECT_EQ(Listed(pDialog), c.expected) << "column " << c.nColumn;
    }
    Cancel(pDialog); // sorted by name again, as the next dialog starts
}

TEST_F(FileOpenDialogTest, TypedNamesOpenTheFileTheyNameOrNarrowTheList)
{
    struct Case
    {
        const char* pszTyped;
        const char* pszFilter;
        const char* pszOpened; // null: nothing opens
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        // Two files contain it: the list narrows, though the type's extension makes it a name.
        {"mymap", "*.bsp", nullptr, {"New Folder", "mymap.bsp", "MyMap2.BSP"}},
        // A whole name, ignoring case: opens though mymap.bsp contains it too.
        {"MAP.BSP", "*.bsp", "map.bsp", {}},
        {"mymap.bsp", "*.bsp", "mymap.bsp", {}},
        // One file contains it: it opens with the type's extension.
        {"mymap2", "*.bsp", "MyMap2.BSP", {}},
        {"my", "*.bsp", nullptr, {"New Folder", "mymap.bsp", "MyMap2.BSP"}},
        {"*.txt", nullptr, nullptr, {"New Folder", "2.txt", "10.txt", "a.txt", "readonly.txt"}},
        {"a.txt", nullptr, "a.txt", {}},
    };
    for (const Case& c : cases) {
        m_pOwner->Clear();
        tesk::FileOpenDialog* pDialog = OpenDialog(c.pszFilter);
        TypeAndEnter(pDialog, c.pszTyped);
        if (c.pszOpened) {
            EXPECT_EQ(SelectedPath(), m_Folder + c.pszOpened) << c.pszTyped;
            EXPECT_EQ(Answers(), 1) << c.pszTyped;
            EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u) << c.pszTyped;
        } else {
            ASSERT_EQ(Answers(), 0) << c.pszTyped; // an answer closed and deleted the dialog
            EXPECT_EQ(Listed(pDialog), c.listed) << c.pszTyped;
            Cancel(pDialog);
            EXPECT_EQ(m_pOwner->Count("FileSelectionCancelled"), 1) << c.pszTyped;
        }
    }
}

// Counts the times a folder is opened (inotify's open events on the folder itself).
class FolderOpenCounter
{
  public:
    explicit FolderOpenCounter(const std::string& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            // Closes are watched too: the kernel merges an event with an identical one before
            // it, so only opens between closes are all counted.
            inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_ONLYDIR);
    }
    ~FolderOpenCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsWatching() const { return m_fd >= 0; }
    // The opens of the folder since the last call.
    int Take()
    {
        int nOpens = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t nRead;
        while ((nRead = read(m_fd, buffer, sizeof(buffer))) > 0) {
            for (char* p = buffer; p < buffer + nRead;) {
                const auto* pEvent = reinterpret_cast<const inotify_event*>(p);
                nOpens += (pEvent->mask & IN_OPEN) && pEvent->len == 0; // the folder, not a file
                p += sizeof(inotify_event) + pEvent->len;
            }
        }
        return nOpens;
    }

  private:
    int m_fd;
};

// Opening the dialog with a filter lists the folder once: the filter's change that the first
// listing already took lists nothing again; choosing another filter does.
TEST_F(FileOpenDialogTest, OpeningWithAFilterListsTheFolderOnce)
{
    FolderOpenCounter opens(m_Folder);
    ASSERT_TRUE(opens.IsWatching());
    tesk::FileOpenDialog* pDialog = OpenDialog("*.txt");
    pDialog->AddFilter("*.bsp", "*.bsp", false);
    Step(5);
    const int nOpening = opens.Take();
    pDialog->PopulateFileList();
    const int nOneListing = opens.Take();
    ASSERT_GT(nOneListing, 0);
    EXPECT_EQ(nOpening, nOneListing) << "the folder was listed more than once as the dialog opened";
    EXPECT_EQ(Listed(pDialog).size(), 5u) << "the four .txt files and the folder";

    tesk::ComboBox* pTypes =
        dynamic_cast<tesk::ComboBox*>(pDialog->FindChildNamed("FileTypeCombo", true));
    ASSERT_NE(pTypes, nullptr);
    pTypes->ActivateItemByRow(1);
    Step(5);
    EXPECT_EQ(opens.Take(), nOneListing);
    EXPECT_EQ(Listed(pDialog),
              (std::vector<std::string>{"New Folder", "map.bsp", "mymap.bsp", "MyMap2.BSP"}));
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, AFolderNameAndEnterOpensTheFolder)
{
    tesk::FileOpenDialog* pDialog = OpenDialog("*.bsp");
    WriteFile("New Folder/inner.bsp", "x");
    TypeAndEnter(pDialog, "new folder");
    EXPECT_EQ(Answers(), 0);
    EXPECT_EQ(std::string(pDialog->GetLookInFolder()), m_Folder + "New Folder/");
    EXPECT_EQ(Listed(pDialog), std::vector<std::string>{"inner.bsp"});
    EXPECT_EQ(pDialog->GetFileNameCombo()->GetTextLength(), 0);
    TypeAndEnter(pDialog, "..");
    EXPECT_EQ(std::string(pDialog->GetLookInFolder()), m_Folder);
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, UpReachesTheRootAndTheLookInListLeadsBack)
{
    tesk::FileOpenDialog* pDialog = OpenDialog();
    int nDepth = 0;
    for (const char c : m_Folder)
        nDepth += c == '/';
    tesk::ComboBox* pLookIn = pDialog->GetLookInCombo();
    // The root, then every folder down to the look-in folder.
    EXPECT_EQ(pLookIn->GetItemCount(), nDepth);
    for (int i = 1; i < nDepth; ++i)
        Click(pDialog->GetFolderUpButton());
    Step(5);
    EXPECT_STREQ(pDialog->GetLookInFolder(), "/");
    EXPECT_EQ(pLookIn->GetItemCount(), 1);
    const std::vector<std::string> atRoot = Listed(pDialog);
    EXPECT_NE(std::find(atRoot.begin(), atRoot.end(), "tmp"), atRoot.end());
    Click(pDialog->GetFolderUpButton());
    Step(5);
    EXPECT_STREQ(pDialog->GetLookInFolder(), "/") << "nothing is above the root";

    // Back down: the fixture typed whole, then its parent chosen from the look-in list (an
    // indented entry).
    TypeAndEnter(pDialog, m_Folder.c_str());
    EXPECT_EQ(std::string(pDialog->GetLookInFolder()), m_Folder);
    ASSERT_EQ(pLookIn->GetItemCount(), nDepth);
    const std::string parent = m_Folder.substr(0, m_Folder.rfind('/', m_Folder.size() - 2) + 1);
    pLookIn->ActivateItemByRow(nDepth - 2);
    Step(15);
    EXPECT_EQ(std::string(pDialog->GetLookInFolder()), parent);
    EXPECT_EQ(Answers(), 0);
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, ANewFolderTakesTheFirstFreeNameAndBadNamesAreRefused)
{
    tesk::FileOpenDialog* pDialog = OpenDialog();
    const PanelHandle hDialog = pDialog->GetPanelHandle();
    // The default name exists already.
    Click(pDialog->GetNewFolderButton());
    Step(15);
    PanelHandle hInput = m.m_pInput->GetModalPanel();
    ASSERT_NE(hInput, hDialog);
    KeyValuesOwner pOK(new KeyValues("Command", "command", "OK"));
    m.m_pPanel->SendMessage(hInput, pOK.Get(), 0);
    Step(15);
    struct stat info = {};
    EXPECT_EQ(stat((m_Folder + "New Folder2").c_str(), &info), 0);
    EXPECT_EQ(std::string(pDialog->GetLookInFolder()), m_Folder + "New Folder2/");
    EXPECT_EQ(m.m_pInput->GetModalPanel(), hDialog);

    const char* const refused[] = {"", ".", "..", "a/b", "..\\up", "/abs"};
    for (const char* pszName : refused) {
        KeyValuesOwner pAnswer(new KeyValues("InputCompleted", "text", pszName));
        m.m_pPanel->SendMessage(hDialog, pAnswer.Get(), 0);
        Step(15);
        const PanelHandle hBox = m.m_pInput->GetModalPanel();
        ASSERT_NE(hBox, hDialog) << '"' << pszName << "\" shows no message";
        EXPECT_NE(m.m_pPanel->GetPanelObject(hBox, tesk::GetControlsModuleName()), nullptr);
        KeyValuesOwner pDismiss(new KeyValues("Command", "command", "OnOk"));
        m.m_pPanel->SendMessage(hBox, pDismiss.Get(), 0);
        Step(15);
        EXPECT_EQ(m.m_pInput->GetModalPanel(), hDialog) << pszName;
    }
    // Names are names, never formats.
    KeyValuesOwner pAnswer(new KeyValues("InputCompleted", "text", "%s%d%n"));
    m.m_pPanel->SendMessage(hDialog, pAnswer.Get(), 0);
    Step(15);
    EXPECT_EQ(stat((m_Folder + "New Folder2/%s%d%n").c_str(), &info), 0);
    for (const char* pszLeft : {"New Folder2/a", "up", "New Folder2/..\\up"})
        EXPECT_EQ(stat((m_Folder + pszLeft).c_str(), &info), -1) << pszLeft;
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, EveryWayOfClosingAnswersOnceAndGivesTheOwnerItsModalityBack)
{
    struct Case
    {
        const char* pszWay;
        std::function<void(tesk::FileOpenDialog*)> close;
        const char* pszAnswer;
    };
    const Case cases[] = {
        {"title-bar button",
         [this](tesk::FileOpenDialog* p) { Click(p->FindChildNamed("frame_close")); },
         "FileSelectionCancelled"},
        {"Alt+F4", [this](tesk::FileOpenDialog*) { User().Press(KEY_F4, ALT); },
         "FileSelectionCancelled"},
        {"Cancel", [this](tesk::FileOpenDialog* p) { Click(p->FindChildNamed("CancelButton")); },
         "FileSelectionCancelled"},
        {"a file", [this](tesk::FileOpenDialog* p) { TypeAndEnter(p, "2.txt"); }, "FileSelected"},
    };
    for (const Case& c : cases) {
        m_pOwner->Clear();
        auto* pOwnerFrame = new tesk::Frame(m_pOwner, "publish");
        pOwnerFrame->SetSize(500, 400);
        pOwnerFrame->ShowModal();
        Step(5);
        tesk::FileOpenDialog* pDialog = OpenDialog(nullptr, pOwnerFrame);
        tesk::SafePanelHandle hDialog(pDialog);
        ASSERT_EQ(m.m_pInput->GetModalPanel(), pDialog->GetPanelHandle());
        c.close(pDialog);
        Step(20);
        EXPECT_FALSE(hDialog.Get()) << c.pszWay << ": the dialog deletes itself";
        EXPECT_EQ(Answers(), 1) << c.pszWay;
        EXPECT_EQ(m_pOwner->Count(c.pszAnswer), 1) << c.pszWay;
        EXPECT_EQ(m.m_pInput->GetModalPanel(), pOwnerFrame->GetPanelHandle()) << c.pszWay;
        pOwnerFrame->CloseModal();
        Step(20);
    }
}

TEST_F(FileOpenDialogTest, AFileTwoPatternsMatchIsListedOnceAndEmptyPatternsFindNothing)
{
    struct Case
    {
        const char* pszFilter;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"*.bsp;map*, *.BSP", {"New Folder", "map.bsp", "mymap.bsp", "MyMap2.BSP"}},
        {", ", {"New Folder"}},
        {"", {"New Folder"}},
        {"*.jpg, *.png, *.bmp, *.tga", {"New Folder"}},
    };
    for (const Case& c : cases) {
        tesk::FileOpenDialog* pDialog = OpenDialog(c.pszFilter);
        EXPECT_EQ(Listed(pDialog), c.listed) << '"' << c.pszFilter << '"';
        Cancel(pDialog);
    }
}

TEST_F(FileOpenDialogTest, EveryPatternListsWhatTheFindsWildcardRuleMatches)
{
    // Beside the fixture: letters outside ASCII before and inside the end a pattern compares (the
    // Kelvin sign folds to 'k'), a byte that is no UTF-8, names shorter than the pattern's end
    // and a backslash.
    const std::vector<std::string> extra = {"\xC3\x89t\xC3\xA9.BSP",
                                            "x.bs\xC3\xA9",
                                            "x.\xE2\x84\xAA",
                                            "bad\xFF.bsp",
                                            "sp",
                                            "bsp",
                                            "dot.",
                                            "noext",
                                            "back\\.bsp",
                                            "UPPER.TXT"};
    for (const std::string& name : extra)
        WriteFile(name, "x");
    std::vector<std::string> everyName = {"New Folder", "map.bsp", "mymap.bsp", "MyMap2.BSP",
                                          "2.txt",      "10.txt",  "a.txt",     "readonly.txt"};
    everyName.insert(everyName.end(), extra.begin(), extra.end());
    const char* const patterns[] = {"*.bsp", "*.BSP", "*",        "*.*",     "*.",
                                    "*.b?p", "*map*", "[m]*.bsp", "*\\.bsp", "*.bs\xC3\xA9",
                                    "*.txt", "*sp",   "*P",       "*.k",     "*.K"};
    for (const char* pszPattern : patterns) {
        // Folders always; files as the file system's finds match them ("*.*" is every name).
        const char* pszRule = strcmp(pszPattern, "*.*") == 0 ? "*" : pszPattern;
        std::vector<std::string> expected;
        for (const std::string& name : everyName) {
            if (name == "New Folder" ||
                fnmatch(pszRule, name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0)
                expected.push_back(name);
        }
        tesk::FileOpenDialog* pDialog = OpenDialog(pszPattern);
        std::vector<std::string> listed = Listed(pDialog);
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << pszPattern;
        Cancel(pDialog);
    }
}

TEST_F(FileOpenDialogTest, NamesOrderByTheirNumbersThenIgnoringCaseBeyondTheirFirstBytes)
{
    for (const char* pszName : {"a_very_long_name_B.txt", "A_VERY_LONG_NAME_c.txt",
                                "a_very_long_name_a.txt", "007.txt", "7.txt", "-3.txt"})
        WriteFile(pszName, "x");
    tesk::FileOpenDialog* pDialog = OpenDialog("*.txt");
    const std::vector<std::string> expected = {"New Folder",
                                               "-3.txt",
                                               "2.txt",
                                               "007.txt", // equal numbers go by their names
                                               "7.txt",
                                               "10.txt",
                                               "a.txt",
                                               "a_very_long_name_a.txt",
                                               "a_very_long_name_B.txt",
                                               "A_VERY_LONG_NAME_c.txt",
                                               "readonly.txt"};
    EXPECT_EQ(Listed(pDialog), expected);
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, ChoosingANameFromTheHistoryNarrowsTheList)
{
    tesk::FileOpenDialog* pDialog = OpenDialog();
    TypeAndEnter(pDialog, "2");
    TypeAndEnter(pDialog, ".txt");
    tesk::FileNameComboBox* pName = pDialog->GetFileNameCombo();
    ASSERT_EQ(pName->GetItemCount(), 2);
    EXPECT_EQ(Listed(pDialog),
              (std::vector<std::string>{"New Folder", "2.txt", "10.txt", "a.txt", "readonly.txt"}));
    pName->ActivateItemByRow(0);
    Step(5);
    EXPECT_EQ(Listed(pDialog), (std::vector<std::string>{"New Folder", "2.txt", "MyMap2.BSP"}));
    EXPECT_EQ(Answers(), 0);
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, ABadStartFolderStartsAtTheRootAndABadOneLaterKeepsTheFolder)
{
    char szHere[4096] = "";
    ASSERT_NE(getcwd(szHere, sizeof(szHere)), nullptr);
    // A current folder longer than the dialog reads, and one that was removed.
    std::string deep = m_pTemp->Path();
    while (deep.size() < 300) {
        deep += "/deeper_folder_name";
        mkdir(deep.c_str(), 0755);
    }
    const std::string gone = m_pTemp->Path() + "/gone";
    mkdir(gone.c_str(), 0755);
    for (const std::string& start : {deep, gone}) {
        ASSERT_EQ(chdir(start.c_str()), 0);
        if (start == gone)
            rmdir(gone.c_str());
        auto* pDialog = new tesk::FileOpenDialog(m_pOwner, "Select File", true);
        EXPECT_STREQ(pDialog->GetLookInFolder(), "/") << start;
        ASSERT_EQ(chdir(szHere), 0);
        pDialog->SetStartDirectory(m_Folder.c_str());
        const std::string tooLong = m_Folder + std::string(800, 'x');
        for (const std::string& bad :
             {m_Folder + "missing", tooLong, std::string("relative"), std::string("/../..")})
            pDialog->SetStartDirectory(bad.c_str());
        EXPECT_EQ(std::string(pDialog->GetLookInFolder()), m_Folder);
        pDialog->MarkForDeletion();
        Step();
    }
}

TEST_F(FileOpenDialogTest, OddNamesListAndOpenAsTheyAre)
{
    WriteFile("100%s%n.txt", "x");
    tesk::FileOpenDialog* pDialog = OpenDialog("*.txt");
    const std::vector<std::string> listed = Listed(pDialog);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "100%s%n.txt"), listed.end());
    // A name longer than the box reads is cut, and opens nothing.
    TypeAndEnter(pDialog, std::string(400, 'b').c_str());
    EXPECT_EQ(Answers(), 0);
    TypeAndEnter(pDialog, "100%s%n.txt");
    EXPECT_EQ(SelectedPath(), m_Folder + "100%s%n.txt");
}

// Records what would be opened in the desktop's handler.
class ShellRecorder final : public ScopedSystem
{
  public:
    bool ShellOpen(const char* pszVerb, const char* pszTarget) override
    {
        m_Opened.push_back(std::string(pszVerb) + " " + pszTarget);
        return true;
    }
    std::vector<std::string> m_Opened;
};

TEST_F(FileOpenDialogTest, TheExplorerButtonOpensTheLookInFolder)
{
    ShellRecorder system;
    tesk::FileOpenDialog* pDialog = OpenDialog();
    Click(pDialog->FindChildNamed("OpenInExplorerButton"));
    Step(5);
    EXPECT_EQ(system.m_Opened, std::vector<std::string>{"open " + m_Folder});
    Cancel(pDialog);
}

// Root reads every folder, so as root the listing runs with the effective user nobody; the same
// folder made readable again lists its file, so the empty list is the refusal and not the user.
TEST_F(FileOpenDialogTest, AnUnreadableFolderListsEmpty)
{
    const std::string locked = m_Folder + "locked";
    mkdir(locked.c_str(), 0755);
    WriteFile("locked/inside.txt", "x");
    chmod(m_Folder.c_str(), 0755);
    tesk::FileOpenDialog* pDialog = OpenDialog();
    pDialog->SetStartDirectory(locked.c_str());
    for (const mode_t nMode : {mode_t(0), mode_t(0755)}) {
        SCOPED_TRACE(nMode);
        chmod(locked.c_str(), nMode);
        const bool bAsNobody = geteuid() == 0;
        if (bAsNobody) {
            ASSERT_EQ(seteuid(65534), 0);
        }
        pDialog->PopulateFileList();
        if (bAsNobody) {
            ASSERT_EQ(seteuid(0), 0);
        }
        EXPECT_EQ(pDialog->GetFileList()->GetItemCount(), nMode ? 1 : 0);
    }
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, TheToolButtonsKeepTheirIconsWhenTheirSchemeIsAppliedAfterTheDialogs)
{
    tesk::FileOpenDialog* pDialog = OpenDialog();
    // A button whose own scheme comes after the dialog's layout (as when the dialog opens from a
    // handler in a running tool) drops its icon; the dialog must set it again.
    for (const char* pszButton : {"FolderUpButton", "NewFolderButton", "OpenInExplorerButton"}) {
        SCOPED_TRACE(pszButton);
        auto* pButton = dynamic_cast<tesk::Label*>(pDialog->FindChildNamed(pszButton, true));
        ASSERT_NE(pButton, nullptr);
        EXPECT_NE(pButton->GetImageAtIndex(0), nullptr);
        pButton->InvalidateLayout(false, true);
        Step(3);
        EXPECT_NE(pButton->GetImageAtIndex(0), nullptr);
    }
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, EveryLabelFitsItsTextAndSizesEndClearOfTheTypeColumn)
{
    tesk::FileOpenDialog* pDialog = OpenDialog("*.bsp, *.txt");
    EXPECT_EQ(LabelsThatCutTheirText(pDialog), std::vector<std::string>{});
    // The file-name and file-type boxes share one column, right of both labels.
    int nNameX = 0, nTypeX = 0, y = 0;
    pDialog->GetFileNameCombo()->GetPos(nNameX, y);
    pDialog->FindChildNamed("FileTypeCombo")->GetPos(nTypeX, y);
    EXPECT_EQ(nNameX, nTypeX);
    for (const char* pszLabel : {"FileNameLabel", "FileTypeLabel"}) {
        int x = 0, nWide = 0, nTall = 0;
        pDialog->FindChildNamed(pszLabel)->GetBounds(x, y, nWide, nTall);
        EXPECT_LT(x + nWide, nNameX) << pszLabel;
    }

    // A size is drawn right-aligned in its column: it ends clear of the type next to it.
    tesk::ListPanel* pList = pDialog->GetFileList();
    m.m_pSurfaceTest->RepaintAll();
    Step();
    int nFiles = 0;
    for (int nRow = 0; nRow < pList->GetItemCount(); ++nRow) {
        if (pList->GetItemValues(pList->GetItemIdFromRow(nRow))->ReadInt("directory"))
            continue;
        ++nFiles;
        int x = 0, nWide = 0, nTall = 0;
        ASSERT_TRUE(pList->GetCellBounds(nRow, 2, x, y, nWide, nTall));
        pList->LocalToScreen(x, y);
        constexpr int kStrip = 6;
        std::vector<unsigned char> strip(kStrip * nTall * 4);
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(x - kStrip / 2, y, kStrip, nTall, strip.data()));
        int nInked = 0;
        for (size_t i = 0; i < strip.size(); i += 4)
            nInked += strip[i] > 120;
        EXPECT_EQ(nInked, 0) << "row " << nRow;
    }
    EXPECT_EQ(nFiles, 7);
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, TheDialogOnTheFixtureLooksAsStored)
{
    // Fixed times and zone, so the modified column reads the same everywhere.
    const CScopedTimeZone zone("UTC");
    for (const char* pszName : {"map.bsp", "mymap.bsp", "MyMap2.BSP", "2.txt", "10.txt", "a.txt",
                                "readonly.txt", "New Folder"}) {
        const utimbuf times = {1700000000, 1700000000};
        utime((m_Folder + pszName).c_str(), &times);
    }
    tesk::FileOpenDialog* pDialog = OpenDialog("*.bsp, *.txt");
    // The temporary folder's name differs from run to run: the look-in box shows a fixed one.
    pDialog->GetLookInCombo()->SetText("/fixture/");
    pDialog->GetFileList()->SetSingleSelectedItem(pDialog->GetFileList()->GetItemIdFromRow(2));
    Step(3);
    m.m_pSurfaceTest->RepaintAll();
    Step();
    EXPECT_EQ(CountDifferingFromReference("file_open_dialog.png", 640, 480, 24), 0);
    Cancel(pDialog);
}

TEST_F(FileOpenDialogTest, AnUnderscoreInANameShowsInItsRow)
{
    // Two names that differ only in a last '_': their name cells differ in one thin band, the
    // underscore, which the row does not cut off.
    WriteFile("map_0001_", "0001");
    WriteFile("map_0001", "0001");
    tesk::FileOpenDialog* pDialog = OpenDialog();
    tesk::ListPanel* pList = pDialog->GetFileList();
    pList->ClearSelectedItems();
    m.m_pSurfaceTest->RepaintAll();
    Step();
    constexpr int kCellWide = 120;
    std::vector<std::vector<unsigned char>> cells;
    int nCellTall = 0;
    for (const char* pszName : {"map_0001_", "map_0001"}) {
        const std::vector<std::string> names = Listed(pDialog);
        const auto found = std::find(names.begin(), names.end(), pszName);
        ASSERT_NE(found, names.end()) << pszName;
        int x = 0, y = 0, nWide = 0;
        ASSERT_TRUE(pList->GetCellBounds(static_cast<int>(found - names.begin()), 0, x, y, nWide,
                                         nCellTall));
        pList->LocalToScreen(x, y);
        cells.emplace_back(static_cast<size_t>(kCellWide) * nCellTall * 4);
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, kCellWide, nCellTall, cells.back().data()));
    }
    int nDiffering = 0, nTop = nCellTall, nBottom = -1;
    for (int y = 0; y < nCellTall; ++y)
        for (int x = 0; x < kCellWide; ++x) {
            const size_t i = static_cast<size_t>(y * kCellWide + x) * 4;
            if (std::abs(cells[0][i] - cells[1][i]) > 40) {
                ++nDiffering;
                nTop = std::min(nTop, y);
                nBottom = std::max(nBottom, y);
            }
        }
    EXPECT_GE(nDiffering, 5) << "the underscore shows";
    EXPECT_LE(nBottom - nTop, 1) << "as a line and nothing else differs";
    EXPECT_GT(nTop, nCellTall / 2) << "at the foot of the text";
    Cancel(pDialog);
}

} // namespace
} // namespace toolkit_test
