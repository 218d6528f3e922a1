// The tooltip every panel creates on first request: a text shown in one shared popup. See
// BaseTooltip for what this build does.
#pragma once

#include "toolkit/BaseTooltip.h"

namespace tesk {

class TextTooltip : public BaseTooltip
{
  public:
    TextTooltip(Panel* pOwner, const char* pszText);
    // Fits the shared popup to the text.
    virtual void SizeTextWindow();
};

} // namespace tesk
