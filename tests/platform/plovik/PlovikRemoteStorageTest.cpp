// The remote-storage operations of the client library against its local service.
#include "PlovikTestSupport.h"
#include "testsupport/Deadline.h"
#include "testsupport/TurkishLocale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plovik_test;

namespace {

// The tests call the remote storage through the client interface and compare the records that come
// back with downloaded bytes, with files below m_strRoot and, in places, with the SQLite store
// itself. The usual path is Start, then Publish or WriteCloud, then a call whose handle is
// attached to a capture, waited for and read from m_Record. Restart brings the client up again on
// the same state root with other settings, which is how persistence, other users and changed
// quotas are tested. Malformed arguments show up in the return value of the call, while a missing
// or foreign entry shows up later in the record.
class PlovikStorage : public PlovikFixture
{
  protected:
    int RunOnAFullDisk(const std::string& strMount);
};

// Ids and handles are expected above this bound, 4294967296, so a value cut to 32 bits on its way
// through the interface or the store would be noticed.
constexpr uint64_t k_nTwoTo32 = uint64_t(1) << 32;
// The first value with the top bit set. Read as a signed 64-bit integer, the kind SQLite stores,
// it is the most negative number, so ids around it show whether order and comparison survive the
// change of sign.
constexpr uint64_t k_nTwoTo63 = uint64_t(1) << 63;

// Every string of a record ends inside its array, with only zero bytes after it.
template <size_t N> void ExpectCleanText(const char (&rgch)[N], const char* pszField)
{
    // strnlen stops at N, so an array without a terminator gives nLength == N and fails the check
    // below instead of being read past its end. The ASSERT macros return from this helper only;
    // the calling test goes on.
    const size_t nLength = strnlen(rgch, N);
    ASSERT_LT(nLength, N) << pszField << " is not terminated";
    // Starts at the terminator itself: for "abc" in an array of 8, indexes 3 to 7 must be zero.
    // Leftover bytes of an earlier record in the same memory would fail here.
    for (size_t i = nLength; i < N; ++i)
        ASSERT_EQ(rgch[i], '\0') << pszField << " has bytes after its end";
}

TEST_F(PlovikStorage, PublishThenDetailsShowTheEntryAtOnce)
{
    // The id lies 615 below the largest 64-bit value and does not fit a signed integer. The owner
    // in the details must still come back as the same number.
    ASSERT_TRUE(Start("\"UserId\" \"18446744073709551000\"\n"));
    const PublishedFileId_t nId =
        Publish("My Level", "mymaps\\mylevel.bsp", "MAPDATA", "mymaps\\mylevel_thumb.jpg", "JPG");
    // A failed publish gives 0, so this bound catches both a failure and an id that lost its upper
    // half.
    ASSERT_GT(nId, k_nTwoTo32);

    const auto r = Details(nId);
    EXPECT_EQ(r.m_eResult, k_EPlovikResultOK);
    EXPECT_EQ(r.m_nPublishedFileId, nId);
    EXPECT_STREQ(r.m_rgchTitle, "My Level");
    EXPECT_STREQ(r.m_rgchDescription, "a description");
    EXPECT_STREQ(r.m_pchFileName, "mymaps\\mylevel.bsp");
    // The call above passes no tags, so these come from the Publish helper. The record joins them
    // with a comma, which is why a tag that holds a comma is refused in
    // RecordTextsAreBoundedAndTerminated.
    EXPECT_STREQ(r.m_rgchTags, "Singleplayer,Custom Visuals");
    EXPECT_FALSE(r.m_bTagsTruncated);
    EXPECT_EQ(r.m_nConsumerAppID, 1234u);
    // The sizes are those of the bytes handed to Publish: "MAPDATA" is 7 long and "JPG" is 3.
    EXPECT_EQ(r.m_nFileSize, 7);
    EXPECT_EQ(r.m_nPreviewFileSize, 3);
    EXPECT_GT(r.m_hFile, k_nTwoTo32);
    EXPECT_GT(r.m_hPreviewFile, k_nTwoTo32);
    // Map and preview are separate pieces of content. With a shared handle, the two downloads
    // below could not give different bytes.
    EXPECT_NE(r.m_hFile, r.m_hPreviewFile);
    EXPECT_NE(r.m_rtimeUpdated, 0u);
    EXPECT_EQ(r.m_ulOwner, 18446744073709551000ull);
    ExpectCleanText(r.m_rgchTitle, "title");
    ExpectCleanText(r.m_rgchDescription, "description");
    ExpectCleanText(r.m_pchFileName, "file name");

    EXPECT_EQ(DownloadContent(r.m_hFile), "MAPDATA");
    EXPECT_EQ(DownloadContent(r.m_hPreviewFile), "JPG");
    EXPECT_EQ(EnumerateAll(), std::vector<PublishedFileId_t>{nId});
}

TEST_F(PlovikStorage, PublishedContentIsASnapshot)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nId = Publish("Level", "mymaps\\a.bsp", "first version");
    ASSERT_NE(nId, 0u);
    // Rewrites the very cloud file that was published. Had the entry kept a reference to that file
    // instead of its own copy, the download would now give the longer second text.
    ASSERT_TRUE(WriteCloud("mymaps\\a.bsp", "second version, longer"));
    EXPECT_EQ(DownloadContent(Details(nId).m_hFile), "first version");
}

TEST_F(PlovikStorage, DownloadReportsTheContentAndReadsInPieces)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nId = Publish("Level", "mymaps\\a.bsp", "0123456789");
    const UGCHandle_t hFile = Details(nId).m_hFile;
    // The pattern used throughout: the call returns a handle at once, the capture is attached to
    // it, and the record may be read only after Wait has succeeded.
    CCallResultCapture<RemoteStorageDownloadUGCResult_t> capture;
    capture.Attach(Storage()->DownloadUGC(hFile));
    ASSERT_TRUE(capture.Wait());
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    EXPECT_EQ(capture.m_Record.m_nSizeInBytes, 10);
    EXPECT_STREQ(capture.m_Record.m_pchFileName, "mymaps\\a.bsp");
    // The ten bytes are read six at a time, giving 6, then 4, then 0 at the end. The read position
    // is carried from call to call for the handle. The strings are built from the returned count,
    // because the reads are not relied on to terminate the buffer.
    char szPart[8] = {};
    EXPECT_EQ(Storage()->UGCRead(hFile, szPart, 6), 6);
    EXPECT_EQ(std::string(szPart, 6), "012345");
    EXPECT_EQ(Storage()->UGCRead(hFile, szPart, 6), 4);
    EXPECT_EQ(std::string(szPart, 4), "6789");
    EXPECT_EQ(Storage()->UGCRead(hFile, szPart, 6), 0);

    CCallResultCapture<RemoteStorageDownloadUGCResult_t> missing;
    // A handle far past the one just given out, so no content belongs to it. The call is still
    // accepted and the failure arrives in the record, whereas GetUGCFileInfo below reports it
    // directly by returning false.
    missing.Attach(Storage()->DownloadUGC(hFile + 1000));
    ASSERT_TRUE(missing.Wait());
    EXPECT_EQ(missing.m_Record.m_eResult, k_EPlovikResultFileNotFound);
    int32_t nSize = 0;
    EXPECT_FALSE(Storage()->GetUGCFileInfo(hFile + 1000, nullptr, nullptr, &nSize, nullptr));
}

TEST_F(PlovikStorage, UpdateChangesOnlyTheFieldsThatWereSet)
{
    enum Field { k_Title, k_Description, k_File, k_Preview, k_Tags };
    const Field rgFields[] = {k_Title, k_Description, k_File, k_Preview, k_Tags};
    ASSERT_TRUE(Start());
    // Both replacement files are written once, before the loop. The passes that do not use them
    // then also prove that their mere presence changes no entry.
    ASSERT_TRUE(WriteCloud("mymaps\\b.bsp", "new map"));
    ASSERT_TRUE(WriteCloud("mymaps\\b_thumb.jpg", "new preview"));
    for (Field eField : rgFields) {
        SCOPED_TRACE(int(eField));
        // A new entry for each pass, so that what one field's update changed cannot hide or cause
        // a difference in the next.
        const PublishedFileId_t nId = Publish("Old title");
        ASSERT_NE(nId, 0u);
        const auto before = Details(nId);
        const PublishedFileUpdateHandle_t hUpdate = Storage()->BeginPublishedFileUpdate(nId);
        const char* rgpszTags[] = {"Cooperative"};
        // The list only points at the local array of tag strings, so both have to live until the
        // setter in the switch has been called.
        PublishTagList tags = {rgpszTags, 1};
        switch (eField) {
            case k_Title:
                EXPECT_TRUE(Storage()->SetUpdateTitle(hUpdate, "New title"));
                break;
            case k_Description:
                EXPECT_TRUE(Storage()->SetUpdateDescription(hUpdate, "New description"));
                break;
            case k_File:
                EXPECT_TRUE(Storage()->SetUpdateFile(hUpdate, "mymaps\\b.bsp"));
                break;
            case k_Preview:
                EXPECT_TRUE(Storage()->SetUpdatePreviewFile(hUpdate, "mymaps\\b_thumb.jpg"));
                break;
            case k_Tags:
                EXPECT_TRUE(Storage()->SetUpdateTags(hUpdate, &tags));
                break;
        }
        CCallResultCapture<RemoteStorageUpdatePublishedFileResult_t> capture;
        capture.Attach(Storage()->SubmitPublishedFileUpdate(hUpdate));
        ASSERT_TRUE(capture.Wait());
        EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
        EXPECT_EQ(capture.m_Record.m_nPublishedFileId, nId);
        // The handle is used up.
        EXPECT_EQ(Storage()->SubmitPublishedFileUpdate(hUpdate), k_uAPICallInvalid);

        const auto after = Details(nId);
        // The pattern of the checks that follow: the field of this pass must hold its new value,
        // and the others must equal what was read before the update. In the k_Title pass, for
        // example, the description is compared with before.m_rgchDescription.
        EXPECT_STREQ(after.m_rgchTitle, eField == k_Title ? "New title" : before.m_rgchTitle);
        EXPECT_STREQ(after.m_rgchDescription,
                     eField == k_Description ? "New description" : before.m_rgchDescription);
        EXPECT_STREQ(after.m_rgchTags, eField == k_Tags ? "Cooperative" : before.m_rgchTags);
        EXPECT_STREQ(after.m_pchFileName, eField == k_File ? "mymaps\\b.bsp" : "mymaps\\a.bsp");
        // Compares two truth values, so it fails both when a replaced file keeps its handle and
        // when an untouched one gets a new handle. An update of the title must not take a new
        // snapshot of the map.
        EXPECT_EQ(after.m_hFile != before.m_hFile, eField == k_File);
        EXPECT_EQ(after.m_hPreviewFile != before.m_hPreviewFile, eField == k_Preview);
        EXPECT_EQ(DownloadContent(after.m_hFile), eField == k_File ? "new map" : "map bytes");
        EXPECT_EQ(DownloadContent(after.m_hPreviewFile),
                  eField == k_Preview ? "new preview" : "jpeg bytes");
        if (eField == k_File) {
            // "<failed>" is the helper's answer for content that cannot be downloaded. The old
            // handle must stop working once the entry names another snapshot.
            EXPECT_EQ(DownloadContent(before.m_hFile), "<failed>"); // replaced content is gone
        }
        // An update must carry the creation time over and not stamp the entry as if it were new.
        EXPECT_EQ(after.m_rtimeCreated, before.m_rtimeCreated);
    }
}

// Snapshots that no entry names any more go (off the caller's thread); by the end of a shut-down
// only the snapshots of the entries are left.
TEST_F(PlovikStorage, ReplacedAndDeletedSnapshotsAreGoneAfterShutDown)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nKept = Publish("kept");
    // Has a map name of its own, so the two entries do not share a cloud file.
    const PublishedFileId_t nDeleted = Publish("deleted", "mymaps\\d.bsp");
    ASSERT_NE(nKept, 0u);
    ASSERT_NE(nDeleted, 0u);
    ASSERT_TRUE(WriteCloud("mymaps\\new.bsp", "new map"));
    // Only the map of this entry is replaced. Its preview must survive from the first publish, so
    // one old and one new snapshot are expected to be left for it.
    const PublishedFileUpdateHandle_t hUpdate = Storage()->BeginPublishedFileUpdate(nKept);
    ASSERT_TRUE(Storage()->SetUpdateFile(hUpdate, "mymaps\\new.bsp"));
    CCallResultCapture<RemoteStorageUpdatePublishedFileResult_t> update;
    update.Attach(Storage()->SubmitPublishedFileUpdate(hUpdate));
    ASSERT_TRUE(update.Wait());
    ASSERT_EQ(update.m_Record.m_eResult, k_EPlovikResultOK);
    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> removal;
    removal.Attach(Storage()->DeletePublishedFile(nDeleted));
    ASSERT_TRUE(removal.Wait());
    ASSERT_EQ(removal.m_Record.m_eResult, k_EPlovikResultOK);
    // Has to be read before the shut-down, as the handles are needed to work out the expected file
    // names and the client can no longer be asked afterwards.
    const RemoteStorageGetPublishedFileDetailsResult_t kept = Details(nKept);
    // The removal of files runs in the background, so the folder is listed only after this call
    // has returned. That makes polling unnecessary here, unlike in
    // DeleteRemovesTheEntryFromTheNextEnumeration.
    PlovikAPI_Shutdown();
    std::vector<std::string> names;
    for (const UGCHandle_t h : {kept.m_hFile, kept.m_hPreviewFile}) {
        char szName[32];
        // A snapshot's file name is its handle as 16 lower-case hex digits with leading zeros:
        // 4294967297 becomes 0000000100000001. With the terminator that is 17 bytes, well within
        // the buffer.
        snprintf(szName, sizeof(szName), "%016llx", static_cast<unsigned long long>(h));
        names.push_back(szName);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> left;
    // If the folder cannot be opened, left stays empty and the comparison at the end fails, so no
    // separate check is needed.
    if (DIR* pDir = opendir((m_strRoot + "/content").c_str())) {
        while (const dirent* pEntry = readdir(pDir)) {
            // Skips "." and "..", which readdir also returns, along with other names that start
            // with a dot.
            if (pEntry->d_name[0] != '.')
                left.push_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    // readdir promises no order, so both lists are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names);
}

TEST_F(PlovikStorage, UpdateOfAMissingEntryFails)
{
    ASSERT_TRUE(Start());
    // Beginning an update and setting its fields do not check that the entry exists. That is found
    // out on submission and reported in the record.
    const PublishedFileUpdateHandle_t hUpdate =
        Storage()->BeginPublishedFileUpdate(k_nTwoTo32 + 999);
    ASSERT_TRUE(Storage()->SetUpdateTitle(hUpdate, "x"));
    CCallResultCapture<RemoteStorageUpdatePublishedFileResult_t> capture;
    capture.Attach(Storage()->SubmitPublishedFileUpdate(hUpdate));
    ASSERT_TRUE(capture.Wait());
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultFileNotFound);
    // A number that was not obtained from BeginPublishedFileUpdate in this test. The setter
    // refuses it at once through its return value.
    EXPECT_FALSE(Storage()->SetUpdateTitle(12345, "unknown handle"));
}

TEST_F(PlovikStorage, DeleteRemovesTheEntryFromTheNextEnumeration)
{
    ASSERT_TRUE(Start());
    std::vector<PublishedFileId_t> ids;
    // Each entry gets its own map and preview text although the cloud names are the same, so a
    // snapshot mixed up between entries would show in the downloads.
    for (const char* pszTitle : {"one", "two", "three"})
        ids.push_back(Publish(pszTitle, "mymaps\\a.bsp", std::string("map of ") + pszTitle,
                              "mymaps\\a_thumb.jpg", std::string("preview of ") + pszTitle));
    const PublishedFileId_t nFirst = ids[0], nSecond = ids[1], nThird = ids[2];
    // The handles are fetched while the entry exists. After the deletion its details can no longer
    // be read, yet the old handles must be tried.
    const UGCHandle_t hSecondFile = Details(nSecond).m_hFile;
    const UGCHandle_t hSecondPreview = Details(nSecond).m_hPreviewFile;
    ASSERT_EQ(EnumerateAll(), (std::vector<PublishedFileId_t>{nFirst, nSecond, nThird}));
    // The preview is downloaded once before the deletion, so the later failure also proves that an
    // earlier successful download does not keep the content reachable.
    ASSERT_EQ(DownloadContent(hSecondPreview), "preview of two");
    EXPECT_EQ(CountEntries(m_strRoot + "/content"), 6) << "a map and a preview per entry";

    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> capture;
    capture.Attach(Storage()->DeletePublishedFile(nSecond));
    ASSERT_TRUE(capture.Wait());
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    EXPECT_EQ(capture.m_Record.m_nPublishedFileId, nSecond);
    EXPECT_EQ(EnumerateAll(), (std::vector<PublishedFileId_t>{nFirst, nThird}));
    EXPECT_EQ(Details(nSecond).m_eResult, k_EPlovikResultFileNotFound);
    EXPECT_EQ(DownloadContent(hSecondFile), "<failed>");
    EXPECT_EQ(DownloadContent(hSecondPreview), "<failed>");
    // Its map and preview files go, on the service's own thread.
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return CountEntries(m_strRoot + "/content") == 4; }, 5000, 5))
        << CountEntries(m_strRoot + "/content") << " content files";
    // The deletion must take away only the files of its own entry. The neighbours' previews are
    // downloaded after the count has dropped to four, so a wrongly removed file would be missed
    // here.
    for (const PublishedFileId_t nKept : {nFirst, nThird}) {
        const RemoteStorageGetPublishedFileDetailsResult_t kept = Details(nKept);
        EXPECT_EQ(DownloadContent(kept.m_hPreviewFile),
                  std::string("preview of ") + (nKept == nFirst ? "one" : "three"));
    }

    // Deleting the same entry twice is not silently accepted: the second call completes, but its
    // record says that nothing was found.
    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> again;
    again.Attach(Storage()->DeletePublishedFile(nSecond));
    ASSERT_TRUE(again.Wait());
    EXPECT_EQ(again.m_Record.m_eResult, k_EPlovikResultFileNotFound);
}

TEST_F(PlovikStorage, EnumeratesInPagesOfFifty)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WriteCloud("mymaps\\a.bsp", "map"));
    std::vector<PublishedFileId_t> published;
    // The same cloud file is published 120 times with an empty preview name. The returned ids are
    // collected in order and serve as the expected listing.
    for (int i = 0; i < 120; ++i) {
        CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
        capture.Attach(Storage()->PublishFile("mymaps\\a.bsp", "", 1, "t", "d", 0, nullptr, false));
        ASSERT_TRUE(capture.Wait());
        published.push_back(capture.m_Record.m_nPublishedFileId);
    }
    // Start positions paired by index with the counts below. With 120 entries and pages of 50,
    // start 100 leaves 20, start 119 leaves the last one, and starts at or past the end give an
    // empty page that still succeeds.
    const int rgnStarts[] = {0, 50, 100, 119, 120, 5000};
    const int rgnCounts[] = {50, 50, 20, 1, 0, 0};
    for (size_t i = 0; i < std::size(rgnStarts); ++i) {
        CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> capture;
        capture.Attach(Storage()->EnumerateUserPublishedFiles(uint32_t(rgnStarts[i])));
        ASSERT_TRUE(capture.Wait());
        const auto& r = capture.m_Record;
        EXPECT_EQ(r.m_nResultsReturned, rgnCounts[i]) << rgnStarts[i];
        // The total stays that of the whole listing, whatever the start. A caller can thus tell
        // how many entries there are even from an empty page.
        EXPECT_EQ(r.m_nTotalResultCount, 120);
        for (int j = 0; j < r.m_nResultsReturned; ++j)
            EXPECT_EQ(r.m_rgPublishedFileId[j], published[size_t(rgnStarts[i] + j)]);
        // Slots past the returned count must be zero, not left over from an earlier page.
        for (int j = r.m_nResultsReturned; j < k_unEnumeratePublishedFilesMaxResults; ++j)
            EXPECT_EQ(r.m_rgPublishedFileId[j], 0u);
    }
}

// Entries belong to the user who published them: another user may read a public one, but not
// a private one, and may neither update nor delete either.
TEST_F(PlovikStorage, OnlyTheOwnerChangesAnEntryAndSeesItWhenPrivate)
{
    ASSERT_TRUE(Start("\"UserId\" \"77\"\n"));
    const PublishedFileId_t nPublic = Publish("public");
    ASSERT_NE(nPublic, 0u);
    CCallResultCapture<RemoteStoragePublishFileResult_t> publish;
    // Publishes the map the helper has already written to the cloud folder, so Publish above has
    // to come first. The call is made directly because the visibility has to be given.
    publish.Attach(Storage()->PublishFile("mymaps\\a.bsp", "", 1, "private", "d",
                                          k_EPublishedFileVisibilityPrivate, nullptr, false));
    ASSERT_TRUE(publish.Wait());
    ASSERT_EQ(publish.m_Record.m_eResult, k_EPlovikResultOK);
    const PublishedFileId_t nPrivate = publish.m_Record.m_nPublishedFileId;

    // Same state root, other user: the entries of user 77 are still in the store while the client
    // now acts as user 5.
    ASSERT_TRUE(Restart("\"UserId\" \"5\"\n"));
    // The listing holds the current user's own entries only, so even the public one is absent
    // here, though its details can be read below.
    EXPECT_EQ(EnumerateAll(), std::vector<PublishedFileId_t>{});
    const RemoteStorageGetPublishedFileDetailsResult_t seen = Details(nPublic);
    EXPECT_EQ(seen.m_eResult, k_EPlovikResultOK);
    EXPECT_EQ(seen.m_ulOwner, 77u);
    EXPECT_EQ(Details(nPrivate).m_eResult, k_EPlovikResultAccessDenied);
    for (const PublishedFileId_t nId : {nPublic, nPrivate}) {
        // Beginning an update and setting the title succeed for someone else's entry too.
        // Ownership is checked when the update is submitted.
        const PublishedFileUpdateHandle_t hUpdate = Storage()->BeginPublishedFileUpdate(nId);
        ASSERT_TRUE(Storage()->SetUpdateTitle(hUpdate, "taken"));
        CCallResultCapture<RemoteStorageUpdatePublishedFileResult_t> update;
        update.Attach(Storage()->SubmitPublishedFileUpdate(hUpdate));
        ASSERT_TRUE(update.Wait());
        EXPECT_EQ(update.m_Record.m_eResult, k_EPlovikResultAccessDenied) << nId;
        CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> erase;
        erase.Attach(Storage()->DeletePublishedFile(nId));
        ASSERT_TRUE(erase.Wait());
        EXPECT_EQ(erase.m_Record.m_eResult, k_EPlovikResultAccessDenied) << nId;
    }

    // Back as the owner, both entries must still be listed under their old titles. A refusal that
    // had nonetheless changed or removed something would show here.
    ASSERT_TRUE(Restart("\"UserId\" \"77\"\n"));
    EXPECT_EQ(EnumerateAll(), (std::vector<PublishedFileId_t>{nPublic, nPrivate}));
    EXPECT_STREQ(Details(nPublic).m_rgchTitle, "public");
    EXPECT_STREQ(Details(nPrivate).m_rgchTitle, "private");
}

TEST_F(PlovikStorage, StateSurvivesARestart)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nId = Publish("Kept", "mymaps\\k.bsp", "kept map");
    // A cloud file that was not published. It takes up quota as well, so the equal numbers after
    // the restart show that cloud files are still counted.
    ASSERT_TRUE(WriteCloud("notes.txt", "12345"));
    int32_t nTotal = 0, nAvailable = 0;
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));

    ASSERT_TRUE(Restart());
    EXPECT_EQ(EnumerateAll(), std::vector<PublishedFileId_t>{nId});
    const auto r = Details(nId);
    EXPECT_STREQ(r.m_rgchTitle, "Kept");
    EXPECT_EQ(DownloadContent(r.m_hFile), "kept map");
    int32_t nTotalAfter = 0, nAvailableAfter = 0;
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotalAfter, &nAvailableAfter));
    EXPECT_EQ(nTotalAfter, nTotal);
    EXPECT_EQ(nAvailableAfter, nAvailable);
    // Ids are not handed out twice.
    EXPECT_GT(Publish("Next"), nId);
}

TEST_F(PlovikStorage, IdsAtAndAboveTheTopBitRoundTrip)
{
    // The first id is 2^63 - 1 and the second therefore 2^63, so two publishes are enough to cross
    // the sign boundary. Content handles start on the far side of it.
    ASSERT_TRUE(Start("\"FirstPublishedFileId\" \"9223372036854775807\"\n"
                      "\"FirstContentHandle\" \"9223372036854775808\"\n"));
    const PublishedFileId_t nBelow = Publish("below");
    const PublishedFileId_t nAt = Publish("at");
    ASSERT_EQ(nBelow, k_nTwoTo63 - 1);
    ASSERT_EQ(nAt, k_nTwoTo63);
    const auto r = Details(nAt);
    EXPECT_EQ(r.m_nPublishedFileId, k_nTwoTo63);
    EXPECT_GE(r.m_hFile, k_nTwoTo63);
    EXPECT_STREQ(r.m_rgchTitle, "at");
    EXPECT_EQ(DownloadContent(r.m_hFile), "map bytes");
    // Entries are listed in the order they were made, not by signed id.
    EXPECT_EQ(EnumerateAll(), (std::vector<PublishedFileId_t>{nBelow, nAt}));

    ASSERT_TRUE(Restart());
    // The next id must continue from the largest unsigned one. Compared as signed numbers, 2^63 is
    // smaller than 2^63 - 1, and the id after that "largest" would be 2^63 again, which is already
    // taken.
    EXPECT_EQ(Publish("after"), k_nTwoTo63 + 1);
    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> capture;
    // Looks an entry up for deletion by an id with the top bit set. The neighbours on both sides
    // must stay.
    capture.Attach(Storage()->DeletePublishedFile(nAt));
    ASSERT_TRUE(capture.Wait());
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    EXPECT_EQ(capture.m_Record.m_nPublishedFileId, k_nTwoTo63);
    EXPECT_EQ(EnumerateAll(), (std::vector<PublishedFileId_t>{nBelow, k_nTwoTo63 + 1}));
}

TEST_F(PlovikStorage, TraversalAndMalformedNamesAreRefused)
{
    ASSERT_TRUE(Start());
    // One character too long as a whole: 100 + 1 + 159 = 260. The next string has a single part of
    // 256. The longest accepted counterparts, 259 and 255, are written near the end of this test.
    const std::string strLong = std::string(100, 'n') + "\\" + std::string(159, 'n');
    const std::string strLongPart(256, 'n');
    // Covers parent steps with either separator and in mid-path, the single dot, absolute names,
    // drive prefixes with and without a separator, empty names and parts, a trailing separator,
    // and the two length limits.
    const char* rgpszRefused[] = {"..\\escape.txt",
                                  "../escape.txt",
                                  "mymaps\\..\\..\\escape.txt",
                                  "a/../../escape.txt",
                                  "..",
                                  ".",
                                  "mymaps\\.\\x",
                                  "/tmp/escape.txt",
                                  "\\escape.txt",
                                  "C:\\escape.txt",
                                  "C:escape.txt",
                                  "",
                                  "a//b",
                                  "mymaps\\",
                                  strLong.c_str(),
                                  strLongPart.c_str()};
    for (const char* pszName : rgpszRefused) {
        EXPECT_FALSE(Storage()->WriteCloudFile(pszName, "x", 1)) << pszName;
        // A malformed name is refused on the spot with an invalid call handle. A well-formed name
        // whose file is missing gets a valid handle and a record, as
        // PublishingAMissingCloudFileFailsAndStoresNothing shows.
        EXPECT_EQ(Storage()->PublishFile(pszName, "", 1, "t", "d", 0, nullptr, false),
                  k_uAPICallInvalid)
            << pszName;
        // The entry need not exist, because the update is not submitted. Only the name checks in
        // the setters matter here.
        const PublishedFileUpdateHandle_t hUpdate = Storage()->BeginPublishedFileUpdate(12345);
        if (pszName[0]) // an empty preview name removes the preview
        {
            EXPECT_FALSE(Storage()->SetUpdatePreviewFile(hUpdate, pszName)) << pszName;
        }
        EXPECT_FALSE(Storage()->SetUpdateFile(hUpdate, pszName)) << pszName;
    }
    EXPECT_FALSE(Storage()->WriteCloudFile(nullptr, "x", 1));
    struct stat st;
    // Cloud files live in a folder per user below cloud, so "../escape.txt" would land in cloud
    // itself. The state root, one folder further up, is checked as well.
    EXPECT_NE(stat((m_strRoot + "/cloud/escape.txt").c_str(), &st), 0);
    EXPECT_NE(stat((m_strRoot + "/escape.txt").c_str(), &st), 0);

    const std::string strLongest = std::string(100, 'n') + "\\" + std::string(158, 'n');
    const std::string strLongestPart(255, 'p');
    // Dots are harmless unless a whole part is "." or "..", so "a..b.txt", ".hidden" and "..." are
    // ordinary names. Both separators work, and the two long names sit exactly on the limits.
    const char* rgpszAccepted[] = {"mymaps\\ok.bsp",
                                   "mymaps/ok2.bsp",
                                   "a..b.txt",
                                   ".hidden",
                                   strLongest.c_str(),
                                   strLongestPart.c_str(),
                                   ".h",
                                   "mymaps\\.x",
                                   "..."};
    for (const char* pszName : rgpszAccepted)
        EXPECT_TRUE(Storage()->WriteCloudFile(pszName, "x", 1)) << pszName;
}

TEST_F(PlovikStorage, CloudNamesIgnoreCaseAndQuotaIsKept)
{
    ASSERT_TRUE(Start("\"QuotaBytes\" \"100\"\n"));
    int32_t nTotal = 0, nAvailable = 0;
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));
    EXPECT_EQ(nTotal, 100);
    EXPECT_EQ(nAvailable, 100);
    // Takes 60 of the 100 bytes. The 50 bytes of the next file exceed the 40 that are left, so
    // that write must fail.
    ASSERT_TRUE(WriteCloud("MyMaps\\Level.BSP", std::string(60, 'a')));
    EXPECT_FALSE(WriteCloud("mymaps\\other.bsp", std::string(50, 'b')));
    // Rewriting the same file (in other letter case) replaces it within the quota.
    EXPECT_TRUE(WriteCloud("mymaps\\level.bsp", std::string(90, 'c')));
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));
    EXPECT_EQ(nAvailable, 10);
    // Exactly fills the 10 bytes left after the rewrite to 90. The single byte that follows must
    // then be refused.
    EXPECT_TRUE(WriteCloud("x", std::string(10, 'd')));
    EXPECT_FALSE(WriteCloud("y", "e"));
    // A smaller quota than the files already take leaves nothing available, not less.
    ASSERT_TRUE(Restart("\"QuotaBytes\" \"40\"\n"));
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));
    EXPECT_EQ(nTotal, 40);
    EXPECT_EQ(nAvailable, 0);
    EXPECT_FALSE(WriteCloud("z", "f"));
    ASSERT_TRUE(Restart("\"QuotaBytes\" \"100\"\n"));

    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    // A third spelling of the same name must find the rewritten file. The cloud files take up the
    // whole quota at this point (90 + 10), so this also shows that publishing still works when no
    // cloud space is left.
    capture.Attach(Storage()->PublishFile("MYMAPS\\LEVEL.bsp", "", 1, "t", "d", 0, nullptr, false));
    ASSERT_TRUE(capture.Wait());
    ASSERT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    EXPECT_EQ(DownloadContent(Details(capture.m_Record.m_nPublishedFileId).m_hFile),
              std::string(90, 'c'));
}

// Settings keys and values and cloud names fold ASCII letters only, whatever the locale: in the
// Turkish one the C library folds 'I' to a dotless i.
TEST_F(PlovikStorage, NamesIgnoreAsciiCaseInTheTurkishLocale)
{
    // Must be in force before Start, because the settings are read there and their names are part
    // of what is tested.
    const CScopedTurkishLocale turkish;
    ASSERT_TRUE(turkish.Active());
    // The keys are spelled in other letter cases than elsewhere in these tests, and both "userid"
    // and the request name contain the letter that the Turkish locale folds differently.
    ASSERT_TRUE(Start("\"userid\" \"77\"\n\"QUOTABYTES\" \"100\"\n"
                      "\"FAILREQUESTS\" \"DELETEPUBLISHEDFILE\"\n"));
    const PublishedFileId_t nId = Publish("Level", "mymaps\\level_i.bin", "map", "", "");
    ASSERT_NE(nId, 0u);
    EXPECT_EQ(Details(nId).m_ulOwner, 77u);
    ASSERT_TRUE(WriteCloud("mymaps\\level_i.bin", std::string(60, 'a')));
    // If the two spellings were taken for two files, they would need 60 + 70 = 130 bytes and this
    // write would exceed the quota. As one file it takes 70 and leaves 30.
    ASSERT_TRUE(WriteCloud("MYMAPS\\LEVEL_I.BIN", std::string(70, 'b')));
    int32_t nTotal = 0, nAvailable = 0;
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));
    EXPECT_EQ(nAvailable, 30); // one file, rewritten
    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> deletion;
    deletion.Attach(Storage()->DeletePublishedFile(nId));
    ASSERT_TRUE(deletion.Wait());
    // The delete must fail because the setting names it in upper case. If the names did not match,
    // the user's own entry would be deleted and the result would be OK.
    EXPECT_NE(deletion.m_Record.m_eResult, k_EPlovikResultOK);
}

// Another process's cloud files count against the quota as soon as they are there: the quota
// is counted when a file is written, not once at start. (The file made here directly stands for
// a file another client wrote after this one started.)
TEST_F(PlovikStorage, QuotaCountsFilesOfOtherProcesses)
{
    // The user id is set so that the test knows the folder, cloud/77, into which it puts the other
    // client's file.
    ASSERT_TRUE(Start("\"QuotaBytes\" \"100\"\n\"UserId\" \"77\"\n"));
    ASSERT_TRUE(WriteCloud("first.bsp", std::string(30, 'a')));
    EXPECT_TRUE(
        testsupport::WriteWholeFile(m_strRoot + "/cloud/77/other.bsp", std::string(60, 'o')));
    int32_t nTotal = 0, nAvailable = 0;
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));
    EXPECT_EQ(nAvailable, 10);
    // 30 + 60 bytes are taken, so 20 more do not fit but 10 do. A client that counted only its own
    // writes would accept both.
    EXPECT_FALSE(WriteCloud("second.bsp", std::string(20, 'b')));
    EXPECT_TRUE(WriteCloud("second.bsp", std::string(10, 'b')));
}

// A cloud file written in parts replaces the old one only when it is closed with every part
// written and within the quota; every other way leaves the old file and no temporary file.
TEST_F(PlovikStorage, AFileWrittenInPartsReplacesTheOldOneOnlyWhenClosed)
{
    enum class End { Close, Cancel, Shutdown };
    struct Case
    {
        const char* pszName;
        std::vector<std::string> parts;
        End eEnd;
        bool bReplaced;
    };
    // With 30 bytes in the other file and the old 10 given up, 70 are free for the new content: 40
    // + 30 fits, 40 + 31 does not. An empty part is allowed, and closing without a part leaves an
    // empty file.
    const Case cases[] = {
        {"three parts", {"ab", "", "cde"}, End::Close, true},
        {"no part", {}, End::Close, true},
        {"cancelled", {"ab", "cde"}, End::Cancel, false},
        {"open at shut-down", {"ab"}, End::Shutdown, false},
        // 30 bytes are held by another file; the old 10 make way for the new ones.
        {"past the quota", {std::string(40, 'q'), std::string(31, 'q')}, End::Close, false},
        {"up to the quota", {std::string(40, 'q'), std::string(30, 'q')}, End::Close, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Restarting for each case also applies the quota and the user. The two writes below then
        // put both files back to their starting sizes, whatever the case before left behind.
        ASSERT_TRUE(Restart("\"QuotaBytes\" \"100\"\n\"UserId\" \"77\"\n"));
        ASSERT_TRUE(WriteCloud("other.bin", std::string(30, 'o')));
        ASSERT_TRUE(WriteCloud("Maps\\Level.bsp", std::string(10, 'o')));
        // Opened in another letter case than the file was written in. The result is still read
        // below as Maps/Level.bsp, so the replacement must keep the spelling of the existing file.
        const PlovikFileWriteStreamHandle_t hStream =
            Storage()->FileWriteStreamOpen("maps\\level.BSP");
        ASSERT_NE(hStream, k_uFileWriteStreamHandleInvalid);
        std::string strWhole;
        for (const std::string& strPart : c.parts) {
            // Accepted even for the part that passes the quota. In that case the refusal comes
            // from the close, not from the write.
            EXPECT_TRUE(Storage()->FileWriteStreamWriteChunk(hStream, strPart.data(),
                                                             int32_t(strPart.size())));
            strWhole += strPart;
        }
        EXPECT_EQ(testsupport::ReadWholeFile(m_strRoot + "/cloud/77/Maps/Level.bsp"),
                  std::string(10, 'o'))
            << "unchanged until closed";
        if (c.eEnd == End::Close)
            EXPECT_EQ(Storage()->FileWriteStreamClose(hStream), c.bReplaced);
        else if (c.eEnd == End::Cancel)
            EXPECT_TRUE(Storage()->FileWriteStreamCancel(hStream));
        else
            ASSERT_TRUE(Restart("\"QuotaBytes\" \"100\"\n\"UserId\" \"77\"\n"));
        EXPECT_EQ(testsupport::ReadWholeFile(m_strRoot + "/cloud/77/Maps/Level.bsp"),
                  c.bReplaced ? strWhole : std::string(10, 'o'));
        // Checked after each way of ending, including the restart with a stream still open: the
        // unfinished data must not stay behind in tmp.
        EXPECT_EQ(CountEntries(m_strRoot + "/tmp"), 0);
        // The handle is used up.
        EXPECT_FALSE(Storage()->FileWriteStreamWriteChunk(hStream, "x", 1));
        EXPECT_FALSE(Storage()->FileWriteStreamClose(hStream));
        EXPECT_FALSE(Storage()->FileWriteStreamCancel(hStream));
    }
    EXPECT_EQ(Storage()->FileWriteStreamOpen("..\\escape.bsp"), k_uFileWriteStreamHandleInvalid);
    EXPECT_EQ(Storage()->FileWriteStreamOpen(nullptr), k_uFileWriteStreamHandleInvalid);
    // Writing in parts has no request name of its own here: switches that name WriteCloudFile must
    // stop the opening of a stream too, and the caller sees the same invalid handle for all three.
    for (const char* pszSwitch : {"RefuseRequests", "FailRequests", "IOFailRequests"}) {
        ASSERT_TRUE(Restart(std::string("\"") + pszSwitch + "\" \"WriteCloudFile\"\n"));
        EXPECT_EQ(Storage()->FileWriteStreamOpen("m.bsp"), k_uFileWriteStreamHandleInvalid)
            << pszSwitch;
    }
}

// Symbolic links in the state folder never lead a write or a snapshot outside the state root,
// and a file hard-linked in from outside is copied, not linked, into the content store.
TEST_F(PlovikStorage, LinksInTheStateFolderAreNotFollowed)
{
    const CTempFolder outside("plovik-outside");
    const std::string strOutside = outside.Path();
    ASSERT_FALSE(strOutside.empty());
    EXPECT_TRUE(testsupport::WriteWholeFile(strOutside + "/secret.bsp", "outside bytes"));
    ASSERT_TRUE(Start("\"UserId\" \"77\"\n"));
    const std::string strCloud = m_strRoot + "/cloud/77";
    ASSERT_EQ(symlink(strOutside.c_str(), (strCloud + "/linked").c_str()), 0);
    // The folder is real, so the next link is met as the last part of the name, whereas "linked"
    // above stands in for a folder on the way.
    ASSERT_EQ(mkdir((strCloud + "/maps").c_str(), 0700), 0);
    ASSERT_EQ(symlink((strOutside + "/secret.bsp").c_str(), (strCloud + "/maps/a.bsp").c_str()), 0);

    // The three writes meet a link as the direct parent, as a folder further up and as the target
    // itself. The last is refused too, although replacing the link would not touch the outside
    // file.
    EXPECT_FALSE(WriteCloud("linked\\new.bsp", "written through a link"));
    EXPECT_FALSE(WriteCloud("linked\\sub\\new.bsp", "written through a link"));
    EXPECT_FALSE(WriteCloud("maps\\a.bsp", "replacing a link"));
    // Only secret.bsp may be there. A followed link would have added new.bsp or the folder sub.
    EXPECT_EQ(CountEntries(strOutside), 1);

    // The reading side: both names lead to the outside file, one by a linked file and one by a
    // linked folder. To the caller it looks as if the cloud file did not exist.
    for (const char* pszName : {"maps\\a.bsp", "linked\\secret.bsp"}) {
        CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
        capture.Attach(Storage()->PublishFile(pszName, "", 1, "t", "d", 0, nullptr, false));
        ASSERT_TRUE(capture.Wait());
        EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultFileNotFound) << pszName;
    }
    EXPECT_EQ(CountEntries(m_strRoot + "/content"), 0);
    struct stat st;
    ASSERT_EQ(stat((strOutside + "/secret.bsp").c_str(), &st), 0);
    // A count of 1 shows that the refused publishes did not make a second hard link to the outside
    // file either.
    EXPECT_EQ(st.st_nlink, 1u);

    // A hard link from outside publishes as a copy: changing the outside file in place later
    // leaves the snapshot as it was.
    ASSERT_EQ(link((strOutside + "/secret.bsp").c_str(), (strCloud + "/hard.bsp").c_str()), 0);
    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(Storage()->PublishFile("hard.bsp", "", 1, "t", "d", 0, nullptr, false));
    ASSERT_TRUE(capture.Wait());
    ASSERT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    ASSERT_EQ(stat((strOutside + "/secret.bsp").c_str(), &st), 0);
    // The two names are secret.bsp and hard.bsp. A third would mean that the content store had
    // linked the file instead of copying it.
    EXPECT_EQ(st.st_nlink, 2u);
    // "r+b" overwrites in place and keeps the same inode, which turns the text into "CHANGED
    // bytes". A snapshot that shared the inode would change with it.
    FILE* pFile = fopen((strOutside + "/secret.bsp").c_str(), "r+b");
    ASSERT_NE(pFile, nullptr);
    fputs("CHANGED", pFile);
    fclose(pFile);
    EXPECT_EQ(DownloadContent(Details(capture.m_Record.m_nPublishedFileId).m_hFile),
              "outside bytes");

    // A state folder that is a link is refused at start.
    PlovikAPI_Shutdown();
    // Done after the shut-down, so that the real folder is no longer in use when the link takes
    // its place.
    CTempFolder::Remove(m_strRoot + "/content");
    ASSERT_EQ(symlink(strOutside.c_str(), (m_strRoot + "/content").c_str()), 0);
    EXPECT_FALSE(PlovikAPI_Init());
}

// In a child process of its own mount namespace: a store made and closed cleanly on a small
// file system, which is then filled up, must still open and read; writes fail. Exit codes: 0
// passed, 77 no file system could be mounted, others the step that failed.
int PlovikStorage::RunOnAFullDisk(const std::string& strMount)
{
    // A mount namespace alone needs privileges. The second attempt adds a user namespace, inside
    // which an ordinary process may be allowed to mount.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return 77;
    // The mounts are made private first, so that the new file system does not spread back into the
    // parent's namespace. Its size of 1 MiB lets it be filled quickly.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", strMount.c_str(), "tmpfs", 0, "size=1m") != 0)
        return 77;
    // The state root is a folder below the mount point, so the file that fills the disk lies
    // beside it and not inside it.
    const std::string strRoot = strMount + "/state";
    // Changes the environment of the child process only; the test process keeps its own state
    // root.
    setenv("PLOVIK_LOCAL_ROOT", strRoot.c_str(), 1);
    if (mkdir(strRoot.c_str(), 0700) != 0 || !PlovikAPI_Init())
        return 2;
    const PublishedFileId_t nId = Publish("kept");
    if (nId == 0)
        return 3;
    PlovikAPI_Shutdown();

    // Each 4096-byte block is flushed at once, so the lack of space shows in that pass instead of
    // waiting in the stream's buffer. On a file system of 1 MiB the loop ends after at most 256
    // blocks.
    FILE* pFill = fopen((strMount + "/fill").c_str(), "wb");
    const std::string strBlock(4096, 'f');
    while (pFill && fwrite(strBlock.data(), 1, strBlock.size(), pFill) == strBlock.size() &&
           fflush(pFill) == 0) {
    }
    if (pFill)
        fclose(pFill);

    if (!PlovikAPI_Init())
        return 4;
    const std::vector<PublishedFileId_t> ids = EnumerateAll();
    if (ids.size() != 1 || ids[0] != nId || strcmp(Details(nId).m_rgchTitle, "kept") != 0)
        return 5;
    // Both must fail on the full disk. The helper returns 0 for a failed publish, so any other
    // value means that an entry was stored.
    if (WriteCloud("new.bsp", "x") || Publish("new") != 0)
        return 6;
    PlovikAPI_Shutdown();
    return 0;
}

TEST_F(PlovikStorage, AStoreOnAFullDiskStillOpensForReading)
{
    const CTempFolder mount("plovik-mount");
    const std::string strMount = mount.Path();
    ASSERT_FALSE(strMount.empty());
    // The namespaces and the mount belong to the child and go away with it. The test process does
    // not see the small file system, and the folder it made as mount point stays empty for it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit runs no destructors or exit handlers, so the child neither removes the parent's
    // temporary folder nor goes on with the remaining tests.
    if (pid == 0)
        _exit(RunOnAFullDisk(strMount));
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    // Separates a child that was ended by a signal from one that returned a step number. The exit
    // code below has a meaning only in the second case.
    ASSERT_TRUE(WIFEXITED(nStatus));
    if (WEXITSTATUS(nStatus) == 77)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
}

TEST_F(PlovikStorage, PublishingAMissingCloudFileFailsAndStoresNothing)
{
    ASSERT_TRUE(Start());
    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(Storage()->PublishFile("mymaps\\none.bsp", "", 1, "t", "d", 0, nullptr, false));
    ASSERT_TRUE(capture.Wait());
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultFileNotFound);
    EXPECT_EQ(capture.m_Record.m_nPublishedFileId, 0u);
    EXPECT_TRUE(EnumerateAll().empty());
    // No snapshot is left behind either.
    EXPECT_EQ(CountEntries(m_strRoot + "/content"), 0);
}

TEST_F(PlovikStorage, RecordTextsAreBoundedAndTerminated)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WriteCloud("m.bsp", "m"));
    // The longest accepted title and description, 128 and 7999 bytes. The refused calls below add
    // one character to each in turn.
    const std::string strTitle(128, 't');
    const std::string strDescription(7999, 'd');
    // Filled completely before the pointers are taken. Growing the vector can move its strings,
    // and pointers obtained earlier would then dangle.
    std::vector<std::string> tagTexts;
    std::vector<const char*> tagPointers;
    for (int i = 0; i < 100; ++i)
        tagTexts.push_back("tag-number-" + std::to_string(1000 + i)); // 15 bytes each
    for (const std::string& strTag : tagTexts)
        tagPointers.push_back(strTag.c_str());
    PublishTagList tags = {tagPointers.data(), int32_t(tagPointers.size())};

    EXPECT_EQ(
        Storage()->PublishFile("m.bsp", "", 1, (strTitle + "x").c_str(), "", 0, nullptr, false),
        k_uAPICallInvalid);
    EXPECT_EQ(Storage()->PublishFile("m.bsp", "", 1, "", (strDescription + "x").c_str(), 0, nullptr,
                                     false),
              k_uAPICallInvalid);
    const char* rgpszBadTags[] = {"a,b"};
    PublishTagList badTags = {rgpszBadTags, 1};
    EXPECT_EQ(Storage()->PublishFile("m.bsp", "", 1, "", "", 0, &badTags, false),
              k_uAPICallInvalid);
    // A negative count must be refused before the list is walked, since there is no array behind
    // it.
    PublishTagList negative = {nullptr, -1};
    EXPECT_EQ(Storage()->PublishFile("m.bsp", "", 1, "", "", 0, &negative, false),
              k_uAPICallInvalid);

    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(Storage()->PublishFile("m.bsp", "", 1, strTitle.c_str(), strDescription.c_str(),
                                          0, &tags, false));
    ASSERT_TRUE(capture.Wait());
    ASSERT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    const auto r = Details(capture.m_Record.m_nPublishedFileId);
    EXPECT_EQ(std::string(r.m_rgchTitle), strTitle);
    EXPECT_EQ(std::string(r.m_rgchDescription), strDescription);
    EXPECT_TRUE(r.m_bTagsTruncated);
    ExpectCleanText(r.m_rgchTags, "tags");
    const std::string strTags = r.m_rgchTags;
    // 64 tags of 15 bytes and 63 commas make 960 + 63 = 1023, and the terminator fills the last
    // byte. A 65th tag would have to be cut, so the list ends with the whole tag 1000 + 63.
    EXPECT_EQ(strTags.size(), 64u * 16u - 1u); // 64 whole tags fit in 1024 bytes
    EXPECT_EQ(strTags.substr(strTags.size() - 15), "tag-number-1063");
    EXPECT_EQ(r.m_hPreviewFile, k_UGCHandleInvalid);
    ExpectCleanText(r.m_rgchPreviewFileName, "preview name");
}

// A store that is not this client's is refused and left byte for byte as it was: nothing is
// written to it and no journal or index file is left beside it.
TEST_F(PlovikStorage, ARefusedStoreIsLeftAsItWas)
{
    // One file put in place of the client's store, described either by the statements that build
    // it or, when there are none, by plain bytes.
    struct Case
    {
        const char* pszName;
        const char* pszSql; // run on a new store; null: the bytes are no store at all
    };
    const Case cases[] = {
        {"another program's table entries",
         "CREATE TABLE entries(name TEXT); INSERT INTO entries VALUES('theirs');"},
        {"another program's table content",
         "CREATE TABLE content(x); INSERT INTO content VALUES(1);"},
        {"a later schema version", "CREATE TABLE later(x); PRAGMA user_version=2;"},
        {"no store", nullptr},
    };
    const std::string strDb = m_strRoot + "/plovik.db";
    for (const Case& c : cases) {
        // Removes the file of the case before, so that the statements below start on an empty
        // database. On the first pass there need not be one.
        unlink(strDb.c_str());
        if (c.pszSql) {
            sqlite3* pDb = nullptr;
            ASSERT_EQ(sqlite3_open(strDb.c_str(), &pDb), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(pDb, c.pszSql, nullptr, nullptr, nullptr), SQLITE_OK)
                << c.pszName;
            // Closed before the bytes are read, so that this connection neither holds the file
            // open nor changes it after the comparison copy has been taken.
            sqlite3_close(pDb);
        } else {
            ASSERT_TRUE(testsupport::WriteWholeFile(strDb, std::string(4096, 'x')));
        }
        const std::string strBefore = testsupport::ReadWholeFile(strDb);
        ASSERT_FALSE(strBefore.empty());
        EXPECT_FALSE(Restart()) << c.pszName;
        // Compared inside EXPECT_TRUE, so a failure names the case instead of printing two whole
        // binary files.
        EXPECT_TRUE(testsupport::ReadWholeFile(strDb) == strBefore) << c.pszName << " was changed";
        for (const char* pszSuffix : {"-wal", "-shm", "-journal"})
            EXPECT_NE(access((strDb + pszSuffix).c_str(), F_OK), 0) << c.pszName << pszSuffix;
    }
}

// The listing and the details follow commits made through other connections (another running
// client).
TEST_F(PlovikStorage, ChangesByAnotherConnectionAreSeen)
{
    ASSERT_TRUE(Start("\"UserId\" \"77\"\n"));
    const PublishedFileId_t nId = Publish("mine");
    ASSERT_EQ(EnumerateAll().size(), 1u); // the cache is warm now

    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open((m_strRoot + "/plovik.db").c_str(), &pDb), SQLITE_OK);
    // The running client may hold a lock at this moment. SQLite then retries for up to two seconds
    // instead of failing with a busy error.
    sqlite3_busy_timeout(pDb, 2000);
    // The update runs first, then the insert copies the entry under its own title with id and seq
    // raised by 1000. The owner is copied too, so the new entry belongs in this user's listing,
    // after the first one.
    ASSERT_EQ(sqlite3_exec(pDb,
                           "UPDATE entries SET title = 'renamed elsewhere';"
                           "INSERT INTO entries SELECT id + 1000, owner, creator_app, "
                           "consumer_app, 'added elsewhere', description, tags, file_name, "
                           "file_handle, file_size, preview_name, preview_handle, preview_size, "
                           "time_created, time_updated, visibility, publish_flag, seq + 1000 "
                           "FROM entries;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(pDb);

    // Reads look for outside commits at most every 50 ms.
    const std::vector<PublishedFileId_t> expected = {nId, nId + 1000};
    // Polled, because a listing taken right after the commit may still come from the cache. The
    // new order is compared as well as the ids.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return EnumerateAll() == expected; }, 5000, 10));
    EXPECT_STREQ(Details(nId).m_rgchTitle, "renamed elsewhere");
    EXPECT_STREQ(Details(nId + 1000).m_rgchTitle, "added elsewhere");
}

// A store statement is prepared when first used: one whose table another connection has taken
// away since the start fails its call, and the client goes on (the details still read).
TEST_F(PlovikStorage, AStatementThatNoLongerPreparesFailsItsCall)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nId = Publish("Level", "mymaps\\a.bsp", "MAPDATA");
    ASSERT_NE(nId, 0u);
    // Taken while the store is intact. The content is not downloaded yet, so the statement that
    // reads it meets the renamed table on its first use.
    const UGCHandle_t hFile = Details(nId).m_hFile;
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open((m_strRoot + "/plovik.db").c_str(), &pDb), SQLITE_OK);
    sqlite3_busy_timeout(pDb, 2000);
    // Renaming leaves the rows in place but makes statements that name content fail to prepare.
    ASSERT_EQ(sqlite3_exec(pDb, "ALTER TABLE content RENAME TO content_elsewhere", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(pDb);

    EXPECT_EQ(DownloadContent(hFile), "<failed>");
    EXPECT_EQ(DownloadContent(hFile), "<failed>") << "and again, with nothing kept of the first";
    EXPECT_STREQ(Details(nId).m_rgchTitle, "Level");
}

// Calls asked for together run in one pass of the callbacks, whose reads share one transaction of
// the store: a write after a read goes through, and what is read after it sees it.
TEST_F(PlovikStorage, ReadsAndWritesInOnePassSeeEachOther)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nKept = Publish("kept");
    const PublishedFileId_t nGone = Publish("gone");
    ASSERT_EQ(EnumerateAll().size(), 2u);
    // The captures are attached without a Wait in between. A Wait would run callbacks early and
    // split the calls over several passes.
    CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> before, after;
    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> deleted;
    CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> listed;
    before.Attach(Storage()->GetPublishedFileDetails(nGone));
    deleted.Attach(Storage()->DeletePublishedFile(nGone));
    after.Attach(Storage()->GetPublishedFileDetails(nGone));
    listed.Attach(Storage()->EnumerateUserPublishedFiles(0));
    PlovikAPI_RunCallbacks();
    // A single pass must have completed the four calls, since nothing runs the callbacks again
    // before the records are read.
    ASSERT_TRUE(before.IsDone() && deleted.IsDone() && after.IsDone() && listed.IsDone());
    // The read asked for before the delete still sees the entry, and the one asked for after it
    // does not. The order of the requests is thus kept within the pass.
    EXPECT_STREQ(before.m_Record.m_rgchTitle, "gone");
    EXPECT_EQ(deleted.Result(), k_EPlovikResultOK);
    EXPECT_EQ(after.Result(), k_EPlovikResultFileNotFound);
    ASSERT_EQ(listed.m_Record.m_nResultsReturned, 1);
    EXPECT_EQ(listed.m_Record.m_rgPublishedFileId[0], nKept);
    EXPECT_EQ(listed.m_Record.m_nTotalResultCount, 1);
}

} // namespace
