/*
 * Shows a titled text box with an OK button and an optional Cancel button, sized to its text and
 * centred over a frame or the screen. A button press reaches OnCommand, which ends the modal
 * state, posts a copy of the command set for that button and, unless the box is kept open, posts
 * "Close" to the box itself. The stored command trees belong to the box. Which buttons show and
 * the keep-open flag together decide whether the user can close the box or its owner has to.
 */
#include "toolkit/MessageBox.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/ToolkitSeams.h"

#include <algorithm>

namespace tesk {

namespace {

// Each button at least its content and 10 pixels more in both directions.
void GrowToContent(Button* pButton)
{
    int nContentWide = 0, nContentTall = 0;
    pButton->GetContentSize(nContentWide, nContentTall);
    int nWide = 0, nTall = 0;
    pButton->GetSize(nWide, nTall);
    // The button grows but does not shrink: 64 wide with content of 70 becomes 80, while content
    // of 40 leaves it at 64.
    pButton->SetSize(std::max(nWide, nContentWide + 10), std::max(nTall, nContentTall + 10));
}

} // namespace

void MessageBox::DeclareClassMaps(ClassMapBuilder<MessageBox>& maps)
{
    maps.Message<&MessageBox::OnShutdownRequest>("ShutdownRequest");
}

MessageBox::MessageBox(const char* pszTitle, const char* pszText, Panel* pParent)
    : Frame(pParent, nullptr, true, true)
{
    RegisterClassMapsOnce();
    SetTitle(pszTitle, true);
    m_pMessageLabel = new Label(this, nullptr, pszText);
    Init();
}

void MessageBox::Init()
{
    SetDeleteOnClose(true);
    m_hFrameOver.Set(nullptr);
    m_pFrameOver = nullptr;
    SetMinimizeButtonVisible(false);
    // The frame's own version is called because the one of this class would also change
    // FLAG_KEEP_OPEN in m_nFlags, which is set to zero at the end of this method.
    Frame::SetCloseButtonVisible(false);
    SetResizable(false);
    m_pOkButton = new Button(this, nullptr, "#MessageBox_OK", this, "OnOk");
    m_pCancelButton = new Button(this, nullptr, "#MessageBox_Cancel", this, "OnCancel");
    m_pCancelButton->SetVisible(false);
    // Like every other button of the toolkit's windows, the two show their text centred.
    m_pOkButton->SetContentAlignment(Label::ALIGN_CENTER);
    m_pCancelButton->SetContentAlignment(Label::ALIGN_CENTER);
    m_nFlags = 0;
}

MessageBox::~MessageBox()
{
    // Both trees belong to the box. OnCommand posts copies, so a message still on its way is not
    // touched here.
    if (m_pOkCommand)
        m_pOkCommand->DeleteTree();
    if (m_pCancelCommand)
        m_pCancelCommand->DeleteTree();
}

Frame* MessageBox::GetFrameOver()
{
    // The raw pointer is returned only while the handle still leads to the same panel, so a frame
    // that is gone gives null and the box is centred on the screen.
    Panel* pPanel = m_hFrameOver.Get();
    return pPanel && pPanel == m_pFrameOver ? m_pFrameOver : nullptr;
}

// ---- Showing ----

void MessageBox::ShowOverFrame(Frame* pFrame)
{
    m_hFrameOver.Set(pFrame);
    m_pFrameOver = pFrame;
    SetVisible(true);
    SetEnabled(true);
    MoveToFront();
    if (m_pOkButton->IsVisible())
        m_pOkButton->RequestFocus(0);
    else
        RequestFocus(0);
    InvalidateLayout(false, false);
}

void MessageBox::ShowModalOverFrame(Frame* pFrame)
{
    // The box is shown and given the focus before it becomes modal; OnCommand undoes the modal
    // state with RestorePreviousModal.
    ShowOverFrame(pFrame);
    BecomeModal();
}

// ---- Commands ----

void MessageBox::SetOKCommandValues(KeyValues* pMessage)
{
    // The box takes over pMessage and deletes the tree it held before. Null leaves the button
    // without a command, and a press then just closes the box.
    if (m_pOkCommand)
        m_pOkCommand->DeleteTree();
    m_pOkCommand = pMessage;
}

void MessageBox::SetOKCommand(const char* pszCommand)
{
    // The message has the form that Panel's "Command" row expects, so a receiving panel gets the
    // text of the "command" sub-key in its OnCommand.
    SetOKCommandValues(new KeyValues("Command", "command", pszCommand ? pszCommand : ""));
}

void MessageBox::SetCancelCommandValues(KeyValues* pMessage)
{
    if (m_pCancelCommand)
        m_pCancelCommand->DeleteTree();
    m_pCancelCommand = pMessage;
}

void MessageBox::SetCancelCommand(const char* pszCommand)
{
    SetCancelCommandValues(new KeyValues("Command", "command", pszCommand ? pszCommand : ""));
}

void MessageBox::OnShutdownRequest()
{
    // The close is posted instead of done in place, so OnCommand, which calls this as its last
    // step, can return first.
    PostMessage(this, new KeyValues("Close"));
}

bool MessageBox::HasButtons() const
{
    // A box kept open counts as having a button, because SetCloseButtonVisible sets that flag
    // together with the close button.
    return m_pOkButton->IsVisible() || m_pCancelButton->IsVisible() || IsKeptOpen();
}

void MessageBox::OnCommand(const char* pszCommand)
{
    const bool bOk = K_CompareNoCase(pszCommand, "OnOk") == 0;
    const bool bCancel = K_CompareNoCase(pszCommand, "OnCancel") == 0;
    // Anything else ("Close" from the title bar among them) is the frame's: a box kept open
    // still closes by its close button. Alt+F4 and the window manager's close come here as
    // "Close" too; a box without buttons shows that its owner is still at work, and only the
    // owner closes it (through the "Close" message, which does not come here).
    if (!bOk && !bCancel) {
        if (K_CompareNoCase(pszCommand, "Close") == 0 && !HasButtons())
            return;
        Frame::OnCommand(pszCommand);
        return;
    }
    RestorePreviousModal();
    KeyValues* pCommand = bOk ? m_pOkCommand : m_pCancelCommand;
    // PostActionSignal takes over what it is given, so it gets a copy; a box kept open can then
    // send its command again at the next press.
    if (pCommand)
        PostActionSignal(pCommand->DeepCopy());
    if (!IsKeptOpen())
        OnShutdownRequest();
}

void MessageBox::OnKeyCodeTyped(KeyCode nCode)
{
    // Escape closes a modal frame; a box without buttons waits for its owner, so the key goes
    // no further.
    if (nCode == KEY_ESCAPE && !HasButtons())
        return;
    Frame::OnKeyCodeTyped(nCode);
}

// ---- Buttons ----

void MessageBox::SetOKButtonVisible(bool bVisible)
{
    m_pOkButton->SetVisible(bVisible);
    InvalidateLayout(false, false);
}

void MessageBox::SetCancelButtonVisible(bool bVisible)
{
    m_pCancelButton->SetVisible(bVisible);
    // PerformLayout places OK in the middle when Cancel is hidden and on the left quarter when it
    // is shown, so both buttons need a new layout.
    InvalidateLayout(false, false);
}

void MessageBox::SetOKButtonTextWide(const kchar* pwszText)
{
    m_pOkButton->SetTextWide(pwszText);
    InvalidateLayout(false, false);
}

void MessageBox::SetOKButtonText(const char* pszText)
{
    m_pOkButton->SetText(pszText);
    InvalidateLayout(false, false);
}

void MessageBox::SetCloseButtonVisible(bool bVisible)
{
    Frame::SetCloseButtonVisible(bVisible);
    // Showing the close button also keeps the box open after OK or Cancel; hiding it restores
    // closing at the first press.
    m_nFlags = bVisible ? (m_nFlags | FLAG_KEEP_OPEN) : (m_nFlags & ~FLAG_KEEP_OPEN);
}

// ---- Scheme and layout ----

void MessageBox::ApplyScheme(ITeskScheme* pScheme)
{
    Frame::ApplyScheme(pScheme);
    int nWide = 0, nTall = 0;
    m_pMessageLabel->GetContentSize(nWide, nTall);
    m_pMessageLabel->SetSize(nWide, nTall);
    // The margin leaves room for the title bar and the buttons. Text of 200 by 20 gives a box of
    // 300 by 120; over a frame at 100, 100 of 500 by 400 it lands at 200, 240.
    nWide += 100;
    nTall += 100;
    SetSize(nWide, nTall);
    if (Frame* pOver = GetFrameOver()) {
        int x = 0, y = 0, nOverWide = 0, nOverTall = 0;
        pOver->GetBounds(x, y, nOverWide, nOverTall);
        SetPos(x + (nOverWide - nWide) / 2, y + (nOverTall - nTall) / 2);
    } else {
        int nScreenWide = 0, nScreenTall = 0;
        g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
        SetPos((nScreenWide - nWide) / 2, (nScreenTall - nTall) / 2);
    }
}

void MessageBox::PerformLayout()
{
    int x = 0, y = 0, nWide = 0, nTall = 0;
    GetClientArea(x, y, nWide, nTall);
    const int nRight = x + nWide;
    const int nBottom = y + nTall;
    GrowToContent(m_pOkButton);
    const bool bCancel = m_pCancelButton->IsVisible();
    if (bCancel)
        GrowToContent(m_pCancelButton);
    int nLabelWide = 0, nLabelTall = 0;
    m_pMessageLabel->GetSize(nLabelWide, nLabelTall);
    int nOkWide = 0, nOkTall = 0;
    m_pOkButton->GetSize(nOkWide, nOkTall);
    const int nCancelWide = bCancel ? m_pCancelButton->GetWide() : 0;
    // The box widens for its buttons but does not narrow: OK of 74 and Cancel of 80 ask for 2 *
    // 154 + 30 = 338.
    SetWide(std::max({GetWide(), nLabelWide + 100, 2 * (nOkWide + nCancelWide) + 30}));
    m_pMessageLabel->SetPos(x + nRight / 2 - nLabelWide / 2, y + 5);
    const int nButtonY = nBottom - nOkTall - 15;
    if (!bCancel) {
        m_pOkButton->SetPos(x + nRight / 2 - nOkWide / 2, nButtonY);
    } else {
        // The row is split at its quarters: with x 0 and nRight 300, an OK button 74 wide is
        // centred on 75 and starts at 38.
        m_pOkButton->SetPos(x + nRight / 4 - nOkWide / 2, nButtonY);
        m_pCancelButton->SetPos(x + 3 * nRight / 4 - nOkWide / 2, nButtonY);
    }
    Frame::PerformLayout();
}

// The seam through which the containers below the message box report to the user.
void ShowMessageBox(const char* pszTitle, const char* pszText)
{
    // Nothing here deletes the box, since Init set it to be deleted on close. The null frame below
    // centres it on the screen.
    auto* pBox = new MessageBox(pszTitle, pszText);
    pBox->ShowModalOverFrame(nullptr);
}

} // namespace tesk
