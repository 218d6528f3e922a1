// The surface's paint context and drawing: the context stack, clipping, the alpha
// multiplier, filled and faded rectangles, lines and textured rectangles and polygons.
#include "surface.h"
#include "tesk/iteskpanel.h"

#include <algorithm>
#include <cstdlib>

namespace tesk2 {

namespace {
int ClampByte(int n)
{
    return n < 0 ? 0 : (n > 255 ? 255 : n);
}
} // namespace

void CTeskSurface::PushPanelContext(PanelHandle hPanel, bool)
{
    Context ctx{hPanel, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}};
    if (m_pPanels) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        m_pPanels->GetAbsPos(hPanel, ctx.m_nOriginX, ctx.m_nOriginY);
        m_pPanels->GetClipRect(hPanel, x0, y0, x1, y1);
        ctx.m_PanelClip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        ctx.m_Clip = ctx.m_PanelClip;
        if (m_bPaintRegion && !SDL_IntersectRect(&ctx.m_PanelClip, &m_PaintRegion, &ctx.m_Clip))
            ctx.m_Clip = {0, 0, 0, 0};
    }
    m_Contexts.push_back(ctx);
    m_nTextX = m_nTextY = 0;
}

void CTeskSurface::PopPanelContext(PanelHandle)
{
    if (!m_Contexts.empty())
        m_Contexts.pop_back();
}

void CTeskSurface::SetAlphaMultiplier(float flAlpha)
{
    m_flAlpha = flAlpha < 0.0f ? 0.0f : (flAlpha > 1.0f ? 1.0f : flAlpha);
}

Color CTeskSurface::Modulate(Color color) const
{
    color[3] = static_cast<uint8_t>(ClampByte(static_cast<int>(color.a() * m_flAlpha + 0.5f)));
    return color;
}

// Sets the renderer's clip to the current context's clip rectangle in target coordinates.
void CTeskSurface::ApplyClip(bool bClip)
{
    if (!m_pTarget)
        return;
    // Nothing is drawn outside the area being painted, clipped or not.
    const bool bContext = bClip && !m_Contexts.empty();
    if (!bContext && !m_bPaintRegion) {
        if (m_bClipApplied)
            SDL_RenderSetClipRect(m_pTarget->GetRenderer(), nullptr);
        m_bClipApplied = false;
        return;
    }
    SDL_Rect clip = bContext ? m_Contexts.back().m_Clip : m_PaintRegion;
    clip.x -= m_pTarget->GetScreenX();
    clip.y -= m_pTarget->GetScreenY();
    if (m_bClipApplied && SDL_RectEquals(&clip, &m_AppliedClip))
        return;
    SDL_RenderSetClipRect(m_pTarget->GetRenderer(), &clip);
    m_AppliedClip = clip;
    m_bClipApplied = true;
}

bool CTeskSurface::GetDrawOrigin(int& x, int& y) const
{
    if (!m_pTarget || m_Contexts.empty() || m_Contexts.back().m_Clip.w <= 0 ||
        m_Contexts.back().m_Clip.h <= 0)
        return false;
    x = m_Contexts.back().m_nOriginX - m_pTarget->GetScreenX();
    y = m_Contexts.back().m_nOriginY - m_pTarget->GetScreenY();
    return true;
}

void CTeskSurface::FillRect(int x0, int y0, int x1, int y1)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    Color c = Modulate(m_DrawColor);
    if (c.a() == 0 || x1 <= x0 || y1 <= y0)
        return;
    ApplyClip(true);
    SDL_Renderer* pRenderer = m_pTarget->GetRenderer();
    SDL_SetRenderDrawColor(pRenderer, c.r(), c.g(), c.b(), c.a());
    SDL_Rect rect{ox + x0, oy + y0, x1 - x0, y1 - y0};
    // An opaque colour blends to itself; the plain fill gives the same pixels much faster.
    if (c.a() == 255) {
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(pRenderer, &rect);
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_BLEND);
        return;
    }
    SDL_RenderFillRect(pRenderer, &rect);
}

void CTeskSurface::FillRectFade(int x0, int y0, int x1, int y1, unsigned int nAlpha0,
                                unsigned int nAlpha1, bool bHorizontal)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    if (x1 <= x0 || y1 <= y0)
        return;
    Color c = Modulate(m_DrawColor);
    auto alphaOf = [&](unsigned int a) {
        return static_cast<Uint8>(ClampByte(static_cast<int>(c.a() * std::min(a, 255u) / 255)));
    };
    Uint8 a0 = alphaOf(nAlpha0), a1 = alphaOf(nAlpha1);
    if (a0 == 0 && a1 == 0)
        return;
    ApplyClip(true);
    float fx0 = static_cast<float>(ox + x0), fy0 = static_cast<float>(oy + y0);
    float fx1 = static_cast<float>(ox + x1), fy1 = static_cast<float>(oy + y1);
    SDL_Color c0{static_cast<Uint8>(c.r()), static_cast<Uint8>(c.g()), static_cast<Uint8>(c.b()),
                 a0};
    SDL_Color c1 = c0;
    c1.a = a1;
    // Corners TL, TR, BR, BL.
    SDL_Vertex v[4] = {{{fx0, fy0}, c0, {0, 0}},
                       {{fx1, fy0}, bHorizontal ? c1 : c0, {0, 0}},
                       {{fx1, fy1}, c1, {0, 0}},
                       {{fx0, fy1}, bHorizontal ? c0 : c1, {0, 0}}};
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_pTarget->GetRenderer(), nullptr, v, 4, kIndices, 6);
}

void CTeskSurface::DrawRectOutline(int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    FillRect(x0, y0, x1, y0 + 1);
    if (y1 - y0 > 1)
        FillRect(x0, y1 - 1, x1, y1);
    if (y1 - y0 > 2) {
        FillRect(x0, y0 + 1, x0 + 1, y1 - 1);
        if (x1 - x0 > 1)
            FillRect(x1 - 1, y0 + 1, x1, y1 - 1);
    }
}

void CTeskSurface::DrawLine(int x0, int y0, int x1, int y1)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    Color c = Modulate(m_DrawColor);
    if (c.a() == 0)
        return;
    ApplyClip(true);
    if (x0 != x1 && y0 != y1) // a slanted line is stepped from where its clipped part starts
        KeepWhole({std::min(x0, x1) + ox + m_pTarget->GetScreenX(),
                   std::min(y0, y1) + oy + m_pTarget->GetScreenY(), std::abs(x1 - x0) + 1,
                   std::abs(y1 - y0) + 1},
                  true);
    SDL_SetRenderDrawColor(m_pTarget->GetRenderer(), c.r(), c.g(), c.b(), c.a());
    SDL_RenderDrawLine(m_pTarget->GetRenderer(), ox + x0, oy + y0, ox + x1, oy + y1);
}

void CTeskSurface::DrawPolyLine(const int* pXs, const int* pYs, int nPoints)
{
    if (!pXs || !pYs)
        return;
    for (int i = 1; i < nPoints; ++i)
        DrawLine(pXs[i - 1], pYs[i - 1], pXs[i], pYs[i]);
}

void CTeskSurface::DrawTexturedRect(int x0, int y0, int x1, int y1)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    Texture* pTexture = LookupTexture(m_nBoundTexture);
    if (!pTexture || x1 <= x0 || y1 <= y0)
        return;
    Color c = Modulate(m_DrawColor);
    SDL_Texture* pSDL = c.a() ? GetSDLTexture(*pTexture) : nullptr;
    if (!pSDL)
        return;
    ApplyClip(true);
    SDL_SetTextureColorMod(pSDL, c.r(), c.g(), c.b());
    SDL_SetTextureAlphaMod(pSDL, c.a());
    SDL_Rect dst{ox + x0, oy + y0, x1 - x0, y1 - y0};
    if (dst.w != pTexture->m_pImage->m_nWide || dst.h != pTexture->m_pImage->m_nTall)
        KeepWhole({dst.x + m_pTarget->GetScreenX(), dst.y + m_pTarget->GetScreenY(), dst.w, dst.h},
                  true); // a scaled copy samples from where its clipped part starts
    SDL_RenderCopy(m_pTarget->GetRenderer(), pSDL, nullptr, &dst);
}

void CTeskSurface::DrawTexturedPolygon(int nVertices, const TeskVertex_t* pVertices, bool bClip)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    if (nVertices < 3 || !pVertices)
        return;
    Texture* pTexture = LookupTexture(m_nBoundTexture);
    SDL_Texture* pSDL = pTexture ? GetSDLTexture(*pTexture) : nullptr;
    Color c = Modulate(m_DrawColor);
    if (!pSDL || c.a() == 0)
        return;
    ApplyClip(bClip);
    SDL_SetTextureColorMod(pSDL, 255, 255, 255);
    SDL_SetTextureAlphaMod(pSDL, 255);
    m_Vertices.resize(nVertices);
    SDL_Color col{static_cast<Uint8>(c.r()), static_cast<Uint8>(c.g()), static_cast<Uint8>(c.b()),
                  static_cast<Uint8>(c.a())};
    for (int i = 0; i < nVertices; ++i)
        m_Vertices[i] = {
            {pVertices[i].x + ox, pVertices[i].y + oy}, col, {pVertices[i].u, pVertices[i].v}};
    m_Indices.clear();
    for (int i = 1; i + 1 < nVertices; ++i) {
        m_Indices.push_back(0);
        m_Indices.push_back(i);
        m_Indices.push_back(i + 1);
    }
    SDL_RenderGeometry(m_pTarget->GetRenderer(), pSDL, m_Vertices.data(), nVertices,
                       m_Indices.data(), static_cast<int>(m_Indices.size()));
}

} // namespace tesk2
