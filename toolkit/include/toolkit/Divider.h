// tesk::Divider: a thin panel (128 x 2 when made) that shows only its sunken border, to separate
// groups of controls. UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {

class Divider : public Panel
{
    DECLARE_TESK_PANEL(Divider, Panel);

  public:
    Divider(Panel* pParent, const char* pszName);
    ~Divider() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
};

} // namespace tesk
