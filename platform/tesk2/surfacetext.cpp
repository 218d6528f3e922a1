// The surface's text: the text position, glyphs drawn from the atlas, shaped and plain lines,
// selections, underlines and the measures of characters and lines.
#include "corelib/utf8.h"
#include "surface.h"
#include "textlayout.h"

#include <algorithm>

namespace tesk2 {

namespace {
// The character that starts with the unit first (next: the unit after it, 0 at the end).
int DecodeCharacter(kchar first, kchar next, int& nUnits)
{
    return static_cast<int>(K_DecodeUTF16(first, next, nUnits));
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
    SDL_Texture* pPage = GetPageTexture(glyph.m_nPage);
    if (!pPage)
        return;
    ApplyClip(true);
    // A colour glyph keeps its own colours; only the text's alpha applies to it.
    if (glyph.m_bColor)
        SDL_SetTextureColorMod(pPage, 255, 255, 255);
    else
        SDL_SetTextureColorMod(pPage, c.r(), c.g(), c.b());
    SDL_SetTextureAlphaMod(pPage, c.a());
    const SDL_Rect dst{ctx.m_nOriginX - m_pTarget->GetScreenX() + x + glyph.m_nOffsetX,
                       ctx.m_nOriginY - m_pTarget->GetScreenY() + y + glyph.m_nOffsetY,
                       glyph.m_Rect.w, glyph.m_Rect.h};
    SDL_RenderCopy(m_pTarget->GetRenderer(), pPage, &glyph.m_Rect, &dst);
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
