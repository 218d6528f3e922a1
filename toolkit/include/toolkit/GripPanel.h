// GripPanel: one of a frame's eight invisible resize grips along its edges and corners. A press
// of the first button starts a drag that resizes the frame (through Frame::ApplyGripBounds) by
// the cursor's offset from where the drag began, cut into the work area; only the bottom-right
// grip paints, and only while the frame is resizable. The grip is a child of its frame and
// borrows it. UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {
class Frame;
}

class GripPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(GripPanel, tesk::Panel);

  public:
    // nDirX, nDirY: -1, 0 or 1, the edges the grip moves.
    GripPanel(tesk::Frame* pFrame, const char* pszName, int nDirX, int nDirY);
    ~GripPanel() override;

    // The drag step: dx, dy from the cursor position at the press.
    virtual void ApplyDrag(int dx, int dy);

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCursorMoved(int x, int y) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    void OnMouseCaptureLost() override;
    void Paint() override;
    void PaintBackground() override;

    bool IsDragging() const { return m_bDragging; }
    int GetDirectionX() const { return m_nDirX; }
    int GetDirectionY() const { return m_nDirY; }

  protected:
    // Keeps x, y so that the frame (at its current size) lies inside the screen.
    void KeepFrameOnScreen(int& x, int& y);
    // Ends a running drag: the frame's release hook runs once per drag.
    void EndDrag(bool bReleaseCapture);

    tesk::Frame* m_pFrame;
    int m_nDirX;
    int m_nDirY;
    bool m_bDragging = false;
    int m_nDragFrameX = 0;
    int m_nDragFrameY = 0;
    int m_nDragFrameWide = 0;
    int m_nDragFrameTall = 0;
    int m_nDragCursorX = 0;
    int m_nDragCursorY = 0;
    int m_nSnapRange = 10;
    HFont m_hMarlettFont = 0;
};
