// Where the panel core reaches parts of the toolkit built on top of it that it cannot name
// itself. Each seam does nothing until that part exists; its owner fills in the body.
#pragma once

#include "tesk/tesktypes.h"

namespace tesk {

class Panel;

// A press on pPressed: open menus that the press is not inside close. Called by the press
// receiver before the press reaches the panel.
void CloseMenusNotUnderPress(Panel* pPressed, MouseCode nCode);

} // namespace tesk
