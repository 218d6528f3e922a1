// Shaping and display order of a line of text, and the cache of shaped lines.
#include "textlayout.h"

#include "corelib/utf8.h"

#include <algorithm>
#include <cmath>
#include <fribidi.h>
#include <hb.h>
#include <numeric>

namespace tesk2 {

namespace {
constexpr size_t kMaxCachedLines = 4096;

// Latin and other left-to-right runs keep one advance per letter: no kerning, no optional
// ligatures (so "fi" stays two caret stops, and ASCII drawn glyph by glyph looks the same).
const hb_feature_t kLeftToRightFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

bool IsControl(uint32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Characters that belong to the character before them (marks, joiners, variation selectors,
// emoji modifiers and tags): they are shaped with its face.
bool JoinsPrevious(uint32_t cp)
{
    if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
        (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F))
        return true;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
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
} // namespace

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
        hb_buffer_destroy(m_pBuffer);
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

    // Code points, and the unit each begins at (a lone surrogate is U+FFFD).
    std::vector<FriBidiChar> chars;
    std::vector<int> starts;
    chars.reserve(static_cast<size_t>(nLength));
    starts.reserve(static_cast<size_t>(nLength) + 1);
    for (int i = 0; i < nLength;) {
        int nUnits = 1;
        chars.push_back(K_DecodeUTF16(pwszText[i], i + 1 < nLength ? pwszText[i + 1] : 0, nUnits));
        starts.push_back(i);
        i += nUnits;
    }
    starts.push_back(nLength);
    const int nChars = static_cast<int>(chars.size());

    // Embedding levels, the paragraph's direction from its first strong character; trailing
    // white space back at the paragraph's level.
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size(), 0);
    fribidi_get_bidi_types(chars.data(), nChars, types.data());
    fribidi_get_bracket_types(chars.data(), nChars, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), nChars, &direction,
                                            levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), 0);
    else if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), nChars, 0, direction,
                                  levels.data(), nullptr, nullptr) == 0)
        std::fill(levels.begin(), levels.end(), 0);

    // Runs of one level, face and script; control characters each stand alone.
    std::vector<Run> runs;
    hb_unicode_funcs_t* pUnicode = hb_unicode_funcs_get_default();
    int nPreviousFace = -1;
    for (int c = 0; c < nChars; ++c) {
        const uint32_t cp = chars[c];
        int nFace = -1;
        if (!IsControl(cp))
            nFace = JoinsPrevious(cp) && nPreviousFace >= 0 ? nPreviousFace
                                                            : m_Fonts.FaceFor(hFont, cp);
        nPreviousFace = nFace;
        const hb_script_t script = hb_unicode_script(pUnicode, cp);
        const bool bNeutral = IsNeutralScript(script);
        if (!runs.empty() && nFace >= 0) {
            Run& run = runs.back();
            if (run.m_nFace == nFace && run.m_nLevel == levels[c] &&
                (bNeutral || IsNeutralScript(run.m_Script) || run.m_Script == script)) {
                run.m_nEnd = c + 1;
                if (!bNeutral)
                    run.m_Script = script;
                continue;
            }
        }
        Run run;
        run.m_nFirst = c;
        run.m_nEnd = c + 1;
        run.m_nLevel = levels[c];
        run.m_nFace = nFace;
        run.m_Script = bNeutral ? HB_SCRIPT_COMMON : script;
        runs.push_back(std::move(run));
    }

    if (!m_pBuffer)
        m_pBuffer = hb_buffer_create();
    for (Run& run : runs) {
        const int nUnit0 = starts[run.m_nFirst], nUnit1 = starts[run.m_nEnd];
        float flScale = 1.0f;
        hb_font_t* pShaper =
            run.m_nFace >= 0 ? m_Fonts.GetShaper(hFont, run.m_nFace, flScale) : nullptr;
        if (!pShaper) {
            for (int u = nUnit0; u < nUnit1; ++u)
                run.m_Clusters.push_back({u, 0, 0});
            continue;
        }
        const bool bRightToLeft = (run.m_nLevel & 1) != 0;
        hb_buffer_clear_contents(m_pBuffer);
        hb_buffer_add_utf16(m_pBuffer, reinterpret_cast<const uint16_t*>(pwszText), nLength,
                            static_cast<unsigned>(nUnit0), nUnit1 - nUnit0);
        hb_buffer_set_direction(m_pBuffer, bRightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (!IsNeutralScript(run.m_Script))
            hb_buffer_set_script(m_pBuffer, run.m_Script);
        hb_buffer_guess_segment_properties(m_pBuffer);
        hb_shape(pShaper, m_pBuffer, bRightToLeft ? nullptr : kLeftToRightFeatures,
                 bRightToLeft ? 0 : static_cast<unsigned>(std::size(kLeftToRightFeatures)));
        unsigned nCount = 0;
        const hb_glyph_info_t* pInfos = hb_buffer_get_glyph_infos(m_pBuffer, &nCount);
        const hb_glyph_position_t* pPositions = hb_buffer_get_glyph_positions(m_pBuffer, &nCount);
        run.m_Glyphs.reserve(nCount);
        run.m_Clusters.reserve(nCount);
        int64_t nPen = 0; // 26.6
        for (unsigned g = 0; g < nCount; ++g) {
            const Glyph* pGlyph = m_Fonts.GetFaceGlyph(hFont, run.m_nFace, pInfos[g].codepoint);
            const int nX0 = RoundPixels(nPen);
            // A glyph advances as it does drawn alone (so a run measures what its characters
            // measure one by one), plus what the shaper changed (kerning of joined letters);
            // marks the shaper placed on their base do not advance.
            const hb_position_t nShaped = pPositions[g].x_advance;
            if (nShaped != 0 && pGlyph) {
                const hb_position_t nNominal =
                    hb_font_get_glyph_h_advance(pShaper, pInfos[g].codepoint);
                nPen += static_cast<int64_t>(pGlyph->m_nA + pGlyph->m_nB + pGlyph->m_nC) * 64 +
                        static_cast<int64_t>(std::lround((nShaped - nNominal) * flScale));
            }
            const int nX1 = RoundPixels(nPen);
            const int nUnit = static_cast<int>(pInfos[g].cluster);
            if (pGlyph) {
                PlacedGlyph placed;
                placed.m_nUnit = nUnit;
                placed.m_Glyph = *pGlyph;
                placed.m_nX =
                    nX0 + static_cast<int>(std::lround(pPositions[g].x_offset * flScale / 64.0f));
                placed.m_nY =
                    -static_cast<int>(std::lround(pPositions[g].y_offset * flScale / 64.0f));
                run.m_Glyphs.push_back(placed);
            }
            if (!run.m_Clusters.empty() && run.m_Clusters.back().m_nUnit == nUnit) {
                Run::Cluster& cluster = run.m_Clusters.back();
                cluster.m_nX0 = std::min(cluster.m_nX0, nX0);
                cluster.m_nX1 = std::max(cluster.m_nX1, nX1);
            } else {
                run.m_Clusters.push_back({nUnit, nX0, nX1});
            }
        }
        run.m_nWide = RoundPixels(nPen);
    }

    // Display order of the runs: from the highest level down to the lowest odd one, every
    // stretch of runs at that level or above is reversed.
    std::vector<int> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    int nMaxLevel = 0, nMinOdd = 255;
    for (const Run& run : runs) {
        nMaxLevel = std::max(nMaxLevel, run.m_nLevel);
        if (run.m_nLevel & 1)
            nMinOdd = std::min(nMinOdd, run.m_nLevel);
    }
    for (int nLevel = nMaxLevel; nLevel >= nMinOdd && nLevel > 0; --nLevel) {
        for (size_t i = 0; i < order.size();) {
            if (runs[order[i]].m_nLevel < nLevel) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && runs[order[j]].m_nLevel >= nLevel)
                ++j;
            std::reverse(order.begin() + static_cast<long>(i),
                         order.begin() + static_cast<long>(j));
            i = j;
        }
    }

    int x = 0;
    for (int nRun : order) {
        Run& run = runs[nRun];
        for (PlacedGlyph& placed : run.m_Glyphs) {
            placed.m_nX += x;
            line.m_Glyphs.push_back(placed);
        }
        // Each cluster owns the units from its first up to the next cluster's first.
        std::vector<Run::Cluster> clusters = run.m_Clusters;
        std::sort(
            clusters.begin(), clusters.end(),
            [](const Run::Cluster& a, const Run::Cluster& b) { return a.m_nUnit < b.m_nUnit; });
        const int nRunEnd = starts[run.m_nEnd];
        for (size_t k = 0; k < clusters.size(); ++k) {
            const int nEnd = k + 1 < clusters.size() ? clusters[k + 1].m_nUnit : nRunEnd;
            for (int u = clusters[k].m_nUnit; u < nEnd; ++u) {
                TeskTextUnit& unit = line.m_Units[static_cast<size_t>(u)];
                unit.m_nX = x + clusters[k].m_nX0;
                unit.m_nWide = u == clusters[k].m_nUnit ? clusters[k].m_nX1 - clusters[k].m_nX0 : 0;
                unit.m_bClusterStart = u == clusters[k].m_nUnit;
                unit.m_bRightToLeft = (run.m_nLevel & 1) != 0;
            }
        }
        x += run.m_nWide;
    }
    line.m_nWide = x;
}

} // namespace tesk2
