/*
 * Keeps a tooltip's text, state flags and due time, and works out where its window goes. Showing
 * it raises the request flag and runs PerformLayout, which is empty here, while hiding it or
 * changing its text, format or delay marks the layout as pending. PositionWindow needs the input
 * and surface interfaces to be present.
 */
#include "toolkit/BaseTooltip.h"

#include "corelib/interface.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/Panel.h"

#include <cstring>

namespace tesk {

namespace {

// Pixels between the cursor and a tooltip shown below or above it.
constexpr int kCursorGap = 20;

} // namespace

BaseTooltip::BaseTooltip(Panel* pOwner, const char* pszText) : m_pOwner(pOwner)
{
    SetText(pszText);
    m_nFlags = kEnabled;
}

void BaseTooltip::SetText(const char* pszText)
{
    const char* pszSafe = pszText ? pszText : "";
    // The count includes the terminator, so GetText can return the buffer as a C string; null is
    // stored as one zero byte.
    const int nBytes = static_cast<int>(std::strlen(pszSafe)) + 1;
    m_Text.RemoveAll();
    m_Text.EnsureCapacity(nBytes);
    for (int i = 0; i < nBytes; ++i)
        m_Text.AddToTail(pszSafe[i]);
    m_nFlags |= kLayoutPending;
}

const char* BaseTooltip::GetText()
{
    return m_Text.Count() > 0 ? &m_Text[0] : "";
}

void BaseTooltip::ShowTooltip(Panel*)
{
    m_nFlags |= kShowRequested;
    PerformLayout();
}

void BaseTooltip::HideTooltip()
{
    m_nFlags = static_cast<uint8_t>((m_nFlags & ~kShowRequested) | kLayoutPending);
}

void BaseTooltip::PerformLayout() {}

void BaseTooltip::PositionWindow(Panel* pTooltipPanel)
{
    int nTipWide = 0, nTipTall = 0;
    pTooltipPanel->GetSize(nTipWide, nTipTall);
    int cx = 0, cy = 0;
    g_pTeskInput->GetCursorPos(cx, cy);
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    // Below and right of the cursor where it fits; left of it near the right edge and above it
    // near the bottom edge.
    int x = cx, y = cy + kCursorGap;
    // With a 200 by 50 tip on a 1920 by 1080 screen, a cursor at (100, 1020) gives (100, 970), and
    // one at (1800, 500) gives (1600, 500).
    if (cx < nScreenWide - nTipWide) {
        if (cy + kCursorGap >= nScreenTall - nTipTall)
            y = cy - nTipTall;
    } else {
        x = cx - nTipWide;
        y = cy < nScreenTall - nTipTall ? cy : cy - nTipTall - kCursorGap;
    }
    pTooltipPanel->SetPos(x, y);
}

void BaseTooltip::ResetDelay()
{
    m_nFlags |= kLayoutPending;
    // Without a system interface the clock counts as 0 and the due time is the delay alone.
    m_nShowTimeMs = (g_pTeskSystem ? g_pTeskSystem->GetTimeMillis() : 0) + m_nDelayMs;
}

void BaseTooltip::SetTooltipFormatToSingleLine()
{
    m_nFlags |= kSingleLine | kLayoutPending;
}

void BaseTooltip::SetEnabled(bool bEnabled)
{
    m_nFlags = static_cast<uint8_t>(bEnabled ? m_nFlags | kEnabled : m_nFlags & ~kEnabled);
}

} // namespace tesk
