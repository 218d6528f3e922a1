/*
 * Turns elapsed monotonic time into pointer motion: Step makes every move that has fallen due, and
 * Bounce folds the running move count into a position inside the rectangle.
 */
#include "XPointerMover.h"

#include "testsupport/ProcessClock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tool_bench {

namespace {
// n folded into 0 .. nRange - 1, back and forth.
int Bounce(int n, int nRange)
{
    // A range of 1 would make the period 0 and the modulo below undefined.
    if (nRange < 2)
        return 0;
    // With nRange 5 the period is 8: n = 4 gives 4, n = 6 gives 8 - 6 = 2, n = 8 gives 0.
    const int nPeriod = 2 * (nRange - 1);
    const int nAt = n % nPeriod;
    return nAt < nRange ? nAt : nPeriod - nAt;
}
} // namespace

struct CXPointerMover::State
{
    Display* m_pDisplay = nullptr;
    int x, y, nWide, nTall;
    double flInterval;
    double flNext = 0.0;
};

CXPointerMover::CXPointerMover(int x, int y, int nWide, int nTall, int nIntervalMs)
    : m_pState(new State{XOpenDisplay(nullptr), x, y, nWide, nTall, nIntervalMs / 1000.0})
{
}

CXPointerMover::~CXPointerMover()
{
    if (m_pState->m_pDisplay)
        XCloseDisplay(m_pState->m_pDisplay);
}

bool CXPointerMover::IsReady() const
{
    return m_pState->m_pDisplay != nullptr;
}

void CXPointerMover::Step()
{
    State& s = *m_pState;
    if (!s.m_pDisplay)
        return;
    const double flNow = ClockSeconds(CLOCK_MONOTONIC);
    if (s.flNext == 0.0)
        s.flNext = flNow;
    bool bMoved = false;
    // Catches up after a late call: at 10 ms intervals, a Step 35 ms after the first makes the
    // three moves due at 10, 20 and 30.
    for (; s.flNext <= flNow; s.flNext += s.flInterval) {
        ++m_nMoves;
        XTestFakeMotionEvent(s.m_pDisplay, -1, s.x + Bounce(m_nMoves * 7, s.nWide),
                             s.y + Bounce(m_nMoves * 3, s.nTall), 0);
        bMoved = true;
    }
    if (bMoved)
        XFlush(s.m_pDisplay);
}

} // namespace tool_bench
