// The X input focus among SDL's X windows. Without a window manager SDL gives each window it
// shows the focus with nothing to fall back to, so the focus is lost once that window goes, and
// nothing hands it back on a click; the surface does through these. Also the move of a shown
// window that waits for no answer. Kept apart from the rest of the module: X11's headers define
// names that clash with ours. Frame-loop thread only.
#pragma once

struct SDL_Window;
union SDL_Event;

namespace tesk2 {

// The X window of an SDL window; 0 when it is not an X window.
unsigned long GetXWindowOf(SDL_Window* pWindow);
// The window that holds the X input focus on the SDL window's display, 0 when none does (None,
// PointerRoot or the root window). False when the SDL window is not an X window.
bool QueryXInputFocus(SDL_Window* pWindow, unsigned long& nFocus);
// Asks the X server for the focus changes on the root window of the SDL window's display as
// well (the focus going to no window or to the pointer's, which tell no window of ours), once per
// display; SDL already asks for its own windows'.
void WatchXFocusChanges(SDL_Window* pWindow);
// True when the event is an X FocusIn or FocusOut handed over by SDL (SDL_SYSWMEVENT).
bool IsXFocusEvent(const SDL_Event& event);
// XGetInputFocus round trips made so far (QueryXInputFocus).
int GetXFocusQueryCount();
// Gives the SDL window the X input focus; when it goes, the focus follows the pointer. Nothing
// happens to a window that is not viewable.
void SetXInputFocus(SDL_Window* pWindow);
// Stops the X server's keymap events to the SDL window. SDL selects them on each of its windows
// and answers each, sent after every FocusIn and EnterNotify, by reading the whole keyboard's
// state again (four round trips); its answer to the FocusIn itself reads the same, and keys reach
// the focused window wherever the pointer is. The mask SDL gives its windows is learnt from the
// first window of a display (one round trip) and kept.
void DropXKeymapEvents(SDL_Window* pWindow);
// Asks for the SDL window's corner (outside its frame, as SDL places it) at x, y on its X display
// and returns at once: SDL's own move waits several round trips for the window manager's answer,
// which SDL learns from the window's configure events all the same. False, with nothing sent,
// when the SDL window is not an X window.
bool MoveXWindow(SDL_Window* pWindow, int x, int y);

} // namespace tesk2
