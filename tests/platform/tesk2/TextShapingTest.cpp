// Shaped text through the real module, headless: the layout of mixed scripts (display order,
// clusters, joined Arabic), plain ASCII laid out as its characters measure, colour emoji that
// hide nothing after them, fonts of one file shaped each at its own size, and glyphs that stay
// inside their line at every scheme size; and a process that lays out only plain text never
// loads the shaping library.
#include "DrawTestSupport.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tesk2_draw_test;

namespace {
constexpr const char16_t* kMixed = u"Hello \u0645\u0631\u062D\u0628\u0627 \u65E5\u672C\u8A9E "
                                   u"\U0001F44B end";
// Where the parts of kMixed begin, in units.
constexpr int kArabicStart = 6, kArabicEnd = 11, kCjkStart = 12, kEmojiStart = 16, kEndStart = 19;

// The fonts of the default scheme, by its sizes.
const char* kSchemeFonts =
    "\"Default\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"14\" } } "
    "\"DefaultSmall\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"12\" } } "
    "\"DefaultVerySmall\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"11\" } } "
    "\"DefaultBold\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"14\" \"weight\" \"700\" } } "
    "\"DefaultUnderline\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"14\" \"underline\" "
    "\"1\" } }";
const char* kSchemeFontNames[] = {"Default", "DefaultSmall", "DefaultVerySmall", "DefaultBold",
                                  "DefaultUnderline"};

std::vector<TeskTextUnit> Layout(ITeskSurface* pSurface, HFont hFont, const std::u16string& text,
                                 int* pnWide = nullptr)
{
    std::vector<TeskTextUnit> units(text.size());
    const int nWide =
        pSurface->LayoutText(hFont, text.c_str(), static_cast<int>(text.size()), units.data());
    if (pnWide)
        *pnWide = nWide;
    return units;
}

class TextShapingTest : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        m_hFont = SchemeFont("Shaping", kSchemeFonts, "Default");
        ASSERT_NE(m_hFont, 0u);
    }
    // Paints one line of white text on black at 10, 10 of a 400 x 40 root and returns the ink.
    Ink PaintLine(HFont hFont, const std::u16string& text, int nTall = 40)
    {
        PaintPanel* pRoot = NewRoot(0, 0, 400, nTall, [&](ITeskSurface* s) {
            s->SetDrawColorRGBA(0, 0, 0, 255);
            s->FillRect(0, 0, 400, nTall);
            s->SetTextFont(hFont);
            s->SetTextColorRGBA(255, 255, 255, 255);
            s->SetTextPos(10, 10);
            s->PrintText(text.c_str(), static_cast<int>(text.size()));
        });
        Frame();
        Ink ink = ReadInk(m.m_pSurfaceTest, 0, 0, 400, nTall);
        m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), pRoot));
        delete pRoot;
        return ink;
    }
    HFont m_hFont = 0;
};

TEST_F(TextShapingTest, MixedScriptsLayOutInDisplayOrderByCluster)
{
    const std::u16string text = kMixed;
    int nWide = 0;
    const std::vector<TeskTextUnit> units = Layout(m.m_pSurface, m_hFont, text, &nWide);
    int w = 0, t = 0;
    m.m_pSurface->GetTextSize(m_hFont, text.c_str(), w, t);
    EXPECT_EQ(w, nWide) << "measured as laid out";
    // Latin, CJK and the emoji read left to right; the Arabic word right to left: its first
    // letter stands rightmost, its last leftmost, all between "Hello " and the CJK.
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
        EXPECT_EQ(units[i].m_bRightToLeft, i >= kArabicStart && i < kArabicEnd) << i;
    EXPECT_GT(units[kArabicStart].m_nX, units[kArabicEnd - 1].m_nX);
    EXPECT_EQ(units[kArabicEnd - 1].m_nX,
              units[kArabicStart - 1].m_nX + units[kArabicStart - 1].m_nWide);
    EXPECT_EQ(units[kArabicStart].m_nX + units[kArabicStart].m_nWide, units[kArabicEnd].m_nX);
    for (int i = kArabicStart; i + 1 < kArabicEnd; ++i)
        EXPECT_EQ(units[i + 1].m_nX + units[i + 1].m_nWide, units[i].m_nX) << "letter " << i;
    EXPECT_LT(units[kCjkStart].m_nX, units[kCjkStart + 1].m_nX);
    // The emoji is one cluster of two units, and "end" follows it.
    EXPECT_TRUE(units[kEmojiStart].m_bClusterStart);
    EXPECT_FALSE(units[kEmojiStart + 1].m_bClusterStart);
    EXPECT_EQ(units[kEmojiStart + 1].m_nWide, 0);
    EXPECT_GT(units[kEmojiStart].m_nWide, 0);
    EXPECT_EQ(units[kEndStart].m_nX, units[kEmojiStart].m_nX + units[kEmojiStart].m_nWide +
                                         units[kEmojiStart + 2].m_nWide);
    EXPECT_EQ(units.back().m_nX + units.back().m_nWide, nWide);
}

// A line that begins with a right-to-left letter reads right to left as a whole: of
// "<Hebrew 1> abc <Hebrew 2>" the first word stands rightmost and the last leftmost, each read
// right to left, with "abc" between them still left to right.
TEST_F(TextShapingTest, RightToLeftRunsAroundLatinComeInVisualOrder)
{
    const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD abc \u05E2\u05D5\u05DC\u05DD";
    constexpr int kFirstEnd = 4, kLatin = 5, kSecond = 9, kCount = 13;
    ASSERT_EQ(text.size(), size_t(kCount));
    int nWide = 0;
    const std::vector<TeskTextUnit> units = Layout(m.m_pSurface, m_hFont, text, &nWide);
    for (int i = 0; i < kCount; ++i) {
        const bool bHebrew = i < kFirstEnd || i >= kSecond;
        if (bHebrew || (i >= kLatin && i < kLatin + 3)) {
            EXPECT_EQ(units[i].m_bRightToLeft, bHebrew) << i;
        }
    }
    const auto right = [&](int i) { return units[i].m_nX + units[i].m_nWide; };
    // Left to right on the screen: the second word, last letter first, then "abc", then the
    // first word, its first letter at the line's right end.
    EXPECT_EQ(units[kCount - 1].m_nX, 0);
    for (int i = kSecond; i + 1 < kCount; ++i)
        EXPECT_EQ(right(i + 1), units[i].m_nX) << "second word, letter " << i;
    EXPECT_LT(right(kSecond), units[kLatin].m_nX);
    EXPECT_EQ(right(kLatin), units[kLatin + 1].m_nX);
    EXPECT_EQ(right(kLatin + 1), units[kLatin + 2].m_nX);
    EXPECT_LT(right(kLatin + 2), units[kFirstEnd - 1].m_nX);
    for (int i = 0; i + 1 < kFirstEnd; ++i)
        EXPECT_EQ(right(i + 1), units[i].m_nX) << "first word, letter " << i;
    EXPECT_EQ(right(0), nWide);
}

TEST_F(TextShapingTest, ArabicLettersJoinAndMarksStayWithTheirLetter)
{
    // Joined forms differ from the letters alone: the word does not measure as its letters.
    const std::u16string word = u"\u0645\u0631\u062D\u0628\u0627";
    int nJoined = 0;
    Layout(m.m_pSurface, m_hFont, word, &nJoined);
    int nAlone = 0;
    for (char16_t ch : word)
        nAlone += m.m_pSurface->GetCharWidth(m_hFont, ch);
    EXPECT_NE(nJoined, nAlone);
    EXPECT_TRUE(PaintLine(m_hFont, word).m_Rgba !=
                PaintLine(m_hFont, u"\u0627\u0628\u062D\u0631\u0645").m_Rgba);
    // A combining accent is one cluster with its letter.
    const std::vector<TeskTextUnit> units = Layout(m.m_pSurface, m_hFont, u"ae\u0301b");
    EXPECT_TRUE(units[1].m_bClusterStart);
    EXPECT_FALSE(units[2].m_bClusterStart);
    EXPECT_EQ(units[3].m_nX, units[1].m_nX + units[1].m_nWide);
}

TEST_F(TextShapingTest, ShapedLatinMeasuresAsItsCharacters)
{
    // A mark at the end sends the line through the shaper; the letters before it keep the
    // widths they have drawn one by one.
    const std::u16string text = u"Panel 0001 - status: AVAWAY Tea fi\u0301";
    const std::vector<TeskTextUnit> units = Layout(m.m_pSurface, m_hFont, text);
    int x = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        EXPECT_EQ(units[i].m_nX, x) << i;
        EXPECT_EQ(units[i].m_nWide, m.m_pSurface->GetCharWidth(m_hFont, text[i])) << i;
        x += units[i].m_nWide;
    }
    const std::u16string plain = u"Panel 0001 - status";
    EXPECT_EQ(PaintLine(m_hFont, plain).m_Rgba, PaintLine(m_hFont, plain + u"\u200B").m_Rgba)
        << "drawn as the plain text is";
}

TEST_F(TextShapingTest, EmojiIsColouredWithinTheLineAndHidesNothingAfterIt)
{
    const int nHeight = m.m_pSurface->GetFontHeight(m_hFont);
    const int nEmoji = m.m_pSurface->GetCharWidth(m_hFont, 0x1F44B);
    ASSERT_GT(nEmoji, 0);
    EXPECT_LE(nEmoji, 2 * nHeight);
    const Ink emoji = PaintLine(m_hFont, u"\U0001F44B");
    EXPECT_GT(emoji.m_nColoured, 10) << "a colour glyph";
    EXPECT_GE(emoji.m_nMinY, 10);
    EXPECT_LT(emoji.m_nMaxY, 10 + nHeight);
    EXPECT_LT(emoji.m_nMaxX, 10 + nEmoji);
    // "end" after the emoji is drawn as it is alone at the same place.
    const Ink after = PaintLine(m_hFont, u"\U0001F44Bend");
    int nUnitsWide = 0;
    Layout(m.m_pSurface, m_hFont, u"end", &nUnitsWide);
    const Ink alone = PaintLine(m_hFont, u"end");
    EXPECT_EQ(after.m_nMaxX, alone.m_nMaxX + nEmoji);
    EXPECT_GT(after.m_nCount, emoji.m_nCount + alone.m_nCount / 2);
}

// Fonts of one file share it, each at its own size: a font first shaped right after another size
// was used shapes at its own (an accent the shaper raises onto a capital that has no composed
// form). The underlined font of the same size draws the same line above its underline.
TEST_F(TextShapingTest, FontsOfOneFileShapeEachAtItsOwnSize)
{
    const char* pszFonts =
        "\"Plain\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"23\" } } "
        "\"Lined\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"23\" \"underline\" \"1\" } } "
        "\"Large\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"37\" } }";
    const HFont hPlain = SchemeFont("OneFile", pszFonts, "Plain");
    const HFont hLined = SchemeFont("OneFile", pszFonts, "Lined");
    const HFont hLarge = SchemeFont("OneFile", pszFonts, "Large");
    constexpr int kTall = 60;
    const std::u16string text = u"X\u0301";
    const Ink plain = PaintLine(hPlain, text, kTall);
    EXPECT_GT(m.m_pSurface->GetCharWidth(hLined, 'x'), 0); // opened, not shaped yet
    PaintLine(hLarge, text, kTall);
    const Ink lined = PaintLine(hLined, text, kTall);
    ASSERT_GT(plain.m_nCount, 20);
    ASSERT_GT(lined.m_nMaxY, plain.m_nMaxY) << "the underline is the lowest ink";
    const size_t nAbove = static_cast<size_t>(lined.m_nMaxY) * 400 * 4;
    EXPECT_TRUE(
        std::equal(plain.m_Rgba.begin(), plain.m_Rgba.begin() + nAbove, lined.m_Rgba.begin()))
        << "the letter and its accent stand where they do in the plain font";
}

TEST_F(TextShapingTest, GlyphsStayInsideTheirLineAtEverySchemeSize)
{
    for (const char* pszName : kSchemeFontNames) {
        SCOPED_TRACE(pszName);
        const HFont hFont = SchemeFont("Shaping", kSchemeFonts, pszName);
        const int nHeight = m.m_pSurface->GetFontHeight(hFont);
        for (const std::u16string& text :
             {std::u16string(u"map_0001.bsp gjpqy|()"), std::u16string(kMixed)}) {
            const Ink ink = PaintLine(hFont, text);
            EXPECT_GE(ink.m_nMinY, 10);
            EXPECT_LT(ink.m_nMaxY, 10 + nHeight) << "nothing below the line";
            EXPECT_GE(ink.m_nMaxY, 10 + nHeight - 2) << "the underscore reaches the line's foot";
        }
    }
}

// The frame loop's program (a process without SDL_ttf, which would bring HarfBuzz itself)
// measures plain ASCII, then an Arabic word: the library comes in with the word, which it joins.
TEST(ShapingLoad, PlainTextLeavesTheShapingLibraryUnloaded)
{
    CTempFolder folder("shaping-load");
    ASSERT_TRUE(testsupport::WriteWholeFile(
        folder.File("body.res"),
        "Scheme { \"Fonts\" { \"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"20\" } } "
        "} }"));
    std::vector<std::string> env = {
        "KELM_HEADLESS=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
        "LANG=C.UTF-8",    "HOME=" + folder.Path(),     "XDG_CACHE_HOME=" + folder.File("cache")};
    testsupport::PassVariables(env);
    const std::string output = folder.File("output.txt");
    const pid_t pid = testsupport::SpawnProgram(
        TESK2_FRAMELOOP_PROGRAM, {"--shaping-load", folder.File("body.res")}, env, output, output);
    int nStatus = -1;
    ASSERT_TRUE(pid > 0 && waitpid(pid, &nStatus, 0) == pid);
    const std::string text = testsupport::ReadWholeFile(output);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << text;
    int nAsciiLoaded = -1, nAsciiWide = -1, nArabicLoaded = -1, nArabicWide = -1;
    const size_t nAt = text.find("ascii ");
    ASSERT_NE(nAt, std::string::npos) << text;
    ASSERT_EQ(sscanf(text.c_str() + nAt, "ascii %d width %d arabic %d width %d", &nAsciiLoaded,
                     &nAsciiWide, &nArabicLoaded, &nArabicWide),
              4)
        << text;
    EXPECT_EQ(nAsciiLoaded, 0) << "plain text loaded the shaping library";
    EXPECT_GT(nAsciiWide, 0);
    EXPECT_EQ(nArabicLoaded, 1);
    EXPECT_GT(nArabicWide, 0) << "the word was shaped";
}

} // namespace
