// What the window tests ask of the X server directly about an SDL window (by its SDL id), a
// desktop settings manager of their own, and a window manager.
#pragma once

#include <cstdint>
#include <vector>

// The window's top-left corner on the X root window.
bool QueryXPosition(uint32_t nWindowId, int& x, int& y);
// The window's size and the colour of one of its pixels as the X server shows them (a 24-bit
// true-colour visual); false when the window is unknown or the point outside it.
bool QueryXSize(uint32_t nWindowId, int& nWide, int& nTall);
bool QueryXPixel(uint32_t nWindowId, int x, int y, int& r, int& g, int& b);
// The whole screen of the X server of DISPLAY as it shows now (a 24-bit true-colour visual): R, G,
// B, 255 per pixel, row by row, and its size; empty when there is no X server.
std::vector<unsigned char> QueryXScreen(int& nWide, int& nTall);
// What SDL's connection asks the X server to send of the window: keymap events, and the key,
// button, pointer, crossing, focus, exposure, structure and property events. False when the
// window is unknown.
bool QueryXSelectedEvents(uint32_t nWindowId, bool& bKeymap, bool& bInputAndWindow);
// The X window id (0 when unknown), for xdotool.
unsigned long QueryXWindow(uint32_t nWindowId);
// Waits for the X server's answer on the SDL window's connection: every event that input sent
// before (xdotool has finished: it waits for the server as it closes) is then queued in this
// process, so the next frame takes all of them. False when the window is unknown.
bool SyncXEvents(uint32_t nWindowId);
// The window manager's close request (WM_DELETE_WINDOW), as Alt+F4 or a title-bar close sends.
bool SendXCloseRequest(uint32_t nWindowId);
// Acts as the desktop's settings manager (XSETTINGS) with these double-click values until
// ReleaseXSettings; programs started meanwhile read them.
bool OwnXSettings(int nDoubleClickTime, int nDoubleClickDistance);
void ReleaseXSettings();
// The window that holds the X input focus on the SDL window's display: its X id, 0 for None, 1
// for PointerRoot; false when the window is unknown.
bool QueryXFocus(uint32_t nWindowId, unsigned long& nFocus);
// Takes the X input focus from every window (None), as when the window that had it went away.
bool DropXFocus(uint32_t nWindowId);
// Sets the desktop's work area on the root window of DISPLAY (_NET_WORKAREA, as a window manager
// does), or removes it when bSet is false.
bool SetXWorkArea(bool bSet, int x, int y, int nWide, int nTall);
// Starts a small window manager (evilwm, which follows the window hints of the desktop
// standard) on the X server of DISPLAY and waits until it manages the screen; it is stopped at
// exit. False when it is not up within 10 s.
bool StartXWindowManager();
