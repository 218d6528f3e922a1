// A panel-tree fixture that drives the UI core as a person would: cursor moves, left clicks and
// keys go in as input events, each followed by the frames that deliver what they cause; and the
// screen position of a panel's centre, which such input aims at.
#pragma once

#include "ToolkitTestSupport.h"
#include "tesk/itesktest.h"
#include "toolkit/Panel.h"

namespace toolkit_test {

// The screen position of the panel's centre.
inline void CentreOf(tesk::Panel* pPanel, int& x, int& y)
{
    x = pPanel->GetWide() / 2;
    y = pPanel->GetTall() / 2;
    pPanel->LocalToScreen(x, y);
}

class PointerTest : public PanelTreeTest
{
  protected:
    void MoveTo(int x, int y)
    {
        User().MoveTo(x, y);
        Frame();
    }
    void Click(int x, int y)
    {
        MoveTo(x, y);
        User().ButtonDown();
        User().ButtonUp();
        Frame();
    }
    void Key(KeyCode nCode)
    {
        User().Press(nCode);
        Frame();
    }
    void ClickPanel(tesk::Panel* pPanel)
    {
        int x = 0, y = 0;
        CentreOf(pPanel, x, y);
        Click(x, y);
    }
    void HoverPanel(tesk::Panel* pPanel)
    {
        int x = 0, y = 0;
        CentreOf(pPanel, x, y);
        MoveTo(x, y);
    }
};

} // namespace toolkit_test
