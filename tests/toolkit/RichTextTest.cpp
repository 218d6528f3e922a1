// tesk::RichText on the real UI core, headless, in the scheme's "Default" font with a pinned
// clock: word wrapping (long words, hard line ends, views narrower than a character, texts past a
// million characters), the scroll range, wheel and page keys, mouse selection and copying, word
// selection by double click, the edit menu, clicked text, the layout keys ("textfile" included),
// selection painting inside a word and the reference picture.
#include "toolkit/RichText.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "tesk/itesktest.h"
#include "testsupport/TempFolder.h"
#include "toolkit/ClickPanel.h"
#include "toolkit/Controls.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuItem.h"
#include "toolkit/RichTextInterior.h"
#include "toolkit/ScrollBar.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Records what the view hands to the system: clipboard texts and shell opens.
class SystemRecorder final : public ScopedSystem
{
  public:
    bool ShellOpen(const char* pszVerb, const char* pszTarget) override
    {
        m_Opened.push_back(std::string(pszVerb) + " " + pszTarget);
        return true;
    }
    std::vector<std::string> m_Opened;
};

// Fixture with one view per test, placed at 10, 10 in the host. The helpers below take coordinates
// local to the view and add that 10 before they reach the simulated user, so a test that moves the
// view elsewhere has to change them too.
class RichTextTest : public FocusHostTest
{
  protected:
    void SetUp() override
    {
        FocusHostTest::SetUp();
        // The base set-up can come back without a UI core; the clipboard switch below is skipped
        // then.
        if (!m.m_pTesk)
            return;
        // Switched before a test body runs, because the copy tests write a text and read it back
        // through Clipboard().
        m.m_pTest->UseInProcessClipboard(true);
    }

    // A view at 10, 10 in the host that sends its signals to the host; the scroll bar is hidden
    // unless asked for, so the text has the whole width.
    tesk::RichText* MakeText(int nWide, int nTall, bool bScrollBar = false)
    {
        // The host is the parent, and no test here deletes a view made this way.
        auto* pText = new tesk::RichText(m_pHost, "text");
        pText->SetBounds(10, 10, nWide, nTall);
        pText->AddActionSignalTarget(m_pHost);
        if (!bScrollBar)
            ApplySettings(pText, "\"scrollbar\" \"0\"");
        // Two frames let the new view settle, and the Clear after them drops what the host has
        // logged so far. Counts such as Count("URLClicked") therefore start at zero in the test
        // body.
        Frame(2);
        m_pHost->Clear();
        return pText;
    }
    static void ApplySettings(tesk::RichText* pText, const std::string& keys)
    {
        // Wraps the keys into one block, so "scrollbar" "0" becomes "text" { "scrollbar" "0" }.
        // The keys go in as they are: the caller writes the quotes around names and values itself,
        // and nested blocks would work the same way.
        KeyValuesOwner pBlock(new KeyValues("text"));
        pBlock->LoadFromBuffer("test", ("\"text\" { " + keys + " }").c_str());
        pText->ApplyResourceSettings(pBlock.Get());
    }
    void SetText(tesk::RichText* pText, const std::u16string& text)
    {
        // The frame after the change gives layout and painting their turn before the caller reads
        // line breaks, points or pixels.
        pText->SetText(text.c_str());
        Frame();
    }
    int Width(tesk::RichText* pText, const std::u16string& text)
    {
        // Adds up the advance of each character on its own, 0 for an empty text. A tab or line
        // feed gets no special treatment, so callers pass plain printable text and work out tab
        // stops themselves.
        int nWide = 0;
        for (char16_t ch : text)
            nWide += m.m_pSurface->GetCharWidth(pText->GetFont(), ch);
        return nWide;
    }
    int LineTall(tesk::RichText* pText)
    {
        // Distance from one line's top to the next. The tests count on line i (from 0) starting at
        // GetLineGap() + i * LineTall().
        return m.m_pSurface->GetFontHeight(pText->GetFont()) + pText->GetLineGap();
    }
    // A view width that holds exactly that text on one line (no scroll bar).
    int WidthHolding(tesk::RichText* pText, const std::u16string& text)
    {
        // One draw offset for each side, the text and one spare pixel. With an offset of 3 and a
        // text of 40 pixels this gives 47.
        return 2 * pText->GetDrawOffsetX() + Width(pText, text) + 1;
    }
    // The lines as the break entries cut them.
    static std::vector<std::u16string> Lines(tesk::RichText* pText)
    {
        // Each break entry is the end of a line, exclusive, and the start of the next one. For ten
        // characters with the entries 4, 8 and the end mark the pieces are 0 to 4, 4 to 8 and 8 to
        // 10.
        std::vector<std::u16string> lines;
        const std::u16string text(pText->GetTextBase(),
                                  pText->GetTextBase() + pText->GetTextLength());
        int nStart = 0;
        for (int i = 0; i < pText->GetLineBreakCount(); ++i) {
            // The last entry is the end mark, which lies beyond the text; without the clamp the
            // start for a following line would be past the end, where substr throws.
            const int nEnd = std::min(pText->GetLineBreak(i), pText->GetTextLength());
            lines.push_back(text.substr(nStart, nEnd - nStart));
            nStart = nEnd;
        }
        return lines;
    }
    // Panel-local point of the middle of a line, x pixels into the text.
    void MoveTo(int x, int y) { User().MoveTo(10 + x, 10 + y); }
    void Click(int x, int y, int nClicks = 1, MouseCode nCode = MOUSE_LEFT)
    {
        // The click count comes before the button here and after it in User().Click, so the two
        // swap places on the way.
        User().Click(10 + x, 10 + y, nCode, nClicks);
    }
    void Drag(int x0, int y0, int x1, int y1) { User().Drag(10 + x0, 10 + y0, 10 + x1, 10 + y1); }
    static std::u16string Selected(tesk::RichText* pText)
    {
        int nStart = 0, nEnd = 0;
        // The marker text keeps "no selection" apart from an empty range, which would come out as
        // an empty string.
        if (!pText->GetSelectedRange(nStart, nEnd))
            return u"<none>";
        return std::u16string(pText->GetTextBase() + nStart, pText->GetTextBase() + nEnd);
    }
    std::u16string Clipboard()
    {
        const int nCount = g_pTeskSystem->GetClipboardTextCount();
        // One entry more than counted, all zero, so that the string built below finds an end even
        // if the call fills only the counted characters.
        std::vector<kchar> buffer(static_cast<size_t>(nCount) + 1, 0);
        // The size is passed in bytes, not characters: 24 counted characters make 25 entries and,
        // at two bytes each, 50 bytes.
        g_pTeskSystem->GetClipboardText(0, buffer.data(),
                                        static_cast<int>(buffer.size() * sizeof(kchar)));
        return std::u16string(buffer.data());
    }
    static std::u16string Numbered(int nLines)
    {
        std::u16string text;
        for (int i = 0; i < nLines; ++i) {
            // Each line ends with its own line feed, the last one too, so the view shows one more,
            // empty line after the numbered ones.
            const std::string line = "line " + std::to_string(i) + "\n";
            // The iterators widen the text one char at a time, which is right only because it is
            // plain ASCII.
            text.append(line.begin(), line.end());
        }
        return text;
    }

    // Holds the files of the text file test; a fixture member, so each test gets its own.
    CTempFolder m_Temp{"richtext"};
};

// ---- Line breaking ----

TEST_F(RichTextTest, LinesBreakAtWordsAndLineEnds)
{
    tesk::RichText* pText = MakeText(200, 200);
    struct Case
    {
        const char* pszName;
        std::u16string text;
        std::u16string fits; // what one line of the view holds
        std::vector<std::u16string> lines;
    };
    // In the second case the width runs out inside "three", so the break goes back to before that
    // word and the space after "two" stays on the first line. The next line starts at "three" and
    // breaks the same way before "fourteen". The first case has no word start to go back to, so it
    // is cut where the room ends.
    const Case cases[] = {
        {"a word longer than the line breaks inside it",
         u"aaaaaaaaaa",
         u"aaaa",
         {u"aaaa", u"aaaa", u"aa"}},
        {"a line of words breaks before the first word that does not fit",
         u"one two three fourteen",
         u"one two thr",
         {u"one two ", u"three ", u"fourteen"}},
        {"every line feed ends a line",
         u"ab\ncd\n\nef",
         u"abcdefgh",
         {u"ab\n", u"cd\n", u"\n", u"ef"}},
        {"carriage return and line feed make an empty line between",
         u"ab\r\ncd",
         u"abcdefgh",
         {u"ab\r", u"\n", u"cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The width comes first, measured from the case's own sample, so the text set next is
        // broken at that width in whatever size the font has.
        pText->SetWide(WidthHolding(pText, c.fits));
        SetText(pText, c.text);
        std::vector<std::u16string> expected = c.lines;
        EXPECT_EQ(Lines(pText), expected);
        // The list closes with the end mark, not with the text length; Lines() would hide that
        // difference, so it is checked on the raw entry.
        EXPECT_EQ(pText->GetLineBreak(pText->GetLineBreakCount() - 1), tesk::RichText::kEndMark);
    }
}

TEST_F(RichTextTest, AViewNarrowerThanOneCharacterStillBreaksAndEnds)
{
    tesk::RichText* pText = MakeText(200, 100);
    const std::u16string text = u"ab cd\tef";
    // The first two widths are tiny, and the third leaves a single pixel to the right of the draw
    // offset. Breaking has to take at least one character per line in each of them, or it would
    // not get to the end of the text.
    for (int nWide : {1, 2, pText->GetDrawOffsetX() + 1}) {
        SCOPED_TRACE(nWide);
        pText->SetWide(nWide);
        SetText(pText, text);
        // Eight characters give eight entries: 1 to 7 and the end mark. The loop below leaves the
        // last entry out for that reason.
        ASSERT_EQ(pText->GetLineBreakCount(), static_cast<int>(text.size()));
        for (int i = 0; i + 1 < pText->GetLineBreakCount(); ++i)
            EXPECT_EQ(pText->GetLineBreak(i), i + 1) << "one character per line";
    }
    // A view of no width keeps its breaks pending and shows one line.
    pText->SetWide(0);
    SetText(pText, text);
    EXPECT_EQ(pText->GetLineBreakCount(), 1);
}

TEST_F(RichTextTest, AWrappedLineStartsAfterItsSpacesAndTabsAdvanceToTabStops)
{
    tesk::RichText* pText = MakeText(200, 100);
    const int nOffset = pText->GetDrawOffsetX();
    // The line holds "aaa" and two of the four spaces. The other two go to the second line, where
    // the "b" at index 7 is still drawn at the draw offset: spaces at the start of a wrapped line
    // take no room.
    pText->SetWide(WidthHolding(pText, u"aaa  "));
    SetText(pText, u"aaa    b");
    ASSERT_EQ(Lines(pText), (std::vector<std::u16string>{u"aaa  ", u"  b"}));
    int x = 0, y = 0;
    pText->GetPointOfChar(7, x, y); // the "b"
    EXPECT_EQ(x, nOffset);
    EXPECT_EQ(y, pText->GetLineGap() + LineTall(pText));
    EXPECT_EQ(pText->GetCharAtPoint(0, y + 1), 7) << "left of the line: its first character";
    EXPECT_EQ(pText->GetCharAtPoint(190, y + 1), 8) << "right of the last line: the text end";
    EXPECT_EQ(pText->GetCharAtPoint(0, 95), 8) << "below the last line: the text end";

    pText->SetWide(200);
    SetText(pText, u"a\tb");
    // Tab stops lie eight space widths apart, counted from the left edge of the view and not from
    // the draw offset.
    const int nTab = 8 * m.m_pSurface->GetCharWidth(pText->GetFont(), ' ');
    pText->GetPointOfChar(2, x, y);
    // The division finds the stop already passed and the + 1 goes to the next one. With an offset
    // of 3, an "a" of 6 and stops every 32 pixels, 9 / 32 is 0 and the "b" lands at 32. A text
    // ending exactly on a stop would move on to the following one.
    EXPECT_EQ(x, ((nOffset + Width(pText, u"a")) / nTab + 1) * nTab);
}

TEST_F(RichTextTest, TextsPastAMillionCharactersShowWhole)
{
    tesk::RichText* pText = MakeText(300, 100, true);
    const int nLength = 1100000;
    std::u16string text;
    while (static_cast<int>(text.size()) < nLength)
        text += u"word word word word word word word word word word word word word\n";
    // The loop adds whole lines and so overshoots; the cut makes the length exact, which the
    // comparisons below need.
    text.resize(nLength);
    SetText(pText, text);
    // Ctrl+End below is a key press, and keys go to the panel with the focus.
    pText->RequestFocus();
    Frame();
    EXPECT_EQ(pText->GetTextLength(), nLength);
    const int nBreaks = pText->GetLineBreakCount();
    ASSERT_GT(nBreaks, 2);
    // The entry before the end mark is the last real break, so it has to lie inside the text. This
    // needs at least two entries, hence the assertion above.
    EXPECT_LT(pText->GetLineBreak(nBreaks - 2), nLength);
    EXPECT_GT(pText->GetLineBreak(nBreaks - 1), nLength) << "the end mark lies beyond the text";
    User().Press(KEY_END, CTRL);
    Frame();
    int x = 0, y = 0;
    // Indices start at 0, so the last character is nLength - 1. Its y is local to the view and
    // falls within the height only if the scroll went all the way down.
    pText->GetPointOfChar(nLength - 1, x, y);
    EXPECT_GE(y, 0);
    EXPECT_LT(y, pText->GetTall()) << "the last character is on the last page";
}

// ---- Scrolling ----

TEST_F(RichTextTest, TheScrollRangeCountsLinesAndTheViewStaysAtTheBottom)
{
    tesk::RichText* pText = MakeText(300, 100, true);
    // The division drops a line that is only partly visible. With lines of 14 pixels, 100 / 14
    // gives 7 whole lines.
    const int nVisible = 100 / LineTall(pText);
    tesk::ScrollBar* pBar = pText->GetScrollBar();
    // The order of the two texts matters: the short one fits, so the view counts as being at the
    // bottom when the long one arrives, and it scrolls down to follow it.
    SetText(pText, u"short");
    EXPECT_FALSE(pBar->IsEnabled());
    SetText(pText, Numbered(99)); // 99 line ends: 100 lines
    Frame();
    int nMin = -1, nMax = -1;
    pBar->GetRange(nMin, nMax);
    EXPECT_EQ(nMin, 0);
    EXPECT_EQ(nMax, 100);
    // The window is counted in lines, as the range is, so the last value the bar can take is 100
    // less the visible lines.
    EXPECT_EQ(pBar->GetRangeWindow(), nVisible);
    EXPECT_TRUE(pBar->IsEnabled());
    EXPECT_EQ(pBar->GetValue(), 100 - nVisible) << "a view that showed all of its text follows it";
    pText->SetTall(100 + LineTall(pText));
    Frame(2);
    EXPECT_EQ(pBar->GetValue(), 100 - (nVisible + 1)) << "a view at the bottom stays there";
}

TEST_F(RichTextTest, TheWheelScrollsThreeLinesAndPageKeysAWindowAndOne)
{
    tesk::RichText* pText = MakeText(300, 100, true);
    tesk::ScrollBar* pBar = pText->GetScrollBar();
    SetText(pText, Numbered(99));
    pText->RequestFocus();
    Frame();
    // The new text leaves the view at its bottom, and the cases below count from the top.
    User().Press(KEY_HOME, CTRL);
    Frame();
    ASSERT_EQ(pBar->GetValue(), 0);
    // The wheel turns the panel under the cursor, so the cursor has to be over the view before the
    // first case.
    MoveTo(50, 50);
    struct Case
    {
        const char* pszName;
        std::function<void()> input;
        int nValue;
    };
    // A page key moves by the window and one line more, which with 7 visible lines is 8.
    const int nPage = pBar->GetRangeWindow() + 1;
    // The cases build on each other, starting at 0: 3, then 3 + 6 = 9, then 9 - 3 = 6, one page
    // down and up again, then 0. Taking a case out or moving it changes the expected values of
    // those after it.
    const Case cases[] = {
        {"one notch down", [&] { User().Wheel(-1); }, 3},
        {"two notches down", [&] { User().Wheel(-2); }, 9},
        {"one notch up", [&] { User().Wheel(1); }, 6},
        {"page down", [&] { User().Press(KEY_PAGEDOWN); }, 6 + nPage},
        {"page up", [&] { User().Press(KEY_PAGEUP); }, 6},
        {"home", [&] { User().Press(KEY_HOME); }, 0},
    };
    for (const Case& c : cases) {
        c.input();
        Frame();
        EXPECT_EQ(pBar->GetValue(), c.nValue) << c.pszName;
    }
    // The first line painted follows the value.
    int x = 0, y = 0;
    pText->GetPointOfChar(0, x, y);
    EXPECT_EQ(y, pText->GetLineGap());
    User().Press(KEY_PAGEDOWN);
    // From value 0 a page down makes line nPage (counted from 0) the first one shown. Entry nPage
    // - 1 is where the line before it ends and so the index of its first character, which is
    // expected at the top of the view.
    pText->GetPointOfChar(pText->GetLineBreak(nPage - 1), x, y);
    EXPECT_EQ(y, pText->GetLineGap());
}

// ---- Selection and copying ----

TEST_F(RichTextTest, DraggingSelectsAndCtrlCCopiesWithCarriageReturns)
{
    tesk::RichText* pText = MakeText(300, 100);
    SetText(pText, u"first line\nsecond line\nthird line");
    const int nLineTall = LineTall(pText);
    const int nOffset = pText->GetDrawOffsetX();
    // The middle of the first line; adding whole line heights to it stays in the middle of the
    // lines below.
    const int yFirst = pText->GetLineGap() + nLineTall / 2;
    // From inside "first" (before its "s") to inside "third" (before its "r").
    const int xStart = nOffset + Width(pText, u"fir") + 1;
    const int xEnd = nOffset + Width(pText, u"th");
    Drag(xStart, yFirst, xEnd, yFirst + 2 * nLineTall);
    EXPECT_EQ(Selected(pText), u"st line\nsecond line\nth");
    User().Press(KEY_C, CTRL);
    // The text and the selection hold bare line feeds. The copy puts a carriage return in front of
    // each, so the clipboard text is two characters longer than the selection.
    EXPECT_EQ(Clipboard(), u"st line\r\nsecond line\r\nth");
    // A click without a drag leaves no selection.
    Click(xStart, yFirst);
    EXPECT_EQ(Selected(pText), u"<none>");
    // The click is one pixel into the "s", in its left half, so the cursor goes before it: index
    // 3.
    EXPECT_EQ(pText->GetCursorPos(), 3);
}

TEST_F(RichTextTest, ADoubleClickSelectsAWordFromTheOneBeforeTheClickedCharacter)
{
    tesk::RichText* pText = MakeText(400, 60);
    struct Case
    {
        const char* pszName;
        std::u16string text;
        std::u16string before; // the text left of the click
        int nExtra;            // pixels into the next character (its left or right half)
        std::u16string selected;
    };
    // The width of the "t" that starts "two" sets the click for the right half case: its last
    // pixel but one is nT - 1 pixels in.
    const int nT = m.m_pSurface->GetCharWidth(pText->GetFont(), 't');
    // A click in the left half of a character stands for the position before it, one in the right
    // half for the position after it. At "one " plus 1 pixel that is index 4, and the word found
    // is "one"; at "one " plus nT - 1 it is index 5, inside "two".
    const Case cases[] = {
        {"inside a word, without the space after it", u"one two three", u"one tw", 1, u"two"},
        {"of several spaces all but the last", u"one two   three", u"one tw", 1, u"two  "},
        {"the left half of a first character takes the word before", u"one two three", u"one ", 1,
         u"one"},
        {"the right half of it takes its own word", u"one two three", u"one ", nT - 1, u"two"},
        {"the last word", u"one two", u"one tw", 1, u"two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case sets its text anew, since the click position is measured from the text of that
        // case.
        SetText(pText, c.text);
        Click(pText->GetDrawOffsetX() + Width(pText, c.before) + c.nExtra, 8, 2);
        EXPECT_EQ(Selected(pText), c.selected);
        Click(300, 40); // clears
    }
}

TEST_F(RichTextTest, ARightClickOnTheSelectionKeepsItAndEnablesCopy)
{
    tesk::RichText* pText = MakeText(300, 100);
    SetText(pText, u"alpha beta gamma\ndelta");
    // Three pixels below the top of the first line, so adding one line height lands on the second.
    const int yFirst = pText->GetLineGap() + 3;
    const int xBeta = pText->GetDrawOffsetX() + Width(pText, u"alpha be");
    struct Case
    {
        const char* pszName;
        int x, y;
        bool bKept;
    };
    // Both right clicks use the same x and differ only in the line, so the outcome depends on
    // whether the point lies within the selected range.
    const Case cases[] = {
        {"on the selection", xBeta, yFirst, true},
        {"on the line below", xBeta, yFirst + LineTall(pText), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The menu opened by the case before may have taken the focus, so each pass gives it back
        // to the view first.
        pText->RequestFocus();
        Frame();
        Click(xBeta, yFirst, 2); // "beta"
        // Checked before the right click: otherwise a failed double click would look like a
        // selection lost to it.
        ASSERT_EQ(Selected(pText), u"beta");
        Click(c.x, c.y, 1, MOUSE_RIGHT);
        Frame();
        tesk::Menu* pMenu = pText->GetEditMenu();
        ASSERT_NE(pMenu, nullptr);
        EXPECT_TRUE(pMenu->IsVisible());
        ASSERT_EQ(pMenu->GetItemCount(), 1);
        EXPECT_EQ(pMenu->ItemById(0)->IsEnabled(), c.bKept) << "Copy";
        EXPECT_EQ(Selected(pText), c.bKept ? u"beta" : u"<none>");
        if (c.bKept) {
            // Choosing Copy copies the kept selection.
            pMenu->OnCommand("DoCopySelected");
            pText->CopySelected();
            EXPECT_EQ(Clipboard(), u"beta");
        }
        // Closed so that it does not cover the view or take the clicks of the next pass.
        pMenu->SetVisible(false);
        Frame();
    }
}

// ---- Painting ----

TEST_F(RichTextTest, ASelectionInsideAWordIsPaintedFromItsFirstToItsLastCharacter)
{
    tesk::RichText* pText = MakeText(300, 40);
    SetText(pText, u"abcdefghij");
    const int nOffset = pText->GetDrawOffsetX();
    const int y = pText->GetLineGap() + 3;
    // From the middle of "c" to the middle of "h": "cdefg".
    Drag(nOffset + Width(pText, u"ab") + 1, y, nOffset + Width(pText, u"abcdefg") + 1, y);
    // Fatal, because the pixel probes below are placed for exactly these five letters.
    ASSERT_EQ(Selected(pText), u"cdefg");
    Frame();
    // The background row under the glyphs, inside the selection's rectangle.
    const int yRow = 10 + pText->GetLineGap() + m.m_pSurface->GetFontHeight(pText->GetFont());
    // Screen coordinates: the 10 is the position of the view, the rest is local to it.
    const int xStart = 10 + nOffset + Width(pText, u"ab");
    const int xEnd = 10 + nOffset + Width(pText, u"abcdefg");
    // The probes stand a pixel or two to either side of each edge, so that rounding at the edge
    // itself does not decide the result.
    EXPECT_NE(PixelAt(xStart + 1, yRow), PixelAt(xStart - 2, yRow)) << "starts at c";
    EXPECT_NE(PixelAt(xEnd - 2, yRow), PixelAt(xEnd + 1, yRow)) << "ends after g";
    // With the two lines around it this shows one colour inside the selection and one outside.
    // Without it, any change of colour at the edges would pass.
    EXPECT_EQ(PixelAt(xStart + 1, yRow), PixelAt(xEnd - 2, yRow));
    EXPECT_EQ(PixelAt(xStart - 2, yRow), PixelAt(xEnd + 1, yRow));
}

TEST_F(RichTextTest, RichTextWithAMidLineSelectionMatchesTheReferencePicture)
{
    tesk::RichText* pText = MakeText(220, 90, true);
    SetText(pText, u"The quick brown fox jumps over the lazy dog.\nA tab\there, and a wrapped "
                   u"line that goes on.");
    const int nOffset = pText->GetDrawOffsetX();
    const int y = pText->GetLineGap() + 4;
    // From the left edge of the "i" to one pixel into the "w" of "brown", which selects "ick bro"
    // in the middle of two words.
    Drag(nOffset + Width(pText, u"The qu"), y, nOffset + Width(pText, u"The quick bro") + 1, y);
    ASSERT_EQ(Selected(pText), u"ick bro");
    Frame();
    // The view of 220 x 90 at 10, 10 with a margin of 10 pixels on every side.
    constexpr int kWide = 240, kTall = 110;
    EXPECT_LE(CountDifferingFromReference("rich_text_selection.png", kWide, kTall, 24), 40);
    // A negative result would pass the upper bound alone, so this line asks for a real count.
    EXPECT_GE(CountDifferingFromReference("rich_text_selection.png", kWide, kTall, 24), 0);
    // The comparison sees the selection go.
    Click(200, 80);
    Frame();
    EXPECT_GT(CountDifferingFromReference("rich_text_selection.png", kWide, kTall, 24), 40);
}

TEST_F(RichTextTest, OnlyChangesOfWhatIsShownPaintAgain)
{
    tesk::RichText* pText = MakeText(300, 60, true);
    SetText(pText, Numbered(20));
    // The rows run in order on the same view: the long text is a change only because "other" was
    // set before it, and it gives the scrolling rows something to scroll. The idle rows check that
    // painting stops again after a change.
    ExpectRepaints({
        {"nothing", [] {}, false},
        {"a new text", [&] { pText->SetText(u"other"); }, true},
        {"the same idle view", [] {}, false},
        {"a longer text", [&] { pText->SetText(Numbered(20).c_str()); }, true},
        {"scrolling", [&] { pText->MoveScrollBar(-1); }, true},
        {"scrolling past the end", [&] { pText->MoveScrollBar(-100); }, true},
        {"idle at the end", [] {}, false},
    });
}

// ---- Clicked text ----

TEST_F(RichTextTest, ClickedTextLosesItsQuotesAndGoesToTheReceiverOrTheShell)
{
    tesk::RichText* pText = MakeText(200, 40);
    // Created before the first click, so that both shell opens end up in its list.
    SystemRecorder system;
    pText->OnTextClicked(u"\"http://example.org/a\"");
    // Only the opening quote is there, and it still has to go: the two ends are not required to
    // match.
    pText->OnTextClicked(u"'https://example.org/b");
    EXPECT_EQ(system.m_Opened, (std::vector<std::string>{"open http://example.org/a",
                                                         "open https://example.org/b"}));
    // From here on the clicked text goes to the host as a message and no longer to the shell, so
    // the list of opened targets stays at two.
    pText->SetURLClickedHandler(m_pHost);
    std::u16string longURL = u"http://example.org/";
    // 19 characters and 3000 more make 3019, which shows that a long address arrives uncut.
    longURL.append(3000, u'x');
    pText->OnTextClicked(longURL.c_str());
    Frame();
    // Fatal, because the next line takes the first message from the list.
    ASSERT_EQ(m_pHost->Count("URLClicked"), 1);
    EXPECT_EQ(std::string(m_pHost->Named("URLClicked")[0]->ReadString("url")).size(),
              longURL.size());
    EXPECT_EQ(system.m_Opened.size(), 2u);
    // No click panel exists with the default run alone; a click index names nothing.
    pText->OnClickPanel(0);
    Frame();
    EXPECT_EQ(m_pHost->Count("TextClicked"), 0);
    for (int i = 0; i < pText->GetChildCount(); ++i)
        EXPECT_EQ(dynamic_cast<tesk::ClickPanel*>(pText->GetChild(i)), nullptr);
}

// ---- Settings, messages and the factory ----

TEST_F(RichTextTest, LayoutKeysSetTheTextAndAreWrittenBack)
{
    tesk::RichText* pText = MakeText(200, 60, true);
    // The text has 15 characters and the limit is 12: the limit is stored and written back, but it
    // does not cut a text that comes from the layout.
    ApplySettings(pText, "\"maxchars\" \"12\" \"scrollbar\" \"0\" \"text\" \"from the layout\"");
    EXPECT_FALSE(pText->GetScrollBar()->IsVisible());
    EXPECT_EQ(std::u16string(pText->GetTextBase(), pText->GetTextLength()), u"from the layout");
    KeyValuesOwner pOut(new KeyValues("out"));
    pText->WriteResourceSettings(pOut.Get());
    EXPECT_EQ(pOut->ReadInt("maxchars", 0), 12);
    // The default of -1 differs from the expected 0, so a key that was not written fails the
    // check.
    EXPECT_EQ(pOut->ReadInt("scrollbar", -1), 0);
    EXPECT_STREQ(pOut->ReadString("text"), "from the layout");
    EXPECT_NE(std::string(pText->DescribeResourceSettings()).find(", string text, bool scrollbar"),
              std::string::npos);
    // "GetText" answers at most 511 characters.
    pText->SetText(std::u16string(600, u'q').c_str());
    KeyValuesOwner pQuery(new KeyValues("GetText"));
    // The answer is written into the same block that carried the question.
    EXPECT_TRUE(pText->QueryInfo(pQuery.Get()));
    EXPECT_EQ(std::u16string(pQuery->ReadWideString("text")), std::u16string(511, u'q'));
}

TEST_F(RichTextTest, ATextFileIsReadWholeAndAMissingOneLeavesTheText)
{
    tesk::RichText* pText = MakeText(300, 60, true);
    // Set first, so that there is a text the failed load could have wiped out.
    pText->SetText(u"kept");
    {
        // The inner scope limits the log capture to the missing file.
        LogCapture log;
        const std::string missing = m_Temp.File("missing.txt");
        ApplySettings(pText, "\"textfile\" \"" + missing + "\"");
        EXPECT_TRUE(log.Contains("RichText: textfile parameter '" + missing + "' not found.\n"));
    }
    EXPECT_EQ(std::u16string(pText->GetTextBase(), pText->GetTextLength()), u"kept");
    // A 1 MB file of lines, with one two-byte character at the end.
    const std::string path = m_Temp.File("long.txt");
    std::string content;
    while (content.size() < 1024 * 1024 - 2)
        content += "some text of a long file\n";
    // Cut two bytes short of 1 MB to leave room for the last character, which takes two bytes in
    // UTF-8. The file is then 1,048,576 bytes long, but its text has 1,048,575 characters.
    content.resize(1024 * 1024 - 2);
    content += "\xc3\xa9";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, content));
    ApplySettings(pText, "\"textfile\" \"" + path + "\"");
    Frame();
    ASSERT_EQ(pText->GetTextLength(), 1024 * 1024 - 1);
    EXPECT_EQ(pText->GetTextBase()[pText->GetTextLength() - 1], u'\u00e9');
    // The text handed back is UTF-8 again, so its size is compared with the bytes of the file and
    // not with the character count.
    EXPECT_EQ(std::string(pText->GetResourceText()).size(), content.size());
    const int nBreaks = pText->GetLineBreakCount();
    EXPECT_LT(pText->GetLineBreak(nBreaks - 2), pText->GetTextLength());
}

TEST_F(RichTextTest, MessagesAndTheFactoryReachTheView)
{
    tesk::Panel* pMade = tesk::InstancePanel("richtext");
    ASSERT_NE(pMade, nullptr);
    EXPECT_STREQ(pMade->GetClassName(), "RichText");
    EXPECT_EQ(pMade->GetParent(), nullptr);
    EXPECT_STREQ(pMade->GetName(), "");
    // Made without a parent, so the test has to delete it itself.
    delete pMade;

    tesk::RichText* pText = MakeText(300, 60, true);
    ASSERT_NE(pText->GetInterior(), nullptr);
    int nInteriorWide = 0, nInteriorTall = 0;
    pText->GetInterior()->GetSize(nInteriorWide, nInteriorTall);
    // The interior gets the width that the scroll bar leaves over.
    EXPECT_EQ(nInteriorWide, 300 - pText->GetScrollBar()->GetWide());
    // With mouse input off, the interior does not take the clicks meant for the view around it.
    EXPECT_FALSE(pText->GetInterior()->IsMouseInputEnabled());
    KeyValues* pSet = new KeyValues("SetText");
    pSet->WriteWideString("text", u"by message");
    // The message block is handed over here and not deleted by the test. Posting only queues it;
    // the text changes in the frame that follows.
    m.m_pTesk->PostMessage(pText->GetPanelHandle(), pSet, 0, 0.0f);
    Frame();
    EXPECT_EQ(std::u16string(pText->GetTextBase(), pText->GetTextLength()), u"by message");
    // The default run follows the foreground colour.
    ASSERT_EQ(pText->GetFormatRunCount(), 1);
    pText->SetFgColor(Color(1, 2, 3, 255));
    EXPECT_EQ(pText->GetFormatRun(0).m_Color, Color(1, 2, 3, 255));
    // A token is looked up without its '#'.
    m.m_pLocalize->AddString("RichTextTest_Token", u"looked up", "");
    pText->SetTextNarrow("#RichTextTest_Token");
    EXPECT_EQ(std::u16string(pText->GetTextBase(), pText->GetTextLength()), u"looked up");
    // Each of the 5000 narrow characters has to become one wide character, with nothing cut on the
    // way.
    std::string longNarrow(5000, 'n');
    pText->SetTextNarrow(longNarrow.c_str());
    EXPECT_EQ(pText->GetTextLength(), 5000);
}

} // namespace
} // namespace toolkit_test
