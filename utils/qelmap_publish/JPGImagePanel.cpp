/*
 * Keeps one picture as a UI texture made at the panel's size at the moment it is set, and paints
 * it over a solid fill. Setting a picture always drops the previous texture first, and painting
 * only reads the stored id, so a later change of panel size stretches the old texture until a
 * picture is set again.
 */
#include "JPGImagePanel.h"

#include "corelib/interface.h"
#include "imagelib/imageloader.h"
#include "imagelib/pixelformat.h"
#include "kelm0/memalloc.h"
#include "tesk/itesksurface.h"

void CJPGImagePanel::DeclareClassMaps(tesk::ClassMapBuilder<CJPGImagePanel>&) {}

CJPGImagePanel::CJPGImagePanel(tesk::Panel* pParent, const char* pszName)
    : tesk::ImagePanel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

CJPGImagePanel::~CJPGImagePanel()
{
    ReleaseTexture();
}

// Resetting the id makes a repeated call harmless: the destructor may follow a release that
// already happened.
void CJPGImagePanel::ReleaseTexture()
{
    if (m_nTextureId != -1 && g_pTeskSurface)
        g_pTeskSurface->DestroyTexture(m_nTextureId);
    m_nTextureId = -1;
}

void CJPGImagePanel::SetPictureRGBA(const uint8_t* pPixels, int nWidth, int nHeight)
{
    ReleaseTexture();
    const int nWide = GetWide();
    const int nTall = GetTall();
    // A panel without a size yet gets no texture, so it must be laid out before the picture is
    // set.
    if (pPixels && nWide > 0 && nTall > 0 && g_pTeskSurface) {
        const size_t nBytes = size_t(nWide) * size_t(nTall) * 4;
        uint8_t* pResized = static_cast<uint8_t*>(g_pMemAlloc->Alloc(nBytes));
        uint8_t* pBGRA = static_cast<uint8_t*>(g_pMemAlloc->Alloc(nBytes));
        // The id is assigned only after both the resize and the swap to BGRA succeed; otherwise it
        // stays -1 and just the fill is painted.
        if (pResized && pBGRA &&
            ResizeRGBA8888(pPixels, nWidth, nHeight, pResized, nWide, nTall) == 0 &&
            ConvertPixelFormat(pResized, PixelFormat::RGBA8888, pBGRA, PixelFormat::BGRA8888, nWide,
                               nTall, 0, 0)) {
            m_nTextureId = g_pTeskSurface->CreateTexture(true);
            g_pTeskSurface->SetTextureRGBA(m_nTextureId, pBGRA, nWide, nTall);
        }
        if (pResized)
            g_pMemAlloc->Free(pResized);
        if (pBGRA)
            g_pMemAlloc->Free(pBGRA);
    }
    InvalidateLayout(true, false);
    Repaint();
}

void CJPGImagePanel::PaintBackground()
{
    tesk::ImagePanel::PaintBackground();
    const int nWide = GetWide();
    const int nTall = GetTall();
    g_pTeskSurface->SetDrawColor(GetFillColor());
    g_pTeskSurface->FillRect(0, 0, nWide, nTall);
    if (m_nTextureId == -1)
        return;
    g_pTeskSurface->SetDrawColor(Color(255, 255, 255, 255));
    g_pTeskSurface->BindTexture(m_nTextureId);
    g_pTeskSurface->DrawTexturedRect(0, 0, nWide, nTall);
}
