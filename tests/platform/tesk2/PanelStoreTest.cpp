// The panel store: handles and generations, defaults, the tree, z order, geometry, clipping,
// pins, and the store-side deletion guarantees.
#include "TeskTestSupport.h"
#include "tesk/itesksurface.h"

#include <algorithm>

namespace tesk2_test {
namespace {

class PanelStore : public TeskTest
{
};

TEST_F(PanelStore, ReleasedHandlesStayDeadWhenTheirSlotIsReused)
{
    ITesk* pTesk = m.m_pTesk;
    ITeskPanel* pStore = m.m_pPanel;
    const PanelHandle hOld = pTesk->AllocatePanel();
    ASSERT_NE(hOld, 0u);
    EXPECT_EQ(hOld & 0x80000000u, 0u) << "fits an int KeyValues key";
    const HPanel hOldSerial = pTesk->PanelToHandle(hOld);
    EXPECT_EQ(pTesk->HandleToPanel(hOldSerial), hOld);
    pStore->SetPos(hOld, 5, 6);
    pTesk->ReleasePanel(hOld);
    EXPECT_EQ(pTesk->HandleToPanel(hOldSerial), 0u);
    EXPECT_EQ(pTesk->PanelToHandle(hOld), INVALID_HPANEL);

    // Allocate until the old slot comes back: its new tenant has another handle.
    std::vector<PanelHandle> handles;
    bool bReused = false;
    for (int i = 0; i < 5000 && !bReused; ++i) {
        handles.push_back(pTesk->AllocatePanel());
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
    while (held.empty() || held.back() >> 20 != 1)
        held.push_back(pTesk->AllocatePanel());
    std::vector<HPanel> serials;
    std::vector<PanelHandle> handles;
    for (int i = 0; i < 2100; ++i) {
        const PanelHandle hPanel = pTesk->AllocatePanel();
        ASSERT_NE(hPanel, 0u);
        handles.push_back(hPanel);
        serials.push_back(pTesk->PanelToHandle(hPanel));
        pTesk->ReleasePanel(hPanel);
    }
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end())
        << "a handle was given twice";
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
    EXPECT_EQ(s->GetPanelObject(h, "teskTESTS"),
              reinterpret_cast<tesk::Panel*>(m.m_pPanel->GetClientPanel(h)));
    EXPECT_EQ(s->GetPanelObject(h, "OtherModule"), nullptr);
}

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
    s->SetZPos(a, 0);
    EXPECT_EQ(Children(), (std::vector<PanelHandle>{a, c, b}));
    EXPECT_EQ(s->GetChild(root, 1), c);

    EXPECT_TRUE(s->HasParent(a, a));
    EXPECT_TRUE(s->HasParent(a, root));
    EXPECT_FALSE(s->HasParent(root, a));
    EXPECT_FALSE(s->HasParent(a, 0));
    s->SetParent(root, a); // would make a cycle
    EXPECT_EQ(s->GetParent(root), 0u);
    s->SetParent(b, 0);
    EXPECT_EQ(s->GetChildCount(root), 2);
    EXPECT_FALSE(s->HasParent(b, root));
}

TEST_F(PanelStore, CyclesAreRefusedAtAnyDepthAndDeepTreesAddUp)
{
    ITesk* pTesk = m.m_pTesk;
    ITeskPanel* s = m.m_pPanel;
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
    s->GetClipRect(hDeepest, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}),
              std::vector<int>({kDepth, 2 * kDepth, 2001, 2002}));
    s->SetVisible(hTop, false);
    EXPECT_FALSE(s->IsFullyVisible(hDeepest));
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
    s->GetClipRect(child, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({100, 25, 110, 55}));

    // A popup stands in screen coordinates and is not clipped by its parent.
    const PanelHandle popup = NewPanel("popup", child)->Handle();
    s->SetPos(popup, 500, 400);
    s->SetSize(popup, 50, 40);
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

TEST_F(PanelStore, DeletePanelDetachesEvenWithoutAClient)
{
    // A child without a client (or whose client keeps its handle) still leaves the parent, so
    // the parent's destructor loop ends.
    TestPanel* pParent = NewPanel("parent");
    const PanelHandle hBare = m.m_pTesk->AllocatePanel();
    m.m_pPanel->SetParent(hBare, pParent->Handle());
    m.m_pPanel->DeletePanel(hBare);
    EXPECT_EQ(m.m_pPanel->GetChildCount(pParent->Handle()), 0);
    EXPECT_EQ(m.m_pPanel->GetParent(hBare), 0u);
    m.m_pTesk->ReleasePanel(hBare);

    // The parent's destructor: auto-delete children go, others are detached.
    TestPanel* pKeep = NewPanel("keep", pParent->Handle());
    pKeep->SetAutoDelete(false);
    NewPanel("autodelete", pParent->Handle());
    const int nBefore = TestPanel::s_nDestroyed;
    pParent->DeletePanel();
    EXPECT_EQ(TestPanel::s_nDestroyed, nBefore + 2);
    EXPECT_EQ(m.m_pPanel->GetParent(pKeep->Handle()), 0u);
}

} // namespace
} // namespace tesk2_test
