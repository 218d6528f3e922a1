// tesk::MenuBar: a row of tesk::MenuButton, each opening its menu. While one menu is open, the
// cursor entering another button or the Left and Right keys switch to that button's menu (the
// ends do not wrap); letters press the button of that hot key. The buttons are child panels of
// the bar. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "toolkit/Panel.h"

namespace tesk {

class Menu;
class MenuButton;

class MenuBar : public Panel
{
    DECLARE_TESK_PANEL(MenuBar, Panel);

  public:
    MenuBar(Panel* pParent, const char* pszName);
    ~MenuBar() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyTyped(kchar unichar) override;
    // The button under the cursor shows the button border.
    void Paint() override;
    // Buttons left to right from x 4, each as wide as its content + 8, overlapping by 4.
    void PerformLayout() override;

    // ---- Menu bar ----
    // The bar becomes the button's parent and action-signal target.
    virtual void AddButton(MenuButton* pButton);
    // A new button named and labelled pszName that opens the menu.
    virtual void AddMenu(const char* pszName, Menu* pMenu);
    // The width the buttons take + 2, and the bar's height.
    virtual void GetContentSize(int& nWide, int& nTall);
    virtual void OnMenuClose();
    virtual void OnCursorEnteredMenuButton(int nPanelHandle);

    int GetButtonCount() const { return m_Buttons.Count(); }
    MenuButton* GetButton(int nIndex)
    {
        return m_Buttons.IsValidIndex(nIndex) ? m_Buttons[nIndex] : nullptr;
    }

  private:
    // Closes the open menu of one button and opens the other's.
    void SwitchMenus(MenuButton* pOpen, MenuButton* pNext);

    CUtlGrowArray<MenuButton*> m_Buttons;
    CUtlGrowArray<bool> m_ButtonBordered; // the border last given to each button
    int m_nContentWide = 0;
};

} // namespace tesk
