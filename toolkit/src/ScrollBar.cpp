/*
 * Joins a slider and two arrow buttons into one scroll bar. The value, range and window live in
 * the slider, and the bar's accessors forward to it, giving 0 or false when there is no slider.
 * The slider posts its moves and releases to the bar, which posts them again to its own targets,
 * so an owner needs to listen only to the bar. A held arrow forwards its mouse-focus tick to the
 * bar, whose OnMouseFocusTicked() times the steps and changes the value through StepByButton().
 */
#include "toolkit/ScrollBar.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksystem.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollBarSlider.h"

#include <climits>
#include <cstdlib>

namespace tesk {

namespace {

// Wait in milliseconds before a held arrow starts to repeat; the period below then spaces the
// repeats.
constexpr int REPEAT_DELAY_MS = 400;
constexpr int REPEAT_PERIOD_MS = 50;

// An arrow button: one "Marlett" glyph that scrolls through the bar's mouse-focus tick while it
// is held; pressing it fires nothing.
class ScrollBarButton : public Button
{
    DECLARE_TESK_PANEL(ScrollBarButton, Button);

  public:
    // Created without a parent; ScrollBar::SetButton() attaches it to the bar.
    ScrollBarButton(const char* pszName, const char* pszGlyph) : Button(nullptr, pszName, pszGlyph)
    {
        SetButtonActivationType(ACTIVATE_ONPRESSED);
        SetContentAlignment(ALIGN_CENTER);
    }

    void ApplyScheme(ITeskScheme* pScheme) override
    {
        Button::ApplyScheme(pScheme);
        SetFont(pScheme->GetFont("Marlett", IsProportional()));
        SetDefaultBorder(pScheme->GetBorder("ScrollBarButtonBorder"));
        SetDepressedBorder(pScheme->GetBorder("ScrollBarButtonDepressedBorder"));
        SetDefaultColor(GetSchemeColorOrWhite("ScrollBarButton.FgColor", pScheme),
                        GetSchemeColorOrWhite("ScrollBarButton.BgColor", pScheme));
        SetArmedColor(GetSchemeColorOrWhite("ScrollBarButton.ArmedFgColor", pScheme),
                      GetSchemeColorOrWhite("ScrollBarButton.ArmedBgColor", pScheme));
        SetDepressedColor(GetSchemeColorOrWhite("ScrollBarButton.DepressedFgColor", pScheme),
                          GetSchemeColorOrWhite("ScrollBarButton.DepressedBgColor", pScheme));
    }

    // Takes the place of Button's own press handling, which is not called. The press only changes
    // the button's state; the scrolling comes from the bar, which checks IsDepressed() on its
    // ticks.
    void OnMousePressed(MouseCode nCode) override
    {
        if (!AcceptsMouse(nCode))
            return;
        SetSelected(true);
        Repaint();
        // With the capture held, the release reaches this button even if the cursor has left the
        // arrow by then.
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
    }

    void OnMouseReleased(MouseCode nCode) override
    {
        if (!AcceptsMouse(nCode))
            return;
        SetSelected(false);
        Repaint();
        g_pTeskInput->SetMouseCapture(0);
    }

    // The bar steps while the cursor is over a held arrow.
    void OnMouseFocusTicked() override { ForwardToParent(new KeyValues("MouseFocusTicked")); }

  private:
    bool AcceptsMouse(MouseCode nCode)
    {
        return IsEnabled() && IsMouseClickEnabled(nCode) && IsUseCaptureMouse();
    }
};

// Reads a scheme number and scales it if the panel is proportional. Text that does not start with
// a number counts as 0, as atoi() has it.
int ScaledSetting(Panel* pPanel, const char* pszText)
{
    const int nValue = atoi(pszText);
    return pPanel->IsProportional() ? g_pTeskScheme->ScaleProportional(pPanel->GetScheme(), nValue)
                                    : nValue;
}

// A layout sub-block; a plain value under that name is ignored.
KeyValues* SubBlock(KeyValues* pBlock, const char* pszName)
{
    KeyValues* pSub = pBlock->FindChild(pszName);
    return pSub && pSub->FirstChild() ? pSub : nullptr;
}

} // namespace

void ScrollBarButton::DeclareClassMaps(ClassMapBuilder<ScrollBarButton>&) {}

void ScrollBar::DeclareClassMaps(ClassMapBuilder<ScrollBar>& maps)
{
    // These names and "position" must match what ScrollBarSlider::NewPositionMessage() builds, or
    // the slider's messages no longer reach the bar.
    maps.Message<&ScrollBar::OnSliderMoved>("ScrollBarSliderMoved", "position");
    maps.Message<&ScrollBar::OnSliderReleased>("ScrollBarSliderReleased", "position");
    TESK_ANIMATION_VARIABLE(maps, m_bAutoHideButtons, "autohide_buttons", "bool", "0");
    TESK_ANIMATION_VARIABLE(maps, m_bAutoHideSelf, "autohide_self", "bool", "0");
}

ScrollBar::ScrollBar(Panel* pParent, const char* pszName, bool bVertical) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    // The slider comes first because IsVertical() and UpdateButtonOffset() ask it for the
    // direction.
    SetSlider(new ScrollBarSlider(nullptr, bVertical ? "vslider" : "hslider", bVertical));
    SetButton(new ScrollBarButton(bVertical ? "top" : "left", bVertical ? "t" : "w"), 0);
    SetButton(new ScrollBarButton(bVertical ? "bottom" : "right", bVertical ? "u" : "4"), 1);
    if (bVertical) {
        m_pButtons[0]->SetTextInset(0, 1);
        m_pButtons[1]->SetTextInset(0, -1);
        SetSize(17, 64);
    } else {
        m_pButtons[0]->SetTextInset(0, 0);
        m_pButtons[1]->SetTextInset(0, 0);
        SetSize(64, 17);
    }
    // The Panel:: prefix sets the bar's own flags. The bar's overrides of these three methods pass
    // the state to the slider instead and leave the bar itself unchanged.
    Panel::SetPaintBorderEnabled(true);
    Panel::SetPaintBackgroundEnabled(false);
    Panel::SetPaintEnabled(true);
    // Units of the value, not pixels, that one arrow step adds or takes away.
    m_nButtonPressedScrollValue = 20;
    SetBlockDragChaining(true);
    UpdateButtonOffset();
}

ScrollBar::~ScrollBar() = default;

// ---- Panel ----

void ScrollBar::SetPaintBorderEnabled(bool bState)
{
    if (m_pSlider)
        m_pSlider->SetPaintBorderEnabled(bState);
}

void ScrollBar::SetPaintBackgroundEnabled(bool bState)
{
    if (m_pSlider)
        m_pSlider->SetPaintBackgroundEnabled(bState);
}

void ScrollBar::SetPaintEnabled(bool bState)
{
    if (m_pSlider)
        m_pSlider->SetPaintEnabled(bState);
}

void ScrollBar::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    // The scheme's "wide" means the bar's thickness: the width of a vertical bar but the height of
    // a horizontal one. A missing or empty entry keeps the present size.
    const char* pszWide = pScheme->GetResourceString("ScrollBar.Wide");
    if (pszWide && *pszWide) {
        const int nWide = ScaledSetting(this, pszWide);
        if (IsVertical())
            SetWide(nWide);
        else
            SetTall(nWide);
    }
    const char* pszInsetX = pScheme->GetResourceString("ScrollBar.VerticalButtonInsetX");
    if (pszInsetX && *pszInsetX && IsVertical()) {
        const int nInsetX = ScaledSetting(this, pszInsetX);
        for (Button* pButton : m_pButtons) {
            if (!pButton)
                continue;
            int x = 0;
            int y = 0;
            // Read first so that only x is replaced; the y inset, such as the 1 and -1 from the
            // constructor, stays.
            pButton->GetTextInset(x, y);
            pButton->SetTextInset(nInsetX, y);
        }
    }
    RespondToScheme();
}

void ScrollBar::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    m_bNoButtons = pBlock->ReadInt("nobuttons", 0) != 0;
    if (KeyValues* pSlider = SubBlock(pBlock, "Slider"); pSlider && m_pSlider)
        m_pSlider->ApplyResourceSettings(pSlider);
    // "DownButton" is the button at index 0, the top or left arrow that lowers the value;
    // "UpButton" is index 1, which raises it.
    if (KeyValues* pDown = SubBlock(pBlock, "DownButton"); pDown && m_pButtons[0])
        m_pButtons[0]->ApplyResourceSettings(pDown);
    if (KeyValues* pUp = SubBlock(pBlock, "UpButton"); pUp && m_pButtons[1])
        m_pButtons[1]->ApplyResourceSettings(pUp);
    InvalidateLayout();
}

// Each tick with no arrow held arms one step and sets the repeat time 400 ms ahead. Say the last
// idle tick is at 1000: a held tick at 1016 steps and disarms, as 1400 is not yet past. The tick
// at 1401 does not step but arms the next one and sets 1451; the tick at 1417 steps. The wait thus
// counts from the last idle tick, not from the press.
void ScrollBar::OnMouseFocusTicked()
{
    int nDirection = 0;
    if (m_pButtons[0] && m_pButtons[0]->IsDepressed())
        nDirection = -1;
    else if (m_pButtons[1] && m_pButtons[1]->IsDepressed())
        nDirection = 1;
    const int64_t nNow = g_pTeskSystem->GetTimeMillis();
    if (nDirection == 0) {
        m_nNextRepeatTime = nNow + REPEAT_DELAY_MS;
        m_bStepPending = true;
        return;
    }
    // Must run before the time check: it uses the m_bStepPending left by the previous tick, and
    // the check below sets the flag for the next one.
    StepByButton(nDirection);
    if (m_nNextRepeatTime < nNow) {
        m_nNextRepeatTime = nNow + REPEAT_PERIOD_MS;
        m_bStepPending = true;
    } else {
        m_bStepPending = false;
    }
}

void ScrollBar::PerformLayout()
{
    if (m_pSlider) {
        int nWide = 0;
        int nTall = 0;
        GetInsideSize(nWide, nTall);
        if (m_bNoButtons) {
            m_pSlider->SetBounds(0, 0, nWide, nTall + 1);
        } else if (IsVertical()) {
            // The buttons are squares as wide as the bar, and the slider fills the gap plus one
            // pixel. For an inside size of 17 by 64 the buttons sit at y 0 and 47 and the slider
            // starts at 17 with a height of 31, ending one pixel into the lower button.
            m_pSlider->SetBounds(0, nWide, nWide, nTall - 2 * nWide + 1);
            if (m_pButtons[0])
                m_pButtons[0]->SetBounds(0, 0, nWide, nWide);
            if (m_pButtons[1])
                m_pButtons[1]->SetBounds(0, nTall - nWide, nWide, nWide);
        } else {
            // The same layout turned sideways, with the slider also starting one pixel above the
            // bar and reaching down to its bottom edge.
            m_pSlider->SetBounds(nTall, -1, nWide - 2 * nTall + 1, nTall + 1);
            if (m_pButtons[0])
                m_pButtons[0]->SetBounds(0, 0, nTall, nTall);
            if (m_pButtons[1])
                m_pButtons[1]->SetBounds(nWide - nTall, 0, nTall, nTall);
        }
        // The slider overlaps a button by one pixel, so it has to lie on top.
        m_pSlider->MoveToFront();
        m_pSlider->InvalidateLayout();
        // Both automatic modes follow the slider's test that the window is smaller than the range,
        // so they turn off when there is nothing to scroll.
        if (m_bAutoHideButtons)
            SetButtonsEnabled(m_pSlider->IsSliderVisible());
        if (m_bAutoHideSelf)
            SetVisible(m_pSlider->IsSliderVisible());
    }
    Panel::PerformLayout();
    RespondToLayout();
}

void ScrollBar::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    if (m_pSlider)
        m_pSlider->InvalidateLayout();
}

// ---- Value ----

void ScrollBar::SetValue(int nValue)
{
    if (m_pSlider)
        m_pSlider->SetValue(nValue);
}

int ScrollBar::GetValue()
{
    return m_pSlider ? m_pSlider->GetValue() : 0;
}

void ScrollBar::SetRange(int nMin, int nMax)
{
    if (m_pSlider)
        m_pSlider->SetRange(nMin, nMax);
}

void ScrollBar::GetRange(int& nMin, int& nMax)
{
    // Set before the slider is asked, so the caller gets 0 and 0 rather than unset values when
    // there is none.
    nMin = 0;
    nMax = 0;
    if (m_pSlider)
        m_pSlider->GetRange(nMin, nMax);
}

void ScrollBar::SetRangeWindow(int nRangeWindow)
{
    if (m_pSlider)
        m_pSlider->SetRangeWindow(nRangeWindow);
}

int ScrollBar::GetRangeWindow()
{
    return m_pSlider ? m_pSlider->GetRangeWindow() : 0;
}

bool ScrollBar::IsVertical()
{
    return m_pSlider && m_pSlider->IsVertical();
}

bool ScrollBar::WindowFitsTrack()
{
    return m_pSlider && m_pSlider->WindowFitsTrack();
}

// ---- Parts ----

void ScrollBar::SetButton(Button* pButton, int nIndex)
{
    if (nIndex < 0 || nIndex > 1)
        return;
    // The old button is only detached, not deleted here.
    if (m_pButtons[nIndex])
        m_pButtons[nIndex]->SetParent(nullptr);
    m_pButtons[nIndex] = pButton;
    if (pButton) {
        pButton->SetParent(this);
        pButton->AddActionSignalTarget(this);
        pButton->SetCommandValues(new KeyValues("ScrollButtonPressed", "index", nIndex));
    }
    UpdateButtonOffset();
}

Button* ScrollBar::GetButton(int nIndex)
{
    return nIndex >= 0 && nIndex <= 1 ? m_pButtons[nIndex] : nullptr;
}

void ScrollBar::SetSlider(ScrollBarSlider* pSlider)
{
    if (m_pSlider)
        m_pSlider->SetParent(nullptr);
    m_pSlider = pSlider;
    if (pSlider) {
        pSlider->AddActionSignalTarget(this);
        pSlider->SetParent(this);
    }
    UpdateButtonOffset();
}

ScrollBarSlider* ScrollBar::GetSlider()
{
    return m_pSlider;
}

void ScrollBar::SetButtonPressedScrollValue(int nValue)
{
    m_nButtonPressedScrollValue = nValue;
}

// Adds up the visible buttons' lengths along the bar, for example 17 + 17 = 34. The slider adds
// this to its own length in WindowFitsTrack().
void ScrollBar::UpdateButtonOffset()
{
    if (!m_pSlider)
        return;
    int nOffset = 0;
    for (Button* pButton : m_pButtons) {
        if (pButton && pButton->IsVisible())
            nOffset += m_pSlider->IsVertical() ? pButton->GetTall() : pButton->GetWide();
    }
    m_pSlider->SetButtonOffset(nOffset);
}

void ScrollBar::SetButtonsEnabled(bool bEnabled)
{
    for (Button* pButton : m_pButtons) {
        if (!pButton)
            continue;
        pButton->SetShouldPaint(bEnabled);
        // A disabled arrow also ignores presses, because AcceptsMouse() checks IsEnabled().
        pButton->SetEnabled(bEnabled);
    }
}

void ScrollBar::SendSliderMovedMessage(int nPosition)
{
    PostActionSignal(ScrollBarSlider::NewPositionMessage(false, nPosition));
}

void ScrollBar::SendSliderReleasedMessage(int nPosition)
{
    PostActionSignal(ScrollBarSlider::NewPositionMessage(true, nPosition));
}

void ScrollBar::OnSliderMoved(int nPosition)
{
    SendSliderMovedMessage(nPosition);
    RespondToLayout();
}

void ScrollBar::OnSliderReleased(int nPosition)
{
    SendSliderReleasedMessage(nPosition);
}

void ScrollBar::StepByButton(int nDirection)
{
    // Ticks come far more often than steps; this flag lets through only those that
    // OnMouseFocusTicked() has armed.
    if (!m_bStepPending || !m_pSlider)
        return;
    // Summed in 64 bits, since a value near the int limits plus a step could overflow. From 100
    // with a step of 20, the first button gives 80.
    const int64_t nValue =
        static_cast<int64_t>(m_pSlider->GetValue()) +
        static_cast<int64_t>(nDirection) * static_cast<int64_t>(m_nButtonPressedScrollValue);
    m_pSlider->SetValue(nValue < INT_MIN   ? INT_MIN
                        : nValue > INT_MAX ? INT_MAX
                                           : static_cast<int>(nValue));
    // Sends the value read back from the slider, which may have clamped the step. It goes out even
    // if the value is unchanged, as at either end of the range.
    SendSliderMovedMessage(m_pSlider->GetValue());
}

} // namespace tesk
