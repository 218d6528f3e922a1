/*
 * Moves a frame while its caption is dragged, adjusting the wanted position in stages before it is
 * applied. ApplyDrag snaps to the work area first, then to visible popups below the embedded
 * panel, and clamps to the screen last. The position travels by reference through SnapToPopupTree
 * and SnapToPopup, so a later stage works on what an earlier one left. The frame itself moves
 * once, at the end.
 */
#include "toolkit/CaptionGripPanel.h"

#include "corelib/interface.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "toolkit/Frame.h"

#include <cstdlib>

void CaptionGripPanel::DeclareClassMaps(tesk::ClassMapBuilder<CaptionGripPanel>&) {}

CaptionGripPanel::CaptionGripPanel(tesk::Frame* pFrame, const char* pszName)
    : GripPanel(pFrame, pszName, 0, 0)
{
    SetCursor(CURSOR_ARROW);
}

CaptionGripPanel::~CaptionGripPanel() = default;

void CaptionGripPanel::ApplyDrag(int dx, int dy)
{
    if (!m_pFrame->IsMoveable())
        return;
    // The target starts from the stored drag origin, not the frame's current position, so a snap
    // made here does not add up over later calls.
    int x = m_nDragFrameX + dx;
    int y = m_nDragFrameY + dy;
    int nWide = 0, nTall = 0;
    m_pFrame->GetSize(nWide, nTall);
    const int r = m_nSnapRange;
    if (r != 0) {
        int x0 = 0, y0 = 0, nWorkWide = 0, nWorkTall = 0;
        g_pTeskSurface->GetWorkAreaBounds(x0, y0, nWorkWide, nWorkTall);
        // With a range of 10 and a work area 1000 wide from 0, x = 7 becomes 0, while x = 10 stays
        // because the test is strict. A frame 300 wide at 695 ends 5 short of the right edge and
        // moves to 700.
        if (abs(x - x0) < r)
            x = x0;
        else if (abs(x + nWide - x0 - nWorkWide) < r)
            x = x0 + nWorkWide - nWide;
        if (abs(y - y0) < r)
            y = y0;
        else if (abs(y + nTall - y0 - nWorkTall) < r)
            y = y0 + nWorkTall - nTall;
        const PanelHandle hEmbedded = g_pTeskSurface->GetEmbeddedPanel();
        const int nChildren = hEmbedded ? g_pTeskPanel->GetChildCount(hEmbedded) : 0;
        for (int i = 0; i < nChildren; ++i)
            SnapToPopupTree(g_pTeskPanel->GetChild(hEmbedded, i), x, y, nWide, nTall);
    }
    // Clamping has to follow snapping, since a snap to a popup near the border can push the frame
    // off the screen.
    if (m_pFrame->IsKeepOnScreen())
        KeepFrameOnScreen(x, y);
    m_pFrame->SetPos(x, y);
}

bool CaptionGripPanel::SnapToPopupTree(PanelHandle hPanel, int& x, int& y, int nWide, int nTall)
{
    // Stopping at the dragged frame also skips its children, so it cannot snap to itself or to
    // popups it holds.
    if (!hPanel || hPanel == m_pFrame->GetPanelHandle())
        return false;
    if (g_pTeskPanel->IsVisible(hPanel) && g_pTeskPanel->IsPopup(hPanel)) {
        int ox = 0, oy = 0, ow = 0, oh = 0;
        g_pTeskPanel->GetAbsPos(hPanel, ox, oy);
        g_pTeskPanel->GetSize(hPanel, ow, oh);
        if (SnapToPopup(x, y, nWide, nTall, ox, oy, ow, oh))
            return true;
    }
    const int nChildren = g_pTeskPanel->GetChildCount(hPanel);
    for (int i = 0; i < nChildren; ++i)
        SnapToPopupTree(g_pTeskPanel->GetChild(hPanel, i), x, y, nWide, nTall);
    return false;
}

namespace {

// The span a .. a + n overlaps o .. o + m: an edge strictly inside, or the span covers it.
bool Overlaps(int a, int n, int o, int m)
{
    return (a > o && a < o + m) || (a + n > o && a + n < o + m) || (a <= o && a + n >= o + m);
}

} // namespace

bool CaptionGripPanel::SnapToPopup(int& x, int& y, int nWide, int nTall, int ox, int oy, int ow,
                                   int oh)
{
    // Sides attract only when the spans on the other axis overlap. Both flags are taken before x
    // or y changes, so a horizontal snap does not affect the vertical test.
    const bool bVertical = Overlaps(y, nTall, oy, oh);
    const bool bHorizontal = Overlaps(x, nWide, ox, ow);
    if (!bVertical && !bHorizontal)
        return false;
    const int r = m_nSnapRange;
    bool bSnapped = false;
    if (abs(x - (ox + ow)) <= r) {
        if (bVertical) {
            x = ox + ow;
            bSnapped = true;
        }
    } else if (abs(x + nWide - ox) <= r && bVertical) {
        x = ox - nWide;
        bSnapped = true;
    }
    if (abs(y - (oy + oh)) <= r) {
        if (bHorizontal) {
            y = oy + oh;
            bSnapped = true;
        }
    } else if (abs(y + nTall - oy) <= r && bHorizontal) {
        y = oy - nTall;
        bSnapped = true;
    }
    return bSnapped;
}
