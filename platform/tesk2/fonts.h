// The surface's fonts: fontconfig finds the file of a family, weight and slant (its answers are
// kept for the program's next run); FreeType measures and renders glyphs, which are cached in
// atlas pages (white glyphs whose alpha holds the coverage, tinted when drawn; colour glyphs as
// they are). A character the font lacks comes from the font fontconfig names for that character
// (pictographs from a colour emoji font first), at the em of the font's own face so that its
// letters are as large as the text's, standing on the font's baseline; a colour bitmap font is
// scaled to the line height. With no usable font at all, characters are drawn and measured as
// boxes. The family "Marlett" is a symbol font drawn by our own code for the glyphs the toolkit
// uses. The ink of the font's own glyphs lies within the line (0 .. height - 1 from the text
// position), so a panel as tall as its font never cuts descenders or underscores; a script
// whose line is taller than the font's (stacked marks, deep vowels) reaches beyond it, and its
// glyphs are drawn whole up to the panel's clip. HFont ids start at 1 and stay valid until the
// module ends; Redefine keeps an id and changes what it shows (scheme reload). Frame-loop thread
// only.
#pragma once

#include "tesk/tesktypes.h"

#include <SDL2/SDL.h>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct hb_font_t hb_font_t;
typedef struct FT_FaceRec_* FT_Face;

namespace tesk2 {

// A font as a scheme describes it.
struct FontDesc
{
    std::string m_Family;
    int m_nTall = 0;
    int m_nWeight = 400;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    bool m_bAntialias = true;
};

// One cached glyph: its place in an atlas page and where it stands from the pen position.
struct Glyph
{
    int m_nPage = -1; // -1: nothing to draw (space, unknown glyph)
    SDL_Rect m_Rect{0, 0, 0, 0};
    int m_nOffsetX = 0; // left edge of the image from the pen x
    int m_nOffsetY = 0; // top edge of the image from the text y
    int m_nA = 0, m_nB = 0, m_nC = 0;
    bool m_bColor = false; // drawn in its own colours, not tinted by the text colour
    // Where its coverage starts in its page's m_Coverage (m_Rect.w x m_Rect.h bytes, row by
    // row), when every pixel of its image is white or without ink; -1 otherwise.
    int m_nCoverage = -1;
};

// A page of glyph images, of a fixed width; its surface grows taller as rows are added (the rows
// in use keep their places). m_nVersion grows with each added glyph so the drawing side knows
// when to upload the page again.
struct AtlasPage
{
    SDL_Surface* m_pSurface = nullptr;
    // The alpha of its white glyphs, each glyph's in one run: drawing one reads a few cache
    // lines rather than a line of the page per row.
    std::vector<uint8_t> m_Coverage;
    int m_nVersion = 0;
    int m_nCursorX = 0, m_nCursorY = 0, m_nRowTall = 0;
};

class CFontManager
{
  public:
    CFontManager();
    ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // A font for the description: the same id for the same description.
    HFont FindOrCreate(const FontDesc& desc);
    // Gives an existing id a new description (glyph caches are dropped).
    void Redefine(HFont hFont, const FontDesc& desc);
    bool IsValid(HFont hFont) const;
    const FontDesc* GetDesc(HFont hFont) const;
    // Grows whenever a font is redefined, so shaped text cached for an id can be told stale.
    int GetGeneration() const { return m_nGeneration; }

    int GetHeight(HFont hFont);
    int GetAscent(HFont hFont); // the baseline, from the top of the line
    bool IsUnderlined(HFont hFont) const;
    // The glyph of a code point (cached, up to U+10FFFF); null for font 0 or an unknown font.
    const Glyph* GetGlyph(HFont hFont, int ch);

    // Shaping. A font draws with one or more faces (its own first, then the fallbacks it
    // opened); text is shaped in runs of one face.
    // Whether the font shapes at all: false for font 0, the symbol font and the box font.
    bool CanShape(HFont hFont);
    // The face that draws ch (0 = the font's own face).
    int FaceFor(HFont hFont, int ch);
    // The shaper of a face and the scale from its units (26.6 pixels) to the line's pixels.
    // Faces of one file share FreeType's face, each at its own size: shape with the shaper
    // before anything else of the fonts is asked for.
    hb_font_t* GetShaper(HFont hFont, int nFace, float& flScale);
    // The glyph of a face's glyph index (cached).
    const Glyph* GetFaceGlyph(HFont hFont, int nFace, unsigned nGlyphIndex);

    const AtlasPage& GetPage(int nPage) const { return *m_Pages[nPage]; }
    int GetPageCount() const { return static_cast<int>(m_Pages.size()); }

    // Starts fontconfig's set-up (its configuration and caches) on a thread of its own, so that
    // it runs while the screen is made, or with bOnThisThread does it here and now; the first
    // match waits for it. With answers kept from an earlier run that still hold
    // (fontanswers.h), the set-up waits instead until a match they do not answer, and is then
    // done on the matching thread. Once per process: later calls change nothing.
    static void PrepareMatching(bool bOnThisThread = false);
    // Waits until a set-up that has started is over. It reads the environment, which another
    // thread's setenv may move under it, so the core waits before any code of its caller runs
    // again.
    static void FinishPreparing();
    // Font file of a family as fontconfig answers it; "" when nothing matches. With ch > 0 the
    // font must hold that character (fontconfig's choice for it).
    static std::string MatchFile(const std::string& family, int nWeight, bool bItalic, int* pnIndex,
                                 int ch = 0);
    // Keeps fontconfig's answers of this run for the next one, when it gave new ones.
    static void KeepAnswers();

  private:
    struct Font;
    struct Face;
    Font* Lookup(HFont hFont) const;
    // Gives the face the file's FreeType face (opened on first use) at a size of its own; false
    // when the file does not open.
    bool OpenFaceFile(Face& face, const std::string& file, int nIndex);
    bool Open(Font& font);
    // The font's own face, else the first scalable sans face fontconfig gives (with a warning).
    std::unique_ptr<Face> OpenPrimary(const Font& font, int nTall);
    void Close(Font& font);
    int FaceIndexFor(Font& font, int ch);
    // Opens a fallback face for ch from the file fontconfig names; -1 when none draws it.
    int OpenFallbackFor(Font& font, int ch);
    const Glyph& FaceGlyph(Face& face, unsigned nGlyphIndex);
    Glyph MakeFaceGlyph(Face& face, unsigned nGlyphIndex);
    Glyph MakeSymbolGlyph(Font& font, int ch);
    Glyph MakeBoxGlyph(const Font& font, int ch);
    bool AddToAtlas(SDL_Surface* pImage, Glyph& glyph);
    // Appends the image's coverage to the page when it is white ink: where it starts, or -1.
    static int AddCoverage(AtlasPage& page, const SDL_Surface* pImage);
    // Makes the page's surface at least nRows tall; false when it cannot grow.
    static bool GrowPage(AtlasPage& page, int nRows);

    std::vector<std::unique_ptr<Font>> m_Fonts; // index = id - 1
    std::vector<std::unique_ptr<AtlasPage>> m_Pages;
    void* m_pLibrary = nullptr; // FT_Library, made on first use
    // FreeType's faces by file and index, one reference each: the sizes and styles of a family
    // share one face, so its tables and the hinter's analysis of its characters are made once.
    std::map<std::pair<std::string, int>, FT_Face> m_FaceFiles;
    int m_nGeneration = 0;
};

// Draws a symbol of the "Marlett" font into a tall x tall white ARGB surface, alpha = coverage.
// Returns null for characters the symbol font does not have.
SDL_Surface* RenderMarlettGlyph(int ch, int nTall);

} // namespace tesk2
