/*
 * A text entry that differs from its base in font alone, taking "DefaultVerySmall" from the
 * scheme.
 */
#include "toolkit/CSmallTextEntry.h"

#include "tesk/iteskscheme.h"

namespace tesk {

void CSmallTextEntry::DeclareClassMaps(ClassMapBuilder<CSmallTextEntry>&) {}

CSmallTextEntry::CSmallTextEntry(Panel* pParent, const char* pszName) : TextEntry(pParent, pszName)
{
    RegisterClassMapsOnce();
}

CSmallTextEntry::~CSmallTextEntry() = default;

void CSmallTextEntry::ApplyScheme(ITeskScheme* pScheme)
{
    TextEntry::ApplyScheme(pScheme);
    // Comes after the base call so that this font is the last one set.
    SetFont(pScheme->GetFont("DefaultVerySmall", IsProportional()));
}

} // namespace tesk
