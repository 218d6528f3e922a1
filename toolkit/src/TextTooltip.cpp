#include "toolkit/TextTooltip.h"

namespace tesk {

TextTooltip::TextTooltip(Panel* pOwner, const char* pszText) : BaseTooltip(pOwner, pszText) {}

void TextTooltip::SizeTextWindow() {}

} // namespace tesk
