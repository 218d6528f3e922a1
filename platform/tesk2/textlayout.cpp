// Shaping and display order of a line of text, and the cache of shaped lines.
#include "textlayout.h"

#include "corelib/utf8.h"
#include "shapinglibs.h"

#include <algorithm>
#include <cmath>
#include <fribidi.h>
#include <hb.h>
#include <numeric>

namespace tesk2 {

namespace {
constexpr size_t kMaxCachedLines = 4096;

// The shaping libraries, which ShapeInto has loaded before anything below it runs.
const ShapingLibs& Libs()
{
    return *GetShapingLibs();
}

// Latin and other left-to-right runs keep one advance per letter: no kerning, no optional
// ligatures (so "fi" stays two caret stops, and ASCII drawn glyph by glyph looks the same).
const hb_feature_t kLeftToRightFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

// Characters that belong to the character before them (marks, joiners, variation selectors,
// emoji modifiers and tags): they are shaped with its face.
bool JoinsPrevious(uint32_t cp)
{
    if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
        (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F))
        return true;
    const ShapingLibs& libs = Libs();
    switch (libs.hb_unicode_general_category(libs.hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

bool IsNeutralScript(hb_script_t script)
{
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
           script == HB_SCRIPT_UNKNOWN;
}

uint64_t HashText(HFont hFont, const kchar* pwszText, int nLength)
{
    uint64_t nHash = 14695981039346656037ull ^ hFont;
    for (int i = 0; i < nLength; ++i) {
        nHash ^= pwszText[i];
        nHash *= 1099511628211ull;
    }
    return nHash;
}

int RoundPixels(int64_t nFixed)
{
    return static_cast<int>((nFixed + 32) >> 6);
}

// One run of characters [m_nFirst, m_nEnd) of one level, face and script.
struct Run
{
    int m_nFirst = 0, m_nEnd = 0;
    int m_nLevel = 0;
    int m_nFace = -1; // -1: control characters, which draw nothing and take no room
    hb_script_t m_Script = HB_SCRIPT_COMMON;
    int m_nWide = 0;
    std::vector<PlacedGlyph> m_Glyphs;
    // The run's clusters: first unit and extent, in display order.
    struct Cluster
    {
        int m_nUnit, m_nX0, m_nX1;
    };
    std::vector<Cluster> m_Clusters;
};

// Widens the line's ink beyond the line (nLineTall rows from the text position) to the glyph's.
void AddInk(const PlacedGlyph& placed, int nLineTall, ShapedLine& line)
{
    if (placed.m_Glyph.m_nPage < 0)
        return;
    const int nTop = placed.m_nY + placed.m_Glyph.m_nOffsetY;
    line.m_nInkAbove = std::max(line.m_nInkAbove, -nTop);
    line.m_nInkBelow = std::max(line.m_nInkBelow, nTop + placed.m_Glyph.m_Rect.h - nLineTall);
}

// The line's code points and the unit each begins at; m_Starts holds one more, the length.
struct CodePoints
{
    std::vector<FriBidiChar> m_Chars;
    std::vector<int> m_Starts;
};

// A lone surrogate decodes to U+FFFD.
CodePoints DecodeCodePoints(const kchar* pwszText, int nLength)
{
    CodePoints text;
    text.m_Chars.reserve(static_cast<size_t>(nLength));
    text.m_Starts.reserve(static_cast<size_t>(nLength) + 1);
    for (int i = 0; i < nLength;) {
        int nUnits = 1;
        text.m_Chars.push_back(
            K_DecodeUTF16(pwszText[i], i + 1 < nLength ? pwszText[i + 1] : 0, nUnits));
        text.m_Starts.push_back(i);
        i += nUnits;
    }
    text.m_Starts.push_back(nLength);
    return text;
}

// Embedding levels, the paragraph's direction from its first strong character; trailing white
// space back at the paragraph's level. All 0 when FriBidi fails.
std::vector<FriBidiLevel> EmbeddingLevels(const std::vector<FriBidiChar>& chars)
{
    const int nChars = static_cast<int>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size(), 0);
    const ShapingLibs& libs = Libs();
    libs.fribidi_get_bidi_types(chars.data(), nChars, types.data());
    libs.fribidi_get_bracket_types(chars.data(), nChars, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (libs.fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), nChars, &direction,
                                                 levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), 0);
    else if (libs.fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), nChars, 0, direction,
                                       levels.data(), nullptr, nullptr) == 0)
        std::fill(levels.begin(), levels.end(), 0);
    return levels;
}

// Whether a character of that face, level and script goes on in the run: a neutral character
// joins a run of any script, and a run of neutrals so far joins any character.
bool ContinuesRun(const Run& run, int nFace, int nLevel, hb_script_t script)
{
    return run.m_nFace == nFace && run.m_nLevel == nLevel &&
           (IsNeutralScript(script) || IsNeutralScript(run.m_Script) || run.m_Script == script);
}

// Runs of one level, face and script; control characters each stand alone.
std::vector<Run> ItemiseRuns(CFontManager& fonts, HFont hFont,
                             const std::vector<FriBidiChar>& chars,
                             const std::vector<FriBidiLevel>& levels)
{
    std::vector<Run> runs;
    hb_unicode_funcs_t* pUnicode = Libs().hb_unicode_funcs_get_default();
    int nPreviousFace = -1;
    for (int c = 0; c < static_cast<int>(chars.size()); ++c) {
        const uint32_t cp = chars[c];
        int nFace = -1;
        if (!IsControlCharacter(cp))
            nFace =
                JoinsPrevious(cp) && nPreviousFace >= 0 ? nPreviousFace : fonts.FaceFor(hFont, cp);
        nPreviousFace = nFace;
        const hb_script_t script = Libs().hb_unicode_script(pUnicode, cp);
        const bool bNeutral = IsNeutralScript(script);
        if (!runs.empty() && nFace >= 0 && ContinuesRun(runs.back(), nFace, levels[c], script)) {
            runs.back().m_nEnd = c + 1;
            if (!bNeutral)
                runs.back().m_Script = script;
            continue;
        }
        Run run;
        run.m_nFirst = c;
        run.m_nEnd = c + 1;
        run.m_nLevel = levels[c];
        run.m_nFace = nFace;
        run.m_Script = bNeutral ? HB_SCRIPT_COMMON : script;
        runs.push_back(std::move(run));
    }
    return runs;
}

// What shaping the runs of one line reads.
struct LineShaping
{
    CFontManager& m_Fonts;
    HFont m_hFont;
    const kchar* m_pwszText;
    int m_nLength;
    hb_buffer_t* m_pBuffer; // holds the glyphs of the run last shaped
};

// Shapes the units [nUnit0, nUnit1) of the line as one run into the buffer (the whole text is
// its context).
void ShapeUnits(const LineShaping& shaping, hb_font_t* pShaper, const Run& run, int nUnit0,
                int nUnit1)
{
    const ShapingLibs& libs = Libs();
    hb_buffer_t* pBuffer = shaping.m_pBuffer;
    const bool bRightToLeft = (run.m_nLevel & 1) != 0;
    libs.hb_buffer_clear_contents(pBuffer);
    libs.hb_buffer_add_utf16(pBuffer, reinterpret_cast<const uint16_t*>(shaping.m_pwszText),
                             shaping.m_nLength, static_cast<unsigned>(nUnit0), nUnit1 - nUnit0);
    libs.hb_buffer_set_direction(pBuffer, bRightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (!IsNeutralScript(run.m_Script))
        libs.hb_buffer_set_script(pBuffer, run.m_Script);
    libs.hb_buffer_guess_segment_properties(pBuffer);
    libs.hb_shape(pShaper, pBuffer, bRightToLeft ? nullptr : kLeftToRightFeatures,
                  bRightToLeft ? 0 : static_cast<unsigned>(std::size(kLeftToRightFeatures)));
}

// A glyph advances as it does drawn alone (so a run measures what its characters measure one by
// one), plus what the shaper changed (kerning of joined letters); marks the shaper placed on
// their base do not advance. In 26.6 pixels.
int64_t GlyphAdvance(hb_font_t* pShaper, float flScale, const hb_glyph_info_t& info,
                     const hb_glyph_position_t& position, const Glyph* pGlyph)
{
    const hb_position_t nShaped = position.x_advance;
    if (nShaped == 0 || !pGlyph)
        return 0;
    const hb_position_t nNominal = Libs().hb_font_get_glyph_h_advance(pShaper, info.codepoint);
    return static_cast<int64_t>(pGlyph->m_nA + pGlyph->m_nB + pGlyph->m_nC) * 64 +
           static_cast<int64_t>(std::lround((nShaped - nNominal) * flScale));
}

PlacedGlyph PlaceGlyph(const Glyph& glyph, int nUnit, int nX0, const hb_glyph_position_t& position,
                       float flScale)
{
    PlacedGlyph placed;
    placed.m_nUnit = nUnit;
    placed.m_Glyph = glyph;
    placed.m_nX = nX0 + static_cast<int>(std::lround(position.x_offset * flScale / 64.0f));
    placed.m_nY = -static_cast<int>(std::lround(position.y_offset * flScale / 64.0f));
    return placed;
}

// A glyph of the cluster that begins at nUnit covers [nX0, nX1): the cluster grows to hold it,
// or a new one starts.
void AddToCluster(std::vector<Run::Cluster>& clusters, int nUnit, int nX0, int nX1)
{
    if (!clusters.empty() && clusters.back().m_nUnit == nUnit) {
        Run::Cluster& cluster = clusters.back();
        cluster.m_nX0 = std::min(cluster.m_nX0, nX0);
        cluster.m_nX1 = std::max(cluster.m_nX1, nX1);
    } else {
        clusters.push_back({nUnit, nX0, nX1});
    }
}

// Places the buffer's glyphs from the run's start and gathers its clusters and width.
void PlaceGlyphs(const LineShaping& shaping, hb_font_t* pShaper, float flScale, Run& run)
{
    unsigned nCount = 0;
    const ShapingLibs& libs = Libs();
    const hb_glyph_info_t* pInfos = libs.hb_buffer_get_glyph_infos(shaping.m_pBuffer, &nCount);
    const hb_glyph_position_t* pPositions =
        libs.hb_buffer_get_glyph_positions(shaping.m_pBuffer, &nCount);
    run.m_Glyphs.reserve(nCount);
    run.m_Clusters.reserve(nCount);
    int64_t nPen = 0; // 26.6
    for (unsigned g = 0; g < nCount; ++g) {
        const Glyph* pGlyph =
            shaping.m_Fonts.GetFaceGlyph(shaping.m_hFont, run.m_nFace, pInfos[g].codepoint);
        const int nX0 = RoundPixels(nPen);
        nPen += GlyphAdvance(pShaper, flScale, pInfos[g], pPositions[g], pGlyph);
        const int nUnit = static_cast<int>(pInfos[g].cluster);
        if (pGlyph)
            run.m_Glyphs.push_back(PlaceGlyph(*pGlyph, nUnit, nX0, pPositions[g], flScale));
        AddToCluster(run.m_Clusters, nUnit, nX0, RoundPixels(nPen));
    }
    run.m_nWide = RoundPixels(nPen);
}

// Shapes the run's units [nUnit0, nUnit1); a run without a shaper (control characters) gets one
// empty cluster a unit.
void ShapeRun(const LineShaping& shaping, int nUnit0, int nUnit1, Run& run)
{
    float flScale = 1.0f;
    hb_font_t* pShaper = run.m_nFace >= 0
                             ? shaping.m_Fonts.GetShaper(shaping.m_hFont, run.m_nFace, flScale)
                             : nullptr;
    if (!pShaper) {
        for (int u = nUnit0; u < nUnit1; ++u)
            run.m_Clusters.push_back({u, 0, 0});
        return;
    }
    ShapeUnits(shaping, pShaper, run, nUnit0, nUnit1);
    PlaceGlyphs(shaping, pShaper, flScale, run);
}

// Reverses every stretch of the order whose runs are at nLevel or above.
void ReverseStretches(const std::vector<Run>& runs, int nLevel, std::vector<int>& order)
{
    for (size_t i = 0; i < order.size();) {
        if (runs[order[i]].m_nLevel < nLevel) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < order.size() && runs[order[j]].m_nLevel >= nLevel)
            ++j;
        std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j));
        i = j;
    }
}

// Display order of the runs: from the highest level down to the lowest odd one, every stretch of
// runs at that level or above is reversed.
std::vector<int> DisplayOrder(const std::vector<Run>& runs)
{
    std::vector<int> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    int nMaxLevel = 0, nMinOdd = 255;
    for (const Run& run : runs) {
        nMaxLevel = std::max(nMaxLevel, run.m_nLevel);
        if (run.m_nLevel & 1)
            nMinOdd = std::min(nMinOdd, run.m_nLevel);
    }
    for (int nLevel = nMaxLevel; nLevel >= nMinOdd && nLevel > 0; --nLevel)
        ReverseStretches(runs, nLevel, order);
    return order;
}

// The units of a run drawn from x, up to its last unit nRunEnd (exclusive): each cluster owns
// the units from its first up to the next cluster's first.
void FillUnits(const Run& run, int x, int nRunEnd, std::vector<TeskTextUnit>& units)
{
    std::vector<Run::Cluster> clusters = run.m_Clusters;
    std::sort(clusters.begin(), clusters.end(),
              [](const Run::Cluster& a, const Run::Cluster& b) { return a.m_nUnit < b.m_nUnit; });
    for (size_t k = 0; k < clusters.size(); ++k) {
        const int nEnd = k + 1 < clusters.size() ? clusters[k + 1].m_nUnit : nRunEnd;
        for (int u = clusters[k].m_nUnit; u < nEnd; ++u) {
            TeskTextUnit& unit = units[static_cast<size_t>(u)];
            unit.m_nX = x + clusters[k].m_nX0;
            unit.m_nWide = u == clusters[k].m_nUnit ? clusters[k].m_nX1 - clusters[k].m_nX0 : 0;
            unit.m_bClusterStart = u == clusters[k].m_nUnit;
            unit.m_bRightToLeft = (run.m_nLevel & 1) != 0;
        }
    }
}

// Lays the shaped runs out side by side in display order: the line's glyphs, units and width,
// and the ink that glyphs of fallback faces put beyond the line (nLineTall rows).
void LayOutLine(std::vector<Run>& runs, const std::vector<int>& order,
                const std::vector<int>& starts, int nLineTall, ShapedLine& line)
{
    int x = 0;
    for (int nRun : order) {
        Run& run = runs[nRun];
        for (PlacedGlyph& placed : run.m_Glyphs) {
            placed.m_nX += x;
            if (run.m_nFace > 0)
                AddInk(placed, nLineTall, line);
            line.m_Glyphs.push_back(placed);
        }
        FillUnits(run, x, starts[run.m_nEnd], line.m_Units);
        x += run.m_nWide;
    }
    line.m_nWide = x;
}
} // namespace

bool IsControlCharacter(uint32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

bool IsPlainText(const kchar* pwszText, int nLength)
{
    for (int i = 0; i < nLength; ++i)
        if (pwszText[i] < 0x20 || pwszText[i] > 0x7E)
            return false;
    return true;
}

CTextShaper::~CTextShaper()
{
    if (m_pBuffer)
        Libs().hb_buffer_destroy(m_pBuffer);
}

const ShapedLine* CTextShaper::Shape(HFont hFont, const kchar* pwszText, int nLength)
{
    if (!pwszText || nLength <= 0 || !m_Fonts.CanShape(hFont))
        return nullptr;
    const int nGeneration = m_Fonts.GetGeneration();
    const uint64_t nKey = HashText(hFont, pwszText, nLength);
    auto it = m_Cache.find(nKey);
    if (it != m_Cache.end()) {
        const Entry& entry = it->second;
        if (entry.m_hFont == hFont && entry.m_nGeneration == nGeneration &&
            entry.m_Text.size() == static_cast<size_t>(nLength) &&
            std::equal(pwszText, pwszText + nLength, entry.m_Text.begin()))
            return &entry.m_Line;
    } else {
        if (m_Cache.size() >= kMaxCachedLines)
            m_Cache.clear();
        it = m_Cache.emplace(nKey, Entry()).first;
    }
    Entry& entry = it->second;
    entry.m_hFont = hFont;
    entry.m_nGeneration = nGeneration;
    entry.m_Text.assign(pwszText, pwszText + nLength);
    ShapeInto(hFont, pwszText, nLength, entry.m_Line);
    return &entry.m_Line;
}

void CTextShaper::ShapeInto(HFont hFont, const kchar* pwszText, int nLength, ShapedLine& line)
{
    line.m_Glyphs.clear();
    line.m_Glyphs.reserve(static_cast<size_t>(nLength)); // a glyph a unit, mostly
    line.m_Units.assign(static_cast<size_t>(nLength), TeskTextUnit{0, 0, true, false});
    line.m_nWide = 0;
    line.m_nInkAbove = line.m_nInkBelow = 0;
    if (!GetShapingLibs())
        return;

    const CodePoints text = DecodeCodePoints(pwszText, nLength);
    std::vector<Run> runs =
        ItemiseRuns(m_Fonts, hFont, text.m_Chars, EmbeddingLevels(text.m_Chars));
    if (!m_pBuffer)
        m_pBuffer = Libs().hb_buffer_create();
    const LineShaping shaping{m_Fonts, hFont, pwszText, nLength, m_pBuffer};
    for (Run& run : runs)
        ShapeRun(shaping, text.m_Starts[run.m_nFirst], text.m_Starts[run.m_nEnd], run);
    LayOutLine(runs, DisplayOrder(runs), text.m_Starts, m_Fonts.GetHeight(hFont), line);
}

} // namespace tesk2
