// The message queue and deletion at the frame's safe point: order, delays, never inside the
// posting call, dead targets, pointer values of released panels, ticks.
#include "TeskTestSupport.h"

#include <algorithm>

namespace tesk2_test {
namespace {

class MessageQueue : public TeskTest
{
};

TEST_F(MessageQueue, DeliversFirstInFirstOutAndNeverInsideThePost)
{
    TestPanel* pA = NewPanel("a");
    TestPanel* pB = NewPanel("b");
    for (const char* pszName : {"one", "two", "three"})
        m.m_pTesk->PostMessage(pszName[1] == 'w' ? pB->Handle() : pA->Handle(),
                               new KeyValues(pszName), pB->Handle(), 0.0f);
    EXPECT_TRUE(m_Log.empty()) << "nothing is delivered inside PostMessage";
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), 3);
    Frame();
    ASSERT_EQ(Names(), (std::vector<std::string>{"a:one", "b:two", "a:three"}));
    EXPECT_EQ(m_Log[0].m_hSender, pB->Handle());
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), 0) << "delivered messages are freed";

    // A message posted while the queue is delivered waits for the next frame.
    m_Log.clear();
    pA->m_OnMessage = [&](KeyValues* pMessage) {
        if (std::string(pMessage->KeyName()) == "first")
            m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("second"), 0, 0.0f);
    };
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("first"), 0, 0.0f);
    Frame();
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"first"}));
    Frame();
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(MessageQueue, DelayedMessagesWaitForTheirDueTime)
{
    TestPanel* pA = NewPanel("a");
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("late"), 0, 1.8f);
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("now"), 0, 0.0f);
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("alsolate"), 0, 1.8f);
    Frame();
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"now"}));
    m.m_pTest->AdvanceClock(1799);
    Frame();
    EXPECT_EQ(Names("a").size(), 1u);
    m.m_pTest->AdvanceClock(1);
    Frame();
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"now", "late", "alsolate"}));
}

TEST_F(MessageQueue, MessagesToDeadPanelsAreFreedNotDelivered)
{
    TestPanel* pA = NewPanel("a");
    const PanelHandle hGone = m.m_pTesk->AllocatePanel();
    m.m_pTesk->ReleasePanel(hGone);
    m.m_pTesk->PostMessage(hGone, new KeyValues("never"), 0, 0.0f);
    m.m_pTesk->PostMessage(0, new KeyValues("never"), 0, 0.0f);
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), 0);

    TestPanel* pDoomed = NewPanel("doomed");
    m.m_pTesk->PostMessage(pDoomed->Handle(), new KeyValues("never"), 0, 0.0f);
    m.m_pTesk->PostMessage(pDoomed->Handle(), new KeyValues("never"), 0, 1.8f);
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("kept"), pDoomed->Handle(), 0.0f);
    pDoomed->DeletePanel();
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), 1);
    Frame();
    ASSERT_EQ(Names(), (std::vector<std::string>{"a:kept"}));
    EXPECT_EQ(m_Log[0].m_hSender, 0u) << "a released sender is not handed on";
}

TEST_F(MessageQueue, PointerValuesOfAReleasedPanelAreNulled)
{
    // An action signal carries its sender as the pointer "panel"; drag data carries panels in
    // sub-keys. Deleting the sender before delivery must not leave them dangling.
    TestPanel* pTarget = NewPanel("target");
    TestPanel* pSender = NewPanel("sender");
    TestPanel* pOther = NewPanel("other");
    TestPanel* pLater = NewPanel("later");
    KeyValues* pSignal = new KeyValues("Command");
    pSignal->WritePointer("panel", pSender->GetPanel());
    pSignal->WritePointer("dragdata/item/panel", pSender->GetPanel());
    pSignal->WritePointer("dragdata/item/client", static_cast<tesk::IClientPanel*>(pSender));
    pSignal->WritePointer("keep", pOther->GetPanel());
    pSignal->WritePointer("later", pLater->GetPanel());
    m.m_pTesk->PostMessage(pTarget->Handle(), pSignal, pSender->Handle(), 0.0f);
    pSender->DeletePanel();
    // A second release after the first has changed the tree still finds its own pointer.
    pLater->DeletePanel();
    Frame();
    ASSERT_EQ(Names(), (std::vector<std::string>{"target:Command"}));
    KeyValues* pGot = pTarget->m_pLastMessageCopy.Get();
    EXPECT_EQ(pGot->ReadPointer("panel", pGot), nullptr);
    EXPECT_EQ(pGot->ReadPointer("dragdata/item/panel", pGot), nullptr);
    EXPECT_EQ(pGot->ReadPointer("dragdata/item/client", pGot), nullptr);
    EXPECT_EQ(pGot->ReadPointer("keep"), static_cast<void*>(pOther->GetPanel()));
    EXPECT_EQ(pGot->ReadPointer("later", pGot), nullptr);
}

TEST_F(MessageQueue, DeletionWaitsForTheSafePointAndHappensOnce)
{
    TestPanel* pA = NewPanel("a");
    TestPanel* pParent = NewPanel("parent");
    TestPanel* pChild = NewPanel("child", pParent->Handle());
    const HPanel hA = m.m_pTesk->PanelToHandle(pA->Handle());
    const HPanel hChild = m.m_pTesk->PanelToHandle(pChild->Handle());
    bool bAliveAfterMark = false;
    pA->m_OnMessage = [&](KeyValues*) {
        m.m_pTesk->MarkPanelForDeletion(pA->Handle());
        m.m_pTesk->MarkPanelForDeletion(pA->Handle());
        // The parent's deletion takes the marked child with it: no second deletion.
        m.m_pTesk->MarkPanelForDeletion(pParent->Handle());
        m.m_pTesk->MarkPanelForDeletion(pChild->Handle());
        bAliveAfterMark = m.m_pTesk->HandleToPanel(hA) != 0;
    };
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("go"), 0, 0.0f);
    m.m_pTesk->PostMessage(pA->Handle(), new KeyValues("afterwards"), 0, 0.0f);
    const int nBefore = TestPanel::s_nDestroyed;
    Frame();
    EXPECT_TRUE(bAliveAfterMark);
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"go", "afterwards"}))
        << "a marked panel still gets the rest of the frame";
    EXPECT_EQ(m.m_pTesk->HandleToPanel(hA), 0u);
    EXPECT_EQ(m.m_pTesk->HandleToPanel(hChild), 0u);
    EXPECT_EQ(TestPanel::s_nDestroyed, nBefore + 3);
    EXPECT_EQ(m.m_pTest->GetPendingDeletionCount(), 0);
}

TEST_F(MessageQueue, TickSignalsRunByIntervalAndStopWithThePanel)
{
    TestPanel* pEvery = NewPanel("every");
    TestPanel* pSlow = NewPanel("slow");
    m.m_pTesk->AddTickSignal(pEvery->Handle(), 0);
    m.m_pTesk->AddTickSignal(pSlow->Handle(), 500);
    m.m_pTesk->AddTickSignal(pSlow->Handle(), 100); // only updates the interval
    Frame(3);
    EXPECT_EQ(pEvery->m_nTicks, 3);
    EXPECT_EQ(pSlow->m_nTicks, 0);
    m.m_pTest->AdvanceClock(100);
    Frame(2);
    EXPECT_EQ(pSlow->m_nTicks, 1);
    // The application never removes its ticks: releasing the panel must.
    pEvery->DeletePanel();
    Frame();
    m.m_pTesk->RemoveTickSignal(pSlow->Handle());
    m.m_pTest->AdvanceClock(1000);
    Frame();
    EXPECT_EQ(pSlow->m_nTicks, 1);
}

TEST_F(MessageQueue, FrameUpdateReachesEveryPanelVisibleOrNot)
{
    TestPanel* pRoot = NewPanel("root");
    TestPanel* pHidden = NewPanel("hidden", pRoot->Handle());
    m.m_pPanel->SetVisible(pHidden->Handle(), false);
    Frame(2);
    EXPECT_EQ(pRoot->m_nFrameUpdates, 2);
    EXPECT_EQ(pHidden->m_nFrameUpdates, 2);
}

TEST_F(MessageQueue, FrameUpdateRunsEachParentBeforeItsChildrenInPaintOrder)
{
    std::vector<std::string> order;
    // The names logged from the one that starts a tree, as many as the tree has (roots come in
    // slot order, which slot reuse makes unknown here).
    auto tree = [&order](const std::string& root, size_t nCount) {
        auto it = std::find(order.begin(), order.end(), root);
        const size_t nLeft = static_cast<size_t>(order.end() - it);
        return std::vector<std::string>(it, it + std::min(nCount, nLeft));
    };
    TestPanel* pRoot = NewPanel("root");
    TestPanel* pA = NewPanel("a", pRoot->Handle());
    TestPanel* pB = NewPanel("b", pRoot->Handle());
    TestPanel* pA1 = NewPanel("a1", pA->Handle());
    TestPanel* pA2 = NewPanel("a2", pA->Handle());
    TestPanel* pOther = NewPanel("other");
    TestPanel* pOtherChild = NewPanel("other.child", pOther->Handle());
    m.m_pPanel->MoveToBack(pA2->Handle()); // paint order a2, a1
    const std::vector<TestPanel*> panels{pRoot, pA, pB, pA1, pA2, pOther, pOtherChild};
    for (TestPanel* pPanel : panels)
        pPanel->m_pFrameUpdateLog = &order;
    Frame();
    EXPECT_EQ(order.size(), 7u);
    EXPECT_EQ(tree("root", 5), (std::vector<std::string>{"root", "a", "a2", "a1", "b"}));
    EXPECT_EQ(tree("other", 2), (std::vector<std::string>{"other", "other.child"}));
    // A panel moved under another tree is updated there on the next frame.
    m.m_pPanel->SetParent(pB->Handle(), pOtherChild->Handle());
    order.clear();
    Frame();
    EXPECT_EQ(tree("root", 4), (std::vector<std::string>{"root", "a", "a2", "a1"}));
    EXPECT_EQ(tree("other", 3), (std::vector<std::string>{"other", "other.child", "b"}));
    for (TestPanel* pPanel : panels)
        pPanel->m_pFrameUpdateLog = nullptr;
}

TEST_F(MessageQueue, FrameUpdateFollowsChangesMadeBetweenAndDuringWalks)
{
    std::vector<std::string> order;
    TestPanel* pRoot = NewPanel("root");
    TestPanel* pA = NewPanel("a", pRoot->Handle());
    TestPanel* pB = NewPanel("b", pRoot->Handle());
    TestPanel* pC = NewPanel("c", pRoot->Handle());
    for (TestPanel* pPanel : {pRoot, pA, pB, pC})
        pPanel->m_pFrameUpdateLog = &order;
    const auto frame = [&] {
        order.clear();
        Frame();
        return order;
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "c"}));
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "c"})) << "an unchanged tree";

    // The paint order changed between frames.
    m.m_pPanel->MoveToBack(pC->Handle());
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "c", "a", "b"}));
    m.m_pPanel->SetZPos(pC->Handle(), 5);
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "c"}));

    // A panel deleted by an earlier panel's update is not reached; one made during the walk is
    // reached from the next frame on.
    TestPanel* pMade = nullptr;
    pA->m_OnFrameUpdate = [&] {
        if (pMade)
            return;
        delete pB;
        pMade = NewPanel("made", pRoot->Handle());
        pMade->m_pFrameUpdateLog = &order;
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "c"}));
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "made", "c"})) << "c lies above";

    // A panel that binds another client is updated through the new one.
    TestPanel* pOther = NewPanel("other");
    m.m_pPanel->BindClientPanel(pC->Handle(), pOther);
    pOther->m_pFrameUpdateLog = &order;
    const int nBefore = pC->m_nFrameUpdates;
    Frame();
    EXPECT_EQ(pC->m_nFrameUpdates, nBefore);
    m.m_pPanel->BindClientPanel(pC->Handle(), pC);
    for (TestPanel* pPanel : {pRoot, pA, pC, pMade, pOther})
        pPanel->m_pFrameUpdateLog = nullptr;
}

TEST_F(MessageQueue, TheFrameWalkPassesOverIdlePanelsUntilTheyAreBusyAgain)
{
    std::vector<std::string> order;
    TestPanel* pRoot = NewPanel("root");
    TestPanel* pA = NewPanel("a", pRoot->Handle());
    TestPanel* pB = NewPanel("b", pRoot->Handle());
    TestPanel* pC = NewPanel("c", pRoot->Handle());
    for (TestPanel* pPanel : {pRoot, pA, pB, pC})
        pPanel->m_pFrameUpdateLog = &order;
    const auto frame = [&] {
        order.clear();
        Frame();
        return order;
    };
    const auto idle = [&](TestPanel* pPanel, bool bIdle) {
        m.m_pPanel->SetFrameUpdateIdle(pPanel->Handle(), bIdle);
    };
    idle(pB, true);
    idle(pRoot, true);
    EXPECT_EQ(frame(), (std::vector<std::string>{"a", "c"})) << "children of an idle panel too";
    idle(pRoot, false);
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "c"}));

    // During a walk: a panel further on turned busy is reached in the same walk, one turned
    // idle is not.
    pA->m_OnFrameUpdate = [&] {
        idle(pB, false);
        idle(pC, true);
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b"}));
    pA->m_OnFrameUpdate = nullptr;

    // An idle panel stays idle when the order is taken again; a new panel, or a panel bound to
    // another client, is not idle.
    TestPanel* pMade = NewPanel("made", pRoot->Handle());
    pMade->m_pFrameUpdateLog = &order;
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "made"}));
    TestPanel* pOther = NewPanel("other");
    pOther->m_pFrameUpdateLog = &order;
    idle(pOther, true);
    m.m_pPanel->BindClientPanel(pC->Handle(), pOther);
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "other", "made"}));
    m.m_pPanel->BindClientPanel(pC->Handle(), pC);
    idle(pMade, true);
    delete pMade;
    TestPanel* pReused = NewPanel("reused", pRoot->Handle());
    pReused->m_pFrameUpdateLog = &order;
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "c", "reused"}));

    // Enough panels for the walk to skip whole words of idle ones.
    std::vector<TestPanel*> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(NewPanel(std::to_string(i).c_str(), pRoot->Handle()));
        idle(many.back(), i != 70 && i != 299);
    }
    for (TestPanel* pPanel : many)
        pPanel->m_pFrameUpdateLog = &order;
    EXPECT_EQ(frame(), (std::vector<std::string>{"root", "a", "b", "c", "reused", "70", "299"}));
    for (TestPanel* pPanel : many)
        delete pPanel;
    for (TestPanel* pPanel : {pRoot, pA, pB, pC, pOther, pReused})
        pPanel->m_pFrameUpdateLog = nullptr;
}

} // namespace
} // namespace tesk2_test
