// The clipboard side of the text controls: copied text gets the system's line ends.
#pragma once

#include "tesk/tesktypes.h"

namespace tesk {

// Puts the characters on the clipboard with a carriage return before each line feed; nothing for
// an empty range.
void CopyTextToClipboard(const kchar* pwszText, int nCount);

} // namespace tesk
