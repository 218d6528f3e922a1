// CAppPanel: the invisible root panel of the tool, the UI core's embedded panel; every window of
// the tool lives under it. A "ChildClosed" that reaches it while no browser window exists stops
// the UI core, which ends the frame loop. UI thread only.
#pragma once

#include "toolkit/Panel.h"

class CAppPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(CAppPanel, tesk::Panel);

  public:
    CAppPanel(tesk::Panel* pParent, const char* pszName);

  private:
    void OnChildClosed();
};
