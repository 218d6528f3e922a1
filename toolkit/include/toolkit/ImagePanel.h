// tesk::ImagePanel: one image object drawn plain, scaled to the panel or tiled, over an optional
// fill colour. The image is borrowed (scheme images are shared by name in the UI core and never
// freed here); a name given to SetImageByName is resolved at the next scheme application.
// UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlheapstring.h"
#include "toolkit/Panel.h"

class ITeskScheme;

namespace tesk {

class IImage;

// A layout colour text: three or four numbers "r g b [a]" (each clamped to 0..255, alpha 255
// when missing), else the name of a colour of the scheme (default 0 0 0 0; without a scheme the
// colour is that default).
Color ParseLayoutColor(const char* pszText, ITeskScheme* pScheme);

class ImagePanel : public Panel
{
    DECLARE_TESK_PANEL(ImagePanel, Panel);

  public:
    ImagePanel(Panel* pParent, const char* pszName);
    ~ImagePanel() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void PaintBackground() override;

    // ---- Image ----
    // Stores the name (unless it equals the stored one ignoring case) and asks for a scheme
    // application, which looks the image up.
    virtual void SetImageByName(const char* pszImageName);
    // Borrowed; null draws no image.
    virtual void SetImage(IImage* pImage);
    virtual IImage* GetImage();
    virtual Color GetDrawColor();
    virtual void SetDrawColor(Color color);

    void SetShouldScaleImage(bool bScale);
    void SetFillColor(Color color);
    Color GetFillColor();
    const char* GetImageName() const { return m_ImageName.Text(); }

  private:
    void PaintScaled(IImage* pImage);
    void PaintTiled(IImage* pImage);
    void ReadTileSettings(KeyValues* pBlock);

    IImage* m_pImage = nullptr;
    CUtlHeapString m_ImageName;     // empty: none
    CUtlHeapString m_FillColorName; // "fillcolor" as read
    CUtlHeapString m_DrawColorName; // "drawcolor" as read
    bool m_bScaleImage = false;
    bool m_bTileImage = false;
    bool m_bTileHorizontally = false;
    bool m_bTileVertically = false;
    float m_flScaleAmount = 0.0f;
    Color m_FillColor{0, 0, 0, 0};
    Color m_DrawColor{255, 255, 255, 255};
    int m_nRotation = 0;
    bool m_bFrameSet = false;
    int m_nFrame = 0;
    int m_nHorizontalTileOverride = 0;
    int m_nVerticalTileOverride = 0;
    float m_flHorizontalTileStep = 0.0f; // the overrides, scaled on proportional panels
    float m_flVerticalTileStep = 0.0f;
};

} // namespace tesk
