// Tooltips on the real UI core: where a tooltip opens next to the cursor in each corner of the
// screen.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Panel.h"

#include <string>

namespace toolkit_test {
namespace {

class TooltipTest : public PanelTreeTest
{
};

TEST_F(TooltipTest, ATooltipOpensBesideTheCursorAndInsideTheScreen)
{
    int nScreenWide = 0, nScreenTall = 0;
    m.m_pSurface->GetScreenSize(nScreenWide, nScreenTall);
    const int w = 100, t = 30;
    struct Case
    {
        const char* pszName;
        int cx, cy;
        int x, y;
    };
    const int sw = nScreenWide, sh = nScreenTall;
    const Case cases[] = {
        {"top left: right of and below", 10, 10, 10, 30},
        {"top right: left of, level", sw - 10, 10, sw - 10 - w, 10},
        {"bottom left: right of and above", 10, sh - 10, 10, sh - 10 - t},
        {"bottom right: left of and above", sw - 10, sh - 10, sw - 10 - w, sh - 10 - t - 20},
        {"just fits right", sw - w - 1, 10, sw - w - 1, 30},
        {"just too far right", sw - w, 10, sw - 2 * w, 10},
        {"just fits below", 10, sh - t - 21, 10, sh - t - 1},
        {"just too low", 10, sh - t - 20, 10, sh - 2 * t - 20},
    };
    auto* pTip = new tesk::Panel(m_pRoot, "tip");
    pTip->SetSize(w, t);
    tesk::BaseTooltip tooltip(pTip, "text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m.m_pTest->InjectCursorMove(c.cx, c.cy);
        Frame();
        tooltip.PositionWindow(pTip);
        int x = 0, y = 0;
        pTip->GetPos(x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

} // namespace
} // namespace toolkit_test
