// CaptionGripPanel: the grip under a frame's title bar that moves the frame. Its drag step sets
// the frame's position by the cursor's offset, snapped to the work area's edges and to the edges
// of other visible popups within the snap range. A child of its frame. UI thread only.
#pragma once

#include "toolkit/GripPanel.h"

class CaptionGripPanel : public GripPanel
{
    DECLARE_TESK_PANEL(CaptionGripPanel, GripPanel);

  public:
    CaptionGripPanel(tesk::Frame* pFrame, const char* pszName);
    ~CaptionGripPanel() override;

    void ApplyDrag(int dx, int dy) override;

  private:
    // Snaps x, y to the popups in the panel's subtree; true when this branch snapped.
    bool SnapToPopupTree(PanelHandle hPanel, int& x, int& y, int nWide, int nTall);
    // Snaps to one popup window's edges; true when it moved x or y.
    bool SnapToPopup(int& x, int& y, int nWide, int nTall, int ox, int oy, int ow, int oh);
};
