// The publish dialog's choices and requests: the map's tag scan and the refusals that keep the
// chosen map, previews that fail keeping the old one, the publish button's conditions, and the
// publish and update requests against the local service (only changed fields sent, texts cut at
// a character, failures leaving the dialog open with what was typed).

#include "FilePublishDialogSupport.h"
#include "JPGImagePanel.h"
#include "MapTags.h"
#include "corelib/interface.h"
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"
#include "maplib/MapTestSupport.h"
#include "tesk/itesksurface.h"
#include "testsupport/CallResultCapture.h"
#include "testsupport/Deadline.h"
#include "toolkit/CheckButton.h"
#include "toolkit/ComboBox.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TextEntry.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace publish_test;

namespace {
// Each test drives one dialog the way a user does: Open builds it, TypeInto, Click and Command act
// on it, and Step or StepUntil lets queued work run before anything is checked. Outcomes are read
// from several sides: the open message boxes, the dialog's draft, the messages m_pBrowser
// recorded, and the entry as the service itself returns it. Requests finish asynchronously, and a
// dialog that succeeds closes itself, so IsAlive turning false is the sign of success and a
// failure leaves it open. Boxes have to be closed between cases, because OpenBoxTexts lists
// whatever is still up.
const char* const kHelpMessage = "This map does not have proper support for Fabrion.\nPlease "
                                 "visit https://site.test/help for more information.";

// Keeps the addresses the dialog opens instead of starting a browser.
class CShellRecorder final : public toolkit_test::ScopedSystem
{
  public:
    // Ignores the first argument and copies the target into a string, so the record stays valid
    // after the caller's buffer is gone. Returning true makes the dialog see a page that opened.
    bool ShellOpen(const char*, const char* pszTarget) override
    {
        m_Opened.push_back(pszTarget);
        return true;
    }
    // In the order of the calls and never cleared, so a test can prove that a later command opened
    // nothing by finding the size unchanged.
    std::vector<std::string> m_Opened;
};

// Adds helpers that read results back as plain strings and records, plus the short way to an entry
// that can be published at once.
class FilePublishFlowTest : public FilePublishDialogTest
{
  protected:
    std::string EntryText(const char* pszControl)
    {
        auto* pEntry = dynamic_cast<tesk::TextEntry*>(m_pDialog->FindChildNamed(pszControl));
        if (!pEntry)
            return "<none>";
        // Larger than the 7999 bytes a description may have, so the longest text is read back
        // whole.
        char szText[8192];
        pEntry->GetText(szText, sizeof(szText));
        return szText;
    }
    // Ticks the agreement with a click, as the player does.
    void ClickAgreement()
    {
        // The click toggles the box: a second call unticks it, which the publish button's test
        // relies on.
        Click(m_pDialog->FindChildNamed("CheckboxFabrion"));
        // The click has to be handled before IsPublishEnabled can show its effect.
        Step();
    }
    // A new entry with a map, a preview, the texts and the agreement, ready to publish.
    void PrepareNewEntry(const std::u16string& strTitle = u"My level",
                         const std::u16string& strDescription = u"A level to share")
    {
        // A null record and a null stored name make this a new entry rather than an edit. The
        // picture is 1000 x 500 on purpose of size: the thumbnail read back after publishing is
        // 555 x 312, so a plain copy of the source would be noticed.
        Open(nullptr, nullptr, WriteSharedMap("level.bsp").c_str(),
             WritePicture("shot.tga", 1000, 500).c_str());
        TypeInto("FileTitle", strTitle);
        TypeInto("FileDesc", strDescription);
        ClickAgreement();
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // next checks still run.
        ASSERT_TRUE(IsPublishEnabled());
    }
    // Publishes the prepared entry through the dialog; its id (0 on failure).
    PublishedFileId_t PublishThroughDialog()
    {
        // A refused or failed publish keeps the dialog open, so the wait for its closing ends
        // without success and the result is 0.
        Command("Publish");
        if (!StepUntil([&] { return !IsAlive(); }))
            return 0;
        // The id is taken from the message to the browser, not from the dialog, which is closed by
        // now. The list is not cleared here, so back() picks the newest entry when earlier ones
        // are still recorded.
        const std::vector<KeyValues*> changed = m_pBrowser->Named("ChangedFile");
        return changed.empty() ? 0 : changed.back()->ReadUint64("nPublishedFileID");
    }
    // Asks the service directly, so the tests compare what was really stored and not what the
    // dialog believes it sent. The answer arrives through the capture, which needs the steps of
    // the wait to be filled.
    RemoteStorageGetPublishedFileDetailsResult_t Details(PublishedFileId_t nId)
    {
        testsupport::CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> capture;
        capture.Attach(PlovikRemoteStorage()->GetPublishedFileDetails(nId));
        EXPECT_TRUE(StepUntil([&] { return capture.IsDone(); }));
        // Puts the outcome of the call into the record itself, since callers hand the record on to
        // Open as the stored entry.
        capture.m_Record.m_eResult = capture.Result();
        return capture.m_Record;
    }
    // Reads the stored bytes from the service's folder for the test user. The name is given with
    // '/', although the entry's record lists the same file with a backslash.
    std::string ReadCloud(const std::string& strName) const
    {
        std::string strBytes;
        return testsupport::ReadWholeFile(m_StateRoot.Path() + "/cloud/" + std::to_string(kUserId) +
                                              "/" + strName,
                                          strBytes)
                   ? strBytes
                   : "<failed>";
    }
};
} // namespace

// The same three refusals run twice: first with no map chosen, then on top of a good one. The
// second pass is the one that shows a refused map leaves the tags, path, shown name and change
// flags of the chosen map alone.
TEST_F(FilePublishFlowTest, AChosenMapIsScannedAndARefusedOneChangesNothing)
{
    Open();
    // Half of a valid map gives a file that can be opened but not loaded whole, unlike the missing
    // one below, which is never written.
    const Bytes whole = MapBuilder::Minimal("{ \"classname\" \"worldspawn\" }").Build();
    std::ofstream(LocalPath("broken.bsp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size() / 2));
    const std::string strBroken = LocalPath("broken.bsp");
    const std::string strMissing = LocalPath("missing.bsp");
    // This map loads without error, but its relay has the name "other", so the scan finds no
    // "Fabrion Enabled" tag and the dialog answers with the help message instead of a loader
    // error.
    const std::string strPlain = WriteMap("plain.bsp", "{ \"classname\" \"logic_relay\" "
                                                       "\"targetname\" \"other\" }");
    // The loader's own words for the broken files.
    auto LoaderText = [](const std::string& strPath) {
        // Taking the expected words from the scan itself ties the test to the dialog passing them
        // on unchanged, not to their exact wording.
        CUtlGrowArray<const char*> tags;
        char szError[512] = "";
        EXPECT_FALSE(ScanMapTags(strPath.c_str(), tags, szError, sizeof(szError)));
        return std::string(szError);
    };
    struct Refusal
    {
        std::string strPath;
        std::string strMessage;
    };
    const Refusal refusals[] = {{strPlain, kHelpMessage},
                                {strBroken, LoaderText(strBroken)},
                                {strMissing, LoaderText(strMissing)}};
    auto ExpectRefusals = [&](const std::vector<std::string>& tags, const std::string& strMap,
                              const std::string& strShown, int nFlags) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.strPath);
            // An empty expected message would mean that the scan failed without giving a reason,
            // and the comparison of the boxes would then prove little.
            ASSERT_FALSE(r.strMessage.empty());
            m_pDialog->SetMapFile(r.strPath.c_str());
            Step();
            // Comparing the whole list also fails when a second box is open beside the expected
            // one.
            EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{r.strMessage});
            CloseBoxes();
            ASSERT_TRUE(IsAlive());
            EXPECT_EQ(DialogTags(), tags);
            EXPECT_EQ(m_pDialog->GetDraft().GetMapPath(), strMap);
            // In the first pass strMap is empty and the draft must have no valid map; in the
            // second the earlier map must still count as valid.
            EXPECT_EQ(m_pDialog->GetDraft().IsMapValid(), !strMap.empty());
            EXPECT_EQ(m_pDialog->GetDraft().GetChangeFlags(), nFlags);
            EXPECT_EQ(EntryText("SourceFile"), strShown);
        }
    };
    // Typed before any map is chosen and read again at the very end, so neither a refused nor an
    // accepted map may overwrite it. The first pass expects flags of 0, so typing a title does not
    // count as a change at this point.
    TypeInto("FileTitle", u"Typed before");
    ExpectRefusals({}, "", "", 0);

    // The coop spawn gives "Cooperative" and keeps the player start from adding "Singleplayer";
    // the bomb with GlorpType 2 gives "Zoomura". The second dot and the capitals in the name check
    // that the dialog shows the file name whole and as written.
    const std::string strGood = WriteSharedMap(
        "Good.Level.bsp", "{ \"classname\" \"info_player_start\" }\n"
                          "{ \"classname\" \"info_coop_spawn\" }\n"
                          "{ \"classname\" \"prop_glorp_bomb\" \"GlorpType\" \"2\" }");
    m_pDialog->SetMapFile(strGood.c_str());
    Step();
    EXPECT_TRUE(OpenBoxTexts().empty());
    const std::vector<std::string> tags = {"Fabrion Enabled", "Cooperative", "Zoomura",
                                           "Custom Visuals"};
    EXPECT_EQ(DialogTags(), tags);
    EXPECT_EQ(EntryText("SourceFile"), "Good.Level.bsp");
    ExpectRefusals(tags, strGood, "Good.Level.bsp", CEntryDraft::k_EChangedMap);
    EXPECT_EQ(EntryText("FileTitle"), "Typed before");
}

// The bad files are tried first on an empty dialog, where nothing may appear, and then over a good
// preview, where nothing may disappear.
TEST_F(FilePublishFlowTest, AFailedPreviewKeepsTheOldOne)
{
    Open();
    const std::string strGood = WritePicture("shot.tga", 555, 624);
    std::ofstream(LocalPath("garbage.jpg")) << "not a picture";
    // Both pictures can be read, but each is a single pixel in one direction. They get past
    // parsing and fail in the conversion, which has its own message.
    const std::string strThin = WritePicture("thin.tga", 16384, 1);
    const std::string strTall = WritePicture("tall.tga", 1, 16384);
    const char* const kParse =
        "Unable to parse preview image!\nPlease check your file type and try again.";
    const char* const kConvert =
        "Unable to convert preview image!\n\nPlease check your file type and try again.";
    struct Case
    {
        std::string strPath;
        const char* pszMessage;
    };
    const Case cases[] = {{LocalPath("garbage.jpg"), kParse},
                          {LocalPath("missing.png"), kParse},
                          {strThin, kConvert},
                          {strTall, kConvert}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        m_pDialog->SetPreviewFile(c.strPath.c_str());
        Step();
        EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{c.pszMessage});
        CloseBoxes();
        EXPECT_EQ(m_pDialog->GetDraft().GetPreviewPixels(), nullptr);
        // A texture id of -1 means that the panel shows no picture.
        EXPECT_EQ(m_pDialog->GetPreviewPanel()->GetTextureId(), -1);
        EXPECT_EQ(m_pDialog->GetDraft().GetChangeFlags(), 0);
    }
    m_pDialog->SetPreviewFile(strGood.c_str());
    Step();
    EXPECT_TRUE(OpenBoxTexts().empty());
    // The pointer itself is kept, so the second loop can tell an untouched preview from one that
    // was freed and built again with the same pixels. It must not be null, or the later
    // comparisons would also hold for a preview that never existed.
    const uint8_t* pPixels = m_pDialog->GetDraft().GetPreviewPixels();
    ASSERT_NE(pPixels, nullptr);
    const int nTexture = m_pDialog->GetPreviewPanel()->GetTextureId();
    EXPECT_NE(nTexture, -1);
    EXPECT_EQ(m_pDialog->GetDraft().GetChangeFlags(), CEntryDraft::k_EChangedPreview);
    // The messages were checked in the first loop; here only the pixels, the texture and the path
    // matter, and all three must still belong to the good picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        m_pDialog->SetPreviewFile(c.strPath.c_str());
        Step();
        CloseBoxes();
        EXPECT_EQ(m_pDialog->GetDraft().GetPreviewPixels(), pPixels);
        EXPECT_EQ(m_pDialog->GetPreviewPanel()->GetTextureId(), nTexture);
        EXPECT_EQ(m_pDialog->GetDraft().GetPreviewPath(), strGood);
    }
}

// Named pipes given as the map and the preview (on the command line, or picked in the file
// dialog) are refused at once with the words a missing file gets.
TEST_F(FilePublishFlowTest, NamedPipesAreRefusedAsMissingFilesWithoutWaiting)
{
    const char* const kParse =
        "Unable to parse preview image!\nPlease check your file type and try again.";
    const std::string strMap = LocalPath("pipe.bsp");
    // Pictures are loaded by their extension, so each of these formats gets a pipe of its own.
    const std::vector<std::string> previews = {LocalPath("pipe.jpg"), LocalPath("pipe.png"),
                                               LocalPath("pipe.bmp")};
    CUtlGrowArray<const char*> tags;
    char szMissing[512] = ""; // the loader's words while nothing has the name
    EXPECT_FALSE(ScanMapTags(strMap.c_str(), tags, szMissing, sizeof(szMissing)));
    ASSERT_NE(szMissing[0], '\0');
    for (const std::string& strPath : previews)
        ASSERT_EQ(mkfifo(strPath.c_str(), 0600), 0) << strPath;
    // Made only now, because the scan above needed the name to be free to record the words for a
    // missing map.
    ASSERT_EQ(mkfifo(strMap.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. The deadline turns such a hang into a failed test.
    testsupport::ExpectFinishesWithin(20000, [&] {
        Open(nullptr, nullptr, strMap.c_str(), previews[0].c_str());
        // One opening refuses both files, each in its own box, and the preview's box is listed
        // before the map's.
        EXPECT_EQ(OpenBoxTexts(), (std::vector<std::string>{kParse, szMissing}));
        CloseBoxes();
        for (const std::string& strPath : previews) {
            SCOPED_TRACE(strPath);
            m_pDialog->SetPreviewFile(strPath.c_str());
            Step();
            EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{kParse});
            CloseBoxes();
        }
        EXPECT_EQ(m_pDialog->GetDraft().GetPreviewPixels(), nullptr);
        EXPECT_EQ(m_pDialog->GetDraft().GetMapPath(), std::string());
        EXPECT_EQ(m_pDialog->GetDraft().GetChangeFlags(), 0);
    });
}

TEST_F(FilePublishFlowTest, ThePublishButtonNeedsMapPreviewAndAgreement)
{
    const std::string strMap = WriteSharedMap("level.bsp");
    const std::string strPicture = WritePicture("shot.tga", 555, 312);
    struct Case
    {
        bool bEdit;
        bool bMap;
        bool bPreview;
        bool bAgree;
        bool bEnabled;
    };
    // The first eight rows are all the combinations of map, preview and agreement for a new entry,
    // and only the one with all three enables the button. The edit rows depend on the agreement
    // alone, since a stored entry already has a map: edit with nothing new but the agreement
    // ticked is enabled.
    const Case cases[] = {
        {false, false, false, false, false}, {false, true, false, false, false},
        {false, false, true, false, false},  {false, true, true, false, false},
        {false, true, false, true, false},   {false, false, true, true, false},
        {false, false, false, true, false},  {false, true, true, true, true},
        {true, false, false, false, false},  {true, false, false, true, true},
        {true, true, true, false, false},    {true, true, true, true, true},
    };
    // This record exists only in the test and the service knows nothing of it. That is enough
    // because the edit rows look at the button and never send an update.
    RemoteStorageGetPublishedFileDetailsResult_t stored{};
    stored.m_eResult = k_EPlovikResultOK;
    stored.m_nPublishedFileId = 7000000001ull;
    // With no valid handle there is no stored thumbnail for the dialog to fetch.
    stored.m_hPreviewFile = k_UGCHandleInvalid;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "edit " << c.bEdit << " map " << c.bMap << " preview "
                                          << c.bPreview << " agree " << c.bAgree);
        Open(c.bEdit ? &stored : nullptr, c.bEdit ? "old.bsp" : nullptr,
             c.bMap ? strMap.c_str() : nullptr, c.bPreview ? strPicture.c_str() : nullptr);
        // Clears whatever the opening put up, so that a box found further down can only come from
        // the command.
        CloseBoxes();
        if (c.bAgree)
            ClickAgreement();
        EXPECT_EQ(IsPublishEnabled(), c.bEnabled);
        // The title typed here rules out the refusal for missing texts. No pending request and no
        // box then show that the command stopped at the same conditions as the button.
        if (!c.bEdit && !c.bEnabled) {
            // The command by name does nothing for an incomplete entry either.
            TypeInto("FileTitle", u"Title");
            Command("Publish");
            EXPECT_FALSE(m_pDialog->IsRequestPending());
            EXPECT_TRUE(OpenBoxTexts().empty());
        }
        if (c.bAgree) {
            // Unticking disables it again.
            ClickAgreement();
            EXPECT_FALSE(IsPublishEnabled());
        }
        CloseDialog();
    }
}

// Follows one publish to all its results: the wait box, the opened page, the messages to the
// browser, the stored record and the thumbnail.
TEST_F(FilePublishFlowTest, PublishingStoresTheEntryOpensItsPageAndTellsTheBrowser)
{
    CShellRecorder shell;
    PrepareNewEntry();
    Command("Publish");
    // Read without a step in between: the wait box is already up when the command returns, while
    // the request is still running.
    EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{"Publishing file, please wait..."});
    ASSERT_TRUE(StepUntil([&] { return !IsAlive(); }));
    const std::vector<KeyValues*> changed = m_pBrowser->Named("ChangedFile");
    ASSERT_EQ(changed.size(), 1u);
    const PublishedFileId_t nId = changed[0]->ReadUint64("nPublishedFileID");
    // An id that needs more than 32 bits would be damaged by any narrower type on its way, so the
    // link and the lookup below also prove that it travels whole.
    EXPECT_GT(nId, 0xFFFFFFFFull);
    EXPECT_EQ(shell.m_Opened, std::vector<std::string>{"https://site.test/sharedfiles/filedetails/"
                                                       "?id=" +
                                                       std::to_string(nId)});
    // The browser has to hear of the changed file before it hears that the dialog closed.
    EXPECT_EQ(m_pBrowser->Sequence({"ChangedFile", "ChildClosed"}),
              (std::vector<std::string>{"ChangedFile", "ChildClosed"}));

    const RemoteStorageGetPublishedFileDetailsResult_t details = Details(nId);
    EXPECT_STREQ(details.m_rgchTitle, "My level");
    EXPECT_STREQ(details.m_rgchDescription, "A level to share");
    // The tags are stored as one string, joined by commas without spaces.
    EXPECT_STREQ(details.m_rgchTags, "Fabrion Enabled,Custom Visuals");
    // Cloud names carry the folder and a backslash. The thumbnail takes the map's base name, so
    // level.bsp gives level_thumb.jpg.
    EXPECT_STREQ(details.m_pchFileName, "mymaps\\level.bsp");
    EXPECT_STREQ(details.m_rgchPreviewFileName, "mymaps\\level_thumb.jpg");
    EXPECT_EQ(details.m_nConsumerAppID, 97101u);
    // The thumbnail: 555 x 312, stored in the cloud as written.
    int nWide = 0, nTall = 0, nResult = 0;
    // The thumbnail is also left on disk beside the map. Its decoded pixels belong to the caller
    // and come from the engine's allocator, so they go back through g_pMemAlloc and not through
    // delete.
    uint8_t* pThumb =
        LoadImageByExtension(LocalPath("level_thumb.jpg").c_str(), &nWide, &nTall, &nResult);
    ASSERT_NE(pThumb, nullptr);
    g_pMemAlloc->Free(pThumb);
    EXPECT_EQ(nWide, 555);
    EXPECT_EQ(nTall, 312);
    EXPECT_EQ(ReadCloud("mymaps/level_thumb.jpg"),
              testsupport::ReadWholeFile(LocalPath("level_thumb.jpg")));
}

TEST_F(FilePublishFlowTest, AnEntryNeedsATitleOrADescription)
{
    struct Case
    {
        std::u16string strTitle;
        std::u16string strDescription;
        bool bPublished;
    };
    // Only the row with both texts empty is refused; either text alone is enough.
    const Case cases[] = {{u"", u"", false}, {u"Title only", u"", true}, {u"", u"Words", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bPublished);
        // The browser's record outlives the dialog, so without this the count of 1 would include
        // the case before.
        m_pBrowser->Clear();
        PrepareNewEntry(c.strTitle, c.strDescription);
        Command("Publish");
        if (!c.bPublished) {
            EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{"You cannot publish a file "
                                                               "without a title and description!"});
            // The refusal comes before any request is sent, so there is nothing to wait for.
            EXPECT_FALSE(m_pDialog->IsRequestPending());
            CloseBoxes();
            CloseDialog();
            continue;
        }
        EXPECT_TRUE(StepUntil([&] { return !IsAlive(); }));
        EXPECT_EQ(m_pBrowser->Count("ChangedFile"), 1);
    }
}

TEST_F(FilePublishFlowTest, FailuresKeepTheDialogOpenWithWhatWasTyped)
{
    struct Case
    {
        const char* pszSettings;
        bool bBlockThumbnail; // a folder where the thumbnail would be written
        std::vector<std::string> boxes;
    };
    // The first three rows break the publish request, the fourth the cloud write before it and the
    // last the writing of the thumbnail. A request that fails and one that is refused have
    // different words, while a failed call and an I/O failure share theirs.
    const Case cases[] = {
        {"\"FailRequests\" \"PublishFile\"\n", false, {"Failed to publish file!"}},
        {"\"IOFailRequests\" \"PublishFile\"\n", false, {"Failed to publish file!"}},
        {"\"RefuseRequests\" \"PublishFile\"\n", false, {"Failed to publish the file to Plovik!"}},
        {"\"FailRequests\" \"WriteCloudFile\"\n",
         false,
         {"Failed to write file mymaps\\level.bsp to Plovik Cloud!\nPlease verify the filename "
          "and try again."}},
        {"",
         true,
         {"Failed to write JPEG file level_thumb.jpg to disk!\nPlease verify the filename and "
          "format, then try again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes.front());
        // Each row starts the service with its own settings, so a fault set for one row does not
        // reach the next.
        ASSERT_TRUE(StartService(c.pszSettings));
        m_pBrowser->Clear();
        // A folder under the thumbnail's name makes writing the file fail. A thumbnail left by an
        // earlier row has to go first, since mkdir fails on a name that exists, and the folder is
        // removed again after the case.
        if (c.bBlockThumbnail) {
            unlink(LocalPath("level_thumb.jpg").c_str());
            ASSERT_EQ(mkdir(LocalPath("level_thumb.jpg").c_str(), 0755), 0);
        }
        PrepareNewEntry(u"Kept title", u"Kept words");
        Command("Publish");
        // The dialog is expected to stay, so the end of the request is what to wait for here, not
        // its closing.
        StepUntil([&] { return !m_pDialog->IsRequestPending(); });
        // Runs a little longer before IsAlive is read, so that a close arriving late would still
        // be noticed.
        Step(2);
        ASSERT_TRUE(IsAlive());
        EXPECT_EQ(OpenBoxTexts(), c.boxes);
        EXPECT_EQ(EntryText("FileTitle"), "Kept title");
        EXPECT_EQ(EntryText("FileDesc"), "Kept words");
        EXPECT_EQ(m_pBrowser->Count("ChangedFile"), 0);
        CloseBoxes();
        CloseDialog();
        if (c.bBlockThumbnail)
            rmdir(LocalPath("level_thumb.jpg").c_str());
    }
    // Nothing was published by any of them.
    testsupport::CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> listing;
    // Asks the service for the user's entries, which would reveal one that was stored although the
    // dialog reported a failure.
    listing.Attach(PlovikRemoteStorage()->EnumerateUserPublishedFiles(0));
    ASSERT_TRUE(StepUntil([&] { return listing.IsDone(); }));
    EXPECT_EQ(listing.m_Record.m_nTotalResultCount, 0);
}

TEST_F(FilePublishFlowTest, AnUpdateSendsOnlyWhatChanged)
{
    // The entry to edit is published through the dialog first, so its files and thumbnail really
    // exist in the cloud.
    PrepareNewEntry(u"Old title", u"Old description");
    const PublishedFileId_t nId = PublishThroughDialog();
    ASSERT_NE(nId, 0u);
    const std::string strOther =
        WriteSharedMap("other.bsp", "{ \"classname\" \"info_coop_spawn\" }");
    const std::string strPicture = WritePicture("new.tga", 555, 312);
    struct Case
    {
        std::u16string strTitle;
        std::u16string strDescription;
        bool bNewMap;
        bool bNewPreview;
        const char* pszTitle; // stored afterwards
        const char* pszDescription;
        const char* pszFile;
        const char* pszPreview;
        const char* pszTags;
    };
    // The rows build on each other, each opening the entry as the row before left it. In the
    // second, the title is replaced while the description, differing only in letter case, stays
    // "Old description". In the third, the new picture is still stored as level_thumb.jpg because
    // the map has not changed.
    const Case cases[] = {
        // Letter case alone is no change.
        {u"OLD TITLE", u"old DESCRIPTION", false, false, "Old title", "Old description",
         "mymaps\\level.bsp", "mymaps\\level_thumb.jpg", "Fabrion Enabled,Custom Visuals"},
        {u"New title", u"old DESCRIPTION", false, false, "New title", "Old description",
         "mymaps\\level.bsp", "mymaps\\level_thumb.jpg", "Fabrion Enabled,Custom Visuals"},
        {u"New title", u"New words", false, true, "New title", "New words", "mymaps\\level.bsp",
         "mymaps\\level_thumb.jpg", "Fabrion Enabled,Custom Visuals"},
        {u"New title", u"New words", true, false, "New title", "New words", "mymaps\\other.bsp",
         "mymaps\\level_thumb.jpg", "Fabrion Enabled,Cooperative,Custom Visuals"},
        {u"New title", u"New words", true, true, "New title", "New words", "mymaps\\other.bsp",
         "mymaps\\other_thumb.jpg", "Fabrion Enabled,Cooperative,Custom Visuals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "map " << c.bNewMap << " preview " << c.bNewPreview << " " << c.pszTitle);
        m_pBrowser->Clear();
        const RemoteStorageGetPublishedFileDetailsResult_t stored = Details(nId);
        Open(&stored, stored.m_pchFileName);
        // The stored thumbnail comes first, under a wait box; it is no new preview.
        EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{"Retrieving file information..."});
        // The thumbnail is downloaded after the dialog opens, so pixels and flags mean nothing
        // until this is over.
        ASSERT_TRUE(StepUntil([&] { return !m_pDialog->IsDownloadPending(); }));
        Step(2);
        EXPECT_TRUE(OpenBoxTexts().empty());
        EXPECT_NE(m_pDialog->GetDraft().GetPreviewPixels(), nullptr);
        // If the downloaded picture set the preview flag, each update would send the thumbnail
        // again although nobody chose a new one.
        EXPECT_EQ(m_pDialog->GetDraft().GetChangeFlags(), 0);
        EXPECT_EQ(EntryText("FileTitle"), stored.m_rgchTitle);
        EXPECT_EQ(EntryText("FileDesc"), stored.m_rgchDescription);
        EXPECT_STREQ(stored.m_pchFileName, "mymaps\\level.bsp");
        EXPECT_EQ(EntryText("SourceFile"), "mymaps/level.bsp") << "shown with '/'";
        // Both texts are typed in each case, even when they match the stored ones, so it is the
        // comparison with the stored entry that decides what is sent.
        TypeInto("FileTitle", c.strTitle);
        TypeInto("FileDesc", c.strDescription);
        if (c.bNewMap)
            m_pDialog->SetMapFile(strOther.c_str());
        if (c.bNewPreview)
            m_pDialog->SetPreviewFile(strPicture.c_str());
        // The agreement is not remembered from the publish: an edit opens with it unticked, and
        // one click enables the button.
        ClickAgreement();
        ASSERT_TRUE(IsPublishEnabled());
        // An edit is sent with a command of its own, not with "Publish".
        Command("Update");
        EXPECT_EQ(OpenBoxTexts(), std::vector<std::string>{"Updating, please wait..."});
        ASSERT_TRUE(StepUntil([&] { return !IsAlive(); }));
        const std::vector<KeyValues*> changed = m_pBrowser->Named("ChangedFile");
        ASSERT_EQ(changed.size(), 1u);
        // The same id shows that the entry was changed in place and no second one was created.
        EXPECT_EQ(changed[0]->ReadUint64("nPublishedFileID"), nId);

        const RemoteStorageGetPublishedFileDetailsResult_t after = Details(nId);
        EXPECT_STREQ(after.m_rgchTitle, c.pszTitle);
        EXPECT_STREQ(after.m_rgchDescription, c.pszDescription);
        EXPECT_STREQ(after.m_pchFileName, c.pszFile);
        EXPECT_STREQ(after.m_rgchPreviewFileName, c.pszPreview);
        EXPECT_STREQ(after.m_rgchTags, c.pszTags);
        if (c.bNewMap) // the next case edits the entry with its new file again
            break;
    }
}

TEST_F(FilePublishFlowTest, LongTextsAreCutAtACharacter)
{
    // 200 two-byte letters: 128 fit the entry, 64 the title's 128 bytes.
    const std::u16string strTitle(200, u'\u00e9');
    // 4000 two-byte letters: 7998 of the description's 7999 bytes.
    const std::u16string strDescription(4000, u'\u00e9');
    PrepareNewEntry(strTitle, strDescription);
    const PublishedFileId_t nId = PublishThroughDialog();
    ASSERT_NE(nId, 0u);
    const RemoteStorageGetPublishedFileDetailsResult_t details = Details(nId);
    // The letter takes two bytes in UTF-8, 0xC3 0xA9, and the title's limit counts bytes: 128 / 2
    // = 64 letters.
    std::string strExpectedTitle;
    for (int i = 0; i < 64; ++i)
        strExpectedTitle += "\xC3\xA9";
    // 7999 is odd, so 3999 letters take 7998 bytes and one byte stays unused. Filling it would
    // leave a lone 0xC3, half a letter, at the end of the text.
    std::string strExpectedDescription;
    for (int i = 0; i < 3999; ++i)
        strExpectedDescription += "\xC3\xA9";
    EXPECT_EQ(std::string(details.m_rgchTitle), strExpectedTitle);
    EXPECT_EQ(std::string(details.m_rgchDescription), strExpectedDescription);
}

TEST_F(FilePublishFlowTest, TheAgreementOpensItsPageWhenTheSiteIsSet)
{
    CShellRecorder shell;
    Open();
    Command("ViewTerms");
    EXPECT_EQ(shell.m_Opened,
              std::vector<std::string>{"https://site.test/fabrion/fabrionlegalagreement"});
    // The setting is emptied while the dialog is open, so the address must be worked out at each
    // command. With no site the command does nothing: the count stays at 1 and the dialog stays
    // open.
    ASSERT_TRUE(m_Settings.LoadFromText("\"S\" { \"CommunitySite\" \"\" }"));
    Command("ViewTerms");
    EXPECT_EQ(shell.m_Opened.size(), 1u);
    EXPECT_TRUE(IsAlive());
}

TEST_F(FilePublishFlowTest, TheBrowseButtonsOpenTheFileDialogAndTakeItsChoice)
{
    const std::string strMap = WriteSharedMap("chosen.bsp");
    const std::string strPicture = WritePicture("chosen.tga", 555, 312);
    struct Case
    {
        const char* pszCommand;
        const char* pszFilterText;
        std::string strPath;
    };
    // The filter text differs between the buttons, so it also shows that each command opened the
    // right kind of file dialog.
    const Case cases[] = {
        {"MapBrowse", "BSP Files (*.bsp)", strMap},
        {"PreviewBrowse",
         "JPEG Files (*.jpg); PNG files (*.png); Bitmap files (*.bmp); TGA files (*.tga)",
         strPicture},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCommand);
        Command(c.pszCommand);
        Step(2);
        // The file dialog is a child of the publish dialog. The one from the row before may still
        // be among the children while it fades out, so only a visible one that is not fading
        // counts.
        tesk::FileOpenDialog* pFiles = nullptr;
        for (int i = 0; i < m_pDialog->GetChildCount(); ++i) {
            auto* pChild = dynamic_cast<tesk::FileOpenDialog*>(m_pDialog->GetChild(i));
            if (pChild && pChild->IsVisible() && !pChild->IsFadingOut())
                pFiles = pChild;
        }
        ASSERT_NE(pFiles, nullptr);
        // A file dialog that stayed after closing would add another child at each browse. It also
        // means that pFiles must not be used once the steps after OnOpen have run.
        EXPECT_TRUE(pFiles->IsDeleteOnClose());
        auto* pType = dynamic_cast<tesk::ComboBox*>(pFiles->FindChildNamed("FileTypeCombo", true));
        ASSERT_NE(pType, nullptr);
        char szText[256];
        pType->GetText(szText, sizeof(szText));
        EXPECT_STREQ(szText, c.pszFilterText);
        auto* pName = dynamic_cast<tesk::TextEntry*>(pFiles->FindChildNamed("FileNameCombo", true));
        ASSERT_NE(pName, nullptr);
        // Entering the full path and calling OnOpen stands for picking a file and pressing the
        // button.
        pName->SetText(c.strPath.c_str());
        pFiles->OnOpen();
        // The choice reaches the publish dialog only as the steps run.
        Step(3);
    }
    EXPECT_EQ(m_pDialog->GetDraft().GetMapPath(), strMap);
    EXPECT_EQ(m_pDialog->GetDraft().GetPreviewPath(), strPicture);
    // Both flags are set together, so taking the picture did not reset what the map had set.
    EXPECT_EQ(m_pDialog->GetDraft().GetChangeFlags(),
              CEntryDraft::k_EChangedMap | CEntryDraft::k_EChangedPreview);
    EXPECT_EQ(EntryText("SourceFile"), "chosen.bsp");
}

TEST_F(FilePublishFlowTest, StoredTextsAreShownAsTheyAre)
{
    RemoteStorageGetPublishedFileDetailsResult_t stored{};
    stored.m_eResult = k_EPlovikResultOK;
    stored.m_nPublishedFileId = 7000000002ull;
    // No thumbnail to fetch, so the entries can be read right after opening.
    stored.m_hPreviewFile = k_UGCHandleInvalid;
    // Tokens of the tool's own localisation file: shown as typed, never looked up.
    strcpy(stored.m_rgchTitle, "#QelMapPublish_Title");
    strcpy(stored.m_rgchDescription, "#QelMapPublish_Cancel");
    // The map's name is passed beside the record, so the third token covers the path of the file
    // entry as well.
    Open(&stored, "#QelMapPublish_Publish");
    EXPECT_EQ(EntryText("FileTitle"), "#QelMapPublish_Title");
    EXPECT_EQ(EntryText("FileDesc"), "#QelMapPublish_Cancel");
    EXPECT_EQ(EntryText("SourceFile"), "#QelMapPublish_Publish");
}

TEST_F(FilePublishFlowTest, ALongMapNameIsRefusedWholeInABoxThatFitsTheScreen)
{
    ASSERT_TRUE(StartService());
    // "_thumb.jpg" adds 10 characters: 246 + 10 = 256, one above the limit of 255. The map's own
    // name is 246 + 4 = 250, so the map can still be written and chosen.
    const std::string strBase(246, 'x'); // its thumbnail's name would be 256 bytes long
    Open(nullptr, nullptr, WriteSharedMap(strBase + ".bsp").c_str(),
         WritePicture("shot.tga", 1000, 500).c_str());
    TypeInto("FileTitle", u"Long");
    TypeInto("FileDesc", u"A long name");
    ClickAgreement();
    Command("Publish");
    Step(2);
    const std::vector<std::string> boxes = OpenBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    std::string strText = boxes[0];
    // The box breaks its long text into lines. Removing the breaks joins the words on both sides,
    // which is why the expected text below has "long,but" without a space.
    strText.erase(std::remove(strText.begin(), strText.end(), '\n'), strText.end());
    EXPECT_NE(strText.find("Its thumbnail's name would be 256 bytes long,but a file name holds at "
                           "most 255 bytes:" +
                           strBase + "_thumb.jpg"),
              std::string::npos)
        << boxes[0];
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    // The name has no spaces to break at, so a box that wrapped only between words would grow as
    // wide as the whole name.
    EXPECT_LE(WidestOpenBox(), nScreenWide);
    int32_t nTotal = 0, nAvailable = 0;
    ASSERT_TRUE(PlovikRemoteStorage()->GetCloudQuota(&nTotal, &nAvailable));
    // The map's file name alone would have been acceptable, so an untouched quota shows that the
    // refusal comes before the map is sent to the cloud.
    EXPECT_EQ(nAvailable, nTotal) << "nothing was stored";
    CloseBoxes();
    CloseDialog();
}
