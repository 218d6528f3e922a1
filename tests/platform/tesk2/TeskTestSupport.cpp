/*
 * Gives each test the shared headless UI core in a known state, along with panels that record what
 * is delivered to them. SetUp pins the clock and drains a frame, panels from NewPanel append their
 * messages to the fixture's log, and TearDown deletes the ones still alive and expects an empty
 * queue. The core outlives each test, so capture, modal state and the clock have to be given back.
 */
#include "TeskTestSupport.h"

namespace tesk2_test {

// SetUp does not reset this, so a test has to compare with the count at its own start.
int TestPanel::s_nDestroyed = 0;

const Modules& GetModules()
{
    // The screen size holds only if this is the first StartTesk call in the process.
    return tesk2_support::StartTesk({tesk2_support::TeskDisplay::Headless, 1280, 800});
}

// ---- TestPanel ----

TestPanel::TestPanel(const char* pszName, std::vector<Delivery>* pLog, PanelHandle hParent)
    : ClientPanelStub("TestPanel"), m_Name(pszName), m_pLog(pLog)
{
    const Modules& modules = GetModules();
    m_hPanel = modules.m_pTesk->AllocatePanel();
    modules.m_pPanel->BindClientPanel(m_hPanel, this);
    if (hParent)
        modules.m_pPanel->SetParent(m_hPanel, hParent);
}

TestPanel::~TestPanel()
{
    ++s_nDestroyed;
    ITeskPanel* pStore = GetModules().m_pPanel;
    pStore->SetParent(m_hPanel, 0);
    // As the toolkit's Panel: delete auto-delete children, detach the rest. The loop ends only
    // when each step takes the child away.
    for (int nGuard = 0; pStore->GetChildCount(m_hPanel) > 0 && nGuard < 1000; ++nGuard) {
        // Index 0 each time, since the list closes up as children leave it.
        const PanelHandle hChild = pStore->GetChild(m_hPanel, 0);
        if (pStore->IsAutoDeleteSet(hChild))
            pStore->DeletePanel(hChild);
        else
            pStore->SetParent(hChild, 0);
    }
    // Last, because the calls above still need the handle.
    GetModules().m_pTesk->ReleasePanel(m_hPanel);
}

PanelHandle TestPanel::HitTest(int x, int y, bool bIncludePopups)
{
    ITeskPanel* pStore = GetModules().m_pPanel;
    if (!pStore->IsVisible(m_hPanel) || !pStore->IsMouseInputEnabled(m_hPanel))
        return 0;
    int x0, y0, x1, y1;
    pStore->GetClipRect(m_hPanel, x0, y0, x1, y1);
    // The right and bottom edges are outside: a clip from 10 to 20 is hit at 10 to 19.
    if (x < x0 || x >= x1 || y < y0 || y >= y1)
        return 0;
    // Last child first, so where children overlap the later one gets the hit.
    for (int i = pStore->GetChildCount(m_hPanel) - 1; i >= 0; --i) {
        const PanelHandle hChild = pStore->GetChild(m_hPanel, i);
        // Popup children are passed over whatever bIncludePopups says; the flag is only handed
        // down.
        if (pStore->IsPopup(hChild))
            continue;
        if (PanelHandle hHit = pStore->HitTestSubtree(hChild, x, y, bIncludePopups))
            return hHit;
    }
    return m_hPanel;
}

void TestPanel::GetInset(int& l, int& t, int& r, int& b)
{
    GetModules().m_pPanel->GetInset(m_hPanel, l, t, r, b);
}

void TestPanel::GetClipRect(int& x0, int& y0, int& x1, int& y1)
{
    GetModules().m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
}

void TestPanel::DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom)
{
    const std::string name = pMessage->KeyName();
    // Focus ticks are counted instead of logged unless a test asks for them; they also skip the
    // message copy and m_OnMessage.
    if (!m_bLogTicks && (name == "KeyFocusTicked" || name == "MouseFocusTicked")) {
        ++m_nFocusTicks;
        return;
    }
    // Stays -1 when none of the keys is present; if several are, the last in this list wins.
    int nCode = -1;
    for (const char* pszKey : {"code", "delta", "unichar"})
        if (pMessage->FindChild(pszKey))
            nCode = pMessage->ReadInt(pszKey);
    // Logged before the callback runs, so messages the callback causes come later in the log.
    m_pLog->push_back({m_Name, pMessage->KeyName(), hFrom, nCode});
    m_pLastMessageCopy.Reset(pMessage->DeepCopy());
    if (m_OnMessage)
        m_OnMessage(pMessage);
}

// ---- Fixture ----

void TeskTest::SetUp()
{
    m = GetModules();
    ASSERT_NE(m.m_pTesk, nullptr) << "cannot load and start tesk2.so from " << GetBinFolder();
    ASSERT_TRUE(m.m_pTest->IsHeadless());
    m.m_pTest->SetClock(50000000);
    m.m_pTest->InjectCursorMove(-10000, -10000); // over no panel, wherever earlier tests left it
    Frame();                                     // drains what earlier tests left
    m_Log.clear();
}

void TeskTest::TearDown()
{
    // TearDown runs even after a failed assertion in SetUp, when there may be no UI core.
    if (!m.m_pTesk)
        return;
    // Serials are kept instead of pointers: a panel already deleted, for instance by its parent,
    // no longer resolves and is skipped.
    for (HPanel hSerial : m_Owned)
        if (PanelHandle hPanel = m.m_pTesk->HandleToPanel(hSerial))
            if (tesk::IClientPanel* pClient = m.m_pPanel->GetClientPanel(hPanel))
                pClient->DeletePanel();
    m.m_pInput->SetMouseCapture(0);
    m.m_pInput->ReleaseModalPanel();
    // This frame carries out pending deletions and messages, so it has to come before the queue
    // count.
    Frame();
    m.m_pTest->ReleaseClock();
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), 0);
}

TestPanel* TeskTest::NewPanel(const char* pszName, PanelHandle hParent)
{
    TestPanel* pPanel = new TestPanel(pszName, &m_Log, hParent);
    m_Owned.push_back(m.m_pTesk->PanelToHandle(pPanel->Handle()));
    return pPanel;
}

// An empty name lists the whole log as "panel:message"; otherwise only that panel's messages, in
// delivery order.
std::vector<std::string> TeskTest::Names(const std::string& panel) const
{
    std::vector<std::string> names;
    for (const Delivery& delivery : m_Log)
        if (panel.empty())
            names.push_back(delivery.m_Panel + ":" + delivery.m_Message);
        else if (delivery.m_Panel == panel)
            names.push_back(delivery.m_Message);
    return names;
}

void TeskTest::Frame(int nFrames)
{
    for (int i = 0; i < nFrames; ++i)
        m.m_pTesk->RunFrame();
}

} // namespace tesk2_test
