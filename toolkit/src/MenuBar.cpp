/*
 * Lays a row of menu buttons along a bar and moves an open menu between them by hover or arrow
 * key. The bar keeps no record of the open menu: it looks for the button that is depressed.
 * m_Buttons and m_ButtonBordered share an index, the second remembering which borders have been
 * handed out. Paint brings those borders in line with the armed state, and PerformLayout stores
 * the width that GetContentSize reports.
 */
#include "toolkit/MenuBar.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "toolkit/Controls.h"
#include "toolkit/MenuButton.h"

namespace tesk {

void MenuBar::DeclareClassMaps(ClassMapBuilder<MenuBar>& maps)
{
    maps.Message<&MenuBar::OnMenuClose>("MenuClose");
    maps.Message<&MenuBar::OnCursorEnteredMenuButton>("CursorEnteredMenuButton", "VPanel");
}

MenuBar::MenuBar(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

MenuBar::~MenuBar() = default;

void MenuBar::AddButton(MenuButton* pButton)
{
    if (!pButton)
        return;
    pButton->SetParent(this);
    // Brings the button's MenuClose signal to OnMenuClose, which takes the focus back so that the
    // bar receives arrow keys and hotkeys again.
    pButton->AddActionSignalTarget(this);
    m_Buttons.AddToTail(pButton);
    // Starts as true so that the first Paint takes the border off a button that is not armed.
    m_ButtonBordered.AddToTail(true);
    InvalidateLayout();
}

void MenuBar::AddMenu(const char* pszName, Menu* pMenu)
{
    auto* pButton = new MenuButton(this, pszName, pszName);
    pButton->SetMenu(pMenu);
    AddButton(pButton);
}

void MenuBar::GetContentSize(int& nWide, int& nTall)
{
    nWide = m_nContentWide + 2;
    nTall = GetTall();
}

void MenuBar::OnMenuClose()
{
    RequestFocus();
}

// PressButton toggles, so the first call closes the open menu and the second opens the next, which
// ends up with the focus. If pNext has no menu or a disabled one, the first still closes.
void MenuBar::SwitchMenus(MenuButton* pOpen, MenuButton* pNext)
{
    pOpen->PressButton();
    pNext->PressButton();
}

void MenuBar::OnCursorEnteredMenuButton(int nPanelHandle)
{
    Panel* pEntered = g_pTeskPanel->GetPanelObject(static_cast<PanelHandle>(nPanelHandle),
                                                   GetControlsModuleName());
    if (!pEntered)
        return;
    for (int i = 0; i < m_Buttons.Count(); ++i) {
        if (!m_Buttons[i]->IsDepressed())
            continue;
        for (int j = 0; j < m_Buttons.Count(); ++j) {
            // Skipping i keeps the open menu from closing when the cursor enters its own button.
            if (j != i && m_Buttons[j] == pEntered) {
                SwitchMenus(m_Buttons[i], m_Buttons[j]);
                return;
            }
        }
    }
}

void MenuBar::OnKeyCodeTyped(KeyCode nCode)
{
    const int nCount = m_Buttons.Count();
    if (nCount < 2)
        return;
    if (nCode == KEY_LEFT) {
        // Starts at 1 because the first button has no left neighbour; there is no wrap-around.
        for (int i = 1; i < nCount; ++i) {
            if (m_Buttons[i]->IsDepressed()) {
                SwitchMenus(m_Buttons[i], m_Buttons[i - 1]);
                return;
            }
        }
    } else if (nCode == KEY_RIGHT) {
        for (int i = 0; i < nCount - 1; ++i) {
            if (m_Buttons[i]->IsDepressed()) {
                SwitchMenus(m_Buttons[i], m_Buttons[i + 1]);
                return;
            }
        }
    }
}

void MenuBar::OnKeyTyped(kchar unichar)
{
    if (unichar == 0)
        return;
    for (int i = 0; i < m_Buttons.Count(); ++i) {
        if (!m_Buttons[i]->IsVisible())
            continue;
        if (Panel* pHot = m_Buttons[i]->FindHotkeyPanel(unichar)) {
            PostMessage(pHot, new KeyValues("Hotkey"));
            return;
        }
    }
}

void MenuBar::Paint()
{
    ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme());
    ITeskBorder* pBorder = pScheme ? pScheme->GetBorder("ButtonBorder") : nullptr;
    for (int i = 0; i < m_Buttons.Count(); ++i) {
        // Only a change is handed on: setting a border lays the button out again.
        const bool bBordered = m_Buttons[i]->IsArmed();
        if (m_ButtonBordered[i] != bBordered) {
            m_ButtonBordered[i] = bBordered;
            m_Buttons[i]->SetDefaultBorder(bBordered ? pBorder : nullptr);
        }
    }
    Panel::Paint();
}

void MenuBar::PerformLayout()
{
    int x = 4;
    for (int i = 0; i < m_Buttons.Count(); ++i) {
        int nContentWide = 0, nContentTall = 0;
        m_Buttons[i]->GetContentSize(nContentWide, nContentTall);
        m_Buttons[i]->SetPos(x, 4);
        // With content widths 30 and 40, the first button sits at 4 and is 38 wide, the second
        // starts at 38, and x ends at 82.
        m_Buttons[i]->SetSize(nContentWide + 8, GetTall() - 8);
        x += nContentWide + 4;
    }
    m_nContentWide = x;
}

void MenuBar::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetBorder(pScheme->GetBorder("ButtonBorder"));
    // The buttons take their scheme border again.
    for (int i = 0; i < m_ButtonBordered.Count(); ++i)
        m_ButtonBordered[i] = true;
    SetBgColor(GetSchemeColor("MenuBar.BgColor", GetBgColor(), pScheme));
}

} // namespace tesk
