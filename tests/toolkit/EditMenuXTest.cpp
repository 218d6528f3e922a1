// Menus opened inside a window as a person uses them, on an X server of the test's own with real
// X input (xdotool): a text entry's edit menu cuts, copies and pastes what the entry shows when
// it is chosen with the mouse or with the keys, in a plain frame and in a modal dialog, the
// clipboard read back by another X client; Escape closes the menu and leaves the dialog under
// it; a modal file dialog's "Files of type" list takes its keys. Built once more with a window
// manager on the X server.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksystem.h"
#include "testsupport/XClipboard.h"
#include "testsupport/XdoTool.h"
#include "toolkit/ComboBox.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/Frame.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuItem.h"
#include "toolkit/SafePanelHandle.h"
#include "toolkit/TextEntry.h"

#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>

namespace toolkit_test {
namespace {

using testsupport::Xdo;

class EditMenuXTest : public XWindowTreeTest
{
  protected:
    // Runs frames until the condition holds; false when it did not within 5 s.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Pump();
        }
        return true;
    }
    // The pointer to the panel's centre, once the UI core sees it there a click of the button.
    void ClickPanel(tesk::Panel* pPanel, int nButton = 1)
    {
        int x = pPanel->GetWide() / 2, y = pPanel->GetTall() / 2;
        pPanel->LocalToScreen(x, y);
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        ASSERT_TRUE(PumpUntil([&] {
            int nCursorX = 0, nCursorY = 0;
            m.m_pInput->GetCursorPos(nCursorX, nCursorY);
            return nCursorX == x && nCursorY == y;
        })) << "the pointer did not reach "
            << x << ", " << y;
        Xdo("click " + std::to_string(nButton));
        Pump(10);
    }
    // The clipboard as another X client reads it, the frame loop serving its request.
    std::string XClipboard()
    {
        std::string strText;
        if (!testsupport::ReadXClipboard(strText, [this] { Step(); }))
            return "<unreadable>";
        return strText;
    }
    void SetClipboard(const char* pszText)
    {
        m.m_pSystem->SetClipboardText(pszText, static_cast<int>(strlen(pszText)));
        Pump(2);
    }
    // A window of the test, modal or not, closed at the end of the scope however the test ends.
    struct ScopedWindow
    {
        ScopedWindow(EditMenuXTest& test, tesk::Frame* pFrame, bool bModal)
            : m_Test(test), m_hFrame(pFrame)
        {
            if (bModal)
                pFrame->ShowModal();
            else
                pFrame->Activate();
            test.Pump(20);
        }
        ~ScopedWindow()
        {
            g_pTeskInput->ReleaseModalPanel();
            delete m_hFrame.Get(); // unless it closed itself
            m_Test.Pump(5);
        }
        bool IsOpen() const { return m_hFrame.Get() && m_hFrame.Get()->IsVisible(); }
        EditMenuXTest& m_Test;
        tesk::SafePanelHandle m_hFrame;
    };
    static std::string Text(tesk::TextEntry* pEntry)
    {
        char szText[256];
        pEntry->GetText(szText, sizeof(szText));
        return szText;
    }
};

std::string Repeated(const char* pszText, int nTimes)
{
    std::string strText;
    for (int i = 0; i < nTimes; ++i)
        strText += pszText;
    return strText;
}

// What is chosen from the edit menu, and how.
enum class Choice { Cut, Copy, Paste, Escape };

struct EditCase
{
    bool bModal;
    Choice eChoice;
    bool bKeys; // Home, Down to the item and Enter, else a click on it
    const char* pszClipboard;
    const char* pszText;
};

TEST_F(EditMenuXTest, TheEditMenuActsOnTheSelectionByMouseAndByKeysInAPlainFrameAndInADialog)
{
    const EditCase cases[] = {
        {false, Choice::Cut, false, "Hello", ""},
        {false, Choice::Copy, false, "Hello", "Hello"},
        {false, Choice::Paste, false, "before", "Hellobefore"},
        {false, Choice::Copy, true, "Hello", "Hello"},
        {false, Choice::Escape, true, "before", "Hello"},
        {true, Choice::Cut, false, "Hello", ""},
        {true, Choice::Copy, false, "Hello", "Hello"},
        {true, Choice::Paste, false, "before", "Hellobefore"},
        {true, Choice::Cut, true, "Hello", ""},
        {true, Choice::Copy, true, "Hello", "Hello"},
        {true, Choice::Paste, true, "before", "Hellobefore"},
        {true, Choice::Escape, true, "before", "Hello"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.bModal ? "dialog, " : "frame, ") +
                     (c.bKeys ? "keys, " : "mouse, ") + std::to_string(int(c.eChoice)));
        auto* pFrame = new tesk::Frame(m_pRoot, "frame");
        pFrame->SetBounds(200, 150, 360, 200);
        auto* pEntry = new tesk::TextEntry(pFrame, "entry");
        pEntry->SetBounds(20, 60, 240, 24);
        const ScopedWindow window(*this, pFrame, c.bModal);
        ClickPanel(pEntry);
        ASSERT_TRUE(PumpUntil([&] { return m.m_pInput->GetFocus() == pEntry->GetPanelHandle(); }));
        Xdo("type --delay 15 Hello");
        // Cut and copy act on everything selected; the paste goes in at the cursor's end.
        Xdo(c.eChoice == Choice::Paste ? "key End" : "key ctrl+a");
        ASSERT_TRUE(PumpUntil([&] { return Text(pEntry) == "Hello"; }));
        SetClipboard("before");

        ClickPanel(pEntry, 3);
        tesk::Menu* pMenu = pEntry->GetEditMenu();
        ASSERT_TRUE(pMenu && PumpUntil([&] { return pMenu->IsVisible(); }));
        const int nRow = c.eChoice == Choice::Cut ? 0 : c.eChoice == Choice::Copy ? 1 : 2;
        if (c.eChoice == Choice::Escape)
            Xdo("key Escape");
        else if (c.bKeys)
            Xdo("key Home" + Repeated(" Down", nRow) + " Return"); // the pointer may have lit one
        else
            ClickPanel(pMenu->ItemById(nRow));
        ASSERT_TRUE(PumpUntil([&] { return !pMenu->IsVisible(); }));
        Pump(10);
        EXPECT_EQ(XClipboard(), c.pszClipboard);
        EXPECT_EQ(Text(pEntry), c.pszText);
        EXPECT_TRUE(window.IsOpen()) << "the window under the menu stays";
        EXPECT_EQ(m.m_pInput->GetFocus(), pEntry->GetPanelHandle());
    }
}

// The list of a modal file dialog's "Files of type": Down and Enter choose the next type, and
// Escape closes the list and leaves the dialog open.
TEST_F(EditMenuXTest, AModalFileDialogsTypeListTakesItsKeys)
{
    auto* pDialog = new tesk::FileOpenDialog(m_pRoot, "Select File", true);
    pDialog->AddFilter("*.txt", "Text files", true);
    pDialog->AddFilter("*.png", "Pictures", false);
    const ScopedWindow window(*this, pDialog, true);
    tesk::ComboBox* pTypes = pDialog->GetFileTypeCombo();
    const tesk::SafePanelHandle hList(pTypes->GetMenu());
    const std::pair<const char*, const char*> cases[] = {{"Escape", "Text files"},
                                                         {"Down Return", "Pictures"}};
    for (const auto& [pszKeys, pszChosen] : cases) {
        SCOPED_TRACE(pszKeys);
        ClickPanel(pTypes);
        ASSERT_TRUE(PumpUntil([&] { return hList.Get() && hList.Get()->IsVisible(); }));
        Xdo(std::string("key ") + pszKeys);
        ASSERT_TRUE(PumpUntil([&] { return !hList.Get() || !hList.Get()->IsVisible(); }));
        Pump(10);
        ASSERT_TRUE(window.IsOpen()) << "the dialog under the list stays";
        char szText[64];
        pTypes->GetText(szText, sizeof(szText));
        EXPECT_STREQ(szText, pszChosen);
    }
}

} // namespace
} // namespace toolkit_test
