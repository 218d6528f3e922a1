// tesk::CBitmapImagePanel: one scheme image placed inside the panel with one of the nine label
// alignments, stretched to the panel or, keeping its aspect ratio, as large as fits. The image is
// borrowed from the scheme manager; its size is put back after every paint. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlheapstring.h"
#include "toolkit/Panel.h"

namespace tesk {

class IImage;

class CBitmapImagePanel : public Panel
{
    DECLARE_TESK_PANEL(CBitmapImagePanel, Panel);

  public:
    // At 0, 0, 100 x 100, centred; a non-empty image name is looked up unfiltered.
    CBitmapImagePanel(Panel* pParent, const char* pszName, const char* pszImageName);
    ~CBitmapImagePanel() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void PaintBackground() override;
    void PaintBorder() override;

    // An empty or null name clears the image.
    virtual void SetImage(const char* pszImageName, bool bFiltered);
    // One of Label::Alignment (0 north-west .. 8 south-east); stored as given.
    virtual void SetImageAlignment(int nAlignment);
    // Where the image is drawn, in the panel's coordinates; 0, 0, 0, 0 without an image.
    virtual void GetImageRect(int& x, int& y, int& nWide, int& nTall);

    IImage* GetImage() const { return m_pImage; }
    int GetImageAlignment() const { return m_nAlignment; }
    void SetPreserveAspectRatio(bool bPreserve);
    Color GetImageColor() const { return m_ImageColor; }

  private:
    int m_nAlignment = 4;
    bool m_bPreserveAspectRatio = false;
    bool m_bFiltered = false;
    IImage* m_pImage = nullptr;
    Color m_ImageColor{255, 255, 255, 255};
    CUtlHeapString m_ImageName;      // empty: none
    CUtlHeapString m_ImageColorName; // "imagecolor", a scheme colour name; empty: none
};

} // namespace tesk
