// Asks the X server about an SDL window, sends it what a window manager would and starts one
// (kept apart: X11's headers clash with ours).
#include "testsupport/XCloseRequest.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns an SDL window id into the X display and window behind it and makes Xlib calls on them, so
// the answers come from the X server and not from SDL's own records. The functions that take a
// window id go through GetXWindow first and give false or 0 when the id is unknown or SDL is not
// running on X11. They borrow SDL's connection, which must not be closed here; the others open
// their own from DISPLAY. Two things outlive a call: the settings connection, held until
// ReleaseXSettings, and the window manager's process id, needed at exit.
bool GetXWindow(uint32_t nWindowId, Display*& pDisplay, Window& window)
{
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout the caller was built with, so it has to be set
    // before SDL_GetWindowWMInfo.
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
    // Sends what SDL still has buffered on this connection and waits until the server has
    // processed it, so a move asked for just before is not missed.
    XSync(pDisplay, False);
    Window child;
    // The window's own corner (0, 0) is translated to root coordinates because the position in its
    // attributes is relative to its parent, which is a frame once a window manager has reparented
    // it. Zero means the two windows are on different screens.
    return XTranslateCoordinates(pDisplay, window, DefaultRootWindow(pDisplay), 0, 0, &x, &y,
                                 &child) != 0;
}

bool QueryXSelectedEvents(uint32_t nWindowId, bool& bKeymap, bool& bInputAndWindow)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, window, &attributes))
        return false;
    constexpr long kInputAndWindow = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                     ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                     LeaveWindowMask | FocusChangeMask | ExposureMask |
                                     StructureNotifyMask | PropertyChangeMask;
    // your_event_mask holds only what this connection selected, and the connection is SDL's, so
    // the choices of other clients do not show up here.
    bKeymap = (attributes.your_event_mask & KeymapStateMask) != 0;
    // Compared with the whole mask, since a plain non-zero test would pass with one event kind
    // selected. If only PropertyChangeMask were missing, this gives false; extra selected events
    // do no harm.
    bInputAndWindow = (attributes.your_event_mask & kInputAndWindow) == kInputAndWindow;
    return true;
}

bool QueryXSize(uint32_t nWindowId, int& nWide, int& nTall)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    XSync(pDisplay, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, window, &attributes))
        return false;
    nWide = attributes.width;
    nTall = attributes.height;
    return true;
}

bool QueryXPixel(uint32_t nWindowId, int x, int y, int& r, int& g, int& b)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    XSync(pDisplay, False);
    XImage* pImage = XGetImage(pDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return false;
    const unsigned long nPixel = XGetPixel(pImage, 0, 0);
    XDestroyImage(pImage);
    // The pixel is laid out as 0xRRGGBB: 0x3C5AA0 gives 60, 90, 160.
    r = static_cast<int>(nPixel >> 16 & 0xFF);
    g = static_cast<int>(nPixel >> 8 & 0xFF);
    b = static_cast<int>(nPixel & 0xFF);
    return true;
}

std::vector<unsigned char> QueryXScreen(int& nWide, int& nTall)
{
    // Zeroed first so that the failure paths return an empty vector together with a size of 0 by
    // 0.
    nWide = nTall = 0;
    std::vector<unsigned char> pixels;
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return pixels;
    const Window root = DefaultRootWindow(pDisplay);
    XWindowAttributes attributes;
    XImage* pImage = nullptr;
    if (XGetWindowAttributes(pDisplay, root, &attributes))
        pImage = XGetImage(pDisplay, root, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (pImage) {
        nWide = attributes.width;
        nTall = attributes.height;
        // The cast makes the whole product a size_t. A 1280 by 720 screen reserves 3,686,400
        // bytes, so the pushes below never reallocate.
        pixels.reserve(static_cast<size_t>(nWide) * nTall * 4);
        for (int y = 0; y < nTall; ++y) {
            for (int x = 0; x < nWide; ++x) {
                const unsigned long nPixel = XGetPixel(pImage, x, y);
                pixels.push_back(static_cast<unsigned char>(nPixel >> 16 & 0xFF));
                pixels.push_back(static_cast<unsigned char>(nPixel >> 8 & 0xFF));
                pixels.push_back(static_cast<unsigned char>(nPixel & 0xFF));
                pixels.push_back(255);
            }
        }
        XDestroyImage(pImage);
    }
    XCloseDisplay(pDisplay);
    return pixels;
}

unsigned long QueryXWindow(uint32_t nWindowId)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    return GetXWindow(nWindowId, pDisplay, window) ? window : 0;
}

bool SyncXEvents(uint32_t nWindowId)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    // False keeps the events that arrive during the wait in the queue; True would throw away the
    // very input the caller wants handled.
    XSync(pDisplay, False);
    return true;
}

bool SendXCloseRequest(uint32_t nWindowId)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    return GetXWindow(nWindowId, pDisplay, window) &&
           testsupport::SendXCloseRequest(pDisplay, window);
}

namespace {
// Stays open while the settings are offered: when a client disconnects, the server destroys its
// window and the selection loses its owner.
Display* s_pSettingsDisplay = nullptr;

// Appends the value least significant byte first, whatever the host's order: 24 becomes 24, 0, 0,
// 0.
void Put32(std::vector<unsigned char>& out, uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(nValue >> (8 * i)));
}

// Appends one record: type, a pad byte, the name's length in two bytes, the name padded to four, a
// serial and the value. "Net/DoubleClickTime" has 19 characters, so 4 + 19 = 23 is padded to 24
// and the record takes 32 bytes. Padding by the total size works because the header is 12 bytes
// and each record ends on a multiple of four.
void PutIntSetting(std::vector<unsigned char>& out, const std::string& name, int nValue)
{
    out.push_back(0); // integer
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(name.size()));
    out.push_back(static_cast<unsigned char>(name.size() >> 8));
    out.insert(out.end(), name.begin(), name.end());
    while (out.size() % 4)
        out.push_back(0);
    Put32(out, 0); // last change
    Put32(out, static_cast<uint32_t>(nValue));
}
} // namespace

bool OwnXSettings(int nDoubleClickTime, int nDoubleClickDistance)
{
    s_pSettingsDisplay = XOpenDisplay(nullptr);
    if (!s_pSettingsDisplay)
        return false;
    Display* pDisplay = s_pSettingsDisplay;
    const Window window =
        XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
    std::vector<unsigned char> data = {0, 0, 0, 0}; // least significant byte first
    Put32(data, 1);                                 // serial
    // The number of records that follow; it must match the PutIntSetting calls below.
    Put32(data, 3);
    PutIntSetting(data, "Net/DoubleClickTime", nDoubleClickTime);
    PutIntSetting(data, "Gtk/CursorThemeSize", 24);
    PutIntSetting(data, "Net/DoubleClickDistance", nDoubleClickDistance);
    const Atom settings = XInternAtom(pDisplay, "_XSETTINGS_SETTINGS", False);
    // Format 8 stores plain bytes that the server never swaps, which is why the data states its
    // own byte order. The property is written before the selection is taken, so a client that
    // finds the owner finds the settings too.
    XChangeProperty(pDisplay, window, settings, settings, 8, PropModeReplace, data.data(),
                    static_cast<int>(data.size()));
    // Each screen has its own selection; screen 0 gives "_XSETTINGS_S0".
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(pDisplay));
    XSetSelectionOwner(pDisplay, XInternAtom(pDisplay, selection.c_str(), False), window,
                       CurrentTime);
    // Without this the requests could stay in Xlib's buffer, and a program started after the
    // return would find no settings manager.
    XSync(pDisplay, False);
    return true;
}

void ReleaseXSettings()
{
    // Closing the connection is what ends the ownership. The null check and the reset below let
    // this be called twice, or without OwnXSettings.
    if (s_pSettingsDisplay)
        XCloseDisplay(s_pSettingsDisplay);
    s_pSettingsDisplay = nullptr;
}

bool SetXWorkArea(bool bSet, int x, int y, int nWide, int nTall)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    const Atom workArea = XInternAtom(pDisplay, "_NET_WORKAREA", False);
    if (bSet) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits; an int array
        // would be misread.
        const long values[4] = {x, y, nWide, nTall};
        XChangeProperty(pDisplay, DefaultRootWindow(pDisplay), workArea, XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
    } else {
        XDeleteProperty(pDisplay, DefaultRootWindow(pDisplay), workArea);
    }
    XSync(pDisplay, False);
    // The property belongs to the root window and outlives this connection, so a caller that sets
    // it needs a second call with bSet false to take it away.
    XCloseDisplay(pDisplay);
    return true;
}

bool QueryXFocus(uint32_t nWindowId, unsigned long& nFocus)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    Window focus = None;
    int nRevertTo = 0;
    XGetInputFocus(pDisplay, &focus, &nRevertTo);
    nFocus = focus;
    return true;
}

bool DropXFocus(uint32_t nWindowId)
{
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!GetXWindow(nWindowId, pDisplay, window))
        return false;
    // With the focus at None the server discards key events until a focus is set again.
    XSetInputFocus(pDisplay, None, RevertToNone, CurrentTime);
    XSync(pDisplay, False);
    return true;
}

namespace {
pid_t s_WindowManagerPid = 0;

void StopXWindowManager()
{
    // Only a real child may be signalled: kill with 0 would reach this whole process group.
    if (s_WindowManagerPid > 0) {
        kill(s_WindowManagerPid, SIGTERM);
        // Reaps the child, so that it is gone and leaves no zombie when the handler returns.
        waitpid(s_WindowManagerPid, nullptr, 0);
        s_WindowManagerPid = 0;
    }
}

// A window manager of the desktop standard names its check window on the root window.
bool WindowManagerRuns(Display* pDisplay)
{
    Atom type = None;
    int nFormat = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char* pData = nullptr;
    const Atom check = XInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    // One 32-bit unit is enough for a window id. A missing property comes back with type None and
    // no items, which the return value tests.
    XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), check, 0, 1, False, AnyPropertyType,
                       &type, &nFormat, &nItems, &nAfter, &pData);
    if (pData)
        XFree(pData);
    return type != None && nItems == 1;
}
} // namespace

bool StartXWindowManager()
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        // The X server's built-in font: it has no others.
        execlp("evilwm", "evilwm", "-fn", "fixed", static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which plain exit would run a second time.
        _exit(127);
    }
    bool bRuns = false;
    if (pid > 0) {
        s_WindowManagerPid = pid;
        atexit(StopXWindowManager);
        // 200 rounds of 50 ms make the 10 s limit. When fork fails, the loop is never entered and
        // the result is false.
        for (int i = 0; i < 200 && !bRuns; ++i) {
            usleep(50000);
            bRuns = WindowManagerRuns(pDisplay);
        }
    }
    XCloseDisplay(pDisplay);
    return bRuns;
}
