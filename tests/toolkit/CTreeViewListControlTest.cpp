// tesk::CTreeViewListControl on the real UI core: the column layout (the last column takes the
// rest), rows rebuilt from the tree's expanded items, cell bounds, the neutral values without a
// tree, without columns and for bad columns and rows, and the title bars and grid as painted.
#include "toolkit/CTreeViewListControl.h"

#include "ToolkitTestSupport.h"
#include "TreeTestSupport.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesktest.h"
#include "toolkit/Controls.h"
#include "toolkit/TreeView.h"

#include <array>
#include <vector>

namespace toolkit_test {
namespace {

// Places a 400 x 300 list at 20, 20 under the root and leaves the tree and columns to MakeList, so
// a test can also look at the control before it has either. Tests change the tree or the columns,
// run a frame so that the control lays itself out, then read bounds and rows back through Bounds
// and Rows. Bounds are relative to the control, so the pixel checks add 20 to both axes.
class CTreeViewListControlTest : public PanelTreeTest
{
  protected:
    static constexpr int kWide = 400, kTall = 300, kTitleTall = 24;

    void SetUp() override
    {
        PanelTreeTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // lines below would go on with a half-made fixture.
        if (HasFatalFailure())
            return;
        // The list ends at 420, 320, so the pointer in this corner is not over it while pixels are
        // read.
        User().MoveTo(639, 479);
        m_pList = new tesk::CTreeViewListControl(m_pRoot, "list");
        m_pList->SetBounds(20, 20, kWide, kTall);
        m_pList->SetTitleBarInfo(0, kTitleTall);
        m_pList->SetBorderColor(Color(200, 40, 40, 255));
    }
    // The small tree, with three columns of 100, 80 and 50.
    void MakeList()
    {
        m_pTree = new tesk::TreeView(nullptr, "tree");
        m_Items = AddSmallTree(m_pTree);
        m_pList->SetTreeView(m_pTree);
        // The count goes before the column info, because an index is good only below the current
        // count.
        m_pList->SetNumColumns(3);
        m_pList->SetColumnInfo(0, "Name", 100);
        m_pList->SetColumnInfo(1, "Size", 80, tesk::CTreeViewListControl::COLUMN_TITLE_LEFT);
        m_pList->SetColumnInfo(2, "Kind", 50);
        Frame(2);
    }
    std::array<int, 4> Bounds(int nColumn, int nRow)
    {
        // Starts at -1, so a call that leaves its outputs untouched cannot pass for one that wrote
        // zeros.
        std::array<int, 4> b{-1, -1, -1, -1};
        m_pList->GetGridElementBounds(nColumn, nRow, b[0], b[1], b[2], b[3]);
        return b;
    }
    std::vector<int> Rows()
    {
        std::vector<int> rows;
        for (int r = 0; r < m_pList->GetNumRows(); ++r)
            rows.push_back(m_pList->GetTreeItemAtRow(r));
        return rows;
    }

    tesk::CTreeViewListControl* m_pList = nullptr;
    tesk::TreeView* m_pTree = nullptr;
    SmallTree m_Items{};
};

const std::array<int, 4> kZeros = {0, 0, 0, 0};

TEST_F(CTreeViewListControlTest, ColumnsRunLeftToRightAndTheLastTakesTheRest)
{
    MakeList();
    // Row -1 is the title bar. Widths 100 and 80 put the column edges at 100 and 180; a cell
    // starts 1 after its left edge and ends 2 before its right one, giving 1 to 98 and 101 to 178.
    EXPECT_EQ(Bounds(0, -1), (std::array<int, 4>{1, 1, 98, kTitleTall - 2}));
    EXPECT_EQ(Bounds(1, -1), (std::array<int, 4>{101, 1, 178, kTitleTall - 2}));
    EXPECT_EQ(Bounds(2, -1), (std::array<int, 4>{181, 1, kWide - 5, kTitleTall - 2}))
        << "whatever width it was given";
    const int nRowTall = m_pTree->GetRowHeight();
    int nInset[4] = {0, 0, 0, 0};
    ASSERT_NE(m_pTree->GetBorder(), nullptr);
    m_pTree->GetBorder()->GetInset(nInset[0], nInset[1], nInset[2], nInset[3]);
    // Row 2 lies below the titles, the tree's top inset and two whole rows: with rows of 20 and an
    // inset of 0 it would start at 24 + 40 = 64.
    const int nTop = 2 * nRowTall + kTitleTall + nInset[1];
    EXPECT_EQ(Bounds(1, 2), (std::array<int, 4>{101, nTop, 178, nTop + nRowTall}));
    int x = 0, y = 0, nTreeWide = 0, nTreeTall = 0;
    m_pTree->GetBounds(x, y, nTreeWide, nTreeTall);
    // These are a position and a size, not edges: the width 97 is 98 - 1 from the first column's
    // cell, and the height is 300 - 24 = 276.
    EXPECT_EQ((std::array<int, 4>{x, y, nTreeWide, nTreeTall}),
              (std::array<int, 4>{1, kTitleTall, 97, kTall - kTitleTall}))
        << "the tree fills the first column below the titles";
}

TEST_F(CTreeViewListControlTest, RowsFollowTheExpandedItemsAfterEachLayout)
{
    MakeList();
    EXPECT_EQ(Rows(), (std::vector<int>{m_Items.m_nRoot, m_Items.m_nA, m_Items.m_nA1, m_Items.m_nA2,
                                        m_Items.m_nB}));
    // Collapsing A hides A1 and A2, but the list keeps its five old rows until it is laid out
    // again.
    m_pTree->ExpandItem(m_Items.m_nA, false);
    EXPECT_EQ(m_pList->GetNumRows(), 5) << "rows change at the control's layout";
    m_pList->InvalidateLayout();
    Frame();
    EXPECT_EQ(Rows(), (std::vector<int>{m_Items.m_nRoot, m_Items.m_nA, m_Items.m_nB}));
    EXPECT_EQ(m_pList->GetTreeItemAtRow(2), m_Items.m_nB) << "the item after the collapsed branch";
    // Row 3 existed before the collapse, so -1 here also shows that no old row is left behind.
    EXPECT_EQ(m_pList->GetTreeItemAtRow(3), -1);
    EXPECT_EQ(m_pList->GetTreeItemAtRow(-1), -1);
}

TEST_F(CTreeViewListControlTest, NoTreeNoColumnsAndBadCellsGiveZeros)
{
    // Columns are set here, so the zeros that follow come from the missing tree alone.
    m_pList->SetNumColumns(2);
    m_pList->SetColumnInfo(0, "Name", 100);
    Frame();
    EXPECT_EQ(m_pList->GetNumRows(), 0);
    EXPECT_EQ(Bounds(0, -1), kZeros) << "no tree";

    MakeList();
    m_pList->SetNumColumns(0);
    m_pList->SetColumnInfo(0, "ignored", 100);
    Frame();
    EXPECT_EQ(m_pList->GetNumColumns(), 0);
    // MakeList had already given the tree a width of 97, so 0 is a result of this layout and not a
    // starting value.
    EXPECT_EQ(m_pTree->GetWide(), 0) << "no columns: the layout reads none";
    struct Case
    {
        int nColumn;
        int nRow;
    };
    for (const Case& c : {Case{0, -1}, Case{0, 0}, Case{-1, 0}, Case{3, 0}})
        EXPECT_EQ(Bounds(c.nColumn, c.nRow), kZeros) << c.nColumn << "," << c.nRow;
    m_pList->SetNumColumns(3);
    Frame();
    // With three columns and five rows, column 3 and row 5 are each one past the end, and row -2
    // is one before the title row.
    for (const Case& c : {Case{-1, 0}, Case{3, 0}, Case{0, -2}, Case{0, 5}, Case{1, 99}})
        EXPECT_EQ(Bounds(c.nColumn, c.nRow), kZeros) << c.nColumn << "," << c.nRow;
    // The last real row still has bounds, so the zeros above come from the bad indexes and not
    // from the earlier spell without columns.
    EXPECT_NE(Bounds(0, 4), kZeros);
}

TEST_F(CTreeViewListControlTest, TitlesAreBlackBarsAndTheGridIsDrawnOverTheRows)
{
    MakeList();
    const int nRowTall = m_pTree->GetRowHeight();
    const std::array<int, 4> title = Bounds(1, -1);
    EXPECT_EQ(PixelAt(20 + title[0] + 3, 20 + title[1] + 3), (std::vector<int>{0, 0, 0, 255}));
    const std::array<int, 4> cell = Bounds(2, 1);
    EXPECT_EQ(PixelAt(20 + cell[0] + 10, 20 + cell[3]), (std::vector<int>{200, 40, 40, 255}))
        << "the line at the bottom of row 1";
    // The second column ends at 100 + 80 = 180, in the gap between the cells that stop at 178 and
    // start at 181. Half a row down keeps the point off the horizontal lines.
    EXPECT_EQ(PixelAt(20 + 180, 20 + cell[1] + nRowTall / 2), (std::vector<int>{200, 40, 40, 255}))
        << "the line after the second column";
    // Uses the same x as the vertical line above, 3 pixels below row 4, to show that the line
    // stops with the rows.
    const std::array<int, 4> last = Bounds(0, 4);
    EXPECT_NE(PixelAt(20 + 180, 20 + last[3] + 3), (std::vector<int>{200, 40, 40, 255}))
        << "no line below the last row";
}

TEST_F(CTreeViewListControlTest, TheFactoryMakesAnEmptyControl)
{
    tesk::Panel* pPanel = tesk::InstancePanel("ctreeviewlistcontrol");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_STREQ(pPanel->GetClassName(), "CTreeViewListControl");
    auto* pList = static_cast<tesk::CTreeViewListControl*>(pPanel);
    EXPECT_EQ(pList->GetTree(), nullptr);
    EXPECT_EQ(pList->GetNumColumns(), 0);
    // The height before any SetTitleBarInfo call; the fixture's own list uses 24.
    EXPECT_EQ(pList->GetTitleBarHeight(), 20);
    // The panel was never given a parent, so the test frees it.
    delete pPanel;
}

} // namespace
} // namespace toolkit_test
