// The X connection behind SDL's X video driver, as seen from the event pump: SDL's pump reads
// the connection each time it runs, a system call even when nothing came, so the frame loop asks
// first whether anything can be waiting. The connection is learnt from the first X event SDL hands
// over (SDL_SYSWMEVENT, on once EnableXPointerEvents ran). Kept apart from the rest of the
// module: X11's headers define names that clash with ours. Frame-loop thread only.
#pragma once

union SDL_Event;

namespace tesk2 {

// Remembers the display that an X event came from (other events are ignored).
void NoteXEvent(const SDL_Event& event);
// Forgets the display (SDL's video is going down).
void ForgetXConnection();
// False only when the X connection is known and has nothing for SDL: no event already read into
// Xlib's queue (a round trip of ours, or a test's XSync, may have read some) and nothing to read
// on its socket.
bool XEventsMayWait();

} // namespace tesk2
