/*
 * Dresses a button in the Marlett symbol font and in arrow and background colours read from the
 * scheme. ApplyScheme also stores the disabled background, which GetButtonBgColor returns for as
 * long as the button is disabled.
 */
#include "toolkit/ComboBoxButton.h"

#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"

namespace tesk {

void ComboBoxButton::DeclareClassMaps(ClassMapBuilder<ComboBoxButton>&) {}

ComboBoxButton::ComboBoxButton(Panel* pParent, const char* pszName, const char* pszText)
    : Button(pParent, pszName, pszText)
{
    RegisterClassMapsOnce();
}

ComboBoxButton::~ComboBoxButton() = default;

void ComboBoxButton::ApplyScheme(ITeskScheme* pScheme)
{
    // The base class goes first so that the font, inset and colours set below have the last word.
    Button::ApplyScheme(pScheme);
    SetFont(pScheme->GetFont("Marlett", IsProportional()));
    SetContentAlignment(ALIGN_WEST);
    SetTextInset(3, 0);
    SetDefaultBorder(pScheme->GetBorder("ScrollBarButtonBorder"));
    const Color arrow = GetSchemeColorOrWhite("ComboBoxButton.ArrowColor", pScheme);
    const Color armedArrow = GetSchemeColorOrWhite("ComboBoxButton.ArmedArrowColor", pScheme);
    const Color background = GetSchemeColorOrWhite("ComboBoxButton.BgColor", pScheme);
    SetDefaultColor(arrow, background);
    SetArmedColor(armedArrow, background);
    SetDepressedColor(armedArrow, background);
    m_DisabledBgColor = GetSchemeColorOrWhite("ComboBoxButton.DisabledBgColor", pScheme);
}

void ComboBoxButton::OnCursorExited()
{
    // The parent hears of the exit by message; no state of the button changes here.
    ForwardToParent(new KeyValues("CursorExited"));
}

Color ComboBoxButton::GetButtonBgColor()
{
    return IsEnabled() ? Button::GetButtonBgColor() : m_DisabledBgColor;
}

ITeskBorder* ComboBoxButton::GetBorder(bool, bool, bool, bool)
{
    // The state flags are ignored: the answer is null in every state.
    return nullptr;
}

} // namespace tesk
