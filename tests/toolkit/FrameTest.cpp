// tesk::Frame with its grips and title buttons on the real UI core, headless, with the clock
// pinned: the chrome's rectangles, the key rules, modal use and its restore, closing with and
// without fades, deleting on close, caption and grip drags with snapping and keeping on screen,
// placing under the cursor, flashing, titles, user settings and the stored picture of a frame.
#include "toolkit/Frame.h"

#include "ForwardingSurface.h"
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "testsupport/TempFolder.h"
#include "toolkit/AnimationController.h"
#include "toolkit/Button.h"
#include "toolkit/FrameButton.h"
#include "toolkit/FrameSystemButton.h"
#include "toolkit/GripPanel.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuItem.h"
#include "toolkit/SafePanelHandle.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TextImage.h"
#include "toolkit/ToggleButton.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// A surface with a work area, features and captions of the test's choosing.
class FakeSurface final : public ForwardingSurface
{
  public:
    // The fields answer only while m_bFakeWorkArea is set. A test that fakes just the captions or
    // the features keeps the real work area.
    void GetWorkAreaBounds(int& x, int& y, int& nWide, int& nTall) override
    {
        if (!m_bFakeWorkArea) {
            m_pReal->GetWorkAreaBounds(x, y, nWide, nTall);
            return;
        }
        x = m_nWorkX;
        y = m_nWorkY;
        nWide = m_nWorkWide;
        nTall = m_nWorkTall;
    }
    // Two features are answered from the fields and every other one by the real surface, so a test
    // changes only the feature it is about.
    bool SupportsFeature(int nFeature) override
    {
        if (nFeature == TESK_FEATURE_FRAME_MINIMIZE_MAXIMIZE)
            return m_bCanMinimize;
        if (nFeature == TESK_FEATURE_ESCAPE_KEY)
            return m_bEscapeCloses;
        return m_pReal->SupportsFeature(nFeature);
    }
    // The caption is copied into the list before it is passed on, so the list keeps the calls in
    // order and does not depend on how long the caller's text lives.
    void SetWindowTitle(PanelHandle hPanel, const kchar* pwszTitle) override
    {
        m_Captions.emplace_back(pwszTitle);
        m_pReal->SetWindowTitle(hPanel, pwszTitle);
    }

    bool m_bFakeWorkArea = false;
    // These values are read only with m_bFakeWorkArea set. A test fills them in before it makes
    // the call they should influence.
    int m_nWorkX = 0, m_nWorkY = 0, m_nWorkWide = 640, m_nWorkTall = 480;
    bool m_bCanMinimize = false;
    bool m_bEscapeCloses = true;
    std::vector<std::u16string> m_Captions;
};

// A frame that counts its hooks.
class ProbeFrame : public tesk::Frame
{
  public:
    ProbeFrame(tesk::Panel* pParent, const char* pszName) : tesk::Frame(pParent, pszName) {}
    // Counted before the base handler runs, so the count rises as soon as a close is asked for,
    // while m_nCloseFinished rises only when the close is complete. During a fade-out the two can
    // differ by one.
    void OnClose() override
    {
        ++m_nCloses;
        tesk::Frame::OnClose();
    }
    // Neither this hook nor the next calls its base handler; they only count.
    void OnGripReleased() override { ++m_nGripReleases; }
    void OnCloseFinished() override { ++m_nCloseFinished; }
    int m_nCloses = 0;
    int m_nGripReleases = 0;
    int m_nCloseFinished = 0;
};

// Frames are made on m_pRoot and time moves only through steps. One step is 0.02 seconds, as 85 of
// them make 1.7 seconds in the flashing test, so the usual Step(15) covers 0.3 seconds.
class FrameTest : public WindowTreeTest
{
  protected:
    // A shown frame on the root at 100, 100, 300 x 200.
    ProbeFrame* MakeFrame(const char* pszName = "frame")
    {
        // The caller deletes the frame, unless it has told the frame to delete itself on close.
        auto* pFrame = new ProbeFrame(m_pRoot, pszName);
        pFrame->SetBounds(100, 100, 300, 200);
        pFrame->Activate();
        Step(15); // past the fade-in
        return pFrame;
    }
    tesk::Panel* Child(tesk::Panel* pFrame, const char* pszName)
    {
        // This is an EXPECT because gtest's ASSERT macros return without a value and cannot stand
        // in a function that returns a pointer. A missing child is reported by name and null is
        // returned.
        tesk::Panel* pChild = pFrame->FindChildNamed(pszName);
        EXPECT_NE(pChild, nullptr) << pszName;
        return pChild;
    }
    std::vector<int> Bounds(tesk::Panel* pPanel)
    {
        // The result is x, y, wide, tall relative to the parent: a grip in the frame's corner
        // reads 0, 0 although the frame stands at 100, 100.
        int x = 0, y = 0, w = 0, t = 0;
        pPanel->GetBounds(x, y, w, t);
        return {x, y, w, t};
    }
    // The key pressed and released with the focus on the panel.
    void Key(tesk::Panel* pPanel, KeyCode nCode)
    {
        // The step lets the focus request take effect before it is checked. A failed ASSERT leaves
        // only this helper, so the key is then not pressed but the calling test goes on.
        pPanel->RequestFocus();
        Step();
        ASSERT_EQ(m.m_pInput->GetFocus(), pPanel->GetPanelHandle());
        User().Press(nCode);
    }
    // A press of the first button at x, y, moves to each point, and the release there.
    void Drag(int x, int y, const std::vector<std::pair<int, int>>& path, bool bRelease = true)
    {
        // The points are screen positions, visited in order. With bRelease false the button stays
        // down, which lets a test end the drag some other way; that test must release the button
        // itself.
        User().MoveTo(x, y);
        User().ButtonDown();
        for (const auto& point : path)
            User().MoveTo(point.first, point.second);
        if (bRelease)
            User().ButtonUp();
    }
};

TEST_F(FrameTest, ChromeRectanglesFollowTheCaptionSizeTheScaleAndTheVisibleButtons)
{
    struct Case
    {
        const char* pszName;
        bool bSmall, bProportional, bCloseHidden, bTrayShown;
        // Each rectangle is x, y, wide, tall inside the frame. With grips 5 thick and corners of 8
        // the top grip is 300 - 2 x 8 = 284 wide, and the right grip is 200 - 8 - 18 = 174 tall
        // between the top corner and the bottom right one. With the small caption these become 300
        // - 2 x 6 = 288 and 200 - 6 - 12 = 182.
        std::vector<int> topGrip, rightGrip, bottomRightGrip, caption, close, tray, menu;
    };
    // 300 x 200 frames; at the scale 1.5 (a 960 x 720 screen over the 640 x 480 base) the
    // buttons move by trunc(20 x 1.5) = 30 per slot and measure trunc(18 x 1.5) = 27.
    const Case cases[] = {
        {"normal",
         false,
         false,
         false,
         true,
         {8, 0, 284, 5},
         {295, 8, 5, 174},
         {282, 182, 18, 18},
         {0, 0, 290, 23},
         {275, 8, 18, 18},
         {255, 8, 18, 18},
         {7, 8, 18, 18}},
        {"small caption",
         true,
         false,
         false,
         true,
         {6, 0, 288, 3},
         {297, 6, 3, 182},
         {288, 188, 12, 12},
         {0, 0, 290, 12},
         {275, 3, 12, 12},
         {255, 3, 12, 12},
         {7, 8, 7, 7}},
        {"proportional 1.5",
         false,
         true,
         false,
         true,
         {8, 0, 284, 5},
         {295, 8, 5, 174},
         {282, 182, 18, 18},
         {0, 0, 290, 23},
         {263, 12, 27, 27},
         {233, 12, 27, 27},
         {7, 8, 18, 18}},
        {"close hidden",
         false,
         false,
         true,
         true,
         {8, 0, 284, 5},
         {295, 8, 5, 174},
         {282, 182, 18, 18},
         {0, 0, 290, 23},
         {},
         {275, 8, 18, 18},
         {7, 8, 18, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The screen size is overridden before the frame is made and put back after it is deleted,
        // so each case builds its frame at one scale and the next case starts from the normal
        // screen.
        if (c.bProportional)
            m.m_pSurface->SetScreenSizeOverride(true, 960, 720);
        ProbeFrame* pFrame = MakeFrame();
        pFrame->SetSmallCaption(c.bSmall);
        pFrame->SetProportional(c.bProportional);
        pFrame->SetCloseButtonVisible(!c.bCloseHidden);
        pFrame->SetMinimizeToTrayButtonVisible(c.bTrayShown);
        pFrame->SetBounds(100, 100, 300, 200);
        // The rectangles are read below with no step in between, so the layout has to run within
        // this call.
        pFrame->InvalidateLayout(true);
        EXPECT_EQ(Bounds(Child(pFrame, "frame_topGrip")), c.topGrip);
        EXPECT_EQ(Bounds(Child(pFrame, "frame_rightGrip")), c.rightGrip);
        EXPECT_EQ(Bounds(Child(pFrame, "frame_brGrip")), c.bottomRightGrip);
        EXPECT_EQ(Bounds(Child(pFrame, "frame_caption")), c.caption);
        // An empty rectangle marks the case with the hidden close button, where there is nothing
        // to compare. The tray button then moves up into the free slot, from 255 to 275.
        if (!c.close.empty()) {
            EXPECT_EQ(Bounds(Child(pFrame, "frame_close")), c.close);
        }
        EXPECT_EQ(Bounds(Child(pFrame, "frame_mintosystray")), c.tray);
        EXPECT_EQ(Bounds(Child(pFrame, "frame_menu")), c.menu);
        // The sizes reported by the getters are those the rectangles above are built from. The
        // proportional case expects the plain 5, 8, 18 and 23: only the buttons scale, not the
        // grips or the caption.
        EXPECT_EQ(pFrame->GetGripThickness(), c.bSmall ? 3 : 5);
        EXPECT_EQ(pFrame->GetCornerGripSize(), c.bSmall ? 6 : 8);
        EXPECT_EQ(pFrame->GetBottomRightGripSize(), c.bSmall ? 12 : 18);
        EXPECT_EQ(pFrame->GetCaptionHeight(), c.bSmall ? 12 : 23);
        // Headless the surface cannot minimise: neither button shows.
        EXPECT_FALSE(Child(pFrame, "frame_minimize")->IsVisible());
        EXPECT_FALSE(Child(pFrame, "frame_maximize")->IsVisible());
        delete pFrame;
        // Without this the 960 x 720 screen would carry over into the cases that follow.
        m.m_pSurface->SetScreenSizeOverride(false, 0, 0);
        Step();
    }
}

TEST_F(FrameTest, ClientAreaLiesUnderTheTitleBarInsideTheInsets)
{
    ProbeFrame* pFrame = MakeFrame();
    // The client area starts below the title text, so its expected top depends on the font and
    // cannot be a fixed number. With a font 13 high the top would be 6 + 13 + 1 + 7 = 27 and the
    // height 200 - 6 - 27 = 167.
    const int h = m.m_pSurface->GetFontHeight(pFrame->GetTitleImage()->GetFont());
    ASSERT_GT(h, 0);
    int x = 0, y = 0, w = 0, t = 0;
    pFrame->GetClientArea(x, y, w, t);
    // The default scheme's insets: 8 across, 6 down.
    EXPECT_EQ(std::vector<int>({x, y, w, t}),
              std::vector<int>({8, 6 + h + 1 + 7, 300 - 16, 200 - 6 - (6 + h + 1 + 7)}));
    // Without a title bar the insets above and below go too, and the area takes the full height of
    // 200. Only the 8 pixels on either side remain, 300 - 16 = 284.
    pFrame->SetTitleBarVisible(false);
    pFrame->GetClientArea(x, y, w, t);
    EXPECT_EQ(std::vector<int>({x, y, w, t}), std::vector<int>({8, 0, 284, 200}));
    delete pFrame;
}

TEST_F(FrameTest, FramesAreHiddenPopupsUntilActivatedAndChildFramesShowNoMinimize)
{
    // The fake surface is set up before the frames are made, so it already answers when they ask
    // whether they can be minimised, and it records the caption set while a frame is made.
    FakeSurface surface;
    surface.m_bCanMinimize = true;
    auto* pTopLevel = new tesk::Frame(nullptr, "top");
    auto* pChild = new tesk::Frame(m_pRoot, "child");
    for (tesk::Frame* pFrame : {pTopLevel, pChild}) {
        EXPECT_TRUE(pFrame->IsPopup());
        EXPECT_FALSE(pFrame->IsVisible());
    }
    // IsVisible gives the panel's own flag: the button reports true although the frame around it
    // is still hidden.
    EXPECT_TRUE(Child(pTopLevel, "frame_minimize")->IsVisible());
    EXPECT_FALSE(Child(pChild, "frame_minimize")->IsVisible());
    EXPECT_FALSE(Child(pChild, "frame_maximize")->IsVisible());
    // Only the frame without a parent names its OS window.
    ASSERT_EQ(surface.m_Captions.size(), 1u);
    EXPECT_EQ(surface.m_Captions[0], u"Untitled");
    delete pChild;
    delete pTopLevel;
}

TEST_F(FrameTest, WindowCaptionIsLocalisedAndCutToItsBuffer)
{
    FakeSurface surface;
    ProbeFrame* pFrame = MakeFrame();
    // Far longer than any caption buffer, so the cut is certain to happen. The expected 127
    // characters and a terminator fill 128 places.
    const std::string longTitle(10000, 'x');
    struct Case
    {
        std::string title;
        std::u16string caption;
    };
    // A title that starts with # is looked up as a token, and a token without a translation gives
    // an empty caption, not its own name. Other text is taken as it stands.
    const Case cases[] = {{"#Frame_Untitled", u"Untitled"},
                          {"#No_Such_Token", u""},
                          {"Plain", u"Plain"},
                          {longTitle, std::u16string(127, u'x')}};
    for (const Case& c : cases) {
        // Cleared for each case, so that exactly one caption is expected from one SetTitle call.
        surface.m_Captions.clear();
        pFrame->SetTitle(c.title.c_str(), true);
        ASSERT_EQ(surface.m_Captions.size(), 1u) << c.title.substr(0, 20);
        EXPECT_EQ(surface.m_Captions[0], c.caption) << c.title.substr(0, 20);
    }
    delete pFrame;
}

TEST_F(FrameTest, KeyRulesCloseReloadAndPassKeysOn)
{
    ProbeFrame* pFrame = MakeFrame();
    // Alt+F4 asks for a close through the close button's message, a frame after the key's.
    pFrame->RequestFocus();
    Step();
    User().Hold(ALT);
    User().KeyDown(KEY_F4);
    // Still zero here: the key only posts the message, and the close follows when that message is
    // delivered.
    EXPECT_EQ(pFrame->m_nCloses, 0);
    User().KeyUp(KEY_F4);
    EXPECT_EQ(pFrame->m_nCloses, 1);
    // Let go before the next part, so that Escape arrives there without a modifier.
    User().LetGo(ALT);

    // Escape closes only a modal frame.
    pFrame->Activate();
    // Activating the frame again stops the fade-out that Alt+F4 began, and these steps bring it
    // back to full alpha before Escape is tried.
    Step(15);
    Key(pFrame, KEY_ESCAPE);
    Step(15);
    // The one close counted is the one from Alt+F4; Escape has added none.
    EXPECT_EQ(pFrame->m_nCloses, 1);
    EXPECT_TRUE(pFrame->IsVisible());
    pFrame->ShowModal();
    Step(15);
    Key(pFrame, KEY_ESCAPE);
    Step(15);
    EXPECT_EQ(pFrame->m_nCloses, 2);
    EXPECT_FALSE(pFrame->IsVisible());
    // A handle of 0 means that no panel is modal, so closing by Escape has also given the modality
    // back.
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);

    // Where the surface does not let Escape close, a modal frame stays.
    {
        // The block limits the fake surface to this part, and the key rules after it run on the
        // usual one again.
        FakeSurface surface;
        surface.m_bEscapeCloses = false;
        pFrame->ShowModal();
        Step(15);
        Key(pFrame, KEY_ESCAPE);
        Step(15);
        EXPECT_TRUE(pFrame->IsVisible());
        // The frame is still modal because Escape was refused, so it is closed here before the
        // build mode part begins.
        pFrame->CloseModal();
        Step(15);
    }

    // Ctrl+Shift+Alt+B turns build mode on; with another letter the keys mean nothing.
    pFrame->Activate();
    Step(15);
    // The modifiers stay down across both letters, so the letter is the only difference between
    // the press that does nothing and the one that turns build mode on.
    User().Hold(ALT | CTRL | SHIFT);
    Key(pFrame, KEY_C);
    EXPECT_FALSE(pFrame->IsBuildModeActive());
    Key(pFrame, KEY_B);
    EXPECT_TRUE(pFrame->IsBuildModeActive());
    User().LetGo(ALT | CTRL | SHIFT);
    delete pFrame;
}

TEST_F(FrameTest, EnterPressesTheDefaultButtonAndHotKeysPressTheirButtons)
{
    ProbeFrame* pFrame = MakeFrame();
    // Both buttons send their commands to this one panel, so its log gives the order of the
    // presses. It is deleted after the frame, whose buttons refer to it.
    auto* pTarget = new MessageLogPanel(m_pRoot, "target");
    auto* pSave = new tesk::Button(pFrame, "save", "&Save", pTarget, "save");
    pSave->SetBounds(20, 60, 80, 24);
    auto* pOther = new tesk::Button(pFrame, "other", "&Other", pTarget, "other");
    pOther->SetBounds(120, 60, 80, 24);
    pFrame->GetFocusNavGroup().SetDefaultButton(pSave);
    Step(2);
    Key(pFrame, KEY_ENTER);
    Step(2);
    // The hot key is tested as a typed character sent to the frame itself. A small o presses the
    // button labelled with a capital O after the ampersand, so case does not matter.
    KeyValuesOwner pTyped(new KeyValues("KeyTyped", "unichar", static_cast<int>(u'o')));
    m.m_pPanel->SendMessage(pFrame->GetPanelHandle(), pTyped.Get(), 0);
    Step(2);
    std::vector<std::string> commands;
    for (KeyValues* pMessage : pTarget->Named("Command"))
        commands.emplace_back(pMessage->ReadString("command"));
    EXPECT_EQ(commands, std::vector<std::string>({"save", "other"}));
    // A hidden default button is not pressed.
    pSave->SetVisible(false);
    Key(pFrame, KEY_ENTER);
    Step(2);
    // The log is not cleared in between: the two commands are the earlier save and other, and the
    // second Enter has added none.
    EXPECT_EQ(pTarget->Count("Command"), 2);
    delete pFrame;
    delete pTarget;
}

// Keys as the OS sends them (pressed, typed, released) to the focus, tapped within one frame
// or held over several: a focused button takes Space and Enter itself, once, in the frame and in
// a container inside it; Enter with the focus on a field presses the default button, as does
// Enter on a toggle button, which ignores it.
TEST_F(FrameTest, SpaceOrEnterOnAFocusedButtonPressesItOnce)
{
    struct Case
    {
        const char* pszFocus;
        KeyCode nKey;
        std::vector<std::string> commands;
    };
    // Only Enter is tried on the field and the toggle button, since Space has a meaning of its own
    // on both: one types it and the other is switched by it.
    const Case cases[] = {
        {"save", KEY_ENTER, {"save"}},   {"save", KEY_SPACE, {"save"}},
        {"other", KEY_ENTER, {"other"}}, {"other", KEY_SPACE, {"other"}},
        {"field", KEY_ENTER, {"save"}},  {"toggle", KEY_ENTER, {"save"}},
    };
    // The six cases run tapped and held, first with the controls directly in the frame and then in
    // a container, 24 runs in all.
    for (bool bInContainer : {false, true}) {
        ProbeFrame* pFrame = MakeFrame();
        auto* pTarget = new MessageLogPanel(m_pRoot, "target");
        // The controls are built on pHolder, which is either the frame or the panel inside it, so
        // both arrangements share the code below.
        tesk::EditablePanel* pHolder = pFrame;
        if (bInContainer) {
            pHolder = new tesk::EditablePanel(pFrame, "container");
            pHolder->SetBounds(10, 30, 280, 160);
        }
        auto* pSave = new tesk::Button(pHolder, "save", "Save", pTarget, "save");
        pSave->SetBounds(10, 40, 80, 24);
        auto* pOther = new tesk::Button(pHolder, "other", "Other", pTarget, "other");
        pOther->SetBounds(100, 40, 80, 24);
        auto* pToggle = new tesk::ToggleButton(pHolder, "toggle", "Toggle");
        pToggle->SetBounds(10, 70, 80, 24);
        auto* pField = new tesk::TextEntry(pHolder, "field");
        pField->SetBounds(100, 70, 80, 24);
        // The default button belongs to the focus group of the panel that holds the controls. In
        // the container case that is the container's group, not the frame's.
        pHolder->GetFocusNavGroup().SetDefaultButton(pSave);
        Step(2);
        for (bool bHeld : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(bInContainer ? "in a container, " : "in the frame, ") +
                             (bHeld ? "held, " : "tapped, ") + c.pszFocus + ", key " +
                             std::to_string(c.nKey));
                tesk::Panel* pFocus = pHolder->FindChildNamed(c.pszFocus);
                pFocus->RequestFocus(0);
                Step(2);
                ASSERT_EQ(m.m_pInput->GetFocus(), pFocus->GetPanelHandle());
                // Commands of the previous case must not count. The whole list is compared below,
                // so a second press would show as save, save instead of save.
                pTarget->Clear();
                User().KeyDown(c.nKey);
                if (bHeld)
                    Step();
                User().KeyUp(c.nKey);
                Step(2);
                std::vector<std::string> commands;
                for (KeyValues* pMessage : pTarget->Named("Command"))
                    commands.emplace_back(pMessage->ReadString("command"));
                EXPECT_EQ(commands, c.commands);
            }
        delete pFrame;
        delete pTarget;
    }
}

TEST_F(FrameTest, ClosingFadesOutThenHidesAndAFrameClosedWhileFadingInStillCloses)
{
    ProbeFrame* pFrame = MakeFrame();
    EXPECT_FLOAT_EQ(pFrame->GetAlpha(), 255.0f);
    pFrame->Close();
    // Three steps are 0.06 seconds, which lies inside the fade: the frame must still be visible
    // and partly transparent. The 12 steps further down bring the total to 0.3 seconds, past its
    // end.
    Step(3);
    EXPECT_TRUE(pFrame->IsVisible());
    EXPECT_LT(pFrame->GetAlpha(), 255.0f);
    EXPECT_GT(pFrame->GetAlpha(), 0.0f);
    Step(12);
    EXPECT_FALSE(pFrame->IsVisible());
    // The finish is reported once, when the frame is hidden, and not at the call to Close.
    EXPECT_EQ(pFrame->m_nCloseFinished, 1);

    // Shown again: it fades in from transparent.
    pFrame->Activate();
    Step(3);
    // Checked against both ends, since a frame that jumped to full alpha or had not begun its fade
    // would make the close below test something else.
    const float flPartway = pFrame->GetAlpha();
    EXPECT_GT(flPartway, 0.0f);
    EXPECT_LT(flPartway, 255.0f);
    // Closed halfway in: it fades out from there and closes.
    pFrame->Close();
    Step(15);
    EXPECT_FALSE(pFrame->IsVisible());
    EXPECT_EQ(pFrame->m_nCloseFinished, 2);

    // Closed before its first frame: it still closes.
    pFrame->Activate();
    // No step lies between showing and closing, so the fade-in has not advanced at all. The frame
    // must hide and report its finish even so.
    pFrame->Close();
    Step(15);
    EXPECT_FALSE(pFrame->IsVisible());
    EXPECT_EQ(pFrame->m_nCloseFinished, 3);

    // Activated while fading out: it stays.
    pFrame->Activate();
    Step(15);
    pFrame->Close();
    // Two steps into the fade-out, the activation has to cancel the hiding at the end of the fade
    // as well as the fade itself. The 15 steps after it leave time for a leftover hide to show up.
    Step(2);
    pFrame->Activate();
    Step(15);
    EXPECT_TRUE(pFrame->IsVisible());
    EXPECT_FLOAT_EQ(pFrame->GetAlpha(), 255.0f);
    delete pFrame;
}

TEST_F(FrameTest, AFrameShownBeforeItsSchemeAppliesFadesInFromItsFirstFrame)
{
    // A backdrop of another colour than the frame's where the frame will stand, and what the
    // screen shows there before the frame is made.
    auto* pBackdrop = new tesk::Panel(m_pRoot, "backdrop");
    // The backdrop covers 200 to 300 across and 150 to 250 down, inside the area the frame will
    // take, so the pixel at 250, 200 lies well within both.
    pBackdrop->SetBounds(200, 150, 100, 100);
    Step(); // its scheme first, which sets its colours
    pBackdrop->SetPaintBackgroundEnabled(true);
    pBackdrop->SetBgColor(Color(200, 40, 40, 255));
    Step();
    // Sampled before the frame exists, this is the colour that the distances below are measured
    // from.
    const std::vector<int> under = PixelAt(250, 200);
    // Activated at once: its scheme, and with it the fade time, comes only in its first frame.
    auto* pFrame = new ProbeFrame(m_pRoot, "fresh");
    pFrame->SetBounds(100, 100, 300, 200);
    pFrame->Activate();
    std::vector<float> alphas;
    std::vector<int> distances; // of the shown pixel from what lies beneath, summed over RGB
    // One alpha value and one pixel are taken per frame, so the two lists run side by side and an
    // index means the same frame in both.
    for (int i = 0; i < 15; ++i) {
        Step();
        alphas.push_back(pFrame->GetAlpha());
        const std::vector<int> shown = PixelAt(250, 200);
        // For example, 200, 40, 40 beneath and 190, 45, 40 shown give 10 + 5 + 0 = 15. The sum
        // grows as the frame covers more of the backdrop.
        distances.push_back(std::abs(shown[0] - under[0]) + std::abs(shown[1] - under[1]) +
                            std::abs(shown[2] - under[2]));
    }
    EXPECT_LT(alphas.front(), 255.0f) << "its first frame is already faded";
    EXPECT_FLOAT_EQ(alphas.back(), 255.0f) << "and the fade ends";
    // If the frame's colour equalled the backdrop's, every distance would be 0 and the comparisons
    // below would say nothing.
    ASSERT_GT(distances.back(), 0) << "the frame's background differs from what lies beneath";
    EXPECT_LT(distances.front(), distances.back()) << "the first frame shows it faded";
    // Each frame is compared with the one before, hence the start at 1. Equal neighbours are
    // allowed because the values stay put once the fade has ended.
    for (size_t i = 1; i < alphas.size(); ++i) {
        EXPECT_GE(alphas[i], alphas[i - 1]) << "frame " << i;
        EXPECT_GE(distances[i], distances[i - 1]) << "frame " << i;
    }
    delete pFrame;
    delete pBackdrop;
}

// The animation commands queued for the panel.
int AnimationsOf(tesk::Panel* pPanel)
{
    tesk::AnimationController* pController = tesk::GetAnimationControllerInstance();
    int nCount = 0;
    // A command counts when its handle still leads to this very panel. Handles of deleted panels
    // give null and so do not match.
    for (int i = 0; i < pController->GetCommandCount(); ++i)
        nCount += pController->GetCommand(i).m_hPanel.Get() == pPanel ? 1 : 0;
    return nCount;
}

TEST_F(FrameTest, WithTransitionTimesOfZeroEveryFadeAndRecolourIsImmediate)
{
    // The default scheme fades; this one does not.
    static const bool s_bScheme = [this] {
        // The folder lasts only until the lambda returns, so the scheme has to be loaded in here.
        // The result is kept in a static, so repeating the test in one process does not load it a
        // second time.
        CTempFolder folder("frametest");
        const std::string path = folder.File("nofade.res");
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file before the loader opens it.
        std::ofstream(path) << "Scheme { \"BaseSettings\" { \"Frame.TransitionEffectTime\" \"0\" "
                               "\"Frame.FocusTransitionEffectTime\" \"0\" "
                               "\"Frame.BgColor\" \"10 20 30 255\" "
                               "\"Frame.OutOfFocusBgColor\" \"40 50 60 255\" } }";
        return m.m_pSchemes->LoadSchemeFromFile(path.c_str(), "FrameNoFade") != 0;
    }();
    ASSERT_TRUE(s_bScheme);
    // Unlike MakeFrame this does not show the frame. The two steps let the scheme with its zero
    // times apply first, as a frame takes its fade time from the scheme.
    auto MakeUnfaded = [this](const char* pszName) {
        auto* pFrame = new ProbeFrame(m_pRoot, pszName);
        pFrame->SetSchemeByName("FrameNoFade");
        pFrame->SetBounds(100, 100, 300, 200);
        Step(2);
        return pFrame;
    };
    ProbeFrame* pFrame = MakeUnfaded("frame");
    ProbeFrame* pOther = MakeUnfaded("other");

    pFrame->Activate();
    Step();
    EXPECT_TRUE(pFrame->IsVisible());
    EXPECT_FLOAT_EQ(pFrame->GetAlpha(), 255.0f) << "shown at once";
    pFrame->RequestFocus(0);
    Step(2); // a focus change counts on its second frame
    // An ASSERT, since the colour checked next means nothing unless the frame really has the
    // focus.
    ASSERT_TRUE(pFrame->HasFrameFocus());
    EXPECT_EQ(pFrame->GetBgColor(), Color(10, 20, 30, 255)) << "in focus at once";
    pOther->Activate();
    pOther->RequestFocus(0);
    Step(2);
    ASSERT_FALSE(pFrame->HasFrameFocus());
    EXPECT_EQ(pFrame->GetBgColor(), Color(40, 50, 60, 255)) << "out of focus at once";

    // There is deliberately no step between the close and the checks: with a fade time of zero the
    // hiding and the finish have to happen inside Close itself.
    pFrame->Close();
    EXPECT_FALSE(pFrame->IsVisible()) << "hidden within the close";
    EXPECT_EQ(pFrame->m_nCloseFinished, 1);
    // A queued animation of no length could give the same colours and alpha after a step, so the
    // queue itself is looked at.
    EXPECT_EQ(AnimationsOf(pFrame), 0) << "nothing was queued";
    EXPECT_EQ(AnimationsOf(pOther), 0);
    delete pOther;
    delete pFrame;
}

TEST_F(FrameTest, DeleteOnCloseDeletesTheFrameAtTheEndOfTheFrameItClosedIn)
{
    ProbeFrame* pFrame = MakeFrame();
    pFrame->SetDeleteOnClose(true);
    // Made while the frame is alive. After the steps pFrame may point to a deleted panel, so only
    // this handle is asked, and the test does not delete the frame itself.
    const tesk::SafePanelHandle hFrame(pFrame);
    pFrame->Close();
    Step(15);
    EXPECT_EQ(hFrame.Get(), nullptr);
}

TEST_F(FrameTest, ModalFramesRestoreThePreviousModalPanelInAnyCloseOrder)
{
    struct Case
    {
        const char* pszName;
        std::vector<int> closeOrder; // indexes of frames A, B, C (shown modal in that order)
        bool bCloseModal;
    };
    const Case cases[] = {
        {"in order by CloseModal", {2, 1, 0}, true}, {"in order by Close", {2, 1, 0}, false},
        {"middle first", {1, 2, 0}, false},          {"first first", {0, 2, 1}, true},
        {"first, then last", {0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<ProbeFrame*> frames = {MakeFrame("a"), MakeFrame("b"), MakeFrame("c")};
        for (ProbeFrame* pFrame : frames) {
            // Each frame remembers the panel that was modal before it: nothing for A, then A for B
            // and B for C.
            pFrame->ShowModal();
            Step(2);
        }
        EXPECT_EQ(frames[1]->GetPreviousModalPanel(), frames[0]->GetPanelHandle());
        EXPECT_EQ(m.m_pInput->GetModalPanel(), frames[2]->GetPanelHandle());
        // Traced for the order 1, 2, 0: B closes and C stays modal; C closes, the B it remembers
        // is hidden, so modality goes back to A; A closes and nothing is modal.
        for (int nIndex : c.closeOrder) {
            if (c.bCloseModal)
                frames[nIndex]->CloseModal();
            else
                frames[nIndex]->Close();
            Step(15);
            EXPECT_FALSE(frames[nIndex]->IsVisible());
            // The modal panel is always one of the frames still shown.
            const PanelHandle hModal = m.m_pInput->GetModalPanel();
            // After the last close there is no modal panel, so visibility is checked only while
            // there is one.
            if (hModal) {
                EXPECT_TRUE(m.m_pPanel->IsVisible(hModal));
            }
        }
        EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
        for (ProbeFrame* pFrame : frames)
            delete pFrame;
        Step();
    }
}

TEST_F(FrameTest, ClosingTheTopModalFrameHandsModalityBackToTheNextShownOne)
{
    ProbeFrame* pA = MakeFrame("a");
    ProbeFrame* pB = MakeFrame("b");
    ProbeFrame* pC = MakeFrame("c");
    for (ProbeFrame* pFrame : {pA, pB, pC}) {
        pFrame->ShowModal();
        Step(2);
    }
    pB->Close(); // not modal: modality stays with C
    Step(15);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pC->GetPanelHandle());
    pC->CloseModal();
    Step(15);
    // B is hidden; A, which was modal before it, is modal again.
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pA->GetPanelHandle());
    // C gave up its modality when it was closed, so deleting it must leave A modal.
    delete pC;
    // Destroying the modal frame restores too.
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pA->GetPanelHandle());
    // A is still modal when it is destroyed and had no modal panel before it, so the expected
    // result is none. B is only hidden at this point and must not take over.
    delete pA;
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
    delete pB;
}

TEST_F(FrameTest, CenterOnScreenCentresInTheWorkAreaWhereverItStarts)
{
    FakeSurface surface;
    surface.m_bFakeWorkArea = true;
    // The area does not start at 0, 0, so a calculation that left out its origin would give 150,
    // 125 here instead of 190, 155.
    surface.m_nWorkX = 40;
    surface.m_nWorkY = 30;
    surface.m_nWorkWide = 600;
    surface.m_nWorkTall = 450;
    ProbeFrame* pFrame = MakeFrame();
    pFrame->CenterOnScreen();
    int x = 0, y = 0;
    pFrame->GetPos(x, y);
    EXPECT_EQ(x, 40 + (600 - 300) / 2);
    EXPECT_EQ(y, 30 + (450 - 200) / 2);
    delete pFrame;
}

TEST_F(FrameTest, UserSettingsEndInsideTheWorkAreaAtLeastAtTheMinimumSize)
{
    FakeSurface surface;
    surface.m_bFakeWorkArea = true;
    // The work area runs from 20 to 620 across and from 10 to 410 down, and the expected bounds
    // below are measured against these edges.
    surface.m_nWorkX = 20;
    surface.m_nWorkY = 10;
    surface.m_nWorkWide = 600;
    surface.m_nWorkTall = 400;
    struct Case
    {
        // The text goes through the KeyValues parser, as settings from a file would, which makes
        // it possible to try words in place of numbers.
        const char* pszSettings;
        std::vector<int> bounds;
    };
    // Sizes end between 128 x 66 and the work area's 600 x 400, and positions where the whole
    // frame fits. A width of 900 becomes 600, which leaves only x 20. In the last row 580 + 200
    // passes the right edge at 620, so x becomes 420, and y becomes 410 - 200 = 210. The row of
    // largest integers would overflow if a position and a size were added before being limited.
    const Case cases[] = {
        {"xpos 50 ypos 60 wide 200 tall 150", {50, 60, 200, 150}},
        {"xpos 50 ypos 60 wide 900 tall 150", {20, 60, 600, 150}},
        {"wide 200 tall 100", {20 + 200, 10 + 150, 200, 100}}, // no position: centred
        {"xpos -500 ypos -500 wide -40 tall -40", {20, 10, 128, 66}},
        {"xpos 2147483647 ypos 2147483647 wide 2147483647 tall 2147483647", {20, 10, 600, 400}},
        {"xpos abc ypos def wide huge tall big", {20, 10, 128, 66}},
        {"xpos 580 ypos 380 wide 200 tall 200", {420, 210, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszSettings);
        ProbeFrame* pFrame = MakeFrame();
        KeyValuesOwner pSettings(new KeyValues("Settings"));
        const std::string text = std::string("Settings { ") + c.pszSettings + " }";
        ASSERT_TRUE(pSettings->LoadFromBuffer("settings", text.c_str()));
        pFrame->ApplyUserConfigSettings(pSettings.Get());
        EXPECT_EQ(Bounds(pFrame), c.bounds);
        delete pFrame;
    }
}

TEST_F(FrameTest, UserSettingsRoundTripAndSkipWhatTheFrameCannotChange)
{
    ProbeFrame* pFrame = MakeFrame();
    pFrame->SetBounds(30, 40, 250, 180);
    KeyValuesOwner pSettings(new KeyValues("Settings"));
    pFrame->WriteUserConfigSettings(pSettings.Get());
    EXPECT_EQ(pSettings->ReadInt("xpos"), 30);
    EXPECT_EQ(pSettings->ReadInt("tall"), 180);
    // Moved and resized in between, so that settings which were not applied could not pass for
    // restored ones.
    pFrame->SetBounds(0, 0, 200, 200);
    pFrame->ApplyUserConfigSettings(pSettings.Get());
    EXPECT_EQ(Bounds(pFrame), std::vector<int>({30, 40, 250, 180}));

    pFrame->SetMoveable(false);
    pFrame->SetResizable(false);
    KeyValuesOwner pFixed(new KeyValues("Settings"));
    pFrame->WriteUserConfigSettings(pFixed.Get());
    // FindChild tells a key that was not written from one written as 0, which ReadInt could not
    // do.
    EXPECT_EQ(pFixed->FindChild("xpos"), nullptr);
    EXPECT_EQ(pFixed->FindChild("wide"), nullptr);
    delete pFrame;
}

TEST_F(FrameTest, CaptionDragMovesTheFrameAndSnapsToTheWorkAreaAndOtherPopups)
{
    ProbeFrame* pOther = MakeFrame("other");
    // This popup covers 300 to 500 across and 150 to 350 down; its left and right edges are what
    // the cases below snap to.
    pOther->SetBounds(300, 150, 200, 200);
    ProbeFrame* pFrame = MakeFrame("frame");
    pFrame->SetBounds(100, 20, 150, 100);
    Step();
    struct Case
    {
        const char* pszName;
        // At y 376 the bottom edge lies at 476, 4 short of 480, so the frame lands at 380. At x
        // 505 it is 5 from the popup's right edge at 500. At x 146 its right edge is 296, 4 short
        // of 300, so it lands at 150. In the last row the frame spans 20 to 120 down, above the
        // popup's top at 150, and the same x does not snap.
        int nToX, nToY; // where the frame's corner is dragged
        int nX, nY;     // where it lands
    };
    // The default scheme's snap range is 6 pixels.
    const Case cases[] = {
        {"free", 120, 40, 120, 40},
        {"near the work area's left edge", 4, 40, 0, 40},
        {"near the work area's bottom edge", 120, 376, 120, 380},
        {"near the other popup's right edge", 505, 200, 500, 200},
        {"near its left edge from outside", 146, 200, 150, 200},
        {"beside it without overlap", 505, 20, 505, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        int x = 0, y = 0;
        // Each case starts where the last one left the frame, so the grab point is worked out
        // afresh. The cursor keeps its 40, 12 distance from the corner and ends that far from the
        // target.
        pFrame->GetPos(x, y);
        // The caption is grabbed 40 pixels right of the corner, 12 down.
        Drag(x + 40, y + 12, {{c.nToX + 20, c.nToY + 6}, {c.nToX + 40, c.nToY + 12}});
        pFrame->GetPos(x, y);
        EXPECT_EQ(x, c.nX);
        EXPECT_EQ(y, c.nY);
    }
    // One release for each of the six drags, snapped or not.
    EXPECT_EQ(pFrame->m_nGripReleases, 6);

    pFrame->SetMoveable(false);
    EXPECT_FALSE(pFrame->IsMoveable());
    int x0 = 0, y0 = 0;
    pFrame->GetPos(x0, y0);
    // The same drag would carry a moveable frame 60 to the right and 88 down.
    Drag(x0 + 40, y0 + 12, {{x0 + 100, y0 + 100}});
    int x = 0, y = 0;
    pFrame->GetPos(x, y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    delete pFrame;
    delete pOther;
}

TEST_F(FrameTest, GripDragsResizeFromTheirEdgeAndStopAtTheMinimumSize)
{
    struct Case
    {
        const char* pszGrip;
        int nPressX, nPressY; // inside the 300 x 200 frame at 100, 100
        int dx, dy;
        // An edge grip uses only its own direction: the right one ignores the 50 down and the top
        // one the 30 across. Dragging the top up by 25 moves y to 75 and makes the frame 225 tall,
        // so the bottom stays at 300.
        std::vector<int> bounds;
    };
    const Case cases[] = {
        {"frame_brGrip", 290, 190, 30, 20, {100, 100, 330, 220}},
        {"frame_rightGrip", 297, 100, -40, 50, {100, 100, 260, 200}},
        {"frame_topGrip", 150, 2, 30, -25, {100, 75, 300, 225}},
        // Far to the right: the right edge stays where it was at the minimum width.
        {"frame_leftGrip", 2, 100, 400, 0, {100 + 300 - 128, 100, 128, 200}},
        {"frame_tlGrip", 2, 2, -30, -30, {70, 70, 330, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszGrip);
        ProbeFrame* pFrame = MakeFrame();
        const int x = 100 + c.nPressX, y = 100 + c.nPressY;
        // Makes sure that the press will land on the grip named in the case and not on a neighbour
        // or the caption.
        ASSERT_EQ(m.m_pPanel->HitTestSubtree(pFrame->GetPanelHandle(), x, y, true),
                  Child(pFrame, c.pszGrip)->GetPanelHandle());
        // The drag goes halfway first and then to the end. The size has to follow the distance
        // from the press, 30 in the first case, and not the sum of the two moves' distances, 15 +
        // 30.
        Drag(x, y, {{x + c.dx / 2, y + c.dy / 2}, {x + c.dx, y + c.dy}});
        EXPECT_EQ(Bounds(pFrame), c.bounds);
        EXPECT_EQ(pFrame->m_nGripReleases, 1);
        delete pFrame;
    }
}

TEST_F(FrameTest, AGripEndsItsDragOnceWhateverEndsIt)
{
    ProbeFrame* pFrame = MakeFrame();
    // Child gives a plain panel and the cast is not checked, so this relies on the child of that
    // name being a GripPanel.
    auto* pGrip = static_cast<GripPanel*>(Child(pFrame, "frame_brGrip"));
    // A capture lost without a drag is not a release.
    KeyValuesOwner pLost(new KeyValues("MouseCaptureLost"));
    m.m_pPanel->SendMessage(pGrip->GetPanelHandle(), pLost.Get(), 0);
    EXPECT_EQ(pFrame->m_nGripReleases, 0);
    // Released normally: once (the capture it gives up is not a second release).
    Drag(390, 290, {{400, 300}});
    // The drag by 10, 10 has made the frame 310 x 210. Its corner grip now covers 392 to 410
    // across and 292 to 310 down, so the next press at 400, 300 hits it again.
    EXPECT_EQ(pFrame->m_nGripReleases, 1);
    // The capture taken away during a drag ends it; the later release adds nothing.
    Drag(400, 300, {{405, 305}}, false);
    EXPECT_TRUE(pGrip->IsDragging());
    // Clearing the capture is what ends the drag here, while the button is still down. The step
    // delivers the message that tells the grip.
    m.m_pInput->SetMouseCapture(0);
    Step();
    EXPECT_FALSE(pGrip->IsDragging());
    EXPECT_EQ(pFrame->m_nGripReleases, 2);
    m.m_pInput->SetMouseCapture(0);
    // With the drag already over, a repeated capture message and the late release of the button
    // must both leave the count at 2.
    m.m_pPanel->SendMessage(pGrip->GetPanelHandle(), pLost.Get(), 0);
    User().ButtonUp();
    EXPECT_EQ(pFrame->m_nGripReleases, 2);
    delete pFrame;
}

TEST_F(FrameTest, NotResizableFramesKeepTheirSizeAndHideTheCornerGrip)
{
    ProbeFrame* pFrame = MakeFrame();
    pFrame->SetResizable(false);
    // The press is at the spot where the corner grip resizes a normal frame, so only the setting
    // can keep the bounds unchanged.
    Drag(390, 290, {{430, 330}});
    EXPECT_EQ(Bounds(pFrame), std::vector<int>({100, 100, 300, 200}));
    // The grip is still found as a child; what this reads is its cursor, an arrow while there is
    // nothing to drag.
    EXPECT_EQ(Child(pFrame, "frame_brGrip")->GetCursor(), CURSOR_ARROW);
    pFrame->SetResizable(true);
    EXPECT_EQ(Child(pFrame, "frame_brGrip")->GetCursor(), CURSOR_SIZENWSE);
    delete pFrame;
}

TEST_F(FrameTest, LayoutFileKeysSetTheTitleAndTitleBarButNeverTheVisibility)
{
    ProbeFrame* pFrame = MakeFrame();
    KeyValuesOwner pBlock(new KeyValues("frame"));
    ASSERT_TRUE(pBlock->LoadFromBuffer(
        "frame", "frame { visible 0 title \"Layout Title\" settitlebarvisible 0 "
                 "clientinsetx_override 3 }"));
    pFrame->ApplyResourceSettings(pBlock.Get());
    // The block says visible 0, yet the shown frame stays shown. The other keys of the same block
    // do take effect, so it was not skipped as a whole.
    EXPECT_TRUE(pFrame->IsVisible());
    EXPECT_FALSE(pFrame->IsTitleBarVisible());
    // Hiding the title bar takes its buttons along.
    EXPECT_FALSE(Child(pFrame, "frame_close")->IsVisible());
    int x = 0, y = 0, w = 0, t = 0;
    pFrame->GetClientArea(x, y, w, t);
    // The override replaces the scheme's inset of 8.
    EXPECT_EQ(x, 3);
    // Written into a fresh block, so that what is read back can only come from the frame. The
    // default of -1 tells a missing key from a stored 0.
    KeyValuesOwner pWritten(new KeyValues("frame"));
    pFrame->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("title"), "Layout Title");
    EXPECT_EQ(pWritten->ReadInt("settitlebarvisible", -1), 0);
    EXPECT_EQ(pWritten->ReadInt("clientinsetx_override", -1), 3);
    delete pFrame;
}

TEST_F(FrameTest, TitleButtonsLookDisabledWhileTheFrameIsOutOfFocus)
{
    ProbeFrame* pFrame = MakeFrame();
    pFrame->RequestFocus(0);
    Step(10);
    // Fetched once and asked again later, so both checks concern the same button before and after
    // the focus moves.
    auto* pClose = static_cast<tesk::FrameButton*>(Child(pFrame, "frame_close"));
    ASSERT_TRUE(pFrame->HasFrameFocus());
    EXPECT_FALSE(pClose->IsDisabledLook());
    // The second frame takes the focus only to draw it away from the first, whose button is the
    // one under test.
    ProbeFrame* pOther = MakeFrame("other");
    pOther->RequestFocus(0);
    Step(10);
    EXPECT_FALSE(pFrame->HasFrameFocus());
    EXPECT_TRUE(pClose->IsDisabledLook());
    delete pOther;
    delete pFrame;
}

TEST_F(FrameTest, TheSystemMenuHoldsTheWindowCommandsEnabledWhileTheirButtonsShow)
{
    ProbeFrame* pFrame = MakeFrame(); // a child frame: no minimize or maximize button
    tesk::Menu* pMenu = pFrame->GetSystemMenu();
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(pFrame->GetSystemMenu(), pMenu) << "made once";
    auto* pButton = static_cast<tesk::FrameSystemButton*>(Child(pFrame, "frame_menu"));
    EXPECT_EQ(pButton->GetMenu(), pMenu);
    EXPECT_EQ(pMenu->GetParent(), pButton);
    ASSERT_EQ(pMenu->GetItemCount(), 3);
    // The enabled state is read through the items' names. A missing item is reported and counts as
    // disabled, so null is not followed.
    auto Enabled = [pMenu](const char* pszItem) {
        tesk::Panel* pItem = pMenu->FindChildNamed(pszItem);
        EXPECT_NE(pItem, nullptr) << pszItem;
        return pItem && pItem->IsEnabled();
    };
    EXPECT_FALSE(Enabled("Minimize"));
    EXPECT_FALSE(Enabled("Maximize"));
    EXPECT_TRUE(Enabled("Close"));
    // The setter shows the button even on a child frame, which hides it by default. The items are
    // checked right after each setter with no step, so their state has to follow at once.
    pFrame->SetMinimizeButtonVisible(true);
    pFrame->SetCloseButtonVisible(false);
    EXPECT_TRUE(Enabled("Minimize"));
    EXPECT_FALSE(Enabled("Close"));
    pFrame->SetCloseButtonVisible(true);
    // Hiding the title bar hides all its buttons, which disables the commands without touching the
    // separate button settings.
    pFrame->SetTitleBarVisible(false);
    EXPECT_FALSE(Enabled("Minimize"));
    EXPECT_FALSE(Enabled("Close"));
    // The bar is needed again: the clicks below go to its menu button, and the Close item has to
    // be enabled.
    pFrame->SetTitleBarVisible(true);

    // Either button opens it; "Close" closes the frame.
    for (MouseCode nButton : {MOUSE_LEFT, MOUSE_RIGHT}) {
        SCOPED_TRACE(nButton);
        Step(2);
        // A point just inside the button, turned into screen coordinates because the cursor is
        // moved in those.
        int x = 2, y = 2;
        pButton->LocalToScreen(x, y);
        User().MoveTo(x, y);
        User().ButtonDown(nButton);
        User().ButtonUp(nButton);
        EXPECT_TRUE(pMenu->IsVisible());
        // Besides testing the second press, this leaves the menu closed for the next mouse button.
        Click(pButton);
        EXPECT_FALSE(pMenu->IsVisible()) << "a second press closes it";
    }
    Click(pButton);
    ASSERT_TRUE(pMenu->IsVisible());
    Click(pMenu->FindChildNamed("Close"));
    Step(); // the item's command arrives in the next dispatch
    EXPECT_EQ(pFrame->m_nCloses, 1);
    EXPECT_FALSE(pMenu->IsVisible());
    delete pFrame;
}

TEST_F(FrameTest, ADoubleClickOnTheSystemButtonClosesOnlyThroughACloseItem)
{
    struct Case
    {
        const char* pszName;
        bool bOwnMenu;    // a menu of the caller's without "Close"
        bool bResponsive; // the message box switches presses off
        int nCloses;
    };
    const Case cases[] = {
        {"the frame's menu", false, true, 1},
        {"a menu without Close", true, true, 0},
        {"not responsive", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ProbeFrame* pFrame = MakeFrame();
        auto* pButton = static_cast<tesk::FrameSystemButton*>(Child(pFrame, "frame_menu"));
        // Taken before the menu may be replaced, so the handle can show later that the old one is
        // gone. Asking for the menu in each case also means that the frame has its own before the
        // double press.
        const tesk::SafePanelHandle hOld(pFrame->GetSystemMenu());
        if (c.bOwnMenu) {
            // Made without a parent and handed to the frame; the test does not delete it itself.
            auto* pMenu = new tesk::Menu(nullptr, "own");
            pMenu->AddMenuItem("Open", "Open", pFrame);
            pFrame->SetSystemMenu(pMenu);
            EXPECT_EQ(pButton->GetMenu(), pMenu);
            EXPECT_EQ(pFrame->GetSystemMenu(), pMenu);
            // The old menu is looked for only after a step, so its deletion may wait for the end
            // of the frame.
            Step();
            EXPECT_EQ(hOld.Get(), nullptr) << "the replaced menu is deleted";
        }
        pFrame->SetMenuButtonResponsive(c.bResponsive);
        // Sent as a message and not made of clicks, so no single press opens the menu first and
        // the close can only come from the double press.
        KeyValuesOwner pDouble(new KeyValues("MouseDoublePressed", "code", MOUSE_LEFT));
        m.m_pPanel->SendMessage(pButton->GetPanelHandle(), pDouble.Get(), 0);
        Step(2);
        EXPECT_EQ(pFrame->m_nCloses, c.nCloses);
        if (!c.bResponsive) {
            Click(pButton);
            EXPECT_FALSE(pFrame->GetSystemMenu()->IsVisible()) << "a press opens nothing";
        }
        delete pFrame;
    }
}

TEST_F(FrameTest, PressingATitleButtonLeavesTheKeyboardFocusWhereItWas)
{
    // Each button gets a frame of its own, so a close set off by one cannot affect the other.
    for (const char* pszButton : {"frame_minimize", "frame_close"}) {
        SCOPED_TRACE(pszButton);
        ProbeFrame* pFrame = MakeFrame();
        // A child frame hides its minimize button, so it has to be shown before it can be pressed.
        pFrame->SetMinimizeButtonVisible(true);
        auto* pEntry = new tesk::TextEntry(pFrame, "entry");
        pEntry->SetBounds(20, 40, 120, 24);
        Step(2);
        pEntry->RequestFocus();
        Step(2);
        ASSERT_TRUE(pEntry->HasFocus());
        tesk::Panel* pButton = Child(pFrame, pszButton);
        int x = 5, y = 5;
        pButton->LocalToScreen(x, y);
        User().MoveTo(x, y);
        // Only the press is made before the checks, since a press is what would move the focus.
        User().ButtonDown();
        EXPECT_TRUE(pEntry->HasFocus());
        // Without this check a press that missed the button would also leave the focus alone, and
        // the test would pass for the wrong reason.
        EXPECT_TRUE(static_cast<tesk::Button*>(pButton)->IsSelected()) << "the press landed";
        User().ButtonUp();
        delete pFrame;
    }
}

TEST_F(FrameTest, AFrameKeptOnScreenStopsAtTheScreensEdgesWhenItsCaptionIsDragged)
{
    ProbeFrame* pFrame = MakeFrame();
    pFrame->SetBounds(100, 100, 150, 100);
    Step();
    int nScreenWide = 0;
    int nScreenTall = 0;
    m.m_pSurface->GetScreenSize(nScreenWide, nScreenTall);
    // The caption is grabbed 40 pixels right of the corner, 12 down; the cursor stays on the
    // screen, the frame need not.
    struct Case
    {
        bool bKeep;
        int nCursorX, nCursorY; // where the caption is dragged
        int nX, nY;             // where the frame lands
    };
    // The corner lands at the cursor less 40, 12: a cursor at 10, 20 gives -30, 8, and 0, 8 when
    // kept on the screen. On a 640 x 480 screen the far corner gives 599, 467 free and 640 - 150 =
    // 490, 480 - 100 = 380 kept. The y of 8 is outside the snap range of 6. The last row stays
    // clear of the edges, so keeping must change nothing.
    const Case cases[] = {
        {false, 10, 20, -30, 8},
        {true, 10, 20, 0, 8},
        {false, nScreenWide - 1, nScreenTall - 1, nScreenWide - 41, nScreenTall - 13},
        {true, nScreenWide - 1, nScreenTall - 1, nScreenWide - 150, nScreenTall - 100},
        {true, 160, 150, 120, 138},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bKeep << " " << c.nCursorX << ", " << c.nCursorY);
        pFrame->SetKeepOnScreen(c.bKeep);
        EXPECT_EQ(pFrame->IsKeepOnScreen(), c.bKeep);
        // Back to a fixed start, so that the press at 140, 112 meets the caption in each case
        // wherever the last one ended.
        pFrame->SetPos(100, 100);
        Step();
        Drag(140, 112, {{c.nCursorX - 20, c.nCursorY - 6}, {c.nCursorX, c.nCursorY}});
        int x = 0, y = 0;
        pFrame->GetPos(x, y);
        EXPECT_EQ(x, c.nX);
        EXPECT_EQ(y, c.nY);
    }
    delete pFrame;
}

TEST_F(FrameTest, PlaceUnderCursorCentresTheFrameOnTheCursorInsideTheScreen)
{
    ProbeFrame* pFrame = MakeFrame();
    int nScreenWide = 0;
    int nScreenTall = 0;
    m.m_pSurface->GetScreenSize(nScreenWide, nScreenTall);
    struct Case
    {
        int nCursorX, nCursorY;
        int nX, nY;
    };
    // Half the frame's size, 150 and 100, is taken off the cursor and the result kept on the
    // screen: 10, 5 would give -140, -95 and becomes 0, 0.
    const Case cases[] = {
        {320, 240, 320 - 150, 240 - 100},
        {10, 5, 0, 0},
        {nScreenWide - 1, nScreenTall - 1, nScreenWide - 300, nScreenTall - 200},
    };
    for (const Case& c : cases) {
        User().MoveTo(c.nCursorX, c.nCursorY);
        pFrame->PlaceUnderCursor();
        int x = 0, y = 0;
        pFrame->GetPos(x, y);
        EXPECT_EQ(x, c.nX) << c.nCursorX;
        EXPECT_EQ(y, c.nY) << c.nCursorY;
    }
    delete pFrame;
}

// Records the window flashes asked for.
class FlashSurface final : public ForwardingSurface
{
  public:
    // The request is noted before it is passed on. True is a flash and false is the call that ends
    // it, so the list shows the order as well as the number.
    void FlashWindow(PanelHandle hPanel, bool bFlash) override
    {
        m_Flashes.push_back(bFlash);
        ForwardingSurface::FlashWindow(hPanel, bFlash);
    }
    std::vector<bool> m_Flashes;
};

TEST_F(FrameTest, AFlashingFrameFlashesEveryOnePointEightSecondsUntilItStops)
{
    ProbeFrame* pFrame = MakeFrame();
    FlashSurface surface;
    pFrame->StartFlashing();
    EXPECT_EQ(surface.m_Flashes, std::vector<bool>({true})) << "at once";
    // Just short of the 1.8 second period, so only the first flash may have been recorded.
    Step(85); // 1.7 seconds
    EXPECT_EQ(surface.m_Flashes.size(), 1u);
    // Now 95 steps or 1.9 seconds have passed: beyond the second flash and well before a third at
    // 3.6.
    Step(10);
    EXPECT_EQ(surface.m_Flashes, std::vector<bool>({true, true}));
    pFrame->StopFlashing();
    // Four seconds are more than two periods, so a flash that was still pending would have shown
    // up by now.
    Step(200);
    EXPECT_EQ(surface.m_Flashes, std::vector<bool>({true, true, false}))
        << "the posted flash finds the frame stopped";
    delete pFrame;
}

TEST_F(FrameTest, TheTitleMessagesAndTheCloseButtonsMessageReachTheirHandlers)
{
    FakeSurface surface;
    ProbeFrame* pFrame = MakeFrame();
    surface.m_Captions.clear();
    pFrame->SetTitleWide(u"Inner only", false);
    EXPECT_TRUE(surface.m_Captions.empty()) << "without the flag the window keeps its caption";
    // The inner title is read back to show that it changed although the window's caption did not.
    // The buffer has ample room for the 10 characters.
    char szTitle[32] = "";
    pFrame->GetTitleImage()->GetText(szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "Inner only");
    pFrame->SetTitleWide(u"Both", true);
    EXPECT_EQ(surface.m_Captions, std::vector<std::u16string>({u"Both"}));
    // The message carries narrow text, and the caption reaches the surface as wide text just as
    // with the direct calls.
    KeyValuesOwner title(new KeyValues("SetTitle", "text", "By message"));
    m.m_pPanel->SendMessage(pFrame->GetPanelHandle(), title.Get(), 0);
    EXPECT_EQ(surface.m_Captions.back(), u"By message");

    // Arbitrary starting values; only the answer is checked, which says that a plain frame has no
    // default position to offer.
    int x = 1, y = 2, nWide = 3, nTall = 4;
    EXPECT_FALSE(pFrame->GetDefaultScreenPosition(x, y, nWide, nTall));
    KeyValuesOwner pressed(new KeyValues("CloseFrameButtonPressed"));
    m.m_pPanel->SendMessage(pFrame->GetPanelHandle(), pressed.Get(), 0);
    EXPECT_EQ(pFrame->m_nCloses, 1) << "the button closes as the Close command does";
    // Lets the fade-out run to its end before the frame is deleted.
    Step(15);
    delete pFrame;
}

TEST_F(FrameTest, AFrameWithTitleBarAndButtonsLooksAsStored)
{
    FakeSurface surface;
    surface.m_bCanMinimize = true; // the minimize button shows on frames without a parent
    auto* pFrame = new tesk::Frame(nullptr, "shot");
    pFrame->SetTitle("Publish a map", true);
    pFrame->SetBounds(20, 20, 300, 160);
    pFrame->SetMinimizeToTrayButtonVisible(true);
    pFrame->Activate();
    // 0.4 seconds, past the fade-in, so that the picture is taken at full alpha.
    Step(20);
    // Everything is painted anew for the picture, so it does not depend on what earlier frames
    // left on the surface.
    m.m_pSurfaceTest->RepaintAll();
    Frame();
    // The compared area is 340 x 200: the frame's 300 x 160 with a margin of 20 on each side,
    // which also shows anything drawn outside the frame.
    EXPECT_EQ(CountDifferingFromReference("frame_title_bar.png", 340, 200, 24), 0);
    delete pFrame;
}

} // namespace
} // namespace toolkit_test
