// Asks the X server where an SDL window stands (kept apart: X11's headers clash with ours).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <cstdint>

bool QueryXPosition(uint32_t nWindowId, int& x, int& y)
{
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!pWindow || !SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* pDisplay = info.info.x11.display;
    XSync(pDisplay, False);
    Window child;
    return XTranslateCoordinates(pDisplay, info.info.x11.window, DefaultRootWindow(pDisplay), 0, 0,
                                 &x, &y, &child) != 0;
}
