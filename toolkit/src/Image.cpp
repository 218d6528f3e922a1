/*
 * Base for things drawn on the shared surface at a movable position. It keeps a position, a size
 * and a colour, and its helpers forward to the surface, adding the position to the coordinates of
 * lines, rectangles and text so that a subclass can draw as if its corner were at 0, 0. Fonts,
 * textures and draw colours are passed on at once and not kept in the image.
 */
#include "toolkit/Image.h"

#include "corelib/interface.h"
#include "corelib/utlgrowarray.h"
#include "tesk/itesksurface.h"

namespace tesk {

// Sends the starting colour to the surface, so the surface must exist before an image is made.
Image::Image()
{
    DrawSetTextColor(m_Color);
}

void Image::SetPos(int x, int y)
{
    m_nX = x;
    m_nY = y;
}

void Image::GetContentSize(int& nWide, int& nTall)
{
    GetSize(nWide, nTall);
}

void Image::GetSize(int& nWide, int& nTall)
{
    nWide = m_nWide;
    nTall = m_nTall;
}

void Image::SetSize(int nWide, int nTall)
{
    m_nWide = nWide;
    m_nTall = nTall;
}

// Keeps the colour for GetColor and makes it the surface's text colour; the colour used for
// rectangles and lines is not touched.
void Image::SetColor(Color color)
{
    m_Color = color;
    DrawSetTextColor(color);
}

void Image::GetPos(int& x, int& y)
{
    x = m_nX;
    y = m_nY;
}

void Image::DrawSetColorPacked(Color color)
{
    DrawSetColor(color);
}

Color Image::GetColor()
{
    return m_Color;
}

int Image::GetTall()
{
    return m_nTall;
}

int Image::GetWide()
{
    return m_nWide;
}

void Image::DrawSetColorRGBA(int r, int g, int b, int a)
{
    g_pTeskSurface->SetDrawColorRGBA(r, g, b, a);
}

void Image::DrawSetColor(Color color)
{
    g_pTeskSurface->SetDrawColorRGBA(color.r(), color.g(), color.b(), color.a());
}

// For an image at 10, 20, the rectangle 0, 0 to 5, 5 fills 10, 20 to 15, 25.
void Image::DrawFilledRect(int x0, int y0, int x1, int y1)
{
    g_pTeskSurface->FillRect(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::DrawOutlinedRect(int x0, int y0, int x1, int y1)
{
    g_pTeskSurface->DrawRectOutline(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::DrawLine(int x0, int y0, int x1, int y1)
{
    g_pTeskSurface->DrawLine(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::DrawPolyLine(const int* pXs, const int* pYs, int nPoints)
{
    // The address of element 0 is taken below, which needs at least one point.
    if (nPoints <= 0)
        return;
    // Offset copies: callers keep their points and may draw them again.
    CUtlGrowArray<int> xs(0, nPoints);
    CUtlGrowArray<int> ys(0, nPoints);
    for (int i = 0; i < nPoints; ++i) {
        xs.AddToTail(pXs[i] + m_nX);
        ys.AddToTail(pYs[i] + m_nY);
    }
    g_pTeskSurface->DrawPolyLine(&xs[0], &ys[0], nPoints);
}

void Image::DrawSetTextFont(HFont hFont)
{
    g_pTeskSurface->SetTextFont(hFont);
}

void Image::DrawSetTextColorRGBA(int r, int g, int b, int a)
{
    g_pTeskSurface->SetTextColorRGBA(r, g, b, a);
}

void Image::DrawSetTextColor(Color color)
{
    g_pTeskSurface->SetTextColorRGBA(color.r(), color.g(), color.b(), color.a());
}

void Image::DrawSetTextPos(int x, int y)
{
    g_pTeskSurface->SetTextPos(x + m_nX, y + m_nY);
}

void Image::DrawPrintTextAt(int x, int y, const kchar* pwszText, int nLength)
{
    DrawSetTextPos(x, y);
    g_pTeskSurface->PrintText(pwszText, nLength, 0);
}

// Prints from the surface's current text position, so that must be set first.
void Image::DrawPrintText(const kchar* pwszText, int nLength)
{
    g_pTeskSurface->PrintText(pwszText, nLength, 0);
}

void Image::DrawPrintCharAt(int x, int y, kchar ch)
{
    DrawSetTextPos(x, y);
    g_pTeskSurface->PrintChar(ch, 0);
}

void Image::DrawPrintChar(kchar ch)
{
    g_pTeskSurface->PrintChar(ch, 0);
}

void Image::DrawSetTexture(int nTextureId)
{
    g_pTeskSurface->BindTexture(nTextureId);
}

// The image's position is not added here, unlike in the other rectangle helpers; callers give
// surface coordinates.
void Image::DrawTexturedRect(int x0, int y0, int x1, int y1)
{
    g_pTeskSurface->DrawTexturedRect(x0, y0, x1, y1);
}

} // namespace tesk
