// tesk::MenuButton and tesk::MenuBar on the real UI core, headless: a press opens the menu below
// the button and the next closes it, a disabled menu stays shut, focus leaving the button closes
// it, and a bar switches between its menus with Left and Right (no wrap) and, while one is open,
// with the cursor.
#include "toolkit/MenuButton.h"

#include "PointerTest.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesktest.h"
#include "toolkit/Controls.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuBar.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Builds a menu bar with three menus and checks which of them is open after presses, keys, cursor
// moves and focus messages. Buttons and menus are matched by index: button i of the bar opens
// m_Menus[i]. Most tests compare the string from Open, which shows the state of all three menus at
// once, so a second menu left open fails as well. SetUp parks the cursor away from the bar, and
// TearDown hides the menus before the base fixture takes the panels down.
class MenuButtonTest : public PointerTest
{
  protected:
    void SetUp() override
    {
        // The base class has to run first, because it provides the root panel used from here on.
        PointerTest::SetUp();
        m_pRoot->SetBounds(0, 0, 640, 480);
        // The bar covers 10, 10 to 410, 42. The far corner keeps the cursor off its buttons, so no
        // test starts with a hover.
        User().MoveTo(639, 479);
        m_pBar = new tesk::MenuBar(m_pRoot, "bar");
        m_pBar->SetBounds(10, 10, 400, 32);
        for (const char* pszName : {"File", "Edit", "View"}) {
            auto* pMenu = new tesk::Menu(nullptr, pszName);
            pMenu->AddMenuItem("first", "first", m_pRoot);
            pMenu->AddMenuItem("second", "second", m_pRoot);
            m_pBar->AddMenu(pszName, pMenu);
            // Pushed in the same order as AddMenu, which keeps the index here equal to the
            // button's index in the bar.
            m_Menus.push_back(pMenu);
        }
        Frame(2);
    }
    void TearDown() override
    {
        for (tesk::Menu* pMenu : m_Menus)
            pMenu->SetVisible(false);
        PointerTest::TearDown();
    }
    // Which menus are open: one letter per menu, '-' for a closed one.
    std::string Open()
    {
        // The names start with F, E and V, all different, so "-E-" says that Edit alone is open.
        std::string open;
        for (tesk::Menu* pMenu : m_Menus)
            open += pMenu->IsVisible() ? pMenu->GetName()[0] : '-';
        return open;
    }

    tesk::MenuBar* m_pBar = nullptr;
    std::vector<tesk::Menu*> m_Menus;
};

TEST_F(MenuButtonTest, APressOpensTheMenuBelowTheButtonAndTheNextClosesIt)
{
    tesk::MenuButton* pButton = m_pBar->GetButton(1);
    // The second round shows that closing resets the button fully, so that the next press opens
    // the menu again rather than being lost.
    for (int nRound = 0; nRound < 2; ++nRound) {
        ClickPanel(pButton);
        ASSERT_EQ(Open(), "-E-") << "round " << nRound;
        EXPECT_TRUE(pButton->IsDepressed());
        int bx = 0, by = 0, mx = 0, my = 0;
        // Turns the button's own 0, 0 into screen coordinates, which are what the menu's position
        // is compared with. The button is at 14, 14 on the y axis and 24 tall, so the menu's top
        // is expected at 14 + 24 + 1 = 39.
        pButton->LocalToScreen(bx, by);
        m_Menus[1]->GetPos(mx, my);
        EXPECT_EQ(mx, bx);
        EXPECT_EQ(my, by + pButton->GetTall() + 1);
        ClickPanel(pButton);
        EXPECT_EQ(Open(), "---") << "round " << nRound;
        EXPECT_FALSE(pButton->IsDepressed());
    }
}

TEST_F(MenuButtonTest, ADisabledMenuStaysShut)
{
    m_Menus[0]->SetEnabled(false);
    ClickPanel(m_pBar->GetButton(0));
    EXPECT_EQ(Open(), "---");
    EXPECT_FALSE(m_pBar->GetButton(0)->IsDepressed());
    // The same press works once the menu is enabled again, which shows that the disabled state
    // alone held it shut.
    m_Menus[0]->SetEnabled(true);
    ClickPanel(m_pBar->GetButton(0));
    EXPECT_EQ(Open(), "F--");
}

TEST_F(MenuButtonTest, LeftAndRightSwitchToTheNeighbourWithoutWrapping)
{
    struct Step
    {
        KeyCode nKey;
        const char* pszOpen;
    };
    // Each key acts on the menu the key before it opened. The third Right finds View already open
    // and leaves it so.
    const Step steps[] = {
        {KEY_LEFT, "F--"},                                          // the leftmost does not wrap
        {KEY_RIGHT, "-E-"}, {KEY_RIGHT, "--V"}, {KEY_RIGHT, "--V"}, // nor the rightmost
        {KEY_LEFT, "-E-"},  {KEY_LEFT, "F--"},
    };
    ClickPanel(m_pBar->GetButton(0));
    ASSERT_EQ(Open(), "F--");
    for (const Step& step : steps) {
        Key(step.nKey);
        EXPECT_EQ(Open(), step.pszOpen) << "after key " << step.nKey;
    }
    // The pressed look has to follow the menus through all the switching: after the last key File
    // alone is open and its button alone is down.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pBar->GetButton(i)->IsDepressed(), m_Menus[i]->IsVisible()) << i;
}

TEST_F(MenuButtonTest, TheCursorSwitchesMenusOnlyWhileOneIsOpen)
{
    // Moving over two buttons with all menus shut must open nothing. After a press the same
    // movement switches menus.
    HoverPanel(m_pBar->GetButton(1));
    HoverPanel(m_pBar->GetButton(2));
    EXPECT_EQ(Open(), "---");
    ClickPanel(m_pBar->GetButton(0));
    ASSERT_EQ(Open(), "F--");
    HoverPanel(m_pBar->GetButton(2));
    EXPECT_EQ(Open(), "--V");
    HoverPanel(m_pBar->GetButton(1));
    EXPECT_EQ(Open(), "-E-");
}

TEST_F(MenuButtonTest, FocusLeavingTheButtonClosesTheMenuUnlessItGoesToTheMenu)
{
    // A menu without keys never takes the focus, so the button's own rule decides.
    tesk::MenuButton* pButton = m_pBar->GetButton(0);
    m_Menus[0]->SetKeyboardInputEnabled(false);
    ClickPanel(pButton);
    ASSERT_EQ(Open(), "F--");
    // Plays the focus message by hand. With the menu named as the new panel the button keeps it
    // open; the second message names no new panel, so the button closes it.
    KeyValuesOwner pToMenu(new KeyValues("KillFocus"));
    pToMenu->WritePointer("newPanel", m_Menus[0]);
    m.m_pPanel->SendMessage(pButton->GetPanelHandle(), pToMenu.Get(), 0);
    Frame(2);
    EXPECT_EQ(Open(), "F--");
    KeyValuesOwner pElsewhere(new KeyValues("KillFocus"));
    m.m_pPanel->SendMessage(pButton->GetPanelHandle(), pElsewhere.Get(), 0);
    Frame(2);
    EXPECT_EQ(Open(), "---");
    EXPECT_FALSE(pButton->IsDepressed());

    // A press elsewhere takes the focus from the open menu: it closes and the button lets go.
    m_Menus[0]->SetKeyboardInputEnabled(true);
    ClickPanel(pButton);
    ASSERT_EQ(Open(), "F--");
    // The point is away from the bar and from the open menu, so neither of them takes the press.
    Click(600, 400);
    EXPECT_EQ(Open(), "---");
    EXPECT_FALSE(pButton->IsDepressed());
}

TEST_F(MenuButtonTest, EnterWithoutModifiersOpensTheMenu)
{
    tesk::MenuButton* pButton = m_pBar->GetButton(2);
    // Sends the typed key straight to the button, so it needs no focus. The message holds just the
    // key code, so the Shift state must come from the input the test holds down.
    auto typeEnter = [&] {
        KeyValuesOwner pTyped(new KeyValues("KeyCodeTyped", "code", KEY_ENTER));
        m.m_pPanel->SendMessage(pButton->GetPanelHandle(), pTyped.Get(), 0);
        Frame(2);
    };
    User().Hold(SHIFT);
    typeEnter();
    EXPECT_EQ(Open(), "---");
    User().LetGo(SHIFT);
    typeEnter();
    EXPECT_EQ(Open(), "--V");
}

TEST_F(MenuButtonTest, TheBarLaysItsButtonsOutLeftToRightOverlappingByFour)
{
    // Tracks where the next button should start. A button is its content plus 8 wide but the next
    // begins after content plus 4, hence the overlap: with a content of 30 the first spans 4 to 42
    // and the second starts at 38.
    int x = 4;
    for (int i = 0; i < m_pBar->GetButtonCount(); ++i) {
        tesk::MenuButton* pButton = m_pBar->GetButton(i);
        int nContentWide = 0, nContentTall = 0;
        pButton->GetContentSize(nContentWide, nContentTall);
        int bx = 0, by = 0;
        pButton->GetPos(bx, by);
        EXPECT_EQ(bx, x) << i;
        EXPECT_EQ(by, 4) << i;
        EXPECT_EQ(pButton->GetWide(), nContentWide + 8) << i;
        EXPECT_EQ(pButton->GetTall(), 32 - 8) << i;
        x += nContentWide + 4;
    }
    int nWide = 0, nTall = 0;
    m_pBar->GetContentSize(nWide, nTall);
    // After the loop x is where one more button would start, and the bar asks for 2 pixels beyond
    // that.
    EXPECT_EQ(nWide, x + 2);
    EXPECT_EQ(nTall, 32);
}

TEST_F(MenuButtonTest, TheFactoryMakesMenuButtonsAndBars)
{
    for (const char* pszName : {"MenuButton", "MenuBar"}) {
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STREQ(pPanel->GetClassName(), pszName);
        delete pPanel;
    }
}

} // namespace
} // namespace toolkit_test
