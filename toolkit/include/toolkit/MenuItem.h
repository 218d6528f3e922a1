// tesk::MenuItem: one row of a tesk::Menu. A plain command, a check item (a check box image
// before the text) or a cascading item that opens its own menu (a right arrow after the text).
// Choosing it posts "MenuItemSelected" {pointer "panel"} to its menu, then its command to its
// action-signal targets. The item owns its cascade menu, its images and a deep copy of its user
// data. UI thread only.
#pragma once

#include "toolkit/Button.h"

class KeyValues;

namespace tesk {

class Menu;
class MenuItemCheckImage;
class TextImage;

class MenuItem : public Button
{
    DECLARE_TESK_PANEL(MenuItem, Button);

  public:
    // The menu becomes the parent; a cascade menu becomes the item's child and is owned.
    MenuItem(Menu* pParent, const char* pszName, const char* pszText, Menu* pCascadeMenu = nullptr,
             bool bCheckable = false);
    MenuItem(Menu* pParent, const char* pszName, const kchar* pwszText,
             Menu* pCascadeMenu = nullptr, bool bCheckable = false);
    ~MenuItem() override;

    // ---- Button ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnKillFocus() override;
    void OnCursorMoved(int x, int y) override;
    void OnCursorEntered() override;
    void OnCursorExited() override;
    void OnKeyCodeReleased(KeyCode nCode) override;
    void Paint() override;
    void PerformLayout() override;
    void AdjustTextImagePos(int& x, int& y, TextImage* pTextImage) override;
    void FireCommand() override;
    bool CanBeDefaultButton() override;
    // Both also forget the measured content width: whatever changes what the item shows passes
    // through one of them.
    void Repaint() override;
    void InvalidateLayout(bool bLayoutNow = false, bool bReloadScheme = false) override;
    // Items draw no button border.
    ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus) override;
    using Button::GetBorder;

    // ---- Item ----
    // Closes the other items' cascades and arms the button.
    virtual void ArmItem();
    // An item with a cascade menu stays armed.
    virtual void DisarmItem();
    virtual void OnKeyModeSet();

    // Lays the cascade menu out, shows it and arms the item.
    void OpenCascadeMenu();
    void CloseCascadeMenu();
    bool HasMenu() const { return m_pCascadeMenu != nullptr; }
    bool IsCheckable() const { return m_bCheckable; }
    bool IsChecked() const { return m_bChecked; }
    // Ignored unless the item is checkable.
    void SetChecked(bool bState);
    KeyValues* GetUserData() { return m_pUserData; }
    // Stores a deep copy (null clears); the old copy is freed.
    void SetUserData(const KeyValues* pUserData);
    // The cascade menu, or null.
    Menu* GetMenu() { return m_pCascadeMenu; }
    // 0 x 0 without a check image, else the image sized to its content, its width + 6.
    void GetCheckImageSize(int& nWide, int& nTall);
    // The menu the item belongs to, or null.
    Menu* GetParentMenu();
    // The label's content width, measured once after each change: a menu sizes its rows by the
    // widest item every time a row is armed, and measuring thousands of texts per key would not
    // do.
    int GetMenuContentWidth();

  private:
    virtual void InitImages();

    Menu* m_pCascadeMenu = nullptr;
    bool m_bCheckable = false;
    bool m_bChecked = false;
    TextImage* m_pCascadeArrow = nullptr;
    MenuItemCheckImage* m_pCheck = nullptr;
    KeyValues* m_pUserData = nullptr;
    int m_nContentWide = -1; // -1: not measured since the last change
};

} // namespace tesk
