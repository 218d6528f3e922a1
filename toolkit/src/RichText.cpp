// tesk::RichText: the text model and its single format run, word wrapping into line breaks, the
// scroll range, painting in segments, hit testing, mouse selection, keys, the clipboard, the edit
// menu, clicked text and the settings.
#include "toolkit/RichText.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/Menu.h"
#include "toolkit/RichTextInterior.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/clipboardtext.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <vector>

namespace tesk {

namespace {

// The two extra codes are no-break spaces. They count as white space here too, so lines wrap and
// double clicks stop at them as at a plain space.
bool IsWhiteSpace(kchar ch)
{
    return K_IsBreakingSpace(ch) || ch == 0x00A0 || ch == 0x202F;
}

// Covers 0 to 31 and 127 to 159, so tab, carriage return and line feed are control characters as
// well. Code that treats those differently has to test for them separately; 160, a no-break space,
// is outside the range.
bool IsControlChar(kchar ch)
{
    return ch < 32 || (ch >= 127 && ch < 160);
}

bool IsHardBreak(kchar ch)
{
    return ch == '\r' || ch == '\n';
}

bool IsPairDown(KeyCode nLeft, KeyCode nRight)
{
    return g_pTeskInput->IsKeyDown(nLeft) || g_pTeskInput->IsKeyDown(nRight);
}

// UTF-8 to wide, sized from the input: every byte gives at most one 16-bit unit.
std::vector<kchar> ToWide(const char* pszText)
{
    // The extra zero-filled element keeps the result terminated even for an empty input. The
    // conversion takes the size of its output in bytes, not in elements.
    const size_t nLength = static_cast<size_t>(K_StringLength(pszText));
    std::vector<kchar> wide(nLength + 1, 0);
    K_UTF8ToUnicode(pszText, wide.data(), static_cast<int>(wide.size() * sizeof(kchar)));
    return wide;
}

} // namespace

// The names are the contract with the senders: OpenEditMenu sends "DoCopySelected" by name, and
// the "index" and "delta" strings name the message values passed as arguments. Renaming one side
// alone would break the link.
void RichText::DeclareClassMaps(ClassMapBuilder<RichText>& maps)
{
    maps.Message<&RichText::CutSelected>("DoCutSelected");
    maps.Message<&RichText::CopySelected>("DoCopySelected");
    maps.Message<&RichText::SetText>("SetText", "text");
    maps.Message<&RichText::OnSliderMoved>("ScrollBarSliderMoved");
    maps.Message<&RichText::OnClickPanel>("ClickPanel", "index");
    maps.Message<&RichText::MoveScrollBar>("MoveScrollBar", "delta");
    maps.Message<&RichText::MoveScrollBarDirect>("MoveScrollBarDirect", "delta");
}

// ---- Construction ----

RichText::RichText(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    m_pScrollBar = new ScrollBar(this, "ScrollBar", true);
    m_pScrollBar->AddActionSignalTarget(this);
    m_pInterior = new RichTextInterior(this, nullptr);
    SetCursor(CURSOR_IBEAM);
    GotoTextEnd();
    ResetLineBreaks();
    // At least one format run must exist from here on. RunAt answers 0 at the least and its
    // callers index m_FormatRuns with that answer unchecked, which is why SetText also adds a run
    // straight after emptying the list.
    RichTextFormatRun run;
    run.m_Color = m_DefaultRunColor;
    m_FormatRuns.AddToTail(run);
}

RichText::~RichText()
{
    // The menu exists only once the right button has opened it; deleting a null pointer does
    // nothing.
    delete m_pEditMenu;
}

// ---- Text ----

void RichText::SetText(const kchar* pwszText)
{
    const int nLength = pwszText ? K_WideStringLength(pwszText) : 0;
    // A text taken from this very view is copied before the old one goes.
    std::vector<kchar> own;
    if (nLength > 0 && pwszText >= m_Text.begin() && pwszText < m_Text.end()) {
        own.assign(pwszText, pwszText + nLength);
        pwszText = own.data();
    }
    m_FormatRuns.RemoveAll();
    RichTextFormatRun run;
    // The run takes the current foreground colour, which lets a later SetFgColor recognise it as
    // not specially coloured and recolour it.
    run.m_Color = GetFgColor();
    m_FormatRuns.AddToTail(run);
    m_Text.RemoveAll();
    if (nLength > 0) {
        m_Text.AddManyToTail(nLength);
        std::copy_n(pwszText, nLength, m_Text.Base());
    }
    m_nCursorPos = 0;
    m_bScrollRangePending = true;
    m_pScrollBar->SetValue(0);
    // A negative anchor alone means that there is no selection; m_nSelectEnd is not looked at
    // then.
    m_nSelectAnchor = -1;
    ResetLineBreaks();
    InvalidateLayout();
    Repaint();
}

void RichText::SetTextNarrow(const char* pszText)
{
    if (!pszText || !pszText[0]) {
        SetText(nullptr);
        return;
    }
    // A leading '#' marks a localization token, looked up without that sign. When the token is
    // unknown or has no value, the text is shown as it was given, '#' included.
    if (pszText[0] == '#' && g_pLocalize) {
        const StringIndex_t nIndex = g_pLocalize->FindIndex(pszText + 1);
        const kchar* pwszValue = nIndex != INVALID_LOCALIZE_STRING_INDEX
                                     ? g_pLocalize->GetValueByIndex(nIndex)
                                     : nullptr;
        if (pwszValue) {
            SetText(pwszValue);
            return;
        }
    }
    SetText(ToWide(pszText).data());
}

// Leaves one line that reaches to kEndMark, so the list is never empty and painting or hit testing
// before the next OnFrameUpdate sees the whole text as a single line. The real wrapping waits for
// that update, so several resets in one frame cost one measurement.
void RichText::ResetLineBreaks()
{
    m_LineBreaks.RemoveAll();
    m_LineBreaks.AddToTail(kEndMark);
    m_bLineBreaksPending = true;
}

bool RichText::GetSelectedRange(int& nStart, int& nEnd) const
{
    if (m_nSelectAnchor < 0)
        return false;
    // The anchor may lie after the end when the mouse was dragged backwards: anchor 7 and end 3
    // give 3 to 7. Clamping keeps both inside the text. The range can be empty although the result
    // is true, so callers that need characters must compare the bounds.
    nStart = std::clamp(std::min(m_nSelectAnchor, m_nSelectEnd), 0, m_Text.Count());
    nEnd = std::clamp(std::max(m_nSelectAnchor, m_nSelectEnd), 0, m_Text.Count());
    return true;
}

void RichText::ClearSelection()
{
    m_nSelectAnchor = -1;
    m_nSelectEnd = -1;
}

void RichText::SetSelectable(bool bSelectable)
{
    m_bSelectable = bSelectable;
}

void RichText::SetURLClickedHandler(Panel* pReceiver)
{
    m_hURLReceiver.Set(pReceiver);
}

void RichText::SetFgColor(Color color)
{
    // Must run before the base class stores the new colour, because GetFgColor still has to return
    // the old one for the comparison. A single run with a colour of its own, or a text with
    // several runs, keeps its colours.
    if (m_FormatRuns.Count() == 1 &&
        (m_FormatRuns[0].m_Color == m_DefaultRunColor || m_FormatRuns[0].m_Color == GetFgColor()))
        m_FormatRuns[0].m_Color = color;
    Panel::SetFgColor(color);
}

void RichText::SetDrawOffsets(int nOffsetX, int nLineGap)
{
    m_nDrawOffsetX = nOffsetX;
    m_nLineGap = nLineGap;
    // The horizontal offset takes part in the wrapping width, so the old breaks no longer hold.
    ResetLineBreaks();
    Repaint();
}

// ---- Measuring ----

int RichText::CharWidth(kchar ch) const
{
    return g_pTeskSurface->GetCharWidth(m_hFont, ch);
}

int RichText::TabWidth() const
{
    // Never below 1, because LineWalk::Advance divides by it and a missing font may measure as
    // zero.
    return std::max(8 * CharWidth(' '), 1);
}

int RichText::LineTall() const
{
    // At least one pixel, so a view without a font still counts its lines.
    return std::max(g_pTeskSurface->GetFontHeight(m_hFont) + m_nLineGap, 1);
}

int RichText::FirstVisibleLine() const
{
    // The bar's value can exceed the number of lines while a new wrapping or range is still
    // pending. The clamp keeps it a valid index into m_LineBreaks, which needs that list to have
    // at least one entry.
    return std::clamp(m_pScrollBar->GetValue(), 0, m_LineBreaks.Count() - 1);
}

int RichText::LineStart(int nLine) const
{
    // Each entry of m_LineBreaks is the index just past its line, so a line starts at the entry
    // before it. With entries 5, 9 and kEndMark the lines start at 0, 5 and 9.
    return nLine <= 0 ? 0 : m_LineBreaks[std::min(nLine, m_LineBreaks.Count()) - 1];
}

// The line whose characters run from its start up to its break entry.
int RichText::LineOfChar(int nIndex) const
{
    const int* pBegin = m_LineBreaks.Base();
    const int* pEnd = pBegin + m_LineBreaks.Count() - 1;
    return static_cast<int>(std::upper_bound(pBegin, pEnd, nIndex) - pBegin);
}

// Relies on the runs being sorted by m_nTextIndex and takes the last one that starts at or before
// the index. With runs at 0, 10 and 20, index 9 gives run 0 and index 10 gives run 1.
int RichText::RunAt(int nIndex) const
{
    int nRun = 0;
    while (nRun + 1 < m_FormatRuns.Count() && m_FormatRuns[nRun + 1].m_nTextIndex <= nIndex)
        ++nRun;
    return nRun;
}

int RichText::NextRunStart(int nRun) const
{
    return nRun + 1 < m_FormatRuns.Count() ? m_FormatRuns[nRun + 1].m_nTextIndex : kEndMark;
}

// ---- Line breaking ----

void RichText::RecalculateLineBreaks()
{
    m_bVisibleStartPending = true;
    // Without a width nothing can be wrapped. The pending flag is still set at this point, so
    // OnFrameUpdate tries again each frame until the panel has a size.
    if (GetWide() == 0)
        return;
    m_bLineBreaksPending = false;
    // The draw offset is taken off here and also starts x below, which leaves the same margin on
    // the right as on the left.
    int nAvailable = GetWide() - m_nDrawOffsetX;
    if (m_pScrollBar->IsVisible())
        nAvailable -= m_pScrollBar->GetWide();
    const int nCount = m_Text.Count();
    // An empty text keeps the single kEndMark entry that ResetLineBreaks put there; the list must
    // not be emptied on this path.
    if (nCount == 0)
        return;
    m_LineBreaks.RemoveAll();
    const kchar* pText = m_Text.Base();
    // A hard break as the very first character is stepped over and opens no line of its own, so
    // "\nab" is one line.
    const int nStart = IsHardBreak(pText[0]) ? 1 : 0;
    int nRun = RunAt(nStart);
    m_nCurrentIndent = m_FormatRuns[nRun].m_nPixelsIndent;
    int x = m_nDrawOffsetX + m_nCurrentIndent;
    int nLineWidth = 0;
    bool bLineEmpty = true, bInWord = false, bWordStartValid = true;
    int nLastWordStart = nStart, nLastBreak = nStart;
    for (int j = nStart; j < nCount; ++j) {
        // A new run brings its own indent, which applies from this character on and to the lines
        // opened after it.
        if (j >= NextRunStart(nRun)) {
            nRun = RunAt(j);
            m_nCurrentIndent = m_FormatRuns[nRun].m_nPixelsIndent;
            x = m_nDrawOffsetX + m_nCurrentIndent;
        }
        const bool bWordBeganLine = bWordStartValid;
        const int nWordStart = nLastWordStart;
        const kchar ch = pText[j];
        if (IsWhiteSpace(ch)) {
            bInWord = false;
        } else if (!bInWord) {
            nLastWordStart = j;
            bInWord = true;
            bWordStartValid = bLineEmpty;
        }
        nLineWidth += CharWidth(ch);
        // A line that just reaches the limit counts as too wide. With a limit of 60, no indent or
        // offset and characters 10 wide, the sixth character overflows and five fit.
        const bool bOverflow = x + nLineWidth >= nAvailable;
        if (!IsControlChar(ch))
            bLineEmpty = false;
        if (!bOverflow && !IsHardBreak(ch))
            continue;
        int nBreak = j + 1;
        int nNextLineWidth = 0;
        if (!IsHardBreak(ch)) {
            // A word that already began the line cannot be moved down whole, so it is cut at this
            // character. The second test also guarantees progress: breaking again at nLastBreak
            // would step j back to the same place forever. With a limit of 60 and characters 10
            // wide, "abcdefgh" breaks at 5, and the next line starts with a width of 10 for 'f'.
            if (bWordBeganLine || nWordStart <= nLastBreak) {
                // The character moves to the next line, and is counted there; the first
                // character of a line always stays on it, however narrow the view.
                if (j <= nLastBreak)
                    continue;
                nBreak = j;
                nNextLineWidth = CharWidth(ch);
            } else {
                // The word moves to the next line whole and is measured again there.
                nBreak = nWordStart;
                // One less than the word's start, since the loop's ++j follows. With a limit of 60
                // and characters 10 wide, "aaa bbb" overflows at index 5; the word began at 4, so
                // the break is 4 and measuring resumes at 4 with a width of 0.
                j = nWordStart - 1;
            }
        }
        x = m_nDrawOffsetX + m_nCurrentIndent;
        nLineWidth = nNextLineWidth;
        m_LineBreaks.AddToTail(nBreak);
        nLastBreak = nBreak;
        // After a cut inside a word the next character counts as the start of a word that began
        // the line. A word longer than several lines is therefore cut again at each overflow.
        bLineEmpty = true;
        bInWord = false;
        bWordStartValid = false;
    }
    m_LineBreaks.AddToTail(kEndMark);
    // The number of lines may have changed, and the scroll range is built from it.
    m_bScrollRangePending = true;
}

void RichText::RecalculateScrollRange()
{
    m_bScrollRangePending = false;
    const int nBarWide = m_pScrollBar->GetWide();
    m_pScrollBar->SetBounds(GetWide() - nBarWide, 0, nBarWide, GetTall());
    const int nVisible = GetTall() / LineTall();
    const int nLines = m_LineBreaks.Count();
    int nMin = 0, nMax = 0;
    // The old range has to be read before it is replaced below, or the test for the bottom would
    // compare the new values with themselves. With a range of 0 to 10, a window of 4 and a value
    // of 6 the view is at the end; growing to 12 lines moves the value to 8.
    m_pScrollBar->GetRange(nMin, nMax);
    const bool bAtEnd =
        nMax > nMin && nMin + m_pScrollBar->GetRangeWindow() + m_pScrollBar->GetValue() == nMax;
    if (nVisible < nLines) {
        m_pScrollBar->SetRangeWindow(nVisible);
        m_pScrollBar->SetRange(0, nLines);
        m_pScrollBar->SetEnabled(true);
        m_pScrollBar->SetButtonPressedScrollValue(1);
        // A view at the bottom stays there as the text grows.
        if (bAtEnd)
            m_pScrollBar->SetValue(nLines - nVisible);
        m_pScrollBar->InvalidateLayout();
        m_pScrollBar->Repaint();
    } else {
        // Everything fits: the bar is disabled and put back to 0, so the first line is at the top.
        m_pScrollBar->SetEnabled(false);
        m_pScrollBar->SetRangeWindow(nLines);
        m_pScrollBar->SetRange(0, nLines);
        m_pScrollBar->SetValue(0);
    }
    m_bVisibleStartPending = true;
    Repaint();
}

void RichText::OnFrameUpdate()
{
    Panel::OnFrameUpdate();
    // Line breaks come first: wrapping sets m_bScrollRangePending, and the range needs the new
    // number of lines. In this order both settle in the same frame.
    if (m_bLineBreaksPending)
        RecalculateLineBreaks();
    if (m_bScrollRangePending)
        RecalculateScrollRange();
}

void RichText::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    m_bScrollRangePending = true;
    ResetLineBreaks();
    InvalidateLayout();
    // The size can only be passed on once both children exist.
    if (!m_pScrollBar || !m_pInterior)
        return;
    int nInsideWide = nNewWide;
    if (m_pScrollBar->IsVisible()) {
        // The bar's scheme and layout are brought up to date first, so that the width read next
        // reflects them.
        m_pScrollBar->ApplySchemeAndLayoutNow();
        nInsideWide -= m_pScrollBar->GetWide();
    }
    m_pInterior->SetBounds(0, 0, nInsideWide, nNewTall);
}

void RichText::PerformLayout()
{
    Panel::PerformLayout();
    Repaint();
}

// ---- Painting ----

void RichText::UpdateRenderState(int nStart)
{
    // Caches the format at the first visible character. Paint calls this again when
    // m_bVisibleStartPending is set or when the first visible line starts at another index than
    // m_nRenderStateStart.
    const int nRun = RunAt(nStart);
    m_FirstLineState.m_nFormatRun = nRun;
    m_FirstLineState.m_TextColor = m_FormatRuns[nRun].m_Color;
    m_FirstLineState.m_nPixelsIndent = m_FormatRuns[nRun].m_nPixelsIndent;
    m_FirstLineState.m_bInClickableText = m_FormatRuns[nRun].m_bClickable;
    m_FirstLineState.x = m_nDrawOffsetX + m_FirstLineState.m_nPixelsIndent;
    m_FirstLineState.y = m_nLineGap;
    m_nRenderStateStart = nStart;
    m_bVisibleStartPending = false;
}

// One walk over the drawn characters of a line: wrapped lines start after their leading spaces;
// a tab moves to the next tab stop, other control characters take no space.
struct RichText::LineWalk
{
    LineWalk(RichText& text, int nLine)
        : m_Text(text), m_nIndex(text.LineStart(nLine)),
          m_nEnd(std::min(text.m_LineBreaks[nLine], text.m_Text.Count())),
          m_nTabWidth(text.TabWidth())
    {
        // Only a line opened by wrapping loses its leading spaces. After a hard break, and at the
        // start of the text, they are kept as typed indentation.
        const kchar* pText = text.m_Text.Base();
        if (m_nIndex > 0 && !IsHardBreak(pText[m_nIndex - 1])) {
            while (m_nIndex < m_nEnd && pText[m_nIndex] == ' ')
                ++m_nIndex;
        }
        m_nRun = text.RunAt(m_nIndex);
        x = text.m_nDrawOffsetX + text.m_FormatRuns[m_nRun].m_nPixelsIndent;
    }
    bool AtEnd() const { return m_nIndex >= m_nEnd; }
    kchar Char() const { return m_Text.m_Text[m_nIndex]; }
    // The advance of the current character at the current x.
    int Advance() const
    {
        // Tab stops are multiples of the tab width from the panel's left edge. With a width of 64,
        // a tab at x = 10 advances 54 to reach 64, and a tab exactly at 64 goes on to 128, so a
        // tab always takes some space.
        const kchar ch = Char();
        if (ch == '\t')
            return (x / m_nTabWidth + 1) * m_nTabWidth - x;
        return IsControlChar(ch) ? 0 : m_Text.CharWidth(ch);
    }
    void Step(int nAdvance)
    {
        x += nAdvance;
        ++m_nIndex;
    }
    // Follows the run that starts at the current character.
    void FollowRuns()
    {
        // A loop rather than one step, since several runs can start at or before the current
        // character. It ends at the last run, whose next start is kEndMark.
        while (m_nIndex >= m_Text.NextRunStart(m_nRun))
            ++m_nRun;
    }

    RichText& m_Text;
    int m_nIndex;
    int m_nEnd;
    int m_nTabWidth;
    int m_nRun = 0;
    int x = 0;
};

void RichText::Paint()
{
    g_pTeskSurface->SetTextFont(m_hFont);
    if (m_Text.Count() == 0)
        return;
    const int nFirstLine = FirstVisibleLine();
    const int nStart = LineStart(nFirstLine);
    if (m_bVisibleStartPending || m_nRenderStateStart != nStart)
        UpdateRenderState(nStart);
    const int nTall = GetTall();
    const int nLineTall = LineTall();
    // Also stops at a line that starts at the end of the text, such as the empty one after a final
    // hard break, which has nothing to draw.
    for (int nLine = nFirstLine, y = m_nLineGap;
         y < nTall && nLine < m_LineBreaks.Count() && LineStart(nLine) < m_Text.Count();
         ++nLine, y += nLineTall)
        PaintLine(nLine, y);
}

// Draws the line in segments: each runs up to the next control character, run start, line end
// or selection bound, so a selection that begins or ends inside a word is drawn exactly.
void RichText::PaintLine(int nLine, int y)
{
    int nSelStart = 0, nSelEnd = 0;
    // Without a selection both bounds lie past the text, so no character tests as selected and the
    // segments are not cut.
    if (!GetSelectedRange(nSelStart, nSelEnd))
        nSelStart = nSelEnd = kEndMark;
    const int nFontTall = g_pTeskSurface->GetFontHeight(m_hFont);
    const kchar* pText = m_Text.Base();
    LineWalk walk(*this, nLine);
    while (!walk.AtEnd()) {
        walk.FollowRuns();
        if (IsControlChar(walk.Char())) {
            walk.Step(walk.Advance());
            continue;
        }
        const int nFirst = walk.m_nIndex;
        const bool bSelected = nFirst >= nSelStart && nFirst < nSelEnd;
        // Each bound lies beyond nFirst: FollowRuns has passed the runs that start here, and a
        // control character was handled above. Every pass therefore moves on by at least one
        // character and the loop ends. In a line of 8 characters and one run, a selection from 2
        // to 5 gives the segments 0 to 2, 2 to 5 and 5 to 8.
        int nSegmentEnd = std::min(walk.m_nEnd, NextRunStart(walk.m_nRun));
        nSegmentEnd = std::min(nSegmentEnd, bSelected ? nSelEnd : kEndMark);
        if (nFirst < nSelStart)
            nSegmentEnd = std::min(nSegmentEnd, nSelStart);
        const int x = walk.x;
        while (walk.m_nIndex < nSegmentEnd && !IsControlChar(walk.Char()))
            walk.Step(walk.Advance());
        Color color = m_FormatRuns[walk.m_nRun].m_Color;
        if (bSelected) {
            g_pTeskSurface->SetDrawColor(m_SelectedBgColor);
            g_pTeskSurface->FillRect(x, y, walk.x, y + nFontTall + 1);
            color = m_SelectedTextColor;
        }
        // Fully transparent text is not printed, but the walk has already moved past it, so what
        // follows keeps its place.
        if (color.a() == 0)
            continue;
        g_pTeskSurface->SetTextColor(color);
        g_pTeskSurface->SetTextPos(x, y);
        g_pTeskSurface->PrintText(pText + nFirst, walk.m_nIndex - nFirst);
    }
}

// ---- Hit testing ----

int RichText::GetCharAtPoint(int x, int y)
{
    const int nLineTall = LineTall();
    // Points above the first line, negative ones included, count as the first visible line.
    const int nLine = FirstVisibleLine() + (y < m_nLineGap ? 0 : (y - m_nLineGap) / nLineTall);
    if (nLine >= m_LineBreaks.Count() || LineStart(nLine) >= m_Text.Count())
        return m_Text.Count();
    LineWalk walk(*this, nLine);
    if (x < walk.x)
        return walk.m_nIndex;
    // The answer is the gap nearest to the point. For a character 10 wide that starts at x = 20, a
    // point at 24 gives its own index and one at 25 the index after it.
    while (!walk.AtEnd()) {
        const int nAdvance = walk.Advance();
        if (x < walk.x + nAdvance)
            return x < walk.x + nAdvance / 2 ? walk.m_nIndex : walk.m_nIndex + 1;
        walk.Step(nAdvance);
    }
    // Right of the last character the answer is the line's end, the same index that opens the next
    // line.
    return walk.m_nEnd;
}

void RichText::GetPointOfChar(int nIndex, int& x, int& y)
{
    nIndex = std::clamp(nIndex, 0, m_Text.Count());
    const int nLine = LineOfChar(nIndex);
    // Relative to the first visible line, so a character scrolled out above gets a y above the
    // panel's top. IsCursorOverSelection relies on that when a selection begins above the view.
    y = m_nLineGap + (nLine - FirstVisibleLine()) * LineTall();
    LineWalk walk(*this, nLine);
    while (!walk.AtEnd() && walk.m_nIndex < nIndex)
        walk.Step(walk.Advance());
    x = walk.x;
}

int RichText::CursorCharIndex()
{
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    return GetCharAtPoint(x, y);
}

// ---- Mouse ----

void RichText::OnMousePressed(MouseCode nCode)
{
    if (nCode == MOUSE_LEFT) {
        ClearSelection();
        Repaint();
        m_nCursorPos = CursorCharIndex();
        if (m_bSelectable) {
            // With the mouse captured, the release still arrives here when the button is let go
            // outside the panel.
            g_pTeskInput->SetMouseCapture(GetPanelHandle());
            m_bSelecting = true;
            // The selection starts empty at the click. OnCursorMoved then moves only m_nSelectEnd,
            // and OnMouseReleased drops the selection if it is still empty.
            m_nSelectAnchor = m_nSelectEnd = m_nCursorPos;
        }
        RequestFocus();
        Repaint();
        return;
    }
    if (nCode != MOUSE_RIGHT || !m_bSelectable)
        return;
    // A right click away from the selection drops it, so Copy offers nothing.
    if (!IsCursorOverSelection()) {
        ClearSelection();
        Repaint();
    }
    OpenEditMenu();
}

void RichText::OnMouseDoublePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT || !m_bSelectable)
        return;
    OnMousePressed(nCode);
    SelectWordAtCursor();
}

// From the first character of the word that ends before the clicked character (a click on a
// word's first character therefore takes the word before it) to the word's end, without the last
// white-space character after it.
void RichText::SelectWordAtCursor()
{
    const kchar* pText = m_Text.Base();
    const int nCount = m_Text.Count();
    // With "one two three" and the cursor index at 5, the search goes back to 4, then forward over
    // "two" and the space to 8, and the last step returns to 7: "two" is selected. An index of 4
    // gives "one" instead.
    if (m_nCursorPos > 0) {
        int i = m_nCursorPos - 1;
        while (i >= 0 && IsWhiteSpace(pText[i]))
            --i;
        while (i >= 0 && !IsWhiteSpace(pText[i]))
            --i;
        m_nCursorPos = i + 1;
    }
    m_nSelectAnchor = m_nCursorPos;
    int i = m_nCursorPos + 1;
    while (i < nCount && !IsWhiteSpace(pText[i]))
        ++i;
    while (i < nCount && IsWhiteSpace(pText[i]))
        ++i;
    m_nCursorPos = std::min(i, nCount);
    if (m_nCursorPos > 0 && IsWhiteSpace(pText[m_nCursorPos - 1]))
        --m_nCursorPos;
    m_nSelectEnd = m_nCursorPos;
    // Still selecting until the button is released, so a drag after the double click extends the
    // selection from the word's start.
    m_bSelecting = true;
    Repaint();
}

void RichText::OnMouseReleased(MouseCode)
{
    m_bSelecting = false;
    g_pTeskInput->SetMouseCapture(0);
    if (m_nSelectAnchor == m_nSelectEnd)
        ClearSelection();
}

void RichText::OnMouseCaptureLost()
{
    m_bSelecting = false;
}

void RichText::OnCursorMoved(int, int)
{
    // The position arguments are ignored in favour of the input system's cursor, which is why
    // OnMouseFocusTicked can pass zeros.
    if (!m_bSelecting)
        return;
    m_nCursorPos = CursorCharIndex();
    if (m_nCursorPos == m_nSelectEnd)
        return;
    m_nSelectEnd = m_nCursorPos;
    Repaint();
}

void RichText::OnCursorEntered()
{
    m_bDraggedOutside = false;
}

void RichText::OnCursorExited()
{
    if (m_bSelecting)
        m_bDraggedOutside = true;
}

void RichText::OnMouseFocusTicked()
{
    // Keeps the selection following a cursor that rests outside the panel, for instance when the
    // text scrolls under it. Once the button is released, OnCursorMoved returns at once.
    if (m_bDraggedOutside)
        OnCursorMoved(0, 0);
}

void RichText::OnMouseWheeled(int nDelta)
{
    MoveScrollBar(nDelta);
}

void RichText::MoveScrollBar(int nDelta)
{
    // One wheel step is three lines. A positive delta lowers the bar's value in
    // MoveScrollBarDirect and so scrolls towards the start.
    MoveScrollBarDirect(nDelta * 3);
}

void RichText::MoveScrollBarDirect(int nDelta)
{
    if (!m_pScrollBar->IsVisible())
        return;
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - nDelta);
    m_bVisibleStartPending = true;
    Repaint();
}

void RichText::OnSliderMoved()
{
    m_bVisibleStartPending = true;
    Repaint();
}

// ---- Focus ----

void RichText::OnSetFocus()
{
    Repaint();
}

// Whether the cursor lies between the top of the selection's first character and the bottom of
// the character after its end.
bool RichText::IsCursorOverSelection()
{
    int nStart = 0, nEnd = 0;
    if (!GetSelectedRange(nStart, nEnd))
        return false;
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    int nTopX = 0, nTop = 0, nBottomX = 0, nBottom = 0;
    GetPointOfChar(nStart, nTopX, nTop);
    GetPointOfChar(nEnd, nBottomX, nBottom);
    nBottom += g_pTeskSurface->GetFontHeight(m_hFont);
    // Only the height is compared, so a point beside the selected text on the same lines also
    // counts as over it.
    return y > nTop && y < nBottom;
}

// A right click on the selection keeps it (the edit menu copies it); any other loss of the focus
// clears it.
void RichText::OnKillFocus()
{
    if (m_nSelectAnchor < 0)
        return;
    // The focus can go while the button is held, just pressed or already released, so all three
    // states are asked.
    const bool bRightButton = g_pTeskInput->IsMouseDown(MOUSE_RIGHT) ||
                              g_pTeskInput->WasMousePressed(MOUSE_RIGHT) ||
                              g_pTeskInput->WasMouseReleased(MOUSE_RIGHT);
    if (bRightButton && IsCursorOverSelection())
        return;
    ClearSelection();
    Repaint();
}

// ---- Keys ----

void RichText::GotoTextStart()
{
    m_nCursorPos = 0;
    m_pScrollBar->SetValue(0);
    m_bScrollRangePending = true;
    m_bVisibleStartPending = true;
    Repaint();
}

void RichText::GotoTextEnd()
{
    m_nCursorPos = m_Text.Count();
    int nMin = 0, nMax = 0;
    m_pScrollBar->GetRange(nMin, nMax);
    m_pScrollBar->SetValue(nMax);
    m_bScrollRangePending = true;
    m_bVisibleStartPending = true;
    Repaint();
}

void RichText::OnKeyCodeTyped(KeyCode nCode)
{
    // Passing a key on to the base class can lead to this panel being deleted. The handle tells
    // whether it still exists before a member is written.
    const SafePanelHandle hSelf(this);
    bool bHandled = false;
    if (IsPairDown(KEY_LCONTROL, KEY_RCONTROL)) {
        bHandled = HandleCtrlKey(nCode);
    } else if (IsPairDown(KEY_LALT, KEY_RALT)) {
        Panel::OnKeyCodeTyped(nCode);
        bHandled = true;
    } else {
        bHandled = HandlePlainKey(nCode);
    }
    if (bHandled && hSelf.Get() == this)
        m_nSelectEnd = m_nCursorPos;
}

// Returns true for every key, the ones passed on included.
bool RichText::HandleCtrlKey(KeyCode nCode)
{
    switch (nCode) {
        case KEY_C:
        case KEY_X:
        case KEY_INSERT:
            // The text cannot be edited from here, so the cut keys copy and remove nothing.
            CopySelected();
            break;
        case KEY_HOME:
        case KEY_PAGEUP:
            GotoTextStart();
            break;
        case KEY_END:
        case KEY_PAGEDOWN:
            GotoTextEnd();
            break;
        default:
            Panel::OnKeyCodeTyped(nCode);
            break;
    }
    return true;
}

// False for the keys that are ignored.
bool RichText::HandlePlainKey(KeyCode nCode)
{
    switch (nCode) {
        case KEY_ENTER:
        case KEY_TAB:
        case KEY_ESCAPE:
        case KEY_LSHIFT:
        case KEY_RSHIFT:
            Panel::OnKeyCodeTyped(nCode);
            return true;
        case KEY_DELETE:
            // Delete alone is ignored and is not passed to the base class either; together with
            // Shift it copies.
            if (!IsPairDown(KEY_LSHIFT, KEY_RSHIFT))
                return false;
            CopySelected();
            return true;
        case KEY_HOME:
            GotoTextStart();
            return true;
        case KEY_END:
            GotoTextEnd();
            return true;
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
            if (m_pScrollBar->IsVisible()) {
                const int nPage = m_pScrollBar->GetRangeWindow() + 1;
                MoveScrollBarDirect(nCode == KEY_PAGEUP ? nPage : -nPage);
            }
            return true;
        default:
            return false;
    }
}

// ---- Clipboard and edit menu ----

void RichText::CutSelected()
{
    CopySelected();
    RequestFocus();
}

void RichText::CopySelected()
{
    int nStart = 0, nEnd = 0;
    // Also true for an empty range, in which case the length passed on is 0.
    if (GetSelectedRange(nStart, nEnd))
        CopyTextToClipboard(m_Text.Base() + nStart, nEnd - nStart);
    RequestFocus();
}

// Built anew for every press of the second button; Copy is enabled only with a selection.
void RichText::OpenEditMenu()
{
    // The previous menu is deleted here and the last one in the destructor, so at most one exists
    // at a time.
    delete m_pEditMenu;
    m_pEditMenu = new Menu(this, "EditMenu");
    const int nCopy = m_pEditMenu->AddMenuItem("C&opy", new KeyValues("DoCopySelected"), this);
    m_pEditMenu->SetVisible(false);
    int nStart = 0, nEnd = 0;
    m_pEditMenu->SetItemEnabled(nCopy, GetSelectedRange(nStart, nEnd) && nEnd > nStart);
    Menu::ShowAtCursor(this, m_pEditMenu);
}

// ---- Clicked text ----

void RichText::OnClickPanel(int nIndex)
{
    // The index is the text position at which a clickable run starts, not a run number. If several
    // such runs start there, the last one wins; a position where none starts is ignored.
    int nRun = -1;
    for (int i = 0; i < m_FormatRuns.Count(); ++i) {
        if (m_FormatRuns[i].m_nTextIndex == nIndex && m_FormatRuns[i].m_bClickable)
            nRun = i;
    }
    if (nRun < 0 || nIndex < 0 || nIndex > m_Text.Count())
        return;
    std::vector<kchar> text;
    const RichTextFormatRun& run = m_FormatRuns[nRun];
    // The run's action string replaces the visible text when it is set. Otherwise the characters
    // up to the next run, or to the end of the text, are copied and terminated.
    if (run.m_ClickableTextAction.IsValid()) {
        text = ToWide(run.m_ClickableTextAction.String());
    } else {
        const int nEnd = std::min(NextRunStart(nRun), m_Text.Count());
        text.assign(m_Text.begin() + nIndex, m_Text.begin() + nEnd);
        text.push_back(0);
    }
    KeyValues* pMessage = new KeyValues("TextClicked");
    pMessage->WriteWideString("text", text.data());
    PostActionSignal(pMessage);
    OnTextClicked(text.data());
}

void RichText::OnTextClicked(const kchar* pwszText)
{
    if (!pwszText)
        return;
    // One quote mark is taken off at each end, independently and without checking that they match,
    // so 'abc' arrives as abc.
    if (*pwszText == '"' || *pwszText == '\'')
        ++pwszText;
    // UTF-8 takes at most three bytes per 16-bit unit.
    std::vector<char> url(static_cast<size_t>(K_WideStringLength(pwszText)) * 3 + 1, 0);
    K_UnicodeToUTF8(pwszText, url.data(), static_cast<int>(url.size()));
    const int nLength = K_StringLength(url.data());
    if (nLength > 0 && (url[nLength - 1] == '"' || url[nLength - 1] == '\''))
        url[nLength - 1] = 0;
    // The handle gives null when no receiver is set or it no longer exists; the click then goes to
    // the system below.
    if (Panel* pReceiver = m_hURLReceiver.Get()) {
        KeyValues* pMessage = new KeyValues("URLClicked");
        pMessage->WriteString("url", url.data());
        PostMessage(pReceiver, pMessage);
        return;
    }
    g_pTeskSystem->ShellOpen("open", url.data());
}

// ---- Queries, scheme and settings ----

bool RichText::QueryInfo(KeyValues* pOutData)
{
    if (K_CompareNoCase(pOutData->KeyName(), "GetText") != 0)
        return Panel::QueryInfo(pOutData);
    // The answer is limited to 511 characters, and the terminator is added to the copy because
    // m_Text holds none.
    const int nCount = std::min(m_Text.Count(), 511);
    std::vector<kchar> text(m_Text.begin(), m_Text.begin() + nCount);
    text.push_back(0);
    pOutData->WriteWideString("text", text.data());
    return true;
}

void RichText::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    m_hFont = pScheme->GetFont("Default", IsProportional());
    m_hUnderlineFont = pScheme->GetFont("DefaultUnderline", IsProportional());
    SetFgColor(GetSchemeColorOrWhite("RichText.TextColor", pScheme));
    SetBgColor(GetSchemeColorOrWhite("RichText.BgColor", pScheme));
    // Read after SetFgColor, since the new foreground colour is the fallback when the scheme names
    // no selected text colour.
    m_SelectedTextColor = GetSchemeColor("RichText.SelectedTextColor", GetFgColor(), pScheme);
    m_SelectedBgColor = GetSchemeColorOrWhite("RichText.SelectedBgColor", pScheme);
    if (IsProportional()) {
        int nScreenWide = 0, nScreenTall = 0, nBaseWide = 0, nBaseTall = 0;
        g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
        g_pTeskSurface->GetProportionalBase(nBaseWide, nBaseTall);
        // A screen 1920 wide on a base of 640 gives a scale of 3, hence an offset of 9 and a line
        // gap of 3. Insets named by the scheme replace both values below.
        const float flScale = nBaseWide > 0 ? static_cast<float>(nScreenWide) / nBaseWide : 1.0f;
        m_nDrawOffsetX = static_cast<int>(3 * flScale);
        m_nLineGap = static_cast<int>(flScale);
    }
    const char* pszInsetX = pScheme->GetResourceString("RichText.InsetX");
    if (pszInsetX && *pszInsetX)
        SetDrawOffsets(atoi(pszInsetX), atoi(pScheme->GetResourceString("RichText.InsetY")));
    // Another font measures the text anew.
    ResetLineBreaks();
}

void RichText::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    m_nMaxChars = pBlock->ReadInt("maxchars", -1);
    const bool bScrollBar = pBlock->ReadInt("scrollbar", 1) != 0;
    if (bScrollBar != m_pScrollBar->IsVisible()) {
        m_pScrollBar->SetVisible(bScrollBar);
        // Showing or hiding the bar changes the width left for the text.
        ResetLineBreaks();
        InvalidateLayout();
    }
    const char* pszText = pBlock->ReadString("text", "");
    if (*pszText) {
        // Kept as given, before localization, so that WriteResourceSettings writes back the token
        // and not its translation. A "text" value also takes precedence over "textfile".
        m_ResourceText = pszText;
        SetTextNarrow(m_ResourceText.Text());
        return;
    }
    const char* pszFile = pBlock->ReadString("textfile", "");
    if (*pszFile)
        LoadTextFile(pszFile);
}

// Read whole, however long; a file that cannot be opened leaves the text as it is.
void RichText::LoadTextFile(const char* pszFileName)
{
    FileHandle_t hFile =
        g_pFileSystem ? g_pFileSystem->Open(pszFileName, "rt") : FILESYSTEM_INVALID_HANDLE;
    if (hFile == FILESYSTEM_INVALID_HANDLE) {
        Warning("RichText: textfile parameter '%s' not found.\n", pszFileName);
        return;
    }
    // A negative size becomes 0, and the upper limit keeps the count within the int that Read
    // takes.
    const int64_t nSize = std::clamp<int64_t>(g_pFileSystem->Size(hFile), 0, INT_MAX - 1);
    std::vector<char> buffer(static_cast<size_t>(nSize) + 1, 0);
    const int nRead = g_pFileSystem->Read(buffer.data(), static_cast<int>(nSize), hFile);
    g_pFileSystem->Close(hFile);
    // Terminated after the bytes really read, which in text mode can be fewer than the file's
    // size; a failed read with a negative count gives an empty text.
    buffer[static_cast<size_t>(std::clamp<int64_t>(nRead, 0, nSize))] = 0;
    m_ResourceText = buffer.data();
    SetTextNarrow(m_ResourceText.Text());
}

void RichText::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    pBlock->WriteInt("maxchars", m_nMaxChars);
    pBlock->WriteInt("scrollbar", m_pScrollBar->IsVisible() ? 1 : 0);
    if (!m_ResourceText.IsEmpty())
        pBlock->WriteString("text", m_ResourceText.Text());
}

const char* RichText::DescribeResourceSettings()
{
    // The buffer is shared by all instances and the next call overwrites it, so a caller that
    // keeps the text must copy it.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, string text, bool scrollbar",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
