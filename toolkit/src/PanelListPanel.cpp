/*
 * Shows a scrollable column of rows, each a panel with an optional label to its left. Rows live in
 * m_Items under stable ids, while m_DisplayOrder holds those ids from top to bottom, so the two
 * must change together. Row panels are children of an embedded panel that is as tall as the
 * content, and scrolling moves that panel up behind the list. Changes to rows, size or slider only
 * invalidate the layout; PerformLayout then sets up the scroll bar and places the rows.
 */
#include "toolkit/PanelListPanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskscheme.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>

namespace tesk {

namespace {

constexpr int WHEEL_PIXELS = 24;

} // namespace

void PanelListPanel::DeclareClassMaps(ClassMapBuilder<PanelListPanel>& maps)
{
    maps.Message<&PanelListPanel::OnSliderMoved>("ScrollBarSliderMoved");
}

PanelListPanel::PanelListPanel(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    SetBounds(0, 0, 100, 100);
    m_pScrollBar = new ScrollBar(this, "PanelListPanelVScroll", true);
    m_pScrollBar->SetVisible(false);
    // Makes the list receive the bar's slider message, which the class map routes to
    // OnSliderMoved.
    m_pScrollBar->AddActionSignalTarget(this);
    m_pEmbedded = new EditablePanel(this, "PanelListEmbedded");
    m_pEmbedded->SetBounds(0, 0, 20, 20);
    m_pEmbedded->SetPaintBackgroundEnabled(false);
    m_pEmbedded->SetPaintBorderEnabled(false);
    // Only the gap is scaled here; a width given to SetLabelWidth is used as it stands.
    if (IsProportional())
        m_nVerticalGap = g_pTeskScheme->ScaleProportional(GetScheme(), m_nVerticalGap);
}

PanelListPanel::~PanelListPanel()
{
    DeleteAllItems();
}

// ---- Rows ----

int PanelListPanel::AddItem(Panel* pLabel, Panel* pPanel)
{
    // Both parts move under the embedded panel so that they scroll with it. Either may be null,
    // but a row without a panel takes no space in the layout.
    if (pLabel)
        pLabel->SetParent(m_pEmbedded);
    if (pPanel) {
        pPanel->SetParent(m_pEmbedded);
        pPanel->SetVisible(true);
    }
    // The row keeps safe handles, so a panel destroyed elsewhere reads back as null instead of
    // dangling.
    const int nItemId = m_Items.AddToTail(Item{SafePanelHandle(pPanel), SafePanelHandle(pLabel)});
    if (nItemId == m_Items.InvalidIndex())
        return nItemId;
    m_DisplayOrder.AddToTail(nItemId);
    InvalidateLayout();
    return nItemId;
}

Panel* PanelListPanel::GetItemLabel(int nItemId)
{
    return m_Items.IsValidIndex(nItemId) ? m_Items[nItemId].m_Label.Get() : nullptr;
}

Panel* PanelListPanel::GetItemPanel(int nItemId)
{
    return m_Items.IsValidIndex(nItemId) ? m_Items[nItemId].m_Panel.Get() : nullptr;
}

void PanelListPanel::RemoveItem(int nItemId)
{
    if (!m_Items.IsValidIndex(nItemId))
        return;
    // The panels are marked for deletion here, whereas DeleteAllItems destroys them at once.
    if (Panel* pPanel = m_Items[nItemId].m_Panel.Get())
        pPanel->MarkForDeletion();
    if (Panel* pLabel = m_Items[nItemId].m_Label.Get())
        pLabel->MarkForDeletion();
    m_Items.Remove(nItemId);
    // The id must leave the order too, or layout would go on looking up a row that is gone.
    m_DisplayOrder.FindAndRemove(nItemId);
    InvalidateLayout();
}

void PanelListPanel::DeleteAllItems()
{
    for (int i = m_Items.Head(); m_Items.IsValidIndex(i); i = m_Items.Next(i)) {
        delete m_Items[i].m_Panel.Get();
        delete m_Items[i].m_Label.Get();
    }
    m_Items.RemoveAll();
    m_DisplayOrder.RemoveAll();
    InvalidateLayout();
}

void PanelListPanel::ClearItems()
{
    // Unlike DeleteAllItems, this only forgets the rows: their panels are not deleted and remain
    // children of the embedded panel.
    m_Items.RemoveAll();
    m_DisplayOrder.RemoveAll();
    m_pScrollBar->SetValue(0);
    InvalidateLayout();
}

Panel* PanelListPanel::GetPanelAtPosition(int nPosition)
{
    // A position counts rows from the top, hidden ones included, and is not an item id.
    return m_DisplayOrder.IsValidIndex(nPosition) ? GetItemPanel(m_DisplayOrder[nPosition])
                                                  : nullptr;
}

void PanelListPanel::ScrollToTop()
{
    m_pScrollBar->SetValue(0);
}

void PanelListPanel::SetLabelWidth(int nWide)
{
    m_nLabelWide = nWide;
    InvalidateLayout();
}

void PanelListPanel::OnSliderMoved()
{
    // The slider value takes effect only in PerformLayout, which turns it into the embedded
    // panel's offset.
    InvalidateLayout();
    Repaint();
}

void PanelListPanel::OnMouseWheeled(int nDelta)
{
    // A positive delta scrolls up: from 100, a delta of 2 asks for 100 - 48 = 52. The base hook is
    // not called, so the wheel does not climb to the parent even when it is switched off here.
    if (m_bAllowMouseWheel)
        m_pScrollBar->SetValue(m_pScrollBar->GetValue() - nDelta * WHEEL_PIXELS);
}

void PanelListPanel::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    InvalidateLayout();
    Repaint();
}

// ---- Layout ----

Panel* PanelListPanel::VisibleRowPanel(int nItemId)
{
    Panel* pPanel = GetItemPanel(nItemId);
    // A hidden or destroyed panel gives null, which makes the height sum and the layout skip the
    // row alike.
    return pPanel && pPanel->IsVisible() ? pPanel : nullptr;
}

int PanelListPanel::ComputeContentHeight()
{
    // One gap above each visible row and one below the last: with a gap of 4 and rows of 20 and
    // 30, 4 + 24 + 34 = 62. PerformLayout must step by the same amounts.
    int nHeight = m_nVerticalGap;
    for (int i = 0; i < m_DisplayOrder.Count(); ++i) {
        if (Panel* pPanel = VisibleRowPanel(m_DisplayOrder[i]))
            nHeight += m_nVerticalGap + pPanel->GetTall();
    }
    return nHeight;
}

// Every visible row is placed at each layout, scrolled or not, so none keeps a stale place.
void PanelListPanel::PerformLayout()
{
    const int nWide = GetWide();
    const int nTall = GetTall();
    const int nContentTall = ComputeContentHeight();
    const int nBarWide = m_pScrollBar->GetWide();
    // The bar's width is set aside below even when the bar is hidden, so toggling it does not
    // change the row widths.
    m_pScrollBar->SetVisible(m_bShowScrollBar);
    m_pScrollBar->SetRange(0, nContentTall);
    m_pScrollBar->SetRangeWindow(nTall);
    m_pScrollBar->SetButtonPressedScrollValue(nTall / 4);
    m_pScrollBar->SetPos(nWide - nBarWide - 2, 0);
    m_pScrollBar->SetSize(nBarWide, nTall - 2);
    // The value is read after the range and window are set, so any change they make to it counts.
    // A value of 120 puts the embedded panel's top at -120.
    m_pEmbedded->SetPos(1, -m_pScrollBar->GetValue());
    m_pEmbedded->SetSize(nWide - nBarWide - 2, nContentTall);
    // With a width of 400, label 100, gap 4, bar 16 and 2 columns this is 268 / 2 = 134. A list
    // too narrow gives 0 rather than a negative width. m_nColumns must not be 0, and it only
    // narrows the panels: rows are still stacked one per line.
    const int nColumnWide =
        std::max(0, (nWide - m_nLabelWide - m_nVerticalGap - nBarWide - 12) / m_nColumns);
    int y = 0;
    for (int i = 0; i < m_DisplayOrder.Count(); ++i) {
        const int nItemId = m_DisplayOrder[i];
        Panel* pPanel = VisibleRowPanel(nItemId);
        if (!pPanel)
            continue;
        // With a gap of 4 and a first row 20 tall, the rows start at 4 and 28. These places are
        // relative to the embedded panel, so the scroll value does not enter.
        y += m_nVerticalGap;
        const int nRowTall = pPanel->GetTall();
        if (Panel* pLabel = GetItemLabel(nItemId))
            pLabel->SetBounds(0, y, m_nLabelWide, nRowTall);
        pPanel->SetBounds(m_nLabelWide + m_nVerticalGap, y,
                          m_bOverrideChildWidth ? nColumnWide : pPanel->GetWide(), nRowTall);
        y += nRowTall;
    }
}

// ---- Scheme and resource settings ----

void PanelListPanel::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
    SetBgColor(GetSchemeColor("ListPanel.BgColor", GetBgColor(), pScheme));
}

void PanelListPanel::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    // A missing key switches the setting on; it does not keep the current value.
    m_bShowScrollBar = pBlock->ReadInt("showScrollBar", 1) != 0;
    m_bAllowMouseWheel = pBlock->ReadInt("allowMouseWheel", 1) != 0;
    // Older layouts name the switch "setChildPanelWidth"; the list writes it under its own name.
    const int nOverride = pBlock->ReadInt("setChildPanelWidth", 1);
    // The older key serves only as the default, so the newer one wins when both are present. With
    // neither, the override is on.
    m_bOverrideChildWidth = pBlock->ReadInt("overrideChildPanelWidth", nOverride) != 0;
    InvalidateLayout();
}

void PanelListPanel::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    pBlock->WriteInt("showScrollBar", m_bShowScrollBar ? 1 : 0);
    pBlock->WriteInt("allowMouseWheel", m_bAllowMouseWheel ? 1 : 0);
    pBlock->WriteInt("overrideChildPanelWidth", m_bOverrideChildWidth ? 1 : 0);
}

const char* PanelListPanel::DescribeResourceSettings()
{
    // All lists share this buffer, so the text holds only until the next call; a caller that keeps
    // it must copy it.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription),
             "%s, bool showScrollBar, bool allowMouseWheel, bool overrideChildPanelWidth",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
