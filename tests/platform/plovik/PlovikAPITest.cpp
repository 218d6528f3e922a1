// Call results and their timing, the service switches and fault injection of the client library.
#include "PlovikTestSupport.h"
#include "testsupport/Deadline.h"
#include "testsupport/LogCapture.h"

#include <chrono>
#include <sys/stat.h>

using namespace plovik_test;

namespace {

class PlovikAPI : public PlovikFixture
{
};

// Records the order in which the results of several calls arrive.
class COrderProbe
{
  public:
    // nTag picks the slot, 0 to 2, and is not checked. Requests pending together need different
    // tags, since attaching to a busy slot drops its older call.
    void Start(IPlovikRemoteStorage* pStorage, PublishedFileId_t nId, int nTag)
    {
        m_Calls[nTag].Attach(pStorage->GetPublishedFileDetails(nId), this, &COrderProbe::OnResult);
    }
    std::vector<PublishedFileId_t> m_Order;
    CCallResult<COrderProbe, RemoteStorageGetPublishedFileDetailsResult_t> m_Calls[3];

  private:
    void OnResult(RemoteStorageGetPublishedFileDetailsResult_t* pRecord, bool)
    {
        m_Order.push_back(pRecord->m_nPublishedFileId);
    }
};

// Lists the user's entries one request at a time, as the browser window does: each handler
// starts the next request on the same call-result object.
class CChainedLister
{
  public:
    // Only sends the listing request; the rest runs from PlovikAPI_RunCallbacks. The handlers are
    // bound to this address, so the object must not be copied or moved while a call is pending.
    explicit CChainedLister(IPlovikRemoteStorage* pStorage) : m_pStorage(pStorage)
    {
        m_Enumerate.Attach(m_pStorage->EnumerateUserPublishedFiles(0), this,
                           &CChainedLister::OnEnumerate);
    }
    bool IsDone() const { return m_bDone; }
    std::vector<std::string> m_Titles;
    int m_nPassesWithTwoResults = 0;

  private:
    void OnEnumerate(RemoteStorageEnumerateUserPublishedFilesResult_t* pRecord, bool)
    {
        // Queues the ids of this one record and asks for no further page, so the entries have to
        // fit in a single result.
        for (int i = 0; i < pRecord->m_nResultsReturned; ++i)
            m_Queue.push_back(pRecord->m_rgPublishedFileId[i]);
        Next();
    }
    void OnDetails(RemoteStorageGetPublishedFileDetailsResult_t* pRecord, bool)
    {
        m_Titles.push_back(pRecord->m_rgchTitle);
        // Attaches m_Details again from inside its own handler. That works only if the finished
        // call is unbound before the handler runs; unbinding afterwards would drop the new
        // request.
        Next();
        // The next result must not arrive inside this pass.
        EXPECT_TRUE(m_Queue.empty() || m_Details.IsActive() || m_bDone);
    }
    // Sends one details request, or marks the chain done when the queue is empty. Since it runs
    // after each result, the chain ends in the handler of the last entry, and an empty listing
    // ends in OnEnumerate.
    void Next()
    {
        if (m_Queue.empty()) {
            m_bDone = true;
            return;
        }
        // A copy, not a reference, because the erase below would leave a reference to the front
        // dangling.
        const PublishedFileId_t nId = m_Queue.front();
        m_Queue.erase(m_Queue.begin());
        m_Details.Attach(m_pStorage->GetPublishedFileDetails(nId), this,
                         &CChainedLister::OnDetails);
    }

    IPlovikRemoteStorage* m_pStorage;
    std::vector<PublishedFileId_t> m_Queue;
    bool m_bDone = false;
    CCallResult<CChainedLister, RemoteStorageEnumerateUserPublishedFilesResult_t> m_Enumerate;
    CCallResult<CChainedLister, RemoteStorageGetPublishedFileDetailsResult_t> m_Details;
};

// Asks again from every handler, for ever.
class CEndlessRequester
{
  public:
    explicit CEndlessRequester(IPlovikRemoteStorage* pStorage) : m_pStorage(pStorage) { Request(); }
    bool IsPending() const { return m_Call.IsActive(); }
    int m_nResults = 0;

  private:
    void Request()
    {
        m_Call.Attach(m_pStorage->EnumerateUserPublishedFiles(0), this,
                      &CEndlessRequester::OnResult);
    }
    // Each result leaves a new call pending, so a pass that ran until nothing was pending would
    // not return.
    void OnResult(RemoteStorageEnumerateUserPublishedFilesResult_t*, bool)
    {
        ++m_nResults;
        Request();
    }
    IPlovikRemoteStorage* m_pStorage;
    CCallResult<CEndlessRequester, RemoteStorageEnumerateUserPublishedFilesResult_t> m_Call;
};

// Two receivers of the same call; the first one unbinds the second when it runs.
class CUnbindingReceiver
{
  public:
    // Counts the call, then cancels the other binding if one is set. With m_pOther null the
    // receiver only counts, which is how the second one is used.
    void OnResult(RemoteStorageGetPublishedFileDetailsResult_t*, bool)
    {
        ++m_nCalls;
        if (m_pOther)
            m_pOther->Cancel();
    }
    int m_nCalls = 0;
    CCallResult<CUnbindingReceiver, RemoteStorageGetPublishedFileDetailsResult_t>* m_pOther =
        nullptr;
};

TEST_F(PlovikAPI, NothingIsDeliveredInsideTheRequestingCall)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WriteCloud("m.bsp", "m"));
    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(Storage()->PublishFile("m.bsp", "", 1, "t", "d", 0, nullptr, false));
    EXPECT_TRUE(capture.IsActive());
    // A handle exists but nothing has arrived: delivery is left to PlovikAPI_RunCallbacks, so a
    // caller can attach its handler after the request returns without missing the result.
    EXPECT_EQ(capture.m_nCalls, 0);
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(capture.m_nCalls, 1);
    EXPECT_FALSE(capture.IsActive());
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(capture.m_nCalls, 1); // delivered once
}

TEST_F(PlovikAPI, ResultsArriveInRequestOrder)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t rgIds[] = {Publish("a"), Publish("b"), Publish("c")};
    COrderProbe probe;
    // Asks for c, a, b, which differs from the order of publishing, so results sorted by age or by
    // id would not match.
    probe.Start(Storage(), rgIds[2], 0);
    probe.Start(Storage(), rgIds[0], 1);
    probe.Start(Storage(), rgIds[1], 2);
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(probe.m_Order, (std::vector<PublishedFileId_t>{rgIds[2], rgIds[0], rgIds[1]}));
}

TEST_F(PlovikAPI, AnUnboundCallNeverGetsItsResult)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nId = Publish("entry");
    {
        // Cancelled before completion.
        CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> capture;
        capture.Attach(Storage()->GetPublishedFileDetails(nId));
        // Cancel only removes the receiver; the request itself goes on, as
        // AnUnboundRequestStillHappens shows with a delete.
        capture.Cancel();
        PlovikAPI_RunCallbacks();
        EXPECT_EQ(capture.m_nCalls, 0);
    }
    {
        // Replaced by a newer request of the same kind: only the newer one arrives.
        CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> capture;
        // nId + 1 was not published here, so a result of this older request would show up as a
        // second call or a different id.
        capture.Attach(Storage()->GetPublishedFileDetails(nId + 1));
        capture.Attach(Storage()->GetPublishedFileDetails(nId));
        PlovikAPI_RunCallbacks();
        EXPECT_EQ(capture.m_nCalls, 1);
        EXPECT_EQ(capture.m_Record.m_nPublishedFileId, nId);
    }
    {
        // Destroyed while pending.
        auto pCapture =
            std::make_unique<CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t>>();
        pCapture->Attach(Storage()->GetPublishedFileDetails(nId));
        pCapture.reset();
        PlovikAPI_RunCallbacks(); // would touch freed memory if still bound (seen under ASan)
    }
    {
        // Unbound by another receiver of the same call during dispatch.
        CUnbindingReceiver first, second;
        CCallResult<CUnbindingReceiver, RemoteStorageGetPublishedFileDetailsResult_t> callFirst,
            callSecond;
        // Both bindings share one handle, and the first attached is expected to run first. Its
        // handler cancels the second while the result is being dispatched, so dispatch has to
        // check each binding just before calling it.
        const PlovikAPICall_t hCall = Storage()->GetPublishedFileDetails(nId);
        callFirst.Attach(hCall, &first, &CUnbindingReceiver::OnResult);
        callSecond.Attach(hCall, &second, &CUnbindingReceiver::OnResult);
        // Has to be set before the pass below, or the first receiver would only count and the
        // second would be called too.
        first.m_pOther = &callSecond;
        PlovikAPI_RunCallbacks();
        EXPECT_EQ(first.m_nCalls, 1);
        EXPECT_EQ(second.m_nCalls, 0);
    }
}

TEST_F(PlovikAPI, AnUnboundRequestStillHappens)
{
    ASSERT_TRUE(Start());
    const PublishedFileId_t nId = Publish("entry");
    CCallResultCapture<RemoteStorageDeletePublishedFileResult_t> capture;
    capture.Attach(Storage()->DeletePublishedFile(nId));
    // Unbinding comes before any pass, so the empty listing below proves that the delete does not
    // depend on somebody waiting for it.
    capture.Cancel();
    PlovikAPI_RunCallbacks();
    EXPECT_TRUE(EnumerateAll().empty());
}

TEST_F(PlovikAPI, AHandlerThatStartsTheNextRequestWorks)
{
    // Without a budget each pass completes one request of the chain; with one, the chain runs
    // on inside the pass.
    struct Case
    {
        const char* pszBudget;
        int nPasses;
    };
    // With budget 0 the chain takes 1 + 5 = 6 passes. With 1000 the listing and all the details
    // requests it leads to must finish in one.
    const Case cases[] = {{"0", 6}, {"1000", 1}};
    std::vector<std::string> expected; // the second listing holds the first one's entries too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszBudget);
        // The restart changes the settings but keeps the store, so the second case lists ten
        // entries: "entry 0" to "entry 4" twice.
        ASSERT_TRUE(Restart(std::string("\"CallbackBudgetMs\" \"") + c.pszBudget + "\"\n"));
        for (int i = 0; i < 5; ++i) {
            expected.push_back("entry " + std::to_string(i));
            ASSERT_NE(Publish(expected.back()), 0u);
        }
        CChainedLister lister(Storage());
        int nPasses = 0;
        // The cap turns a chain that stalls into a failed expectation instead of a hang.
        while (!lister.IsDone() && nPasses < 100) {
            PlovikAPI_RunCallbacks();
            ++nPasses;
        }
        EXPECT_TRUE(lister.IsDone());
        EXPECT_EQ(lister.m_Titles, expected);
        EXPECT_EQ(nPasses, c.nPasses); // budget 0: the listing, then five entries
    }
}

TEST_F(PlovikAPI, AHandlerChainThatNeverEndsStillEndsEachPass)
{
    ASSERT_TRUE(Start("\"CallbackBudgetMs\" \"2\"\n"));
    CEndlessRequester requester(Storage());
    PlovikAPI_RunCallbacks();
    const int nFirstPass = requester.m_nResults;
    // How many results fit in the budget depends on the machine, so the test asks only for at
    // least one here and for more after the second pass.
    EXPECT_GE(nFirstPass, 1);
    // The request that the budget cut off stays bound for the next pass; it is not dropped.
    EXPECT_TRUE(requester.IsPending());
    PlovikAPI_RunCallbacks();
    EXPECT_GT(requester.m_nResults, nFirstPass);
}

TEST_F(PlovikAPI, ResultsWaitForTheLatencySetting)
{
    ASSERT_TRUE(Start("\"LatencyMs\" \"60\"\n"));
    ASSERT_TRUE(WriteCloud("m.bsp", "m"));
    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    // Taken before the request, so the measured time includes the whole delay; taken after it, the
    // time could come out just under 60 ms.
    const auto start = std::chrono::steady_clock::now();
    capture.Attach(Storage()->PublishFile("m.bsp", "", 1, "t", "d", 0, nullptr, false));
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(capture.m_nCalls, 0);
    ASSERT_TRUE(capture.Wait());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(capture.m_Record.m_eResult, k_EPlovikResultOK);
}

TEST_F(PlovikAPI, BindingsAreChecked)
{
    ASSERT_TRUE(Start());
    // A handle that is not pending cannot be bound.
    CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> stray;
    stray.Attach(0xDEADBEEFull);
    const PublishedFileId_t nId = Publish("entry");
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(stray.m_nCalls, 0);

    // A receiver of another record type is not given this one.
    CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> wrongType;
    // This handle is valid and pending, unlike the stray one, so only the record type can keep the
    // result away.
    wrongType.Attach(Storage()->GetPublishedFileDetails(nId));
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(wrongType.m_nCalls, 0);
}

TEST_F(PlovikAPI, ShutdownDropsPendingCalls)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WriteCloud("m.bsp", "m"));
    CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(Storage()->PublishFile("m.bsp", "", 1, "t", "d", 0, nullptr, false));
    // No pass has run since the request, so the publish is still pending when the library closes.
    PlovikAPI_Shutdown();
    EXPECT_EQ(PlovikRemoteStorage(), nullptr);
    EXPECT_EQ(PlovikUtils(), nullptr);
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(capture.m_nCalls, 0);
    // A call carried over the restart would be delivered by the pass after this start, and its
    // entry would show in the listing.
    ASSERT_TRUE(PlovikAPI_Init());
    PlovikAPI_RunCallbacks();
    EXPECT_EQ(capture.m_nCalls, 0);
    EXPECT_TRUE(EnumerateAll().empty()); // it never happened
}

TEST_F(PlovikAPI, ServiceSettingsAreRead)
{
    ASSERT_TRUE(Start("\"ServiceEnvironment\" \"beta\"\n\"AppId\" \"4242\"\n"));
    ASSERT_NE(PlovikUtils(), nullptr);
    EXPECT_EQ(PlovikUtils()->GetServiceEnvironment(), k_EServiceEnvironmentBeta);
    EXPECT_EQ(PlovikUtils()->GetAppID(), 4242u);

    // Restarting without settings must bring back the default environment; a value kept from the
    // previous session would still read as beta.
    ASSERT_TRUE(Restart());
    EXPECT_EQ(PlovikUtils()->GetServiceEnvironment(), k_EServiceEnvironmentPublic);
}

TEST_F(PlovikAPI, AMissingSettingsFileIsCreatedWithDefaults)
{
    // Called directly rather than through Start, which passes settings text, so the library itself
    // has to make the file.
    ASSERT_TRUE(PlovikAPI_Init());
    struct stat st;
    EXPECT_EQ(stat((m_strRoot + "/settings.txt").c_str(), &st), 0);
    EXPECT_EQ(stat((m_strRoot + "/plovik.db").c_str(), &st), 0);
    PlovikAPI_Shutdown();
    EXPECT_TRUE(PlovikAPI_Init()); // and read back
}

// A settings file that cannot be parsed stops the start with its name and line: starting as
// the default user would make the user's entries seem to vanish.
TEST_F(PlovikAPI, UnparsableSettingsStopTheStartNamingTheLine)
{
    struct Case
    {
        const char* pszText;
        int nLine;
    };
    const Case cases[] = {
        {"\"PlovikLocal\"\n{\n\"UserId\" \"5\"\n", 4},                 // no closing brace
        {"\"PlovikLocal\"\n{\n\"UserId\" }\n\"AppId\" \"1\"\n}\n", 3}, // } as a value
        {"\"PlovikLocal\"\n\"UserId\" \"5\"\n", 2},                    // no opening brace
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(testsupport::WriteWholeFile(m_strRoot + "/settings.txt", c.pszText));
        // A new capture for each case, opened just before the start, so a message from an earlier
        // case cannot satisfy the check.
        CLogCapture log;
        EXPECT_FALSE(PlovikAPI_Init()) << c.pszText;
        EXPECT_EQ(PlovikRemoteStorage(), nullptr);
        EXPECT_TRUE(log.Contains(m_strRoot + "/settings.txt cannot be parsed: error at line " +
                                 std::to_string(c.nLine)))
            << log.Text();
        PlovikAPI_Shutdown();
    }
    // Readable settings start the library in the same process, so the failed starts left nothing
    // behind that blocks it.
    EXPECT_TRUE(Start("\"UserId\" \"5\"\n"));
}

// Only a missing settings file is made anew: a folder or a named pipe under its name may be the
// user's, and stops the start as a broken file does, without waiting on the pipe.
TEST_F(PlovikAPI, SettingsThatAreNoFileStopTheStart)
{
    const std::string strSettings = m_strRoot + "/settings.txt";
    for (const char* pszKind : {"folder", "named pipe"}) {
        SCOPED_TRACE(pszKind);
        // The first letter tells the kinds apart, f for the folder and n for the pipe; both calls
        // return 0 on success.
        ASSERT_EQ(pszKind[0] == 'f' ? mkdir(strSettings.c_str(), 0700)
                                    : mkfifo(strSettings.c_str(), 0600),
                  0);
        // Opening a pipe for reading normally blocks until a writer comes, so a start that did so
        // would hang here; the deadline makes that a failure.
        testsupport::ExpectFinishesWithin(10000, [&] {
            CLogCapture log;
            EXPECT_FALSE(PlovikAPI_Init());
            EXPECT_EQ(PlovikRemoteStorage(), nullptr);
            EXPECT_TRUE(log.Contains("Plovik: cannot read the settings " + strSettings))
                << log.Text();
        });
        struct stat st;
        // lstat looks at the name itself and does not follow a link that might have replaced it.
        EXPECT_EQ(lstat(strSettings.c_str(), &st), 0);
        EXPECT_EQ(pszKind[0] == 'f' ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode), true)
            << "what the user put there stays";
        // remove takes a pipe or an empty folder, so it also fails if the start put something into
        // the folder. The name must be free before the next kind is made.
        ASSERT_EQ(remove(strSettings.c_str()), 0);
    }
    EXPECT_TRUE(Start("\"UserId\" \"5\"\n"));
}

TEST_F(PlovikAPI, TheServiceCanBeSwitchedOff)
{
    EXPECT_FALSE(Start("\"ServiceRunning\" \"0\"\n"));
    EXPECT_EQ(PlovikRemoteStorage(), nullptr);
    EXPECT_EQ(PlovikUtils(), nullptr);
    PlovikAPI_RunCallbacks(); // harmless while not started
    EXPECT_TRUE(Start("\"ServiceRunning\" \"1\"\n"));
}

TEST_F(PlovikAPI, FaultSwitchesMakeTheNamedRequestsFail)
{
    struct Case
    {
        const char* pszSetting;
        bool bStarted;
        EPlovikResult eResult;
        bool bIOFailure;
    };
    // A refused request gives no call to wait for, so its eResult is not checked. Both I/O cases
    // end with the same result code, but only IOFailRequests also raises the failure flag. The
    // last case names a different request, so its publish succeeds; it stays last because the
    // store outlives a restart and its entry would break the empty-listing check of a later case.
    const Case cases[] = {
        {"\"RefuseRequests\" \"PublishFile\"", false, k_EPlovikResultOK, false},
        {"\"FailRequests\" \"DownloadUGC, PublishFile\"", true, k_EPlovikResultFail, false},
        {"\"IOFailRequests\" \"PublishFile\"", true, k_EPlovikResultIOFailure, true},
        {"\"FailDiskWrites\" \"1\"", true, k_EPlovikResultIOFailure, false},
        {"\"FailRequests\" \"GetPublishedFileDetails\"", true, k_EPlovikResultOK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszSetting);
        // The cloud file is written before the fault is set, because FailDiskWrites would make
        // this write fail as well.
        ASSERT_TRUE(Restart());
        ASSERT_TRUE(WriteCloud("m.bsp", "m"));
        ASSERT_TRUE(Restart(std::string(c.pszSetting) + "\n"));
        CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
        capture.Attach(Storage()->PublishFile("m.bsp", "", 1, "t", "d", 0, nullptr, false));
        EXPECT_EQ(capture.IsActive(), c.bStarted);
        if (!c.bStarted)
            continue;
        ASSERT_TRUE(capture.Wait());
        EXPECT_EQ(capture.m_Record.m_eResult, c.eResult);
        EXPECT_EQ(capture.m_bIOFailure, c.bIOFailure);
        if (c.eResult != k_EPlovikResultOK) {
            EXPECT_EQ(capture.m_Record.m_nPublishedFileId, 0u);
            // Restarts without the fault, so that the listing shows what the store holds and not
            // the effect of the switch.
            ASSERT_TRUE(Restart());
            EXPECT_TRUE(EnumerateAll().empty()); // a failed publish stores nothing
        } else {
            // Reached only by the last case: the publish passed, and the fault now hits the
            // details request, which must give a failure with an empty title.
            CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> details;
            details.Attach(Storage()->GetPublishedFileDetails(capture.m_Record.m_nPublishedFileId));
            ASSERT_TRUE(details.Wait());
            EXPECT_EQ(details.m_Record.m_eResult, k_EPlovikResultFail);
            EXPECT_EQ(details.m_Record.m_rgchTitle[0], '\0');
        }
    }
}

TEST_F(PlovikAPI, CloudFaultSwitches)
{
    // Together the lists cover names separated by a space and by a comma without one; the publish
    // test above uses a comma with a space.
    const char* rgpszSettings[] = {"\"FailDiskWrites\" \"1\"",
                                   "\"FailRequests\" \"WriteCloudFile GetCloudQuota\"",
                                   "\"IOFailRequests\" \"WriteCloudFile,GetCloudQuota\""};
    for (const char* pszSetting : rgpszSettings) {
        ASSERT_TRUE(Start(std::string(pszSetting) + "\n")) << pszSetting;
        EXPECT_FALSE(WriteCloud("m.bsp", "m")) << pszSetting;
        int32_t nTotal = 0, nAvailable = 0;
        // The quota call should succeed only where the setting does not name it: failing disk
        // writes leave it working, the other two settings do not.
        EXPECT_EQ(Storage()->GetCloudQuota(&nTotal, &nAvailable),
                  std::string(pszSetting).find("Quota") == std::string::npos)
            << pszSetting;
        // Closes the library so that the next Start begins with its own fault setting.
        PlovikAPI_Shutdown();
    }
    ASSERT_TRUE(Start());
    int32_t nTotal = 0, nAvailable = 0;
    ASSERT_TRUE(Storage()->GetCloudQuota(&nTotal, &nAvailable));
    EXPECT_EQ(nAvailable, nTotal); // nothing was written
}

} // namespace
