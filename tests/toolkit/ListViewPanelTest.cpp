// tesk::ListViewPanel on the real UI core, headless: the display order (sorting stays on once
// asked for), the column flow and its scroll bar, scrolling to an item with items of no width,
// selection by mouse (Ctrl, Shift, the second button) and keys, type-to-find, double clicks,
// bad item ids and the factory.
#include "toolkit/ListViewPanel.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/itesktest.h"
#include "testsupport/TempFolder.h"
#include "toolkit/Controls.h"
#include "toolkit/ListViewItem.h"
#include "toolkit/ScrollBar.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Drives a list panel through simulated frames, mouse and keys, and checks what a caller can read
// back: display order, item places, scroll value, selection and caret. MakeList sets up the list
// with a known origin and row height, and the other helpers depend on both. Add returns item ids,
// which the tests keep because an item's id and its display position are different things. Layout
// runs in Frame, so a test that checks places calls it after adding items, and some tests leave it
// out to see the state before layout. Messages from the list land in the log of the host, which is
// its parent and also its signal target.
class ListViewPanelTest : public FocusHostTest
{
  protected:
    // A list at 10, 10 in the host with rows 20 pixels high (a font 19 tall), signalling the host.
    tesk::ListViewPanel* MakeList(int nWide, int nTall)
    {
        // The font is set after a first frame, and a second frame lays the list out with it. The
        // host's log is cleared last, so a test counts messages from its own actions and not from
        // the setup.
        auto* pList = new tesk::ListViewPanel(m_pHost, "list");
        pList->SetBounds(10, 10, nWide, nTall);
        pList->AddActionSignalTarget(m_pHost);
        Frame();
        pList->SetFont(LoadDejaVuFont(m, m_Temp.Path(), 19));
        Frame();
        m_pHost->Clear();
        return pList;
    }
    static int Add(tesk::ListViewPanel* pList, const char* pszText, bool bSort = false)
    {
        // With bSort left at false the item is appended without asking for a sort, which matters
        // because one request for sorting stays in force for later layouts.
        KeyValuesOwner pData(new KeyValues("item", "text", pszText));
        const int nID = pList->AddItem(pData.Get(), false, bSort);
        return nID;
    }
    static std::string Order(tesk::ListViewPanel* pList)
    {
        // Walks display positions and turns each into an id, so the result shows what the user
        // sees rather than the order of ids. Each text is followed by a space, so expected strings
        // end in one, and a position without data shows as "?".
        std::string order;
        for (int i = 0; i < pList->GetItemCount(); ++i) {
            KeyValues* pData = pList->GetItem(pList->GetItemIDFromPos(i));
            order += std::string(pData ? pData->ReadString("text") : "?") + " ";
        }
        return order;
    }
    static std::vector<int> Selection(tesk::ListViewPanel* pList)
    {
        // Ids come out in the list's own selection order, so comparing two results also checks the
        // order in which items were selected.
        std::vector<int> ids;
        for (int i = 0; i < pList->GetSelectedItemsCount(); ++i)
            ids.push_back(pList->GetSelectedItem(i));
        return ids;
    }
    // A press and release on the item (or at list-local x, y for a negative id).
    void ClickItem(tesk::ListViewPanel* pList, int nID, int nModifiers = 0,
                   MouseCode nCode = MOUSE_LEFT, int nClicks = 1, int x = 0, int y = 0)
    {
        // For a real id GetPos replaces the x and y passed in. The 10 is the list's origin from
        // MakeList and the 3 moves the point inside the item: an item at 0, 80 is clicked at 13,
        // 93 in the host.
        if (nID >= 0)
            pList->GetItemPanel(nID)->GetPos(x, y);
        User().Click(10 + x + 3, 10 + y + 3, nCode, nClicks, nModifiers);
    }

    // The folder handed to the font loader; the fixture is built anew for each test, so each test
    // has its own.
    CTempFolder m_Temp{"listview"};
};

TEST_F(ListViewPanelTest, SortingStaysOnOnceAskedFor)
{
    tesk::ListViewPanel* pList = MakeList(300, 100);
    Add(pList, "c");
    Add(pList, "a");
    Frame();
    EXPECT_EQ(Order(pList), "c a ") << "order of addition until a sort";
    // The true asks for the sort. By character code "B" (66) would come before "a" (97), so
    // finding it between a and c shows that case is ignored.
    Add(pList, "B", true);
    Frame();
    EXPECT_EQ(Order(pList), "a B c ") << "by text, ignoring case";
    // No frame runs before the next check, because the point is that adding alone does not sort.
    Add(pList, "aa");
    EXPECT_EQ(Order(pList), "a B c aa ") << "appended until the next layout";
    Frame();
    EXPECT_EQ(Order(pList), "a aa B c ") << "every later layout sorts again";
    // The function says whether the first item goes before the second, so "greater" gives
    // descending order. It compares plain character codes, which puts B (66) after a (97). The new
    // order is expected without a frame, so setting the function must sort at once.
    pList->SetSortFunc([](KeyValues* pA, KeyValues* pB) {
        return std::string(pA->ReadString("text")) > std::string(pB->ReadString("text"));
    });
    EXPECT_EQ(Order(pList), "c aa a B ");
    pList->SetSortFunc(nullptr);
    EXPECT_EQ(Order(pList), "c aa a B ") << "a null order is ignored";
}

TEST_F(ListViewPanelTest, ItemsFlowInColumnsAndTheBarTakesItsRowsWhenTheyDoNotFit)
{
    // Rows of 20 in a height of 100 give five to a column, so seven items make one full column and
    // a second of two, and no bar is needed.
    tesk::ListViewPanel* pList = MakeList(300, 100);
    ASSERT_EQ(pList->GetRowHeight(), 20);
    std::vector<int> ids;
    for (int i = 0; i < 7; ++i)
        ids.push_back(Add(pList, ("item" + std::to_string(i)).c_str()));
    Frame();
    EXPECT_FALSE(pList->GetScrollBar()->IsVisible());
    EXPECT_EQ(pList->GetItemsPerColumn(), 5);
    // The -1 start values make sure that a 0 read below was really written by GetPos.
    int x = -1, y = -1, x0 = -1, y0 = -1;
    pList->GetItemPanel(ids[4])->GetPos(x0, y0);
    EXPECT_EQ(y0, 80);
    pList->GetItemPanel(ids[5])->GetPos(x, y);
    EXPECT_GT(x, 0) << "the sixth item starts the second column";
    EXPECT_EQ(y, 0);
    // The first column starts at 0, so the x of the second column is the column width. Taking it
    // from the layout keeps the test free of the font's exact text widths.
    const int nColumnWide = x;
    // More items than the columns that fit: the bar shows and takes its height from the rows.
    const int nFit = 300 / nColumnWide;
    // Fills every column that fits with five rows and adds three items more. If four columns fit,
    // 20 items have room and the loop stops at 23.
    while (pList->GetItemCount() < 5 * nFit + 3)
        ids.push_back(Add(pList, "more"));
    Frame(2);
    tesk::ScrollBar* pBar = pList->GetScrollBar();
    ASSERT_TRUE(pBar->IsVisible());
    // The bar's height comes off before dividing into rows: a bar 18 tall would leave 82 pixels
    // and so 4 whole rows.
    const int nPerColumn = (100 - pBar->GetTall()) / 20;
    EXPECT_EQ(pList->GetItemsPerColumn(), nPerColumn);
    int nMin = -1, nMax = -1;
    pBar->GetRange(nMin, nMax);
    // The range counts columns, rounded up so that a part-filled last column is included: 23 items
    // at 4 a column give (23 + 3) / 4 = 6.
    EXPECT_EQ(nMax, (pList->GetItemCount() + nPerColumn - 1) / nPerColumn);
    EXPECT_EQ(pBar->GetRangeWindow(), nFit);
    // The wheel moves a column per notch; the first shown item follows.
    User().MoveTo(60, 60);
    User().Wheel(-1);
    Frame(2);
    EXPECT_EQ(pBar->GetValue(), 1);
    // Position 0 is in the column that scrolled out, and position nPerColumn is the first of the
    // next column, so that item must now be at 0, 0.
    EXPECT_FALSE(pList->GetItemPanel(pList->GetItemIDFromPos(0))->IsVisible());
    pList->GetItemPanel(pList->GetItemIDFromPos(nPerColumn))->GetPos(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(ListViewPanelTest, ScrollingToAnItemKeepsItsDivisorsAtOneOrMore)
{
    // A height of 60 holds three rows at most, so 40 items need far more columns than 200 pixels
    // can show, and the bar is there to scroll.
    tesk::ListViewPanel* pList = MakeList(200, 60);
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(Add(pList, "x"));
    Frame(2);
    ASSERT_TRUE(pList->GetScrollBar()->IsVisible());
    // Items of no width, and a list shorter than a row.
    for (int nID : ids)
        pList->GetItemPanel(nID)->SetWide(0);
    // At 5 pixels no row of 20 fits, and the count is taken as one, which puts the last item in
    // column 39. Items of width 0 count as one pixel, so 200 columns are visible and nothing has
    // to scroll. No frame runs in between, since a layout could give the items their width back.
    pList->SetTall(5);
    pList->ScrollToItem(ids.back());
    EXPECT_EQ(pList->GetScrollBar()->GetValue(), 0) << "every item is in a visible column";
    // With no width to show columns in, the last item's column, 39, becomes the target. The bar
    // stops at the end of its range less its window, hence the smaller of the two values below.
    pList->SetWide(0);
    pList->ScrollToItem(ids.back());
    int nMin = 0, nMax = 0;
    pList->GetScrollBar()->GetRange(nMin, nMax);
    EXPECT_EQ(pList->GetScrollBar()->GetValue(),
              std::min(39, nMax - pList->GetScrollBar()->GetRangeWindow()));
    // The ordinary layout has to cope with the same zero and tiny sizes too.
    Frame(2);
}

TEST_F(ListViewPanelTest, ClicksSelectWithCtrlAndShiftListingEachItemOnce)
{
    tesk::ListViewPanel* pList = MakeList(300, 120);
    std::vector<int> ids;
    for (const char* psz : {"a", "b", "c", "d", "e"})
        ids.push_back(Add(pList, psz));
    Frame();
    // The steps run on one list and each starts from the selection the step before left, so their
    // order cannot be changed freely.
    struct Step
    {
        const char* pszName;
        int nItem;
        int nModifiers;
        std::vector<int> selection; // indexes into ids
    };
    // In the Ctrl+Shift step the selection before it is 1, 3, 4. Of the range that ends at item 2,
    // only 2 itself is missing, so it is appended once and the others keep their places, giving 1,
    // 3, 4, 2.
    const Step steps[] = {
        {"a plain click", 1, 0, {1}},
        {"Shift: the anchor, the item and what lies between", 3, SHIFT, {1, 2, 3}},
        {"Ctrl takes a selected item out", 2, CTRL, {1, 3}},
        {"Ctrl adds one", 4, CTRL, {1, 3, 4}},
        {"Ctrl+Shift keeps the rest and lists each item once", 2, CTRL | SHIFT, {1, 3, 4, 2}},
        {"a plain click again", 0, 0, {0}},
    };
    for (const Step& s : steps) {
        ClickItem(pList, ids[s.nItem], s.nModifiers);
        std::vector<int> expected;
        for (int i : s.selection)
            expected.push_back(ids[i]);
        EXPECT_EQ(Selection(pList), expected) << s.pszName;
        // The flag on each item panel is a second record of the selection, and it has to agree
        // with the list for unselected items as well.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(pList->GetItemPanel(ids[i])->IsSelected(),
                      std::find(s.selection.begin(), s.selection.end(), i) != s.selection.end())
                << s.pszName << " item " << i;
    }
    EXPECT_GT(m_pHost->Count("ListViewItemSelected"), 0);
}

TEST_F(ListViewPanelTest, TheSecondButtonAsksForTheContextMenu)
{
    tesk::ListViewPanel* pList = MakeList(300, 120);
    const int a = Add(pList, "a");
    const int b = Add(pList, "b");
    Frame();
    ClickItem(pList, a);
    ClickItem(pList, b, CTRL);
    // A right click selects differently from a left one: on an item that is already selected it
    // leaves the whole selection alone, so a menu can act on all of it.
    ClickItem(pList, a, 0, MOUSE_RIGHT);
    EXPECT_EQ(Selection(pList), (std::vector<int>{a, b})) << "a selected item keeps the selection";
    // The negative id makes ClickItem use the local point 250, 100, which is inside the 300 x 120
    // list but right of and below its two items.
    ClickItem(pList, -1, 0, MOUSE_RIGHT, 1, 250, 100);
    EXPECT_TRUE(Selection(pList).empty()) << "outside the items";
    const std::vector<KeyValues*> menus = m_pHost->Named("OpenContextMenu");
    ASSERT_EQ(menus.size(), 2u);
    // The default of -9 differs from -1, so a message without an itemID cannot pass for one that
    // reports "no item".
    EXPECT_EQ(menus[0]->ReadInt("itemID", -9), a);
    EXPECT_EQ(menus[1]->ReadInt("itemID", -9), -1);
    // A double click on an item is Enter for the list's parent.
    ClickItem(pList, b, 0, MOUSE_LEFT, 2);
    const std::vector<KeyValues*> keys = m_pHost->Named("KeyCodeTyped");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back()->ReadInt("code", 0), KEY_ENTER);
}

TEST_F(ListViewPanelTest, KeysMoveByRowColumnAndPageAndLettersFindItems)
{
    tesk::ListViewPanel* pList = MakeList(300, 100); // 5 rows a column
    std::vector<int> ids;
    for (const char* psz : {"apple", "banana", "blue", "cherry", "bean", "date", "egg", "fig",
                            "grape", "berry", "kiwi", "lime"})
        ids.push_back(Add(pList, psz));
    Frame();
    ClickItem(pList, ids[0]);
    // A page is the number of whole columns that fit times the rows in one. The x of the sixth
    // item is the column width, and the inner max avoids a division by zero. With a width of 150
    // it is 2 x 5 = 10, so page up from 11 gives 1 and page down from 0 gives 10; larger pages
    // stop at 0 and 11.
    const int nPage = 300 /
                      std::max(1,
                               [&] {
                                   int x = 0, y = 0;
                                   pList->GetItemPanel(ids[5])->GetPos(x, y);
                                   return x;
                               }()) *
                      pList->GetItemsPerColumn();
    struct Step
    {
        const char* pszName;
        KeyCode nKey;
        kchar letter;
        int nPosition;
    };
    // Each step starts where the last one ended. The words with b stand at 1, 2, 4 and 9, so
    // repeated letters visit them in that order and then wrap to 1. Letters of either case match,
    // and one without a match leaves the selection where it was.
    const Step steps[] = {
        {"down", KEY_DOWN, 0, 1},
        {"right: a column on", KEY_RIGHT, 0, 6},
        {"up", KEY_UP, 0, 5},
        {"left", KEY_LEFT, 0, 0},
        {"left at the start stays", KEY_LEFT, 0, 0},
        {"end", KEY_END, 0, 11},
        {"page up", KEY_PAGEUP, 0, std::max(0, 11 - nPage)},
        {"home", KEY_HOME, 0, 0},
        {"page down", KEY_PAGEDOWN, 0, std::min(11, nPage)},
        {"home again", KEY_HOME, 0, 0},
        {"b: the next item with b", KEY_NONE, u'b', 1},
        {"b again", KEY_NONE, u'B', 2},
        {"b again", KEY_NONE, u'b', 4},
        {"b again", KEY_NONE, u'b', 9},
        {"b wraps to the first", KEY_NONE, u'b', 1},
        {"a letter nothing starts with", KEY_NONE, u'z', 1},
    };
    for (const Step& s : steps) {
        // A non-zero letter marks a typing step, whose nKey is then not used.
        if (s.letter) {
            const char szText[2] = {static_cast<char>(s.letter), 0};
            User().Type(szText);
        } else {
            User().Press(s.nKey);
        }
        EXPECT_EQ(Selection(pList), (std::vector<int>{ids[s.nPosition]})) << s.pszName;
        EXPECT_EQ(pList->GetCaretItem(), ids[s.nPosition]) << s.pszName;
    }
    // The caret is at 1 after the steps, so two Shift presses stretch the selection to 3. Ctrl
    // then takes the caret on to 4 without touching the selection.
    User().Press(KEY_DOWN, SHIFT);
    User().Press(KEY_DOWN, SHIFT);
    EXPECT_EQ(Selection(pList), (std::vector<int>{ids[1], ids[2], ids[3]}));
    User().Press(KEY_DOWN, CTRL);
    EXPECT_EQ(Selection(pList), (std::vector<int>{ids[1], ids[2], ids[3]}))
        << "Ctrl moves the caret";
    EXPECT_EQ(pList->GetCaretItem(), ids[4]);
}

TEST_F(ListViewPanelTest, BadItemIdsGiveNeutralValues)
{
    tesk::ListViewPanel* pList = MakeList(300, 100);
    const int a = Add(pList, "a");
    const int b = Add(pList, "b");
    pList->RemoveItem(a);
    // Covers an id below zero, one that was valid until its removal, and two past the end. The
    // calls without a result must leave item b alone, which the count and the position check after
    // the loop confirm.
    for (int nBad : {-1, a, 99, 1 << 20}) {
        SCOPED_TRACE(nBad);
        EXPECT_FALSE(pList->IsValidItemID(nBad));
        EXPECT_EQ(pList->GetItem(nBad), nullptr);
        EXPECT_EQ(pList->GetItemPanel(nBad), nullptr);
        pList->ApplyItemChanges(nBad);
        pList->RemoveItem(nBad);
        pList->AddSelectedItem(nBad);
        pList->ScrollToItem(nBad);
        EXPECT_EQ(pList->GetSelectedItemsCount(), 0);
    }
    // One item is left, so position 1 is the first one past the end.
    for (int nPos : {-1, 1, 50})
        EXPECT_EQ(pList->GetItemIDFromPos(nPos), -1);
    EXPECT_EQ(pList->GetSelectedItem(0), -1);
    EXPECT_EQ(pList->GetItemCount(), 1);
    EXPECT_EQ(pList->GetItemIDFromPos(0), b);
    // Since ids are reused, an id kept after RemoveItem can later name a different item.
    EXPECT_EQ(Add(pList, "c"), a) << "a removed id is reused";
    pList->DeleteAllItems();
    EXPECT_EQ(pList->GetItemCount(), 0);
    EXPECT_EQ(pList->GetItemIDFromPos(0), -1);
    User().Press(KEY_DOWN);
    Frame(2);

    // The panel is made by class name and has no parent, so the test deletes it itself.
    tesk::Panel* pMade = tesk::InstancePanel("listviewpanel");
    ASSERT_NE(pMade, nullptr);
    EXPECT_STREQ(pMade->GetClassName(), "ListViewPanel");
    delete pMade;
}

} // namespace
} // namespace toolkit_test
