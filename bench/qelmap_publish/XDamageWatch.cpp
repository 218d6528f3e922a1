/*
 * Counts screen changes through a damage object on the root window. The server reports once when
 * that object's region turns non-empty, then stays silent until TakeChanges drains the queue and
 * empties the region. A zero m_Damage marks a watch that could not start.
 */
#include "XDamageWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace process_bench {

struct CXDamageWatch::State
{
    Display* m_pDisplay = nullptr;
    Damage m_Damage = 0;
    int m_nEventBase = 0;
};

CXDamageWatch::CXDamageWatch() : m_pState(new State)
{
    State& s = *m_pState;
    s.m_pDisplay = XOpenDisplay(nullptr);
    int nErrorBase = 0;
    if (!s.m_pDisplay || !XDamageQueryExtension(s.m_pDisplay, &s.m_nEventBase, &nErrorBase))
        return;
    // The root window with its inferiors: every window's drawing on the screen.
    s.m_Damage =
        XDamageCreate(s.m_pDisplay, DefaultRootWindow(s.m_pDisplay), XDamageReportNonEmpty);
    // Waits until the server has handled the creation, so drawing after the constructor is
    // covered.
    XSync(s.m_pDisplay, False);
}

CXDamageWatch::~CXDamageWatch()
{
    if (m_pState->m_pDisplay) {
        if (m_pState->m_Damage)
            XDamageDestroy(m_pState->m_pDisplay, m_pState->m_Damage);
        XCloseDisplay(m_pState->m_pDisplay);
    }
}

bool CXDamageWatch::IsReady() const
{
    return m_pState->m_Damage != 0;
}

int CXDamageWatch::TakeChanges()
{
    State& s = *m_pState;
    if (!s.m_Damage)
        return 0;
    int nChanges = 0;
    while (XPending(s.m_pDisplay)) {
        XEvent event;
        XNextEvent(s.m_pDisplay, &event);
        nChanges += event.type == s.m_nEventBase + XDamageNotify ? 1 : 0;
    }
    if (nChanges > 0) {
        // The damage so far is taken: the next drawing reports again.
        XDamageSubtract(s.m_pDisplay, s.m_Damage, None, None);
        // Without the flush the subtract could sit in Xlib's buffer, and drawing before the next
        // call would go unreported.
        XFlush(s.m_pDisplay);
    }
    return nChanges;
}

} // namespace process_bench
