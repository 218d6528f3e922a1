// The drawing side of the UI core module, as the module entry and the frame loop see it: the
// surface, the scheme manager and the surface test hooks, plus the calls the core side makes
// into the display (start, paint, panel release, OS window events). The core side implements
// IDisplayHost so the display can reach the panel store without knowing its classes.
// Frame-loop thread only.
#pragma once

#include "tesk/tesktypes.h"

#include <cstdint>

class IKFileSystem;
class ITeskPanel;
class ITeskSchemeManager;
class ITeskSurface;
class ITeskSurfaceTest;
union SDL_Event;

namespace tesk2 {

// What the display needs from the core side. Set once with Display_SetHost before Display_Init.
class IDisplayHost
{
  public:
    virtual ITeskPanel* GetPanelStore() = 0;
    // The screen rectangle where the panel shows (x, y, width, height) and the root that paints
    // it; false when nothing of it shows (the store's GetShownArea).
    virtual bool GetShownArea(PanelHandle hPanel, PanelHandle& hRoot, int& x, int& y, int& nWide,
                              int& nTall) = 0;
    virtual IKFileSystem* GetFileSystem() = 0; // null before Connect
    // Sets the store's popup flag of the panel (CreatePopupWindow); false when it stops being one.
    virtual void SetPopupFlag(PanelHandle hPanel, bool bPopup) = 0;
    // The client's ApplyPendingScheme, then FrameUpdate over the panel's whole subtree.
    virtual void ApplySchemeAndLayoutTree(PanelHandle hPanel) = 0;
    // A popup was activated by MovePopupToFront or SetTopLevelFocus; bKeyboardFocus is false for
    // keyboard-disabled popups, which must not take the toolkit's focus.
    virtual void OnPopupActivated(PanelHandle hPanel, bool bKeyboardFocus) = 0;
    // DeactivateWindow: when the popup is the active top level, the next popup from the front
    // that can hold the focus takes over, else the embedded panel.
    virtual void OnPopupDeactivated(PanelHandle hPanel) = 0;
    // The OS asked to close the window of the popup (the window manager's close, Alt+F4); 0 for
    // the virtual screen's one window.
    virtual void OnWindowClosed(PanelHandle hPanel) = 0;
    // The modal panel, else the active popup, else the embedded panel.
    virtual PanelHandle GetActiveTopLevel() = 0;

  protected:
    virtual ~IDisplayHost() = default;
};

// The interface objects; valid for the life of the module, usable before Display_Init.
ITeskSurface* Display_GetSurface();
ITeskSchemeManager* Display_GetSchemeManager();
ITeskSurfaceTest* Display_GetSurfaceTest();

// True when the environment asks for no display: KELM_HEADLESS=1, or SDL_VIDEODRIVER offscreen
// or dummy (implemented by the core side, which decides at Init).
bool DetectHeadless();

void Display_SetHost(IDisplayHost* pHost);
// Starts SDL video, or the in-memory virtual screen when the headless switch is on. Returns
// false, with a warning naming the display, when the display cannot be opened or not even the
// in-memory screen can be made.
bool Display_Init();
void Display_Shutdown();

// Paints the embedded panel, then every visible popup back to front, and presents. Called once
// per frame by RunFrame after the pending schemes are applied.
void Display_PaintFrame();

// Drops everything the display keeps about a released panel (popup entry, OS window).
void Display_PanelReleased(PanelHandle hPanel);

// True when each popup has its own OS window (X11); false on the virtual screen.
bool Display_IsMultiWindow();
// Turns a position inside the SDL window with that id into screen coordinates; false for an
// unknown window.
bool Display_WindowToScreen(uint32_t nWindowId, int& x, int& y);
// The popup shown in that SDL window (0 when none, or on the virtual screen).
PanelHandle Display_GetWindowPanel(uint32_t nWindowId);
// SDL window events (moved, resized, shown, close requested): the display follows OS moves of
// popup windows into the store. The input side keeps handling the rest of the event.
void Display_HandleEvent(const SDL_Event& event);
// The screen position of the SDL window with that id; false for an unknown window.
bool Display_GetWindowScreenPos(uint32_t nWindowId, int& x, int& y);
// Hands the input method's candidate position (screen coordinates) to the OS.
void Display_SetTextInputPos(int x, int y);
// Marks the area where the panel shows dirty (the surface's InvalidatePanel).
void Display_InvalidatePanel(PanelHandle hPanel);
// While a partial repaint is under way: true, with the screen rectangle it paints (x1, y1
// exclusive); nothing drawn outside it shows.
bool Display_GetPaintRegion(int& x0, int& y0, int& x1, int& y1);
// A button went down in one of the module's OS windows: at the end of the frame the active
// top level's window takes the X input focus, wherever it is.
void Display_ClaimInputFocus();

} // namespace tesk2
