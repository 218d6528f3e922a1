// Controls showing scripts that the text's own font lacks, on the real UI core, headless, with
// the fonts pinned by the UI core's script tests: their letters come from other fonts at the
// same size, and where their marks reach beyond the line a label sized to its contents still
// shows all of their ink, and a text entry draws the marks that rise from a row below it.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "testsupport/PixelBox.h"
#include "testsupport/TempFolder.h"
#include "toolkit/Label.h"
#include "toolkit/TextEntry.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

constexpr const char16_t* kThai = u" \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 "
                                  u"\u0E1C\u0E39\u0E49\u0E40\u0E25\u0E48\u0E19 ";
constexpr const char16_t* kDevanagari = u" \u0939\u093F\u0928\u094D\u0926\u0940 "
                                        u"\u0916\u093F\u0932\u093E\u0921\u093C\u0940 ";
// Where the reference text is drawn: well inside a panel that cuts nothing.
constexpr int kReferenceX = 20, kReferenceY = 240, kReferenceWide = 400, kReferenceTall = 120;
constexpr int kTextX = 10, kTextY = 40; // inside the reference panel

// Paints the text white at kTextX, kTextY with nothing near its edges.
class TextPanel final : public tesk::Panel
{
  public:
    TextPanel(tesk::Panel* pParent, HFont hFont, std::u16string text)
        : tesk::Panel(pParent, "reference"), m_hFont(hFont), m_Text(std::move(text))
    {
        SetBounds(kReferenceX, kReferenceY, kReferenceWide, kReferenceTall);
        SetPaintBackgroundEnabled(false);
    }
    void Paint() override
    {
        g_pTeskSurface->SetTextFont(m_hFont);
        g_pTeskSurface->SetTextColorRGBA(255, 255, 255, 255);
        g_pTeskSurface->SetTextPos(kTextX, kTextY);
        g_pTeskSurface->PrintText(m_Text.c_str(), static_cast<int>(m_Text.size()));
    }

  private:
    HFont m_hFont;
    std::u16string m_Text;
};

class ScriptControlsTest : public PanelTreeTest
{
  protected:
    static void SetUpTestSuite()
    {
        // Read when the UI core starts, once per process: this program's fonts are these.
        setenv("FONTCONFIG_FILE", TOOLKIT_SCRIPT_FONTS "/fonts.conf", 1);
    }
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        m.m_pTest->InjectCursorMove(639, 479);
        Frame();
        m_pRoot->SetPaintBackgroundEnabled(true);
        m_pRoot->SetBgColor(Color(0, 0, 0, 255));
    }
    HFont Font(int nTall) { return LoadDejaVuFont(m, m_Temp.Path(), nTall); }
    // The lit pixels of a screen area of the last frame, in its own coordinates.
    testsupport::PixelBox InkIn(int x, int y, int nWide, int nTall)
    {
        std::vector<unsigned char> rgba(static_cast<size_t>(nWide) * nTall * 4);
        EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, rgba.data()));
        return testsupport::FindPixelBox(nWide, nTall, [&](int px, int py) {
            return rgba[(static_cast<size_t>(py) * nWide + px) * 4] > 0;
        });
    }
    // Lit pixels of the reference text in rows nFirst .. nEnd - 1 from its line's top.
    int ReferenceInkInRows(int nFirst, int nEnd)
    {
        return InkIn(kReferenceX, kReferenceY + kTextY + nFirst, kReferenceWide, nEnd - nFirst)
            .nCount;
    }
    // Takes the scheme's colours away: white text on black, no border.
    void MakeWhiteOnBlack(tesk::Panel* pPanel)
    {
        pPanel->SetFgColor(Color(255, 255, 255, 255));
        pPanel->SetBgColor(Color(0, 0, 0, 255));
        pPanel->SetPaintBorderEnabled(false);
    }

    CTempFolder m_Temp{"scriptcontrols"};
};

// A label sized to its contents shows the same ink as its text drawn where nothing cuts it; a
// text whose glyphs all lie within the line keeps the line's height. The texts begin and end
// with a space, so that letters whose ink stands out of their advance sideways do not reach the
// label's left and right edges.
TEST_F(ScriptControlsTest, LabelSizedToContentsShowsAllOfItsInk)
{
    struct Case
    {
        const char* pszName;
        const char16_t* pszText;
        int nTall;
        bool bBeyondLine; // whether the text's ink reaches beyond its line
    };
    const Case cases[] = {
        {"Thai 11", kThai, 11, true},
        {"Thai 16", kThai, 16, true},
        {"Thai 24", kThai, 24, true},
        {"Devanagari 14", kDevanagari, 14, true},
        {"Devanagari 20", kDevanagari, 20, true},
        {"Latin 16", u" map_0001 Qjy| ", 16, false},
        {"Latin 24", u" \u00C9t\u00E9 g\u00E2teau_ ", 24, false},
        {"CJK 16", u" \u65E5\u672C\u8A9E map ", 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const HFont hFont = Font(c.nTall);
        ASSERT_NE(hFont, 0u);
        const int nLine = m.m_pSurface->GetFontHeight(hFont);
        auto* pReference = new TextPanel(m_pRoot, hFont, c.pszText);
        auto* pLabel = new tesk::Label(m_pRoot, "label", "");
        pLabel->SetFont(hFont);
        Frame();
        MakeWhiteOnBlack(pLabel);
        pLabel->SetTextWide(c.pszText);
        pLabel->SetPos(20, 20);
        pLabel->SizeToContents();
        Frame(2);
        const testsupport::PixelBox reference =
            InkIn(kReferenceX, kReferenceY, kReferenceWide, kReferenceTall);
        ASSERT_GT(reference.nCount, 50);
        const bool bBeyond = reference.y0 < kTextY || reference.y1 >= kTextY + nLine;
        ASSERT_EQ(bBeyond, c.bBeyondLine) << reference.y0 - kTextY << " .. " << reference.y1;
        const testsupport::PixelBox shown = InkIn(0, 0, 440, 200);
        EXPECT_EQ(shown.Tall(), reference.Tall());
        EXPECT_EQ(shown.Wide(), reference.Wide());
        EXPECT_EQ(shown.nCount, reference.nCount);
        if (!c.bBeyondLine) {
            EXPECT_EQ(pLabel->GetTall(), nLine);
        }
        delete pLabel;
        delete pReference;
    }
}

// The second row of a multi-line entry starts at the entry's bottom edge: the marks rising from
// it into the entry's last row are drawn, as many lit pixels as the text has in the row above
// its line.
TEST_F(ScriptControlsTest, TextEntryDrawsMarksRisingFromTheRowBelowIt)
{
    const HFont hFont = Font(20);
    ASSERT_NE(hFont, 0u);
    const int nLine = m.m_pSurface->GetFontHeight(hFont);
    auto* pReference = new TextPanel(m_pRoot, hFont, kDevanagari);
    auto* pEntry = new tesk::TextEntry(m_pRoot, "entry");
    pEntry->SetMultiline(true);
    pEntry->SetFont(hFont);
    Frame();
    MakeWhiteOnBlack(pEntry);
    // The first row from y 1, a blank row after each line.
    const int nEntryTall = 1 + nLine + 1;
    pEntry->SetBounds(20, 20, 400, nEntryTall);
    pEntry->SetTextWide((u"x\n" + std::u16string(kDevanagari)).c_str());
    Frame(2);
    const int nRising = ReferenceInkInRows(-1, 0);
    ASSERT_GT(nRising, 0) << "the text's marks rise above its line";
    EXPECT_EQ(InkIn(20, 20 + nEntryTall - 1, 400, 1).nCount, nRising);
    delete pEntry;
    delete pReference;
}

} // namespace
} // namespace toolkit_test
