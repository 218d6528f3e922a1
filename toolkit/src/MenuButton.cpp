/*
 * Ties a button to a drop-down menu that it shows and hides. PressButton is the toggle, and the
 * depressed state follows the menu, which is how a MenuBar recognises the open button. When the
 * menu reports MenuClose, the button hides it and passes the signal on to its own targets; closing
 * by a press or by loss of focus goes through HideMenu alone and posts no such signal.
 */
#include "toolkit/MenuButton.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "toolkit/Menu.h"

namespace tesk {

namespace {

bool IsModifierDown()
{
    const KeyCode modifiers[] = {KEY_LSHIFT,   KEY_RSHIFT, KEY_LCONTROL,
                                 KEY_RCONTROL, KEY_LALT,   KEY_RALT};
    for (KeyCode nCode : modifiers) {
        if (g_pTeskInput->IsKeyDown(nCode))
            return true;
    }
    return false;
}

} // namespace

void MenuButton::DeclareClassMaps(ClassMapBuilder<MenuButton>& maps)
{
    maps.Message<&MenuButton::OnMenuClose>("MenuClose");
    // The cast selects the form of OnKillFocus that takes the message, which it needs to read
    // newPanel.
    maps.Message<static_cast<void (MenuButton::*)(KeyValues*)>(&MenuButton::OnKillFocus)>(
        "KillFocus", "");
}

MenuButton::MenuButton(Panel* pParent, const char* pszName, const char* pszText)
    : Button(pParent, pszName, pszText)
{
    RegisterClassMapsOnce();
    SetUseCaptureMouse(false);
    SetButtonActivationType(ACTIVATE_ONPRESSED);
}

MenuButton::~MenuButton() = default;

void MenuButton::ApplyScheme(ITeskScheme* pScheme)
{
    Button::ApplyScheme(pScheme);
}

void MenuButton::OnCursorMoved(int x, int y)
{
    Button::OnCursorMoved(x, y);
}

void MenuButton::OnCursorEntered()
{
    Button::OnCursorEntered();
    if (const PanelHandle hParent = GetParentHandle())
        g_pTeskCore->PostMessage(
            hParent,
            new KeyValues("CursorEnteredMenuButton", "VPanel", static_cast<int>(GetPanelHandle())),
            0, 0.0f);
}

void MenuButton::OnKeyCodeTyped(KeyCode nCode)
{
    if (nCode == KEY_ENTER && !IsModifierDown())
        PressButton();
    Button::OnKeyCodeTyped(nCode);
}

void MenuButton::Paint()
{
    Button::Paint();
}

void MenuButton::PerformLayout()
{
    Button::PerformLayout();
}

void MenuButton::PressButton()
{
    if (!m_pMenu)
        return;
    // Tested before IsEnabled, so a menu that was disabled while open can still be closed.
    if (m_pMenu->IsVisible()) {
        HideMenu();
        return;
    }
    if (!m_pMenu->IsEnabled())
        return;
    // The layout is done at once because the menu's position depends on its size. OnShowMenu then
    // runs while the menu is still hidden, whereas OnHideMenu runs after hiding.
    m_pMenu->InvalidateLayout(true, false);
    m_pMenu->PositionRelativeToPanel(this, m_nOpenDirection, m_nOpenOffset, false);
    MoveToFront();
    OnShowMenu(m_pMenu);
    ForceDepressed(true);
    m_pMenu->SetVisible(true);
    m_pMenu->RequestFocus();
}

bool MenuButton::CanBeDefaultButton()
{
    return false;
}

void MenuButton::DrawFocusBorder(int, int, int, int) {}

void MenuButton::OnShowMenu(Menu*) {}

void MenuButton::OnHideMenu(Menu*) {}

int MenuButton::GetDropDownItemCount()
{
    return 0;
}

void MenuButton::SetMenu(Menu* pMenu)
{
    m_pMenu = pMenu;
    if (!pMenu)
        return;
    pMenu->SetVisible(false);
    pMenu->AddActionSignalTarget(this);
    pMenu->SetParent(this);
}

void MenuButton::HideMenu()
{
    if (!m_pMenu)
        return;
    m_pMenu->SetVisible(false);
    ForceDepressed(false);
    Repaint();
    OnHideMenu(m_pMenu);
}

void MenuButton::OnMenuClose()
{
    HideMenu();
    PostActionSignal(new KeyValues("MenuClose"));
}

void MenuButton::OnKillFocus(KeyValues* pMessage)
{
    void* pNewPanel = pMessage ? pMessage->ReadPointer("newPanel") : nullptr;
    // Opening the menu moves the focus from the button to the menu. Without these two tests that
    // move would close the menu it had just opened.
    if (m_pMenu && !m_pMenu->HasFocus() && pNewPanel != static_cast<Panel*>(m_pMenu))
        HideMenu();
    Button::OnKillFocus();
}

void MenuButton::SetOpenOffset(int nOffset)
{
    m_nOpenOffset = nOffset;
}

void MenuButton::SetOpenDirection(int nDirection)
{
    m_nOpenDirection = nDirection;
}

} // namespace tesk
