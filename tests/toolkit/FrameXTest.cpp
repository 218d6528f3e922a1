// Frames as a person uses them, on an X server of the test's own with real pointer events
// (xdotool, through the XTest extension): a caption drag ends with the grabbed point under the
// pointer and the OS window there, a grip drag sizes the OS window, and the window's caption is
// the frame's title cut to its buffer.
#include "ToolkitTestSupport.h"
#include "XWindowQuery.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "toolkit/Frame.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace toolkit_test {
namespace {

class FrameXTest : public WindowTreeTest
{
  protected:
    void SetUp() override
    {
        const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
        if (!GetModules().m_pTesk && pszSkip && pszSkip[0] == '1')
            GTEST_SKIP() << "Xvfb could not start (KELM_SKIP_XVFB_TESTS=1)";
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
        ASSERT_TRUE(tesk2_support::HasXdotool()) << "xdotool is not installed";
        m_pFrame = new tesk::Frame(m_pRoot, "frame");
        m_pFrame->SetBounds(100, 100, 300, 200);
        m_pFrame->Activate();
        Pump(20);
        ASSERT_NE(WindowId(), 0u);
    }
    void TearDown() override
    {
        delete m_pFrame;
        m_pFrame = nullptr;
        if (m.m_pTesk)
            Xdo("mouseup 1 mousemove 1000 750");
        WindowTreeTest::TearDown();
    }
    uint32_t WindowId() { return m.m_pSurfaceTest->GetPopupWindowId(m_pFrame->GetPanelHandle()); }
    static void Xdo(const std::string& args)
    {
        ASSERT_TRUE(tesk2_support::RunXdotool(args)) << args;
    }
    // Frames with a little real time between them, so X events arrive as they would.
    void Pump(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i) {
            usleep(5000);
            Step();
        }
    }
    // Presses the first button at x, y, moves by dx, dy (multiples of 100) in 100 steps of a
    // frame each, releases.
    void Drag(int x, int y, int dx, int dy)
    {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        Pump(20);
        Xdo("mousedown 1");
        Pump(10);
        for (int i = 0; i < 100; ++i) {
            Xdo("mousemove_relative -- " + std::to_string(dx / 100) + " " +
                std::to_string(dy / 100));
            Step();
        }
        Pump(40);
        Xdo("mouseup 1");
        Pump(40);
    }

    tesk::Frame* m_pFrame = nullptr;
};

TEST_F(FrameXTest, CaptionDragEndsWithTheGrabbedPointUnderThePointer)
{
    Drag(250, 112, 300, 100);
    int x = 0, y = 0;
    m_pFrame->GetPos(x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 200);
    int cx = 0, cy = 0;
    m.m_pInput->GetCursorPos(cx, cy);
    EXPECT_EQ(cx - x, 150) << "the grabbed point drifted from under the pointer";
    EXPECT_EQ(cy - y, 12);
    int wx = 0, wy = 0;
    ASSERT_TRUE(QueryXPosition(WindowId(), wx, wy));
    EXPECT_EQ(wx, 400);
    EXPECT_EQ(wy, 200);
}

TEST_F(FrameXTest, GripDragSizesTheOSWindow)
{
    // The bottom-right grip: 18 x 18 in the frame's corner.
    Drag(392, 292, 100, 200);
    int w = 0, t = 0;
    m_pFrame->GetSize(w, t);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(t, 400);
    int ww = 0, wt = 0;
    ASSERT_TRUE(QueryXSize(WindowId(), ww, wt));
    EXPECT_EQ(ww, 400);
    EXPECT_EQ(wt, 400);
    int wx = 0, wy = 0;
    ASSERT_TRUE(QueryXPosition(WindowId(), wx, wy));
    EXPECT_EQ(wx, 100);
    EXPECT_EQ(wy, 100);
}

TEST_F(FrameXTest, TheOSWindowCaptionIsTheTitleCutToItsBuffer)
{
    auto* pTopLevel = new tesk::Frame(nullptr, "top");
    pTopLevel->SetBounds(500, 100, 200, 100);
    pTopLevel->Activate();
    pTopLevel->SetTitle(std::string(10000, 'x').c_str(), true);
    Pump(5);
    SDL_Window* pWindow =
        SDL_GetWindowFromID(m.m_pSurfaceTest->GetPopupWindowId(pTopLevel->GetPanelHandle()));
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(pWindow)), std::string(127, 'x'));
    pTopLevel->SetTitle("#Frame_Untitled", true);
    EXPECT_STREQ(SDL_GetWindowTitle(pWindow), "Untitled");
    delete pTopLevel;
}

} // namespace
} // namespace toolkit_test
