/*
 * Runs popup menus: items and separators are kept by id, laid out in rows with a scroll bar when
 * they don't fit, and driven by mouse, keys and typed letters. Each item has a stable id, while a
 * separate list of ids gives the row order; a third list holds the rows placed by the last layout.
 * Adding or changing items mostly just marks the width or layout stale, and the layout later picks
 * the rows, places them, sizes the menu and, for a cascade, positions it beside its parent item.
 * Shown menus also enter one list shared by the whole process, through which a press elsewhere
 * closes them. Free functions at the end build and query a menu used for drag and drop.
 */
#include "toolkit/Menu.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/Controls.h"
#include "toolkit/MenuItem.h"
#include "toolkit/MenuSeparator.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"
#include "toolkit/ToolkitSeams.h"

#include <algorithm>
#include <cwctype>

namespace tesk {

namespace {

// Added below a row that has a separator, both when heights are summed and when rows are placed;
// the two must agree.
constexpr int kSeparatorHeight = 3;
// Taken off the work area's height, so the tallest menu stops short of the full area.
constexpr int kWorkAreaMargin = 20;
// One place of the buffer is kept for the terminating zero that OnTypeAhead writes after each
// character.
constexpr int kTypeAheadMaxLength = Menu::TYPE_AHEAD_CAPACITY - 1;
// A longer pause than this between two typed characters starts a new prefix.
constexpr int kTypeAheadTimeoutMillis = 500;
// Joystick codes (folded onto the first joystick) that act as keys.
constexpr int kJoystickButtonA = 114;
constexpr int kJoystickButtonB = 115;
// Each direction has two codes, and IsOneOf accepts either.
constexpr int kJoystickUp[] = {242, 261};
constexpr int kJoystickRight[] = {243, 258};
constexpr int kJoystickDown[] = {244, 260};
constexpr int kJoystickLeft[] = {245, 259};

// The list is built on first use, so it doesn't depend on the order in which static objects are
// set up. It holds handles rather than pointers: a menu that is gone reads as null and can be
// dropped later.
CUtlGrowArray<SafePanelHandle>& OpenMenuList()
{
    static CUtlGrowArray<SafePanelHandle> s_List;
    return s_List;
}

bool IsOneOf(int nCode, const int (&codes)[2])
{
    return nCode == codes[0] || nCode == codes[1];
}

// towlower follows the current C locale, so which letters count as equal depends on it.
kchar FoldCase(kchar ch)
{
    return static_cast<kchar>(std::towlower(static_cast<wint_t>(ch)));
}

bool IsAltDown()
{
    return g_pTeskInput->IsKeyDown(KEY_LALT) || g_pTeskInput->IsKeyDown(KEY_RALT);
}

// Whether the item's text begins with the first nLength characters of the prefix, ignoring case.
bool TextBeginsWith(const kchar* pwszText, const kchar* pwszPrefix, int nLength)
{
    // The zero test comes first so that a text shorter than the prefix ends the loop before
    // reading past its end. With prefix "sa" and text "S", i = 0 matches and i = 1 meets the zero:
    // false. A length of 0 matches every text.
    for (int i = 0; i < nLength; ++i) {
        if (pwszText[i] == 0 || FoldCase(pwszText[i]) != FoldCase(pwszPrefix[i]))
            return false;
    }
    return true;
}

// What an add form makes: a plain, check or cascading item.
struct ItemKind
{
    // Null for plain and check items; a menu here makes the item a cascading one.
    Menu* m_pCascade;
    bool m_bCheckable;
};
constexpr ItemKind kPlain{nullptr, false};
constexpr ItemKind kCheck{nullptr, true};
ItemKind Cascading(Menu* pCascade)
{
    return {pCascade, false};
}

// A null message gives the empty command, as a null command text does.
void SetItemCommand(MenuItem* pItem, KeyValues* pMessage)
{
    if (pMessage)
        pItem->SetCommandValues(pMessage);
    else
        pItem->SetCommand(nullptr);
}

// Overload resolution on the command's type picks between this and the message form, which lets
// AddItemOfKind stay a single template.
void SetItemCommand(MenuItem* pItem, const char* pszCommand)
{
    pItem->SetCommand(pszCommand);
}

// The one body of every add form: a new item of the kind with its text (narrow or wide), its
// command (text or message, the message owned by the item), target and user data.
template <typename Text, typename Command>
int AddItemOfKind(Menu* pMenu, ItemKind kind, const char* pszName, Text text, Command command,
                  Panel* pTarget, const KeyValues* pUserData)
{
    // The type of the text, narrow or wide, selects the item's constructor in the same way as the
    // command type selects SetItemCommand below.
    MenuItem* pItem = new MenuItem(pMenu, pszName, text, kind.m_pCascade, kind.m_bCheckable);
    SetItemCommand(pItem, command);
    // Without a target no listener is added at this point.
    if (pTarget)
        pItem->AddActionSignalTarget(pTarget);
    pItem->SetUserData(pUserData);
    // The result is the new item's id, or -1 if the list couldn't take it.
    return pMenu->AddItemPanel(pItem);
}

} // namespace

// Ties message names to handlers. The extra names are the message keys that carry the handler's
// argument, so they must match what senders write, as "panel" does in OnMenuItemSelected.
void Menu::DeclareClassMaps(ClassMapBuilder<Menu>& maps)
{
    maps.Message<&Menu::OnMenuItemSelected>("MenuItemSelected", "panel");
    maps.Message<&Menu::OnSliderMoved>("ScrollBarSliderMoved");
    maps.Message<&Menu::OnKeyModeSet>("KeyModeSet");
    maps.Message<&Menu::OnCursorEnteredMenuItem>("CursorEnteredMenuItem", "VPanel");
    maps.Message<&Menu::OnCursorExitedMenuItem>("CursorExitedMenuItem", "VPanel");
}

// ---- Construction ----

Menu::Menu(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    // Made before the calls below, since methods such as SetVisible and the layout use the scroll
    // bar without a null test.
    m_pScroller = new ScrollBar(this, "MenuScrollBar", true);
    m_pScroller->SetVisible(false);
    // Lets the bar's slider messages reach OnSliderMoved.
    m_pScroller->AddActionSignalTarget(this);
    SetZPos(1);
    SetVisible(false);
    MakePopup(false, false);
    SetParent(pParent);
    // Only the default height is scaled here. SetMenuItemHeight and SetFont later store their
    // values unscaled by this menu.
    if (IsProportional())
        m_nMenuItemHeight = g_pTeskScheme->ScaleProportional(GetScheme(), m_nMenuItemHeight);
}

Menu::~Menu()
{
    // Done while the object is still a whole panel, because the list entry is found by a handle
    // made from it.
    RemoveFromOpenList();
    delete m_pScroller;
}

void Menu::SetMenuFlag(uint8_t nFlag, bool bOn)
{
    // The complement is computed as an int, hence the cast back to eight bits when a flag is
    // cleared.
    if (bOn)
        m_nMenuFlags |= nFlag;
    else
        m_nMenuFlags = static_cast<uint8_t>(m_nMenuFlags & ~nFlag);
}

// ---- Visibility and the open-menu list ----

void Menu::SetVisible(bool bVisible)
{
    // Asking for the current state does nothing, so the signal, the list change and the focus
    // moves below happen only on a real change.
    if (bVisible == IsVisible())
        return;
    // The order matters on closing: the cascades below this menu go first, then its own list
    // entry, and only then is the keyboard handed back.
    if (!bVisible) {
        PostActionSignal(new KeyValues("MenuClose"));
        CloseOtherCascades(nullptr);
        RemoveFromOpenList();
        // A cascade that closes with the keyboard hands it back to the menu that showed it;
        // otherwise it would go to the window below and the whole chain would close on the
        // lost focus.
        Menu* pParentMenu = GetParentMenuOfCascade();
        const PanelHandle hFocus = g_pTeskInput->GetFocus();
        if (pParentMenu && pParentMenu->IsVisible() && hFocus &&
            g_pTeskPanel->HasParent(hFocus, GetPanelHandle()))
            pParentMenu->MoveToFront();
    } else {
        // Raising and focusing come before the list entry, and the handle test keeps a menu from
        // being listed twice.
        MoveToFront();
        RequestFocus();
        const SafePanelHandle hSelf(this);
        if (!OpenMenuList().HasElement(hSelf))
            OpenMenuList().AddToTail(hSelf);
    }
    // The base is told last, so all the code above still sees the old state through IsVisible.
    Panel::SetVisible(bVisible);
}

void Menu::RemoveFromOpenList()
{
    OpenMenuList().FindAndRemove(SafePanelHandle(this));
}

const CUtlGrowArray<SafePanelHandle>& Menu::GetOpenMenuList()
{
    return OpenMenuList();
}

void Menu::CloseMenusNotUnderCursor()
{
    // Menus close all together or not at all: one menu that counts as under the cursor keeps the
    // whole list open.
    CUtlGrowArray<SafePanelHandle>& list = OpenMenuList();
    // Dead entries go first, walking backwards so that a removal doesn't shift entries yet to be
    // checked. The loops below may then use Get without a null test.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (!list[i].Get())
            list.Remove(i);
    }
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    for (int i = 0; i < list.Count(); ++i) {
        Panel* pMenu = list[i].Get();
        const PanelHandle hHit = g_pTeskPanel->HitTestSubtree(pMenu->GetPanelHandle(), x, y, true);
        if (hHit && g_pTeskPanel->HasParent(hHit, pMenu->GetPanelHandle()))
            return;
        // The cursor directly on the menu's parent also counts, so a press on the control that
        // owns the menu doesn't close it from here. The equality test means that a child of the
        // parent doesn't count.
        const PanelHandle hParent = pMenu->GetParentHandle();
        if (hParent && g_pTeskPanel->HitTestSubtree(hParent, x, y, false) == hParent)
            return;
    }
    // Hiding a menu may hide others (its cascades), so each one is taken off the list first.
    while (list.Count() > 0) {
        const SafePanelHandle hMenu = list[list.Count() - 1];
        list.Remove(list.Count() - 1);
        // The handle may have died meanwhile, as hiding an earlier menu can run other code.
        if (Panel* pMenu = hMenu.Get())
            pMenu->SetVisible(false);
    }
}

bool Menu::IsInsideOpenMenu(Panel* pPanel)
{
    // A null panel ends the loop at once and gives false. Dead entries are skipped rather than
    // removed, since this is only a query.
    const CUtlGrowArray<SafePanelHandle>& list = OpenMenuList();
    for (int i = 0; i < list.Count() && pPanel; ++i) {
        Panel* pMenu = list[i].Get();
        if (pMenu && g_pTeskPanel->HasParent(pPanel->GetPanelHandle(), pMenu->GetPanelHandle()))
            return true;
    }
    return false;
}

void Menu::ShowAtCursor(Panel* pParent, Menu* pMenu)
{
    if (!pParent || !pMenu)
        return;
    // Hidden first so that the later SetVisible(true) is a real change; for a menu already open it
    // would otherwise return early and neither raise nor focus it.
    pMenu->SetVisible(false);
    pMenu->SetParent(pParent);
    pMenu->AddActionSignalTarget(pParent);
    pMenu->SetVisible(true);
    // The layout sets the menu's size, which the edge tests below read, so it is requested before
    // GetSize.
    pMenu->InvalidateLayout(true, false);
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int nMenuWide = 0, nMenuTall = 0;
    pMenu->GetSize(nMenuWide, nMenuTall);
    // Near the right edge the menu opens to the left of the cursor. On a 1920 wide screen with a
    // 200 wide menu and x = 1800, 1720 <= 1800 holds and x becomes 1600. The vertical test works
    // the same way.
    if (nScreenWide - nMenuWide <= x)
        x -= nMenuWide;
    if (nScreenTall - nMenuTall <= y)
        y -= nMenuTall;
    pMenu->SetPos(x, y);
    pMenu->RequestFocus();
}

// ---- Colours, scheme and focus ----

void Menu::SetBgColor(Color color)
{
    // Each cascade is coloured through its own SetBgColor, so the colour runs down the whole tree.
    // Only items present at the time of the call are reached.
    Panel::SetBgColor(color);
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        if (Menu* pCascade = m_MenuItems[i]->GetMenu())
            pCascade->SetBgColor(color);
    }
}

void Menu::SetFgColor(Color color)
{
    Panel::SetFgColor(color);
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        if (Menu* pCascade = m_MenuItems[i]->GetMenu())
            pCascade->SetFgColor(color);
    }
}

void Menu::SetBorder(ITeskBorder* pBorder)
{
    Panel::SetBorder(pBorder);
}

void Menu::SetBorderFromScheme()
{
    // A missing scheme or border leaves the current border in place. PerformLayout calls this on
    // every run.
    if (ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme())) {
        if (ITeskBorder* pBorder = pScheme->GetBorder("MenuBorder"))
            SetBorder(pBorder);
    }
}

void Menu::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    // The menu's own setters are used rather than the base ones, so scheme colours also reach the
    // cascades.
    SetFgColor(GetSchemeColorOrWhite("Menu.TextColor", pScheme));
    SetBgColor(GetSchemeColorOrWhite("Menu.BgColor", pScheme));
    m_DividerColor = GetSchemeColor("BorderDark", Color(255, 255, 255, 0), pScheme);
    // ComputeWidth returns at once unless this flag is set, and a new scheme can change the width
    // of the items.
    SetMenuFlag(MENU_RECALCULATE_WIDTH, true);
    ComputeWidth();
    InvalidateLayout();
}

void Menu::OnCommand(const char* pszCommand)
{
    // Listeners get an empty string for a null command, while the base receives the null as it
    // came.
    PostActionSignal(new KeyValues("Command", "command", pszCommand ? pszCommand : ""));
    Panel::OnCommand(pszCommand);
}

// Items are children of their menu and a cascade is a child of its item, so two steps up lead to
// the menu that shows it.
Menu* Menu::GetParentMenuOfCascade()
{
    MenuItem* pItem = GetParentItem();
    return pItem ? pItem->GetParentMenu() : nullptr;
}

MenuItem* Menu::GetParentItem()
{
    // The cast gives null for no parent as well as for a parent that isn't an item. Elsewhere a
    // null result is the test for a menu that is no cascade.
    return dynamic_cast<MenuItem*>(GetParent());
}

void Menu::OnKillFocus()
{
    // Focus that moved to something inside this menu isn't a loss, so the menu stays open.
    const PanelHandle hFocus = g_pTeskInput->GetFocus();
    if (hFocus && g_pTeskPanel->HasParent(hFocus, GetPanelHandle()))
        return;
    // A menu that takes no keys loses nothing when the focus merely goes away.
    if (!IsKeyboardInputEnabled() && !hFocus)
        return;
    // Focus on the parent menu, or on anything inside it, leaves this cascade open. It is raised
    // again only in mouse mode, because raising takes the keyboard away from the parent that the
    // user may be moving through.
    Menu* pParentMenu = GetParentMenuOfCascade();
    if (pParentMenu && hFocus && g_pTeskPanel->HasParent(hFocus, pParentMenu->GetPanelHandle())) {
        // Raising activates: a cascade that is already closed stays below.
        if (!m_bKeyboardMode && IsVisible())
            MoveToFront();
        return;
    }
    PostActionSignal(new KeyValues("MenuClose"));
    SetVisible(false);
}

void Menu::OnMenuItemSelected(Panel* pPanel)
{
    // Closed before the messages go out, so the menu is already hidden when its parents handle the
    // selection.
    SetVisible(false);
    m_pScroller->SetVisible(false);
    const PanelHandle hSelf = GetPanelHandle();
    // Builds a new message for each target, since one selection can be posted to two of them.
    auto post = [pPanel, hSelf](PanelHandle hTarget) {
        KeyValues* pMessage = new KeyValues("MenuItemSelected");
        pMessage->WritePointer("panel", pPanel);
        g_pTeskCore->PostMessage(hTarget, pMessage, hSelf, 0.0f);
    };
    // The parent menu handles the message with this same method, so a choice deep in a cascade
    // closes the chain one level at a time.
    if (Menu* pParentMenu = GetParentMenuOfCascade())
        post(pParentMenu->GetPanelHandle());
    // The item is looked up by pointer to get its id. An item that belongs to a cascade matches
    // nothing here and leaves the active item unchanged.
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        if (m_MenuItems[i] == pPanel) {
            m_nActiveItem = i;
            break;
        }
    }
    // For a cascade this parent is the item that holds it, not the parent menu addressed above.
    if (const PanelHandle hParent = GetParentHandle())
        post(hParent);
}

// ---- Items ----

int Menu::AddItemPanel(MenuItem* pItem)
{
    if (!pItem)
        return -1;
    pItem->SetParent(this);
    pItem->SetBounds(0, 0, 0, 0); // placed by the layout
    // The id comes from the list and stays with the item when rows are reordered. The row is its
    // place in m_SortedItems, where a new item goes last.
    const int nItemId = m_MenuItems.AddToTail(pItem);
    if (nItemId == m_MenuItems.InvalidIndex())
        return -1;
    m_SortedItems.AddToTail(nItemId);
    InvalidateLayout();
    pItem->SetContentAlignment(m_nItemContentAlignment);
    SetMenuFlag(MENU_RECALCULATE_WIDTH, true);
    if (m_hItemFont)
        pItem->SetFont(m_hItemFont);
    // The fallback font is passed on only as an item is added, so it has to be set before the
    // items that need it.
    if (HasMenuFlag(MENU_USE_FALLBACK_FONT) && m_hFallbackItemFont) {
        if (TextImage* pText = pItem->GetTextImage())
            pText->SetUseFallbackFont(true, m_hFallbackItemFont);
    }
    // One item with a hotkey switches the whole menu to hotkey handling and replaces a mode set
    // earlier. A caller that wants another mode must set it after adding its items.
    if (pItem->GetHotkey())
        SetTypeAheadMode(TYPE_HOT_KEY);
    return nItemId;
}

// The single string serves as the item's name, its text and its command.
int Menu::AddMenuItem(const char* pszItemName, Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemName, pszItemName, pszItemName, pTarget, pUserData);
}

// Forms without a separate name use the text as the name too, so by-name calls such as
// SetItemEnabled must be given that text.
int Menu::AddMenuItem(const char* pszItemText, KeyValues* pMessage, Panel* pTarget,
                      const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemText, pszItemText, pMessage, pTarget, pUserData);
}

int Menu::AddMenuItem(const char* pszItemText, const char* pszCommand, Panel* pTarget,
                      const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemText, pszItemText, pszCommand, pTarget, pUserData);
}

int Menu::AddMenuItem(const char* pszItemName, const kchar* pwszText, KeyValues* pMessage,
                      Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemName, pwszText, pMessage, pTarget, pUserData);
}

int Menu::AddMenuItem(const char* pszItemName, const char* pszText, KeyValues* pMessage,
                      Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemName, pszText, pMessage, pTarget, pUserData);
}

int Menu::AddMenuItem(const char* pszItemName, const kchar* pwszText, const char* pszCommand,
                      Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemName, pwszText, pszCommand, pTarget, pUserData);
}

int Menu::AddMenuItem(const char* pszItemName, const char* pszText, const char* pszCommand,
                      Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kPlain, pszItemName, pszText, pszCommand, pTarget, pUserData);
}

// Check items follow the same pattern of arguments as the plain forms; just the kind differs.
int Menu::AddCheckableMenuItem(const char* pszItemName, Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemName, pszItemName, pszItemName, pTarget, pUserData);
}

int Menu::AddCheckableMenuItem(const char* pszItemText, KeyValues* pMessage, Panel* pTarget,
                               const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemText, pszItemText, pMessage, pTarget, pUserData);
}

int Menu::AddCheckableMenuItem(const char* pszItemText, const char* pszCommand, Panel* pTarget,
                               const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemText, pszItemText, pszCommand, pTarget, pUserData);
}

int Menu::AddCheckableMenuItem(const char* pszItemName, const kchar* pwszText, KeyValues* pMessage,
                               Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemName, pwszText, pMessage, pTarget, pUserData);
}

int Menu::AddCheckableMenuItem(const char* pszItemName, const char* pszText, KeyValues* pMessage,
                               Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemName, pszText, pMessage, pTarget, pUserData);
}

int Menu::AddCheckableMenuItem(const char* pszItemName, const kchar* pwszText,
                               const char* pszCommand, Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemName, pwszText, pszCommand, pTarget, pUserData);
}

int Menu::AddCheckableMenuItem(const char* pszItemName, const char* pszText, const char* pszCommand,
                               Panel* pTarget, const KeyValues* pUserData)
{
    return AddItemOfKind(this, kCheck, pszItemName, pszText, pszCommand, pTarget, pUserData);
}

// The cascade comes after the target in the argument list. As in the plain form, one string is
// name, text and command.
int Menu::AddCascadingMenuItem(const char* pszItemName, Panel* pTarget, Menu* pCascadeMenu,
                               const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemName, pszItemName, pszItemName,
                         pTarget, pUserData);
}

int Menu::AddCascadingMenuItem(const char* pszItemText, KeyValues* pMessage, Panel* pTarget,
                               Menu* pCascadeMenu, const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemText, pszItemText, pMessage, pTarget,
                         pUserData);
}

int Menu::AddCascadingMenuItem(const char* pszItemText, const char* pszCommand, Panel* pTarget,
                               Menu* pCascadeMenu, const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemText, pszItemText, pszCommand,
                         pTarget, pUserData);
}

int Menu::AddCascadingMenuItem(const char* pszItemName, const kchar* pwszText, KeyValues* pMessage,
                               Panel* pTarget, Menu* pCascadeMenu, const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemName, pwszText, pMessage, pTarget,
                         pUserData);
}

int Menu::AddCascadingMenuItem(const char* pszItemName, const char* pszText, KeyValues* pMessage,
                               Panel* pTarget, Menu* pCascadeMenu, const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemName, pszText, pMessage, pTarget,
                         pUserData);
}

int Menu::AddCascadingMenuItem(const char* pszItemName, const kchar* pwszText,
                               const char* pszCommand, Panel* pTarget, Menu* pCascadeMenu,
                               const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemName, pwszText, pszCommand, pTarget,
                         pUserData);
}

int Menu::AddCascadingMenuItem(const char* pszItemName, const char* pszText, const char* pszCommand,
                               Panel* pTarget, Menu* pCascadeMenu, const KeyValues* pUserData)
{
    return AddItemOfKind(this, Cascading(pCascadeMenu), pszItemName, pszText, pszCommand, pTarget,
                         pUserData);
}

void Menu::AddSeparator()
{
    // Uses the count less one as the id of the last item: with three items the separator follows
    // id 2. This relies on ids running from 0 in the order of adding. In an empty menu the id is
    // -1, which no item has.
    AddSeparatorAfterItem(m_MenuItems.Count() - 1);
}

void Menu::AddSeparatorAfterItem(int nItemId)
{
    // m_Separators and m_SeparatorPanels are parallel: the same index gives the item id and the
    // panel drawn after it. Add to or clear both together, as PlaceRows uses an index from one in
    // the other.
    m_Separators.AddToTail(nItemId);
    MenuSeparator* pSeparator = new MenuSeparator(this, "MenuSeparator");
    // Hidden until PlaceRows puts it below its item, so a separator after a hidden or scrolled-out
    // item doesn't show.
    pSeparator->SetVisible(false);
    m_SeparatorPanels.AddToTail(pSeparator);
    InvalidateLayout();
}

void Menu::UpdateMenuItem(int nItemId, const kchar* pwszText, KeyValues* pMessage,
                          const KeyValues* pUserData)
{
    // Null user data keeps what the item had, whereas a null message is passed on as it is.
    if (MenuItem* pItem = ItemById(nItemId)) {
        pItem->SetTextWide(pwszText);
        pItem->SetCommandValues(pMessage);
        if (pUserData)
            pItem->SetUserData(pUserData);
    } else if (pMessage) {
        pMessage->DeleteTree(); // the item would have owned it
    }
    // Only the width is marked stale. No layout is requested here, so the new width appears with
    // the next one.
    SetMenuFlag(MENU_RECALCULATE_WIDTH, true);
}

// Narrow-text twin of the form above, with the same ownership: the message is given up by the
// caller whether or not the id exists.
void Menu::UpdateMenuItem(int nItemId, const char* pszText, KeyValues* pMessage,
                          const KeyValues* pUserData)
{
    if (MenuItem* pItem = ItemById(nItemId)) {
        pItem->SetText(pszText);
        pItem->SetCommandValues(pMessage);
        if (pUserData)
            pItem->SetUserData(pUserData);
    } else if (pMessage) {
        pMessage->DeleteTree();
    }
    SetMenuFlag(MENU_RECALCULATE_WIDTH, true);
}

void Menu::MoveMenuItem(int nItemId, int nMoveBeforeThisItemId)
{
    const int nRow = m_SortedItems.IndexOf(nItemId);
    if (nRow < 0)
        return;
    // Taken out before the target row is looked up, so the index already allows for the gap. With
    // rows 0 1 2 3, moving 0 before 2 leaves 1 2 3, finds 2 at index 1 and gives 1 0 2 3.
    m_SortedItems.Remove(nRow);
    const int nBefore = m_SortedItems.IndexOf(nMoveBeforeThisItemId);
    if (nBefore >= 0)
        m_SortedItems.InsertAt(nBefore, nItemId);
    InvalidateLayout();
}

bool Menu::IsValidMenuID(int nItemId)
{
    return m_MenuItems.IsInList(nItemId);
}

int Menu::GetInvalidMenuID()
{
    return -1;
}

MenuItem* Menu::ItemById(int nItemId)
{
    // The guarded lookup used by the id methods: an unknown id gives null, which they treat as
    // nothing to do.
    return IsValidMenuID(nItemId) ? m_MenuItems[nItemId] : nullptr;
}

void Menu::SetItemEnabled(int nItemId, bool bState)
{
    if (MenuItem* pItem = ItemById(nItemId))
        pItem->SetEnabled(bState);
}

void Menu::SetItemEnabled(const char* pszItemName, bool bState)
{
    if (!pszItemName)
        return;
    // Names needn't be unique: all items with this name are changed, ignoring case.
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        if (K_CompareNoCase(m_MenuItems[i]->GetName(), pszItemName) == 0)
            m_MenuItems[i]->SetEnabled(bState);
    }
}

void Menu::SetItemVisible(int nItemId, bool bState)
{
    if (MenuItem* pItem = ItemById(nItemId)) {
        pItem->SetVisible(bState);
        // Clearing the size matters beyond looks: MakeItemsVisibleInScrollRange only resets rows
        // of the last layout and counts on a reshown row starting without a size.
        pItem->SetBounds(0, 0, 0, 0); // placed again by the layout
    }
    // Hidden rows take no space, so the others have to move up or down.
    InvalidateLayout();
}

void Menu::SetItemVisible(const char* pszItemName, bool bState)
{
    if (!pszItemName)
        return;
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        if (K_CompareNoCase(m_MenuItems[i]->GetName(), pszItemName) == 0) {
            m_MenuItems[i]->SetVisible(bState);
            m_MenuItems[i]->SetBounds(0, 0, 0, 0);
        }
    }
    InvalidateLayout();
}

bool Menu::IsItemVisible(int nItemId)
{
    MenuItem* pItem = ItemById(nItemId);
    // An unknown id counts as hidden, so the layout loops can skip it with this one test.
    return pItem && pItem->IsVisible();
}

void Menu::SetItemChecked(int nItemId, bool bState)
{
    MenuItem* pItem = ItemById(nItemId);
    // Asking to check a plain item is ignored.
    if (pItem && pItem->IsCheckable())
        pItem->SetChecked(bState);
}

bool Menu::IsItemChecked(int nItemId)
{
    MenuItem* pItem = ItemById(nItemId);
    return pItem && pItem->IsChecked();
}

void Menu::GetItemText(int nItemId, kchar* pwszBuffer, int nBufferBytes)
{
    // The size is in bytes, not characters. A buffer that can't hold one character is left
    // untouched; otherwise an unknown id gives an empty text.
    if (!pwszBuffer || nBufferBytes < static_cast<int>(sizeof(kchar)))
        return;
    pwszBuffer[0] = 0;
    if (MenuItem* pItem = ItemById(nItemId))
        pItem->GetTextWide(pwszBuffer, nBufferBytes);
}

void Menu::GetItemText(int nItemId, char* pszBuffer, int nBufferBytes)
{
    if (!pszBuffer || nBufferBytes < 1)
        return;
    pszBuffer[0] = 0;
    if (MenuItem* pItem = ItemById(nItemId))
        pItem->GetText(pszBuffer, nBufferBytes);
}

KeyValues* Menu::GetItemUserData(int nItemId)
{
    MenuItem* pItem = ItemById(nItemId);
    // A disabled item yields no data, the same as an unknown id.
    if (!pItem || !pItem->IsEnabled())
        return nullptr;
    // For a cascading item the answer comes from the active item of its cascade, followed down
    // level by level. A cascade where nothing has been chosen has the active id -1 and so gives
    // null.
    if (Menu* pCascade = pItem->GetMenu())
        return pCascade->GetItemUserData(pCascade->GetActiveItem());
    return pItem->GetUserData();
}

void Menu::SetFixedWidth(int nWidth)
{
    // Zero means no fixed width: the layout then computes it from the items.
    m_nFixedWidth = nWidth;
    InvalidateLayout();
}

void Menu::SetMinimumWidth(int nWidth)
{
    // Applied inside ComputeWidth, which the layout skips when a fixed width is set, so the fixed
    // width wins.
    m_nMinimumWidth = nWidth;
    SetMenuFlag(MENU_RECALCULATE_WIDTH, true);
    InvalidateLayout();
}

void Menu::SetMenuItemHeight(int nHeight)
{
    // No layout is requested here; the height takes effect with the next one.
    m_nMenuItemHeight = nHeight;
}

int Menu::GetMenuItemHeight()
{
    return m_nMenuItemHeight;
}

void Menu::SetNumberOfVisibleItems(int nCount)
{
    // A count of 0 or less sets no limit, so only the available height can make the menu scroll.
    m_nNumVisibleLines = nCount;
    InvalidateLayout();
}

void Menu::SetTypeAheadMode(int nMode)
{
    m_nTypeAheadMode = nMode;
}

int Menu::GetTypeAheadMode()
{
    return m_nTypeAheadMode;
}

void Menu::ActivateItem(int nItemId)
{
    MenuItem* pItem = ItemById(nItemId);
    // A disabled or unknown item neither fires nor becomes the active one.
    if (!pItem || !pItem->IsEnabled())
        return;
    pItem->FireCommand();
    m_nActiveItem = nItemId;
}

void Menu::ActivateItemByRow(int nRow)
{
    // A row is a position in the display order with hidden items counted, not an id.
    if (nRow >= 0 && nRow < m_SortedItems.Count())
        ActivateItem(m_SortedItems[nRow]);
}

int Menu::GetActiveItem()
{
    return m_nActiveItem;
}

int Menu::GetItemCount()
{
    return m_MenuItems.Count();
}

int Menu::GetMenuID(int nRow)
{
    return nRow >= 0 && nRow < m_SortedItems.Count() ? m_SortedItems[nRow] : -1;
}

void Menu::SetFont(HFont hFont)
{
    m_hItemFont = hFont;
    // The row height follows the font with 2 to spare, so a font 16 tall gives rows of 18. A null
    // font keeps the height. Items already present receive the font when PlaceRows next runs.
    if (hFont)
        m_nMenuItemHeight = g_pTeskSurface->GetFontHeight(hFont) + 2;
    InvalidateLayout();
}

void Menu::SetUseFallbackFont(bool bState, HFont hFallback)
{
    SetMenuFlag(MENU_USE_FALLBACK_FONT, bState);
    m_hFallbackItemFont = hFallback;
}

void Menu::ClearItems()
{
    // Items and separators are marked while the lists still know them; afterwards nothing here
    // could reach them.
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i))
        m_MenuItems[i]->MarkForDeletion();
    for (int i = 0; i < m_SeparatorPanels.Count(); ++i)
        m_SeparatorPanels[i]->MarkForDeletion();
    // These lists hold ids or depend on each other's order, so they are emptied together.
    m_MenuItems.RemoveAll();
    m_SortedItems.RemoveAll();
    m_VisibleSortedItems.RemoveAll();
    m_Separators.RemoveAll();
    m_SeparatorPanels.RemoveAll();
    // The old ids may be handed out again: nothing may still point at them.
    m_nHighlightedItem = -1;
    m_nActiveItem = -1;
    InvalidateLayout();
}

void Menu::CloseOtherCascades(MenuItem* pExcept)
{
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        // With null no item is spared and all cascades close.
        if (m_MenuItems[i] != pExcept)
            m_MenuItems[i]->CloseCascadeMenu();
    }
}

// ---- Highlight ----

void Menu::SetHighlightedItem(int nItemId)
{
    // -1 is accepted as no highlight, while any other unknown id is refused. The same id again
    // sends no second signal.
    if (nItemId == m_nHighlightedItem || (nItemId != -1 && !IsValidMenuID(nItemId)))
        return;
    // Only the old item is touched. Arming the new one is left to the callers, such as
    // HighlightItem and MoveAndArm.
    if (MenuItem* pOld = ItemById(m_nHighlightedItem))
        pOld->DisarmItem();
    PostActionSignal(new KeyValues("MenuItemHighlight", "itemID", nItemId));
    m_nHighlightedItem = nItemId;
}

void Menu::ClearHighlight()
{
    // Unlike SetHighlightedItem(-1), this sends no highlight signal.
    if (MenuItem* pOld = ItemById(m_nHighlightedItem))
        pOld->DisarmItem();
    m_nHighlightedItem = -1;
}

void Menu::HighlightItem(int nItemId)
{
    SetHighlightedItem(nItemId);
    if (IsScrollBarVisible()) {
        const int nRow = DisplayRowOf(nItemId);
        const int nValue = ScrollValue();
        // Scrolls only if the row is out of view, and then asks for it as the first row. With
        // value 0 and 5 rows in view, row 7 is beyond 4, so the value is set to 7.
        if (nRow >= 0 && (nRow < nValue || nRow > nValue + RowsInView() - 1))
            SetScrollValue(nRow);
    }
    // Reads the stored highlight rather than the argument, because SetHighlightedItem may have
    // refused an unknown id.
    MenuItem* pItem = ItemById(m_nHighlightedItem);
    if (pItem && !pItem->IsArmed())
        pItem->ArmItem();
}

int Menu::DisplayRowOf(int nItemId) const
{
    return nItemId < 0 ? -1 : m_SortedItems.IndexOf(nItemId);
}

bool Menu::HasSeparatorAfter(int nItemId) const
{
    return m_Separators.HasElement(nItemId);
}

int Menu::RowsInView() const
{
    // A configured line count wins; otherwise it is the number of rows placed last. The minimum of
    // 1 keeps the view from being empty before the first layout.
    if (m_nNumVisibleLines > 0)
        return m_nNumVisibleLines;
    return std::max(1, m_VisibleSortedItems.Count());
}

int Menu::ScrollValue()
{
    return m_pScroller->GetValue();
}

void Menu::SetScrollValue(int nValue)
{
    m_pScroller->SetValue(nValue);
}

bool Menu::IsScrollBarVisible()
{
    return m_pScroller->IsVisible();
}

void Menu::AddScrollBar()
{
    m_pScroller->SetVisible(true);
    // The layout reads this flag for its widths while key handling asks the bar itself, so both
    // are set here.
    SetMenuFlag(MENU_SCROLLBAR_SHOWN, true);
}

void Menu::RemoveScrollBar()
{
    m_pScroller->SetVisible(false);
    SetMenuFlag(MENU_SCROLLBAR_SHOWN, false);
}

void Menu::OnSliderMoved()
{
    // The rows move under the open cascades, which would be left beside the wrong items.
    CloseOtherCascades(nullptr);
    InvalidateLayout();
    Repaint();
}

// ---- Mouse and keys ----

void Menu::OnKeyModeSet()
{
    // While this is set, the cursor's entering and leaving of items is ignored, so rows that slide
    // under a resting mouse don't take the highlight. Moving the mouse clears it.
    m_bKeyboardMode = true;
}

void Menu::OnCursorEnteredMenuItem(int nPanelHandle)
{
    if (m_bKeyboardMode)
        return;
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        MenuItem* pItem = m_MenuItems[i];
        if (pItem->GetPanelHandle() != static_cast<PanelHandle>(nPanelHandle))
            continue;
        // Arming and opening come first, then SetHighlightedItem disarms the item highlighted
        // before.
        pItem->ArmItem();
        pItem->OpenCascadeMenu();
        SetHighlightedItem(i);
        return;
    }
}

void Menu::OnCursorExitedMenuItem(int nPanelHandle)
{
    if (m_bKeyboardMode)
        return;
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        if (m_MenuItems[i]->GetPanelHandle() == static_cast<PanelHandle>(nPanelHandle)) {
            // The highlight id is kept, so the arrow keys go on from the item the mouse left.
            m_MenuItems[i]->DisarmItem();
            return;
        }
    }
}

void Menu::OnCursorMoved(int x, int y)
{
    // Real mouse movement ends keyboard mode, and the menu takes the focus back, for instance from
    // an open cascade.
    m_bKeyboardMode = false;
    ForwardToParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
    RequestFocus();
    InvalidateLayout();
}

void Menu::OnMouseWheeled(int nDelta)
{
    if (!IsScrollBarVisible())
        return;
    // A positive delta scrolls up: from value 5, a delta of 1 gives 4.
    SetScrollValue(ScrollValue() - nDelta);
    InvalidateLayout();
}

void Menu::OnKeyCodePressed(KeyCode)
{
    m_bKeyboardMode = true;
    // The message puts a receiving menu in keyboard mode through OnKeyModeSet.
    if (const PanelHandle hParent = GetParentHandle())
        g_pTeskCore->PostMessage(hParent, new KeyValues("KeyModeSet"), GetPanelHandle(), 0.0f);
}

void Menu::MoveAndArm(int nDelta)
{
    // MoveAlongMenuItemList only sets the highlight, so the row it ends on must be armed
    // afterwards.
    MoveAlongMenuItemList(nDelta, 0);
    if (MenuItem* pItem = ItemById(m_nHighlightedItem))
        pItem->ArmItem();
}

void Menu::OnKeyCodeTyped(KeyCode nKeyCode)
{
    if (!IsEnabled())
        return;
    const int nCode = FoldJoystickButton(nKeyCode);
    if (IsAltDown()) {
        Panel::OnKeyCodeTyped(nKeyCode);
        // In prefix mode the Alt key doesn't announce a close, so typing with it can go on.
        if (m_nTypeAheadMode != TYPE_PREFIX)
            PostActionSignal(new KeyValues("MenuClose"));
    }
    const int nRows = m_SortedItems.Count();
    // This is -1 with nothing highlighted, and the deltas below are written so that this works
    // too.
    const int nRow = DisplayRowOf(m_nHighlightedItem);
    const int n = m_nNumVisibleLines;
    if (nCode == KEY_ENTER || nCode == kJoystickButtonA) {
        if (IsValidMenuID(m_nHighlightedItem))
            ActivateItem(m_nHighlightedItem);
        else
            Panel::OnKeyCodeTyped(nKeyCode);
    } else if (nCode == KEY_ESCAPE || nCode == kJoystickButtonB) {
        SetVisible(false);
    } else if (nCode == KEY_HOME) {
        // From row 3 the delta is -3. With no highlight it is 1, and -1 + 1 is again row 0.
        MoveAndArm(-nRow);
    } else if (nCode == KEY_END) {
        // With 10 rows and row 3 the delta is 6, which gives row 9; with no highlight it is 10 and
        // the end is the same.
        MoveAndArm(nRows - nRow - 1);
    } else if (nCode == KEY_PAGEUP) {
        // With 5 lines, row 3 goes up by 3 to row 0, and row 7 goes up by 6 to row 1. One line or
        // no line limit means a single step.
        MoveAndArm(n <= 1 ? -1 : nRow < n ? -nRow : -(n + 1));
    } else if (nCode == KEY_PAGEDOWN) {
        // With 5 lines and 20 rows, row 3 moves by 4 to row 7. From row 17 a page would pass the
        // end (22), so it moves by 2 to row 19.
        MoveAndArm(n <= 1 ? 1 : nRow + n < nRows ? n - 1 : nRows - nRow - 1);
    } else if (nCode == KEY_UP || IsOneOf(nCode, kJoystickUp)) {
        MoveAndArm(-1);
    } else if (nCode == KEY_DOWN || IsOneOf(nCode, kJoystickDown)) {
        MoveAndArm(1);
    } else if (nCode == KEY_LEFT || IsOneOf(nCode, kJoystickLeft)) {
        // Left closes a cascade and so returns to its parent; in a menu that is no cascade the key
        // goes to the base.
        if (GetParentItem())
            SetVisible(false);
        else
            Panel::OnKeyCodeTyped(nKeyCode);
    } else if (nCode == KEY_RIGHT || IsOneOf(nCode, kJoystickRight)) {
        MenuItem* pItem = ItemById(m_nHighlightedItem);
        // Right acts only on an item with a cascade, and goes through ActivateItem, so a disabled
        // item doesn't open.
        if (pItem && pItem->HasMenu())
            ActivateItem(m_nHighlightedItem);
        else
            Panel::OnKeyCodeTyped(nKeyCode);
    }
}

void Menu::MoveAlongMenuItemList(int nDelta, int nDepth)
{
    // Rows with an empty text or a hidden item are passed over, at most once per item.
    for (; nDepth <= m_MenuItems.Count(); ++nDepth) {
        const int nRows = m_SortedItems.Count();
        if (nRows == 0)
            return;
        const bool bScrolling = IsScrollBarVisible();
        // The full delta is applied again from the new highlight on each pass, so a skipped row
        // continues in the same direction.
        int p = DisplayRowOf(m_nHighlightedItem) + nDelta;
        // Without a scroll bar the ends wrap: with 4 rows, row 3 plus 1 gives row 0, and row 0
        // minus 1 gives row 3. With a bar the lower end holds at the last row, and passing the top
        // goes to the first row in view.
        if (p > nRows - 1)
            p = bScrolling ? nRows - 1 : 0;
        else if (p < 0)
            p = bScrolling ? ScrollValue() : nRows - 1;
        if (bScrolling) {
            const int nView = RowsInView();
            const int v = ScrollValue();
            // The view is first shifted by the same delta, which keeps scrolling smooth. With 5
            // rows in view from 0, moving from row 4 to 5 sets the value to 1, and rows 1 to 5 are
            // shown.
            if (p > v + nView - 1 || p < v) {
                SetScrollValue(v + nDelta);
                InvalidateLayout();
            }
            const int vNew = ScrollValue();
            // If the shift wasn't enough, the target row is asked for as the first one in view.
            if (p > vNew + nView - 1 || p < vNew)
                SetScrollValue(p);
        }
        // Rows passed over are highlighted too for a moment, so listeners get a highlight signal
        // for them as well.
        SetHighlightedItem(m_SortedItems[p]);
        MenuItem* pItem = ItemById(m_nHighlightedItem);
        // The bound ends the search when no row is eligible; without it a menu with all items
        // hidden would loop forever.
        if (nDepth >= m_MenuItems.Count() || !pItem)
            return;
        char szText[255];
        pItem->GetText(szText, sizeof(szText));
        if (szText[0] != 0 && pItem->IsVisible())
            return;
    }
}

void Menu::OnKeyTyped(kchar unichar)
{
    if (unichar == 0)
        return;
    if (m_nTypeAheadMode == TYPE_HOT_KEY)
        OnHotKey(unichar);
    else if (m_nTypeAheadMode == TYPE_PREFIX)
        OnTypeAhead(unichar);
    else
        OnFirstLetter(unichar);
}

int Menu::FindRowByPrefix(int nStartRow, bool bIncludeStart, const kchar* pwszPrefix, int nLength,
                          int nTextChars)
{
    const int nRows = m_SortedItems.Count();
    kchar wszText[TYPE_AHEAD_CAPACITY];
    // Capped by the local buffer's capacity and turned into bytes, which is the unit GetItemText
    // takes.
    const int nTextBytes =
        std::min(nTextChars, TYPE_AHEAD_CAPACITY) * static_cast<int>(sizeof(kchar));
    for (int i = 0; i < nRows; ++i) {
        // The modulo carries the search past the end to the top. With 4 rows and start 3 the order
        // is 3 0 1 2, or 0 1 2 3 without the start, which is then tested last. The loop doesn't
        // run for an empty menu, so there is no division by zero.
        const int nRow = (nStartRow + (bIncludeStart ? i : i + 1)) % nRows;
        GetItemText(m_SortedItems[nRow], wszText, nTextBytes);
        if (TextBeginsWith(wszText, pwszPrefix, nLength))
            return nRow;
    }
    return -1;
}

void Menu::OnFirstLetter(kchar unichar)
{
    const int nRows = m_SortedItems.Count();
    if (nRows == 0)
        return;
    // With no highlight the search is based on row 0.
    const int nStart = std::max(0, DisplayRowOf(m_nHighlightedItem));
    // The current row is left for last, so pressing the same letter again steps through all items
    // that begin with it, and a sole match stays highlighted.
    const int nFound = FindRowByPrefix(nStart, false, &unichar, 1, TYPE_AHEAD_CAPACITY);
    HighlightItem(m_SortedItems[nFound >= 0 ? nFound : nStart]);
    InvalidateLayout();
}

void Menu::OnHotKey(kchar unichar)
{
    // Runs in the order of the item list, not of the rows, and stops at the first visible item
    // that answers to the key.
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        MenuItem* pItem = m_MenuItems[i];
        if (!pItem->IsVisible())
            continue;
        if (Panel* pHot = pItem->FindHotkeyPanel(unichar)) {
            PostMessage(pHot, new KeyValues("Hotkey"));
            return;
        }
        Menu* pCascade = pItem->GetMenu();
        // An open cascade handles the key in its own mode. The search here goes on afterwards, as
        // nothing reports whether the cascade used it.
        if (pCascade && pCascade->IsVisible())
            pCascade->OnKeyTyped(unichar);
    }
}

void Menu::OnTypeAhead(kchar unichar)
{
    const int nRows = m_SortedItems.Count();
    if (nRows == 0)
        return;
    const int nNow = g_pTeskSystem->GetTimeMillis();
    const double flNow = nNow / 1000.0;
    // Typing "s" and then "e" within the limit searches for "se"; after a longer pause it searches
    // for "e" alone.
    if ((flNow - m_flLastTypeAheadTime) * 1000.0 > kTypeAheadTimeoutMillis)
        m_nTypeAheadLength = 0;
    // Once the buffer is full further characters are dropped, but the time below is still renewed,
    // so the long prefix lives on while typing continues.
    if (m_nTypeAheadLength < kTypeAheadMaxLength) {
        m_TypeAheadBuffer[m_nTypeAheadLength++] = unichar;
        m_TypeAheadBuffer[m_nTypeAheadLength] = 0;
    }
    m_flLastTypeAheadTime = flNow;
    // The search includes the current row, because a longer prefix may still fit it. If "Save" is
    // highlighted by "s", then "se" fails there and goes on to an item such as "Select".
    const int nStart = std::max(0, DisplayRowOf(m_nHighlightedItem));
    // Item texts are compared as far as 127 characters (254 bytes) of them.
    const int nFound = FindRowByPrefix(nStart, true, m_TypeAheadBuffer, m_nTypeAheadLength, 127);
    HighlightItem(m_SortedItems[nFound >= 0 ? nFound : nStart]);
    InvalidateLayout();
}

// ---- Layout ----

int Menu::ComputeFullHeight(int& nVisibleCount)
{
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    GetInset(nLeft, nTop, nRight, nBottom);
    // Starts with the top and bottom inset. With insets of 1 each, three visible rows of 20 and
    // one separator, the result is 2 + 60 + 3 = 65.
    int nHeight = nTop + nBottom;
    nVisibleCount = 0;
    for (int i = 0; i < m_SortedItems.Count(); ++i) {
        const int nItemId = m_SortedItems[i];
        // A hidden item drops its separator from the sum as well.
        if (!IsItemVisible(nItemId))
            continue;
        ++nVisibleCount;
        nHeight += m_nMenuItemHeight;
        if (HasSeparatorAfter(nItemId))
            nHeight += kSeparatorHeight;
    }
    return nHeight;
}

void Menu::ComputeWidth()
{
    if (!HasMenuFlag(MENU_RECALCULATE_WIDTH))
        return;
    int nWidest = 0;
    // Hidden items are measured too, so showing one later doesn't need a wider menu.
    for (int i = m_MenuItems.Head(); i != m_MenuItems.InvalidIndex(); i = m_MenuItems.Next(i)) {
        MenuItem* pItem = m_MenuItems[i];
        nWidest = std::max(nWidest, pItem->GetMenuContentWidth());
        // The check images get their font with the items' scheme, which may come after the
        // menu's: the check column follows them here too.
        if (pItem->IsCheckable()) {
            int nWide = 0, nTall = 0;
            pItem->GetCheckImageSize(nWide, nTall);
            // The check column only grows here; it isn't reset between runs.
            m_nCheckImageWidth = std::max(m_nCheckImageWidth, nWide);
        }
    }
    // A widest item of 92 gives 100, unless the minimum is larger: with a minimum of 120 the
    // result is 120.
    m_nComputedWidth = std::max(nWidest + 8, m_nMinimumWidth);
    SetMenuFlag(MENU_RECALCULATE_WIDTH, false);
}

void Menu::RecalculateWidthAndLayout()
{
    // Set first, since ComputeWidth would otherwise keep the old width.
    SetMenuFlag(MENU_RECALCULATE_WIDTH, true);
    ComputeWidth();
    InvalidateLayout(true, false);
}

void Menu::MakeItemsVisibleInScrollRange(int nMaxVisibleItems, int nMaxHeight)
{
    // Only rows placed by the last layout have a size: new rows and rows shown again start
    // without one, so the cost follows the rows shown rather than the rows held.
    for (int i = 0; i < m_VisibleSortedItems.Count(); ++i) {
        if (MenuItem* pItem = ItemById(m_VisibleSortedItems[i]))
            pItem->SetBounds(0, 0, 0, 0);
    }
    // All separators are hidden here, and PlaceRows shows again just those whose item it places.
    for (int i = 0; i < m_SeparatorPanels.Count(); ++i)
        m_SeparatorPanels[i]->SetVisible(false);
    m_VisibleSortedItems.RemoveAll();
    int nTotal = 0;
    // The scroll value is used as a row index, and hidden items on the way are skipped without
    // using up height or count.
    for (int nRow = ScrollValue(); nRow < m_SortedItems.Count(); ++nRow) {
        const int nItemId = m_SortedItems[nRow];
        if (!IsItemVisible(nItemId))
            continue;
        nTotal += m_nMenuItemHeight + (HasSeparatorAfter(nItemId) ? kSeparatorHeight : 0);
        // Tested before the row is added, so a row that doesn't fit whole is left out. With rows
        // of 20 and a limit of 70, three rows make 60 and the fourth would make 80. A maximum of 0
        // items sets no count limit.
        if (nTotal > nMaxHeight ||
            (nMaxVisibleItems > 0 && m_VisibleSortedItems.Count() >= nMaxVisibleItems))
            break;
        m_VisibleSortedItems.AddToTail(nItemId);
    }
}

void Menu::PlaceRows(int nAvailableHeight, int nRowWidth, int& y)
{
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    GetInset(nLeft, nTop, nRight, nBottom);
    // Includes the insets for the comparison with the available height, whereas y counts only rows
    // and separators. The caller adds the insets to y itself.
    int nUsed = nTop + nBottom;
    y = 0;
    for (int i = 0; i < m_VisibleSortedItems.Count(); ++i) {
        const int nItemId = m_VisibleSortedItems[i];
        MenuItem* pItem = ItemById(nItemId);
        if (!pItem || !pItem->IsVisible())
            continue;
        if (nUsed >= nAvailableHeight)
            break;
        if (m_hItemFont)
            pItem->SetFont(m_hItemFont);
        pItem->SetPos(0, y);
        pItem->SetTall(m_nMenuItemHeight);
        nUsed += m_nMenuItemHeight;
        y += m_nMenuItemHeight;
        // Plain items are indented by the check column so that their texts line up with those of
        // check items, which get no extra inset. The width comes from the last ComputeWidth, which
        // the layout runs after this.
        if (!pItem->IsCheckable() && m_nCheckImageWidth > 0)
            pItem->SetTextInset(m_nCheckImageWidth, 0);
        else if (pItem->IsCheckable())
            pItem->SetTextInset(0, 0);
        // The index found here also selects the separator's panel from the parallel list.
        const int nSeparator = m_Separators.IndexOf(nItemId);
        if (nSeparator >= 0) {
            MenuSeparator* pSeparator = m_SeparatorPanels[nSeparator];
            pSeparator->SetVisible(true);
            pSeparator->SetBounds(0, y, nRowWidth, kSeparatorHeight);
            nUsed += kSeparatorHeight;
            y += kSeparatorHeight;
        }
    }
}

void Menu::PerformLayout()
{
    // The border first: its inset is part of every size below.
    SetBorderFromScheme();
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    GetInset(nLeft, nTop, nRight, nBottom);
    int nAreaX = 0, nAreaY = 0, nAreaWide = 0, nAreaTall = 0;
    g_pTeskSurface->GetWorkAreaBounds(nAreaX, nAreaY, nAreaWide, nAreaTall);
    const int nAvailableHeight = nAreaTall - kWorkAreaMargin - nTop - nBottom;
    int nVisibleCount = 0;
    const int nFullHeight = ComputeFullHeight(nVisibleCount);

    // Scrolls if more rows are visible than the configured lines, or if the full height reaches
    // the available one. With 8 lines and 10 visible items the first test is enough.
    const bool bScrolling = (m_nNumVisibleLines > 0 && m_nNumVisibleLines < nVisibleCount) ||
                            nFullHeight >= nAvailableHeight;
    if (bScrolling) {
        AddScrollBar();
        MakeItemsVisibleInScrollRange(m_nNumVisibleLines, std::min(nFullHeight, nAvailableHeight));
    } else {
        RemoveScrollBar();
        // Without scrolling all visible items are placed, in row order.
        m_VisibleSortedItems.RemoveAll();
        for (int i = 0; i < m_SortedItems.Count(); ++i) {
            if (IsItemVisible(m_SortedItems[i]))
                m_VisibleSortedItems.AddToTail(m_SortedItems[i]);
        }
        for (int i = 0; i < m_SeparatorPanels.Count(); ++i)
            m_SeparatorPanels[i]->SetVisible(false);
    }
    const int nScrollWide = m_pScroller->GetWide();
    // GetWide is still the width from before this layout, as the new size is set further down.
    const int nRowWidth = GetWide() - (bScrolling ? nScrollWide : 0);
    int y = 0;
    PlaceRows(nAvailableHeight, nRowWidth, y);

    if (m_nFixedWidth) {
        // A fixed width covers the bar: 200 with a bar of 16 leaves 184 for the rows, and adding
        // the bar below brings the menu back to 200. A computed width is for the rows alone, so
        // there the bar makes the menu wider.
        m_nComputedWidth = m_nFixedWidth - (HasMenuFlag(MENU_SCROLLBAR_SHOWN) ? nScrollWide : 0);
    } else {
        ComputeWidth();
    }
    // Rows outside the scroll range keep no size at all, so only the placed rows are widened.
    for (int i = 0; i < m_VisibleSortedItems.Count(); ++i) {
        if (MenuItem* pItem = ItemById(m_VisibleSortedItems[i]))
            pItem->SetWide(m_nComputedWidth - nLeft - nRight);
    }
    const int nMenuWide = m_nComputedWidth + (HasMenuFlag(MENU_SCROLLBAR_SHOWN) ? nScrollWide : 0);
    SetSize(std::min(nAreaWide, nMenuWide), std::min(nAvailableHeight, y + nTop + nBottom));

    // Comes after SetSize, because the placement reads the menu's new size. The scroll bar below
    // depends on it in the same way.
    if (GetParentItem())
        PositionCascadingMenu();
    if (IsScrollBarVisible())
        LayoutScrollBar(nVisibleCount);
    // Rows outside the scroll range have no size; they are laid out when they are placed.
    for (int i = 0; i < m_VisibleSortedItems.Count(); ++i) {
        if (MenuItem* pItem = ItemById(m_VisibleSortedItems[i]))
            pItem->InvalidateLayout();
    }
    Repaint();
}

void Menu::LayoutScrollBar(int nVisibleCount)
{
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    GetInset(nLeft, nTop, nRight, nBottom);
    m_pScroller->SetEnabled(false);
    // The window is the number of rows placed and the range the number of visible items, so the
    // list of placed rows must be complete before this call.
    m_pScroller->SetRangeWindow(m_VisibleSortedItems.Count());
    m_pScroller->SetRange(0, nVisibleCount);
    m_pScroller->SetButtonPressedScrollValue(1);
    const int nScrollWide = m_pScroller->GetWide();
    m_pScroller->SetPos(GetWide() - nRight - nScrollWide, 1);
    m_pScroller->SetSize(nScrollWide, GetTall() - nTop - nBottom);
}

void Menu::Paint()
{
    Panel::Paint();
    if (!IsScrollBarVisible())
        return;
    const int nWide = GetWide();
    const int nScrollWide = m_pScroller->GetWide();
    g_pTeskSurface->SetDrawColor(m_DividerColor);
    // Draws a line one unit wide along the bar's left edge: with a menu of 200 and a bar of 16 it
    // covers 184 to 185.
    g_pTeskSurface->FillRect(nWide - nScrollWide, -1, nWide - nScrollWide + 1, GetTall());
}

// ---- Placing ----

void Menu::PositionCascadingMenu()
{
    MenuItem* pItem = GetParentItem();
    if (!pItem)
        return;
    // Starts at the item's top right corner and turns it into screen coordinates.
    int x = pItem->GetWide(), y = 0;
    pItem->LocalToScreen(x, y);
    int nAreaX = 0, nAreaY = 0, nAreaWide = 0, nAreaTall = 0;
    g_pTeskSurface->GetWorkAreaBounds(nAreaX, nAreaY, nAreaWide, nAreaTall);
    int nMenuWide = 0, nMenuTall = 0;
    GetSize(nMenuWide, nMenuTall);
    // Flips to the item's left side when the right lacks room. With the item's right edge at 1900,
    // widths of 100 and 150 and an area ending at 1920, 2050 is too far, so x = 1900 - 150 - 100 -
    // 2 = 1648.
    if (x + nMenuWide > nAreaX + nAreaWide)
        x = x - nMenuWide - pItem->GetWide() - 2;
    else
        x += 1;
    // A menu too tall for the space below is moved up to end 2 above the bottom of the area;
    // otherwise it sits 1 above the item's top.
    if (y + nMenuTall > nAreaY + nAreaTall)
        y = nAreaY + nAreaTall - nMenuTall - 2;
    else
        y -= 1;
    SetPos(x, y);
    // Raising a popup activates it: a hidden cascade laid out with its items must not take the
    // keyboard from the menu that shows it.
    if (IsVisible())
        MoveToFront();
}

void Menu::PositionRelativeToPanel(Panel* pRelative, int nDirection, int nAdditionalYOffset,
                                   bool bShowMenu)
{
    if (!pRelative)
        return;
    int ax = 0, ay = 0, nAnchorWide = 0, nAnchorTall = 0;
    pRelative->GetSize(nAnchorWide, nAnchorTall);
    Panel* pRelativeParent = pRelative->GetParent();
    if (nDirection == CURSOR) {
        g_pTeskInput->GetCursorPos(ax, ay);
        // The cursor is an anchor without size, so the formulas below place the menu right at the
        // point.
        nAnchorWide = nAnchorTall = 0;
    } else if (nDirection == ALIGN_WITH_PARENT && pRelativeParent) {
        pRelativeParent->LocalToScreen(ax, ay);
        ax -= 1;
        // The y offset is used in this case alone. The relative panel's height is already counted
        // here, so the anchor size is zeroed to keep it from being added again below.
        ay += nAnchorTall + nAdditionalYOffset;
        nAnchorWide = nAnchorTall = 0;
    } else {
        pRelative->LocalToScreen(ax, ay);
    }
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    GetInset(nLeft, nTop, nRight, nBottom);
    int nAreaX = 0, nAreaY = 0, nAreaWide = 0, nAreaTall = 0;
    g_pTeskSurface->GetWorkAreaBounds(nAreaX, nAreaY, nAreaWide, nAreaTall);
    // The lowest y a menu may reach, from the work area's real top.
    const int nAreaBottom = nAreaY + nAreaTall - kWorkAreaMargin - nTop - nBottom;
    const int nAreaRight = nAreaX + nAreaWide;
    int nMenuWide = 0, nMenuTall = 0;
    // The size is taken as it stands, so the menu should have been laid out before this call.
    GetSize(nMenuWide, nMenuTall);

    int x = ax, y = 0;
    bool bBeside = false;
    // Tries above first, then below the anchor, and goes beside it if neither has room.
    if (nDirection == UP) {
        y = ay - nMenuTall;
        if (y < nAreaY) {
            y = ay + nAnchorTall + 1;
            if (nMenuTall >= nAreaBottom - y)
                bBeside = true;
        }
    } else {
        y = ay + nAnchorTall + 1;
        // Below is tried first. With an anchor at y = 900, 20 tall, a menu of 200 and a bottom of
        // 1060, 921 + 200 passes the bottom. The 200 fit above, so y becomes 700.
        if (y + nMenuTall >= nAreaBottom) {
            if (nMenuTall < ay - nAreaY)
                y = ay - nMenuTall;
            else
                bBeside = true;
        }
    }
    if (bBeside) {
        // Beside the anchor the menu rests on the bottom of the area, to the right if its width
        // fits there and to the left if not.
        y = nAreaBottom - nMenuTall;
        x = ax + nAnchorWide + nMenuWide > nAreaRight ? ax - nMenuWide : ax + nAnchorWide;
    }
    // A last correction for all directions keeps the menu's right edge inside the area, or else
    // its left edge.
    if (x + nMenuWide > nAreaRight)
        x = nAreaRight - nMenuWide;
    else if (x < nAreaX)
        x = nAreaX;
    SetPos(x, y);
    // Shown after it is placed, so it doesn't appear at its old position first.
    if (bShowMenu)
        SetVisible(true);
}

// ---- The panel base's seams ----

// A press inside an open menu (a captured scroll bar too, wherever the cursor is) keeps the
// menus open; any other press closes those the cursor is not over.
void CloseMenusNotUnderPress(Panel* pPressed, MouseCode)
{
    // The count is tested first, so a press costs almost nothing while no menu is open.
    if (Menu::GetOpenMenuList().Count() == 0 || Menu::IsInsideOpenMenu(pPressed))
        return;
    Menu::CloseMenusNotUnderCursor();
}

namespace {

// The id of the menu's item under the screen point, -1 when the point is on no item.
int DropMenuItemAt(Menu* pMenu, int x, int y)
{
    const PanelHandle hHit = pMenu->HitTest(x, y, false);
    if (!hHit)
        return -1;
    const CUtlGrowArray<int>& order = pMenu->GetDisplayOrder();
    for (int i = 0; i < order.Count(); ++i) {
        MenuItem* pItem = pMenu->ItemById(order[i]);
        // The hit may be a child of the item, so the item is found by ancestry. The result is an
        // id, not a row.
        if (pItem && g_pTeskPanel->HasParent(hHit, pItem->GetPanelHandle()))
            return order[i];
    }
    return -1;
}

} // namespace

// The drop menu is made only here, so the panel it is given back as is always a Menu.
Panel* OpenDropMenu(Panel* pTarget, CUtlGrowArray<KeyValues*>& data)
{
    Menu* pMenu = new Menu(pTarget, "DropContext");
    // CreateDropMenu gets the menu and may destroy it, so it is watched through a handle and
    // checked before the pointer is used again.
    const SafePanelHandle hMenu(pMenu);
    const bool bWanted = pTarget->CreateDropMenu(pMenu, data);
    if (!hMenu.Get())
        return nullptr;
    if (!bWanted) {
        // The target declined, and the menu was never shown, so it is deleted here rather than
        // left with the caller.
        delete pMenu;
        return nullptr;
    }
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    pMenu->InvalidateLayout(true, false);
    pMenu->SetPos(x, y);
    pMenu->SetVisible(true);
    g_pTeskSurface->SetTopLevelFocus(pMenu->GetPanelHandle());
    // Row 0 is translated to its id, since HighlightItem takes ids.
    if (pMenu->GetItemCount() > 0)
        pMenu->HighlightItem(pMenu->GetMenuID(0));
    return pMenu;
}

void TrackDropMenuItem(Panel* pDropMenu, int x, int y)
{
    // The panel must be one from OpenDropMenu and not null, as the cast is unchecked.
    Menu* pMenu = static_cast<Menu*>(pDropMenu);
    const int nItemId = DropMenuItemAt(pMenu, x, y);
    if (nItemId < 0)
        pMenu->ClearHighlight();
    else if (nItemId != pMenu->GetHighlightedItem())
        pMenu->HighlightItem(nItemId);
}

void GetDropMenuCommand(Panel* pDropMenu, int x, int y, char* pszCommand, int nBytes)
{
    // Written first, so no menu, no item under the point and an item without a command all leave
    // "default" as the result.
    K_CopyString(pszCommand, "default", nBytes);
    if (!pDropMenu)
        return;
    Menu* pMenu = static_cast<Menu*>(pDropMenu);
    const int nItemId = DropMenuItemAt(pMenu, x, y);
    MenuItem* pItem = nItemId >= 0 ? pMenu->ItemById(nItemId) : nullptr;
    KeyValues* pUserData = pItem ? pItem->GetUserData() : nullptr;
    const char* pszChosen = pUserData ? pUserData->ReadString("command", "") : "";
    // An empty command counts as none and doesn't replace the default.
    if (pszChosen && pszChosen[0])
        K_CopyString(pszCommand, pszChosen, nBytes);
}

} // namespace tesk
