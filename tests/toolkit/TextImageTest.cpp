/*
 * Checks the text image by painting it and comparing the picture with a reference drawn one
 * character at a time on the same surface. Expected positions come from the widths and height the
 * surface reports for a font, so no pixel numbers or stored pictures are needed. The drawing tests
 * set up an image, paint it, and only then read the cut, the font, the line breaks or the measured
 * size. The token and long text tests draw nothing and compare the strings and sizes the image
 * gives back. The fixture supplies the shared font and the helpers that measure, lay out and
 * render.
 */
#include "toolkit/TextImage.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

using toolkit_test::Picture;
using toolkit_test::ToolkitTest;

// One character of a reference drawing, at x, y of the paint context.
struct Glyph
{
    kchar m_ch;
    int m_x;
    int m_y;
};

// Holds the font the tests share and the two sides of the picture comparison: Painted for the
// image under test, Reference for the hand-placed characters. Both render in the same size and
// colour, so a difference comes from the glyphs, their font or their places.
class TextImageTest : public ToolkitTest
{
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the font would be requested from a half-prepared fixture.
        if (HasFatalFailure())
            return;
        m_hFont = DejaVuFont(16);
        ASSERT_NE(m_hFont, 0u) << "fonts-dejavu-core is not installed";
    }

    // Adds up the advance of each character, with no kerning between pairs. A font of 0 stands for
    // m_hFont, which works because SetUp refuses 0 as a real handle. An empty text gives 0.
    int Wide(const std::u16string& text, HFont hFont = 0) const
    {
        int nWide = 0;
        for (kchar ch : text)
            nWide += m.m_pSurface->GetCharWidth(hFont ? hFont : m_hFont, ch);
        return nWide;
    }
    // Also the distance between two lines of a wrapped text: the wrap tests place line i at i *
    // Tall().
    int Tall(HFont hFont = 0) const { return m.m_pSurface->GetFontHeight(hFont ? hFont : m_hFont); }
    // The characters of a text one after the other from x, y.
    std::vector<Glyph> Run(const std::u16string& text, int x, int y, HFont hFont = 0) const
    {
        // The position moves on after a glyph is stored, so the first one sits exactly at x and
        // the glyph after a text would start at x + Wide(text). Callers rely on that to append
        // dots or a further run.
        std::vector<Glyph> glyphs;
        for (kchar ch : text) {
            glyphs.push_back({ch, x, y});
            x += m.m_pSurface->GetCharWidth(hFont ? hFont : m_hFont, ch);
        }
        return glyphs;
    }
    // The font here only selects what is drawn; the positions are already fixed in the glyphs. For
    // a font other than m_hFont, pass the same handle to Run or Wide as well, or glyphs of one
    // font are spaced by the widths of another.
    Picture Reference(const std::vector<Glyph>& glyphs, HFont hFont = 0)
    {
        return Render(kWide, kTall, [&]() {
            m.m_pSurface->SetTextFont(hFont ? hFont : m_hFont);
            m.m_pSurface->SetTextColorRGBA(255, 255, 255, 255);
            for (const Glyph& glyph : glyphs) {
                m.m_pSurface->SetTextPos(glyph.m_x, glyph.m_y);
                m.m_pSurface->PrintChar(glyph.m_ch);
            }
        });
    }
    Picture Painted(tesk::TextImage& image)
    {
        // Reference draws in opaque white, so the image needs the same colour or equal layouts
        // would compare as different.
        image.SetColor(Color(255, 255, 255, 255));
        return Render(kWide, kTall, [&]() { image.Paint(); });
    }
    // Takes the first list by value, so the caller's own list is unchanged unless the result is
    // assigned back to it.
    static std::vector<Glyph> Join(std::vector<Glyph> a, const std::vector<Glyph>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    static constexpr int kWide = 320;
    static constexpr int kTall = 96;
    HFont m_hFont = 0;
};

TEST_F(TextImageTest, HotKeysUnderlineTheNextLetterAndMeasureWithoutTheMark)
{
    struct Case
    {
        const char* pszText;
        bool bNoShortcuts;
        bool bAllCaps;
        const char16_t* pwszShown; // drawn after the underline, or the whole text
        int nUnderlineBefore;      // characters of pwszShown before the '_', -1 none
    };
    const Case cases[] = {
        {"&File", false, false, u"File", 0}, {"Save &As", false, false, u"Save As", 5},
        {"a&&b", false, false, u"a&b", -1},  {"&File", true, false, u"&File", -1},
        {"&file", false, true, u"FILE", 0},
    };
    for (const Case& c : cases) {
        tesk::TextImage image(c.pszText);
        image.SetFont(m_hFont);
        // Both switches are set after the constructor has received the text, so they have to act
        // on a text the image already holds.
        image.SetNoShortcutSyntax(c.bNoShortcuts);
        image.SetAllCaps(c.bAllCaps);
        // A position away from 0, 0 shows that painting adds the image's own offset to both the
        // letters and the underline.
        image.SetPos(3, 2);
        image.SetSize(kWide, 20);
        const std::u16string shown = c.pwszShown;
        std::vector<Glyph> expected;
        if (c.nUnderlineBefore >= 0) {
            const std::u16string before = shown.substr(0, c.nUnderlineBefore);
            expected = Run(before, 3, 2);
            // The underline is a '_' glyph at the same x as the letter it marks, and it takes no
            // width of its own. For "Save &As" the five characters "Save " come first, then '_'
            // and 'A' both start at 3 + Wide("Save ").
            expected.push_back({u'_', 3 + Wide(before), 2});
            expected = Join(expected, Run(shown.substr(c.nUnderlineBefore), 3 + Wide(before), 2));
        } else {
            expected = Run(shown, 3, 2);
        }
        EXPECT_TRUE(Painted(image) == Reference(expected)) << c.pszText;
        int w = 0, t = 0;
        image.GetTextSize(w, t);
        EXPECT_EQ(w, Wide(shown)) << c.pszText;
        EXPECT_EQ(t, Tall()) << c.pszText;
    }
}

TEST_F(TextImageTest, TooWideTextEndsInThreeDotsWhereTheRestNoLongerFits)
{
    const int nDots = Wide(u"...");
    struct Case
    {
        const char16_t* pwszText;
        int nDrawWide;
        int nCut; // characters shown before the dots, -1 no cut
    };
    // One pixel more than "Publish" and the dots is too little for the following space, so the cut
    // is 7. The third width equals "Publish the" plus the dots with nothing to spare and still
    // keeps 11 characters, so an exact fit counts as fitting.
    const Case cases[] = {
        {u"Publish the map", Wide(u"Publish the map"), -1},
        {u"Publish the map", Wide(u"Publish") + nDots + 1, 7},
        {u"Publish the map", Wide(u"Publish the") + nDots, 11},
        {u"Publish\nthe map", Wide(u"P"), -1}, // a text with a line end is never cut
        {u"W", 1, -1},                         // the first character always stays
    };
    for (const Case& c : cases) {
        const std::u16string text = c.pwszText;
        tesk::TextImage image(c.pwszText);
        image.SetFont(m_hFont);
        image.SetSize(c.nDrawWide, 20);
        const Picture painted = Painted(image);
        EXPECT_EQ(image.GetEllipsesPosition(), c.nCut) << c.nDrawWide;
        if (c.nCut < 0)
            continue;
        const std::u16string kept = text.substr(0, c.nCut);
        EXPECT_TRUE(painted == Reference(Join(Run(kept, 0, 0), Run(u"...", Wide(kept), 0))))
            << c.nDrawWide;
        EXPECT_LE(Wide(kept) + nDots, c.nDrawWide);
    }
}

// A frame sizes its title at every paint: the same size again keeps the cut, and a size or a
// draw width of its own set between two paints moves it.
TEST_F(TextImageTest, TheCutFollowsEachNewSizeAndDrawWidthAndStaysUnderTheSameSize)
{
    const int nDots = Wide(u"...");
    const int nShort = Wide(u"Publish") + nDots + 1, nLong = Wide(u"Publish the") + nDots;
    tesk::TextImage image(u"Publish the map");
    image.SetFont(m_hFont);
    struct Step
    {
        const char* pszWhat;
        int nWide;     // the size set, -1 none
        int nDrawWide; // the draw width set after it, -1 none
        int nCut;
    };
    // The steps share one image and depend on their order. Step four narrows only the draw width,
    // moving the cut from 11 to 7. Step five sets the size the image already had from step three,
    // and must still bring the cut back to 11, so an unchanged size may not be skipped when the
    // draw width differs.
    const Step steps[] = {
        {"short", nShort, -1, 7},
        {"the same size", nShort, -1, 7},
        {"longer", nLong, -1, 11},
        {"a shorter draw width", -1, nShort, 7},
        {"the size again, which gives the draw width back", nLong, -1, 11},
        {"the same again", nLong, -1, 11},
    };
    for (const Step& step : steps) {
        if (step.nWide >= 0)
            image.SetSize(step.nWide, 20);
        if (step.nDrawWide >= 0)
            image.SetDrawWidth(step.nDrawWide);
        Painted(image);
        EXPECT_EQ(image.GetEllipsesPosition(), step.nCut) << step.pszWhat;
    }
}

TEST_F(TextImageTest, FallbackFontServesATextTooWideForTheFont)
{
    const HFont hSmall = DejaVuFont(11);
    ASSERT_NE(hSmall, 0u);
    const std::u16string text = u"Publishing";
    // The small font has to be narrower, since the width chosen below is meant to hold the text in
    // that font but not in the first one.
    ASSERT_GT(Wide(text), Wide(text, hSmall));
    tesk::TextImage image(text.c_str());
    image.SetFont(m_hFont);
    image.SetUseFallbackFont(true, hSmall);
    image.SetSize(Wide(text, hSmall) + 1, 20);
    const Picture painted = Painted(image);
    EXPECT_EQ(image.GetFont(), hSmall);
    EXPECT_EQ(image.GetEllipsesPosition(), -1) << "it fits in the fallback font";
    EXPECT_TRUE(painted == Reference(Run(text, 0, 0, hSmall), hSmall));
    int w = 0, t = 0;
    image.GetTextSize(w, t);
    EXPECT_EQ(w, Wide(text, hSmall));
    EXPECT_EQ(t, Tall(hSmall));

    // Too wide even for the fallback font: cut in it.
    image.SetText(u"Publishing the map");
    image.SetSize(Wide(text, hSmall) + 1, 20);
    const Picture cut = Painted(image);
    const int nCut = image.GetEllipsesPosition();
    // The cut becomes a substr count below. A -1 would turn into the largest count and keep the
    // whole text, so it has to be ruled out first.
    ASSERT_GT(nCut, 0);
    const std::u16string kept = std::u16string(u"Publishing the map").substr(0, nCut);
    EXPECT_TRUE(cut ==
                Reference(Join(Run(kept, 0, 0, hSmall), Run(u"...", Wide(kept, hSmall), 0, hSmall)),
                          hSmall));
    // Once taken, the fallback font stays.
    image.SetText(u"P");
    Painted(image);
    EXPECT_EQ(image.GetFont(), hSmall);
}

// The lines of a wrapped text as the image broke it.
std::vector<std::u16string> Lines(const std::u16string& text, tesk::TextImage& image)
{
    std::vector<std::u16string> lines;
    int nStart = 0;
    const CUtlGrowArray<int>& breaks = image.GetLineBreaks();
    for (int i = 0; i < breaks.Count(); ++i) {
        lines.push_back(text.substr(nStart, breaks[i] - nStart));
        nStart = breaks[i];
    }
    lines.push_back(text.substr(nStart));
    return lines;
}

TEST_F(TextImageTest, WrappedTextBreaksBeforeTheWordThatOverflowsAndMeasuresAsPainted)
{
    struct Case
    {
        const char16_t* pwszText;
        const char16_t* pwszFirstLine; // the draw width is this line's width plus one
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"one two three", u"one two ", {u"one two ", u"three"}},
        // A word longer than the line breaks inside it; the character that starts a line
        // counts in that line only, so no line is wider than the draw width.
        {u"WWWWWWW", u"WW", {u"WW", u"WW", u"WW", u"W"}},
        {u"go WWWWW", u"WW", {u"go ", u"WW", u"WW", u"W"}},
    };
    for (int nCase = 0; nCase < static_cast<int>(std::size(cases)); ++nCase) {
        const Case& c = cases[nCase];
        const std::u16string text = c.pwszText;
        const int nDrawWide = Wide(c.pwszFirstLine) + 1;
        tesk::TextImage image(c.pwszText);
        image.SetFont(m_hFont);
        image.SetWrap(true);
        image.SetSize(nDrawWide, 80);
        const Picture painted = Painted(image);
        const std::vector<std::u16string> lines = Lines(text, image);
        EXPECT_EQ(lines, c.lines) << "case " << nCase;

        std::vector<Glyph> expected;
        int nWidest = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            expected = Join(expected, Run(lines[i], 0, static_cast<int>(i) * Tall()));
            // Trailing spaces count here, so the measured width of "one two " includes its last
            // space.
            nWidest = std::max(nWidest, Wide(lines[i]));
            // A line of a single character cannot be broken further, so it is exempt from the
            // width limit.
            if (lines[i].size() > 1) {
                EXPECT_LE(Wide(lines[i]), nDrawWide) << "case " << nCase << " line " << i;
            }
        }
        EXPECT_TRUE(painted == Reference(expected)) << "case " << nCase;
        int w = 0, t = 0;
        image.GetTextSize(w, t);
        EXPECT_EQ(w, nWidest) << "case " << nCase;
        EXPECT_EQ(t, static_cast<int>(lines.size()) * Tall()) << "case " << nCase;
    }
}

TEST_F(TextImageTest, CentredWrapIndentsEachLineByHalfItsFreeWidth)
{
    const std::u16string text = u"one two three\nmap";
    const int nDrawWide = Wide(u"one two") + 7;
    tesk::TextImage image(text.c_str());
    image.SetFont(m_hFont);
    image.SetCenterWrap(true);
    image.SetSize(nDrawWide, 80);
    const Picture painted = Painted(image);
    // The line end closes "three" and belongs to neither line, so it adds no glyph and no width to
    // the centring.
    const std::u16string lines[] = {u"one two ", u"three", u"map"};
    std::vector<Glyph> expected;
    // Stops the test before the loop reads indents that are not there.
    ASSERT_EQ(image.GetLineIndents().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        // The space at the end of "one two " is part of the line, so its free width is 7 less one
        // space. The half is truncated: a free width of 5 indents by 2.
        const int nIndent = static_cast<int>((nDrawWide - Wide(lines[i])) * 0.5f);
        EXPECT_EQ(image.GetLineIndents()[i], nIndent) << i;
        expected = Join(expected, Run(lines[i], nIndent, i * Tall()));
    }
    EXPECT_TRUE(painted == Reference(expected));
}

TEST_F(TextImageTest, TokensShowTheirTextAndGiveTheirNameBack)
{
    // The key is registered without the '#' that marks a token in a text. The Missing key is left
    // out on purpose, so its text is shown as written and has no symbol.
    m.m_pLocalize->AddString("TextImageTest_Publish", u"Publish map", "");
    struct Case
    {
        const char* pszFirst; // set before, "" none
        const char* pszText;
        const char16_t* pwszShown;
        const char* pszUnlocalized;
        bool bToken;
    };
    const Case cases[] = {
        {"", "#TextImageTest_Publish", u"Publish map", "#TextImageTest_Publish", true},
        {"", "#TextImageTest_Missing", u"#TextImageTest_Missing", "#TextImageTest_Missing", false},
        {"", "Plain", u"Plain", "Plain", false},
        // A plain text set after a token forgets the token.
        {"#TextImageTest_Publish", "Plain", u"Plain", "Plain", false},
    };
    for (const Case& c : cases) {
        tesk::TextImage image(c.pszFirst);
        image.SetText(c.pszText);
        kchar wszShown[64];
        // The size is given in bytes, not characters, for the wide overload too.
        image.GetText(wszShown, sizeof(wszShown));
        EXPECT_EQ(std::u16string(wszShown), std::u16string(c.pwszShown)) << c.pszText;
        char szName[64];
        image.GetUnlocalizedText(szName, sizeof(szName));
        EXPECT_STREQ(szName, c.pszUnlocalized);
        EXPECT_EQ(image.GetUnlocalizedTextSymbol() != INVALID_LOCALIZE_STRING_INDEX, c.bToken)
            << c.pszText;
    }
    // The name is cut to the caller's buffer.
    tesk::TextImage image("#TextImageTest_Publish");
    // Six bytes hold five characters and the terminator, hence "#Text".
    char szShort[6];
    image.GetUnlocalizedText(szShort, sizeof(szShort));
    EXPECT_STREQ(szShort, "#Text");
}

TEST_F(TextImageTest, TextsLongerThanTheCountersAreCut)
{
    const std::u16string huge(70000, u'x');
    tesk::TextImage image(huge.c_str());
    image.SetFont(m_hFont);
    // The buffer is larger than the text, so the length found below is the image's limit and not
    // the buffer's. Filling it with '?' instead of zeros means the terminator has to come from
    // GetText.
    std::vector<kchar> buffer(80000, u'?');
    image.GetText(buffer.data(), static_cast<int>(buffer.size() * sizeof(kchar)));
    EXPECT_EQ(std::u16string(buffer.data()).size(), size_t(tesk::TextImage::MAX_TEXT_LENGTH));
    int w = 0, t = 0;
    image.GetTextSize(w, t);
    EXPECT_EQ(w, tesk::TextImage::MAX_TEXT_LENGTH * Wide(u"x"));

    // A shorter text reuses the buffer; small caller buffers are cut and terminated.
    image.SetText(u"abc");
    // Room for two wide characters, passed as their size in bytes: one letter and the terminator.
    kchar wszTwo[2];
    image.GetText(wszTwo, sizeof(wszTwo));
    EXPECT_EQ(std::u16string(wszTwo), u"a");
    char szTwo[2];
    image.GetText(szTwo, sizeof(szTwo));
    EXPECT_STREQ(szTwo, "a");
}

} // namespace
