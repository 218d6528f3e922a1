// tesk::RadioButton: a toggle button drawn with a round "Marlett" mark, one of a group of
// siblings under one parent that share a group number: selecting one posts "RadioButtonChecked"
// to its siblings, which deselect themselves. Only the selected button of a group stands in the
// tab order, carrying the group number as its tab position; the arrow keys move the selection
// by sub position. The button owns its mark image. UI thread only.
#pragma once

#include "toolkit/ToggleButton.h"

namespace tesk {

class RadioImage;

class RadioButton : public ToggleButton
{
    DECLARE_TESK_PANEL(RadioButton, ToggleButton);

  public:
    RadioButton(Panel* pParent, const char* pszName, const char* pszText);
    ~RadioButton() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void Paint() override;
    void PerformLayout() override;
    // "RadioButtonChecked" from a radio button that is no longer selected is dropped:
    // two selections handled in one frame would otherwise deselect each other.
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override;

    // ---- Button ----
    void SetSelected(bool bState) override;
    void PressButton() override;
    ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus) override;
    using ToggleButton::GetBorder;

    // The order inside the group for the arrow keys.
    virtual int GetSubTabPosition();
    virtual void SetSubTabPosition(int nPosition);
    // The group number.
    virtual int GetRadioTabPosition();
    // "RadioButtonChecked" {int "tabposition"}: another button of this group was selected.
    virtual void OnRadioButtonChecked(int nTabPosition);

    // The button's own background colour (the mark takes it when the button is disabled).
    Color GetButtonBackground() { return GetBgColor(); }

  private:
    // The group member at sub position + nDirection, else the one to wrap to; it gets the focus.
    RadioButton* FindBestRadioButton(int nDirection);

    RadioImage* m_pRadioImage = nullptr;
    int m_nRadioGroup = 0; // kept while the button is not selected
    Color m_SelectedFgColor;
    int m_nSubTabPosition = 0;
};

} // namespace tesk
