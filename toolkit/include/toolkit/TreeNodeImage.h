// tesk::TreeNodeImage: the image of one tree item, an image panel whose presses, double
// presses, wheel and cursor moves go on to its node at once. The image is borrowed from the
// tree's image list. UI thread only.
#pragma once

#include "toolkit/ImagePanel.h"

namespace tesk {

class TreeNodeImage : public ImagePanel
{
    DECLARE_TESK_PANEL(TreeNodeImage, ImagePanel);

  public:
    TreeNodeImage(Panel* pParent, const char* pszName);

    // ---- Panel ----
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnCursorMoved(int x, int y) override;
};

} // namespace tesk
