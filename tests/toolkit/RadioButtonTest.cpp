// tesk::RadioButton, tesk::ExpandButton, tesk::CvarToggleCheckButton and tesk::URLLabel on the
// real UI core: radio groups and their keys, selections that meet in one frame, the expand
// signal, a check button that follows its console variable, the addresses a URL label opens,
// and the stored picture of a radio group.
#include "toolkit/RadioButton.h"

#include "ToolkitTestSupport.h"
#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "tesk/itesksystem.h"
#include "tesk/itesktest.h"
#include "toolkit/Controls.h"
#include "toolkit/CvarToggleCheckButton.h"
#include "toolkit/ExpandButton.h"
#include "toolkit/URLLabel.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Fixture for the radio, expand and URL label tests, and the base of the console variable fixture
// further down. Buttons are added through AddRadio, and the tests then address them by index in
// m_Radios, so the order of the AddRadio calls fixes what an index means.
class RadioButtonTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        // The group panel is both the parent of the buttons and the target of their action
        // signals, so it has to exist before the first AddRadio. It logs the messages it receives,
        // which the tests read back with Named and Count.
        m_pGroup = new MessageLogPanel(m_pRoot, "group");
        m_pGroup->SetBounds(0, 0, 300, 200);
    }

    // A radio button of that group and sub position under the group panel.
    tesk::RadioButton* AddRadio(const char* pszText, int nGroup, int nSubPosition)
    {
        // The same string serves as panel name and visible text. Group and sub position go in
        // through a settings block, so every use of this helper also exercises the layout keys.
        auto* pRadio = new tesk::RadioButton(m_pGroup, pszText, pszText);
        KeyValuesOwner pBlock(new KeyValues(pszText));
        pBlock->WriteInt("TabPosition", nGroup);
        pBlock->WriteInt("SubTabPosition", nSubPosition);
        pBlock->WriteInt("xpos", 8);
        // Buttons stack downwards by how many were added before: y is 8, 34, 60 and 86 for the
        // first four. The fourth ends at 110, inside the 200 high group panel.
        pBlock->WriteInt("ypos", 8 + 26 * static_cast<int>(m_Radios.size()));
        pBlock->WriteInt("wide", 140);
        pBlock->WriteInt("tall", 24);
        pRadio->ApplyResourceSettings(pBlock.Get());
        pRadio->AddActionSignalTarget(m_pGroup);
        m_Radios.push_back(pRadio);
        return pRadio;
    }

    // One flag per button in the order of creation, so a whole group compares against a literal
    // vector in one expectation.
    std::vector<bool> Selected()
    {
        std::vector<bool> selected;
        for (tesk::RadioButton* pRadio : m_Radios)
            selected.push_back(pRadio->IsSelected());
        return selected;
    }

    MessageLogPanel* m_pGroup = nullptr;
    std::vector<tesk::RadioButton*> m_Radios;
};

TEST_F(RadioButtonTest, SelectingOneDeselectsItsGroupOnlyAndMovesTheGroupIntoTheTabOrder)
{
    AddRadio("a", 1, 0);
    AddRadio("b", 1, 1);
    AddRadio("c", 1, 2);
    AddRadio("other", 2, 0);
    // Group 2 gets its selection first. If selecting in group 1 reached across groups, this flag
    // would be lost and the last element of both expected vectors would catch it.
    m_Radios[3]->SetSelected(true);
    m_Radios[0]->SetSelected(true);
    Frame(2);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, true}));
    m_Radios[2]->SetSelected(true);
    Frame(2);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, true, true}));
    // GetTabPosition changes with the selection: 1, the group number, on the selected button and 0
    // on the one that lost it. GetRadioTabPosition holds the group number either way, which is how
    // an unselected button still knows its group.
    EXPECT_EQ(m_Radios[2]->GetTabPosition(), 1) << "the selected one carries the group";
    EXPECT_EQ(m_Radios[0]->GetTabPosition(), 0);
    EXPECT_EQ(m_Radios[0]->GetRadioTabPosition(), 1) << "and the others keep it";
    std::vector<KeyValues*> checked = m_pGroup->Named("RadioButtonChecked");
    ASSERT_FALSE(checked.empty()) << "the action-signal target hears of it";
    // The log also covers the earlier selections, among them the one in group 2, so the newest
    // entry is checked; it stems from selecting "c" and carries group 1.
    EXPECT_EQ(checked.back()->ReadInt("tabposition"), 1);
}

TEST_F(RadioButtonTest, TwoSelectionsInOneFrameLeaveExactlyOneSelected)
{
    AddRadio("a", 1, 0);
    AddRadio("b", 1, 1);
    AddRadio("c", 1, 2);
    // No frame runs between the two calls, so the second selection is made before the effects of
    // the first have had a frame to settle.
    m_Radios[0]->SetSelected(true);
    m_Radios[1]->SetSelected(true);
    Frame(3);
    // Counting catches both ways this can go wrong: 0 if the two buttons deselect each other, 2 if
    // neither gives way. Which of the two wins is left open.
    int nSelected = 0;
    for (bool bSelected : Selected())
        nSelected += bSelected ? 1 : 0;
    EXPECT_EQ(nSelected, 1);
}

TEST_F(RadioButtonTest, ArrowKeysWalkTheSubPositionsAndWrap)
{
    AddRadio("a", 1, 0);
    AddRadio("b", 1, 1);
    AddRadio("c", 1, 2);
    struct Case
    {
        int nFrom;
        KeyCode nKey;
        int nTo;
    };
    // Down and right step forward, up and left step back. The wrap shows in {2, KEY_DOWN, 0} and
    // {0, KEY_UP, 2}. Each row ends on the button where the next one starts.
    const Case cases[] = {{0, KEY_DOWN, 1}, {1, KEY_RIGHT, 2}, {2, KEY_DOWN, 0},
                          {0, KEY_UP, 2},   {2, KEY_LEFT, 1},  {1, KEY_UP, 0}};
    for (const Case& c : cases) {
        // The start is selected explicitly even though the previous row should have left it
        // selected, so one failing row does not spoil those after it.
        m_Radios[c.nFrom]->SetSelected(true);
        Frame(2);
        // The key goes straight to the button's handler, so the test does not depend on which
        // panel has the keyboard focus.
        m_Radios[c.nFrom]->OnKeyCodeTyped(c.nKey);
        Frame(2);
        std::vector<bool> expected(3, false);
        expected[c.nTo] = true;
        EXPECT_EQ(Selected(), expected) << "from " << c.nFrom << " key " << c.nKey;
    }
}

TEST_F(RadioButtonTest, SpaceOnASelectedButtonKeepsItAndADisabledOneCannotBeSelected)
{
    AddRadio("a", 1, 0);
    AddRadio("b", 1, 1);
    m_Radios[0]->SetSelected(true);
    Frame(2);
    // Unlike a check button, a selected radio button must not toggle off on its own key, or the
    // group would be left with no selection.
    m_Radios[0]->OnKeyCodeTyped(KEY_SPACE);
    Frame(2);
    EXPECT_TRUE(m_Radios[0]->IsSelected());
    m_Radios[1]->SetEnabled(false);
    // Both routes are tried while the button is disabled, from code and from the keyboard, and the
    // frames afterwards give a delayed selection the chance to show.
    m_Radios[1]->SetSelected(true);
    m_Radios[1]->OnKeyCodeTyped(KEY_ENTER);
    Frame(2);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false}));
    // The same key on the same button now selects it, which proves that the disabled state was
    // what held it back above.
    m_Radios[1]->SetEnabled(true);
    m_Radios[1]->OnKeyCodeTyped(KEY_ENTER);
    Frame(2);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, true}));
}

TEST_F(RadioButtonTest, GroupKeysWriteBackUnderTheirNames)
{
    // Group 3 and sub position 2 differ from each other, so keys written back under swapped names
    // would fail.
    tesk::RadioButton* pRadio = AddRadio("a", 3, 2);
    KeyValuesOwner pWritten(new KeyValues("a"));
    pRadio->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("ControlName"), "RadioButton");
    EXPECT_EQ(pWritten->ReadInt("TabPosition"), 3);
    EXPECT_EQ(pWritten->ReadInt("SubTabPosition"), 2);
    EXPECT_NE(std::string(pRadio->DescribeResourceSettings()).find(", int SubTabPosition"),
              std::string::npos);
}

TEST_F(RadioButtonTest, ARadioGroupMatchesTheReferencePicture)
{
    // The mouse stays away, so no button is armed.
    User().MoveTo(630, 470);
    // With both backgrounds off, the panels behind the buttons add no fill of their own to the
    // compared pixels.
    m_pRoot->SetPaintBackgroundEnabled(false);
    m_pGroup->SetPaintBackgroundEnabled(false);
    AddRadio("First choice", 1, 0);
    AddRadio("Second choice", 1, 1);
    AddRadio("Disabled", 1, 2);
    m_Radios[1]->SetSelected(true);
    m_Radios[2]->SetEnabled(false);
    Frame(3);
    // The area holds all three buttons: they reach 8 + 140 = 148 across and 8 + 2 * 26 + 24 = 84
    // down.
    constexpr int kWide = 160, kTall = 88;
    // A negative result would also satisfy the upper bound on the next line, so it is ruled out
    // first.
    EXPECT_GE(CountDifferingFromReference("radio_buttons.png", kWide, kTall, 24), 0);
    EXPECT_LE(CountDifferingFromReference("radio_buttons.png", kWide, kTall, 24), 20);
    m_Radios[0]->SetSelected(true);
    Frame(3);
    EXPECT_GT(CountDifferingFromReference("radio_buttons.png", kWide, kTall, 24), 10)
        << "the comparison sees the dot move";
}

// ---- ExpandButton ----

TEST_F(RadioButtonTest, AnExpandButtonSignalsEachChangeOfItsStateOnce)
{
    auto* pExpand = new tesk::ExpandButton(m_pGroup, "expand");
    pExpand->SetBounds(10, 10, 20, 20);
    pExpand->AddActionSignalTarget(m_pGroup);
    pExpand->SetSelected(true);
    // Setting the state it already has must not signal again: the three calls in this test give
    // two messages, state 1 and then state 0.
    pExpand->SetSelected(true);
    Frame();
    pExpand->SetSelected(false);
    Frame(2);
    std::vector<KeyValues*> expanded = m_pGroup->Named("Expanded");
    // An assertion rather than an expectation, because the indexing below needs both entries.
    ASSERT_EQ(expanded.size(), 2u);
    EXPECT_EQ(expanded[0]->ReadInt("state"), 1);
    EXPECT_EQ(expanded[1]->ReadInt("state"), 0);
}

// ---- CvarToggleCheckButton ----

class CvarToggleCheckButtonTest : public RadioButtonTest
{
  protected:
    void SetUp() override
    {
        RadioButtonTest::SetUp();
        // The module pointer is set and initialised before RegisterConsoleVariables runs, and the
        // variable is created before it too, so that the registration includes it.
        g_pCvarModule = static_cast<IKEngineCvar*>(
            Morvane_GetICVarFactory()(KENGINECVAR_INTERFACE_VERSION, nullptr));
        ASSERT_NE(g_pCvarModule, nullptr);
        g_pCvarModule->Init();
        m_pVariable = new ConVar("radiotest_toggle", "0");
        RegisterConsoleVariables();
    }
    // Undoes SetUp in reverse. A test that made no button leaves m_pButton null, and deleting null
    // does nothing. The variable is unregistered before it is freed, and the base fixture goes
    // last, since the button may still be a child of its group panel.
    void TearDown() override
    {
        // The button's reference goes before the variable does.
        delete m_pButton;
        m_pButton = nullptr;
        UnregisterConsoleVariables();
        delete m_pVariable;
        g_pCvarModule = nullptr;
        RadioButtonTest::TearDown();
    }

    // Delivers the message within the call, with no frame needed: the test below reads the
    // variable right after sending ApplyChanges. The message block is freed when this returns.
    void Send(tesk::Panel* pPanel, const char* pszMessage)
    {
        KeyValuesOwner pMessage(new KeyValues(pszMessage));
        m.m_pPanel->SendMessage(pPanel->GetPanelHandle(), pMessage.Get(), 0);
    }

    ConVar* m_pVariable = nullptr;
    // Set by the tests and deleted in TearDown. A button made by the factory has no parent, so
    // that delete is what frees it.
    tesk::CvarToggleCheckButton* m_pButton = nullptr;
};

TEST_F(CvarToggleCheckButtonTest, TheButtonFollowsItsVariableAndReportsOnlyTheUsersChanges)
{
    // Set to 1, away from the default 0, before the button exists, so a button that ignored the
    // variable at construction would show up as unselected.
    m_pVariable->SetValueInt(1);
    m_pButton =
        new tesk::CvarToggleCheckButton(m_pGroup, "check", "Toggle", "radiotest_toggle", false);
    m_pButton->SetBounds(10, 10, 120, 24);
    m_pButton->AddActionSignalTarget(m_pGroup);
    ASSERT_TRUE(m_pButton->IsBound());
    EXPECT_TRUE(m_pButton->IsSelected()) << "the variable's value at construction";
    Frame(2);

    // Changed elsewhere: shown at the next paint, nothing reported.
    m_pVariable->SetValueInt(0);
    // The button picks up the new value while painting, so the test asks for a paint itself.
    m_pButton->Repaint();
    Frame(3);
    EXPECT_FALSE(m_pButton->IsSelected());
    EXPECT_EQ(m_pGroup->Count("ControlModified"), 0);

    // Changed by the user: reported, and written on ApplyChanges.
    m_pButton->SetSelected(true);
    Frame(2);
    EXPECT_EQ(m_pGroup->Count("ControlModified"), 1);
    // Selecting changes the button alone; the variable keeps 0 until ApplyChanges arrives, after
    // which the remembered state matches what was written.
    EXPECT_EQ(m_pVariable->GetInt(), 0);
    Send(m_pButton, "ApplyChanges");
    EXPECT_EQ(m_pVariable->GetInt(), 1);
    EXPECT_TRUE(m_pButton->GetRememberedState());
}

TEST_F(CvarToggleCheckButtonTest, ALayoutBindsTheVariableAndWithoutOneNothingIsBound)
{
    m_pButton =
        dynamic_cast<tesk::CvarToggleCheckButton*>(tesk::InstancePanel("CvarToggleCheckButton"));
    ASSERT_NE(m_pButton, nullptr);
    EXPECT_FALSE(m_pButton->IsBound());
    // There is no variable to write to yet. Nothing is checked here beyond the button coping with
    // the message.
    Send(m_pButton, "ApplyChanges");
    KeyValuesOwner pBlock(new KeyValues("check"));
    pBlock->WriteString("cvar_name", "radiotest_toggle");
    // The variable itself still holds 0, so the remembered state expected below can come from this
    // key and not from the variable.
    pBlock->WriteString("cvar_value", "1");
    m_pButton->ApplyResourceSettings(pBlock.Get());
    EXPECT_TRUE(m_pButton->IsBound());
    EXPECT_TRUE(m_pButton->GetRememberedState());
}

// ---- URLLabel ----

// What is handed to ShellOpen is recorded; web addresses stop there (no browser starts from a
// test), anything else goes on to the real one, which decides.
class OpeningSystem final : public ScopedSystem
{
  public:
    bool ShellOpen(const char* pszVerb, const char* pszTarget) override
    {
        // Recorded before the decision, so a refused address is in the list as well.
        m_Asked.push_back(pszTarget);
        const std::string target(pszTarget);
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
            return true;
        const bool bOpened = Real()->ShellOpen(pszVerb, pszTarget);
        m_nRefused += bOpened ? 0 : 1;
        return bOpened;
    }

    std::vector<std::string> m_Asked;
    int m_nRefused = 0;
};

TEST_F(RadioButtonTest, AURLLabelOpensItsAddressOnALeftPressAndTokensResolveFirst)
{
    OpeningSystem system;
    m.m_pLocalize->AddString("RadioTest_Site", u"https://example.invalid/page", "");
    auto* pLink = new tesk::URLLabel(m_pGroup, "link", "Site", nullptr);
    struct Case
    {
        const char* pszURLText;
        const char* pszAddress;
    };
    // All rows run on one label, so their order matters. The unknown token in the third row leaves
    // the address set by the second, and the last row leaves the file address that the presses
    // below use.
    const Case cases[] = {
        {"http://example.invalid/a", "http://example.invalid/a"},
        {"#RadioTest_Site", "https://example.invalid/page"},
        {"#RadioTest_NoSuchToken", "https://example.invalid/page"},
        {"file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const Case& c : cases) {
        KeyValuesOwner pBlock(new KeyValues("link"));
        pBlock->WriteString("URLText", c.pszURLText);
        pLink->ApplyResourceSettings(pBlock.Get());
        EXPECT_STREQ(pLink->GetURL(), c.pszAddress) << c.pszURLText;
    }
    // Pressed first, while the record must still be empty; this also shows that applying the
    // settings opened nothing.
    pLink->OnMousePressed(MOUSE_RIGHT);
    EXPECT_TRUE(system.m_Asked.empty()) << "only the left button opens";
    pLink->OnMousePressed(MOUSE_LEFT);
    ASSERT_EQ(system.m_Asked.size(), 1u);
    EXPECT_EQ(system.m_Asked[0], "file:///etc/passwd");
    EXPECT_EQ(system.m_nRefused, 1) << "the desktop is never asked to open a local file";

    KeyValuesOwner pWritten(new KeyValues("link"));
    pLink->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("URLText"), "file:///etc/passwd");
    EXPECT_STREQ(pWritten->ReadString("ControlName"), "URLLabel");
}

TEST_F(RadioButtonTest, TheFactoryMakesTheFourButtonsAndLabelsUnderTheirNames)
{
    // The lower-case "radiobutton" checks that the lookup ignores case. The class name comes back
    // in its own spelling, hence the comparison without case.
    for (const char* pszName :
         {"radiobutton", "ExpandButton", "CvarToggleCheckButton", "URLLabel"}) {
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STRCASEEQ(pPanel->GetClassName(), pszName);
        delete pPanel;
    }
    CUtlGrowArray<const char*> names;
    tesk::GetFactoryNames(names);
    // URLLabel is the last of the toolkit's table (tests may register more after it).
    int nURLLabel = -1, nRadioButton = -1;
    // An index stays -1 if its name is missing, and a name listed twice keeps its last position.
    for (int i = 0; i < names.Count(); ++i) {
        nURLLabel = std::string(names[i]) == "URLLabel" ? i : nURLLabel;
        nRadioButton = std::string(names[i]) == "RadioButton" ? i : nRadioButton;
    }
    EXPECT_GE(nURLLabel, 0);
    // This also fails if RadioButton is missing, since -1 cannot be above a valid URLLabel index.
    EXPECT_LT(nURLLabel, nRadioButton);
}

} // namespace
} // namespace toolkit_test
