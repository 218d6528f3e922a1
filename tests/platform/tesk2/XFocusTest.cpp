// The keyboard after other windows come and go, with real X input (xdotool) on an X server of
// the test's own; built twice, without a window manager and with one. When a box over the main
// window closes (hidden or deleted) or a tooltip goes, the main window has the X input focus
// again and typed keys reach it; when the focus was lost, a click into the window brings it back;
// frames that bring no news of the focus ask the X server nothing.
#include "DrawTestSupport.h"
#include "XWindowQuery.h"
#include "corelib/keyvalues.h"
#include "testsupport/XdoTool.h"

#include <cstring>
#include <memory>
#include <string>

using namespace tesk2_draw_test;
using tesk2_support::RunFramesFor;
using testsupport::HasXdotool;
using testsupport::Xdo;

namespace {

// A popup, filled blue, that counts the presses of A it receives.
class KeyPanel final : public PaintPanel
{
  public:
    KeyPanel(const Modules& modules, int x, int y, int nWide, int nTall, bool bKeyboard)
        : m(modules)
    {
        m_OnPaint = [this](ITeskSurface* pSurface) {
            int w = 0, t = 0;
            m.m_pPanel->GetSize(Handle(), w, t);
            pSurface->SetDrawColorRGBA(60, 90, 160, 255);
            pSurface->FillRect(0, 0, w, t);
        };
        m.m_pPanel->SetPos(Handle(), x, y);
        m.m_pPanel->SetSize(Handle(), nWide, nTall);
        m.m_pPanel->SetKeyboardInputEnabled(Handle(), bKeyboard);
        m.m_pPanel->SetMouseInputEnabled(Handle(), bKeyboard);
        // A popup that takes no keys is a tooltip: without a taskbar entry, disabled for the OS.
        m.m_pSurface->CreatePopupWindow(Handle(), false, bKeyboard, !bKeyboard, true, true);
    }
    uint32_t WindowId() const { return m.m_pSurfaceTest->GetPopupWindowId(Handle()); }

    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle) override
    {
        if (strcmp(pMessage->KeyName(), "KeyCodePressed") == 0 &&
            pMessage->ReadInt("code", -1) == KEY_A)
            ++m_nPresses;
    }

    int m_nPresses = 0;

  private:
    const Modules& m;
};

class XFocus : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
        ASSERT_TRUE(HasXdotool()) << "xdotool is not installed";
        // The main window, active, with the pointer resting on it.
        m_pMain = std::make_unique<KeyPanel>(m, 100, 100, 300, 200, true);
        RunFramesFor(150);
        Xdo("mousemove 150 150");
        m.m_pSurface->MovePopupToFront(m_pMain->Handle());
        RunFramesFor(150);
        ASSERT_EQ(m.m_pInput->GetFocus(), m_pMain->Handle());
        ASSERT_EQ(TypedIntoMain(), 1) << "keys do not reach the window it starts with";
    }
    void TearDown() override
    {
        m_pMain.reset();
        if (m.m_pTesk)
            Frame();
        DrawTest::TearDown();
    }

    // Presses A where the X server sends keys; the presses of it the main window received.
    int TypedIntoMain()
    {
        m_pMain->m_nPresses = 0;
        Xdo("key a");
        RunFramesFor(200);
        return m_pMain->m_nPresses;
    }
    // The X window that holds the input focus (0 None, 1 PointerRoot) once it is the main
    // window's or a second went by: a window manager may move it a while after a change.
    unsigned long XFocusWindow()
    {
        const unsigned long nMain = QueryXWindow(m_pMain->WindowId());
        unsigned long nFocus = 0;
        for (int i = 0; i < 20 && nFocus != nMain; ++i) {
            RunFramesFor(50);
            EXPECT_TRUE(QueryXFocus(m_pMain->WindowId(), nFocus));
        }
        return nFocus;
    }

    std::unique_ptr<KeyPanel> m_pMain;
};

TEST_F(XFocus, WhenAnotherWindowGoesTheMainWindowHasTheKeysAgain)
{
    struct Case
    {
        const char* pszName;
        bool bKeyboard; // a box that takes keys and is activated, else a tooltip
        bool bDelete;   // deleted, else hidden
    };
    const Case cases[] = {
        {"a box hidden", true, false},
        {"a box deleted", true, true},
        {"a tooltip hidden", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pOther = std::make_unique<KeyPanel>(m, 500, 400, 200, 100, c.bKeyboard);
        if (c.bKeyboard)
            m.m_pSurface->MovePopupToFront(pOther->Handle());
        RunFramesFor(200);
        ASSERT_TRUE(m.m_pPanel->IsVisible(pOther->Handle()));
        if (c.bKeyboard) {
            ASSERT_EQ(m.m_pInput->GetFocus(), pOther->Handle());
            // As a frame closes: it hands the activation on, then goes.
            m.m_pSurface->DeactivateWindow(pOther->Handle());
        }
        if (c.bDelete)
            pOther.reset();
        else
            m.m_pPanel->SetVisible(pOther->Handle(), false);
        RunFramesFor(200);
        EXPECT_EQ(m.m_pInput->GetFocus(), m_pMain->Handle());
        EXPECT_EQ(XFocusWindow(), QueryXWindow(m_pMain->WindowId()));
        EXPECT_EQ(TypedIntoMain(), 1);
    }
}

// The X server tells of every move of its focus: frames that bring no such news ask it nothing,
// even in the second after a box came, when a window manager may still move the focus.
TEST_F(XFocus, FramesWithoutNewsOfTheFocusAskTheServerNothing)
{
    auto pBox = std::make_unique<KeyPanel>(m, 500, 400, 200, 100, true);
    m.m_pSurface->MovePopupToFront(pBox->Handle());
    const unsigned long nBox = QueryXWindow(pBox->WindowId());
    unsigned long nFocus = 0;
    for (int i = 0; i < 20 && nFocus != nBox; ++i) {
        RunFramesFor(20);
        ASSERT_TRUE(QueryXFocus(pBox->WindowId(), nFocus));
    }
    ASSERT_EQ(nFocus, nBox) << "the box never got the X focus";
    // The news of the change (a window manager's among it) may come late on a loaded machine:
    // frames until 200 ms of them asked nothing, for at most two seconds.
    int nQueries = m.m_pSurfaceTest->GetXFocusQueryCount();
    for (int i = 0; i < 10; ++i) {
        RunFramesFor(200);
        const int nNow = m.m_pSurfaceTest->GetXFocusQueryCount();
        if (nNow == nQueries)
            break;
        nQueries = nNow;
    }
    RunFramesFor(300);
    EXPECT_EQ(m.m_pSurfaceTest->GetXFocusQueryCount(), nQueries);
    // News still counts: the box goes, and the main window has the keys again.
    m.m_pSurface->DeactivateWindow(pBox->Handle());
    pBox.reset();
    RunFramesFor(200);
    EXPECT_GT(m.m_pSurfaceTest->GetXFocusQueryCount(), nQueries);
    EXPECT_EQ(TypedIntoMain(), 1);
}

TEST_F(XFocus, AClickIntoTheWindowBringsTheLostFocusBack)
{
    // Past the second in which the window layer puts the focus back by itself after a change
    // of windows: from here on nothing but the click may.
    RunFramesFor(1200);
    ASSERT_TRUE(DropXFocus(m_pMain->WindowId()));
    ASSERT_EQ(TypedIntoMain(), 0) << "keys still reach the window without the X focus";
    Xdo("mousemove 200 180 click 1");
    RunFramesFor(200);
    EXPECT_EQ(XFocusWindow(), QueryXWindow(m_pMain->WindowId()));
    EXPECT_EQ(TypedIntoMain(), 1);
}

// A box shown for the first time and one moved while hidden stand where they were placed once
// shown, a window manager or not (one may put a new window where it likes as it maps it).
TEST_F(XFocus, AWindowShownStandsWhereItWasPlaced)
{
    auto pBox = std::make_unique<KeyPanel>(m, 520, 410, 200, 100, true);
    m.m_pSurface->MovePopupToFront(pBox->Handle());
    const auto standsAt = [&](int nWantX, int nWantY) {
        int x = -1, y = -1;
        for (int i = 0; i < 20 && (x != nWantX || y != nWantY); ++i) {
            RunFramesFor(50);
            EXPECT_TRUE(QueryXPosition(pBox->WindowId(), x, y));
        }
        EXPECT_EQ(x, nWantX);
        EXPECT_EQ(y, nWantY);
    };
    standsAt(520, 410);
    m.m_pPanel->SetVisible(pBox->Handle(), false);
    RunFramesFor(100);
    m.m_pPanel->SetPos(pBox->Handle(), 140, 330);
    m.m_pPanel->SetVisible(pBox->Handle(), true);
    standsAt(140, 330);
    m.m_pSurface->DeactivateWindow(pBox->Handle());
    pBox.reset();
    RunFramesFor(200);
    EXPECT_EQ(TypedIntoMain(), 1);
}

// Keymap events, sent after every FocusIn and EnterNotify, would have SDL read the whole keyboard
// again each time: none of the windows asks for them, and each still asks for the rest. Keys
// still reach the window with the focus.
TEST_F(XFocus, NoWindowAsksForKeymapEvents)
{
    auto pBox = std::make_unique<KeyPanel>(m, 520, 410, 200, 100, true);
    RunFramesFor(200);
    for (const uint32_t nWindow : {m_pMain->WindowId(), pBox->WindowId()}) {
        bool bKeymap = true, bInputAndWindow = false;
        ASSERT_TRUE(QueryXSelectedEvents(nWindow, bKeymap, bInputAndWindow));
        EXPECT_FALSE(bKeymap) << nWindow;
        EXPECT_TRUE(bInputAndWindow) << nWindow;
    }
    pBox.reset();
    RunFramesFor(200);
    EXPECT_EQ(TypedIntoMain(), 1);
}

} // namespace
