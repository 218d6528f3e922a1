// tesk::ToggleButton: a button that keeps a selected state; every press flips it, fires the
// command and posts "ButtonToggled" {int "state"} to the action-signal targets. It fires on press
// and ignores Enter. UI thread only.
#pragma once

#include "toolkit/Button.h"

namespace tesk {

class ToggleButton : public Button
{
    DECLARE_TESK_PANEL(ToggleButton, Button);

  public:
    ToggleButton(Panel* pParent, const char* pszName, const char* pszText);
    ~ToggleButton() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnKeyCodePressed(KeyCode nCode) override;
    void PressButton() override;
    bool CanBeDefaultButton() override;
    Color GetButtonFgColor() override;

  private:
    Color m_ToggleSelectedTextColor;
};

} // namespace tesk
