/*
 * Draws a toggle button as a check box image followed by its text, and tells its listeners when
 * the state is set. CheckButton owns the CheckImage and fills its colours in ApplyScheme, while
 * the image asks the button for its enabled, checkable and selected state each time it paints. The
 * scheme step must therefore run before the colours mean anything.
 */
#include "toolkit/CheckButton.h"

#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"
#include "toolkit/TextImage.h"

#include <algorithm>

namespace tesk {

// The check box of a check button: a sunken box of "Marlett" symbols and, while the button is
// selected, a check mark. Colours come from the button's scheme.
class CheckImage : public TextImage
{
  public:
    explicit CheckImage(CheckButton* pButton) : TextImage("g"), m_pButton(pButton)
    {
        SetSize(20, 13);
    }

    void Paint() override
    {
        DrawSetTextFont(GetFont());
        const bool bEnabled = m_pButton->IsEnabled();
        // An enabled button that is not checkable also gets the disabled background, though its
        // check mark keeps the normal colour.
        DrawSetTextColor(bEnabled && m_pButton->IsCheckable() ? m_BgColor
                                                              : m_pButton->GetDisabledBgColor());
        // The fill and the two border parts are separate glyphs printed at one position, because
        // each needs its own colour. The fill goes first so that the borders stay on top.
        DrawPrintCharAt(0, 1, 'g');
        DrawSetTextColor(m_BorderColor1);
        DrawPrintCharAt(0, 1, 'e');
        DrawSetTextColor(m_BorderColor2);
        DrawPrintCharAt(0, 1, 'f');
        if (m_pButton->IsSelected()) {
            DrawSetTextColor(bEnabled ? m_CheckColor : m_pButton->GetDisabledFgColor());
            DrawPrintCharAt(0, 2, 'b');
        }
    }

    Color m_BorderColor1;
    Color m_BorderColor2;
    Color m_CheckColor;
    Color m_BgColor;

  private:
    // Not owned: the button creates this image and deletes it in its destructor.
    CheckButton* m_pButton;
};

void CheckButton::DeclareClassMaps(ClassMapBuilder<CheckButton>& maps)
{
    maps.Message<&CheckButton::OnCheckButtonChecked>("CheckButtonChecked", "panel");
}

CheckButton::CheckButton(Panel* pParent, const char* pszName, const char* pszText)
    : ToggleButton(pParent, pszName, pszText)
{
    RegisterClassMapsOnce();
    SetContentAlignment(ALIGN_WEST);
    m_pCheckImage = new CheckImage(this);
    // The text moves to index 1 to leave index 0, the leftmost place, for the check box.
    SetTextImageIndex(1);
    SetImageAtIndex(0, m_pCheckImage, 6);
}

CheckButton::~CheckButton()
{
    delete m_pCheckImage;
}

void CheckButton::ApplyScheme(ITeskScheme* pScheme)
{
    // The base step has to come first, because it drops the check image and would override colours
    // set before it.
    ToggleButton::ApplyScheme(pScheme);
    const Color white(255, 255, 255, 255);
    const Color panelGreen(62, 70, 55, 255);
    SetDefaultColor(GetSchemeColor("CheckButton.TextColor", white, pScheme), GetBgColor());
    m_pCheckImage->m_BgColor = GetSchemeColor("CheckButton.BgColor", panelGreen, pScheme);
    m_pCheckImage->m_BorderColor1 =
        GetSchemeColor("CheckButton.Border1", Color(20, 20, 20, 255), pScheme);
    m_pCheckImage->m_BorderColor2 =
        GetSchemeColor("CheckButton.Border2", Color(90, 90, 90, 255), pScheme);
    m_pCheckImage->m_CheckColor =
        GetSchemeColor("CheckButton.Check", Color(20, 20, 20, 255), pScheme);
    // The fallbacks are nested: the button's own entry, then "ControlText", then white.
    m_SelectedFgColor = GetSchemeColor("CheckButton.SelectedTextColor",
                                       GetSchemeColor("ControlText", white, pScheme), pScheme);
    m_DisabledFgColor =
        GetSchemeColor("CheckButton.DisabledFgColor", Color(130, 130, 130, 255), pScheme);
    m_DisabledBgColor = GetSchemeColor("CheckButton.DisabledBgColor", panelGreen, pScheme);
    const Color foreground = GetFgColor();
    SetArmedColor(foreground, GetSchemeColor("CheckButton.ArmedBgColor", panelGreen, pScheme));
    SetDepressedColor(foreground,
                      GetSchemeColor("CheckButton.DepressedBgColor", panelGreen, pScheme));
    m_HighlightFgColor = GetSchemeColor("CheckButton.HighlightFgColor", panelGreen, pScheme);
    SetContentAlignment(ALIGN_WEST);
    // The font must be set before the resize, which measures the glyphs with it.
    m_pCheckImage->SetFont(pScheme->GetFont("Marlett", IsProportional()));
    m_pCheckImage->ResizeImageToContent();
    // Label's scheme step drops every image but the text.
    SetImageAtIndex(0, m_pCheckImage, 6);
    SetPaintBackgroundEnabled(false);
}

void CheckButton::SetSelected(bool bState)
{
    // While not checkable, the button refuses clearing as well as setting, and posts nothing.
    // Otherwise the message goes out before the base class takes the new state, so it carries that
    // state itself.
    if (!m_bCheckable)
        return;
    PostActionSignal(new KeyValues("CheckButtonChecked", "state", bState ? 1 : 0));
    ToggleButton::SetSelected(bState);
}

Color CheckButton::GetButtonFgColor()
{
    // Armed is tested before selected, so a selected button under the cursor shows the highlight
    // colour.
    if (IsArmed())
        return m_HighlightFgColor;
    if (IsSelected())
        return m_SelectedFgColor;
    return ToggleButton::GetButtonFgColor();
}

ITeskBorder* CheckButton::GetBorder(bool, bool, bool, bool)
{
    return nullptr;
}

// Without a border to show the key focus, a dashed frame goes round the text, one pixel clear of
// it on every side and inside the button.
void CheckButton::Paint()
{
    ToggleButton::Paint();
    TextImage* pText = GetTextImage();
    if (!HasFocus() || !IsEnabled() || !pText)
        return;
    int x = 0, y = 0, nTextWide = 0, nTextTall = 0;
    pText->GetPos(x, y);
    pText->GetSize(nTextWide, nTextTall);
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    // For text at (26, 4) sized 50 by 12 in a button of 70 by 20, the frame runs from (24, 3) to
    // (70, 17): the right side would be 78 but is cut to the button's width.
    DrawFocusBorder(std::max(x - 2, 0), std::max(y - 1, 0), std::min(x + nTextWide + 2, nWide),
                    std::min(y + nTextTall + 1, nTall));
}

void CheckButton::SetCheckable(bool bState)
{
    // Only the permission changes. A button that is already selected stays so, and SetSelected
    // cannot clear it until it is checkable again.
    m_bCheckable = bState;
    Repaint();
}

bool CheckButton::IsCheckable()
{
    return m_bCheckable;
}

void CheckButton::OnCheckButtonChecked(Panel*) {}

} // namespace tesk
