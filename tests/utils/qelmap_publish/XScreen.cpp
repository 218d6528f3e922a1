/*
 * Answers questions about windows, pointer and pixels over one Xlib connection kept in s_pDisplay.
 * The queries and the close request get it from GetDisplay, which opens it on demand, and they
 * report failure by false or an empty result. Window listing and screen grabbing first sync with
 * the server, then copy what Xlib returns into plain structs and free Xlib's memory, so callers
 * hold no X11 resources. CloseDisplay ends the connection, and a later call opens a new one.
 */
#include "XScreen.h"

#include "testsupport/XCloseRequest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tool_x {

namespace {
// Null means no connection is open: either none was made yet, the last attempt failed, or
// CloseDisplay ran.
Display* s_pDisplay = nullptr;

// X errors (a window that went away between the list and the query) are answered by a failed
// call, never by the default handler's exit.
int IgnoreXError(Display*, XErrorEvent*)
{
    // Xlib ignores this value; what matters is that the handler returns, so the failed request can
    // report zero or null to its caller.
    return 0;
}

Display* GetDisplay()
{
    if (!s_pDisplay) {
        // A failed open leaves the pointer null, so the next call tries again.
        s_pDisplay = XOpenDisplay(nullptr);
        // The handler is process-wide, not tied to this connection, and CloseDisplay leaves it in
        // place.
        if (s_pDisplay)
            XSetErrorHandler(IgnoreXError);
    }
    return s_pDisplay;
}

std::string ReadTitle(Display* pDisplay, Window window)
{
    const Atom utf8 = XInternAtom(pDisplay, "UTF8_STRING", False);
    const Atom netName = XInternAtom(pDisplay, "_NET_WM_NAME", False);
    Atom type = 0;
    int nFormat = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char* pData = nullptr;
    std::string strTitle;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title. On a type
    // mismatch Xlib still returns Success, hence the check of type; format 8 makes nItems a byte
    // count.
    if (XGetWindowProperty(pDisplay, window, netName, 0, 1024, False, utf8, &type, &nFormat,
                           &nItems, &nAfter, &pData) == Success &&
        pData && type == utf8 && nFormat == 8)
        strTitle.assign(reinterpret_cast<const char*>(pData), nItems);
    // Freed apart from the test above, because a buffer may come back even when its type or format
    // is refused.
    if (pData)
        XFree(pData);
    if (!strTitle.empty())
        return strTitle;
    char* pszName = nullptr;
    if (XFetchName(pDisplay, window, &pszName) && pszName) {
        strTitle = pszName;
        XFree(pszName);
    }
    return strTitle;
}
} // namespace

bool QueryPointer(int& x, int& y)
{
    Display* pDisplay = GetDisplay();
    if (!pDisplay)
        return false;
    Window root = 0, child = 0;
    int nWindowX = 0, nWindowY = 0;
    unsigned int nMask = 0;
    // False also when the pointer is on another screen of the display. Without a connection x and
    // y stay untouched.
    return XQueryPointer(pDisplay, DefaultRootWindow(pDisplay), &root, &child, &x, &y, &nWindowX,
                         &nWindowY, &nMask);
}

std::vector<XWindowInfo> ListMappedWindows()
{
    std::vector<XWindowInfo> windows;
    Display* pDisplay = GetDisplay();
    if (!pDisplay)
        return windows;
    // Waits until the server has handled this connection's earlier requests; False keeps queued
    // events.
    XSync(pDisplay, False);
    const Window root = DefaultRootWindow(pDisplay);
    Window rootReturn = 0, parent = 0;
    Window* pChildren = nullptr;
    unsigned int nChildren = 0;
    if (!XQueryTree(pDisplay, root, &rootReturn, &parent, &pChildren, &nChildren))
        return windows;
    for (unsigned int i = 0; i < nChildren; ++i) {
        XWindowAttributes attributes;
        // A window destroyed since XQueryTree makes the call return zero and is skipped.
        if (!XGetWindowAttributes(pDisplay, pChildren[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        XWindowInfo info;
        info.m_nWindow = pChildren[i];
        info.m_strTitle = ReadTitle(pDisplay, pChildren[i]);
        Window child = 0;
        // Translates the window's inner origin, whereas attributes.x and y give the corner outside
        // the border: at x 10 with a border of 2, m_nX becomes 12.
        XTranslateCoordinates(pDisplay, pChildren[i], root, 0, 0, &info.m_nX, &info.m_nY, &child);
        info.m_nWide = attributes.width;
        info.m_nTall = attributes.height;
        windows.push_back(info);
    }
    if (pChildren)
        XFree(pChildren);
    return windows;
}

ScreenPicture GrabScreen(int x, int y, int nWide, int nTall)
{
    ScreenPicture picture;
    Display* pDisplay = GetDisplay();
    if (!pDisplay || nWide <= 0 || nTall <= 0)
        return picture;
    XSync(pDisplay, False);
    // An area reaching outside the root window raises an X error; IgnoreXError swallows it and the
    // null image becomes an empty picture.
    XImage* pImage =
        XGetImage(pDisplay, DefaultRootWindow(pDisplay), x, y, static_cast<unsigned int>(nWide),
                  static_cast<unsigned int>(nTall), AllPlanes, ZPixmap);
    if (!pImage)
        return picture;
    picture.m_nWide = nWide;
    picture.m_nTall = nTall;
    // The cast comes first so that the product is computed in size_t, not int.
    picture.m_Bytes.resize(static_cast<size_t>(nWide) * nTall * 4);
    uint8_t* pOut = picture.m_Bytes.data();
    // The server's usual 24-bit layout is read straight from the image's rows: a window that
    // blinks (a caret) must be grabbed three times in one blink for a settled picture.
    const bool bDirect = pImage->bits_per_pixel == 32 && pImage->byte_order == LSBFirst &&
                         pImage->red_mask == 0xFF0000 && pImage->green_mask == 0xFF00 &&
                         pImage->blue_mask == 0xFF;
    for (int row = 0; row < nTall; ++row) {
        // Rows are stepped by bytes_per_line, since the server may pad them beyond the pixels' own
        // width.
        const auto* pRow = reinterpret_cast<const uint8_t*>(pImage->data) +
                           static_cast<size_t>(row) * static_cast<size_t>(pImage->bytes_per_line);
        for (int column = 0; column < nWide; ++column, pOut += 4) {
            if (bDirect) {
                // Little-endian 0x00C83C32 lies in memory as 32 3C C8 00, so byte 2 is red: the
                // output is 200, 60, 50.
                const uint8_t* pPixel = pRow + static_cast<size_t>(column) * 4;
                pOut[0] = pPixel[2];
                pOut[1] = pPixel[1];
                pOut[2] = pPixel[0];
            } else {
                const unsigned long nPixel = XGetPixel(pImage, column, row);
                pOut[0] = static_cast<uint8_t>(nPixel >> 16 & 0xFF);
                pOut[1] = static_cast<uint8_t>(nPixel >> 8 & 0xFF);
                pOut[2] = static_cast<uint8_t>(nPixel & 0xFF);
            }
            // A constant alpha keeps the unused byte of the X pixel out of ScreenPicture
            // comparisons.
            pOut[3] = 255;
        }
    }
    XDestroyImage(pImage);
    return picture;
}

bool SendCloseRequest(unsigned long nWindow)
{
    Display* pDisplay = GetDisplay();
    return pDisplay && testsupport::SendXCloseRequest(pDisplay, nWindow);
}

void CloseDisplay()
{
    if (s_pDisplay)
        XCloseDisplay(s_pDisplay);
    s_pDisplay = nullptr;
}

} // namespace tool_x
