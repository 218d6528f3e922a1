/*
 * Shows a tree in the first column of a grid, with title bars above and lines between rows and
 * columns. Layout flattens the expanded tree items into m_Rows and computes column edges; painting
 * and GetGridElementBounds then read those results, so they are as current as the last layout.
 * Titles are painted before the children and grid lines after them, which puts the lines on top of
 * the tree.
 */
#include "toolkit/CTreeViewListControl.h"

#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/TreeView.h"

#include <algorithm>

namespace tesk {

namespace {

// Size of the title buffer in characters, including the terminator.
constexpr int kTitleChars = 256;

} // namespace

void CTreeViewListControl::DeclareClassMaps(ClassMapBuilder<CTreeViewListControl>&) {}

CTreeViewListControl::CTreeViewListControl(Panel* pParent, const char* pszName)
    : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    // PostChildPaint draws the grid lines and depends on this being enabled.
    SetPostChildPaintEnabled(true);
}

CTreeViewListControl::~CTreeViewListControl() = default;

// ---- Settings ----

void CTreeViewListControl::SetTreeView(TreeView* pTree)
{
    // A null tree is accepted: the rows come out empty and layout stops after the columns.
    m_pTree = pTree;
    if (m_pTree) {
        m_pTree->SetParent(this);
        m_pTree->SetPaintBackgroundEnabled(false);
    }
    InvalidateLayout();
}

void CTreeViewListControl::SetTitleBarInfo(HFont hFont, int nTitleBarHeight)
{
    m_hTitleBarFont = hFont;
    m_nTitleBarHeight = nTitleBarHeight;
    InvalidateLayout();
    Repaint();
}

void CTreeViewListControl::SetBorderColor(Color color)
{
    m_BorderColor = color;
    Repaint();
}

void CTreeViewListControl::SetNumColumns(int nColumns)
{
    // Every column starts over with default values, even if the count is unchanged, so
    // SetColumnInfo has to be called after this.
    m_Columns.RemoveAll();
    for (int i = 0; i < nColumns; ++i)
        m_Columns.AddToTail(ColumnInfo());
    InvalidateLayout();
}

int CTreeViewListControl::GetNumColumns()
{
    return m_Columns.Count();
}

void CTreeViewListControl::SetColumnInfo(int nColumn, const char* pszTitle, int nWidth, int nFlags)
{
    if (!m_Columns.IsValidIndex(nColumn))
        return;
    ColumnInfo& column = m_Columns[nColumn];
    // An empty title becomes an invalid name, which DrawTitle skips.
    column.m_Title = pszTitle && pszTitle[0] ? CUtlName(pszTitle) : CUtlName();
    // For the last column this width is replaced at the next layout by whatever space is left.
    column.m_nWidth = nWidth;
    column.m_nFlags = nFlags;
    InvalidateLayout();
    Repaint();
}

// ---- Queries ----

int CTreeViewListControl::GetNumRows()
{
    return m_Rows.Count();
}

int CTreeViewListControl::GetTreeItemAtRow(int nRow)
{
    // -1 means no such row, matching the tree's value for a missing root.
    return m_Rows.IsValidIndex(nRow) ? m_Rows[nRow] : -1;
}

void CTreeViewListControl::GetGridElementBounds(int nColumn, int nRow, int& nLeft, int& nTop,
                                                int& nRight, int& nBottom)
{
    // Row -1 means the title bar; rows from 0 are tree items. Bad indexes and a missing tree give
    // an empty rectangle.
    nLeft = nTop = nRight = nBottom = 0;
    if (!m_pTree || !m_Columns.IsValidIndex(nColumn) || nRow < -1 || nRow >= m_Rows.Count())
        return;
    nLeft = m_Columns[nColumn].m_nLeft;
    nRight = m_Columns[nColumn].m_nRight;
    if (nRow == -1) {
        nTop = 1;
        nBottom = m_nTitleBarHeight - 2;
        return;
    }
    int nInsetLeft = 0, nInsetTop = 0, nInsetRight = 0, nInsetBottom = 0;
    if (ITeskBorder* pBorder = m_pTree->GetBorder())
        pBorder->GetInset(nInsetLeft, nInsetTop, nInsetRight, nInsetBottom);
    // With a title bar of 24, rows of 20 and a top inset of 1, row 2 runs from 40 + 24 + 1 = 65 to
    // 85. The inset is added because the tree's rows begin inside its border.
    nTop = nRow * m_pTree->GetRowHeight() + m_nTitleBarHeight + nInsetTop;
    nBottom = nTop + m_pTree->GetRowHeight();
}

TreeView* CTreeViewListControl::GetTree()
{
    return m_pTree;
}

int CTreeViewListControl::GetTitleBarHeight()
{
    return m_nTitleBarHeight;
}

int CTreeViewListControl::GetRightReserve()
{
    // RecalculateColumns keeps this many pixels free at the right edge.
    return 0;
}

// ---- Layout ----

void CTreeViewListControl::RecalculateRows()
{
    m_Rows.RemoveAll();
    if (!m_pTree || m_pTree->GetRootItemIndex() == -1)
        return;
    // The root always takes row 0, and its descendants follow if it is expanded.
    m_Rows.AddToTail(m_pTree->GetRootItemIndex());
    AddExpandedChildren(m_pTree->GetRootItemIndex());
}

void CTreeViewListControl::AddExpandedChildren(int nItem)
{
    if (!m_pTree->IsItemExpanded(nItem))
        return;
    for (int i = 0; i < m_pTree->GetNumChildren(nItem); ++i) {
        const int nChild = m_pTree->GetChild(nItem, i);
        // Each child goes in before its own descendants, which gives the order from top to bottom.
        // If root 0 holds 1 and 3, and expanded 1 holds 2, the rows are 0, 1, 2, 3. A collapsed
        // item hides its whole subtree.
        m_Rows.AddToTail(nChild);
        AddExpandedChildren(nChild);
    }
}

// Left to right from x = 0; the last column takes the rest of the width.
void CTreeViewListControl::RecalculateColumns()
{
    // For a panel 301 wide with no reserve, nWide is 300. A first column of 100 gets left 1 and
    // right 98; the last then gets width 300 - 100 - 2 = 198, left 101 and right 296. The gaps
    // leave room for the lines at x = 0, 100 and 298.
    const int nWide = GetWide() - 1 - GetRightReserve();
    int x = 0;
    for (int i = 0; i < m_Columns.Count(); ++i) {
        ColumnInfo& column = m_Columns[i];
        column.m_nLeft = x + 1;
        if (i == m_Columns.Count() - 1)
            column.m_nWidth = nWide - x - 2;
        column.m_nRight = x + column.m_nWidth - 2;
        x += column.m_nWidth;
    }
}

void CTreeViewListControl::PerformLayout()
{
    // Rows and columns come first because the tree's bounds are taken from the first column.
    RecalculateRows();
    RecalculateColumns();
    if (!m_pTree)
        return;
    // Without columns the tree gets no width.
    const int nLeft = m_Columns.Count() > 0 ? m_Columns[0].m_nLeft : 0;
    const int nRight = m_Columns.Count() > 0 ? m_Columns[0].m_nRight : 0;
    // The tree fills the first column below the title bar; the other columns are left free.
    m_pTree->SetBounds(nLeft, m_nTitleBarHeight, nRight - nLeft, GetTall() - m_nTitleBarHeight);
    Repaint();
}

// ---- Painting ----

void CTreeViewListControl::Paint()
{
    DrawTitleBars();
}

void CTreeViewListControl::DrawTitleBars()
{
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    for (int i = 0; i < m_Columns.Count(); ++i) {
        const ColumnInfo& column = m_Columns[i];
        // Columns that start beyond the right edge need no title.
        if (column.m_nLeft >= GetWide())
            continue;
        GetGridElementBounds(i, -1, nLeft, nTop, nRight, nBottom);
        g_pTeskSurface->SetDrawColorRGBA(0, 0, 0, 255);
        g_pTeskSurface->FillRect(nLeft, nTop, nRight, nBottom);
        DrawTitle(column, nTop, nBottom);
    }
}

void CTreeViewListControl::DrawTitle(const ColumnInfo& column, int nTop, int nBottom)
{
    if (!column.m_Title.IsValid())
        return;
    kchar wszTitle[kTitleChars];
    // The size is passed in bytes, as sizeof gives it, not in characters.
    K_UTF8ToUnicode(column.m_Title.String(), wszTitle, sizeof(wszTitle));
    int nTextWide = 0, nTextTall = 0;
    g_pTeskSurface->GetTextSize(m_hTitleBarFont, wszTitle, nTextWide, nTextTall);
    const int nMiddle = (nTop + nBottom) / 2;
    int x = column.m_nLeft;
    int y = nMiddle;
    if (!(column.m_nFlags & COLUMN_TITLE_LEFT)) {
        // A column reaching past the panel centres its title in the visible part. With left 1,
        // right 98 and a text 37 wide, x = 1 + (97 - 37) / 2 = 31.
        const int nRight = std::min(column.m_nRight, GetWide());
        x = column.m_nLeft + (nRight - column.m_nLeft - nTextWide) / 2;
        y = nMiddle - nTextTall / 2;
    }
    g_pTeskSurface->SetTextFont(m_hTitleBarFont);
    g_pTeskSurface->SetTextColorRGBA(255, 255, 255, 255);
    g_pTeskSurface->SetTextPos(x, y);
    g_pTeskSurface->PrintText(wszTitle, K_WideStringLength(wszTitle));
}

// One-pixel lines: the bottom of every row across the columns, then the column edges down to
// the last row.
void CTreeViewListControl::PostChildPaint()
{
    if (m_Columns.Count() == 0)
        return;
    g_pTeskSurface->SetDrawColor(m_BorderColor);
    const int nLastRight = m_Columns.Tail().m_nRight;
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    for (int r = 0; r < m_Rows.Count(); ++r) {
        GetGridElementBounds(0, r, nLeft, nTop, nRight, nBottom);
        // The end x is exclusive. In the layout example, nLastRight + 2 is 298, so the row line
        // stops right where the last column line stands.
        g_pTeskSurface->FillRect(0, nBottom, nLastRight + 2, nBottom + 1);
    }
    // With no rows the index is -1, which asks for the title bar; the next step replaces that
    // bottom with the full title height, so the column lines still frame the titles.
    GetGridElementBounds(0, m_Rows.Count() - 1, nLeft, nTop, nRight, nBottom);
    if (m_Rows.Count() == 0)
        nBottom = m_nTitleBarHeight;
    int x = 0;
    g_pTeskSurface->FillRect(x, 0, x + 1, nBottom + 1);
    for (int i = 0; i < m_Columns.Count(); ++i) {
        // Adding up the widths puts each line just after its column, in the gap RecalculateColumns
        // leaves.
        x += m_Columns[i].m_nWidth;
        g_pTeskSurface->FillRect(x, 0, x + 1, nBottom + 1);
    }
}

} // namespace tesk
