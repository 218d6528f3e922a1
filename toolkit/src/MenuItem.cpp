/*
 * Implements a menu row that is plain, checkable or the opener of a cascade menu. Cursor events do
 * not arm the row directly: it posts them to the parent menu, and arming happens in ArmItem and
 * DisarmItem, which are also reachable as messages. Firing a plain or checkable row reports the
 * selection to the parent and runs the button command, while a cascade row at most opens its
 * submenu. The content width is cached, with -1 meaning stale, and changes to the row ask the
 * parent menu to recalculate its own width.
 */
#include "toolkit/MenuItem.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskscheme.h"
#include "toolkit/Menu.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cstdlib>

namespace tesk {

// The check box of a check item: a "Marlett" box in the row's background colour and, while the
// item is checked, a check mark in the text colour (two offset marks when the item is disabled).
class MenuItemCheckImage : public TextImage
{
  public:
    explicit MenuItemCheckImage(MenuItem* pItem) : TextImage("g"), m_pItem(pItem)
    {
        // A starting size; ApplyScheme replaces it with the measured one once the font is set.
        SetSize(20, 13);
    }

    void Paint() override
    {
        DrawSetTextFont(GetFont());
        DrawSetTextColor(m_pItem->GetBgColor());
        DrawPrintCharAt(0, 0, 'g');
        if (!m_pItem->IsChecked())
            return;
        if (m_pItem->IsEnabled()) {
            DrawSetTextColor(m_pItem->GetButtonFgColor());
            DrawPrintCharAt(0, 2, 'a');
        } else {
            // The first mark is shifted by one pixel right and down, and the second is drawn over
            // it, which gives the disabled mark an engraved look.
            DrawSetTextColor(m_pItem->GetDisabledFgColor1());
            DrawPrintCharAt(1, 3, 'a');
            DrawSetTextColor(m_pItem->GetDisabledFgColor2());
            DrawPrintCharAt(0, 2, 'a');
        }
    }

  private:
    // Not owned. The item creates this image and deletes it in its destructor, so the pointer
    // stays valid as long as the image is in use.
    MenuItem* m_pItem;
};

void MenuItem::DeclareClassMaps(ClassMapBuilder<MenuItem>& maps)
{
    // A cascade menu signals its closing to this item, which hands it to the parent menu as a loss
    // of focus, so the news climbs the chain of menus.
    maps.Message<&MenuItem::OnKillFocus>("MenuClose");
    maps.Message<&MenuItem::ArmItem>("ArmItem");
    maps.Message<&MenuItem::DisarmItem>("DisarmItem");
    maps.Message<&MenuItem::OnKeyModeSet>("KeyModeSet");
}

MenuItem::MenuItem(Menu* pParent, const char* pszName, const char* pszText, Menu* pCascadeMenu,
                   bool bCheckable)
    : Button(pParent, pszName, pszText), m_pCascadeMenu(pCascadeMenu), m_bCheckable(bCheckable)
{
    RegisterClassMapsOnce();
    SetButtonActivationType(ACTIVATE_ONRELEASED);
    InitImages();
}

MenuItem::MenuItem(Menu* pParent, const char* pszName, const kchar* pwszText, Menu* pCascadeMenu,
                   bool bCheckable)
    : Button(pParent, pszName, pwszText), m_pCascadeMenu(pCascadeMenu), m_bCheckable(bCheckable)
{
    RegisterClassMapsOnce();
    SetButtonActivationType(ACTIVATE_ONRELEASED);
    InitImages();
}

MenuItem::~MenuItem()
{
    // The cascade menu is a child panel: deleting it first keeps the panel tree from deleting
    // it again.
    delete m_pCascadeMenu;
    delete m_pCascadeArrow;
    delete m_pCheck;
    if (m_pUserData)
        m_pUserData->DeleteTree();
}

void MenuItem::InitImages()
{
    // A cascade menu takes precedence: an item that is also checkable gets the arrow and no check
    // box, and m_pCheck stays null.
    if (m_pCascadeMenu) {
        m_pCascadeMenu->SetParent(this);
        m_pCascadeArrow = new TextImage("4");
        m_pCascadeMenu->AddActionSignalTarget(this);
    } else if (m_bCheckable) {
        // Moves the text to slot 1, which leaves slot 0 free for the check box.
        SetTextImageIndex(1);
        m_pCheck = new MenuItemCheckImage(this);
        SetImageAtIndex(0, m_pCheck, 6);
        m_bChecked = false;
    }
    SetButtonBorderEnabled(false);
    SetUseCaptureMouse(false);
    SetContentAlignment(ALIGN_WEST);
}

Menu* MenuItem::GetParentMenu()
{
    return dynamic_cast<Menu*>(GetParent());
}

// ---- Scheme and painting ----

void MenuItem::ApplyScheme(ITeskScheme* pScheme)
{
    Button::ApplyScheme(pScheme);
    // These colours must follow Button::ApplyScheme, which would otherwise replace them with the
    // ordinary button colours.
    SetDefaultColor(GetSchemeColor("Menu.TextColor", GetFgColor(), pScheme),
                    GetSchemeColor("Menu.BgColor", GetBgColor(), pScheme));
    const Color armedFg = GetSchemeColor("Menu.ArmedTextColor", GetFgColor(), pScheme);
    const Color armedBg = GetSchemeColor("Menu.ArmedBgColor", GetBgColor(), pScheme);
    SetArmedColor(armedFg, armedBg);
    SetDepressedColor(armedFg, armedBg);
    SetTextInset(std::atoi(pScheme->GetResourceString("Menu.TextInset")), 0);
    const HFont hMarlett = pScheme->GetFont("Marlett", IsProportional());
    // The label's scheme dropped every image but the text: both are put back in their places,
    // the arrow after the text, the check box before it.
    if (m_pCascadeArrow) {
        m_pCascadeArrow->SetFont(hMarlett);
        m_pCascadeArrow->ResizeImageToContent();
        SetImageAtIndex(GetTextImageIndex() + 1, m_pCascadeArrow, 0);
    } else if (m_pCheck) {
        m_pCheck->SetFont(hMarlett);
        m_pCheck->ResizeImageToContent();
        SetImageAtIndex(0, m_pCheck, 6);
    }
    // Font, inset and images all affect the row's width, so the menu has to measure again.
    if (Menu* pMenu = GetParentMenu())
        pMenu->RecalculateWidthAndLayout();
}

void MenuItem::Paint()
{
    Button::Paint();
}

void MenuItem::PerformLayout()
{
    Button::PerformLayout();
    // The arrow is an image of its own, so it is given the text colour of the row's current state
    // here.
    if (m_pCascadeArrow)
        m_pCascadeArrow->SetColor(GetButtonFgColor());
}

// Centres the text within its image, but just for centred items; InitImages sets ALIGN_WEST, so
// this has no effect until the alignment is changed. An image 100 wide with content 60 wide moves
// x by 20.
void MenuItem::AdjustTextImagePos(int& x, int&, TextImage* pTextImage)
{
    if (GetContentAlignment() != ALIGN_CENTER || !pTextImage)
        return;
    int nContentWide = 0, nContentTall = 0;
    pTextImage->GetContentSize(nContentWide, nContentTall);
    int nWide = 0, nTall = 0;
    pTextImage->GetSize(nWide, nTall);
    if (nContentWide < nWide)
        x += (nWide - nContentWide) / 2;
}

void MenuItem::Repaint()
{
    m_nContentWide = -1;
    Button::Repaint();
}

void MenuItem::InvalidateLayout(bool bLayoutNow, bool bReloadScheme)
{
    m_nContentWide = -1;
    Button::InvalidateLayout(bLayoutNow, bReloadScheme);
}

int MenuItem::GetMenuContentWidth()
{
    if (m_nContentWide < 0) {
        int nWide = 0, nTall = 0;
        GetContentSize(nWide, nTall);
        // Clamped to zero because a negative width would read as stale and be measured again on
        // the next call.
        m_nContentWide = std::max(nWide, 0);
    }
    return m_nContentWide;
}

bool MenuItem::CanBeDefaultButton()
{
    return false;
}

ITeskBorder* MenuItem::GetBorder(bool, bool, bool, bool)
{
    return nullptr;
}

// ---- Input ----

void MenuItem::OnKillFocus()
{
    if (Menu* pMenu = GetParentMenu())
        pMenu->OnKillFocus();
}

void MenuItem::OnCursorMoved(int x, int y)
{
    Menu* pMenu = GetParentMenu();
    // In keyboard mode the cursor may already be resting on this row, so no new enter event would
    // come. Treating movement as an entry lets the mouse take over again.
    if (pMenu && pMenu->IsInKeyboardMode())
        OnCursorEntered();
    ForwardToParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}

void MenuItem::OnCursorEntered()
{
    if (const PanelHandle hParent = GetParentHandle())
        g_pTeskCore->PostMessage(
            hParent,
            new KeyValues("CursorEnteredMenuItem", "VPanel", static_cast<int>(GetPanelHandle())),
            GetPanelHandle(), 0.0f);
}

void MenuItem::OnCursorExited()
{
    if (const PanelHandle hParent = GetParentHandle())
        g_pTeskCore->PostMessage(
            hParent,
            new KeyValues("CursorExitedMenuItem", "VPanel", static_cast<int>(GetPanelHandle())),
            GetPanelHandle(), 0.0f);
}

void MenuItem::OnKeyCodeReleased(KeyCode nCode)
{
    Menu* pMenu = GetParentMenu();
    // In keyboard mode a cascade item swallows the key release, so the button's own release
    // handling does not run.
    if (m_pCascadeMenu && pMenu && pMenu->IsInKeyboardMode())
        return;
    Button::OnKeyCodeReleased(nCode);
}

void MenuItem::OnKeyModeSet()
{
    if (const PanelHandle hParent = GetParentHandle())
        g_pTeskCore->PostMessage(hParent, new KeyValues("KeyModeSet"), GetPanelHandle(), 0.0f);
}

// ---- Firing, arming and the cascade ----

void MenuItem::FireCommand()
{
    // With the mouse, firing a cascade item does nothing; in keyboard mode it opens the submenu.
    // Neither case reports a selection or runs the command.
    if (m_pCascadeMenu) {
        Menu* pMenu = GetParentMenu();
        if (pMenu && pMenu->IsInKeyboardMode())
            OpenCascadeMenu();
        return;
    }
    if (const PanelHandle hParent = GetParentHandle()) {
        KeyValues* pMessage = new KeyValues("MenuItemSelected");
        pMessage->WritePointer("panel", this);
        g_pTeskCore->PostMessage(hParent, pMessage, GetPanelHandle(), 0.0f);
    }
    Button::FireCommand();
    // Toggled last, so m_bChecked still holds the old state when Button::FireCommand is called.
    if (m_bCheckable)
        SetChecked(!m_bChecked);
}

void MenuItem::ArmItem()
{
    Menu* pMenu = GetParentMenu();
    // Closing the other cascades first keeps a sibling's submenu from staying open beside the
    // newly armed row.
    if (pMenu)
        pMenu->CloseOtherCascades(this);
    SetArmed(true);
    if (pMenu)
        pMenu->RecalculateWidthAndLayout();
    Repaint();
}

void MenuItem::DisarmItem()
{
    // Calls the Button version because this class's own OnCursorExited would just post to the
    // parent again. A cascade item stays armed here, and CloseCascadeMenu clears it.
    if (!m_pCascadeMenu)
        Button::OnCursorExited();
    if (Menu* pMenu = GetParentMenu())
        pMenu->RecalculateWidthAndLayout();
    Repaint();
}

void MenuItem::OpenCascadeMenu()
{
    if (!m_pCascadeMenu)
        return;
    m_pCascadeMenu->InvalidateLayout(true, false);
    m_pCascadeMenu->SetVisible(true);
    ArmItem();
}

void MenuItem::CloseCascadeMenu()
{
    if (!m_pCascadeMenu)
        return;
    if (m_pCascadeMenu->IsVisible())
        m_pCascadeMenu->SetVisible(false);
    SetArmed(false);
}

// ---- State ----

void MenuItem::SetChecked(bool bState)
{
    // Setting the same state again costs no repaint, and an item that is not checkable ignores the
    // call.
    if (!m_bCheckable || m_bChecked == bState)
        return;
    m_bChecked = bState;
    Repaint();
}

void MenuItem::SetUserData(const KeyValues* pUserData)
{
    if (m_pUserData)
        m_pUserData->DeleteTree();
    // The item owns a deep copy, so the caller keeps its own tree and may delete it; null clears
    // the data.
    m_pUserData = pUserData ? pUserData->DeepCopy() : nullptr;
}

void MenuItem::GetCheckImageSize(int& nWide, int& nTall)
{
    nWide = nTall = 0;
    if (!m_pCheck)
        return;
    m_pCheck->ResizeImageToContent();
    m_pCheck->GetSize(nWide, nTall);
    // Adds the same 6 that is passed with the check box to SetImageAtIndex, so a box 13 wide
    // reports 19. Items without a check box report 0 by 0.
    nWide += 6;
}

} // namespace tesk
