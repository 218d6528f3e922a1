/*
 * Shows tooltip text in one popup text box shared by the tooltips, held in a static handle and
 * made on first use. ShowTooltip gives the popup this tooltip's text and the current panel as
 * parent, then PerformLayout shows, sizes and places it once the show time has come. Because the
 * popup is shared, its parent tells whose text it carries, and a change of parent marks a layout
 * as pending. Hiding leaves the popup in place for the next tooltip.
 */
#include "toolkit/TextTooltip.h"

#include "corelib/interface.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/SafePanelHandle.h"
#include "toolkit/TextEntry.h"
#include "toolkit/ToolkitSeams.h"

#include <cmath>

namespace tesk {

namespace {

// A multi-line tooltip narrower than this that needs exactly two lines goes back to one line.
constexpr int kTwoLineLimit = 100;

SafePanelHandle& TooltipPopupHandle()
{
    static SafePanelHandle s_hPopup;
    return s_hPopup;
}

// A popup window without taskbar icon, disabled for the operating system, taking no input.
void MakeInputlessPopup(TextEntry* pPopup)
{
    pPopup->MakePopup(false, true);
    pPopup->SetKeyboardInputEnabled(false);
    pPopup->SetMouseInputEnabled(false);
}

} // namespace

TextEntry* TextTooltip::GetTooltipPopup()
{
    return static_cast<TextEntry*>(TooltipPopupHandle().Get());
}

TextEntry* TextTooltip::GetOrCreateTooltipPopup()
{
    if (TextEntry* pPopup = GetTooltipPopup())
        return pPopup;
    auto* pPopup = new TextEntry(nullptr, "tooltip");
    TooltipPopupHandle().Set(pPopup);
    pPopup->InvalidateLayout(false, true);
    if (ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(pPopup->GetScheme())) {
        pPopup->SetBgColor(
            pPopup->GetSchemeColor("Tooltip.BgColor", pPopup->GetBgColor(), pScheme));
        pPopup->SetFgColor(
            pPopup->GetSchemeColor("Tooltip.TextColor", pPopup->GetFgColor(), pScheme));
        pPopup->SetBorder(pScheme->GetBorder("ToolTipBorder"));
        pPopup->SetFont(pScheme->GetFont("DefaultSmall", pPopup->IsProportional()));
    }
    MakeInputlessPopup(pPopup);
    pPopup->SetEditable(false);
    pPopup->SetMultiline(true);
    pPopup->SetVisible(false);
    return pPopup;
}

TextTooltip::TextTooltip(Panel* pOwner, const char* pszText) : BaseTooltip(pOwner, pszText)
{
    TextEntry* pPopup = GetOrCreateTooltipPopup();
    MakeInputlessPopup(pPopup);
    SetText(pszText);
    // A popup that already has a parent may be carrying another panel's text, so a new tooltip
    // leaves it alone.
    if (!pPopup->GetParent()) {
        pPopup->SetText(GetText());
        pPopup->SetEditable(false);
        pPopup->SetMultiline(true);
        pPopup->SetVisible(false);
    }
    m_nShowTimeMs = 0;
    m_nFlags = kEnabled;
    m_nDelayMs = 500;
}

void TextTooltip::SetText(const char* pszText)
{
    BaseTooltip::SetText(pszText);
    TextEntry* pPopup = GetTooltipPopup();
    // Another panel's tooltip may be using the popup. ShowTooltip writes the text again when this
    // tooltip's turn comes.
    if (pPopup && pPopup->GetParent() == m_pOwner)
        pPopup->SetText(GetText());
}

void TextTooltip::ShowTooltip(Panel* pCurrentPanel)
{
    TextEntry* pPopup = GetOrCreateTooltipPopup();
    if (pPopup->GetParent() != pCurrentPanel)
        m_nFlags |= kLayoutPending;
    pPopup->SetText(GetText());
    pPopup->SetParent(pCurrentPanel);
    // Empty text withdraws the request, so a later PerformLayout does not bring up an empty box.
    if (pPopup->GetTextLength() <= 0) {
        m_nFlags &= static_cast<uint8_t>(~kShowRequested);
        return;
    }
    m_nFlags |= kShowRequested;
    PerformLayout();
}

void TextTooltip::HideTooltip()
{
    if (TextEntry* pPopup = GetTooltipPopup())
        pPopup->SetVisible(false);
    BaseTooltip::HideTooltip();
}

void TextTooltip::PerformLayout()
{
    if (!(m_nFlags & kShowRequested) || !(m_nFlags & kLayoutPending))
        return;
    // Too early: both flags stay set, so a later call can still show the popup.
    if (g_pTeskSystem->GetTimeMillis() < m_nShowTimeMs)
        return;
    TextEntry* pPopup = GetTooltipPopup();
    if (!pPopup)
        return;
    m_nFlags &= static_cast<uint8_t>(~kLayoutPending);
    pPopup->SetVisible(true);
    MakeInputlessPopup(pPopup);
    g_pTeskSurface->ApplySchemeAndLayoutTree(pPopup->GetPanelHandle(), true);
    SizeTextWindow();
    PositionWindow(pPopup);
}

void TextTooltip::SizeTextWindow()
{
    TextEntry* pPopup = GetTooltipPopup();
    if (!pPopup)
        return;
    pPopup->SetMultiline(false);
    pPopup->SetToFullWidth();
    if (m_nFlags & kSingleLine)
        return;
    int nWide = 0, nTall = 0;
    pPopup->GetSize(nWide, nTall);
    // On one line the text covers nWide * nTall; a box of that area, twice as wide as tall, is
    // sqrt(2 * area) wide. A line of 400 by 16 gives sqrt(12800), cut to 113.
    const double flSide = std::sqrt(2.0 * nWide * nTall);
    pPopup->SetMultiline(true);
    pPopup->SetSize(static_cast<int>(flSide), 0);
    pPopup->SetToFullHeight();
    pPopup->GetSize(nWide, nTall);
    // The new height dropped the line breaks; a layout counts them again.
    pPopup->InvalidateLayout(true);
    if (nWide < kTwoLineLimit && pPopup->GetLineCount() == 2) {
        pPopup->SetMultiline(false);
        pPopup->SetToFullWidth();
        return;
    }
    // Wrapping into whole lines can make the box taller than planned, so it grows a pixel at a
    // time until it is at least twice as wide as tall. 113 by 64 gives 1.77 and widens; if the
    // height stays 64, it stops at 128. A zero height ends the loop before the division.
    while (nTall > 0 && static_cast<float>(nWide) / static_cast<float>(nTall) < 2.0f) {
        pPopup->SetWide(++nWide);
        pPopup->SetToFullHeight();
        pPopup->GetSize(nWide, nTall);
    }
}

// The panel base's seam: every panel's own tooltip shows its text in a popup.
BaseTooltip* CreateDefaultTooltip(Panel* pOwner)
{
    return new TextTooltip(pOwner, nullptr);
}

} // namespace tesk
