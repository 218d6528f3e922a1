// Panel painting on the real UI core: what each setter does to the window (painted again, or
// left alone when nothing changed), the order of the paint passes with both kinds of border,
// nested opacity, the background cut-out and the rounded box.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "toolkit/Panel.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// A border that logs when it paints and paints nothing.
class LogBorder final : public ITeskBorder
{
  public:
    LogBorder(bool bPaintsFirst, std::vector<std::string>* pLog)
        : m_bPaintsFirst(bPaintsFirst), m_pLog(pLog)
    {
    }
    ~LogBorder() override = default;
    void PaintAround(PanelHandle) override { m_pLog->push_back("border"); }
    void Paint(int, int, int, int, int, int, int) override {}
    void GetInset(int& l, int& t, int& r, int& b) override { l = t = r = b = 1; }
    void SetInset(int, int, int, int) override {}
    const char* GetName() override { return "LogBorder"; }
    int GetBackgroundType() override { return 0; }
    bool PaintsFirst() override { return m_bPaintsFirst; }
    void GetPaintedDepth(int& l, int& t, int& r, int& b) override { l = t = r = b = 1; }

  private:
    bool m_bPaintsFirst;
    std::vector<std::string>* m_pLog;
};

// Logs its paint passes with the surface's alpha multiplier at that moment.
class PassPanel final : public tesk::Panel
{
  public:
    PassPanel(tesk::Panel* pParent, const char* pszName, std::vector<std::string>* pLog)
        : tesk::Panel(pParent, pszName), m_pLog(pLog)
    {
        SetPostChildPaintEnabled(true);
    }
    void PaintBackground() override { Note("background"); }
    void Paint() override { Note("paint"); }
    void PostChildPaint() override { Note("post"); }
    std::vector<float> m_Alphas;

  private:
    void Note(const char* pszPass)
    {
        m_pLog->push_back(std::string(GetName()) + ":" + pszPass);
        m_Alphas.push_back(g_pTeskSurface->GetAlphaMultiplier());
    }
    std::vector<std::string>* m_pLog;
};

// A panel that says whether it covers its area.
class CoveringPanel final : public tesk::Panel
{
  public:
    CoveringPanel(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName) {}
    bool CoversItsArea() override { return m_bCovers; }
    bool m_bCovers = true;
};

using PanelPaintTest = PanelTreeTest;

TEST_F(PanelPaintTest, EverySetterOfWhatThePanelShowsPaintsTheWindowAgainAndNoChangeDoesNot)
{
    auto* pPanel = new tesk::Panel(m_pRoot, "shown");
    auto* pChild = new tesk::Panel(pPanel, "child");
    pPanel->SetBounds(10, 10, 100, 50);
    std::vector<std::string> borderLog;
    LogBorder border(false, &borderLog);
    ExpectRepaints({
        {"nothing", [] {}, false},
        {"SetBgColor", [&] { pPanel->SetBgColor(Color(1, 2, 3, 255)); }, true},
        {"SetBgColor same", [&] { pPanel->SetBgColor(Color(1, 2, 3, 255)); }, false},
        {"SetFgColor", [&] { pPanel->SetFgColor(Color(4, 5, 6, 255)); }, true},
        {"SetEnabled", [&] { pPanel->SetEnabled(false); }, true},
        {"SetEnabled same", [&] { pPanel->SetEnabled(false); }, false},
        {"SetPaintBackgroundEnabled", [&] { pPanel->SetPaintBackgroundEnabled(false); }, true},
        {"SetPaintEnabled", [&] { pPanel->SetPaintEnabled(false); }, true},
        {"SetPaintBorderEnabled", [&] { pPanel->SetPaintBorderEnabled(false); }, true},
        {"SetPostChildPaintEnabled", [&] { pPanel->SetPostChildPaintEnabled(true); }, true},
        {"SetPaintBackgroundType", [&] { pPanel->SetPaintBackgroundType(2); }, true},
        {"SetRoundedCorners", [&] { pPanel->SetRoundedCorners(5); }, true},
        {"SetAlpha", [&] { pPanel->SetAlpha(128.0f); }, true},
        {"SetBorder", [&] { pPanel->SetBorder(&border); }, true},
        {"SetBackgroundCutoutPanel", [&] { pPanel->SetBackgroundCutoutPanel(pChild); }, true},
        {"ApplyInfo alpha",
         [&] {
             KeyValuesOwner pInfo(new KeyValues("alpha"));
             pInfo->WriteFloat(nullptr, 200.0f);
             EXPECT_TRUE(pPanel->ApplyInfo(pInfo.Get()));
         },
         true},
        {"InvalidateLayout now", [&] { pPanel->InvalidateLayout(true, false); }, true},
        {"InvalidateLayout later", [&] { pPanel->InvalidateLayout(false, false); }, true},
        {"Repaint", [&] { pPanel->Repaint(); }, true},
        {"Repaint message",
         [&] {
             m.m_pTesk->PostMessage(pPanel->GetPanelHandle(), new KeyValues("Repaint"), 0);
             Frame(); // delivered during this frame, painted in the next
         },
         true},
    });
}

TEST_F(PanelPaintTest, ACursorRestingOnANestedPanelPaintsNothing)
{
    // The mouse tick of every frame reaches the panel under the cursor and is handed up through
    // its ancestors; none of them changes what it shows.
    auto* pOuter = new tesk::Panel(m_pRoot, "outer");
    auto* pInner = new tesk::Panel(pOuter, "inner");
    pOuter->SetBounds(10, 10, 200, 100);
    pInner->SetBounds(10, 10, 50, 30);
    int x = 25, y = 25;
    pInner->LocalToScreen(x, y);
    User().MoveTo(x, y);
    Frame(2);
    ASSERT_EQ(g_pTeskInput->GetMouseOver(), pInner->GetPanelHandle());
    const int nBefore = m.m_pSurfaceTest->GetPresentCount();
    Frame(10);
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nBefore);
}

TEST_F(PanelPaintTest, PassesRunInOrderWithTheBorderUnderTheBackgroundOrAfterTheChildren)
{
    struct Case
    {
        bool bPaintsFirst;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true,
         {"border", "parent:background", "parent:paint", "child:background", "child:paint",
          "child:post", "parent:post"}},
        {false,
         {"parent:background", "parent:paint", "child:background", "child:paint", "child:post",
          "border", "parent:post"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        LogBorder border(c.bPaintsFirst, &log);
        auto* pParent = new PassPanel(m_pRoot, "parent", &log);
        pParent->SetBounds(0, 0, 200, 100);
        auto* pChild = new PassPanel(pParent, "child", &log);
        auto* pHidden = new PassPanel(pParent, "hidden", &log);
        pHidden->SetVisible(false);
        Frame();
        pParent->SetBorder(&border);
        log.clear();
        pParent->Repaint();
        Frame();
        EXPECT_EQ(log, c.expected) << (c.bPaintsFirst ? "border first" : "border last");
        pParent->SetBorder(nullptr);
        delete pParent;
        (void)pChild;
    }
}

TEST_F(PanelPaintTest, OpacityMultipliesDownTheTreeAndIsRestoredAfterTheSubtree)
{
    std::vector<std::string> log;
    auto* pParent = new PassPanel(m_pRoot, "parent", &log);
    auto* pChild = new PassPanel(pParent, "child", &log);
    Frame(); // the first frame gives the variables their defaults ("alpha" 255)
    pParent->SetAlpha(128.0f);
    pChild->SetAlpha(128.0f);
    pParent->m_Alphas.clear();
    pChild->m_Alphas.clear();
    Frame();
    const float flHalf = 128.0f / 255.0f;
    ASSERT_EQ(pParent->m_Alphas.size(), 3u); // background, paint, post
    ASSERT_EQ(pChild->m_Alphas.size(), 3u);
    EXPECT_NEAR(pParent->m_Alphas[0], flHalf, 1e-6);
    EXPECT_NEAR(pChild->m_Alphas[1], flHalf * flHalf, 1e-6);
    EXPECT_NEAR(pParent->m_Alphas[2], flHalf, 1e-6) << "restored after the child's subtree";
    EXPECT_NEAR(g_pTeskSurface->GetAlphaMultiplier(), 1.0f, 1e-6);
}

// What shows in a rectangle of a panel that covers its area is its own drawing, unless it or an
// ancestor is translucent or draws over it after its children there (borders of one line).
TEST_F(PanelPaintTest, ARectangleShowsThePanelsOwnDrawingUnlessAnAncestorDrawsOverOrThrough)
{
    std::vector<std::string> log;
    LogBorder first(true, &log), last(false, &log);
    auto* pParent = new tesk::Panel(m_pRoot, "parent");
    pParent->SetBounds(0, 0, 200, 100);
    auto* pPanel = new CoveringPanel(pParent, "covering");
    pPanel->SetBounds(0, 10, 100, 50); // along the parent's left edge
    Frame(); // the first frame gives the variables their defaults ("alpha" 255)
    struct Case
    {
        const char* pszName;
        std::function<void()> set;
        bool bInside, bAtTheEdge; // a rectangle clear of the left edge, one at it
    };
    const Case cases[] = {
        {"nothing over it", [] {}, true, true},
        {"a panel that does not cover its area", [&] { pPanel->m_bCovers = false; }, false, false},
        {"a translucent parent", [&] { pParent->SetAlpha(128.0f); }, false, false},
        {"a parent's pass after its children", [&] { pParent->SetPostChildPaintEnabled(true); },
         false, false},
        {"a parent's border painted first", [&] { pParent->SetBorder(&first); }, true, true},
        {"a parent's border painted last", [&] { pParent->SetBorder(&last); }, true, false},
        {"its own border painted last", [&] { pPanel->SetBorder(&last); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        c.set();
        EXPECT_EQ(pPanel->IsOwnDrawingShownIn(5, 5, 50, 30), c.bInside);
        EXPECT_EQ(pPanel->IsOwnDrawingShownIn(0, 5, 50, 30), c.bAtTheEdge);
        pPanel->m_bCovers = true;
        pParent->SetAlpha(255.0f);
        pParent->SetPostChildPaintEnabled(false);
        pParent->SetBorder(nullptr);
        pPanel->SetBorder(nullptr);
    }
    delete pParent;
}

// A repaint that lies wholly inside a child covering its area at full opacity passes over the
// parent's background, which the child would paint over at once; the parent's other passes
// still run, and a repaint reaching past the child, a child that does not cover, a hidden one or
// a translucent parent paint the background as before.
TEST_F(PanelPaintTest, ABackgroundWhollyUnderACoveringChildIsPassedOver)
{
    std::vector<std::string> log;
    auto* pParent = new PassPanel(m_pRoot, "parent", &log);
    pParent->SetBounds(0, 0, 200, 100);
    auto* pChild = new CoveringPanel(pParent, "covering");
    pChild->SetBounds(20, 10, 100, 50);
    Frame(); // the first frame gives the variables their defaults ("alpha" 255)
    // Both in the parent's coordinates: one within the child's rectangle, one across its edge.
    const auto inside = [&] {
        g_pTeskSurface->InvalidatePanelArea(pParent->GetPanelHandle(), 30, 20, 80, 40);
    };
    const auto past = [&] {
        g_pTeskSurface->InvalidatePanelArea(pParent->GetPanelHandle(), 10, 20, 60, 40);
    };
    struct Case
    {
        const char* pszName;
        std::function<void()> set;
        std::function<void()> invalidate;
        bool bBackground;
    };
    const Case cases[] = {
        {"inside the covering child", [] {}, inside, false},
        {"reaching past the child", [] {}, past, true},
        {"a child that does not cover its area", [&] { pChild->m_bCovers = false; }, inside, true},
        {"a hidden child", [&] { pChild->SetVisible(false); }, inside, true},
        {"a translucent parent", [&] { pParent->SetAlpha(128.0f); }, inside, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        c.set();
        Frame();
        log.clear();
        c.invalidate();
        Frame();
        const std::vector<std::string> expected =
            c.bBackground
                ? std::vector<std::string>{"parent:background", "parent:paint", "parent:post"}
                : std::vector<std::string>{"parent:paint", "parent:post"};
        EXPECT_EQ(log, expected);
        pChild->m_bCovers = true;
        pChild->SetVisible(true);
        pParent->SetAlpha(255.0f);
    }
    delete pParent;
}

TEST_F(PanelPaintTest, APanelOutsideItsParentPaintsNothingOfItselfButItsChildrenAreVisited)
{
    std::vector<std::string> log;
    auto* pParent = new PassPanel(m_pRoot, "parent", &log);
    pParent->SetBounds(0, 0, 0, 0);
    auto* pChild = new PassPanel(pParent, "child", &log);
    (void)pChild;
    Frame();
    EXPECT_TRUE(log.empty());
    // A popup child paints as its own root, so only the parent's empty clip is tested here:
    // forcing the subtree paints nothing of either panel.
    log.clear();
    pParent->PaintTree(true, true);
    EXPECT_TRUE(log.empty());
}

// Three panels on a coloured root: the middle one's background leaves its cut-out child's area
// unfilled while the child is visible.
TEST_F(PanelPaintTest, TheBackgroundCutOutLeavesTheVisibleChildsAreaUnfilled)
{
    Frame(); // the root takes its scheme colours first
    m_pRoot->SetBgColor(Color(0, 0, 255, 255));
    auto* pPanel = new tesk::Panel(m_pRoot, "panel");
    pPanel->SetBounds(10, 10, 100, 60);
    auto* pCutout = new tesk::Panel(pPanel, "cutout");
    pCutout->SetBounds(20, 20, 30, 20);
    pCutout->SetPaintBackgroundEnabled(false);
    pPanel->SetBackgroundCutoutPanel(pCutout);
    Frame();
    pPanel->SetBgColor(Color(255, 0, 0, 255));
    Frame();
    const std::vector<int> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(PixelAt(15, 15), red);
    EXPECT_EQ(PixelAt(105, 65), red);
    EXPECT_EQ(PixelAt(35, 35), blue) << "inside the cut-out";
    EXPECT_EQ(PixelAt(59, 49), blue);
    EXPECT_EQ(PixelAt(60, 35), red) << "right of the cut-out";
    EXPECT_EQ(PixelAt(35, 50), red) << "below the cut-out";
    pCutout->SetVisible(false);
    Frame();
    EXPECT_EQ(PixelAt(35, 35), red) << "a hidden cut-out leaves nothing unfilled";
}

TEST_F(PanelPaintTest, TheRoundedBoxTexturesTheCornersOfItsMaskAndNothingWithoutTextures)
{
    Frame();
    m_pRoot->SetBgColor(Color(0, 0, 255, 255));
    auto* pBox = new tesk::Panel(m_pRoot, "box");
    pBox->SetBounds(10, 10, 60, 40);
    Frame();
    pBox->SetBgColor(Color(0, 255, 0, 255));
    pBox->SetPaintBackgroundType(2);
    pBox->SetRoundedCorners(5); // top-left and bottom-left rounded
    Frame();
    const std::vector<int> green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(PixelAt(10, 10), blue) << "top-left outer pixel: rounded";
    EXPECT_EQ(PixelAt(10, 49), blue) << "bottom-left: rounded";
    EXPECT_EQ(PixelAt(69, 10), green) << "top-right: filled";
    EXPECT_EQ(PixelAt(69, 49), green) << "bottom-right: filled";
    EXPECT_EQ(PixelAt(40, 30), green) << "the middle";

    // Without one of the four textures the box draws nothing.
    KeyValuesOwner pInfo(new KeyValues("Texture3"));
    pInfo->WriteString(nullptr, "");
    EXPECT_TRUE(pBox->ApplyInfo(pInfo.Get()));
    Frame();
    EXPECT_EQ(PixelAt(40, 30), blue);
}

TEST_F(PanelPaintTest, WithoutItsSchemeThePanelKeepsItsSchemeWorkPending)
{
    auto* pPanel = new tesk::Panel(m_pRoot, "orphan");
    pPanel->SetScheme(9999); // no such scheme
    Frame();
    EXPECT_NE(pPanel->GetFlags() & tesk::Panel::PANEL_NEEDS_SCHEME_UPDATE, 0);
    EXPECT_EQ(pPanel->GetFlags() & tesk::Panel::PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED, 0);
    pPanel->SetScheme(m.m_hScheme);
    Frame();
    EXPECT_EQ(pPanel->GetFlags() & tesk::Panel::PANEL_NEEDS_SCHEME_UPDATE, 0);
}

} // namespace
} // namespace toolkit_test
