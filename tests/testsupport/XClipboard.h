// The clipboard as another X client reads it: the CLIPBOARD selection asked for as UTF8_STRING
// on an X connection of the reader's own (DISPLAY), so a test sees what a person's next paste
// into any program would get. Kept apart from the callers (X11's headers clash with ours).
// Test thread only.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Reads the clipboard's text into strText. The owner answers while it handles its X events: a
// program of the test's own process only while its frame loop runs, so pump runs between the
// looks for the answer (empty when the owner is another process). False when no one owns the
// clipboard, the owner refuses the text or gives no answer within the time-out.
bool ReadXClipboard(std::string& strText, const std::function<void()>& pump = {},
                    int nTimeoutMs = 5000);

} // namespace testsupport
