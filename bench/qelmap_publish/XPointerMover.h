// Real pointer motion on the X display of DISPLAY (XTest), over a rectangle of the screen: back
// and forth across it while drifting up and down, so that it crosses rows, buttons and scroll
// bars. Kept apart from the benchmarks: X11's headers define names that clash with ours.
#pragma once

#include <memory>

namespace tool_bench {

class CXPointerMover
{
  public:
    // The moves start at the first Step, one every nIntervalMs.
    CXPointerMover(int x, int y, int nWide, int nTall, int nIntervalMs);
    ~CXPointerMover();
    CXPointerMover(const CXPointerMover&) = delete;
    CXPointerMover& operator=(const CXPointerMover&) = delete;
    // False when the display cannot be opened.
    bool IsReady() const;
    // Makes the moves that are due by the wall clock.
    void Step();
    int GetMoves() const { return m_nMoves; }

  private:
    struct State;
    std::unique_ptr<State> m_pState;
    int m_nMoves = 0;
};

} // namespace tool_bench
