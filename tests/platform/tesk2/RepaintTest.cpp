// A window is painted only where something changed it: every kind of change presents a frame
// whose pixels equal those of a forced full repaint, a frame paints only the panels that show in
// the changed area, and a scene where nothing changes presents nothing (headless, on the
// virtual screen).
#include "DrawTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesktest.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tesk2_draw_test;

namespace {

constexpr int kScreenWide = 640, kScreenTall = 480;

// A rectangle by its corners, x1 and y1 exclusive.
struct Box
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box& other) const
    {
        return x0 == other.x0 && y0 == other.y0 && x1 == other.x1 && y1 == other.y1;
    }
};

// A panel that fills itself with its colour (grey when disabled) and an optional texture in
// its middle; "SetColor" {r, g, b} and a press change the colour and ask for a repaint, as a
// control does; "Remember" {r, g, b} changes it without asking. It counts its paints.
class ScenePanel final : public tesk2_support::ClientPanelStub
{
  public:
    ScenePanel(const Modules& modules, PanelHandle hParent, Color color)
        : ClientPanelStub("ScenePanel"), m_Color(color), m(modules)
    {
        m_hPanel = m.m_pTesk->AllocatePanel();
        m.m_pPanel->BindClientPanel(m_hPanel, this);
        if (hParent)
            m.m_pPanel->SetParent(m_hPanel, hParent);
    }
    ~ScenePanel() override
    {
        m.m_pPanel->SetParent(m_hPanel, 0);
        while (m.m_pPanel->GetChildCount(m_hPanel) > 0)
            m.m_pPanel->SetParent(m.m_pPanel->GetChild(m_hPanel, 0), 0);
        m.m_pTesk->ReleasePanel(m_hPanel);
    }
    PanelHandle Handle() const { return m_hPanel; }

    void PaintTree(bool, bool) override
    {
        if (!m.m_pPanel->IsVisible(m_hPanel))
            return;
        ++m_nPaints;
        ITeskSurface* s = m.m_pSurface;
        int w = 0, t = 0;
        m.m_pPanel->GetSize(m_hPanel, w, t);
        s->PushPanelContext(m_hPanel, true);
        Box clip;
        if (s->GetDrawClip(clip.x0, clip.y0, clip.x1, clip.y1))
            m_DrawClips.push_back(clip);
        if (m.m_pPanel->IsEnabled(m_hPanel))
            s->SetDrawColor(m_pScheme ? m_pScheme->GetColor("Scene", m_Color) : m_Color);
        else
            s->SetDrawColorRGBA(128, 128, 128, 255);
        s->FillRect(0, 0, w, t);
        if (m_nTexture > 0) {
            s->SetDrawColorRGBA(255, 255, 255, 255);
            s->BindTexture(m_nTexture);
            s->DrawTexturedRect(w / 4, t / 4, w * 3 / 4, t * 3 / 4);
        }
        if (m_nShapeTexture > 0) {
            // A fade, a textured quad and a slanted line over the whole panel.
            s->SetDrawColorRGBA(250, 250, 250, 200);
            s->FillRectFade(0, 0, w, t, 255, 0, true);
            const float fw = static_cast<float>(w), ft = static_cast<float>(t);
            const TeskVertex_t quad[4] = {{fw * 0.1f, ft * 0.2f, 0.0f, 0.0f},
                                          {fw * 0.9f, ft * 0.1f, 1.0f, 0.0f},
                                          {fw * 0.8f, ft * 0.9f, 1.0f, 1.0f},
                                          {fw * 0.2f, ft * 0.8f, 0.0f, 1.0f}};
            s->SetDrawColorRGBA(255, 255, 255, 255);
            s->BindTexture(m_nShapeTexture);
            s->DrawTexturedPolygon(4, quad, true);
            s->SetDrawColorRGBA(250, 250, 40, 255);
            s->DrawLine(3, 2, w - 5, t - 3);
        }
        DrawNumberedRows(s, m_nFirstRow, m_nLitRow, w, t, m_nRowTall);
        s->PopPanelContext(m_hPanel);
        int nCount = 0;
        const PanelHandle* pChildren = m.m_pPanel->GetChildList(m_hPanel, &nCount);
        std::vector<PanelHandle> children(pChildren, pChildren + nCount);
        for (PanelHandle hChild : children)
            if (s->ShouldPaintChild(hChild))
                m.m_pPanel->PaintChildTree(hChild, true, true);
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m.m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }
    PanelHandle HitTest(int x, int y, bool) override
    {
        if (!m.m_pPanel->IsVisible(m_hPanel))
            return 0;
        int ax = 0, ay = 0, w = 0, t = 0;
        m.m_pPanel->GetAbsPos(m_hPanel, ax, ay);
        m.m_pPanel->GetSize(m_hPanel, w, t);
        if (x < ax || y < ay || x >= ax + w || y >= ay + t)
            return 0;
        int nCount = 0;
        const PanelHandle* pChildren = m.m_pPanel->GetChildList(m_hPanel, &nCount);
        for (int i = nCount - 1; i >= 0; --i)
            if (!m.m_pPanel->IsPopup(pChildren[i]))
                if (PanelHandle hHit = m.m_pPanel->HitTestSubtree(pChildren[i], x, y, false))
                    return hHit;
        return m_hPanel;
    }
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle) override
    {
        const char* pszName = pMessage->KeyName();
        const Color color(pMessage->ReadInt("r"), pMessage->ReadInt("g"), pMessage->ReadInt("b"),
                          255);
        if (strcmp(pszName, "SetColor") == 0 || strcmp(pszName, "Remember") == 0)
            m_Color = color;
        else if (strcmp(pszName, "MousePressed") == 0)
            m_Color = Color(255, 255, 0, 255);
        else
            return;
        if (strcmp(pszName, "Remember") != 0)
            m.m_pSurface->InvalidatePanel(m_hPanel);
    }

    // Moves the rows nRows down (up when negative) and asks the surface to move their pixels.
    void ScrollRows(int nRows)
    {
        int w = 0, t = 0;
        m.m_pPanel->GetSize(m_hPanel, w, t);
        m_nFirstRow -= nRows;
        m.m_pSurface->ScrollPanelArea(m_hPanel, 0, 0, w, t, nRows * m_nRowTall);
    }

    Color m_Color;
    int m_nPaints = 0;
    std::vector<Box> m_DrawClips; // GetDrawClip's in each paint
    // When set, numbered rows of this height over the fill (DrawNumberedRows).
    int m_nRowTall = 0;
    int m_nFirstRow = 0;
    int m_nLitRow = -1;
    int m_nTexture = 0;               // drawn scaled in the middle
    int m_nShapeTexture = 0;          // when set, the shapes are drawn with it
    ITeskScheme* m_pScheme = nullptr; // when set, the colour "Scene" of the scheme

  private:
    const Modules& m;
};

ITeskTest* GetTestHooks()
{
    static ITeskTest* s_pTest = [] {
        InterfaceFactoryFn pfn = tesk2_support::LoadModuleFactory("tesk2.so");
        return pfn ? static_cast<ITeskTest*>(pfn(TESK_TEST_INTERFACE_VERSION, nullptr)) : nullptr;
    }();
    return s_pTest;
}

class Repaint : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTestHooks(), nullptr);
        ASSERT_FALSE(m.m_pSurfaceTest->IsMultiWindow());
        // A checker of four texels, so that where a texel lands shows.
        const unsigned char kChecker[16] = {255, 0, 0, 255, 0, 255, 0,   255,
                                            0,   0, 0, 255, 0, 0,   255, 255};
        m_nChecker = m.m_pSurface->CreateTexture(false);
        m.m_pSurface->SetTextureRGBA(m_nChecker, kChecker, 2, 2);
        BuildScene();
    }
    void TearDown() override
    {
        ClearScene();
        m.m_pSurface->DestroyTexture(m_nChecker);
        DrawTest::TearDown();
    }
    void BuildScene()
    {
        // A frame with two overlapping children, and a second frame over part of it.
        m_pFrame = Add(0, {40, 40, 90, 255});
        m.m_pPanel->SetPos(m_pFrame->Handle(), 20, 20);
        m.m_pPanel->SetSize(m_pFrame->Handle(), 300, 200);
        m.m_pSurface->CreatePopupWindow(m_pFrame->Handle(), false, true, false, true, true);
        m_pLeft = Add(m_pFrame->Handle(), {200, 30, 30, 255});
        m.m_pPanel->SetPos(m_pLeft->Handle(), 20, 20);
        m.m_pPanel->SetSize(m_pLeft->Handle(), 100, 80);
        m_pRight = Add(m_pFrame->Handle(), {30, 200, 30, 255});
        m.m_pPanel->SetPos(m_pRight->Handle(), 80, 60);
        m.m_pPanel->SetSize(m_pRight->Handle(), 100, 80);
        m_pOther = Add(0, {220, 220, 220, 255});
        m.m_pPanel->SetPos(m_pOther->Handle(), 250, 150);
        m.m_pPanel->SetSize(m_pOther->Handle(), 120, 100);
        m.m_pSurface->CreatePopupWindow(m_pOther->Handle(), false, true, false, true, true);
        Settle();
    }
    void ClearScene()
    {
        for (auto it = m_Scene.rbegin(); it != m_Scene.rend(); ++it)
            delete *it;
        m_Scene.clear();
        if (m_nTexture > 0)
            m.m_pSurface->DestroyTexture(m_nTexture);
        m_nTexture = 0;
    }
    ScenePanel* Add(PanelHandle hParent, Color color)
    {
        m_Scene.push_back(new ScenePanel(m, hParent, color));
        return m_Scene.back();
    }
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            Frame();
    }
    std::vector<unsigned char> Screen()
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(kScreenWide) * kScreenTall * 4);
        EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kScreenWide, kScreenTall, pixels.data()));
        return pixels;
    }

    ScenePanel* m_pFrame = nullptr;
    ScenePanel* m_pLeft = nullptr;
    ScenePanel* m_pRight = nullptr;
    ScenePanel* m_pOther = nullptr;
    std::vector<ScenePanel*> m_Scene;
    int m_nTexture = 0;
    int m_nChecker = 0;
};

TEST_F(Repaint, EachKindOfChangePresentsWhatAFullRepaintShows)
{
    const unsigned char kBlue[4] = {0, 0, 255, 255}; // B, G, R, A: a red texel
    struct Case
    {
        const char* pszName;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"message delivered",
         [&] {
             m.m_pTesk->PostMessage(m_pLeft->Handle(), new KeyValues("SetColor", "r", 0, "g", 0), 0,
                                    0.0f);
         }},
        {"input routed",
         [&] {
             GetTestHooks()->InjectCursorMove(20 + 80 + 90, 20 + 60 + 70);
             GetTestHooks()->InjectMouseButton(MOUSE_LEFT, true, 1);
             GetTestHooks()->InjectMouseButton(MOUSE_LEFT, false, 1);
         }},
        {"InvalidatePanel",
         [&] {
             m_pRight->m_Color = Color(0, 0, 250, 255);
             m.m_pSurface->InvalidatePanel(m_pRight->Handle());
         }},
        {"under a popup",
         [&] {
             // The frame repaints whole; the popup over part of it stays on top.
             m_pFrame->m_Color = Color(90, 40, 40, 255);
             m.m_pSurface->InvalidatePanel(m_pFrame->Handle());
         }},
        {"position", [&] { m.m_pPanel->SetPos(m_pLeft->Handle(), 5, 100); }},
        {"size", [&] { m.m_pPanel->SetSize(m_pRight->Handle(), 40, 30); }},
        {"visibility", [&] { m.m_pPanel->SetVisible(m_pLeft->Handle(), false); }},
        {"z-order", [&] { m.m_pPanel->MoveToFront(m_pLeft->Handle()); }},
        {"z position", [&] { m.m_pPanel->SetZPos(m_pRight->Handle(), -1); }},
        {"parent", [&] { m.m_pPanel->SetParent(m_pRight->Handle(), m_pOther->Handle()); }},
        {"enabled state", [&] { m.m_pPanel->SetEnabled(m_pLeft->Handle(), false); }},
        {"texture update",
         [&] {
             // The texture is drawn from the start; only its pixels change.
             m.m_pSurface->SetTextureRGBA(m_nTexture, kBlue, 1, 1);
         }},
        {"popup created",
         [&] {
             ScenePanel* pMenu = Add(0, {250, 120, 0, 255});
             m.m_pPanel->SetPos(pMenu->Handle(), 400, 40);
             m.m_pPanel->SetSize(pMenu->Handle(), 60, 90);
             m.m_pSurface->CreatePopupWindow(pMenu->Handle(), false, false, false, true, true);
         }},
        {"popup deleted",
         [&] {
             m_Scene.erase(std::find(m_Scene.begin(), m_Scene.end(), m_pOther));
             delete m_pOther;
             m_pOther = nullptr;
         }},
        {"popup order", [&] { m.m_pSurface->MovePopupToFront(m_pFrame->Handle()); }},
    };
    const unsigned char kGreen[4] = {0, 255, 0, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ClearScene();
        BuildScene();
        m_nTexture = m.m_pSurface->CreateTexture(false);
        m.m_pSurface->SetTextureRGBA(m_nTexture, kGreen, 1, 1);
        m_pLeft->m_nTexture = m_nTexture;
        m_pFrame->m_nShapeTexture = m_nChecker; // cut by every change inside the frame
        m.m_pSurfaceTest->RepaintAll();
        Settle();
        const std::vector<unsigned char> before = Screen();
        const int nPresents = m.m_pSurfaceTest->GetPresentCount();
        c.change();
        Frame();
        EXPECT_GT(m.m_pSurfaceTest->GetPresentCount(), nPresents) << "nothing was presented";
        const std::vector<unsigned char> changed = Screen();
        EXPECT_NE(changed, before) << "the change shows nothing";
        m.m_pSurfaceTest->RepaintAll();
        Frame();
        EXPECT_TRUE(Screen() == changed) << "the presented frame differs from a full repaint";
    }
}

TEST_F(Repaint, SchemeReloadPresentsTheReloadedColours)
{
    const char* kScheme = "Scheme { Colors { Scene \"200 30 30 255\" } }";
    WriteFile("resource/repaint.res", kScheme);
    const SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile(
        TempPath("resource/repaint.res").c_str(), FreshSchemeTag("RepaintScheme").c_str());
    ASSERT_NE(hScheme, 0u);
    m_pLeft->m_pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    m.m_pSurfaceTest->RepaintAll();
    Settle();
    EXPECT_EQ(PixelAt(20 + 30, 20 + 30).r, 200);
    const int nPresents = m.m_pSurfaceTest->GetPresentCount();
    WriteFile("resource/repaint.res", "Scheme { Colors { Scene \"30 30 200 255\" } }");
    m.m_pSchemes->ReloadSchemes();
    Frame();
    EXPECT_GT(m.m_pSurfaceTest->GetPresentCount(), nPresents) << "nothing was presented";
    EXPECT_EQ(PixelAt(20 + 30, 20 + 30).b, 200);
    const std::vector<unsigned char> reloaded = Screen();
    m.m_pSurfaceTest->RepaintAll();
    Frame();
    EXPECT_TRUE(Screen() == reloaded) << "the presented frame differs from a full repaint";
}

TEST_F(Repaint, UnchangingScenePresentsNothing)
{
    // Focus and mouse-over ticks arrive every frame; they change nothing by themselves.
    GetTestHooks()->InjectCursorMove(100, 100);
    m.m_pSurface->MovePopupToFront(m_pFrame->Handle());
    Settle();
    const int nPresents = m.m_pSurfaceTest->GetPresentCount();
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents);
    // A setter called with the value the panel has changes nothing either.
    m.m_pPanel->SetPos(m_pLeft->Handle(), 20, 20);
    m.m_pPanel->SetVisible(m_pLeft->Handle(), true);
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents);
    // Nor does a press's raising of the popup in front (it is in its place already).
    m.m_pSurface->MovePopupToFront(m_pFrame->Handle());
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents) << "the front popup was raised";
    // Nor does a forced reload of the file a texture shows (each new panel reloads its corner
    // textures), once the first load has been painted; another file does. A texture no window
    // has drawn yet changes no picture, whatever it is loaded with.
    const char kRedTexel[] = {0, 0, '\xff', '\xff'}; // B, G, R, A
    std::string tga(18, '\0');
    tga[2] = 2;  // true colour
    tga[12] = 1; // 1 x 1
    tga[14] = 1;
    tga[16] = 32;
    tga[17] = 8;
    WriteFile("tesk/reloaded.tga", tga + std::string(kRedTexel, 4));
    // An id given back undrawn comes back first; its texture before may have been drawn.
    m.m_pSurface->DestroyTexture(m.m_pSurface->CreateTexture(false));
    const int nCorner = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nCorner, "tesk/reloaded", 0, true);
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents) << "a texture nothing draws";
    m_pRight->m_nTexture = nCorner;
    m.m_pSurface->InvalidatePanel(m_pRight->Handle());
    Frame();
    const int nLoaded = m.m_pSurfaceTest->GetPresentCount();
    EXPECT_EQ(nLoaded, nPresents + 1);
    for (const char* pszName : {"tesk/reloaded", "tesk/nowhere/missing"}) {
        m.m_pSurface->SetTextureFile(nCorner, pszName, 0, true);
        m.m_pSurface->SetTextureFile(nCorner, pszName, 0, true);
        Frame();
    }
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nLoaded + 1) << "only the other file shows";
    // An id made again after its texture went may still be drawn by a panel that kept it.
    m.m_pSurface->DestroyTexture(nCorner);
    Settle();
    const int nGone = m.m_pSurfaceTest->GetPresentCount();
    const int nReused = m.m_pSurface->CreateTexture(false);
    ASSERT_EQ(nReused, nCorner);
    m.m_pSurface->SetTextureFile(nReused, "tesk/reloaded", 0, true);
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nGone + 1) << "a reused id";
    m_pRight->m_nTexture = 0;
    m.m_pSurface->DestroyTexture(nReused);
    Settle();
    // One change: one present, then quiet again.
    const int nQuiet = m.m_pSurfaceTest->GetPresentCount();
    m.m_pSurface->InvalidatePanel(m_pLeft->Handle());
    Frame();
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nQuiet + 1);
}

TEST_F(Repaint, AMessageOrAPointerMovePresentsNothingByItself)
{
    const int nPresents = m.m_pSurfaceTest->GetPresentCount();
    // Entered, moved and exited over every panel, and a message whose handler asks nothing.
    for (int x = 0; x < 400; x += 20) {
        GetTestHooks()->InjectCursorMove(x, x / 2);
        Frame();
    }
    KeyValues* pRemember = new KeyValues("Remember", "r", 1, "g", 2);
    pRemember->WriteInt("b", 3);
    m.m_pTesk->PostMessage(m_pLeft->Handle(), pRemember, 0, 0.0f);
    Settle();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents);
    EXPECT_EQ(PixelAt(20 + 30, 20 + 30).r, 200) << "the remembered colour is not painted yet";
}

TEST_F(Repaint, AChangePaintsOnlyThePanelsThatShowInItsArea)
{
    ScenePanel* const panels[] = {m_pFrame, m_pLeft, m_pRight, m_pOther};
    struct Case
    {
        const char* pszName;
        int nChanged;             // index into panels
        std::vector<int> painted; // every other panel stays unpainted
    };
    const Case cases[] = {
        // The frame shows under both children; the left child overlaps the right one.
        {"child", 2, {0, 1, 2}},
        // The other popup lies over the frame's corner, away from its children.
        {"popup", 3, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        for (ScenePanel* pPanel : panels)
            pPanel->m_nPaints = 0;
        m.m_pSurface->InvalidatePanel(panels[c.nChanged]->Handle());
        Frame();
        for (int i = 0; i < 4; ++i) {
            const bool bPainted =
                std::find(c.painted.begin(), c.painted.end(), i) != c.painted.end();
            EXPECT_EQ(panels[i]->m_nPaints, bPainted ? 1 : 0) << "panel " << i;
        }
    }
}

TEST_F(Repaint, APanelDeeperThanAnyFixedBoundStillMarksItsWindow)
{
    PanelHandle hDeepest = m_pLeft->Handle();
    for (int i = 0; i < 300; ++i) {
        hDeepest = Add(hDeepest, {10, 10, 10, 255})->Handle();
        m.m_pPanel->SetSize(hDeepest, 10, 10);
    }
    Settle();
    const int nPresents = m.m_pSurfaceTest->GetPresentCount();
    m.m_pSurface->InvalidatePanel(hDeepest);
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents + 1);
}

// A panel of rows that scrolls moves their pixels: only the rows that came into view, and a row
// marked at its old place before the move, are painted, and the window shows what a full repaint
// shows. Where the kept pixels cannot stand for the panel (something over it, a part of it
// hidden, a move longer than the panel) the panel is painted whole.
TEST_F(Repaint, AScrolledPanelPaintsOnlyWhatCameIntoView)
{
    constexpr int kWide = 100, kTall = 120, kRow = 10;
    constexpr int64_t kArea = kWide * kTall;
    ScenePanel* pRows = nullptr;
    struct Case
    {
        const char* pszName;
        std::function<void()> before; // painted before the frame of the scroll
        std::function<void()> scroll;
        int64_t nPainted;
        bool bAtLeast; // a repaint of the panel, and of what changed over it
    };
    const auto lightRow = [&](int nShown) {
        pRows->m_nLitRow = pRows->m_nFirstRow + nShown;
        m.m_pSurface->InvalidatePanelArea(pRows->Handle(), 0, nShown * kRow, kWide,
                                          (nShown + 1) * kRow);
    };
    const Case cases[] = {
        {"three rows up", nullptr, [&] { pRows->ScrollRows(-3); }, 3 * kRow * kWide, false},
        {"two rows down", nullptr, [&] { pRows->ScrollRows(2); }, 2 * kRow * kWide, false},
        {"two moves in one frame", nullptr,
         [&] {
             pRows->ScrollRows(-2);
             pRows->ScrollRows(-1);
         },
         3 * kRow * kWide, false},
        {"a row marked before the move", nullptr,
         [&] {
             lightRow(5);
             pRows->ScrollRows(-3);
         },
         4 * kRow * kWide, false},
        {"a row marked after the move", nullptr,
         [&] {
             pRows->ScrollRows(-3);
             lightRow(2);
         },
         4 * kRow * kWide, false},
        {"longer than the panel", nullptr, [&] { pRows->ScrollRows(-13); }, kArea, false},
        {"a sibling over it",
         [&] {
             m.m_pPanel->SetPos(m_pRight->Handle(), 150, 30);
             m.m_pPanel->MoveToFront(m_pRight->Handle());
         },
         [&] { pRows->ScrollRows(-3); }, kArea, true},
        {"a child over it",
         [&] {
             ScenePanel* pChild = Add(pRows->Handle(), {250, 250, 0, 255});
             m.m_pPanel->SetPos(pChild->Handle(), 30, 40);
             m.m_pPanel->SetSize(pChild->Handle(), 20, 20);
         },
         [&] { pRows->ScrollRows(-3); }, kArea, true},
        {"a popup over it", [&] { m.m_pPanel->SetPos(m_pOther->Handle(), 250, 100); },
         [&] { pRows->ScrollRows(-3); }, kArea, true},
        {"cut by its parent", // 80 of its rows show
         [&] { m.m_pPanel->SetPos(pRows->Handle(), 190, 120); }, [&] { pRows->ScrollRows(-3); },
         80 * kWide, true},
        {"with the window to be painted whole", nullptr,
         [&] {
             m.m_pSurfaceTest->RepaintAll();
             pRows->ScrollRows(-3);
         },
         kArea, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ClearScene();
        BuildScene();
        pRows = Add(m_pFrame->Handle(), {0, 0, 0, 255});
        m.m_pPanel->SetPos(pRows->Handle(), 190, 10);
        m.m_pPanel->SetSize(pRows->Handle(), kWide, kTall);
        pRows->m_nRowTall = kRow;
        pRows->m_nFirstRow = 20;
        if (c.before)
            c.before();
        Settle();
        const std::vector<unsigned char> before = Screen();
        const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
        c.scroll();
        Frame();
        const int64_t nScrollPainted = m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted;
        if (c.bAtLeast)
            EXPECT_GE(nScrollPainted, c.nPainted);
        else
            EXPECT_EQ(nScrollPainted, c.nPainted);
        const std::vector<unsigned char> scrolled = Screen();
        EXPECT_NE(scrolled, before) << "the scroll shows nothing";
        m.m_pSurfaceTest->RepaintAll();
        Frame();
        EXPECT_TRUE(Screen() == scrolled) << "the presented frame differs from a full repaint";
    }
}

// What a paint reaches of a panel: all of it painted whole, the marked part of it in a partial
// repaint, the part its parent shows; nothing outside a paint.
TEST_F(Repaint, TheDrawClipIsThePartOfThePanelThePaintReaches)
{
    struct Case
    {
        const char* pszName;
        std::function<void()> change;
        Box clip;
    };
    const Case cases[] = {
        {"painted whole", [&] { m.m_pSurfaceTest->RepaintAll(); }, {0, 0, 100, 80}},
        {"a part marked",
         [&] { m.m_pSurface->InvalidatePanelArea(m_pLeft->Handle(), 10, 20, 30, 45); },
         {10, 20, 30, 45}},
        {"cut by its parent",
         [&] { m.m_pPanel->SetPos(m_pLeft->Handle(), 250, 150); },
         {0, 0, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pLeft->m_DrawClips.clear();
        c.change();
        Frame();
        ASSERT_EQ(m_pLeft->m_DrawClips.size(), 1u);
        EXPECT_TRUE(m_pLeft->m_DrawClips[0] == c.clip)
            << m_pLeft->m_DrawClips[0].x0 << "," << m_pLeft->m_DrawClips[0].y0 << " "
            << m_pLeft->m_DrawClips[0].x1 << "," << m_pLeft->m_DrawClips[0].y1;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_FALSE(m.m_pSurface->GetDrawClip(x0, y0, x1, y1)) << "outside a paint";
}

TEST_F(Repaint, ScreenshotPaintsWhole)
{
    // Drawn state changed behind the UI core's back: only a screenshot shows it.
    m_pLeft->m_Color = Color(10, 250, 10, 255);
    Frame();
    EXPECT_EQ(PixelAt(20 + 30, 20 + 30).r, 200);
    const std::string path = TempPath("shot.png");
    ASSERT_TRUE(m.m_pSurfaceTest->WriteScreenshot(path.c_str()));
    EXPECT_EQ(PixelAt(20 + 30, 20 + 30).g, 250);
}

} // namespace
