// Shared fixture of the drawing side's tests: loads tesk2.so and trovash.so once per process in
// headless mode (software renderer, in-memory screen), and gives tests a client panel that
// paints through a callback, a temporary folder on the file system's search path, and pixel
// reads of the last frame.
#pragma once

#include "tesk/iclientpanel.h"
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
std::string GetBinFolder();

// A client panel whose PaintTree pushes its context, runs m_OnPaint and pops.
class PaintPanel final : public tesk::IClientPanel
{
  public:
    explicit PaintPanel(PanelHandle hParent = 0);
    ~PaintPanel();
    PanelHandle Handle() const { return m_hPanel; }
    std::function<void(ITeskSurface*)> m_OnPaint;

    PanelHandle GetPanelHandle() override { return m_hPanel; }
    void FrameUpdate() override {}
    void ApplyPendingScheme() override {}
    void PaintTree(bool bForce, bool bAllow) override;
    void Repaint() override {}
    PanelHandle HitTest(int, int, bool) override { return 0; }
    void GetInset(int& l, int& t, int& r, int& b) override { l = t = r = b = 0; }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
    void OnChildAdded(PanelHandle) override {}
    void OnSizeChanged(int, int) override {}
    void ReservedClientHook(int) override {}
    bool QueryInfo(KeyValues*) override { return false; }
    void RequestFocus(int) override {}
    bool RequestFocusPrevious(PanelHandle) override { return false; }
    bool RequestFocusNext(PanelHandle) override { return false; }
    void DispatchPanelMessage(KeyValues*, PanelHandle) override {}
    PanelHandle GetKeyFocusHandle() override { return 0; }
    int GetTabPosition() override { return 0; }
    const char* GetName() override { return "PaintPanel"; }
    const char* GetClassName() override { return "PaintPanel"; }
    SchemeHandle GetScheme() override { return 0; }
    bool IsProportional() override { return false; }
    bool IsAutoDelete() override { return false; }
    void DeletePanel() override { delete this; }
    void* GetInterface(int) override { return this; }
    tesk::Panel* GetPanel() override { return nullptr; }
    const char* GetModuleName() override { return "DrawTests"; }
    void OnTickSignal() override {}

  private:
    PanelHandle m_hPanel = 0;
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
