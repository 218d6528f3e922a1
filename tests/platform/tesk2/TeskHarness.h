// The one way tests and benchmarks reach the real UI core: trovash.so and tesk2.so loaded from
// the bin folder (ModuleLoading.h), the file system connected and initialised, the UI core
// connected to it, initialised and started, headless at a chosen screen size, on an X server of
// the process's own (Xvfb) or on a Wayland compositor of its own (weston on such an X server).
// Then frames, pixels and the pinned clock. The modules are loaded once per process and never
// unloaded; everything here runs on the UI thread.
//
//     const tesk2_support::TeskModules& m = tesk2_support::StartTesk({});
//     tesk2_support::PaintPanel root;          // paints through root.m_OnPaint
//     m.m_pSurface->CreatePopupWindow(root.Handle(), false, true, false, true, true);
//     m.m_pTest->SetClock(50000000);           // clock, input injection: ITeskTest
//     tesk2_support::RunFrames();
//     tesk2_support::Picture picture = tesk2_support::ReadScreen(0, 0, 40, 20);
#pragma once

#include "ClientPanelStub.h"
#include "ModuleLoading.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "tesk/itesktest.h"
#include "trovash/ifilesystem.h"

#include <functional>
#include <string>
#include <vector>

namespace tesk2_support {

// The seven interfaces of the UI core, its two test interfaces and the file system it uses. All
// null when the modules did not load; m_pTesk alone is null when the UI core did not start.
struct TeskModules
{
    InterfaceFactoryFn m_pfnFactory = nullptr; // tesk2.so's CreateInterface
    IKFileSystem* m_pFileSystem = nullptr;
    ITesk* m_pTesk = nullptr;
    ITeskPanel* m_pPanel = nullptr;
    ITeskSurface* m_pSurface = nullptr;
    ITeskInput* m_pInput = nullptr;
    ITeskSchemeManager* m_pSchemes = nullptr;
    ITeskSystem* m_pSystem = nullptr;
    ILocalize* m_pLocalize = nullptr;
    ITeskTest* m_pTest = nullptr;               // input injection, the clock, queue counts
    ITeskSurfaceTest* m_pSurfaceTest = nullptr; // pixels, screenshots, OS windows
};

enum class TeskDisplay {
    Headless, // the virtual screen in memory, software renderer
    Xvfb,     // an X server started for this process: each popup is an OS window
    // A Wayland compositor started for this process, drawing into a window of such an X server:
    // the virtual screen in one OS window, placed where the compositor likes.
    Wayland,
};

struct TeskStartOptions
{
    TeskDisplay m_Display = TeskDisplay::Headless;
    // The virtual screen headless and on Wayland; the X server's screen under Xvfb.
    int m_nScreenWide = 640;
    int m_nScreenTall = 480;
    // Under Xvfb: runs once the X server is up, before the UI core connects to it (to start a
    // window manager); false fails the start.
    std::function<bool()> m_OnXServer = nullptr;
};

// Loads, connects, initialises and starts the UI core on the first call; later calls return
// the same modules whatever their options. Reasons for a failure go to standard error.
const TeskModules& StartTesk(const TeskStartOptions& options);
// A factory that answers what tesk2.so answers, for ConnectInterfaces; nothing before StartTesk.
void* TeskFactory(const char* pszName, int* pReturnCode);

// Runs nFrames frames of the UI core (input, messages, ticks, schemes, paint, deletions).
void RunFrames(int nFrames = 1);

// Pixels of the screen as the last frame left them: R, G, B, A bytes, row by row.
struct Picture
{
    int m_nWide = 0;
    int m_nTall = 0;
    std::vector<unsigned char> m_Bytes;

    const unsigned char* At(int x, int y) const { return &m_Bytes[4 * (y * m_nWide + x)]; }
    bool operator==(const Picture& other) const
    {
        return m_nWide == other.m_nWide && m_nTall == other.m_nTall && m_Bytes == other.m_Bytes;
    }
    bool operator!=(const Picture& other) const { return !(*this == other); }
};
// The screen area x, y, w x t; an empty picture when nothing was painted yet.
Picture ReadScreen(int x, int y, int nWide, int nTall);
// The whole screen as a PNG file at an OS path.
bool WriteScreenPNG(const char* pszPath);

// A client panel that paints through m_OnPaint inside its own paint context (origin at its
// top-left, clipped to it), then its children; it deletes itself when the UI core asks.
class PaintPanel : public ClientPanelStub
{
  public:
    explicit PaintPanel(PanelHandle hParent = 0);
    ~PaintPanel() override;
    PaintPanel(const PaintPanel&) = delete;
    PaintPanel& operator=(const PaintPanel&) = delete;

    PanelHandle Handle() const { return m_hPanel; }
    std::function<void(ITeskSurface*)> m_OnPaint;

    void PaintTree(bool bForce, bool bAllow) override;
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
};

// Starts Xvfb on a display number it picks itself and points DISPLAY at it; false when it
// cannot start. StartTesk calls it for TeskDisplay::Xvfb; the server stops at exit.
bool StartXvfb(int nWide, int nTall);
void StopXvfb();
// Starts a Wayland compositor (weston, package weston) that shows its nWide x nTall output in a
// window at the top-left corner of the X server of DISPLAY (an X server with no window manager,
// as StartXvfb's), with a runtime folder and a configuration of its own (no panel, a plain
// background, no blanking); points XDG_RUNTIME_DIR and WAYLAND_DISPLAY at it once it takes
// clients. False when it does not within 20 s. It stops at exit.
bool StartWeston(int nWide, int nTall);
// Under TeskDisplay::Wayland: the room the compositor's output has around the virtual screen,
// where it places a window, and the strip of the X screen right of that output (the pointer
// leaves the compositor there).
constexpr int kWaylandOutputMargin = 200;
constexpr int kWaylandOffOutputStrip = 40;

// Runs frames for at least nMillis of real time, a few milliseconds apart, as the tool's loop
// does, so that the X server's events come in between them.
void RunFramesFor(int nMillis);

} // namespace tesk2_support
