// The pointer on an X display as the X server has it: the position that X11 pointer events
// carry (root and window coordinates, at the moment the server made the event), which SDL's own
// mouse events drop, the pointer asked of the server now, and the desktop's double-click
// settings. SDL hands the X events over as
// SDL_SYSWMEVENT once EnableXPointerEvents ran. Frame-loop thread only.
#pragma once

#include <cstdint>

union SDL_Event;

namespace tesk2 {

struct XPointerEvent
{
    int m_nRootX = 0, m_nRootY = 0;     // on the X root window: the screen
    int m_nWindowX = 0, m_nWindowY = 0; // relative to the event's window
    bool m_bCrossing = false;           // the pointer entered or left the window
};

// Asks SDL for the X events (nothing on other video drivers).
void EnableXPointerEvents();
// True when the event is an X pointer event (motion, button, enter, leave), with its position.
bool ReadXPointerEvent(const SDL_Event& event, XPointerEvent& out);
// The pointer on the root window of the SDL window's X display, asked of the server (SDL's own
// global mouse state is a cache that pointer motion does not always refresh). False when the
// window is not an X window.
bool QueryXPointer(uint32_t nWindowId, int& x, int& y);
// The desktop's double-click time (ms) and distance (px) from its X settings manager
// ("Net/DoubleClickTime", "Net/DoubleClickDistance"); a value the desktop does not give stays
// as it is. False when there is no X display or no settings manager.
bool ReadXDoubleClickSettings(int& nTimeMillis, int& nDistance);

} // namespace tesk2
