// tesk::TextEntry, line layout and drawing: word wrap into line breaks, the sideways scroll of a
// single line, the vertical scroll bar and first shown line of a multi-line entry, character
// index <-> pixel mapping, painting of text, selection, cursor and cut-off marks, and the input
// method (language indicator, composition text, candidates, language and mode handlers).
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "toolkit/Menu.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextEntry.h"

#include <algorithm>
#include <cstring>

namespace tesk {

namespace {

// Every row of text starts this far right of the pixel indent (which is 0).
constexpr int kTextStartX = 3;

// Tab, '\r' and '\n' fall under 32, and 127 to 159 are the delete character and the second control
// block. The measuring, wrapping and drawing code give these characters no width, but they still
// hold an index in the text.
bool IsControlChar(kchar ch)
{
    return ch < 32 || (ch >= 127 && ch < 160);
}

// Either character ends a line in WrapRange. The paragraph searches look for '\n' alone, so a lone
// '\r' merely makes the range that is wrapped again longer.
bool IsHardBreak(kchar ch)
{
    return ch == '\r' || ch == '\n';
}

} // namespace

// ---- Measuring ----

int TextEntry::CharWidth(HFont hFont, kchar ch) const
{
    if (IsControlChar(ch))
        return 0;
    int a = 0, b = 0, c = 0;
    g_pTeskSurface->GetCharABC(hFont, ch, a, b, c);
    // The three parts are the space before the glyph, the glyph itself and the space after it. The
    // outer two can be negative, so only the sum is the distance to the next character.
    return a + b + c;
}

int TextEntry::DisplayChar(int nIndex) const
{
    // Hidden text is measured and laid out as asterisks, so cursor positions match what is
    // painted. The wrap reads m_TextStream directly, which is possible because
    // RecalculateLineBreaks returns early for hidden text.
    return m_bHideText ? '*' : m_TextStream[nIndex];
}

int TextEntry::GetYStart()
{
    if (m_bMultiline)
        return 1;
    return GetTall() / 2 - g_pTeskSurface->GetFontHeight(m_hFont) / 2;
}

void TextEntry::AddAnotherLine(int& x, int& y)
{
    // x goes back to the plain text start, so the language inset that callers add while composing
    // shifts the first drawn row alone.
    x = kTextStartX;
    y += g_pTeskSurface->GetFontHeight(m_hFont) + 1;
}

int TextEntry::LinesPerPage()
{
    // A row is the font height plus one pixel, and a partly visible row is not counted: 100 pixels
    // with a 15 pixel font give 100 / 16 = 6. An entry lower than one row gives 0, which
    // GetStartDrawIndex raises to 1.
    return GetTall() / (g_pTeskSurface->GetFontHeight(m_hFont) + 1);
}

// ---- Shaped layout ----

void TextEntry::UpdateShownLayout(HFont hFont, int nFrom, int nTo)
{
    const int nCount = m_TextStream.Count();
    // The range with a few units of context on each side (joining letters, marks, pairs).
    constexpr int kContext = 16;
    // Both ends are clamped to the text, so callers may pass ranges that run past it. For 10 to 20
    // in a text of 100 units the window needed is 0 to 36.
    const int nNeedFrom = std::clamp(nFrom - kContext, 0, nCount);
    const int nNeedTo = std::clamp(nTo + kContext, nNeedFrom, nCount);
    const int nHaveFrom = m_nLaidOutFrom;
    const int nHaveTo = m_nLaidOutFrom + m_LaidOutText.Count();
    // The window is reused when it covers the needed range in the same font and each character
    // there still matches. Comparing the characters means edits, or a switch to hidden text, need
    // no separate notice to this cache.
    bool bSame = m_hLaidOutFont == hFont && nHaveFrom <= nNeedFrom && nHaveTo >= nNeedTo;
    for (int i = nNeedFrom; bSame && i < nNeedTo; ++i)
        bSame = m_LaidOutText[i - nHaveFrom] == DisplayChar(i);
    if (bSame)
        return;
    m_nLaidOutFrom = nNeedFrom;
    m_LaidOutText.RemoveAll();
    for (int i = nNeedFrom; i < nNeedTo; ++i)
        m_LaidOutText.AddToTail(static_cast<kchar>(DisplayChar(i)));
    // LayoutText writes one entry per text unit into the array it is given, so the array must have
    // its full length before the call.
    m_LaidOutUnits.RemoveAll();
    m_LaidOutUnits.AddManyToTail(m_LaidOutText.Count());
    g_pTeskSurface->LayoutText(hFont, m_LaidOutText.Base(), m_LaidOutText.Count(),
                               m_LaidOutUnits.Base());
    // UnitWidth uses this font for characters outside the window, so it has to change together
    // with the window.
    m_hLaidOutFont = hFont;
}

// Reads the window that UpdateShownLayout made last and does not refresh it, so the caller must
// lay out its range first. Text outside the window is measured one character at a time, without
// shaping, and an index outside the text has width 0.
int TextEntry::UnitWidth(int nIndex) const
{
    const int k = nIndex - m_nLaidOutFrom;
    if (!m_LaidOutUnits.IsValidIndex(k))
        return nIndex >= 0 && nIndex < m_TextStream.Count()
                   ? CharWidth(m_hLaidOutFont, static_cast<kchar>(DisplayChar(nIndex)))
                   : 0;
    return IsControlChar(m_LaidOutText[k]) ? 0 : m_LaidOutUnits[k].m_nWide;
}

// An index outside the window, the text's end included, counts as a stop. The searches that walk
// to a stop therefore end at the window's edge at the latest.
bool TextEntry::IsLaidOutStop(int nIndex) const
{
    const int k = nIndex - m_nLaidOutFrom;
    return !m_LaidOutUnits.IsValidIndex(k) || m_LaidOutUnits[k].m_bClusterStart;
}

// Refreshes the window around the index before searching. The LaidOut variants skip that step and
// suit loops that have already laid out their whole range.
int TextEntry::NextCaretStop(int nIndex)
{
    UpdateShownLayout(m_hFont, nIndex, nIndex + 1);
    return NextLaidOutStop(nIndex);
}

int TextEntry::PreviousCaretStop(int nIndex)
{
    UpdateShownLayout(m_hFont, nIndex - 1, nIndex);
    return PreviousLaidOutStop(nIndex);
}

// Moves at least one unit and then on to the next cluster start. With clusters starting at 0, 1
// and 3 in a text of 4 units, index 1 gives 3, because unit 2 belongs to the cluster at 1. The
// result is never past the text's end.
int TextEntry::NextLaidOutStop(int nIndex) const
{
    const int nCount = m_TextStream.Count();
    int i = std::clamp(nIndex + 1, 0, nCount);
    while (i < nCount && !IsLaidOutStop(i))
        ++i;
    return i;
}

// Mirrors NextLaidOutStop: with clusters starting at 0, 1 and 3, index 3 steps to 2 and then back
// to 1. The result stays between 0 and the text length.
int TextEntry::PreviousLaidOutStop(int nIndex) const
{
    const int nCount = m_TextStream.Count();
    int i = std::clamp(nIndex - 1, 0, nCount);
    while (i > 0 && i < nCount && !IsLaidOutStop(i))
        --i;
    return i;
}

// Bounds the work on a long single line by ending it a little past the visible part. nAtLeast
// extends the end so that a cursor further along is still inside the line that gets laid out.
int TextEntry::VisibleLineEnd(HFont hFont, int nStart, int nAtLeast)
{
    const int nCount = m_TextStream.Count();
    // As far as a click can reach (PixelToCursorSpace takes x up to the width + 100).
    const int nWide = std::max(GetWide(), 0) + 100 + kTextStartX;
    // For an entry 200 pixels wide nWide is 303 and 622 units are requested. Should narrower text
    // need more than that, UnitWidth measures the rest character by character.
    UpdateShownLayout(hFont, nStart, nStart + 2 * nWide + 16);
    int x = kTextStartX;
    int i = std::clamp(nStart, 0, nCount);
    while (i < nCount && x < nWide)
        x += UnitWidth(i++);
    // The end moves on to a cluster boundary, so the last cluster is not laid out in halves.
    while (i < nCount && !IsLaidOutStop(i))
        ++i;
    return std::max(i, std::min(nAtLeast, nCount));
}

// Fills m_LineText and m_LineUnits, which LineCursorX, LineCursorAt and PaintLine then read. There
// is one such pair of buffers, so each call replaces the line before it, and those readers must be
// given the same nStart and nEnd.
int TextEntry::LayOutLine(HFont hFont, int nStart, int nEnd)
{
    // The bounds are forced into the text and into order, so a reversed or outlying range becomes
    // an empty line.
    nStart = std::clamp(nStart, 0, m_TextStream.Count());
    nEnd = std::clamp(nEnd, nStart, m_TextStream.Count());
    m_LineText.RemoveAll();
    m_LineText.EnsureCapacity(nEnd - nStart);
    for (int i = nStart; i < nEnd; ++i)
        m_LineText.AddToTail(static_cast<kchar>(DisplayChar(i)));
    m_LineUnits.RemoveAll();
    m_LineUnits.EnsureCapacity(nEnd - nStart);
    m_LineUnits.AddManyToTail(nEnd - nStart);
    return g_pTeskSurface->LayoutText(hFont, m_LineText.Base(), nEnd - nStart, m_LineUnits.Base());
}

// Before a cluster the cursor stands at its reading start: the left edge of left-to-right text,
// the right edge of right-to-left text. At the line's end it stands where the line's direction
// ends (the first unit tells a right-to-left line).
int TextEntry::LineCursorX(int nStart, int nEnd, int nIndex) const
{
    // The smaller of the two lengths is used, so a range longer than the line last laid out cannot
    // index past m_LineUnits.
    const int nLength = std::min(nEnd - nStart, m_LineUnits.Count());
    if (nLength <= 0)
        return 0;
    int k = nIndex - nStart;
    if (k >= nLength) {
        if (m_LineUnits[0].m_bRightToLeft)
            return 0;
        int nRight = 0;
        // The units are in text order, not in order of x, so the right edge is the greatest end of
        // them all rather than the end of the last unit.
        for (const TeskTextUnit& unit : m_LineUnits)
            nRight = std::max(nRight, unit.m_nX + unit.m_nWide);
        return nRight;
    }
    k = std::max(k, 0);
    // An index inside a cluster is drawn at the cluster's start, as the cursor has no place of its
    // own between its units.
    while (k > 0 && !m_LineUnits[k].m_bClusterStart)
        --k;
    const TeskTextUnit& unit = m_LineUnits[k];
    // A cluster at x 20 that is 8 wide puts the cursor at 20 in left-to-right text and at 28 in
    // right-to-left text.
    return unit.m_bRightToLeft ? unit.m_nX + unit.m_nWide : unit.m_nX;
}

// The cluster under x (left of the text: the leftmost; right of it: the line's end, or the
// rightmost cluster of a right-to-left line); its near boundary by which half x is in.
int TextEntry::LineCursorAt(int nStart, int nEnd, int x) const
{
    const int nLength = std::min(nEnd - nStart, m_LineUnits.Count());
    if (nLength <= 0)
        return nStart;
    int nRight = 0;
    for (const TeskTextUnit& unit : m_LineUnits)
        nRight = std::max(nRight, unit.m_nX + unit.m_nWide);
    if (x >= nRight) {
        if (!m_LineUnits[0].m_bRightToLeft)
            return nEnd;
        // The last pixel of the text lies in the rightmost cluster, so the search below finds that
        // one.
        x = nRight - 1;
    }
    x = std::max(x, 0);
    for (int k = 0; k < nLength; ++k) {
        const TeskTextUnit& unit = m_LineUnits[k];
        // Units that continue a cluster, and units without width, cannot be hit. The cluster start
        // stands for all of its units.
        if (!unit.m_bClusterStart || unit.m_nWide <= 0 || x < unit.m_nX ||
            x >= unit.m_nX + unit.m_nWide)
            continue;
        int nNext = k + 1;
        while (nNext < nLength && !m_LineUnits[nNext].m_bClusterStart)
            ++nNext;
        // Take a left-to-right cluster at unit 2, x 20, 10 wide: x 23 is in the left half and
        // gives unit 2, while x 27 gives the next cluster. In right-to-left text the halves swap,
        // because reading starts at the right edge.
        const bool bLeftHalf = x < unit.m_nX + unit.m_nWide / 2;
        return nStart + (bLeftHalf != unit.m_bRightToLeft ? k : nNext);
    }
    return nEnd;
}

bool TextEntry::IsLineBreak(int nIndex) const
{
    // The binary search relies on m_LineBreaks being in ascending order. WrapRange adds breaks in
    // that order and RewrapRange keeps it when it splices.
    const int* pBegin = m_LineBreaks.Base();
    const int* pEnd = pBegin + GetLineBreakCount();
    return std::binary_search(pBegin, pEnd, nIndex);
}

// ---- Line breaks ----

void TextEntry::NoteTextEdit(int nAt, int nRemoved, int nInserted)
{
    if (nRemoved == 0 && nInserted == 0)
        return;
    // The first edit since the last wrap defines the span, whose end counts in the text as it is
    // after the edit. Later edits widen this one span instead of being kept in a list.
    if (!m_bEdited) {
        m_bEdited = true;
        m_nEditFrom = nAt;
        m_nEditTo = nAt + nInserted;
        return;
    }
    // The span changed before moves with the text after the removed units.
    int nTo = m_nEditTo;
    // With a span of 10 to 15, inserting 3 units at 4 moves its end to 18 and its start to 4.
    // Removing 10 units at 8 swallows the end, which falls back to 8.
    if (nTo >= nAt + nRemoved)
        nTo += nInserted - nRemoved;
    else if (nTo > nAt)
        nTo = nAt;
    m_nEditFrom = std::min(m_nEditFrom, nAt);
    m_nEditTo = std::max(nTo, nAt + nInserted);
}

void TextEntry::NoteWholeTextChanged()
{
    // A length of -1 makes the next RecalculateLineBreaks wrap everything. Breaks that were put
    // aside belong to the old text, so they are given up too.
    m_nWrappedLength = -1;
    m_bLineBreaksKept = false;
}

// Only what the edits since the last layout touched is wrapped again: from the start of the
// first paragraph they touched to the end of the last (a line feed starts every line after it
// afresh, so the breaks of other paragraphs stay or move with the text).
void TextEntry::RecalculateLineBreaks()
{
    if (!m_bMultiline || m_bHideText)
        return;
    const int nCount = m_TextStream.Count();
    // The scroll bar's width is taken off the wrap width, so showing or removing the bar changes
    // nAvailable and leads to a full wrap.
    int nAvailable = GetWide() - 2;
    if (m_pScrollBar)
        nAvailable -= m_pScrollBar->GetWide();
    // The earlier breaks can be built on only if they were made in this font and for this width.
    // Otherwise breaks in paragraphs nobody edited would be wrong as well.
    const bool bBuildOn =
        m_nWrappedLength >= 0 && m_hWrappedFont == m_hFont && m_nWrappedWidth == nAvailable;
    if (m_bLineBreaksKept && bBuildOn)
        m_LineBreaks.Swap(m_KeptLineBreaks);
    m_bLineBreaksKept = false;
    m_WrapUnits.RemoveAll(); // laid out before the edits
    if (!bBuildOn) {
        m_LineBreaks.RemoveAll();
        WrapRange(0, nCount, nAvailable, m_LineBreaks);
        // The sentinel closes the list, so loops that compare an index with the next break stop
        // there without a length check. It also makes the entry count equal the line count: two
        // breaks and the sentinel are three lines.
        m_LineBreaks.AddToTail(kLineBreakSentinel);
    } else if (m_bEdited) {
        const int nFrom = ParagraphStart(std::clamp(m_nEditFrom, 0, nCount));
        const int nTo = ParagraphEnd(std::clamp(m_nEditTo, nFrom, nCount));
        // The third argument is where the range ended in the text as last wrapped. If the text
        // grew from 100 to 103 units and the paragraph now ends at 40, it ended at 37 before.
        RewrapRange(nFrom, nTo, nTo - (nCount - m_nWrappedLength), nAvailable);
    }
    // These values describe the text the breaks were made for. They must be stored after the wrap,
    // since the difference in length above needs the old one.
    m_nWrappedLength = nCount;
    m_hWrappedFont = m_hFont;
    m_nWrappedWidth = nAvailable;
    m_bEdited = false;
    if (nCount > 0)
        LayoutVerticalScrollBarSlider();
}

void TextEntry::RewrapRange(int nFrom, int nTo, int nOldTo, int nAvailable)
{
    const int nBreaks = GetLineBreakCount();
    const int* pBreaks = m_LineBreaks.Base();
    // nFirst and nLast enclose the breaks to replace. The '\n' just before nFrom and the one at
    // nOldTo lie outside the range, so their breaks are kept.
    const int nFirst =
        static_cast<int>(std::lower_bound(pBreaks, pBreaks + nBreaks, nFrom) - pBreaks);
    const int nLast =
        static_cast<int>(std::lower_bound(pBreaks + nFirst, pBreaks + nBreaks, nOldTo) - pBreaks);
    m_NewLineBreaks.RemoveAll();
    WrapRange(nFrom, nTo, nAvailable, m_NewLineBreaks);
    const int nNew = m_NewLineBreaks.Count();
    const int nTail = m_LineBreaks.Count() - nLast; // with the sentinel
    // The list grows before the tail moves up, so the move has room. The base pointer is fetched
    // after this, as growing may move the array.
    if (nNew > nLast - nFirst)
        m_LineBreaks.AddManyToTail(nNew - (nLast - nFirst));
    int* pOut = m_LineBreaks.Base();
    // The old and new places of the tail can overlap, which memmove allows and memcpy does not.
    std::memmove(pOut + nFirst + nNew, pOut + nLast, static_cast<size_t>(nTail) * sizeof(int));
    // When the new wrap has fewer breaks, the surplus entries left behind the moved tail are cut
    // off.
    while (m_LineBreaks.Count() > nFirst + nNew + nTail)
        m_LineBreaks.Remove(m_LineBreaks.Count() - 1);
    std::copy(m_NewLineBreaks.begin(), m_NewLineBreaks.end(), pOut + nFirst);
    // Take breaks 10, 20, 30, 40, where the paragraph from 11 to 30 gains two units. The break at
    // 20 is replaced by the newly wrapped ones, and 30 and 40 become 32 and 42. The loop stops
    // short of the sentinel, which must keep its value.
    const int nDelta = nTo - nOldTo;
    for (int k = nFirst + nNew; nDelta != 0 && k < m_LineBreaks.Count() - 1; ++k)
        pOut[k] += nDelta;
}

int TextEntry::ParagraphStart(int nIndex) const
{
    // The result is the index just after the previous '\n', or 0. An index that stands on a '\n'
    // belongs to the paragraph which that character ends.
    while (nIndex > 0 && m_TextStream[nIndex - 1] != '\n')
        --nIndex;
    return nIndex;
}

int TextEntry::ParagraphEnd(int nIndex) const
{
    const int nCount = m_TextStream.Count();
    // The result is the index of the '\n' itself, or the text length, so the closing '\n' is not
    // part of the range.
    while (nIndex < nCount && m_TextStream[nIndex] != '\n')
        ++nIndex;
    return nIndex;
}

// The width the wrap adds up for a unit: its cluster's in its paragraph laid out alone.
int TextEntry::WrapUnitWidth(int nIndex)
{
    // This comes before the cache check because a '\n' is not inside the paragraph range laid out
    // below. Past this point nIndex lies within its paragraph, so the final lookup is in range.
    if (IsControlChar(m_TextStream[nIndex]))
        return 0;
    // One paragraph is held at a time, so wrapping in text order lays out each paragraph once.
    // RecalculateLineBreaks empties m_WrapUnits first, because a cached paragraph would not notice
    // an edit by itself.
    if (nIndex < m_nWrapFrom || nIndex >= m_nWrapFrom + m_WrapUnits.Count()) {
        const int nFrom = ParagraphStart(nIndex), nTo = ParagraphEnd(nIndex);
        m_nWrapFrom = nFrom;
        m_WrapUnits.RemoveAll();
        m_WrapUnits.EnsureCapacity(nTo - nFrom);
        m_WrapUnits.AddManyToTail(nTo - nFrom);
        g_pTeskSurface->LayoutText(m_hFont, m_TextStream.Range(nFrom, nTo), nTo - nFrom,
                                   m_WrapUnits.Base());
    }
    return m_WrapUnits[nIndex - m_nWrapFrom].m_nWide;
}

// Appends the break positions strictly inside the range's lines to the given list and leaves the
// sentinel to the caller. With 10 pixel characters and nAvailable 50, "ab cdef" reaches 43 after
// 'c'. The 'd' would make 53, so the break goes to 3, the start of the word.
void TextEntry::WrapRange(int nFrom, int nTo, int nAvailable, CUtlGrowArray<int>& breaks)
{
    int x = kTextStartX;
    int nLineStart = nFrom;
    bool bLineHasChar = false; // a character that is not a control character
    bool bInWord = false;
    bool bWordBeganLine = false;
    int nWordStart = nFrom;
    for (int i = nFrom; i < nTo; ++i) {
        const kchar ch = m_TextStream[i];
        const int nWidth = WrapUnitWidth(i);
        if (K_IsBreakingSpace(ch)) {
            bInWord = false;
        } else if (!bInWord) {
            bInWord = true;
            nWordStart = i;
            // Remembers whether the word has the line to itself. Such a word gains nothing by
            // moving down and is cut instead.
            bWordBeganLine = !bLineHasChar;
        }
        // A character wider than the whole line still takes a line of its own.
        if (!IsHardBreak(ch) && (x + nWidth < nAvailable || !bLineHasChar)) {
            x += nWidth;
            bLineHasChar = bLineHasChar || !IsControlChar(ch);
            continue;
        }
        if (IsHardBreak(ch)) {
            // The break is the index of the hard break character itself, so that character is the
            // first, zero-width one of the lower line. GetCurrentLineStart steps over it for this
            // reason.
            breaks.AddToTail(i);
            x = kTextStartX;
            nLineStart = i;
            bLineHasChar = false;
            continue;
        }
        if (bInWord && !bWordBeganLine && nWordStart > nLineStart) {
            // The word moves to the next line whole and is measured again from its first
            // character, where it now begins the line.
            breaks.AddToTail(nWordStart);
            x = kTextStartX;
            nLineStart = nWordStart;
            bLineHasChar = false;
            // Leaving the word makes the first character start it afresh, now with bWordBeganLine
            // true. The same word therefore cannot move a second time and the loop goes forward.
            // The loop's ++i turns nWordStart - 1 into nWordStart.
            bInWord = false;
            i = nWordStart - 1;
            continue;
        }
        // A word as long as a line is cut at the character that overflows.
        breaks.AddToTail(i);
        // The overflowing character is already on the new line, so x starts with its width and it
        // is not read again. A breaking space that overflows comes here too and becomes the first
        // character of the lower line.
        x = kTextStartX + nWidth;
        nLineStart = i;
        bLineHasChar = !IsControlChar(ch);
    }
}

int TextEntry::GetCursorLine()
{
    const int* pBegin = m_LineBreaks.Base();
    const int* pEnd = pBegin + GetLineBreakCount();
    int nLine = static_cast<int>(std::upper_bound(pBegin, pEnd, m_nCursorPos) - pBegin);
    // A cursor at a wrap position may count as the end of the upper line.
    if (m_bCursorAtLineEnd && m_nCursorPos != m_TextStream.Count() && nLine > 0 &&
        IsLineBreak(m_nCursorPos))
        --nLine;
    return nLine;
}

int TextEntry::GetCurrentLineStart()
{
    // For a single line the start is the first character scrolled into view, not index 0.
    if (!m_bMultiline)
        return m_nCurrentStartIndex;
    const int nLine = GetCursorLine();
    if (nLine == 0)
        return 0;
    const int nBreak = m_LineBreaks[nLine - 1];
    // A line begun by '\n' starts after it: the cursor at the '\n' is the upper line's end.
    if (nBreak < m_TextStream.Count() && IsHardBreak(m_TextStream[nBreak]))
        return nBreak + 1;
    return nBreak;
}

// The first index from nStart whose character no longer fits into nWidth pixels from the text
// start; the text length when everything fits.
int TextEntry::GetCharIndexAtDrawWidth(HFont hFont, int nStart, int nWidth)
{
    // The window starts at nStart and grows with the width, not with the text length, so a long
    // text costs no more than a short one.
    UpdateShownLayout(hFont, nStart, nStart + 2 * std::max(nWidth, 0) + 16);
    // x begins at 3, so the start margin counts towards nWidth. With 10 pixel characters and
    // nWidth 33, three fit, since 33 is not greater than 33, and the result is nStart + 3.
    int x = kTextStartX;
    for (int i = std::max(nStart, 0); i < m_TextStream.Count(); ++i) {
        x += UnitWidth(i);
        if (x > nWidth)
            return i;
    }
    return m_TextStream.Count();
}

// ---- Scrolling ----

void TextEntry::LayoutVerticalScrollBarSlider()
{
    if (!m_pScrollBar)
        return;
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    GetInset(nLeft, nTop, nRight, nBottom);
    // The bar is placed first because its range and value below do not depend on its position. It
    // stands inside the right inset and keeps its own width.
    m_pScrollBar->SetBounds(nWide - nRight - m_pScrollBar->GetWide(), 0, m_pScrollBar->GetWide(),
                            nTall - nTop - nBottom);
    const int nPage = LinesPerPage();
    // The sentinel is counted on purpose: it stands for the last line, so this is the number of
    // lines and not of breaks.
    const int nLines = m_LineBreaks.Count();
    m_pScrollBar->SetRange(0, nLines);
    // When every line fits, the window equals the range and the bar rests at 0, so no earlier
    // scroll position survives a text that became shorter.
    if (nPage >= nLines) {
        m_pScrollBar->SetEnabled(false);
        m_pScrollBar->SetRangeWindow(nLines);
        m_pScrollBar->SetValue(0);
    } else {
        m_pScrollBar->SetRangeWindow(nPage);
        m_pScrollBar->SetEnabled(true);
        m_pScrollBar->SetButtonPressedScrollValue(1);
        const int nCursorLine = GetCursorLine();
        int nValue = m_pScrollBar->GetValue();
        if (nCursorLine < nValue)
            nValue = nCursorLine;
        else if (nCursorLine >= nValue + nPage)
            nValue = nCursorLine + 1 - nPage;
        m_pScrollBar->SetValue(nValue);
    }
    m_pScrollBar->InvalidateLayout();
    m_pScrollBar->Repaint();
}

// Returns the index where drawing starts and the number of its line. It also scrolls: it can
// change m_nCurrentStartIndex, m_nFirstLine and the scroll bar, so painting and both pixel
// conversions, which call it, share one scroll position.
int TextEntry::GetStartDrawIndex(int& nFirstLine)
{
    const int nLines = m_LineBreaks.Count();
    const int nPage = std::max(LinesPerPage(), 1);
    nFirstLine = 0;
    // The scroll bar decides the first line, except while a mouse selection is dragged outside the
    // entry. Then the cursor leads and the branch below moves the bar.
    if (m_pScrollBar && !(m_bMouseSelection && m_bMouseLeftWhileSelecting)) {
        nFirstLine = m_pScrollBar->GetValue();
    } else if (m_bMultiline && nLines > nPage) {
        const int nCursorLine = GetCursorLine();
        nFirstLine = m_nFirstLine;
        if (nCursorLine < m_nFirstLine) {
            nFirstLine = nCursorLine;
            if (m_pScrollBar) {
                // Each call moves the bar three lines, so the drag scrolls in steps. The first
                // line is read back from the bar so that the two agree.
                m_pScrollBar->SetValue(m_pScrollBar->GetValue() - 3);
                nFirstLine = m_pScrollBar->GetValue();
            }
        } else if (nCursorLine > m_nFirstLine + nPage - 1) {
            nFirstLine = nCursorLine - nPage + 1;
            if (m_pScrollBar) {
                m_pScrollBar->SetValue(m_pScrollBar->GetValue() + 3);
                nFirstLine = m_pScrollBar->GetValue();
            }
        }
    } else if (!m_bMultiline && m_bHorizontalScrolling) {
        // The first visible character advances until the cursor fits, never past the cursor.
        m_nCurrentStartIndex = std::clamp(m_nCurrentStartIndex, 0, m_nCursorPos);
        UpdateShownLayout(m_hFont, m_nCurrentStartIndex, m_nCursorPos);
        int nWidth = 0;
        // Adds up the text between the first visible character and the cursor. The loop below
        // takes off what scrolls out instead of adding it up again.
        for (int i = m_nCurrentStartIndex; i < m_nCursorPos; ++i)
            nWidth += UnitWidth(i);
        // In an entry 100 wide with 10 pixel characters and 12 of them before the cursor, 120 + 3
        // is too much. Three characters go, as 90 + 3 is the first sum below 100. Whole clusters
        // scroll out at a time.
        while (m_nCurrentStartIndex < m_nCursorPos && nWidth + kTextStartX >= GetWide()) {
            nWidth -= UnitWidth(m_nCurrentStartIndex);
            m_nCurrentStartIndex = std::min(NextLaidOutStop(m_nCurrentStartIndex), m_nCursorPos);
        }
    }
    // With this flag off nothing scrolls, whatever was worked out above, and m_nFirstLine keeps
    // its last value. This holds for multi-line entries as well.
    if (!m_bHorizontalScrolling) {
        nFirstLine = 0;
        return 0;
    }
    // m_LineBreaks must hold at least the sentinel here. With an empty list the upper bound would
    // be -1, below the lower one, which std::clamp does not allow.
    nFirstLine = std::clamp(nFirstLine, 0, nLines - 1);
    m_nFirstLine = nFirstLine;
    if (!m_bMultiline)
        return m_nCurrentStartIndex;
    return nFirstLine > 0 ? m_LineBreaks[nFirstLine - 1] : 0;
}

void TextEntry::ScrollRight()
{
    if (m_bHorizontalScrolling && !m_bMultiline) {
        int x = 0, y = 0;
        // Besides giving the cursor's x, this call lays out the text from the first visible
        // character, which the widths read in the loop depend on.
        CursorToPixelSpace(m_nCursorPos, x, y);
        while (x >= GetWide() - 1 && m_nCurrentStartIndex < m_nCursorPos) {
            x -= UnitWidth(m_nCurrentStartIndex);
            m_nCurrentStartIndex = std::min(NextLaidOutStop(m_nCurrentStartIndex), m_nCursorPos);
        }
    }
    LayoutVerticalScrollBarSlider();
}

// The counterpart of ScrollRight: brings hidden text back in from the left as long as the cursor
// stays inside. With width 100, cursor x 60 and 10 pixel characters three come back, since a
// fourth would put the cursor at 100.
void TextEntry::ScrollLeft()
{
    if (!m_bHorizontalScrolling || m_bMultiline)
        return;
    int x = 0, y = 0;
    CursorToPixelSpace(m_nCursorPos, x, y);
    // CursorToPixelSpace lays out text from the first visible character onwards, while this loop
    // walks backwards. The range before that character has to be laid out for shaped widths and
    // cluster starts.
    UpdateShownLayout(m_hFont, m_nCurrentStartIndex - GetWide(), m_nCursorPos);
    while (m_nCurrentStartIndex > 0) {
        const int nPrevious = PreviousLaidOutStop(m_nCurrentStartIndex);
        const int nWidth = UnitWidth(nPrevious);
        if (x + nWidth >= GetWide() - 1)
            break;
        x += nWidth;
        m_nCurrentStartIndex = nPrevious;
    }
}

void TextEntry::ScrollLeftForCursor()
{
    // A cursor left of the visible text becomes its first character. GetStartDrawIndex would
    // otherwise clamp the start to the cursor at the next paint or conversion.
    if (m_bHorizontalScrolling && !m_bMultiline && m_nCursorPos < m_nCurrentStartIndex)
        m_nCurrentStartIndex = std::max(m_nCursorPos, 0);
}

// ---- Index <-> pixel ----

void TextEntry::CursorToPixelSpace(int nIndex, int& x, int& y)
{
    int nBreak = 0;
    const int nStart = GetStartDrawIndex(nBreak);
    const int nCount = m_TextStream.Count();
    x = kTextStartX + (m_bComposing ? m_nLanguageInset : 0);
    y = GetYStart();
    // An index before the drawn text or past its end stands at the end.
    if (nIndex < nStart || nIndex > nCount)
        nIndex = nCount;
    // The cursor's line: a cursor at a break is the end of the upper line.
    int nLineStart = nStart;
    // The strict comparison keeps an index equal to a break on the upper row. With breaks at 5 and
    // 9, index 9 is the end of the second row. The sentinel ends the loop on the last line.
    while (m_bMultiline && m_LineBreaks[nBreak] < nIndex) {
        nLineStart = m_LineBreaks[nBreak];
        AddAnotherLine(x, y);
        ++nBreak;
    }
    // nIndex is passed as the least end, so a cursor past the visible width still lies in the
    // laid-out line and gets its true x.
    const int nLineEnd = m_bMultiline ? std::min(m_LineBreaks[nBreak], nCount)
                                      : VisibleLineEnd(m_hFont, nLineStart, nIndex);
    LayOutLine(m_hFont, nLineStart, nLineEnd);
    x += LineCursorX(nLineStart, nLineEnd, nIndex);
}

int TextEntry::PixelToCursorSpace(int x, int y)
{
    // Points outside the entry, as in a drag, are pulled to its edge. The extra 100 pixels on the
    // right let a drag reach text just past the edge, and VisibleLineEnd lays out that far to
    // match.
    x = std::clamp(x, 0, GetWide() + 100);
    y = std::clamp(y, 0, GetTall());
    // The flag is settled anew for each point: it stays off unless the point is above the first
    // row or lands on the end of a line that more text follows.
    m_bCursorAtLineEnd = false;
    const int nFontTall = g_pTeskSurface->GetFontHeight(m_hFont);
    const int nCount = m_TextStream.Count();
    int nBreak = 0;
    int nLineStart = GetStartDrawIndex(nBreak);
    int nx = kTextStartX + (m_bComposing ? m_nLanguageInset : 0);
    int ny = GetYStart();
    // Above the first row counts as the first drawn line.
    bool bOnLine = y < ny;
    if (bOnLine)
        m_bCursorAtLineEnd = true;
    while (nLineStart < nCount) {
        const int nLineEnd = m_bMultiline ? std::min(m_LineBreaks[nBreak], nCount)
                                          : VisibleLineEnd(m_hFont, nLineStart, 0);
        // The row's lower bound includes the one pixel between rows, so no y between two rows is
        // missed.
        if (bOnLine || (y >= ny && y <= ny + nFontTall)) {
            LayOutLine(m_hFont, nLineStart, nLineEnd);
            const int nIndex = LineCursorAt(nLineStart, nLineEnd, x - nx);
            // The end of a line that a break ends is that break, the upper line's end.
            if (nIndex == nLineEnd && nLineEnd < nCount)
                m_bCursorAtLineEnd = true;
            return nIndex;
        }
        if (nLineEnd >= nCount)
            break;
        nLineStart = nLineEnd;
        AddAnotherLine(nx, ny);
        ++nBreak;
    }
    // Reached for an empty text and for points below the last row; both mean the end of the text.
    return nCount;
}

// Puts the cursor on a given line as near as possible to a pixel column, so moving up or down
// keeps the column. nPixelX counts from the entry's left edge, and the text start is taken off
// before the lookup.
void TextEntry::MoveCursor(int nLine, int nPixelX)
{
    // Moves above the first or below the last line end on that line, so callers may pass the
    // current line plus or minus any step.
    nLine = std::clamp(nLine, 0, m_LineBreaks.Count() - 1);
    const int nCount = m_TextStream.Count();
    const int nLineStart = nLine > 0 ? std::min(m_LineBreaks[nLine - 1], nCount) : 0;
    const int nLineEnd = std::min(m_LineBreaks[nLine], nCount);
    LayOutLine(m_hFont, nLineStart, nLineEnd);
    m_nCursorPos = LineCursorAt(nLineStart, nLineEnd, nPixelX - kTextStartX);
    // Without the flag, GetCursorLine would count a cursor at this break on the line below the one
    // asked for.
    if (m_nCursorPos == nLineEnd && nLineEnd < nCount)
        m_bCursorAtLineEnd = true;
    // The slider follows the cursor's line, so this must come after both the position and the
    // line-end flag are set.
    LayoutVerticalScrollBarSlider();
    ResetCursorBlink();
    Repaint();
}

// ---- Layout ----

void TextEntry::PerformLayout()
{
    Panel::PerformLayout();
    // The wrap goes before the slider, whose range is the number of lines.
    RecalculateLineBreaks();
    // RecalculateLineBreaks sets the slider itself, but not for an empty text or when it returns
    // early. This call covers those cases.
    if (m_bVerticalScrollBarWanted)
        LayoutVerticalScrollBarSlider();
    Repaint();
}

void TextEntry::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    // The comparison needs the old width, so m_nDrawWidth is stored further down. A wider entry
    // has room for text that had scrolled out on the left, and ScrollLeft brings it back.
    if (nNewWide > m_nDrawWidth)
        ScrollLeft();
    ResetLineBreaks();
    m_nDrawWidth = nNewWide;
    InvalidateLayout();
}

void TextEntry::SetToFullHeight()
{
    // The height is worked out from the line count, so the layout that wraps the text is asked for
    // first. Four lines in a 15 pixel font give 4 * 16 + 3 = 67.
    InvalidateLayout(true);
    SetTall(m_LineBreaks.Count() * (g_pTeskSurface->GetFontHeight(m_hFont) + 1) + 3);
}

void TextEntry::SetToFullWidth()
{
    if (m_bMultiline)
        return;
    // The whole text is laid out up front, so the sum uses shaped widths and not those of
    // characters measured alone.
    UpdateShownLayout(m_hFont, 0, m_TextStream.Count());
    int nWidth = 6;
    for (int i = 0; i < m_TextStream.Count(); ++i)
        nWidth += UnitWidth(i);
    SetSize(nWidth, g_pTeskSurface->GetFontHeight(m_hFont) + 4);
}

// ---- Painting ----

void TextEntry::PaintBackground()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    g_pTeskSurface->SetDrawColor(IsEnabled() ? GetBgColor() : m_DisabledBgColor);
    g_pTeskSurface->FillRect(0, 0, nWide, nTall);
    m_bShownFocusWithin = HasFocusWithin();
    // A selection painted now is watched for the focus leaving it (OnFrameUpdate); every change
    // of the selection paints it.
    if (m_nSelect[0] != -1)
        MarkFrameBusy();
    // Must be known before the text is painted and the cursor placed, as both add it to x while
    // composing. PaintLanguageBox uses the same value at the end.
    m_nLanguageInset = ComputeLanguageInset();
    g_pTeskSurface->SetTextFont(m_hFont);

    // The text being composed stands at the cursor for the length of the paint.
    const int nSavedCursor = m_nCursorPos;
    const int nComposeLength = m_bInputMethod ? K_WideStringLength(m_wszComposition) : 0;
    const int nComposeStart = m_nCursorPos;
    // Set from the composition of this paint and left as it is afterwards, so a later
    // PixelToCursorSpace shifts its first row just as it was painted.
    m_bComposing = nComposeLength > 0;
    // Taken out again below, so the undo text need not keep up.
    m_TextStream.Replace(nComposeStart, 0, m_wszComposition, nComposeLength, false);
    // The insertion and its removal below are both noted, so the span to wrap again and the text
    // stay in step whenever the next wrap comes.
    NoteTextEdit(nComposeStart, 0, nComposeLength);
    m_nCursorPos += nComposeLength;

    if (m_bMultiline || m_bHorizontalScrolling)
        PaintText(nComposeStart, nComposeStart + nComposeLength);
    else
        PaintCutOffText();
    if (IsEnabled() && IsEditable() && HasFocus()) {
        int x = 0, y = 0;
        // The cursor is placed while the composition is still in the text, so it stands behind the
        // composed characters.
        CursorToPixelSpace(m_nCursorPos, x, y);
        DrawCursor(x, y);
        if (m_bComposing) {
            // The cursor position is relative to the entry, while the candidate window is placed
            // on the screen.
            LocalToScreen(x, y);
            g_pTeskInput->SetCandidateWindowPos(x, y);
        }
    }

    // Takes out exactly the units put in above. An early return between the two would leave the
    // composition in the text.
    m_TextStream.Replace(nComposeStart, nComposeLength, nullptr, 0, false);
    NoteTextEdit(nComposeStart, nComposeLength, 0);
    m_nCursorPos = nSavedCursor;
    PaintLanguageBox();
}

Color TextEntry::GetPaintTextColor()
{
    return IsEnabled() ? GetFgColor() : m_DisabledFgColor;
}

void TextEntry::PaintText(int nComposeStart, int nComposeEnd)
{
    int nBreak = 0;
    int nLineStart = GetStartDrawIndex(nBreak);
    int x = kTextStartX + (m_bComposing ? m_nLanguageInset : 0);
    int y = GetYStart();
    const int nTall = GetTall();
    const int nCount = m_TextStream.Count();
    // Rows are painted from the first shown line downwards until the text ends or a row lies
    // wholly below the entry. An empty text paints nothing here.
    while (nLineStart < nCount) {
        // What lies past a single line's right edge would be clipped anyway.
        const int nLineEnd = m_bMultiline ? std::min(m_LineBreaks[nBreak], nCount)
                                          : VisibleLineEnd(m_hFont, nLineStart, 0);
        // Of the rows below the entry only marks rising from them into it would show.
        if (y >= nTall && InkAboveLine(m_hFont, nLineStart, nLineEnd) <= y - nTall)
            break;
        // PaintLine lays out the line again itself, so it does not depend on what InkAboveLine
        // left in the shared buffers.
        PaintLine(m_hFont, nLineStart, nLineEnd, x, y, nComposeStart, nComposeEnd);
        if (!m_bMultiline || nLineEnd >= nCount)
            break;
        AddAnotherLine(x, y);
        ++nBreak;
        nLineStart = nLineEnd;
    }
}

int TextEntry::InkAboveLine(HFont hFont, int nStart, int nEnd)
{
    LayOutLine(hFont, nStart, nEnd);
    int nAbove = 0, nBelow = 0;
    g_pTeskSurface->GetTextInkBeyondLine(hFont, m_LineText.Base(), m_LineText.Count(), nAbove,
                                         nBelow);
    return nAbove;
}

// Paints one laid-out row in the order selection background, text, composition underline, and
// returns its width so that the caller can go on behind it. The two compose indexes bound the
// underlined part, and equal ones mean none.
int TextEntry::PaintLine(HFont hFont, int nStart, int nEnd, int x, int y, int nComposeStart,
                         int nComposeEnd)
{
    const int nLineWide = LayOutLine(hFont, nStart, nEnd);
    if (nEnd <= nStart)
        return 0;
    int nSelStart = 0, nSelEnd = 0;
    // Without a selection the range is empty, so the tests below need no separate flag.
    if (!GetSelectedRange(nSelStart, nSelEnd))
        nSelStart = nSelEnd = 0;
    const int nTall = GetTall();
    const int nRowTall = g_pTeskSurface->GetFontHeight(hFont) + 1;
    if (nSelEnd > nStart && nSelStart < nEnd) {
        const PanelHandle hFocus = g_pTeskInput->GetFocus();
        const bool bFocused = hFocus && g_pTeskPanel->HasParent(hFocus, GetPanelHandle());
        g_pTeskSurface->SetDrawColor(bFocused ? m_SelectionColor : m_UnfocusedSelectionColor);
    }
    // The background is filled unit by unit at each unit's own x. In a line of mixed directions a
    // selection that is continuous in the text can lie in several separate pieces on the screen.
    for (int i = nStart; i < nEnd; ++i) {
        const TeskTextUnit& unit = m_LineUnits[i - nStart];
        if (i >= nSelStart && i < nSelEnd && unit.m_nWide > 0)
            g_pTeskSurface->FillRect(x + unit.m_nX, y, x + unit.m_nX + unit.m_nWide, y + nRowTall);
    }
    g_pTeskSurface->SetTextColor(GetPaintTextColor());
    // The selection is passed relative to the line, so it may start below 0 or end past the
    // length. A line from index 10 with 4 to 15 selected gets -6 to 5.
    g_pTeskSurface->SetTextPos(x, y);
    g_pTeskSurface->PrintTextSelected(m_LineText.Base(), nEnd - nStart, nSelStart - nStart,
                                      nSelEnd - nStart, m_SelectionTextColor);
    // The text being composed is underlined.
    g_pTeskSurface->SetDrawColor(GetPaintTextColor());
    for (int i = std::max(nStart, nComposeStart); i < std::min(nEnd, nComposeEnd); ++i) {
        const TeskTextUnit& unit = m_LineUnits[i - nStart];
        g_pTeskSurface->FillRect(x + unit.m_nX, nTall - 2, x + unit.m_nX + unit.m_nWide, nTall - 1);
    }
    return nLineWide;
}

// A single line without sideways scrolling: unless it is being edited, a text wider than the
// draw width ends in three dots.
void TextEntry::PaintCutOffText()
{
    HFont hFont = m_hFont;
    // The fallback font is used for text that cannot be edited, so the measuring below takes hFont
    // and not m_hFont.
    if (!IsEditable() && m_bUseFallbackFont && m_hFallbackFont)
        hFont = m_hFallbackFont;
    g_pTeskSurface->SetTextFont(hFont);
    const int nCount = m_TextStream.Count();
    // m_nDrawWidth is set when the size changes; until then the entry's present width is used.
    const int nDrawWidth = m_nDrawWidth > 0 ? m_nDrawWidth : GetWide();
    int nEnd = nCount;
    bool bDots = false;
    // While the entry is edited the text stays whole, since the cursor may stand in any part of
    // it.
    if (!HasFocus() || !IsEditable()) {
        // This call also lays out the text in hFont, and the UnitWidth and IsLaidOutStop calls
        // below read that layout.
        const int nFits = GetCharIndexAtDrawWidth(hFont, 0, nDrawWidth);
        if (nFits < nCount) {
            const int nDots = 3 * CharWidth(hFont, '.');
            int nWidth = kTextStartX;
            for (int i = 0; i < nFits; ++i)
                nWidth += UnitWidth(i);
            nEnd = nFits;
            // With draw width 100, 10 pixel characters and 12 pixels of dots, nine characters fit
            // and reach 93. As 93 + 12 is too wide one is dropped, and 83 + 12 fits, so eight
            // stay.
            while (nEnd > 0 && nWidth + nDots > nDrawWidth) {
                --nEnd;
                nWidth -= UnitWidth(nEnd);
            }
            // At least the last three characters give way to the dots (fewer texts have none).
            nEnd = std::max(std::min(nEnd, nCount - 3), 0);
            // A cut never splits a cluster.
            while (nEnd > 0 && !IsLaidOutStop(nEnd))
                --nEnd;
            bDots = true;
        }
    }
    int x = kTextStartX;
    const int y = GetYStart();
    x += PaintLine(hFont, 0, nEnd, x, y, 0, 0);
    if (!bDots)
        return;
    // PaintLine returns before it sets a colour when no character is left in front of the dots, so
    // the colour is set here again.
    g_pTeskSurface->SetTextColor(GetPaintTextColor());
    for (int i = 0; i < 3; ++i) {
        g_pTeskSurface->SetTextPos(x, y);
        g_pTeskSurface->PrintChar('.');
        x += CharWidth(hFont, '.');
    }
}

// Draws a single character with its own selection background and returns how far to move on. The
// focus state is the one stored by PaintBackground, where PaintLine asks for it directly.
int TextEntry::DrawChar(kchar ch, HFont hFont, int nIndex, int x, int y)
{
    if (IsControlChar(ch))
        return 0;
    const int nWidth = CharWidth(hFont, ch);
    int nStart = 0, nEnd = 0;
    if (GetSelectedRange(nStart, nEnd) && nIndex >= nStart && nIndex < nEnd) {
        g_pTeskSurface->SetDrawColor(m_bShownFocusWithin ? m_SelectionColor
                                                         : m_UnfocusedSelectionColor);
        g_pTeskSurface->FillRect(x, y, x + nWidth, y + g_pTeskSurface->GetFontHeight(hFont) + 1);
        g_pTeskSurface->SetTextColor(m_SelectionTextColor);
    } else {
        g_pTeskSurface->SetTextColor(GetPaintTextColor());
    }
    g_pTeskSurface->SetTextPos(x, y);
    g_pTeskSurface->PrintChar(ch);
    return nWidth;
}

// Returns whether the cursor was drawn; in the hidden half of the blink nothing is painted.
bool TextEntry::DrawCursor(int x, int y)
{
    if (m_bCursorBlinkHidden)
        return false;
    g_pTeskSurface->SetDrawColor(m_CursorColor);
    g_pTeskSurface->FillRect(x, y, x + 1, y + g_pTeskSurface->GetFontHeight(m_hFont));
    return true;
}

// ---- Input method ----

// The width kept for the active language's short name; 0 when there is none or it is English.
int TextEntry::ComputeLanguageInset()
{
    if (!m_bInputMethod)
        return 0;
    kchar wszName[10] = {};
    g_pTeskInput->GetInputLanguageShortName(wszName, 10);
    wszName[9] = 0;
    // Only the exact two letters, in either case, count as English; a longer name that begins with
    // them gets a box.
    const bool bEnglish = (wszName[0] == 'E' || wszName[0] == 'e') &&
                          (wszName[1] == 'N' || wszName[1] == 'n') && wszName[2] == 0;
    if (wszName[0] == 0 || bEnglish)
        return 0;
    int nWide = 0, nTall = 0;
    g_pTeskSurface->GetTextSize(m_hSmallFont, wszName, nWide, nTall);
    // Of the four extra pixels two are padding inside the box, one on each side of the name, and
    // two are the gap beside it. A name 14 wide gives an inset of 18 and a box of 16.
    return nWide + 4;
}

void TextEntry::PaintLanguageBox()
{
    if (m_nLanguageInset <= 0 || !HasFocus())
        return;
    kchar wszName[10] = {};
    g_pTeskInput->GetInputLanguageShortName(wszName, 10);
    wszName[9] = 0;
    const int nWide = GetWide();
    const int nTall = GetTall();
    const int nBoxWide = m_nLanguageInset - 2;
    // The box is at the right edge, but while composing it goes to the left, into the space the
    // shifted first row leaves free.
    const int x = m_bComposing ? 0 : nWide - m_nLanguageInset;
    g_pTeskSurface->SetDrawColor(GetPaintTextColor());
    g_pTeskSurface->FillRect(x, 2, x + nBoxWide, nTall - 2);
    g_pTeskSurface->SetTextFont(m_hSmallFont);
    // The colours are swapped, background colour on a box of text colour, so the name stands out
    // with any colour scheme.
    g_pTeskSurface->SetTextColor(GetBgColor());
    const int nSmallTall = g_pTeskSurface->GetFontHeight(m_hSmallFont);
    g_pTeskSurface->SetTextPos(x + 1, (nTall - nSmallTall) / 2);
    g_pTeskSurface->PrintText(wszName, K_WideStringLength(wszName));
}

void TextEntry::ToggleInputLanguage()
{
    // Switches between English and the language last left through this method. The handle is
    // stored only on the way to English, so pressing twice returns to the same language.
    const int nEnglish = g_pTeskInput->GetEnglishInputLanguage();
    const int nCurrent = g_pTeskInput->GetCurrentInputLanguage();
    if (nCurrent == nEnglish) {
        g_pTeskInput->ActivateInputLanguageByHandle(m_nSavedInputLanguage);
    } else {
        m_nSavedInputLanguage = nCurrent;
        g_pTeskInput->ActivateInputLanguageByHandle(nEnglish);
    }
}

void TextEntry::OnLanguageChanged(int nHandle)
{
    g_pTeskInput->SetInputLanguage(nHandle);
}

void TextEntry::OnConversionModeChanged(int nHandle)
{
    g_pTeskInput->SetConversionMode(nHandle);
}

void TextEntry::OnSentenceModeChanged(int nHandle)
{
    g_pTeskInput->SetSentenceMode(nHandle);
}

void TextEntry::OnCompositionString(const kchar* pwszText)
{
    // The composition is just kept here and does not enter the text; PaintBackground shows it for
    // the length of a paint. A null text clears it.
    K_CopyWide(m_wszComposition, pwszText ? pwszText : u"", 256);
    Repaint();
}

void TextEntry::OnShowCandidates()
{
    // The old menu goes first, so at most one exists, and none remains when the input method has
    // no candidates.
    OnHideCandidates();
    if (g_pTeskInput->GetCandidateCount() > 0)
        BuildCandidatesMenu();
}

void TextEntry::OnHideCandidates()
{
    if (!m_pIMECandidates)
        return;
    m_pIMECandidates->SetVisible(false);
    // The menu is marked for deletion instead of being deleted on the spot, and the pointer is
    // cleared at once so that later calls do not touch a menu that is going away.
    m_pIMECandidates->MarkForDeletion();
    m_pIMECandidates = nullptr;
}

// The page's texts and highlight follow the input method; the menu is made again for them.
void TextEntry::OnUpdateCandidates()
{
    if (g_pTeskInput->GetCandidateCount() <= 0) {
        // With no candidates left the menu is merely hidden. The object stays in m_pIMECandidates
        // until the next show or hide disposes of it.
        if (m_pIMECandidates)
            m_pIMECandidates->SetVisible(false);
        return;
    }
    OnShowCandidates();
}

// One page of candidates, "number text" each, below the entry at the cursor's x (moved left
// and above the entry where it would leave the screen); it never takes the keyboard.
void TextEntry::BuildCandidatesMenu()
{
    const int nCount = g_pTeskInput->GetCandidateCount();
    const int nSelected = g_pTeskInput->GetCandidateListSelectedItem();
    int nPageSize = g_pTeskInput->GetCandidateListPageSize();
    // A page size that is missing or negative means one page with all candidates. OnShowCandidates
    // calls this with at least one candidate, so the division below never has a zero divisor.
    if (nPageSize <= 0)
        nPageSize = nCount;
    int nPageStart = g_pTeskInput->GetCandidateListPageStart();
    // If the reported page does not contain the selected item, the page is worked out from it:
    // item 20 with pages of 9 gives 20 / 9 * 9 = 18.
    if (nSelected < nPageStart || nSelected >= nPageStart + nPageSize)
        nPageStart = nSelected / nPageSize * nPageSize;
    m_pIMECandidates = new Menu(this, "IMECandidatesMenu");
    m_pIMECandidates->SetFont(m_hFont);
    const int nFirstNumber = g_pTeskInput->CandidatesNumberFromOne() ? 1 : 0;
    int nHighlight = -1;
    for (int i = nPageStart; i < std::min(nPageStart + nPageSize, nCount); ++i) {
        kchar wszCandidate[64] = {};
        // The buffer size is given in bytes here, while K_CopyWide below is given a number of
        // characters.
        g_pTeskInput->GetCandidate(i, wszCandidate, sizeof(wszCandidate));
        wszCandidate[63] = 0;
        char szNumber[16];
        // Numbers start again on each page: item 20 on the page from 18 is shown as 3 when
        // counting from one and as 2 when counting from zero.
        K_Format(szNumber, sizeof(szNumber), "%d ", i - nPageStart + nFirstNumber);
        kchar wszText[80];
        int nLength = 0;
        for (const char* p = szNumber; *p; ++p)
            wszText[nLength++] = static_cast<kchar>(*p);
        // The room left shrinks by the number's length. A candidate of up to 63 characters fits
        // behind any number of ordinary length.
        K_CopyWide(wszText + nLength, wszCandidate, 80 - nLength);
        const int nId = m_pIMECandidates->AddMenuItem("Candidate", wszText, "", this);
        if (i == nSelected)
            nHighlight = nId;
    }
    m_pIMECandidates->SetKeyboardInputEnabled(false);
    m_pIMECandidates->AddActionSignalTarget(this);
    m_pIMECandidates->SetVisible(true);
    // The layout is asked for before the size is read below, because the position depends on the
    // finished menu's size.
    m_pIMECandidates->InvalidateLayout(true);
    if (nHighlight >= 0)
        m_pIMECandidates->HighlightItem(nHighlight);
    int x = 0, y = 0;
    CursorToPixelSpace(m_nCursorPos, x, y);
    // The cursor's row is dropped in favour of the entry's lower edge, so the menu does not cover
    // the text.
    y = GetTall();
    LocalToScreen(x, y);
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int nMenuWide = 0, nMenuTall = 0;
    m_pIMECandidates->GetSize(nMenuWide, nMenuTall);
    if (x + nMenuWide > nScreenWide)
        x = nScreenWide - nMenuWide;
    // For an entry 20 high with its top at 700, y is 720. A menu 100 high on a 768 pixel screen
    // would end at 820, so y becomes 600 and the menu ends at the entry's top.
    if (y + nMenuTall > nScreenTall)
        y -= GetTall() + nMenuTall;
    // The lower bound of 0 comes last, so a menu larger than the screen keeps its top left corner
    // visible.
    m_pIMECandidates->SetPos(std::max(x, 0), std::max(y, 0));
}

namespace {

// A menu entry's text: a name beginning with '#' is a localisation token.
void LocalizedName(const kchar* pwszName, kchar* pwszOut, int nOutChars)
{
    // The name is copied first, so it is what the item shows when it is no token, when there is no
    // localisation or when the token is not found.
    K_CopyWide(pwszOut, pwszName, nOutChars);
    if (pwszName[0] != '#' || !g_pLocalize)
        return;
    char szToken[256];
    g_pLocalize->ConvertUnicodeToAnsi(pwszName, szToken, sizeof(szToken));
    if (const kchar* pwszFound = g_pLocalize->Find(szToken))
        K_CopyWide(pwszOut, pwszFound, nOutChars);
}

} // namespace

// The cascades of the edit menu for the languages and the conversion and sentence modes the UI
// core reports (none on this platform).
void TextEntry::AddInputMethodMenus(Menu* pMenu)
{
    InputLanguageItem languages[32];
    // The result is capped at the array's size, so the loop stays inside it even if more languages
    // are reported than fit.
    const int nLanguages = std::min(g_pTeskInput->GetInputLanguages(languages, 32), 32);
    if (nLanguages > 0) {
        Menu* pLanguages = new Menu(this, "LanguageMenu");
        pLanguages->SetFont(m_hFont);
        for (int i = 0; i < nLanguages; ++i) {
            kchar wszName[128];
            // The terminator is forced before the name is read as a string, so a name that fills
            // its whole array still ends.
            languages[i].m_wszMenuName[127] = 0;
            LocalizedName(languages[i].m_wszMenuName, wszName, 128);
            const int nId = pLanguages->AddCheckableMenuItem(
                "Language", wszName,
                new KeyValues("DoLanguageChanged", "handle", languages[i].m_nHandle), this);
            pLanguages->SetItemChecked(nId, languages[i].m_bActive != 0);
        }
        pMenu->AddCascadingMenuItem("Language", "#TextEntry_Language", "", this, pLanguages);
    }
    struct ModeMenu
    {
        const char* pszMenu;
        const char* pszItem;
        const char* pszText;
        const char* pszMessage;
        // The two mode lists differ in four strings and the query to call. Keeping the query as a
        // member pointer lets one loop build both menus.
        int (ITeskInput::*pfnModes)(InputModeItem*, int);
    };
    const ModeMenu modeMenus[] = {
        {"ConversionModeMenu", "ConversionMode", "#TextEntry_ConversionMode",
         "DoConversionModeChanged", &ITeskInput::GetConversionModes},
        {"SentenceModeMenu", "SentenceMode", "#TextEntry_SentenceMode", "DoSentenceModeChanged",
         &ITeskInput::GetSentenceModes},
    };
    for (const ModeMenu& mode : modeMenus) {
        InputModeItem modes[32];
        const int nModes = std::min((g_pTeskInput->*mode.pfnModes)(modes, 32), 32);
        // A mode without entries gets no cascade, so the edit menu has no empty submenus.
        if (nModes <= 0)
            continue;
        Menu* pModes = new Menu(this, mode.pszMenu);
        pModes->SetFont(m_hFont);
        for (int i = 0; i < nModes; ++i) {
            modes[i].m_wszMenuName[127] = 0;
            // Each item carries its handle in its own message, so whoever receives the message
            // needs no lookup from item to mode.
            const int nId = pModes->AddCheckableMenuItem(
                mode.pszItem, modes[i].m_wszMenuName,
                new KeyValues(mode.pszMessage, "handle", modes[i].m_nHandle), this);
            pModes->SetItemChecked(nId, modes[i].m_bActive != 0);
        }
        pMenu->AddCascadingMenuItem(mode.pszItem, mode.pszText, "", this, pModes);
    }
}

} // namespace tesk
