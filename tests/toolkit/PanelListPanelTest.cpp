// tesk::PanelListPanel on the real UI core: where rows stand (scrolled or not), hidden rows,
// the column width, its layout keys, the wheel, and who owns the rows' panels.
#include "toolkit/PanelListPanel.h"

#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/itesktest.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/ScrollBar.h"

#include <vector>

namespace toolkit_test {
namespace {

// Fixture with one list 300 wide and 200 tall. m_Panels keeps the row panels in the order they
// were added as plain pointers, which dangle once the list deletes a row.
class PanelListPanelTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        m_pList = new tesk::PanelListPanel(m_pRoot, "list");
        m_pList->SetBounds(10, 10, 300, 200);
    }

    // A row of that height with a label; returns its item id.
    int AddRow(int nTall, bool bLabel = true)
    {
        // Made without a parent, because AddItem puts it under the list's embedded panel. The
        // width of 50 is only a start: a layout normally replaces it with the column width.
        auto* pPanel = new tesk::Panel(nullptr, "row");
        pPanel->SetSize(50, nTall);
        m_Panels.push_back(pPanel);
        tesk::Panel* pLabel = bLabel ? new tesk::Panel(nullptr, "label") : nullptr;
        return m_pList->AddItem(pLabel, pPanel);
    }

    // Returns x, y, width and height relative to the parent, so tests pick [0] for x, [1] for y
    // and [2] for the width.
    std::vector<int> Bounds(tesk::Panel* pPanel)
    {
        int x = 0, y = 0, w = 0, t = 0;
        pPanel->GetBounds(x, y, w, t);
        return {x, y, w, t};
    }

    // Expected row width: the list's 300 less the label's 100, a gap of 5, the scroll bar and a
    // further 12, which is 183 minus the bar. It holds only while the list is 300 wide.
    int ColumnWide() { return 300 - 100 - 5 - m_pList->GetScrollBar()->GetWide() - 12; }

    // Applies a block with this one key; the owner frees the block on return.
    void Apply(const char* pszKey, int nValue)
    {
        KeyValuesOwner pBlock(new KeyValues("list"));
        pBlock->WriteInt(pszKey, nValue);
        m_pList->ApplyResourceSettings(pBlock.Get());
    }

    tesk::PanelListPanel* m_pList = nullptr;
    std::vector<tesk::Panel*> m_Panels;
};

TEST_F(PanelListPanelTest, RowsStackBelowTheirGapsWithTheirLabelsToTheLeft)
{
    const int ids[] = {AddRow(20), AddRow(30), AddRow(20)};
    Frame(2);
    // A gap of 5 stands above each row and one more below the last: 20 + 30 + 20 + 4 * 5 = 90. The
    // second row starts at 5 + 20 + 5 = 30 and the third at 30 + 30 + 5 = 65.
    EXPECT_EQ(m_pList->ComputeContentHeight(), 90);
    const int ys[] = {5, 30, 65};
    const int talls[] = {20, 30, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bounds(m_pList->GetItemPanel(ids[i])),
                  (std::vector<int>{105, ys[i], ColumnWide(), talls[i]}))
            << "row " << i;
        EXPECT_EQ(Bounds(m_pList->GetItemLabel(ids[i])),
                  (std::vector<int>{0, ys[i], 100, talls[i]}))
            << "label " << i;
    }
    // Positions count from 0 in list order, while GetItemPanel and GetItemLabel take the ids from
    // AddItem. Either kind out of range gives null, and removing an unknown id changes nothing.
    EXPECT_EQ(m_pList->GetPanelAtPosition(1), m_Panels[1]);
    EXPECT_EQ(m_pList->GetPanelAtPosition(3), nullptr);
    EXPECT_EQ(m_pList->GetPanelAtPosition(-1), nullptr);
    EXPECT_EQ(m_pList->GetItemPanel(12345), nullptr);
    EXPECT_EQ(m_pList->GetItemLabel(-1), nullptr);
    m_pList->RemoveItem(-7);
    EXPECT_EQ(m_pList->GetItemCount(), 3);
}

TEST_F(PanelListPanelTest, AHiddenRowTakesNoSpaceAndItsLabelStaysWhereItWas)
{
    const int ids[] = {AddRow(20), AddRow(30), AddRow(20)};
    Frame(2);
    m_Panels[1]->SetVisible(false);
    tesk::Panel* pLabel = m_pList->GetItemLabel(ids[1]);
    // A place no layout would choose, so finding the label there later proves that the layout left
    // it alone. Its size of 100 by 30 dates from the first layout.
    pLabel->SetPos(3, 77);
    m_pList->InvalidateLayout();
    Frame(2);
    // The hidden row gives up its height and its gap: 20 + 20 + 3 * 5 = 55, and the third row
    // moves up to 30.
    EXPECT_EQ(m_pList->ComputeContentHeight(), 55);
    EXPECT_EQ(Bounds(m_Panels[2])[1], 30);
    EXPECT_EQ(Bounds(pLabel), (std::vector<int>{3, 77, 100, 30}));
}

TEST_F(PanelListPanelTest, EveryRowIsPlacedAtEachLayoutAlsoAboveTheScrollValue)
{
    // Six rows need 6 * 25 + 5 = 155 pixels, so a height of 60 leaves enough range to scroll to
    // 40.
    m_pList->SetSize(300, 60);
    for (int i = 0; i < 6; ++i)
        AddRow(20);
    Frame(2);
    m_Panels[0]->SetPos(999, 999);
    m_pList->GetScrollBar()->SetValue(40);
    Frame(2);
    EXPECT_EQ(m_pList->GetScrollBar()->GetValue(), 40);
    // Scrolling moves the embedded panel, not the rows. They keep their places inside it, so the
    // last row stays at 5 + 5 * 25 = 130.
    EXPECT_EQ(Bounds(m_pList->GetEmbeddedPanel())[1], -40);
    EXPECT_EQ(Bounds(m_Panels[0])[1], 5) << "the row above the scroll value is placed too";
    EXPECT_EQ(Bounds(m_Panels[0])[0], 105);
    EXPECT_EQ(Bounds(m_Panels[5])[1], 130);
}

TEST_F(PanelListPanelTest, TheColumnWidthIsNeverNegativeAndRowsMayKeepTheirOwn)
{
    AddRow(20);
    // 60 less the label's 100 is already negative, so the width has to be held at 0.
    m_pList->SetSize(60, 100);
    Frame(2);
    EXPECT_EQ(Bounds(m_Panels[0])[2], 0) << "a list narrower than its label";
    m_pList->SetSize(300, 100);
    struct Case
    {
        const char* pszKey;
        int nValue;
        int nExpectedWide;
    };
    // Both keys work the same switch. At 0 a row keeps its own 77; at 1 it gets the column width,
    // marked here by -1.
    const Case cases[] = {{"setChildPanelWidth", 0, 77},
                          {"setChildPanelWidth", 1, -1},
                          {"overrideChildPanelWidth", 0, 77},
                          {"overrideChildPanelWidth", 1, -1}};
    for (const Case& c : cases) {
        // Set again for each case, because a case with the switch on overwrites it.
        m_Panels[0]->SetWide(77);
        Apply(c.pszKey, c.nValue);
        Frame(2);
        EXPECT_EQ(Bounds(m_Panels[0])[2], c.nExpectedWide < 0 ? ColumnWide() : c.nExpectedWide)
            << c.pszKey << " " << c.nValue;
    }
}

TEST_F(PanelListPanelTest, WrittenSwitchesReadBackIntoTheList)
{
    KeyValuesOwner pBlock(new KeyValues("list"));
    pBlock->WriteInt("allowMouseWheel", 0);
    pBlock->WriteInt("showScrollBar", 1);
    pBlock->WriteInt("setChildPanelWidth", 0);
    m_pList->ApplyResourceSettings(pBlock.Get());
    KeyValuesOwner pWritten(new KeyValues("list"));
    m_pList->WriteResourceSettings(pWritten.Get());
    // The fallback of -1 is neither switch value, so a key that was not written fails the check.
    EXPECT_EQ(pWritten->ReadInt("allowMouseWheel", -1), 0);
    EXPECT_EQ(pWritten->ReadInt("showScrollBar", -1), 1);
    // The switch was read as "setChildPanelWidth" but is written under this other name, so the
    // list must accept both for the copy below to keep it.
    EXPECT_EQ(pWritten->ReadInt("overrideChildPanelWidth", -1), 0);

    auto* pCopy = new tesk::PanelListPanel(m_pRoot, "copy");
    pCopy->ApplyResourceSettings(pWritten.Get());
    KeyValuesOwner pAgain(new KeyValues("list"));
    pCopy->WriteResourceSettings(pAgain.Get());
    EXPECT_EQ(pAgain->ReadInt("overrideChildPanelWidth", -1), 0) << "the switch survives";
    EXPECT_EQ(pAgain->ReadInt("allowMouseWheel", -1), 0);
}

TEST_F(PanelListPanelTest, TheWheelScrollsByRowsOfPixelsWhileItIsAllowed)
{
    m_pList->SetSize(300, 60);
    for (int i = 0; i < 8; ++i)
        AddRow(20);
    Frame(2);
    // One notch down scrolls 24 pixels; the eight rows need 205, far more than the 60 shown.
    m_pList->OnMouseWheeled(-1);
    EXPECT_EQ(m_pList->GetScrollBar()->GetValue(), 24);
    Apply("allowMouseWheel", 0);
    m_pList->OnMouseWheeled(-1);
    EXPECT_EQ(m_pList->GetScrollBar()->GetValue(), 24);
    // Switching the wheel off stops only the wheel; scrolling from code still works.
    m_pList->ScrollToTop();
    EXPECT_EQ(m_pList->GetScrollBar()->GetValue(), 0);
}

TEST_F(PanelListPanelTest, RemovedAndDeletedRowsLeaveNothingBehindAndClearedOnesStayTheCallers)
{
    const int nFirst = AddRow(20);
    AddRow(20);
    // A row without a label, so that DeleteAllItems also meets a null one.
    AddRow(20, false);
    Frame();
    const int nLive = m.m_pTest->GetLivePanelCount();
    m_pList->RemoveItem(nFirst);
    // Both counts are taken after a frame, so a deletion put off until then is included.
    Frame();
    EXPECT_EQ(m.m_pTest->GetLivePanelCount(), nLive - 2) << "the row's panel and label go";
    EXPECT_EQ(m_pList->GetItemPanel(nFirst), nullptr);
    m_pList->DeleteAllItems();
    EXPECT_EQ(m_pList->GetEmbeddedPanel()->GetChildCount(), 0);
    EXPECT_EQ(m_pList->GetItemCount(), 0);

    auto* pKept = new tesk::Panel(nullptr, "kept");
    m_pList->AddItem(nullptr, pKept);
    // Unlike DeleteAllItems, this only forgets the rows. The panel stays a child of the embedded
    // panel, and the caller has to delete it.
    m_pList->ClearItems();
    EXPECT_EQ(m_pList->GetItemCount(), 0);
    EXPECT_EQ(pKept->GetParent(), m_pList->GetEmbeddedPanel()) << "still where it was put";
    delete pKept;
    EXPECT_EQ(m_pList->GetEmbeddedPanel()->GetChildCount(), 0);
}

} // namespace
} // namespace toolkit_test
