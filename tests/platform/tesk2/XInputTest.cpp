// What a person does, with real X input (xdotool, through the XTest extension) on an X server of
// the test's own: modifiers and buttons as they were when each event happened, a caption drag
// that keeps the grabbed point under the pointer, leaving a window, a French keyboard layout,
// double clicks by distance, the window manager's close and the input method's window.
#include "DrawTestSupport.h"
#include "XPanel.h"
#include "XWindowQuery.h"
#include "testsupport/XdoTool.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tesk2_draw_test;
using tesk2_support::RunFramesFor;
using testsupport::HasXdotool;
using testsupport::Xdo;

namespace {

class XInput : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
        ASSERT_NE(GetInput(), nullptr);
        ASSERT_TRUE(HasXdotool()) << "xdotool is not installed";
        m_pPanel = std::make_unique<XPanel>(m);
        m.m_pPanel->SetPos(m_pPanel->Handle(), 100, 100);
        m.m_pPanel->SetSize(m_pPanel->Handle(), 200, 100);
        m.m_pSurface->CreatePopupWindow(m_pPanel->Handle(), false, true, false, true, true);
        RunFramesFor(100);
        const unsigned long nWindow =
            QueryXWindow(m.m_pSurfaceTest->GetPopupWindowId(m_pPanel->Handle()));
        ASSERT_NE(nWindow, 0u);
        // Keys go to the popup's window and to the popup as the active top level.
        Xdo("mousemove 150 150 windowfocus --sync " + std::to_string(nWindow));
        m.m_pSurface->MovePopupToFront(m_pPanel->Handle());
        RunFramesFor(100);
        m_pPanel->m_Seen.clear();
    }
    void TearDown() override
    {
        m_pPanel.reset();
        if (m.m_pTesk)
            Frame();
        DrawTest::TearDown();
    }

    // Lets the X server's events reach this process, then takes all of them in one frame.
    void OneFrameAfterX()
    {
        ASSERT_TRUE(SyncXEvents(m.m_pSurfaceTest->GetPopupWindowId(m_pPanel->Handle())));
        Frame();
    }

    std::unique_ptr<XPanel> m_pPanel;
};

TEST_F(XInput, ModifierReleasedInTheSameFrameStillCountsForItsKey)
{
    Xdo("keydown ctrl key z keyup ctrl");
    OneFrameAfterX();
    const std::vector<Seen> presses = m_pPanel->Find("KeyCodePressed", KEY_Z);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_TRUE(presses[0].m_bControl) << "Ctrl+Z arrived as a plain Z";
    EXPECT_FALSE(GetInput()->IsKeyDown(KEY_LCONTROL)); // outside a message: the state now
}

TEST_F(XInput, ShiftClickKeepsShift)
{
    Xdo("mousemove 180 140");
    RunFramesFor(100);
    Xdo("keydown shift click 1 keyup shift");
    OneFrameAfterX();
    const std::vector<Seen> presses = m_pPanel->Find("MousePressed", MOUSE_LEFT);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_TRUE(presses[0].m_bShift) << "Shift-click arrived as a plain click";
    EXPECT_EQ(presses[0].m_nCursorX, 180);
    EXPECT_EQ(presses[0].m_nCursorY, 140);
}

TEST_F(XInput, CaptionDragEndsWithTheGrabbedPointUnderThePointer)
{
    m_pPanel->m_bDraggable = true;
    Xdo("mousemove 150 110");
    RunFramesFor(100);
    Xdo("mousedown 1");
    RunFramesFor(50);
    // 300 px in 100 steps, a frame after each.
    for (int i = 0; i < 100; ++i) {
        Xdo("mousemove_relative -- 3 0");
        Frame();
    }
    RunFramesFor(200);
    Xdo("mouseup 1");
    RunFramesFor(200);
    int x = 0, y = 0;
    m.m_pPanel->GetPos(m_pPanel->Handle(), x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 100);
    int cx = 0, cy = 0;
    GetInput()->GetCursorPos(cx, cy);
    EXPECT_EQ(cx, 450);
    EXPECT_EQ(cy, 110);
    int wx = 0, wy = 0;
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(m_pPanel->Handle()), wx, wy));
    EXPECT_EQ(wx, 400);
    EXPECT_EQ(wy, 100);
}

TEST_F(XInput, LeavingTheWindowExitsTheCursorAndClearsTheHover)
{
    Xdo("mousemove 299 150");
    RunFramesFor(150);
    ASSERT_EQ(GetInput()->GetMouseOver(), m_pPanel->Handle());
    m_pPanel->m_Seen.clear();
    Xdo("mousemove 600 500");
    RunFramesFor(200);
    EXPECT_EQ(m_pPanel->Find("CursorExited").size(), 1u);
    EXPECT_EQ(GetInput()->GetMouseOver(), 0u);
    int x = 0, y = 0;
    GetInput()->GetCursorPos(x, y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 500);
    EXPECT_FALSE(m.m_pSurface->IsWithinApp(x, y));
    // And back in: entered again.
    Xdo("mousemove 200 150");
    RunFramesFor(150);
    EXPECT_EQ(m_pPanel->Find("CursorEntered").size(), 1u);
    EXPECT_EQ(GetInput()->GetMouseOver(), m_pPanel->Handle());
}

TEST_F(XInput, LettersFollowTheKeyboardLayout)
{
    // On the French layout the key labelled Z sits where the US layout has W.
    ASSERT_EQ(system("setxkbmap fr"), 0);
    RunFramesFor(300);
    Xdo("key ctrl+z");
    RunFramesFor(200);
    const std::vector<Seen> presses = m_pPanel->Find("KeyCodePressed", KEY_Z);
    ASSERT_EQ(presses.size(), 1u) << "Ctrl+Z on the French layout did not arrive as Z";
    EXPECT_TRUE(presses[0].m_bControl);
    EXPECT_TRUE(m_pPanel->Find("KeyCodePressed", KEY_W).empty());
    system("setxkbmap us");
}

TEST_F(XInput, DoubleClickNeedsTheClicksCloseTogether)
{
    struct Case
    {
        int nApart;
        int nPresses, nDoubles;
    };
    const Case cases[] = {{8, 2, 0}, {2, 1, 1}};
    int y = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nApart);
        m_pPanel->m_Seen.clear();
        Xdo("mousemove 150 " + std::to_string(y) + " click 1 mousemove " +
            std::to_string(150 + c.nApart) + " " + std::to_string(y) + " click 1");
        RunFramesFor(300);
        EXPECT_EQ(m_pPanel->Find("MousePressed").size(), static_cast<size_t>(c.nPresses));
        EXPECT_EQ(m_pPanel->Find("MouseDoublePressed").size(), static_cast<size_t>(c.nDoubles));
        RunFramesFor(600); // past the double-click time
        y += 30;
    }
}

TEST_F(XInput, WindowManagerCloseReachesThePanelAsItsCloseRequest)
{
    ASSERT_TRUE(SendXCloseRequest(m.m_pSurfaceTest->GetPopupWindowId(m_pPanel->Handle())));
    RunFramesFor(200);
    EXPECT_EQ(m_pPanel->Find("CloseFrameButtonPressed").size(), 1u);
    EXPECT_TRUE(m.m_pTesk->IsRunning());
}

TEST_F(XInput, CandidateWindowIsPlacedInWindowCoordinates)
{
    GetInput()->SetCandidateWindowPos(130, 170);
    int x = 0, y = 0;
    ASSERT_TRUE(m.m_pSurfaceTest->GetTextInputPos(x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 70);
}

} // namespace

// A window takes the keyboard focus and is clicked before the next frame (as when a menu closed
// by a key hands the focus back and the hand clicks at once, or on a loaded machine): the focus
// news and the press come in one pump, and the press still reaches the panel.
TEST_F(XInput, ClickRightAfterTheWindowTookTheFocusIsSeen)
{
    XPanel other(m);
    m.m_pPanel->SetPos(other.Handle(), 400, 100);
    m.m_pPanel->SetSize(other.Handle(), 200, 100);
    m.m_pSurface->CreatePopupWindow(other.Handle(), false, true, false, true, true);
    RunFramesFor(100);
    const unsigned long nOther = QueryXWindow(m.m_pSurfaceTest->GetPopupWindowId(other.Handle()));
    const unsigned long nWindow =
        QueryXWindow(m.m_pSurfaceTest->GetPopupWindowId(m_pPanel->Handle()));
    ASSERT_NE(nOther, 0u);
    Xdo("mousemove 450 150 windowfocus --sync " + std::to_string(nOther));
    m.m_pSurface->MovePopupToFront(other.Handle());
    RunFramesFor(100);
    m_pPanel->m_Seen.clear();

    Xdo("mousemove 150 150 windowfocus --sync " + std::to_string(nWindow) + " click 1");
    OneFrameAfterX();
    RunFramesFor(50);
    EXPECT_EQ(m_pPanel->Find("MousePressed", MOUSE_LEFT).size(), 1u);
    EXPECT_EQ(m_pPanel->Find("MouseReleased", MOUSE_LEFT).size(), 1u);
}
