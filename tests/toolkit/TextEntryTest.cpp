// tesk::TextEntry on the real UI core, headless, with a pinned monospace font and clock: key
// sequences (limits, filters, undo, selection, clipboard, Enter, focus messages), mouse word
// selection, the line layout (wrapping, cursor <-> pixel, sideways scrolling, cut-off dots,
// hidden text, the breaks after edits against a fresh entry's, a text past a million
// characters), the cases that once looped, bad sizes and huge pastes, drag data and repaints,
// the editing calls made without keys, undo after any edits, ranges and values read from the
// text, auto-advance.
#include "toolkit/TextEntry.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksystem.h"
#include "tesk/itesktest.h"
#include "testsupport/TempFolder.h"
#include "toolkit/Controls.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuItem.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Records clipboard writes and the buffer sizes of clipboard reads.
class ClipboardRecorder final : public ScopedSystem
{
  public:
    // Records the text before passing it on, so a later paste still finds it on the clipboard.
    // nChars is a count of characters without a terminator; the copy is built from exactly that
    // range.
    void SetClipboardTextWide(const kchar* pwszText, int nChars) override
    {
        m_Written.emplace_back(pwszText, pwszText + nChars);
        Real()->SetClipboardTextWide(pwszText, nChars);
    }
    // Notes the size the caller offers and then forwards the read unchanged. The size is in bytes,
    // so a buffer for four characters and a terminator shows up as 10.
    int GetClipboardText(int nOffset, kchar* pwszBuffer, int nBytes) override
    {
        m_ReadBufferBytes.push_back(nBytes);
        return Real()->GetClipboardText(nOffset, pwszBuffer, nBytes);
    }

    // One element per write, in call order. Writes made by a test itself through g_pTeskSystem
    // land here too, so a test clears the list before it checks what the entry wrote.
    std::vector<std::u16string> m_Written;
    // One element per read, in bytes. The number of elements also tells how many reads a paste
    // took.
    std::vector<int> m_ReadBufferBytes;
};

// Fixture for a text entry inside a host panel that is both its parent and its signal target, so
// posted messages and keys passed upwards can be counted in one place. The pinned monospace font
// lets the tests compute pixel positions as multiples of one character width.
class TextEntryTest : public FocusHostTest
{
  protected:
    void SetUp() override
    {
        // The base sets up the core and the host first. If it left m_pTesk null, the calls below
        // would go through interfaces that are not there, hence the early return.
        FocusHostTest::SetUp();
        if (!m.m_pTesk)
            return;
        m.m_pTest->UseInProcessClipboard(true);
        m_hMono = MonoFont();
        // The font is monospace, so the width of one letter stands for the width of the others,
        // and the layout tests build their widths and click positions from it.
        m_nCharWide = m.m_pSurface->GetCharWidth(m_hMono, 'a');
    }

    // "DejaVu Sans Mono", 14 pixels tall, from a scheme of its own.
    HFont MonoFont()
    {
        // A scheme already loaded under this tag is used again; the file is written and loaded
        // only when the lookup gives 0.
        SchemeHandle hScheme = m.m_pSchemes->GetSchemeByName("TextEntryMono");
        if (!hScheme) {
            const std::string path = m_Temp.File("mono.res");
            if (!testsupport::WriteWholeFile(
                    path, "Scheme { \"Fonts\" { \"Mono\" { \"1\" { \"name\" \"DejaVu Sans Mono\" "
                          "\"tall\" \"14\" \"weight\" \"400\" \"antialias\" \"1\" } } } }"))
                return 0;
            hScheme = m.m_pSchemes->LoadSchemeFromFile(path.c_str(), "TextEntryMono");
        }
        ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
        // The result is 0 when the file can't be written or the scheme has no data, so a missing
        // font shows itself as a zero handle rather than a crash here.
        return pScheme ? pScheme->GetFont("Mono", false) : 0;
    }

    // An entry at 10, 10 in the host, in the monospace font, that sends its signals to the host.
    tesk::TextEntry* MakeEntry(int nWide, int nTall, bool bFocus = true)
    {
        // The entry becomes a child of the host. Tests that make one entry per case delete it at
        // the end of the loop body, because the next one is put at the same place.
        auto* pEntry = new tesk::TextEntry(m_pHost, "entry");
        pEntry->SetBounds(10, 10, nWide, nTall);
        pEntry->SetFont(m_hMono);
        pEntry->AddActionSignalTarget(m_pHost);
        Frame();
        // Focus is optional: tests that compare pixels pass false so that no cursor is drawn, and
        // a test with two entries gives it to the one that shall get the keys.
        if (bFocus) {
            pEntry->RequestFocus();
            Frame();
        }
        // Creation, layout and the focus change may have sent messages to the host. They are
        // dropped here, so the counts a test reads start from zero.
        m_pHost->Clear();
        return pEntry;
    }
    // A click (or a double click) at entry-local x, y of an entry placed by MakeEntry.
    void Click(int x, int y, int nClicks = 1) { User().Click(10 + x, 10 + y, MOUSE_LEFT, nClicks); }
    static std::u16string Text(tesk::TextEntry* pEntry)
    {
        // One element more than the length leaves room for the terminator.
        std::vector<kchar> buffer(static_cast<size_t>(pEntry->GetTextLength()) + 1);
        // The size goes in as bytes, not characters: for "abc" the buffer has 4 elements and 8 is
        // passed. Passing the element count would cut the text in half.
        pEntry->GetTextWide(buffer.data(), static_cast<int>(buffer.size() * sizeof(kchar)));
        return std::u16string(buffer.data());
    }
    std::u16string Clipboard()
    {
        const int nCount = g_pTeskSystem->GetClipboardTextCount();
        std::vector<kchar> buffer(static_cast<size_t>(nCount) + 1, 0);
        g_pTeskSystem->GetClipboardText(0, buffer.data(),
                                        static_cast<int>(buffer.size() * sizeof(kchar)));
        return std::u16string(buffer.data());
    }
    std::vector<unsigned char> Pixels(int x, int y, int nWide, int nTall)
    {
        // Four bytes per pixel. The cast comes first so that the product is computed in size_t.
        // Two areas of equal size can then be compared with a plain vector comparison.
        std::vector<unsigned char> bytes(static_cast<size_t>(nWide) * nTall * 4);
        m.m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, bytes.data());
        return bytes;
    }
    CTempFolder m_Temp{"textentry"};
    HFont m_hMono = 0;
    int m_nCharWide = 0;
};

// ---- Key sequences ----

// One step of a key sequence: typed text, or a key with modifiers (Shift 1, Ctrl 2).
struct Step
{
    // A non-null pointer makes this a typing step and the other two fields are ignored; null makes
    // it a key press. The pointer is not owned, and the cases give it string literals.
    const char* pszText;
    KeyCode nKey;
    int nModifiers;
};
// A typing step. The text is UTF-8, as the cases with an accented letter show by spelling out its
// two bytes.
Step T(const char* pszText)
{
    return {pszText, KEY_NONE, 0};
}
// A key step; the null text is what the runner uses to tell it from typing.
Step K(KeyCode nKey, int nModifiers = 0)
{
    return {nullptr, nKey, nModifiers};
}

// Runs each case on a fresh entry: configure it, play the steps as user input, then compare the
// text, the number of sounds asked for and the cursor. The settings are applied after the entry
// has the focus, so they must work on an entry already in use.
TEST_F(TextEntryTest, KeySequencesEditTheTextAsTheRulesSay)
{
    struct Case
    {
        const char* pszName;
        // Runs once, before the first step.
        std::function<void(tesk::TextEntry*)> configure;
        std::vector<Step> steps;
        std::u16string expected;
        int nWarnings; // warning sounds asked for
        int nCursor;   // -1: not checked
    };
    // Builds a configure function. The inner lambda holds its own copy of n, because it is called
    // long after this one has returned.
    const auto limit = [](int n) { return [n](tesk::TextEntry* p) { p->SetMaximumCharCount(n); }; };
    // Goes through ApplyResourceSettings, so the key names themselves are tested as well. The
    // pointer is captured, not the text, which is fine for the string literals used below.
    const auto settings = [](const char* pszKeys) {
        return [pszKeys](tesk::TextEntry* p) {
            KeyValuesOwner pBlock(new KeyValues("entry"));
            pBlock->LoadFromBuffer("test", pszKeys);
            p->ApplyResourceSettings(pBlock.Get());
        };
    };
    const auto none = [](tesk::TextEntry*) {};
    // Some results worth tracing. With limit 3, "abcd" loses its last letter and sounds once; with
    // limit 0 both letters sound. A character above 127 is dropped without a sound. Each typed
    // character is an undo step of its own, so "ab" goes back to "a" and a second undo stays
    // there. Undo after typing over a selection gives the empty text that stood between the
    // removal and the new letter. In "backspace and delete" the cursor goes from 4 to 2, Backspace
    // takes the b, and Delete the c, which leaves "ad".
    const Case cases[] = {
        {"limit 3 keeps three and sounds", limit(3), {T("abcd")}, u"abc", 1, 3},
        {"limit 0 refuses all", limit(0), {T("ab")}, u"", 2, 0},
        {"no limit",
         limit(-1),
         {T("abcdefghijklmnopqrstuvwxyz")},
         u"abcdefghijklmnopqrstuvwxyz",
         0,
         26},
        {"numeric -1.5.2",
         settings("entry { NumericInputOnly 1 }"),
         {T("-1.5.2")},
         u"-1.5.2",
         0,
         6},
        {"numeric refuses a second minus and letters",
         settings("entry { NumericInputOnly 1 }"),
         {T("-1"), K(KEY_HOME), T("-"), K(KEY_END), T("x")},
         u"-1",
         2,
         2},
        {"above 127 dropped without unicode", none, {T("a\xC3\xA9z")}, u"az", 0, 2},
        {"above 127 kept with unicode",
         settings("entry { unicode 1 }"),
         {T("a\xC3\xA9")},
         u"a\u00e9",
         0,
         2},
        {"undo is one step", none, {T("a"), T("b"), K(KEY_Z, CTRL)}, u"a", 0, 1},
        {"a second undo changes nothing",
         none,
         {T("ab"), K(KEY_Z, CTRL), K(KEY_Z, CTRL)},
         u"a",
         0,
         1},
        {"typing over a selection",
         none,
         {T("abc"), K(KEY_A, CTRL), T("x"), K(KEY_Z, CTRL)},
         u"",
         0,
         0},
        {"backspace and delete",
         none,
         {T("abcd"), K(KEY_LEFT), K(KEY_LEFT), K(KEY_BACKSPACE), K(KEY_DELETE)},
         u"ad",
         0,
         1},
        {"cut and paste back",
         none,
         {T("hello"), K(KEY_LEFT, SHIFT), K(KEY_LEFT, SHIFT), K(KEY_X, CTRL), K(KEY_HOME),
          K(KEY_V, CTRL)},
         u"lohel",
         0,
         2},
        {"Ctrl+Right goes word by word",
         none,
         {T("one two three"), K(KEY_HOME), K(KEY_RIGHT, CTRL), K(KEY_RIGHT, CTRL), T("X")},
         u"one two Xthree",
         0,
         9},
        {"Tab inserts the spaces asked for",
         [](tesk::TextEntry* p) {
             // Tab must stay in the entry here instead of moving the focus: one letter, three
             // spaces and one letter put the cursor at 5.
             p->SetTabInsertsSpaces(true);
             p->SetSpacesPerTab(3);
         },
         {T("a"), K(KEY_TAB), T("b")},
         u"a   b",
         0,
         5},
        {"append only types at the end",
         [](tesk::TextEntry* p) { p->SetAppendOnly(true); },
         {T("ab"), K(KEY_HOME), T("c")},
         u"abc",
         0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::TextEntry* pEntry = MakeEntry(300, 24);
        c.configure(pEntry);
        // The sound counter runs on from case to case, so the check below uses the difference from
        // this value.
        const int nSounds = m.m_pSurfaceTest->GetSoundRequestCount();
        for (const Step& step : c.steps) {
            // The null text of a key step selects the branch, so a step either types or presses,
            // not both.
            if (step.pszText)
                User().Type(step.pszText);
            else
                User().Press(step.nKey, step.nModifiers);
        }
        // The text is read straight after the last key, with no frame between, so the edits must
        // have taken effect at once.
        EXPECT_EQ(Text(pEntry), c.expected);
        EXPECT_EQ(m.m_pSurfaceTest->GetSoundRequestCount() - nSounds, c.nWarnings);
        if (c.nCursor >= 0) {
            EXPECT_EQ(pEntry->GetCursorPos(), c.nCursor);
        }
        delete pEntry;
    }
}

TEST_F(TextEntryTest, SetTextIgnoresTheLimitAndTheFilters)
{
    tesk::TextEntry* pEntry = MakeEntry(300, 24);
    // The limit holds for what the user enters. Text set by the program is taken whole, here six
    // characters against a limit of three.
    pEntry->SetMaximumCharCount(3);
    pEntry->SetText("abcdef");
    EXPECT_EQ(Text(pEntry), u"abcdef");
    // A posted message needs a frame to arrive; without one the count below would be 0 even if
    // SetText had posted something.
    Frame();
    EXPECT_EQ(m_pHost->Count("TextChanged"), 0) << "text set from outside posts nothing";
    pEntry->SetTextWide(u"a\r\nb");
    EXPECT_EQ(Text(pEntry), u"a\nb") << "every CR is left out";
}

TEST_F(TextEntryTest, ShiftMovesSelectFromTheAnchorAndAPlainMoveClearsIt)
{
    // HOME and one RIGHT put the anchor at 1, and three steps with Shift bring the cursor to 4.
    // The plain LEFT at the end drops the selection and still moves one character, from 4 to 3,
    // rather than jumping to the selection's start.
    tesk::TextEntry* pEntry = MakeEntry(300, 24);
    User().Type("abcdef");
    User().Press(KEY_HOME);
    User().Press(KEY_RIGHT);
    for (int i = 0; i < 3; ++i)
        User().Press(KEY_RIGHT, SHIFT);
    int nStart = -1, nEnd = -1;
    // The end is exclusive: 1 to 4 covers the three characters "bcd". The call returns false when
    // nothing is selected.
    ASSERT_TRUE(pEntry->GetSelectedRange(nStart, nEnd));
    EXPECT_EQ(nStart, 1);
    EXPECT_EQ(nEnd, 4);
    User().Press(KEY_LEFT);
    EXPECT_FALSE(pEntry->GetSelectedRange(nStart, nEnd));
    EXPECT_EQ(pEntry->GetCursorPos(), 3);
}

TEST_F(TextEntryTest, ADoubleClickSelectsTheWordWithoutTheSpaceAfterIt)
{
    struct Case
    {
        int nCharacter; // the word's character that is clicked (its middle)
        int nStart, nEnd;
    };
    // In "hello world" the second word occupies 6 to 10, so its range is 6 to 11. The first word
    // gives 0 to 5, which leaves the space at index 5 outside.
    const Case cases[] = {{8, 6, 11}, {2, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCharacter);
        tesk::TextEntry* pEntry = MakeEntry(300, 24);
        pEntry->SetText("hello world");
        Frame();
        // Text starts 3 pixels from the left edge. A quarter of a character is added so that the
        // point lies inside the wanted character and nearer to its left side. With a width of 8,
        // character 8 would be clicked at 3 + 64 + 2 = 69.
        Click(3 + c.nCharacter * m_nCharWide + m_nCharWide / 4, 12, 2);
        int nStart = -1, nEnd = -1;
        ASSERT_TRUE(pEntry->GetSelectedRange(nStart, nEnd));
        EXPECT_EQ(nStart, c.nStart);
        EXPECT_EQ(nEnd, c.nEnd);
        delete pEntry;
    }
}

TEST_F(TextEntryTest, CopyWritesCrLfAndPasteKeepsOnlyTheLf)
{
    // While the recorder lives, clipboard calls go through it, both those of the entry and those
    // the test makes through g_pTeskSystem.
    ClipboardRecorder recorder;
    tesk::TextEntry* pEntry = MakeEntry(300, 100);
    // Multi-line first, as the text set next holds a line feed that is meant to be a real line
    // break.
    pEntry->SetMultiline(true);
    pEntry->SetText("ab\ncd");
    User().Press(KEY_A, CTRL);
    User().Press(KEY_C, CTRL);
    // One Ctrl+C makes exactly one write. This is an assertion that stops the test, since the next
    // line reads element 0.
    ASSERT_EQ(recorder.m_Written.size(), 1u);
    EXPECT_EQ(recorder.m_Written[0], u"ab\r\ncd");

    const std::u16string pasted = u"one\r\ntwo";
    // The count leaves the terminator out, so the clipboard receives eight characters: both words
    // with the CR and the LF between them.
    g_pTeskSystem->SetClipboardTextWide(pasted.c_str(), static_cast<int>(pasted.size()));
    pEntry->SetText("");
    User().Press(KEY_V, CTRL);
    EXPECT_EQ(Text(pEntry), u"one\ntwo");

    // Hidden text never reaches the clipboard.
    recorder.m_Written.clear();
    // The entry still has its text, and Ctrl+A and Ctrl+C are pressed as before; only the hidden
    // state differs, so an empty record must come from it.
    pEntry->SetTextHidden(true);
    User().Press(KEY_A, CTRL);
    User().Press(KEY_C, CTRL);
    EXPECT_TRUE(recorder.m_Written.empty());
}

TEST_F(TextEntryTest, PastingKeepsOnlyAsciiWithoutUnicodeAndReadsNoMoreThanTheLimit)
{
    ClipboardRecorder recorder;
    tesk::TextEntry* pEntry = MakeEntry(300, 24);
    const std::u16string accented = u"a\u00f1b";
    // Three characters, the middle one above 127. The entry has no unicode setting, so the paste
    // filters it out just as typing does.
    g_pTeskSystem->SetClipboardTextWide(accented.c_str(), 3);
    User().Press(KEY_V, CTRL);
    EXPECT_EQ(Text(pEntry), u"ab");

    // A 1 MB clipboard into an entry of four characters: four are read, in a small buffer.
    const std::u16string huge(1 << 20, u'x');
    // 1 << 20 is 1,048,576 characters of two bytes each, far more than the entry may take.
    g_pTeskSystem->SetClipboardTextWide(huge.c_str(), static_cast<int>(huge.size()));
    // The text of the first paste has to go, or it would use up part of the limit of four.
    pEntry->SetText("");
    pEntry->SetMaximumCharCount(4);
    recorder.m_ReadBufferBytes.clear();
    const int nSounds = m.m_pSurfaceTest->GetSoundRequestCount();
    User().Press(KEY_V, CTRL);
    EXPECT_EQ(Text(pEntry), u"xxxx");
    // The entry must get by with one read; several small ones would pass the size check but not
    // this one.
    ASSERT_EQ(recorder.m_ReadBufferBytes.size(), 1u);
    // Room for four characters and the terminator, at two bytes each, is 10 bytes. A buffer sized
    // by the clipboard instead of by the limit would fail here.
    EXPECT_LE(recorder.m_ReadBufferBytes[0], 5 * 2);
    // A paste that is cut at the limit makes no warning sound, unlike a typed character that is
    // refused.
    EXPECT_EQ(m.m_pSurfaceTest->GetSoundRequestCount(), nSounds);

    // Without a limit the whole megabyte arrives.
    pEntry->SetText("");
    // A limit of -1 means none, which is also what a new entry starts with.
    pEntry->SetMaximumCharCount(-1);
    User().Press(KEY_V, CTRL);
    EXPECT_EQ(pEntry->GetTextLength(), 1 << 20);
}

TEST_F(TextEntryTest, EnterInASingleLineGoesToTheParentAndPostsTextNewLine)
{
    tesk::TextEntry* pEntry = MakeEntry(300, 24);
    // TextNewLine is posted on request. It stays switched on for the second half of the test,
    // where it must come as well.
    pEntry->SetPostNewLineMessage(true);
    User().Type("ab");
    m_pHost->Clear();
    User().Press(KEY_ENTER);
    // Both the posted message and the key handed to the parent are looked for after this frame.
    Frame();
    EXPECT_EQ(Text(pEntry), u"ab");
    EXPECT_EQ(m_pHost->Count("TextNewLine"), 1);
    // Messages are counted by their key code, so another key that reaches the host under the same
    // name doesn't disturb the result.
    int nPassed = 0;
    for (KeyValues* pMessage : m_pHost->Named("KeyCodeTyped"))
        nPassed += pMessage->ReadInt("code") == KEY_ENTER ? 1 : 0;
    EXPECT_EQ(nPassed, 1) << "the parent gets Enter (a dialog's default button)";

    // Multi-line with Enter inserting lines: the line goes in, the parent gets nothing.
    pEntry->SetMultiline(true);
    // Now the entry uses Enter itself. TextNewLine is still posted once, but the key stops here:
    // if it also went up, a dialog would close while the user was starting a new line.
    pEntry->SetEnterInsertsNewLine(true);
    m_pHost->Clear();
    User().Press(KEY_ENTER);
    Frame();
    EXPECT_EQ(Text(pEntry), u"ab\n");
    EXPECT_EQ(m_pHost->Count("TextNewLine"), 1);
    EXPECT_EQ(m_pHost->Count("KeyCodeTyped"), 0);
}

TEST_F(TextEntryTest, LosingFocusPostsAPendingTextChangedBeforeTextKillFocus)
{
    tesk::TextEntry* pEntry = MakeEntry(200, 24);
    // A plain panel, there to take the focus away from the entry.
    auto* pOther = new tesk::Panel(m_pHost, "other");
    pOther->SetBounds(10, 100, 100, 30);
    Frame();
    pEntry->InsertChar('z'); // changes the text without posting
    Frame();
    // Confirms that the change is still unannounced; otherwise the sequence checked at the end
    // could stem from the insertion and not from the loss of focus.
    EXPECT_EQ(m_pHost->Count("TextChanged"), 0);
    // The point lies inside the other panel, which spans 10 to 110 across and 100 to 130 down.
    User().Click(50, 110);
    Frame();
    ASSERT_EQ(m.m_pInput->GetFocus(), pOther->GetPanelHandle());
    // The order matters to a listener that acts on TextKillFocus: by then it has already heard
    // that the text changed.
    EXPECT_EQ(m_pHost->Sequence({"TextChanged", "TextKillFocus"}),
              (std::vector<std::string>{"TextChanged", "TextKillFocus"}));
}

// ---- Line layout (monospace: every character is m_nCharWide pixels) ----

TEST_F(TextEntryTest, WrapsLongWordsAtTheOverflowingCharacterAndMovesShortWordsWhole)
{
    struct Case
    {
        const char* pszText;
        // For a wrapped line the value is the index of the next line's first character; for a hard
        // break it is the index of the line feed itself. The end of the last line is not counted.
        // So "ab\ncd" gives 2, and in "ab cdefghijklmnop" the long word first moves whole to the
        // next line at 3 and is then split at 3 + 10 = 13.
        std::vector<int> breaks;
    };
    // Ten characters fit on a line of this width. A space that overflows begins the next line.
    const Case cases[] = {
        {"abcdefghijklmno", {10}}, {"abc defghijkl", {4}},   {"ab cdefghijklmnop", {3, 13}},
        {"ab\ncd", {2}},           {"ab\n\ncd", {2, 3}},     {"abcdefghij", {}},
        {"abcdefghij klm", {10}},  {"abcdefghi  klm", {10}},
    };
    // Ten characters plus 6 pixels: 3 before the text and 3 after it. One pixel arithmetic for all
    // these cases, as the entry is used again for each text.
    tesk::TextEntry* pEntry = MakeEntry(10 * m_nCharWide + 6, 200);
    pEntry->SetMultiline(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        pEntry->SetText(c.pszText);
        // Lets the layout catch up with the new text before the breaks are read.
        Frame();
        std::vector<int> breaks;
        for (int i = 0; i < pEntry->GetLineBreakCount(); ++i)
            breaks.push_back(pEntry->GetLineBreak(i));
        EXPECT_EQ(breaks, c.breaks);
    }
}

TEST_F(TextEntryTest, EntriesTooNarrowForACharacterStillEndTheirLayout)
{
    // Each character takes a line of its own; the single line never scrolls past the cursor.
    tesk::TextEntry* pMulti = MakeEntry(4, 200, false);
    pMulti->SetMultiline(true);
    pMulti->SetText("abc de");
    Frame();
    // Five letters and one space, six lines. A layout that put nothing on a line because nothing
    // fits would not move forward.
    EXPECT_EQ(pMulti->GetLineCount(), 6);
    // The text starts at x = 3, so an entry 3 pixels wide has no room for it at all. This entry
    // takes the focus, so the typing goes here and not to the first one.
    tesk::TextEntry* pSingle = MakeEntry(3, 20);
    User().Type("abcdefgh");
    EXPECT_EQ(Text(pSingle), u"abcdefgh");
    // Scrolling right until the cursor fits can't succeed at this width, so it has to stop at the
    // cursor. HOME and END below go through the same limit from both sides.
    EXPECT_LE(pSingle->GetFirstVisibleChar(), pSingle->GetCursorPos());
    User().Press(KEY_HOME);
    User().Press(KEY_END);
    EXPECT_LE(pSingle->GetFirstVisibleChar(), pSingle->GetCursorPos());
}

// Each edit lays out again only what it touched; the breaks it leaves must be those of a fresh
// entry given the same text at once. Proportional default font, with right-to-left and joined
// letters, a long word, an empty paragraph; each edit runs through keys or the editing calls
// with layouts between its steps.
TEST_F(TextEntryTest, EditedTextsBreakAsAFreshEntryWithTheSameTextBreaks)
{
    // The paragraphs mix directions, letter shapes and lengths, so that an edit in one can be
    // checked against neighbours that must keep their breaks.
    const std::u16string text =
        u"The first paragraph has enough words to wrap over several lines here.\n"
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D5 \u05E4\u05E1\u05E7"
        u"\u05D4 \u05DE\u05D9\u05DE\u05D9\u05DF \u05DC\u05E9\u05DE\u05D0\u05DC 12 34\n"
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0647"
        u"\u0630\u0647 \u0641\u0642\u0631\u0629 \u0639\u0631\u0628\u064A\u0629\n"
        u"A long word abcdefghijklmnopqrstuvwxyzabcdefghijklmnop and short ones.\n\n"
        u"last lines end here";
    // The first paragraph has 69 characters, so its line feed is at index 69 and the right-to-left
    // paragraph begins at 70.
    const int nFirstEnd = static_cast<int>(text.find(u'\n'));
    const int nHebrew = nFirstEnd + 6; // inside the second word
    using Edit = std::function<void(tesk::TextEntry*)>;
    // Places the cursor by single steps from the start, without keys, so it works the same for
    // texts of either direction and leaves the modifier keys alone.
    auto at = [](tesk::TextEntry* pEntry, int nIndex) {
        pEntry->GotoTextStart();
        for (int i = 0; i < nIndex; ++i)
            pEntry->GotoRight();
    };
    struct Case
    {
        const char* pszName;
        Edit edit;
    };
    const Case cases[] = {
        {"typed at the start",
         [&](tesk::TextEntry* p) {
             // Two separate inputs at the front: the second edit has to build on the layout that
             // the first one left behind.
             p->GotoTextStart();
             User().Type("Now ");
             User().Type("x");
         }},
        {"typed in the middle of a wrapped line",
         [&](tesk::TextEntry* p) {
             at(p, 30);
             User().Type("inserted words ");
         }},
        {"typed at the end",
         [&](tesk::TextEntry* p) {
             p->GotoTextEnd();
             User().Type(" and more at the end");
         }},
        {"a space that splits a line's first word",
         [&](tesk::TextEntry* p) {
             at(p, 44);
             User().Type(" ");
         }},
        {"Backspace joins two paragraphs",
         [&](tesk::TextEntry* p) {
             // The cursor stands at 70, right after the line feed, so Backspace removes the line
             // feed and two paragraphs of different direction become one.
             at(p, nFirstEnd + 1);
             User().Press(KEY_BACKSPACE);
         }},
        {"a selection across a paragraph break deleted",
         [&](tesk::TextEntry* p) {
             // The selection starts at 61, eight characters before the line feed at 69, and its
             // fourteen steps carry it over the break into the next paragraph.
             at(p, nFirstEnd - 8);
             User().Hold(SHIFT);
             for (int i = 0; i < 14; ++i)
                 User().Press(KEY_RIGHT);
             // Shift has to be up before Delete is pressed, so that the key arrives without a
             // modifier and simply removes the selection.
             User().LetGo(SHIFT);
             User().Press(KEY_DELETE);
         }},
        {"lines pasted in the middle",
         [&](tesk::TextEntry* p) {
             // Two line feeds come in with one edit, so one paragraph turns into three, and the
             // middle one is long enough to wrap at both widths used below.
             const std::u16string paste = u"pasted\nlines of a longer text than fits\nend ";
             g_pTeskSystem->SetClipboardTextWide(paste.c_str(), static_cast<int>(paste.size()));
             at(p, 20);
             User().Press(KEY_V, CTRL);
         }},
        {"typed into the right-to-left paragraph",
         [&](tesk::TextEntry* p) {
             // The letters are typed as UTF-8 and lie above 127. They are kept because the entry
             // was given the unicode setting; without it they would be dropped.
             at(p, nHebrew);
             User().Type("\xD7\x90\xD7\x91 \xD7\x92");
         }},
        {"a strong left-to-right start of the right-to-left paragraph",
         [&](tesk::TextEntry* p) {
             // Latin letters now come first in the paragraph. In the Unicode bidirectional rules
             // the first strong character can decide a paragraph's direction, so an edit at its
             // start may affect the lines far behind it.
             at(p, nFirstEnd + 1);
             User().Type("ab ");
         }},
        {"edits without a layout between them",
         [&](tesk::TextEntry* p) {
             // Changes pile up at three distant places, the end, index 10 and index 109, before a
             // single frame runs. The layout must cover them together, though the later ones shift
             // the positions of text touched earlier.
             p->GotoTextEnd();
             p->Backspace();
             at(p, 10);
             p->InsertStringWide(u"one\ntwo ");
             p->Delete();
             at(p, nFirstEnd + 40);
             p->InsertStringWide(u"\n\nthree");
             Frame();
         }},
        {"typed while single-line, wrapped again",
         [&](tesk::TextEntry* p) {
             // A single line has no wrapped breaks to keep. The text changes in that state, so
             // breaks remembered from before can't be used when multi-line is switched on again.
             p->SetMultiline(false);
             Frame();
             at(p, 12);
             User().Type("while unwrapped ");
             p->SetMultiline(true);
             Frame();
         }},
        {"undone",
         [&](tesk::TextEntry* p) {
             // The text ends as it began, so the breaks must return to where they were as well.
             at(p, 12);
             User().Type("q");
             User().Press(KEY_Z, CTRL);
         }},
    };
    // The breaks of a fresh entry of that width given the edited entry's text at once.
    const auto expectFreshBreaks = [&](tesk::TextEntry* pEntry, const char* pszWhen) {
        SCOPED_TRACE(pszWhen);
        auto* pFresh = new tesk::TextEntry(m_pHost, "fresh");
        // The same width as the edited entry at this moment, which matters for the second call,
        // made after the width has changed.
        pFresh->SetBounds(10, 10, pEntry->GetWide(), 300);
        pFresh->SetMultiline(true);
        // Text set this way passes no filter, so the fresh entry shows the right-to-left letters
        // without the unicode setting.
        pFresh->SetTextWide(Text(pEntry).c_str());
        Frame(); // the scheme's font
        // The first frame brings the font; the breaks are read after another one, when the text
        // has been laid out with it.
        Frame();
        std::vector<int> breaks, fresh;
        for (int i = 0; i < pEntry->GetLineBreakCount(); ++i)
            breaks.push_back(pEntry->GetLineBreak(i));
        for (int i = 0; i < pFresh->GetLineBreakCount(); ++i)
            fresh.push_back(pFresh->GetLineBreak(i));
        EXPECT_EQ(breaks, fresh);
        // Guards against two layouts that agree because neither wraps. The text has five line
        // feeds and no edit adds more than three, so a ninth break must come from wrapping.
        EXPECT_GT(fresh.size(), 8u);
        delete pFresh;
        Frame();
    };
    for (const Case& c : cases) {
        // Two widths put the wraps at different places, so an edit at a fixed index meets the line
        // boundaries differently.
        for (int nWide : {160, 97}) {
            SCOPED_TRACE(std::string(c.pszName) + " at " + std::to_string(nWide));
            // Made by hand and not with MakeEntry, which would set the monospace font; here the
            // characters shall differ in width.
            auto* pEntry = new tesk::TextEntry(m_pHost, "edited");
            pEntry->SetBounds(10, 10, nWide, 300);
            // Switches on characters above 127 for typing and pasting. It comes before the edits,
            // which need it.
            KeyValuesOwner pSettings(new KeyValues("entry"));
            pSettings->LoadFromBuffer("test", "entry { unicode 1 }");
            pEntry->ApplyResourceSettings(pSettings.Get());
            pEntry->SetMultiline(true);
            pEntry->SetTextWide(text.c_str());
            Frame();
            pEntry->RequestFocus();
            Frame();
            c.edit(pEntry);
            Frame();
            expectFreshBreaks(pEntry, "after the edit");
            // A width change lays out everything; the next edit builds on that layout.
            pEntry->SetWide(nWide + 37);
            Frame();
            // An ordinary small edit on top of the full layout: if that layout left wrong data
            // behind, the breaks would now differ from the fresh entry's.
            at(pEntry, 50);
            User().Type("w ");
            expectFreshBreaks(pEntry, "after a width change and a key");
            delete pEntry;
            Frame();
        }
    }
}

TEST_F(TextEntryTest, ATextPastAMillionCharactersEndsOnItsLastLine)
{
    tesk::TextEntry* pEntry = MakeEntry(30 * m_nCharWide + 30, 100);
    pEntry->SetMultiline(true);
    pEntry->SetVerticalScrollBarVisible(true);
    std::u16string text;
    // The appended line is 40 characters long with its line feed. The loop stops after 25,003 of
    // them, at 1,000,120 characters.
    while (text.size() < 1000100)
        text += u"word word word word word word word word\n";
    pEntry->SetTextWide(text.c_str());
    Frame();
    pEntry->GotoTextEnd();
    // The text ended with a line feed, so this letter stands alone on the last line.
    User().Type("x");
    const int nLength = pEntry->GetTextLength();
    ASSERT_EQ(nLength, static_cast<int>(text.size()) + 1);
    const int nBreaks = pEntry->GetLineBreakCount();
    // Of 1,000,121 characters the x is the last, at index 1,000,120, and the line feed before it
    // is at 1,000,119, which is the length less 2.
    EXPECT_EQ(pEntry->GetLineBreak(nBreaks - 1), nLength - 2) << "the last line feed";
    // Reads one place past the counted breaks on purpose: the last line's end is kept there. An
    // end mark inside the text would close the last line too early.
    EXPECT_GT(pEntry->GetLineBreak(nBreaks), nLength) << "the end lies beyond the text";
    int x = 0, y = 0;
    pEntry->CursorToPixelSpace(pEntry->GetCursorPos(), x, y);
    EXPECT_EQ(x, 3 + m_nCharWide) << "after the x that begins the last line";
    // The cursor's line also has to be scrolled into the visible part of the entry.
    EXPECT_GE(y, 0);
    EXPECT_LT(y, pEntry->GetTall());
}

TEST_F(TextEntryTest, CursorAndPixelPositionsRoundTrip)
{
    struct Case
    {
        bool bMultiline;
        const char* pszText;
    };
    const Case cases[] = {
        {true, "one two three four five six\nseven"},
        {true, "abcdefghij klm nopqrstuvwxyz"}, // the wrapped line begins with the space
        {false, "a single line of text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        tesk::TextEntry* pEntry = MakeEntry(10 * m_nCharWide + 6, c.bMultiline ? 200 : 24);
        pEntry->SetMultiline(c.bMultiline);
        pEntry->SetText(c.pszText);
        Frame();
        // The upper bound is included, since the cursor may also stand after the last character.
        for (int i = 0; i <= pEntry->GetTextLength(); ++i) {
            int x = 0, y = 0;
            pEntry->CursorToPixelSpace(i, x, y);
            // One pixel right and down of the cursor's corner lies within the character that
            // follows it, off the boundary with its neighbour. At a wrap the position has to
            // belong to one line in both directions, or the index would not come back.
            EXPECT_EQ(pEntry->PixelToCursorSpace(x + 1, y + 1), i) << "index " << i;
        }
        delete pEntry;
    }
}

TEST_F(TextEntryTest, ASingleLineKeepsTheCursorInViewAndBackspaceRevealsSix)
{
    tesk::TextEntry* pEntry = MakeEntry(10 * m_nCharWide + 6, 24);
    User().Type("abcdefghijklmnopqrstuvwxyz");
    int x = 0, y = 0;
    pEntry->CursorToPixelSpace(pEntry->GetCursorPos(), x, y);
    EXPECT_LT(x, pEntry->GetWide());
    // Ten characters fit and 26 were typed, so the view must have moved well to the right to show
    // the end.
    EXPECT_GT(pEntry->GetFirstVisibleChar(), 10);
    // Walks left until a key press scrolls the view. That happens when the cursor steps over the
    // left edge, so afterwards the cursor is the first visible character, which is asserted below.
    while (pEntry->GetCursorPos() >= pEntry->GetFirstVisibleChar() &&
           pEntry->GetFirstVisibleChar() > 0 && pEntry->GetCursorPos() > 0) {
        const int nFirst = pEntry->GetFirstVisibleChar();
        User().Press(KEY_LEFT);
        if (pEntry->GetFirstVisibleChar() != nFirst)
            break;
    }
    const int nFirst = pEntry->GetFirstVisibleChar();
    ASSERT_EQ(pEntry->GetCursorPos(), nFirst);
    User().Press(KEY_BACKSPACE);
    // With the cursor at the left edge the user would not see what Backspace removes next, so the
    // view goes back six characters. Were the first visible one 15, it would become 9, with the
    // cursor at 14.
    EXPECT_EQ(pEntry->GetFirstVisibleChar(), nFirst - 6);
    EXPECT_EQ(pEntry->GetCursorPos(), nFirst - 1);
}

TEST_F(TextEntryTest, HiddenTextDrawsStarsAndPutsTheCursorAfterTheStar)
{
    // Without focus neither entry draws a cursor, and a difference in the pixels can only come
    // from the text or the frame around it.
    tesk::TextEntry* pHidden = MakeEntry(100, 24, false);
    pHidden->SetText("abc");
    pHidden->SetTextHidden(true);
    auto* pStars = new tesk::TextEntry(m_pHost, "stars");
    pStars->SetBounds(10, 50, 100, 24);
    pStars->SetFont(m_hMono);
    pStars->SetText("***");
    Frame(2);
    // The two entries have equal size and differ in their y position, so their areas must match
    // byte for byte.
    EXPECT_EQ(Pixels(10, 10, 100, 24), Pixels(10, 50, 100, 24));
    int x = 0, y = 0;
    pHidden->CursorToPixelSpace(1, x, y);
    // The position comes from the star that is drawn, not from the letter it stands for.
    EXPECT_EQ(x, 3 + m.m_pSurface->GetCharWidth(m_hMono, '*'));
}

TEST_F(TextEntryTest, CutOffModeEndsAWideTextWithThreeDots)
{
    struct Case
    {
        const char* pszText;
        int nWide;
    };
    const int w = m_nCharWide;
    // With a character width of 8 the first case is 86 pixels wide: 83 / 8 = 10 characters fit,
    // (83 - 24) / 8 = 7 fit beside the dots, and "abcdefg..." is expected. In the other two the
    // dots alone are too wide, the count is held at 0 and just "..." remains.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", 10 * w + 6},
        {"ab", 2 * w},
        {"a", w + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        tesk::TextEntry* pCut = MakeEntry(c.nWide, 24, false);
        pCut->SetHorizontalScrolling(false);
        pCut->SetText(c.pszText);
        // What fits before the dots, measured as the entry does: from x = 3, the dots included.
        const int nCount = static_cast<int>(std::string(c.pszText).size());
        const int nFits = (c.nWide - 3) / w;
        // The space for the dots can come out negative in a narrow entry; the inner max turns that
        // into 0.
        int nEnd = std::min(nFits, std::max((c.nWide - 3 - 3 * w) / w, 0));
        // The dots take the place of at least three characters, so no more than nCount - 3 remain.
        // For a text shorter than three this is negative, and the outer max keeps substr valid.
        nEnd = std::max(std::min(nEnd, nCount - 3), 0);
        const std::string expected = std::string(c.pszText).substr(0, nEnd) + "...";
        // Shows the expected string in an entry wide enough that nothing is cut, which gives the
        // picture to compare with.
        auto* pPlain = new tesk::TextEntry(m_pHost, "plain");
        pPlain->SetBounds(10, 50, 400, 24);
        pPlain->SetFont(m_hMono);
        pPlain->SetText(expected.c_str());
        Frame(2);
        // The right border of the cut entry stands where the plain one goes on.
        EXPECT_EQ(Pixels(10, 10, c.nWide - 3, 24), Pixels(10, 50, c.nWide - 3, 24));
        delete pPlain;
        delete pCut;
    }
}

TEST_F(TextEntryTest, TheScrollBarKeepsTheCursorLineInViewAndTheWheelMovesIt)
{
    // A line is one pixel taller than the font, and the entry is made exactly three such lines
    // high.
    const int nLineTall = m.m_pSurface->GetFontHeight(m_hMono) + 1;
    tesk::TextEntry* pEntry = MakeEntry(200, 3 * nLineTall);
    pEntry->SetMultiline(true);
    pEntry->SetVerticalScrollBarVisible(true);
    tesk::ScrollBar* pBar = pEntry->GetVerticalScrollBar();
    ASSERT_NE(pBar, nullptr);
    // Two lines in a space for three: the bar stays but has nothing to scroll.
    pEntry->SetText("one\ntwo");
    Frame();
    int nFirstLine = -1;
    EXPECT_FALSE(pBar->IsEnabled()) << "every line fits";
    EXPECT_EQ(pBar->GetValue(), 0);
    EXPECT_EQ(pEntry->GetStartDrawIndex(nFirstLine), 0);

    pEntry->SetText("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    User().Press(KEY_END, CTRL);
    Frame();
    EXPECT_TRUE(pBar->IsEnabled());
    EXPECT_EQ(pBar->GetRangeWindow(), 3);
    // Ten lines, 0 to 9, with three in view: the last three are 7, 8 and 9, so the bar stands at
    // 7.
    EXPECT_EQ(pBar->GetValue(), 7) << "the cursor's line 9 is the last one shown";
    // The wheel goes to what is under the cursor, so the mouse is first moved over the entry.
    User().MoveTo(50, 20);
    User().Wheel(1);
    // One notch up moves three lines, from 7 to 4.
    EXPECT_EQ(pBar->GetValue(), 4);
    EXPECT_EQ(pEntry->GetStartDrawIndex(nFirstLine), pEntry->GetLineBreak(3));
    EXPECT_EQ(nFirstLine, 4);
}

TEST_F(TextEntryTest, AMultiLineEntryWithASelectionMatchesTheReferencePicture)
{
    // Wrapped lines, a hard line break, a selection across a wrap and the cursor at its end.
    tesk::TextEntry* pEntry = MakeEntry(10 * m_nCharWide + 6, 5 * 15 + 4);
    pEntry->SetMultiline(true);
    pEntry->SetText("one two three four five six\nseven");
    Frame();
    // One pixel into character 4 puts the cursor before "two". Eight steps with Shift take it to
    // 12, past the wrap at 8 where "three" begins.
    Click(3 + 4 * m_nCharWide + 1, 3);
    for (int i = 0; i < 8; ++i)
        User().Press(KEY_RIGHT, SHIFT);
    Frame();
    constexpr int kWide = 120, kTall = 100;
    EXPECT_LE(CountDifferingFromReference("text_entry_multiline.png", kWide, kTall, 24), 40);
    // A negative result would satisfy the upper bound above without any comparison behind it, so
    // it is ruled out separately.
    EXPECT_GE(CountDifferingFromReference("text_entry_multiline.png", kWide, kTall, 24), 0);
    // The comparison sees the selection go.
    pEntry->SelectNone();
    Frame();
    EXPECT_GT(CountDifferingFromReference("text_entry_multiline.png", kWide, kTall, 24), 40);
}

// ---- Edit menu ----

TEST_F(TextEntryTest, TheSecondButtonOpensTheEditMenuAndKeepsTheSelection)
{
    tesk::TextEntry* pEntry = MakeEntry(200, 24);
    pEntry->SetText("hello");
    Frame();
    struct Case
    {
        bool bSelectAll, bHidden;
        int nItems;
        bool bCutAndCopyEnabled;
    };
    // Without a selection the first two items are there but disabled. Hidden text leaves a menu
    // with a single item. The cases share one entry and run in this order, the third adding the
    // hidden state to the selection of the second.
    const Case cases[] = {{false, false, 3, false}, {true, false, 3, true}, {true, true, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bSelectAll * 2 + c.bHidden);
        pEntry->SetTextHidden(c.bHidden);
        if (c.bSelectAll)
            pEntry->SelectAllText(true);
        // The point is inside the entry, and the menu is expected to open with its corner there.
        User().Click(40, 20, MOUSE_RIGHT);
        Frame();
        tesk::Menu* pMenu = pEntry->GetEditMenu();
        ASSERT_NE(pMenu, nullptr);
        EXPECT_TRUE(pMenu->IsVisible());
        EXPECT_EQ(pMenu->GetItemCount(), c.nItems);
        int x = 0, y = 0;
        pMenu->GetPos(x, y);
        EXPECT_EQ(x, 40);
        EXPECT_EQ(y, 20);
        if (c.nItems == 3) {
            EXPECT_EQ(pMenu->ItemById(0)->IsEnabled(), c.bCutAndCopyEnabled);
            EXPECT_EQ(pMenu->ItemById(1)->IsEnabled(), c.bCutAndCopyEnabled);
            EXPECT_TRUE(pMenu->ItemById(2)->IsEnabled());
        }
        int nStart = 0, nEnd = 0;
        EXPECT_EQ(pEntry->GetSelectedRange(nStart, nEnd), c.bSelectAll)
            << "the menu taking the focus keeps the selection";
        // The menu covers the point of the next click, so it has to be closed before the next
        // case.
        pMenu->SetVisible(false);
        Frame();
    }
}

// ---- Bad sizes, drag data, settings ----

TEST_F(TextEntryTest, TinyBuffersGetAtMostATerminator)
{
    tesk::TextEntry* pEntry = MakeEntry(100, 24, false);
    pEntry->SetText("hello");
    // The filler shows which elements were written and which were left alone.
    kchar wide[4] = {u'#', u'#', u'#', u'#'};
    // Sizes are in bytes. Neither 0 nor 1 holds a two-byte character, so not even a terminator may
    // be written; 2 holds just the terminator.
    pEntry->GetTextWide(wide, 0);
    pEntry->GetTextWide(wide, 1);
    EXPECT_EQ(wide[0], u'#');
    pEntry->GetTextWide(wide, 2);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], u'#');
    char narrow[4] = {'#', '#', '#', '#'};
    pEntry->GetText(narrow, 0);
    EXPECT_EQ(narrow[0], '#');
    pEntry->GetText(narrow, 1);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(narrow[1], '#');
    // Three bytes take two characters and the terminator.
    pEntry->GetText(narrow, 3);
    EXPECT_STREQ(narrow, "he");
}

TEST_F(TextEntryTest, DragDataIsTheWholeSelectionAndHiddenTextIsNoDragSource)
{
    tesk::TextEntry* pEntry = MakeEntry(300, 24);
    pEntry->SetDragEnabled(true);
    std::u16string text;
    // 300 characters, every other one above 127, so a fixed small buffer or a detour over narrow
    // text would show in the comparison.
    for (int i = 0; i < 300; ++i)
        text.push_back(i % 2 ? u'\u00e9' : u'x');
    pEntry->SetTextWide(text.c_str());
    pEntry->SelectAllText(true);
    Frame();
    // A quarter into the first character, counted from the entry's position at 10 and the 3 pixels
    // before the text, so the press falls inside the selection.
    User().MoveTo(10 + 3 + m_nCharWide / 4, 20);
    User().ButtonDown();
    EXPECT_EQ(pEntry->GetDragPanel(), pEntry) << "a press inside the selection may drag";
    KeyValuesOwner pData(new KeyValues("DragDrop"));
    pEntry->FillDragData(pData.Get());
    EXPECT_EQ(std::u16string(pData->ReadWideString("text")), text);
    pEntry->SetTextHidden(true);
    // The button is still down and the text still selected; hiding the text alone is enough to
    // refuse the drag.
    EXPECT_EQ(pEntry->GetDragPanel(), nullptr);
    User().ButtonUp();
}

TEST_F(TextEntryTest, LayoutKeysQueriesAndDropsRoundTrip)
{
    tesk::TextEntry* pEntry = MakeEntry(300, 24, false);
    KeyValuesOwner pBlock(new KeyValues("entry"));
    ASSERT_TRUE(pBlock->LoadFromBuffer(
        "test", "entry { textHidden 1 editable 0 maxchars 12 NumericInputOnly 1 unicode 1 }"));
    // The settings are applied, then written into an empty block and compared, so a key that is
    // read but not written is found.
    pEntry->ApplyResourceSettings(pBlock.Get());
    KeyValuesOwner pWritten(new KeyValues("entry"));
    pEntry->WriteResourceSettings(pWritten.Get());
    // The default of -1 tells a key that is absent from one that was written as 0.
    for (const char* pszKey : {"textHidden", "NumericInputOnly", "unicode"})
        EXPECT_EQ(pWritten->ReadInt(pszKey, -1), 1) << pszKey;
    EXPECT_EQ(pWritten->ReadInt("editable", -1), 0);
    EXPECT_EQ(pWritten->ReadInt("maxchars"), 12);

    pEntry->SetText("42abc");
    KeyValuesOwner pQuery(new KeyValues("GetState"));
    EXPECT_TRUE(m.m_pPanel->RequestInfo(pEntry->GetPanelHandle(), pQuery.Get()));
    // The state is the number at the front of the text: "42abc" reads as 42.
    EXPECT_EQ(pQuery->ReadInt("state", -1), 42);

    pEntry->SetEditable(true);
    pEntry->SetText("mid");
    struct Drop
    {
        const char* pszCommand;
        std::u16string expected;
    };
    // The drops work on one entry in turn: "mid" becomes "mid+", then "+mid+", and then just "+".
    // The unknown command must leave "+", which rules out that it appends or prepends.
    const Drop drops[] = {
        {"append", u"mid+"}, {"prepend", u"+mid+"}, {"replace", u"+"}, {"unknown", u"+"}};
    for (const Drop& d : drops) {
        CUtlGrowArray<KeyValues*> data;
        data.AddToTail(new KeyValues("DragDrop", "text", u"+"));
        data[0]->WriteString("command", d.pszCommand);
        EXPECT_TRUE(pEntry->AcceptsDrop(data));
        pEntry->OnDrop(data);
        // The array holds bare pointers, and the test keeps ownership of the block through both
        // calls and frees it afterwards.
        data[0]->DeleteTree();
        EXPECT_EQ(Text(pEntry), d.expected) << d.pszCommand;
    }
}

TEST_F(TextEntryTest, EveryChangeOfWhatTheEntryShowsPaintsTheWindowAgain)
{
    tesk::TextEntry* pEntry = MakeEntry(200, 24);
    pEntry->SetText("text");
    // Each action is listed with whether the window must be painted again, and they run on one
    // entry, each on the state the last one left. The two empty actions show that a repaint isn't
    // simply made in each frame. The clock is pinned, so the cursor blinks only when the test
    // moves it forward.
    ExpectRepaints({
        {"nothing", [] {}, false},
        {"SetText", [&] { pEntry->SetText("other"); }, true},
        {"typing", [&] { User().Type("x"); }, true},
        {"select all", [&] { pEntry->SelectAllText(true); }, true},
        {"hide", [&] { pEntry->SetTextHidden(true); }, true},
        {"blink", [&] { m.m_pTest->AdvanceClock(450); }, true},
        {"idle", [] {}, false},
    });
}

// The editing calls a caller makes without a key: each case sets the text, puts the cursor at a
// position and runs the calls. (Up, Down and the moves across a line break also read how the
// last key left the cursor, so they are tested through the keys.)
// Undo gives the text as it stood at the last SaveUndoState, whatever edits came after it and
// wherever they were, and a second undo gives it again.
TEST_F(TextEntryTest, UndoGivesTheTextOfTheLastSaveAfterAnyEdits)
{
    using Edit = std::function<void(tesk::TextEntry*)>;
    // Returns an edit that places the cursor, so that moves and changes can stand in one list. The
    // index is copied into the inner lambda.
    const auto at = [](int nIndex) {
        return [nIndex](tesk::TextEntry* p) {
            p->GotoTextStart();
            for (int i = 0; i < nIndex; ++i)
                p->GotoRight();
        };
    };
    // Inserts character by character without saving the undo state, unlike typed keys, which save
    // at each one. That is why a single undo can take back a whole list of these edits.
    const auto insert = [](const char16_t* pszText) {
        return [pszText](tesk::TextEntry* p) {
            for (const char16_t* c = pszText; *c; ++c)
                p->InsertChar(*c);
        };
    };
    const Edit atEnd = [](tesk::TextEntry* p) { p->GotoTextEnd(); };
    struct Case
    {
        const char* pszName;
        std::vector<Edit> before, after; // around the save
    };
    // The starting text is 28 characters in three lines. The edits jump forwards and backwards,
    // since undo must restore the text no matter whether a change lies before, after or inside the
    // part changed so far, and also when the text has grown past its old end.
    const Case cases[] = {
        {"inserts at the end, the start and between",
         {},
         {atEnd, insert(u"xy"), at(0), insert(u"ab"), at(9), insert(u"\n")}},
        {"characters set inside and past the end",
         {at(2), insert(u"q")},
         {[](tesk::TextEntry* p) { p->SetCharAt('Y', p->GetTextLength() - 1); },
          [](tesk::TextEntry* p) { p->SetCharAt('Z', 4); },
          [](tesk::TextEntry* p) { p->SetCharAt('E', p->GetTextLength() + 3); },
          [](tesk::TextEntry* p) { p->SetCharAt('A', 0); }}},
        {"edits after and before the first",
         {},
         {at(5), insert(u"x"), [](tesk::TextEntry* p) { p->SetCharAt('D', 4); }, at(14),
          insert(u"y"), [](tesk::TextEntry* p) { p->SetCharAt('B', 13); },
          [](tesk::TextEntry* p) { p->SetCharAt('C', 2); }, at(20), insert(u"zz")}},
        {"the whole text set",
         {},
         {[](tesk::TextEntry* p) { p->SetTextWide(u"other\ntext"); }, atEnd, insert(u"!")}},
        {"the oldest line trimmed from an append-only log",
         {[](tesk::TextEntry* p) {
             // The limit equals the present length, so the next character already overflows it. An
             // append-only entry then gives up its oldest line instead of refusing the input,
             // which changes the text at the far end from the insertion.
             p->SetMaximumCharCount(p->GetTextLength());
             p->SetAppendOnly(true);
         }},
         {insert(u"more"), insert(u"\nend")}},
        {"deleted and typed over",
         {},
         {at(3), [](tesk::TextEntry* p) { p->Delete(); }, insert(u"abc")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::TextEntry* pEntry = MakeEntry(200, 100);
        pEntry->SetMultiline(true);
        pEntry->SetTextWide(u"first line\nsecond line\nthird");
        for (const Edit& edit : c.before)
            edit(pEntry);
        // Taken after the preparing edits, which therefore belong to the text that undo must give
        // back.
        pEntry->SaveUndoState();
        const std::u16string saved = Text(pEntry);
        for (const Edit& edit : c.after) {
            edit(pEntry);
            // A frame after each edit lets the layout run in between, so undo also has to replace
            // text that has already been laid out.
            Frame();
        }
        // If the edits had changed nothing, the comparison after the undo would prove nothing.
        ASSERT_NE(Text(pEntry), saved);
        pEntry->Undo();
        EXPECT_EQ(Text(pEntry), saved);
        // The saved state must outlive its first use: new input after an undo is taken back to the
        // same text.
        insert(u"zz")(pEntry);
        pEntry->Undo();
        EXPECT_EQ(Text(pEntry), saved) << "the second undo";
        Frame();
        delete pEntry;
    }
}

TEST_F(TextEntryTest, EditingCallsMoveTheCursorAndChangeTheTextAsTheirRulesSay)
{
    using Entry = tesk::TextEntry;
    struct Case
    {
        const char* pszName;
        const char16_t* pwszText;
        bool bMultiline;
        int nCursor;
        // Takes a lambda or a pointer to a member function without parameters; std::function calls
        // the latter on the entry passed in.
        std::function<void(Entry*)> act;
        std::u16string expected;
        int nCursorAfter;
    };
    const Case cases[] = {
        {"word right over two spaces", u"one  two", false, 0, &Entry::GotoWordRight, u"one  two",
         5},
        {"word right ends at the end", u"one two", false, 4, &Entry::GotoWordRight, u"one two", 7},
        {"word left to the start of the word", u"one  two", false, 8, &Entry::GotoWordLeft,
         u"one  two", 5},
        {"word left twice", u"one  two", false, 8,
         [](Entry* p) {
             // Two steps: from 8 to the start of the second word at 5, then over both spaces to 0.
             p->GotoWordLeft();
             p->GotoWordLeft();
         },
         u"one  two", 0},
        {"left at the start", u"ab", false, 0, &Entry::GotoLeft, u"ab", 0},
        {"right at the end", u"ab", false, 2, &Entry::GotoRight, u"ab", 2},
        {"text end and start", u"abc", false, 1, &Entry::GotoTextEnd, u"abc", 3},
        {"text start", u"abc", false, 2, &Entry::GotoTextStart, u"abc", 0},
        {"first of the line", u"ab\ncd\nef", true, 4, &Entry::GotoFirstOfLine, u"ab\ncd\nef", 3},
        {"end of the line", u"ab\ncd\nef", true, 3, &Entry::GotoEndOfLine, u"ab\ncd\nef", 5},
        {"end of the last line", u"ab\ncd\nef", true, 6, &Entry::GotoEndOfLine, u"ab\ncd\nef", 8},
        {"backspace", u"abc", false, 2, &Entry::Backspace, u"ac", 1},
        {"backspace at the start", u"abc", false, 0, &Entry::Backspace, u"abc", 0},
        {"delete", u"abc", false, 1, &Entry::Delete, u"ac", 1},
        {"delete at the end", u"abc", false, 3, &Entry::Delete, u"abc", 3},
        {"delete a selection", u"abcd", false, 0,
         [](Entry* p) {
             // The selection wins over the single character that Delete would otherwise remove.
             p->SelectAllText(false);
             p->Delete();
         },
         u"", 0},
        {"delete selected without a selection", u"abc", false, 1, &Entry::DeleteSelected, u"abc",
         1},
        {"insert narrow", u"abc", false, 1, [](Entry* p) { p->InsertString("xy"); }, u"axybc", 3},
        {"insert wide, filtered as typing is", u"ac", false, 1,
         [](Entry* p) { p->InsertStringWide(u"b\u00e9"); }, u"abc", 2},
        {"a character past the end lengthens with spaces", u"ab", false, 0,
         [](Entry* p) { p->SetCharAt(u'z', 4); }, u"ab  z", 0},
        {"a read-only entry keeps its text", u"abc", false, 2,
         [](Entry* p) {
             // Selecting is still allowed in a read-only entry, but none of the three deleting
             // calls may change the text. The cursor is expected to stay at 2, so
             // SelectAllText(false) must not move it.
             p->SetEditable(false);
             p->Backspace();
             p->Delete();
             p->SelectAllText(false);
             p->DeleteSelected();
         },
         u"abc", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::TextEntry* pEntry = MakeEntry(300, 80);
        pEntry->SetMultiline(c.bMultiline);
        // The cursor is put in place by inserting the text before it.
        const std::u16string text(c.pwszText);
        // Setting the part behind the cursor and then inserting the part before it leaves the
        // cursor between the two. For "one two" at 4, "two" is set, "one " is inserted, and the
        // cursor ends at 4.
        pEntry->SetTextWide(text.substr(static_cast<size_t>(c.nCursor)).c_str());
        pEntry->InsertStringWide(text.substr(0, static_cast<size_t>(c.nCursor)).c_str());
        Frame();
        // Checks the preparation, so that a failure there isn't taken for a fault in the call
        // under test.
        ASSERT_EQ(Text(pEntry), text);
        ASSERT_EQ(pEntry->GetCursorPos(), c.nCursor);
        c.act(pEntry);
        EXPECT_EQ(Text(pEntry), c.expected);
        EXPECT_EQ(pEntry->GetCursorPos(), c.nCursorAfter);
        delete pEntry;
    }
}

TEST_F(TextEntryTest, RangesValuesAndTheWholeSelectionAreReadFromTheText)
{
    tesk::TextEntry* pEntry = MakeEntry(300, 24);
    EXPECT_EQ(pEntry->GetMaximumCharCount(), -1) << "no limit at first";
    pEntry->SetText("12.5 apples");
    struct Range
    {
        int nStart, nCount;
        const char* pszText;
    };
    // The text has 11 characters. A count that is too large stops at the end, a start at or past
    // the end gives an empty string, and a negative start counts as 0 without shortening the
    // count, so -3 with 2 gives "12".
    const Range ranges[] = {
        {0, 4, "12.5"}, {5, 100, "apples"}, {11, 3, ""}, {40, 2, ""}, {-3, 2, "12"}};
    for (const Range& r : ranges) {
        // Filled beforehand, so an empty result must really write its terminator.
        char szText[32] = "junk";
        pEntry->GetTextRange(szText, sizeof(szText), r.nStart, r.nCount);
        EXPECT_STREQ(szText, r.pszText) << r.nStart << ", " << r.nCount;
        kchar wszText[32] = u"junk";
        // The size is in bytes here too, which for 32 wide characters is 64.
        pEntry->GetTextRangeWide(wszText, sizeof(wszText), r.nStart, r.nCount);
        EXPECT_EQ(std::u16string(wszText),
                  std::u16string(r.pszText, r.pszText + strlen(r.pszText)));
    }
    char szSmall[3];
    pEntry->GetTextRange(szSmall, sizeof(szSmall), 0, 8);
    EXPECT_STREQ(szSmall, "12") << "cut to the buffer";
    // The whole-number reading stops at the point, and the float reading at the space.
    EXPECT_EQ(pEntry->GetValueAsInt(), 12);
    EXPECT_FLOAT_EQ(pEntry->GetValueAsFloat(), 12.5f);
    // Setting a number as the state replaces the text with its digits, so the value reads back the
    // same.
    pEntry->SetState(-42);
    EXPECT_EQ(Text(pEntry), u"-42");
    EXPECT_EQ(pEntry->GetValueAsInt(), -42);

    EXPECT_FALSE(pEntry->IsTextFullySelected());
    pEntry->SelectAllText(true);
    EXPECT_TRUE(pEntry->IsTextFullySelected());
    // A plain move drops the selection, and with it the fully selected state.
    pEntry->GotoLeft();
    EXPECT_FALSE(pEntry->IsTextFullySelected());
    delete pEntry;
}

TEST_F(TextEntryTest, AFullEntryWithAutoAdvanceHandsTheFocusOn)
{
    // The two entries share a form, and their tab positions 1 and 2 tell which one follows the
    // other.
    auto* pForm = new tesk::EditablePanel(m_pHost, "form");
    pForm->SetBounds(0, 0, 300, 100);
    auto* pFirst = new tesk::TextEntry(pForm, "first");
    pFirst->SetBounds(10, 10, 100, 24);
    pFirst->SetTabPosition(1);
    auto* pNext = new tesk::TextEntry(pForm, "next");
    pNext->SetBounds(10, 50, 100, 24);
    pNext->SetTabPosition(2);
    pFirst->SetMaximumCharCount(3);
    pFirst->SetAutoAdvanceWhenFull(true);
    Frame();
    pFirst->RequestFocus();
    Frame(2);
    ASSERT_TRUE(pFirst->HasFocus());
    User().Type("ab");
    // Two of three characters leave room, so the focus must not move yet.
    EXPECT_TRUE(pFirst->HasFocus());
    User().Type("c");
    Frame(2);
    // The character that fills the entry stays in it and doesn't travel on with the focus.
    EXPECT_EQ(Text(pFirst), u"abc");
    EXPECT_TRUE(pNext->HasFocus());
    delete pForm;
}

} // namespace
} // namespace toolkit_test
