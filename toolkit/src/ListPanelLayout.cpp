// tesk::ListPanel, layout and painting: the scroll position and rows per page, column widths and
// cell geometry, the layout of the scroll bar, the headers and the edit panel, and the cells drawn
// through the hidden cell label.
#include "ListItemValues.h"
#include "ListPanelParts.h"
#include "morvane/morvane.h"
#include "tesk/itesksurface.h"
#include "toolkit/BlankImage.h"
#include "toolkit/ImageList.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"

#include <algorithm>

namespace tesk {

namespace {

// Cell text keeps this far clear of both edges of its column: the cell starts 2 pixels into the
// column and its text 3 more; text aligned to the right edge ends this far inside the cell,
// which reaches 2 pixels into the next column.
constexpr int kCellTextMargin = 5;
constexpr int kRightTextGap = 7;
// The first column's cell starts here; no cell reaches within this of the scroll bar.
constexpr int kCellLeft = 2;
constexpr int kCellsClearOfBar = 8;

bool IsEastAligned(int nAlignment)
{
    return nAlignment == Label::ALIGN_NORTHEAST || nAlignment == Label::ALIGN_EAST ||
           nAlignment == Label::ALIGN_SOUTHEAST;
}

} // namespace

// ---- Scrolling and cell geometry ----

void ListPanel::OnScrollBarSliderMoved()
{
    // The bar's message comes a frame after its value changed: a wheel notch has shown the rows
    // at this value already, and only an edit panel over a row may still have to follow them.
    if (m_pVertScrollBar->GetValue() == m_nPaintedScrollValue && !IsInEditMode())
        return;
    InvalidateLayout();
    Repaint();
}

void ListPanel::ShowRowsMoved(int nRows)
{
    if (nRows == 0)
        return;
    // The rows wholly inside the list, from the left edge of the first cell to where the cells
    // end before the scroll bar, above the list's own border when that is painted last; the
    // 1-pixel gap under the last of them is left out, as the border may lie there.
    const int nTop = m_nHeaderHeight + 1;
    int nBottom = GetTall();
    ITeskBorder* pBorder = GetBorder();
    if (pBorder && !pBorder->PaintsFirst()) {
        int l = 0, t = 0, r = 0, b = 0;
        pBorder->GetPaintedDepth(l, t, r, b);
        nBottom -= b;
    }
    const int nWhole = m_nRowHeight > 0 ? (nBottom - nTop + 1) / m_nRowHeight : 0;
    const int x0 = kCellLeft, x1 = CellsRight();
    const int y1 = nTop + nWhole * m_nRowHeight - 1;
    if (nWhole <= std::abs(nRows) || x0 >= x1 || IsInEditMode() || HasListFlag(FLAG_NEEDS_SORT) ||
        !IsOwnDrawingShownIn(x0, nTop, x1, y1)) {
        Repaint();
        return;
    }
    g_pTeskSurface->ScrollPanelArea(GetPanelHandle(), x0, nTop, x1, y1, nRows * m_nRowHeight);
    // Below them: the gap, and the row that the bottom edge cuts, drawn or not by what of it
    // shows now.
    g_pTeskSurface->InvalidatePanelArea(GetPanelHandle(), x0, y1, x1, GetTall());
}

float ListPanel::GetRowsPerPage()
{
    if (m_nRowHeight <= 0)
        return 0.0f;
    return static_cast<float>(GetTall() - m_nHeaderHeight) / static_cast<float>(m_nRowHeight);
}

int ListPanel::GetStartItem()
{
    return GetRowsPerPage() < static_cast<float>(m_VisibleItems.Count())
               ? m_pVertScrollBar->GetValue()
               : 0;
}

int ListPanel::CellsRight()
{
    const int nBarWide = m_pVertScrollBar->IsVisible() ? m_pVertScrollBar->GetWide() : 0;
    return GetWide() - nBarWide - kCellsClearOfBar;
}

int ListPanel::HeaderWidth(int nPosition)
{
    Column* pColumn = ColumnAt(nPosition);
    return pColumn ? pColumn->m_pHeader->GetWide() : 0;
}

int ListPanel::VisibleColumnsWidthBefore(int nPosition)
{
    int x = 0;
    for (int i = 0; i < nPosition && i < m_CurrentColumns.Count(); ++i) {
        if (!ColumnAt(i)->m_bHidden)
            x += HeaderWidth(i);
    }
    return x;
}

bool ListPanel::GetCellAtPos(int x, int y, int& nRow, int& nPosition)
{
    nRow = -1;
    nPosition = -1;
    ScreenToLocal(x, y);
    y -= m_nHeaderHeight + 1;
    if (x < 0 || y < 0 || m_nRowHeight <= 0)
        return false;
    const int nCandidateRow = GetStartItem() + y / m_nRowHeight;
    if (nCandidateRow >= m_VisibleItems.Count())
        return false;
    int nRight = 0;
    for (int i = 0; i < m_CurrentColumns.Count(); ++i) {
        if (ColumnAt(i)->m_bHidden)
            continue;
        nRight += HeaderWidth(i);
        if (nRight > x) {
            nRow = nCandidateRow;
            nPosition = i;
            return true;
        }
    }
    return false;
}

bool ListPanel::GetCellBounds(int nRow, int nPosition, int& x, int& y, int& nWide, int& nTall)
{
    const int nStart = GetStartItem();
    if (!ColumnAt(nPosition) || !m_VisibleItems.IsValidIndex(nRow) || nRow < nStart ||
        nRow > nStart + static_cast<int>(GetRowsPerPage()))
        return false;
    x = VisibleColumnsWidthBefore(nPosition);
    y = m_nHeaderHeight + 1 + (nRow - nStart) * m_nRowHeight;
    nWide = HeaderWidth(nPosition);
    nTall = m_nRowHeight;
    return true;
}

// ---- Layout ----

void ListPanel::LayoutScrollBar()
{
    int nWide = 0;
    int nTall = 0;
    GetSize(nWide, nTall);
    const int nRowsPerPage = static_cast<int>(GetRowsPerPage());
    m_pVertScrollBar->SetVisible(nRowsPerPage < m_VisibleItems.Count());
    m_pVertScrollBar->SetEnabled(false);
    m_pVertScrollBar->SetRangeWindow(nRowsPerPage);
    m_pVertScrollBar->SetRange(0, m_VisibleItems.Count());
    m_pVertScrollBar->SetButtonPressedScrollValue(1);
    const int nBarWide = m_pVertScrollBar->GetWide();
    m_pVertScrollBar->SetBounds(nWide - nBarWide - 2, 0, nBarWide, nTall - 2);
    m_pVertScrollBar->InvalidateLayout();
}

void ListPanel::LayoutColumns()
{
    const int nBarWide = m_pVertScrollBar->GetWide();
    const int e = GetWide() - nBarWide - 2;
    const int nColumns = m_CurrentColumns.Count();
    int nGrowing = 0;
    int nLastVisible = -1;
    int nMinimums = 0;
    int nAllWidths = 0;
    for (int i = 0; i < nColumns; ++i) {
        const Column* pColumn = ColumnAt(i);
        nAllWidths += HeaderWidth(i);
        if (pColumn->m_bHidden)
            continue;
        nLastVisible = i;
        nMinimums += pColumn->m_nMinWidth;
        nGrowing += pColumn->m_bResizesWithWindow ? 1 : 0;
    }
    if (m_nLastResizedColumn != -1)
        nGrowing = 1;
    int d = 0;
    bool bOverFull = false;
    if (nGrowing > 0 && nLastVisible >= 0) {
        int x = 0;
        int y = 0;
        ColumnAt(nLastVisible)->m_pHeader->GetPos(x, y);
        const int nFree = x != 0 ? e - m_nLastBarWidth : e - nAllWidths;
        d = static_cast<int>(static_cast<float>(nFree) / static_cast<float>(nGrowing));
    } else if (nGrowing == 0 && e < nMinimums) {
        d = (e - nMinimums) / nColumns;
        bOverFull = true;
    }
    m_nLastBarWidth = e;
    for (int i = 0; i < nColumns; ++i) {
        Column* pColumn = ColumnAt(i);
        if (pColumn->m_pHeader->GetWide() < pColumn->m_nMinWidth)
            pColumn->m_pHeader->SetWide(pColumn->m_nMinWidth);
    }

    for (int nPass = 0; nPass < 1000; ++nPass) {
        int x = -1;
        bool bAllPlaced = true;
        for (int i = 0; i < nColumns; ++i) {
            Column* pColumn = ColumnAt(i);
            Panel* pHeader = pColumn->m_pHeader;
            if (pColumn->m_bHidden) {
                pHeader->SetVisible(false);
                continue;
            }
            pHeader->SetPos(x, 0);
            pHeader->SetVisible(true);
            if (x + pColumn->m_nMinWidth >= e && !bOverFull) {
                bAllPlaced = false;
                break;
            }
            const bool bLast = i == nLastVisible;
            int w = bLast ? e - x : pHeader->GetWide();
            if (i == m_nLastResizedColumn ||
                (m_nLastResizedColumn == -1 && (pColumn->m_bResizesWithWindow || bOverFull)))
                w += d;
            w = bOverFull ? std::min(w, pColumn->m_nMaxWidth)
                          : std::clamp(w, pColumn->m_nMinWidth,
                                       std::max(pColumn->m_nMinWidth, pColumn->m_nMaxWidth));
            pHeader->SetSize(w, nBarWide);
            x += w;
            Dragger* pResizer = pColumn->m_pResizer;
            pResizer->SetVisible(!bLast);
            pResizer->MoveToFront();
            pResizer->SetBounds(x - 4, 0, 8, nBarWide);
        }
        if (bAllPlaced)
            break;
        // Out of room: shrink the shown columns from the right, down to their minimum.
        int x2 = 0;
        for (int i = 0; i < nColumns; ++i)
            x2 += ColumnAt(i)->m_bHidden ? 0 : HeaderWidth(i);
        bool bEnded = false;
        for (int i = nColumns - 1; i >= 0; --i) {
            Column* pColumn = ColumnAt(i);
            if (pColumn->m_bHidden)
                continue;
            x2 -= HeaderWidth(i);
            if (x2 + pColumn->m_nMinWidth <= e) {
                pColumn->m_pHeader->SetWide(e - x2);
                bEnded = true;
                break;
            }
            x2 += pColumn->m_nMinWidth;
            pColumn->m_pHeader->SetWide(pColumn->m_nMinWidth);
        }
        d = std::max(d - 5, 0);
        if (!bEnded)
            break;
    }
}

void ListPanel::LayoutEditPanel()
{
    Panel* pEditPanel = m_hEditModePanel.Get();
    if (!pEditPanel)
        return;
    const int nRow = GetItemRow(m_nEditModeItemId);
    pEditPanel->SetBounds(VisibleColumnsWidthBefore(m_nEditModeColumn) + 2,
                          m_nRowHeight * (nRow - GetStartItem()) + m_nHeaderHeight + 1,
                          HeaderWidth(m_nEditModeColumn), m_nRowHeight - 1);
}

void ListPanel::PerformLayout()
{
    if (m_CurrentColumns.Count() == 0)
        return;
    if (HasListFlag(FLAG_NEEDS_SORT))
        SortList();
    LayoutScrollBar();
    LayoutColumns();
    LayoutEditPanel();
    Repaint();
    m_nLastResizedColumn = -1;
}

// ---- Painting ----

Panel* ListPanel::GetCellRenderer(int nItemId, int nPosition)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    Column* pColumn = ColumnAt(nPosition);
    if (!pItem || !pColumn)
        return m_pLabel;
    m_pLabel->SetContentAlignment(pColumn->m_nContentAlignment);
    const bool bSelected = IsItemSelected(nItemId) &&
                           (!HasListFlag(FLAG_CELL_SELECT) || nPosition == m_nSelectedColumn);
    if (bSelected)
        m_pLabel->SetBgColor(m_bShownFocusWithin ? m_SelectedBgColor : m_SelectedOutOfFocusBgColor);
    m_pLabel->SetPaintBackgroundEnabled(bSelected);
    if (!pColumn->m_bTypeIsText) {
        m_pLabel->SetImageAtIndex(0, GetCellImage(nItemId, nPosition), 0);
        m_pLabel->SetImageAtIndex(1, nullptr, 0);
        return m_pLabel;
    }
    kchar wszText[kCellTextBytes / 2];
    GetCellText(nItemId, nPosition, wszText, sizeof(wszText));
    m_pTextImage->SetText(wszText);
    int nWide = 0;
    int nTall = 0;
    m_pTextImage->GetContentSize(nWide, nTall);
    const bool bRightAligned = IsEastAligned(pColumn->m_nContentAlignment);
    const int nGap = bRightAligned ? kRightTextGap : 0;
    const int nRoom = pColumn->m_pHeader->GetWide() - 2 * kCellTextMargin;
    m_pTextImage->SetSize(std::max(0, std::min(nWide, nRoom)), nTall);
    static const HKeySymbol s_Disabled = KeyValuesSystem()->SymbolForName("disabled", true);
    static const HKeySymbol s_CellColor = KeyValuesSystem()->SymbolForName("cellcolor", true);
    const bool bDisabled = ValueOf(pItem, s_Disabled).ReadInt(0) != 0;
    Color textColor = bDisabled ? (bSelected ? m_DisabledSelectionFgColor : m_DisabledColor)
                                : (bSelected ? m_SelectionFgColor : m_LabelFgColor);
    textColor = ValueOf(pItem, s_CellColor).ReadColor(textColor);
    m_pTextImage->SetColor(textColor);
    IImage* pImage = nullptr;
    if (nPosition == 0 && pItem->m_bImage) {
        const int nImage = bSelected ? pItem->m_nImageIndexSelected : pItem->m_nImageIndex;
        if (pItem->m_pIcon)
            pImage = pItem->m_pIcon;
        else if (m_pImageList && m_pImageList->IsValidIndex(nImage))
            pImage = m_pImageList->GetImage(nImage);
    }
    // A blank entry after right-aligned text holds its gap (it draws nothing and keeps no state).
    static BlankImage s_RightGap;
    m_pLabel->SetImageAtIndex(0, pImage ? pImage : m_pTextImage, pImage ? 0 : 3);
    if (pImage)
        m_pLabel->SetImageAtIndex(1, m_pTextImage, 3);
    else
        m_pLabel->SetImageAtIndex(1, bRightAligned ? &s_RightGap : nullptr, nGap);
    return m_pLabel;
}

void ListPanel::PaintCell(int nItemId, int nPosition, int x, int nRow, int nCellsRight,
                          bool& bCutOff)
{
    Panel* pRenderer = GetCellRenderer(nItemId, nPosition);
    if (pRenderer->GetParent() != this)
        pRenderer->SetParent(this);
    pRenderer->SetVisible(true);
    const int nLeft = x + kCellLeft;
    const int nRight = std::min(nLeft + HeaderWidth(nPosition), nCellsRight);
    pRenderer->SetBounds(nLeft, m_nRowHeight * nRow + m_nHeaderHeight + 1,
                         std::max(0, nRight - nLeft), m_nRowHeight - 1);
    g_pTeskSurface->ApplySchemeAndLayoutTree(pRenderer->GetPanelHandle(), false);
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    pRenderer->GetClipRect(x0, y0, x1, y1);
    // A row cut off by the bottom edge is not drawn.
    if (y1 - y0 < m_nRowHeight - 3) {
        bCutOff = true;
        return;
    }
    g_pTeskSurface->PaintPanelNow(pRenderer->GetPanelHandle());
}

void ListPanel::OnFrameUpdate()
{
    Panel::OnFrameUpdate();
    // The selected rows show whether the focus is in the list; nothing else tells the list when
    // the focus leaves a panel inside it.
    if (ListPanel::HasOwnFrameWork())
        Repaint();
}

// The focus within the list changes only with the focus or the tree, and the UI core brings
// every panel back into the frame walk then; a change of the selection repaints the list.
bool ListPanel::HasOwnFrameWork()
{
    return GetSelectedItemsCount() > 0 && HasFocusWithin() != m_bShownFocusWithin;
}

bool ListPanel::CoversItsArea()
{
    return IsOpaque() && GetPaintBackgroundType() == 0 && GetAlpha() >= 255.0f;
}

void ListPanel::Paint()
{
    m_bShownFocusWithin = HasFocusWithin();
    m_nPaintedScrollValue = m_pVertScrollBar->GetValue();
    if (HasListFlag(FLAG_NEEDS_SORT))
        SortList();
    if (m_VisibleItems.Count() == 0) {
        m_pEmptyListText->SetPos(8, m_nHeaderHeight + 5);
        m_pEmptyListText->SetSize(GetWide() - 8, m_nRowHeight);
        m_pEmptyListText->Paint();
        return;
    }
    // Only the cells that this paint reaches are laid out and drawn: a partial repaint (the
    // rows a notch brought into view, one row's change) passes over the rest.
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    if (m_nRowHeight <= 0 || !g_pTeskSurface->GetDrawClip(cx0, cy0, cx1, cy1))
        return;
    const int nTop = m_nHeaderHeight + 1;
    const int nStart = GetStartItem();
    const int nFirst = nStart + std::max(0, cy0 - nTop) / m_nRowHeight;
    const int nEnd = std::min(m_VisibleItems.Count(),
                              nStart + (std::max(0, cy1 - nTop) + m_nRowHeight - 1) / m_nRowHeight);
    // Cells end where the scroll bar's margin starts: a paint of the bar alone reaches none.
    const int nCellsRight = CellsRight();
    bool bCutOff = false;
    for (int row = nFirst; row < nEnd && !bCutOff; ++row) {
        int x = 0;
        for (int i = 0; i < m_CurrentColumns.Count() && !bCutOff; ++i) {
            if (ColumnAt(i)->m_bHidden)
                continue;
            const int nWide = HeaderWidth(i);
            if (x + kCellLeft < cx1 && std::min(x + kCellLeft + nWide, nCellsRight) > cx0)
                PaintCell(m_VisibleItems[row], i, x, row - nStart, nCellsRight, bCutOff);
            x += nWide;
        }
    }
    m_pLabel->SetVisible(false);
}

} // namespace tesk
