// CJPGImagePanel: the publish dialog's preview, an image panel that shows one RGBA picture
// stretched over the whole panel above its fill colour. The picture is resized to the panel's
// size when it is set and kept as a procedural texture of the UI core, which the panel owns.
// UI thread only.
#pragma once

#include "toolkit/ImagePanel.h"

#include <cstdint>

class CJPGImagePanel : public tesk::ImagePanel
{
    DECLARE_TESK_PANEL(CJPGImagePanel, tesk::ImagePanel);

  public:
    CJPGImagePanel(tesk::Panel* pParent, const char* pszName);
    ~CJPGImagePanel() override;

    // Shows the RGBA8888 picture (packed rows), or nothing for null. A picture that cannot be
    // resized to the panel shows nothing.
    void SetPictureRGBA(const uint8_t* pPixels, int nWidth, int nHeight);
    // The UI core texture shown, -1 for none.
    int GetTextureId() const { return m_nTextureId; }

    void PaintBackground() override;

  private:
    void ReleaseTexture();

    int m_nTextureId = -1;
};
