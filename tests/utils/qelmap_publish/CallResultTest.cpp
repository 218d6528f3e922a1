// Service call results as the tool's windows hold them: one call result per kind of request in
// the requesting object, results delivered only inside PlovikAPI_RunCallbacks, re-attaching,
// Attach(0), and an object deleted while its request is pending.

#include "ToolSupport.h"
#include "plovik/plovik_api.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace tool_test;

namespace {
// A requester as the browser window is one: it lists the user's entries and may ask again from
// its handler.
class CEntryLister
{
  public:
    explicit CEntryLister(int nRepeats = 0) : m_nRepeats(nRepeats) {}

    void Request()
    {
        m_Call.Attach(PlovikRemoteStorage()->EnumerateUserPublishedFiles(0), this,
                      &CEntryLister::OnEnumerateResult);
    }
    void Attach(PlovikAPICall_t hCall)
    {
        m_Call.Attach(hCall, this, &CEntryLister::OnEnumerateResult);
    }
    bool IsPending() const { return m_Call.IsActive(); }

    int m_nResults = 0;
    std::vector<PlovikAPICall_t> m_Handles;

  private:
    void OnEnumerateResult(RemoteStorageEnumerateUserPublishedFilesResult_t* pResult, bool bIO)
    {
        ++m_nResults;
        EXPECT_FALSE(bIO);
        EXPECT_EQ(pResult->m_eResult, k_EPlovikResultOK);
        EXPECT_FALSE(m_Call.IsActive()); // cleared before the handler runs
        if (m_nRepeats-- > 0)
            Request();
    }

    int m_nRepeats;
    CCallResult<CEntryLister, RemoteStorageEnumerateUserPublishedFilesResult_t> m_Call;
};

class CallResultTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("PLOVIK_LOCAL_ROOT", m_StateRoot.Path().c_str(), 1);
        ASSERT_TRUE(PlovikAPI_Init());
    }
    void TearDown() override
    {
        PlovikAPI_Shutdown();
        unsetenv("PLOVIK_LOCAL_ROOT");
    }
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            PlovikAPI_RunCallbacks();
    }
    CTempFolder m_StateRoot;
};
} // namespace

TEST_F(CallResultTest, ResultsArriveOnlyInsideRunCallbacks)
{
    CEntryLister lister;
    lister.Request();
    EXPECT_TRUE(lister.IsPending());
    EXPECT_EQ(lister.m_nResults, 0);
    Pump();
    EXPECT_EQ(lister.m_nResults, 1);
    EXPECT_FALSE(lister.IsPending());
}

TEST_F(CallResultTest, AttachingZeroUnregistersThePendingRequest)
{
    CEntryLister lister;
    lister.Request();
    lister.Attach(k_uAPICallInvalid);
    EXPECT_FALSE(lister.IsPending());
    Pump();
    EXPECT_EQ(lister.m_nResults, 0);
}

TEST_F(CallResultTest, ANewRequestReplacesThePendingOneWhoseResultIsIgnored)
{
    CEntryLister lister;
    const PlovikAPICall_t hFirst = PlovikRemoteStorage()->EnumerateUserPublishedFiles(0);
    const PlovikAPICall_t hSecond = PlovikRemoteStorage()->EnumerateUserPublishedFiles(0);
    ASSERT_NE(hFirst, hSecond);
    lister.Attach(hFirst);
    lister.Attach(hSecond);
    Pump();
    EXPECT_EQ(lister.m_nResults, 1); // the first handle is foreign now
}

TEST_F(CallResultTest, AHandlerMayAttachAgain)
{
    CEntryLister lister(2);
    lister.Request();
    for (int i = 0; i < 10 && lister.m_nResults < 3; ++i)
        PlovikAPI_RunCallbacks();
    EXPECT_EQ(lister.m_nResults, 3);
    EXPECT_FALSE(lister.IsPending());
}

TEST_F(CallResultTest, AnObjectDeletedWhilePendingIsNeverCalled)
{
    std::unique_ptr<CEntryLister> pGone(new CEntryLister);
    CEntryLister kept;
    pGone->Request();
    kept.Request();
    pGone.reset(); // its binding goes with it; a call would touch freed memory
    Pump();
    EXPECT_EQ(kept.m_nResults, 1);
}
