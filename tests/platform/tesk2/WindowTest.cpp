// Popup windows under an X server of the test's own (Xvfb): each visible popup is an OS window
// at its screen position, shows its whole picture at any size and again once uncovered (without
// painting it again), and a drawn scene matches the stored reference picture.
#include "DrawTestSupport.h"
#include "ReferenceScene.h"
#include "XWindowQuery.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace tesk2_draw_test;

namespace {

// The X server shows the screen box x, y, nWide x nTall as a whole repaint of every window then
// paints it (the windows are repainted whole for the comparison).
void ExpectServerShowsWholeRepaint(const Modules& m, int x, int y, int nWide, int nTall)
{
    int nScreenWide = 0, nScreenTall = 0;
    const std::vector<unsigned char> screen = QueryXScreen(nScreenWide, nScreenTall);
    ASSERT_GE(nScreenWide, x + nWide);
    ASSERT_GE(nScreenTall, y + nTall);
    m.m_pSurfaceTest->RepaintAll();
    m.m_pTesk->RunFrame();
    std::vector<unsigned char> whole(static_cast<size_t>(nWide) * nTall * 4);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, whole.data()));
    EXPECT_EQ(CountDifferingBytes(screen, nScreenWide, x, y, whole, nWide, nTall), 0u)
        << "the server shows other pixels than a whole repaint";
}

} // namespace

TEST_F(DrawTest, EachPopupIsAnOSWindowAtItsScreenPosition)
{
    ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
    auto fill = [](ITeskSurface* s) {
        s->SetDrawColorRGBA(200, 0, 0, 255);
        s->FillRect(0, 0, 1000, 1000);
    };
    PaintPanel* pFirst = NewRoot(100, 80, 200, 150, fill);
    PaintPanel* pSecond = NewRoot(400, 300, 120, 90, fill);
    for (int i = 0; i < 3; ++i)
        Frame();
    int x = 0, y = 0;
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(pFirst->Handle()), x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 80);
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(pSecond->Handle()), x, y));
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);

    m.m_pPanel->SetPos(pSecond->Handle(), 50, 500);
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(pSecond->Handle()), x, y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 500);
    ASSERT_TRUE(m.m_pSurfaceTest->GetPopupWindowPos(pFirst->Handle(), x, y));
    EXPECT_EQ(x, 100);

    // A hidden popup has no window shown.
    m.m_pPanel->SetVisible(pFirst->Handle(), false);
    Frame();
    EXPECT_FALSE(m.m_pSurfaceTest->GetPopupWindowPos(pFirst->Handle(), x, y));
}

namespace {
// A paint of the whole panel in one opaque colour of red and blue.
std::function<void(ITeskSurface*)> Fill(int r, int b)
{
    return [r, b](ITeskSurface* s) {
        s->SetDrawColorRGBA(r, 0, b, 255);
        s->FillRect(0, 0, 1000, 1000);
    };
}
} // namespace

// A popup opened after another one went shows only itself: its place, size, title and picture,
// in the window the gone one left (kept hidden meanwhile, not made again). One of another kind
// (without a taskbar entry) gets a window of its own.
TEST_F(DrawTest, APopupOpenedAfterAnotherWentShowsOnlyItselfInTheWindowLeft)
{
    PaintPanel* pFirst = NewRoot(100, 80, 300, 200, Fill(200, 0));
    m.m_pSurface->SetWindowTitle(pFirst->Handle(), u"first");
    for (int i = 0; i < 3; ++i)
        Frame();
    const uint32_t nFirstWindow = m.m_pSurfaceTest->GetPopupWindowId(pFirst->Handle());
    ASSERT_NE(nFirstWindow, 0u);
    m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), pFirst));
    delete pFirst;
    Frame();
    ASSERT_NE(SDL_GetWindowFromID(nFirstWindow), nullptr) << "the window was not kept";
    EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(nFirstWindow)) & SDL_WINDOW_HIDDEN);

    PaintPanel* pSecond = NewRoot(250, 300, 120, 90, Fill(0, 220));
    m.m_pSurface->SetWindowTitle(pSecond->Handle(), u"second");
    for (int i = 0; i < 3; ++i)
        Frame();
    const uint32_t nWindow = m.m_pSurfaceTest->GetPopupWindowId(pSecond->Handle());
    EXPECT_EQ(nWindow, nFirstWindow);
    int x = 0, y = 0, w = 0, t = 0, r = -1, g = -1, b = -1;
    ASSERT_TRUE(QueryXPosition(nWindow, x, y));
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 300);
    ASSERT_TRUE(QueryXSize(nWindow, w, t));
    EXPECT_EQ(w, 120);
    EXPECT_EQ(t, 90);
    for (const int probe : {0, 60, 89}) {
        ASSERT_TRUE(QueryXPixel(nWindow, probe, probe, r, g, b));
        EXPECT_EQ(r, 0) << probe;
        EXPECT_EQ(b, 220) << probe;
    }
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(nWindow)), "second");

    m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), pSecond));
    delete pSecond;
    Frame();
    // Shown again where it stands (the wait box of each listing): it is there, painted anew.
    PaintPanel* pAgain = NewRoot(250, 300, 120, 90, Fill(90, 10));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPopupWindowId(pAgain->Handle()), nFirstWindow);
    ASSERT_TRUE(QueryXPosition(nFirstWindow, x, y));
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 300);
    ASSERT_TRUE(QueryXPixel(nFirstWindow, 60, 60, r, g, b));
    EXPECT_EQ(r, 90);
    EXPECT_EQ(b, 10);
    m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), pAgain));
    delete pAgain;
    Frame();
    PaintPanel* pOther = NewRoot(500, 100, 50, 50, Fill(0, 220));
    m.m_pSurface->CreatePopupWindow(pOther->Handle(), false, false, false, true, true);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_NE(m.m_pSurfaceTest->GetPopupWindowId(pOther->Handle()), nFirstWindow);
}

// What a frame presented is on the X server when the frame ends, for any program to read: no
// request of it waits in this process.
TEST_F(DrawTest, WhatAFrameShowsIsOnTheServerWhenTheFrameEnds)
{
    int nBlue = 0;
    PaintPanel* pPopup = NewRoot(40, 30, 80, 60, [&nBlue](ITeskSurface* s) {
        s->SetDrawColorRGBA(200, 0, nBlue, 255);
        s->FillRect(0, 0, 80, 60);
    });
    for (int i = 0; i < 3; ++i)
        Frame();
    for (const int nFrameBlue : {220, 0, 150, 30}) {
        nBlue = nFrameBlue;
        m.m_pSurface->InvalidatePanel(pPopup->Handle());
        Frame();
        int nWide = 0, nTall = 0;
        const std::vector<unsigned char> screen = QueryXScreen(nWide, nTall);
        ASSERT_GT(nWide, 60);
        ASSERT_GT(nTall, 50);
        const unsigned char* pPixel = &screen[(50 * static_cast<size_t>(nWide) + 60) * 4];
        EXPECT_EQ(pPixel[0], 200);
        EXPECT_EQ(pPixel[2], nFrameBlue);
    }
}

// A window that another one covered shows its picture again once that one goes, from the pixels
// it keeps: nothing is painted for it.
TEST_F(DrawTest, AnUncoveredWindowShowsItsPictureAgainWithoutPainting)
{
    PaintPanel* pMain = NewRoot(100, 80, 300, 200, Fill(200, 0));
    PaintPanel* pCover = NewRoot(150, 120, 100, 80, Fill(0, 220));
    Frame(); // the windows open
    const uint32_t nMain = m.m_pSurfaceTest->GetPopupWindowId(pMain->Handle());
    ASSERT_NE(nMain, 0u);
    // The screen's pixel where the cover lies over the main window as the X server shows it, once
    // the frames up to then made it show that blue (else after half a second).
    int r = -1, g = -1, b = -1;
    auto awaitBlue = [&](int nBlue) {
        for (int i = 0; i < 50; ++i) {
            Frame();
            SyncXEvents(nMain);
            int nWide = 0, nTall = 0;
            const std::vector<unsigned char> screen = QueryXScreen(nWide, nTall);
            if (nWide > 160 && nTall > 130) {
                const size_t nAt = (static_cast<size_t>(130) * nWide + 160) * 4;
                r = screen[nAt];
                g = screen[nAt + 1];
                b = screen[nAt + 2];
            }
            if (b == nBlue)
                return;
            usleep(10000);
        }
    };
    awaitBlue(220);
    ASSERT_EQ(b, 220) << "the covering window never showed";
    m.m_pPanel->SetVisible(pCover->Handle(), false);
    const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
    awaitBlue(0);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(b, 0);
    for (int i = 0; i < 5; ++i) {
        SyncXEvents(nMain);
        Frame();
    }
    EXPECT_EQ(m.m_pSurfaceTest->GetPaintedPixelCount(), nPainted);
}

TEST_F(DrawTest, AResizedPopupShowsItsWholePictureOnTheServer)
{
    // Red inside, a blue column and row at the right and bottom edges, at whatever size.
    PaintPanel* pPopup = nullptr;
    pPopup = NewRoot(60, 40, 200, 150, [&](ITeskSurface* s) {
        int w = 0, t = 0;
        m.m_pPanel->GetSize(pPopup->Handle(), w, t);
        s->SetDrawColorRGBA(200, 0, 0, 255);
        s->FillRect(0, 0, w, t);
        s->SetDrawColorRGBA(0, 0, 220, 255);
        s->FillRect(w - 1, 0, w, t);
        s->FillRect(0, t - 1, w, t);
    });
    // Growing by a pixel, past the backing store's step, much larger, then smaller again.
    const int sizes[][2] = {{200, 150}, {201, 151}, {202, 150}, {290, 240}, {700, 500}, {120, 90}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        m.m_pPanel->SetSize(pPopup->Handle(), size[0], size[1]);
        Frame();
        const uint32_t nWindow = m.m_pSurfaceTest->GetPopupWindowId(pPopup->Handle());
        int w = 0, t = 0;
        ASSERT_TRUE(QueryXSize(nWindow, w, t));
        EXPECT_EQ(w, size[0]);
        EXPECT_EQ(t, size[1]);
        struct Probe
        {
            int x, y, r, b;
        };
        const Probe probes[] = {{0, 0, 200, 0},
                                {size[0] - 2, size[1] - 2, 200, 0},
                                {size[0] - 1, size[1] / 2, 0, 220},
                                {size[0] / 2, size[1] - 1, 0, 220}};
        for (const Probe& probe : probes) {
            int r = -1, g = -1, b = -1;
            ASSERT_TRUE(QueryXPixel(nWindow, probe.x, probe.y, r, g, b));
            EXPECT_EQ(r, probe.r) << probe.x << "," << probe.y;
            EXPECT_EQ(b, probe.b) << probe.x << "," << probe.y;
        }
    }
}

// A window whose rows scroll shows them moved on the X server: the pixels it keeps move and are
// shown, and only the rows that came into view are painted.
TEST_F(DrawTest, AScrolledWindowShowsItsMovedRowsOnTheServer)
{
    constexpr int kX = 80, kY = 60, kWide = 160, kTall = 120, kRow = 10;
    int nFirst = 0;
    PaintPanel* pRows = NewRoot(kX, kY, kWide, kTall, [&](ITeskSurface* s) {
        DrawNumberedRows(s, nFirst, -1, kWide, kTall, kRow);
    });
    for (int i = 0; i < 3; ++i)
        Frame();
    const uint32_t nWindow = m.m_pSurfaceTest->GetPopupWindowId(pRows->Handle());
    ASSERT_NE(nWindow, 0u);
    for (int nRows : {-3, 2, -5}) {
        SCOPED_TRACE(nRows);
        nFirst -= nRows;
        EXPECT_EQ(ScrollWholePanel(pRows->Handle(), nRows * kRow), std::abs(nRows) * kRow * kWide);
        SyncXEvents(nWindow);
        ExpectServerShowsWholeRepaint(m, kX, kY, kWide, kTall);
    }
}

TEST_F(DrawTest, DrawnSceneMatchesTheReferencePicture)
{
    const std::function<void(ITeskSurface*)> paint = MakeScenePainter(m);
    ASSERT_TRUE(paint);
    NewRoot(0, 0, kSceneWide, kSceneTall, paint);
    for (int i = 0; i < 2; ++i)
        Frame();
    std::vector<unsigned char> pixels(kSceneWide * kSceneTall * 4);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kSceneWide, kSceneTall, pixels.data()));
    if (const char* pszWrite = getenv("TESK2_WRITE_REFERENCE")) {
        ASSERT_TRUE(m.m_pSurfaceTest->WriteScreenshot(pszWrite));
    }
    ExpectReferenceScene(pixels.data(), kSceneWide, 0, 0);
}

// The desktop's work area (a round trip to the X server) is asked once a frame pass: every
// question in the pass gets that answer, and the next pass sees a change made meanwhile.
TEST_F(DrawTest, TheWorkAreaIsAskedOnceAFramePass)
{
    struct Area
    {
        int x, y, w, t;
    };
    auto workArea = [&] {
        Area area{};
        m.m_pSurface->GetWorkAreaBounds(area.x, area.y, area.w, area.t);
        return area;
    };
    auto expectArea = [](const Area& area, const Area& expected, const char* pszWhen) {
        EXPECT_EQ(area.x, expected.x) << pszWhen;
        EXPECT_EQ(area.y, expected.y) << pszWhen;
        EXPECT_EQ(area.w, expected.w) << pszWhen;
        EXPECT_EQ(area.t, expected.t) << pszWhen;
    };
    int nScreenWide = 0, nScreenTall = 0;
    m.m_pSurface->GetScreenSize(nScreenWide, nScreenTall);
    ASSERT_GT(nScreenWide, 300);
    ASSERT_GT(nScreenTall, 300);
    const Area first{0, 30, nScreenWide - 100, nScreenTall - 60};
    const Area second{20, 0, nScreenWide - 20, nScreenTall - 100};
    ASSERT_TRUE(SetXWorkArea(true, first.x, first.y, first.w, first.t));
    Frame();
    expectArea(workArea(), first, "set before the pass");
    ASSERT_TRUE(SetXWorkArea(true, second.x, second.y, second.w, second.t));
    expectArea(workArea(), first, "changed within the pass");
    Frame();
    expectArea(workArea(), second, "the pass after the change");
    ASSERT_TRUE(SetXWorkArea(false, 0, 0, 0, 0));
    Frame();
    expectArea(workArea(), {0, 0, nScreenWide, nScreenTall}, "removed");
}

// What changes of a window under a window in front of it is painted once it comes into view, not
// while it is covered: the server shows what a whole repaint would after the window in front
// moved aside, after the rows under it scrolled into view, and after it went.
TEST_F(DrawTest, AChangeUnderAWindowInFrontIsPaintedOnceItComesIntoView)
{
    constexpr int kX = 100, kY = 80, kWide = 300, kTall = 200, kRow = 10;
    // The window in front hides most of it (a dialog over the window it came from).
    constexpr int kCoverWide = 260, kCoverTall = 160;
    int nFirst = 0, nLit = -1;
    PaintPanel* pMain = NewRoot(kX, kY, kWide, kTall, [&](ITeskSurface* s) {
        DrawNumberedRows(s, nFirst, nLit, kWide, kTall, kRow);
    });
    PaintPanel* pCover = NewRoot(110, 100, kCoverWide, kCoverTall, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 220, 255);
        s->FillRect(0, 0, 1000, 1000);
    });
    for (int i = 0; i < 3; ++i)
        Frame();
    const uint32_t nMain = m.m_pSurfaceTest->GetPopupWindowId(pMain->Handle());
    ASSERT_NE(nMain, 0u);
    struct Step
    {
        const char* pszWhat;
        std::function<void()> bringIntoView;
    };
    const Step steps[] = {
        {"the window in front moved aside",
         [&] { m.m_pPanel->SetPos(pCover->Handle(), 135, 115); }},
        {"the rows under it scrolled into view",
         [&] {
             nFirst += 3;
             m.m_pSurface->ScrollPanelArea(pMain->Handle(), 0, 0, kWide, kTall, -3 * kRow);
         }},
        {"the window in front went", [&] { m.m_pPanel->SetVisible(pCover->Handle(), false); }},
    };
    int nStep = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        // Another row under the window in front lights up: the rest of the window is painted.
        nLit = nFirst + 5 + nStep++;
        const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
        m.m_pSurface->InvalidatePanel(pMain->Handle());
        Frame();
        EXPECT_EQ(m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted,
                  kWide * kTall - kCoverWide * kCoverTall);
        step.bringIntoView();
        Frame();
        SyncXEvents(nMain);
        Frame();
        ExpectServerShowsWholeRepaint(m, kX, kY, kWide, kTall);
    }
}

// A scroll as a list makes it (the rows moved, the strip under them painted again) sends the
// moved area and the strip once each, the rows that came into view not again; the frame ends
// without a round trip, and the next change waits for the server only when nothing from it has
// come since. The server shows what a whole repaint would.
TEST_F(DrawTest, AScrollIsPresentedOnceAndItsFrameEndsWithoutARoundTrip)
{
    constexpr int kX = 100, kY = 80, kWide = 300, kTall = 200, kRow = 10;
    int nFirst = 0;
    PaintPanel* pMain = NewRoot(kX, kY, kWide, kTall, [&](ITeskSurface* s) {
        DrawNumberedRows(s, nFirst, -1, kWide, kTall, kRow);
    });
    for (int i = 0; i < 3; ++i)
        Frame();
    const uint32_t nMain = m.m_pSurfaceTest->GetPopupWindowId(pMain->Handle());
    ASSERT_NE(nMain, 0u);
    ASSERT_TRUE(SyncXEvents(nMain));
    Frame();
    const int64_t nSent = m.m_pSurfaceTest->GetPresentedPixelCount();
    const int nWaits = m.m_pSurfaceTest->GetPresentWaitCount();
    nFirst += 3;
    m.m_pSurface->ScrollPanelArea(pMain->Handle(), 0, 0, kWide, kTall - kRow, -3 * kRow);
    m.m_pSurface->InvalidatePanelArea(pMain->Handle(), 0, kTall - kRow, kWide, kTall);
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentedPixelCount() - nSent, kWide * kTall);
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentWaitCount(), nWaits) << "the frame waited";

    struct Step
    {
        const char* pszWhat;
        bool bHeardFromServer;
        int nWaits;
    };
    const Step steps[] = {
        {"an answer from the server came after the present", true, 0},
        {"nothing came from the server since the present", false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        if (step.bHeardFromServer) {
            ASSERT_TRUE(SyncXEvents(nMain));
        }
        const int nBefore = m.m_pSurfaceTest->GetPresentWaitCount();
        ++nFirst;
        m.m_pSurface->InvalidatePanel(pMain->Handle());
        Frame();
        EXPECT_EQ(m.m_pSurfaceTest->GetPresentWaitCount() - nBefore, step.nWaits);
    }
    ASSERT_TRUE(SyncXEvents(nMain));
    Frame();
    ExpectServerShowsWholeRepaint(m, kX, kY, kWide, kTall);
}

// A part repainted by a fill that covers it alone (painted over black, no clear) still waits for
// the server to have read the last present before its pixels change.
TEST_F(DrawTest, APartRepaintedByACoveringFillWaitsForTheLastPresentToBeRead)
{
    constexpr int kX = 100, kY = 80, kWide = 200, kTall = 100;
    int nShade = 40;
    PaintPanel* pMain = NewRoot(kX, kY, kWide, kTall, [&](ITeskSurface* s) {
        s->SetDrawColorRGBA(nShade, 90, 160, 255);
        s->FillRect(0, 0, kWide, kTall);
    });
    for (int i = 0; i < 3; ++i)
        Frame();
    const uint32_t nMain = m.m_pSurfaceTest->GetPopupWindowId(pMain->Handle());
    ASSERT_NE(nMain, 0u);
    ASSERT_TRUE(SyncXEvents(nMain));
    for (int nPart = 0; nPart < 2; ++nPart) {
        SCOPED_TRACE(nPart);
        const int nBefore = m.m_pSurfaceTest->GetPresentWaitCount();
        nShade += 60;
        m.m_pSurface->InvalidatePanelArea(pMain->Handle(), 0, 0, kWide, kTall / 2);
        Frame();
        // The first repaint follows a present the server has answered for; the second does not.
        EXPECT_EQ(m.m_pSurfaceTest->GetPresentWaitCount() - nBefore, nPart);
    }
    nShade += 60;
    m.m_pSurface->InvalidatePanel(pMain->Handle());
    Frame();
    ASSERT_TRUE(SyncXEvents(nMain));
    ExpectServerShowsWholeRepaint(m, kX, kY, kWide, kTall);
}

// A window in front that hides less than half of a change leaves it whole: painting the pieces
// around it one by one would cost more than the pixels it hides.
TEST_F(DrawTest, AChangeMostlyInViewIsPaintedWholeUnderASmallWindowInFront)
{
    constexpr int kWide = 300, kTall = 200;
    PaintPanel* pMain = NewRoot(100, 80, kWide, kTall, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(200, 30, 30, 255);
        s->FillRect(0, 0, 1000, 1000);
    });
    NewRoot(150, 120, 100, 80, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 220, 255);
        s->FillRect(0, 0, 1000, 1000);
    });
    for (int i = 0; i < 3; ++i)
        Frame();
    const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
    m.m_pSurface->InvalidatePanel(pMain->Handle());
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted, kWide * kTall);
}
