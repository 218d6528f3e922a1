// The panel store: handles and generations, defaults, the tree, z order, geometry, clipping,
// pins, and the store-side deletion guarantees.
#include "TeskTestSupport.h"
#include "tesk/itesksurface.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace tesk2_test {
namespace {

// Adds nothing to the base fixture but the suite's name. Panels from NewPanel have a TestPanel as
// client; those from AllocatePanel are bare, and the test that allocates them also releases them.
class PanelStore : public TeskTest
{
};

// Follows one slot through two tenants. A handle holds the slot in its low 20 bits and a
// generation above them, so a reused slot gives a different number, and both the old handle and
// its old serial must stay dead.
TEST_F(PanelStore, ReleasedHandlesStayDeadWhenTheirSlotIsReused)
{
    ITesk* pTesk = m.m_pTesk;
    ITeskPanel* pStore = m.m_pPanel;
    const PanelHandle hOld = pTesk->AllocatePanel();
    ASSERT_NE(hOld, 0u);
    EXPECT_EQ(hOld & 0x80000000u, 0u) << "fits an int KeyValues key";
    const HPanel hOldSerial = pTesk->PanelToHandle(hOld);
    EXPECT_EQ(pTesk->HandleToPanel(hOldSerial), hOld);
    // Leaves a mark in the slot: a new tenant that reads x as 5 instead of 0 would have inherited
    // the released panel's state.
    pStore->SetPos(hOld, 5, 6);
    pTesk->ReleasePanel(hOld);
    EXPECT_EQ(pTesk->HandleToPanel(hOldSerial), 0u);
    EXPECT_EQ(pTesk->PanelToHandle(hOld), INVALID_HPANEL);

    // Allocate until the old slot comes back: its new tenant has another handle.
    std::vector<PanelHandle> handles;
    bool bReused = false;
    // The order in which free slots are reused is not assumed, so panels are kept and more are
    // allocated until the slot returns. The limit of 5000 makes a slot that never returns a
    // failure at the assertion below, not an endless loop.
    for (int i = 0; i < 5000 && !bReused; ++i) {
        handles.push_back(pTesk->AllocatePanel());
        // Compares slots only: 0x100007 and 0x200007 are different handles, but both give 0x00007
        // under the mask.
        bReused = (handles.back() & 0xFFFFF) == (hOld & 0xFFFFF);
    }
    ASSERT_TRUE(bReused);
    const PanelHandle hNew = handles.back();
    EXPECT_NE(hNew, hOld);
    EXPECT_EQ(pTesk->HandleToPanel(hOldSerial), 0u);
    EXPECT_NE(pTesk->HandleToPanel(pTesk->PanelToHandle(hNew)), 0u);
    // The stale handle neither reads nor writes the new tenant.
    int x = -1, y = -1;
    pStore->GetPos(hNew, x, y);
    EXPECT_EQ(x, 0);
    // If the store looked at the slot alone, this write would move the new tenant to 9 and the
    // next read would show it.
    pStore->SetPos(hOld, 9, 9);
    pStore->GetPos(hNew, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(pStore->IsVisible(hOld));
    EXPECT_EQ(pTesk->HandleToPanel(0), 0u);
    EXPECT_EQ(pTesk->HandleToPanel(-1), 0u);
    for (PanelHandle hPanel : handles)
        pTesk->ReleasePanel(hPanel);
}

TEST_F(PanelStore, ASlotIsRetiredBeforeItsGenerationWraps)
{
    ITesk* pTesk = m.m_pTesk;
    // Use up the free slots, so the cycle below reuses one slot again and again (a fresh slot's
    // first handle has generation 1, bits 20 and up).
    std::vector<PanelHandle> held;
    // The shift binds tighter than the comparison: 0x100007 >> 20 is 1, a first-generation handle.
    // Meeting one means that no used slot was left to hand out, and holding all of these keeps
    // them out of the cycle.
    while (held.empty() || held.back() >> 20 != 1)
        held.push_back(pTesk->AllocatePanel());
    std::vector<HPanel> serials;
    std::vector<PanelHandle> handles;
    // The top bit of a handle stays clear, which leaves bits 20 to 30 for the generation, 2048
    // values at most. 2100 rounds on one slot would therefore have to repeat a handle unless the
    // store gives the slot up and goes on with another.
    for (int i = 0; i < 2100; ++i) {
        const PanelHandle hPanel = pTesk->AllocatePanel();
        ASSERT_NE(hPanel, 0u);
        handles.push_back(hPanel);
        serials.push_back(pTesk->PanelToHandle(hPanel));
        pTesk->ReleasePanel(hPanel);
    }
    // Sorting puts equal handles side by side, so one pass over neighbours finds a repeat from
    // anywhere in the run.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end())
        << "a handle was given twice";
    // One panel is alive while the old serials are looked up, so a serial whose generation had
    // come round again would have something to resolve to.
    const PanelHandle hLive = pTesk->AllocatePanel();
    for (HPanel hSerial : serials)
        ASSERT_EQ(pTesk->HandleToPanel(hSerial), 0u) << "an old serial reaches a new panel";
    EXPECT_EQ(pTesk->HandleToPanel(pTesk->PanelToHandle(hLive)), hLive);
    pTesk->ReleasePanel(hLive);
    for (PanelHandle hPanel : held)
        pTesk->ReleasePanel(hPanel);
}

TEST_F(PanelStore, NewPanelsHaveTheDefaultsAndValuesReadBackAsSet)
{
    const PanelHandle h = NewPanel("p")->Handle();
    ITeskPanel* s = m.m_pPanel;
    EXPECT_TRUE(s->IsVisible(h));
    EXPECT_TRUE(s->IsEnabled(h));
    EXPECT_TRUE(s->IsMouseInputEnabled(h));
    EXPECT_TRUE(s->IsKeyboardInputEnabled(h));
    EXPECT_FALSE(s->IsPopup(h));
    EXPECT_EQ(s->GetParent(h), 0u);
    EXPECT_EQ(s->GetZPos(h), 0);
    int l, t, r, b;
    s->GetInset(h, l, t, r, b);
    EXPECT_EQ(l + t + r + b, 0);

    s->SetInset(h, 1, 2, 3, 4);
    s->GetInset(h, l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 2, 3, 4}));
    s->SetInheritedContext(h, 77);
    EXPECT_EQ(s->GetInheritedContext(h), 77);
    s->SetPanelState(h, 3);
    EXPECT_EQ(s->GetPanelState(h), 3);
    // The client object is given out under the module name it belongs to, and another name gets
    // null. The cast only makes the two pointer types comparable.
    EXPECT_EQ(s->GetPanelObject(h, "teskTESTS"),
              reinterpret_cast<tesk::Panel*>(m.m_pPanel->GetClientPanel(h)));
    EXPECT_EQ(s->GetPanelObject(h, "OtherModule"), nullptr);
}

// Counts the size reports to the client: 64x24 is the first, and its repeat adds none. The minimum
// of 100x10 grows the panel to 100x24, the second. Asking for 20x5 is clamped to 100x10, which
// changes the height and makes the third.
TEST_F(PanelStore, SizeIsClampedToTheMinimumAndReportedOnlyOnChange)
{
    TestPanel* pPanel = NewPanel("p");
    const PanelHandle h = pPanel->Handle();
    m.m_pPanel->SetSize(h, 64, 24);
    m.m_pPanel->SetSize(h, 64, 24);
    EXPECT_EQ(pPanel->m_nSizeChanges, 1);
    m.m_pPanel->SetMinimumSize(h, 100, 10);
    int w, t;
    m.m_pPanel->GetSize(h, w, t);
    EXPECT_EQ(w, 100) << "raising the minimum grows the panel";
    EXPECT_EQ(t, 24);
    m.m_pPanel->SetSize(h, 20, 5);
    m.m_pPanel->GetSize(h, w, t);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(t, 10);
    EXPECT_EQ(pPanel->m_nSizeChanges, 3);
}

TEST_F(PanelStore, TreeKeepsPaintOrderAndRefusesCycles)
{
    TestPanel* pRoot = NewPanel("root");
    const PanelHandle root = pRoot->Handle();
    const PanelHandle a = NewPanel("a", root)->Handle();
    const PanelHandle b = NewPanel("b", root)->Handle();
    const PanelHandle c = NewPanel("c", root)->Handle();
    ITeskPanel* s = m.m_pPanel;
    EXPECT_EQ(pRoot->m_ChildrenAdded, (std::vector<PanelHandle>{a, b, c}));
    // Copies the store's array into a vector, so that each check compares the whole order, back to
    // front, in one go.
    auto Children = [&] {
        int n = 0;
        const PanelHandle* pList = s->GetChildList(root, &n);
        return std::vector<PanelHandle>(pList, pList + n);
    };
    EXPECT_EQ(Children(), (std::vector<PanelHandle>{a, b, c}));
    s->SetZPos(a, 5);
    EXPECT_EQ(Children(), (std::vector<PanelHandle>{b, c, a}));
    s->MoveToFront(b);
    EXPECT_EQ(Children(), (std::vector<PanelHandle>{c, b, a})) << "z first, then order";
    s->MoveToBack(a);
    EXPECT_EQ(Children(), (std::vector<PanelHandle>{c, b, a})) << "z 5 stays above z 0";
    // Back at z 0, the panel comes before its equals c and b, so the order is a, c, b and index 1
    // holds c.
    s->SetZPos(a, 0);
    EXPECT_EQ(Children(), (std::vector<PanelHandle>{a, c, b}));
    EXPECT_EQ(s->GetChild(root, 1), c);

    // HasParent counts the panel itself as its own ancestor, which is why a is found in a. The
    // null handle is no one's ancestor, not even for a panel that hangs under a root.
    EXPECT_TRUE(s->HasParent(a, a));
    EXPECT_TRUE(s->HasParent(a, root));
    EXPECT_FALSE(s->HasParent(root, a));
    EXPECT_FALSE(s->HasParent(a, 0));
    s->SetParent(root, a); // would make a cycle
    EXPECT_EQ(s->GetParent(root), 0u);
    // A null parent turns b into a root; a and c stay, hence the count of 2.
    s->SetParent(b, 0);
    EXPECT_EQ(s->GetChildCount(root), 2);
    EXPECT_FALSE(s->HasParent(b, root));
}

TEST_F(PanelStore, CyclesAreRefusedAtAnyDepthAndDeepTreesAddUp)
{
    ITesk* pTesk = m.m_pTesk;
    ITeskPanel* s = m.m_pPanel;
    // Each panel sits at (1, 2) in the one before, so offsets add up to 600 and 1200 at the
    // deepest. Every walk up the tree has to cover the full 600 levels to get the values below.
    constexpr int kDepth = 600;
    std::vector<PanelHandle> chain;
    for (int i = 0; i < kDepth; ++i) {
        chain.push_back(pTesk->AllocatePanel());
        s->SetSize(chain.back(), 2000, 2000);
        s->SetPos(chain.back(), 1, 2);
        if (i > 0)
            s->SetParent(chain.back(), chain[i - 1]);
    }
    const PanelHandle hTop = chain.front(), hDeepest = chain.back();
    s->SetParent(hTop, hDeepest);
    EXPECT_EQ(s->GetParent(hTop), 0u) << "the cycle was refused";
    // A cycle in the middle of the chain: 550 already hangs below 300. The refusal must leave the
    // old parent, 299, in place and not detach the panel first.
    s->SetParent(chain[300], chain[550]);
    EXPECT_EQ(s->GetParent(chain[300]), chain[299]);
    EXPECT_TRUE(s->HasParent(hDeepest, hTop));
    EXPECT_FALSE(s->HasParent(hTop, hDeepest));
    EXPECT_TRUE(s->IsFullyVisible(hDeepest));
    int x = 0, y = 0;
    s->GetAbsPos(hDeepest, x, y);
    EXPECT_EQ(x, kDepth);
    EXPECT_EQ(y, 2 * kDepth);
    int x0, y0, x1, y1;
    // Left and top come from the deepest panel, at 600 and 1200. Right and bottom come from the
    // topmost, which ends first, at 1 + 2000 and 2 + 2000.
    s->GetClipRect(hDeepest, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}),
              std::vector<int>({kDepth, 2 * kDepth, 2001, 2002}));
    s->SetVisible(hTop, false);
    EXPECT_FALSE(s->IsFullyVisible(hDeepest));
    // Releases from the deepest up, so no panel in the chain still has a child when it goes.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        pTesk->ReleasePanel(*it);
}

TEST_F(PanelStore, AbsolutePositionsClipsAndPins)
{
    ITeskPanel* s = m.m_pPanel;
    const PanelHandle root = NewPanel("root")->Handle();
    s->SetPos(root, 10, 20);
    s->SetSize(root, 100, 100);
    const PanelHandle child = NewPanel("child", root)->Handle();
    s->SetPos(child, 90, 5);
    s->SetSize(child, 30, 30);
    int x, y, x0, y0, x1, y1;
    s->GetAbsPos(child, x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 25);
    // The child spans 100 to 130 across, but its parent ends at 10 + 100 = 110, so the right edge
    // is cut. Its bottom, 25 + 30 = 55, lies inside the parent and stays.
    s->GetClipRect(child, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({100, 25, 110, 55}));

    // A popup stands in screen coordinates and is not clipped by its parent.
    const PanelHandle popup = NewPanel("popup", child)->Handle();
    s->SetPos(popup, 500, 400);
    s->SetSize(popup, 50, 40);
    // The popup checks need a surface to make the window; without one they are skipped and the pin
    // checks still run.
    if (m.m_pSurface) {
        m.m_pSurface->CreatePopupWindow(popup, false, false, false, true, true);
        EXPECT_TRUE(s->IsPopup(popup));
        s->GetAbsPos(popup, x, y);
        EXPECT_EQ(x, 500);
        s->GetClipRect(popup, x0, y0, x1, y1);
        EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({500, 400, 550, 440}));
    }

    // Pins: own top-left at the sibling's bottom-right, plus the own offset.
    const PanelHandle sibling = NewPanel("sibling", root)->Handle();
    s->SetPos(sibling, 10, 10);
    s->SetSize(sibling, 20, 20);
    const PanelHandle pinned = NewPanel("pinned", root)->Handle();
    s->SetPos(pinned, 2, 3);
    s->SetSize(pinned, 8, 8);
    s->SetSiblingPin(pinned, sibling, PIN_TOPLEFT, PIN_BOTTOMRIGHT);
    s->GetAbsPos(pinned, x, y);
    EXPECT_EQ(x, 10 + 30 + 2);
    EXPECT_EQ(y, 20 + 30 + 3);
    // Now the pinned panel's own bottom-right corner meets the sibling's top-left at x 20. The
    // offset of 2 is added and the own width of 8 taken off, which gives 14.
    s->SetSiblingPin(pinned, sibling, PIN_BOTTOMRIGHT, PIN_TOPLEFT);
    s->GetAbsPos(pinned, x, y);
    EXPECT_EQ(x, 10 + 10 + 2 - 8);
    int px, py;
    s->GetPos(pinned, px, py);
    EXPECT_EQ(px, 2) << "the stored position reads back as set";
    m.m_pPanel->GetClientPanel(sibling)->DeletePanel();
    s->GetAbsPos(pinned, x, y);
    EXPECT_EQ(x, 12) << "a pin to a released sibling falls back to the plain position";
}

// Positions and sizes at the ends of the int range (a layout file may hold any number): sums
// stop at the range's ends instead of wrapping round to the other side of the screen.
TEST_F(PanelStore, FarOffPositionsAndHugeSizesStopAtTheIntRange)
{
    ITeskPanel* s = m.m_pPanel;
    const PanelHandle root = NewPanel("root")->Handle();
    s->SetSize(root, 640, 480);
    const PanelHandle wide = NewPanel("wide", root)->Handle();
    s->SetPos(wide, 410, 5);
    // The right edge would be 410 + INT_MAX. If that sum wrapped to a negative number, the clip
    // would come out empty; stopped at the range's end, it is cut to the root's 640x480.
    s->SetSize(wide, INT_MAX, INT_MAX);
    int x, y, x0, y0, x1, y1;
    s->GetClipRect(wide, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({410, 5, 640, 480}));

    const PanelHandle far = NewPanel("far", wide)->Handle();
    s->SetPos(far, INT_MAX - 5, INT_MIN + 5);
    s->SetSize(far, 20, 20);
    // Across, 410 + INT_MAX - 5 passes the end and stops at INT_MAX. Down, 5 + INT_MIN + 5 is
    // still in range and must come out exact, so only sums that overflow may be changed.
    s->GetAbsPos(far, x, y);
    EXPECT_EQ(x, INT_MAX);
    EXPECT_EQ(y, INT_MIN + 10);

    // Pinned to the bottom-right corner of a sibling that reaches past the range's end.
    const PanelHandle pinned = NewPanel("pinned", wide)->Handle();
    // The sibling's right edge, INT_MAX - 5 + 20, already stops at the end, and the offset of 100
    // must not push it over. The vertical sum stays in range, at INT_MIN + 30.
    s->SetSiblingPin(pinned, far, PIN_TOPLEFT, PIN_BOTTOMRIGHT);
    s->SetPos(pinned, 100, 0);
    s->GetAbsPos(pinned, x, y);
    EXPECT_EQ(x, INT_MAX);
    EXPECT_EQ(y, INT_MIN + 5 + 20 + 5);
}

// Siblings taken away from the front, the back and the middle, with panels moved to either end
// between the removals: the paint order stays that of a plain list, and a released parent leaves
// its children as roots.
TEST_F(PanelStore, ChildOrderSurvivesEveryRemovalOrder)
{
    // Ends alternates: even steps take the first child, odd steps the last.
    enum class Take { Front, Back, Middle, Ends };
    struct Case
    {
        const char* m_pszName;
        Take m_Take;
        int m_nMoveEvery; // every n-th removal moves a panel to the back and one to the front
    };
    const Case cases[] = {
        {"first to last", Take::Front, 0},
        {"last to first", Take::Back, 0},
        {"from the middle", Take::Middle, 0},
        {"both ends", Take::Ends, 0},
        {"first to last, with moves", Take::Front, 7},
        {"both ends, with moves", Take::Ends, 5},
    };
    constexpr int kChildren = 300; // enough removals from the front to reclaim the space
    ITesk* pTesk = m.m_pTesk;
    ITeskPanel* s = m.m_pPanel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const PanelHandle hParent = pTesk->AllocatePanel();
        std::vector<PanelHandle> expected;
        for (int i = 0; i < kChildren; ++i) {
            expected.push_back(pTesk->AllocatePanel());
            s->SetParent(expected.back(), hParent);
            // Hides children 1, 5, 9 and so on, a quarter of them, so that the list of shown
            // children differs from the full list from the start.
            s->SetVisible(expected.back(), i % 4 != 1);
        }
        const auto Children = [&] {
            int n = 0;
            const PanelHandle* pList = s->GetChildList(hParent, &n);
            return std::vector<PanelHandle>(pList, pList + n);
        };
        // The shown children, as the store gives them and as they should be.
        const auto Shown = [&] {
            int n = 0;
            const PanelHandle* pList = s->GetVisibleChildList(hParent, &n);
            return std::vector<PanelHandle>(pList, pList + n);
        };
        // Works out the shown list afresh from the expected order and each panel's own flag, to
        // hold against the list the store gives.
        const auto ExpectedShown = [&] {
            std::vector<PanelHandle> shown;
            std::copy_if(expected.begin(), expected.end(), std::back_inserter(shown),
                         [s](PanelHandle h) { return s->IsVisible(h); });
            return shown;
        };
        // The vector is the plain-list model: each change to the store is repeated on it and both
        // are compared after every step. Stopping at 10 children keeps the indexes below valid and
        // leaves some for the parent's release at the end.
        for (int nStep = 0; expected.size() > 10; ++nStep) {
            size_t nIndex = 0;
            if (c.m_Take == Take::Back || (c.m_Take == Take::Ends && nStep % 2))
                nIndex = expected.size() - 1;
            else if (c.m_Take == Take::Middle)
                nIndex = expected.size() / 2;
            const PanelHandle hGone = expected[nIndex];
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(nIndex));
            // A child can leave by release or by moving to no parent, and both ways must close the
            // gap in the parent's lists. Steps 0, 3, 6 and so on release; the others detach.
            if (nStep % 3 == 0)
                pTesk->ReleasePanel(hGone);
            else
                s->SetParent(hGone, 0);
            // The zero test comes first because a case without moves would otherwise divide by
            // zero.
            if (c.m_nMoveEvery && nStep % c.m_nMoveEvery == 0) {
                // At least 10 children are left here, so a third and a half of the size are
                // different indexes (3 and 5 for 10) and two different panels move.
                const PanelHandle hBack = expected[expected.size() / 3];
                const PanelHandle hFront = expected[expected.size() / 2];
                s->MoveToBack(hBack);
                expected.erase(std::find(expected.begin(), expected.end(), hBack));
                expected.insert(expected.begin(), hBack);
                s->MoveToFront(hFront);
                expected.erase(std::find(expected.begin(), expected.end(), hFront));
                expected.push_back(hFront);
            }
            // Showing and hiding panels between removals checks that a panel enters or leaves the
            // shown list at its place in the paint order.
            if (nStep % 4 == 0) {
                const PanelHandle hToggled = expected[static_cast<size_t>(nStep) % expected.size()];
                s->SetVisible(hToggled, !s->IsVisible(hToggled));
            }
            ASSERT_EQ(Children(), expected) << "after removal " << nStep;
            ASSERT_EQ(Shown(), ExpectedShown()) << "after removal " << nStep;
            // On steps that only detached the panel this is its real release; on the others the
            // handle is already dead and the call must do nothing.
            pTesk->ReleasePanel(hGone); // a stale handle is ignored
        }
        EXPECT_EQ(s->GetChild(hParent, 0), expected.front());
        pTesk->ReleasePanel(hParent);
        for (PanelHandle hChild : expected) {
            EXPECT_EQ(s->GetParent(hChild), 0u) << "a released parent's children become roots";
            pTesk->ReleasePanel(hChild);
        }
    }
}

// Several panels pinned to one, one of them pinned elsewhere later: releasing a sibling unpins
// exactly the panels still pinned to it, and a pinned panel's release leaves its sibling's other
// pins alone.
TEST_F(PanelStore, PinsFallBackOnlyForTheReleasedSibling)
{
    ITesk* pTesk = m.m_pTesk;
    ITeskPanel* s = m.m_pPanel;
    const PanelHandle hRoot = pTesk->AllocatePanel();
    // Makes a bare child of hRoot, which stays at the origin, so a child's absolute x is its own x
    // plus whatever its pin adds.
    const auto Place = [&](int x, int y, int nWide, int nTall) {
        const PanelHandle hPanel = pTesk->AllocatePanel();
        s->SetParent(hPanel, hRoot);
        s->SetPos(hPanel, x, y);
        s->SetSize(hPanel, nWide, nTall);
        return hPanel;
    };
    const PanelHandle hFirst = Place(100, 0, 10, 10);
    const PanelHandle hSecond = Place(200, 0, 10, 10);
    const PanelHandle hA = Place(1, 0, 5, 5);
    const PanelHandle hB = Place(2, 0, 5, 5);
    const PanelHandle hC = Place(3, 0, 5, 5);
    for (PanelHandle hPanel : {hA, hB, hC})
        s->SetSiblingPin(hPanel, hFirst, PIN_TOPLEFT, PIN_TOPRIGHT);
    // A panel has one pin at a time, so this replaces the pin to hFirst. hB now stands at 200 + 10
    // + 2 = 212, while hA stays at 100 + 10 + 1 = 111.
    s->SetSiblingPin(hB, hSecond, PIN_TOPLEFT, PIN_TOPRIGHT);
    const auto AbsX = [&](PanelHandle hPanel) {
        int x = 0, y = 0;
        s->GetAbsPos(hPanel, x, y);
        return x;
    };
    EXPECT_EQ(AbsX(hA), 111);
    EXPECT_EQ(AbsX(hB), 212);
    pTesk->ReleasePanel(hC); // a pinned panel goes first
    pTesk->ReleasePanel(hFirst);
    EXPECT_EQ(AbsX(hA), 1) << "pinned to the released sibling: the plain position";
    EXPECT_EQ(AbsX(hB), 212) << "pinned elsewhere since: still pinned";
    s->SetSiblingPin(hA, hSecond, PIN_TOPLEFT, PIN_TOPRIGHT);
    // A null sibling removes the pin. hA is pinned to the same sibling, so unpinning and then
    // releasing hB must take only hB's own entry away.
    s->SetSiblingPin(hB, 0, 0, 0);
    pTesk->ReleasePanel(hB);
    EXPECT_EQ(AbsX(hA), 211) << "another panel's unpinning and release keep this pin";
    pTesk->ReleasePanel(hSecond);
    EXPECT_EQ(AbsX(hA), 1);
    for (PanelHandle hPanel : {hA, hRoot})
        pTesk->ReleasePanel(hPanel);
}

TEST_F(PanelStore, DeletePanelDetachesEvenWithoutAClient)
{
    // A child without a client (or whose client keeps its handle) still leaves the parent, so
    // the parent's destructor loop ends.
    TestPanel* pParent = NewPanel("parent");
    const PanelHandle hBare = m.m_pTesk->AllocatePanel();
    m.m_pPanel->SetParent(hBare, pParent->Handle());
    // With no client to destroy, DeletePanel only takes the panel out of its parent. The handle is
    // still allocated afterwards, so the test releases it itself.
    m.m_pPanel->DeletePanel(hBare);
    EXPECT_EQ(m.m_pPanel->GetChildCount(pParent->Handle()), 0);
    EXPECT_EQ(m.m_pPanel->GetParent(hBare), 0u);
    m.m_pTesk->ReleasePanel(hBare);

    // The parent's destructor: auto-delete children go, others are detached.
    TestPanel* pKeep = NewPanel("keep", pParent->Handle());
    pKeep->SetAutoDelete(false);
    NewPanel("autodelete", pParent->Handle());
    // The counter is static and runs on across tests, so only the difference counts: the parent
    // and the auto-delete child make 2, and pKeep lives on as a root.
    const int nBefore = TestPanel::s_nDestroyed;
    pParent->DeletePanel();
    EXPECT_EQ(TestPanel::s_nDestroyed, nBefore + 2);
    EXPECT_EQ(m.m_pPanel->GetParent(pKeep->Handle()), 0u);
}

} // namespace
} // namespace tesk2_test
