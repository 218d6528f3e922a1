// tesk::ScrollBar and tesk::ScrollBarSlider on the real UI core: value clamping and bad ranges,
// the layout of bar, buttons and nob, paging, the arrow repeat on mouse-focus ticks, dragging
// with its messages and every way a drag ends, layout keys, replaced parts, the cursor over the
// nob, the factory names and the stored picture of both bars.
#include "toolkit/ScrollBar.h"

#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesktest.h"
#include "toolkit/Button.h"
#include "toolkit/Controls.h"
#include "toolkit/ScrollBarSlider.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Fixture for bars that report to a logging owner panel. The tests drive the mouse in screen
// coordinates and read the posted messages from the owner, which needs frames in between because
// messages travel from slider to bar and from bar to owner.
class ScrollBarTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        m_pOwner = new MessageLogPanel(m_pRoot, "owner");
        m_pOwner->SetBounds(0, 0, 400, 400);
        m_pOwner->SetPaintBackgroundEnabled(false);
        // Outside the owner's 400 x 400 area, so no part of a new bar starts with the cursor over
        // it.
        User().MoveTo(639, 479);
    }
    void TearDown() override
    {
        // A test that stops in the middle of a drag would leave the capture set, so it is dropped
        // before the base class takes the panels down.
        m.m_pInput->SetMouseCapture(0);
        // Lets go of a button a failed test left held.
        m.m_pTest->InjectMouseButton(MOUSE_LEFT, false);
        User().MoveTo(639, 479);
        PanelTreeTest::TearDown();
    }
    // A vertical 17 x 100 bar at 50, 50 (slider 17 x 67 at screen y 67), range 0..100,
    // window 10, reporting to the owner.
    tesk::ScrollBar* MakeBar(bool bVertical = true, int nMin = 0, int nMax = 100)
    {
        auto* pBar = new tesk::ScrollBar(m_pOwner, "bar", bVertical);
        pBar->SetBounds(50, 50, bVertical ? 17 : 100, bVertical ? 100 : 17);
        // The value starts at the minimum and, with the default range and the window of 10, can go
        // up to 90.
        pBar->SetRange(nMin, nMax);
        pBar->SetRangeWindow(10);
        pBar->AddActionSignalTarget(m_pOwner);
        // Two frames for the two hops of a message, slider to bar and bar to owner. Only then is
        // the log cleared, so that nothing from the set-up shows up in a test's counts.
        Frame(2);
        m_pOwner->Clear();
        return pBar;
    }
    void Mouse(bool bDown, int nClicks = 1)
    {
        // One frame after the press or release, so that panels have handled it when the caller
        // checks.
        bDown ? User().ButtonDown(MOUSE_LEFT, nClicks) : User().ButtonUp(MOUSE_LEFT, nClicks);
        Frame();
    }
    std::vector<int> Positions(const char* pszMessage)
    {
        std::vector<int> positions;
        for (KeyValues* pMessage : m_pOwner->Named(pszMessage))
            positions.push_back(pMessage->ReadInt("position", INT_MIN));
        return positions;
    }
    // Screen y of a slider-local y of the bar made by MakeBar.
    static int SliderY(int y) { return 67 + y; }

    MessageLogPanel* m_pOwner = nullptr;
};

TEST_F(ScrollBarTest, TheValueIsClampedIntoTheRangeLessTheWindow)
{
    struct Case
    {
        int nMin, nMax, nWindow, nSet, nStored;
    };
    // The largest value is the maximum less the window, so in the first row 95 becomes 100 - 10 =
    // 90. In the last row the window is far wider than the range of 5, so the value falls back to
    // the minimum.
    const Case cases[] = {
        {0, 100, 10, 95, 90},
        {0, 100, 10, -5, 0},
        {0, 100, 10, 50, 50},
        {0, 100, 10, 90, 90},
        {0, 5, 10, 3, 0},                              // a window wider than the range: min
        {10, 5, 0, 7, 10},                             // max below min becomes min
        {0, 100, -5, INT_MAX, 100},                    // a negative window never passes max
        {INT_MIN, INT_MAX, 10, INT_MAX, INT_MAX - 10}, // no overflow at the int limits
        {INT_MIN, INT_MAX, 10, INT_MIN, INT_MIN},
        {INT_MAX - 5, INT_MAX, INT_MAX, 0, INT_MAX - 5},
    };
    for (const Case& c : cases) {
        // A slider alone on the stack, without a bar or parent: clamping and nob position need
        // neither.
        tesk::ScrollBarSlider slider(nullptr, "s", true);
        slider.SetSize(17, 67);
        slider.SetRangeWindow(c.nWindow);
        slider.SetRange(c.nMin, c.nMax);
        slider.SetValue(c.nSet);
        EXPECT_EQ(slider.GetValue(), c.nStored) << c.nMin << ".." << c.nMax << " w " << c.nWindow;
        int nStart = 0;
        int nEnd = 0;
        slider.GetNobPos(nStart, nEnd);
        // The nob's start must not pass its end, even for the rows with the extreme ranges and
        // windows.
        EXPECT_LE(nStart, nEnd) << c.nMin << ".." << c.nMax << " w " << c.nWindow;
    }
}

TEST_F(ScrollBarTest, AnEmptyOrNegativeWindowKeepsTheNobAndDoesNotFitTheTrack)
{
    tesk::ScrollBarSlider slider(nullptr, "s", true);
    slider.SetSize(17, 67);
    slider.SetRange(0, 100);
    slider.SetRangeWindow(10);
    slider.SetValue(45);
    // The position is recomputed by hand, as no frame runs here.
    slider.RecomputeNobPosFromValue();
    int nStart = 0;
    int nEnd = 0;
    slider.GetNobPos(nStart, nEnd);
    // The 16 is the slider's thickness of 17 less 1, not the window's share of the track.
    EXPECT_EQ(nEnd - nStart, 16);
    EXPECT_TRUE(slider.WindowFitsTrack());
    EXPECT_TRUE(slider.IsSliderVisible());
    // With such a window the value still goes to 10, but the nob keeps the place it had for 45.
    for (int nWindow : {0, -20}) {
        slider.SetRangeWindow(nWindow);
        slider.SetValue(10);
        slider.RecomputeNobPosFromValue();
        // Starting at -1 makes sure that a call that fills in nothing cannot pass as an unchanged
        // nob.
        int nNowStart = -1;
        int nNowEnd = -1;
        slider.GetNobPos(nNowStart, nNowEnd);
        EXPECT_EQ(nNowStart, nStart) << nWindow;
        EXPECT_EQ(nNowEnd, nEnd) << nWindow;
        EXPECT_FALSE(slider.WindowFitsTrack()) << nWindow;
    }
    slider.SetRangeWindow(200);
    EXPECT_FALSE(slider.IsSliderVisible()) << "a window wider than the range shows no nob";
}

TEST_F(ScrollBarTest, AVerticalBarLaysOutItsButtonsAndASixteenPixelNob)
{
    tesk::ScrollBar* pBar = MakeBar();
    int x = 0;
    int y = 0;
    int nWide = 0;
    int nTall = 0;
    pBar->GetSlider()->GetBounds(x, y, nWide, nTall);
    EXPECT_EQ(x, 0);
    // The upper button takes rows 0 to 16, so the slider starts at 17. Its 67 rows are 100 - 2 x
    // 17 and one more, which reaches one row into the lower button at 83.
    EXPECT_EQ(y, 17);
    EXPECT_EQ(nWide, 17);
    EXPECT_EQ(nTall, 67);
    pBar->GetButton(0)->GetBounds(x, y, nWide, nTall);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(nTall, 17);
    pBar->GetButton(1)->GetBounds(x, y, nWide, nTall);
    EXPECT_EQ(y, 83);
    EXPECT_EQ(nWide, 17);
    int nStart = 0;
    int nEnd = 0;
    pBar->GetSlider()->GetNobPos(nStart, nEnd);
    EXPECT_EQ(nStart, 0);
    EXPECT_EQ(nEnd, 16) << "the thickness (17 - 1) wins over 10 / 100 x 66";
    // The last value, 100 - 10, puts the nob at the end of the track: it ends at 66 and, being 16
    // long, starts at 50. These 50 pixels are the free way that the dragging tests count with.
    pBar->SetValue(90);
    pBar->GetSlider()->GetNobPos(nStart, nEnd);
    EXPECT_EQ(nEnd, 66);
    EXPECT_EQ(nStart, 50);

    // Lying down, the slider has the same 67 pixels along the track, but across it starts one
    // pixel above the bar and is 18 tall.
    tesk::ScrollBar* pHorizontal = MakeBar(false);
    pHorizontal->GetSlider()->GetBounds(x, y, nWide, nTall);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(nWide, 67);
    EXPECT_EQ(nTall, 18);
    EXPECT_FALSE(pHorizontal->IsVertical());
}

TEST_F(ScrollBarTest, LayoutKeysDropTheButtonsAndReachTheParts)
{
    tesk::ScrollBar* pBar = MakeBar();
    KeyValuesOwner pBlock(new KeyValues("bar"));
    // The bounds repeat those from MakeBar so that applying the block leaves the bar in place.
    // "Slider", "DownButton" and "UpButton" name the parts; the last one carries a plain value
    // instead of a block of keys.
    ASSERT_TRUE(pBlock->LoadFromBuffer("test", "bar { xpos 50 ypos 50 wide 17 tall 100 "
                                               "nobuttons 1 Slider { visible 1 } "
                                               "DownButton { visible 0 } UpButton plain }"));
    pBar->ApplyResourceSettings(pBlock.Get());
    Frame(2);
    int x = 0;
    int y = 0;
    int nWide = 0;
    int nTall = 0;
    pBar->GetSlider()->GetBounds(x, y, nWide, nTall);
    EXPECT_EQ(y, 0);
    // Without buttons the slider has the whole 100 rows and the one extra, as 67 was 66 and one
    // more.
    EXPECT_EQ(nTall, 101);
    EXPECT_FALSE(pBar->GetButton(0)->IsVisible()) << "the sub-block reaches button 0";
    EXPECT_TRUE(pBar->GetButton(1)->IsVisible()) << "a plain value is no sub-block";
}

TEST_F(ScrollBarTest, SettingTheSameValuePostsNothingAndAChangePostsOnce)
{
    tesk::ScrollBar* pBar = MakeBar();
    // The bar already stands at 0, so this must not post anything.
    pBar->SetValue(0);
    Frame(2);
    EXPECT_EQ(m_pOwner->Count("ScrollBarSliderMoved"), 0);
    pBar->SetValue(30);
    // The second call finds the value unchanged, so the owner gets one message for the two.
    pBar->SetValue(30);
    Frame(2);
    EXPECT_EQ(Positions("ScrollBarSliderMoved"), std::vector<int>({30}));
    const std::vector<KeyValues*> moved = m_pOwner->Named("ScrollBarSliderMoved");
    ASSERT_EQ(moved.size(), 1u);
    // The message names the bar as its sender, although the slider inside it moved.
    EXPECT_EQ(moved[0]->ReadPointer("panel"), pBar);
}

TEST_F(ScrollBarTest, APressBesideTheNobPagesByOneWindow)
{
    tesk::ScrollBar* pBar = MakeBar();
    pBar->SetValue(40); // nob 22..38 of the slider
    Frame();
    struct Case
    {
        int nSliderY;
        int nClicks;
        int nValue;
    };
    // The cases follow on from 40: back to 30, on to 40 and 50, then back to 40. Each press moves
    // by the window of 10 and has to miss the nob, which at 50 covers about 28 to 44.
    const Case cases[] = {
        {5, 1, 30},  // before the nob: back
        {60, 1, 40}, // after it: forward
        {60, 2, 50}, // a double press acts as a press
        {2, 2, 40},
    };
    for (const Case& c : cases) {
        // The x of 58 lies inside the bar, which runs from 50 to 67.
        User().MoveTo(58, SliderY(c.nSliderY));
        Mouse(true, c.nClicks);
        Mouse(false);
        EXPECT_EQ(pBar->GetValue(), c.nValue) << c.nSliderY << " x" << c.nClicks;
        // A press beside the nob pages and must not start a drag as well.
        EXPECT_FALSE(pBar->GetSlider()->IsDragging());
    }
}

TEST_F(ScrollBarTest, AHeldArrowStepsAtOnceAfterTheDelayAndThenAtTheRepeatRate)
{
    tesk::ScrollBar* pBar = MakeBar();
    // A long range keeps the steps away from the end, and a step of 1 makes the value count them.
    pBar->SetRange(0, 1000);
    pBar->SetButtonPressedScrollValue(1);
    // The clock is set by hand, so the delay and the repeat depend on these times and not on how
    // fast the test runs.
    m.m_pTest->SetClock(0);
    User().MoveTo(58, 140); // over the bottom arrow, not pressed yet
    // Fatal, because a press that misses the arrow would make the cases below meaningless. The
    // lower button covers screen rows 133 to 149.
    ASSERT_EQ(m.m_pInput->GetMouseOver(), pBar->GetButton(1)->GetPanelHandle());
    struct Case
    {
        int nMillis;
        int nValue;
    };
    // One tick per frame: the press tick steps, the first tick after 400 ms arms the next
    // step, and so does the first after each further 50 ms.
    const Case cases[] = {{10, 1}, {100, 1}, {401, 1}, {410, 2}, {452, 2}, {460, 3}};
    // The press must go in once only; the later cases hold the button and just move the clock on.
    bool bPressed = false;
    for (const Case& c : cases) {
        m.m_pTest->SetClock(c.nMillis);
        // The press goes in on the first tick's own clock, so it is raw.
        if (!bPressed)
            m.m_pTest->InjectMouseButton(MOUSE_LEFT, true);
        bPressed = true;
        // One frame is one tick. The press at 10 ms steps at once, 401 ms is still too early, 410
        // ms gives the second step and 460 ms, 50 ms later, the third.
        Frame();
        EXPECT_EQ(pBar->GetValue(), c.nValue) << c.nMillis << " ms";
    }
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), pBar->GetButton(1)->GetPanelHandle());
    EXPECT_EQ(m_pOwner->Count("Command"), 0) << "an arrow fires no command";
    Mouse(false);
    // Read after the release, so that the check below compares with the value the arrow stopped
    // at.
    const int nValue = pBar->GetValue();
    m.m_pTest->SetClock(2000);
    Frame(3);
    EXPECT_EQ(pBar->GetValue(), nValue) << "a released arrow stops";
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u);
}

TEST_F(ScrollBarTest, AnArrowStepAtTheEndPostsTheUnchangedValue)
{
    tesk::ScrollBar* pBar = MakeBar();
    pBar->SetValue(90);
    Frame(2);
    m_pOwner->Clear();
    // The value cannot go past 90, yet the step still posts it, unlike SetValue with an unchanged
    // value.
    pBar->StepByButton(1);
    Frame(2);
    EXPECT_EQ(pBar->GetValue(), 90);
    EXPECT_EQ(Positions("ScrollBarSliderMoved"), std::vector<int>({90}));
    // The tick steps for a button that is held down, so the button is put in that state without a
    // mouse press.
    pBar->GetButton(0)->ForceDepressed(true);
    KeyValuesOwner tick(new KeyValues("MouseFocusTicked"));
    // Sent and not posted, so the value can be read on the next line without a frame.
    m.m_pPanel->SendMessage(pBar->GetPanelHandle(), tick.Get(), 0);
    EXPECT_EQ(pBar->GetValue(), 70) << "button 0 lowers the value by the step";
}

TEST_F(ScrollBarTest, DraggingTheNobPostsEveryMoveAndOneReleaseAtTheEnd)
{
    tesk::ScrollBar* pBar = MakeBar();
    tesk::ScrollBarSlider* pSlider = pBar->GetSlider();
    User().MoveTo(58, SliderY(8)); // on the nob (0..16)
    Mouse(true);
    ASSERT_TRUE(pSlider->IsDragging());
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), pSlider->GetPanelHandle());
    User().MoveTo(58, SliderY(33)); // 25 pixels of the 50 free: half of 90
    EXPECT_EQ(pBar->GetValue(), 45);
    User().MoveTo(60, SliderY(33));  // across the track only: posted, value unchanged
    User().MoveTo(58, SliderY(400)); // past the end: the last value
    EXPECT_EQ(pBar->GetValue(), 90);
    Frame(2); // slider to bar, bar to owner
    const std::vector<int> moved = Positions("ScrollBarSliderMoved");
    // Fatal, because the last message is read below and an empty list has none.
    ASSERT_GE(moved.size(), 3u);
    // The drag to row 33 gives the first 45, and the move across the track, which changes nothing,
    // gives the second.
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 45), 2) << "one per move, changed or not";
    EXPECT_EQ(moved.back(), 90);
    Mouse(false);
    Frame(2);
    EXPECT_FALSE(pSlider->IsDragging());
    EXPECT_EQ(Positions("ScrollBarSliderReleased"), std::vector<int>({90}))
        << "the capture lost after the release ends nothing more";
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u);
}

TEST_F(ScrollBarTest, ADragPastTheStartSetsTheMinimum)
{
    // The value 40 is the last one for -50 to 50 with a window of 10, so the nob covers 50 to 66
    // and the press at 50 hits its first pixel.
    tesk::ScrollBar* pBar = MakeBar(true, -50, 50);
    pBar->SetValue(40);
    Frame(2);
    m_pOwner->Clear();
    User().MoveTo(58, SliderY(50));
    Mouse(true);
    ASSERT_TRUE(pBar->GetSlider()->IsDragging());
    // Far above the slider, so the nob stops at the start of the track and the value at the
    // minimum.
    User().MoveTo(58, SliderY(-300));
    Frame();
    EXPECT_EQ(pBar->GetValue(), -50);
    for (int nPosition : Positions("ScrollBarSliderMoved"))
        EXPECT_EQ(nPosition, -50) << "no stop at 0 on the way";
}

TEST_F(ScrollBarTest, TheValueFromTheNobRoundsToTheNearestBelowZeroToo)
{
    // The same nob offsets over 0..100 and -100..0 give values 100 apart.
    for (int nPixels : {1, 2, 3, 7, 13, 27}) {
        int values[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            tesk::ScrollBar* pBar = MakeBar(true, i == 0 ? 0 : -100, i == 0 ? 100 : 0);
            // Clamped to the minimum of either range, so both drags start with the nob at 0 to 16
            // and the press at 8 hits it.
            pBar->SetValue(INT_MIN);
            Frame();
            User().MoveTo(58, SliderY(8));
            Mouse(true);
            User().MoveTo(58, SliderY(8 + nPixels));
            // Read before the release, straight after the move. For 7 pixels the way is 7 / 50 x
            // 90 = 12.6: rounding to the nearest gives 13 and -87, which are 100 apart, while
            // cutting towards zero would give 12 and -87.
            values[i] = pBar->GetValue();
            Mouse(false);
            // The next bar takes the same place, so this one has to be gone before the next press.
            pBar->MarkForDeletion();
            Frame();
        }
        EXPECT_EQ(values[1], values[0] - 100) << nPixels << " pixels";
    }
}

TEST_F(ScrollBarTest, ADragEndsOnceWhenTheCaptureIsLostOrTheButtonWentUpUnseen)
{
    tesk::ScrollBar* pBar = MakeBar();
    tesk::ScrollBarSlider* pSlider = pBar->GetSlider();
    // The capture taken away by another panel.
    User().MoveTo(58, SliderY(8));
    Mouse(true);
    ASSERT_TRUE(pSlider->IsDragging());
    // Another panel takes the capture while the button is still down, which must end the drag
    // without the slider taking the capture back.
    m.m_pInput->SetMouseCapture(m_pOwner->GetPanelHandle());
    Frame(2);
    EXPECT_FALSE(pSlider->IsDragging());
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), m_pOwner->GetPanelHandle()) << "left as it was";
    Mouse(false);
    // Counted after the real release, so a second message for the same drag would show up here.
    EXPECT_EQ(m_pOwner->Count("ScrollBarSliderReleased"), 1);

    // A press that the slider saw while the button is up (its release went elsewhere).
    m.m_pInput->SetMouseCapture(0);
    m_pOwner->Clear();
    User().MoveTo(58, SliderY(8));
    // Sent straight to the slider, so the drag starts although the input system has no button
    // down.
    KeyValuesOwner pressed(new KeyValues("MousePressed", "code", MOUSE_LEFT));
    m.m_pPanel->SendMessage(pSlider->GetPanelHandle(), pressed.Get(), 0);
    ASSERT_TRUE(pSlider->IsDragging());
    // The first move finds the button up and ends the drag instead of following the cursor.
    User().MoveTo(58, SliderY(20));
    EXPECT_FALSE(pSlider->IsDragging());
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u);
    // One more move after the end, to show that it neither posts a second release nor moves the
    // value.
    User().MoveTo(58, SliderY(30));
    Frame(2);
    EXPECT_EQ(m_pOwner->Count("ScrollBarSliderReleased"), 1);
    EXPECT_EQ(pBar->GetValue(), 0) << "the move that ended the drag moved nothing";
}

TEST_F(ScrollBarTest, AValueChangeRepaintsAndAnUnchangedOneCostsNothing)
{
    tesk::ScrollBar* pBar = MakeBar();
    // The rows build on each other: 500 is clamped to 90 and repaints, as the value was 50, and
    // 600 is clamped to the same 90 and changes nothing.
    ExpectRepaints({
        {"a new value", [&] { pBar->SetValue(50); }, true},
        {"the same value", [&] { pBar->SetValue(50); }, false},
        {"a value past the end", [&] { pBar->SetValue(500); }, true},
        {"past the end again", [&] { pBar->SetValue(600); }, false},
    });
}

TEST_F(ScrollBarTest, ReplacedPartsJoinTheBarAndTheOldOnesAreLetGo)
{
    tesk::ScrollBar* pBar = MakeBar();
    // Kept because the bar lets go of the old button when it is replaced; the test then owns it
    // and deletes it at the end.
    tesk::Button* pOldUp = pBar->GetButton(0);
    auto* pUp = new tesk::Button(nullptr, "up", "u");
    pBar->SetButton(pUp, 0);
    // The index is out of range, so the call must leave button 0 and its command as they are.
    pBar->SetButton(pUp, 2); // no such index
    EXPECT_EQ(pBar->GetButton(0), pUp);
    EXPECT_EQ(pUp->GetParent(), pBar);
    EXPECT_EQ(pOldUp->GetParentHandle(), 0u);
    // The bar gave the new button this command when it took it in, so a replaced arrow still tells
    // the bar which of the two it is.
    KeyValues* pCommand = pUp->GetCommandValues();
    ASSERT_NE(pCommand, nullptr);
    EXPECT_STREQ(pCommand->KeyName(), "ScrollButtonPressed");
    EXPECT_EQ(pCommand->ReadInt("index", -1), 0);

    pBar->SetButtonsEnabled(false);
    for (int i : {0, 1})
        EXPECT_FALSE(pBar->GetButton(i)->IsEnabled()) << i;
    pBar->SetButtonsEnabled(true);
    for (int i : {0, 1})
        EXPECT_TRUE(pBar->GetButton(i)->IsEnabled()) << i;

    // As with the buttons, the replaced slider loses its parent, stays alive and is deleted by the
    // test.
    tesk::ScrollBarSlider* pOldSlider = pBar->GetSlider();
    auto* pSlider = new tesk::ScrollBarSlider(nullptr, "slider", true);
    pBar->SetSlider(pSlider);
    EXPECT_EQ(pBar->GetSlider(), pSlider);
    EXPECT_EQ(pSlider->GetParent(), pBar);
    EXPECT_EQ(pOldSlider->GetParentHandle(), 0u);
    delete pOldSlider;
    delete pOldUp;
}

TEST_F(ScrollBarTest, TheCursorIsOverTheNobOnlyAlongItsPartOfTheTrack)
{
    tesk::ScrollBar* pBar = MakeBar();
    struct Case
    {
        int nValue;
        int nSliderY;
        bool bOver;
    };
    // The nob runs over 0..16 at the value 0 and 50..66 at 90 (the end is outside).
    const Case cases[] = {{0, 0, true},    {0, 15, true},  {0, 16, false}, {0, 40, false},
                          {90, 49, false}, {90, 50, true}, {90, 65, true}, {90, 66, false}};
    for (const Case& c : cases) {
        pBar->SetValue(c.nValue);
        // The value is set just before, so the nob must already be in its new place when the
        // cursor is checked.
        User().MoveTo(58, SliderY(c.nSliderY));
        EXPECT_EQ(pBar->GetSlider()->IsCursorOverNob(), c.bOver)
            << c.nValue << " at " << c.nSliderY;
    }
}

TEST_F(ScrollBarTest, TheFactoryMakesHorizontalAndVerticalBars)
{
    struct Case
    {
        const char* pszName;
        bool bVertical;
    };
    // The plain name gives a horizontal bar, the same as the name with the suffix.
    const Case cases[] = {
        {"ScrollBar", false}, {"ScrollBar_Horizontal", false}, {"ScrollBar_Vertical", true}};
    for (const Case& c : cases) {
        tesk::Panel* pPanel = tesk::InstancePanel(c.pszName);
        ASSERT_NE(pPanel, nullptr) << c.pszName;
        EXPECT_STREQ(pPanel->GetClassName(), "ScrollBar");
        auto* pBar = static_cast<tesk::ScrollBar*>(pPanel);
        EXPECT_EQ(pBar->IsVertical(), c.bVertical) << c.pszName;
        // A vertical bar comes out 17 wide, its thickness, while a horizontal one has its length
        // of 64 there.
        EXPECT_EQ(pBar->GetWide(), c.bVertical ? 17 : 64) << c.pszName;
        EXPECT_STREQ(pBar->GetSlider()->GetName(), c.bVertical ? "vslider" : "hslider");
        EXPECT_STREQ(pBar->GetButton(0)->GetName(), c.bVertical ? "top" : "left");
        // The factory gives the panel no parent, so it is deleted here.
        delete pPanel;
    }
}

// Both bars in the default scheme: a vertical one mid-range and a horizontal one at its start,
// and a vertical one whose window covers the range (no nob).
class ScrollBarPictureTest : public PanelTreeTest
{
  protected:
    // Covers the three bars, which reach to 190 across and 130 down, with a margin of 10 pixels.
    static constexpr int kWide = 200, kTall = 140;
    // A few glyph edges of the arrows; the smallest element (an arrow) covers more.
    static constexpr int kAllowedDiffering = 6;

    void SetUp() override
    {
        PanelTreeTest::SetUp();
        m_pRoot->SetBgColor(Color(0, 0, 0, 255));
        User().MoveTo(639, 479);
        // Only this bar is kept in a member, because the test moves its nob later. With a window
        // of 20 its values run from 0 to 80, so 40 is the middle.
        m_pVertical = AddBar(true, 10, 10, 17, 120, 40);
        AddBar(false, 40, 10, 150, 17, 0);
        // This replaces the window of 20 set by AddBar with one wider than the range, which hides
        // the nob.
        AddBar(true, 40, 40, 17, 90, 0)->SetRangeWindow(200);
        Frame(2);
    }
    tesk::ScrollBar* AddBar(bool bVertical, int x, int y, int nWide, int nTall, int nValue)
    {
        auto* pBar = new tesk::ScrollBar(m_pRoot, "bar", bVertical);
        pBar->SetBounds(x, y, nWide, nTall);
        pBar->SetRange(0, 100);
        pBar->SetRangeWindow(20);
        pBar->SetValue(nValue);
        return pBar;
    }

    tesk::ScrollBar* m_pVertical = nullptr;
};

TEST_F(ScrollBarPictureTest, BothBarsMatchTheReferencePicture)
{
    // A negative result would pass the upper bound below, so the count is required to be at least
    // 0 as well.
    EXPECT_GE(CountDifferingFromReference("scroll_bars.png", kWide, kTall, 24), 0);
    EXPECT_LE(CountDifferingFromReference("scroll_bars.png", kWide, kTall, 24), kAllowedDiffering);
    // The comparison sees the nob move.
    m_pVertical->SetValue(80);
    // The picture is compared with what was painted, so the nob's move from the middle to the end
    // of its track needs a frame first.
    Frame();
    EXPECT_GT(CountDifferingFromReference("scroll_bars.png", kWide, kTall, 24), kAllowedDiffering);
}

} // namespace
} // namespace toolkit_test
