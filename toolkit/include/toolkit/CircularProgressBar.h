// tesk::CircularProgressBar: a progress bar drawn as a pie: the background texture (or the
// foreground one) tinted with the background colour, and over it the part of the foreground
// texture from the top centre counter-clockwise by the progress. The bar owns both textures.
// UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlheapstring.h"
#include "tesk/tesktypes.h"
#include "toolkit/ProgressBar.h"

namespace tesk {

class CircularProgressBar : public ProgressBar
{
    DECLARE_TESK_PANEL(CircularProgressBar, ProgressBar);

  public:
    enum ImageLayer {
        FOREGROUND = 0,
        BACKGROUND = 1,
    };

    CircularProgressBar(Panel* pParent, const char* pszName);
    ~CircularProgressBar() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void PaintBackground() override;
    void Paint() override;

    // The texture "tesk/<name>" of that layer, loaded at the next scheme application.
    void SetImage(const char* pszImageName, int nLayer);
    // Draws the foreground texture in the colour over the disc from the angle flFraction x 2 pi
    // (clockwise from the top centre) on clockwise to the top centre.
    void DrawCircleSegment(Color color, float flFraction, bool bClockwise);

    textureid GetTextureId(int nLayer) const;

  private:
    int m_nFillDirection = 1; // 1: the fill grows counter-clockwise
    textureid m_nTextureIds[2] = {INVALID_TEXTURE, INVALID_TEXTURE};
    CUtlHeapString m_ImageNames[2]; // "tesk/<name>"; empty: none
};

} // namespace tesk
