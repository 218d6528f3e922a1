/*
 * Lets the user resize a frame by dragging one of its edges or corners. A left press records the
 * cursor and the frame's bounds and captures the mouse; later cursor moves turn the distance from
 * that recorded start into new bounds, so the clamping of one move never carries over into the
 * next. A drag ends on release, on lost capture, or on a move that finds the button up, and these
 * paths meet in EndDrag, which tells the frame once.
 */
#include "toolkit/GripPanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/Frame.h"

#include <algorithm>
#include <cstdlib>

void GripPanel::DeclareClassMaps(tesk::ClassMapBuilder<GripPanel>&) {}

// The directions multiply the cursor's travel: -1 drags the left or top edge, 1 the right or
// bottom edge, and 0 leaves that axis alone.
GripPanel::GripPanel(tesk::Frame* pFrame, const char* pszName, int nDirX, int nDirY)
    : tesk::Panel(pFrame, pszName), m_pFrame(pFrame), m_nDirX(nDirX), m_nDirY(nDirY)
{
    SetPaintEnabled(false);
    SetPaintBackgroundEnabled(false);
    SetPaintBorderEnabled(false);
    SetKeyboardInputEnabled(false);
    SetBlockDragChaining(true);
}

GripPanel::~GripPanel() = default;

void GripPanel::ApplyScheme(ITeskScheme* pScheme)
{
    tesk::Panel::ApplyScheme(pScheme);
    m_hMarlettFont =
        pScheme->GetFont(m_pFrame->IsSmallCaption() ? "MarlettSmall" : "Marlett", IsProportional());
    SetFgColor(GetSchemeColor("FrameGrip.Color1", Color(255, 255, 255, 255), pScheme));
    SetBgColor(GetSchemeColor("FrameGrip.Color2", Color(0, 0, 0, 255), pScheme));
    const char* pszSnap = pScheme->GetResourceString("Frame.AutoSnapRange");
    // With no value in the scheme the snap range stays as it was.
    if (pszSnap && *pszSnap)
        m_nSnapRange = atoi(pszSnap);
}

void GripPanel::OnMousePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT) {
        ForwardToParent(new KeyValues("MousePressed", "code", nCode));
        return;
    }
    m_bDragging = true;
    g_pTeskInput->GetCursorPos(m_nDragCursorX, m_nDragCursorY);
    m_pFrame->GetBounds(m_nDragFrameX, m_nDragFrameY, m_nDragFrameWide, m_nDragFrameTall);
    // Capture keeps the moves and the release coming here after the cursor leaves this panel.
    g_pTeskInput->SetMouseCapture(GetPanelHandle());
    // Focus is requested only when it lies outside the frame, so pressing a grip does not take it
    // from a control inside.
    const PanelHandle hFocus = g_pTeskInput->GetFocus();
    if (!hFocus || !g_pTeskPanel->HasParent(hFocus, m_pFrame->GetPanelHandle()))
        m_pFrame->RequestFocus(0);
    m_pFrame->Repaint();
}

void GripPanel::OnMouseDoublePressed(MouseCode nCode)
{
    ForwardToParent(new KeyValues("MouseDoublePressed", "code", nCode));
}

void GripPanel::OnCursorMoved(int, int)
{
    if (!m_bDragging)
        return;
    // A release that no event reported (outside every window) ends the drag here.
    if (!g_pTeskInput->IsMouseDown(MOUSE_LEFT)) {
        EndDrag(true);
        return;
    }
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    int x0 = 0, y0 = 0, nWorkWide = 0, nWorkTall = 0;
    g_pTeskSurface->GetWorkAreaBounds(x0, y0, nWorkWide, nWorkTall);
    // The upper limit is the last pixel of the work area: an origin of 0 and a width of 1920 allow
    // 0 to 1919. For an empty area std::max keeps that limit from falling below the lower one,
    // which std::clamp does not allow.
    x = std::clamp(x, x0, std::max(x0, x0 + nWorkWide - 1));
    y = std::clamp(y, y0, std::max(y0, y0 + nWorkTall - 1));
    ApplyDrag(x - m_nDragCursorX, y - m_nDragCursorY);
    m_pFrame->Repaint();
}

void GripPanel::OnMouseReleased(MouseCode nCode)
{
    if (nCode == MOUSE_LEFT)
        EndDrag(true);
}

void GripPanel::OnMouseCaptureLost()
{
    tesk::Panel::OnMouseCaptureLost();
    // The capture is already gone, so there is nothing to release.
    EndDrag(false);
}

void GripPanel::EndDrag(bool bReleaseCapture)
{
    if (!m_bDragging)
        return;
    // Cleared before the capture is let go, so a capture-lost call caused by that finds no drag
    // and returns.
    m_bDragging = false;
    if (bReleaseCapture && g_pTeskInput->GetMouseCapture() == GetPanelHandle())
        g_pTeskInput->SetMouseCapture(0);
    m_pFrame->OnGripReleased();
}

void GripPanel::KeepFrameOnScreen(int& x, int& y)
{
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int nWide = 0, nTall = 0;
    m_pFrame->GetSize(nWide, nTall);
    // The far limit is applied last and wins: a frame 2000 wide on a screen 1920 wide ends at x =
    // -80.
    x = std::min(std::max(x, 0), nScreenWide - nWide);
    y = std::min(std::max(y, 0), nScreenTall - nTall);
}

void GripPanel::ApplyDrag(int dx, int dy)
{
    if (!m_pFrame->IsResizable())
        return;
    int nMinWide = 0, nMinTall = 0;
    m_pFrame->GetMinimumSize(nMinWide, nMinTall);
    int x = m_nDragFrameX, y = m_nDragFrameY;
    // With a left grip, a start width of 400 and dx = -30, the width becomes 430 and x moves 30 to
    // the left, so the right edge stays put. With a minimum of 300 and dx = 150, x moves by only
    // 100.
    const int nWide = m_nDragFrameWide + m_nDirX * dx;
    const int nTall = m_nDragFrameTall + m_nDirY * dy;
    // A left or top edge stops where the opposite edge keeps its place at the minimum size.
    if (m_nDirX == -1)
        x += nWide < nMinWide ? m_nDragFrameWide - nMinWide : dx;
    if (m_nDirY == -1)
        y += nTall < nMinTall ? m_nDragFrameTall - nMinTall : dy;
    if (m_pFrame->IsKeepOnScreen())
        KeepFrameOnScreen(x, y);
    m_pFrame->ApplyGripBounds(x, y, nWide, nTall);
    m_pFrame->InvalidateLayout(false, false);
    m_pFrame->Repaint();
}

void GripPanel::PaintBackground()
{
    g_pTeskSurface->SetTextFont(m_hMarlettFont);
    g_pTeskSurface->SetTextColor(GetBgColor());
    g_pTeskSurface->SetTextPos(0, 0);
    g_pTeskSurface->PrintChar(u'o');
}

void GripPanel::Paint()
{
    g_pTeskSurface->SetTextFont(m_hMarlettFont);
    g_pTeskSurface->SetTextColor(GetFgColor());
    g_pTeskSurface->SetTextPos(0, 0);
    g_pTeskSurface->PrintChar(u'p');
}
