// Kept apart from the rest of the module: X11's headers define names that clash with ours.
#include "xpointer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <xcb/xcb.h>
#endif

namespace tesk2 {

namespace {

// Reads an XSETTINGS property (byte order, serial, count, then settings of type 0 integer,
// 1 string or 2 colour, names and strings padded to 4 bytes) for the two integers.
class XSettingsReader
{
  public:
    XSettingsReader(const unsigned char* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    // Walks the settings in order and writes an output only when its setting turns up with a
    // positive value, so the caller's defaults stand otherwise. Data that ends early stops the
    // walk, and what was found before that is kept.
    void Read(int& nTimeMillis, int& nDistance)
    {
        // The header takes 12 bytes: the byte order with three unused bytes, the serial and the
        // count, 4 bytes each.
        if (m_nSize < 12)
            return;
        m_bMSB = m_pData[0] == 1;
        m_nPos = 8;
        const uint32_t nSettings = Card32();
        // The count comes from the data, so m_bGood ends the loop at the first read past the end,
        // however large the count is.
        for (uint32_t i = 0; i < nSettings && m_bGood; ++i) {
            const unsigned char nType = Byte();
            Byte();
            const uint32_t nNameLength = Card16();
            const std::string name = Text(nNameLength);
            Card32(); // serial of the last change
            // A value cut off by the end of the data reads as 0, which the tests for a positive
            // value turn away.
            if (nType == 0) {
                const int nValue = static_cast<int32_t>(Card32());
                if (name == "Net/DoubleClickTime" && nValue > 0)
                    nTimeMillis = nValue;
                else if (name == "Net/DoubleClickDistance" && nValue > 0)
                    nDistance = nValue;
            } else if (nType == 1) {
                Text(Card32());
            } else if (nType == 2) {
                // A colour is four 16-bit channels.
                Skip(8);
            } else {
                // The length of an unknown type is unknown too, so the start of the next setting
                // cannot be found.
                return;
            }
        }
    }

  private:
    // Every read advances through here. m_nPos never passes m_nSize, so the subtraction cannot
    // wrap; a step too long clears m_bGood for good and parks the position at the end, after which
    // each read gives 0 or an empty string.
    void Skip(size_t nBytes)
    {
        m_bGood = m_bGood && nBytes <= m_nSize - m_nPos;
        m_nPos = m_bGood ? m_nPos + nBytes : m_nSize;
    }
    unsigned char Byte()
    {
        const size_t nAt = m_nPos;
        Skip(1);
        return m_bGood ? m_pData[nAt] : 0;
    }
    uint32_t Card16()
    {
        // Separate declarators fix the order of the two reads, which operands of one expression
        // would not. Bytes 01 02 give 258 with the high byte first, else 513.
        const uint32_t a = Byte(), b = Byte();
        return m_bMSB ? (a << 8 | b) : (b << 8 | a);
    }
    uint32_t Card32()
    {
        const uint32_t a = Card16(), b = Card16();
        return m_bMSB ? (a << 16 | b) : (b << 16 | a);
    }
    std::string Text(uint32_t nLength)
    {
        const size_t nAt = m_nPos;
        // Steps over the padding as well: a name of 19 bytes takes (19 + 3) & ~3 = 20, while the
        // string returned keeps 19.
        Skip((static_cast<size_t>(nLength) + 3) & ~static_cast<size_t>(3));
        return m_bGood ? std::string(reinterpret_cast<const char*>(m_pData + nAt), nLength)
                       : std::string();
    }

    // Borrowed: the property reply must outlive the reader.
    const unsigned char* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bMSB = false;
    bool m_bGood = true;
};

} // namespace

// Needs SDL's video running, since there is no current driver before that. SDL leaves these events
// off by default.
void EnableXPointerEvents()
{
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    if (pszDriver && strcmp(pszDriver, "x11") == 0)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// Fills out with the root position, the position in the event's window, and whether the pointer
// crossed a window's edge. Other events leave it untouched.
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

// Asks the server for the pointer's position on the root window, at the cost of a round trip.
// False when the id names no X window, or when the pointer is on another screen.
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

// True means the property was fetched, not that either setting was in it, so the caller sets both
// values beforehand.
bool ReadXDoubleClickSettings(int& nTimeMillis, int& nDistance)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // A connection of its own, through xcb: Xlib's would set up its extensions first, twice the
    // round trips of the three questions asked here.
    int nScreen = 0;
    xcb_connection_t* pConnection = xcb_connect(nullptr, &nScreen);
    // xcb_connect gives an object even when it fails, and that has to be disconnected too.
    if (xcb_connection_has_error(pConnection)) {
        xcb_disconnect(pConnection);
        return false;
    }
    char szSelection[32];
    snprintf(szSelection, sizeof(szSelection), "_XSETTINGS_S%d", nScreen);
    constexpr char kSettings[] = "_XSETTINGS_SETTINGS";
    // Both names are asked at once, and answered in one wait.
    const xcb_intern_atom_cookie_t selection =
        xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(strlen(szSelection)), szSelection);
    const xcb_intern_atom_cookie_t settings =
        xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(sizeof(kSettings) - 1), kSettings);
    xcb_intern_atom_reply_t* pSelection = xcb_intern_atom_reply(pConnection, selection, nullptr);
    xcb_intern_atom_reply_t* pSettings = xcb_intern_atom_reply(pConnection, settings, nullptr);
    bool bRead = false;
    if (pSelection && pSettings) {
        xcb_get_selection_owner_reply_t* pOwner = xcb_get_selection_owner_reply(
            pConnection, xcb_get_selection_owner(pConnection, pSelection->atom), nullptr);
        // No owner means that no settings manager runs on this screen.
        if (pOwner && pOwner->owner != XCB_NONE) {
            xcb_get_property_reply_t* pProperty = xcb_get_property_reply(
                pConnection,
                xcb_get_property(pConnection, 0, pOwner->owner, pSettings->atom, pSettings->atom, 0,
                                 1 << 20),
                nullptr);
            // A property that does not exist comes back with format 0.
            if (pProperty && pProperty->format == 8) {
                const auto* pData =
                    static_cast<const unsigned char*>(xcb_get_property_value(pProperty));
                XSettingsReader(pData,
                                static_cast<size_t>(xcb_get_property_value_length(pProperty)))
                    .Read(nTimeMillis, nDistance);
                bRead = true;
            }
            // xcb's replies are the caller's to free, and free accepts the null of a failed
            // request.
            free(pProperty);
        }
        free(pOwner);
    }
    free(pSelection);
    free(pSettings);
    xcb_disconnect(pConnection);
    return bRead;
#else
    (void)nTimeMillis;
    (void)nDistance;
    return false;
#endif
}

} // namespace tesk2
