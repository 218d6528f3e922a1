// tesk::FrameSystemButton: the button at the left of a frame's title bar ("frame_menu") that
// shows the frame's icon and opens its system menu; a double click closes the frame when the
// menu has a "Close" item. It shows the enabled image and colour while its frame has the focus,
// the disabled ones otherwise. The scheme manager owns both images; the menu belongs to the
// frame. A child of its frame. UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/Button.h"

namespace tesk {

class IImage;
class Menu;

class FrameSystemButton : public Button
{
    DECLARE_TESK_PANEL(FrameSystemButton, Button);

  public:
    FrameSystemButton(Panel* pParent, const char* pszName);
    ~FrameSystemButton() override;

    // The menu the button opens (borrowed; null none).
    void SetMenu(Menu* pMenu);
    Menu* GetMenu() const { return m_pMenu; }
    // While not responsive, presses do nothing.
    void SetResponsive(bool bState);
    bool IsResponsive() const { return m_bResponsive; }
    // The larger width and height of the two images; 0 without images.
    int GetImageSize();

    // ---- Button ----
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
    Menu* m_pMenu = nullptr;
};

} // namespace tesk
