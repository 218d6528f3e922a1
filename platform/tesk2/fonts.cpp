// Font matching, glyph metrics and the glyph atlas; the procedural "Marlett" symbols.
#include "fonts.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"

#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <future>
#include <mutex>

namespace tesk2 {

namespace {
constexpr int kAtlasSize = 512;
constexpr int kMaxFontTall = 256;

bool IsSymbolFamily(const std::string& family)
{
    return K_CompareNoCase(family.c_str(), "Marlett") == 0;
}

bool SameDesc(const FontDesc& a, const FontDesc& b)
{
    return K_CompareNoCase(a.m_Family.c_str(), b.m_Family.c_str()) == 0 && a.m_nTall == b.m_nTall &&
           a.m_nWeight == b.m_nWeight && a.m_bItalic == b.m_bItalic &&
           a.m_bUnderline == b.m_bUnderline && a.m_bAntialias == b.m_bAntialias;
}

// Opens a face at the largest point size whose line height does not exceed nTall, with the
// description's weight and hinting. Null when the file does not open.
TTF_Font* OpenSized(const std::string& file, int nIndex, int nTall, const FontDesc& desc)
{
    TTF_Font* pTTF = TTF_OpenFontIndex(file.c_str(), nTall, nIndex);
    if (!pTTF) {
        DevWarning("tesk2: cannot open font %s: %s\n", file.c_str(), TTF_GetError());
        return nullptr;
    }
    // Line height grows with the point size; step down from the tall, then up while it fits.
    int nSize = nTall;
    while (nSize > 1 && TTF_FontHeight(pTTF) > nTall)
        TTF_SetFontSize(pTTF, --nSize);
    while (nSize < kMaxFontTall) {
        TTF_SetFontSize(pTTF, nSize + 1);
        if (TTF_FontHeight(pTTF) > nTall) {
            TTF_SetFontSize(pTTF, nSize);
            break;
        }
        ++nSize;
    }
    int nStyle = desc.m_nWeight >= 600 && !strcasestr(file.c_str(), "bold") ? TTF_STYLE_BOLD
                                                                            : TTF_STYLE_NORMAL;
    TTF_SetFontStyle(pTTF, nStyle);
    TTF_SetFontHinting(pTTF, desc.m_bAntialias ? TTF_HINTING_LIGHT : TTF_HINTING_MONO);
    return pTTF;
}

// A face for text must at least draw Latin letters; a symbol or picture font chosen in place of
// a missing family would leave the text invisible.
bool DrawsLatin(TTF_Font* pTTF)
{
    return TTF_GlyphIsProvided32(pTTF, 'a') && TTF_GlyphIsProvided32(pTTF, 'A');
}
} // namespace

struct CFontManager::Face
{
    std::string m_File;
    int m_nIndex = 0;
    TTF_Font* m_pTTF = nullptr;
    int m_nAscent = 0;
};

struct CFontManager::Font
{
    FontDesc m_Desc;
    Face m_Primary;
    std::vector<Face> m_Fallbacks; // faces of other files for characters the primary lacks
    bool m_bSymbol = false;
    bool m_bBoxes = false; // no usable font file: characters are drawn as boxes
    bool m_bOpenTried = false;
    int m_nHeight = 0;
    int m_nAscent = 0;
    Glyph m_Ascii[128];
    bool m_AsciiReady[128] = {};
    std::unordered_map<int, Glyph> m_Others;
};

CFontManager::CFontManager() = default;

CFontManager::~CFontManager()
{
    for (auto& pFont : m_Fonts)
        Close(*pFont);
    for (auto& pPage : m_Pages)
        SDL_FreeSurface(pPage->m_pSurface);
    if (m_bTTFReady)
        TTF_Quit();
}

HFont CFontManager::FindOrCreate(const FontDesc& desc)
{
    for (size_t i = 0; i < m_Fonts.size(); ++i)
        if (SameDesc(m_Fonts[i]->m_Desc, desc))
            return static_cast<HFont>(i + 1);
    auto pFont = std::make_unique<Font>();
    pFont->m_Desc = desc;
    m_Fonts.push_back(std::move(pFont));
    return static_cast<HFont>(m_Fonts.size());
}

void CFontManager::Redefine(HFont hFont, const FontDesc& desc)
{
    Font* pFont = Lookup(hFont);
    if (!pFont || SameDesc(pFont->m_Desc, desc))
        return;
    Close(*pFont);
    pFont->m_Desc = desc;
}

bool CFontManager::IsValid(HFont hFont) const
{
    return Lookup(hFont) != nullptr;
}

const FontDesc* CFontManager::GetDesc(HFont hFont) const
{
    Font* pFont = Lookup(hFont);
    return pFont ? &pFont->m_Desc : nullptr;
}

CFontManager::Font* CFontManager::Lookup(HFont hFont) const
{
    if (hFont == 0 || hFont > m_Fonts.size())
        return nullptr;
    return m_Fonts[hFont - 1].get();
}

void CFontManager::Close(Font& font)
{
    if (font.m_Primary.m_pTTF)
        TTF_CloseFont(font.m_Primary.m_pTTF);
    font.m_Primary = Face();
    for (Face& face : font.m_Fallbacks)
        if (face.m_pTTF)
            TTF_CloseFont(face.m_pTTF);
    font.m_Fallbacks.clear();
    font.m_bBoxes = false;
    font.m_bOpenTried = false;
    font.m_nHeight = font.m_nAscent = 0;
    for (bool& bReady : font.m_AsciiReady)
        bReady = false;
    font.m_Others.clear();
}

namespace {
std::once_flag s_FontConfigStart;
std::shared_future<bool> s_FontConfigReady; // true once fontconfig is set up
} // namespace

void CFontManager::PrepareMatching()
{
    std::call_once(s_FontConfigStart, [] {
        s_FontConfigReady =
            std::async(std::launch::async, [] { return FcInit() != FcFalse; }).share();
    });
}

std::string CFontManager::MatchFile(const std::string& family, int nWeight, bool bItalic,
                                    int* pnIndex, int ch)
{
    static bool s_bFcReady = (PrepareMatching(), s_FontConfigReady.get());
    *pnIndex = 0;
    if (!s_bFcReady)
        return std::string();
    FcPattern* pPattern = FcPatternCreate();
    FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pPattern, FC_WEIGHT, FcWeightFromOpenType(nWeight > 0 ? nWeight : 400));
    FcPatternAddInteger(pPattern, FC_SLANT, bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pPattern, FC_SCALABLE, FcTrue);
    if (ch > 0) {
        FcCharSet* pCharSet = FcCharSetCreate();
        FcCharSetAddChar(pCharSet, static_cast<FcChar32>(ch));
        FcPatternAddCharSet(pPattern, FC_CHARSET, pCharSet);
        FcCharSetDestroy(pCharSet);
    }
    FcConfigSubstitute(nullptr, pPattern, FcMatchPattern);
    FcDefaultSubstitute(pPattern);
    FcResult result = FcResultNoMatch;
    FcPattern* pMatch = FcFontMatch(nullptr, pPattern, &result);
    std::string file;
    FcCharSet* pMatchChars = nullptr;
    if (pMatch && ch > 0 &&
        (FcPatternGetCharSet(pMatch, FC_CHARSET, 0, &pMatchChars) != FcResultMatch ||
         !FcCharSetHasChar(pMatchChars, static_cast<FcChar32>(ch)))) {
        FcPatternDestroy(pMatch); // the closest font does not have the character either
        pMatch = nullptr;
    }
    if (pMatch) {
        FcChar8* pszFile = nullptr;
        if (FcPatternGetString(pMatch, FC_FILE, 0, &pszFile) == FcResultMatch && pszFile)
            file = reinterpret_cast<const char*>(pszFile);
        int nIndex = 0;
        if (FcPatternGetInteger(pMatch, FC_INDEX, 0, &nIndex) == FcResultMatch)
            *pnIndex = nIndex;
        FcPatternDestroy(pMatch);
    }
    FcPatternDestroy(pPattern);
    return file;
}

TTF_Font* CFontManager::OpenPrimary(const Font& font, int nTall)
{
    const FontDesc& desc = font.m_Desc;
    int nIndex = 0;
    std::string file = MatchFile(desc.m_Family, desc.m_nWeight, desc.m_bItalic, &nIndex);
    TTF_Font* pTTF = file.empty() ? nullptr : OpenSized(file, nIndex, nTall, desc);
    if (pTTF && DrawsLatin(pTTF))
        return pTTF;
    if (pTTF)
        TTF_CloseFont(pTTF);
    const std::string sans = MatchFile("sans", desc.m_nWeight, desc.m_bItalic, &nIndex, 'a');
    pTTF = sans.empty() ? nullptr : OpenSized(sans, nIndex, nTall, desc);
    if (!pTTF)
        return nullptr;
    Warning("tesk2: no usable font for \"%s\"; using %s\n", desc.m_Family.c_str(), sans.c_str());
    return pTTF;
}

bool CFontManager::Open(Font& font)
{
    if (font.m_bOpenTried)
        return font.m_Primary.m_pTTF != nullptr || font.m_bSymbol || font.m_bBoxes;
    font.m_bOpenTried = true;
    int nTall = font.m_Desc.m_nTall < 1 ? 1 : font.m_Desc.m_nTall;
    if (nTall > kMaxFontTall)
        nTall = kMaxFontTall;
    if (IsSymbolFamily(font.m_Desc.m_Family)) {
        font.m_bSymbol = true;
        font.m_nHeight = font.m_nAscent = nTall;
        return true;
    }
    if (!m_bTTFReady)
        m_bTTFReady = TTF_Init() == 0;
    TTF_Font* pTTF = m_bTTFReady ? OpenPrimary(font, nTall) : nullptr;
    if (!pTTF) {
        Warning("tesk2: no font file at all for \"%s\"; text is drawn as boxes\n",
                font.m_Desc.m_Family.c_str());
        font.m_bBoxes = true;
        font.m_nHeight = nTall;
        font.m_nAscent = nTall - nTall / 5;
        return true;
    }
    font.m_Primary.m_pTTF = pTTF;
    font.m_Primary.m_nAscent = TTF_FontAscent(pTTF);
    font.m_nHeight = TTF_FontHeight(pTTF);
    font.m_nAscent = font.m_Primary.m_nAscent;
    return true;
}

const CFontManager::Face& CFontManager::FaceFor(Font& font, int ch)
{
    const Face& primary = font.m_Primary;
    if (ch < 0x20 || TTF_GlyphIsProvided32(primary.m_pTTF, static_cast<Uint32>(ch)))
        return primary;
    for (const Face& face : font.m_Fallbacks)
        if (TTF_GlyphIsProvided32(face.m_pTTF, static_cast<Uint32>(ch)))
            return face;
    const FontDesc& desc = font.m_Desc;
    int nIndex = 0;
    const std::string file = MatchFile(desc.m_Family, desc.m_nWeight, desc.m_bItalic, &nIndex, ch);
    if (file.empty())
        return primary;
    for (const Face& face : font.m_Fallbacks)
        if (face.m_File == file && face.m_nIndex == nIndex)
            return primary; // that face was asked already and lacks the glyph
    TTF_Font* pTTF = OpenSized(file, nIndex, font.m_nHeight, desc);
    if (!pTTF)
        return primary;
    font.m_Fallbacks.push_back(Face{file, nIndex, pTTF, TTF_FontAscent(pTTF)});
    const Face& added = font.m_Fallbacks.back();
    return TTF_GlyphIsProvided32(pTTF, static_cast<Uint32>(ch)) ? added : primary;
}

int CFontManager::GetHeight(HFont hFont)
{
    Font* pFont = Lookup(hFont);
    if (!pFont || !Open(*pFont))
        return 0;
    return pFont->m_nHeight;
}

int CFontManager::GetAscent(HFont hFont)
{
    Font* pFont = Lookup(hFont);
    if (!pFont || !Open(*pFont))
        return 0;
    return pFont->m_nAscent;
}

bool CFontManager::IsUnderlined(HFont hFont) const
{
    Font* pFont = Lookup(hFont);
    return pFont && pFont->m_Desc.m_bUnderline;
}

const Glyph* CFontManager::GetGlyph(HFont hFont, int ch)
{
    Font* pFont = Lookup(hFont);
    if (!pFont || !Open(*pFont))
        return nullptr;
    if (ch >= 0 && ch < 128) {
        if (!pFont->m_AsciiReady[ch]) {
            pFont->m_Ascii[ch] = MakeGlyph(*pFont, ch);
            pFont->m_AsciiReady[ch] = true;
        }
        return &pFont->m_Ascii[ch];
    }
    auto it = pFont->m_Others.find(ch);
    if (it == pFont->m_Others.end())
        it = pFont->m_Others.emplace(ch, MakeGlyph(*pFont, ch)).first;
    return &it->second;
}

Glyph CFontManager::MakeGlyph(Font& font, int ch)
{
    Glyph glyph;
    if (font.m_bSymbol) {
        SDL_Surface* pImage = RenderMarlettGlyph(ch, font.m_nHeight);
        glyph.m_nB = font.m_nHeight;
        if (pImage) {
            AddToAtlas(pImage, glyph);
            SDL_FreeSurface(pImage);
        }
        return glyph;
    }
    if (font.m_bBoxes)
        return MakeBoxGlyph(font, ch);
    if (ch < 0 || ch > 0x10FFFF)
        return glyph;
    const Face& face = FaceFor(font, ch);
    TTF_Font* pTTF = face.m_pTTF;
    int nMinX = 0, nMaxX = 0, nMinY = 0, nMaxY = 0, nAdvance = 0;
    if (TTF_GlyphMetrics32(pTTF, static_cast<Uint32>(ch), &nMinX, &nMaxX, &nMinY, &nMaxY,
                           &nAdvance) != 0)
        return glyph;
    glyph.m_nA = nMinX;
    glyph.m_nB = nMaxX - nMinX;
    glyph.m_nC = nAdvance - nMaxX;
    if (ch < 0x21 || nMaxX <= nMinX)
        return glyph; // blanks and control characters draw nothing
    SDL_Surface* pImage =
        font.m_Desc.m_bAntialias
            ? TTF_RenderGlyph32_Blended(pTTF, static_cast<Uint32>(ch), {255, 255, 255, 255})
            : nullptr;
    if (!pImage) {
        SDL_Surface* pSolid =
            TTF_RenderGlyph32_Solid(pTTF, static_cast<Uint32>(ch), {255, 255, 255, 255});
        if (pSolid) {
            pImage = SDL_ConvertSurfaceFormat(pSolid, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(pSolid);
        }
    }
    if (!pImage)
        return glyph;
    // The one-glyph image starts at the pen, shifted left by a negative bearing; a fallback
    // face's image is moved so that its baseline meets the font's.
    glyph.m_nOffsetX = nMinX < 0 ? nMinX : 0;
    glyph.m_nOffsetY = font.m_nAscent - face.m_nAscent;
    AddToAtlas(pImage, glyph);
    SDL_FreeSurface(pImage);
    return glyph;
}

Glyph CFontManager::MakeBoxGlyph(const Font& font, int ch)
{
    Glyph glyph;
    const int nWide = std::max(4, font.m_nHeight / 2);
    if (ch <= 0x20 || ch == 0xA0) {
        glyph.m_nC = nWide;
        return glyph;
    }
    // An outline from a third of the ascent down to the baseline, a blank column on each side.
    const int nTop = font.m_nAscent / 3;
    const int nBottom = std::max(nTop + 2, font.m_nAscent);
    SDL_Surface* pImage =
        SDL_CreateRGBSurfaceWithFormat(0, nWide, nBottom, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!pImage)
        return glyph;
    SDL_FillRect(pImage, nullptr, 0x00FFFFFF);
    const Uint32 nInk = 0xFFFFFFFF;
    SDL_Rect sides[4] = {{1, nTop, nWide - 2, 1},
                         {1, nBottom - 1, nWide - 2, 1},
                         {1, nTop, 1, nBottom - nTop},
                         {nWide - 2, nTop, 1, nBottom - nTop}};
    SDL_FillRects(pImage, sides, 4, nInk);
    glyph.m_nA = 1;
    glyph.m_nB = nWide - 2;
    glyph.m_nC = 1;
    AddToAtlas(pImage, glyph);
    SDL_FreeSurface(pImage);
    return glyph;
}

bool CFontManager::AddToAtlas(SDL_Surface* pImage, Glyph& glyph)
{
    int w = pImage->w, h = pImage->h;
    if (w <= 0 || h <= 0 || w > kAtlasSize || h > kAtlasSize)
        return false;
    AtlasPage* pPage = m_Pages.empty() ? nullptr : m_Pages.back().get();
    if (pPage && pPage->m_nCursorX + w > kAtlasSize) {
        pPage->m_nCursorX = 0;
        pPage->m_nCursorY += pPage->m_nRowTall + 1;
        pPage->m_nRowTall = 0;
    }
    if (!pPage || pPage->m_nCursorY + h > kAtlasSize) {
        auto pNew = std::make_unique<AtlasPage>();
        pNew->m_pSurface =
            SDL_CreateRGBSurfaceWithFormat(0, kAtlasSize, kAtlasSize, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!pNew->m_pSurface)
            return false;
        SDL_FillRect(pNew->m_pSurface, nullptr, 0x00FFFFFF);
        m_Pages.push_back(std::move(pNew));
        pPage = m_Pages.back().get();
    }
    SDL_Rect dst{pPage->m_nCursorX, pPage->m_nCursorY, w, h};
    SDL_SetSurfaceBlendMode(pImage, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(pImage, nullptr, pPage->m_pSurface, &dst);
    pPage->m_nCursorX += w + 1;
    if (h > pPage->m_nRowTall)
        pPage->m_nRowTall = h;
    ++pPage->m_nVersion;
    glyph.m_nPage = static_cast<int>(m_Pages.size()) - 1;
    glyph.m_Rect = {dst.x, dst.y, w, h};
    return true;
}

namespace {
using Shape = std::function<bool(float, float)>;

bool InTriangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy)
{
    float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
    float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
    float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
    bool bNeg = d1 < 0 || d2 < 0 || d3 < 0;
    bool bPos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(bNeg && bPos);
}

bool InRect(float x, float y, float x0, float y0, float x1, float y1)
{
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

float DistToSegment(float x, float y, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    float t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float ex = ax + t * dx - x, ey = ay + t * dy - y;
    return std::sqrt(ex * ex + ey * ey);
}

// Ring part: inside radius r0..r1 around the centre, on the side chosen by the sign of x + y.
bool InArc(float x, float y, float r0, float r1, int nSide)
{
    float dx = x - 0.5f, dy = y - 0.5f;
    float r = std::sqrt(dx * dx + dy * dy);
    if (r < r0 || r > r1)
        return false;
    return nSide == 0 || (nSide < 0 ? dx + dy < 0 : dx + dy >= 0);
}

// The shapes of the symbols, in unit cell coordinates (0, 0 top-left, 1, 1 bottom-right).
Shape MarlettShape(int ch)
{
    switch (ch) {
        case '3':
            return
                [](float x, float y) { return InTriangle(x, y, .3f, .5f, .65f, .15f, .65f, .85f); };
        case '4':
            return
                [](float x, float y) { return InTriangle(x, y, .35f, .15f, .35f, .85f, .7f, .5f); };
        case '5':
            return
                [](float x, float y) { return InTriangle(x, y, .15f, .65f, .85f, .65f, .5f, .3f); };
        case '6':
            return
                [](float x, float y) { return InTriangle(x, y, .15f, .35f, .85f, .35f, .5f, .7f); };
        case 't':
            return
                [](float x, float y) { return InTriangle(x, y, .25f, .6f, .75f, .6f, .5f, .35f); };
        case 'u':
            return
                [](float x, float y) { return InTriangle(x, y, .25f, .4f, .75f, .4f, .5f, .65f); };
        case 'w':
            return
                [](float x, float y) { return InTriangle(x, y, .35f, .5f, .6f, .25f, .6f, .75f); };
        case '8':
            return
                [](float x, float y) { return InTriangle(x, y, .4f, .25f, .4f, .75f, .65f, .5f); };
        case 'g':
            return [](float x, float y) { return InRect(x, y, .1f, .1f, .9f, .9f); };
        case 'c':
        case 'e': // upper-left edges of a sunken box
            return [](float x, float y) {
                return InRect(x, y, .1f, .1f, .9f, .18f) || InRect(x, y, .1f, .1f, .18f, .9f);
            };
        case 'd':
        case 'f': // lower-right edges
            return [](float x, float y) {
                return InRect(x, y, .1f, .82f, .9f, .9f) || InRect(x, y, .82f, .1f, .9f, .9f);
            };
        case 'a':
        case 'b': // check mark
            return [](float x, float y) {
                return DistToSegment(x, y, .25f, .5f, .42f, .68f) < .08f ||
                       DistToSegment(x, y, .42f, .68f, .75f, .3f) < .08f;
            };
        case '0':
            return [](float x, float y) { return InRect(x, y, .25f, .7f, .7f, .8f); };
        case '1':
            return [](float x, float y) {
                return InRect(x, y, .2f, .2f, .8f, .8f) && !InRect(x, y, .28f, .34f, .72f, .72f);
            };
        case '2':
            return [](float x, float y) {
                bool bBack =
                    InRect(x, y, .35f, .15f, .85f, .6f) && !InRect(x, y, .42f, .28f, .78f, .53f);
                bool bFront =
                    InRect(x, y, .15f, .4f, .65f, .85f) && !InRect(x, y, .22f, .53f, .58f, .78f);
                return bFront || (bBack && !InRect(x, y, .15f, .4f, .65f, .85f));
            };
        case 'r':
            return [](float x, float y) {
                return DistToSegment(x, y, .25f, .25f, .75f, .75f) < .07f ||
                       DistToSegment(x, y, .25f, .75f, .75f, .25f) < .07f;
            };
        case 'o':
        case 'p':
        case 'x':
        case 'y': // size grip: three diagonal strokes at the corner
            return [](float x, float y) {
                float s = x + y;
                return (s > 1.0f && s < 1.15f) || (s > 1.3f && s < 1.45f) ||
                       (s > 1.6f && s < 1.75f);
            };
        case 'n':
            return [](float x, float y) { return InArc(x, y, 0, .4f, 0); };
        case 'j':
        case 'l':
            return [](float x, float y) { return InArc(x, y, .32f, .4f, -1); };
        case 'k':
        case 'm':
            return [](float x, float y) { return InArc(x, y, .32f, .4f, 1); };
        case 'h':
        case 'i':
            return [](float x, float y) { return InArc(x, y, 0, .15f, 0); };
        default:
            return Shape();
    }
}
} // namespace

SDL_Surface* RenderMarlettGlyph(int ch, int nTall)
{
    Shape shape = MarlettShape(ch);
    if (!shape || nTall < 1)
        return nullptr;
    SDL_Surface* pSurface =
        SDL_CreateRGBSurfaceWithFormat(0, nTall, nTall, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!pSurface)
        return nullptr;
    constexpr int kSamples = 4;
    for (int y = 0; y < nTall; ++y) {
        Uint32* pRow =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(pSurface->pixels) + y * pSurface->pitch);
        for (int x = 0; x < nTall; ++x) {
            int nHits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    nHits += shape((x + (sx + 0.5f) / kSamples) / nTall,
                                   (y + (sy + 0.5f) / kSamples) / nTall);
            Uint32 nAlpha = static_cast<Uint32>(nHits * 255 / (kSamples * kSamples));
            pRow[x] = nAlpha << 24 | 0x00FFFFFF;
        }
    }
    return pSurface;
}

} // namespace tesk2
