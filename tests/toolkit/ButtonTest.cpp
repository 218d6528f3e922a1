// tesk::Button, tesk::ToggleButton and tesk::CheckButton on the real UI core: when each
// activation type fires under the mouse and the keys, the command forms, default buttons, the
// key focus shown only on enabled controls, blinking, check boxes, layout keys and the stored
// pictures of every state.
#include "toolkit/Button.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "morvane/morvane.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksystem.h"
#include "toolkit/CheckButton.h"
#include "toolkit/Controls.h"
#include "toolkit/Frame.h"
#include "toolkit/ToggleButton.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Web addresses handed to the desktop are recorded instead of opened.
class RecordingSystem final : public ScopedSystem
{
  public:
    bool ShellOpen(const char* pszVerb, const char* pszTarget) override
    {
        m_Opened.push_back(std::string(pszVerb) + " " + pszTarget);
        return true;
    }

    std::vector<std::string> m_Opened;
};

// The target panel is both the parent of the buttons and the receiver of their messages, so what a
// button posts can be read back from the panel's log. Tests call Clear() before the step they
// measure and Frame() after it.
class ButtonTest : public FocusHostTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first because the target panel is created as a child of m_pRoot.
        FocusHostTest::SetUp();
        m_pTarget = new MessageLogPanel(m_pRoot, "target");
        // The panel reaches well beyond the button, so the "outside" points the tests use, such as
        // 20, 20 and 300, 300, still lie on the panel.
        m_pTarget->SetBounds(0, 0, 400, 400);
        m_pTarget->SetPaintBackgroundEnabled(false);
    }
    void TearDown() override
    {
        // A test that stops between a press and a release can leave the mouse captured. The
        // capture is dropped and the cursor parked in the far corner before the base class takes
        // the panels down.
        m.m_pInput->SetMouseCapture(0);
        User().MoveTo(639, 479);
        FocusHostTest::TearDown();
    }
    // A button at 100, 100 (80 x 24) on the target panel with the command "fire".
    tesk::Button* MakeButton(int nActivationType)
    {
        // m_pTarget is passed twice: first as the parent, then as the receiver of the command.
        auto* pButton = new tesk::Button(m_pTarget, "button", "Press", m_pTarget, "fire");
        pButton->SetBounds(100, 100, 80, 24);
        pButton->SetButtonActivationType(nActivationType);
        // One frame passes before the button is handed out, so its bounds and activation type are
        // in place when the test starts moving the mouse over it.
        Frame();
        return pButton;
    }
    void Mouse(bool bDown) { bDown ? User().ButtonDown() : User().ButtonUp(); }
    // The key pressed and released with the focus on the panel.
    void Key(tesk::Panel* pPanel, KeyCode nCode)
    {
        // The focus request is followed by a frame and then checked, because the key goes to
        // whichever panel has the focus. A failed ASSERT leaves only this helper, not the calling
        // test, which goes on without the key having been pressed.
        pPanel->RequestFocus();
        Frame();
        ASSERT_EQ(m.m_pInput->GetFocus(), pPanel->GetPanelHandle());
        User().Press(nCode);
        Frame();
    }
    // Gives the "command" text of each logged "Command" message, so the size of the result is the
    // number of times a button fired since the last Clear().
    std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (KeyValues* pMessage : m_pTarget->Named("Command"))
            commands.emplace_back(pMessage->ReadString("command"));
        return commands;
    }

    MessageLogPanel* m_pTarget = nullptr;
};

TEST_F(ButtonTest, EachActivationTypeFiresByWhereThePressAndTheReleaseHappen)
{
    // One mouse gesture: where the button goes down, where it comes up, and how many commands
    // should follow. Each type gets three of the four combinations; press and release both outside
    // is not tried.
    struct Case
    {
        int nType;
        bool bPressInside, bReleaseInside;
        int nFires;
    };
    const Case cases[] = {
        {tesk::Button::ACTIVATE_ONPRESSEDANDRELEASED, true, true, 1},
        {tesk::Button::ACTIVATE_ONPRESSEDANDRELEASED, true, false, 0},
        {tesk::Button::ACTIVATE_ONPRESSEDANDRELEASED, false, true, 0},
        {tesk::Button::ACTIVATE_ONPRESSED, true, true, 1},
        {tesk::Button::ACTIVATE_ONPRESSED, true, false, 1},
        {tesk::Button::ACTIVATE_ONPRESSED, false, true, 0},
        {tesk::Button::ACTIVATE_ONRELEASED, true, true, 1},
        {tesk::Button::ACTIVATE_ONRELEASED, true, false, 0},
        {tesk::Button::ACTIVATE_ONRELEASED, false, true, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a new button, so no armed or selected state carries over from the gesture
        // before.
        tesk::Button* pButton = MakeButton(c.nType);
        m_pTarget->Clear();
        // The button covers x from 100 to 180 and y from 100 to 124, so 120, 110 is inside it and
        // 20, 20 is on the bare target panel.
        User().MoveTo(c.bPressInside ? 120 : 20, c.bPressInside ? 110 : 20);
        Mouse(true);
        // The cursor moves even when both points are inside, from 120, 110 to 130, 112, so a small
        // movement during a click is covered too. For a press inside and a release at 300, 300,
        // only the type that fires on the press gives a command.
        User().MoveTo(c.bReleaseInside ? 130 : 300, c.bReleaseInside ? 112 : 300);
        Mouse(false);
        // The command is a posted message, so it is counted only after a frame has had the chance
        // to deliver it.
        Frame();
        const std::string label = "type " + std::to_string(c.nType) + " press " +
                                  (c.bPressInside ? "in" : "out") + " release " +
                                  (c.bReleaseInside ? "in" : "out");
        EXPECT_EQ(static_cast<int>(Commands().size()), c.nFires) << label;
        // Whatever the outcome, the gesture must leave nothing behind: a press dragged off the
        // button has to end with the button unselected and the mouse capture released.
        EXPECT_FALSE(pButton->IsSelected()) << label;
        EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u) << label;
        // The next button is made at the same place, so the cursor leaves first; otherwise that
        // button would start its life under the cursor.
        User().MoveTo(20, 20);
        delete pButton;
    }
}

TEST_F(ButtonTest, SpaceAndEnterFireOnceForEveryActivationType)
{
    // The three activation types as plain numbers. With the keys they differ in when they fire,
    // not in how often: a full press and release gives one command for each.
    for (int nType : {0, 1, 2}) {
        tesk::Button* pButton = MakeButton(nType);
        for (KeyCode nCode : {KEY_SPACE, KEY_ENTER}) {
            m_pTarget->Clear();
            Key(pButton, nCode);
            EXPECT_EQ(Commands().size(), 1u) << "type " << nType << " key " << nCode;
            EXPECT_FALSE(pButton->IsArmed());
            // Pressing by key must not leave the mouse captured, or later clicks elsewhere would
            // still go to this button.
            EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u);
        }
        // The counter-check: an ordinary key sent through the same helper gives no command, so the
        // counts above come from Space and Enter and not from key input in general.
        m_pTarget->Clear();
        Key(pButton, KEY_A);
        EXPECT_TRUE(Commands().empty());
        delete pButton;
    }
}

// A key release fires only what a keyboard press on the button began: a release whose press
// went elsewhere (the focus came over with the key held), or one after another key came
// between, fires nothing; a button that fires on the press has fired then.
TEST_F(ButtonTest, ASpaceOrEnterReleaseWithoutItsPressFiresNothing)
{
    // One message sent to the button: its name, which tells a press from a release, and the key
    // code it carries.
    struct Step
    {
        const char* pszMessage;
        KeyCode nCode;
    };
    struct Case
    {
        const char* pszWhat;
        std::vector<Step> steps;
        int nFiresOnPress; // activation type 1
    };
    const Case cases[] = {
        {"Space released alone", {{"KeyCodeReleased", KEY_SPACE}}, 0},
        {"Enter released alone", {{"KeyCodeReleased", KEY_ENTER}}, 0},
        {"Space pressed, A pressed, Space released",
         {{"KeyCodePressed", KEY_SPACE}, {"KeyCodePressed", KEY_A}, {"KeyCodeReleased", KEY_SPACE}},
         1},
    };
    for (const Case& c : cases) {
        for (int nType : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.pszWhat) + ", type " + std::to_string(nType));
            // A new button for each sequence and type, so a press remembered from one sequence
            // cannot make the next one fire.
            tesk::Button* pButton = MakeButton(nType);
            m_pTarget->Clear();
            // Straight to the button: a keyboard cannot release a key it never pressed.
            for (const Step& step : c.steps) {
                // SendMessage is lent the message and the owner object keeps it until the end of
                // the loop body. PostMessage, used in other tests, is given a bare new KeyValues
                // that the test does not delete.
                KeyValuesOwner message(new KeyValues(step.pszMessage, "code", step.nCode));
                m.m_pPanel->SendMessage(pButton->GetPanelHandle(), message.Get(), 0);
            }
            Frame(2);
            // Only type 1 uses the number from the table. In the third sequence it fires on the
            // Space press, giving 1, while types 0 and 2 wait for a release that the A press has
            // already cancelled, giving 0.
            EXPECT_EQ(static_cast<int>(Commands().size()), nType == 1 ? c.nFiresOnPress : 0);
            EXPECT_FALSE(pButton->IsArmed());
            delete pButton;
        }
    }
}

TEST_F(ButtonTest, ADisabledButtonOrAnotherMouseButtonFiresNothing)
{
    tesk::Button* pButton = MakeButton(0);
    // The cursor stays at this point inside the button for the whole test, so each later click
    // lands on the button without another move.
    User().MoveTo(120, 110);
    User().ButtonDown(MOUSE_RIGHT);
    User().ButtonUp(MOUSE_RIGHT);
    Frame();
    EXPECT_TRUE(Commands().empty());
    // The same right click now gives a command, which shows that the first one gave none because
    // that mouse button was not enabled, not because the click missed.
    pButton->SetMouseClickEnabled(MOUSE_RIGHT, true);
    User().ButtonDown(MOUSE_RIGHT);
    User().ButtonUp(MOUSE_RIGHT);
    Frame();
    EXPECT_EQ(Commands().size(), 1u);
    // Drops the command of the right click, so the final check sees only what happens once the
    // button is disabled.
    m_pTarget->Clear();
    pButton->SetEnabled(false);
    Mouse(true);
    Mouse(false);
    // Straight to its handler: a disabled button cannot hold the key focus.
    for (const char* pszMessage : {"KeyCodePressed", "KeyCodeReleased"}) {
        KeyValuesOwner message(new KeyValues(pszMessage, "code", KEY_SPACE));
        m.m_pPanel->SendMessage(pButton->GetPanelHandle(), message.Get(), 0);
    }
    Frame(2);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ButtonTest, UrlCommandsOpenOnlyWebAddressesAndAreStillPosted)
{
    // What one command string should lead to: the text handed to the desktop, if any, and the
    // command text posted to the target.
    struct Case
    {
        const char* pszCommand;
        const char* pszOpened; // null: nothing opened
        const char* pszPosted;
    };
    // The "url " prefix is recognised in either case, and only http and https addresses are
    // opened; the posted text stays unchanged. Text between a leading "##" and the next "##" is
    // posted alone, so "##inner##rest" gives "inner" and "####" gives an empty command. Without
    // the closing "##" the whole string is posted.
    const Case cases[] = {
        {"url https://example.com/maps?id=1", "open https://example.com/maps?id=1",
         "url https://example.com/maps?id=1"},
        {"URL http://example.com/", "open http://example.com/", "URL http://example.com/"},
        {"url file:///etc/passwd", nullptr, "url file:///etc/passwd"},
        {"url ftp://example.com/", nullptr, "url ftp://example.com/"},
        {"url /tmp", nullptr, "url /tmp"},
        {"url javascript://x", nullptr, "url javascript://x"},
        {"##inner##rest", nullptr, "inner"},
        {"####", nullptr, ""},
        {"##unterminated", nullptr, "##unterminated"},
        {"plain", nullptr, "plain"},
    };
    tesk::Button* pButton = MakeButton(0);
    for (const Case& c : cases) {
        // A new recorder for each case starts with an empty list, so an address opened by an
        // earlier command cannot be mistaken for this one's.
        RecordingSystem system;
        m_pTarget->Clear();
        pButton->SetCommand(c.pszCommand);
        // Fired directly, without mouse or keys, since only the handling of the command text is
        // tested here.
        pButton->FireCommand();
        Frame();
        if (c.pszOpened)
            EXPECT_EQ(system.m_Opened, std::vector<std::string>{c.pszOpened}) << c.pszCommand;
        else
            EXPECT_TRUE(system.m_Opened.empty()) << c.pszCommand;
        EXPECT_EQ(Commands(), std::vector<std::string>{c.pszPosted}) << c.pszCommand;
    }
    // Another message name is posted as it is.
    m_pTarget->Clear();
    // The text is an https address that would be opened under the name "Command". Under "Activate"
    // it is plain data: nothing is opened and the message arrives under its own name.
    pButton->SetCommandValues(new KeyValues("Activate", "command", "url https://example.com/"));
    RecordingSystem system;
    pButton->FireCommand();
    Frame();
    EXPECT_TRUE(system.m_Opened.empty());
    EXPECT_EQ(m_pTarget->Count("Activate"), 1);
}

TEST_F(ButtonTest, AToggleButtonIgnoresEnterAndFlipsOnSpaceAndClicks)
{
    auto* pToggle = new tesk::ToggleButton(m_pTarget, "toggle", "Toggle");
    // This constructor call passes neither target nor command, so both are set separately. Without
    // the signal target the log would stay empty and the check after Enter would prove nothing.
    pToggle->AddActionSignalTarget(m_pTarget);
    pToggle->SetCommand("flip");
    pToggle->SetBounds(100, 100, 80, 24);
    Frame();
    Key(pToggle, KEY_ENTER);
    EXPECT_FALSE(pToggle->IsSelected());
    EXPECT_TRUE(Commands().empty());
    // Space flips the state from 0 to 1 and the click below flips it back to 0, which is why the
    // two logged messages must carry 1 and then 0.
    Key(pToggle, KEY_SPACE);
    EXPECT_TRUE(pToggle->IsSelected());
    User().MoveTo(120, 110);
    Mouse(true);
    Mouse(false);
    Frame();
    EXPECT_FALSE(pToggle->IsSelected());
    const std::vector<KeyValues*> toggled = m_pTarget->Named("ButtonToggled");
    // ASSERT stops the test before the two elements are read if fewer arrived. The fallback of -1
    // tells a message without a "state" key from one whose state is 0.
    ASSERT_EQ(toggled.size(), 2u);
    EXPECT_EQ(toggled[0]->ReadInt("state", -1), 1);
    EXPECT_EQ(toggled[1]->ReadInt("state", -1), 0);
    // One command for each flip: the Space and the click. Enter added none.
    EXPECT_EQ(Commands().size(), 2u);
    EXPECT_FALSE(pToggle->CanBeDefaultButton());
}

TEST_F(ButtonTest, ACheckBoxThatIsNotCheckableKeepsItsStateAndPostsNothing)
{
    auto* pCheck = new tesk::CheckButton(m_pTarget, "check", "Share");
    pCheck->AddActionSignalTarget(m_pTarget);
    pCheck->SetBounds(100, 100, 120, 24);
    Frame();
    // The box is first checked by a real click, which shows that the state can change and that the
    // change is reported before checking is switched off.
    User().MoveTo(110, 110);
    Mouse(true);
    Mouse(false);
    Frame();
    EXPECT_TRUE(pCheck->IsSelected());
    std::vector<KeyValues*> checked = m_pTarget->Named("CheckButtonChecked");
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0]->ReadInt("state", -1), 1);

    // The box is checked at this point, so both attempts below try to clear it: one through a
    // posted message, the other through a direct call. Both have to leave it checked.
    pCheck->SetCheckable(false);
    // Removes the message of the first click, so the count of 0 at the end covers only the two
    // refused changes.
    m_pTarget->Clear();
    m.m_pTesk->PostMessage(pCheck->GetPanelHandle(), new KeyValues("SetState", "state", 0), 0);
    Frame(2);
    pCheck->SetSelected(false);
    Frame();
    EXPECT_TRUE(pCheck->IsSelected());
    EXPECT_EQ(m_pTarget->Count("CheckButtonChecked"), 0);
}

TEST_F(ButtonTest, SettingTheSameDefaultStateTwicePostsDefaultButtonSetOnce)
{
    tesk::Button* pButton = MakeButton(0);
    m_pTarget->Clear();
    // Three requests for the same state, two by call and one by message. Only the first changes
    // anything, so one DefaultButtonSet is expected in total.
    pButton->SetAsDefaultButton(1);
    pButton->SetAsDefaultButton(1);
    m.m_pTesk->PostMessage(pButton->GetPanelHandle(),
                           new KeyValues("SetAsDefaultButton", "state", 1), 0);
    Frame(2);
    const std::vector<KeyValues*> set = m_pTarget->Named("DefaultButtonSet");
    ASSERT_EQ(set.size(), 1u);
    // The message carries the panel as an integer handle, so the expected value is converted with
    // PanelToHandle before comparing.
    EXPECT_EQ(set[0]->ReadInt("button", -1), m.m_pTesk->PanelToHandle(pButton->GetPanelHandle()));
    // Taking the default state away posts no DefaultButtonSet, so that count stays at 1. Becoming
    // the current default is reported under a separate name.
    pButton->SetAsDefaultButton(0);
    pButton->SetAsCurrentDefaultButton(1);
    Frame();
    EXPECT_EQ(m_pTarget->Count("DefaultButtonSet"), 1);
    EXPECT_EQ(m_pTarget->Count("CurrentDefaultButtonSet"), 1);
}

TEST_F(ButtonTest, ABlinkingButtonsTextSwingsBetweenItsColourAndTheBlinkColour)
{
    tesk::Button* pButton = MakeButton(0);
    // Away from every toolkit panel: the one under the cursor passes its ticks to its parent.
    User().MoveTo(639, 479);
    // The text colour has only red and the blink colour only blue, so each channel shows directly
    // how far the mix has moved towards one of them.
    pButton->SetDefaultColor(Color(200, 0, 0, 255), Color(0, 0, 0, 255));
    pButton->SetBlinkColor(Color(0, 0, 200, 255));
    pButton->SetBlink(true);
    struct Case
    {
        int nMillis;
        int r, b;
    };
    // t = (sin(ms / 100) + 1) / 2 of the way from the blink colour to the text colour.
    const Case cases[] = {{0, 100, 100}, {157, 200, 0}, {314, 100, 100}, {471, 0, 200}};
    for (const Case& c : cases) {
        m.m_pTest->SetClock(c.nMillis);
        const Color color = pButton->GetButtonFgColor();
        // At 157 ms the sine of 1.57 is about 1, so t is 1 and the text colour shows in full: 200,
        // 0. At 471 ms the sine is about -1, t is 0 and the blink colour shows: 0, 200. At 0 ms t
        // is 0.5, giving 100, 100. The margin of 1 absorbs rounding.
        EXPECT_NEAR(color.r(), c.r, 1) << c.nMillis;
        EXPECT_NEAR(color.b(), c.b, 1) << c.nMillis;
        EXPECT_EQ(color.a(), 255);
        Frame();
        // GetButtonFgColor works out the colour when asked, while GetFgColor returns the one last
        // applied. They agree only if the frame has applied the new colour.
        EXPECT_EQ(pButton->GetFgColor(), color) << "laid out again in the frame " << c.nMillis;
    }
    // A frame is run before the present count is read, so that a repaint left over from the loop
    // does not pass for one caused by blinking.
    Frame();
    int nBefore = m.m_pSurfaceTest->GetPresentCount();
    m.m_pTest->AdvanceClock(50);
    Frame();
    EXPECT_GT(m.m_pSurfaceTest->GetPresentCount(), nBefore) << "blinking paints every frame";
    pButton->SetBlink(false);
    // Switching blinking off needs a repaint of its own, to bring back the plain text colour. Two
    // frames let that settle before the new starting count is taken.
    Frame(2);
    nBefore = m.m_pSurfaceTest->GetPresentCount();
    m.m_pTest->AdvanceClock(50);
    Frame();
    EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nBefore) << "a still button costs nothing";
    EXPECT_EQ(pButton->GetFgColor(), Color(200, 0, 0, 255));
}

TEST_F(ButtonTest, QueriesAndLayoutKeysRoundTrip)
{
    tesk::Button* pButton = MakeButton(0);
    // The settings are parsed from text in the form a layout file has, so the keys go through the
    // parser and ApplyResourceSettings together.
    KeyValuesOwner pBlock(new KeyValues("button"));
    ASSERT_TRUE(pBlock->LoadFromBuffer(
        "test", "button { labelText \"&Publish\" command publish default 1 selected 0 "
                "sound_armed \"no/such/sound.wav\" }"));
    pButton->ApplyResourceSettings(pBlock.Get());
    // The ampersand in "&Publish" marks the letter after it as the hotkey, which is kept in lower
    // case.
    EXPECT_EQ(pButton->GetHotkey(), u'p');

    struct Query
    {
        const char* pszName;
        const char* pszKey;
        std::string value;
    };
    // Each answer is read as a string, so numbers are compared as text: "1" and "0".
    const Query queries[] = {
        {"CanBeDefaultButton", "result", "1"},
        {"GetState", "state", "0"},
        {"GetCommand", "command", "publish"},
    };
    for (const Query& q : queries) {
        KeyValuesOwner pQuery(new KeyValues(q.pszName));
        EXPECT_TRUE(m.m_pPanel->RequestInfo(pButton->GetPanelHandle(), pQuery.Get())) << q.pszName;
        EXPECT_EQ(std::string(pQuery->ReadString(q.pszKey)), q.value) << q.pszName;
    }
    // Arming plays the armed sound; a missing file plays nothing.
    User().MoveTo(120, 110);
    EXPECT_TRUE(pButton->IsArmed());

    // Writing into an empty block shows that the button itself kept the values. "labelText" must
    // come back with its ampersand, or the hotkey would be lost when the layout is loaded again.
    KeyValuesOwner pWritten(new KeyValues("button"));
    pButton->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("command"), "publish");
    EXPECT_EQ(pWritten->ReadInt("default", -1), 1);
    EXPECT_EQ(pWritten->ReadInt("selected", -1), 0);
    EXPECT_STREQ(pWritten->ReadString("labelText"), "&Publish");

    // A button without parent or name can live on the stack, since no parent will delete it. It
    // never had a layout applied, so "command" and "selected" must be missing altogether and not
    // just empty or 0.
    tesk::Button plain(nullptr, nullptr, "plain");
    KeyValuesOwner pPlain(new KeyValues("button"));
    plain.WriteResourceSettings(pPlain.Get());
    EXPECT_EQ(pPlain->FindChild("command"), nullptr);
    EXPECT_EQ(pPlain->FindChild("selected"), nullptr) << "written only when the layout set it";
}

using ButtonRepaintTest = PanelTreeTest;

TEST_F(ButtonRepaintTest, EveryChangeOfWhatAButtonShowsPaintsTheWindowAgain)
{
    // The cursor is parked away from both controls, because passing over a button arms it and
    // would cause repaints that no step asked for.
    User().MoveTo(639, 479);
    auto* pButton = new tesk::Button(m_pRoot, "button", "Press");
    pButton->SetBounds(10, 10, 100, 24);
    auto* pCheck = new tesk::CheckButton(m_pRoot, "check", "Check");
    pCheck->SetBounds(10, 40, 100, 24);
    // Each entry has a label, an action and whether the window must be painted again. The entries
    // run in order on the same two controls and build on each other: "SetArmed same" repaints
    // nothing only because the step before it has already armed the button, so moving or removing
    // an entry can change what a later one should expect.
    ExpectRepaints({
        {"nothing", [] {}, false},
        {"SetArmed", [&] { pButton->SetArmed(true); }, true},
        {"SetArmed same", [&] { pButton->SetArmed(true); }, false},
        {"SetSelected", [&] { pButton->SetSelected(true); }, true},
        {"ForceDepressed", [&] { pButton->ForceDepressed(true); }, true},
        {"SetBlink off", [&] { pButton->SetBlink(false); }, false},
        {"SetDefaultColor", [&] { pButton->SetDefaultColor(Color(1, 2, 3, 255), Color()); }, true},
        {"SetArmedColor", [&] { pButton->SetArmedColor(Color(1, 2, 3, 255), Color()); }, true},
        {"SetDepressedColor", [&] { pButton->SetDepressedColor(Color(1, 2, 3, 255), Color()); },
         true},
        {"SetBlinkColor", [&] { pButton->SetBlinkColor(Color(1, 2, 3, 255)); }, true},
        {"SetButtonBorderEnabled", [&] { pButton->SetButtonBorderEnabled(false); }, true},
        {"SetDefaultBorder", [&] { pButton->SetDefaultBorder(nullptr); }, true},
        {"SetAsDefaultButton", [&] { pButton->SetAsDefaultButton(1); }, true},
        {"SetAsDefaultButton same", [&] { pButton->SetAsDefaultButton(1); }, false},
        {"SetShouldPaint", [&] { pButton->SetShouldPaint(false); }, true},
        {"SetState message",
         [&] {
             // The earlier SetSelected(true) makes state 0 a real change here. The frame inside
             // the action delivers the posted message, so the change belongs to this step.
             m.m_pTesk->PostMessage(pButton->GetPanelHandle(),
                                    new KeyValues("SetState", "state", 0), 0);
             Frame();
         },
         true},
        {"check SetSelected", [&] { pCheck->SetSelected(true); }, true},
        {"check SetCheckable", [&] { pCheck->SetCheckable(false); }, true},
    });
}

// Every state of a button and a check box in a column each, as the default scheme draws them.
class ButtonPictureTest : public PanelTreeTest
{
  protected:
    // The compared area holds both columns: the check boxes end at x = 145 + 130 = 275, and the
    // sixth row ends at y = 10 + 5 * 30 + 24 = 184.
    static constexpr int kWide = 280, kTall = 200;
    // Pixels allowed to differ: a few glyph edges, far fewer than the smallest element (a check
    // mark) covers.
    static constexpr int kAllowedDiffering = 12;

    void SetUp() override
    {
        PanelTreeTest::SetUp();
        m_pRoot->SetBgColor(Color(0, 0, 0, 255));
        User().MoveTo(639, 479);
        const char* buttonStates[] = {"normal",   "armed",   "depressed",
                                      "disabled", "default", "selected toggle"};
        // The last button is a ToggleButton, the class that stays selected after a click. Each
        // caption names the state its button is put into below, so the order of the captions and
        // the indexes used there must stay in step.
        for (int i = 0; i < 6; ++i) {
            tesk::Button* pButton = i == 5 ? new tesk::ToggleButton(m_pRoot, "b", buttonStates[i])
                                           : new tesk::Button(m_pRoot, "b", buttonStates[i]);
            pButton->SetBounds(10, 10 + i * 30, 120, 24);
            m_Buttons.push_back(pButton);
        }
        const char* checkStates[] = {"unchecked", "checked",          "armed",
                                     "disabled",  "disabled checked", "not checkable"};
        for (int i = 0; i < 6; ++i) {
            auto* pCheck = new tesk::CheckButton(m_pRoot, "c", checkStates[i]);
            pCheck->SetBounds(145, 10 + i * 30, 130, 24);
            m_Checks.push_back(pCheck);
        }
        Frame();
        m_Buttons[1]->SetArmed(true);
        // Depressed is made of two states, armed and selected together; the button before it is
        // only armed, as when the cursor is over it.
        m_Buttons[2]->SetArmed(true);
        m_Buttons[2]->SetSelected(true);
        m_Buttons[3]->SetEnabled(false);
        m_Buttons[4]->SetAsDefaultButton(1);
        m_Buttons[5]->SetSelected(true);
        m_Checks[1]->SetSelected(true);
        m_Checks[2]->SetArmed(true);
        m_Checks[3]->SetEnabled(false);
        m_Checks[4]->SetSelected(true);
        m_Checks[4]->SetEnabled(false);
        m_Checks[5]->SetCheckable(false);
        Frame(2);
    }

    // Both lists follow the order of the captions, so index 1 of m_Checks is the "checked" box
    // that the test later clears.
    std::vector<tesk::Button*> m_Buttons;
    std::vector<tesk::CheckButton*> m_Checks;
};

TEST_F(ButtonPictureTest, ButtonsAndCheckBoxesInEveryStateMatchTheReferencePicture)
{
    EXPECT_LE(CountDifferingFromReference("button_states.png", kWide, kTall, 24),
              kAllowedDiffering);
    // A negative result would pass the upper limit above, so it is ruled out separately.
    EXPECT_GE(CountDifferingFromReference("button_states.png", kWide, kTall, 24), 0);
    // The comparison sees a check mark go.
    m_Checks[1]->SetSelected(false);
    Frame();
    EXPECT_GT(CountDifferingFromReference("button_states.png", kWide, kTall, 24),
              kAllowedDiffering);
}

TEST_F(ButtonTest, TheFactoryMakesEveryButtonClassShowingItsName)
{
    for (const char* pszName : {"Button", "ToggleButton", "CheckButton"}) {
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STREQ(pPanel->GetClassName(), pszName);
        // A panel made by the factory has only its class name to show, so asking for its text must
        // return that name. The answer is wide text and is converted to UTF-8 for the comparison.
        KeyValuesOwner pQuery(new KeyValues("GetText"));
        EXPECT_TRUE(pPanel->QueryInfo(pQuery.Get()));
        char szText[32];
        K_UnicodeToUTF8(pQuery->ReadWideString("text"), szText, sizeof(szText));
        EXPECT_STREQ(szText, pszName);
        // The factory panel was given no parent, so the test deletes it.
        delete pPanel;
    }
}

// Buttons and a check box in a frame, moved through by the keyboard focus.
class ButtonFocusTest : public WindowTreeTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        // A failed ASSERT in the base set-up returns only from that function. Without this check
        // the lines below would go on to build panels on a root that may not exist.
        if (HasFatalFailure())
            return;
        m_pFrame = new tesk::Frame(m_pRoot, "frame");
        m_pFrame->SetBounds(40, 40, 400, 200);
        m_pFirst = new tesk::Button(m_pFrame, "first", "First");
        m_pSecond = new tesk::Button(m_pFrame, "second", "Second");
        m_pCheck = new tesk::CheckButton(m_pFrame, "check", "Agree");
        int nTab = 1;
        // The cast gives the braced list a single element type. The controls land at x = 20, 140
        // and 260 with tab positions 1, 2 and 3, the order the focus tests rely on.
        for (tesk::Button* pButton : {m_pFirst, m_pSecond, static_cast<tesk::Button*>(m_pCheck)}) {
            pButton->SetBounds(20 + (nTab - 1) * 120, 60, 110, 24);
            pButton->SetTabPosition(nTab++);
        }
        m_pFrame->Activate();
        Step(15);
    }
    // A panel without a border gives "none", so a comparison fails with a readable name and a null
    // pointer is never followed.
    std::string BorderName(tesk::Panel* pPanel)
    {
        ITeskBorder* pBorder = pPanel->GetBorder();
        return pBorder ? pBorder->GetName() : "none";
    }
    // Pixels of the focus colour inside the control.
    int FocusPixels(tesk::Panel* pPanel)
    {
        m.m_pSurfaceTest->RepaintAll();
        Step();
        int x = 0, y = 0, nWide = 0, nTall = 0;
        pPanel->GetSize(nWide, nTall);
        // The control's own 0, 0 is turned into screen coordinates, because ReadPixels is given a
        // position on the screen.
        pPanel->LocalToScreen(x, y);
        std::vector<unsigned char> pixels(static_cast<size_t>(nWide) * nTall * 4);
        if (!m.m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, pixels.data()))
            return -1;
        int nCount = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            nCount += pixels[i] == 255 && pixels[i + 1] == 155 && pixels[i + 2] == 0;
        return nCount;
    }

    tesk::Frame* m_pFrame = nullptr;
    tesk::Button* m_pFirst = nullptr;
    tesk::Button* m_pSecond = nullptr;
    tesk::CheckButton* m_pCheck = nullptr;
};

TEST_F(ButtonFocusTest, OnlyAnEnabledControlShowsTheFocusAndADisabledOneHandsItOn)
{
    // The middle control takes the focus first, so that disabling it shows the focus going forward
    // to the check box and not back to the first button.
    m_pSecond->RequestFocus(0);
    Step(2);
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pSecond->GetPanelHandle());
    EXPECT_EQ(BorderName(m_pSecond), "ButtonKeyFocusBorder");
    EXPECT_EQ(FocusPixels(m_pCheck), 0);

    // Disabled with the focus: it moves to the next control in tab order, the frame goes away.
    m_pSecond->SetEnabled(false);
    Step(2);
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pCheck->GetPanelHandle());
    EXPECT_EQ(BorderName(m_pSecond), "ButtonBorder");
    // The check box has no border: a dashed frame round its text shows the focus.
    EXPECT_GT(FocusPixels(m_pCheck), 20);

    // The last one wraps to the first; a disabled default button shows no default either.
    m_pCheck->SetEnabled(false);
    Step(2);
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pFirst->GetPanelHandle());
    EXPECT_EQ(FocusPixels(m_pCheck), 0);
    m_pSecond->SetAsDefaultButton(1);
    Step(2);
    EXPECT_EQ(BorderName(m_pSecond), "ButtonBorder");
    // The default state set while the button was disabled was kept, not refused: enabling the
    // button is enough to make its border appear. A default button uses the same border as one
    // with the key focus.
    m_pSecond->SetEnabled(true);
    Step(2);
    EXPECT_EQ(BorderName(m_pSecond), "ButtonKeyFocusBorder");

    // With nothing left to take it, the focus goes to the frame.
    m_pFirst->SetEnabled(false);
    m_pSecond->SetEnabled(false);
    m_pCheck->SetEnabled(true);
    m_pCheck->RequestFocus(0);
    Step(2);
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pCheck->GetPanelHandle());
    m_pCheck->SetEnabled(false);
    Step(2);
    // Turns the handle back into a panel, so the result can be compared with the frame and a
    // failure can print the name of the panel that took the focus instead.
    tesk::SafePanelHandle hFocus;
    hFocus.SetHandle(m.m_pInput->GetFocus());
    EXPECT_EQ(hFocus.Get(), m_pFrame) << (hFocus.Get() ? hFocus.Get()->GetName() : "none");
    EXPECT_EQ(FocusPixels(m_pCheck), 0);
}

TEST_F(ButtonFocusTest, AButtonOfADialogOverTheWindowLeavesTheWindowsDefaultAlone)
{
    // The dialog is a child of the window's frame, so a change of default button inside it could
    // spread up to the window. This test checks that it does not.
    auto* pDialog = new tesk::Frame(m_pFrame, "dialog");
    pDialog->SetBounds(460, 40, 160, 100);
    auto* pOK = new tesk::Button(pDialog, "ok", "OK");
    pOK->SetBounds(20, 40, 110, 24);
    pOK->SetTabPosition(1);
    // Taking the focus makes First the window's current default button, the value that has to
    // survive the click in the dialog.
    m_pFirst->RequestFocus(0);
    Step(2);
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pFirst->GetPanelHandle());

    // The dialog's button becomes the dialog's default; the window keeps its own.
    pDialog->Activate();
    Step(15);
    Click(pOK);
    Step(2);
    ASSERT_EQ(m.m_pInput->GetFocus(), pOK->GetPanelHandle());
    // The window's own navigation group is asked, although the focus is now in the dialog: it must
    // still name First.
    EXPECT_EQ(m_pFrame->GetFocusNavGroup().GetCurrentDefaultButton(), m_pFirst->GetPanelHandle());

    // Back in the window, a control that cannot be the default takes the focus: no button of
    // the window is framed, and the dialog's button still shows as its dialog's default.
    Click(m_pCheck);
    Step(2);
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pCheck->GetPanelHandle());
    // First has lost its frame because the check box now has the focus, and the pixel count
    // confirms that nothing in the focus colour is left inside it.
    EXPECT_EQ(BorderName(m_pFirst), "ButtonBorder");
    EXPECT_EQ(FocusPixels(m_pFirst), 0);
    EXPECT_EQ(BorderName(m_pSecond), "ButtonBorder");
    EXPECT_EQ(BorderName(pOK), "ButtonKeyFocusBorder");
}

} // namespace
} // namespace toolkit_test
