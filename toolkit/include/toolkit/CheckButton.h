// tesk::CheckButton: a toggle button drawn as a check box (the "Marlett" symbols of its check
// image, owned by the button) before its text. Selecting it posts "CheckButtonChecked"
// {int "state"} to the action-signal targets; a check button that is not checkable ignores
// selection. UI thread only.
#pragma once

#include "toolkit/ToggleButton.h"

namespace tesk {

class CheckImage;

class CheckButton : public ToggleButton
{
    DECLARE_TESK_PANEL(CheckButton, ToggleButton);

  public:
    CheckButton(Panel* pParent, const char* pszName, const char* pszText);
    ~CheckButton() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
    void SetSelected(bool bState) override;
    Color GetButtonFgColor() override;
    void Paint() override;
    ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus) override;
    using ToggleButton::GetBorder;

    virtual void SetCheckable(bool bState);
    virtual bool IsCheckable();
    // "CheckButtonChecked" {pointer "panel"}: nothing here; for derived classes.
    virtual void OnCheckButtonChecked(Panel* pPanel);

    Color GetDisabledFgColor() const { return m_DisabledFgColor; }
    Color GetDisabledBgColor() const { return m_DisabledBgColor; }

  private:
    bool m_bCheckable = true;
    CheckImage* m_pCheckImage = nullptr;
    Color m_SelectedFgColor{196, 181, 80, 255};
    Color m_DisabledFgColor{130, 130, 130, 255};
    Color m_DisabledBgColor{62, 70, 55, 255};
    Color m_HighlightFgColor;
};

} // namespace tesk
