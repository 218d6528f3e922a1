/*
 * Asks the user for text with a prompt above an entry field, on top of a base dialog. The default
 * text starts selected and focused, so typing replaces it. A completed dialog puts the entry's
 * text into the result message.
 */
#include "toolkit/InputDialog.h"

#include "corelib/keyvalues.h"
#include "toolkit/Label.h"
#include "toolkit/TextEntry.h"

#include <vector>

namespace tesk {

void InputDialog::DeclareClassMaps(ClassMapBuilder<InputDialog>&) {}

InputDialog::InputDialog(Panel* pParent, const char* pszTitle, const char* pszPrompt,
                         const char* pszDefaultText)
    : BaseInputDialog(pParent, pszTitle, true)
{
    RegisterClassMapsOnce();
    SetSize(320, 120);
    m_pPrompt = new Label(this, "Prompt", pszPrompt);
    m_pInput = new TextEntry(this, "Text");
    m_pInput->SetText(pszDefaultText ? pszDefaultText : "");
    m_pInput->SelectAllText(true);
    m_pInput->RequestFocus(0);
}

InputDialog::~InputDialog() = default;

void InputDialog::SetMultiline(bool bState)
{
    m_bMultiline = bState;
    m_pInput->SetMultiline(bState);
    m_pInput->SetEnterInsertsNewLine(bState);
    InvalidateLayout(false, false);
}

void InputDialog::LayoutFields(int x, int y, int nWide, int nTall)
{
    m_pPrompt->SetBounds(x, y, nWide, 24);
    // The prompt's 24 and a gap of 6 put the entry 30 lower. In multiline mode it takes the height
    // that is left, 70 out of 100.
    m_pInput->SetBounds(x, y + 30, nWide, m_bMultiline ? nTall - 30 : 24);
}

void InputDialog::WriteResult(KeyValues* pMessage, bool bCompleted)
{
    // A dialog that was not completed adds no "text" key to the message.
    if (!bCompleted)
        return;
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    std::vector<char> text(static_cast<size_t>(m_pInput->GetTextLength()) * 3 + 1);
    m_pInput->GetText(text.data(), static_cast<int>(text.size()));
    pMessage->WriteString("text", text.data());
}

} // namespace tesk
