// The UI core on a Wayland compositor of the test's own (weston, drawing its output into a
// window of an Xvfb of the test's own): the virtual screen is one window, placed where the
// compositor likes, that shows the pixels X shows (the reference picture, read back from the X
// server the compositor draws into); a click and a key reach a popup in it; the frame-loop
// program started with only WAYLAND_DISPLAY shows its window, and fails to start saying why
// when SDL has nothing to show a window's pixels in.
#include "DrawTestSupport.h"
#include "FrameLoopProcess.h"
#include "ReferenceScene.h"
#include "XPanel.h"
#include "XWindowQuery.h"
#include "testsupport/PixelBox.h"
#include "testsupport/XdoTool.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tesk2_draw_test;
using testsupport::Xdo;

namespace {

constexpr int kScreenWide = 400, kScreenTall = 300; // the virtual screen, as GetModules has it

// Puts the X pointer at (x, y) of the compositor's output, coming from the strip of the X
// screen beside it: the compositor follows the X pointer by its moves, from where it entered.
void MovePointer(int x, int y)
{
    const int nOffOutput = kScreenWide + tesk2_support::kWaylandOutputMargin +
                           tesk2_support::kWaylandOffOutputStrip / 2;
    Xdo("mousemove --sync " + std::to_string(nOffOutput) + " " + std::to_string(y));
    Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

using ColourBox = testsupport::PixelBox;

struct Screen
{
    int m_nWide = 0, m_nTall = 0;
    std::vector<unsigned char> m_Pixels;

    // The box of the pixels of exactly that colour.
    ColourBox Find(int r, int g, int b) const
    {
        return testsupport::FindPixelBox(m_nWide, m_nTall, [&](int x, int y) {
            const unsigned char* p = &m_Pixels[(static_cast<size_t>(y) * m_nWide + x) * 4];
            return p[0] == r && p[1] == g && p[2] == b;
        });
    }
};

// Reads the X screen until it shows a box of the colour of that size, at most 10 s; between reads
// runs the step (the frames of the UI core in this process). The last box read (empty when none
// showed).
ColourBox WaitForColourBox(int r, int g, int b, int nWide, int nTall, Screen& screen,
                           const std::function<void()>& step = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ColourBox box;
    do {
        if (step)
            step();
        screen.m_Pixels = QueryXScreen(screen.m_nWide, screen.m_nTall);
        box = screen.Find(r, g, b);
        if (box.Wide() == nWide && box.Tall() == nTall)
            return box;
        usleep(20000);
    } while (std::chrono::steady_clock::now() < end);
    return box;
}

// Runs frames until the condition holds, at most 5 s.
void RunFramesUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end)
        tesk2_support::RunFramesFor(20);
}

// The system's GL driver and libdecor's plugin, loaded and unloaded by SDL, leave allocations
// that a sanitizer's leak check at exit can no longer tell from the program's: the programs
// started under the sanitizers skip it.
std::string WithoutLeakCheck()
{
    const char* pszOptions = getenv("ASAN_OPTIONS");
    const std::string options = pszOptions && *pszOptions ? std::string(pszOptions) + ":" : "";
    return "ASAN_OPTIONS=" + options + "detect_leaks=0";
}

class WaylandWindow : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(m.m_pSurfaceTest->IsMultiWindow());
        ASSERT_TRUE(testsupport::HasXdotool()) << "xdotool is not installed";
        // The compositor draws its pointer into its output: out of the way, in its corner.
        MovePointer(kScreenWide + tesk2_support::kWaylandOutputMargin - 1,
                    kScreenTall + tesk2_support::kWaylandOutputMargin - 1);
    }
    std::function<void()> Frames()
    {
        return [this] { Frame(); };
    }
};

TEST_F(WaylandWindow, SceneShowsAsTheReferencePicture)
{
    // The scene at the screen's top-left, the rest of the screen in a colour of its own: its box
    // is the window wherever the compositor put it.
    const std::function<void(ITeskSurface*)> scene = MakeScenePainter(m);
    ASSERT_TRUE(scene);
    NewRoot(0, 0, kScreenWide, kScreenTall, [&](ITeskSurface* s) {
        s->SetDrawColorRGBA(250, 10, 200, 255);
        s->FillRect(0, 0, kScreenWide, kScreenTall);
        scene(s);
    });
    Screen screen;
    const ColourBox box =
        WaitForColourBox(250, 10, 200, kScreenWide, kScreenTall, screen, Frames());
    ASSERT_EQ(box.Wide(), kScreenWide) << "no window of the virtual screen's size showed";
    ASSERT_EQ(box.Tall(), kScreenTall);
    EXPECT_EQ(box.nCount, kScreenWide * kScreenTall - kSceneWide * kSceneTall);
    ExpectReferenceScene(screen.m_Pixels.data(), screen.m_nWide, box.x0, box.y0);
}

// Rows that scroll in the one window: what the compositor shows of them is what a whole repaint
// paints, and only the rows that came into view are painted.
TEST_F(WaylandWindow, ScrolledRowsShowAsAWholeRepaintPaintsThem)
{
    constexpr int kX = 50, kY = 40, kWide = 160, kTall = 120, kRow = 10;
    int nFirst = 0;
    // A background of a colour no other test shows, so that the compositor's picture of an
    // earlier test is not taken for this one's.
    PaintPanel* pRoot = NewRoot(0, 0, kScreenWide, kScreenTall, [&](ITeskSurface* s) {
        s->SetDrawColorRGBA(20, 230, 210, 255);
        s->FillRect(0, 0, kScreenWide, kScreenTall);
    });
    PaintPanel* pRows = new PaintPanel(pRoot->Handle());
    m_Panels.push_back(pRows);
    m.m_pPanel->SetPos(pRows->Handle(), kX, kY);
    m.m_pPanel->SetSize(pRows->Handle(), kWide, kTall);
    pRows->m_OnPaint = [&](ITeskSurface* s) {
        DrawNumberedRows(s, nFirst, -1, kWide, kTall, kRow);
    };
    Screen screen;
    const ColourBox box =
        WaitForColourBox(20, 230, 210, kScreenWide, kScreenTall, screen, Frames());
    ASSERT_EQ(box.Wide(), kScreenWide) << "no window of the virtual screen's size showed";
    for (int nRows : {-3, 2}) {
        SCOPED_TRACE(nRows);
        nFirst -= nRows;
        EXPECT_EQ(ScrollWholePanel(pRows->Handle(), nRows * kRow), std::abs(nRows) * kRow * kWide);
        std::vector<unsigned char> rows(static_cast<size_t>(kWide) * kTall * 4);
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(kX, kY, kWide, kTall, rows.data()));
        // The compositor shows a frame some time after it came: until then the rows differ.
        size_t nDiffering = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            tesk2_support::RunFramesFor(20);
            screen.m_Pixels = QueryXScreen(screen.m_nWide, screen.m_nTall);
            nDiffering = CountDifferingBytes(screen.m_Pixels, screen.m_nWide, box.x0 + kX,
                                             box.y0 + kY, rows, kWide, kTall);
        } while (nDiffering > 0 && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(nDiffering, 0u) << "the window shows other rows than were painted";
        m.m_pSurfaceTest->RepaintAll();
        Frame();
        std::vector<unsigned char> whole(rows.size());
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(kX, kY, kWide, kTall, whole.data()));
        EXPECT_TRUE(whole == rows) << "the moved rows differ from a whole repaint";
    }
}

TEST_F(WaylandWindow, ClickAndKeyReachThePopupUnderThePointer)
{
    XPanel panel(m);
    m.m_pPanel->SetPos(panel.Handle(), 100, 100);
    m.m_pPanel->SetSize(panel.Handle(), 200, 100);
    m.m_pSurface->CreatePopupWindow(panel.Handle(), false, true, false, true, true);
    Screen screen;
    const ColourBox box = WaitForColourBox(60, 90, 160, 200, 100, screen, Frames());
    ASSERT_EQ(box.Wide(), 200) << "the popup did not show";
    // The popup's (50, 30), on the X screen the compositor draws into.
    MovePointer(box.x0 + 50, box.y0 + 30);
    tesk2_support::RunFramesFor(100);
    Xdo("click 1");
    RunFramesUntil([&] { return !panel.Find("MouseReleased", MOUSE_LEFT).empty(); });
    // A double press where the test before clicked there a moment ago.
    std::vector<Seen> presses = panel.Find("MousePressed", MOUSE_LEFT);
    for (const Seen& seen : panel.Find("MouseDoublePressed", MOUSE_LEFT))
        presses.push_back(seen);
    ASSERT_EQ(presses.size(), 1u) << "the click did not reach the popup";
    EXPECT_EQ(presses[0].m_nCursorX, 150);
    EXPECT_EQ(presses[0].m_nCursorY, 130);
    // Keys reach it as well: the window has the keyboard once clicked.
    Xdo("key z");
    RunFramesUntil([&] { return !panel.Find("KeyCodePressed", KEY_Z).empty(); });
    EXPECT_EQ(panel.Find("KeyCodePressed", KEY_Z).size(), 1u) << "the key did not reach the popup";
}

// The frame-loop program with only WAYLAND_DISPLAY of the displays, SDL left to choose its
// driver or told to use Wayland: its popup shows, and SIGTERM ends it through its shut-down.
// Where SDL can give the window nothing to show its pixels in, the start fails saying so.
TEST_F(WaylandWindow, ProgramWithOnlyAWaylandDisplayShowsItsWindowOrFailsSayingWhy)
{
    struct Case
    {
        const char* pszName;
        std::vector<std::string> set;
        bool bShows;
    };
    const Case cases[] = {
        {"SDL chooses", {}, true},
        {"SDL_VIDEODRIVER=wayland", {"SDL_VIDEODRIVER=wayland"}, true},
        {"no window surface", {"SDL_FRAMEBUFFER_ACCELERATION=0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> unset = {"DISPLAY", "KELM_HEADLESS"};
        if (c.set.empty())
            unset.push_back("SDL_VIDEODRIVER");
        std::vector<std::string> set = c.set;
        set.push_back(WithoutLeakCheck());
        Program program({"--fill"}, unset, set);
        if (!c.bShows) {
            const int nStatus = program.Wait();
            ASSERT_TRUE(WIFEXITED(nStatus)) << program.Output();
            EXPECT_EQ(WEXITSTATUS(nStatus), 2) << program.Output();
            EXPECT_NE(program.Output().find("nothing to show its pixels in"), std::string::npos)
                << program.Output();
            continue;
        }
        ASSERT_TRUE(program.WaitFor("running\n")) << program.Output();
        Screen screen;
        const ColourBox box = WaitForColourBox(40, 200, 120, 100, 80, screen);
        EXPECT_EQ(box.Wide(), 100) << "the program's window did not show";
        EXPECT_EQ(box.Tall(), 80);
        program.Signal(SIGTERM);
        const int nStatus = program.Wait();
        ASSERT_TRUE(WIFEXITED(nStatus)) << program.Output();
        EXPECT_EQ(WEXITSTATUS(nStatus), 7) << program.Output();
    }
}

} // namespace
