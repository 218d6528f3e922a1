// The surface's paint context and drawing: the context stack, clipping, the alpha
// multiplier, filled and faded rectangles, lines and textured rectangles and polygons.
#include "surface.h"
#include "tesk/iteskpanel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tesk2 {

namespace {
int ClampByte(int n)
{
    return n < 0 ? 0 : (n > 255 ? 255 : n);
}

// One pixel's bytes (B, G, R, A of ARGB8888) with the colour blended over them: each kept at
// (255 - alpha) / 255 of itself, plus add, the colour premultiplied by its alpha.
void BlendBytes(uint8_t* p, const uint8_t add[4], unsigned inva)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(Div255(p[i] * inva) + add[i]);
}

// The colour premultiplied by its alpha, as the bytes of an ARGB8888 pixel.
void PremultipliedBytes(Color c, uint8_t add[4])
{
    const unsigned a = c.a();
    add[0] = static_cast<uint8_t>(c.b() * a / 255);
    add[1] = static_cast<uint8_t>(c.g() * a / 255);
    add[2] = static_cast<uint8_t>(c.r() * a / 255);
    add[3] = static_cast<uint8_t>(a);
}

// The colour blended over the ARGB8888 pixels of the rectangle (inside the surface) with the
// same pixels as SDL's software renderer gives: the colour premultiplied by its alpha, each
// channel (alpha too) kept at (255 - alpha) / 255 of itself, in integers that round down.
void BlendFill(SDL_Surface* pSurface, const SDL_Rect& rect, Color c)
{
    const unsigned inva = 255 - c.a();
    uint8_t add[4];
    PremultipliedBytes(c, add);
#if defined(__SSE2__)
    uint32_t nAdd = 0;
    memcpy(&nAdd, add, 4);
    const __m128i vAdd = _mm_set1_epi32(static_cast<int>(nAdd));
    const __m128i vInva = _mm_set1_epi16(static_cast<short>(inva));
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        uint8_t* p = static_cast<uint8_t*>(pSurface->pixels) + y * pSurface->pitch + rect.x * 4;
        int n = rect.w;
#if defined(__SSE2__)
        for (; n >= 4; n -= 4, p += 16) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i lo = Div255Lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), vInva));
            const __m128i hi = Div255Lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), vInva));
            // Kept part plus added part never passes 255: no carry between bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_add_epi8(_mm_packus_epi16(lo, hi), vAdd));
        }
#endif
        for (; n > 0; --n, p += 4)
            BlendBytes(p, add, inva);
    }
}

// The ARGB8888 pixel BlendFill gives over a pixel of that value.
uint32_t BlendedOver(uint32_t nBelow, Color c)
{
    uint8_t add[4];
    PremultipliedBytes(c, add);
    uint8_t bytes[4];
    memcpy(bytes, &nBelow, 4);
    BlendBytes(bytes, add, 255 - c.a());
    uint32_t nPixel = 0;
    memcpy(&nPixel, bytes, 4);
    return nPixel;
}

bool Overlaps(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Contains(const SDL_Rect& outer, const SDL_Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

int64_t AreaOf(const SDL_Rect& rect)
{
    return static_cast<int64_t>(rect.w) * rect.h;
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

bool CTeskSurface::GetDrawClip(int& x0, int& y0, int& x1, int& y1)
{
    if (m_Contexts.empty() || m_Contexts.back().m_Clip.w <= 0 || m_Contexts.back().m_Clip.h <= 0)
        return false;
    const Context& ctx = m_Contexts.back();
    x0 = ctx.m_Clip.x - ctx.m_nOriginX;
    y0 = ctx.m_Clip.y - ctx.m_nOriginY;
    x1 = x0 + ctx.m_Clip.w;
    y1 = y0 + ctx.m_Clip.h;
    return true;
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

void CTeskSurface::ApplyClip(bool bClip)
{
    FlushPendingClear();
    SetRendererClip(bClip);
}

// Sets the renderer's clip to the current context's clip rectangle in target coordinates.
void CTeskSurface::SetRendererClip(bool bClip)
{
    if (!m_pTarget)
        return;
    // Nothing is drawn outside the area being painted, clipped or not.
    const bool bContext = bClip && !m_Contexts.empty();
    if (!bContext && !m_bPaintRegion) {
        if (m_bClipApplied) {
            SDL_RenderSetClipRect(m_pTarget->GetRenderer(), nullptr);
            m_bDirectKnown = false;
        }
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
    m_bDirectKnown = false;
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
    SDL_Rect rect{ox + x0, oy + y0, x1 - x0, y1 - y0};
    if (FillPendingClear(rect, c))
        return;
    ApplyClip(true);
    SDL_Renderer* pRenderer = m_pTarget->GetRenderer();
    SDL_SetRenderDrawColor(pRenderer, c.r(), c.g(), c.b(), c.a());
    // Straight into the backing pixels where it can: SDL's opaque fill bypasses the cache that
    // the painting after it reads back, and its blend of a rectangle does one pixel at a time
    // (a fading window is made of them).
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_Surface* pPixels = GetDirectPixels(area)) {
        if (!SDL_IntersectRect(&rect, &area, &rect))
            return;
        // A translucent fill over pixels of one known value is one value too.
        const uint32_t* pBelow = c.a() == 255 ? nullptr : FindKnownFill(rect);
        if (c.a() == 255 || pBelow) {
            const uint32_t nPixel = pBelow ? BlendedOver(*pBelow, c)
                                           : SDL_MapRGBA(pPixels->format, c.r(), c.g(), c.b(), 255);
            FillPixels(pPixels, rect, nPixel);
            NoteKnownFill(rect, nPixel);
            return;
        }
        BlendFill(pPixels, rect, c);
        ForgetKnownFills(rect);
        return;
    }
    ForgetKnownFills(rect);
    // An opaque colour blends to itself; the plain fill gives the same pixels much faster.
    if (c.a() == 255) {
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(pRenderer, &rect);
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_BLEND);
        return;
    }
    SDL_RenderFillRect(pRenderer, &rect);
}

void CTeskSurface::DeferClear(CWindowTarget& target, const SDL_Rect& rect)
{
    FlushPendingClear();
    m_pClearTarget = &target;
    m_nPendingClears = 1;
    m_PendingClears[0] = rect;
    const SDL_Surface* pPixels = target.GetPixels();
    const SDL_Rect bounds{0, 0, pPixels ? pPixels->w : 0, pPixels ? pPixels->h : 0};
    // Drawing reaches no pixel beyond the target's own.
    if (pPixels && !SDL_IntersectRect(&rect, &bounds, &m_PendingClears[0]))
        m_nPendingClears = 0;
}

void CTeskSurface::FlushPendingClear()
{
    if (!m_pClearTarget)
        return;
    for (int i = 0; i < m_nPendingClears; ++i) {
        m_pClearTarget->ClearRect(m_PendingClears[i]);
        ForgetKnownFills(m_PendingClears[i]);
    }
    m_pClearTarget = nullptr;
    m_nPendingClears = 0;
    m_bClipApplied = false; // the clear leaves the renderer unclipped
    m_bDirectKnown = false;
}

// The first fills of a repainted area are most often the background of the panel under it,
// which covers it: painting them over black straight saves clearing the pixels first. A fill
// that falls wholly on pixels still waiting for the clear takes them; the rest wait on.
bool CTeskSurface::FillPendingClear(const SDL_Rect& rect, Color c)
{
    if (!m_pClearTarget || m_pClearTarget != m_pTarget)
        return false;
    SetRendererClip(true);
    SDL_Rect area{0, 0, 0, 0}, drawn{0, 0, 0, 0};
    SDL_Surface* pPixels = GetDirectPixels(area);
    if (!pPixels)
        return false;
    if (!SDL_IntersectRect(&rect, &area, &drawn))
        return true; // nothing drawn: the area still waits for its clear
    // The pieces are apart: the fill lies wholly on them when their overlaps with it add up to
    // the fill; each piece it touches leaves at most four around it.
    int64_t nCovered = 0;
    int nAfter = m_nPendingClears;
    for (int i = 0; i < m_nPendingClears; ++i) {
        SDL_Rect overlap{0, 0, 0, 0};
        if (SDL_IntersectRect(&m_PendingClears[i], &drawn, &overlap)) {
            nCovered += static_cast<int64_t>(overlap.w) * overlap.h;
            nAfter += 3;
        }
    }
    if (nCovered != static_cast<int64_t>(drawn.w) * drawn.h || nAfter > kMaxPendingClears)
        return false;
    SDL_Rect kept[kMaxPendingClears];
    int nKept = 0;
    for (int i = 0; i < m_nPendingClears; ++i) {
        SDL_Rect overlap{0, 0, 0, 0};
        if (SDL_IntersectRect(&m_PendingClears[i], &drawn, &overlap))
            nKept += SplitAround(m_PendingClears[i], overlap, kept + nKept);
        else
            kept[nKept++] = m_PendingClears[i];
    }
    std::copy(kept, kept + nKept, m_PendingClears);
    m_nPendingClears = nKept;
    const uint32_t nPixel = c.a() == 255
                                ? SDL_MapRGBA(pPixels->format, c.r(), c.g(), c.b(), 255)
                                : BlendedOver(SDL_MapRGBA(pPixels->format, 0, 0, 0, 255), c);
    FillPixels(pPixels, drawn, nPixel);
    NoteKnownFill(drawn, nPixel);
    return true;
}

void CTeskSurface::NoteKnownFill(const SDL_Rect& rect, uint32_t nPixel)
{
    ForgetKnownFills(rect);
    KeepKnownFill(m_KnownFills, m_nKnownFills, {rect, nPixel});
}

// Kept among the known areas unless it is too small to be worth keeping, or every place is
// taken by a larger one (a smaller one gives its place up).
void CTeskSurface::KeepKnownFill(KnownFill* pKnown, int& nKnown, const KnownFill& fill)
{
    const int64_t nArea = AreaOf(fill.m_Rect);
    if (nArea < kMinKnownFillArea)
        return;
    if (nKnown < kMaxKnownFills) {
        pKnown[nKnown++] = fill;
        return;
    }
    KnownFill* pSmallest =
        std::min_element(pKnown, pKnown + nKnown, [](const KnownFill& a, const KnownFill& b) {
            return AreaOf(a.m_Rect) < AreaOf(b.m_Rect);
        });
    if (AreaOf(pSmallest->m_Rect) < nArea)
        *pSmallest = fill;
}

void CTeskSurface::ForgetKnownFills(const SDL_Rect& rect)
{
    if (std::none_of(m_KnownFills, m_KnownFills + m_nKnownFills,
                     [&rect](const KnownFill& known) { return Overlaps(known.m_Rect, rect); }))
        return;
    // What is left of each around the rectangle stays known.
    KnownFill kept[kMaxKnownFills];
    int nKept = 0;
    for (int i = 0; i < m_nKnownFills; ++i) {
        const KnownFill& known = m_KnownFills[i];
        SDL_Rect overlap{0, 0, 0, 0};
        if (!Overlaps(known.m_Rect, rect) || !SDL_IntersectRect(&known.m_Rect, &rect, &overlap)) {
            KeepKnownFill(kept, nKept, known);
            continue;
        }
        SDL_Rect pieces[4];
        const int nPieces = SplitAround(known.m_Rect, overlap, pieces);
        for (int k = 0; k < nPieces; ++k)
            KeepKnownFill(kept, nKept, {pieces[k], known.m_nPixel});
    }
    m_nKnownFills = nKept;
    std::copy(kept, kept + nKept, m_KnownFills);
}

const uint32_t* CTeskSurface::FindKnownFill(const SDL_Rect& rect) const
{
    for (int i = 0; i < m_nKnownFills; ++i)
        if (Contains(m_KnownFills[i].m_Rect, rect))
            return &m_KnownFills[i].m_nPixel;
    return nullptr;
}

SDL_Surface* CTeskSurface::GetDirectPixels(SDL_Rect& area)
{
    if (m_bDirectKnown) {
        area = m_DirectArea;
        if (m_pDirectPixels)
            SDL_RenderFlush(m_pTarget->GetRenderer()); // whatever SDL has yet to draw goes first
        return m_pDirectPixels;
    }
    m_DirectArea = SDL_Rect{0, 0, 0, 0};
    m_pDirectPixels = FindDirectPixels(m_DirectArea);
    m_bDirectKnown = m_pTarget != nullptr;
    area = m_DirectArea;
    return m_pDirectPixels;
}

SDL_Surface* CTeskSurface::FindDirectPixels(SDL_Rect& area)
{
    SDL_Surface* pPixels = m_pTarget && m_bDirectDrawing ? m_pTarget->GetPixels() : nullptr;
    if (!pPixels || pPixels->format->format != SDL_PIXELFORMAT_ARGB8888)
        return nullptr;
    SDL_Renderer* pRenderer = m_pTarget->GetRenderer();
    float flScaleX = 0.0f, flScaleY = 0.0f;
    SDL_RenderGetScale(pRenderer, &flScaleX, &flScaleY);
    if (flScaleX != 1.0f || flScaleY != 1.0f)
        return nullptr;
    // What SDL draws is clipped to its viewport, and to the clip inside it; a viewport that
    // does not start at the pixels' corner would move what is drawn.
    SDL_RenderGetViewport(pRenderer, &area);
    if (area.x != 0 || area.y != 0)
        return nullptr;
    const SDL_Rect bounds{0, 0, pPixels->w, pPixels->h};
    SDL_Rect clip{0, 0, 0, 0};
    if (SDL_RenderIsClipEnabled(pRenderer))
        SDL_RenderGetClipRect(pRenderer, &clip);
    if ((SDL_RenderIsClipEnabled(pRenderer) && !SDL_IntersectRect(&area, &clip, &area)) ||
        !SDL_IntersectRect(&area, &bounds, &area))
        area = SDL_Rect{0, 0, 0, 0};
    // Whatever SDL has yet to draw goes first.
    SDL_RenderFlush(pRenderer);
    return pPixels;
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
    ForgetKnownFills({ox + x0, oy + y0, x1 - x0, y1 - y0});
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
    ForgetKnownFills({std::min(x0, x1) + ox, std::min(y0, y1) + oy, std::abs(x1 - x0) + 1,
                      std::abs(y1 - y0) + 1});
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
    pTexture->m_bDrawn = true;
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
    ForgetKnownFills(dst);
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
    if (pTexture)
        pTexture->m_bDrawn = true;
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
    m_nKnownFills = 0; // the polygon may reach anywhere
    SDL_RenderGeometry(m_pTarget->GetRenderer(), pSDL, m_Vertices.data(), nVertices,
                       m_Indices.data(), static_cast<int>(m_Indices.size()));
}

} // namespace tesk2
