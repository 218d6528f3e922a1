// Text of the main scripts of the world's players through the real module, headless, with the
// fonts pinned by the fontconfig configuration of data/scripts (the files of the packages the
// project installs, nothing else the machine has): each script drawn as its reference picture,
// the characters the text's own font lacks as large as its Latin letters, and their glyphs drawn
// whole where they reach beyond the line.
#include "DrawTestSupport.h"
#include "testsupport/ReferencePicture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace tesk2_draw_test;

namespace {
constexpr int kScreenWide = 240, kScreenTall = 160;
// Where each line is drawn: room above and below its 16 rows.
constexpr int kTextX = 8, kTextY = 12;
const char* kFonts = "\"Text\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"16\" } }";

struct Script
{
    const char* pszName; // of its reference picture
    const char16_t* pszText;
};
const Script kScripts[] = {
    {"thai", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E1C\u0E39\u0E49\u0E40\u0E25\u0E48"
             u"\u0E19"},
    {"devanagari", u"\u0939\u093F\u0928\u094D\u0926\u0940 \u0916\u093F\u0932\u093E\u0921\u093C"
                   u"\u0940"},
    {"bengali", u"\u09AC\u09BE\u0982\u09B2\u09BE \u0996\u09C7\u09B2\u09CB\u09DF\u09BE\u09DC"},
    {"korean", u"\uD55C\uAD6D\uC5B4 \uD50C\uB808\uC774\uC5B4"},
    {"greek", u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u03C0\u03B1\u03AF\u03BA\u03C4"
              u"\u03B7\u03C2"},
    {"cyrillic", u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439 \u0438\u0433\u0440\u043E\u043A"},
    {"hebrew", u"\u05E2\u05D1\u05E8\u05D9\u05EA \u05E9\u05D7\u05E7\u05DF"},
    {"arabic", u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0644\u0627\u0639\u0628"},
};

class ScriptTextTest : public DrawTest
{
  protected:
    static void SetUpTestSuite()
    {
        // Fontconfig reads it when it sets itself up, once per process: before the UI core
        // starts. This program's fonts are these for its whole run.
        setenv("FONTCONFIG_FILE", TESK2_SCRIPT_FONTS "/fonts.conf", 1);
        tesk2_support::StartTesk({tesk2_support::TeskDisplay::Headless, kScreenWide, kScreenTall});
    }
    void SetUp() override
    {
        DrawTest::SetUp();
        m_hFont = SchemeFont("Scripts", kFonts, "Text");
        ASSERT_NE(m_hFont, 0u);
    }
    // Draws the text white on the black screen at kTextX, kTextY (in place of the last text)
    // and returns its ink.
    Ink Draw(const std::u16string& text)
    {
        for (PaintPanel* pPanel : m_Panels)
            delete pPanel;
        m_Panels.clear();
        NewRoot(0, 0, kScreenWide, kScreenTall, [this, text](ITeskSurface* s) {
            s->SetDrawColorRGBA(0, 0, 0, 255);
            s->FillRect(0, 0, kScreenWide, kScreenTall);
            s->SetTextFont(m_hFont);
            s->SetTextColorRGBA(255, 255, 255, 255);
            s->SetTextPos(kTextX, kTextY);
            s->PrintText(text.c_str(), static_cast<int>(text.size()));
        });
        Frame();
        return ReadInk(m.m_pSurfaceTest, 0, 0, kScreenWide, kScreenTall);
    }
    HFont m_hFont = 0;
};

// Each script as its reference picture, checked by eye: its own letters at full size (no boxes)
// and nothing cut. With TESK2_WRITE_REFERENCE set to a folder the screens are written there.
TEST_F(ScriptTextTest, EachScriptIsDrawnAsItsReferencePicture)
{
    // Far fewer than the ink of any letter.
    constexpr int kAllowed = 4;
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.pszName);
        const Ink ink = Draw(script.pszText);
        ASSERT_GT(ink.m_nCount, 100);
        const std::string file = std::string(script.pszName) + ".png";
        if (const char* pszFolder = getenv("TESK2_WRITE_REFERENCE")) {
            ASSERT_TRUE(
                tesk2_support::WriteScreenPNG((std::string(pszFolder) + "/" + file).c_str()));
        }
        int w = 0, t = 0;
        const std::vector<uint8_t> reference =
            ReadReferencePicture(std::string(TESK2_SCRIPT_FONTS) + "/" + file, w, t);
        if (w != kScreenWide || t != kScreenTall) {
            ADD_FAILURE() << "no reference picture of " << kScreenWide << " x " << kScreenTall;
            continue;
        }
        EXPECT_LE(CountDifferingPixels(ink.m_Rgba, reference, w, t), kAllowed);
    }
}

// The letters of the scripts the text's own font lacks are as large as its Latin ones: at 16
// rows the font's em is 13 px (DejaVu Sans's line is 1.164 em: 14 px would take 17 rows), and
// each letter's ink is its outline's height in em, from its font's units, times 13, to a row.
TEST_F(ScriptTextTest, FallbackLettersAreAsLargeAsTheLatinOnes)
{
    struct Letter
    {
        const char* pszName;
        const char16_t* pszText;
        double flEms; // the outline's height
    };
    const Letter letters[] = {
        {"Latin x", u"x", 1120 / 2048.0},         {"Latin H", u"H", 1493 / 2048.0},
        {"Thai ko kai", u"\u0E01", 527 / 1000.0}, {"Devanagari ka", u"\u0915", 622 / 1000.0},
        {"Bengali ka", u"\u0995", 622 / 1000.0},  {"Hangul han", u"\uD55C", (1648 + 128) / 2048.0},
    };
    for (const Letter& letter : letters) {
        SCOPED_TRACE(letter.pszName);
        EXPECT_NEAR(Draw(letter.pszText).Rows(), 13 * letter.flEms, 1.0);
    }
}

// A glyph that reaches beyond the line is drawn whole up to the panel's edge. At 117 rows the
// font's em is 100 px, its line 93 rows above the baseline (0.928 em) and 24 under it; the Thai
// vowel under pla hangs 0.265 em, 26 or 27 rows, under the baseline (the foot of Latin x).
TEST_F(ScriptTextTest, GlyphsBeyondTheLineAreDrawnWhole)
{
    m_hFont = SchemeFont(
        "Large", "\"Large\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"117\" } }", "Large");
    ASSERT_EQ(m.m_pSurface->GetFontHeight(m_hFont), 117);
    const int nBaseline = Draw(u"x").m_nMaxY + 1;
    ASSERT_EQ(nBaseline, kTextY + 93);
    const Ink ink = Draw(u"\u0E1B\u0E39");
    EXPECT_GE(ink.m_nMaxY - nBaseline + 1, 26);
    EXPECT_GE(ink.m_nMaxY, kTextY + 117) << "below the line";
}

// What the surface reports of a text's ink beyond its line is the ink it draws there: rows above
// the line's top and below its bottom, read from the screen; none for texts of the font's own
// letters and of letters that fit its line.
TEST_F(ScriptTextTest, InkBeyondTheLineIsReportedAsDrawn)
{
    struct Case
    {
        const char* pszName;
        const char16_t* pszText;
        int nTall;
    };
    const Case cases[] = {
        {"Thai 11", kScripts[0].pszText, 11},
        {"Thai 16", kScripts[0].pszText, 16},
        {"Thai 24", kScripts[0].pszText, 24},
        {"Devanagari 14", kScripts[1].pszText, 14},
        {"Devanagari 20", kScripts[1].pszText, 20},
        {"Latin", u"map_0001 Qjy|", 16},
        {"accented Latin", u"\u00C9t\u00E9 g\u00E2teau_", 24},
        {"Korean", kScripts[3].pszText, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string tall = std::to_string(c.nTall);
        m_hFont = SchemeFont(
            ("Size" + tall).c_str(),
            ("\"Text\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"" + tall + "\" } }").c_str(),
            "Text");
        ASSERT_NE(m_hFont, 0u);
        const std::u16string text = c.pszText;
        const Ink ink = Draw(text);
        ASSERT_GT(ink.m_nCount, 20);
        const int nLine = m.m_pSurface->GetFontHeight(m_hFont);
        int nAbove = -1, nBelow = -1;
        m.m_pSurface->GetTextInkBeyondLine(m_hFont, text.c_str(), static_cast<int>(text.size()),
                                           nAbove, nBelow);
        EXPECT_EQ(nAbove, std::max(0, kTextY - ink.m_nMinY));
        EXPECT_EQ(nBelow, std::max(0, ink.m_nMaxY + 1 - (kTextY + nLine)));
    }
}

} // namespace
