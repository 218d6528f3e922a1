// tesk::FrameButton: a frame's title-bar button (minimize, maximize, minimize to tray, close):
// one glyph of the "Marlett" font with the title-button colours and borders, dimmed while its
// frame is out of focus. A press captures the mouse but never takes the keyboard focus. A child
// of its frame. UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/Button.h"

class ITeskBorder;

namespace tesk {

class FrameButton : public Button
{
    DECLARE_TESK_PANEL(FrameButton, Button);

  public:
    FrameButton(Panel* pParent, const char* pszName, const char* pszText);
    ~FrameButton() override;

    // Out-of-focus look: the disabled colours and border.
    void SetDisabledLook(bool bState);
    bool IsDisabledLook() const { return m_bDisabledLook; }

    // ---- Button ----
    using Button::GetBorder;
    ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void PerformLayout() override;
    void OnMousePressed(MouseCode nCode) override;

  private:
    Color m_EnabledFgColor;
    Color m_EnabledBgColor;
    Color m_DisabledFgColor;
    Color m_DisabledBgColor;
    ITeskBorder* m_pBrightBorder = nullptr;
    ITeskBorder* m_pDepressedBorder = nullptr;
    ITeskBorder* m_pDisabledBorder = nullptr;
    bool m_bDisabledLook = true;
};

} // namespace tesk
