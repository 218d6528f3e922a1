#include "toolkit/ToolkitSeams.h"

namespace tesk {

// No menus yet: nothing is open.
void CloseMenusNotUnderPress(Panel*, MouseCode) {}

} // namespace tesk
