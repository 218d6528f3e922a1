// tesk::ScalableImagePanel: a texture file stretched over the panel as a 3 x 3 grid whose corner
// cells keep their size ("draw_corner_width" x "draw_corner_height" panel pixels showing
// "src_corner_width" x "src_corner_height" texture pixels). The panel owns its texture id for its
// whole life and loads the file at every layout. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlheapstring.h"
#include "tesk/tesktypes.h"
#include "toolkit/Panel.h"

namespace tesk {

class ScalableImagePanel : public Panel
{
    DECLARE_TESK_PANEL(ScalableImagePanel, Panel);

  public:
    ScalableImagePanel(Panel* pParent, const char* pszName);
    ~ScalableImagePanel() override;

    // ---- Panel ----
    void PerformLayout() override;
    void PaintBackground() override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;

    // The texture "tesk/<name>" (no extension), loaded at the next layout; empty: none.
    virtual void SetImage(const char* pszImageName);

    textureid GetTextureId() const { return m_nTextureId; }
    // The texture path ("tesk/<name>"), "" without one.
    const char* GetTexturePath() const { return m_TexturePath.Text(); }
    Color GetDrawColor() const { return m_DrawColor; }

  private:
    int m_nSrcCornerHeight = 0; // texture pixels
    int m_nSrcCornerWidth = 0;
    int m_nDrawCornerHeight = 0; // panel pixels
    int m_nDrawCornerWidth = 0;
    textureid m_nTextureId = INVALID_TEXTURE;
    float m_flCornerU = 0.0f; // source corner / texture size, at most one half
    float m_flCornerV = 0.0f;
    CUtlHeapString m_TexturePath;   // empty: none
    CUtlHeapString m_DrawColorName; // "drawcolor" as read
    Color m_DrawColor{255, 255, 255, 255};
};

} // namespace tesk
