// Kept apart from the rest of the module: X11's headers define names that clash with ours.
#include "xfocus.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace tesk2 {

namespace {

// Installed while the focus is set: a window unmapped meanwhile makes an error that would
// otherwise end the process, and leaving the focus where it was is all that can be done.
int IgnoreFocusError(Display*, XErrorEvent*)
{
    return 0;
}

bool GetX11Info(SDL_Window* pWindow, Display*& pDisplay, Window& window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!pWindow || !SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return false;
    pDisplay = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}

} // namespace

unsigned long GetXWindowOf(SDL_Window* pWindow)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    return GetX11Info(pWindow, pDisplay, window) ? window : 0;
}

bool QueryXInputFocus(SDL_Window* pWindow, unsigned long& nFocus)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetX11Info(pWindow, pDisplay, window))
        return false;
    Window focus = None;
    int nRevertTo = 0;
    XGetInputFocus(pDisplay, &focus, &nRevertTo);
    const bool bNone = focus == None || focus == PointerRoot ||
                       focus == RootWindow(pDisplay, DefaultScreen(pDisplay));
    nFocus = bNone ? 0 : focus;
    return true;
}

void SetXInputFocus(SDL_Window* pWindow)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetX11Info(pWindow, pDisplay, window))
        return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, window, &attributes) || attributes.map_state != IsViewable)
        return;
    XSync(pDisplay, False);
    XErrorHandler pOldHandler = XSetErrorHandler(IgnoreFocusError);
    XSetInputFocus(pDisplay, window, RevertToPointerRoot, CurrentTime);
    XSync(pDisplay, False);
    XSetErrorHandler(pOldHandler);
}

} // namespace tesk2
