// Shared fixture of the drawing side's tests, over the UI core's test harness: the modules
// started once per process (headless, software renderer, in-memory screen), root panels that
// paint through a callback, a temporary folder on the file system's search path, and pixel
// reads of the last frame.
#pragma once

#include "TeskHarness.h"
#include "testsupport/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesk2_draw_test {

using Modules = tesk2_support::TeskModules;
// Started on first use (headless, or under an Xvfb of the process's own in the window tests);
// m_pTesk null on failure.
const Modules& GetModules();
using tesk2_support::GetBinFolder;
using tesk2_support::PaintPanel;

struct Pixel
{
    int r, g, b, a;
};

// Rows and columns of the screen band where the drawing differs from a black background.
struct Ink
{
    int m_nMinX = 1 << 20, m_nMaxX = -1, m_nMinY = 1 << 20, m_nMaxY = -1;
    int m_nCount = 0;
    int m_nColoured = 0; // pixels whose channels differ much (not grey)
    std::vector<uint8_t> m_Rgba;
    int Rows() const { return m_nMaxY - m_nMinY + 1; }
};
// The ink of the screen band x0, y0 .. x1, y1 (exclusive).
Ink ReadInk(ITeskSurfaceTest* pTest, int x0, int y0, int x1, int y1);

// Draws numbered rows of nRowTall pixels over nWide x nTall of the current paint context, as a
// list that scrolls draws them: the first numbered nFirstRow, each in a colour and with a mark
// of its number's own and a line of background under it, the row numbered nLitRow in white.
void DrawNumberedRows(ITeskSurface* pSurface, int nFirstRow, int nLitRow, int nWide, int nTall,
                      int nRowTall);
// The bytes of the nWide x nTall box of R, G, B, A pixels that differ from the same box at x, y
// of a screen of such pixels nScreenWide wide (which holds it).
size_t CountDifferingBytes(const std::vector<unsigned char>& screen, int nScreenWide, int x, int y,
                           const std::vector<unsigned char>& box, int nWide, int nTall);

class DrawTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file under the temporary folder (on the "PLATFORM" search path).
    void WriteFile(const std::string& relative, const std::string& contents);
    std::string TempPath(const std::string& relative) const { return m_TempDir + "/" + relative; }
    // Schemes stay loaded for the life of the process, and loading a tag that is taken gives
    // back the scheme loaded then: the tag, or when it is taken (the test ran before in this
    // process) the tag with a number, so that every run reads its own file.
    std::string FreshSchemeTag(const char* pszTag);
    // A font of a scheme made of one "Fonts" block (pszFonts: its entries), loaded under the tag
    // from a file of that name; 0 (with a failure) when the scheme does not load.
    HFont SchemeFont(const char* pszTag, const char* pszFonts, const char* pszFont);
    // A root panel at x, y of w x t that paints through the callback, as a popup.
    PaintPanel* NewRoot(int x, int y, int w, int t, std::function<void(ITeskSurface*)> paint);
    // A child of the panel at x, y of w x t that paints through the callback.
    PaintPanel* NewChild(PaintPanel* pParent, int x, int y, int w, int t,
                         std::function<void(ITeskSurface*)> paint);
    void Frame() { m.m_pTesk->RunFrame(); }
    // ScrollPanelArea over the whole panel, then a frame: the pixels that frame painted.
    int64_t ScrollWholePanel(PanelHandle hPanel, int nDy);
    Pixel PixelAt(int x, int y);

    Modules m;
    CTempFolder m_Temp{"tesk2draw"}; // removed after TearDown
    std::string m_TempDir;
    std::vector<PaintPanel*> m_Panels;
};

} // namespace tesk2_draw_test
