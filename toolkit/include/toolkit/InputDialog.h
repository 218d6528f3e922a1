// tesk::InputDialog: a modal dialog that asks for one line (or, multi-line, a block) of text
// under a prompt. The entry starts with the default text selected and has the keyboard focus;
// OK answers "InputCompleted" with the whole text as "text". Created with new; it deletes itself
// when it closes. UI thread only.
#pragma once

#include "toolkit/BaseInputDialog.h"

namespace tesk {

class Label;
class TextEntry;

class InputDialog : public BaseInputDialog
{
    DECLARE_TESK_PANEL(InputDialog, BaseInputDialog);

  public:
    InputDialog(Panel* pParent, const char* pszTitle, const char* pszPrompt,
                const char* pszDefaultText = "");
    ~InputDialog() override;

    // The entry takes several lines, Enter starting a new one.
    void SetMultiline(bool bState);

    Label* GetPromptLabel() { return m_pPrompt; }
    TextEntry* GetTextEntry() { return m_pInput; }

    // ---- BaseInputDialog ----
    void LayoutFields(int x, int y, int nWide, int nTall) override;
    void WriteResult(KeyValues* pMessage, bool bCompleted) override;

  private:
    Label* m_pPrompt = nullptr;
    TextEntry* m_pInput = nullptr;
    bool m_bMultiline = false;
};

} // namespace tesk
