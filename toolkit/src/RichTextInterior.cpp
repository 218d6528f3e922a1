// tesk::RichTextInterior: an input-less, invisible inner panel of a rich text.
#include "toolkit/RichTextInterior.h"

#include "toolkit/RichText.h"

namespace tesk {

void RichTextInterior::DeclareClassMaps(ClassMapBuilder<RichTextInterior>&) {}

RichTextInterior::RichTextInterior(RichText* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    SetKeyboardInputEnabled(false);
    SetMouseInputEnabled(false);
    SetPaintBackgroundEnabled(false);
    SetPaintEnabled(false);
}

} // namespace tesk
