// What a person does with a menu button on an X server of the test's own, with real X input
// (xdotool, through the XTest extension): a click opens the menu as a window of its own below the
// button, a click on a row chooses it, the keys walk and choose, and a click elsewhere closes it.
#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/itesksurface.h"
#include "testsupport/XdoTool.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuButton.h"
#include "toolkit/MenuItem.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

using tesk2_support::RunFramesFor;
using testsupport::HasXdotool;
using testsupport::Xdo;

class MenuXTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
        ASSERT_TRUE(HasXdotool()) << "xdotool is not installed";
        // A window of its own (as a frame is) holding the button.
        m_pWindow = new MessageLogPanel(nullptr, "window");
        m_pWindow->MakePopup(true, false);
        m_pWindow->SetBounds(100, 100, 400, 300);
        m_pButton = new tesk::MenuButton(m_pWindow, "button", "Actions");
        m_pButton->SetBounds(20, 20, 100, 24);
        m_pMenu = new tesk::Menu(nullptr, "menu");
        for (const char* pszCommand : {"open", "save", "close"})
            m_pMenu->AddMenuItem(pszCommand, pszCommand, m_pWindow);
        m_pButton->SetMenu(m_pMenu);
        RunFramesFor(200);
    }
    void TearDown() override
    {
        delete m_pWindow; // the button and its menu with it
        if (m.m_pTesk)
            Frame();
        PanelTreeTest::TearDown();
    }

    void ClickAt(int x, int y)
    {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        RunFramesFor(100);
        Xdo("click 1");
        RunFramesFor(250);
    }
    void ClickPanel(tesk::Panel* pPanel)
    {
        int x = pPanel->GetWide() / 2, y = pPanel->GetTall() / 2;
        pPanel->LocalToScreen(x, y);
        ClickAt(x, y);
    }
    std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (KeyValues* pMessage : m_pWindow->Named("Command"))
            commands.emplace_back(pMessage->ReadString("command"));
        return commands;
    }

    MessageLogPanel* m_pWindow = nullptr;
    tesk::MenuButton* m_pButton = nullptr;
    tesk::Menu* m_pMenu = nullptr;
};

TEST_F(MenuXTest, AClickOpensTheMenuWindowBelowTheButtonAndAClickOnARowChoosesIt)
{
    ClickPanel(m_pButton);
    ASSERT_TRUE(m_pMenu->IsVisible());
    int mx = 0, my = 0, wx = 0, wy = 0;
    m_pMenu->GetPos(mx, my);
    EXPECT_EQ(mx, 100 + 20);
    EXPECT_EQ(my, 100 + 20 + 24 + 1);
    ASSERT_TRUE(m.m_pSurfaceTest->GetPopupWindowPos(m_pMenu->GetPanelHandle(), wx, wy));
    EXPECT_EQ(wx, mx);
    EXPECT_EQ(wy, my);

    ClickPanel(m_pMenu->ItemById(1));
    EXPECT_EQ(Commands(), std::vector<std::string>({"save"}));
    EXPECT_FALSE(m_pMenu->IsVisible());
    EXPECT_FALSE(m_pButton->IsDepressed());
}

TEST_F(MenuXTest, TheKeysWalkTheOpenMenuAndEnterChooses)
{
    ClickPanel(m_pButton);
    ASSERT_TRUE(m_pMenu->IsVisible());
    Xdo("key Down Down Down Return");
    RunFramesFor(250);
    EXPECT_EQ(Commands(), std::vector<std::string>({"close"}));
    EXPECT_FALSE(m_pMenu->IsVisible());
}

TEST_F(MenuXTest, AClickOnTheButtonOrElsewhereClosesTheOpenMenu)
{
    ClickPanel(m_pButton);
    ASSERT_TRUE(m_pMenu->IsVisible());
    ClickPanel(m_pButton);
    EXPECT_FALSE(m_pMenu->IsVisible());
    ClickPanel(m_pButton);
    ASSERT_TRUE(m_pMenu->IsVisible());
    ClickAt(100 + 300, 100 + 250);
    EXPECT_FALSE(m_pMenu->IsVisible());
    EXPECT_FALSE(m_pButton->IsDepressed());
    EXPECT_TRUE(Commands().empty());
}

} // namespace
} // namespace toolkit_test
