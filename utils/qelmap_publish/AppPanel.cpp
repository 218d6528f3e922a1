/*
 * Routes the "ChildClosed" message to a handler that stops the UI core once the browser's handle
 * no longer finds a panel.
 */
#include "AppPanel.h"

#include "corelib/interface.h"
#include "tesk/itesk.h"

CAppPanel::CAppPanel(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

void CAppPanel::DeclareClassMaps(tesk::ClassMapBuilder<CAppPanel>& maps)
{
    maps.Message<&CAppPanel::OnChildClosed>("ChildClosed");
}

void CAppPanel::OnChildClosed()
{
    if (!m_hBrowser.Get() && g_pTeskCore)
        g_pTeskCore->Stop();
}
