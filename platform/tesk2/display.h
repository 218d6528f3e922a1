// The drawing side of the UI core module, as the module entry and the frame loop see it: the
// surface, the scheme manager and the surface test hooks, plus the calls the core side makes
// into the display (start, paint, panel release, OS window events). What the display needs
// from the core side is in displayhost.h.
// Frame-loop thread only.
#pragma once

#include "tesk/tesktypes.h"

#include <cstdint>

class ITeskSchemeManager;
class ITeskSurface;
class ITeskSurfaceTest;
union SDL_Event;

namespace tesk2 {

class IDisplayHost;

// The interface objects; valid for the life of the module, usable before Display_Init.
ITeskSurface* Display_GetSurface();
ITeskSchemeManager* Display_GetSchemeManager();
ITeskSurfaceTest* Display_GetSurfaceTest();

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
