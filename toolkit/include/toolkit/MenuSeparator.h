// tesk::MenuSeparator: the 3-pixel line a tesk::Menu shows between two rows. The menu owns it as
// a child panel and places it. UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {

class MenuSeparator : public Panel
{
    DECLARE_TESK_PANEL(MenuSeparator, Panel);

  public:
    MenuSeparator(Panel* pParent, const char* pszName);
    ~MenuSeparator() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
    // A line from x 4 to one short of the right edge, one pixel down, in the foreground colour.
    void Paint() override;
};

} // namespace tesk
