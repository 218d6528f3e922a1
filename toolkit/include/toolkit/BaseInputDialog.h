// tesk::BaseInputDialog: the base of the toolkit's small modal dialogs that ask for a value: an
// OK button (the default button) and an optional Cancel button under fields that a subclass lays
// out and reads. OK answers "InputCompleted", Cancel "InputCanceled", each with what the subclass
// writes and the caller's context, to the action-signal targets (the parent among them); then
// the dialog closes and deletes itself. The dialog owns the context until it answers. Created
// with new; UI thread only.
#pragma once

#include "toolkit/Frame.h"

class KeyValues;

namespace tesk {

class Button;

class BaseInputDialog : public Frame
{
    DECLARE_TESK_PANEL(BaseInputDialog, Frame);

  public:
    BaseInputDialog(Panel* pParent, const char* pszTitle, bool bShowCancel = true);
    ~BaseInputDialog() override;

    // Takes the context (null none; a previous one is freed) and shows the dialog modally.
    void DoModal(KeyValues* pContext = nullptr);

    // The fields' area inside the dialog; nothing here.
    virtual void LayoutFields(int x, int y, int nWide, int nTall);
    // Adds the subclass's answer to the message; nothing here.
    virtual void WriteResult(KeyValues* pMessage, bool bCompleted);

    Button* GetOKButton() { return m_pOKButton; }
    Button* GetCancelButton() { return m_pCancelButton; }

    // ---- Frame ----
    void OnCommand(const char* pszCommand) override;
    void PerformLayout() override;

  private:
    KeyValues* m_pContext = nullptr; // owned
    Button* m_pCancelButton = nullptr;
    Button* m_pOKButton = nullptr;
};

} // namespace tesk
