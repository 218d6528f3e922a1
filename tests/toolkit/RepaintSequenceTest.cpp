// What the UI core paints again, on a window of real controls driven with injected input: after
// each step of a sequence of hover, press, typing (shaped text among it), scrolling, hover on a
// scroll bar, selection and a popup list opened and closed, the window shows what the same window
// painted whole shows; a hover repaints the control under the cursor and nothing else; a pointer
// moving over controls that draw no hover state presents nothing. Built twice: on the headless
// virtual screen, and on an Xvfb where the window and the popup list have OS windows of their own.
#include "PointerTest.h"
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/Button.h"
#include "toolkit/ComboBox.h"
#include "toolkit/Frame.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"
#include "toolkit/MessageBox.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/ScrollBarSlider.h"
#include "toolkit/TextEntry.h"

#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

constexpr int kScreenWide = 640, kScreenTall = 480;

// A button that counts its paints.
class CountingButton final : public tesk::Button
{
  public:
    CountingButton(tesk::Panel* pParent, const char* pszName, const char* pszText)
        : tesk::Button(pParent, pszName, pszText)
    {
    }
    void Paint() override
    {
        ++m_nPaints;
        tesk::Button::Paint();
    }
    int m_nPaints = 0;
};

// A list that counts its paints and the cells it lays out to paint them.
class CountingList final : public tesk::ListPanel
{
  public:
    CountingList(tesk::Panel* pParent, const char* pszName) : tesk::ListPanel(pParent, pszName) {}
    void Paint() override
    {
        ++m_nPaints;
        tesk::ListPanel::Paint();
    }
    tesk::Panel* GetCellRenderer(int nItemId, int nPosition) override
    {
        ++m_nCells;
        return tesk::ListPanel::GetCellRenderer(nItemId, nPosition);
    }
    int m_nPaints = 0;
    int m_nCells = 0;
};

// A plain panel that counts its paints.
class CountingPanel final : public tesk::Panel
{
  public:
    CountingPanel(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName) {}
    void Paint() override { ++m_nPaints; }
    int m_nPaints = 0;
};

// A panel under a list that shows through it or draws over it: bands of two colours as its
// own drawing, and as it is set, translucent or a mark over its children drawn after them.
class OverdrawingPanel final : public tesk::Panel
{
  public:
    enum class Kind { Translucent, MarkAfterChildren };
    OverdrawingPanel(tesk::Panel* pParent, Kind kind) : tesk::Panel(pParent, "holder"), m_Kind(kind)
    {
        SetPaintBackgroundEnabled(false);
        SetPostChildPaintEnabled(kind == Kind::MarkAfterChildren);
    }
    // After the first frame, whose animation defaults set the alpha.
    void Show()
    {
        if (m_Kind == Kind::Translucent)
            SetAlpha(160.0f);
        Repaint();
    }
    void Paint() override
    {
        for (int y = 0; y < GetTall(); y += 7) {
            g_pTeskSurface->SetDrawColor(y % 14 ? Color(200, 40, 40, 255)
                                                : Color(40, 40, 200, 255));
            g_pTeskSurface->FillRect(0, y, GetWide(), y + 7);
        }
    }
    void PostChildPaint() override
    {
        g_pTeskSurface->SetDrawColorRGBA(250, 250, 0, 255);
        g_pTeskSurface->FillRect(60, 70, 90, 85);
    }

  private:
    Kind m_Kind;
};

class RepaintSequenceTest : public WindowTreeTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        // A window of controls, and a panel away from them on the screen behind it.
        m_pAway = new CountingPanel(m_pRoot, "away");
        m_pAway->SetBounds(520, 400, 100, 60);
        m_pFrame = new tesk::Frame(m_pRoot, "window");
        m_pFrame->SetBounds(30, 20, 440, 420);
        m_pFrame->SetTitle("Repaints", false);
        m_pApply = new CountingButton(m_pFrame, "apply", "Apply");
        m_pApply->SetBounds(20, 40, 100, 24);
        m_pOther = new CountingButton(m_pFrame, "other", "Other");
        m_pOther->SetBounds(140, 40, 100, 24);
        m_pLabel = new tesk::Label(m_pFrame, "label", "Name:");
        m_pLabel->SetBounds(20, 76, 60, 24);
        m_pEntry = new tesk::TextEntry(m_pFrame, "entry");
        m_pEntry->SetBounds(90, 76, 200, 24);
        m_pLabel->SetAssociatedControl(m_pEntry);
        m_pList = new CountingList(m_pFrame, "list");
        m_pList->SetBounds(20, 112, 400, 200);
        m_pList->AddColumn(0, "name", "Name", 200);
        m_pList->AddColumn(1, "size", "Size", 80);
        for (int i = 0; i < 60; ++i) {
            KeyValuesOwner pRow(new KeyValues("row"));
            pRow->WriteString("name", ("map_" + std::to_string(1000 + i) + ".bsp").c_str());
            pRow->WriteInt("size", 100 * i);
            m_pList->AddItem(pRow.Get(), 0, false, false);
        }
        m_pCombo = new tesk::ComboBox(m_pFrame, "combo", 5, false);
        m_pCombo->SetBounds(20, 330, 200, 24);
        for (const char16_t* pwszItem : {u"Singleplayer", u"Multiplayer", u"Co-op", u"Custom"})
            m_pCombo->AddItem(pwszItem, nullptr);
        m_pCombo->ActivateItem(0);
        m_pFrame->Activate();
        Settle();
    }

    void MoveTo(tesk::Panel* pPanel)
    {
        int x = 0, y = 0;
        CentreOf(pPanel, x, y);
        User().MoveTo(x, y);
    }
    void PressAndRelease()
    {
        User().ButtonDown();
        User().ButtonUp();
    }
    tesk::ScrollBar* ScrollBarOfList()
    {
        return static_cast<tesk::ScrollBar*>(m_pList->FindChildNamed("VertScrollBar"));
    }
    std::vector<unsigned char> Screen()
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(kScreenWide) * kScreenTall * 4);
        EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kScreenWide, kScreenTall, pixels.data()));
        return pixels;
    }
    // Frames until one presents nothing: an animation under way (the frame's focus colour) has
    // run out.
    void Settle()
    {
        Step(2);
        for (int i = 0; i < 100; ++i) {
            const int nPresents = m.m_pSurfaceTest->GetPresentCount();
            Step();
            if (m.m_pSurfaceTest->GetPresentCount() == nPresents)
                break;
        }
    }
    // The frames of the step, then the window painted whole in a frame of the same time.
    void ExpectAsPaintedWhole(const char* pszStep)
    {
        Settle();
        const std::vector<unsigned char> shown = Screen();
        m.m_pSurfaceTest->RepaintAll();
        m.m_pTesk->RunFrame();
        const std::vector<unsigned char> whole = Screen();
        size_t nDiffering = 0;
        for (size_t i = 0; i < shown.size(); i += 4)
            nDiffering += shown[i] != whole[i] || shown[i + 1] != whole[i + 1] ||
                          shown[i + 2] != whole[i + 2];
        EXPECT_EQ(nDiffering, 0u) << "after " << pszStep;
    }

    CountingPanel* m_pAway = nullptr;
    tesk::Frame* m_pFrame = nullptr;
    CountingButton* m_pApply = nullptr;
    CountingButton* m_pOther = nullptr;
    tesk::Label* m_pLabel = nullptr;
    tesk::TextEntry* m_pEntry = nullptr;
    CountingList* m_pList = nullptr;
    tesk::ComboBox* m_pCombo = nullptr;
};

TEST_F(RepaintSequenceTest, EveryStepShowsWhatTheWindowPaintedWholeShows)
{
    struct StepCase
    {
        const char* pszName;
        std::function<void()> act;
    };
    const StepCase steps[] = {
        {"hover on a button", [&] { MoveTo(m_pApply); }},
        {"hover to the next button", [&] { MoveTo(m_pOther); }},
        {"press and release", [&] { PressAndRelease(); }},
        {"click into the entry",
         [&] {
             MoveTo(m_pEntry);
             Step();
             PressAndRelease();
         }},
        {"type", [&] { User().Type("map_0001"); }},
        // Shaped text: joined Arabic drawn right to left, CJK and a colour emoji.
        {"type mixed scripts",
         [&] {
             User().Type(" \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                         "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x91\x8B end");
         }},
        {"backspace", [&] { User().Press(KEY_BACKSPACE); }},
        {"caret blink", [&] { Step(30); }},
        {"select a row",
         [&] {
             MoveTo(m_pList);
             Step();
             PressAndRelease();
         }},
        {"scroll the list", [&] { User().Wheel(-3); }},
        {"hover on the scroll bar's nob",
         [&] {
             tesk::ScrollBarSlider* pSlider = ScrollBarOfList()->GetSlider();
             int nStart = 0, nEnd = 0, x = pSlider->GetWide() / 2;
             pSlider->GetNobPos(nStart, nEnd);
             int y = (nStart + nEnd) / 2;
             pSlider->LocalToScreen(x, y);
             User().MoveTo(x, y);
             EXPECT_TRUE(pSlider->IsCursorOverNob());
         }},
        {"hover on the scroll bar's button", [&] { MoveTo(ScrollBarOfList()->GetButton(1)); }},
        {"scroll back", [&] { User().Wheel(2); }},
        {"a notch", [&] { User().Wheel(-1); }},
        {"a notch and a press on a row in one frame",
         [&] {
             MoveTo(m_pList);
             Step();
             m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
             m.m_pTest->InjectMouseWheel(-1);
             Step();
             User().ButtonUp();
         }},
        {"a notch over a header that the pointer lights",
         [&] {
             int x = 0, y = 0;
             CentreOf(m_pList, x, y);
             User().MoveTo(x, y - m_pList->GetTall() / 2 + 8);
             User().Wheel(-1);
         }},
        {"a sort and a notch in one frame",
         [&] {
             int x = 0, y = 0;
             CentreOf(m_pList, x, y);
             User().MoveTo(x - 100, y - m_pList->GetTall() / 2 + 8);
             User().ButtonDown();
             m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
             m.m_pTest->InjectMouseWheel(1);
             Step();
         }},
        {"a notch with the column menu open over the rows",
         [&] {
             m_pList->SetAllowUserModificationOfColumns(true);
             int x = 0, y = 0;
             CentreOf(m_pList, x, y);
             User().Click(x - 150, y - m_pList->GetTall() / 2 + 8, MOUSE_RIGHT);
             ASSERT_NE(m_pList->FindChildNamed("ContextMenu"), nullptr);
             User().MoveTo(x + 120, y + 40);
             User().Wheel(-1);
         }},
        {"the column menu closed", [&] { User().Press(KEY_ESCAPE); }},
        {"a notch as the focus leaves the list",
         [&] {
             MoveTo(m_pEntry);
             Step();
             m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
             MoveTo(m_pList);
             m.m_pTest->InjectMouseWheel(-1);
             Step();
             User().ButtonUp();
         }},
        {"a notch with the row the bottom edge cuts shown",
         [&] {
             // Eight whole rows and all but the last line of the ninth.
             int x = 0, y = 0, nWide = 0, nRowTall = 0;
             ASSERT_TRUE(m_pList->GetCellBounds(m_pList->GetStartItem(), 0, x, y, nWide, nRowTall));
             m_pList->SetTall(y + 9 * nRowTall - 2);
             Settle();
             User().Wheel(-1);
         }},
        {"notches to the end and past it",
         [&] {
             MoveTo(m_pList);
             for (int i = 0; i < 25; ++i)
                 User().Wheel(-1);
         }},
        {"ten notches in one frame", [&] { User().Wheel(10); }},
        {"open the popup list",
         [&] {
             MoveTo(m_pCombo);
             Step();
             PressAndRelease();
         }},
        {"hover in the popup list",
         [&] {
             int x = 0, y = 0;
             CentreOf(m_pCombo, x, y);
             User().MoveTo(x, y + m_pCombo->GetTall() + 30);
         }},
        {"close the popup list", [&] { User().Press(KEY_ESCAPE); }},
        {"leave the window", [&] { User().MoveTo(639, 479); }},
    };
    for (const StepCase& step : steps) {
        step.act();
        ExpectAsPaintedWhole(step.pszName);
    }
    EXPECT_FALSE(m_pCombo->IsDropdownVisible());
}

// A list under what its parent draws over it or lets show through it paints whole for a notch,
// so that the window shows what it shows painted whole.
TEST_F(RepaintSequenceTest, ANotchUnderWhatTheParentDrawsShowsWhatTheWindowPaintedWholeShows)
{
    struct Case
    {
        const char* pszName;
        OverdrawingPanel::Kind kind;
    };
    const Case cases[] = {
        {"a translucent parent", OverdrawingPanel::Kind::Translucent},
        {"a parent's mark drawn after its children", OverdrawingPanel::Kind::MarkAfterChildren},
    };
    m_pList->SetVisible(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto* pHolder = new OverdrawingPanel(m_pFrame, c.kind);
        pHolder->SetBounds(20, 112, 400, 200);
        auto* pList = new tesk::ListPanel(pHolder, "inner");
        pList->SetBounds(0, 0, 400, 200);
        pList->AddColumn(0, "name", "Name", 300);
        for (int i = 0; i < 60; ++i) {
            KeyValuesOwner pRow(new KeyValues("row"));
            pRow->WriteString("name", ("map_" + std::to_string(1000 + i) + ".bsp").c_str());
            pList->AddItem(pRow.Get(), 0, false, false);
        }
        Settle();
        pHolder->Show();
        Settle();
        int x = 0, y = 0;
        CentreOf(pList, x, y);
        User().MoveTo(x, y);
        User().Wheel(-1);
        ExpectAsPaintedWhole(c.pszName);
        EXPECT_GT(pList->GetStartItem(), 0) << "the notch did not scroll";
        pHolder->MarkForDeletion();
        Settle();
    }
}

// The rows still shown move in the window: a notch paints the three rows that came into view,
// the row the bottom edge cuts and the scroll bar, not the list.
TEST_F(RepaintSequenceTest, AWheelNotchPaintsTheRowsThatCameIntoViewAndTheScrollBar)
{
    MoveTo(m_pList);
    Settle();
    int x = 0, y = 0, nWide = 0, nRowTall = 0;
    ASSERT_TRUE(m_pList->GetCellBounds(m_pList->GetStartItem(), 0, x, y, nWide, nRowTall));
    tesk::ScrollBar* pBar = ScrollBarOfList();
    const int64_t nBound = static_cast<int64_t>(4 * nRowTall + 2) * m_pList->GetWide() +
                           static_cast<int64_t>(pBar->GetWide()) * pBar->GetTall();
    ASSERT_LT(nBound, static_cast<int64_t>(m_pList->GetWide()) * m_pList->GetTall());
    for (int nNotch : {-1, -1, 1}) {
        SCOPED_TRACE(nNotch);
        const int nValue = ScrollBarOfList()->GetValue();
        const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
        m.m_pTest->InjectMouseWheel(nNotch);
        Settle();
        EXPECT_NE(ScrollBarOfList()->GetValue(), nValue) << "the notch did not scroll";
        EXPECT_GT(m.m_pSurfaceTest->GetPaintedPixelCount(), nPainted);
        EXPECT_LE(m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted, nBound);
    }
}

// With a column that reaches under the scroll bar, a notch lays out the cells of the rows it
// paints and no more, and the scroll bar painted alone lays out none: the cells end before it.
TEST_F(RepaintSequenceTest, ANotchLaysOutOnlyTheCellsOfItsRowsAndTheScrollBarNone)
{
    m_pList->AddColumn(2, "wide", "Wide", 200); // 480 of the list's 400 pixels
    MoveTo(m_pList);
    Settle();
    struct Step
    {
        const char* pszWhat;
        std::function<void()> act;
        int nMostCells;
    };
    const Step steps[] = {
        // The three rows that came into view and those the strip along the bottom edge reaches,
        // at most six rows of three cells: not the rows beside the scroll bar again.
        {"a notch", [&] { m.m_pTest->InjectMouseWheel(-1); }, 6 * 3},
        {"the scroll bar painted again", [&] { ScrollBarOfList()->Repaint(); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
        m_pList->m_nCells = 0;
        step.act();
        Settle();
        EXPECT_GT(m.m_pSurfaceTest->GetPaintedPixelCount(), nPainted);
        EXPECT_LE(m_pList->m_nCells, step.nMostCells);
    }
}

// A box like the tool's wait box, away from the list: while it comes, changes its title and goes,
// the window's focus colour fades in and out around the list, and the list is never painted.
TEST_F(RepaintSequenceTest, ABoxThatComesAndGoesBesideTheWindowNeverPaintsItsList)
{
    // The pointer rests away from the window, wherever an earlier test left it.
    MoveTo(m_pAway);
    Settle();
    m_pList->m_nPaints = 0;
    auto* pBox = new tesk::MessageBox("", "Working", m_pFrame);
    pBox->SetOKButtonVisible(false);
    pBox->ApplyPendingScheme(); // it centres itself on the screen here
    pBox->SetPos(475, 300);
    pBox->MoveToFront();
    pBox->ShowModalOverFrame(nullptr);
    Settle();
    EXPECT_NE(m.m_pInput->GetFocus(), m_pFrame->GetPanelHandle());
    const int64_t nBoxArea = static_cast<int64_t>(pBox->GetWide()) * pBox->GetTall();
    for (const char* pszTitle : {"Page 1", "Page 2"}) {
        const int64_t nPainted = m.m_pSurfaceTest->GetPaintedPixelCount();
        pBox->SetTitle(pszTitle, true);
        Settle();
        EXPECT_GT(m.m_pSurfaceTest->GetPaintedPixelCount(), nPainted);
        EXPECT_LE(m.m_pSurfaceTest->GetPaintedPixelCount() - nPainted, nBoxArea) << pszTitle;
    }
    EXPECT_EQ(m_pList->m_nPaints, 0);
    ExpectAsPaintedWhole("the box came");
    m_pList->m_nPaints = 0;
    pBox->CloseModal();
    Settle();
    EXPECT_EQ(m_pList->m_nPaints, 0);
    ExpectAsPaintedWhole("the box went");
}

TEST_F(RepaintSequenceTest, AHoverRepaintsTheButtonUnderTheCursorAndNothingElse)
{
    MoveTo(m_pList);
    Settle();
    m_pApply->m_nPaints = m_pOther->m_nPaints = m_pAway->m_nPaints = 0;
    MoveTo(m_pApply);
    Step(3);
    EXPECT_TRUE(m_pApply->IsArmed());
    EXPECT_GT(m_pApply->m_nPaints, 0);
    EXPECT_EQ(m_pOther->m_nPaints, 0);
    EXPECT_EQ(m_pAway->m_nPaints, 0);
    MoveTo(m_pOther);
    Step(3);
    EXPECT_FALSE(m_pApply->IsArmed());
    EXPECT_GT(m_pOther->m_nPaints, 0);
    EXPECT_EQ(m_pAway->m_nPaints, 0);
}

TEST_F(RepaintSequenceTest, APointerCrossingRowsAndLabelsPresentsNothing)
{
    // Neither the list's rows nor a label draw a hover state.
    MoveTo(m_pList);
    Settle();
    const int nPresents = m.m_pSurfaceTest->GetPresentCount();
    int x = 0, y = 0;
    CentreOf(m_pList, x, y);
    for (int i = 0; i < 40; ++i) {
        User().MoveTo(x - 100 + 5 * i, y - 60 + 3 * i);
    }
    MoveTo(m_pLabel);
    Step(3);
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents);
}

} // namespace
} // namespace toolkit_test
