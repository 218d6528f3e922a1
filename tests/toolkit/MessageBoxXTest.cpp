// tesk::MessageBox as a person meets it, on an X server of the test's own with real X input
// (xdotool, through the XTest extension) and the window manager's close request: without buttons
// (a wait box) it stays until its owner closes it, with OK it closes on each. Built twice: on
// the bare X server, and with a window manager on it (TOOLKIT_TEST_WINDOW_MANAGER).
#include "ToolkitTestSupport.h"
#include "XWindowQuery.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "testsupport/XdoTool.h"
#include "toolkit/Frame.h"
#include "toolkit/MessageBox.h"
#include "toolkit/SafePanelHandle.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace toolkit_test {
namespace {

using testsupport::Xdo;

class MessageBoxXTest : public XWindowTreeTest
{
  protected:
    void SetUp() override
    {
        XWindowTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window the boxes belong to.
        m_pOwner = new tesk::Frame(m_pRoot, "owner");
        m_pOwner->SetBounds(100, 100, 500, 400);
        m_pOwner->Activate();
        Pump(20);
    }
    void TearDown() override
    {
        delete m_pOwner;
        m_pOwner = nullptr;
        XWindowTreeTest::TearDown();
    }

    tesk::Frame* m_pOwner = nullptr;
};

// A message box that counts the keys typed into it and the close requests of its window.
class CountingBox : public tesk::MessageBox
{
  public:
    CountingBox(const char* pszText, tesk::Panel* pParent) : tesk::MessageBox("", pszText, pParent)
    {
    }
    void OnKeyCodeTyped(KeyCode nCode) override
    {
        m_Keys.push_back(nCode);
        tesk::MessageBox::OnKeyCodeTyped(nCode);
    }
    void OnCloseFrameButtonPressed() override
    {
        ++m_nCloseRequests;
        tesk::MessageBox::OnCloseFrameButtonPressed();
    }
    std::vector<KeyCode> m_Keys;
    int m_nCloseRequests = 0;
};

// Escape and Alt+F4 typed into the box's window and the window manager's close request
// (WM_DELETE_WINDOW) close a box with OK; a box without buttons (a wait box) stays modal through
// each of them, until its owner closes it.
TEST_F(MessageBoxXTest, OnlyItsOwnerClosesABoxWithoutButtons)
{
    struct Attempt
    {
        const char* pszName;
        KeyCode nKey; // the key that reaches the box; 0: a close request of its window
        const char* pszKeys;
    };
    const Attempt attempts[] = {
        {"Escape", KEY_ESCAPE, "Escape"},
        {"Alt+F4", KEY_F4, "alt+F4"},
        {"WM_DELETE_WINDOW", KeyCode(0), nullptr},
    };
    for (const bool bOk : {true, false}) {
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(std::string(bOk ? "OK, " : "no button, ") + attempt.pszName);
            auto* pBox = new CountingBox("Working, please wait...", m_pOwner);
            pBox->SetOKButtonVisible(bOk);
            pBox->ShowModalOverFrame(nullptr);
            Pump(20);
            const tesk::SafePanelHandle hBox(pBox);
            const uint32_t nWindow = m.m_pSurfaceTest->GetPopupWindowId(pBox->GetPanelHandle());
            ASSERT_NE(nWindow, 0u);
            if (attempt.pszKeys) {
                Xdo("windowfocus --sync " + std::to_string(QueryXWindow(nWindow)));
                Pump(5);
                Xdo(std::string("key ") + attempt.pszKeys);
            } else {
                ASSERT_TRUE(SendXCloseRequest(nWindow));
            }
            // The box took the event, then the frames that a close it started would need.
            const auto taken = [&] {
                return attempt.pszKeys
                           ? std::count(pBox->m_Keys.begin(), pBox->m_Keys.end(), attempt.nKey) > 0
                           : pBox->m_nCloseRequests > 0;
            };
            for (int i = 0; i < 200 && hBox.Get() && !taken(); ++i)
                Pump();
            ASSERT_TRUE(!hBox.Get() || taken()) << "the event never reached the box";
            Pump(20);
            EXPECT_EQ(hBox.Get() == nullptr, bOk);
            if (!hBox.Get())
                continue;
            EXPECT_TRUE(pBox->IsVisible());
            EXPECT_FALSE(pBox->IsFadingOut());
            EXPECT_EQ(m.m_pInput->GetModalPanel(), pBox->GetPanelHandle());
            pBox->CloseModal();
            Pump(20);
            EXPECT_EQ(hBox.Get(), nullptr) << "its owner could not close it";
        }
    }
}

} // namespace
} // namespace toolkit_test
