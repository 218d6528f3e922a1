/*
 * Brings up the UI core on the display chosen at build time and gives tests the means to draw on
 * it and measure the result. Each test's SetUp takes the modules and puts a temporary folder on
 * the search path; panels then paint through callbacks when a frame runs, and pixels are read back
 * from the surface. Panels belong to the fixture until TearDown, which also removes the search
 * paths.
 */
#include "DrawTestSupport.h"

#include "testsupport/WholeFile.h"

#ifdef TESK2_WINDOW_MANAGER
#include "XWindowQuery.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace tesk2_draw_test {

// Wayland is tested first, so it wins if both display macros are defined.
const Modules& GetModules()
{
#if defined(TESK2_DRAW_WAYLAND)
    return tesk2_support::StartTesk({tesk2_support::TeskDisplay::Wayland, 400, 300});
#elif defined(TESK2_DRAW_X11)
    tesk2_support::TeskStartOptions options{tesk2_support::TeskDisplay::Xvfb, 1024, 768};
#ifdef TESK2_WINDOW_MANAGER
    // Has to be set before StartTesk, which receives the options.
    options.m_OnXServer = StartXWindowManager;
#endif
    return tesk2_support::StartTesk(options);
#else
    return tesk2_support::StartTesk({tesk2_support::TeskDisplay::Headless, 640, 480});
#endif
}

Ink ReadInk(ITeskSurfaceTest* pTest, int x0, int y0, int x1, int y1)
{
    Ink ink;
    // Four bytes a pixel, so a band of 10 x 5 takes 200. The ends are exclusive and must not lie
    // before the starts.
    ink.m_Rgba.resize(static_cast<size_t>((x1 - x0) * (y1 - y0) * 4));
    EXPECT_TRUE(pTest->ReadPixels(x0, y0, x1 - x0, y1 - y0, ink.m_Rgba.data()));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p =
                &ink.m_Rgba[static_cast<size_t>(((y - y0) * (x1 - x0) + x - x0) * 4)];
            // Near-black counts as background: (47, 47, 47) is skipped, (48, 0, 0) is ink.
            if (std::max({p[0], p[1], p[2]}) < 48)
                continue;
            ++ink.m_nCount;
            // Adds 1 when the channels spread by more than 60: (200, 120, 120) spreads by 80 and
            // counts, (200, 200, 200) does not.
            ink.m_nColoured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
            // The bounds are in screen coordinates, not relative to x0, y0. Without ink they keep
            // their start values, so check m_nCount before using them or Rows().
            ink.m_nMinX = std::min(ink.m_nMinX, x);
            ink.m_nMaxX = std::max(ink.m_nMaxX, x);
            ink.m_nMinY = std::min(ink.m_nMinY, y);
            ink.m_nMaxY = std::max(ink.m_nMaxY, y);
        }
    return ink;
}

void DrawNumberedRows(ITeskSurface* pSurface, int nFirstRow, int nLitRow, int nWide, int nTall,
                      int nRowTall)
{
    // A row height of zero or less draws nothing; a step of 0 would never end the loop.
    for (int y = 0; nRowTall > 0 && y < nTall; y += nRowTall) {
        // Colour and mark follow from this number alone, so a row looks the same wherever it has
        // scrolled to. Row 10 gets (114, 142, 237).
        const int nRow = nFirstRow + y / nRowTall;
        if (nRow == nLitRow)
            pSurface->SetDrawColorRGBA(255, 255, 255, 255);
        else
            pSurface->SetDrawColorRGBA(nRow * 37 % 256, nRow * 91 % 256, 255 - nRow * 53 % 256,
                                       255);
        pSurface->FillRect(0, y, nWide, y + nRowTall - 1);
        pSurface->SetDrawColorRGBA(0, 0, 0, 255);
        // Keeps the 4 pixel mark inside the width: at nWide 100, row 15 has it at 105 % 96 = 9.
        // The max avoids a remainder by zero or a negative number in narrow areas.
        const int x = nRow * 7 % std::max(1, nWide - 4);
        pSurface->FillRect(x, y + 2, x + 4, y + nRowTall - 3);
    }
}

size_t CountDifferingBytes(const std::vector<unsigned char>& screen, int nScreenWide, int x, int y,
                           const std::vector<unsigned char>& box, int nWide, int nTall)
{
    size_t nDiffering = 0;
    // Counts bytes, not pixels, so one pixel can add up to 4. With a screen 640 wide and the box
    // at 10, 2, comparing starts at byte (2 * 640 + 10) * 4 = 5160.
    for (int row = 0; row < nTall; ++row)
        for (int i = 0; i < nWide * 4; ++i)
            nDiffering += screen[(static_cast<size_t>(y + row) * nScreenWide + x) * 4 + i] !=
                          box[static_cast<size_t>(row) * nWide * 4 + i];
    return nDiffering;
}

void DrawTest::SetUp()
{
    m = GetModules();
#if defined(TESK2_DRAW_X11) || defined(TESK2_DRAW_WAYLAND)
    // The window tests need an X server of their own; only an explicit request skips them.
    const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
    // Skips only when the start failed as well; with a working display the tests run even if the
    // variable is set.
    if (!m.m_pTesk && pszSkip && pszSkip[0] == '1')
        GTEST_SKIP() << "the test display could not start (KELM_SKIP_XVFB_TESTS=1)";
    ASSERT_NE(m.m_pTesk, nullptr) << "Xvfb (/usr/bin/Xvfb, package xvfb) or on it weston "
                                     "(package weston) could not start, or tesk2.so did not load "
                                     "on it";
#endif
    ASSERT_NE(m.m_pTesk, nullptr) << "tesk2.so did not load or start";
    ASSERT_NE(m.m_pSurface, nullptr);
    m_TempDir = m_Temp.Path();
    ASSERT_FALSE(m_TempDir.empty());
    // At the head, so the test's own files are found before those of other folders on this path.
    m.m_pFileSystem->AddSearchPath(m_TempDir.c_str(), "PLATFORM", PATH_ADD_TO_HEAD);
}

void DrawTest::TearDown()
{
    // The fixture owns these panels, so a test must not delete one itself.
    for (PaintPanel* pPanel : m_Panels)
        delete pPanel;
    m_Panels.clear();
    // GoogleTest calls TearDown even after SetUp failed or skipped, when the modules may be null.
    if (m.m_pFileSystem)
        m.m_pFileSystem->RemoveSearchPaths("PLATFORM");
}

void DrawTest::WriteFile(const std::string& relative, const std::string& contents)
{
    std::string path = TempPath(relative);
    // Makes each parent folder in turn, starting past the root's own slash. The result of mkdir is
    // ignored because the folder may exist already; a real failure shows up in the write below.
    for (size_t i = m_TempDir.size() + 1; i < path.size(); ++i)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    // A failed assertion leaves only this method; the calling test goes on.
    ASSERT_TRUE(testsupport::WriteWholeFile(path, contents)) << path;
}

std::string DrawTest::FreshSchemeTag(const char* pszTag)
{
    std::string tag = pszTag;
    // For a taken "Body" this tries "Body#2", then "Body#3", until the lookup gives 0.
    for (int n = 2; m.m_pSchemes->GetSchemeByName(tag.c_str()) != 0; ++n)
        tag = std::string(pszTag) + "#" + std::to_string(n);
    return tag;
}

HFont DrawTest::SchemeFont(const char* pszTag, const char* pszFonts, const char* pszFont)
{
    const std::string file = std::string("resource/") + pszTag + ".res";
    WriteFile(file, std::string("Scheme { \"Fonts\" { ") + pszFonts + " } }");
    // The tag names both file and scheme, so pass one from FreshSchemeTag if the test may run
    // again in this process.
    const SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile(TempPath(file).c_str(), pszTag);
    EXPECT_NE(hScheme, 0u) << pszTag;
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    return pScheme ? pScheme->GetFont(pszFont, false) : 0;
}

PaintPanel* DrawTest::NewRoot(int x, int y, int w, int t, std::function<void(ITeskSurface*)> paint)
{
    PaintPanel* pPanel = new PaintPanel();
    // Set before the panel is shown, so its first paint already has the callback.
    pPanel->m_OnPaint = std::move(paint);
    m.m_pPanel->SetPos(pPanel->Handle(), x, y);
    m.m_pPanel->SetSize(pPanel->Handle(), w, t);
    m.m_pSurface->CreatePopupWindow(pPanel->Handle(), false, true, false, true, true);
    m_Panels.push_back(pPanel);
    return pPanel;
}

PaintPanel* DrawTest::NewChild(PaintPanel* pParent, int x, int y, int w, int t,
                               std::function<void(ITeskSurface*)> paint)
{
    // The parent's handle takes the place of a popup window here.
    PaintPanel* pPanel = new PaintPanel(pParent->Handle());
    pPanel->m_OnPaint = std::move(paint);
    m.m_pPanel->SetPos(pPanel->Handle(), x, y);
    m.m_pPanel->SetSize(pPanel->Handle(), w, t);
    m_Panels.push_back(pPanel);
    return pPanel;
}

int64_t DrawTest::ScrollWholePanel(PanelHandle hPanel, int nDy)
{
    int nWide = 0, nTall = 0;
    m.m_pPanel->GetSize(hPanel, nWide, nTall);
    // The counter covers the whole surface and keeps growing, so the result is a difference.
    // Painting still pending from before this call can add to it; run a Frame first.
    const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
    m.m_pSurface->ScrollPanelArea(hPanel, 0, 0, nWide, nTall, nDy);
    Frame();
    return m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted;
}

Pixel DrawTest::PixelAt(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

} // namespace tesk2_draw_test
