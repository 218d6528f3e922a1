// The panel tree on the real UI core: what a new parent passes on, hit testing, schemes and
// borders found again by name, the screen-size change, child queries and pinning.
#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/Panel.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

using PanelTreeBehaviour = PanelTreeTest;

// Builds small panel trees under the fixture's root, changes them through the panels' own calls,
// and reads the result back from the panels or from the core behind m.m_pPanel. Most results are
// checked at once, with no frame in between, so they must hold as soon as the call returns. Posted
// messages are the exception: they wait in a queue until Frame() runs. Panels find children,
// siblings, schemes and borders by name, and several tests give a name that matches nothing to
// check that the panel keeps its state.
TEST_F(PanelTreeBehaviour, ANewParentPassesOnProportionalInputSwitchesAndContextButNotToPopups)
{
    auto* pParent = new tesk::Panel(m_pRoot, "parent");
    pParent->SetProportional(true);
    pParent->SetKeyboardInputEnabled(false);
    pParent->SetMouseInputEnabled(false);
    m.m_pPanel->SetInheritedContext(pParent->GetPanelHandle(), 42);

    struct Case
    {
        const char* pszName;
        bool bPopup;
        bool bInherits;
    };
    const Case cases[] = {{"child", false, true}, {"popup", true, false}};
    for (const Case& c : cases) {
        auto* pPanel = new tesk::Panel(nullptr, c.pszName);
        // The grandchild hangs on the panel before the panel gets its parent, so the proportional
        // flag has to travel down a tree that already exists.
        auto* pGrandChild = new tesk::Panel(pPanel, "grandchild");
        // The panel must become a popup before SetParent, because the parent's switches are passed
        // on, or held back, at the moment of attaching.
        if (c.bPopup)
            pPanel->MakePopup(false, false);
        pPanel->SetParent(pParent);
        EXPECT_EQ(pPanel->IsProportional(), c.bInherits) << c.pszName;
        // The parent has both inputs switched off, so a panel that inherits ends up disabled. That
        // is why the expectation is the negated flag.
        EXPECT_EQ(pPanel->IsKeyboardInputEnabled(), !c.bInherits) << c.pszName;
        EXPECT_EQ(pPanel->IsMouseInputEnabled(), !c.bInherits) << c.pszName;
        EXPECT_EQ(pGrandChild->IsProportional(), c.bInherits) << c.pszName << ": down the tree";
        // The inherited value reaches every descendant, popup or not.
        EXPECT_EQ(m.m_pPanel->GetInheritedContext(pGrandChild->GetPanelHandle()), 42) << c.pszName;
        EXPECT_EQ(pPanel->GetParent(), pParent);
        EXPECT_TRUE(pPanel->HasAncestor(m_pRoot->GetPanelHandle()));
        EXPECT_FALSE(pPanel->HasAncestor(0));
    }
}

TEST_F(PanelTreeBehaviour, HitTestFindsTheTopmostChildUnderThePointAndSkipsHiddenOrDeafPanels)
{
    m_pRoot->SetBounds(0, 0, 640, 480);
    auto* pBack = new tesk::Panel(m_pRoot, "back");
    pBack->SetBounds(10, 10, 100, 100);
    auto* pFront = new tesk::Panel(m_pRoot, "front");
    pFront->SetBounds(50, 50, 100, 100);
    // Child bounds are relative to the parent: inner covers 15 to 35 on the root because back
    // starts at 10. So 20, 20 hits inner, while 40, 40 is past it and still in back.
    auto* pInner = new tesk::Panel(pBack, "inner");
    pInner->SetBounds(5, 5, 20, 20);
    // The popup is a child of back but lies far outside back's 10 to 110 box, so 310, 310 reaches
    // it only when popups are searched; otherwise the root answers.
    auto* pPopup = new tesk::Panel(pBack, "popup");
    pPopup->MakePopup(false, false);
    pPopup->SetBounds(300, 300, 50, 50);

    struct Case
    {
        const char* pszName;
        int x, y;
        bool bPopups;
        tesk::Panel* pExpected;
    };
    const Case cases[] = {
        {"inner", 20, 20, false, pInner},
        {"back", 40, 40, false, pBack},
        {"front over back", 60, 60, false, pFront},
        {"root", 600, 400, false, m_pRoot},
        {"popup ignored", 310, 310, false, m_pRoot},
        {"popup first", 310, 310, true, pPopup},
        {"outside", 700, 10, false, nullptr},
    };
    for (const Case& c : cases) {
        const PanelHandle hHit = m_pRoot->HitTest(c.x, c.y, c.bPopups);
        // A point outside the root yields handle 0, which the table writes as a null panel.
        EXPECT_EQ(hHit, c.pExpected ? c.pExpected->GetPanelHandle() : 0u) << c.pszName;
    }
    // These two steps build on each other. At 60, 60 front lies over back, so hiding front
    // uncovers back, and taking back's mouse input away as well leaves only the root.
    pFront->SetVisible(false);
    EXPECT_EQ(m_pRoot->HitTest(60, 60, false), pBack->GetPanelHandle()) << "hidden front";
    pBack->SetMouseInputEnabled(false);
    EXPECT_EQ(m_pRoot->HitTest(60, 60, false), m_pRoot->GetPanelHandle()) << "deaf back";
}

TEST_F(PanelTreeBehaviour, SchemesInheritBordersAreFoundAgainByNameAndUnknownNamesAreIgnored)
{
    auto* pPanel = new tesk::Panel(m_pRoot, "panel");
    EXPECT_EQ(pPanel->GetScheme(), m.m_hScheme) << "the parent's, down to the default";
    pPanel->SetSchemeByName("NoSuchScheme");
    pPanel->SetSchemeByName("");
    EXPECT_EQ(pPanel->GetScheme(), m.m_hScheme);
    // A name that does exist must resolve too; here it leads to the same scheme as the default.
    pPanel->SetSchemeByName("Tesk");
    EXPECT_EQ(pPanel->GetScheme(), m.m_hScheme);

    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(m.m_hScheme);
    ITeskBorder* pBorder = pScheme->GetBorder("ButtonBorder");
    ASSERT_NE(pBorder, nullptr);
    pPanel->SetBorder(pBorder);
    int l = 0, t = 0, r = 0, b = 0, el = 0, et = 0, er = 0, eb = 0;
    pBorder->GetInset(el, et, er, eb);
    pPanel->GetInset(l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({el, et, er, eb}));
    int nInsideWide = 0, nInsideTall = 0;
    pPanel->GetInsideSize(nInsideWide, nInsideTall);
    // No bounds were set, so 64 by 24 is the size a new panel starts with. The inside size is that
    // less the border's inset on both sides.
    EXPECT_EQ(nInsideWide, 64 - el - er);
    EXPECT_EQ(nInsideTall, 24 - et - eb);

    // A scheme reload applies the scheme again at once and finds the border by its name.
    m.m_pSchemes->ReloadSchemes();
    m_pRoot->InvalidateLayout(false, true);
    // No frame has run since the reload, so a cleared flag shows that the scheme was applied
    // inside the InvalidateLayout call.
    EXPECT_EQ(pPanel->GetFlags() & tesk::Panel::PANEL_NEEDS_SCHEME_UPDATE, 0);
    // The border is asked for by name again, since the pointer taken before the reload need not be
    // the one the scheme now holds.
    EXPECT_EQ(pPanel->GetBorder(), pScheme->GetBorder("ButtonBorder"));
    pPanel->SetBorder(nullptr);
    pPanel->GetInset(l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({0, 0, 0, 0}));
}

TEST_F(PanelTreeBehaviour, BackgroundTypesAreClampedToTheSetterRange)
{
    // This panel lives on the stack, so it is destroyed when the test body ends, before the
    // fixture tears down the root it hangs on.
    tesk::Panel panel(m_pRoot, "types");
    struct Case
    {
        int nGiven, nStored;
    };
    // Valid types are 0 to 2, and values outside go to the nearer end: 7 and 3 become 2, -1
    // becomes 0.
    const Case cases[] = {{7, 2}, {-1, 0}, {1, 1}, {3, 2}, {0, 0}};
    for (const Case& c : cases) {
        panel.SetPaintBackgroundType(c.nGiven);
        EXPECT_EQ(panel.GetPaintBackgroundType(), c.nStored) << c.nGiven;
    }
    // Tab positions are held to 0 to 255 in the same way.
    panel.SetTabPosition(300);
    EXPECT_EQ(panel.GetTabPosition(), 255);
    panel.SetTabPosition(-4);
    EXPECT_EQ(panel.GetTabPosition(), 0);
}

TEST_F(PanelTreeBehaviour, AScreenSizeChangeResizesAPanelThatCoveredTheOldScreen)
{
    // Posted to the children; a panel that covered the old screen takes the new one.
    std::vector<std::string> log;
    struct Child : tesk::Panel
    {
        Child(tesk::Panel* pParent, std::vector<std::string>* pLog)
            : tesk::Panel(pParent, "child"), m_pLog(pLog)
        {
        }
        void OnScreenSizeChanged(int nOldWide, int nOldTall) override
        {
            // Logs the old size before the base class reacts, so the log shows that the message
            // arrived even when the bounds stay as they are.
            m_pLog->push_back(std::to_string(nOldWide) + "x" + std::to_string(nOldTall));
            tesk::Panel::OnScreenSizeChanged(nOldWide, nOldTall);
        }
        // Not owned. It points at the test's local log, so the message has to be delivered while
        // the test body is still running.
        std::vector<std::string>* m_pLog;
    };
    auto* pCover = new tesk::Panel(m_pRoot, "cover");
    pCover->SetBounds(0, 0, 320, 200);
    auto* pChild = new Child(pCover, &log);
    pChild->SetBounds(5, 5, 320, 200);
    // The arguments are the old size. The cover sits at 0, 0 with exactly 320 by 200, so it counts
    // as covering the old screen and grows to 640 by 480.
    pCover->OnScreenSizeChanged(320, 200);
    // Starting at -1 makes sure that the zeros compared below were really written by GetBounds.
    int x = -1, y = -1, w = 0, t = 0;
    pCover->GetBounds(x, y, w, t);
    EXPECT_EQ(std::vector<int>({x, y, w, t}), std::vector<int>({0, 0, 640, 480}));
    EXPECT_NE(pCover->GetFlags() & tesk::Panel::PANEL_NEEDS_SCHEME_UPDATE, 0);
    EXPECT_TRUE(log.empty()) << "posted, not sent";
    Frame();
    EXPECT_EQ(log, std::vector<std::string>{"320x200"});
    pChild->GetBounds(x, y, w, t);
    EXPECT_EQ(std::vector<int>({x, y, w, t}), std::vector<int>({5, 5, 320, 200}))
        << "not at 0, 0: stays";
}

TEST_F(PanelTreeBehaviour, ChildQueriesAnswerAnimationVariablesAndAskTheParentOtherwise)
{
    auto* pParent = new tesk::Panel(m_pRoot, "parent");
    auto* pChild = new tesk::Panel(pParent, "Child");
    Frame();
    pChild->SetAlpha(77.0f);
    // The name of the query is the variable asked for, and the answer is written into the same
    // object under that name.
    KeyValuesOwner pQuery(new KeyValues("alpha"));
    // Child names match without regard to case: the panel is called "Child".
    EXPECT_TRUE(pParent->QueryChildInfo("CHILD", pQuery.Get()));
    EXPECT_EQ(pQuery->ReadFloat("alpha"), 77.0f);
    pQuery.Reset(new KeyValues("NotAVariable"));
    EXPECT_FALSE(pParent->QueryChildInfo("child", pQuery.Get())) << "nobody up the chain answers";
    EXPECT_FALSE(pParent->QueryChildInfo("nobody", pQuery.Get()));

    // A message to a missing child is freed (the sanitizer build sees a leak otherwise).
    const int nQueued = m.m_pTest->GetQueuedMessageCount();
    pParent->PostMessageToChild("nobody", new KeyValues("Lost"));
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), nQueued);
    pParent->PostMessageToChild("child", new KeyValues("Found"));
    EXPECT_EQ(m.m_pTest->GetQueuedMessageCount(), nQueued + 1);
}

TEST_F(PanelTreeBehaviour, PinningToASiblingFollowsItAndAMissingSiblingLeavesThePanelFree)
{
    auto* pAnchor = new tesk::Panel(m_pRoot, "anchor");
    pAnchor->SetBounds(100, 50, 40, 20);
    auto* pPinned = new tesk::Panel(m_pRoot, "pinned");
    // Once pinned, the panel's own position serves as an offset from the sibling's corner.
    pPinned->SetBounds(5, 0, 10, 10);
    pPinned->PinToSibling("ANCHOR", PIN_TOPLEFT, PIN_BOTTOMRIGHT);
    int x = 0, y = 0;
    m.m_pPanel->GetAbsPos(pPinned->GetPanelHandle(), x, y);
    // The anchor's bottom right corner is 100 + 40, 50 + 20, and the offset 5, 0 gives 145, 70.
    EXPECT_EQ(x, 145);
    EXPECT_EQ(y, 70);
    // Only the anchor moves, and no frame runs; the pinned panel must follow at once, to 200 + 40
    // + 5 and 100 + 20.
    pAnchor->SetPos(200, 100);
    m.m_pPanel->GetAbsPos(pPinned->GetPanelHandle(), x, y);
    EXPECT_EQ(x, 245);
    EXPECT_EQ(y, 120);

    pPinned->PinToSibling("nobody", PIN_TOPLEFT, PIN_TOPLEFT);
    m.m_pPanel->GetAbsPos(pPinned->GetPanelHandle(), x, y);
    // Without a sibling to follow, 5 is again a plain position in the parent.
    EXPECT_EQ(x, 5);
    pPinned->PinToSibling(nullptr, 0, 0);
    m.m_pPanel->GetAbsPos(pPinned->GetPanelHandle(), x, y);
    EXPECT_EQ(x, 5);
}

TEST_F(PanelTreeBehaviour, BuildGroupsKeepTheirMembersAndTheirActivityReachesDescendants)
{
    auto* pGroup = new tesk::BuildGroup();
    auto* pContainer = new tesk::Panel(m_pRoot, "container");
    auto* pChild = new tesk::Panel(pContainer, "child");
    pContainer->SetBuildGroup(pGroup);
    // Setting the same group twice must not enter the panel twice; the count stays 1.
    pContainer->SetBuildGroup(pGroup);
    EXPECT_EQ(pGroup->GetPanelCount(), 1);
    EXPECT_FALSE(pChild->IsBuildModeActive()) << "no group of its own";
    pChild->SetBuildGroup(pGroup);
    EXPECT_EQ(pGroup->GetPanelCount(), 2);
    // Membership alone is not enough: the group must also be enabled.
    EXPECT_FALSE(pChild->IsBuildModeActive());
    pGroup->SetEnabled(true);
    EXPECT_TRUE(pChild->IsBuildModeActive());
    pChild->SetBuildGroup(nullptr);
    EXPECT_EQ(pGroup->GetPanelCount(), 1);
    // The handle has to be taken while the group still exists, since it is looked up after the
    // delete.
    const CUtlSerialHandle hGroup = pGroup->GetHandle();
    delete pGroup;
    EXPECT_EQ(tesk::BuildGroup::FromHandle(hGroup), nullptr);
    // The container was never taken out of the group, so it must notice by itself that the group
    // is gone.
    EXPECT_FALSE(pContainer->IsBuildModeActive()) << "a gone group is no group";
}

} // namespace
} // namespace toolkit_test
