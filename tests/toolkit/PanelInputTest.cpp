// Panel input on the real UI core: events injected as the OS would send them (or messages
// queued in the UI core) reach the receivers, which filter them and call the hooks; triple
// presses on the settable clock, Tab, key bindings along the parent chain, key navigation.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "toolkit/Controls.h"
#include "toolkit/MessageMap.h"
#include "toolkit/Panel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Logs the hooks it reaches as "name:hook".
class InputPanel : public tesk::Panel
{
  public:
    // The log is borrowed, not owned: the vector must outlive the panel, because any later hook
    // writes to it. Pass null for a panel that only has to exist under a name, such as the Tab
    // test's field.
    InputPanel(tesk::Panel* pParent, const char* pszName, std::vector<std::string>* pLog)
        : tesk::Panel(pParent, pszName), m_pLog(pLog)
    {
    }
    void OnCursorMoved(int x, int y) override
    {
        Note("moved " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnMousePressed(MouseCode) override { Note("press"); }
    void OnMouseDoublePressed(MouseCode) override { Note("double"); }
    void OnMouseTriplePressed(MouseCode) override { Note("triple"); }
    void OnMouseReleased(MouseCode) override { Note("release"); }
    void OnMouseWheeled(int) override { Note("wheel"); }
    void BeginDragOnPress() override { Note("drag"); }
    void OnKeyCodePressed(KeyCode) override { Note("keydown"); }
    // This is the one override that goes on to the base class, so a typed key keeps its default
    // handling after it is logged. The other hooks end at the log.
    void OnKeyCodeTyped(KeyCode nCode) override
    {
        Note("keytyped");
        tesk::Panel::OnKeyCodeTyped(nCode);
    }
    void OnKeyTyped(kchar) override { Note("char"); }
    void OnNavigateTo(const char* pszPanelName) override
    {
        Note(std::string("to ") + pszPanelName);
    }
    void OnNavigateFrom(const char* pszPanelName) override
    {
        Note(std::string("from ") + pszPanelName);
    }

  private:
    // Tests that drop the name from an entry use substr(2), which fits only the one-letter name
    // "p" and its colon: "p:press" becomes "press".
    void Note(const std::string& entry)
    {
        if (m_pLog)
            m_pLog->push_back(std::string(GetName()) + ":" + entry);
    }
    std::vector<std::string>* m_pLog;
};

// Takes ownership of the settings and deletes them once applied, so callers can pass a new
// KeyValues inline and must not use it afterwards.
void ApplySettings(tesk::Panel* pPanel, KeyValues* pSettings)
{
    pPanel->ApplyResourceSettings(pSettings);
    pSettings->DeleteTree();
}

// The embedded panel of these tests: gives the key focus to the panel the test names and records
// the focus requests that climb to it.
class FocusRoot : public tesk::Panel
{
  public:
    FocusRoot() : tesk::Panel(nullptr, "root") {}
    // A change of m_hFocus shows in the input system only after a frame, so tests set it, run
    // Frame() and then assert GetFocus() before they send keys.
    PanelHandle GetKeyFocusHandle() override { return m_hFocus; }
    // Stores the name rather than the handle, so an entry stays readable after the panel that
    // asked is deleted.
    void OnRequestFocus(PanelHandle hSubFocus, PanelHandle) override
    {
        m_FocusRequests.push_back(g_pTeskPanel->GetName(hSubFocus));
    }
    // Answers true without moving the focus. m_hFocus still names the same panel afterwards, so
    // each case of the Tab test starts from the same field.
    bool RequestFocusNext(PanelHandle hExisting) override
    {
        m_Requests.push_back(Describe("next", hExisting));
        return true;
    }
    bool RequestFocusPrevious(PanelHandle hExisting) override
    {
        m_Requests.push_back(Describe("previous", hExisting));
        return true;
    }

    // 0 stands for no panel. Reset it before deleting the panel it names, or the root would go on
    // handing out the handle of a dead panel.
    PanelHandle m_hFocus = 0;
    std::vector<std::string> m_Requests;
    std::vector<std::string> m_FocusRequests; // the panels that asked for the focus, by name

  private:
    // Turns a request into text such as "next:field". Handle 0, or a handle that yields no panel
    // object, reads "none" instead of dereferencing null.
    static std::string Describe(const char* pszWhich, PanelHandle hExisting)
    {
        tesk::Panel* pPanel =
            hExisting ? g_pTeskPanel->GetPanelObject(hExisting, tesk::GetControlsModuleName())
                      : nullptr;
        return std::string(pszWhich) + ":" + (pPanel ? pPanel->GetName() : "none");
    }
};

// A container with a key binding "save" on Ctrl+S.
class SavePanel : public tesk::Panel
{
    // Also supplies the declaration of DeclareClassMaps, which is defined below the class but does
    // not appear in its body.
    DECLARE_TESK_PANEL(SavePanel, tesk::Panel);

  public:
    SavePanel(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName)
    {
        // Runs for every SavePanel, and the chain test makes one per case, so the maps must not
        // pile up: a Ctrl+S case expects exactly one save.
        RegisterClassMapsOnce();
    }
    void OnSave() { ++m_nSaves; }
    int m_nSaves = 0;
};

void SavePanel::DeclareClassMaps(tesk::ClassMapBuilder<SavePanel>& maps)
{
    // The name is what ties a key to the method: the default key below and AddKeyBinding both
    // refer to "save" and never to OnSave itself.
    maps.KeyBinding<&SavePanel::OnSave>("save");
    // The 2 is the modifier value for Ctrl, and HandleKeyBinding(KEY_S, 2) asks for the same pair.
    // Modifiers have to match exactly, so Ctrl+Shift+S does not save.
    maps.DefaultKey("save", KEY_S, 2);
}

// Fixture that swaps the usual root for a FocusRoot. Tests hang their panels below m_pRoot and use
// m_pFocusRoot to steer the focus and read the requests that climbed. Keys should go through Key()
// or Chord(), since only those record what is held for TearDown to release.
class PanelInputTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so the missing core
        // has to be noticed here before a panel is made.
        if (!m.m_pTesk)
            return;
        m_pFocusRoot = new FocusRoot();
        ReplaceRoot(m_pFocusRoot);
    }
    void TearDown() override
    {
        // Lets go of keys a failed test left held.
        for (KeyCode nCode : m_HeldKeys)
            m.m_pTest->InjectKey(nCode, false);
        // Runs a frame between the key releases and the teardown of the tree. gtest calls TearDown
        // even after a failed SetUp, hence the null check.
        if (m.m_pTesk)
            Frame();
        PanelTreeTest::TearDown();
    }
    // Sends the key and keeps m_HeldKeys in step. A release removes every entry of that key, so
    // one pressed twice and released once is not released again in TearDown.
    void Key(KeyCode nCode, bool bDown)
    {
        bDown ? User().KeyDown(nCode) : User().KeyUp(nCode);
        if (bDown)
            m_HeldKeys.push_back(nCode);
        else
            m_HeldKeys.erase(std::remove(m_HeldKeys.begin(), m_HeldKeys.end(), nCode),
                             m_HeldKeys.end());
    }
    // The key pressed and released while the modifiers (either hand's) are held.
    void Chord(const std::vector<KeyCode>& modifiers, KeyCode nCode)
    {
        for (KeyCode nModifier : modifiers)
            Key(nModifier, true);
        // The key goes down and up inside the modifiers' hold, so both of its events see them
        // pressed. Releasing a modifier earlier would turn the chord into another key.
        Key(nCode, true);
        Key(nCode, false);
        for (KeyCode nModifier : modifiers)
            Key(nModifier, false);
    }
    // A press and release with the OS click count.
    void Click(int nClicks)
    {
        // The count alone decides the kind of press: Click(2) logs "double" without an ordinary
        // press before it.
        User().ButtonDown(MOUSE_LEFT, nClicks);
        User().ButtonUp(MOUSE_LEFT, nClicks);
    }
    // Delivers the message straight to the panel, with no hit test or focus lookup, and runs a
    // frame so that the hooks have been called on return. Callers pass a fresh KeyValues and leave
    // it alone afterwards.
    void Post(tesk::Panel* pTarget, KeyValues* pMessage)
    {
        m.m_pTesk->PostMessage(pTarget->GetPanelHandle(), pMessage, 0, 0.0f);
        Frame();
    }

    FocusRoot* m_pFocusRoot = nullptr;
    std::vector<KeyCode> m_HeldKeys;
};

// The window after a double press is open at its end: 299 ms still gives a triple press, 300 ms
// does not. A triple press also closes the window, so the second Click(1), sent with no clock step
// in between, is an ordinary press again.
TEST_F(PanelInputTest, APressSoonAfterADoublePressIsATriplePressOnceOnly)
{
    struct Case
    {
        const char* pszName;
        bool bTripleEnabled;
        int nFirstPressMs; // 0: no double press before
        int nGapMs;        // from the double press to the next press
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"250 ms after", true, 10000, 250, {"double", "triple", "press"}},
        {"299 ms after", true, 10000, 299, {"double", "triple", "press"}},
        {"300 ms after", true, 10000, 300, {"double", "press", "press"}},
        {"triple presses off", false, 10000, 100, {"double", "press", "press"}},
        // Without any double press, a press in the first 300 ms of the clock is ordinary.
        {"no double press yet", true, 0, 100, {"press", "press"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> hooks;
        auto* pPanel = new InputPanel(m_pRoot, "p", &hooks);
        pPanel->SetBounds(10, 10, 100, 50);
        pPanel->SetTripleClickEnabled(c.bTripleEnabled);
        // (30, 30) lies inside the panel, which spans 10 to 110 across and 10 to 60 down, so the
        // clicks land on it.
        User().MoveTo(30, 30);
        m.m_pTest->SetClock(c.nFirstPressMs);
        Frame();
        // Skipped when the time is 0. If an unset double-press time were taken as 0, the press at
        // 100 ms would fall within 300 ms of it and wrongly count as triple.
        if (c.nFirstPressMs)
            Click(2);
        m.m_pTest->AdvanceClock(c.nGapMs);
        Click(1);
        Click(1);
        std::vector<std::string> presses;
        // The log also holds moves, drags and releases, which say nothing about the kind of press,
        // so only the three press hooks are kept.
        for (const std::string& entry : hooks) {
            if (entry == "p:press" || entry == "p:double" || entry == "p:triple")
                presses.push_back(entry.substr(2));
        }
        // An EXPECT, so that a mismatch still reaches the delete and ReleaseClock below and the
        // next case starts with a new panel and clock.
        EXPECT_EQ(presses, c.expected);
        delete pPanel;
        m.m_pTest->ReleaseClock();
    }
}

TEST_F(PanelInputTest, TabAndShiftTabAskTheParentForTheNextOrPreviousFocus)
{
    struct Case
    {
        KeyCode nShift; // KEY_NONE: no Shift held
        const char* pszExpected;
    };
    const Case cases[] = {
        {KEY_NONE, "next:field"},
        {KEY_LSHIFT, "previous:field"},
        {KEY_RSHIFT, "previous:field"},
    };
    auto* pField = new InputPanel(m_pRoot, "field", nullptr);
    m_pFocusRoot->m_hFocus = pField->GetPanelHandle();
    Frame();
    // Without the focus on the field the Tab key would go elsewhere and each case would fail for
    // the wrong reason, so the test stops here.
    ASSERT_EQ(m.m_pInput->GetFocus(), pField->GetPanelHandle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        m_pFocusRoot->m_Requests.clear();
        // Both branches spell out the vector type because a bare braced list cannot be an operand
        // of the conditional operator.
        Chord(c.nShift != KEY_NONE ? std::vector<KeyCode>{c.nShift} : std::vector<KeyCode>{},
              KEY_TAB);
        // Compares the whole list, so a Tab that asked on both press and release, or in both
        // directions, fails too.
        EXPECT_EQ(m_pFocusRoot->m_Requests, std::vector<std::string>{c.pszExpected});
    }
}

// A binding that fires uses the key up: the child then sees no typed key. Where no binding
// matches, or the chain is cut at the child, the child gets the key and nothing is saved.
TEST_F(PanelInputTest, AParentsKeyBindingIsFoundThroughTheFocusedChildUnlessTheChainIsCut)
{
    struct Case
    {
        const char* pszName;
        bool bChain;
        std::vector<KeyCode> modifiers;
        int nSaves;
        bool bChildSawTheKey;
    };
    const Case cases[] = {
        {"Ctrl+S through the child", true, {KEY_LCONTROL}, 1, false},
        {"right Ctrl", true, {KEY_RCONTROL}, 1, false},
        {"chain cut at the child", false, {KEY_LCONTROL}, 0, true},
        {"S without Ctrl", true, {}, 0, true},
        {"Ctrl+Shift+S is another key", true, {KEY_LCONTROL, KEY_LSHIFT}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> log;
        auto* pContainer = new SavePanel(m_pRoot, "container");
        auto* pChild = new InputPanel(pContainer, "child", &log);
        pChild->SetKeyBindingChainToParent(c.bChain);
        m_pFocusRoot->m_hFocus = pChild->GetPanelHandle();
        Frame();
        ASSERT_EQ(m.m_pInput->GetFocus(), pChild->GetPanelHandle());
        for (KeyCode nCode : c.modifiers)
            Key(nCode, true);
        // Drops what the modifiers logged on the way down. The copy taken after S is released
        // likewise leaves out their release, so only S is judged.
        log.clear();
        Key(KEY_S, true);
        Key(KEY_S, false);
        const std::vector<std::string> seen = log;
        for (KeyCode nCode : c.modifiers)
            Key(nCode, false);
        // The key climbs to the container as a plain key, never to its binding a second time.
        EXPECT_EQ(pContainer->m_nSaves, c.nSaves);
        const bool bChildSawIt =
            std::find(seen.begin(), seen.end(), "child:keytyped") != seen.end();
        EXPECT_EQ(bChildSawIt, c.bChildSawTheKey);
        // Takes the focus off the child before its container is deleted, so the root never offers
        // a stale handle to the next frame.
        m_pFocusRoot->m_hFocus = 0;
        delete pContainer;
    }
}

TEST_F(PanelInputTest, AddKeyBindingBindsAnotherKeyToAKnownBindingOnly)
{
    auto* pContainer = new SavePanel(m_pRoot, "container");
    m_pFocusRoot->m_hFocus = pContainer->GetPanelHandle();
    // The binding was declared as "save", so this also shows that the name is matched without
    // regard to case.
    pContainer->AddKeyBinding("SAVE", KEY_F5, 0);
    pContainer->AddKeyBinding("no such binding", KEY_F6, 0);
    Frame();
    Chord({}, KEY_F5);
    Chord({}, KEY_F6);
    // The presses of F5 and F6 together give one save: F6 was attached to an unknown name and does
    // nothing. The count is read before the direct calls below, so they cannot affect it.
    EXPECT_EQ(pContainer->m_nSaves, 1);
    // The default key still works, so AddKeyBinding adds a key beside it and does not replace it.
    EXPECT_TRUE(pContainer->HandleKeyBinding(KEY_S, 2));
    EXPECT_FALSE(pContainer->HandleKeyBinding(KEY_F6, 0));
}

// Messages are posted directly to the panel, so whatever is missing from the log was dropped by
// the receiver itself and not by the choice of target. One press message normally yields two
// hooks, "press" and then "drag".
TEST_F(PanelInputTest, ReceiversFilterEventsBeforeTheHooks)
{
    struct Case
    {
        const char* pszName;
        CursorCode nCursor;
        bool bMouseInput;
        bool bOutsideModalSubTree;
        std::vector<std::string> expected;
    };
    // Each case posts a press, a wheel notch, a cursor move and a typed key.
    const Case cases[] = {
        {"plain", CURSOR_ARROW, true, false, {"press", "drag", "wheel", "moved 5,6", "keytyped"}},
        // A panel with cursor 0 ignores the mouse but still takes keys.
        {"cursor none", CURSOR_NONE, true, false, {"keytyped"}},
        // With mouse input off a press only starts the drag check.
        {"mouse input off", CURSOR_ARROW, false, false, {"drag", "keytyped"}},
        {"outside the modal subtree", CURSOR_ARROW, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> log;
        auto* pPanel = new InputPanel(m_pRoot, "p", &log);
        auto* pOther = new tesk::Panel(m_pRoot, "other");
        pPanel->SetBounds(20, 30, 50, 50);
        pPanel->SetCursor(c.nCursor);
        pPanel->SetMouseInputEnabled(c.bMouseInput);
        // The other panel is a sibling, so making it the modal subtree leaves the tested panel
        // outside, where even keys are dropped.
        if (c.bOutsideModalSubTree)
            m.m_pInput->SetModalSubTree(pOther->GetPanelHandle(), 0, true);
        Frame();
        Post(pPanel, new KeyValues("MousePressed", "code", MOUSE_LEFT));
        Post(pPanel, new KeyValues("MouseWheeled", "delta", 1));
        // The message carries screen coordinates and the hook gets local ones: with the panel at
        // (20, 30), (25, 36) arrives as "moved 5,6".
        Post(pPanel, new KeyValues("CursorMoved", "xpos", 25, "ypos", 36));
        Post(pPanel, new KeyValues("KeyCodeTyped", "code", KEY_A));
        std::vector<std::string> hooks;
        for (const std::string& entry : log)
            hooks.push_back(entry.substr(2));
        EXPECT_EQ(hooks, c.expected);
        // Called in every case, also where no subtree was set, and before the sibling that may be
        // the subtree is deleted.
        m.m_pInput->ReleaseModalSubTree();
        delete pPanel;
        delete pOther;
    }
}

// The request that reaches the root names the pressed panel "p", not the parent it climbed
// through. In the last case the panel's own switch is on and the disabled parent alone stops the
// request.
TEST_F(PanelInputTest, APressAsksForTheFocusOnlyOnAControlEnabledUpToItsWindow)
{
    struct Case
    {
        const char* pszName;
        bool bPanelEnabled;
        bool bParentEnabled;
        bool bAsks;
    };
    const Case cases[] = {
        {"enabled", true, true, true},
        {"disabled", false, true, false},
        {"inside a disabled panel", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto* pParent = new tesk::Panel(m_pRoot, "parent");
        auto* pPanel = new InputPanel(pParent, "p", nullptr);
        pPanel->SetEnabled(c.bPanelEnabled);
        pParent->SetEnabled(c.bParentEnabled);
        m_pFocusRoot->m_FocusRequests.clear();
        Post(pPanel, new KeyValues("MousePressed", "code", MOUSE_LEFT));
        EXPECT_EQ(m_pFocusRoot->m_FocusRequests,
                  c.bAsks ? std::vector<std::string>{"p"} : std::vector<std::string>{});
        delete pPanel;
        delete pParent;
    }
}

// Navigation follows navDown from one hidden panel to the next until it meets a visible one. With
// b hidden and naming c, a reaches c. With b and c hidden and naming each other, the walk ends
// with null. The starting panel is a valid target: if hidden b names a, the result is a itself.
TEST_F(PanelInputTest, NavigationPassesHiddenPanelsOnAndEndsOnACycle)
{
    struct Case
    {
        const char* pszName;
        // navDown of b, c and d ("" none) and whether they are visible; a names b.
        const char* pszNames[3];
        bool bVisible[3];
        const char* pszExpected; // the panel reached, null none
    };
    const Case cases[] = {
        {"visible target", {"", "", ""}, {true, true, true}, "b"},
        {"hidden target passes on", {"c", "", ""}, {false, true, true}, "c"},
        {"hidden chain back to the start", {"a", "", ""}, {false, true, true}, "a"},
        {"two hidden panels name each other", {"c", "b", ""}, {false, false, true}, nullptr},
        {"longer hidden cycle", {"c", "d", "b"}, {false, false, false}, nullptr},
        {"hidden target without its own", {"", "", ""}, {false, true, true}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> log;
        // Only the group has a log, because the hooks are called on the parent of the panels that
        // navigate.
        auto* pGroup = new InputPanel(m_pRoot, "group", &log);
        auto* pA = new InputPanel(pGroup, "a", nullptr);
        const char* pszOthers[3] = {"b", "c", "d"};
        for (int i = 0; i < 3; ++i) {
            auto* pPanel = new InputPanel(pGroup, pszOthers[i], nullptr);
            // When b is given "c", panel c does not exist yet, so the name has to be kept and
            // looked up later.
            ApplySettings(pPanel, new KeyValues("settings", "navDown", c.pszNames[i]));
            pPanel->SetVisible(c.bVisible[i]);
        }
        ApplySettings(pA, new KeyValues("settings", "navDown", "b"));
        tesk::Panel* pReached = pA->NavigateDown();
        if (!c.pszExpected) {
            EXPECT_EQ(pReached, nullptr);
            // A walk that finds no target must not report leaving the start either.
            EXPECT_TRUE(log.empty());
        } else {
            // Fatal on purpose, since the next line calls GetName() on the result.
            ASSERT_NE(pReached, nullptr);
            EXPECT_STREQ(pReached->GetName(), c.pszExpected);
            EXPECT_EQ(log, (std::vector<std::string>{"group:from a",
                                                     std::string("group:to ") + c.pszExpected}));
        }
        delete pGroup;
    }
}

// Covers both ways to have no target: navUp holds a name that no panel bears, and navLeft was
// never set.
TEST_F(PanelInputTest, ANavigationNameThatMatchesNothingLeavesNoTarget)
{
    auto* pA = new tesk::Panel(m_pRoot, "a");
    ApplySettings(pA, new KeyValues("settings", "navUp", "nobody"));
    EXPECT_EQ(pA->NavigateUp(), nullptr);
    EXPECT_EQ(pA->NavigateLeft(), nullptr);
}

TEST_F(PanelInputTest, KeyBindingContextsAreNeverFoundAndUnnamedPanelsAreWarnedAbout)
{
    auto* pNamed = new tesk::Panel(m_pRoot, "named");
    auto* pUnnamed = new tesk::Panel(m_pRoot, nullptr);
    LogCapture capture;
    pNamed->SetKeyBindingsContext(3);
    EXPECT_EQ(capture.Count("Can't add Keybindings Context for unnamed panels"), 0);
    // The warning does not refuse the context: the unnamed panel still holds 4 afterwards.
    pUnnamed->SetKeyBindingsContext(4);
    EXPECT_EQ(capture.Count("Can't add Keybindings Context for unnamed panels"), 1);
    EXPECT_EQ(pUnnamed->GetKeyBindingsContext(), 4);
    EXPECT_TRUE(pUnnamed->HasKeyBindingsContext());
    // Even a named panel with a context gets no name or path back. The two differ in form, an
    // empty string for the name and null for the path, so callers need different checks.
    EXPECT_STREQ(pNamed->GetKeyBindingsContextName(), "");
    EXPECT_EQ(pNamed->GetKeyBindingsContextPath(), nullptr);
    // Leaving the context when the panel dies warns no more.
    delete pUnnamed;
    EXPECT_EQ(capture.Count("Can't add Keybindings Context for unnamed panels"), 1);
}

} // namespace
} // namespace toolkit_test
