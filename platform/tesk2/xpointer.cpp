// Kept apart from the rest of the module: X11's headers define names that clash with ours.
#include "xpointer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <cstring>

namespace tesk2 {

void EnableXPointerEvents()
{
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    if (pszDriver && strcmp(pszDriver, "x11") == 0)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool ReadXPointerEvent(const SDL_Event& event, XPointerEvent& out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& xevent = event.syswm.msg->msg.x11.event;
    switch (xevent.type) {
        case MotionNotify:
            out = {xevent.xmotion.x_root, xevent.xmotion.y_root, xevent.xmotion.x, xevent.xmotion.y,
                   false};
            return true;
        case ButtonPress:
        case ButtonRelease:
            out = {xevent.xbutton.x_root, xevent.xbutton.y_root, xevent.xbutton.x, xevent.xbutton.y,
                   false};
            return true;
        case EnterNotify:
        case LeaveNotify:
            out = {xevent.xcrossing.x_root, xevent.xcrossing.y_root, xevent.xcrossing.x,
                   xevent.xcrossing.y, true};
            return true;
        default:
            return false;
    }
#else
    (void)event;
    (void)out;
    return false;
#endif
}

bool QueryXPointer(uint32_t nWindowId, int& x, int& y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!pWindow || !SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Window root = 0, child = 0;
    int nWindowX = 0, nWindowY = 0;
    unsigned int nMask = 0;
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y,
                         &nWindowX, &nWindowY, &nMask) != 0;
#else
    (void)nWindowId;
    (void)x;
    (void)y;
    return false;
#endif
}

} // namespace tesk2
