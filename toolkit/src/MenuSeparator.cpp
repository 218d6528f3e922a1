/*
 * Draws a thin line across a menu, taking the line and background colours from the scheme and
 * filling the line itself in Paint.
 */
#include "toolkit/MenuSeparator.h"

#include "corelib/interface.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

namespace tesk {

void MenuSeparator::DeclareClassMaps(ClassMapBuilder<MenuSeparator>&) {}

MenuSeparator::MenuSeparator(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

MenuSeparator::~MenuSeparator() = default;

void MenuSeparator::ApplyScheme(ITeskScheme* pScheme)
{
    // Panel's version may set both colours from the general panel keys, so it runs first and the
    // menu colours below stay.
    Panel::ApplyScheme(pScheme);
    SetFgColor(GetSchemeColor("Menu.SeparatorColor", Color(142, 142, 142, 255), pScheme));
    SetBgColor(GetSchemeColor("Menu.BgColor", Color(0, 0, 0, 255), pScheme));
    SetPaintBorderEnabled(false);
}

void MenuSeparator::Paint()
{
    g_pTeskSurface->SetDrawColor(GetFgColor());
    g_pTeskSurface->FillRect(4, 1, GetWide() - 1, 2);
}

} // namespace tesk
