// Tooltips on the real UI core: where a tooltip opens next to the cursor in each corner of the
// screen, how the shared popup is sized to the text, the show delay on the settable clock and a
// popup that died with the panel it showed for.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "tesk/iteskscheme.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Panel.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TextTooltip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

// Adds nothing to PanelTreeTest; it only gives the placement test a suite of its own, without the
// pinned clock and font folder that TextTooltipTest sets up.
class TooltipTest : public PanelTreeTest
{
};

// Forwards every call of the UI core to the panel it stands in for and records the sizes the
// panel is given on the way.
class SizeRecorder final : public tesk::IClientPanel
{
  public:
    // Keeps a plain pointer and owns nothing, so the panel has to outlive the recorder.
    explicit SizeRecorder(tesk::Panel* pPanel) : m_pInner(pPanel) {}
    // Width and height in the order given, repeats included; the widening test relies on that
    // order.
    std::vector<std::pair<int, int>> m_Sizes;

    PanelHandle GetPanelHandle() override { return m_pInner->GetPanelHandle(); }
    void FrameUpdate() override { m_pInner->FrameUpdate(); }
    void ApplyPendingScheme() override { m_pInner->ApplyPendingScheme(); }
    void PaintTree(bool bForce, bool bAllow) override { m_pInner->PaintTree(bForce, bAllow); }
    void Repaint() override { m_pInner->Repaint(); }
    PanelHandle HitTest(int x, int y, bool bPopups) override
    {
        return m_pInner->HitTest(x, y, bPopups);
    }
    void GetInset(int& l, int& t, int& r, int& b) override { m_pInner->GetInset(l, t, r, b); }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m_pInner->GetClipRect(x0, y0, x1, y1);
    }
    void OnChildAdded(PanelHandle hChild) override { m_pInner->OnChildAdded(hChild); }
    void OnSizeChanged(int nWide, int nTall) override
    {
        // Noted before it is passed on, so a size the panel sets from inside its own handler is
        // listed after the one that caused it.
        m_Sizes.emplace_back(nWide, nTall);
        m_pInner->OnSizeChanged(nWide, nTall);
    }
    void ReservedClientHook(int n) override { m_pInner->ReservedClientHook(n); }
    bool QueryInfo(KeyValues* pData) override { return m_pInner->QueryInfo(pData); }
    void RequestFocus(int n) override { m_pInner->RequestFocus(n); }
    bool RequestFocusPrevious(PanelHandle h) override { return m_pInner->RequestFocusPrevious(h); }
    bool RequestFocusNext(PanelHandle h) override { return m_pInner->RequestFocusNext(h); }
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override
    {
        m_pInner->DispatchPanelMessage(pMessage, hFrom);
    }
    PanelHandle GetKeyFocusHandle() override { return m_pInner->GetKeyFocusHandle(); }
    int GetTabPosition() override { return m_pInner->GetTabPosition(); }
    const char* GetName() override { return m_pInner->GetName(); }
    const char* GetClassName() override { return m_pInner->GetClassName(); }
    SchemeHandle GetScheme() override { return m_pInner->GetScheme(); }
    bool IsProportional() override { return m_pInner->IsProportional(); }
    bool IsAutoDelete() override { return m_pInner->IsAutoDelete(); }
    void DeletePanel() override { m_pInner->DeletePanel(); }
    void* GetInterface(int n) override { return m_pInner->GetInterface(n); }
    tesk::Panel* GetPanel() override { return m_pInner->GetPanel(); }
    const char* GetModuleName() override { return m_pInner->GetModuleName(); }
    void OnTickSignal() override { m_pInner->OnTickSignal(); }

  private:
    tesk::Panel* m_pInner;
};

// Text of 'x' and 'i' whose characters add up to the width; empty when none does.
std::string TextOfWidth(HFont hFont, int nWidth)
{
    const int nX = g_pTeskSurface->GetCharWidth(hFont, 'x');
    const int nI = g_pTeskSurface->GetCharWidth(hFont, 'i');
    // Tries 0, 1, 2... characters 'x' and takes the first count whose remainder is a whole number
    // of 'i'. If 'x' were 6 pixels wide and 'i' 4, a width of 150 would fail at no 'x' (150 % 4 =
    // 2) and succeed at one: 6 + 36 x 4 = 150. The checks for a positive width guard the remainder
    // below against division by zero and let the loop end.
    for (int x = 0; nX > 0 && nI > 0 && x * nX <= nWidth; ++x) {
        if ((nWidth - x * nX) % nI == 0)
            return std::string(x, 'x') + std::string((nWidth - x * nX) / nI, 'i');
    }
    return "";
}

// Calls PositionWindow directly, so neither the show delay nor the sizing to the text plays a
// part. The table holds these rules: the tip stands at the cursor's x and 20 pixels below it;
// without room on the right it goes to the left and loses the 20 pixels; without room below it
// goes up by its own height. Both together give the bottom right case.
TEST_F(TooltipTest, ATooltipOpensBesideTheCursorAndInsideTheScreen)
{
    int nScreenWide = 0, nScreenTall = 0;
    // The expected places are worked out from the real screen size, because the harness may run on
    // 640 x 480 or on 1024 x 768.
    m.m_pSurface->GetScreenSize(nScreenWide, nScreenTall);
    const int w = 100, t = 30;
    struct Case
    {
        const char* pszName;
        int cx, cy;
        int x, y;
    };
    const int sw = nScreenWide, sh = nScreenTall;
    // The last four cases sit on both sides of each limit. On a screen 640 wide, a cursor at 539
    // puts the right edge at 639 and still fits; at 540 the edge would be 640, so the tip goes to
    // 440. On a height of 480, a cursor at 429 gives y 449 and a bottom edge of 479; at 430 the
    // tip goes up to 400.
    const Case cases[] = {
        {"top left: right of and below", 10, 10, 10, 30},
        {"top right: left of, level", sw - 10, 10, sw - 10 - w, 10},
        {"bottom left: right of and above", 10, sh - 10, 10, sh - 10 - t},
        {"bottom right: left of and above", sw - 10, sh - 10, sw - 10 - w, sh - 10 - t - 20},
        {"just fits right", sw - w - 1, 10, sw - w - 1, 30},
        {"just too far right", sw - w, 10, sw - 2 * w, 10},
        {"just fits below", 10, sh - t - 21, 10, sh - t - 1},
        {"just too low", 10, sh - t - 20, 10, sh - 2 * t - 20},
    };
    auto* pTip = new tesk::Panel(m_pRoot, "tip");
    pTip->SetSize(w, t);
    tesk::BaseTooltip tooltip(pTip, "text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // User() runs a frame after the move, so the UI core has taken in the new cursor position
        // before it is asked for.
        User().MoveTo(c.cx, c.cy);
        tooltip.PositionWindow(pTip);
        int x = 0, y = 0;
        pTip->GetPos(x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

class TextTooltipTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this one still
        // runs and has to check that the modules were loaded. The fixed start time makes the clock
        // move by AdvanceClock alone.
        if (m.m_pTesk)
            m.m_pTest->SetClock(200000);
        m_Dir = m_Folder.Path();
        // LoadDejaVuFont writes its scheme file into this folder, so no test can go on without it.
        ASSERT_FALSE(m_Dir.empty());
    }
    HFont LoadBodyFont(int nTall) { return LoadDejaVuFont(m, m_Dir, nTall); }
    // The sizes the shared popup is given while the tooltip shows, and its lines after.
    std::vector<std::pair<int, int>> SizesWhileShowing(tesk::TextTooltip& tooltip,
                                                       tesk::Panel* pOwner)
    {
        // The popup is used unchecked here: a TextTooltip has to be constructed before this is
        // called, as the tests below do.
        tesk::TextEntry* pPopup = tesk::TextTooltip::GetTooltipPopup();
        SizeRecorder recorder(pPopup);
        const PanelHandle hPopup = pPopup->GetPanelHandle();
        // From here the UI core reports the popup's size changes to the recorder, which passes
        // them on, so the popup lays itself out as usual while it is watched.
        m.m_pPanel->BindClientPanel(hPopup, &recorder);
        tooltip.ShowTooltip(pOwner);
        // The popup has to be bound again before the function returns: the recorder is a local,
        // and the core would otherwise keep a pointer to a dead object.
        m.m_pPanel->BindClientPanel(hPopup, pPopup);
        return recorder.m_Sizes;
    }

    CTempFolder m_Folder{"tip"};
    std::string m_Dir;
};

// Follows the sizes in the order the popup gets them: one line of 150 x 14, then the trial width,
// then one pixel more at a time. The 144 pixels of text are chosen for the trial: at 64 wide, less
// the 6 of the insets, 58 remain for text, which takes three lines. Two lines would send the popup
// back to one, as the next test shows.
TEST_F(TextTooltipTest, ALongTextIsFirstTriedAtTheSquareRootOfTwiceItsAreaThenWidened)
{
    const HFont hFont = LoadBodyFont(10);
    ASSERT_NE(hFont, 0u);
    ASSERT_EQ(m.m_pSurface->GetFontHeight(hFont), 10) << "one line is 10 + 4 pixels tall";
    const std::string text = TextOfWidth(hFont, 144); // 6 + 144 = 150 pixels wide on one line
    ASSERT_FALSE(text.empty());
    auto* pOwner = new tesk::Panel(m_pRoot, "owner");
    tesk::TextTooltip tooltip(pOwner, text.c_str());
    tesk::TextEntry* pPopup = tesk::TextTooltip::GetTooltipPopup();
    ASSERT_NE(pPopup, nullptr);
    // Has to come before the tooltip is shown, because every expected number is measured in this
    // font.
    pPopup->SetFont(hFont);

    const std::vector<std::pair<int, int>> sizes = SizesWhileShowing(tooltip, pOwner);
    const auto oneLine = std::find(sizes.begin(), sizes.end(), std::make_pair(150, 14));
    ASSERT_NE(oneLine, sizes.end()) << "measured on one line first";
    ASSERT_NE(oneLine + 1, sizes.end());
    // The root of 4200 is about 64.8 and is cut to a whole pixel: 64 x 64 = 4096 fits, 65 x 65 =
    // 4225 is already more.
    EXPECT_EQ((oneLine + 1)->first, 64) << "the square root of 2 x 150 x 14 = 4200";
    int nWide = 0, nTall = 0;
    pPopup->GetSize(nWide, nTall);
    EXPECT_TRUE(pPopup->IsMultiline());
    // Brings the line breaks up to date with the final width before the lines are counted.
    pPopup->InvalidateLayout(true);
    EXPECT_GT(pPopup->GetLineCount(), 2);
    EXPECT_GE(nWide, 2 * nTall) << "widened until twice as wide as tall";
    // One pixel at a time: the widths after 64 run 65, 66, ... without gaps.
    int nLast = 64;
    // Starts after the one-line size and the first trial, which are checked above. The same width
    // may come several times, for instance when only the height changes; a new width has to be
    // exactly one more than the last.
    for (auto it = oneLine + 2; it != sizes.end(); ++it) {
        if (it->first != nLast) {
            EXPECT_EQ(it->first, nLast + 1);
            nLast = it->first;
        }
    }
    EXPECT_EQ(nLast, nWide);
    EXPECT_TRUE(pPopup->IsVisible());
    delete pOwner;
}

// The first case is 84 + 6 = 90 wide and 14 tall: the root of 2 x 90 x 14 = 2520 is 50, which
// leaves 44 pixels for text, so 84 pixels need two lines and the popup returns to 90 x 14. The
// second would be wrapped by its length, but the format keeps it at 306 x 14.
TEST_F(TextTooltipTest, ShortTextsAndTheSingleLineFormatStayOnOneLine)
{
    const HFont hFont = LoadBodyFont(10);
    ASSERT_NE(hFont, 0u);
    struct Case
    {
        const char* pszName;
        int nTextWidth;
        bool bSingleLineFormat;
    };
    const Case cases[] = {
        {"two lines at the first try go back to one", 84, false},
        {"the single-line format", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string text = TextOfWidth(hFont, c.nTextWidth);
        ASSERT_FALSE(text.empty());
        auto* pOwner = new tesk::Panel(m_pRoot, "owner");
        tesk::TextTooltip tooltip(pOwner, text.c_str());
        if (c.bSingleLineFormat)
            tooltip.SetTooltipFormatToSingleLine();
        tesk::TextEntry* pPopup = tesk::TextTooltip::GetTooltipPopup();
        pPopup->SetFont(hFont);
        SizesWhileShowing(tooltip, pOwner);
        int nWide = 0, nTall = 0;
        pPopup->GetSize(nWide, nTall);
        EXPECT_FALSE(pPopup->IsMultiline());
        EXPECT_EQ(nWide, 6 + c.nTextWidth);
        EXPECT_EQ(nTall, 14);
        // The popup is a child of the owner by now and goes with it, so the next case starts with
        // a new one that carries over neither size nor line mode.
        delete pOwner;
    }
}

// The two panels do not overlap: the first covers y 10 to 40 and the second y 100 to 130, so each
// cursor position below lies over one of them or over none. Both tooltips are made before the
// first popup dies, which is the state the second half needs.
TEST_F(TextTooltipTest, ATooltipShowsAfterItsDelayEvenOnceItsPopupDiedWithAnotherPanel)
{
    auto* pFirst = new tesk::Panel(m_pRoot, "first");
    pFirst->SetBounds(10, 10, 100, 30);
    pFirst->GetTooltip()->SetText("first text");
    auto* pSecond = new tesk::Panel(m_pRoot, "second");
    pSecond->SetBounds(10, 100, 100, 30);
    pSecond->GetTooltip()->SetText("second text");
    auto popupText = [] {
        char szText[64] = "";
        if (tesk::TextEntry* pPopup = tesk::TextTooltip::GetTooltipPopup())
            pPopup->GetText(szText, sizeof(szText));
        return std::string(szText);
    };
    // Being visible is not enough, as one popup serves all tooltips; its parent tells which panel
    // it is showing for.
    auto shownOver = [](tesk::Panel* pPanel) {
        tesk::TextEntry* pPopup = tesk::TextTooltip::GetTooltipPopup();
        return pPopup && pPopup->IsVisible() && pPopup->GetParent() == pPanel;
    };

    User().MoveTo(20, 20);
    // Nothing but these calls moves the clock, so the limit can be tested to the millisecond: not
    // at 499, but at 500.
    m.m_pTest->AdvanceClock(499);
    Frame();
    EXPECT_FALSE(shownOver(pFirst)) << "499 ms";
    m.m_pTest->AdvanceClock(1);
    Frame();
    EXPECT_TRUE(shownOver(pFirst)) << "500 ms";
    EXPECT_EQ(popupText(), "first text");

    // The popup is a child of the panel it shows for and goes with it.
    delete pFirst;
    Frame();
    EXPECT_EQ(tesk::TextTooltip::GetTooltipPopup(), nullptr);
    User().MoveTo(20, 110);
    m.m_pTest->AdvanceClock(500);
    Frame();
    EXPECT_TRUE(shownOver(pSecond)) << "a new popup for a tooltip made before";
    EXPECT_EQ(popupText(), "second text");
    // No clock step follows: the frame that User() runs after the move is enough to hide the
    // popup.
    User().MoveTo(300, 300);
    EXPECT_FALSE(shownOver(pSecond)) << "hidden when the cursor leaves";
}

} // namespace
} // namespace toolkit_test
