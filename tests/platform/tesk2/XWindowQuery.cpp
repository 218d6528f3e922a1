// Asks the X server about an SDL window, and sends it what a window manager would (kept apart:
// X11's headers clash with ours).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <cstdint>

namespace {

bool GetXWindow(uint32_t nWindowId, Display*& pDisplay, Window& window)
{
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!pWindow || !SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    pDisplay = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}

} // namespace

bool QueryXPosition(uint32_t nWindowId, int& x, int& y)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    XSync(pDisplay, False);
    Window child;
    return XTranslateCoordinates(pDisplay, window, DefaultRootWindow(pDisplay), 0, 0, &x, &y,
                                 &child) != 0;
}

unsigned long QueryXWindow(uint32_t nWindowId)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    return GetXWindow(nWindowId, pDisplay, window) ? window : 0;
}

bool SendXCloseRequest(uint32_t nWindowId)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool bSent = XSendEvent(pDisplay, window, False, NoEventMask, &event) != 0;
    XFlush(pDisplay);
    return bSent;
}
