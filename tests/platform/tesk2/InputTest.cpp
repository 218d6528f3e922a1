// Input routing: focus and its messages, modality, capture, keys and typed text, mouse messages
// through the hit test.
#include "TeskTestSupport.h"
#include "tesk/itesksurface.h"

#include <algorithm>

namespace tesk2_test {
namespace {

// Feeds injected keys, text and mouse events to the input system and checks which panel receives
// them. A test builds a small tree of panels, sets focus, modality or capture, and calls Frame(),
// where the waiting events are handed out and the focus is worked out again. The panels write the
// messages they get into m_Log; Names() reads it back as "panel:message", or as bare messages when
// given one panel's name. Tests clear the log just before the step they check, because the
// expected lists are exact. InputRouting adds a root embedded in the surface, so that cursor
// positions can be matched to panels.
class Input : public TeskTest
{
  protected:
    // The position is relative to the parent: with the frame at 100, 100, a child placed at 10, 10
    // starts at 110, 110 on screen.
    void SetBounds(PanelHandle hPanel, int x, int y, int w, int t)
    {
        m.m_pPanel->SetPos(hPanel, x, y);
        m.m_pPanel->SetSize(hPanel, w, t);
    }
    // A modal frame with two children; the frame chooses its key focus itself.
    void MakeFrame()
    {
        m_pFrame = NewPanel("frame");
        m.m_pPanel->SetSize(m_pFrame->Handle(), 200, 100);
        // The children get no bounds here. Tests that hit them with the cursor need InputRouting,
        // whose SetUp places them.
        m_pA = NewPanel("a", m_pFrame->Handle());
        m_pB = NewPanel("b", m_pFrame->Handle());
    }
    // Nothing resets these pointers when a panel is deleted, so a test must not use one again
    // after calling DeletePanel on it.
    TestPanel* m_pFrame = nullptr;
    TestPanel* m_pA = nullptr;
    TestPanel* m_pB = nullptr;
};

TEST_F(Input, FocusFollowsTheKeyFocusChainKillingBeforeSetting)
{
    MakeFrame();
    // No popup is created in this test, so the modal frame is the top level from which the chain
    // of key focuses is followed.
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pFrame->Handle())
        << "with no key focus the top level itself (HasParent(h, h)) gets it";
    m_pFrame->SetKeyFocus(m_pA->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());
    m_Log.clear();
    // Moving the key focus within the same frame panel must tell the old holder first. The log was
    // cleared above, so it holds exactly this one change.
    m_pFrame->SetKeyFocus(m_pB->Handle());
    Frame();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a:KillFocus", "b:SetFocus"}));

    // Keyboard-disabled or hidden panels cannot hold the focus.
    m_Log.clear();
    // b stays the frame's key focus while it cannot take keys. The focus then becomes 0; it does
    // not fall back to the frame.
    m.m_pPanel->SetKeyboardInputEnabled(m_pB->Handle(), false);
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), 0u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b:KillFocus"}));
    // b can take keys again, but its parent is hidden in the same step, so a focus of 0 now comes
    // from the hidden ancestor alone.
    m.m_pPanel->SetKeyboardInputEnabled(m_pB->Handle(), true);
    m.m_pPanel->SetVisible(m_pFrame->Handle(), false);
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), 0u);

    // A released focus panel is forgotten without a message.
    m.m_pPanel->SetVisible(m_pFrame->Handle(), true);
    Frame();
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pB->Handle());
    m_Log.clear();
    // The frame lets go of b before b is deleted, so its key focus does not name a deleted panel.
    // No Frame() follows, which shows that the deletion itself clears the focus.
    m_pFrame->SetKeyFocus(0);
    m_pB->DeletePanel();
    EXPECT_EQ(m.m_pInput->GetFocus(), 0u);
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(Input, ADisabledPanelOrOneInsideADisabledPanelHoldsNoFocus)
{
    MakeFrame();
    // A panel two levels below the frame, so that one case can disable a panel lying between the
    // focus and the top level.
    TestPanel* pInner = NewPanel("inner", m_pA->Handle());
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    struct Case
    {
        const char* pszName;
        TestPanel* pFocus;    // the frame's key focus
        TestPanel* pDisabled; // the panel switched off
        bool bKeepsFocus;
    };
    // Disabling reaches down the tree but not sideways. With the focus on inner, disabling its
    // parent a gives 0; with the focus on b, disabling a leaves b focused.
    const Case cases[] = {
        {"the focus itself", m_pB, m_pB, false},
        {"the focus's parent", pInner, m_pA, false},
        {"the top level", pInner, m_pFrame, false},
        {"a sibling", m_pB, m_pA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pFrame->SetKeyFocus(c.pFocus->Handle());
        Frame();
        // The case means nothing unless the panel really held the focus before the switch, hence
        // the fatal check.
        ASSERT_EQ(m.m_pInput->GetFocus(), c.pFocus->Handle());
        m.m_pPanel->SetEnabled(c.pDisabled->Handle(), false);
        Frame();
        EXPECT_EQ(m.m_pInput->GetFocus(), c.bKeepsFocus ? c.pFocus->Handle() : 0u);
        // The key focus is not set again: the frame still names the same panel, and the next
        // Frame() finds it usable. This also leaves the tree enabled for the next case.
        m.m_pPanel->SetEnabled(c.pDisabled->Handle(), true);
        Frame();
        EXPECT_EQ(m.m_pInput->GetFocus(), c.pFocus->Handle()) << "enabled again";
    }
}

TEST_F(Input, TheModalPanelKeepsFocusInsideItsSubtree)
{
    MakeFrame();
    TestPanel* pOutside = NewPanel("outside");
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    // "outside" has no parent, so it is not below the modal frame. The result is no focus at all,
    // not the modal frame as a substitute.
    m_pFrame->SetKeyFocus(pOutside->Handle()); // a chain that leaves the modal subtree
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), 0u);
    m_pFrame->SetKeyFocus(m_pA->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());
    EXPECT_TRUE(m.m_pPanel->HasParent(m_pFrame->Handle(), m.m_pInput->GetModalPanel()))
        << "the modal frame passes its own input gate";
    m.m_pInput->ReleaseModalPanel();
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
    // Made modal again because the release above cleared it. The deletion must then clear it at
    // once, as no Frame() runs before the check.
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    m_pFrame->DeletePanel();
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u) << "released with the panel";
}

TEST_F(Input, KeysGoToTheFocusWithRepeatsAndTextAsUTF16Units)
{
    MakeFrame();
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    m_pFrame->SetKeyFocus(m_pA->Handle());
    Frame();
    m_Log.clear();
    m.m_pTest->InjectKey(KEY_LSHIFT, true);
    m.m_pTest->InjectKey(KEY_A, true);
    // The third argument marks a repeat. It adds another KeyCodeTyped but no second
    // KeyCodePressed.
    m.m_pTest->InjectKey(KEY_A, true, true);
    // The bytes C3 A9 are U+00E9 and arrive as one unit. F0 9F 98 80 is U+1F600: less 0x10000 that
    // leaves 0xF600, whose upper ten bits (0x3D) give 0xD83D and lower ten (0x200) give 0xDE00, so
    // two KeyTyped messages arrive.
    m.m_pTest->InjectText("\xC3\xA9\xF0\x9F\x98\x80"); // é, then one character beyond 16 bits
    EXPECT_FALSE(m.m_pInput->IsKeyDown(KEY_A)) << "events wait for the next frame";
    Frame();
    EXPECT_TRUE(m.m_pInput->IsKeyDown(KEY_LSHIFT));
    EXPECT_TRUE(m.m_pInput->WasKeyPressed(KEY_A));
    // The two shift keys are tracked apart, so holding the left one does not mark the right one as
    // down.
    EXPECT_FALSE(m.m_pInput->IsKeyDown(KEY_RSHIFT));
    struct Expected
    {
        const char* pszMessage;
        int nCode;
    };
    // Keys and text are separate streams: pressing A with shift sends key codes but no KeyTyped.
    // The three KeyTyped entries come from the injected text alone, in the order of injection.
    const Expected expected[] = {
        {"KeyCodePressed", KEY_LSHIFT}, {"KeyCodeTyped", KEY_LSHIFT}, {"KeyCodePressed", KEY_A},
        {"KeyCodeTyped", KEY_A},        {"KeyCodeTyped", KEY_A},      {"KeyTyped", 0xE9},
        {"KeyTyped", 0xD83D},           {"KeyTyped", 0xDE00},
    };
    // Fatal, because the loop below runs over m_Log and uses the same index for the expected
    // table.
    ASSERT_EQ(m_Log.size(), std::size(expected));
    for (size_t i = 0; i < m_Log.size(); ++i) {
        EXPECT_EQ(m_Log[i].m_Panel, "a") << i;
        EXPECT_EQ(m_Log[i].m_Message, expected[i].pszMessage) << i;
        EXPECT_EQ(m_Log[i].m_nCode, expected[i].nCode) << i;
    }
    m_Log.clear();
    // A release sends one message and no typed code. It also ends the down state, while the
    // released mark stays readable until the next frame.
    m.m_pTest->InjectKey(KEY_A, false);
    Frame();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a:KeyCodeReleased"}));
    EXPECT_TRUE(m.m_pInput->WasKeyReleased(KEY_A));
    EXPECT_FALSE(m.m_pInput->WasKeyPressed(KEY_A)) << "pressed marks last one frame";
    EXPECT_FALSE(m.m_pInput->IsKeyDown(KEY_A));
    m.m_pTest->InjectKey(KEY_LSHIFT, false);
    Frame();
    EXPECT_TRUE(m.m_pInput->WasKeyReleased(KEY_LSHIFT));
    // No event is injected before this frame, so the marks have to be cleared by the frame itself
    // and not by the arrival of new input.
    Frame();
    EXPECT_FALSE(m.m_pInput->WasKeyReleased(KEY_LSHIFT)) << "a still frame clears the marks";
}

TEST_F(Input, TheInputMethodsCompositionGoesToTheFocusAsWideText)
{
    MakeFrame();
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    m_pFrame->SetKeyFocus(m_pA->Handle());
    Frame();
    m_Log.clear();
    // Unlike typed text, a composition is not split into units: one injection makes one message
    // with the whole string.
    m.m_pTest->InjectComposition("\xE3\x81\x8B\xF0\x9F\x98\x80"); // a kana, then a pair
    m.m_pTest->InjectComposition("");
    Frame();
    ASSERT_EQ(Names(),
              (std::vector<std::string>{"a:DoCompositionString", "a:DoCompositionString"}));
    // m_pLastMessageCopy holds the latest message, here the empty composition. The default "?"
    // differs from an empty text, so a message without "string" would fail the check.
    EXPECT_EQ(std::u16string(m_pA->m_pLastMessageCopy->ReadWideString("string", u"?")), u"")
        << "an empty composition ends it";
    m_Log.clear();
    // The text is read while the message is being delivered. Should no message arrive, this check
    // would not run at all, which is why the names are compared afterwards.
    m_pA->m_OnMessage = [](KeyValues* pMessage) {
        EXPECT_EQ(std::u16string(pMessage->ReadWideString("string")), u"\u304B\U0001F600");
    };
    m.m_pTest->InjectComposition("\xE3\x81\x8B\xF0\x9F\x98\x80");
    Frame();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a:DoCompositionString"}));
    // Taken off so that messages a gets later are not compared with this text.
    m_pA->m_OnMessage = nullptr;
}

TEST_F(Input, TheModalSubTreeRuleDecidesWhoMayHoldTheFocus)
{
    MakeFrame();
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    m_pFrame->SetKeyFocus(m_pA->Handle());
    Frame();
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());
    struct Case
    {
        bool bSubTreeIsA; // else b
        bool bRestrictToSubTree;
        bool bFocusKept;
    };
    // The focus is wanted on a throughout, and it is kept exactly when "a is in the subtree"
    // equals "input is restricted to the subtree". For example, {false, true}: the subtree is b
    // and input is restricted to it, so a loses the focus.
    const Case cases[] = {
        {true, true, true}, {false, true, false}, {true, false, false}, {false, false, true}};
    for (const Case& c : cases) {
        // The 0 means that no listener is named for refused mouse presses.
        m.m_pInput->SetModalSubTree(c.bSubTreeIsA ? m_pA->Handle() : m_pB->Handle(), 0,
                                    c.bRestrictToSubTree);
        Frame();
        EXPECT_EQ(m.m_pInput->GetFocus(), c.bFocusKept ? m_pA->Handle() : 0u)
            << c.bSubTreeIsA << c.bRestrictToSubTree;
        EXPECT_EQ(m.m_pInput->ModalSubTreeGetsInput(), c.bRestrictToSubTree);
        // Releasing the rule is enough to bring the focus back in the next frame, as the frame's
        // key focus was a the whole time.
        m.m_pInput->ReleaseModalSubTree();
        Frame();
        EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());
    }
    m.m_pInput->SetModalSubTree(m_pB->Handle(), 0, true);
    // The deletion clears the subtree directly, with no Frame() in between.
    m_pB->DeletePanel();
    EXPECT_EQ(m.m_pInput->GetModalSubTree(), 0u) << "released with the panel";
}

TEST_F(Input, PerFrameTicksGoToTheFocus)
{
    MakeFrame();
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    m_pFrame->SetKeyFocus(m_pA->Handle());
    Frame(3);
    // Three frames are run but two ticks suffice, since the first frame may be the one in which a
    // receives the focus.
    EXPECT_GE(m_pA->m_nFocusTicks, 2);
    EXPECT_EQ(m_pB->m_nFocusTicks, 0);
}

TEST_F(Input, TheCapturePanelGetsEveryMouseMessageUntilItLosesTheCapture)
{
    MakeFrame();
    m.m_pInput->SetMouseCapture(m_pB->Handle());
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), m_pB->Handle());
    // b has no bounds that could contain this point, so the messages below can reach it through
    // the capture alone.
    m.m_pTest->InjectCursorMove(5000, 5000); // far outside every panel
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseWheel(-1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    ASSERT_EQ(Names("b"), (std::vector<std::string>{"CursorMoved", "MousePressed", "MouseWheeled",
                                                    "MouseReleased"}));
    // These indexes count through the whole log, not just b's part, so they also rely on no other
    // panel having logged anything ahead of b.
    EXPECT_EQ(m_Log[1].m_nCode, MOUSE_LEFT);
    EXPECT_EQ(m_Log[2].m_nCode, -1);
    // The last message is MouseReleased, which carries the button in "code" just as the press
    // does.
    EXPECT_EQ(m_pB->m_pLastMessageCopy->ReadInt("code"), MOUSE_LEFT);
    int x, y;
    // The cursor position is reported as injected, not limited to the screen or to a panel.
    m.m_pInput->GetCursorPos(x, y);
    EXPECT_EQ(x, 5000);

    m_Log.clear();
    // The capture goes from b to a and then to nobody within one frame. Each holder still hears of
    // its own loss, in the order in which the losses happened.
    m.m_pInput->SetMouseCapture(m_pA->Handle());
    m.m_pInput->SetMouseCapture(0);
    Frame();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b:MouseCaptureLost", "a:MouseCaptureLost"}));
    m.m_pInput->SetMouseCapture(m_pA->Handle());
    m_pA->DeletePanel();
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u);
}

// Mouse routing through the hit test needs the drawing side's embedded panel and popups.
class InputRouting : public Input
{
  protected:
    // A failed check here makes Google Test skip the test body but still run TearDown, which
    // therefore cannot count on the surface or on the root.
    void SetUp() override
    {
        Input::SetUp();
        ASSERT_NE(m.m_pSurface, nullptr) << "the module answers no surface";
        // Remembered before the test's root replaces it, so that TearDown can put it back.
        m_hOldRoot = m.m_pSurface->GetEmbeddedPanel();
        m_pRoot = NewPanel("root");
        m.m_pSurface->SetEmbeddedPanel(m_pRoot->Handle());
        m.m_pPanel->SetPos(m_pRoot->Handle(), 0, 0);
        m.m_pPanel->SetSize(m_pRoot->Handle(), 640, 480);
        MakeFrame();
        m.m_pPanel->SetParent(m_pFrame->Handle(), m_pRoot->Handle());
        // On screen the frame covers 100 to 299 across and 100 to 199 down, a covers 110 to 159
        // both ways, and b covers 200 to 249 by 110 to 159. The cursor positions in the tests
        // follow from this: 120, 120 is in a, 210, 120 in b, and 180, 180 in the frame but in
        // neither child.
        m.m_pPanel->SetPos(m_pFrame->Handle(), 100, 100);
        SetBounds(m_pA->Handle(), 10, 10, 50, 50);
        SetBounds(m_pB->Handle(), 100, 10, 50, 50);
        // The messages caused by building the tree are let through and then dropped, so that tests
        // start with an empty log.
        Frame(2);
        m_Log.clear();
    }
    void TearDown() override
    {
        // Skipped when SetUp stopped at the missing surface. Otherwise the old root goes back in
        // before the base class cleans up.
        if (m.m_pSurface)
            m.m_pSurface->SetEmbeddedPanel(m_hOldRoot);
        Input::TearDown();
    }
    // A keyboard popup over the frame, activated and given a frame.
    TestPanel* NewDialogInFront()
    {
        TestPanel* pDialog = NewPanel("dialog");
        // Covers 300 to 379 both ways, clear of the frame, so the two can be told apart by
        // position. With no key focus of its own, the dialog takes the focus itself.
        SetBounds(pDialog->Handle(), 300, 300, 80, 80);
        m.m_pSurface->CreatePopupWindow(pDialog->Handle(), false, true, false, true, true);
        m.m_pSurface->MovePopupToFront(pDialog->Handle());
        Frame();
        return pDialog;
    }
    PanelHandle m_hOldRoot = 0;
    TestPanel* m_pRoot = nullptr;
};

TEST_F(InputRouting, MouseMessagesGoToThePanelUnderTheCursor)
{
    m.m_pTest->InjectCursorMove(120, 120); // inside a
    Frame();
    EXPECT_EQ(m.m_pInput->GetMouseOver(), m_pA->Handle());
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"CursorEntered", "CursorMoved"}));
    EXPECT_EQ(m_pA->m_pLastMessageCopy->ReadInt("xpos"), 120) << "screen coordinates";
    m_Log.clear();
    // One move and five button events are handled in a single frame, which shows that their order
    // is kept. The last argument of the button calls is the click count.
    m.m_pTest->InjectCursorMove(210, 120); // inside b
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 2);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 2);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 3);
    Frame();
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"a:CursorExited", "b:CursorEntered", "b:CursorMoved",
                                        "b:MousePressed", "b:MouseReleased", "b:MouseDoublePressed",
                                        "b:MouseReleased", "b:MousePressed"}))
        << "the second click sends only the double, the third a plain press";
    // The third press has not been released yet, so the button is both down and freshly pressed
    // after this frame.
    EXPECT_TRUE(m.m_pInput->IsMouseDown(MOUSE_LEFT));
    EXPECT_TRUE(m.m_pInput->WasMousePressed(MOUSE_LEFT));
    // Lets go of the button so that the test does not end with it held down.
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 3);
    Frame();
}

TEST_F(InputRouting, TheModalPanelBlocksTheMouseOutsideItsSubtree)
{
    TestPanel* pOther = NewPanel("other", m_pRoot->Handle());
    // Covers 400 to 449 by 300 to 349, so the click at 410, 310 lands on it but outside the modal
    // frame.
    SetBounds(pOther->Handle(), 400, 300, 50, 50);
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    Frame();
    m_Log.clear();
    m.m_pTest->InjectCursorMove(410, 310);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    EXPECT_TRUE(Names("other").empty());
    // The root may only hear that the cursor left it.
    for (const std::string& name : Names("root"))
        EXPECT_EQ(name, "CursorExited");
    // The log is not cleared first, so the exact list for a also shows that the blocked click sent
    // nothing to it.
    m.m_pTest->InjectCursorMove(120, 120);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"CursorEntered", "CursorMoved", "MousePressed",
                                                    "MouseReleased"}));
    // The frame itself (outside its children) also passes: HasParent(frame, frame).
    m.m_pTest->InjectCursorMove(180, 180);
    Frame();
    EXPECT_EQ(m.m_pInput->GetMouseOver(), m_pFrame->Handle());
}

TEST_F(InputRouting, TheModalSubTreeKeepsTheMouseAndTellsTheListenerOfRefusedPresses)
{
    TestPanel* pListener = NewPanel("listener", m_pRoot->Handle());
    SetBounds(pListener->Handle(), 400, 300, 50, 50);
    // The listener lies outside the subtree itself. It therefore gets no ordinary mouse messages
    // either, only the notice of a refused press.
    m.m_pInput->SetModalSubTree(m_pFrame->Handle(), pListener->Handle(), true);
    m.m_pTest->InjectCursorMove(410, 310); // over the listener, outside the subtree
    m.m_pTest->InjectMouseButton(MOUSE_RIGHT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_RIGHT, false, 1);
    Frame();
    // One entry for a move, a press and a release: neither the refused move nor the refused
    // release is reported.
    ASSERT_EQ(Names("listener"), (std::vector<std::string>{"UnhandledMouseClick"}));
    EXPECT_EQ(m_Log.back().m_nCode, MOUSE_RIGHT);
    m_Log.clear();
    m.m_pTest->InjectCursorMove(120, 120); // inside a
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"CursorEntered", "CursorMoved", "MousePressed",
                                                    "MouseReleased"}));
    EXPECT_TRUE(Names("listener").empty());

    // Turned around: the subtree is what may not get input.
    m.m_pInput->SetModalSubTree(m_pFrame->Handle(), pListener->Handle(), false);
    m_Log.clear();
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    EXPECT_TRUE(Names("a").empty());
    EXPECT_EQ(Names("listener"), (std::vector<std::string>{"UnhandledMouseClick"}));
    m.m_pInput->ReleaseModalSubTree();
    Frame();
}

TEST_F(InputRouting, ADeactivatedPopupHandsTheFocusToTheNextOneOrTheEmbeddedPanel)
{
    // Three top levels with different answers make the active one visible in the focus: the frame
    // leads to a, the root to b, and the dialog to itself.
    m_pFrame->SetKeyFocus(m_pA->Handle());
    m_pRoot->SetKeyFocus(m_pB->Handle()); // b stays a child of the root for this test
    // Moved out of the frame so that the root's chain to b does not pass through the popup.
    m.m_pPanel->SetParent(m_pB->Handle(), m_pRoot->Handle());
    m.m_pSurface->CreatePopupWindow(m_pFrame->Handle(), false, true, false, true, true);
    TestPanel* pDialog = NewDialogInFront();
    ASSERT_EQ(m.m_pInput->GetFocus(), pDialog->Handle());

    m.m_pSurface->DeactivateWindow(pDialog->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle()) << "the frame behind it takes over";
    m.m_pPanel->SetVisible(pDialog->Handle(), false); // its close finished
    m.m_pSurface->DeactivateWindow(m_pFrame->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pB->Handle()) << "the embedded panel's chain";

    // A popup that gave up its turn (it fades out as it closes) is passed over, also when it
    // was not the active one then, until it is activated again.
    m.m_pPanel->SetVisible(pDialog->Handle(), true);
    // The order of these two calls matters: the dialog comes last and is active, with the frame
    // next in line behind it.
    m.m_pSurface->MovePopupToFront(m_pFrame->Handle());
    m.m_pSurface->MovePopupToFront(pDialog->Handle());
    Frame();
    ASSERT_EQ(m.m_pInput->GetFocus(), pDialog->Handle());
    // The focus does not move now, but the frame has given up its turn. That shows at the next
    // step: when the dialog goes, the focus skips the frame and reaches b, whereas earlier in this
    // test it went to a.
    m.m_pSurface->DeactivateWindow(m_pFrame->Handle()); // not the active one: nothing changes
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), pDialog->Handle());
    m.m_pSurface->DeactivateWindow(pDialog->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pB->Handle()) << "the closing frame is passed over";
    m.m_pSurface->SetTopLevelFocus(m_pFrame->Handle());
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle()) << "activated again";
}

TEST_F(InputRouting, AnActivePopupHiddenOrReleasedWithoutGivingUpItsTurnHandsItOn)
{
    m_pFrame->SetKeyFocus(m_pA->Handle());
    m.m_pSurface->CreatePopupWindow(m_pFrame->Handle(), false, true, false, true, true);
    // Each round makes its own dialog, so the released one does not depend on what the hidden one
    // left behind.
    for (const bool bRelease : {false, true}) {
        TestPanel* pDialog = NewDialogInFront();
        ASSERT_EQ(m.m_pInput->GetFocus(), pDialog->Handle());
        // A frame closed before it could fade hides at once, without DeactivateWindow.
        if (bRelease)
            pDialog->DeletePanel();
        else
            m.m_pPanel->SetVisible(pDialog->Handle(), false);
        Frame();
        EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle())
            << (bRelease ? "released" : "hidden") << ": the frame behind it, not the root";
        // The hidden dialog still exists after its round and is removed before the next one
        // starts.
        if (!bRelease)
            pDialog->DeletePanel();
    }
}

TEST_F(InputRouting, APressActivatesAPopupButAKeyboardlessPopupNeverTakesTheFocus)
{
    m_pFrame->SetKeyFocus(m_pA->Handle());
    m.m_pSurface->CreatePopupWindow(m_pFrame->Handle(), false, true, false, true, true);
    // The click at 120, 120 needs a to start at 110, 110, so the frame's position is set again
    // once it has become a popup.
    m.m_pPanel->SetPos(m_pFrame->Handle(), 100, 100);
    TestPanel* pMenu = NewPanel("menu");
    SetBounds(pMenu->Handle(), 300, 300, 80, 80);
    // The menu is created with the same flags as the helper further down, yet it can take the
    // focus. What keeps the helper from it is SetKeyboardInputEnabled(false), not these flags.
    m.m_pSurface->CreatePopupWindow(pMenu->Handle(), false, false, false, true, true);
    m.m_pTest->InjectCursorMove(120, 120);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());

    m.m_pTest->InjectCursorMove(310, 310);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
    m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), pMenu->Handle());
    // The highest popup index is the frontmost one, so the press has also raised the menu.
    EXPECT_EQ(m.m_pSurface->GetPopup(m.m_pSurface->GetPopupCount() - 1), pMenu->Handle());

    // The drag helper: a keyboard-disabled popup brought forward keeps the focus where it is.
    TestPanel* pHelper = NewPanel("helper");
    m.m_pPanel->SetKeyboardInputEnabled(pHelper->Handle(), false);
    m.m_pPanel->SetMouseInputEnabled(pHelper->Handle(), false);
    m.m_pSurface->CreatePopupWindow(pHelper->Handle(), false, false, false, true, true);
    // Both ways of activating a popup from code are tried. The log is cleared before the frame
    // runs, so a passing loss of focus would show up as KillFocus.
    m.m_pSurface->SetTopLevelFocus(pHelper->Handle());
    m.m_pSurface->MovePopupToFront(pHelper->Handle());
    m_Log.clear();
    Frame();
    EXPECT_EQ(m.m_pInput->GetFocus(), pMenu->Handle());
    EXPECT_TRUE(Names("menu").empty()) << "no KillFocus";
}

// A modal dialog's own menu (a popup parented to one of its controls) becomes the active top
// level however it is activated, takes the keys and the mouse, and hands the turn back to the
// dialog when it closes; a popup outside the dialog's subtree is never activated meanwhile.
TEST_F(InputRouting, AMenuOfTheModalSubtreeTakesTheKeysAndAPopupOutsideItIsNotActivated)
{
    m_pFrame->SetKeyFocus(m_pA->Handle());
    m.m_pSurface->CreatePopupWindow(m_pFrame->Handle(), false, true, false, true, true);
    m.m_pSurface->MovePopupToFront(m_pFrame->Handle());
    // Parented to a, the menu belongs to the modal frame's subtree although its bounds lie
    // elsewhere. That relation, not its position, lets it take input.
    TestPanel* pMenu = NewPanel("menu", m_pA->Handle());
    SetBounds(pMenu->Handle(), 300, 300, 80, 80);
    m.m_pSurface->CreatePopupWindow(pMenu->Handle(), false, false, false, true, true);
    TestPanel* pOutside = NewPanel("outside");
    SetBounds(pOutside->Handle(), 400, 100, 80, 80);
    m.m_pSurface->CreatePopupWindow(pOutside->Handle(), false, true, false, true, true);
    m.m_pInput->SetModalPanel(m_pFrame->Handle());
    Frame();
    ASSERT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());

    enum class Activation { Press, MoveToFront, TopLevelFocus };
    auto activate = [this](TestPanel* pPopup, Activation how) {
        if (how == Activation::Press) {
            int x = 0, y = 0;
            // Aims ten units inside the popup wherever it stands: 310, 310 for the menu and 410,
            // 110 for the outside one.
            m.m_pPanel->GetPos(pPopup->Handle(), x, y);
            m.m_pTest->InjectCursorMove(x + 10, y + 10);
            m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
            m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
        } else if (how == Activation::MoveToFront) {
            m.m_pSurface->MovePopupToFront(pPopup->Handle());
        } else {
            m.m_pSurface->SetTopLevelFocus(pPopup->Handle());
        }
        Frame();
    };
    const std::pair<Activation, const char*> cases[] = {{Activation::Press, "a press"},
                                                        {Activation::MoveToFront, "to the front"},
                                                        {Activation::TopLevelFocus, "top level"}};
    for (const auto& [how, pszHow] : cases) {
        SCOPED_TRACE(pszHow);
        // The round before ended by hiding the menu.
        m.m_pPanel->SetVisible(pMenu->Handle(), true);
        // The outside popup is tried twice in a round: here while the dialog has the focus, and
        // again below while the menu has it.
        activate(pOutside, how);
        EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle()) << "outside the modal subtree";
        m_Log.clear();
        activate(pMenu, how);
        ASSERT_EQ(m.m_pInput->GetFocus(), pMenu->Handle());
        activate(pOutside, how);
        EXPECT_EQ(m.m_pInput->GetFocus(), pMenu->Handle()) << "the menu keeps its turn";
        m.m_pTest->InjectKey(KEY_ESCAPE, true);
        m.m_pTest->InjectKey(KEY_ESCAPE, false);
        // Back over the menu, since the attempt on the outside popup may have left the cursor
        // there.
        m.m_pTest->InjectCursorMove(310, 320);
        m.m_pTest->InjectMouseButton(MOUSE_LEFT, true, 1);
        m.m_pTest->InjectMouseButton(MOUSE_LEFT, false, 1);
        Frame();
        // Covers the time since the menu was activated. a hears of losing the focus and nothing
        // more, so keys and clicks on the menu do not travel up to its parent.
        EXPECT_EQ(Names("a"), (std::vector<std::string>{"KillFocus"}));
        for (const char* pszMessage :
             {"KeyCodePressed", "KeyCodeReleased", "MousePressed", "MouseReleased"}) {
            // Looked up one by one instead of as an exact list, because activating the menu by a
            // press adds mouse messages of its own.
            const std::vector<std::string> names = Names("menu");
            EXPECT_NE(std::find(names.begin(), names.end(), pszMessage), names.end()) << pszMessage;
        }
        EXPECT_TRUE(Names("frame").empty());
        // The menu closes: the dialog's own focus is back.
        m.m_pPanel->SetVisible(pMenu->Handle(), false);
        Frame();
        EXPECT_EQ(m.m_pInput->GetFocus(), m_pA->Handle());
        // Takes the cursor off these panels, so that the next round does not begin with it over
        // the menu.
        m.m_pTest->InjectCursorMove(-10000, -10000);
        Frame();
    }
    // Without the modal panel the outside popup takes its turn again.
    m.m_pInput->ReleaseModalPanel();
    activate(pOutside, Activation::MoveToFront);
    EXPECT_EQ(m.m_pInput->GetFocus(), pOutside->Handle());
}

TEST_F(InputRouting, TheRootsHearOfANewScreenSize)
{
    int nWide, nTall;
    // Read before the override, as the message is expected to report the size that held before the
    // change.
    m.m_pSurface->GetScreenSize(nWide, nTall);
    m.m_pSurface->SetScreenSizeOverride(true, nWide + 100, nTall + 50);
    Frame(2);
    // The override is lifted before the log is read, yet one message is expected: the change back
    // has not been noticed yet, as no frame has run since.
    m.m_pSurface->SetScreenSizeOverride(false, 0, 0);
    ASSERT_EQ(Names("root"), (std::vector<std::string>{"OnScreenSizeChanged"}));
    EXPECT_EQ(m_pRoot->m_pLastMessageCopy->ReadInt("oldwide"), nWide);
    EXPECT_EQ(m_pRoot->m_pLastMessageCopy->ReadInt("oldtall"), nTall);
    // Lets the return to the real size be handled before the test is taken down.
    Frame(2);
}

} // namespace
} // namespace tesk2_test
