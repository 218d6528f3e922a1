/*
 * Keeps a check button in step with a console variable. m_bStartValue is the last value both
 * agreed on: the constructor and Paint take it from the variable, and ApplyChanges writes the
 * selection back to both. A click therefore stays pending until ApplyChanges runs.
 */
#include "toolkit/CvarToggleCheckButton.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"

namespace tesk {

void CvarToggleCheckButton::DeclareClassMaps(ClassMapBuilder<CvarToggleCheckButton>& maps)
{
    maps.Message<&CvarToggleCheckButton::ApplyChanges>("ApplyChanges");
    maps.Message<&CvarToggleCheckButton::OnButtonChecked>("CheckButtonChecked");
}

// A null or empty variable name also turns on m_bIgnoreMissing, which ApplyResourceSettings later
// reuses when a layout supplies the name.
CvarToggleCheckButton::CvarToggleCheckButton(Panel* pParent, const char* pszName,
                                             const char* pszText, const char* pszCvarName,
                                             bool bIgnoreMissing)
    : CheckButton(pParent, pszName, pszText),
      m_Cvar(pszCvarName && *pszCvarName ? pszCvarName : "",
             bIgnoreMissing || !pszCvarName || !*pszCvarName),
      m_bIgnoreMissing(bIgnoreMissing || !pszCvarName || !*pszCvarName)
{
    RegisterClassMapsOnce();
    if (m_Cvar.IsBound()) {
        m_bStartValue = m_Cvar.GetInt() != 0;
        SetSelected(m_bStartValue);
    }
    // The button targets itself so that its own signals can reach OnButtonChecked.
    AddActionSignalTarget(this);
}

CvarToggleCheckButton::~CvarToggleCheckButton() = default;

void CvarToggleCheckButton::ApplyChanges()
{
    if (!m_Cvar.IsBound())
        return;
    m_bStartValue = IsSelected();
    m_Cvar.SetValue(m_bStartValue ? 1 : 0);
}

void CvarToggleCheckButton::OnButtonChecked()
{
    if (IsSelected() != m_bStartValue)
        PostActionSignal(new KeyValues("ControlModified"));
}

void CvarToggleCheckButton::Paint()
{
    if (m_Cvar.IsBound()) {
        const bool bValue = m_Cvar.GetInt() != 0;
        // Compares with the start value, not the selection, so repainting does not undo a pending
        // click; only a change of the variable does.
        if (bValue != m_bStartValue) {
            SetSelected(bValue);
            m_bStartValue = bValue;
        }
    }
    CheckButton::Paint();
}

void CvarToggleCheckButton::ApplyResourceSettings(KeyValues* pBlock)
{
    CheckButton::ApplyResourceSettings(pBlock);
    const char* pszName = pBlock->ReadString("cvar_name", "");
    if (!*pszName)
        return;
    m_Cvar.Init(pszName, m_bIgnoreMissing);
    // Only the text "1" counts as set. If a bound variable disagrees, the next Paint takes the
    // variable's value instead.
    m_bStartValue = K_CompareNoCase(pBlock->ReadString("cvar_value", ""), "1") == 0;
}

} // namespace tesk
