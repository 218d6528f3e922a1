// The base class of the toolkit's drawable images: a position, a size and a colour, and drawing
// operations that paint through the UI core's surface offset by the image's position. The image
// interface itself is the UI core's tesk::IImage, so scheme images and toolkit images are one
// type. Drawing calls are valid only inside a paint. UI thread only.
#pragma once

#include "corelib/color.h"
#include "tesk/iimage.h"
#include "tesk/tesktypes.h"

namespace tesk {

class Image : public IImage
{
  public:
    // At 0, 0, size 0 x 0, colour 255 255 255 255 (also made the surface's text colour).
    Image();
    ~Image() override = default;

    // IImage.
    void Paint() override = 0;
    void SetPos(int x, int y) override;
    void GetContentSize(int& nWide, int& nTall) override; // the size
    void GetSize(int& nWide, int& nTall) override;
    void SetSize(int nWide, int nTall) override;
    void SetColor(Color color) override; // also the surface's text colour
    // One frame, no rotation.
    bool Evict() override { return false; }
    int GetNumFrames() override { return 0; }
    void SetFrame(int) override {}
    int GetRotation() override { return 0; }
    void SetRotation(int) override {}

    virtual void GetPos(int& x, int& y);
    virtual void DrawSetColorPacked(Color color);
    virtual Color GetColor();
    virtual int GetTall();
    virtual int GetWide();

    // Drawing. Coordinates are the image's own: the image's position is added to every x and y
    // except for DrawTexturedRect, which draws where it is told.
    virtual void DrawSetColorRGBA(int r, int g, int b, int a);
    virtual void DrawSetColor(Color color);
    virtual void DrawFilledRect(int x0, int y0, int x1, int y1);
    virtual void DrawOutlinedRect(int x0, int y0, int x1, int y1);
    virtual void DrawLine(int x0, int y0, int x1, int y1);
    // The caller's arrays are read, never changed.
    virtual void DrawPolyLine(const int* pXs, const int* pYs, int nPoints);
    virtual void DrawSetTextFont(HFont hFont);
    virtual void DrawSetTextColorRGBA(int r, int g, int b, int a);
    virtual void DrawSetTextColor(Color color);
    virtual void DrawSetTextPos(int x, int y);
    virtual void DrawPrintTextAt(int x, int y, const kchar* pwszText, int nLength);
    virtual void DrawPrintText(const kchar* pwszText, int nLength);
    virtual void DrawPrintCharAt(int x, int y, kchar ch);
    virtual void DrawPrintChar(kchar ch);
    virtual void DrawSetTexture(int nTextureId);
    virtual void DrawTexturedRect(int x0, int y0, int x1, int y1);

  private:
    int m_nX = 0;
    int m_nY = 0;
    int m_nWide = 0;
    int m_nTall = 0;
    Color m_Color{255, 255, 255, 255};
};

} // namespace tesk
