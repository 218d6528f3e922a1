// tesk::CTreeViewListControl: a tesk::TreeView shown as a simple multi-column list: a row of
// column titles above the tree, a grid of lines over its rows drawn after the children, and the
// cell of any column and shown row, so a caller can paint cell contents of its own. The tree is a
// child panel (owned through the panel tree); the rows are rebuilt at each layout. Bad columns
// and rows give -1 or empty cells, never a read outside the lists. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utlname.h"
#include "toolkit/Panel.h"

namespace tesk {

class TreeView;

class CTreeViewListControl : public Panel
{
    DECLARE_TESK_PANEL(CTreeViewListControl, Panel);

  public:
    CTreeViewListControl(Panel* pParent, const char* pszName);
    ~CTreeViewListControl() override;

    // The tree becomes this control's child and paints no background of its own.
    virtual void SetTreeView(TreeView* pTree);
    virtual void SetTitleBarInfo(HFont hFont, int nTitleBarHeight);
    // The colour of the grid lines.
    virtual void SetBorderColor(Color color);
    // All columns replaced by n empty ones (no title, width 0, flags 0).
    virtual void SetNumColumns(int nColumns);
    virtual int GetNumColumns();
    // Flag COLUMN_TITLE_LEFT draws the title left-aligned instead of centred.
    virtual void SetColumnInfo(int nColumn, const char* pszTitle, int nWidth, int nFlags = 0);
    virtual int GetNumRows();
    // The item shown in that row (as of the last layout), -1 out of range.
    virtual int GetTreeItemAtRow(int nRow);
    // Row -1 is the title row. A bad column or row, no columns or no tree give all zeros.
    virtual void GetGridElementBounds(int nColumn, int nRow, int& nLeft, int& nTop, int& nRight,
                                      int& nBottom);
    virtual TreeView* GetTree();
    virtual int GetTitleBarHeight();
    // Width kept free at the right edge by the column layout.
    virtual int GetRightReserve();
    virtual void DrawTitleBars();

    // ---- Panel ----
    void Paint() override;
    void PostChildPaint() override;
    void PerformLayout() override;

    enum : int { COLUMN_TITLE_LEFT = 0x01 };

  private:
    struct ColumnInfo
    {
        CUtlName m_Title; // invalid: none
        int m_nWidth = 0;
        int m_nLeft = 0;
        int m_nRight = 0;
        int m_nFlags = 0;
    };

    void RecalculateRows();
    void AddExpandedChildren(int nItem);
    void RecalculateColumns();
    void DrawTitle(const ColumnInfo& column, int nTop, int nBottom);

    TreeView* m_pTree = nullptr;
    CUtlGrowArray<ColumnInfo> m_Columns;
    HFont m_hTitleBarFont = 0;
    int m_nTitleBarHeight = 20;
    CUtlGrowArray<int> m_Rows; // item indices in display order
    Color m_BorderColor{255, 255, 255, 255};
};

} // namespace tesk
