// CAppPanel: the invisible root panel of the tool, the UI core's embedded panel; every window of
// the tool lives under it. A "ChildClosed" that reaches it while no browser window exists stops
// the UI core, which ends the frame loop. The application tells it which window is the browser.
// UI thread only.
#pragma once

#include "toolkit/Panel.h"
#include "toolkit/SafePanelHandle.h"

class CAppPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(CAppPanel, tesk::Panel);

  public:
    CAppPanel(tesk::Panel* pParent, const char* pszName);

    // The browser window, watched by handle: once it is gone a "ChildClosed" ends the loop.
    void SetBrowserWindow(tesk::Panel* pBrowser) { m_hBrowser.Set(pBrowser); }
    tesk::Panel* GetBrowserWindow() const { return m_hBrowser.Get(); }

  private:
    void OnChildClosed();

    tesk::SafePanelHandle m_hBrowser;
};
