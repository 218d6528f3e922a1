// tesk::MessageBox on the real UI core, headless, with the clock pinned: the commands its
// buttons post, closing and deleting itself, keeping open, giving modality back to the panel that
// had it whichever way the box goes, a box shown without modality, its layout and the stored
// picture of a box.
#include "toolkit/MessageBox.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "testsupport/TempFolder.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/Button.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"
#include "toolkit/SafePanelHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// An editable panel that keeps a copy of every message it receives.
class LogContainer : public tesk::EditablePanel
{
  public:
    LogContainer(tesk::Panel* pParent, const char* pszName) : tesk::EditablePanel(pParent, pszName)
    {
    }
    // The copy is taken before the base class handles the message, so the log keeps it as it
    // arrived. Forwarding afterwards leaves the panel behaving like an ordinary EditablePanel.
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override
    {
        m_Messages.emplace_back(pMessage->DeepCopy());
        tesk::EditablePanel::DispatchPanelMessage(pMessage, hFrom);
    }
    // Filters the log down to the "command" strings of its "Command" messages, in order of
    // arrival. The log is never emptied, so within one test the result covers every box shown so
    // far.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> commands;
        for (const KeyValuesOwner& pMessage : m_Messages)
            if (std::string(pMessage->KeyName()) == "Command")
                commands.emplace_back(pMessage->ReadString("command"));
        return commands;
    }
    std::vector<KeyValuesOwner> m_Messages;
};

class MessageBoxTest : public WindowTreeTest
{
  protected:
    // An ASSERT that fails in the base SetUp only returns from that function, so the failure is
    // checked here before m_pRoot is used as a parent.
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pOwner = new LogContainer(m_pRoot, "owner");
        m_pOwner->SetBounds(0, 0, 640, 480);
        Step();
    }
    // A box of the owner, shown modally over nothing, past its fade-in.
    tesk::MessageBox* ShowBox(const char* pszText = "Delete the file?")
    {
        auto* pBox = new tesk::MessageBox("Delete File", pszText, m_pOwner);
        pBox->ShowModalOverFrame(nullptr);
        Step(15);
        // The box deletes itself once it has closed, so this pointer may then dangle. A test that
        // checks for the end of the box takes a SafePanelHandle while the box still exists.
        return pBox;
    }

    LogContainer* m_pOwner = nullptr;
};

TEST_F(MessageBoxTest, OkPostsItsCommandToTheOwnerThenTheBoxClosesAndDeletesItself)
{
    tesk::MessageBox* pBox = ShowBox();
    EXPECT_TRUE(pBox->IsPopup());
    pBox->SetOKCommand("DeleteFileConfirmed");
    const tesk::SafePanelHandle hBox(pBox);
    Click(pBox->GetOKButton());
    Step(15);
    EXPECT_EQ(m_pOwner->Commands(), std::vector<std::string>({"DeleteFileConfirmed"}));
    EXPECT_EQ(hBox.Get(), nullptr);
}

TEST_F(MessageBoxTest, CancelWithoutACommandPostsNothingAndCloses)
{
    tesk::MessageBox* pBox = ShowBox();
    // Cancel is given no command of its own. Giving OK one makes the empty log below meaningful: a
    // Cancel that posted OK's command would show up there.
    pBox->SetOKCommand("DeleteFileConfirmed");
    pBox->SetCancelButtonVisible(true);
    Step(2);
    const tesk::SafePanelHandle hBox(pBox);
    Click(pBox->GetCancelButton());
    Step(15);
    EXPECT_TRUE(m_pOwner->Commands().empty());
    EXPECT_EQ(hBox.Get(), nullptr);
}

TEST_F(MessageBoxTest, AKeptOpenBoxStaysAfterOkButItsCloseButtonStillClosesIt)
{
    tesk::MessageBox* pBox = ShowBox();
    pBox->SetOKCommand("Again");
    // This is what sets the box apart from the one in the first test: with its close button
    // visible, OK still posts but no longer closes the box.
    pBox->SetCloseButtonVisible(true);
    Step();
    const tesk::SafePanelHandle hBox(pBox);
    Click(pBox->GetOKButton());
    // The second click must post "Again" once more, so the stored command has to survive its first
    // use.
    Click(pBox->GetOKButton());
    Step(15);
    EXPECT_EQ(m_pOwner->Commands(), std::vector<std::string>({"Again", "Again"}));
    // An ASSERT rather than an EXPECT, because the lines below go on using pBox and must not run
    // if the box is gone.
    ASSERT_EQ(hBox.Get(), pBox);
    EXPECT_TRUE(pBox->IsVisible());
    tesk::Panel* pClose = pBox->FindChildNamed("frame_close");
    ASSERT_NE(pClose, nullptr);
    ASSERT_TRUE(pClose->IsVisible());
    Click(pClose);
    Step(15);
    EXPECT_EQ(hBox.Get(), nullptr);
}

// Each case stacks a box on a modal frame, ends the box in one way and expects the modal panel to
// be the frame again. Closing the frame must then leave no modal panel at all, which also gives
// the next case a fresh start.
TEST_F(MessageBoxTest, ModalityGoesBackToTheFrameThatHadItWhicheverWayTheBoxGoes)
{
    struct Case
    {
        const char* pszName;
        std::function<void(tesk::MessageBox*)> end;
    };
    const Case cases[] = {
        {"OK", [this](tesk::MessageBox* pBox) { Click(pBox->GetOKButton()); }},
        {"Cancel",
         [this](tesk::MessageBox* pBox) {
             pBox->SetCancelButtonVisible(true);
             Step();
             Click(pBox->GetCancelButton());
         }},
        {"CloseModal", [](tesk::MessageBox* pBox) { pBox->CloseModal(); }},
        {"Close", [](tesk::MessageBox* pBox) { pBox->Close(); }},
        {"destruction", [](tesk::MessageBox* pBox) { delete pBox; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto* pFrame = new tesk::Frame(m_pRoot, "dialog");
        pFrame->SetBounds(50, 50, 400, 300);
        pFrame->ShowModal();
        Step(15);
        tesk::MessageBox* pBox = ShowBox();
        // Checked before the box ends, since otherwise the later check could pass merely because
        // the box never took modality from the frame.
        EXPECT_EQ(m.m_pInput->GetModalPanel(), pBox->GetPanelHandle());
        c.end(pBox);
        Step(15);
        EXPECT_EQ(m.m_pInput->GetModalPanel(), pFrame->GetPanelHandle());
        pFrame->CloseModal();
        Step(15);
        EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
        // CloseModal ends the frame's modality but does not delete it, unlike a message box, so
        // the test does that itself.
        delete pFrame;
    }
}

TEST_F(MessageBoxTest, AWaitBoxReplacedByAnotherLeavesTheDialogModalAtTheEnd)
{
    auto* pFrame = new tesk::Frame(m_pRoot, "dialog");
    pFrame->SetBounds(50, 50, 400, 300);
    pFrame->ShowModal();
    Step(15);
    // The wait box has no OK button: only its owner ends it.
    tesk::MessageBox* pWait = ShowBox("Working...");
    pWait->SetOKButtonVisible(false);
    Step(15);
    EXPECT_TRUE(pWait->IsVisible());
    // No Step follows before the next box is created and shown, so the result box becomes modal
    // while the wait box has had no frame in which to finish closing. Modality must still end up
    // at the dialog and not at the wait box.
    pWait->CloseModal();
    tesk::MessageBox* pResult = ShowBox("Done");
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pResult->GetPanelHandle());
    Click(pResult->GetOKButton());
    Step(15);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pFrame->GetPanelHandle());
    delete pFrame;
}

// Escape, Alt+F4 and the window manager's close (the UI core posts "CloseFrameButtonPressed" to
// the box's frame for it) close a box that shows a button; a box without any (a wait box)
// stays modal until its owner closes it.
TEST_F(MessageBoxTest, OnlyItsOwnerClosesABoxWithoutButtons)
{
    // One set of visible buttons, with whether the user can close such a box. The set function
    // runs before the box is shown.
    struct Shape
    {
        const char* pszName;
        std::function<void(tesk::MessageBox*)> set;
        bool bPlayerCloses;
    };
    const Shape shapes[] = {
        {"OK", [](tesk::MessageBox*) {}, true},
        {"Cancel alone",
         [](tesk::MessageBox* p) {
             p->SetOKButtonVisible(false);
             p->SetCancelButtonVisible(true);
         },
         true},
        {"the close button alone",
         [](tesk::MessageBox* p) {
             p->SetOKButtonVisible(false);
             p->SetCloseButtonVisible(true);
         },
         true},
        {"no button", [](tesk::MessageBox* p) { p->SetOKButtonVisible(false); }, false},
    };
    struct Attempt
    {
        const char* pszName;
        std::function<void(tesk::MessageBox*)> close;
    };
    const Attempt attempts[] = {
        {"Escape", [&](tesk::MessageBox*) { User().Press(KEY_ESCAPE); }},
        {"Alt+F4", [&](tesk::MessageBox*) { User().Press(KEY_F4, ALT); }},
        {"the window manager's close",
         [&](tesk::MessageBox* p) {
             // The message goes straight to the box's panel with no sender and no delay, whereas
             // the other two attempts press keys and name no panel.
             m.m_pTesk->PostMessage(p->GetPanelHandle(), new KeyValues("CloseFrameButtonPressed"),
                                    INVALID_PANEL, 0.0f);
         }},
    };
    for (const Shape& shape : shapes) {
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(std::string(shape.pszName) + ", " + attempt.pszName);
            // ShowBox is not used here because it shows the box at once, and the shape has to be
            // set first. Every pairing of shape and attempt gets a new box, as a successful
            // attempt destroys it.
            auto* pBox = new tesk::MessageBox("", "Working, please wait...", m_pOwner);
            shape.set(pBox);
            pBox->ShowModalOverFrame(nullptr);
            Step(15);
            const tesk::SafePanelHandle hBox(pBox);
            attempt.close(pBox);
            Step(15);
            // Compares two truth values: for "OK" the handle must be empty (true and true), for
            // "no button" it must still find the box (false and false).
            EXPECT_EQ(hBox.Get() == nullptr, shape.bPlayerCloses);
            if (!hBox.Get())
                continue;
            EXPECT_TRUE(pBox->IsVisible());
            EXPECT_EQ(m.m_pInput->GetModalPanel(), pBox->GetPanelHandle());
            // A box that withstood the attempt is closed as its owner would do it, which also
            // keeps it from staying modal into the next round.
            pBox->CloseModal();
            Step(15);
            EXPECT_EQ(hBox.Get(), nullptr) << "its owner could not close it";
        }
    }
    EXPECT_TRUE(m_pOwner->Commands().empty());
}

TEST_F(MessageBoxTest, TheBoxFitsItsTextAndCentresItsButtons)
{
    tesk::MessageBox* pBox = ShowBox("A rather longer line of text than the buttons need");
    int nLabelWide = 0, nLabelTall = 0;
    pBox->GetTextLabel()->GetSize(nLabelWide, nLabelTall);
    EXPECT_GE(pBox->GetWide(), nLabelWide + 100);
    // Without Cancel, OK sits in the middle (the client area's offset counts twice).
    int x = 0, y = 0, w = 0, t = 0;
    pBox->GetClientArea(x, y, w, t);
    tesk::Button* pOk = pBox->GetOKButton();
    int nOkX = 0, nOkY = 0;
    pOk->GetPos(nOkX, nOkY);
    // For example, with x = 5, w = 300 and a button 70 wide, this gives 5 + 305 / 2 - 35 = 122 in
    // whole numbers, where the plain middle of the client area would give 120.
    EXPECT_EQ(nOkX, x + (x + w) / 2 - pOk->GetWide() / 2);
    EXPECT_EQ(nOkY, y + t - pOk->GetTall() - 15);
    // Centred on the screen.
    int bx = 0, by = 0;
    pBox->GetPos(bx, by);
    EXPECT_EQ(bx, (640 - pBox->GetWide()) / 2);
    pBox->CloseModal();
    Step(15);
}

TEST_F(MessageBoxTest, AFailedLayoutSaveShowsTheErrorBoxModally)
{
    CTempFolder folder("msgbox");
    const std::string file = folder.File("dialog.res");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadControlSettings reads it.
    std::ofstream(file) << R"("dialog" { "Title" { "ControlName" "Label" "labelText" "x" } })";
    auto* pDialog = new tesk::EditablePanel(m_pOwner, "dialog");
    pDialog->LoadControlSettings(file.c_str());
    // The path is blocked only after the layout has loaded from it, so it is the save that fails
    // and not the load.
    ASSERT_TRUE(BlockWithFolder(file));
    EXPECT_FALSE(pDialog->GetBuildGroup()->SaveControlSettings());
    Step(2);
    // The box is created inside the save, so the test has no pointer to it. It is found as the
    // current modal panel and handled through its panel handle from here on.
    const PanelHandle hModal = m.m_pInput->GetModalPanel();
    ASSERT_NE(hModal, 0u);
    EXPECT_STREQ(m.m_pPanel->GetClassName(hModal), "MessageBox");
    bool bTextFound = false;
    for (int i = 0; i < m.m_pPanel->GetChildCount(hModal); ++i) {
        // The children are not known by name here, so each one is asked for its text. One that
        // does not answer the request is passed over, and a single match is enough.
        KeyValuesOwner pQuery(new KeyValues("GetText"));
        if (m.m_pPanel->RequestInfo(m.m_pPanel->GetChild(hModal, i), pQuery.Get()))
            bTextFound |= std::string(pQuery->ReadString("text")) ==
                          "Error: Could not save changes.  File is most likely read only.";
    }
    EXPECT_TRUE(bTextFound);
    KeyValuesOwner pClose(new KeyValues("CloseModal"));
    m.m_pPanel->SendMessage(hModal, pClose.Get(), 0);
    Step(15);
    // An empty class name shows that the handle no longer leads to a panel.
    EXPECT_STREQ(m.m_pPanel->GetClassName(hModal), "") << "the box deleted itself";
    delete pDialog;
}

TEST_F(MessageBoxTest, EachButtonPostsTheLastMessageItWasGiven)
{
    struct Case
    {
        const char* pszName;
        bool bCancel; // the button clicked
        std::function<void(tesk::MessageBox*)> set;
        std::vector<std::string> commands;
    };
    const auto command = [](const char* pszCommand) {
        return new KeyValues("Command", "command", pszCommand);
    };
    const Case cases[] = {
        {"OK's second message replaces its first",
         false,
         [&](tesk::MessageBox* p) {
             p->SetOKCommandValues(command("First"));
             p->SetOKCommandValues(command("Second"));
         },
         {"Second"}},
        {"Cancel's command",
         true,
         [](tesk::MessageBox* p) { p->SetCancelCommand("Backed"); },
         {"Backed"}},
        {"Cancel's message",
         true,
         [&](tesk::MessageBox* p) { p->SetCancelCommandValues(command("Gone")); },
         {"Gone"}},
        {"Cancel's message taken back",
         true,
         [](tesk::MessageBox* p) {
             p->SetCancelCommand("Backed");
             // A null message removes the command set just before, so this case expects the click
             // to post nothing.
             p->SetCancelCommandValues(nullptr);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::MessageBox* pBox = ShowBox();
        c.set(pBox);
        pBox->SetCancelButtonVisible(true);
        Step(2);
        // The owner's log runs on through all cases, so only what comes after this count belongs
        // to the current click. In the third case the log already holds "Second" and "Backed", the
        // count is 2, and just "Gone" is compared.
        const size_t nBefore = m_pOwner->Commands().size();
        Click(c.bCancel ? pBox->GetCancelButton() : pBox->GetOKButton());
        Step(15);
        // Commands() returns a new vector on each call, so the result is kept in one variable for
        // both iterators to come from the same vector.
        const std::vector<std::string> all = m_pOwner->Commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(nBefore), all.end()),
                  c.commands);
    }
}

TEST_F(MessageBoxTest, ABoxShownWithoutModalityTakesItsButtonTextAndClosesOnAShutdownRequest)
{
    auto* pBox = new tesk::MessageBox("Notice", "Saved.", m_pOwner);
    pBox->ShowOverFrame(nullptr);
    Step(15);
    EXPECT_TRUE(pBox->IsVisible());
    EXPECT_NE(m.m_pInput->GetModalPanel(), pBox->GetPanelHandle());
    char szText[32] = "";
    pBox->SetOKButtonText("Fine");
    pBox->GetOKButton()->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "Fine");
    // The second setter takes UTF-16 text, yet GetText reads it back into the same narrow buffer,
    // replacing "Fine".
    pBox->SetOKButtonTextWide(u"Gut");
    pBox->GetOKButton()->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "Gut");
    const tesk::SafePanelHandle hBox(pBox);
    pBox->OnShutdownRequest();
    Step(15);
    EXPECT_EQ(hBox.Get(), nullptr);
}

TEST_F(MessageBoxTest, ABoxWithOkAndCancelLooksAsStored)
{
    tesk::MessageBox* pBox = ShowBox("Delete the published file?");
    pBox->SetCancelButtonVisible(true);
    // Cancel became visible only after the box was shown, so the layout is redone before the
    // picture is taken.
    pBox->InvalidateLayout(true);
    Step(5);
    m.m_pSurfaceTest->RepaintAll();
    Frame();
    EXPECT_EQ(CountDifferingFromReference("message_box_ok_cancel.png", 640, 480, 24), 0);
    EXPECT_EQ(LabelsThatCutTheirText(pBox), std::vector<std::string>{});
    // Both buttons centre their texts, as the other buttons of the windows do.
    for (tesk::Button* pButton : {pBox->GetOKButton(), pBox->GetCancelButton()}) {
        int x = 0, y = 0, nWide = 0, nTall = 0;
        pButton->GetSize(nWide, nTall);
        // Starts from the button's own corner (0, 0) and turns it into the screen position that
        // ReadPixels needs.
        pButton->LocalToScreen(x, y);
        std::vector<unsigned char> pixels(size_t(nWide) * nTall * 4);
        ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, pixels.data()));
        // These starting values are the wrong way round on purpose: if no bright pixel is found,
        // nLeft stays at nWide and nRight at 0, and the ASSERT below fails.
        int nLeft = nWide, nRight = 0;
        // Three pixels on every side are left out, so that a bright button edge is not taken for
        // text.
        for (int py = 3; py < nTall - 3; ++py)
            for (int px = 3; px < nWide - 3; ++px)
                if (pixels[(size_t(py) * nWide + px) * 4] > 150) {
                    nLeft = std::min(nLeft, px);
                    // One past the pixel, so that nWide - nRight is the number of free columns to
                    // the right of the text.
                    nRight = std::max(nRight, px + 1);
                }
        ASSERT_LT(nLeft, nRight);
        // Compares the left and right margins. In a button 72 wide with text in columns 20 to 50,
        // nLeft is 20 and nRight 51, so the margins are 20 and 21 and their difference of 1 is
        // within the limit.
        EXPECT_LE(std::abs(nLeft - (nWide - nRight)), 2) << nLeft << " .. " << nRight;
    }
    pBox->CloseModal();
    Step(15);
}

} // namespace
} // namespace toolkit_test
