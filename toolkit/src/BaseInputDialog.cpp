/*
 * A modal frame with an OK and an optional Cancel button, around fields that LayoutFields places
 * and WriteResult reads out; both hooks are empty here. DoModal takes ownership of a context tree
 * and shows the dialog. Either button then builds one message, lets WriteResult fill it, hangs the
 * context below it, posts it to the action signal targets and closes.
 */
#include "toolkit/BaseInputDialog.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "toolkit/Button.h"

namespace tesk {

namespace {

constexpr int kButtonWide = 72;
constexpr int kButtonTall = 24;

} // namespace

void BaseInputDialog::DeclareClassMaps(ClassMapBuilder<BaseInputDialog>&) {}

BaseInputDialog::BaseInputDialog(Panel* pParent, const char* pszTitle, bool bShowCancel)
    : Frame(pParent, nullptr)
{
    RegisterClassMapsOnce();
    SetDeleteOnClose(true);
    SetTitle(pszTitle, true);
    SetSize(320, 180);
    SetResizable(false);
    m_pOKButton = new Button(this, "OKButton", "#Tesk_OK", this, "OK");
    m_pOKButton->SetAsDefaultButton(1);
    m_pOKButton->SetContentAlignment(Label::ALIGN_CENTER);
    if (bShowCancel) {
        m_pCancelButton = new Button(this, "CancelButton", "#Tesk_Cancel", this, "Cancel");
        m_pCancelButton->SetContentAlignment(Label::ALIGN_CENTER);
    }
    if (pParent)
        AddActionSignalTarget(pParent);
}

BaseInputDialog::~BaseInputDialog()
{
    if (m_pContext)
        m_pContext->DeleteTree();
}

void BaseInputDialog::DoModal(KeyValues* pContext)
{
    // A context still held here was not handed to a message, so it is freed before being replaced.
    if (m_pContext)
        m_pContext->DeleteTree();
    m_pContext = pContext;
    ShowModal();
}

void BaseInputDialog::LayoutFields(int, int, int, int) {}

void BaseInputDialog::WriteResult(KeyValues*, bool) {}

void BaseInputDialog::PerformLayout()
{
    Frame::PerformLayout();
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    // At 320 by 180 with a normal caption the fields get 296 by 80 at (12, 30), ending 40 pixels
    // above the buttons.
    LayoutFields(12, IsSmallCaption() ? 15 : 30, nWide - 24, nTall - 100);
    const int y = nTall - 30;
    if (m_pCancelButton) {
        // At width 320 OK spans 76 to 148 and Cancel 172 to 244.
        m_pOKButton->SetBounds(nWide / 2 - 84, y, kButtonWide, kButtonTall);
        m_pCancelButton->SetBounds(nWide / 2 + 12, y, kButtonWide, kButtonTall);
    } else {
        m_pOKButton->SetBounds(nWide / 2 - 36, y, kButtonWide, kButtonTall);
    }
}

void BaseInputDialog::OnCommand(const char* pszCommand)
{
    const bool bCompleted = K_CompareNoCase(pszCommand, "OK") == 0;
    if (!bCompleted && K_CompareNoCase(pszCommand, "Cancel") != 0) {
        Frame::OnCommand(pszCommand);
        return;
    }
    KeyValues* pMessage = new KeyValues(bCompleted ? "InputCompleted" : "InputCanceled");
    WriteResult(pMessage, bCompleted);
    // The message owns the context from here on; clearing the pointer keeps the destructor from
    // deleting it a second time.
    if (m_pContext) {
        pMessage->AppendChild(m_pContext);
        m_pContext = nullptr;
    }
    PostActionSignal(pMessage);
    CloseModal();
}

} // namespace tesk
