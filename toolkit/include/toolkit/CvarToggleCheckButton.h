// tesk::CvarToggleCheckButton: a check button bound to a console variable. It shows the
// variable's value (following changes made elsewhere at its next paint), posts "ControlModified"
// when the user's check differs from the remembered state, and writes the variable on
// "ApplyChanges". The button is its own action-signal target. UI thread only.
#pragma once

#include "corelib/convar.h"
#include "toolkit/CheckButton.h"

namespace tesk {

class CvarToggleCheckButton : public CheckButton
{
    DECLARE_TESK_PANEL(CvarToggleCheckButton, CheckButton);

  public:
    // A null or empty variable name binds nothing (missing variables are then ignored).
    CvarToggleCheckButton(Panel* pParent, const char* pszName, const char* pszText,
                          const char* pszCvarName, bool bIgnoreMissing);
    ~CvarToggleCheckButton() override;

    void ApplyResourceSettings(KeyValues* pBlock) override;
    void Paint() override;

    // "ApplyChanges": the variable takes the check state, which becomes the remembered one.
    virtual void ApplyChanges();
    // "CheckButtonChecked": "ControlModified" when the check differs from the remembered state.
    virtual void OnButtonChecked();

    bool IsBound() const { return m_Cvar.IsBound(); }
    bool GetRememberedState() const { return m_bStartValue; }

  private:
    ConVarRef m_Cvar;
    bool m_bStartValue = false;
    bool m_bIgnoreMissing;
};

} // namespace tesk
