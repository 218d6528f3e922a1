// tesk::ScrollBar: a vertical or horizontal bar of two arrow buttons and a slider
// (tesk::ScrollBarSlider), all child panels it owns. It keeps an integer value in the owner's
// units inside a range and a range window, and posts "ScrollBarSliderMoved" {int "position"} to
// its action-signal targets on every change ("ScrollBarSliderReleased" when a drag ends). A held
// arrow steps on the mouse-focus tick: at once, after 400 ms, then every 50 ms. The owner handles
// the mouse wheel. UI thread only.
#pragma once

#include "toolkit/Panel.h"

#include <cstdint>

namespace tesk {

class Button;
class ScrollBarSlider;

class ScrollBar : public Panel
{
    DECLARE_TESK_PANEL(ScrollBar, Panel);

  public:
    // The control factory makes "ScrollBar" and "ScrollBar_Horizontal" horizontal and
    // "ScrollBar_Vertical" vertical.
    ScrollBar(Panel* pParent, const char* pszName, bool bVertical);
    ~ScrollBar() override;

    // ---- Panel ----
    // The three paint switches go to the slider only; the bar's own stay as constructed.
    void SetPaintBorderEnabled(bool bState) override;
    void SetPaintBackgroundEnabled(bool bState) override;
    void SetPaintEnabled(bool bState) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    // "nobuttons"; the sub-blocks "Slider", "DownButton" (button 0) and "UpButton" (button 1).
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void OnMouseFocusTicked() override;
    void PerformLayout() override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;

    // ---- Value (the slider's) ----
    virtual void SetValue(int nValue);
    virtual int GetValue();
    virtual void SetRange(int nMin, int nMax);
    virtual void GetRange(int& nMin, int& nMax);
    // Stored only; no new layout.
    virtual void SetRangeWindow(int nRangeWindow);
    virtual int GetRangeWindow();
    virtual bool IsVertical();
    virtual bool WindowFitsTrack();

    // ---- Parts ----
    // Index 0 lowers the value (top or left), 1 raises it. The old button is detached, not
    // deleted: a caller that replaces one takes the old one over.
    virtual void SetButton(Button* pButton, int nIndex);
    virtual Button* GetButton(int nIndex);
    // The old slider is detached, not deleted, as with buttons.
    virtual void SetSlider(ScrollBarSlider* pSlider);
    virtual ScrollBarSlider* GetSlider();
    virtual void SetButtonPressedScrollValue(int nValue);
    // Hands the length of the visible buttons along the bar to the slider.
    virtual void UpdateButtonOffset();
    virtual void SetButtonsEnabled(bool bEnabled);
    virtual void SendSliderMovedMessage(int nPosition);
    virtual void SendSliderReleasedMessage(int nPosition);
    virtual void OnSliderMoved(int nPosition);
    virtual void OnSliderReleased(int nPosition);
    // One arrow step (-1 or +1) when a step is pending; posts the value even when it stayed.
    virtual void StepByButton(int nDirection);
    // Hooks after the scheme, after layout and after each slider move; nothing here.
    virtual void RespondToScheme() {}
    virtual void RespondToLayout() {}

  private:
    Button* m_pButtons[2] = {nullptr, nullptr};
    ScrollBarSlider* m_pSlider = nullptr;
    int m_nButtonPressedScrollValue = 20;
    int64_t m_nNextRepeatTime = 400; // ms, in 64 bits so the clock's far values cannot overflow
    bool m_bStepPending = true;
    bool m_bNoButtons = false;
    bool m_bAutoHideButtons = false; // "autohide_buttons"
    bool m_bAutoHideSelf = false;    // "autohide_self"
};

} // namespace tesk
