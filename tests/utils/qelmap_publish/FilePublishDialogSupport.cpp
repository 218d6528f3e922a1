/*
 * Builds the surroundings a publish dialog needs, then drives the dialog frame by frame from the
 * test's own thread. Open keeps both a raw pointer and a safe handle: the pointer is for calls,
 * the handle tells whether the dialog still exists. The box helpers ask IsAlive first and cope
 * with a closed dialog, while Command, TypeInto, IsPublishEnabled and DialogTags use the pointer
 * directly and need a living one. Posted messages and service callbacks take effect only while
 * frames run, so helpers that change something step before they return.
 */
#include "FilePublishDialogSupport.h"

#include "corelib/interface.h"
#include "maplib/MapTestSupport.h"
#include "maplib/cmdlib.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/itesktest.h"
#include "testsupport/WholeFile.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TextEntry.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace publish_test {

namespace {
// Cleared before and after each test. SetUp adds nothing under "SKIN", but tests do, and their
// folders must not stay on the path for the next test.
const char* const kPathIDs[] = {"LOCAL", "MOD", "SKIN", "DEFAULT_WRITE_PATH"};
const char* const kSettings = "\"QelMapPublishSettings\"\n{\n"
                              "\"ConsumerAppId\" \"97101\"\n"
                              "\"CommunitySite\" \"https://site.test\"\n"
                              "\"CommunitySiteBeta\" \"https://beta.site.test\"\n"
                              "\"MapHelpPage\" \"https://site.test/help\"\n}\n";

// Visits direct children only. The child count is read again on every pass, so a visit that
// changes the list does not lead to an index past its end.
void ForEachBox(tesk::Panel* pDialog, const std::function<void(tesk::MessageBox*)>& visit)
{
    for (int i = 0; i < pDialog->GetChildCount(); ++i) {
        auto* pBox = dynamic_cast<tesk::MessageBox*>(pDialog->GetChild(i));
        // A box that fades out has been closed.
        if (pBox && pBox->IsVisible() && !pBox->IsFadingOut())
            visit(pBox);
    }
}
} // namespace

void FilePublishDialogTest::SetUp()
{
    WindowTreeTest::SetUp();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(m_Local.Path().empty());
    ASSERT_FALSE(m_StateRoot.Path().empty());
    IKFileSystem* pFileSystem = m.m_pFileSystem;
    for (const char* pszID : kPathIDs)
        pFileSystem->RemoveSearchPaths(pszID);
    pFileSystem->AddSearchPath(m_Local.Path().c_str(), "LOCAL");
    // The same folder as "LOCAL", so a file written through this ID can be read back through the
    // other.
    pFileSystem->AddSearchPath(m_Local.Path().c_str(), "DEFAULT_WRITE_PATH");
    pFileSystem->AddSearchPath(QELMAP_PUBLISH_RESOURCE_DIR, "MOD");
    g_pCmdLibFileAccess = pFileSystem;
    // Loaded once per process, by the first test that gets here, and after "MOD" has its folder.
    // The result is kept, so a failed load fails the later tests too.
    static const bool s_bTokens =
        m.m_pLocalize->AddFile("qelmap_publish_english.txt", "MOD", false);
    ASSERT_TRUE(s_bTokens) << "the tool's localisation file did not load";
    ASSERT_TRUE(m_Settings.LoadFromText(kSettings));
    // Must be set before StartService, which writes settings.txt into this same folder and then
    // starts the client library.
    setenv("PLOVIK_LOCAL_ROOT", m_StateRoot.Path().c_str(), 1);
    ASSERT_TRUE(StartService());
    m_pBrowser = new toolkit_test::MessageLogPanel(m_pRoot, "browser");
}

void FilePublishDialogTest::TearDown()
{
    // A dialog that was closed has deleted itself and leaves m_pDialog dangling, so the handle
    // decides. The rest undoes SetUp in reverse: client library, variable, map library access,
    // search paths.
    if (m_hDialog.Get())
        delete m_pDialog;
    m_pDialog = nullptr;
    PlovikAPI_Shutdown();
    unsetenv("PLOVIK_LOCAL_ROOT");
    g_pCmdLibFileAccess = nullptr;
    // TearDown also runs after a SetUp that failed, when there may be no file system yet.
    if (m.m_pFileSystem) {
        for (const char* pszID : kPathIDs)
            m.m_pFileSystem->RemoveSearchPaths(pszID);
    }
    WindowTreeTest::TearDown();
}

bool FilePublishDialogTest::StartService(const std::string& strSettings)
{
    // Stops a running client first, so a test can call this again with other settings. The new
    // file has to be written between shutdown and init.
    PlovikAPI_Shutdown();
    EXPECT_TRUE(testsupport::WriteWholeFile(m_StateRoot.File("settings.txt"),
                                            "\"PlovikLocal\"\n{\n\"UserId\" \"" +
                                                std::to_string(kUserId) + "\"\n" + strSettings +
                                                "}\n"));
    return PlovikAPI_Init();
}

bool FilePublishDialogTest::StepUntil(const std::function<bool()>& done)
{
    const auto start = std::chrono::steady_clock::now();
    // The condition is tested before the first frame, so one that already holds costs no frame. On
    // a timeout the caller gets false and has to report it.
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
            return false;
        // Callbacks run before the frame, so what they post can be handled in it.
        PlovikAPI_RunCallbacks();
        Step();
        usleep(200);
    }
    return true;
}

CFilePublishDialog*
FilePublishDialogTest::Open(const RemoteStorageGetPublishedFileDetailsResult_t* pStored,
                            const char* pszFileName, const char* pszMap, const char* pszPreview)
{
    m_pDialog =
        new CFilePublishDialog(m_pRoot, "PublishFileDialog", pStored, pszFileName, &m_Settings);
    // Only the latest dialog is tracked: a second Open replaces both pointer and handle, and
    // TearDown deletes just that one.
    m_hDialog.Set(m_pDialog);
    m_pDialog->AddActionSignalTarget(m_pBrowser);
    m_pDialog->ShowModal();
    // One file is enough; the other is then passed on as null.
    if (pszMap || pszPreview)
        m_pDialog->SetPendingFiles(pszMap, pszPreview);
    Step(2);
    return m_pDialog;
}

std::string FilePublishDialogTest::WriteMap(const std::string& strName,
                                            const std::string& strEntities) const
{
    const Bytes bytes = MapBuilder::Minimal(strEntities).Build();
    EXPECT_TRUE(testsupport::WriteWholeFile(LocalPath(strName), bytes));
    return LocalPath(strName);
}

std::string FilePublishDialogTest::WriteSharedMap(const std::string& strName,
                                                  const std::string& strEntities) const
{
    return WriteMap(strName, "{ \"classname\" \"worldspawn\" }\n"
                             "{ \"classname\" \"logic_relay\" \"targetname\" "
                             "\"@relay_kvo_level_end\" }\n" +
                                 strEntities);
}

std::string FilePublishDialogTest::WritePicture(const std::string& strName, int nWide,
                                                int nTall) const
{
    // An odd width gives the extra column to blue: at 555 wide the half is 277, so columns 0 to
    // 276 are red and 277 to 554 blue.
    toolkit_test::WriteTGA(LocalPath(strName), nWide, nTall, [nWide](int x, int) {
        return x < nWide / 2 ? Color(255, 0, 0, 255) : Color(0, 0, 255, 255);
    });
    return LocalPath(strName);
}

std::vector<std::string> FilePublishDialogTest::OpenBoxTexts() const
{
    std::vector<std::string> texts;
    if (!IsAlive())
        return texts;
    ForEachBox(m_pDialog, [&](tesk::MessageBox* pBox) {
        char szText[1024];
        pBox->GetTextLabel()->GetText(szText, sizeof(szText));
        texts.push_back(szText);
    });
    return texts;
}

int FilePublishDialogTest::WidestOpenBox() const
{
    int nWidest = 0;
    if (IsAlive())
        ForEachBox(m_pDialog,
                   [&](tesk::MessageBox* pBox) { nWidest = std::max(nWidest, pBox->GetWide()); });
    return nWidest;
}

void FilePublishDialogTest::CloseBoxes()
{
    if (IsAlive())
        ForEachBox(m_pDialog, [](tesk::MessageBox* pBox) { pBox->CloseModal(); });
    // Past the scheme's fade-out.
    Step(15);
}

void FilePublishDialogTest::Command(const char* pszCommand)
{
    // The message is only queued here and handled in the Step below. A command that closes the
    // dialog may leave m_pDialog invalid, so ask IsAlive before using it again.
    m.m_pTesk->PostMessage(m_pDialog->GetPanelHandle(),
                           new KeyValues("Command", "command", pszCommand), 0, 0.0f);
    Step();
}

void FilePublishDialogTest::CloseDialog()
{
    Command("Close");
    EXPECT_TRUE(StepUntil([&] { return !IsAlive(); }));
    // What it posted on its way out arrives.
    Step();
}

void FilePublishDialogTest::TypeInto(const char* pszControl, const std::u16string& strText)
{
    auto* pEntry = dynamic_cast<tesk::TextEntry*>(m_pDialog->FindChildNamed(pszControl));
    ASSERT_NE(pEntry, nullptr) << pszControl;
    // Replaces the whole text in one call, without single key presses. The ASSERT above ends only
    // this helper; the calling test goes on.
    pEntry->SetTextWide(strText.c_str());
    Step();
}

bool FilePublishDialogTest::IsPublishEnabled() const
{
    tesk::Panel* pButton = m_pDialog->FindChildNamed("ButtonPublish");
    // A missing button counts as not enabled.
    return pButton && pButton->IsEnabled();
}

std::vector<std::string> FilePublishDialogTest::DialogTags() const
{
    std::vector<std::string> tags;
    // The list must outlive the loop that reads its strings; each one is copied into the result,
    // which then no longer depends on it.
    const PublishTagList list = m_pDialog->GetDraft().GetTags();
    for (int i = 0; i < list.m_nNumStrings; ++i)
        tags.push_back(list.m_ppStrings[i]);
    return tags;
}

} // namespace publish_test
