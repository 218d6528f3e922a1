// tesk::ComboBox: a one-line text entry with a drop-down list (a tesk::Menu shown below it at its
// own width) and an arrow button at its right edge. Every list item carries the command
// "SetText" {"text"} with the combo box as target, so choosing one copies its text into the entry
// and posts "TextChanged" {"text"}. Editable boxes take typed text; non-editable ones move through
// the list by letters and arrow keys. The combo box owns its menu and its arrow button (a child
// panel). UI thread only.
#pragma once

#include "toolkit/TextEntry.h"

namespace tesk {

class ComboBoxButton;
class Menu;

class ComboBox : public TextEntry
{
    DECLARE_TESK_PANEL(ComboBox, TextEntry);

  public:
    ComboBox(Panel* pParent, const char* pszName, int nVisibleLines, bool bAllowEdit);
    ~ComboBox() override;

    // ---- Panel and TextEntry ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    // Adds "border_override" and a "Button" block for the arrow.
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void OnCommand(const char* pszCommand) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnCursorEntered() override;
    void OnCursorExited() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyTyped(kchar unichar) override;
    void PerformLayout() override;
    void SetFont(HFont hFont) override;
    // A '#' token is localised; a text that differs posts "TextChanged"; the list closes.
    void OnSetText(const kchar* pwszText) override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;

    // ---- The list ----
    virtual void OnShowMenu(Menu* pMenu);
    virtual void OnHideMenu(Menu* pMenu);
    virtual void SetNumberOfEditLines(int nLines);
    // Returns the new item's id; the user data is copied.
    virtual int AddItem(const kchar* pwszText, const KeyValues* pUserData);
    virtual int AddItem(const char* pszText, const KeyValues* pUserData);
    virtual int GetItemCount();
    // False for an id the list does not know.
    virtual bool UpdateItem(int nItemId, const kchar* pwszText, const KeyValues* pUserData);
    virtual bool UpdateItem(int nItemId, const char* pszText, const KeyValues* pUserData);
    virtual bool IsItemIDValid(int nItemId);
    virtual void SetItemEnabled(int nItemId, bool bState);
    virtual void SetItemEnabled(const char* pszItemName, bool bState);
    virtual void SetDropDownButtonVisible(bool bState);
    virtual bool IsDropdownVisible();
    // Runs the item's "SetText" command.
    virtual void ActivateItem(int nItemId);
    // The old menu is marked for deletion; the new one is owned from now on.
    virtual void SetMenu(Menu* pMenu);
    virtual Menu* GetMenu();
    // Always ends open when the list can open.
    virtual void ShowMenu();
    virtual void HideMenu();
    virtual void OnMenuClose();
    // Opens the list with the item equal to the text highlighted, or closes an open list.
    virtual void OpenList();
    virtual void SetOpenDirection(int nDirection);
    virtual void SetUseFallbackFont(bool bState, HFont hFallback);
    virtual void OnMenuItemSelected();

    void ClearItems();
    // The user data of the active item, or null.
    KeyValues* ActiveItemData();
    void ActivateItemByRow(int nRow);
    ComboBoxButton* GetButton() const { return m_pButton; }

  private:
    // The highlight moved to an item: the entry takes its text, selected.
    void TakeHighlightedItem(int nOldHighlight);

    Menu* m_pDropDown = nullptr;         // owned
    ComboBoxButton* m_pButton = nullptr; // child
    bool m_bItemSelected = false;
    int m_nOpenDirection = 3; // downward
    int m_nOpenOffset = 0;
    char m_szBorderOverride[64] = {};
};

} // namespace tesk
