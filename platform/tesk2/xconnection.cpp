// Kept apart from the rest of the module: X11's headers define names that clash with ours.
#include "xconnection.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace tesk2 {

namespace {

Display* s_pDisplay = nullptr;

} // namespace

void NoteXEvent(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!s_pDisplay && event.type == SDL_SYSWMEVENT && event.syswm.msg &&
        event.syswm.msg->subsystem == SDL_SYSWM_X11)
        s_pDisplay = event.syswm.msg->msg.x11.event.xany.display;
#else
    (void)event;
#endif
}

void ForgetXConnection()
{
    s_pDisplay = nullptr;
}

bool XEventsMayWait()
{
    if (!s_pDisplay)
        return true;
    if (XEventsQueued(s_pDisplay, QueuedAlready) > 0)
        return true;
    pollfd connection{ConnectionNumber(s_pDisplay), POLLIN, 0};
    return poll(&connection, 1, 0) != 0; // readable, hung up, or an error for SDL to see
}

} // namespace tesk2
