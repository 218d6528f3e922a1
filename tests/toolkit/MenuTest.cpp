// tesk::Menu, tesk::MenuItem and tesk::MenuSeparator on the real UI core, headless: layout in the
// work area and scrolling, the highlight under the keys and the wheel, the three type-ahead
// modes, cascades and the closing rules, placement beside a panel and at the cursor, the rows of
// the scroll range, item height and minimum width, item panels and their data, bad ids and
// texts, and the stored picture of an open cascade.
#include "toolkit/Menu.h"

#include "PointerTest.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/Controls.h"
#include "toolkit/MenuItem.h"
#include "toolkit/ScrollBar.h"

#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Opens menus on a headless desktop of 640 x 480 and drives them with keys, clicks, wheel and
// clock, then checks highlight, size, place and the messages sent. NewMenu gives items ids in the
// order of their texts, from 0, and the tests use those numbers directly. An item's command is its
// own text and goes to the owner panel, whose log is the record of what was fired. Open shows a
// menu and runs the frames that lay it out, so sizes and rows are read after it. The clock moves
// on request, which makes the type-ahead pauses exact. CascadeTest builds on the same fixture and
// starts with a submenu already open.
class MenuTest : public PointerTest
{
  protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        m_pRoot->SetBounds(0, 0, 640, 480);
        m_pOwner = new MessageLogPanel(m_pRoot, "owner");
        m_pOwner->SetBounds(0, 0, 640, 480);
        // The owner covers the whole root, so without this its background would hide the root's
        // colour, which the picture test sets.
        m_pOwner->SetPaintBackgroundEnabled(false);
        // Starts the clock at a fixed time; the type-ahead tests later advance it by exact
        // amounts.
        m.m_pTest->SetClock(100000);
        MoveTo(639, 479);
    }
    void TearDown() override
    {
        // The work area and the mouse capture belong to the shared surface and input, not to a
        // panel, so they are put back here before the next test can see them.
        m.m_pSurfaceTest->SetWorkAreaOverride(false, 0, 0, 0, 0);
        m.m_pInput->SetMouseCapture(0);
        PointerTest::TearDown();
    }

    // A menu of the owner with one item per text; each item's command is its text and goes to
    // the owner.
    tesk::Menu* NewMenu(const std::vector<const char*>& texts, tesk::Panel* pParent = nullptr)
    {
        // Without a parent argument the menu belongs to the owner. The owner is added as signal
        // target as well, so it hears both the items' commands and the menu's own messages.
        auto* pMenu = new tesk::Menu(pParent ? pParent : m_pOwner, "menu");
        pMenu->AddActionSignalTarget(m_pOwner);
        for (const char* pszText : texts)
            pMenu->AddMenuItem(pszText, pszText, m_pOwner);
        return pMenu;
    }
    void Open(tesk::Menu* pMenu, int x = 100, int y = 100)
    {
        pMenu->SetPos(x, y);
        pMenu->SetVisible(true);
        Frame(2);
    }
    std::string TextOf(tesk::Menu* pMenu, int nItemId)
    {
        // The size of this buffer is why long texts come back as 255 characters: the last place is
        // for the terminating zero. GetItemText must write to it even for a bad id, giving an
        // empty text.
        char szText[256];
        pMenu->GetItemText(nItemId, szText, sizeof(szText));
        return szText;
    }
    std::string Highlighted(tesk::Menu* pMenu)
    {
        // With no highlight the id is -1, which TextOf turns into an empty string.
        return TextOf(pMenu, pMenu->GetHighlightedItem());
    }
    // The screen rectangle of a panel.
    void ScreenBounds(tesk::Panel* pPanel, int& x, int& y, int& nWide, int& nTall)
    {
        // LocalToScreen converts the point in place, so starting from 0, 0 gives the panel's top
        // left corner.
        x = y = 0;
        pPanel->LocalToScreen(x, y);
        pPanel->GetSize(nWide, nTall);
    }
    void ClickItem(tesk::Menu* pMenu, int nItemId) { ClickPanel(pMenu->ItemById(nItemId)); }
    void HoverItem(tesk::Menu* pMenu, int nItemId) { HoverPanel(pMenu->ItemById(nItemId)); }
    std::vector<std::string> Commands()
    {
        // Lists the commands in the order they reached the owner since its log was last cleared.
        std::vector<std::string> commands;
        for (KeyValues* pMessage : m_pOwner->Named("Command"))
            commands.emplace_back(pMessage->ReadString("command"));
        return commands;
    }

    MessageLogPanel* m_pOwner = nullptr;
};

// ---- Layout and scrolling ----

TEST_F(MenuTest, ThirtyRowsOnASixHundredPixelWorkAreaScrollAndTheWheelMovesOneRowPerNotch)
{
    m.m_pSurfaceTest->SetWorkAreaOverride(true, 0, 0, 640, 600);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("Row " + std::to_string(i));
    std::vector<const char*> texts;
    // The pointers are taken in a second loop because growing names could move its strings and
    // leave earlier pointers dangling. For the same reason names must outlive the call to NewMenu.
    for (const std::string& name : names)
        texts.push_back(name.c_str());
    tesk::Menu* pMenu = NewMenu(texts);
    Open(pMenu, 10, 0);
    ASSERT_TRUE(pMenu->GetScrollBar()->IsVisible());
    // 600 - 20 - the 1-pixel border twice leaves 578 pixels: 26 rows of 22.
    EXPECT_EQ(pMenu->GetShownRows().Count(), 26);
    EXPECT_EQ(pMenu->GetTall(), 26 * 22 + 2);
    int nLastY = 0, nUnused = 0;
    pMenu->ItemById(25)->GetPos(nUnused, nLastY);
    EXPECT_EQ(nLastY, 25 * 22);
    // Row 26 would end at 27 x 22 = 594, past the 578 pixels available, so it is not laid out and
    // keeps a height of 0.
    EXPECT_EQ(pMenu->ItemById(26)->GetTall(), 0) << "a row past the available height is placed";

    // The wheel goes to what lies under the cursor, and the menu was opened at 10, 0.
    MoveTo(60, 100);
    for (int nNotch = 1; nNotch <= 3; ++nNotch) {
        User().Wheel(-1);
        Frame();
        EXPECT_EQ(pMenu->GetScrollBar()->GetValue(), nNotch);
        EXPECT_EQ(pMenu->GetShownRows()[0], nNotch);
    }
    // A positive count scrolls back up, two rows from 3 to 1.
    User().Wheel(2);
    Frame();
    EXPECT_EQ(pMenu->GetShownRows()[0], 1);
}

TEST_F(MenuTest, AVisibleItemLimitAlwaysScrollsAndShowsNoMoreRows)
{
    tesk::Menu* pMenu = NewMenu({"a", "b", "c", "d", "e", "f", "g", "h"});
    // Eight rows would fit on the screen, so here the limit alone brings the bar. The height is 5
    // x 22 plus the border, 112 in all.
    pMenu->SetNumberOfVisibleItems(5);
    Open(pMenu);
    EXPECT_TRUE(pMenu->GetScrollBar()->IsVisible());
    EXPECT_EQ(pMenu->GetShownRows().Count(), 5);
    EXPECT_EQ(pMenu->GetTall(), 5 * 22 + 2);
    // A limit of -1 means no limit: the eight rows need 178 pixels, which fit, and the bar goes
    // away.
    pMenu->SetNumberOfVisibleItems(-1);
    Frame(2);
    EXPECT_FALSE(pMenu->GetScrollBar()->IsVisible());
    EXPECT_EQ(pMenu->GetShownRows().Count(), 8);
}

TEST_F(MenuTest, TheWidthFollowsTheWidestItemAndAFixedWidthWins)
{
    tesk::Menu* pMenu = NewMenu({"a", "a much longer item text"});
    Open(pMenu);
    int nWide = 0, nTall = 0;
    pMenu->ItemById(1)->GetContentSize(nWide, nTall);
    // The menu is 8 pixels wider than its widest content. Items are 2 narrower than the menu for
    // the border on both sides, and the short item gets the same width as the long one.
    EXPECT_EQ(pMenu->GetWide(), nWide + 8);
    EXPECT_EQ(pMenu->ItemById(0)->GetWide(), nWide + 8 - 2);
    pMenu->SetFixedWidth(300);
    Frame(2);
    EXPECT_EQ(pMenu->GetWide(), 300);
}

// ---- Keys ----

TEST_F(MenuTest, ArrowsWrapWithoutAScrollBarAndStopAtTheEndsWithOne)
{
    struct Case
    {
        int nVisibleLimit; // -1: no scroll bar
        KeyCode nKey;
        int nPressesFromNone;
        const char* pszExpected;
    };
    // The first press starts from no highlight: Down goes to the first item and Up to the last.
    // Seven times Down therefore wraps to "1" without a bar but stays on "6" with one.
    const Case cases[] = {
        {-1, KEY_DOWN, 6, "6"}, {-1, KEY_DOWN, 7, "1"}, // the last, then round to the first
        {-1, KEY_UP, 2, "5"},                           // the last, then the one above
        {-1, KEY_UP, 1, "6"},   {3, KEY_DOWN, 7, "6"},  // stays on the last
        {3, KEY_DOWN, 6, "6"},
    };
    for (const Case& c : cases) {
        tesk::Menu* pMenu = NewMenu({"1", "2", "3", "4", "5", "6"});
        // A limit of 3 for six items forces the scroll bar, which is what changes the rule at the
        // ends.
        pMenu->SetNumberOfVisibleItems(c.nVisibleLimit);
        Open(pMenu);
        for (int i = 0; i < c.nPressesFromNone; ++i)
            Key(c.nKey);
        EXPECT_EQ(Highlighted(pMenu), c.pszExpected)
            << "limit " << c.nVisibleLimit << " key " << c.nKey << " x" << c.nPressesFromNone;
        EXPECT_TRUE(pMenu->ItemById(pMenu->GetHighlightedItem())->IsArmed());
        // The menu is deleted so that it cannot stay open and take the keys meant for the next
        // case.
        delete pMenu;
    }
}

TEST_F(MenuTest, ScrollingKeepsTheHighlightInView)
{
    tesk::Menu* pMenu = NewMenu({"1", "2", "3", "4", "5", "6", "7", "8"});
    pMenu->SetNumberOfVisibleItems(3);
    Open(pMenu);
    for (int i = 0; i < 5; ++i)
        Key(KEY_DOWN);
    Frame();
    EXPECT_EQ(Highlighted(pMenu), "5");
    const int nValue = pMenu->GetScrollBar()->GetValue();
    // Item "5" is row 4 and three rows show at a time, so the first shown row can be 2, 3 or 4
    // with the highlight still in view. The test accepts all of these.
    EXPECT_LE(nValue, 4);
    EXPECT_GE(nValue, 2);
    Key(KEY_HOME);
    EXPECT_EQ(Highlighted(pMenu), "1");
    EXPECT_EQ(pMenu->GetScrollBar()->GetValue(), 0);
    Key(KEY_END);
    EXPECT_EQ(Highlighted(pMenu), "8");
    // The last possible scroll value is 8 - 3 = 5, with rows 5 to 7 showing.
    EXPECT_EQ(pMenu->GetScrollBar()->GetValue(), 5);
}

TEST_F(MenuTest, ItemsWithAnEmptyTextOrHiddenAreSkipped)
{
    tesk::Menu* pMenu = NewMenu({"A", "", "C", "D"});
    // Id 1 has an empty text and id 2 is hidden, so D follows A directly in both directions.
    pMenu->SetItemVisible(2, false);
    Open(pMenu);
    Key(KEY_DOWN);
    EXPECT_EQ(Highlighted(pMenu), "A");
    Key(KEY_DOWN);
    EXPECT_EQ(Highlighted(pMenu), "D");
    Key(KEY_UP);
    EXPECT_EQ(Highlighted(pMenu), "A");
}

TEST_F(MenuTest, HomeEndAndPagesFollowTheDisplayOrderNotTheIds)
{
    tesk::Menu* pMenu = NewMenu({"first added", "b", "c", "last added"});
    // The rows now hold the ids 3, 0, 1, 2. End must therefore stop at id 2, not at the highest
    // id, and Home at id 3.
    pMenu->MoveMenuItem(3, 0); // "last added" is shown first
    Open(pMenu);
    ASSERT_EQ(pMenu->GetMenuID(0), 3);
    Key(KEY_END);
    EXPECT_EQ(Highlighted(pMenu), "c");
    Key(KEY_HOME);
    EXPECT_EQ(Highlighted(pMenu), "last added");
    Key(KEY_PAGEDOWN); // no visible-item limit: one row
    EXPECT_EQ(Highlighted(pMenu), "first added");
    Key(KEY_PAGEUP);
    EXPECT_EQ(Highlighted(pMenu), "last added");
}

TEST_F(MenuTest, EnterFiresTheHighlightedItemAndEscapeCloses)
{
    tesk::Menu* pMenu = NewMenu({"open", "save"});
    Open(pMenu);
    // The first Down highlights "open" and the second "save", so Enter has to fire id 1.
    Key(KEY_DOWN);
    Key(KEY_DOWN);
    Key(KEY_ENTER);
    Frame(2);
    EXPECT_EQ(Commands(), std::vector<std::string>({"save"}));
    EXPECT_EQ(m_pOwner->Count("MenuItemSelected"), 1);
    EXPECT_FALSE(pMenu->IsVisible());
    EXPECT_EQ(pMenu->GetActiveItem(), 1);

    // Opening the same menu again shows that a pick leaves it reusable, and then Escape closes it.
    Open(pMenu);
    Key(KEY_ESCAPE);
    EXPECT_FALSE(pMenu->IsVisible());
    // The list of open menus is static and shared by all menus, so an entry left behind would
    // affect later ones.
    EXPECT_EQ(tesk::Menu::GetOpenMenuList().Count(), 0);
    // The pick before may have sent a close message too, so the check asks for one or more rather
    // than an exact count.
    EXPECT_GE(m_pOwner->Count("MenuClose"), 1);
}

// ---- Typed characters ----

TEST_F(MenuTest, FirstLettersCycleThroughTheItemsThatBeginWithThem)
{
    tesk::Menu* pMenu = NewMenu({"Open", "Options", "Close"});
    Open(pMenu);
    ASSERT_EQ(pMenu->GetTypeAheadMode(), tesk::Menu::TYPE_FIRST_LETTER);
    // The search starts after the highlighted row (the first when there is none).
    User().Type("o");
    EXPECT_EQ(Highlighted(pMenu), "Options");
    User().Type("o");
    EXPECT_EQ(Highlighted(pMenu), "Open");
    User().Type("O");
    EXPECT_EQ(Highlighted(pMenu), "Options");
    // No item starts with x, and the highlight stays as it was.
    User().Type("x");
    EXPECT_EQ(Highlighted(pMenu), "Options");
}

TEST_F(MenuTest, TypedPrefixesMatchWithinHalfASecond)
{
    struct Case
    {
        const char* pszFirst;
        int nPauseMillis;
        const char* pszSecond;
        const char* pszExpected;
    };
    // With no highlight a prefix search starts at the first row itself, so "op" finds Open. Adding
    // "t" in time makes "opt" and moves on to Options. At 501 ms the prefix starts again with "t"
    // alone, which finds nothing, and Open stays.
    const Case cases[] = {
        {"op", 100, "t", "Options"}, // "op" still matches Open, "opt" only Options
        {"op", 500, "t", "Options"}, // 0.5 s is still the same prefix
        {"op", 501, "t", "Open"},    // "t" alone matches nothing
        {"c", 100, "o", "Close"},    // "co" matches nothing: the start row stays
        {"c", 501, "o", "Open"},     // a new prefix "o", searched from Close on
    };
    for (const Case& c : cases) {
        tesk::Menu* pMenu = NewMenu({"Open", "Options", "Close"});
        pMenu->SetTypeAheadMode(tesk::Menu::TYPE_PREFIX);
        Open(pMenu);
        User().Type(c.pszFirst);
        // The clock moves between the two inputs, so their distance is exactly the pause of the
        // case, and both sides of the 500 ms limit can be tested.
        m.m_pTest->AdvanceClock(c.nPauseMillis);
        User().Type(c.pszSecond);
        EXPECT_EQ(Highlighted(pMenu), c.pszExpected)
            << c.pszFirst << " " << c.nPauseMillis << " ms " << c.pszSecond;
        // A fresh menu for each case means that no typed prefix or highlight carries over.
        delete pMenu;
        Frame();
    }
}

TEST_F(MenuTest, AHotKeyTextSwitchesToHotKeysAndTheKeyFiresTheItem)
{
    tesk::Menu* pMenu = NewMenu({"Open", "&Save"});
    // Adding one text with an ampersand is enough to change the mode, without a call to
    // SetTypeAheadMode.
    EXPECT_EQ(pMenu->GetTypeAheadMode(), tesk::Menu::TYPE_HOT_KEY);
    Open(pMenu);
    User().Type("s");
    Frame(2);
    // The ampersand is still in the command because NewMenu uses the item's text unchanged as its
    // command.
    EXPECT_EQ(Commands(), std::vector<std::string>({"&Save"}));
    EXPECT_FALSE(pMenu->IsVisible());
}

TEST_F(MenuTest, ATypedPrefixStopsGrowingAtItsCapacityAndStartsAgainAfterAPause)
{
    const std::string longText(300, 'a');
    tesk::Menu* pMenu = NewMenu({"b", longText.c_str()});
    pMenu->SetTypeAheadMode(tesk::Menu::TYPE_PREFIX);
    Open(pMenu);
    // The first "a" moves from "b" to the long item. Later characters keep matching it for as long
    // as they are compared, and after that the highlight has no reason to move.
    User().Type(std::string(400, 'a'));
    // Past the 126 characters of an item text that are compared, nothing matches: the row
    // where the search starts stays highlighted.
    EXPECT_EQ(Highlighted(pMenu), std::string(255, 'a'));
    // 600 ms is over the half-second limit, so "b" begins a new prefix instead of being added to
    // the long one.
    m.m_pTest->AdvanceClock(600);
    User().Type("b");
    EXPECT_EQ(Highlighted(pMenu), "b");
}

// ---- Cascades and closing ----

class CascadeTest : public MenuTest
{
  protected:
    // Every cascade test starts with both menus open and the cursor on "More". The top menu shows
    // Open, More, a separator and Quit, so the separator begins two rows of 22 below the border. A
    // test that needs the cascade shut first hovers another item.
    void SetUp() override
    {
        MenuTest::SetUp();
        m_pTop = NewMenu({"Open"});
        m_pCascade = new tesk::Menu(nullptr, "cascade");
        m_pCascade->AddMenuItem("Deep", "deep", m_pOwner);
        m_pCascade->AddCheckableMenuItem("Checked", "checked", m_pOwner);
        m_nMore = m_pTop->AddCascadingMenuItem("More", "more", m_pOwner, m_pCascade);
        m_pTop->AddSeparator();
        m_pTop->AddMenuItem("Quit", "quit", m_pOwner);
        Open(m_pTop, 50, 50);
        HoverItem(m_pTop, m_nMore);
    }

    tesk::Menu* m_pTop = nullptr;
    tesk::Menu* m_pCascade = nullptr;
    int m_nMore = -1;
};

TEST_F(CascadeTest, HoveringACascadingItemOpensItsMenuBesideIt)
{
    ASSERT_TRUE(m_pCascade->IsVisible());
    int x = 0, y = 0, nWide = 0, nTall = 0;
    ScreenBounds(m_pTop->ItemById(m_nMore), x, y, nWide, nTall);
    int cx = 0, cy = 0;
    m_pCascade->GetPos(cx, cy);
    // The cascade starts one pixel right of the item. It is also one pixel higher, which makes up
    // for its own top border and puts its first row level with "More".
    EXPECT_EQ(cx, x + nWide + 1);
    EXPECT_EQ(cy, y - 1);
    EXPECT_EQ(tesk::Menu::GetOpenMenuList().Count(), 2);
    // Moving to a plain item of the top menu closes the cascade without a click.
    HoverItem(m_pTop, 0);
    EXPECT_FALSE(m_pCascade->IsVisible());
}

TEST_F(CascadeTest, APickInTheCascadeClosesTheChainAndReachesTheOwner)
{
    // Drops what opening the menus logged, so the single selection counted below comes from the
    // pick.
    m_pOwner->Clear();
    ClickItem(m_pCascade, 0);
    Frame(2);
    EXPECT_FALSE(m_pCascade->IsVisible());
    EXPECT_FALSE(m_pTop->IsVisible());
    EXPECT_EQ(tesk::Menu::GetOpenMenuList().Count(), 0);
    EXPECT_EQ(Commands(), std::vector<std::string>({"deep"}));
    const std::vector<KeyValues*> selected = m_pOwner->Named("MenuItemSelected");
    // Two menus close, yet the owner hears of one selection. It names the item in the cascade, not
    // the "More" item that led to it.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->ReadPointer("panel"), m_pCascade->ItemById(0));
    EXPECT_EQ(m_pCascade->GetActiveItem(), 0);
    EXPECT_EQ(m_pTop->GetItemUserData(m_nMore), nullptr);
}

TEST_F(CascadeTest, RightOpensTheCascadeByKeyAndLeftClosesIt)
{
    // Closes the cascade that SetUp opened and leaves the highlight on the first row, so that Down
    // lands on "More" by key alone.
    HoverItem(m_pTop, 0);
    Key(KEY_DOWN);
    ASSERT_EQ(Highlighted(m_pTop), "More");
    EXPECT_FALSE(m_pCascade->IsVisible()) << "a highlight by key opens no cascade";
    Key(KEY_RIGHT);
    ASSERT_TRUE(m_pCascade->IsVisible());
    Key(KEY_DOWN);
    EXPECT_EQ(Highlighted(m_pCascade), "Deep");
    // Left closes one level and no more, so the top menu is still open.
    Key(KEY_LEFT);
    EXPECT_FALSE(m_pCascade->IsVisible());
    EXPECT_TRUE(m_pTop->IsVisible());
}

TEST_F(CascadeTest, APressOutsideTheMenusClosesThemAllAndAPressInsideNone)
{
    // A real panel at the place of the press, which makes this a click on another panel and not on
    // the empty root.
    auto* pElsewhere = new tesk::Panel(m_pRoot, "elsewhere");
    pElsewhere->SetBounds(500, 350, 100, 100);
    Frame();
    struct Case
    {
        const char* pszWhere;
        int x, y;
        bool bStaysOpen;
    };
    int x = 0, y = 0, nWide = 0, nTall = 0;
    ScreenBounds(m_pTop, x, y, nWide, nTall);
    // The separator is reached by skipping two rows of 22 and the 1-pixel border, 45 pixels below
    // the menu's top. It belongs to the menu without being an item.
    const Case cases[] = {
        {"the separator of the top menu", x + 20, y + 2 * 22 + 1, true},
        {"another panel", 550, 400, false},
    };
    for (const Case& c : cases) {
        // Reopens both menus when an earlier case has closed them, so cases can be added or
        // reordered.
        if (!m_pTop->IsVisible()) {
            Open(m_pTop, 50, 50);
            HoverItem(m_pTop, m_nMore);
        }
        ASSERT_TRUE(m_pCascade->IsVisible()) << c.pszWhere;
        Click(c.x, c.y);
        EXPECT_EQ(m_pTop->IsVisible(), c.bStaysOpen) << c.pszWhere;
        EXPECT_EQ(m_pCascade->IsVisible(), c.bStaysOpen) << c.pszWhere;
        EXPECT_EQ(tesk::Menu::GetOpenMenuList().Count(), c.bStaysOpen ? 2 : 0) << c.pszWhere;
    }
    // Neither press may fire an item: not the one on the separator and not the one that closes the
    // menus.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(CascadeTest, CheckItemsFlipWhenChosenAndInvalidIdsAreIgnored)
{
    // The choice itself flips the mark. SetItemChecked then sets it directly, with no click
    // needed.
    ClickItem(m_pCascade, 1);
    EXPECT_TRUE(m_pCascade->IsItemChecked(1));
    m_pCascade->SetItemChecked(1, false);
    EXPECT_FALSE(m_pCascade->IsItemChecked(1));
    // The cascade has the ids 0 and 1, so 2 is the first one past the end.
    for (int nBad : {-1, 2, 99})
        m_pCascade->SetItemChecked(nBad, true);
    m_pCascade->SetItemChecked(0, true); // not checkable
    EXPECT_FALSE(m_pCascade->IsItemChecked(0));
}

// ---- Placement ----

TEST_F(MenuTest, ShowAtCursorOpensUpAndLeftNearTheBottomRightCorner)
{
    struct Case
    {
        int x, y;
        bool bLeft, bUp;
    };
    // On a screen of 640 x 480 the cursor at 630 leaves 10 pixels to its right and at 470 leaves
    // 10 below. The third case is short of room to the right alone, which shows that the two
    // directions are decided separately.
    const Case cases[] = {{20, 30, false, false}, {630, 470, true, true}, {630, 30, true, false}};
    for (const Case& c : cases) {
        tesk::Menu* pMenu = NewMenu({"one", "two", "three"});
        // The cursor must be in place before the call, since ShowAtCursor takes the position from
        // it.
        MoveTo(c.x, c.y);
        tesk::Menu::ShowAtCursor(m_pOwner, pMenu);
        Frame(2);
        int x = 0, y = 0;
        pMenu->GetPos(x, y);
        EXPECT_EQ(x, c.bLeft ? c.x - pMenu->GetWide() : c.x) << c.x << ", " << c.y;
        EXPECT_EQ(y, c.bUp ? c.y - pMenu->GetTall() : c.y) << c.x << ", " << c.y;
        EXPECT_TRUE(pMenu->IsVisible());
        delete pMenu;
    }
    // With neither a parent nor a menu the call has to return without doing anything.
    tesk::Menu::ShowAtCursor(nullptr, nullptr);
}

TEST_F(MenuTest, PlacementBesideAPanelKeepsToAWorkAreaThatStartsBelowZero)
{
    // The work area starts 40 pixels down: 0, 40 to 640, 480; menus reach at most y 458.
    m.m_pSurfaceTest->SetWorkAreaOverride(true, 0, 40, 640, 440);
    struct Case
    {
        int nAnchorX, nAnchorY; // a 60 x 20 panel
        int nDirection;
        int nMenuTall; // rows of 22 + 2
        int x, y;
    };
    // The expected y is 20 + 1 below the anchor's top or the menu's height above it. In the second
    // case 421 + 68 = 489 is past 458, so the menu goes above, to 400 - 68 = 332. With UP at 90 it
    // would start at 22, above the work area's 40, so it goes below, to 111. The tallest menu fits
    // on neither side and moves right to 100 + 60, as low as it can go.
    const Case cases[] = {
        {100, 100, tesk::Menu::DOWN, 68, 100, 121},        // below
        {100, 400, tesk::Menu::DOWN, 68, 100, 332},        // no room below: above
        {100, 300, tesk::Menu::UP, 68, 100, 232},          // above
        {100, 90, tesk::Menu::UP, 68, 100, 111},           // above would cover the top bar: below
        {100, 100, tesk::Menu::UP, 68, 100, 121},          // 100 - 68 = 32 is above the work area
        {600, 100, tesk::Menu::DOWN, 68, 640 - 60, 121},   // kept inside on the right
        {-30, 100, tesk::Menu::DOWN, 68, 0, 121},          // and on the left
        {100, 200, tesk::Menu::DOWN, 376, 160, 458 - 376}, // fits neither way: beside it
    };
    for (const Case& c : cases) {
        auto* pAnchor = new tesk::Panel(m_pOwner, "anchor");
        pAnchor->SetBounds(c.nAnchorX, c.nAnchorY, 60, 20);
        // Works back from the height to the number of rows: (68 - 2) / 22 = 3 and (376 - 2) / 22 =
        // 17.
        std::vector<const char*> texts((c.nMenuTall - 2) / 22, "row");
        tesk::Menu* pMenu = NewMenu(texts);
        // A fixed width makes the expected x independent of the font: the right edge case is 640 -
        // 60.
        pMenu->SetFixedWidth(60);
        Frame(); // the scheme gives the menu its border
        // Lays the menu out at once, while it is still hidden, because the placement depends on
        // its final height.
        pMenu->InvalidateLayout(true, false);
        ASSERT_EQ(pMenu->GetTall(), c.nMenuTall);
        // The last argument also shows the menu, as the visibility check below expects.
        pMenu->PositionRelativeToPanel(pAnchor, c.nDirection, 0, true);
        int x = 0, y = 0;
        pMenu->GetPos(x, y);
        EXPECT_EQ(x, c.x) << c.nAnchorX << ", " << c.nAnchorY << " dir " << c.nDirection;
        EXPECT_EQ(y, c.y) << c.nAnchorX << ", " << c.nAnchorY << " dir " << c.nDirection;
        EXPECT_TRUE(pMenu->IsVisible());
        delete pMenu;
        delete pAnchor;
    }
}

// ---- Bad input ----

TEST_F(MenuTest, NullTextsAndTargetsStaleIdsAndRowsOutOfRangeAreHarmless)
{
    tesk::Menu* pMenu = NewMenu({});
    // Typed null variables choose the overload. A bare nullptr would fit several of them and not
    // compile.
    const char* pszNull = nullptr;
    const kchar* pwszNull = nullptr;
    tesk::Panel* pNoTarget = nullptr;
    EXPECT_GE(pMenu->AddMenuItem(pszNull, pNoTarget), 0);
    EXPECT_GE(pMenu->AddMenuItem("n", pwszNull, pszNull, pNoTarget), 0);
    EXPECT_GE(pMenu->AddCheckableMenuItem("c", static_cast<KeyValues*>(nullptr), pNoTarget), 0);
    EXPECT_GE(pMenu->AddCascadingMenuItem("m", pNoTarget, nullptr), 0);
    Open(pMenu);
    Key(KEY_DOWN);
    // The items have no target, so Enter must not put a command in the owner's log.
    Key(KEY_ENTER);
    Frame(2);
    EXPECT_TRUE(Commands().empty());

    Open(pMenu);
    // Sets a highlight first, so that ClearItems has one to drop, and the menu is still open while
    // its items go.
    Key(KEY_DOWN);
    pMenu->ClearItems();
    EXPECT_EQ(pMenu->GetHighlightedItem(), -1);
    EXPECT_EQ(pMenu->GetActiveItem(), -1);
    Frame(2);
    // The ids 0 and 3 belonged to items until ClearItems, so they stand for ids a caller has kept
    // too long; -1 and 1000 were never given out.
    for (int nBad : {-1, 0, 3, 1000}) {
        EXPECT_FALSE(pMenu->IsValidMenuID(nBad));
        EXPECT_EQ(pMenu->ItemById(nBad), nullptr);
        EXPECT_EQ(pMenu->GetItemUserData(nBad), nullptr);
        EXPECT_EQ(TextOf(pMenu, nBad), "");
        pMenu->ActivateItem(nBad);
        pMenu->SetItemEnabled(nBad, false);
        pMenu->SetItemVisible(nBad, false);
        pMenu->UpdateMenuItem(nBad, "x", new KeyValues("Command", "command", "x"));
        pMenu->MoveMenuItem(nBad, 0);
        pMenu->HighlightItem(nBad);
        pMenu->SetHighlightedItem(-1);
    }
    for (int nRow : {-1, 0, 5}) {
        EXPECT_EQ(pMenu->GetMenuID(nRow), -1);
        pMenu->ActivateItemByRow(nRow);
    }
    // An open menu without rows still receives keys and letters, so moving, paging and Enter have
    // to cope with a row count of zero.
    for (KeyCode nKey : {KEY_DOWN, KEY_UP, KEY_HOME, KEY_END, KEY_PAGEDOWN, KEY_PAGEUP, KEY_ENTER})
        Key(nKey);
    User().Type("abc");
    EXPECT_TRUE(Commands().empty());
    // These overloads find the item by name, and a null name must match nothing.
    pMenu->SetItemEnabled(pszNull, false);
    pMenu->SetItemVisible(pszNull, false);
}

TEST_F(MenuTest, ATenThousandCharacterItemTextIsCutWhereItIsRead)
{
    const std::string huge(10000, 'w');
    tesk::Menu* pMenu = NewMenu({"short", huge.c_str()});
    pMenu->SetTypeAheadMode(tesk::Menu::TYPE_PREFIX);
    Open(pMenu);
    EXPECT_EQ(TextOf(pMenu, 1), std::string(255, 'w'));
    kchar wszText[8];
    // The size passed is in bytes, not characters. The text is far longer than the eight places,
    // so the last one has to hold the terminating zero.
    pMenu->GetItemText(1, wszText, sizeof(wszText));
    EXPECT_EQ(wszText[7], 0);
    User().Type("ww");
    EXPECT_EQ(Highlighted(pMenu).size(), 255u);
    User().Type("w");
    // The long item is the last row and there is no scroll bar, so Down wraps round to "short".
    Key(KEY_DOWN);
    EXPECT_EQ(Highlighted(pMenu), "short");
    // However long a text is, the menu may not become wider than the screen.
    EXPECT_LE(pMenu->GetWide(), 640);
}

// ---- Factory and picture ----

TEST_F(MenuTest, RowsInTheScrollRangeStopAtTheRowLimitOrTheHeightWithSeparatorsCounted)
{
    tesk::Menu* pMenu = NewMenu({"a", "b", "c", "d", "e"});
    pMenu->AddSeparatorAfterItem(1);
    pMenu->SetItemVisible(2, false);
    Open(pMenu);
    const int h = pMenu->GetMenuItemHeight();
    int x = 0, y0 = 0, y1 = 0, y3 = 0;
    pMenu->ItemById(0)->GetPos(x, y0);
    pMenu->ItemById(1)->GetPos(x, y1);
    pMenu->ItemById(3)->GetPos(x, y3);
    EXPECT_EQ(y1 - y0, h);
    // Rows b and d are one height plus the 3 pixels of the separator apart, because a hidden row
    // takes no space.
    EXPECT_EQ(y3 - y1, h + 3) << "the separator after b, the hidden c skipped";
    struct Case
    {
        int nMaxRows, nMaxHeight;
        std::vector<int> shown;
    };
    // A row limit of 0 means no limit. The separator counts together with b: two rows need 2h + 3
    // pixels, so at 2h + 2 there is room for a alone. The limit of 2 rows holds even with height
    // to spare, and h - 1 has no room for one row.
    const Case cases[] = {
        {0, 4 * h + 3, {0, 1, 3, 4}}, {2, 1000, {0, 1}}, {0, 2 * h + 2, {0}},
        {0, 2 * h + 3, {0, 1}},       {0, h - 1, {}},
    };
    for (const Case& c : cases) {
        pMenu->MakeItemsVisibleInScrollRange(c.nMaxRows, c.nMaxHeight);
        const CUtlGrowArray<int>& rows = pMenu->GetShownRows();
        EXPECT_EQ(std::vector<int>(rows.begin(), rows.end()), c.shown)
            << c.nMaxRows << " rows, " << c.nMaxHeight << " pixels";
    }
}

TEST_F(MenuTest, ItemHeightMinimumWidthAndClearedHighlightShowAtTheNextLayout)
{
    tesk::Menu* pMenu = NewMenu({"a", "b"});
    pMenu->SetMenuItemHeight(30);
    pMenu->SetMinimumWidth(250);
    Open(pMenu);
    int x = 0, y0 = 0, y1 = 0;
    pMenu->ItemById(0)->GetPos(x, y0);
    pMenu->ItemById(1)->GetPos(x, y1);
    EXPECT_EQ(y1 - y0, 30);
    // Both texts are much narrower than 250, so the minimum decides the width.
    EXPECT_EQ(pMenu->GetComputedWidth(), 250);
    EXPECT_EQ(pMenu->GetWide(), 250);
    pMenu->SetMinimumWidth(0);
    // Lowering the minimum is followed by an explicit new measurement, and the smaller width is
    // read straight away without a frame.
    pMenu->RecalculateWidthAndLayout();
    EXPECT_LT(pMenu->GetWide(), 250) << "the items' own width again";

    Key(KEY_DOWN);
    ASSERT_EQ(pMenu->GetHighlightedItem(), 0);
    EXPECT_TRUE(pMenu->ItemById(0)->IsArmed());
    // Clearing must also disarm the item, or it would still look highlighted while the menu
    // reports -1.
    pMenu->ClearHighlight();
    EXPECT_EQ(pMenu->GetHighlightedItem(), -1);
    EXPECT_FALSE(pMenu->ItemById(0)->IsArmed());
}

TEST_F(MenuTest, AnItemPanelJoinsTheRowsAndKeepsACopyOfItsUserData)
{
    tesk::Menu* pMenu = NewMenu({"plain"});
    const int nCheck = pMenu->AddCheckableMenuItem("check", "check", m_pOwner);
    const int nMore =
        pMenu->AddCascadingMenuItem("more", "more", m_pOwner, new tesk::Menu(nullptr, "cascade"));
    auto* pOwn = new tesk::MenuItem(pMenu, "own", "Own item");
    // A panel made by the caller gets an id like any other item. It also learns which menu it is
    // in, and it takes the last row because it was added last.
    const int nOwn = pMenu->AddItemPanel(pOwn);
    EXPECT_EQ(pMenu->ItemById(nOwn), pOwn);
    EXPECT_EQ(pOwn->GetParentMenu(), pMenu);
    Open(pMenu);
    Key(KEY_END);
    EXPECT_EQ(pMenu->GetHighlightedItem(), nOwn) << "the last row";

    struct Case
    {
        int nItemId;
        bool bCascade, bCheckable;
    };
    const Case cases[] = {{0, false, false}, {nCheck, false, true}, {nMore, true, false}};
    for (const Case& c : cases) {
        tesk::MenuItem* pItem = pMenu->ItemById(c.nItemId);
        EXPECT_EQ(pItem->HasMenu(), c.bCascade) << c.nItemId;
        EXPECT_EQ(pItem->IsCheckable(), c.bCheckable) << c.nItemId;
        // Sets the mark on all three kinds of item; the plain and the cascading one must ignore
        // it.
        pItem->SetChecked(true);
        EXPECT_EQ(pItem->IsChecked(), c.bCheckable) << "only a check item takes the mark";
        // Starting from -1 shows that GetCheckImageSize really writes 0, 0 for items without a
        // mark.
        int nWide = -1, nTall = -1;
        pItem->GetCheckImageSize(nWide, nTall);
        if (c.bCheckable) {
            EXPECT_GT(nWide, 6);
            EXPECT_GT(nTall, 0);
        } else {
            EXPECT_EQ(nWide, 0);
            EXPECT_EQ(nTall, 0);
        }
    }

    KeyValuesOwner data(new KeyValues("data", "n", 1));
    pOwn->SetUserData(data.Get());
    // Changes the caller's data after it was handed over. The item must still read 1, so callers
    // have to call SetUserData again for a change to take effect.
    data->WriteInt("n", 2);
    ASSERT_NE(pOwn->GetUserData(), nullptr);
    EXPECT_NE(pOwn->GetUserData(), data.Get());
    EXPECT_EQ(pOwn->GetUserData()->ReadInt("n"), 1) << "a copy, taken when it was set";
    // Null removes the stored data.
    pOwn->SetUserData(nullptr);
    EXPECT_EQ(pOwn->GetUserData(), nullptr);
}

TEST_F(MenuTest, TheFactoryMakesMenusAndItems)
{
    for (const char* pszName : {"Menu", "MenuItem"}) {
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STREQ(pPanel->GetClassName(), pszName);
        delete pPanel;
    }
}

TEST_F(CascadeTest, AnOpenCascadeWithACheckItemAndASeparatorMatchesTheReferencePicture)
{
    // The mark and the root's colour are set before the frames that draw the picture to be
    // compared.
    m_pCascade->SetItemChecked(1, true);
    m_pRoot->SetBgColor(Color(0, 0, 0, 255));
    Frame(3);
    // The separator is dark on dark (16 to 20 apart): the tolerance stays below that. A few
    // glyph edges may differ, far fewer pixels than a check mark or a separator covers.
    constexpr int kTolerance = 10;
    constexpr int kAllowedDiffering = 12;
    const int nDiffering = CountDifferingFromReference("menu_cascade.png", 320, 200, kTolerance);
    // Without this check a negative result would pass the upper limit below as if the pictures
    // matched.
    EXPECT_GE(nDiffering, 0);
    EXPECT_LE(nDiffering, kAllowedDiffering);
    int x = 0, y = 0, nWide = 0, nTall = 0;
    ScreenBounds(m_pTop, x, y, nWide, nTall);
    // Reads one pixel of the separator, 45 below the menu's top, because the tolerance is wide
    // enough that its colour deserves an exact check.
    EXPECT_EQ(PixelAt(x + 20, y + 2 * 22 + 1), std::vector<int>({28, 28, 30, 255}));
    m_pCascade->SetItemChecked(1, false);
    Frame(2);
    // The same comparison must fail once the check mark is gone, which proves that a tolerance of
    // 10 and 12 allowed pixels still notice a missing mark.
    EXPECT_GT(CountDifferingFromReference("menu_cascade.png", 320, 200, kTolerance),
              kAllowedDiffering);
}

} // namespace
} // namespace toolkit_test
