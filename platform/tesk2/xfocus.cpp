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

Display* s_pWatchedDisplay = nullptr; // the display whose root's focus changes are asked for
int s_nFocusQueries = 0;
// The event mask SDL selects on its windows of that display (the same for each).
Display* s_pMaskDisplay = nullptr;
int s_nMaskConnection = -1;
long s_nSdlWindowMask = 0;

} // namespace

void WatchXFocusChanges(SDL_Window* pWindow)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetX11Info(pWindow, pDisplay, window) || pDisplay == s_pWatchedDisplay)
        return;
    s_pWatchedDisplay = pDisplay;
    const Window root = DefaultRootWindow(pDisplay);
    XWindowAttributes attributes;
    const long nMask = XGetWindowAttributes(pDisplay, root, &attributes)
                           ? attributes.your_event_mask
                           : NoEventMask;
    XSelectInput(pDisplay, root, nMask | FocusChangeMask);
}

bool IsXFocusEvent(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const int nType = event.syswm.msg->msg.x11.event.type;
    return nType == FocusIn || nType == FocusOut;
#else
    (void)event;
    return false;
#endif
}

int GetXFocusQueryCount()
{
    return s_nFocusQueries;
}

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
    ++s_nFocusQueries;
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
    // The errors of requests sent before go to the handler they were meant for; once the server
    // has answered every request sent (a focus query just before), there can be none.
    if (LastKnownRequestProcessed(pDisplay) != XNextRequest(pDisplay) - 1)
        XSync(pDisplay, False);
    // A window that is not viewable makes the request fail, and the focus stays where it was.
    XErrorHandler pOldHandler = XSetErrorHandler(IgnoreFocusError);
    XSetInputFocus(pDisplay, window, RevertToPointerRoot, CurrentTime);
    XSync(pDisplay, False);
    XSetErrorHandler(pOldHandler);
}

void DropXKeymapEvents(SDL_Window* pWindow)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetX11Info(pWindow, pDisplay, window))
        return;
    if (pDisplay != s_pMaskDisplay || ConnectionNumber(pDisplay) != s_nMaskConnection) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(pDisplay, window, &attributes))
            return;
        s_pMaskDisplay = pDisplay;
        s_nMaskConnection = ConnectionNumber(pDisplay);
        s_nSdlWindowMask = attributes.your_event_mask;
    }
    XSelectInput(pDisplay, window, s_nSdlWindowMask & ~KeymapStateMask);
}

bool MoveXWindow(SDL_Window* pWindow, int x, int y)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetX11Info(pWindow, pDisplay, window))
        return false;
    // SDL places the window's frame: the frame's edges are the window manager's extents.
    int nTop = 0, nLeft = 0;
    if (SDL_GetWindowBordersSize(pWindow, &nTop, &nLeft, nullptr, nullptr) != 0)
        nTop = nLeft = 0;
    XMoveWindow(pDisplay, window, x - nLeft, y - nTop);
    XFlush(pDisplay);
    return true;
}

} // namespace tesk2
