// tesk::FrameSystemButton: the menu button at the left of a frame's title bar ("frame_menu") that
// shows the frame's icon and opens its system menu with either mouse button; a double click
// closes the frame when the menu has a "Close" item. It shows the enabled image and colour while
// its frame has the focus, the disabled ones otherwise. The scheme manager owns both images; the
// menu is the button's child (MenuButton). A child of its frame. UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/MenuButton.h"

namespace tesk {

class IImage;

class FrameSystemButton : public MenuButton
{
    DECLARE_TESK_PANEL(FrameSystemButton, MenuButton);

  public:
    FrameSystemButton(Panel* pParent, const char* pszName);
    ~FrameSystemButton() override;

    // While not responsive, presses do nothing.
    void SetResponsive(bool bState);
    bool IsResponsive() const { return m_bResponsive; }
    // The larger width and height of the two images; 0 without images.
    int GetImageSize();

    // ---- MenuButton ----
    void SetEnabled(bool bEnabled) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;

  private:
    IImage* m_pEnabledImage = nullptr;  // the scheme manager's
    IImage* m_pDisabledImage = nullptr; // the scheme manager's
    Color m_EnabledColor;
    Color m_DisabledColor;
    bool m_bResponsive = true;
};

} // namespace tesk
