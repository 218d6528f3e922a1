// tesk::Menu: the toolkit's popup menu. A popup panel with a vertical list of tesk::MenuItem rows,
// optional tesk::MenuSeparator lines after rows and a vertical scroll bar when the rows do not
// fit the desktop work area. It is placed beside a panel or at the cursor, driven by the mouse
// and the keyboard (arrows, Home, End, Page Up/Down, Enter, Escape, letters, joystick codes), and
// reports a choice with "MenuItemSelected" {pointer "panel"} to its parent; the item's own command
// goes to the item's action-signal targets. Every shown menu is in one open-menu list, so a press
// anywhere else closes them all. The menu owns its items, separators and scroll bar as child
// panels. An item id is the item's index in the item list. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utllinkedlist.h"
#include "toolkit/Panel.h"

#include <cstdint>

class KeyValues;

namespace tesk {

class MenuItem;
class MenuSeparator;
class ScrollBar;

class Menu : public Panel
{
    DECLARE_TESK_PANEL(Menu, Panel);

  public:
    // Where PositionRelativeToPanel opens the menu.
    enum MenuDirection {
        LEFT = 0,
        RIGHT,
        UP,
        DOWN,
        CURSOR,            // at the cursor
        ALIGN_WITH_PARENT, // under the panel's parent, shifted by the extra offset
    };
    enum TypeAheadMode {
        TYPE_FIRST_LETTER = 0,
        TYPE_HOT_KEY,
        TYPE_PREFIX,
    };
    static constexpr int TYPE_AHEAD_CAPACITY = 256;

    // Hidden, a popup without a taskbar entry, above its siblings.
    Menu(Panel* pParent, const char* pszName);
    ~Menu() override;

    // ---- Panel ----
    // Hiding posts "MenuClose", closes the cascades and leaves the open-menu list; showing moves
    // the menu to the front, takes the keyboard focus and joins the list.
    void SetVisible(bool bVisible) override;
    // Also given to every cascade menu of the items.
    void SetBgColor(Color color) override;
    void SetFgColor(Color color) override;
    void SetBorder(ITeskBorder* pBorder) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCommand(const char* pszCommand) override;
    void OnKillFocus() override;
    void OnCursorMoved(int x, int y) override;
    void OnMouseWheeled(int nDelta) override;
    void OnKeyCodePressed(KeyCode nCode) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyTyped(kchar unichar) override;
    void Paint() override;
    void PerformLayout() override;

    // ---- Placing ----
    // Next to the panel in the direction (MenuDirection), inside the work area.
    virtual void PositionRelativeToPanel(Panel* pRelative, int nDirection,
                                         int nAdditionalYOffset = 0, bool bShowMenu = false);

    // ---- Items; each add returns the new item's id (-1 when the list is full) ----
    virtual int AddItemPanel(MenuItem* pItem);

    // Plain items. The one-text forms use the text as name, text and command; the forms without
    // a name use the text as the name. A KeyValues command is owned by the item; the user data
    // is copied. The target gets the item's command directly.
    virtual int AddMenuItem(const char* pszItemName, Panel* pTarget,
                            const KeyValues* pUserData = nullptr);
    virtual int AddMenuItem(const char* pszItemText, KeyValues* pMessage, Panel* pTarget,
                            const KeyValues* pUserData = nullptr);
    virtual int AddMenuItem(const char* pszItemText, const char* pszCommand, Panel* pTarget,
                            const KeyValues* pUserData = nullptr);
    virtual int AddMenuItem(const char* pszItemName, const kchar* pwszText, KeyValues* pMessage,
                            Panel* pTarget, const KeyValues* pUserData = nullptr);
    virtual int AddMenuItem(const char* pszItemName, const char* pszText, KeyValues* pMessage,
                            Panel* pTarget, const KeyValues* pUserData = nullptr);
    virtual int AddMenuItem(const char* pszItemName, const kchar* pwszText, const char* pszCommand,
                            Panel* pTarget, const KeyValues* pUserData = nullptr);
    virtual int AddMenuItem(const char* pszItemName, const char* pszText, const char* pszCommand,
                            Panel* pTarget, const KeyValues* pUserData = nullptr);

    // Check items, in the same seven forms.
    virtual int AddCheckableMenuItem(const char* pszItemName, Panel* pTarget,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCheckableMenuItem(const char* pszItemText, KeyValues* pMessage, Panel* pTarget,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCheckableMenuItem(const char* pszItemText, const char* pszCommand,
                                     Panel* pTarget, const KeyValues* pUserData = nullptr);
    virtual int AddCheckableMenuItem(const char* pszItemName, const kchar* pwszText,
                                     KeyValues* pMessage, Panel* pTarget,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCheckableMenuItem(const char* pszItemName, const char* pszText,
                                     KeyValues* pMessage, Panel* pTarget,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCheckableMenuItem(const char* pszItemName, const kchar* pwszText,
                                     const char* pszCommand, Panel* pTarget,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCheckableMenuItem(const char* pszItemName, const char* pszText,
                                     const char* pszCommand, Panel* pTarget,
                                     const KeyValues* pUserData = nullptr);

    // Cascading items: the cascade menu (owned by the item from now on) before the user data.
    virtual int AddCascadingMenuItem(const char* pszItemName, Panel* pTarget, Menu* pCascadeMenu,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCascadingMenuItem(const char* pszItemText, KeyValues* pMessage, Panel* pTarget,
                                     Menu* pCascadeMenu, const KeyValues* pUserData = nullptr);
    virtual int AddCascadingMenuItem(const char* pszItemText, const char* pszCommand,
                                     Panel* pTarget, Menu* pCascadeMenu,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCascadingMenuItem(const char* pszItemName, const kchar* pwszText,
                                     KeyValues* pMessage, Panel* pTarget, Menu* pCascadeMenu,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCascadingMenuItem(const char* pszItemName, const char* pszText,
                                     KeyValues* pMessage, Panel* pTarget, Menu* pCascadeMenu,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCascadingMenuItem(const char* pszItemName, const kchar* pwszText,
                                     const char* pszCommand, Panel* pTarget, Menu* pCascadeMenu,
                                     const KeyValues* pUserData = nullptr);
    virtual int AddCascadingMenuItem(const char* pszItemName, const char* pszText,
                                     const char* pszCommand, Panel* pTarget, Menu* pCascadeMenu,
                                     const KeyValues* pUserData = nullptr);

    // A separator line after the last item, or after the given one.
    virtual void AddSeparator();
    virtual void AddSeparatorAfterItem(int nItemId);
    // Valid id: new text and command (owned by the item), new user data when one is given.
    virtual void UpdateMenuItem(int nItemId, const kchar* pwszText, KeyValues* pMessage,
                                const KeyValues* pUserData = nullptr);
    virtual void UpdateMenuItem(int nItemId, const char* pszText, KeyValues* pMessage,
                                const KeyValues* pUserData = nullptr);
    // Moves the item in the display order to just before the second item; when the second is
    // not shown the moved item is left out of the display order.
    virtual void MoveMenuItem(int nItemId, int nMoveBeforeThisItemId);
    virtual bool IsValidMenuID(int nItemId);
    virtual int GetInvalidMenuID();
    virtual void SetItemEnabled(int nItemId, bool bState);
    // Every item of that panel name (ignoring case).
    virtual void SetItemEnabled(const char* pszItemName, bool bState);
    virtual void SetItemVisible(int nItemId, bool bState);
    virtual void SetItemVisible(const char* pszItemName, bool bState);
    virtual void SetFixedWidth(int nWidth);
    virtual void SetMenuItemHeight(int nHeight);
    virtual int GetMenuItemHeight();
    // At most that many rows are shown; -1 as many as fit.
    virtual void SetNumberOfVisibleItems(int nCount);
    virtual void SetTypeAheadMode(int nMode);
    virtual int GetTypeAheadMode();
    // Fires the item's command when it is enabled; it becomes the active item.
    virtual void ActivateItem(int nItemId);
    virtual void ActivateItemByRow(int nRow);
    virtual int GetActiveItem();
    virtual int GetItemCount();
    // The item id shown at that display row, -1 outside.
    virtual int GetMenuID(int nRow);
    // Every row takes the font at layout; the row height follows it.
    virtual void SetFont(HFont hFont);
    virtual void OnMenuItemSelected(Panel* pPanel);
    virtual void AddScrollBar();
    virtual void RemoveScrollBar();
    virtual void OnSliderMoved();
    virtual void SetBorderFromScheme();
    virtual void MakeItemsVisibleInScrollRange(int nMaxVisibleItems, int nMaxHeight);
    virtual void OnHotKey(kchar unichar);
    virtual void OnTypeAhead(kchar unichar);
    virtual void OnKeyModeSet();
    virtual void OnCursorEnteredMenuItem(int nPanelHandle);
    virtual void OnCursorExitedMenuItem(int nPanelHandle);

    // ---- Non-virtual operations ----
    // A context menu at the cursor, kept on the screen; null menu or parent: nothing.
    static void ShowAtCursor(Panel* pParent, Menu* pMenu);
    // Drops deleted menus from the open-menu list and, unless the cursor is over an open menu
    // or directly over the parent panel of one, hides every open menu, newest first.
    static void CloseMenusNotUnderCursor();
    // Whether the panel is an open menu or inside one.
    static bool IsInsideOpenMenu(Panel* pPanel);
    // The handles of the shown menus, oldest first.
    static const CUtlGrowArray<SafePanelHandle>& GetOpenMenuList();

    MenuItem* ItemById(int nItemId);
    // An invalid id gives the empty text.
    void GetItemText(int nItemId, kchar* pwszBuffer, int nBufferBytes);
    void GetItemText(int nItemId, char* pszBuffer, int nBufferBytes);
    // Null unless the id is valid and the item enabled; a cascading item answers its cascade
    // menu's active item's data.
    KeyValues* GetItemUserData(int nItemId);
    int GetHighlightedItem() const { return m_nHighlightedItem; }
    void SetHighlightedItem(int nItemId);
    void ClearHighlight();
    // Highlights, scrolls the row into view and arms it.
    void HighlightItem(int nItemId);
    // Ignored unless the id is valid and the item checkable.
    void SetItemChecked(int nItemId, bool bState);
    bool IsItemChecked(int nItemId);
    void SetUseFallbackFont(bool bState, HFont hFallback);
    // Every item and separator is marked for deletion; highlight and active item are reset.
    void ClearItems();
    void RecalculateWidthAndLayout();
    // Each other item hides its visible cascade menu and is disarmed; null excepts none.
    void CloseOtherCascades(MenuItem* pExcept);
    void SetMinimumWidth(int nWidth);
    bool IsInKeyboardMode() const { return m_bKeyboardMode; }
    int GetComputedWidth() const { return m_nComputedWidth; }
    int GetCheckColumnWidth() const { return m_nCheckImageWidth; }
    ScrollBar* GetScrollBar() { return m_pScroller; }
    // The ids placed by the last layout, top to bottom.
    const CUtlGrowArray<int>& GetShownRows() const { return m_VisibleSortedItems; }
    const CUtlGrowArray<int>& GetDisplayOrder() const { return m_SortedItems; }
    // The menu of the item whose cascade this menu is, or null.
    Menu* GetParentMenuOfCascade();
    MenuItem* GetParentItem();

  private:
    enum : uint8_t {
        MENU_SCROLLBAR_SHOWN = 0x01,
        MENU_USE_FALLBACK_FONT = 0x02,
        MENU_RECALCULATE_WIDTH = 0x04,
    };
    void SetMenuFlag(uint8_t nFlag, bool bOn);
    bool HasMenuFlag(uint8_t nFlag) const { return (m_nMenuFlags & nFlag) != 0; }

    // The height of every visible row and separator with the insets; also counts the rows.
    int ComputeFullHeight(int& nVisibleCount);
    void ComputeWidth();
    void PlaceRows(int nAvailableHeight, int nRowWidth, int& y);
    void LayoutScrollBar(int nVisibleCount);
    void PositionCascadingMenu();
    void MoveAlongMenuItemList(int nDelta, int nDepth);
    void MoveAndArm(int nDelta);
    int DisplayRowOf(int nItemId) const;
    bool HasSeparatorAfter(int nItemId) const;
    // The rows the highlight may move over without scrolling: the visible-items setting, or
    // the rows the last layout placed when it is not set.
    int RowsInView() const;
    int ScrollValue();
    void SetScrollValue(int nValue);
    bool IsScrollBarVisible();
    // The first item from the display row after nStartRow onwards, wrapping, whose text
    // begins with the text (ignoring case); -1 when none does.
    int FindRowByPrefix(int nStartRow, bool bIncludeStart, const kchar* pwszPrefix, int nLength,
                        int nTextChars);
    void OnFirstLetter(kchar unichar);
    void RemoveFromOpenList();
    bool IsItemVisible(int nItemId);

    int m_nMenuItemHeight = 22;
    int m_nFixedWidth = 0;
    int m_nMinimumWidth = 0;
    int m_nNumVisibleLines = -1;
    ScrollBar* m_pScroller = nullptr;
    CUtlLinkedList<MenuItem*, int> m_MenuItems;
    CUtlGrowArray<int> m_SortedItems;        // the display order
    CUtlGrowArray<int> m_VisibleSortedItems; // the rows placed by the last layout
    CUtlGrowArray<int> m_Separators;         // a separator follows each listed id
    CUtlGrowArray<MenuSeparator*> m_SeparatorPanels;
    uint8_t m_nMenuFlags = MENU_RECALCULATE_WIDTH;
    int m_nComputedWidth = 0;
    int m_nHighlightedItem = -1;
    bool m_bKeyboardMode = false;
    int m_nCheckImageWidth = 0;
    int m_nItemContentAlignment = 3;
    Color m_DividerColor;
    int m_nActiveItem = 0;
    HFont m_hItemFont = 0;
    HFont m_hFallbackItemFont = 0;
    int m_nTypeAheadMode = TYPE_FIRST_LETTER;
    kchar m_TypeAheadBuffer[TYPE_AHEAD_CAPACITY] = {};
    int m_nTypeAheadLength = 0;
    double m_flLastTypeAheadTime = 0.0;
};

} // namespace tesk
