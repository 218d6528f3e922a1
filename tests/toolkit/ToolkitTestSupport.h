// Shared fixtures of the toolkit's tests: load the real UI core (tesk2.so, headless, software
// renderer, a 640 x 480 virtual screen) and the file system once per process, connect the
// toolkit's interface globals to them, start the control library and load the default scheme.
// ToolkitTest gives each test a temporary folder, the pinned DejaVu fonts, a popup root that
// paints through a callback and pixel reads of what it painted; PanelTreeTest gives each test a
// tesk::Panel root set as the surface's embedded panel, which deletes its auto-delete children
// at the end.
#pragma once

#include "TeskHarness.h"
#include "kelm0/dbg.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesk {
class Panel;
}

namespace toolkit_test {

struct Modules
{
    ITesk* m_pTesk = nullptr;
    ITeskPanel* m_pPanel = nullptr;
    ITeskSurface* m_pSurface = nullptr;
    ITeskSurfaceTest* m_pSurfaceTest = nullptr;
    ITeskSchemeManager* m_pSchemes = nullptr;
    ILocalize* m_pLocalize = nullptr;
    ITeskTest* m_pTest = nullptr;
    ITeskInput* m_pInput = nullptr;
    IKFileSystem* m_pFileSystem = nullptr;
    SchemeHandle m_hScheme = 0; // the default scheme, "resource/TeskScheme.res"
};
// Loaded, started and connected to the globals on first use; m_pTesk is null on failure.
const Modules& GetModules();

// A popup root that paints through m_OnPaint inside its own paint context.
class PaintRoot final : public tesk2_support::ClientPanelStub
{
  public:
    PaintRoot();
    ~PaintRoot() override;
    PanelHandle Handle() const { return m_hPanel; }
    std::function<void()> m_OnPaint;

    void PaintTree(bool bForce, bool bAllow) override;
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
};

// What a painted area holds: R, G, B, A bytes, row by row.
struct Picture
{
    int m_nWide = 0;
    int m_nTall = 0;
    std::vector<unsigned char> m_Bytes;
    bool operator==(const Picture& other) const;
    // Columns that hold anything but the black background.
    int InkLeft() const;
    int InkRight() const; // one past the last inked column; 0 when nothing is inked
    int InkBottom() const;
};

class ToolkitTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A font of the pinned "DejaVu Sans" with that height in pixels.
    HFont DejaVuFont(int nTall);
    // Paints on black into the top-left w x t of the screen and reads it back.
    Picture Render(int nWide, int nTall, const std::function<void()>& paint);

    Modules m;
    std::string m_TempDir;
    PaintRoot* m_pRoot = nullptr;
};

// Collects every logged line (developer lines included) while it lives.
class LogCapture final : public ILoggingListener
{
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;
    // The lines that contain the fragment.
    int Count(const std::string& fragment) const;
    std::vector<std::string> m_Lines;

  private:
    int m_nOldDeveloperLevel;
};

class PanelTreeTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    void Frame(int nFrames = 1);
    // R, G, B, A of one screen pixel of the last frame.
    std::vector<int> PixelAt(int x, int y);

    Modules m;
    tesk::Panel* m_pRoot = nullptr;
};

} // namespace toolkit_test
