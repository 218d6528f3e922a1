#include "toolkit/ToolkitSeams.h"

#include "toolkit/Menu.h"

namespace tesk {

// A press inside an open menu (a captured scroll bar too, wherever the cursor is) keeps the
// menus open; any other press closes those the cursor is not over.
void CloseMenusNotUnderPress(Panel* pPressed, MouseCode)
{
    if (Menu::GetOpenMenuList().Count() == 0 || Menu::IsInsideOpenMenu(pPressed))
        return;
    Menu::CloseMenusNotUnderCursor();
}

} // namespace tesk
