// The window manager's close request (WM_DELETE_WINDOW in a WM_PROTOCOLS client message), as a
// title bar's close button or Alt+F4 of a window manager sends it. For the X-only files of the
// window tests: X11's headers clash with ours.
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

// Sends the request to the window on that connection and flushes it; false when it could not
// be sent.
inline bool SendXCloseRequest(Display* pDisplay, Window window)
{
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

} // namespace testsupport
