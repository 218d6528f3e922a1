// What the end-to-end tests ask of the X server directly (kept apart: X11's headers clash with
// ours): the top-level windows with their titles and places, and the screen's pixels. One
// connection per process, opened on first use from DISPLAY.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_x {

struct XWindowInfo
{
    unsigned long m_nWindow = 0;
    std::string m_strTitle; // _NET_WM_NAME, else WM_NAME
    int m_nX = 0, m_nY = 0; // top-left on the root window
    int m_nWide = 0, m_nTall = 0;
};

// The mapped children of the root window, bottom to top.
std::vector<XWindowInfo> ListMappedWindows();

// Where the pointer is on the root window.
bool QueryPointer(int& x, int& y);

// Pixels of the screen area as the X server shows them: R, G, B, 255 row by row. Empty when
// the area is not on the screen.
struct ScreenPicture
{
    int m_nWide = 0;
    int m_nTall = 0;
    std::vector<uint8_t> m_Bytes;

    bool operator==(const ScreenPicture& other) const
    {
        return m_nWide == other.m_nWide && m_nTall == other.m_nTall && m_Bytes == other.m_Bytes;
    }
};
ScreenPicture GrabScreen(int x, int y, int nWide, int nTall);

// Sends the window the window manager's close request (WM_DELETE_WINDOW); false when it could
// not be sent.
bool SendCloseRequest(unsigned long nWindow);

// Closes the connection (before the X server stops).
void CloseDisplay();

} // namespace tool_x
