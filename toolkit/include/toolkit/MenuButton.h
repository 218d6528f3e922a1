// tesk::MenuButton: a button that opens its tesk::Menu beside itself on a press, a hot key or
// Enter, and closes it on the next one. The menu is borrowed (its owner deletes it); the button
// becomes its parent and action-signal target, looks pressed while the menu is open and passes
// "MenuClose" on to its own targets when the menu closes. UI thread only.
#pragma once

#include "toolkit/Button.h"

class KeyValues;

namespace tesk {

class Menu;

class MenuButton : public Button
{
    DECLARE_TESK_PANEL(MenuButton, Button);

  public:
    MenuButton(Panel* pParent, const char* pszName, const char* pszText);
    ~MenuButton() override;

    // ---- Button ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCursorMoved(int x, int y) override;
    // Also tells the parent (a menu bar) "CursorEnteredMenuButton" {int "VPanel"}.
    void OnCursorEntered() override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void Paint() override;
    void PerformLayout() override;
    // Opens a hidden, enabled menu; closes an open one.
    void PressButton() override;
    bool CanBeDefaultButton() override;
    // Menu buttons draw no focus rectangle.
    void DrawFocusBorder(int x0, int y0, int x1, int y1) override;

    // ---- Menu button ----
    // Hooks for derived buttons, run as the menu opens and after it closed.
    virtual void OnShowMenu(Menu* pMenu);
    virtual void OnHideMenu(Menu* pMenu);
    virtual int GetDropDownItemCount();
    // Hides the menu and adopts it; null clears.
    virtual void SetMenu(Menu* pMenu);
    virtual void HideMenu();
    virtual void OnMenuClose();
    // Unless the focus went to the menu, the menu closes.
    virtual void OnKillFocus(KeyValues* pMessage);
    using Button::OnKillFocus;
    // The extra offset and the direction handed to Menu::PositionRelativeToPanel.
    virtual void SetOpenOffset(int nOffset);
    virtual void SetOpenDirection(int nDirection);

    Menu* GetMenu() { return m_pMenu; }

  private:
    Menu* m_pMenu = nullptr;
    int m_nOpenDirection = 3;
    int m_nOpenOffset = 0;
};

} // namespace tesk
