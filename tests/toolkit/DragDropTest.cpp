// Drag and drop on the real UI core with input injected as the OS sends it: the start tolerance,
// drops and missed drops (release, Escape, self-drops, no helper), the hover delay on the
// settable clock, panels deleted while they are dragged or dropped on, and the feedback the
// full-screen helper paints.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuItem.h"
#include "toolkit/Panel.h"
#include "toolkit/TextEntry.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// What one delivered data tree held.
struct DroppedItem
{
    // Copied out as a string, so it stays readable whatever happens to the data tree after the
    // callback.
    std::string m_Command;
    tesk::Panel* m_pPanel;
    // Local position in the panel dropped on, then the screen position; -1 where the tree lacks
    // the key.
    int m_nX, m_nY, m_nScreenX, m_nScreenY;
};

// Flattens the trees inside the callback, one item per dragged panel and in the same order, so
// that tests can check them after the drag is over.
std::vector<DroppedItem> Describe(CUtlGrowArray<KeyValues*>& data)
{
    std::vector<DroppedItem> items;
    for (int i = 0; i < data.Count(); ++i)
        items.push_back({data[i]->ReadString("command"),
                         static_cast<tesk::Panel*>(data[i]->ReadPointer("panel")),
                         data[i]->ReadInt("x", -1), data[i]->ReadInt("y", -1),
                         data[i]->ReadInt("screenx", -1), data[i]->ReadInt("screeny", -1)});
    return items;
}

// A panel that can be dragged and dropped on, and records what reaches it.
class DragProbe : public tesk::Panel
{
  public:
    // Nothing is enabled here: a probe is neither a drag source nor a drop target until the test
    // calls SetDragEnabled or SetDropEnabled.
    DragProbe(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName) {}

    // SetDropEnabled alone is not consent; a target also has to answer true here, and a probe
    // refuses until m_bAccept is set.
    bool AcceptsDrop(CUtlGrowArray<KeyValues*>&) override { return m_bAccept; }
    void FillDragData(KeyValues* pData) override
    {
        // The key is written only when wanted, so by default the data says nothing about
        // self-drops.
        if (m_bSelfDroppable)
            pData->WriteInt("selfDroppable", 1);
    }
    void GetExtraDragPanels(CUtlGrowArray<tesk::Panel*>& panels) override
    {
        // Each panel added here gets a data tree of its own after the source's, so one extra panel
        // makes a drop of two items.
        for (tesk::Panel* pExtra : m_Extra)
            panels.AddToTail(pExtra);
    }
    void OnDrop(CUtlGrowArray<KeyValues*>& data) override { m_Drops.push_back(Describe(data)); }
    void OnDropMissed(CUtlGrowArray<KeyValues*>& data) override
    {
        m_Missed.push_back(Describe(data));
    }
    void OnDragEnteredTarget(CUtlGrowArray<KeyValues*>&) override { ++m_nEntered; }
    void OnDragLeftTarget(CUtlGrowArray<KeyValues*>&) override { ++m_nLeft; }
    void OnDropHoverElapsed(CUtlGrowArray<KeyValues*>&) override { ++m_nHoverElapsed; }
    // One item per command, its user data {"command"}; an empty command makes an item without
    // user data. No commands: no menu.
    bool CreateDropMenu(tesk::Menu* pMenu, CUtlGrowArray<KeyValues*>&) override
    {
        // Counted before the commands are looked at, so a request answered with "no menu" counts
        // as well.
        ++m_nMenusAsked;
        for (const std::string& command : m_MenuCommands) {
            if (command.empty()) {
                pMenu->AddMenuItem("plain", "plain", this);
                continue;
            }
            KeyValuesOwner pUserData(new KeyValues("data", "command", command.c_str()));
            pMenu->AddMenuItem(command.c_str(), command.c_str(), this, pUserData.Get());
        }
        // False tells the caller that this target has no menu to offer, which is the default with
        // an empty command list.
        return !m_MenuCommands.empty();
    }

    bool m_bAccept = false;
    bool m_bSelfDroppable = false;
    // Not owned: the probe never deletes these panels, the test does.
    std::vector<tesk::Panel*> m_Extra;
    // One entry per callback, each holding the items of that drop: m_Drops[0][1] is the second
    // item of the first drop. Entries pile up until a test clears them.
    std::vector<std::vector<DroppedItem>> m_Drops;
    std::vector<std::vector<DroppedItem>> m_Missed;
    int m_nEntered = 0;
    int m_nLeft = 0;
    int m_nHoverElapsed = 0;
    std::vector<std::string> m_MenuCommands;
    int m_nMenusAsked = 0;
};

// Fixture with a source on the left and an accepting target on the right, 180 pixels of empty root
// between them, and a clock that moves only when a test advances it. Input goes through User(), so
// drags take the same path as real mouse and key events.
class DragDropTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        // The base comes first because it makes the root panel and the UI core that the rest uses.
        PanelTreeTest::SetUp();
        // Without a UI core there is nothing to build on; the probes stay null and TearDown makes
        // the same check.
        if (!m.m_pTesk)
            return;
        m_pSource = new DragProbe(m_pRoot, "source");
        m_pSource->SetBounds(20, 20, 100, 50);
        m_pSource->SetDragEnabled(true);
        m_pTarget = new DragProbe(m_pRoot, "target");
        m_pTarget->SetBounds(300, 20, 100, 50);
        m_pTarget->SetDropEnabled(true);
        m_pTarget->m_bAccept = true;
        // A fixed start time makes the hover delays exact to the millisecond.
        m.m_pTest->SetClock(100000);
        Frame();
    }
    void TearDown() override
    {
        if (m.m_pTesk) {
            // Lets go of what a failed test left held, without the frames a hand would take.
            m.m_pTest->InjectMouseButton(MOUSE_LEFT, false);
            m.m_pTest->InjectKey(KEY_ESCAPE, false);
        }
        // The base goes last, since the input released above still needs the UI core.
        PanelTreeTest::TearDown();
    }
    void Press(int x, int y)
    {
        // Moves before pressing so that the button goes down on the panel at that point.
        User().MoveTo(x, y);
        User().ButtonDown();
    }
    // Looks at m_pSource only; drags from other panels do not show here.
    bool Started() { return m_pSource->GetDragDropInfo()->m_bDragStarted; }
    // The drop menu of the source's drag, or null.
    tesk::Menu* DropMenu()
    {
        tesk::Panel* pMenu = m_pSource->GetDragDropInfo()->m_hDropContextMenu.Get();
        // A menu already marked for deletion counts as closed, even while its handle still
        // resolves.
        return pMenu && !pMenu->IsDeleted() ? static_cast<tesk::Menu*>(pMenu) : nullptr;
    }
    // The cursor to the middle of the open drop menu's row.
    void MoveToMenuRow(int nRow)
    {
        tesk::Menu* pMenu = DropMenu();
        // A failed assertion leaves only this helper, so the calling test carries on with the
        // cursor where it was.
        ASSERT_NE(pMenu, nullptr);
        // Rows and item ids are different numbers, so the row is turned into an id first.
        tesk::Panel* pItem = pMenu->ItemById(pMenu->GetMenuID(nRow));
        ASSERT_NE(pItem, nullptr);
        // The middle is worked out in the item's own coordinates and then converted, because the
        // injected cursor takes screen coordinates.
        int x = pItem->GetWide() / 2, y = pItem->GetTall() / 2;
        pItem->LocalToScreen(x, y);
        User().MoveTo(x, y);
    }

    // A test that deletes this panel has to store a replacement before it uses Started or
    // DropMenu, which both read through it.
    DragProbe* m_pSource = nullptr;
    DragProbe* m_pTarget = nullptr;
};

TEST_F(DragDropTest, ADragStartsOnlyOnceTheCursorLeavesTheTolerance)
{
    struct Case
    {
        int dx, dy;
        bool bStarts;
    };
    // The tolerance is 8 pixels on each axis by itself: 8 stays inside and 9 starts the drag. The
    // diagonal 8,8 does not start one although it is about 11 pixels away, so the distance is not
    // measured in a straight line.
    const Case cases[] = {{8, 0, false}, {9, 0, true},  {0, 8, false},  {0, -9, true},
                          {-9, 0, true}, {8, 8, false}, {-8, -8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // The same source serves all rows, so the record of the previous one has to go first.
        m_pSource->m_Missed.clear();
        Press(60, 40);
        EXPECT_TRUE(m_pSource->IsBeingDragged()) << "pressed: dragging, not started";
        EXPECT_FALSE(Started());
        User().MoveTo(60 + c.dx, 40 + c.dy);
        EXPECT_EQ(Started(), c.bStarts);
        User().ButtonUp();
        EXPECT_FALSE(m_pSource->IsBeingDragged());
        // Without a target under the cursor a started drag is a missed drop.
        EXPECT_EQ(m_pSource->m_Missed.size(), c.bStarts ? 1u : 0u);
    }
}

TEST_F(DragDropTest, ReleasingOverATargetDropsAndEverythingElseIsAMissedDrop)
{
    struct Case
    {
        const char* pszName;
        int x, y;          // where the drag ends
        bool bEscape;      // Escape held before the release
        bool bSelf;        // the source takes drops too
        bool bSelfAllowed; // its data says "selfDroppable"
        bool bOnTarget;    // the target's OnDrop runs
        bool bOnSource;    // the source's OnDrop runs
    };
    // The point 330,45 lies inside the target (300 to 399 across, 20 to 69 down), 90,45 inside the
    // source itself, and 200,200 over neither.
    const Case cases[] = {
        {"on the target", 330, 45, false, false, false, true, false},
        {"on nothing", 200, 200, false, false, false, false, false},
        {"Escape over the target", 330, 45, true, false, false, false, false},
        {"on itself", 90, 45, false, true, false, false, false},
        {"on itself, self-droppable", 90, 45, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pSource->m_Drops.clear();
        m_pSource->m_Missed.clear();
        m_pTarget->m_Drops.clear();
        // The source becomes a willing target only in the self-drop rows, so there the missing
        // "selfDroppable" key is the one reason for the refusal.
        m_pSource->SetDropEnabled(c.bSelf);
        m_pSource->m_bAccept = c.bSelf;
        m_pSource->m_bSelfDroppable = c.bSelfAllowed;
        Press(60, 40);
        // 15 pixels sideways passes the tolerance and starts the drag; the next move takes the
        // started drag to its end point.
        User().MoveTo(75, 40);
        User().MoveTo(c.x, c.y);
        if (c.bEscape) {
            User().KeyDown(KEY_ESCAPE);
            EXPECT_FALSE(m_pSource->IsBeingDragged()) << "Escape ends the drag at once";
        }
        // After Escape the button is still down. Letting it go must not report a second missed
        // drop, which the count of one below would show.
        User().ButtonUp();
        User().KeyUp(KEY_ESCAPE);
        EXPECT_EQ(m_pTarget->m_Drops.size(), c.bOnTarget ? 1u : 0u);
        EXPECT_EQ(m_pSource->m_Drops.size(), c.bOnSource ? 1u : 0u);
        // Each started drag ends in exactly one report: a drop on one panel or a missed drop at
        // the source.
        const bool bDropped = c.bOnTarget || c.bOnSource;
        EXPECT_EQ(m_pSource->m_Missed.size(), bDropped ? 0u : 1u);
        // Uses at() because the size checks above do not stop the test; a missing record then
        // throws instead of reading past the end.
        const std::vector<DroppedItem>& items = c.bOnTarget   ? m_pTarget->m_Drops.at(0)
                                                : c.bOnSource ? m_pSource->m_Drops.at(0)
                                                              : m_pSource->m_Missed.at(0);
        ASSERT_EQ(items.size(), 1u);
        // "default" is the command when no drop menu item was chosen, and a missed drop carries it
        // too.
        EXPECT_EQ(items[0].m_Command, "default");
        EXPECT_EQ(items[0].m_pPanel, m_pSource);
        EXPECT_EQ(items[0].m_nScreenX, c.x);
        EXPECT_EQ(items[0].m_nScreenY, c.y);
        if (c.bOnTarget) {
            // Local to the target's corner at 300,20: the release at 330,45 gives 30,25.
            EXPECT_EQ(items[0].m_nX, c.x - 300);
            EXPECT_EQ(items[0].m_nY, c.y - 20);
        }
    }
}

TEST_F(DragDropTest, ASourceWithoutTheHelperNeverLooksForTargets)
{
    // Another source first, so the helper popup exists already.
    Press(60, 40);
    User().MoveTo(80, 40);
    User().ButtonUp();
    // The first drag ended over nothing and left a missed drop, which would spoil the count at the
    // end.
    m_pSource->m_Missed.clear();
    m_pSource->SetShowDragHelper(false);
    Press(60, 40);
    User().MoveTo(80, 40);
    User().MoveTo(330, 45);
    // Turning the helper off does not stop the drag from starting; it only keeps targets from
    // being found, so the release over the target is a miss.
    EXPECT_TRUE(Started());
    User().ButtonUp();
    EXPECT_EQ(m_pTarget->m_nEntered, 0);
    EXPECT_TRUE(m_pTarget->m_Drops.empty());
    EXPECT_EQ(m_pSource->m_Missed.size(), 1u);
}

TEST_F(DragDropTest, TheHoverDelayRunsOutOncePerTargetAtItsFullLength)
{
    // The delay is in seconds, so 0.5 is 500 ms on the test clock.
    m_pTarget->SetDropEnabled(true, 0.5f);
    auto* pOther = new DragProbe(m_pRoot, "other");
    pOther->SetBounds(300, 200, 100, 50);
    pOther->SetDropEnabled(true, 0.5f);
    pOther->m_bAccept = true;
    Press(60, 40);
    User().MoveTo(75, 40);
    User().MoveTo(330, 45); // enters the target now
    EXPECT_EQ(m_pTarget->m_nEntered, 1);
    // One millisecond short, then exactly on time: the delay has run out when the elapsed time
    // equals it.
    m.m_pTest->AdvanceClock(499);
    Frame();
    EXPECT_EQ(m_pTarget->m_nHoverElapsed, 0) << "499 ms";
    m.m_pTest->AdvanceClock(1);
    Frame();
    EXPECT_EQ(m_pTarget->m_nHoverElapsed, 1) << "500 ms";
    // Long enough for four more delays, so a timer that started again on the same target would
    // show.
    m.m_pTest->AdvanceClock(2000);
    User().MoveTo(331, 45);
    EXPECT_EQ(m_pTarget->m_nHoverElapsed, 1) << "once per target";
    EXPECT_EQ(m_pTarget->m_nLeft, 0) << "moving over the same target keeps it";

    User().MoveTo(330, 220);
    EXPECT_EQ(m_pTarget->m_nLeft, 1);
    EXPECT_EQ(pOther->m_nEntered, 1);
    // Counts from entering this target; the time spent over the first one is not carried over.
    m.m_pTest->AdvanceClock(500);
    Frame();
    EXPECT_EQ(pOther->m_nHoverElapsed, 1) << "the next target times again";
    User().ButtonUp();
    EXPECT_EQ(pOther->m_Drops.size(), 1u);
    delete pOther;
}

TEST_F(DragDropTest, TheHoverMenuOpensOnceAtTheDelayAndADropOnAnItemCarriesItsCommand)
{
    struct Case
    {
        const char* pszName;
        int nRow; // the menu row the drop lands on; -1 the target beside the menu
        const char* pszCommand;
    };
    const Case cases[] = {
        {"on the first item", 0, "copy"},
        {"on the second item", 1, "move"},
        {"on an item without user data", 2, "default"},
        {"on the target beside the menu", -1, "default"},
    };
    m_pTarget->SetDropEnabled(true, 0.5f);
    // The third, empty command makes the item without user data, which is what row 2 drops on.
    m_pTarget->m_MenuCommands = {"copy", "move", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The target lives through all rows, so its counters start again for each.
        m_pTarget->m_nMenusAsked = 0;
        m_pTarget->m_Drops.clear();
        Press(60, 40);
        User().MoveTo(75, 40);
        User().MoveTo(330, 45);
        m.m_pTest->AdvanceClock(499);
        Frame();
        EXPECT_EQ(m_pTarget->m_nMenusAsked, 0) << "499 ms";
        EXPECT_EQ(DropMenu(), nullptr);
        m.m_pTest->AdvanceClock(1);
        Frame();
        ASSERT_EQ(m_pTarget->m_nMenusAsked, 1) << "500 ms";
        tesk::Menu* pMenu = DropMenu();
        ASSERT_NE(pMenu, nullptr);
        EXPECT_STREQ(pMenu->GetName(), "DropContext");
        EXPECT_EQ(pMenu->GetParent(), m_pTarget);
        EXPECT_TRUE(pMenu->IsVisible());
        int x = 0, y = 0;
        // The menu opens at the cursor, at 330,45 in screen coordinates, even though its parent
        // sits at 300,20.
        pMenu->GetPos(x, y);
        EXPECT_EQ(x, 330);
        EXPECT_EQ(y, 45);
        // The first item is lit as soon as the menu opens, before the cursor moves.
        EXPECT_EQ(pMenu->GetHighlightedItem(), pMenu->GetMenuID(0));
        m.m_pTest->AdvanceClock(2000);
        Frame();
        EXPECT_EQ(m_pTarget->m_nMenusAsked, 1) << "asked once per target";

        if (c.nRow >= 0) {
            MoveToMenuRow(c.nRow);
            EXPECT_EQ(pMenu->GetHighlightedItem(), pMenu->GetMenuID(c.nRow));
        } else {
            // Still inside the target but left of and above the menu's corner at 330,45, so the
            // menu is not under the cursor.
            User().MoveTo(310, 30);
            EXPECT_EQ(pMenu->GetHighlightedItem(), -1) << "no item under the cursor";
        }
        ASSERT_EQ(DropMenu(), pMenu) << "moving over the menu keeps the target";
        // The release deletes the menu, so from here on only the handle may be asked; pMenu would
        // dangle.
        const tesk::SafePanelHandle hMenu(pMenu);
        User().ButtonUp();
        ASSERT_EQ(m_pTarget->m_Drops.size(), 1u);
        ASSERT_EQ(m_pTarget->m_Drops[0].size(), 1u);
        EXPECT_EQ(m_pTarget->m_Drops[0][0].m_Command, c.pszCommand);
        EXPECT_EQ(hMenu.Get(), nullptr) << "the menu goes with the drop";
    }
}

TEST_F(DragDropTest, TheHoverMenuGoesWithTheTargetAndATargetWithoutMenuLeavesNone)
{
    m_pTarget->SetDropEnabled(true, 0.5f);
    m_pTarget->m_MenuCommands = {"copy"};
    auto* pOther = new DragProbe(m_pRoot, "other");
    pOther->SetBounds(300, 300, 100, 50);
    pOther->SetDropEnabled(true, 0.5f);
    pOther->m_bAccept = true;
    Press(60, 40);
    User().MoveTo(75, 40);
    User().MoveTo(330, 45);
    m.m_pTest->AdvanceClock(500);
    Frame();
    // Held by handle because the menu is expected to vanish while the test still looks at it.
    const tesk::SafePanelHandle hMenu(DropMenu());
    ASSERT_NE(hMenu.Get(), nullptr);

    User().MoveTo(330, 320);
    Frame();
    EXPECT_EQ(hMenu.Get(), nullptr) << "another target deletes the menu";
    m.m_pTest->AdvanceClock(500);
    Frame();
    // Its command list is empty, so it is asked once and declines; the hover callback runs all the
    // same.
    EXPECT_EQ(pOther->m_nMenusAsked, 1);
    EXPECT_EQ(pOther->m_nHoverElapsed, 1);
    EXPECT_EQ(DropMenu(), nullptr) << "a target that offers no menu keeps none open";
    User().ButtonUp();
    ASSERT_EQ(pOther->m_Drops.size(), 1u);
    EXPECT_EQ(pOther->m_Drops[0].at(0).m_Command, "default");
    delete pOther;
}

// A source whose drag data holds text, as a text entry takes it.
class TextSource final : public DragProbe
{
  public:
    TextSource(tesk::Panel* pParent) : DragProbe(pParent, "text source") {}
    // Replaces the probe's version without calling it, so m_bSelfDroppable has no effect on this
    // source.
    void FillDragData(KeyValues* pData) override { pData->WriteString("text", "Dropped"); }
};

TEST_F(DragDropTest, ATextEntryDropMenuItemDecidesHowTheDroppedTextLands)
{
    struct Case
    {
        int nRow; // -1: released on the entry beside the menu
        const char* pszText;
    };
    // With "Old" in the entry, row 0 replaces the text, row 1 appends and row 2 puts the dropped
    // text in front. A release beside the menu does the same as row 0.
    const Case cases[] = {{0, "Dropped"}, {1, "OldDropped"}, {2, "DroppedOld"}, {-1, "Dropped"}};
    delete m_pSource;
    // Stored in m_pSource because DropMenu finds the menu through that panel's drag.
    m_pSource = new TextSource(m_pRoot);
    m_pSource->SetBounds(20, 20, 100, 50);
    m_pSource->SetDragEnabled(true);
    auto* pEntry = new tesk::TextEntry(m_pRoot, "entry");
    pEntry->SetBounds(300, 200, 200, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRow);
        // Each row changes the text, so each starts again from "Old".
        pEntry->SetText("Old");
        Press(60, 40);
        User().MoveTo(75, 40);
        User().MoveTo(320, 210);
        m.m_pTest->AdvanceClock(1000); // the entry's hover delay
        Frame();
        ASSERT_NE(DropMenu(), nullptr);
        // Beside the menu means 305,205: inside the entry, whose corner is 300,200, but up and
        // left of 320,210, where the cursor was when the menu opened.
        if (c.nRow >= 0)
            MoveToMenuRow(c.nRow);
        else
            User().MoveTo(305, 205);
        User().ButtonUp();
        char szText[64];
        pEntry->GetText(szText, sizeof(szText));
        EXPECT_STREQ(szText, c.pszText);
    }
    delete pEntry;
}

TEST_F(DragDropTest, PanelsDeletedDuringTheDragLeaveAMissedDropWithoutDanglingPanels)
{
    struct Case
    {
        const char* pszName;
        bool bDeleteExtra;
        bool bDeleteTarget;
        bool bDeleteSource;
    };
    const Case cases[] = {
        {"an extra dragged panel", true, false, false},
        {"the target", false, true, false},
        {"the source", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Built anew in each row because a row deletes some of these panels during its drag.
        auto* pSource = new DragProbe(m_pRoot, "source2");
        pSource->SetBounds(20, 300, 100, 50);
        pSource->SetDragEnabled(true);
        auto* pExtra = new tesk::Panel(m_pRoot, "extra");
        pSource->m_Extra = {pExtra};
        auto* pTarget = new DragProbe(m_pRoot, "target2");
        pTarget->SetBounds(300, 300, 100, 50);
        pTarget->SetDropEnabled(true);
        pTarget->m_bAccept = true;
        // Handles turn null once their panel is deleted, which makes the clean-up at the end of
        // the loop work for every row.
        const tesk::SafePanelHandle hSource(pSource), hTarget(pTarget);

        Press(60, 320);
        User().MoveTo(75, 320);
        User().MoveTo(330, 320);
        // Makes sure the drag has started and found its target, so that the deletions below hit a
        // drag in progress.
        ASSERT_EQ(pTarget->m_nEntered, 1);
        if (c.bDeleteExtra)
            delete pExtra;
        if (c.bDeleteTarget)
            delete pTarget;
        if (c.bDeleteSource)
            delete pSource;
        // One more move and the release run after the deletion, the two places where a stale panel
        // pointer would be used.
        User().MoveTo(331, 321);
        User().ButtonUp();

        if (c.bDeleteExtra) {
            ASSERT_EQ(pTarget->m_Drops.size(), 1u) << "the drop still lands";
            const std::vector<DroppedItem>& items = pTarget->m_Drops[0];
            ASSERT_EQ(items.size(), 2u);
            // The source comes first and the extra panel second. The second item stays in the
            // list, so the number of items does not tell how many panels are still alive.
            EXPECT_EQ(items[0].m_pPanel, pSource);
            EXPECT_EQ(items[1].m_pPanel, nullptr) << "no pointer to the deleted panel";
        }
        if (c.bDeleteTarget) {
            EXPECT_EQ(pSource->m_Missed.size(), 1u);
        }
        if (c.bDeleteSource) {
            EXPECT_TRUE(pTarget->m_Drops.empty()) << "a deleted source drops nothing";
        }
        EXPECT_EQ(tesk::GetDragSource().Get(), nullptr);
        // The extra panel has no handle here, so the row's flag has to say whether it is already
        // gone.
        if (!c.bDeleteExtra)
            delete pExtra;
        // For a panel deleted above, Get() gives null, and deleting null does nothing.
        delete hTarget.Get();
        delete hSource.Get();
    }
}

TEST_F(DragDropTest, TheHelperPaintsTheDragFrameAndTheDropOutline)
{
    // A source of 40 x 30 dragged to (200, 200): its frame centred on the cursor.
    m_pSource->SetSize(40, 30);
    Press(30, 30);
    User().MoveTo(45, 30);
    User().MoveTo(200, 200);
    Frame();
    // Half of 40 by 30 is 20 by 15, so a frame centred on 200,200 has its corner at 180,185.
    const std::vector<int> corner = PixelAt(180, 185);
    EXPECT_GT(corner[0], 150) << "the frame's top-left corner";
    // The middle of the frame shows the same colour as the empty root at 250,250.
    EXPECT_EQ(PixelAt(200, 200), PixelAt(250, 250)) << "the frame is hollow";
    User().MoveTo(330, 45);
    Frame();
    // The target's own top-left corner: the outline follows the target's bounds, not the cursor at
    // 330,45.
    const std::vector<int> outline = PixelAt(300, 20);
    EXPECT_EQ(outline[0], 150);
    EXPECT_EQ(outline[1], 255);
    EXPECT_EQ(outline[2], 150);
    EXPECT_EQ(PixelAt(301, 21), outline) << "two outlines, the second one pixel inside";
    User().ButtonUp();
    Frame();
    EXPECT_NE(PixelAt(300, 20), outline) << "the feedback goes with the drag";
}

} // namespace
} // namespace toolkit_test
