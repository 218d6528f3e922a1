/*
 * A button that holds its state: a press flips the selection, runs the button's command and then
 * posts "ButtonToggled" with the state that resulted. It acts when pressed down, takes its own
 * text colour while selected, and refuses to be a default button.
 */
#include "toolkit/ToggleButton.h"

#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"

namespace tesk {

void ToggleButton::DeclareClassMaps(ClassMapBuilder<ToggleButton>&) {}

ToggleButton::ToggleButton(Panel* pParent, const char* pszName, const char* pszText)
    : Button(pParent, pszName, pszText)
{
    RegisterClassMapsOnce();
    SetButtonActivationType(ACTIVATE_ONPRESSED);
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::ApplyScheme(ITeskScheme* pScheme)
{
    Button::ApplyScheme(pScheme);
    m_ToggleSelectedTextColor = GetSchemeColorOrWhite("ToggleButton.SelectedTextColor", pScheme);
}

void ToggleButton::OnKeyCodePressed(KeyCode nCode)
{
    // Enter stops here, so the base class does not get to act on it.
    if (nCode != KEY_ENTER)
        Button::OnKeyCodePressed(nCode);
}

void ToggleButton::PressButton()
{
    const bool bSelected = !IsSelected();
    ForceDepressed(bSelected);
    SetSelected(bSelected);
    FireCommand();
    // The state as it now is: a derived button may have refused the change.
    PostActionSignal(new KeyValues("ButtonToggled", "state", IsSelected() ? 1 : 0));
    Repaint();
}

bool ToggleButton::CanBeDefaultButton()
{
    return false;
}

Color ToggleButton::GetButtonFgColor()
{
    return IsSelected() ? m_ToggleSelectedTextColor : Button::GetButtonFgColor();
}

} // namespace tesk
