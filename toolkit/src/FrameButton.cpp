/*
 * Draws a small title bar button whose disabled look is a flag of its own, apart from whether it
 * accepts clicks. ApplyScheme loads colours and borders for both looks, SetDisabledLook hands the
 * matching colour pair to the base button, and GetBorder reads the same flag when a border is
 * asked for.
 */
#include "toolkit/FrameButton.h"

#include "corelib/interface.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"

namespace tesk {

void FrameButton::DeclareClassMaps(ClassMapBuilder<FrameButton>&) {}

FrameButton::FrameButton(Panel* pParent, const char* pszName, const char* pszText)
    : Button(pParent, pszName, pszText)
{
    SetSize(18, 18);
    SetContentAlignment(ALIGN_NORTHWEST);
    SetTextInset(2, 1);
    SetBlockDragChaining(true);
    // A click on a title button leaves the keyboard focus where it was.
    SetKeyboardInputEnabled(false);
}

FrameButton::~FrameButton() = default;

// Default, armed and depressed get the same pair, so a press shows in the border rather than the
// colour. The enabled state is untouched.
void FrameButton::SetDisabledLook(bool bState)
{
    m_bDisabledLook = bState;
    const Color fg = bState ? m_DisabledFgColor : m_EnabledFgColor;
    const Color bg = bState ? m_DisabledBgColor : m_EnabledBgColor;
    SetDefaultColor(fg, bg);
    SetArmedColor(fg, bg);
    SetDepressedColor(fg, bg);
    Repaint();
}

ITeskBorder* FrameButton::GetBorder(bool bDepressed, bool, bool, bool)
{
    // The disabled look wins over a press, so a depressed button with the flag set still gets the
    // disabled border.
    if (m_bDisabledLook)
        return m_pDisabledBorder;
    return bDepressed ? m_pDepressedBorder : m_pBrightBorder;
}

void FrameButton::ApplyScheme(ITeskScheme* pScheme)
{
    Button::ApplyScheme(pScheme);
    m_EnabledFgColor =
        GetSchemeColor("FrameTitleButton.FgColor", Color(255, 255, 255, 255), pScheme);
    m_EnabledBgColor = GetSchemeColor("FrameTitleButton.BgColor", Color(0, 0, 0, 0), pScheme);
    m_DisabledFgColor =
        GetSchemeColor("FrameTitleButton.DisabledFgColor", Color(255, 255, 255, 192), pScheme);
    m_DisabledBgColor =
        GetSchemeColor("FrameTitleButton.DisabledBgColor", Color(0, 0, 0, 0), pScheme);
    m_pBrightBorder = pScheme->GetBorder("TitleButtonBorder");
    m_pDepressedBorder = pScheme->GetBorder("TitleButtonDepressedBorder");
    m_pDisabledBorder = pScheme->GetBorder("TitleButtonDisabledBorder");
    // Must follow the loads above: it passes the new colours on while keeping the current look.
    SetDisabledLook(m_bDisabledLook);
}

void FrameButton::PerformLayout()
{
    Button::PerformLayout();
    Repaint();
}

void FrameButton::OnMousePressed(MouseCode nCode)
{
    if (!IsEnabled() || !IsMouseClickEnabled(nCode) || !IsUseCaptureMouse())
        return;
    SetSelected(true);
    Repaint();
    // With the capture held, the release arrives here even if the cursor has left the button.
    g_pTeskInput->SetMouseCapture(GetPanelHandle());
}

} // namespace tesk
