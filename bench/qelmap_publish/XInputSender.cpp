// Real X input sent from a process of its own (XTest, on the display DISPLAY names), so that the
// program that receives it pays none of the sending. It exits once everything is sent and the
// server has taken it (0), or with 1 when the display does not open, 2 on a bad command line.
//   qelmap_x_input click X Y              a left click at the point (a pointer that was elsewhere
//                                         moved there 50 ms before the press, as for the wheel)
//   qelmap_x_input move X Y               the pointer to the point
//   qelmap_x_input focus WINDOW           the keyboard focus to the window (its id, as a window
//                                         manager gives it)
//   qelmap_x_input wheel X Y N MS         the pointer to the point, then N notches down, one per MS
//   qelmap_x_input keys KEYSYM N MS       N presses and releases of the key, one per MS
//   qelmap_x_input moves X Y W H MS SECS  the pointer back and forth over the rectangle, one move
//                                         per MS, for SECS seconds
#include "XPointerMover.h"
#include "testsupport/ProcessClock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned int kWheelDown = 5;

int Arg(char** argv, int i)
{
    return atoi(argv[i]);
}

// Sleeps until the monotonic clock reaches flAt.
void SleepUntil(double flAt)
{
    const double flLeft = flAt - ClockSeconds(CLOCK_MONOTONIC);
    if (flLeft > 0)
        usleep(static_cast<useconds_t>(flLeft * 1e6));
}

// A program that takes its events once a pass (10 ms) sees the pointer arrive before a press.
constexpr int kArriveMs = 50;

void MoveTo(Display* pDisplay, int x, int y)
{
    Window root = 0, child = 0;
    int nRootX = -1, nRootY = -1, nWinX = 0, nWinY = 0;
    unsigned int nMask = 0;
    XQueryPointer(pDisplay, DefaultRootWindow(pDisplay), &root, &child, &nRootX, &nRootY, &nWinX,
                  &nWinY, &nMask);
    if (nRootX == x && nRootY == y)
        return;
    XTestFakeMotionEvent(pDisplay, -1, x, y, 0);
    XSync(pDisplay, False);
    usleep(kArriveMs * 1000);
}

// N presses and releases of a button or key, one per nIntervalMs.
template <typename PressFn>
void Repeat(Display* pDisplay, int nTimes, int nIntervalMs, PressFn press)
{
    const double flStart = ClockSeconds(CLOCK_MONOTONIC);
    for (int i = 0; i < nTimes; ++i) {
        SleepUntil(flStart + i * nIntervalMs / 1000.0);
        press(True);
        press(False);
        XSync(pDisplay, False);
    }
}

int RunMoves(int x, int y, int nWide, int nTall, int nIntervalMs, double flSeconds)
{
    tool_bench::CXPointerMover mover(x, y, nWide, nTall, nIntervalMs);
    if (!mover.IsReady())
        return 1;
    const double flEnd = ClockSeconds(CLOCK_MONOTONIC) + flSeconds;
    while (ClockSeconds(CLOCK_MONOTONIC) < flEnd) {
        mover.Step();
        usleep(static_cast<useconds_t>(nIntervalMs) * 500);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string strCommand = argc > 1 ? argv[1] : "";
    if (strCommand == "moves" && argc == 8)
        return RunMoves(Arg(argv, 2), Arg(argv, 3), Arg(argv, 4), Arg(argv, 5), Arg(argv, 6),
                        atof(argv[7]));
    const bool bKnown = (strCommand == "click" && argc == 4) ||
                        (strCommand == "move" && argc == 4) ||
                        (strCommand == "focus" && argc == 3) ||
                        (strCommand == "wheel" && argc == 6) || (strCommand == "keys" && argc == 5);
    if (!bKnown)
        return 2;
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 1;
    if (strCommand == "focus") {
        XSetInputFocus(pDisplay, Window(strtoul(argv[2], nullptr, 0)), RevertToParent, CurrentTime);
        XSync(pDisplay, False);
    } else if (strCommand == "keys") {
        const KeySym nSym = XStringToKeysym(argv[2]);
        const KeyCode nCode = nSym == NoSymbol ? 0 : XKeysymToKeycode(pDisplay, nSym);
        if (nCode == 0) {
            XCloseDisplay(pDisplay);
            return 2;
        }
        Repeat(pDisplay, Arg(argv, 3), Arg(argv, 4),
               [&](Bool bDown) { XTestFakeKeyEvent(pDisplay, nCode, bDown, 0); });
    } else {
        MoveTo(pDisplay, Arg(argv, 2), Arg(argv, 3));
        if (strCommand == "click")
            Repeat(pDisplay, 1, 0,
                   [&](Bool bDown) { XTestFakeButtonEvent(pDisplay, 1, bDown, 0); });
        else if (strCommand == "wheel")
            Repeat(pDisplay, Arg(argv, 4), Arg(argv, 5),
                   [&](Bool bDown) { XTestFakeButtonEvent(pDisplay, kWheelDown, bDown, 0); });
    }
    XCloseDisplay(pDisplay);
    return 0;
}
