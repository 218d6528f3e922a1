// The surface's paint context, drawing, textures and text.
#include "surface.h"

#include "kelm0/dbg.h"
#include "tesk/iteskpanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace tesk2 {

namespace {
std::string LowerName(const char* pszName)
{
    std::string name(pszName ? pszName : "");
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\\')
            c = '/';
    }
    return name;
}

int ClampByte(int n)
{
    return n < 0 ? 0 : (n > 255 ? 255 : n);
}
} // namespace

void CTeskSurface::PushPanelContext(PanelHandle hPanel, bool)
{
    ITeskPanel* pPanels = m_pHost ? m_pHost->GetPanelStore() : nullptr;
    Context ctx{hPanel, 0, 0, {0, 0, 0, 0}};
    if (pPanels) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        pPanels->GetAbsPos(hPanel, ctx.m_nOriginX, ctx.m_nOriginY);
        pPanels->GetClipRect(hPanel, x0, y0, x1, y1);
        ctx.m_Clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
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
    if (!bClip || m_Contexts.empty()) {
        if (m_bClipApplied)
            SDL_RenderSetClipRect(m_pTarget->m_pRenderer, nullptr);
        m_bClipApplied = false;
        return;
    }
    SDL_Rect clip = m_Contexts.back().m_Clip;
    clip.x -= m_pTarget->m_nScreenX;
    clip.y -= m_pTarget->m_nScreenY;
    if (m_bClipApplied && SDL_RectEquals(&clip, &m_AppliedClip))
        return;
    SDL_RenderSetClipRect(m_pTarget->m_pRenderer, &clip);
    m_AppliedClip = clip;
    m_bClipApplied = true;
}

// Returns false when nothing can be drawn: no target, no context, or an empty clip.
#define TESK_BEGIN_DRAW(originX, originY)                                                          \
    if (!m_pTarget || m_Contexts.empty() || m_Contexts.back().m_Clip.w <= 0 ||                     \
        m_Contexts.back().m_Clip.h <= 0)                                                           \
        return;                                                                                    \
    const int originX = m_Contexts.back().m_nOriginX - m_pTarget->m_nScreenX;                      \
    const int originY = m_Contexts.back().m_nOriginY - m_pTarget->m_nScreenY;

void CTeskSurface::FillRect(int x0, int y0, int x1, int y1)
{
    TESK_BEGIN_DRAW(ox, oy)
    Color c = Modulate(m_DrawColor);
    if (c.a() == 0 || x1 <= x0 || y1 <= y0)
        return;
    ApplyClip(true);
    SDL_Renderer* pRenderer = m_pTarget->m_pRenderer;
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
    TESK_BEGIN_DRAW(ox, oy)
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
    SDL_RenderGeometry(m_pTarget->m_pRenderer, nullptr, v, 4, kIndices, 6);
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
    TESK_BEGIN_DRAW(ox, oy)
    Color c = Modulate(m_DrawColor);
    if (c.a() == 0)
        return;
    ApplyClip(true);
    SDL_SetRenderDrawColor(m_pTarget->m_pRenderer, c.r(), c.g(), c.b(), c.a());
    SDL_RenderDrawLine(m_pTarget->m_pRenderer, ox + x0, oy + y0, ox + x1, oy + y1);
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
    TESK_BEGIN_DRAW(ox, oy)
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
    SDL_RenderCopy(m_pTarget->m_pRenderer, pSDL, nullptr, &dst);
}

void CTeskSurface::DrawTexturedPolygon(int nVertices, const TeskVertex_t* pVertices, bool bClip)
{
    TESK_BEGIN_DRAW(ox, oy)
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
    SDL_RenderGeometry(m_pTarget->m_pRenderer, pSDL, m_Vertices.data(), nVertices, m_Indices.data(),
                       static_cast<int>(m_Indices.size()));
}

CTeskSurface::Texture* CTeskSurface::LookupTexture(int nTextureId)
{
    if (nTextureId < 1 || nTextureId > static_cast<int>(m_Textures.size()))
        return nullptr;
    return m_Textures[nTextureId - 1].get();
}

// The texture's SDL texture for the current target, uploaded when its pixels changed.
SDL_Texture* CTeskSurface::GetSDLTexture(Texture& texture)
{
    if (!texture.m_pImage || texture.m_pImage->m_nWide <= 0 || texture.m_pImage->m_nTall <= 0)
        return nullptr;
    Texture::PerTarget* pUpload = nullptr;
    for (auto& upload : texture.m_Uploads)
        if (upload.m_nSerial == m_pTarget->m_nSerial)
            pUpload = &upload;
    if (pUpload && pUpload->m_nVersion == texture.m_nVersion)
        return pUpload->m_pTexture;
    const TextureImage& image = *texture.m_pImage;
    if (pUpload) {
        int w = 0, h = 0;
        SDL_QueryTexture(pUpload->m_pTexture, nullptr, nullptr, &w, &h);
        if (w != image.m_nWide || h != image.m_nTall) {
            SDL_DestroyTexture(pUpload->m_pTexture);
            pUpload->m_pTexture = nullptr;
        }
    } else {
        texture.m_Uploads.push_back({m_pTarget->m_nSerial, nullptr, -1});
        pUpload = &texture.m_Uploads.back();
    }
    if (!pUpload->m_pTexture) {
        pUpload->m_pTexture =
            SDL_CreateTexture(m_pTarget->m_pRenderer, SDL_PIXELFORMAT_ABGR8888,
                              SDL_TEXTUREACCESS_STATIC, image.m_nWide, image.m_nTall);
        if (!pUpload->m_pTexture)
            return nullptr;
        SDL_SetTextureBlendMode(pUpload->m_pTexture, SDL_BLENDMODE_BLEND);
    }
    // ABGR8888 as a packed 32-bit value is the byte order R, G, B, A on little-endian machines.
    SDL_UpdateTexture(pUpload->m_pTexture, nullptr, image.m_Rgba.data(), image.m_nWide * 4);
    pUpload->m_nVersion = texture.m_nVersion;
    return pUpload->m_pTexture;
}

SDL_Texture* CTeskSurface::GetPageTexture(int nPage)
{
    if (nPage >= static_cast<int>(m_PageTextures.size()))
        m_PageTextures.resize(nPage + 1);
    const AtlasPage& page = m_Fonts.GetPage(nPage);
    PageTexture* pEntry = nullptr;
    for (auto& entry : m_PageTextures[nPage])
        if (entry.m_nSerial == m_pTarget->m_nSerial)
            pEntry = &entry;
    if (!pEntry) {
        m_PageTextures[nPage].push_back({m_pTarget->m_nSerial, nullptr, -1});
        pEntry = &m_PageTextures[nPage].back();
        pEntry->m_pTexture =
            SDL_CreateTexture(m_pTarget->m_pRenderer, SDL_PIXELFORMAT_ARGB8888,
                              SDL_TEXTUREACCESS_STATIC, page.m_pSurface->w, page.m_pSurface->h);
        if (pEntry->m_pTexture)
            SDL_SetTextureBlendMode(pEntry->m_pTexture, SDL_BLENDMODE_BLEND);
    }
    if (pEntry->m_pTexture && pEntry->m_nVersion != page.m_nVersion) {
        SDL_UpdateTexture(pEntry->m_pTexture, nullptr, page.m_pSurface->pixels,
                          page.m_pSurface->pitch);
        pEntry->m_nVersion = page.m_nVersion;
    }
    return pEntry->m_pTexture;
}

void CTeskSurface::ReleaseTargetTextures(int nSerial)
{
    for (auto& pTexture : m_Textures) {
        if (!pTexture)
            continue;
        auto& uploads = pTexture->m_Uploads;
        for (auto it = uploads.begin(); it != uploads.end();) {
            if (it->m_nSerial == nSerial) {
                SDL_DestroyTexture(it->m_pTexture);
                it = uploads.erase(it);
            } else
                ++it;
        }
    }
    for (auto& entries : m_PageTextures)
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->m_nSerial == nSerial) {
                SDL_DestroyTexture(it->m_pTexture);
                it = entries.erase(it);
            } else
                ++it;
        }
}

int CTeskSurface::CreateTexture(bool)
{
    auto pTexture = std::make_unique<Texture>();
    if (!m_FreeTextureIds.empty()) {
        int nId = m_FreeTextureIds.back();
        m_FreeTextureIds.pop_back();
        m_Textures[nId - 1] = std::move(pTexture);
        return nId;
    }
    m_Textures.push_back(std::move(pTexture));
    return static_cast<int>(m_Textures.size());
}

void CTeskSurface::DestroyTexture(int nTextureId)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture)
        return;
    for (auto& upload : pTexture->m_Uploads)
        SDL_DestroyTexture(upload.m_pTexture);
    if (!pTexture->m_Name.empty()) {
        auto it = m_TextureByName.find(LowerName(pTexture->m_Name.c_str()));
        if (it != m_TextureByName.end() && it->second == nTextureId)
            m_TextureByName.erase(it);
    }
    if (m_nBoundTexture == nTextureId)
        m_nBoundTexture = 0;
    m_Textures[nTextureId - 1].reset();
    m_FreeTextureIds.push_back(nTextureId);
}

int CTeskSurface::FindTexture(const char* pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return -1;
    auto it = m_TextureByName.find(LowerName(pszFileName));
    return it == m_TextureByName.end() ? -1 : it->second;
}

void CTeskSurface::SetTextureFile(int nTextureId, const char* pszFileName, int, bool bForceReload)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || !pszFileName)
        return;
    std::string key = LowerName(pszFileName);
    if (!bForceReload && pTexture->m_pImage && LowerName(pTexture->m_Name.c_str()) == key)
        return;
    if (!pTexture->m_Name.empty()) {
        auto it = m_TextureByName.find(LowerName(pTexture->m_Name.c_str()));
        if (it != m_TextureByName.end() && it->second == nTextureId)
            m_TextureByName.erase(it);
    }
    pTexture->m_Name = pszFileName;
    // The name is remembered even when the file cannot be read, so FindTexture finds the
    // (empty) texture and callers do not create a new one for each attempt.
    m_TextureByName.emplace(key, nTextureId);
    std::shared_ptr<const TextureImage> pImage = LoadImageFile(pszFileName);
    static const auto s_pEmpty = std::make_shared<const TextureImage>();
    pTexture->m_pImage = pImage ? pImage : s_pEmpty;
    ++pTexture->m_nVersion;
}

bool CTeskSurface::GetTextureFile(int nTextureId, char* pszBuffer, int nBufferSize)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || pTexture->m_Name.empty() || !pszBuffer || nBufferSize <= 0)
        return false;
    snprintf(pszBuffer, static_cast<size_t>(nBufferSize), "%s", pTexture->m_Name.c_str());
    return true;
}

void CTeskSurface::GetTextureSize(int nTextureId, int& nWide, int& nTall)
{
    Texture* pTexture = LookupTexture(nTextureId);
    nWide = nTall = 0;
    if (pTexture && pTexture->m_pImage) {
        nWide = pTexture->m_pImage->m_nWide;
        nTall = pTexture->m_pImage->m_nTall;
    }
}

void CTeskSurface::SetTextureRGBA(int nTextureId, const unsigned char* pPixels, int nWide,
                                  int nTall)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || !pPixels || nWide <= 0 || nTall <= 0 || nWide > 16384 || nTall > 16384)
        return;
    auto pImage = std::make_shared<TextureImage>();
    pImage->m_nWide = nWide;
    pImage->m_nTall = nTall;
    size_t nBytes = static_cast<size_t>(nWide) * static_cast<size_t>(nTall) * 4;
    pImage->m_Rgba.resize(nBytes);
    // The caller's bytes are B, G, R, A; the texture keeps R, G, B, A.
    for (size_t i = 0; i < nBytes; i += 4) {
        pImage->m_Rgba[i + 0] = pPixels[i + 2];
        pImage->m_Rgba[i + 1] = pPixels[i + 1];
        pImage->m_Rgba[i + 2] = pPixels[i + 0];
        pImage->m_Rgba[i + 3] = pPixels[i + 3];
    }
    pTexture->m_pImage = std::move(pImage);
    ++pTexture->m_nVersion;
}

void CTeskSurface::SetTextPos(int x, int y)
{
    m_nTextX = x;
    m_nTextY = y;
}

void CTeskSurface::GetTextPos(int& x, int& y)
{
    x = m_nTextX;
    y = m_nTextY;
}

void CTeskSurface::DrawGlyph(kchar ch)
{
    const Glyph* pGlyph = m_Fonts.GetGlyph(m_hTextFont, ch);
    if (!pGlyph)
        return;
    int nAdvance = pGlyph->m_nA + pGlyph->m_nB + pGlyph->m_nC;
    Color c = Modulate(m_TextColor);
    if (m_pTarget && !m_Contexts.empty() && c.a() != 0) {
        const Context& ctx = m_Contexts.back();
        int ox = ctx.m_nOriginX - m_pTarget->m_nScreenX;
        int oy = ctx.m_nOriginY - m_pTarget->m_nScreenY;
        if (pGlyph->m_nPage >= 0 && ctx.m_Clip.w > 0 && ctx.m_Clip.h > 0) {
            SDL_Texture* pPage = GetPageTexture(pGlyph->m_nPage);
            if (pPage) {
                ApplyClip(true);
                SDL_SetTextureColorMod(pPage, c.r(), c.g(), c.b());
                SDL_SetTextureAlphaMod(pPage, c.a());
                SDL_Rect dst{ox + m_nTextX + pGlyph->m_nOffsetX, oy + m_nTextY + pGlyph->m_nOffsetY,
                             pGlyph->m_Rect.w, pGlyph->m_Rect.h};
                SDL_RenderCopy(m_pTarget->m_pRenderer, pPage, &pGlyph->m_Rect, &dst);
            }
        }
        if (m_Fonts.IsUnderlined(m_hTextFont) && nAdvance > 0) {
            Color saved = m_DrawColor;
            m_DrawColor = m_TextColor;
            int y = m_nTextY + m_Fonts.GetAscent(m_hTextFont) + 1;
            FillRect(m_nTextX, y, m_nTextX + nAdvance, y + 1);
            m_DrawColor = saved;
        }
    }
    m_nTextX += nAdvance;
}

void CTeskSurface::PrintText(const kchar* pwszText, int nLength, int)
{
    if (!pwszText || m_hTextFont == 0)
        return;
    for (int i = 0; i < nLength && pwszText[i]; ++i)
        DrawGlyph(pwszText[i]);
}

void CTeskSurface::PrintChar(kchar ch, int)
{
    if (m_hTextFont != 0)
        DrawGlyph(ch);
}

int CTeskSurface::GetCharWidth(HFont hFont, int ch)
{
    int a = 0, b = 0, c = 0;
    GetCharABC(hFont, ch, a, b, c);
    return a + b + c;
}

void CTeskSurface::GetCharABC(HFont hFont, int ch, int& a, int& b, int& c)
{
    const Glyph* pGlyph = m_Fonts.GetGlyph(hFont, ch);
    a = pGlyph ? pGlyph->m_nA : 0;
    b = pGlyph ? pGlyph->m_nB : 0;
    c = pGlyph ? pGlyph->m_nC : 0;
}

void CTeskSurface::GetTextSize(HFont hFont, const kchar* pwszText, int& nWide, int& nTall)
{
    nWide = nTall = 0;
    if (hFont == 0 || !pwszText)
        return;
    int nHeight = m_Fonts.GetHeight(hFont);
    int nLine = 0;
    nTall = nHeight;
    for (const kchar* p = pwszText; *p; ++p) {
        if (*p == u'\n') {
            nTall += nHeight;
            nLine = 0;
            continue;
        }
        nLine += GetCharWidth(hFont, *p);
        nWide = std::max(nWide, nLine);
    }
}

} // namespace tesk2
