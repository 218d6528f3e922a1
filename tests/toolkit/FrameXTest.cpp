// Frames as a person uses them, on an X server of the test's own with real pointer events
// (xdotool, through the XTest extension): a caption drag ends with the grabbed point under the
// pointer and the OS window there, a grip drag sizes the OS window, the OS window follows the
// frame's bounds set by code, and the window's caption is the frame's title cut to its buffer;
// the file-open dialog and the build-mode editor sized by their grips, their layouts following.
#include "ToolkitTestSupport.h"
#include "XWindowQuery.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TimeZone.h"
#include "testsupport/XdoTool.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/ComboBox.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/Frame.h"
#include "toolkit/ListPanel.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace toolkit_test {
namespace {

using testsupport::Xdo;

class FrameXTest : public XWindowTreeTest
{
  protected:
    void SetUp() override
    {
        XWindowTreeTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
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
        XWindowTreeTest::TearDown();
    }
    uint32_t WindowId() { return m.m_pSurfaceTest->GetPopupWindowId(m_pFrame->GetPanelHandle()); }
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

// The frames after a change of the frame's bounds bring no input: the OS window follows the
// panel all the same, and stays once the frames are still.
TEST_F(FrameXTest, TheOSWindowFollowsBoundsSetWithoutInput)
{
    Pump(20);
    struct Case
    {
        int x, y, w, t;
    };
    const Case cases[] = {{150, 160, 320, 220}, {150, 160, 280, 200}, {90, 70, 280, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        m_pFrame->SetBounds(c.x, c.y, c.w, c.t);
        Pump(20);
        int wx = 0, wy = 0, ww = 0, wt = 0;
        ASSERT_TRUE(QueryXPosition(WindowId(), wx, wy));
        ASSERT_TRUE(QueryXSize(WindowId(), ww, wt));
        EXPECT_EQ(wx, c.x);
        EXPECT_EQ(wy, c.y);
        EXPECT_EQ(ww, c.w);
        EXPECT_EQ(wt, c.t);
    }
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

// The toolkit's resizable windows dragged by their bottom-right grip with the real pointer, at
// the screen's corner: down to their minimum size and up to one and a half times their size.
// Their layouts follow and are pictured.
class ResizeXTest : public FrameXTest
{
  protected:
    void SetUp() override
    {
        FrameXTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_pFrame->SetVisible(false);
        Pump(2);
    }
    // A press on the grip's inside corner, a move by dx, dy in 20 steps, the release.
    void DragCornerBy(tesk::Frame* pFrame, int dx, int dy)
    {
        int x = 0, y = 0, nWide = 0, nTall = 0;
        pFrame->GetBounds(x, y, nWide, nTall);
        const int nFromX = x + nWide - 6, nFromY = y + nTall - 6;
        Xdo("mousemove " + std::to_string(nFromX) + " " + std::to_string(nFromY));
        Pump(10);
        Xdo("mousedown 1");
        Pump(5);
        for (int i = 1; i <= 20; ++i) {
            Xdo("mousemove " + std::to_string(nFromX + dx * i / 20) + " " +
                std::to_string(nFromY + dy * i / 20));
            Pump();
        }
        Pump(10);
        Xdo("mouseup 1");
        Xdo("mousemove 1000 750");
        Pump(30);
        m.m_pSurfaceTest->RepaintAll();
        Pump(2);
    }
    // A control's gap to the frame's right and bottom edges.
    static std::pair<int, int> GapToCorner(tesk::Frame* pFrame, tesk::Panel* pChild)
    {
        int x = 0, y = 0, nWide = 0, nTall = 0;
        pChild->GetBounds(x, y, nWide, nTall);
        return {pFrame->GetWide() - x - nWide, pFrame->GetTall() - y - nTall};
    }
    // A drag of the grip by dx, dy, the size the frame should then have and its picture.
    struct Target
    {
        const char* pszPicture;
        int dx, dy;
        int nWide, nTall;
    };
    // Drags to the target; the frame has its size, every text fits and it looks as stored.
    void ExpectResized(tesk::Frame* pFrame, const Target& target)
    {
        DragCornerBy(pFrame, target.dx, target.dy);
        EXPECT_EQ(pFrame->GetWide(), target.nWide);
        EXPECT_EQ(pFrame->GetTall(), target.nTall);
        EXPECT_EQ(LabelsThatCutTheirText(pFrame), std::vector<std::string>{});
        EXPECT_EQ(CountDifferingFromReference(target.pszPicture, target.nWide, target.nTall, 24),
                  0);
    }
};

TEST_F(ResizeXTest, TheFileOpenDialogFollowsItsGripFromItsMinimumToOneAndAHalfTimes)
{
    const CScopedTimeZone zone("UTC");
    CTempFolder folder("fileopen-x");
    for (const char* pszName : {"map.bsp", "notes.txt"}) {
        std::ofstream(folder.File(pszName)) << pszName;
        const utimbuf times = {1700000000, 1700000000};
        utime(folder.File(pszName).c_str(), &times);
    }
    auto* pDialog = new tesk::FileOpenDialog(m_pRoot, "Select File", true);
    pDialog->AddFilter("*.bsp, *.txt", "*.bsp, *.txt", true);
    pDialog->SetStartDirectory((folder.Path() + "/").c_str());
    pDialog->ShowModal();
    pDialog->SetPos(0, 0);
    Pump(20);
    // The temporary folder's name differs from run to run: the look-in box shows a fixed one.
    pDialog->GetLookInCombo()->SetText("/fixture/");
    const auto openGap = GapToCorner(pDialog, pDialog->FindChildNamed("OpenButton"));
    const auto listGap = GapToCorner(pDialog, pDialog->GetFileList());
    const Target targets[] = {
        {"file_open_dialog_minimum.png", -300, -200, 600, 260},
        {"file_open_dialog_wide.png", 300, 316, 900, 576},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.pszPicture);
        ExpectResized(pDialog, target);
        // The buttons keep their corner, the list fills what is left.
        EXPECT_EQ(GapToCorner(pDialog, pDialog->FindChildNamed("OpenButton")), openGap);
        EXPECT_EQ(GapToCorner(pDialog, pDialog->GetFileList()), listGap);
    }
    pDialog->CloseModal();
    Pump(20);
}

TEST_F(ResizeXTest, TheBuildModeEditorFollowsItsGripFromItsMinimumToOneAndAHalfTimes)
{
    // The editor keeps its bounds in the user's settings: they are put back at the end.
    KeyValues* pSettings = g_pTeskSystem->GetUserConfigData("BuildModeDialog", 0);
    ASSERT_NE(pSettings, nullptr);
    KeyValuesOwner pSaved(new KeyValues("saved"));
    pSettings->CopyChildrenTo(pSaved.Get());
    auto* pContainer = new tesk::EditablePanel(m_pRoot, "Edited");
    pContainer->SetBounds(600, 0, 300, 200);
    pContainer->GetBuildGroup()->SetEnabled(true);
    Pump(20);
    auto* pEditor = dynamic_cast<tesk::Frame*>(pContainer->GetBuildGroup()->GetBuildDialog());
    ASSERT_NE(pEditor, nullptr);
    pEditor->SetPos(0, 0);
    Pump(5);
    int nStartWide = 0, nStartTall = 0;
    pEditor->GetSize(nStartWide, nStartTall);
    const auto applyGap = GapToCorner(pEditor, pEditor->FindChildNamed("ApplyButton"));
    const Target targets[] = {
        {"build_mode_dialog_minimum.png", -100, -300, 300, 256},
        {"build_mode_dialog_wide.png", 150, 374, 450, 630},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.pszPicture);
        ExpectResized(pEditor, target);
        // The buttons keep to the bottom edge, the property list fills what is left.
        EXPECT_EQ(GapToCorner(pEditor, pEditor->FindChildNamed("ApplyButton")).second,
                  applyGap.second);
    }
    // The editor keeps its size in the user's settings when it closes: the next one opens as
    // this one did.
    pEditor->SetSize(nStartWide, nStartTall);
    Pump(2);
    pContainer->GetBuildGroup()->SetEnabled(false);
    Pump(5);
    delete pContainer;
    pSaved->CopyChildrenTo(pSettings);
}

} // namespace
} // namespace toolkit_test
