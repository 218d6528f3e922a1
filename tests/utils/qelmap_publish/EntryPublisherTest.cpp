// The publish and update requests against the local service, from a draft of real files,
// through a host that records what the dialog would show: the call sequences, only changed
// fields sent (letter case alone is no change), bounded texts cut at a character, failures that
// leave the entry as it was, and the details page in both service environments.

#include "EntryPublisher.h"

#include "EntryDraft.h"
#include "PreviewPicture.h"
#include "PublishSettings.h"
#include "ServiceFixture.h"
#include "maplib/MapTestSupport.h"
#include "testsupport/CallResultCapture.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tool_test;

namespace {
// The public address ends in a slash and the beta one does not; the page address expected from
// either has a single slash before its path.
const char* const kSettings = "\"QelMapPublishSettings\"\n{\n"
                              "\"ConsumerAppId\" \"97101\"\n"
                              "\"CommunitySite\" \"https://site.test/\"\n"
                              "\"CommunitySiteBeta\" \"https://beta.site.test\"\n"
                              "\"MapHelpPage\" \"https://site.test/help\"\n}\n";
const char* const kSharedMap =
    "{ \"classname\" \"info_coop_spawn\" }\n"
    "{ \"classname\" \"logic_relay\" \"targetname\" \"@relay_kvo_level_end\" }";

// Records what the dialog would show, as text.
class CRecordingHost final : public CEntryPublisher::IHost
{
  public:
    // Each call is stored as a word for its kind and then its argument, so comparing one vector
    // checks texts and order together. Tests also cut the entry's id out of the "changed" line, so
    // these prefixes are part of what they rely on.
    void ShowMessage(const char* pszText) override
    {
        m_Calls.push_back(std::string("message ") + pszText);
    }
    void ShowWaitBox(const char* pszText) override
    {
        m_Calls.push_back(std::string("wait ") + pszText);
    }
    void CloseWaitBox() override { m_Calls.push_back("close wait"); }
    void OpenWebPage(const char* pszAddress) override
    {
        m_Calls.push_back(std::string("open ") + pszAddress);
    }
    void OnEntryChanged(PublishedFileId_t nId) override
    {
        m_Calls.push_back("changed " + std::to_string(nId));
    }

    std::vector<std::string> m_Calls;
};

// SetUp prepares the settings, one map and one picture, which the cases of a test share. Each test
// starts the service itself, since its settings differ from case to case, and shuts it down before
// starting it again with others.
class EntryPublisherTest : public ServiceFixture
{
  protected:
    void SetUp() override
    {
        // gtest calls only the most derived SetUp, so the base one has to be called here, and
        // first, before any local file is written.
        ServiceFixture::SetUp();
        ASSERT_TRUE(m_Settings.LoadFromText(kSettings));
        const Bytes map = MapBuilder::Minimal(kSharedMap).Build();
        WriteLocal("level.bsp", std::string(map.begin(), map.end()));
        const std::vector<uint8_t> pixels(size_t(600) * 400 * 4, 128);
        ASSERT_TRUE(SaveJPEGFile(pixels.data(), 600, 400, "picture.jpg"));
    }
    // A draft of the map "level.bsp"; nFlags: the files chosen anew in it (the map with the
    // tags "Cooperative", "Fabrion Enabled" and "Custom Visuals").
    void Choose(CEntryDraft& draft, int nFlags)
    {
        char szMessage[512];
        // Names the map without marking it as changed. The thumbnail takes its name from it, so a
        // draft with only a new preview still writes level_thumb.jpg while the entry keeps its old
        // map.
        draft.SetMapPath("level.bsp");
        if (nFlags & CEntryDraft::k_EChangedMap) {
            // A failed ASSERT leaves only Choose, not the test that called it, so a failure here
            // may be followed by others that merely result from it.
            ASSERT_TRUE(
                draft.ChooseMap(LocalPath("level.bsp").c_str(), szMessage, sizeof(szMessage)))
                << szMessage;
        }
        if (nFlags & CEntryDraft::k_EChangedPreview) {
            ASSERT_TRUE(
                draft.ChoosePreview(LocalPath("picture.jpg").c_str(), szMessage, sizeof(szMessage)))
                << szMessage;
        }
    }
    // The thumbnail cannot be written where a folder takes its name.
    void BlockThumbnail(bool bBlock)
    {
        // Opening a folder for writing fails for every user, root included, which permission bits
        // would not ensure. mkdir needs the name free, so no thumbnail may have been written
        // before. Unblocking ignores the result of rmdir, so it does no harm where there is no
        // folder.
        const std::string strPath = LocalPath("level_thumb.jpg");
        if (bBlock)
            ASSERT_EQ(mkdir(strPath.c_str(), 0700), 0);
        else
            rmdir(strPath.c_str());
    }
    // Runs the callbacks until the request's result was taken.
    void Finish(CEntryPublisher& publisher)
    {
        // Also called after refused requests, where nothing is pending and the condition holds
        // from the start, so callers need not tell the two apart.
        EXPECT_TRUE(PumpUntil([&] { return !publisher.IsPending(); }));
    }

    // The names in the player's cloud folder of the tool, sorted.
    std::vector<std::string> CloudNames() const
    {
        std::vector<std::string> names;
        const std::string strFolder =
            m_StateRoot.Path() + "/cloud/" + std::to_string(kUserId) + "/mymaps";
        // A folder that does not exist yet gives an empty list and not a failure; the tests read
        // that as nothing stored.
        if (DIR* pDir = opendir(strFolder.c_str())) {
            while (const dirent* pEntry = readdir(pDir)) {
                // Skips "." and ".." along with any other hidden name.
                if (pEntry->d_name[0] != '.')
                    names.push_back(pEntry->d_name);
            }
            closedir(pDir);
        }
        // readdir gives no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The player's entries as the service counts them.
    static int32_t CountEntries()
    {
        testsupport::CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> page;
        page.Attach(PlovikRemoteStorage()->EnumerateUserPublishedFiles(0));
        // The && keeps IsOk from being asked about a result that never arrived. A failed query
        // marks the test as failed but still returns whatever count the record holds.
        EXPECT_TRUE(page.Wait() && page.IsOk());
        return page.m_Record.m_nTotalResultCount;
    }

    TestFileAccess m_MapFiles; // the map loader reads operating-system paths
    CPublishSettings m_Settings;
    CRecordingHost m_Host;
};

// Carries the "message " prefix, so it compares directly with a line recorded by the host. The
// file name follows from the map level.bsp.
const char* const kThumbnailFailure = "message Failed to write JPEG file level_thumb.jpg to "
                                      "disk!\nPlease verify the filename and format, then try "
                                      "again.";
} // namespace

TEST_F(EntryPublisherTest, PublishStoresBothFilesSendsTheEntryAndOpensItsPage)
{
    for (const char* pszEnvironment : {"public", "beta"}) {
        SCOPED_TRACE(pszEnvironment);
        PlovikAPI_Shutdown();
        // The first id lies above 2^32 = 4294967296. Cut to 32 bits anywhere on its way,
        // 9000000000 would become 410065408 and fail the check on the id below.
        ASSERT_TRUE(StartService(std::string("\"ServiceEnvironment\" \"") + pszEnvironment +
                                 "\"\n\"FirstPublishedFileId\" \"9000000000\"\n"));
        m_Host.m_Calls.clear();
        CEntryDraft draft("");
        Choose(draft, CEntryDraft::k_EChangedMap | CEntryDraft::k_EChangedPreview);
        CEntryPublisher publisher(&m_Host, m_Settings);
        ASSERT_TRUE(publisher.PublishEntry(draft, "My level", "A level to share"));
        // Only the wait box may show at this point: the result is delivered while callbacks run,
        // and those run in Finish.
        EXPECT_EQ(m_Host.m_Calls, std::vector<std::string>{"wait Publishing file, please wait..."});
        Finish(publisher);
        // The full order is wait box, box closed, page opened, entry changed. The count is
        // asserted because the lines below index into the list.
        ASSERT_EQ(m_Host.m_Calls.size(), 4u);
        const std::string strId = m_Host.m_Calls.back().substr(strlen("changed "));
        EXPECT_GE(std::stoull(strId), 9000000000ull);
        const std::string strBase =
            std::string(pszEnvironment) == "beta" ? "https://beta.site.test" : "https://site.test";
        EXPECT_EQ(m_Host.m_Calls[1], "close wait");
        EXPECT_EQ(m_Host.m_Calls[2], "open " + strBase + "/sharedfiles/filedetails/?id=" + strId);

        const RemoteStorageGetPublishedFileDetailsResult_t details = Details(std::stoull(strId));
        EXPECT_STREQ(details.m_rgchTitle, "My level");
        EXPECT_STREQ(details.m_rgchDescription, "A level to share");
        EXPECT_STREQ(details.m_rgchTags, "Cooperative,Fabrion Enabled,Custom Visuals");
        // The entry holds its cloud names with a backslash, while ReadCloud is given the same
        // files with a forward slash.
        EXPECT_STREQ(details.m_pchFileName, "mymaps\\level.bsp");
        EXPECT_STREQ(details.m_rgchPreviewFileName, "mymaps\\level_thumb.jpg");
        EXPECT_EQ(details.m_nConsumerAppID, 97101u);
        EXPECT_EQ(ReadCloud("mymaps/level.bsp"), ReadLocal("level.bsp"));
        EXPECT_EQ(ReadCloud("mymaps/level_thumb.jpg"), ReadLocal("level_thumb.jpg"));
        // The comparison above only shows that the local and the cloud copy agree; the two bytes
        // that begin every JPEG show that a picture was written.
        EXPECT_EQ(ReadLocal("level_thumb.jpg").compare(0, 2, "\xFF\xD8"), 0) << "a JPEG";
    }
}

TEST_F(EntryPublisherTest, PublishFailuresLeaveTheDialogWithAMessage)
{
    struct Case
    {
        const char* pszSettings;
        bool bPreview; // a draft without one writes no thumbnail
        bool bSent;
        const char* pszLastCall;
    };
    // A request that fails, by I/O or by its result, was sent, so PublishEntry returns true and
    // the message comes with the result. A refused request and an unwritten thumbnail are known at
    // once, so it returns false.
    const Case cases[] = {
        {"\"IOFailRequests\" \"PublishFile\"\n", true, true, "message Failed to publish file!"},
        {"\"FailRequests\" \"PublishFile\"\n", true, true, "message Failed to publish file!"},
        {"\"RefuseRequests\" \"PublishFile\"\n", true, false,
         "message Failed to publish the file to Plovik!"},
        // A thumbnail that was not written is not uploaded, not even an old file of its name.
        {"", false, false, kThumbnailFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLastCall);
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService(c.pszSettings));
        // Planted so that an upload of whatever file bears the thumbnail's name would show up in
        // the cloud check at the end of the loop.
        WriteLocal("level_thumb.jpg", "an old thumbnail");
        m_Host.m_Calls.clear();
        CEntryDraft draft("");
        Choose(draft,
               CEntryDraft::k_EChangedMap | (c.bPreview ? int(CEntryDraft::k_EChangedPreview) : 0));
        CEntryPublisher publisher(&m_Host, m_Settings);
        EXPECT_EQ(publisher.PublishEntry(draft, "My level", "A level to share"), c.bSent);
        Finish(publisher);
        ASSERT_FALSE(m_Host.m_Calls.empty());
        EXPECT_EQ(m_Host.m_Calls.back(), c.pszLastCall);
        // rfind with position 0 matches only at the start, so 0 would mean that OnEntryChanged was
        // called. After a failed publish the dialog must not hear of a changed entry.
        for (const std::string& strCall : m_Host.m_Calls)
            EXPECT_NE(strCall.rfind("changed", 0), 0u) << strCall;
        EXPECT_NE(ReadCloud("mymaps/level_thumb.jpg"), "an old thumbnail");
    }
}

TEST_F(EntryPublisherTest, UpdatesSendOnlyWhatChanged)
{
    struct Case
    {
        const char* pszTitle;
        const char* pszDescription;
        int nFlags;
        const char* pszStoredTitle; // afterwards
        const char* pszStoredDescription;
        const char* pszFile;
        const char* pszPreview;
        const char* pszTags;
    };
    // Every row starts from the same stored entry. The third differs only in letter case and must
    // leave both texts as stored. The map and the preview are replaced independently, and the tags
    // go with the map: a new preview alone keeps the old tags.
    const Case cases[] = {
        {"Old title", "Old description", 0, "Old title", "Old description", "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg", "Singleplayer,Custom Visuals"},
        {"New title", "Old description", 0, "New title", "Old description", "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg", "Singleplayer,Custom Visuals"},
        {"OLD TITLE", "old DESCRIPTION", 0, "Old title", "Old description", "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg", "Singleplayer,Custom Visuals"},
        {"Old title", "New description", 0, "Old title", "New description", "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg", "Singleplayer,Custom Visuals"},
        {"Old title", "Old description", CEntryDraft::k_EChangedPreview, "Old title",
         "Old description", "mymaps\\old.bsp", "mymaps\\level_thumb.jpg",
         "Singleplayer,Custom Visuals"},
        {"Old title", "Old description", CEntryDraft::k_EChangedMap, "Old title", "Old description",
         "mymaps\\level.bsp", "mymaps\\old_thumb.jpg",
         "Cooperative,Fabrion Enabled,Custom Visuals"},
        {"T", "D", CEntryDraft::k_EChangedMap | CEntryDraft::k_EChangedPreview, "T", "D",
         "mymaps\\level.bsp", "mymaps\\level_thumb.jpg",
         "Cooperative,Fabrion Enabled,Custom Visuals"},
    };
    ASSERT_TRUE(StartService());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszTitle) + " / " + c.pszDescription + " / " +
                     std::to_string(c.nFlags));
        // A new entry for each case, so one running service is enough and no case sees the update
        // of another.
        const PublishedFileId_t nId = PublishDirectly("Old title", "Old description");
        ASSERT_NE(nId, 0u);
        // The entry as it stood before the update; UpdateEntry gets it to find out which fields
        // differ from the draft and the texts.
        const RemoteStorageGetPublishedFileDetailsResult_t stored = Details(nId);
        m_Host.m_Calls.clear();
        CEntryDraft draft("");
        Choose(draft, c.nFlags);
        CEntryPublisher publisher(&m_Host, m_Settings);
        publisher.UpdateEntry(stored, draft, c.pszTitle, c.pszDescription);
        const std::string strWait = "wait Updating, please wait...";
        EXPECT_EQ(m_Host.m_Calls, std::vector<std::string>{strWait});
        Finish(publisher);
        // An update opens no page, unlike a publish. The first row changes nothing at all and
        // still ends with the entry reported as changed.
        EXPECT_EQ(m_Host.m_Calls, (std::vector<std::string>{strWait, "close wait",
                                                            "changed " + std::to_string(nId)}));

        const RemoteStorageGetPublishedFileDetailsResult_t after = Details(nId);
        EXPECT_STREQ(after.m_rgchTitle, c.pszStoredTitle);
        EXPECT_STREQ(after.m_rgchDescription, c.pszStoredDescription);
        EXPECT_STREQ(after.m_pchFileName, c.pszFile);
        EXPECT_STREQ(after.m_rgchPreviewFileName, c.pszPreview);
        EXPECT_STREQ(after.m_rgchTags, c.pszTags);
    }
}

TEST_F(EntryPublisherTest, FailedUpdatesChangeNothing)
{
    struct Case
    {
        const char* pszSettings;
        int nFlags; // the draft's files chosen anew
        bool bBlockThumbnail;
        std::vector<std::string> calls;
    };
    const char* const kWait = "wait Updating, please wait...";
    // The order tells when the failure came. Once the submit was tried, the box closes first and
    // the message follows. When the thumbnail or the cloud file cannot be written, the message
    // appears while the box is still open and the box closes last.
    const Case cases[] = {
        {"\"FailRequests\" \"SubmitPublishedFileUpdate\"\n",
         0,
         false,
         {kWait, "close wait", "message Failed to update file! Please try again later."}},
        {"\"RefuseRequests\" \"SubmitPublishedFileUpdate\"\n",
         0,
         false,
         {kWait, "close wait", "message Unable to update file in Plovik!"}},
        {"", CEntryDraft::k_EChangedPreview, true, {kWait, kThumbnailFailure, "close wait"}},
        {"\"FailRequests\" \"WriteCloudFile\"\n",
         CEntryDraft::k_EChangedMap,
         false,
         {kWait,
          "message Failed to write file mymaps\\level.bsp to Plovik Cloud!\nPlease verify the "
          "filename and try again.",
          "close wait"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.back());
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService());
        const PublishedFileId_t nId = PublishDirectly("Old title", "Old description");
        ASSERT_NE(nId, 0u);
        const RemoteStorageGetPublishedFileDetailsResult_t stored = Details(nId);
        // The entry is made under plain settings and the service then restarted with the failing
        // ones, so that only the update meets the failure. The entry outlives the restart.
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService(c.pszSettings));
        m_Host.m_Calls.clear();
        CEntryDraft draft("");
        Choose(draft, c.nFlags);
        // Blocked after the draft has its preview, which is read from picture.jpg, and freed again
        // before the checks, so the folder never reaches the next case.
        BlockThumbnail(c.bBlockThumbnail);
        CEntryPublisher publisher(&m_Host, m_Settings);
        publisher.UpdateEntry(stored, draft, "New title", "A level to share");
        Finish(publisher);
        BlockThumbnail(false);
        EXPECT_EQ(m_Host.m_Calls, c.calls);
        // Started once more with plain settings, so that reading the entry back does not depend on
        // the failure just provoked.
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService());
        // Each update carried the title "New title", so the old one shows that no part of it
        // reached the entry.
        EXPECT_STREQ(Details(nId).m_rgchTitle, "Old title");
    }
}

TEST_F(EntryPublisherTest, LongMapNamesAreStoredWholeOrRefusedBeforeTheCloudIsTouched)
{
    // A map name of n bytes ("x...x.bsp"): its cloud name is 7 + n bytes, its thumbnail's name
    // n + 6 and the thumbnail's cloud name n + 13; a file name holds 255, a cloud name 259.
    struct Case
    {
        size_t nLength;
        const char* pszCause; // null: stored whole
    };
    // The names are checked in the order map in the cloud, thumbnail on disk, thumbnail in the
    // cloud, and the first that is too long is reported. With 246 the last is 259 and just fits;
    // with 247 it is 260. With 250 the thumbnail's file name is already 256. With 253 the map's
    // own cloud name is 260, which is reported before the thumbnail's 259-byte file name.
    const Case cases[] = {
        {246, nullptr},
        {247, "would be 260 bytes long,\nbut Plovik Cloud names hold at most 259 bytes:\n"},
        {250, "would be 256 bytes long,\nbut a file name holds at most 255 bytes:\n"},
        {253, "would be 260 bytes long,\nbut Plovik Cloud names hold at most 259 bytes:\n"},
        {255, "would be 262 bytes long,\nbut Plovik Cloud names hold at most 259 bytes:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLength);
        PlovikAPI_Shutdown();
        // Removed while the service is down; names left by an earlier case would spoil the lists
        // compared below.
        CTempFolder::Remove(m_StateRoot.File("cloud")); // each case on an empty cloud
        ASSERT_TRUE(StartService());
        // Four bytes of the length belong to ".bsp".
        const std::string strBase(c.nLength - 4, 'x');
        const Bytes map = MapBuilder::Minimal(kSharedMap).Build();
        WriteLocal(strBase + ".bsp", std::string(map.begin(), map.end()));
        char szMessage[512];
        CEntryDraft draft("");
        ASSERT_TRUE(
            draft.ChooseMap(LocalPath(strBase + ".bsp").c_str(), szMessage, sizeof(szMessage)))
            << szMessage;
        ASSERT_TRUE(
            draft.ChoosePreview(LocalPath("picture.jpg").c_str(), szMessage, sizeof(szMessage)));
        int32_t nTotal = 0, nAvailable = 0;
        ASSERT_TRUE(PlovikRemoteStorage()->GetCloudQuota(&nTotal, &nAvailable));
        // The empty cloud leaves the whole quota free. The refused cases compare against this
        // again, since a file written and then deleted or left behind is not acceptable there.
        ASSERT_EQ(nAvailable, nTotal);

        m_Host.m_Calls.clear();
        CEntryPublisher publisher(&m_Host, m_Settings);
        const bool bSent = publisher.PublishEntry(draft, "Long", "A long name");
        Finish(publisher);
        if (!c.pszCause) {
            ASSERT_TRUE(bSent);
            // The order is that of the sorted list: "." comes before "_" in ASCII.
            EXPECT_EQ(CloudNames(),
                      (std::vector<std::string>{strBase + ".bsp", strBase + "_thumb.jpg"}));
            EXPECT_EQ(ReadCloud("mymaps/" + strBase + ".bsp"), ReadLocal(strBase + ".bsp"));
            EXPECT_EQ(ReadCloud("mymaps/" + strBase + "_thumb.jpg"),
                      ReadLocal(strBase + "_thumb.jpg"));
            ASSERT_EQ(m_Host.m_Calls.size(), 4u);
            const std::string strId = m_Host.m_Calls.back().substr(strlen("changed "));
            EXPECT_EQ(Details(std::stoull(strId)).m_pchFileName, "mymaps\\" + strBase + ".bsp");
            continue;
        }
        EXPECT_FALSE(bSent);
        // The message is the only call: a publish is refused before its wait box is shown.
        ASSERT_EQ(m_Host.m_Calls.size(), 1u);
        EXPECT_NE(m_Host.m_Calls[0].find(c.pszCause), std::string::npos) << m_Host.m_Calls[0];
        EXPECT_EQ(CloudNames(), std::vector<std::string>{});
        ASSERT_TRUE(PlovikRemoteStorage()->GetCloudQuota(&nTotal, &nAvailable));
        EXPECT_EQ(nAvailable, nTotal);

        // An update with the map and a preview chosen anew is refused the same way.
        const PublishedFileId_t nId = PublishDirectly("Old title", "Old description");
        ASSERT_NE(nId, 0u);
        m_Host.m_Calls.clear();
        CEntryPublisher updater(&m_Host, m_Settings);
        // The same draft serves again, with its map and preview still marked as changed, so both
        // names are checked for the update too.
        updater.UpdateEntry(Details(nId), draft, "New title", "A long name");
        Finish(updater);
        // An update shows its wait box before the names are checked, so here the message is the
        // second of three calls, followed by the box closing.
        ASSERT_EQ(m_Host.m_Calls.size(), 3u);
        EXPECT_NE(m_Host.m_Calls[1].find(c.pszCause), std::string::npos) << m_Host.m_Calls[1];
        // These are the files of the entry published directly just above; the refused update added
        // neither its map nor its thumbnail.
        EXPECT_EQ(CloudNames(), (std::vector<std::string>{"old.bsp", "old_thumb.jpg"}));
        EXPECT_STREQ(Details(nId).m_rgchTitle, "Old title");
    }
}

// While a publish or an update waits for its result, a second request of either kind sends
// nothing: one entry is made or changed, once, and the host hears of one request.
TEST_F(EntryPublisherTest, NothingMoreIsSentWhileARequestIsPending)
{
    struct Case
    {
        bool bPublishFirst, bPublishSecond;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    ASSERT_TRUE(StartService());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bPublishFirst ? "publish" : "update") + ", then " +
                     (c.bPublishSecond ? "publish" : "update"));
        const PublishedFileId_t nStored = PublishDirectly("Old title", "Old description");
        ASSERT_NE(nStored, 0u);
        const RemoteStorageGetPublishedFileDetailsResult_t stored = Details(nStored);
        // Counted after the stored entry was made, so that any difference later comes from the
        // requests under test.
        const int32_t nEntriesBefore = CountEntries();
        m_Host.m_Calls.clear();
        CEntryDraft draft("");
        Choose(draft, CEntryDraft::k_EChangedMap | CEntryDraft::k_EChangedPreview);
        CEntryPublisher publisher(&m_Host, m_Settings);
        // UpdateEntry returns nothing, so an update counts as sent here. That is why the second
        // result is checked only when it is a publish; for an update the unchanged list of host
        // calls has to show it.
        const auto send = [&](bool bPublish, const char* pszTitle) {
            if (bPublish)
                return publisher.PublishEntry(draft, pszTitle, "D");
            publisher.UpdateEntry(stored, draft, pszTitle, "D");
            return true;
        };
        ASSERT_TRUE(send(c.bPublishFirst, "First"));
        ASSERT_TRUE(publisher.IsPending());
        // Copied before the second request, which may not add even a message or another wait box.
        const std::vector<std::string> firstCalls = m_Host.m_Calls;
        const bool bSecondSent = send(c.bPublishSecond, "Second");
        if (c.bPublishSecond) {
            EXPECT_FALSE(bSecondSent);
        }
        EXPECT_EQ(m_Host.m_Calls, firstCalls) << "the second request showed something";
        Finish(publisher);
        ASSERT_FALSE(m_Host.m_Calls.empty());
        const std::string strChanged = m_Host.m_Calls.back();
        ASSERT_EQ(strChanged.rfind("changed ", 0), 0u) << strChanged;
        // A second result for the same entry would record the same line twice.
        EXPECT_EQ(std::count(m_Host.m_Calls.begin(), m_Host.m_Calls.end(), strChanged), 1);
        // 8 is the length of "changed ". The id is that of the new entry after a publish and of
        // the stored one after an update; either way the title must come from the first request.
        EXPECT_STREQ(Details(std::stoull(strChanged.substr(8))).m_rgchTitle, "First");
        EXPECT_EQ(CountEntries(), nEntriesBefore + (c.bPublishFirst ? 1 : 0));
        // With a publish first, an update that slipped through would have renamed the stored entry
        // to "Second".
        EXPECT_STREQ(Details(nStored).m_rgchTitle, c.bPublishFirst ? "Old title" : "First");
    }
}

TEST_F(EntryPublisherTest, TextsAreBoundedAndCutAtACharacter)
{
    ASSERT_TRUE(StartService());
    // 127 ASCII bytes and a two-byte letter: the letter would end at byte 129.
    const std::string strTitle = std::string(127, 't') + "\xC3\xA9" + "tail";
    // 7998 bytes and a three-byte character, then more; and a 5000-character text sent whole.
    const std::string strLong = std::string(7998, 'd') + "\xE2\x82\xAC" + "more";
    const std::string strWhole(5000, 'w');
    struct Case
    {
        std::string strDescription;
        std::string strStored;
    };
    // In the first text the character takes bytes 7999 to 8001 and is dropped whole with all that
    // follows, leaving 7998. The second stays below the bound and must arrive uncut.
    const Case cases[] = {{strLong, std::string(7998, 'd')}, {strWhole, strWhole}};
    for (const Case& c : cases) {
        CEntryDraft draft("");
        Choose(draft, CEntryDraft::k_EChangedMap | CEntryDraft::k_EChangedPreview);
        CEntryPublisher publisher(&m_Host, m_Settings);
        m_Host.m_Calls.clear();
        ASSERT_TRUE(publisher.PublishEntry(draft, strTitle.c_str(), c.strDescription.c_str()));
        Finish(publisher);
        const std::string strId = m_Host.m_Calls.back().substr(strlen("changed "));
        const RemoteStorageGetPublishedFileDetailsResult_t details = Details(std::stoull(strId));
        EXPECT_EQ(std::string(details.m_rgchTitle), std::string(127, 't'));
        EXPECT_EQ(std::string(details.m_rgchDescription), c.strStored);

        // The same texts as an update.
        const PublishedFileId_t nOld = PublishDirectly("Old title", "Old description");
        CEntryPublisher updater(&m_Host, m_Settings);
        // No file is chosen anew, so this update carries only the two texts.
        CEntryDraft unchanged("");
        Choose(unchanged, 0);
        // The record from Details lives only until this statement ends, before Finish delivers the
        // result, so UpdateEntry must not hold on to its address.
        updater.UpdateEntry(Details(nOld), unchanged, strTitle.c_str(), c.strDescription.c_str());
        Finish(updater);
        const RemoteStorageGetPublishedFileDetailsResult_t updated = Details(nOld);
        EXPECT_EQ(std::string(updated.m_rgchTitle), std::string(127, 't'));
        EXPECT_EQ(std::string(updated.m_rgchDescription), c.strStored);
    }
}

TEST(PublishSettings, AnEmptyCommunityAddressOpensNothing)
{
    CPublishSettings settings;
    // The beta address ends in two slashes on purpose, and the public one is empty. No service is
    // needed here, since the environment is passed as an argument.
    ASSERT_TRUE(settings.LoadFromText("\"S\" { \"ConsumerAppId\" \"12\" \"CommunitySite\" \"\" "
                                      "\"CommunitySiteBeta\" \"https://b.test//\" }"));
    EXPECT_EQ(settings.GetConsumerAppId(), 12u);
    // Filled beforehand, so that the empty string below proves that a failed call clears the
    // buffer.
    char szAddress[64] = "unchanged";
    EXPECT_FALSE(settings.BuildCommunityAddress(k_EServiceEnvironmentPublic, "/x", szAddress,
                                                sizeof(szAddress)));
    EXPECT_STREQ(szAddress, "");
    EXPECT_TRUE(settings.BuildCommunityAddress(k_EServiceEnvironmentBeta, "/x", szAddress,
                                               sizeof(szAddress)));
    // Both trailing slashes are gone and the path brings its own. The result has 16 characters, so
    // with its end mark it needs 17 bytes, far more than the 8 of szShort.
    EXPECT_STREQ(szAddress, "https://b.test/x");
    // An address that does not fit is not cut into another one.
    char szShort[8];
    EXPECT_FALSE(
        settings.BuildCommunityAddress(k_EServiceEnvironmentBeta, "/x", szShort, sizeof(szShort)));
    // The text ends inside its block, before the key has a value; loading must report that and not
    // accept the half that was read.
    EXPECT_FALSE(settings.LoadFromText("\"S\" { \"ConsumerAppId\" "));
}
