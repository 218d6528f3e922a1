// Font matching, glyph metrics and the glyph atlas; the procedural "Marlett" symbols.
#include "fonts.h"

#include "corelib/strtools.h"
#include "fontanswers.h"
#include "kelm0/dbg.h"
#include "shapinglibs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

namespace tesk2 {

namespace {
constexpr int kAtlasSize = 512;
// An atlas page starts this tall and doubles as its rows fill, up to kAtlasSize: a few labels
// need a few rows, and every row of a page costs its memory twice (the page and its texture).
constexpr int kAtlasFirstTall = 32;
constexpr int kMaxFontTall = 256;
// Characters whose lowest ink sets how far below the baseline a font's line must reach.
constexpr int kDescenderProbes[] = {'g', 'j', 'p', 'q', 'y', '_', ',', ';', '(', ')', '|'};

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

// 26.6 fixed point to whole pixels.
int CeilPixels(FT_Pos v)
{
    return static_cast<int>((v + 63) >> 6);
}

int FloorPixels(FT_Pos v)
{
    return static_cast<int>(v >> 6);
}

// Pictographs are drawn from a colour emoji font when there is one, even where the text's own
// font has a plain glyph for them.
bool IsPictograph(int ch)
{
    return ch >= 0x1F000 && ch <= 0x1FAFF;
}

// A scalable face's line at a point size (72 dpi): its height, rounded up.
struct LineMetrics
{
    int m_nHeight = 0;
};

LineMetrics MeasureLine(FT_Face pFace, int nPoints)
{
    FT_Set_Char_Size(pFace, 0, static_cast<FT_F26Dot6>(nPoints) * 64, 0, 0);
    LineMetrics line;
    line.m_nHeight =
        CeilPixels(FT_MulFix(pFace->ascender - pFace->descender, pFace->size->metrics.y_scale));
    return line;
}

// The largest point size (from nStart, stepping down, then up) whose line passes fits; the
// face is left at that size.
template <class Fits> int SizeToFit(FT_Face pFace, int nStart, Fits fits)
{
    int nSize = std::clamp(nStart, 1, kMaxFontTall);
    while (nSize > 1 && !fits(MeasureLine(pFace, nSize)))
        --nSize;
    while (nSize < kMaxFontTall && fits(MeasureLine(pFace, nSize + 1)))
        ++nSize;
    MeasureLine(pFace, nSize);
    return nSize;
}

// Ink below the baseline of the probe characters, in whole rows.
int DescenderRows(FT_Face pFace, FT_Int32 nLoadFlags)
{
    int nRows = 0;
    for (int ch : kDescenderProbes) {
        const FT_UInt nGlyph = FT_Get_Char_Index(pFace, static_cast<FT_ULong>(ch));
        if (nGlyph == 0 || FT_Load_Glyph(pFace, nGlyph, nLoadFlags) != 0)
            continue;
        const FT_Glyph_Metrics& metrics = pFace->glyph->metrics;
        nRows = std::max(nRows, -FloorPixels(metrics.horiBearingY - metrics.height));
    }
    return nRows;
}

// A face for text must at least draw Latin letters; a symbol or picture font chosen in place of
// a missing family would leave the text invisible.
bool DrawsLatin(FT_Face pFace)
{
    return FT_Get_Char_Index(pFace, 'a') != 0 && FT_Get_Char_Index(pFace, 'A') != 0;
}

// Premultiplied ARGB to straight alpha, in place.
void Unpremultiply(SDL_Surface* pImage)
{
    for (int y = 0; y < pImage->h; ++y) {
        Uint32* pRow =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(pImage->pixels) + y * pImage->pitch);
        for (int x = 0; x < pImage->w; ++x) {
            const Uint32 a = pRow[x] >> 24;
            if (a == 0 || a == 255)
                continue;
            const Uint32 r = std::min(255u, ((pRow[x] >> 16) & 0xFF) * 255 / a);
            const Uint32 g = std::min(255u, ((pRow[x] >> 8) & 0xFF) * 255 / a);
            const Uint32 b = std::min(255u, (pRow[x] & 0xFF) * 255 / a);
            pRow[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
}

// Shrinks a premultiplied ARGB image to w x h by averaging the source pixels each target pixel
// covers (a colour bitmap font's strike is many times the line height).
SDL_Surface* ShrinkImage(const SDL_Surface* pSource, int nWide, int nTall)
{
    SDL_Surface* pImage =
        SDL_CreateRGBSurfaceWithFormat(0, nWide, nTall, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!pImage)
        return nullptr;
    for (int y = 0; y < nTall; ++y) {
        const int y0 = y * pSource->h / nTall;
        const int y1 = std::max(y0 + 1, (y + 1) * pSource->h / nTall);
        Uint32* pOut =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(pImage->pixels) + y * pImage->pitch);
        for (int x = 0; x < nWide; ++x) {
            const int x0 = x * pSource->w / nWide;
            const int x1 = std::max(x0 + 1, (x + 1) * pSource->w / nWide);
            Uint32 sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const Uint32* pIn = reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(pSource->pixels) + sy * pSource->pitch);
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (pIn[sx] >> (8 * c)) & 0xFF;
            }
            const Uint32 n = static_cast<Uint32>((y1 - y0) * (x1 - x0));
            pOut[x] = 0;
            for (int c = 0; c < 4; ++c)
                pOut[x] |= ((sum[c] + n / 2) / n) << (8 * c);
        }
    }
    return pImage;
}
} // namespace

struct CFontManager::Face
{
    std::string m_File;
    int m_nIndex = 0;
    FT_Face m_pFace = nullptr;      // shared by the faces of the file (a reference of its own)
    FT_Size m_pSize = nullptr;      // this face's size on it
    hb_font_t* m_pShaper = nullptr; // made on first use
    FT_Int32 m_nLoadFlags = FT_LOAD_DEFAULT;
    bool m_bEmbolden = false; // a bold font from a regular file
    bool m_bBitmap = false;   // fixed-size strikes (colour emoji), scaled to the line
    float m_flScale = 1.0f;   // strike pixels to line pixels
    int m_nBaseline = 0;      // from the top of the line
    std::unordered_map<unsigned, Glyph> m_Glyphs; // by glyph index

    ~Face()
    {
        if (m_pShaper)
            GetShapingLibs()->hb_font_destroy(m_pShaper); // made only once they were loaded
        if (m_pSize)
            FT_Done_Size(m_pSize);
        if (m_pFace)
            FT_Done_Face(m_pFace);
    }

    // The FreeType face at this face's size: every measure, load and shaping goes through it.
    FT_Face Use() const
    {
        if (m_pFace && m_pFace->size != m_pSize)
            FT_Activate_Size(m_pSize);
        return m_pFace;
    }
};

struct CFontManager::Font
{
    FontDesc m_Desc;
    std::vector<std::unique_ptr<Face>> m_Faces; // the font's own first, then fallbacks
    bool m_bSymbol = false;
    bool m_bBoxes = false; // no usable font file: characters are drawn as boxes
    bool m_bOpenTried = false;
    int m_nHeight = 0;
    int m_nAscent = 0;
    int m_nEm = 0; // the own face's em in pixels, at which fallbacks are drawn too
    Glyph m_Ascii[128];
    bool m_AsciiReady[128] = {};
    std::unordered_map<int, Glyph> m_Others;
    std::unordered_map<int, int> m_FaceOfChar; // characters not drawn by the own face
};

CFontManager::CFontManager() = default;

CFontManager::~CFontManager()
{
    for (auto& pFont : m_Fonts)
        Close(*pFont);
    for (auto& pPage : m_Pages)
        SDL_FreeSurface(pPage->m_pSurface);
    for (auto& file : m_FaceFiles)
        FT_Done_Face(file.second);
    if (m_pLibrary)
        FT_Done_FreeType(static_cast<FT_Library>(m_pLibrary));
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
    ++m_nGeneration;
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
    font.m_Faces.clear();
    font.m_bBoxes = false;
    font.m_bOpenTried = false;
    font.m_nHeight = font.m_nAscent = font.m_nEm = 0;
    for (bool& bReady : font.m_AsciiReady)
        bReady = false;
    font.m_Others.clear();
    font.m_FaceOfChar.clear();
}

namespace {
bool HasCacheFolder(FcConfig* pConfig)
{
    FcStrList* pFolders = FcConfigGetCacheDirs(pConfig);
    const bool bAny = pFolders && FcStrListNext(pFolders);
    if (pFolders)
        FcStrListDone(pFolders);
    return bAny;
}

// Fontconfig's configuration and fonts, made current. FcInit reads the same configuration and
// fonts, and besides parses every file of fontconfig's folder of configuration templates, only
// to describe them to its listing tools: that is half of its work, and no match depends on it.
// Where the lean way would differ (debug output asked for, a configuration that does not load
// or names no cache folder, which FcInit mends with defaults and warnings) FcInit does it all.
bool SetUpFontconfig()
{
    const char* pszDebug = getenv("FC_DEBUG");
    FcConfig* pConfig = pszDebug && pszDebug[0] ? nullptr : FcConfigCreate();
    const bool bLean = pConfig && FcConfigParseAndLoad(pConfig, nullptr, FcTrue) &&
                       HasCacheFolder(pConfig) && FcConfigBuildFonts(pConfig) &&
                       FcConfigSetCurrent(pConfig);
    if (pConfig)
        FcConfigDestroy(pConfig); // the current configuration holds a reference of its own
    return bLean || FcInit() != FcFalse;
}

// What the set-up gave: whether fontconfig is set up, the configuration it made current
// (referenced, so that no later configuration takes its address), and the environment and
// stamps its answers rest on.
struct SetUpResult
{
    bool m_bReady = false;
    FcConfig* m_pConfig = nullptr;
    std::vector<std::string> m_Environment;
    std::vector<std::string> m_Stamps;
};

SetUpResult SetUp(std::vector<std::string> environment)
{
    SetUpResult result;
    result.m_bReady = SetUpFontconfig();
    if (result.m_bReady) {
        result.m_pConfig = FcConfigReference(FcConfigGetCurrent());
        result.m_Stamps = CKeptFontAnswers::ReadStamps(result.m_pConfig, environment);
        result.m_Environment = std::move(environment);
    }
    return result;
}

std::once_flag s_FontConfigStart;
std::shared_future<SetUpResult> s_FontConfigSetUp; // valid once the set-up has started

CKeptFontAnswers& KeptAnswers()
{
    static CKeptFontAnswers s_Kept;
    return s_Kept;
}

void StartSetUp(bool bOnThisThread)
{
    std::call_once(s_FontConfigStart, [bOnThisThread] {
        // Read here, before any thread of fontconfig's reads it.
        std::vector<std::string> environment = CKeptFontAnswers::ReadEnvironment();
        if (!bOnThisThread) {
            try {
                s_FontConfigSetUp = std::async(std::launch::async, SetUp, environment).share();
                return;
            } catch (const std::system_error&) {
                // No thread can be started (a process limit): the set-up is done here.
            }
        }
        std::promise<SetUpResult> done;
        done.set_value(SetUp(std::move(environment)));
        s_FontConfigSetUp = done.get_future().share();
    });
}

// The set-up's result once it is over; the first call tells the kept answers what fontconfig's
// answers rest on from now on.
const SetUpResult& FinishedSetUp()
{
    const SetUpResult& result = s_FontConfigSetUp.get();
    static const bool s_bTold = [&result] {
        if (result.m_bReady)
            KeptAnswers().Restart(result.m_Environment, result.m_Stamps);
        return true;
    }();
    (void)s_bTold;
    return result;
}
} // namespace

void CFontManager::PrepareMatching(bool bOnThisThread)
{
    // Answers kept from an earlier run that still hold put the set-up off until a question
    // comes that they do not answer.
    if (!s_FontConfigSetUp.valid() && KeptAnswers().Holds())
        return;
    StartSetUp(bOnThisThread);
}

void CFontManager::FinishPreparing()
{
    if (s_FontConfigSetUp.valid())
        FinishedSetUp();
}

void CFontManager::KeepAnswers()
{
    KeptAnswers().Save();
}

namespace {
// Fontconfig's answer for a family, weight, slant and character.
std::string MatchWithFontconfig(const std::string& family, int nWeight, bool bItalic, int* pnIndex,
                                int ch)
{
    *pnIndex = 0;
    FcPattern* pPattern = FcPatternCreate();
    FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pPattern, FC_WEIGHT, FcWeightFromOpenType(nWeight > 0 ? nWeight : 400));
    FcPatternAddInteger(pPattern, FC_SLANT, bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (ch > 0) {
        FcCharSet* pCharSet = FcCharSetCreate();
        FcCharSetAddChar(pCharSet, static_cast<FcChar32>(ch));
        FcPatternAddCharSet(pPattern, FC_CHARSET, pCharSet);
        FcCharSetDestroy(pCharSet);
    }
    // Pictographs may come from a colour bitmap font; everything else must scale.
    if (!IsPictograph(ch))
        FcPatternAddBool(pPattern, FC_SCALABLE, FcTrue);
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

// Answers already given, while the configuration that gave them is current: the sizes and
// styles of a family ask the same question (a substitution pass over the configuration's rules
// costs about as much as opening the font).
struct MatchCache
{
    FcConfig* m_pConfig = nullptr; // referenced, so that no later configuration takes its address
    std::map<FontQuestion, FontAnswer> m_Answers;
};
} // namespace

std::string CFontManager::MatchFile(const std::string& family, int nWeight, bool bItalic,
                                    int* pnIndex, int ch)
{
    *pnIndex = 0;
    FontQuestion question(family, nWeight, bItalic, ch);
    if (!s_FontConfigSetUp.valid()) {
        if (const FontAnswer* pKept = KeptAnswers().Find(question)) {
            *pnIndex = pKept->m_nIndex;
            return pKept->m_File;
        }
        StartSetUp(true);
    }
    const SetUpResult& setUp = FinishedSetUp();
    if (!setUp.m_bReady)
        return std::string();
    static MatchCache s_Cache;
    FcConfig* pCurrent = FcConfigGetCurrent();
    if (pCurrent != s_Cache.m_pConfig) {
        s_Cache.m_Answers.clear();
        if (s_Cache.m_pConfig)
            FcConfigDestroy(s_Cache.m_pConfig);
        s_Cache.m_pConfig = FcConfigReference(pCurrent);
    }
    auto it = s_Cache.m_Answers.find(question);
    if (it == s_Cache.m_Answers.end()) {
        FontAnswer answer;
        answer.m_File = MatchWithFontconfig(family, nWeight, bItalic, &answer.m_nIndex, ch);
        // Only answers of the configuration set up here rest on what the kept answers check.
        if (pCurrent == setUp.m_pConfig)
            KeptAnswers().Add(question, answer);
        it = s_Cache.m_Answers.emplace(std::move(question), std::move(answer)).first;
    }
    *pnIndex = it->second.m_nIndex;
    return it->second.m_File;
}

bool CFontManager::OpenFaceFile(Face& face, const std::string& file, int nIndex)
{
    auto it = m_FaceFiles.find(std::make_pair(file, nIndex));
    if (it == m_FaceFiles.end()) {
        FT_Face pNew = nullptr;
        if (!m_pLibrary ||
            FT_New_Face(static_cast<FT_Library>(m_pLibrary), file.c_str(), nIndex, &pNew) != 0) {
            DevWarning("tesk2: cannot open font %s\n", file.c_str());
            return false;
        }
        it = m_FaceFiles.emplace(std::make_pair(file, nIndex), pNew).first;
    }
    FT_Size pSize = nullptr;
    if (FT_New_Size(it->second, &pSize) != 0)
        return false;
    FT_Reference_Face(it->second);
    face.m_File = file;
    face.m_nIndex = nIndex;
    face.m_pFace = it->second;
    face.m_pSize = pSize;
    face.Use();
    return true;
}

namespace {
FT_Int32 LoadFlags(const FontDesc& desc)
{
    return FT_LOAD_DEFAULT | (desc.m_bAntialias ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
}
} // namespace

std::unique_ptr<CFontManager::Face> CFontManager::OpenPrimary(const Font& font, int nTall)
{
    const FontDesc& desc = font.m_Desc;
    int nIndex = 0;
    const std::string file = MatchFile(desc.m_Family, desc.m_nWeight, desc.m_bItalic, &nIndex);
    auto pOwn = std::make_unique<Face>();
    if (file.empty() || !OpenFaceFile(*pOwn, file, nIndex) || !FT_IS_SCALABLE(pOwn->m_pFace) ||
        !DrawsLatin(pOwn->m_pFace)) {
        pOwn = std::make_unique<Face>();
        const std::string sans = MatchFile("sans", desc.m_nWeight, desc.m_bItalic, &nIndex, 'a');
        if (sans.empty() || !OpenFaceFile(*pOwn, sans, nIndex) || !FT_IS_SCALABLE(pOwn->m_pFace))
            return nullptr;
        Warning("tesk2: no usable font for \"%s\"; using %s\n", desc.m_Family.c_str(),
                sans.c_str());
    }
    pOwn->m_nLoadFlags = LoadFlags(desc);
    pOwn->m_bEmbolden = desc.m_nWeight >= 600 && !strcasestr(pOwn->m_File.c_str(), "bold");
    // Line height grows with the point size: the largest size whose line fits the tall.
    SizeToFit(pOwn->Use(), nTall,
              [nTall](const LineMetrics& line) { return line.m_nHeight <= nTall; });
    return pOwn;
}

bool CFontManager::Open(Font& font)
{
    if (font.m_bOpenTried)
        return !font.m_Faces.empty() || font.m_bSymbol || font.m_bBoxes;
    font.m_bOpenTried = true;
    int nTall = font.m_Desc.m_nTall < 1 ? 1 : font.m_Desc.m_nTall;
    if (nTall > kMaxFontTall)
        nTall = kMaxFontTall;
    if (IsSymbolFamily(font.m_Desc.m_Family)) {
        font.m_bSymbol = true;
        font.m_nHeight = font.m_nAscent = nTall;
        return true;
    }
    if (!m_pLibrary) {
        FT_Library pLibrary = nullptr;
        if (FT_Init_FreeType(&pLibrary) == 0)
            m_pLibrary = pLibrary;
    }
    std::unique_ptr<Face> pOwn = m_pLibrary ? OpenPrimary(font, nTall) : nullptr;
    if (!pOwn) {
        Warning("tesk2: no font file at all for \"%s\"; text is drawn as boxes\n",
                font.m_Desc.m_Family.c_str());
        font.m_bBoxes = true;
        font.m_nHeight = nTall;
        font.m_nAscent = nTall - nTall / 5;
        return true;
    }
    const FT_Face pFace = pOwn->Use();
    const FT_Fixed scale = pFace->size->metrics.y_scale;
    font.m_nEm = pFace->size->metrics.y_ppem;
    font.m_nHeight = CeilPixels(FT_MulFix(pFace->ascender - pFace->descender, scale));
    // The baseline sits as low as the face's ascent allows, but high enough that descenders
    // and underscores end inside the line.
    font.m_nAscent = std::min(CeilPixels(FT_MulFix(pFace->ascender, scale)),
                              font.m_nHeight - DescenderRows(pFace, pOwn->m_nLoadFlags));
    font.m_nAscent = std::max(font.m_nAscent, 1);
    pOwn->m_nBaseline = font.m_nAscent;
    font.m_Faces.push_back(std::move(pOwn));
    return true;
}

int CFontManager::OpenFallbackFor(Font& font, int ch)
{
    const FontDesc& desc = font.m_Desc;
    int nIndex = 0;
    const bool bPictograph = IsPictograph(ch);
    std::string file = bPictograph ? MatchFile("emoji", desc.m_nWeight, false, &nIndex, ch) : "";
    if (file.empty())
        file = MatchFile(desc.m_Family, desc.m_nWeight, desc.m_bItalic, &nIndex, ch);
    if (file.empty())
        return -1;
    const FT_ULong nChar = static_cast<FT_ULong>(ch);
    for (size_t i = 0; i < font.m_Faces.size(); ++i) {
        const Face& face = *font.m_Faces[i];
        if (face.m_File == file && face.m_nIndex == nIndex)
            return FT_Get_Char_Index(face.m_pFace, nChar) ? static_cast<int>(i) : -1;
    }
    auto pFallback = std::make_unique<Face>();
    if (!OpenFaceFile(*pFallback, file, nIndex))
        return -1;
    const FT_Face pFace = pFallback->Use();
    if (FT_IS_SCALABLE(pFace)) {
        pFallback->m_nLoadFlags = LoadFlags(desc);
        // The em of the font's own face, so that its letters are as large as the text's, on
        // the font's baseline: a script whose line is taller than the font's reaches beyond it.
        FT_Set_Char_Size(pFace, 0, static_cast<FT_F26Dot6>(font.m_nEm) * 64, 0, 0);
        pFallback->m_nBaseline = font.m_nAscent;
    } else if (pFace->num_fixed_sizes > 0) {
        // A colour bitmap font: its largest strike, scaled so its line is the font's line.
        int nBest = 0;
        for (int i = 1; i < pFace->num_fixed_sizes; ++i)
            if (pFace->available_sizes[i].height > pFace->available_sizes[nBest].height)
                nBest = i;
        FT_Select_Size(pFace, nBest);
        const FT_Size_Metrics& metrics = pFace->size->metrics;
        const float flStrikeTall = static_cast<float>(metrics.ascender - metrics.descender) / 64;
        pFallback->m_bBitmap = true;
        pFallback->m_nLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_COLOR;
        pFallback->m_flScale = flStrikeTall > 0 ? font.m_nHeight / flStrikeTall : 1.0f;
        pFallback->m_nBaseline =
            static_cast<int>(std::lround(metrics.ascender / 64.0f * pFallback->m_flScale));
    } else {
        // Kept without a face, so that the file is not tried again for this font.
        pFallback = std::make_unique<Face>();
        pFallback->m_File = file;
        pFallback->m_nIndex = nIndex;
    }
    font.m_Faces.push_back(std::move(pFallback));
    const Face& added = *font.m_Faces.back();
    return added.m_pFace && FT_Get_Char_Index(added.m_pFace, nChar)
               ? static_cast<int>(font.m_Faces.size()) - 1
               : -1;
}

int CFontManager::FaceIndexFor(Font& font, int ch)
{
    if (font.m_Faces.empty() || ch < 0x20)
        return 0;
    const FT_ULong nChar = static_cast<FT_ULong>(ch);
    const bool bPictograph = IsPictograph(ch);
    if (!bPictograph && FT_Get_Char_Index(font.m_Faces[0]->m_pFace, nChar))
        return 0;
    auto it = font.m_FaceOfChar.find(ch);
    if (it != font.m_FaceOfChar.end())
        return it->second;
    int nFace = -1;
    for (size_t i = 1; i < font.m_Faces.size() && nFace < 0; ++i) {
        const Face& face = *font.m_Faces[i];
        if (face.m_pFace && (!bPictograph || face.m_bBitmap) &&
            FT_Get_Char_Index(face.m_pFace, nChar))
            nFace = static_cast<int>(i);
    }
    if (nFace < 0)
        nFace = OpenFallbackFor(font, ch);
    if (nFace < 0 && bPictograph && FT_Get_Char_Index(font.m_Faces[0]->m_pFace, nChar))
        nFace = 0;
    if (nFace < 0)
        nFace = 0; // the own face's missing-glyph box
    font.m_FaceOfChar.emplace(ch, nFace);
    return nFace;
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
    Glyph* pGlyph = nullptr;
    if (ch >= 0 && ch < 128) {
        pGlyph = &pFont->m_Ascii[ch];
        if (pFont->m_AsciiReady[ch])
            return pGlyph;
        pFont->m_AsciiReady[ch] = true;
    } else {
        auto it = pFont->m_Others.find(ch);
        if (it != pFont->m_Others.end())
            return &it->second;
        pGlyph = &pFont->m_Others[ch];
    }
    if (pFont->m_bSymbol) {
        *pGlyph = MakeSymbolGlyph(*pFont, ch);
    } else if (pFont->m_bBoxes) {
        *pGlyph = MakeBoxGlyph(*pFont, ch);
    } else if (ch >= 0 && ch <= 0x10FFFF) {
        Face& face = *pFont->m_Faces[FaceIndexFor(*pFont, ch)];
        *pGlyph = FaceGlyph(
            face, face.m_pFace ? FT_Get_Char_Index(face.m_pFace, static_cast<FT_ULong>(ch)) : 0);
        if (ch < 0x21)
            pGlyph->m_nPage = -1; // blanks and control characters draw nothing
    }
    return pGlyph;
}

bool CFontManager::CanShape(HFont hFont)
{
    Font* pFont = Lookup(hFont);
    return pFont && Open(*pFont) && !pFont->m_Faces.empty();
}

int CFontManager::FaceFor(HFont hFont, int ch)
{
    Font* pFont = Lookup(hFont);
    return pFont && Open(*pFont) ? FaceIndexFor(*pFont, ch) : 0;
}

hb_font_t* CFontManager::GetShaper(HFont hFont, int nFace, float& flScale)
{
    flScale = 1.0f;
    Font* pFont = Lookup(hFont);
    if (!pFont || nFace < 0 || nFace >= static_cast<int>(pFont->m_Faces.size()))
        return nullptr;
    Face& face = *pFont->m_Faces[nFace];
    if (!face.Use())
        return nullptr;
    const ShapingLibs* pLibs = GetShapingLibs();
    if (!pLibs)
        return nullptr;
    if (!face.m_pShaper) {
        face.m_pShaper = pLibs->hb_ft_font_create_referenced(face.m_pFace);
        pLibs->hb_ft_font_set_load_flags(face.m_pShaper, face.m_nLoadFlags);
    }
    flScale = face.m_flScale;
    return face.m_pShaper;
}

const Glyph* CFontManager::GetFaceGlyph(HFont hFont, int nFace, unsigned nGlyphIndex)
{
    Font* pFont = Lookup(hFont);
    if (!pFont || nFace < 0 || nFace >= static_cast<int>(pFont->m_Faces.size()))
        return nullptr;
    return &FaceGlyph(*pFont->m_Faces[nFace], nGlyphIndex);
}

const Glyph& CFontManager::FaceGlyph(Face& face, unsigned nGlyphIndex)
{
    auto it = face.m_Glyphs.find(nGlyphIndex);
    if (it == face.m_Glyphs.end())
        it = face.m_Glyphs.emplace(nGlyphIndex, MakeFaceGlyph(face, nGlyphIndex)).first;
    return it->second;
}

Glyph CFontManager::MakeFaceGlyph(Face& face, unsigned nGlyphIndex)
{
    Glyph glyph;
    const FT_Face pFace = face.Use();
    if (!pFace || FT_Load_Glyph(pFace, nGlyphIndex, face.m_nLoadFlags) != 0)
        return glyph;
    const FT_GlyphSlot pSlot = pFace->glyph;
    if (face.m_bEmbolden)
        FT_GlyphSlot_Embolden(pSlot);
    const FT_Glyph_Metrics& metrics = pSlot->metrics;
    if (face.m_bBitmap) {
        const float s = face.m_flScale / 64;
        glyph.m_nA = static_cast<int>(std::floor(metrics.horiBearingX * s));
        glyph.m_nB =
            static_cast<int>(std::ceil((metrics.horiBearingX + metrics.width) * s)) - glyph.m_nA;
        glyph.m_nC = static_cast<int>(std::lround(pSlot->advance.x * s)) - glyph.m_nA - glyph.m_nB;
    } else {
        const int nMinX = FloorPixels(metrics.horiBearingX);
        const int nMaxX = CeilPixels(metrics.horiBearingX + metrics.width);
        glyph.m_nA = nMinX;
        glyph.m_nB = nMaxX - nMinX;
        glyph.m_nC = FloorPixels(pSlot->advance.x) - nMaxX;
    }
    if (glyph.m_nB <= 0)
        return glyph;
    const bool bMono =
        (face.m_nLoadFlags & FT_LOAD_TARGET_MONO) == FT_LOAD_TARGET_MONO && !face.m_bBitmap;
    if (FT_Render_Glyph(pSlot, bMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    const FT_Bitmap& bitmap = pSlot->bitmap;
    const int nWide = static_cast<int>(bitmap.width), nTall = static_cast<int>(bitmap.rows);
    if (nWide <= 0 || nTall <= 0)
        return glyph;
    SDL_Surface* pImage =
        SDL_CreateRGBSurfaceWithFormat(0, nWide, nTall, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!pImage)
        return glyph;
    for (int y = 0; y < nTall; ++y) {
        const unsigned char* pIn = bitmap.buffer + y * bitmap.pitch;
        Uint32* pOut =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(pImage->pixels) + y * pImage->pitch);
        for (int x = 0; x < nWide; ++x) {
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_MONO:
                    pOut[x] = (pIn[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFF : 0x00FFFFFF;
                    break;
                case FT_PIXEL_MODE_BGRA: // premultiplied B, G, R, A
                    pOut[x] = static_cast<Uint32>(pIn[4 * x + 3]) << 24 |
                              static_cast<Uint32>(pIn[4 * x + 2]) << 16 |
                              static_cast<Uint32>(pIn[4 * x + 1]) << 8 | pIn[4 * x];
                    break;
                default:
                    pOut[x] = static_cast<Uint32>(pIn[x]) << 24 | 0x00FFFFFF;
                    break;
            }
        }
    }
    int nLeft = pSlot->bitmap_left, nTop = pSlot->bitmap_top;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        glyph.m_bColor = true;
        if (face.m_bBitmap) {
            const float s = face.m_flScale;
            SDL_Surface* pSmall =
                ShrinkImage(pImage, std::max(1, static_cast<int>(std::lround(nWide * s))),
                            std::max(1, static_cast<int>(std::lround(nTall * s))));
            SDL_FreeSurface(pImage);
            pImage = pSmall;
            nLeft = static_cast<int>(std::lround(nLeft * s));
            nTop = static_cast<int>(std::lround(nTop * s));
        }
        if (pImage)
            Unpremultiply(pImage);
    }
    if (!pImage)
        return glyph;
    glyph.m_nOffsetX = nLeft;
    glyph.m_nOffsetY = face.m_nBaseline - nTop;
    AddToAtlas(pImage, glyph);
    SDL_FreeSurface(pImage);
    return glyph;
}

Glyph CFontManager::MakeSymbolGlyph(Font& font, int ch)
{
    Glyph glyph;
    SDL_Surface* pImage = RenderMarlettGlyph(ch, font.m_nHeight);
    glyph.m_nB = font.m_nHeight;
    if (pImage) {
        AddToAtlas(pImage, glyph);
        SDL_FreeSurface(pImage);
    }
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
        m_Pages.push_back(std::make_unique<AtlasPage>());
        pPage = m_Pages.back().get();
    }
    if (!GrowPage(*pPage, pPage->m_nCursorY + h))
        return false;
    SDL_Rect dst{pPage->m_nCursorX, pPage->m_nCursorY, w, h};
    SDL_SetSurfaceBlendMode(pImage, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(pImage, nullptr, pPage->m_pSurface, &dst);
    pPage->m_nCursorX += w + 1;
    if (h > pPage->m_nRowTall)
        pPage->m_nRowTall = h;
    ++pPage->m_nVersion;
    glyph.m_nPage = static_cast<int>(m_Pages.size()) - 1;
    glyph.m_Rect = {dst.x, dst.y, w, h};
    glyph.m_nCoverage = AddCoverage(*pPage, pImage);
    return true;
}

int CFontManager::AddCoverage(AtlasPage& page, const SDL_Surface* pImage)
{
    if (pImage->format->format != SDL_PIXELFORMAT_ARGB8888)
        return -1;
    const size_t nStart = page.m_Coverage.size();
    page.m_Coverage.reserve(nStart + static_cast<size_t>(pImage->w) * pImage->h);
    for (int y = 0; y < pImage->h; ++y) {
        const Uint32* pRow = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(pImage->pixels) + y * pImage->pitch);
        for (int x = 0; x < pImage->w; ++x) {
            if ((pRow[x] >> 24) != 0 && (pRow[x] & 0xFFFFFFu) != 0xFFFFFFu) {
                page.m_Coverage.resize(nStart); // a colour pixel: drawn from the page
                return -1;
            }
            page.m_Coverage.push_back(static_cast<uint8_t>(pRow[x] >> 24));
        }
    }
    return static_cast<int>(nStart);
}

bool CFontManager::GrowPage(AtlasPage& page, int nRows)
{
    const int nOldTall = page.m_pSurface ? page.m_pSurface->h : 0;
    if (nRows <= nOldTall)
        return true;
    int nTall = std::max(nOldTall, kAtlasFirstTall);
    while (nTall < nRows)
        nTall *= 2;
    nTall = std::min(nTall, kAtlasSize);
    SDL_Surface* pSurface =
        SDL_CreateRGBSurfaceWithFormat(0, kAtlasSize, nTall, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!pSurface)
        return false;
    SDL_FillRect(pSurface, nullptr, 0x00FFFFFF);
    if (page.m_pSurface) {
        // The same width and format: the rows in use move over as one block.
        memcpy(pSurface->pixels, page.m_pSurface->pixels,
               static_cast<size_t>(page.m_pSurface->pitch) * nOldTall);
        SDL_FreeSurface(page.m_pSurface);
    }
    page.m_pSurface = pSurface;
    return true;
}

namespace {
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

// The shape of the symbol, in unit cell coordinates (0, 0 top-left, 1, 1 bottom-right), given to
// draw as a function of (x, y) that tells whether the point is inside: draw's answer, or null for
// a character without a shape. Each shape is its own type, so that draw's loop calls it inline.
template <typename Draw> SDL_Surface* DrawMarlettShape(int ch, Draw draw)
{
    switch (ch) {
        case '3':
            return draw([](float x, float y) {
                return InTriangle(x, y, .3f, .5f, .65f, .15f, .65f, .85f);
            });
        case '4':
            return draw([](float x, float y) {
                return InTriangle(x, y, .35f, .15f, .35f, .85f, .7f, .5f);
            });
        case '5':
            return draw([](float x, float y) {
                return InTriangle(x, y, .15f, .65f, .85f, .65f, .5f, .3f);
            });
        case '6':
            return draw([](float x, float y) {
                return InTriangle(x, y, .15f, .35f, .85f, .35f, .5f, .7f);
            });
        case 't':
            return draw(
                [](float x, float y) { return InTriangle(x, y, .25f, .6f, .75f, .6f, .5f, .35f); });
        case 'u':
            return draw(
                [](float x, float y) { return InTriangle(x, y, .25f, .4f, .75f, .4f, .5f, .65f); });
        case 'w':
            return draw(
                [](float x, float y) { return InTriangle(x, y, .35f, .5f, .6f, .25f, .6f, .75f); });
        case '8':
            return draw(
                [](float x, float y) { return InTriangle(x, y, .4f, .25f, .4f, .75f, .65f, .5f); });
        case 'g':
            return draw([](float x, float y) { return InRect(x, y, .1f, .1f, .9f, .9f); });
        case 'c':
        case 'e': // upper-left edges of a sunken box
            return draw([](float x, float y) {
                return InRect(x, y, .1f, .1f, .9f, .18f) || InRect(x, y, .1f, .1f, .18f, .9f);
            });
        case 'd':
        case 'f': // lower-right edges
            return draw([](float x, float y) {
                return InRect(x, y, .1f, .82f, .9f, .9f) || InRect(x, y, .82f, .1f, .9f, .9f);
            });
        case 'a':
        case 'b': // check mark
            return draw([](float x, float y) {
                return DistToSegment(x, y, .25f, .5f, .42f, .68f) < .08f ||
                       DistToSegment(x, y, .42f, .68f, .75f, .3f) < .08f;
            });
        case '0':
            return draw([](float x, float y) { return InRect(x, y, .25f, .7f, .7f, .8f); });
        case '1':
            return draw([](float x, float y) {
                return InRect(x, y, .2f, .2f, .8f, .8f) && !InRect(x, y, .28f, .34f, .72f, .72f);
            });
        case '2':
            return draw([](float x, float y) {
                bool bBack =
                    InRect(x, y, .35f, .15f, .85f, .6f) && !InRect(x, y, .42f, .28f, .78f, .53f);
                bool bFront =
                    InRect(x, y, .15f, .4f, .65f, .85f) && !InRect(x, y, .22f, .53f, .58f, .78f);
                return bFront || (bBack && !InRect(x, y, .15f, .4f, .65f, .85f));
            });
        case 'r':
            return draw([](float x, float y) {
                return DistToSegment(x, y, .25f, .25f, .75f, .75f) < .07f ||
                       DistToSegment(x, y, .25f, .75f, .75f, .25f) < .07f;
            });
        case 'o':
        case 'p':
        case 'x':
        case 'y': // size grip: three diagonal strokes at the corner
            return draw([](float x, float y) {
                float s = x + y;
                return (s > 1.0f && s < 1.15f) || (s > 1.3f && s < 1.45f) ||
                       (s > 1.6f && s < 1.75f);
            });
        case 'n':
            return draw([](float x, float y) { return InArc(x, y, 0, .4f, 0); });
        case 'j':
        case 'l':
            return draw([](float x, float y) { return InArc(x, y, .32f, .4f, -1); });
        case 'k':
        case 'm':
            return draw([](float x, float y) { return InArc(x, y, .32f, .4f, 1); });
        case 'h':
        case 'i':
            return draw([](float x, float y) { return InArc(x, y, 0, .15f, 0); });
        default:
            return nullptr;
    }
}
// The glyph of the shape, white, its alpha from 4 x 4 samples a pixel.
template <typename Inside> SDL_Surface* RenderShape(const Inside& inside, int nTall)
{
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
                    nHits += inside((x + (sx + 0.5f) / kSamples) / nTall,
                                    (y + (sy + 0.5f) / kSamples) / nTall);
            Uint32 nAlpha = static_cast<Uint32>(nHits * 255 / (kSamples * kSamples));
            pRow[x] = nAlpha << 24 | 0x00FFFFFF;
        }
    }
    return pSurface;
}
} // namespace

SDL_Surface* RenderMarlettGlyph(int ch, int nTall)
{
    if (nTall < 1)
        return nullptr;
    return DrawMarlettShape(ch, [nTall](const auto& inside) { return RenderShape(inside, nTall); });
}

} // namespace tesk2
