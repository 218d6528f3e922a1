/*
 * Keeps a reference to a panel as a serial handle that is resolved anew on each Get(), instead of
 * as a raw pointer.
 */
#include "toolkit/SafePanelHandle.h"

#include "corelib/interface.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "toolkit/Controls.h"
#include "toolkit/Panel.h"

namespace tesk {

void SafePanelHandle::Set(Panel* pPanel)
{
    SetHandle(pPanel ? pPanel->GetPanelHandle() : 0);
}

void SafePanelHandle::SetHandle(PanelHandle hPanel)
{
    m_hSerial = hPanel ? g_pTeskCore->PanelToHandle(hPanel) : INVALID_HPANEL;
}

Panel* SafePanelHandle::Get() const
{
    const PanelHandle hPanel = GetHandle();
    return hPanel ? g_pTeskPanel->GetPanelObject(hPanel, GetControlsModuleName()) : nullptr;
}

PanelHandle SafePanelHandle::GetHandle() const
{
    // A null core also yields 0, so Get() then returns nullptr without asking g_pTeskPanel.
    if (m_hSerial == INVALID_HPANEL || !g_pTeskCore)
        return 0;
    return g_pTeskCore->HandleToPanel(m_hSerial);
}

} // namespace tesk
