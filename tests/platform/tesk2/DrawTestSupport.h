// Shared fixture of the drawing side's tests: loads tesk2.so and trovash.so once per process in
// headless mode (software renderer, in-memory screen), and gives tests a client panel that
// paints through a callback, a temporary folder on the file system's search path, and pixel
// reads of the last frame.
#pragma once

#include "ClientPanelStub.h"
#include "ModuleLoading.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "trovash/ifilesystem.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tesk2_draw_test {

struct Modules
{
    ITesk* m_pTesk = nullptr;
    ITeskPanel* m_pPanel = nullptr;
    ITeskSurface* m_pSurface = nullptr;
    ITeskSurfaceTest* m_pSurfaceTest = nullptr;
    ITeskSchemeManager* m_pSchemes = nullptr;
    IKFileSystem* m_pFileSystem = nullptr;
};
// Loaded on first use with the environment already set by the caller; members null on failure.
const Modules& GetModules();
using tesk2_support::GetBinFolder;

// A client panel whose PaintTree pushes its context, runs m_OnPaint and pops.
class PaintPanel final : public tesk2_support::ClientPanelStub
{
  public:
    explicit PaintPanel(PanelHandle hParent = 0);
    ~PaintPanel() override;
    PanelHandle Handle() const { return m_hPanel; }
    std::function<void(ITeskSurface*)> m_OnPaint;

    void PaintTree(bool bForce, bool bAllow) override;
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
};

struct Pixel
{
    int r, g, b, a;
};

class DrawTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file under the temporary folder (on the "PLATFORM" search path).
    void WriteFile(const std::string& relative, const std::string& contents);
    std::string TempPath(const std::string& relative) const { return m_TempDir + "/" + relative; }
    // A font of a scheme made of one "Fonts" block (pszFonts: its entries), loaded under the tag
    // from a file of that name; 0 (with a failure) when the scheme does not load.
    HFont SchemeFont(const char* pszTag, const char* pszFonts, const char* pszFont);
    // A root panel at x, y of w x t that paints through the callback, as a popup.
    PaintPanel* NewRoot(int x, int y, int w, int t, std::function<void(ITeskSurface*)> paint);
    void Frame() { m.m_pTesk->RunFrame(); }
    Pixel PixelAt(int x, int y);

    Modules m;
    std::string m_TempDir;
    std::vector<PaintPanel*> m_Panels;
};

// Starts Xvfb on a free display number and points DISPLAY at it; false when it cannot start.
bool StartXvfb(int nWide, int nTall);
void StopXvfb();

} // namespace tesk2_draw_test
