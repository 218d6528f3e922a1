// tesk::ComboBoxButton: the arrow at the right edge of a tesk::ComboBox, a Button that shows the
// down arrow of the symbol font and has no border of its own. Owned by its combo box as a child
// panel. UI thread only.
#pragma once

#include "toolkit/Button.h"

namespace tesk {

class ComboBoxButton : public Button
{
    DECLARE_TESK_PANEL(ComboBoxButton, Button);

  public:
    ComboBoxButton(Panel* pParent, const char* pszName, const char* pszText);
    ~ComboBoxButton() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
    // The combo box hears of it at once.
    void OnCursorExited() override;
    // The Button's colour while enabled, else the disabled background.
    Color GetButtonBgColor() override;
    ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus) override;

    Color GetDisabledBgColor() const { return m_DisabledBgColor; }

  private:
    Color m_DisabledBgColor = Color(0, 0, 0, 0);
};

} // namespace tesk
