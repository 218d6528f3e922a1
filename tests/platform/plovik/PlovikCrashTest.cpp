// Crash safety of the local service: a child process writing cloud files, publishing, updating
// and deleting entries is killed with SIGKILL at random moments; the store must open cleanly
// afterwards, with every acknowledged change present and intact and no half-written file
// anywhere. The random seed comes from PLOVIK_CRASH_SEED when it is set (else it is new for each
// run) and is printed at the start; PLOVIK_CRASH_ROUNDS sets a longer run (the default is 8
// rounds). Where the kill lands differs from run to run, so a seed repeats the rounds' steps and
// pauses, not their outcome.
#include "PlovikTestSupport.h"
#include "corelib/strtools.h"
#include "testsupport/BootId.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

using namespace plovik_test;

namespace {

constexpr int k_nCloudSlots = 5;
constexpr int k_nDefaultRounds = 8;

// A number from the environment, or the fallback when the variable is unset or not a number.
unsigned long EnvironmentNumber(const char* pszName, unsigned long nFallback)
{
    const char* pszValue = getenv(pszName);
    char* pEnd = nullptr;
    const unsigned long nValue = pszValue ? strtoul(pszValue, &pEnd, 10) : 0;
    return pszValue && *pszValue && *pEnd == '\0' ? nValue : nFallback;
}

// The content of blob i: self-describing, so any file found later can be checked whole.
std::string MakeBlob(uint32_t nIndex)
{
    std::string strBlob = "blob " + std::to_string(nIndex) + "\n";
    uint32_t nState = nIndex * 2654435761u + 1;
    const size_t nLength = 200 + (nIndex * 7919u) % 20000;
    for (size_t i = 0; i < nLength; ++i) {
        nState = nState * 1103515245u + 12345u;
        strBlob += char(nState >> 24);
    }
    return strBlob;
}

// The index a blob names, or -1 when the bytes are not exactly a blob.
long BlobIndex(const std::string& strData)
{
    if (strData.compare(0, 5, "blob ") != 0)
        return -1;
    const long nIndex = strtol(strData.c_str() + 5, nullptr, 10);
    return nIndex >= 0 && MakeBlob(uint32_t(nIndex)) == strData ? nIndex : -1;
}

struct Ack
{
    // 'C' cloud write, 'P' publish, 'U' update and 'D' delete done; 'u' and 'd' an update or a
    // delete about to start (so either outcome is right when no 'U' or 'D' follows).
    char chKind;
    uint32_t nIndex;
    uint64_t nId;
};

std::string CloudSlotName(uint32_t nIndex)
{
    return "burst\\slot" + std::to_string(nIndex % k_nCloudSlots) + ".bin";
}

void SendAck(int fdAck, const Ack& ack)
{
    if (write(fdAck, &ack, sizeof(ack)) != sizeof(ack))
        _exit(4);
}

// Retitles ('U') or deletes ('D') the entry, announcing it first and acknowledging it after.
void ChangeEntry(IPlovikRemoteStorage* pStorage, int fdAck, char chKind, uint32_t nIndex,
                 uint64_t nId)
{
    SendAck(fdAck, {K_ToLowerASCII(chKind), nIndex, nId});
    int32_t eResult = k_EPlovikResultFail;
    if (chKind == 'U') {
        const PublishedFileUpdateHandle_t hUpdate = pStorage->BeginPublishedFileUpdate(nId);
        const std::string strTitle = "entry " + std::to_string(nIndex) + " updated";
        pStorage->SetUpdateTitle(hUpdate, strTitle.c_str());
        CCallResultCapture<RemoteStorageUpdatePublishedFileResult_t> capture;
        capture.Attach(pStorage->SubmitPublishedFileUpdate(hUpdate));
        while (capture.m_nCalls == 0)
            PlovikAPI_RunCallbacks();
        eResult = capture.m_Record.m_eResult;
    } else {
        CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> capture;
        capture.Attach(pStorage->DeletePublishedFile(nId));
        while (capture.m_nCalls == 0)
            PlovikAPI_RunCallbacks();
        eResult = capture.m_Record.m_eResult;
    }
    if (eResult != k_EPlovikResultOK)
        _exit(6);
    SendAck(fdAck, {chKind, nIndex, nId});
}

// The child's burst: cloud writes and publishes, each acknowledged through the pipe once the
// library has reported it done. Never returns.
[[noreturn]] void RunBurst(int fdAck, uint32_t nFirst)
{
    if (!PlovikAPI_Init())
        _exit(2);
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    for (uint32_t i = nFirst; i < nFirst + 100000; ++i) {
        const std::string strBlob = MakeBlob(i);
        if (!pStorage->WriteCloudFile(CloudSlotName(i).c_str(), strBlob.data(),
                                      int32_t(strBlob.size())))
            _exit(3);
        Ack cloudAck = {'C', i, 0};
        if (write(fdAck, &cloudAck, sizeof(cloudAck)) != sizeof(cloudAck))
            _exit(4);
        const std::string strMap = "maps\\m" + std::to_string(i) + ".bsp";
        if (!pStorage->WriteCloudFile(strMap.c_str(), strBlob.data(), int32_t(strBlob.size())))
            _exit(3);
        const std::string strTitle = "entry " + std::to_string(i);
        CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
        capture.Attach(pStorage->PublishFile(strMap.c_str(), CloudSlotName(i).c_str(), 1,
                                             strTitle.c_str(), "burst", 0, nullptr, false));
        while (capture.m_nCalls == 0)
            PlovikAPI_RunCallbacks();
        if (capture.m_Record.m_eResult != k_EPlovikResultOK)
            _exit(5);
        Ack publishAck = {'P', i, capture.m_Record.m_nPublishedFileId};
        if (write(fdAck, &publishAck, sizeof(publishAck)) != sizeof(publishAck))
            _exit(4);
        // Every third entry is then retitled, every fifth deleted, while the next is written.
        if (i % 3 == 0)
            ChangeEntry(pStorage, fdAck, 'U', i, publishAck.nId);
        if (i % 5 == 0)
            ChangeEntry(pStorage, fdAck, 'D', i, publishAck.nId);
    }
    _exit(0);
}

bool Exists(const std::string& strPath)
{
    return access(strPath.c_str(), F_OK) == 0;
}

// The whole file, or "<missing>" when it cannot be read.
std::string ReadFileText(const std::string& strPath)
{
    std::string strData;
    return testsupport::ReadWholeFile(strPath, strData) ? strData : "<missing>";
}

// Waits at most ten seconds for the pipe to have data (or to close).
bool WaitReadable(int fd)
{
    pollfd pfd = {fd, POLLIN, 0};
    return poll(&pfd, 1, 10000) == 1;
}

class PlovikCrash : public PlovikFixture
{
  protected:
    std::string ContentFile(UGCHandle_t hContent) const
    {
        char szName[32];
        snprintf(szName, sizeof(szName), "/content/%016llx",
                 static_cast<unsigned long long>(hContent));
        return m_strRoot + szName;
    }

    // Every file in the content folder is named by a row of the store's content table.
    void ExpectEverySnapshotNamed()
    {
        sqlite3* pDb = nullptr;
        ASSERT_EQ(sqlite3_open_v2((m_strRoot + "/plovik.db").c_str(), &pDb, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        std::set<std::string> named;
        sqlite3_stmt* pStmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(pDb, "SELECT handle FROM content", -1, &pStmt, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(pStmt) == SQLITE_ROW)
            named.insert(ContentFile(UGCHandle_t(sqlite3_column_int64(pStmt, 0))));
        sqlite3_finalize(pStmt);
        sqlite3_close(pDb);
        const std::string strFolder = m_strRoot + "/content";
        DIR* pDir = opendir(strFolder.c_str());
        ASSERT_NE(pDir, nullptr);
        while (dirent* pEntry = readdir(pDir)) {
            const std::string strPath = strFolder + "/" + pEntry->d_name;
            if (pEntry->d_name[0] != '.') {
                EXPECT_EQ(named.count(strPath), 1u) << strPath << " is named by no entry";
            }
        }
        closedir(pDir);
    }

    void ExpectStoreIntegrity()
    {
        sqlite3* pDb = nullptr;
        ASSERT_EQ(sqlite3_open_v2((m_strRoot + "/plovik.db").c_str(), &pDb, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_stmt* pStmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(pDb, "PRAGMA integrity_check", -1, &pStmt, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(pStmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(pStmt, 0)), "ok");
        sqlite3_finalize(pStmt);
        sqlite3_close(pDb);
    }
};

TEST_F(PlovikCrash, AKilledBurstLeavesEveryAcknowledgedEntryIntact)
{
    WriteSettings("\"UserId\" \"1000\"\n");
    const unsigned long nSeed = EnvironmentNumber("PLOVIK_CRASH_SEED", std::random_device()());
    const int nRounds = int(EnvironmentNumber("PLOVIK_CRASH_ROUNDS", k_nDefaultRounds));
    SCOPED_TRACE("PLOVIK_CRASH_SEED=" + std::to_string(nSeed));
    printf("PLOVIK_CRASH_SEED=%lu PLOVIK_CRASH_ROUNDS=%d\n", nSeed, nRounds);
    std::mt19937 random(uint32_t(nSeed & 0xFFFFFFFFu));
    std::map<uint32_t, uint64_t> published; // acknowledged publishes: index -> id
    // index -> 'u'/'d' announced, 'U'/'D' done. Updates and deletes are kept apart: an entry
    // is deleted whether or not it was retitled before.
    std::map<uint32_t, char> updated;
    std::map<uint32_t, char> deleted;
    uint32_t rgnLastCloud[k_nCloudSlots];
    std::fill(std::begin(rgnLastCloud), std::end(rgnLastCloud), UINT32_MAX);
    uint32_t nNext = 0;
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        SCOPED_TRACE(nRound);
        int rgfd[2];
        ASSERT_EQ(pipe(rgfd), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(rgfd[0]);
            RunBurst(rgfd[1], nNext);
        }
        close(rgfd[1]);
        // Let the burst get a random number of steps done, then kill it a random moment later.
        // Counting steps rather than time keeps the test short on a slow disk. A burst's steps
        // are a cloud write and a publish by turns, so two or more hold a publish each round.
        const int nSteps = std::uniform_int_distribution<int>(2, 6)(random);
        Ack ack;
        std::vector<Ack> acks;
        int nWritesAndPublishes = 0; // the steps counted; changes come in between
        while (nWritesAndPublishes < nSteps && WaitReadable(rgfd[0]) &&
               read(rgfd[0], &ack, sizeof(ack)) == sizeof(ack)) {
            acks.push_back(ack);
            nWritesAndPublishes += ack.chKind == 'C' || ack.chKind == 'P';
        }
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 4000)(random)));
        kill(pid, SIGKILL);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << "the burst ended by itself: " << nStatus;
        while (read(rgfd[0], &ack, sizeof(ack)) == sizeof(ack))
            acks.push_back(ack);
        close(rgfd[0]);
        ASSERT_FALSE(acks.empty());
        for (const Ack& a : acks) {
            if (a.chKind == 'P')
                published[a.nIndex] = a.nId;
            else if (a.chKind == 'C')
                rgnLastCloud[a.nIndex % k_nCloudSlots] = a.nIndex;
            else if (a.chKind == 'U' || a.chKind == 'u')
                updated[a.nIndex] = a.chKind;
            else
                deleted[a.nIndex] = a.chKind;
            nNext = std::max(nNext, a.nIndex + 1);
        }
        nNext += 1; // the killed child may have written a blob that was not acknowledged

        ExpectStoreIntegrity();
        ASSERT_TRUE(PlovikAPI_Init());
        EXPECT_EQ(CountEntries(m_strRoot + "/tmp"), 0); // no temporaries survive the reopen
        ExpectEverySnapshotNamed(); // nor snapshots of requests in flight or of dropped content
        // Every acknowledged publish is there with its own content, under its new title when
        // its update was acknowledged, and gone when its delete was; a change in flight may
        // have happened or not.
        for (const auto& entry : published) {
            const char chUpdate = updated.count(entry.first) ? updated[entry.first] : ' ';
            const char chDelete = deleted.count(entry.first) ? deleted[entry.first] : ' ';
            const auto r = Details(entry.second);
            if (chDelete == 'D' || (chDelete == 'd' && r.m_eResult != k_EPlovikResultOK)) {
                EXPECT_NE(r.m_eResult, k_EPlovikResultOK) << entry.first;
                continue;
            }
            ASSERT_EQ(r.m_eResult, k_EPlovikResultOK) << entry.first;
            const std::string strTitle = "entry " + std::to_string(entry.first);
            if (chUpdate == 'U')
                EXPECT_EQ(std::string(r.m_rgchTitle), strTitle + " updated") << entry.first;
            else if (chUpdate == 'u')
                EXPECT_EQ(std::string(r.m_rgchTitle).compare(0, strTitle.size(), strTitle), 0);
            else
                EXPECT_EQ(std::string(r.m_rgchTitle), strTitle);
            EXPECT_EQ(BlobIndex(DownloadContent(r.m_hFile)), long(entry.first));
            EXPECT_EQ(BlobIndex(DownloadContent(r.m_hPreviewFile)), long(entry.first));
        }
        // Every listed entry, acknowledged or not, is whole.
        const std::vector<PublishedFileId_t> ids = EnumerateAll();
        const size_t nMaybeDeleted = deleted.size();
        EXPECT_GE(ids.size() + nMaybeDeleted, published.size());
        for (PublishedFileId_t nId : ids)
            EXPECT_GE(BlobIndex(DownloadContent(Details(nId).m_hFile)), 0) << nId;
        // Each cloud slot holds a whole blob no older than the last acknowledged write.
        for (int nSlot = 0; nSlot < k_nCloudSlots; ++nSlot) {
            const std::string strPath =
                m_strRoot + "/cloud/1000/burst/slot" + std::to_string(nSlot) + ".bin";
            const long nIndex = BlobIndex(ReadFileText(strPath));
            if (rgnLastCloud[nSlot] == UINT32_MAX)
                continue;
            EXPECT_GE(nIndex, long(rgnLastCloud[nSlot])) << strPath;
            EXPECT_EQ(nIndex % k_nCloudSlots, nSlot);
        }
        PlovikAPI_Shutdown();
    }
    EXPECT_GE(published.size(), size_t(nRounds)); // each round acknowledged a publish
}

// A session that dies after replacing an entry's map and deleting another entry, before its
// removal of their old snapshots got far: the next start removes them and keeps the rest.
TEST_F(PlovikCrash, TheStartAfterACrashRemovesTheSnapshotsItsChangesDropped)
{
    ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
    const PublishedFileId_t nKept = Publish("kept", "maps\\a.bsp", "map a");
    const PublishedFileId_t nDeleted = Publish("deleted", "maps\\b.bsp", "map b");
    ASSERT_NE(nKept, 0u);
    ASSERT_NE(nDeleted, 0u);
    const auto kept = Details(nKept);
    const auto deleted = Details(nDeleted);
    ASSERT_TRUE(WriteCloud("maps\\a2.bsp", "map a, second"));
    PlovikAPI_Shutdown();

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!PlovikAPI_Init())
            _exit(2);
        IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
        const PublishedFileUpdateHandle_t hUpdate = pStorage->BeginPublishedFileUpdate(nKept);
        pStorage->SetUpdateFile(hUpdate, "maps\\a2.bsp");
        CCallResultCapture<RemoteStorageUpdatePublishedFileResult_t> update;
        update.Attach(pStorage->SubmitPublishedFileUpdate(hUpdate));
        CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> remove;
        remove.Attach(pStorage->DeletePublishedFile(nDeleted));
        if (!update.Wait() || !remove.Wait() || update.m_Record.m_eResult != k_EPlovikResultOK ||
            remove.m_Record.m_eResult != k_EPlovikResultOK)
            _exit(3);
        _exit(0); // without closing the library, as a crash ends it
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
    // The dead session's removals may have run or not; here none has.
    const UGCHandle_t rghDropped[] = {kept.m_hFile, deleted.m_hFile, deleted.m_hPreviewFile};
    for (UGCHandle_t hDropped : rghDropped)
        ASSERT_TRUE(testsupport::WriteWholeFile(ContentFile(hDropped), "dropped"));

    ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
    for (UGCHandle_t hDropped : rghDropped)
        EXPECT_FALSE(Exists(ContentFile(hDropped))) << ContentFile(hDropped);
    const auto now = Details(nKept);
    EXPECT_EQ(DownloadContent(now.m_hFile), "map a, second");
    EXPECT_EQ(DownloadContent(now.m_hPreviewFile), "jpeg bytes");
    // The dead session's marker is gone, and the start, which only removed, made none.
    EXPECT_EQ(CountEntries(m_strRoot + "/sessions"), 0);
    ExpectEverySnapshotNamed();
}

// A state a session left when it died: its marker, a snapshot it listed there but never
// committed, and one it did not list. A marker of this client lists what the session touched in
// this boot; an empty one, which older clients wrote, one of an earlier boot (whose list the
// system's crash may have lost), or one cut short lists nothing for certain, and then every
// snapshot without a row goes.
TEST_F(PlovikCrash, TheStartAfterACrashRemovesWhatTheDeadSessionsMarkerCannotRuleOut)
{
    const UGCHandle_t hListed = 0x0000000190000001ull, hUnlisted = 0x0000000190000002ull;
    const std::string strBoot = testsupport::BootId();
    const std::string strThisBoot = "plovik session 1 " + strBoot + "\n";
    const struct
    {
        const char* pszCase;
        std::string strMarker;
        bool bUnlistedRemoved;
    } rgCases[] = {
        {"listed", strThisBoot + "0000000190000001\n", strBoot.empty()},
        {"older client", "", true},
        {"earlier boot",
         "plovik session 1 00000000-0000-4000-8000-000000000000\n0000000190000001\n", true},
        {"cut short", strThisBoot + "0000000190000001\n00000001900", true},
        {"other layout", "plovik session 7 " + strBoot + "\n0000000190000001\n", true},
    };
    for (const auto& c : rgCases) {
        SCOPED_TRACE(c.pszCase);
        ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
        const PublishedFileId_t nId = Publish(std::string("entry ") + c.pszCase);
        ASSERT_NE(nId, 0u);
        const auto entry = Details(nId);
        PlovikAPI_Shutdown();
        // A process id above the kernel's largest, so never alive.
        ASSERT_TRUE(testsupport::WriteWholeFile(m_strRoot + "/sessions/4194305", c.strMarker));
        ASSERT_TRUE(testsupport::WriteWholeFile(ContentFile(hListed), "uncommitted"));
        ASSERT_TRUE(testsupport::WriteWholeFile(ContentFile(hUnlisted), "unlisted"));

        ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
        EXPECT_FALSE(Exists(ContentFile(hListed)));
        EXPECT_EQ(Exists(ContentFile(hUnlisted)), !c.bUnlistedRemoved);
        EXPECT_FALSE(Exists(m_strRoot + "/sessions/4194305"));
        EXPECT_EQ(DownloadContent(entry.m_hFile), "map bytes");
        EXPECT_EQ(DownloadContent(entry.m_hPreviewFile), "jpeg bytes");
        PlovikAPI_Shutdown();
        unlink(ContentFile(hUnlisted).c_str());
    }
}

// A session's marker is made by its first write and goes when it closes: a session that only
// reads, as a client's start does, creates no file, nor does a start that removes what a dead
// session left; one that has written is found after a crash.
TEST_F(PlovikCrash, ASessionsMarkerComesWithItsFirstWriteAndGoesWhenItCloses)
{
    ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
    const PublishedFileId_t nId = Publish("written before");
    ASSERT_NE(nId, 0u);
    PlovikAPI_Shutdown();
    const std::string strMarker = m_strRoot + "/sessions/" + std::to_string(long(getpid()));
    EXPECT_FALSE(Exists(strMarker)) << "closed";
    // A dead session's marker (a process id above the kernel's largest) and its snapshot.
    const std::string strDead = m_strRoot + "/sessions/4194305";
    const std::string strSnapshot = m_strRoot + "/content/0000000190000001";
    ASSERT_TRUE(testsupport::WriteWholeFile(strDead, "plovik session 1 " + testsupport::BootId() +
                                                         "\n0000000190000001\n"));
    ASSERT_TRUE(testsupport::WriteWholeFile(strSnapshot, "uncommitted"));

    ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
    EXPECT_FALSE(Exists(strSnapshot)) << "recovered";
    EXPECT_FALSE(Exists(strDead)) << "recovered";
    EXPECT_FALSE(Exists(strMarker)) << "started";
    EXPECT_EQ(EnumerateAll().size(), 1u);
    EXPECT_EQ(std::string(Details(nId).m_rgchTitle), "written before");
    EXPECT_FALSE(Exists(strMarker)) << "read";
    EXPECT_EQ(CountEntries(m_strRoot + "/sessions"), 0);
    ASSERT_NE(Publish("written now"), 0u);
    EXPECT_TRUE(Exists(strMarker)) << "written";
    PlovikAPI_Shutdown();
    EXPECT_FALSE(Exists(strMarker)) << "closed again";
}

} // namespace

namespace {

// The store's write-ahead log and its index outlive a session: a closed session leaves every
// change in the store file itself and an empty log, and the next session uses the same files
// instead of making them again.
TEST_F(PlovikCrash, AClosedSessionLeavesItsChangesInTheStoreAndTheLogEmpty)
{
    const std::string strLog = m_strRoot + "/plovik.db-wal";
    const std::string strIndex = m_strRoot + "/plovik.db-shm";
    ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
    const PublishedFileId_t nId = Publish("kept in the store");
    ASSERT_NE(nId, 0u);
    PlovikAPI_Shutdown();
    struct stat log, index;
    ASSERT_EQ(stat(strLog.c_str(), &log), 0);
    ASSERT_EQ(stat(strIndex.c_str(), &index), 0);
    EXPECT_EQ(log.st_size, 0) << "the log's changes are in the store file";

    ASSERT_TRUE(Start("\"UserId\" \"1000\"\n"));
    EXPECT_EQ(std::string(Details(nId).m_rgchTitle), "kept in the store");
    ASSERT_NE(Publish("written later"), 0u);
    PlovikAPI_Shutdown();
    struct stat logAfter, indexAfter;
    ASSERT_EQ(stat(strLog.c_str(), &logAfter), 0);
    ASSERT_EQ(stat(strIndex.c_str(), &indexAfter), 0);
    EXPECT_EQ(logAfter.st_ino, log.st_ino);
    EXPECT_EQ(indexAfter.st_ino, index.st_ino);
    EXPECT_EQ(logAfter.st_size, 0);
}

} // namespace
