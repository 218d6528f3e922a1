// Lines of text as the surface draws them: split into runs of one direction (the Unicode
// bidirectional algorithm, FriBidi, with the paragraph direction taken from the first strong
// character), one script and one face, each run shaped with HarfBuzz, and the runs put in
// display order. Each shaped line is cached by font and text, so a text painted every frame is
// shaped once. Plain printable ASCII is not shaped: it is drawn glyph by glyph from the code
// point glyphs, which gives the same pixels (Latin runs are shaped without kerning and optional
// ligatures, so every letter keeps its own advance and caret stop). Frame-loop thread only.
#pragma once

#include "fonts.h"
#include "tesk/itesksurface.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct hb_buffer_t hb_buffer_t;

namespace tesk2 {

// One glyph of a shaped line, where it is drawn from the line's start.
struct PlacedGlyph
{
    Glyph m_Glyph;
    int m_nX = 0;    // pen position (the glyph's own offsets are added when drawn)
    int m_nY = 0;    // shift from the text position (marks placed above or below)
    int m_nUnit = 0; // the first unit of the glyph's cluster
};

struct ShapedLine
{
    std::vector<PlacedGlyph> m_Glyphs; // display order, left to right
    std::vector<TeskTextUnit> m_Units; // one per code unit of the text
    int m_nWide = 0;
    // Rows of ink that glyphs of fallback faces put above the line and below it (the own
    // face's ink lies within the line).
    int m_nInkAbove = 0, m_nInkBelow = 0;
};

// Whether every unit is printable ASCII: such a text is laid out from the code point glyphs.
bool IsPlainText(const kchar* pwszText, int nLength);
// C0 and C1 control characters, which take no width.
bool IsControlCharacter(uint32_t cp);

class CTextShaper
{
  public:
    explicit CTextShaper(CFontManager& fonts) : m_Fonts(fonts) {}
    ~CTextShaper();
    CTextShaper(const CTextShaper&) = delete;
    CTextShaper& operator=(const CTextShaper&) = delete;

    // The shaped line (cached until the font changes or the cache is full); null when the font
    // cannot shape (font 0, the symbol font, the box font). The line stays valid until the next
    // call.
    const ShapedLine* Shape(HFont hFont, const kchar* pwszText, int nLength);

  private:
    struct Entry
    {
        HFont m_hFont = 0;
        int m_nGeneration = 0;
        std::u16string m_Text;
        ShapedLine m_Line;
    };
    void ShapeInto(HFont hFont, const kchar* pwszText, int nLength, ShapedLine& line);

    CFontManager& m_Fonts;
    std::unordered_map<uint64_t, Entry> m_Cache; // by a hash of font and text
    hb_buffer_t* m_pBuffer = nullptr;
};

} // namespace tesk2
