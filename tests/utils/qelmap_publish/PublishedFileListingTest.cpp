// The browser window's requests against the local service, through a host that records what
// the window would show: the progress titles with ids above 2^32, pages by start index, a
// failed details request, no entries, the time-out on the host's clock, refreshing one entry,
// deletes, and the fatal paths of requests that do not start.

#include "PublishedFileListing.h"

#include "ServiceFixture.h"
#include "testsupport/FatalError.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tool_test;

namespace {
// Every call becomes one string in a single list, so a test can compare the order of different
// kinds of calls. The rows are kept a second time as ids, in the order the window would show them.
class CRecordingHost final : public CPublishedFileListing::IHost
{
  public:
    void OpenWaitBox(const char* pszText) override
    {
        m_bWaitBox = true;
        m_Events.push_back(std::string("wait ") + pszText);
    }
    void SetWaitBoxTitle(const char* pszTitle) override
    {
        m_Events.push_back(std::string("title ") + pszTitle);
    }
    void CloseWaitBox() override
    {
        // Recorded only when a box was open, so "close wait" in an expected list stands for a box
        // that really went away. A second close leaves no trace.
        if (m_bWaitBox)
            m_Events.push_back("close wait");
        m_bWaitBox = false;
    }
    bool IsWaitBoxOpen() override { return m_bWaitBox; }
    void ShowError(const char* pszText) override
    {
        m_Events.push_back(std::string("error ") + pszText);
    }
    void AddRow(const RemoteStorageGetPublishedFileDetailsResult_t& details) override
    {
        m_Rows.push_back(details.m_nPublishedFileId);
        m_Events.push_back(std::string("row ") + details.m_rgchTitle);
    }
    void RemoveRow(PublishedFileId_t nId) override
    {
        // The id must be among the rows, since erasing end() is undefined: the listing may only
        // remove rows it has added.
        m_Rows.erase(std::find(m_Rows.begin(), m_Rows.end(), nId));
        m_Events.push_back("remove " + std::to_string(nId));
    }
    void OnListingComplete(bool bError) override
    {
        m_Events.push_back(bError ? "complete with error" : "complete");
    }
    // The clock stands still until a test moves m_nNow, so a slow machine cannot bring on a
    // time-out.
    int GetTimeMillis() override { return m_nNow; }

    bool m_bWaitBox = false;
    // An int ends at 2147483647, so the 20001 ms that the time-out test adds still fit.
    int m_nNow = 2000000000; // near the top: differences are taken in 64 bits
    std::vector<std::string> m_Events;
    std::vector<PublishedFileId_t> m_Rows;
};

// The expected texts carry the "wait " or "error " prefix of the recorder, so they compare
// directly with entries of m_Events.
const char* const kRetrieving = "wait Retrieving files from Plovik Cloud, please wait...";
const char* const kRetrievalError = "error An error occurred while retrieving file "
                                    "information.\nSome files will not be shown!";

class PublishedFileListingTest : public ServiceFixture
{
  protected:
    // The service, stepping one request of a chain per pass, with ids above 2^32.
    bool Start(const std::string& strSettings = std::string())
    {
        return StartService("\"CallbackBudgetMs\" \"0\"\n\"FirstPublishedFileId\" "
                            "\"5000000000\"\n" +
                            strSettings);
    }
    // Titles count from "Level 0" and the ids come back in publishing order. The tests expect the
    // rows in this same order.
    std::vector<PublishedFileId_t> PublishSome(int nCount)
    {
        std::vector<PublishedFileId_t> ids;
        for (int i = 0; i < nCount; ++i)
            ids.push_back(PublishDirectly("Level " + std::to_string(i), "d"));
        return ids;
    }
    bool Finish() const
    {
        return PumpUntil([&] { return !m_pListing->IsListing(); });
    }

    // Must stay declared before m_pListing: the listing is given its address on construction, and
    // members are destroyed in reverse, so the host outlives the listing.
    CRecordingHost m_Host;
    std::unique_ptr<CPublishedFileListing> m_pListing =
        std::make_unique<CPublishedFileListing>(&m_Host);
};
} // namespace

TEST_F(PublishedFileListingTest, ThreeEntriesComeOneAtATimeWithTheirProgress)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome(3);
    // Guards the test itself: with ids that fit in 32 bits, a cut-off id would go unnoticed below.
    ASSERT_GT(ids[0], 0xFFFFFFFFull);
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    // Each title comes before its row and already names the total. The wait box closes before
    // completion is reported.
    const std::vector<std::string> expected = {
        kRetrieving,   "title Downloading (1 of 3)", "row Level 0", "title Downloading (2 of 3)",
        "row Level 1", "title Downloading (3 of 3)", "row Level 2", "close wait",
        "complete"};
    EXPECT_EQ(m_Host.m_Events, expected);
    EXPECT_EQ(m_Host.m_Rows, ids);
    for (PublishedFileId_t nId : ids) {
        ASSERT_NE(m_pListing->FindDetails(nId), nullptr);
        EXPECT_EQ(m_pListing->FindDetails(nId)->m_nPublishedFileId, nId);
    }
    // The service was given three entries, so an id 1000 further on is unknown and has to give
    // null rather than a neighbour.
    EXPECT_EQ(m_pListing->FindDetails(ids[0] + 1000), nullptr);

    // "Refresh" while a listing runs: the list is emptied and the same entries come back,
    // each once; the first listing's pending result adds nothing.
    m_pListing->RefreshList();
    PlovikAPI_RunCallbacks(); // a details request is pending now
    // None of the recorder's methods empties m_Rows, so the test does it. Otherwise the three ids
    // of the first listing would still stand before the new ones.
    m_Host.m_Rows.clear();
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_Host.m_Rows, ids);
    // Three and not six: an entry listed again replaces what the earlier listing held.
    EXPECT_EQ(m_pListing->GetEntryCount(), 3);
}

// The listing keeps each entry's details in less room than a whole record; what it gives back
// is the record the service sent, texts of every length included.
TEST_F(PublishedFileListingTest, StoredDetailsComeBackAsTheServiceSentThem)
{
    ASSERT_TRUE(Start());
    // The two ends of the range: texts of Max - 1 characters, which fill their buffers together
    // with the terminator, and an empty description.
    const std::vector<PublishedFileId_t> ids = {
        PublishDirectly(std::string(k_cchPublishedDocumentTitleMax - 1, 't'),
                        std::string(k_cchPublishedDocumentDescriptionMax - 1, 'd')),
        PublishDirectly("Short", ""),
    };
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    for (PublishedFileId_t nId : ids) {
        // Fields are compared one by one, not as a block of memory, because padding and the bytes
        // behind a text's terminator may differ between equal records.
        const RemoteStorageGetPublishedFileDetailsResult_t sent = Details(nId);
        const RemoteStorageGetPublishedFileDetailsResult_t* pKept = m_pListing->FindDetails(nId);
        ASSERT_NE(pKept, nullptr);
        EXPECT_EQ(pKept->m_nPublishedFileId, nId);
        EXPECT_EQ(pKept->m_eResult, sent.m_eResult);
        EXPECT_EQ(pKept->m_nCreatorAppID, sent.m_nCreatorAppID);
        EXPECT_EQ(pKept->m_nConsumerAppID, sent.m_nConsumerAppID);
        EXPECT_EQ(pKept->m_hFile, sent.m_hFile);
        EXPECT_EQ(pKept->m_hPreviewFile, sent.m_hPreviewFile);
        EXPECT_EQ(pKept->m_ulOwner, sent.m_ulOwner);
        EXPECT_EQ(pKept->m_rtimeCreated, sent.m_rtimeCreated);
        EXPECT_EQ(pKept->m_rtimeUpdated, sent.m_rtimeUpdated);
        EXPECT_EQ(pKept->m_eVisibility, sent.m_eVisibility);
        EXPECT_EQ(pKept->m_bBanned, sent.m_bBanned);
        EXPECT_EQ(pKept->m_bTagsTruncated, sent.m_bTagsTruncated);
        EXPECT_EQ(pKept->m_nFileSize, sent.m_nFileSize);
        EXPECT_EQ(pKept->m_nPreviewFileSize, sent.m_nPreviewFileSize);
        EXPECT_STREQ(pKept->m_rgchTitle, sent.m_rgchTitle);
        EXPECT_STREQ(pKept->m_rgchDescription, sent.m_rgchDescription);
        EXPECT_STREQ(pKept->m_rgchTags, sent.m_rgchTags);
        EXPECT_STREQ(pKept->m_pchFileName, sent.m_pchFileName);
        EXPECT_STREQ(pKept->m_rgchPreviewFileName, sent.m_rgchPreviewFileName);
    }
    // Checked against the constant as well: had both records lost the end of the text, the
    // comparisons above would still agree.
    EXPECT_EQ(strlen(m_pListing->FindDetails(ids[0])->m_rgchDescription),
              size_t(k_cchPublishedDocumentDescriptionMax - 1));
}

TEST_F(PublishedFileListingTest, PagesFollowEachOtherByStartIndexThroughTheTotal)
{
    ASSERT_TRUE(StartService()); // with a budget: the chain runs on inside each pass
    const std::vector<PublishedFileId_t> ids = PublishSome(120);
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    // Equality with the published ids shows that no entry is skipped or repeated where one page
    // ends and the next begins.
    EXPECT_EQ(m_Host.m_Rows, ids);
    // The total in the title is that of all entries, not of the page at hand, and the last entry
    // is announced exactly once.
    EXPECT_EQ(std::count(m_Host.m_Events.begin(), m_Host.m_Events.end(),
                         "title Downloading (120 of 120)"),
              1);
}

TEST_F(PublishedFileListingTest, AFailedDetailsRequestIsReportedAtTheEnd)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome(3);
    m_pListing->RefreshList();
    // This works because Start() sets the budget to 0: after one pass ids[1] is known from the
    // page, but its details are not yet asked for.
    PlovikAPI_RunCallbacks(); // the page; the first details request goes out
    // The second entry goes before its details are asked for.
    PlovikRemoteStorage()->DeletePublishedFile(ids[1]);
    ASSERT_TRUE(Finish());
    // The failure costs only its own row; the listing goes on to the third entry.
    EXPECT_EQ(m_Host.m_Rows, (std::vector<PublishedFileId_t>{ids[0], ids[2]}));
    // The error is held back until the wait box is closed and comes just before the completion,
    // which carries the error flag.
    const std::vector<std::string> tail(m_Host.m_Events.end() - 3, m_Host.m_Events.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"close wait", kRetrievalError, "complete with error"}));
}

TEST_F(PublishedFileListingTest, WithoutEntriesTheWaitBoxClosesAtOnce)
{
    ASSERT_TRUE(Start());
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    // No title appears, because titles belong to details requests and none is made.
    EXPECT_EQ(m_Host.m_Events, (std::vector<std::string>{kRetrieving, "close wait", "complete"}));
}

TEST_F(PublishedFileListingTest, AFailedEnumerateClosesTheWaitBoxAndSaysSoAtOnce)
{
    // Two ways for the same request to fail, which must look alike in the window.
    for (const char* pszSwitch : {"FailRequests", "IOFailRequests"}) {
        // The service is started anew for each switch, while the host and the listing live through
        // both rounds. That is why the events are cleared by hand.
        PlovikAPI_Shutdown();
        ASSERT_TRUE(Start(std::string("\"") + pszSwitch + "\" \"EnumerateUserPublishedFiles\"\n"));
        m_Host.m_Events.clear();
        m_pListing->RefreshList();
        ASSERT_TRUE(Finish());
        // Unlike a failed details request, a failed enumerate is followed by no "complete" event.
        EXPECT_EQ(m_Host.m_Events,
                  (std::vector<std::string>{kRetrieving, "close wait", kRetrievalError}));
    }
}

TEST_F(PublishedFileListingTest, AListingThatRunsOutOfTimeEndsWithOneBox)
{
    const std::string kTimeout = "error File retrieval has timed out!\nSome files may be missing "
                                 "from the list. Please try again.";
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome(3);
    // 15 s for the listing and 5 s for each details request asked for so far.
    m_pListing->RefreshList();
    PlovikAPI_RunCallbacks(); // page, first details request: 20 s
    // Exactly at the limit, 15000 + 5000 = 20000 ms, the listing is still in time.
    m_Host.m_nNow += 20000;
    m_pListing->OnTick();
    EXPECT_TRUE(m_Host.IsWaitBoxOpen());
    // At 20001 ms the limit is passed, so the next tick closes the box and reports.
    m_Host.m_nNow += 1;
    m_pListing->OnTick();
    EXPECT_FALSE(m_Host.IsWaitBoxOpen());
    EXPECT_EQ(m_Host.m_Events.back(), kTimeout);
    // A further tick past the limit must stay silent; the count at the end of the test checks
    // this.
    m_pListing->OnTick();
    ASSERT_TRUE(Finish());
    // The late result still makes its row; nothing more is asked for or reported.
    EXPECT_EQ(m_Host.m_Rows, std::vector<PublishedFileId_t>{ids[0]});
    EXPECT_EQ(m_Host.m_Events.back(), "row Level 0");
    EXPECT_EQ(std::count(m_Host.m_Events.begin(), m_Host.m_Events.end(), kTimeout), 1);
}

TEST_F(PublishedFileListingTest, AChangedEntryIsAskedForAgain)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome(2);
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const PublishedFileUpdateHandle_t hUpdate = pStorage->BeginPublishedFileUpdate(ids[0]);
    pStorage->SetUpdateTitle(hUpdate, "Renamed");
    pStorage->SubmitPublishedFileUpdate(hUpdate);
    // The submitted update gets its pass before the listing asks for the details, so that the new
    // title is there to be found.
    PlovikAPI_RunCallbacks();
    m_Host.m_Events.clear();
    m_pListing->RefreshEntry(ids[0]);
    ASSERT_TRUE(Finish());
    // The old row goes before anything is asked for, and the progress counts only the refreshed
    // entry, hence "1 of 1".
    EXPECT_EQ(m_Host.m_Events, (std::vector<std::string>{"remove " + std::to_string(ids[0]),
                                                         "wait Updating file, please wait...",
                                                         "title Downloading (1 of 1)",
                                                         "row Renamed", "close wait", "complete"}));
    EXPECT_STREQ(m_pListing->FindDetails(ids[0])->m_rgchTitle, "Renamed");
    // The refreshed row was removed and added again, so it now stands last: {0, 1} has become {1,
    // 0}.
    EXPECT_EQ(m_Host.m_Rows, (std::vector<PublishedFileId_t>{ids[1], ids[0]}));
}

TEST_F(PublishedFileListingTest, DeletesRemoveTheRowAndTheDetails)
{
    ASSERT_TRUE(Start());
    const std::vector<PublishedFileId_t> ids = PublishSome(3);
    m_pListing->RefreshList();
    ASSERT_TRUE(Finish());
    // Rows {0, 1, 2} become {1, 2} and then {1}, so an entry is taken from either end and the
    // middle one has to stay findable.
    for (PublishedFileId_t nId : {ids[0], ids[2]}) { // the first row, then the last
        m_pListing->DeleteEntry(nId);
        // The details go only once the delete has been answered, so the service has to be pumped
        // before looking.
        ASSERT_TRUE(PumpUntil([&] { return m_pListing->FindDetails(nId) == nullptr; }));
    }
    EXPECT_EQ(m_Host.m_Rows, std::vector<PublishedFileId_t>{ids[1]});
    // Removing an entry that is already gone is no error; the return value tells that nothing was
    // there.
    EXPECT_FALSE(m_pListing->RemoveEntry(ids[0]));

    PlovikAPI_Shutdown();
    ASSERT_TRUE(Start("\"FailRequests\" \"DeletePublishedFile\"\n"));
    // The listing still holds ids[1] from before the restart, which lets the test see that a
    // failed delete leaves it in place.
    m_pListing->DeleteEntry(ids[1]);
    // With a start position of 0, rfind only matches at the front, so this asks whether the newest
    // event begins with "error".
    ASSERT_TRUE(PumpUntil([&] { return m_Host.m_Events.back().rfind("error", 0) == 0; }));
    EXPECT_EQ(m_Host.m_Events.back(), "error Unable to delete the file from Plovik!");
    EXPECT_NE(m_pListing->FindDetails(ids[1]), nullptr);
}

TEST_F(PublishedFileListingTest, RequestsThatDoNotStartAreFatal)
{
    // A refused request never gets under way, unlike one that starts and fails later. It ends in a
    // fatal error instead of the host's error box.
    ASSERT_TRUE(Start("\"RefuseRequests\" \"EnumerateUserPublishedFiles, DeletePublishedFile\"\n"));
    EXPECT_FATAL(m_pListing->RefreshList(), "Unable to retrieve your published files!");
    EXPECT_FATAL(m_pListing->DeleteEntry(5000000001ull), "Unable to delete the file from Plovik!");
}

// No fixture here: the comparison is a static function and needs neither service nor host.
TEST(PublishedFileListing, TheMapOfMapModeMatchesItsEntryByFileName)
{
    struct Case
    {
        const char* pszEntryFile;
        const char* pszMapPath;
        bool bMatch;
    };
    // Only the last path part counts, with either slash as separator and upper and lower case
    // alike: "mymaps\mylevel.bsp" and "C:\maps\MyLevel.bsp" both come down to mylevel.bsp. A name
    // that merely starts the same, mylevel2.bsp, is another map, and an empty side matches
    // nothing.
    const Case cases[] = {
        {"mymaps\\mylevel.bsp", "C:\\maps\\MyLevel.bsp", true},
        {"mylevel.bsp", "/home/player/maps/MYLEVEL.BSP", true},
        {"mymaps\\mylevel.bsp", "/maps/mylevel2.bsp", false},
        {"", "/maps/mylevel.bsp", false},
        {"mymaps\\mylevel.bsp", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPublishedFileListing::IsEntryOfMap(c.pszEntryFile, c.pszMapPath), c.bMatch)
            << c.pszEntryFile << " / " << c.pszMapPath;
}
