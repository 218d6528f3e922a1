// tesk::ExpandButton: a toggle button drawn as a "Marlett" arrow (down while selected, right
// while not) that posts "Expanded" {int "state"} to its action-signal targets when its state
// changes. UI thread only.
#pragma once

#include "toolkit/ToggleButton.h"

namespace tesk {

class ExpandButton : public ToggleButton
{
    DECLARE_TESK_PANEL(ExpandButton, ToggleButton);

  public:
    ExpandButton(Panel* pParent, const char* pszName);
    ~ExpandButton() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
    void Paint() override;
    void SetSelected(bool bState) override;
    ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus) override;
    using ToggleButton::GetBorder;

    // "Expanded" {pointer "panel"}: nothing here; for derived classes.
    virtual void OnExpanded(Panel* pPanel);

  private:
    HFont m_hFont = 0;
    Color m_Color;
};

} // namespace tesk
