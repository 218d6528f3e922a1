/*
 * Shows a thin separator, 128 by 2 unless resized, whose look comes from the scheme's depressed
 * button border.
 */
#include "toolkit/Divider.h"

#include "tesk/iteskscheme.h"

namespace tesk {

void Divider::DeclareClassMaps(ClassMapBuilder<Divider>&) {}

Divider::Divider(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    SetSize(128, 2);
}

Divider::~Divider() = default;

void Divider::ApplyScheme(ITeskScheme* pScheme)
{
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
    Panel::ApplyScheme(pScheme);
}

} // namespace tesk
