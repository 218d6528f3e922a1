/*
 * Asks the selection's owner to convert the text into a property on a throwaway window, then polls
 * for the answer and copies the property out. The caller's pump runs between polls on this same
 * thread, so an owner in the same process can reply. Once the display is open, every outcome
 * reaches the shared clean-up at the end.
 */
#include "XClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <unistd.h>

namespace testsupport {

bool ReadXClipboard(std::string& strText, const std::function<void()>& pump, int nTimeoutMs)
{
    strText.clear();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    const Atom clipboard = XInternAtom(pDisplay, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(pDisplay, "UTF8_STRING", False);
    const Atom property = XInternAtom(pDisplay, "KELM_TEST_CLIPBOARD", False);
    // Never mapped; it only gives the owner a place to put the property and send its
    // SelectionNotify.
    const Window window =
        XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
    bool bRead = false;
    if (XGetSelectionOwner(pDisplay, clipboard) != None) {
        XConvertSelection(pDisplay, clipboard, utf8, property, window, CurrentTime);
        XFlush(pDisplay);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        bool bAnswered = false;
        while (!bAnswered && std::chrono::steady_clock::now() < end) {
            XEvent event;
            if (!XCheckTypedWindowEvent(pDisplay, window, SelectionNotify, &event)) {
                if (pump)
                    pump();
                // Pauses 5 ms per miss, so the default 5000 ms allows at most about 1000 looks.
                usleep(5000);
                continue;
            }
            bAnswered = true;
            if (event.xselection.property == None)
                break;
            Atom type = None;
            int nFormat = 0;
            unsigned long nItems = 0, nAfter = 0;
            unsigned char* pData = nullptr;
            // The length counts 4-byte units, so 1 << 20 asks for up to 4 MiB.
            if (XGetWindowProperty(pDisplay, window, property, 0, 1 << 20, True, AnyPropertyType,
                                   &type, &nFormat, &nItems, &nAfter, &pData) == Success &&
                type == utf8 && nFormat == 8) {
                strText.assign(reinterpret_cast<const char*>(pData), nItems);
                bRead = true;
            }
            // Xlib may allocate data even when the type or format check fails.
            if (pData)
                XFree(pData);
        }
    }
    XDestroyWindow(pDisplay, window);
    XCloseDisplay(pDisplay);
    return bRead;
}

} // namespace testsupport
