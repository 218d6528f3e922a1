// What the screen of the X server that DISPLAY names shows changing: a connection of its own that
// the DAMAGE extension tells of every change drawn to the screen (a window's present, a map, an
// unmap), so that a benchmark sees from outside when a program under it has drawn and when it
// has gone still. Kept apart from the benchmarks: X11's headers define names that clash with ours.
#pragma once

#include <memory>

namespace process_bench {

class CXDamageWatch
{
  public:
    CXDamageWatch();
    ~CXDamageWatch();
    CXDamageWatch(const CXDamageWatch&) = delete;
    CXDamageWatch& operator=(const CXDamageWatch&) = delete;
    // False when the display or the extension is missing.
    bool IsReady() const;
    // The changes reported since the last call (each report covers what was drawn until it was
    // taken), 0 when the screen stayed as it was.
    int TakeChanges();

  private:
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace process_bench
