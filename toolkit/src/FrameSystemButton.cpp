/*
 * Shows an icon that opens a menu and, on a left double press, asks the parent to close.
 * ApplyScheme loads the colours and the two icons, then runs SetEnabled, which applies the set
 * that fits the current state. The responsive flag gates all three mouse handlers, so a button
 * that is not responsive keeps its look but ignores the mouse.
 */
#include "toolkit/FrameSystemButton.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iimage.h"
#include "tesk/iteskscheme.h"
#include "toolkit/Menu.h"

#include <algorithm>

namespace tesk {

void FrameSystemButton::DeclareClassMaps(ClassMapBuilder<FrameSystemButton>&) {}

FrameSystemButton::FrameSystemButton(Panel* pParent, const char* pszName)
    : MenuButton(pParent, pszName, "")
{
    RegisterClassMapsOnce();
    SetMouseClickEnabled(MOUSE_RIGHT, true);
    SetBlockDragChaining(true);
    SetButtonBorderEnabled(false);
    SetPaintBorderEnabled(false);
}

FrameSystemButton::~FrameSystemButton() = default;

void FrameSystemButton::SetResponsive(bool bState)
{
    m_bResponsive = bState;
}

// Returns the longest side found in either icon, so a square of that size holds both: icons of
// 16x16 and 12x20 give 20. A missing icon is skipped, and with none loaded the result is 0.
int FrameSystemButton::GetImageSize()
{
    int nSize = 0;
    IImage* images[] = {m_pEnabledImage, m_pDisabledImage};
    for (IImage* pImage : images) {
        if (!pImage)
            continue;
        int nWide = 0, nTall = 0;
        pImage->GetSize(nWide, nTall);
        nSize = std::max({nSize, nWide, nTall});
    }
    return nSize;
}

void FrameSystemButton::SetEnabled(bool bEnabled)
{
    MenuButton::SetEnabled(bEnabled);
    // One colour serves as both text and background in each state, so the icon sits on a plain
    // fill.
    const Color color = bEnabled ? m_EnabledColor : m_DisabledColor;
    SetImageAtIndex(0, bEnabled ? m_pEnabledImage : m_pDisabledImage, 0);
    SetBgColor(color);
    SetDefaultColor(color, color);
    SetArmedColor(color, color);
    SetDepressedColor(color, color);
    Repaint();
}

void FrameSystemButton::ApplyScheme(ITeskScheme* pScheme)
{
    MenuButton::ApplyScheme(pScheme);
    m_EnabledColor =
        GetSchemeColor("FrameSystemButton.FgColor", Color(255, 255, 255, 255), pScheme);
    m_DisabledColor = GetSchemeColor("FrameSystemButton.BgColor", Color(0, 0, 0, 0), pScheme);
    const char* pszIcon = pScheme->GetResourceString("FrameSystemButton.Icon");
    const char* pszDisabledIcon = pScheme->GetResourceString("FrameSystemButton.DisabledIcon");
    // A missing key and an empty string both mean no icon, which leaves a null pointer that
    // GetImageSize has to skip.
    m_pEnabledImage = pszIcon && *pszIcon ? g_pTeskScheme->GetImage(pszIcon, false) : nullptr;
    m_pDisabledImage = pszDisabledIcon && *pszDisabledIcon
                           ? g_pTeskScheme->GetImage(pszDisabledIcon, false)
                           : nullptr;
    SetTextInset(0, 0);
    // Passing the current state back in changes nothing but the look; it has to come last because
    // SetEnabled reads the colours and images set above.
    SetEnabled(IsEnabled());
}

void FrameSystemButton::OnMousePressed(MouseCode nCode)
{
    if (m_bResponsive)
        MenuButton::OnMousePressed(nCode);
}

void FrameSystemButton::OnMouseReleased(MouseCode nCode)
{
    if (m_bResponsive)
        MenuButton::OnMouseReleased(nCode);
}

void FrameSystemButton::OnMouseDoublePressed(MouseCode nCode)
{
    Menu* pMenu = GetMenu();
    // The menu entry named "Close" decides whether the double press may close: without a menu or
    // that entry, nothing is posted.
    if (!m_bResponsive || nCode != MOUSE_LEFT || !pMenu || !pMenu->FindChildNamed("Close"))
        return;
    PostMessage(GetParent(), new KeyValues("CloseFrameButtonPressed"));
}

} // namespace tesk
