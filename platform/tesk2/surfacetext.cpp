// The surface's text: the text position, glyphs drawn from the atlas, shaped and plain lines,
// selections, underlines and the measures of characters and lines.
#include "corelib/utf8.h"
#include "surface.h"
#include "textlayout.h"

#include <algorithm>
#include <cstring>

namespace tesk2 {

namespace {
// The character that starts with the unit first (next: the unit after it, 0 at the end).
int DecodeCharacter(kchar first, kchar next, int& nUnits)
{
    return static_cast<int>(K_DecodeUTF16(first, next, nUnits));
}

// The part of the page's src that a blit to dst changes inside the area (clipped), clipped as
// SDL clips a blit: to the page, then to the area; src moves to where that part starts. False
// when nothing is left.
bool ClipGlyph(const SDL_Surface* pPage, SDL_Rect& src, SDL_Rect dst, const SDL_Rect& area,
               SDL_Rect& clipped)
{
    const SDL_Rect page{0, 0, pPage->w, pPage->h};
    if (!SDL_IntersectRect(&src, &page, &clipped))
        return false;
    dst.x += clipped.x - src.x;
    dst.y += clipped.y - src.y;
    dst.w = clipped.w;
    dst.h = clipped.h;
    src = clipped;
    if (!SDL_IntersectRect(&dst, &area, &clipped))
        return false;
    src.x += clipped.x - dst.x;
    src.y += clipped.y - dst.y;
    return true;
}

// The pixels' row y from x on.
Uint32* PixelRow(SDL_Surface* pPixels, int x, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(pPixels->pixels) + y * pPixels->pitch) + x;
}

#if defined(__SSE2__)
// Four pixels at pOut blended with four source pixels: lanes takes two of each, their bytes in
// 16-bit lanes, and gives the two blended.
template <typename Lanes> void BlendFour(Uint32* pOut, __m128i in, const Lanes& lanes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pOut));
    const __m128i lo = lanes(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(out, zero));
    const __m128i hi = lanes(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(out, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_packus_epi16(lo, hi));
}
#endif

// The glyph's white ink blended at dst (inside the pixels' area) in the colour of the ink
// table, from its coverage run (src: its place in the page, its run's width and height): the
// bytes BlendGlyph gives for the same pixels of its page. Each pixel adds what its coverage
// adds in that colour, and the pixel below keeps (255 - that alpha) / 255 of itself.
void BlendCoverage(const SDL_Surface* pPage, const uint8_t* pCoverage, SDL_Rect src, SDL_Rect dst,
                   const SDL_Rect& area, SDL_Surface* pPixels, const GlyphInkTable& ink)
{
    const SDL_Rect glyph = src;
    SDL_Rect clipped{0, 0, 0, 0};
    if (!ClipGlyph(pPage, src, dst, area, clipped))
        return;
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi16(255);
    auto AddLanes = [&](__m128i added, __m128i below) {
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(added, 0xFF), 0xFF);
        return _mm_add_epi16(added, Div255Lanes(_mm_mullo_epi16(below, _mm_sub_epi16(full, sa))));
    };
#endif
    for (int row = 0; row < clipped.h; ++row) {
        const uint8_t* pIn = pCoverage + (src.y - glyph.y + row) * glyph.w + (src.x - glyph.x);
        Uint32* pOut = PixelRow(pPixels, clipped.x, clipped.y + row);
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= clipped.w; i += 4) {
            uint32_t nFour = 0;
            memcpy(&nFour, pIn + i, 4);
            if (nFour == 0)
                continue; // four pixels without ink
            const __m128i added = _mm_setr_epi32(static_cast<int>(ink.m_Added[pIn[i]]),
                                                 static_cast<int>(ink.m_Added[pIn[i + 1]]),
                                                 static_cast<int>(ink.m_Added[pIn[i + 2]]),
                                                 static_cast<int>(ink.m_Added[pIn[i + 3]]));
            BlendFour(pOut + i, added, AddLanes);
        }
#endif
        for (; i < clipped.w; ++i) {
            if (pIn[i] == 0)
                continue;
            const Uint32 nAdded = ink.m_Added[pIn[i]];
            const unsigned inva = 255 - (nAdded >> 24), d = pOut[i];
            pOut[i] =
                nAdded + (Div255((d >> 24) * inva) << 24 | Div255(((d >> 16) & 255) * inva) << 16 |
                          Div255(((d >> 8) & 255) * inva) << 8 | Div255((d & 255) * inva));
        }
    }
}

// The part src of the page blended at dst (inside the pixels' area) in the colour, with the
// pixels SDL's software renderer gives for a texture under colour and alpha modulation: each
// source pixel's colour modulated, its alpha modulated, the colour premultiplied by that alpha,
// and each channel of the pixel below (alpha too) kept at (255 - alpha) / 255 of itself, in
// integers that round down.
void BlendGlyph(const SDL_Surface* pPage, SDL_Rect src, SDL_Rect dst, const SDL_Rect& area,
                SDL_Surface* pPixels, Color c)
{
    SDL_Rect clipped{0, 0, 0, 0};
    if (!ClipGlyph(pPage, src, dst, area, clipped))
        return;
    const unsigned r = c.r(), g = c.g(), b = c.b(), a = c.a();
#if defined(__SSE2__)
    // Two pixels' B, G, R, A in 16-bit lanes, the source's and the one below.
    const __m128i zero = _mm_setzero_si128();
    const __m128i modulate = _mm_setr_epi16(
        static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a),
        static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a));
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i full = _mm_set1_epi16(255);
    auto BlendLanes = [&](__m128i in, __m128i below) {
        const __m128i m = Div255Lanes(_mm_mullo_epi16(in, modulate));
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0xFF), 0xFF);
        // The colour premultiplied by the alpha; the alpha itself as it is.
        const __m128i premultiplied = Div255Lanes(_mm_mullo_epi16(m, sa));
        const __m128i added =
            _mm_or_si128(_mm_andnot_si128(alphaLanes, premultiplied), _mm_and_si128(alphaLanes, m));
        const __m128i kept = Div255Lanes(_mm_mullo_epi16(below, _mm_sub_epi16(full, sa)));
        return _mm_add_epi16(added, kept);
    };
#endif
    for (int row = 0; row < clipped.h; ++row) {
        const Uint32* pIn =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pPage->pixels) +
                                            (src.y + row) * pPage->pitch) +
            src.x;
        Uint32* pOut = PixelRow(pPixels, clipped.x, clipped.y + row);
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= clipped.w; i += 4) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(in, 24), zero)) == 0xFFFF)
                continue; // four pixels without ink
            BlendFour(pOut + i, in, BlendLanes);
        }
#endif
        for (; i < clipped.w; ++i) {
            const Uint32 s = pIn[i];
            const unsigned sa = Div255((s >> 24) * a);
            if (sa == 0)
                continue; // the pixel below stays as it is
            const unsigned inva = 255 - sa, d = pOut[i];
            const unsigned sr = Div255(Div255(((s >> 16) & 255) * r) * sa);
            const unsigned sg = Div255(Div255(((s >> 8) & 255) * g) * sa);
            const unsigned sb = Div255(Div255((s & 255) * b) * sa);
            pOut[i] = (sa + Div255((d >> 24) * inva)) << 24 |
                      (sr + Div255(((d >> 16) & 255) * inva)) << 16 |
                      (sg + Div255(((d >> 8) & 255) * inva)) << 8 | (sb + Div255((d & 255) * inva));
        }
    }
}
} // namespace

void CTeskSurface::SetTextPos(int x, int y)
{
    m_nPendingHighSurrogate = 0;
    m_nTextX = x;
    m_nTextY = y;
}

void CTeskSurface::GetTextPos(int& x, int& y)
{
    x = m_nTextX;
    y = m_nTextY;
}

void CTeskSurface::DrawGlyphImage(const Glyph& glyph, int x, int y, Color color)
{
    const Color c = Modulate(color);
    if (!m_pTarget || m_Contexts.empty() || c.a() == 0 || glyph.m_nPage < 0)
        return;
    const Context& ctx = m_Contexts.back();
    if (ctx.m_Clip.w <= 0 || ctx.m_Clip.h <= 0)
        return;
    ApplyClip(true);
    const SDL_Rect dst{ctx.m_nOriginX - m_pTarget->GetScreenX() + x + glyph.m_nOffsetX,
                       ctx.m_nOriginY - m_pTarget->GetScreenY() + y + glyph.m_nOffsetY,
                       glyph.m_Rect.w, glyph.m_Rect.h};
    // A plain glyph in a colour other than white blends straight from its page into the backing
    // pixels: SDL's own copy costs more per glyph than the glyph's few pixels do. (A white one
    // SDL blends by another formula.)
    const SDL_Surface* pPageImage = m_Fonts.GetPage(glyph.m_nPage).m_pSurface;
    SDL_Rect area{0, 0, 0, 0};
    if (!glyph.m_bColor && (c.r() != 255 || c.g() != 255 || c.b() != 255) && pPageImage &&
        pPageImage->format->format == SDL_PIXELFORMAT_ARGB8888)
        if (SDL_Surface* pPixels = GetDirectPixels(area)) {
            const AtlasPage& page = m_Fonts.GetPage(glyph.m_nPage);
            if (glyph.m_nCoverage >= 0)
                BlendCoverage(pPageImage, page.m_Coverage.data() + glyph.m_nCoverage, glyph.m_Rect,
                              dst, area, pPixels, GetGlyphInkTable(c));
            else
                BlendGlyph(pPageImage, glyph.m_Rect, dst, area, pPixels, c);
            ForgetKnownFills(dst);
            return;
        }
    SDL_Texture* pPage = GetPageTexture(glyph.m_nPage);
    if (!pPage)
        return;
    // A colour glyph keeps its own colours; only the text's alpha applies to it.
    if (glyph.m_bColor)
        SDL_SetTextureColorMod(pPage, 255, 255, 255);
    else
        SDL_SetTextureColorMod(pPage, c.r(), c.g(), c.b());
    SDL_SetTextureAlphaMod(pPage, c.a());
    ForgetKnownFills(dst);
    SDL_RenderCopy(m_pTarget->GetRenderer(), pPage, &glyph.m_Rect, &dst);
}

const GlyphInkTable& CTeskSurface::GetGlyphInkTable(Color color)
{
    const uint32_t nColor = static_cast<uint32_t>(color.r()) << 24 |
                            static_cast<uint32_t>(color.g()) << 16 |
                            static_cast<uint32_t>(color.b()) << 8 | color.a();
    const GlyphInkTable& last = m_GlyphInkTables[m_nLastGlyphInkTable];
    if (last.m_bFilled && last.m_nColor == nColor)
        return last;
    for (int i = 0; i < kGlyphInkTables; ++i)
        if (m_GlyphInkTables[i].m_bFilled && m_GlyphInkTables[i].m_nColor == nColor) {
            m_nLastGlyphInkTable = i;
            return m_GlyphInkTables[i];
        }
    m_nLastGlyphInkTable = m_nNextGlyphInkTable;
    GlyphInkTable& table = m_GlyphInkTables[m_nNextGlyphInkTable];
    m_nNextGlyphInkTable = (m_nNextGlyphInkTable + 1) % kGlyphInkTables;
    table.m_nColor = nColor;
    table.m_bFilled = true;
    // The blend's own steps for a white pixel: its channels modulated, then premultiplied.
    const unsigned channels[3] = {static_cast<unsigned>(color.b()),
                                  static_cast<unsigned>(color.g()),
                                  static_cast<unsigned>(color.r())};
    for (unsigned nCoverage = 0; nCoverage < 256; ++nCoverage) {
        const unsigned sa = Div255(nCoverage * color.a());
        uint32_t nAdded = sa << 24;
        for (int k = 0; k < 3; ++k)
            nAdded |= Div255(Div255(255 * channels[k]) * sa) << (8 * k);
        table.m_Added[nCoverage] = nAdded;
    }
    return table;
}

void CTeskSurface::DrawUnderline(int nWide)
{
    if (!m_Fonts.IsUnderlined(m_hTextFont) || nWide <= 0 || !m_pTarget || m_Contexts.empty() ||
        Modulate(m_TextColor).a() == 0)
        return;
    const Color saved = m_DrawColor;
    m_DrawColor = m_TextColor;
    const int y = m_nTextY + m_Fonts.GetAscent(m_hTextFont) + 1;
    FillRect(m_nTextX, y, m_nTextX + nWide, y + 1);
    m_DrawColor = saved;
}

void CTeskSurface::DrawGlyph(int ch)
{
    const Glyph* pGlyph = m_Fonts.GetGlyph(m_hTextFont, ch);
    if (!pGlyph)
        return;
    const int nAdvance = pGlyph->m_nA + pGlyph->m_nB + pGlyph->m_nC;
    DrawGlyphImage(*pGlyph, m_nTextX, m_nTextY, m_TextColor);
    DrawUnderline(nAdvance);
    m_nTextX += nAdvance;
}

void CTeskSurface::PrintText(const kchar* pwszText, int nLength, int)
{
    PrintTextSelected(pwszText, nLength, 0, 0, m_TextColor);
}

void CTeskSurface::PrintTextSelected(const kchar* pwszText, int nLength, int nFirst, int nEnd,
                                     Color selected)
{
    m_nPendingHighSurrogate = 0;
    if (!pwszText || m_hTextFont == 0)
        return;
    int nUsed = 0;
    while (nUsed < nLength && pwszText[nUsed])
        ++nUsed;
    const Color normal = m_TextColor;
    const ShapedLine* pLine =
        IsPlainText(pwszText, nUsed) ? nullptr : m_Shaper.Shape(m_hTextFont, pwszText, nUsed);
    if (!pLine) {
        // Glyph by glyph from the code point glyphs.
        for (int i = 0, nUnits = 1; i < nUsed; i += nUnits) {
            m_TextColor = i >= nFirst && i < nEnd ? selected : normal;
            DrawGlyph(DecodeCharacter(pwszText[i], i + 1 < nUsed ? pwszText[i + 1] : 0, nUnits));
        }
        m_TextColor = normal;
        return;
    }
    for (const PlacedGlyph& placed : pLine->m_Glyphs) {
        const bool bSelected = placed.m_nUnit >= nFirst && placed.m_nUnit < nEnd;
        DrawGlyphImage(placed.m_Glyph, m_nTextX + placed.m_nX, m_nTextY + placed.m_nY,
                       bSelected ? selected : normal);
    }
    DrawUnderline(pLine->m_nWide);
    m_nTextX += pLine->m_nWide;
}

void CTeskSurface::PrintChar(kchar ch, int)
{
    if (m_hTextFont == 0)
        return;
    // A pair given unit by unit is drawn once its second half arrives.
    const kchar pending = m_nPendingHighSurrogate;
    m_nPendingHighSurrogate = 0;
    int nUnits = 1;
    if (pending && K_IsLowSurrogate(ch)) {
        DrawGlyph(DecodeCharacter(pending, ch, nUnits));
        return;
    }
    if (pending)
        DrawGlyph(K_REPLACEMENT_CHARACTER);
    if (K_IsHighSurrogate(ch))
        m_nPendingHighSurrogate = ch;
    else
        DrawGlyph(DecodeCharacter(ch, 0, nUnits));
}

int CTeskSurface::LayoutText(HFont hFont, const kchar* pwszText, int nLength, TeskTextUnit* pUnits)
{
    if (!pUnits || nLength <= 0)
        return 0;
    if (!pwszText || hFont == 0) {
        std::fill(pUnits, pUnits + nLength, TeskTextUnit{0, 0, true, false});
        return 0;
    }
    if (const ShapedLine* pLine =
            IsPlainText(pwszText, nLength) ? nullptr : m_Shaper.Shape(hFont, pwszText, nLength)) {
        std::copy(pLine->m_Units.begin(), pLine->m_Units.end(), pUnits);
        return pLine->m_nWide;
    }
    // Glyph by glyph: every character is its own cluster, left to right.
    int x = 0;
    for (int i = 0, nUnits = 1; i < nLength; i += nUnits) {
        const int ch = DecodeCharacter(pwszText[i], i + 1 < nLength ? pwszText[i + 1] : 0, nUnits);
        const int nWide =
            IsControlCharacter(static_cast<uint32_t>(ch)) ? 0 : GetCharWidth(hFont, ch);
        pUnits[i] = TeskTextUnit{x, nWide, true, false};
        for (int k = 1; k < nUnits; ++k)
            pUnits[i + k] = TeskTextUnit{x, 0, false, false};
        x += nWide;
    }
    return x;
}

int CTeskSurface::GetCharWidth(HFont hFont, int ch)
{
    int a = 0, b = 0, c = 0;
    GetCharABC(hFont, ch, a, b, c);
    return a + b + c;
}

void CTeskSurface::GetCharABC(HFont hFont, int ch, int& a, int& b, int& c)
{
    // Half of a surrogate pair is no character: a pair is measured by its code point.
    const Glyph* pGlyph =
        K_IsHighSurrogate(ch) || K_IsLowSurrogate(ch) ? nullptr : m_Fonts.GetGlyph(hFont, ch);
    a = pGlyph ? pGlyph->m_nA : 0;
    b = pGlyph ? pGlyph->m_nB : 0;
    c = pGlyph ? pGlyph->m_nC : 0;
}

void CTeskSurface::GetTextInkBeyondLine(HFont hFont, const kchar* pwszText, int nLength,
                                        int& nAbove, int& nBelow)
{
    nAbove = nBelow = 0;
    if (hFont == 0 || !pwszText || IsPlainText(pwszText, nLength))
        return; // plain ASCII is the font's own
    if (const ShapedLine* pLine = m_Shaper.Shape(hFont, pwszText, nLength)) {
        nAbove = pLine->m_nInkAbove;
        nBelow = pLine->m_nInkBelow;
    }
}

void CTeskSurface::GetTextSize(HFont hFont, const kchar* pwszText, int& nWide, int& nTall)
{
    nWide = nTall = 0;
    if (hFont == 0 || !pwszText)
        return;
    const int nHeight = m_Fonts.GetHeight(hFont);
    nTall = nHeight;
    for (const kchar* pLine = pwszText;;) {
        const kchar* pEnd = pLine;
        while (*pEnd && *pEnd != u'\n')
            ++pEnd;
        const int nLength = static_cast<int>(pEnd - pLine);
        int nLine = 0;
        if (const ShapedLine* pShaped =
                IsPlainText(pLine, nLength) ? nullptr : m_Shaper.Shape(hFont, pLine, nLength)) {
            nLine = pShaped->m_nWide;
        } else {
            for (int i = 0, nUnits = 1; i < nLength; i += nUnits)
                nLine += GetCharWidth(
                    hFont, DecodeCharacter(pLine[i], i + 1 < nLength ? pLine[i + 1] : 0, nUnits));
        }
        nWide = std::max(nWide, nLine);
        if (!*pEnd)
            break;
        nTall += nHeight;
        pLine = pEnd + 1;
    }
}

} // namespace tesk2
