// Shaped text in the controls on the real UI core, headless: labels, list cells and text entries
// with mixed scripts and an underscore at the default scheme's sizes against a stored picture,
// and a text entry's cursor over a mixed string (positions, arrow keys, clicks, selection,
// Backspace and Delete by cluster).
#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesktest.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"
#include "toolkit/TextEntry.h"

#include <string>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

constexpr const char* kMixedUTF8 = "Hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x91\x8B end";
constexpr const char16_t* kMixed = u"Hello \u0645\u0631\u062D\u0628\u0627 \u65E5\u672C\u8A9E "
                                   u"\U0001F44B end";
const char* kSchemeFontNames[] = {"Default", "DefaultSmall", "DefaultVerySmall"};

std::u16string EntryText(tesk::TextEntry* pEntry)
{
    std::vector<kchar> buffer(static_cast<size_t>(pEntry->GetTextLength()) + 1);
    pEntry->GetTextWide(buffer.data(), static_cast<int>(buffer.size() * sizeof(kchar)));
    return std::u16string(buffer.data());
}

// For each scheme size, from the top: two labels, a list of two rows and two text entries, with
// the mixed text and "map_0001".
class ShapedControlsTest : public PanelTreeTest
{
  protected:
    static constexpr int kWide = 420, kTall = 330;

    void SetUp() override
    {
        PanelTreeTest::SetUp();
        User().MoveTo(639, 479);
        ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(m.m_hScheme);
        ASSERT_NE(pScheme, nullptr);
        int y = 4;
        for (const char* pszFont : kSchemeFontNames) {
            const HFont hFont = pScheme->GetFont(pszFont, false);
            const int nLine = m.m_pSurface->GetFontHeight(hFont);
            for (int i = 0; i < 2; ++i) {
                auto* pLabel = new tesk::Label(m_pRoot, "label", i == 0 ? kMixedUTF8 : "map_0001");
                pLabel->SetFont(hFont);
                pLabel->SetPos(10 + 250 * i, y);
                pLabel->SizeToContents();
            }
            y += nLine + 4;
            auto* pList = new tesk::ListPanel(m_pRoot, "list");
            m_Lists.push_back({pList, hFont});
            pList->SetBounds(10, y, 400, 2 * (nLine + 2) + 24);
            pList->AddColumn(0, "name", "Name", 380);
            for (const char* pszName : {kMixedUTF8, "map_0001.bsp"}) {
                KeyValuesOwner data(new KeyValues("item"));
                data->WriteString("name", pszName);
                pList->AddItem(data.Get(), 0, false, false);
            }
            y += 2 * (nLine + 2) + 28;
            for (int i = 0; i < 2; ++i) {
                auto* pEntry = new tesk::TextEntry(m_pRoot, "entry");
                pEntry->SetFont(hFont);
                pEntry->SetBounds(10 + 250 * i, y, i == 0 ? 240 : 150, nLine + 6);
                pEntry->SetText(i == 0 ? kMixedUTF8 : "map_0001");
            }
            y += nLine + 12;
        }
        // A list takes the scheme's font when the scheme applies; the size's font after it.
        Frame();
        for (const auto& list : m_Lists)
            list.first->SetFont(list.second);
        Frame(3);
    }

    std::vector<std::pair<tesk::ListPanel*, HFont>> m_Lists;
};

TEST_F(ShapedControlsTest, MixedScriptsAndUnderscoresMatchTheReferencePicture)
{
    // Glyph edges only: one misplaced letter differs by more.
    EXPECT_GE(CountDifferingFromReference("shaped_text.png", kWide, kTall, 24), 0);
    EXPECT_LE(CountDifferingFromReference("shaped_text.png", kWide, kTall, 24), 12);
}

class ShapedEntryTest : public FocusHostTest
{
  protected:
    void SetUp() override
    {
        FocusHostTest::SetUp();
        m_pEntry = new tesk::TextEntry(m_pHost, "entry");
        m_pEntry->SetBounds(10, 10, 300, 24);
        m_pEntry->SetText(kMixedUTF8);
        Frame();
        m_pEntry->RequestFocus();
        Frame();
    }
    void ClickAt(int x) { User().Click(10 + x, 20); }
    int CursorX(int nIndex)
    {
        int x = 0, y = 0;
        m_pEntry->CursorToPixelSpace(nIndex, x, y);
        return x;
    }

    tesk::TextEntry* m_pEntry = nullptr;
};

TEST_F(ShapedEntryTest, CursorPositionsFollowTheShapedClusters)
{
    // "Hello " left to right from x 3; the Arabic word (36 .. 64) right to left, its first
    // letter at the right; the CJK, each as wide as the font's 12 px em; the emoji (108 .. 123)
    // one cluster of two units, the second no stop of its own; " end". A cursor stands before a
    // cluster at its reading start (the right edge of an Arabic letter), so the space after the
    // word stands at the word's right.
    struct Case
    {
        int nIndex;
        int nX;
    };
    const Case cases[] = {
        {0, 3},    {1, 12},   {5, 32},   {6, 64},   {7, 58},   {8, 51},
        {9, 44},   {10, 40},  {11, 64},  {12, 68},  {13, 80},  {15, 104},
        {16, 108}, {17, 108}, {18, 123}, {19, 127}, {20, 134}, {22, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorX(c.nIndex), c.nX) << "index " << c.nIndex;
}

TEST_F(ShapedEntryTest, ArrowKeysClicksAndDeletionTakeClustersWhole)
{
    // Right from the start stops at every unit but the emoji's second.
    m_pEntry->GotoTextStart();
    std::vector<int> stops;
    for (int i = 0; i < 22; ++i) {
        User().Press(KEY_RIGHT);
        stops.push_back(m_pEntry->GetCursorPos());
    }
    std::vector<int> expected;
    for (int i = 1; i <= 22; ++i)
        if (i != 17)
            expected.push_back(i);
    expected.push_back(22);
    EXPECT_EQ(stops, expected);
    for (int i = 0; i < 5; ++i)
        User().Press(KEY_LEFT);
    EXPECT_EQ(m_pEntry->GetCursorPos(), 16);
    // Clicks: in an Arabic letter's left half the cursor goes after it (it reads leftwards);
    // on the emoji's right half, past both its units.
    struct Click
    {
        int x;
        int nIndex;
    };
    const Click clicks[] = {{4, 0}, {59, 7}, {37, 11}, {117, 18}, {107, 16}, {290, 22}};
    for (const Click& click : clicks) {
        ClickAt(click.x);
        EXPECT_EQ(m_pEntry->GetCursorPos(), click.nIndex) << "x " << click.x;
    }
    // Backspace after the emoji and Delete before it take both its units.
    m_pEntry->SetText(kMixedUTF8);
    ClickAt(117);
    User().Press(KEY_BACKSPACE);
    EXPECT_EQ(EntryText(m_pEntry), std::u16string(kMixed).erase(16, 2));
    EXPECT_EQ(m_pEntry->GetCursorPos(), 16);
    m_pEntry->SetText(kMixedUTF8);
    ClickAt(107);
    User().Press(KEY_DELETE);
    EXPECT_EQ(EntryText(m_pEntry), std::u16string(kMixed).erase(16, 2));
    // A letter and its combining accent go together.
    m_pEntry->SetText("e\xCC\x81x");
    m_pEntry->GotoTextStart();
    User().Press(KEY_RIGHT);
    EXPECT_EQ(m_pEntry->GetCursorPos(), 2);
    User().Press(KEY_BACKSPACE);
    EXPECT_EQ(EntryText(m_pEntry), u"x");
}

TEST_F(ShapedEntryTest, ShiftArrowsSelectAnEmojiWholeAndTypingReplacesBothUnits)
{
    m_pEntry->GotoTextStart();
    for (int i = 0; i < 16; ++i)
        User().Press(KEY_RIGHT);
    ASSERT_EQ(m_pEntry->GetCursorPos(), 16);
    User().Hold(SHIFT);
    User().Press(KEY_RIGHT);
    int nStart = 0, nEnd = 0;
    EXPECT_TRUE(m_pEntry->GetSelectedRange(nStart, nEnd));
    EXPECT_EQ(std::make_pair(nStart, nEnd), std::make_pair(16, 18));
    User().Press(KEY_LEFT);
    EXPECT_FALSE(m_pEntry->GetSelectedRange(nStart, nEnd) && nStart != nEnd);
    User().Press(KEY_LEFT);
    EXPECT_TRUE(m_pEntry->GetSelectedRange(nStart, nEnd));
    EXPECT_EQ(std::make_pair(nStart, nEnd), std::make_pair(15, 16));
    User().LetGo(SHIFT);
    // From after the emoji, Shift+Left takes it whole and typed text replaces both its units.
    ClickAt(117);
    User().Hold(SHIFT);
    User().Press(KEY_LEFT);
    User().LetGo(SHIFT);
    EXPECT_TRUE(m_pEntry->GetSelectedRange(nStart, nEnd));
    EXPECT_EQ(std::make_pair(nStart, nEnd), std::make_pair(16, 18));
    User().Type("x");
    EXPECT_EQ(EntryText(m_pEntry), std::u16string(kMixed).replace(16, 2, u"x"));
}

} // namespace
} // namespace toolkit_test
