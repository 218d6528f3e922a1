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

namespace tesk {

namespace {

// Every row of text starts this far right of the pixel indent (which is 0).
constexpr int kTextStartX = 3;

bool IsControlChar(kchar ch)
{
    return ch < 32 || (ch >= 127 && ch < 160);
}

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
    return a + b + c;
}

int TextEntry::DisplayChar(int nIndex) const
{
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
    x = kTextStartX;
    y += g_pTeskSurface->GetFontHeight(m_hFont) + 1;
}

int TextEntry::LinesPerPage()
{
    return GetTall() / (g_pTeskSurface->GetFontHeight(m_hFont) + 1);
}

bool TextEntry::IsLineBreak(int nIndex) const
{
    const int* pBegin = m_LineBreaks.Base();
    const int* pEnd = pBegin + GetLineBreakCount();
    return std::binary_search(pBegin, pEnd, nIndex);
}

// ---- Line breaks ----

void TextEntry::RecalculateLineBreaks()
{
    if (!m_bMultiline || m_bHideText)
        return;
    const int nCount = m_TextStream.Count();
    if (nCount == 0) {
        ResetLineBreaks();
        return;
    }
    int nAvailable = GetWide() - 2;
    if (m_pScrollBar)
        nAvailable -= m_pScrollBar->GetWide();
    // Breaks before the recalculation start stay; the scan starts at the line that break begins.
    int nStart = 0;
    const int nKeep = m_nRecalcStart;
    if (nKeep > 0 && nKeep < GetLineBreakCount()) {
        while (m_LineBreaks.Count() > nKeep + 1)
            m_LineBreaks.Remove(m_LineBreaks.Count() - 1);
        nStart = m_LineBreaks[nKeep];
        if (IsHardBreak(m_TextStream[nStart]))
            ++nStart;
    } else {
        m_LineBreaks.RemoveAll();
    }
    int x = kTextStartX;
    int nLineStart = nStart;
    bool bLineHasChar = false; // a character that is not a control character
    bool bInWord = false;
    bool bWordBeganLine = false;
    int nWordStart = nStart;
    for (int i = nStart; i < nCount; ++i) {
        const kchar ch = m_TextStream[i];
        const int nWidth = CharWidth(m_hFont, ch);
        if (K_IsBreakingSpace(ch)) {
            bInWord = false;
        } else if (!bInWord) {
            bInWord = true;
            nWordStart = i;
            bWordBeganLine = !bLineHasChar;
        }
        // A character wider than the whole line still takes a line of its own.
        if (!IsHardBreak(ch) && (x + nWidth < nAvailable || !bLineHasChar)) {
            x += nWidth;
            bLineHasChar = bLineHasChar || !IsControlChar(ch);
            continue;
        }
        if (IsHardBreak(ch)) {
            m_LineBreaks.AddToTail(i);
            x = kTextStartX;
            nLineStart = i;
            bLineHasChar = false;
            continue;
        }
        if (bInWord && !bWordBeganLine && nWordStart > nLineStart) {
            // The word moves to the next line whole and is measured again from its first
            // character, where it now begins the line.
            m_LineBreaks.AddToTail(nWordStart);
            x = kTextStartX;
            nLineStart = nWordStart;
            bLineHasChar = false;
            bInWord = false;
            i = nWordStart - 1;
            continue;
        }
        // A word as long as a line is cut at the character that overflows.
        m_LineBreaks.AddToTail(i);
        x = kTextStartX + nWidth;
        nLineStart = i;
        bLineHasChar = !IsControlChar(ch);
    }
    m_LineBreaks.AddToTail(kLineBreakSentinel);
    LayoutVerticalScrollBarSlider();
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

void TextEntry::UpdateRecalcStart()
{
    int nStart = 0;
    if (m_nCursorPos == m_TextStream.Count()) {
        nStart = m_LineBreaks.Count() - 2;
    } else {
        const int* pBegin = m_LineBreaks.Base();
        nStart =
            static_cast<int>(std::lower_bound(pBegin, pBegin + m_LineBreaks.Count(), m_nCursorPos) -
                             pBegin) -
            1;
    }
    m_nRecalcStart = std::max(nStart, 0);
}

// The first index from nStart whose character no longer fits into nWidth pixels from the text
// start; the text length when everything fits.
int TextEntry::GetCharIndexAtDrawWidth(HFont hFont, int nStart, int nWidth)
{
    int x = kTextStartX;
    for (int i = std::max(nStart, 0); i < m_TextStream.Count(); ++i) {
        x += CharWidth(hFont, static_cast<kchar>(DisplayChar(i)));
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
    m_pScrollBar->SetBounds(nWide - nRight - m_pScrollBar->GetWide(), 0, m_pScrollBar->GetWide(),
                            nTall - nTop - nBottom);
    const int nPage = LinesPerPage();
    const int nLines = m_LineBreaks.Count();
    m_pScrollBar->SetRange(0, nLines);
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

int TextEntry::GetStartDrawIndex(int& nFirstLine)
{
    const int nLines = m_LineBreaks.Count();
    const int nPage = std::max(LinesPerPage(), 1);
    nFirstLine = 0;
    if (m_pScrollBar && !(m_bMouseSelection && m_bMouseLeftWhileSelecting)) {
        nFirstLine = m_pScrollBar->GetValue();
    } else if (m_bMultiline && nLines > nPage) {
        const int nCursorLine = GetCursorLine();
        nFirstLine = m_nFirstLine;
        if (nCursorLine < m_nFirstLine) {
            nFirstLine = nCursorLine;
            if (m_pScrollBar) {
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
        int nWidth = 0;
        for (int i = m_nCurrentStartIndex; i < m_nCursorPos; ++i)
            nWidth += CharWidth(m_hFont, static_cast<kchar>(DisplayChar(i)));
        while (m_nCurrentStartIndex < m_nCursorPos && nWidth + kTextStartX >= GetWide()) {
            nWidth -= CharWidth(m_hFont, static_cast<kchar>(DisplayChar(m_nCurrentStartIndex)));
            ++m_nCurrentStartIndex;
        }
    }
    if (!m_bHorizontalScrolling) {
        nFirstLine = 0;
        return 0;
    }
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
        CursorToPixelSpace(m_nCursorPos, x, y);
        while (x >= GetWide() - 1 && m_nCurrentStartIndex < m_nCursorPos) {
            x -= CharWidth(m_hFont, static_cast<kchar>(DisplayChar(m_nCurrentStartIndex)));
            ++m_nCurrentStartIndex;
        }
    }
    LayoutVerticalScrollBarSlider();
}

void TextEntry::ScrollLeft()
{
    if (!m_bHorizontalScrolling || m_bMultiline)
        return;
    int x = 0, y = 0;
    CursorToPixelSpace(m_nCursorPos, x, y);
    while (m_nCurrentStartIndex > 0) {
        const int nWidth =
            CharWidth(m_hFont, static_cast<kchar>(DisplayChar(m_nCurrentStartIndex - 1)));
        if (x + nWidth >= GetWide() - 1)
            break;
        x += nWidth;
        --m_nCurrentStartIndex;
    }
}

void TextEntry::ScrollLeftForCursor()
{
    if (m_bHorizontalScrolling && !m_bMultiline && m_nCursorPos < m_nCurrentStartIndex)
        m_nCurrentStartIndex = std::max(m_nCursorPos, 0);
}

// ---- Index <-> pixel ----

void TextEntry::CursorToPixelSpace(int nIndex, int& x, int& y)
{
    int nBreak = 0;
    const int nStart = GetStartDrawIndex(nBreak);
    x = kTextStartX + (m_bComposing ? m_nLanguageInset : 0);
    y = GetYStart();
    for (int i = nStart; i < m_TextStream.Count(); ++i) {
        if (i == nIndex)
            break;
        if (m_bMultiline && m_LineBreaks[nBreak] == i) {
            AddAnotherLine(x, y);
            ++nBreak;
        }
        x += CharWidth(m_hFont, static_cast<kchar>(DisplayChar(i)));
    }
}

int TextEntry::PixelToCursorSpace(int x, int y)
{
    x = std::clamp(x, 0, GetWide() + 100);
    y = std::clamp(y, 0, GetTall());
    m_bCursorAtLineEnd = false;
    const int nFontTall = g_pTeskSurface->GetFontHeight(m_hFont);
    int nBreak = 0;
    const int nStart = GetStartDrawIndex(nBreak);
    int nx = kTextStartX + (m_bComposing ? m_nLanguageInset : 0);
    int ny = GetYStart();
    bool bOnLine = false;
    if (y < ny) {
        bOnLine = true;
        m_bCursorAtLineEnd = true;
    }
    for (int i = nStart; i < m_TextStream.Count(); ++i) {
        if (m_bMultiline && m_LineBreaks[nBreak] == i) {
            if (bOnLine) {
                m_bCursorAtLineEnd = true;
                return i;
            }
            AddAnotherLine(nx, ny);
            ++nBreak;
        }
        if (!bOnLine && y >= ny && y <= ny + nFontTall)
            bOnLine = true;
        const int nWidth = CharWidth(m_hFont, static_cast<kchar>(DisplayChar(i)));
        if (bOnLine) {
            if (x < nx)
                return i;
            if (x < nx + nWidth)
                return x < nx + nWidth / 2 ? i : i + 1;
        }
        nx += nWidth;
    }
    return m_TextStream.Count();
}

void TextEntry::MoveCursor(int nLine, int nPixelX)
{
    nLine = std::clamp(nLine, 0, m_LineBreaks.Count() - 1);
    int x = kTextStartX;
    int nBreak = 0;
    int nCursor = m_TextStream.Count();
    for (int i = 0; i < m_TextStream.Count(); ++i) {
        if (m_LineBreaks[nBreak] == i) {
            if (nBreak == nLine) {
                nCursor = i;
                m_bCursorAtLineEnd = true;
                break;
            }
            x = kTextStartX;
            ++nBreak;
        }
        const int nWidth = CharWidth(m_hFont, static_cast<kchar>(DisplayChar(i)));
        if (nBreak == nLine && x + nWidth / 2 > nPixelX) {
            nCursor = i;
            break;
        }
        x += nWidth;
    }
    m_nCursorPos = nCursor;
    LayoutVerticalScrollBarSlider();
    ResetCursorBlink();
    Repaint();
}

// ---- Layout ----

void TextEntry::PerformLayout()
{
    Panel::PerformLayout();
    RecalculateLineBreaks();
    if (m_bVerticalScrollBarWanted)
        LayoutVerticalScrollBarSlider();
    Repaint();
}

void TextEntry::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    if (nNewWide > m_nDrawWidth)
        ScrollLeft();
    ResetLineBreaks();
    m_nRecalcStart = 0;
    m_nDrawWidth = nNewWide;
    InvalidateLayout();
}

void TextEntry::SetToFullHeight()
{
    InvalidateLayout(true);
    SetTall(m_LineBreaks.Count() * (g_pTeskSurface->GetFontHeight(m_hFont) + 1) + 3);
}

void TextEntry::SetToFullWidth()
{
    if (m_bMultiline)
        return;
    int nWidth = 6;
    for (int i = 0; i < m_TextStream.Count(); ++i)
        nWidth += CharWidth(m_hFont, static_cast<kchar>(DisplayChar(i)));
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
    m_nLanguageInset = ComputeLanguageInset();
    g_pTeskSurface->SetTextFont(m_hFont);

    // The text being composed stands at the cursor for the length of the paint.
    const int nSavedCursor = m_nCursorPos;
    const int nComposeLength = m_bInputMethod ? K_WideStringLength(m_wszComposition) : 0;
    const int nComposeStart = m_nCursorPos;
    m_bComposing = nComposeLength > 0;
    for (int i = 0; i < nComposeLength; ++i)
        m_TextStream.InsertAt(nComposeStart + i, m_wszComposition[i]);
    m_nCursorPos += nComposeLength;

    if (m_bMultiline || m_bHorizontalScrolling)
        PaintText(nComposeStart, nComposeStart + nComposeLength);
    else
        PaintCutOffText();
    if (IsEnabled() && IsEditable() && HasFocus()) {
        int x = 0, y = 0;
        CursorToPixelSpace(m_nCursorPos, x, y);
        DrawCursor(x, y);
        if (m_bComposing) {
            LocalToScreen(x, y);
            g_pTeskInput->SetCandidateWindowPos(x, y);
        }
    }

    for (int i = 0; i < nComposeLength; ++i)
        m_TextStream.Remove(nComposeStart);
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
    int i = GetStartDrawIndex(nBreak);
    int x = kTextStartX + (m_bComposing ? m_nLanguageInset : 0);
    int y = GetYStart();
    const int nWide = GetWide();
    const int nTall = GetTall();
    for (; i < m_TextStream.Count(); ++i) {
        if (m_bMultiline && m_LineBreaks[nBreak] == i) {
            AddAnotherLine(x, y);
            ++nBreak;
            if (y >= nTall)
                break; // the rows below the entry would be clipped anyway
        }
        const int nWidth = DrawChar(static_cast<kchar>(DisplayChar(i)), m_hFont, i, x, y);
        if (i >= nComposeStart && i < nComposeEnd) {
            g_pTeskSurface->SetDrawColor(GetPaintTextColor());
            g_pTeskSurface->FillRect(x, nTall - 2, x + nWidth, nTall - 1);
        }
        x += nWidth;
        if (!m_bMultiline && x >= nWide)
            break;
    }
}

// A single line without sideways scrolling: unless it is being edited, a text wider than the
// draw width ends in three dots.
void TextEntry::PaintCutOffText()
{
    HFont hFont = m_hFont;
    if (!IsEditable() && m_bUseFallbackFont && m_hFallbackFont)
        hFont = m_hFallbackFont;
    g_pTeskSurface->SetTextFont(hFont);
    const int nCount = m_TextStream.Count();
    const int nDrawWidth = m_nDrawWidth > 0 ? m_nDrawWidth : GetWide();
    int nEnd = nCount;
    bool bDots = false;
    if (!HasFocus() || !IsEditable()) {
        const int nFits = GetCharIndexAtDrawWidth(hFont, 0, nDrawWidth);
        if (nFits < nCount) {
            const int nDots = 3 * CharWidth(hFont, '.');
            int nWidth = kTextStartX;
            for (int i = 0; i < nFits; ++i)
                nWidth += CharWidth(hFont, static_cast<kchar>(DisplayChar(i)));
            nEnd = nFits;
            while (nEnd > 0 && nWidth + nDots > nDrawWidth) {
                --nEnd;
                nWidth -= CharWidth(hFont, static_cast<kchar>(DisplayChar(nEnd)));
            }
            // At least the last three characters give way to the dots (fewer texts have none).
            nEnd = std::max(std::min(nEnd, nCount - 3), 0);
            bDots = true;
        }
    }
    int x = kTextStartX;
    const int y = GetYStart();
    for (int i = 0; i < nEnd; ++i)
        x += DrawChar(static_cast<kchar>(DisplayChar(i)), hFont, i, x, y);
    if (!bDots)
        return;
    g_pTeskSurface->SetTextColor(GetPaintTextColor());
    for (int i = 0; i < 3; ++i) {
        g_pTeskSurface->SetTextPos(x, y);
        g_pTeskSurface->PrintChar('.');
        x += CharWidth(hFont, '.');
    }
}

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
    const bool bEnglish = (wszName[0] == 'E' || wszName[0] == 'e') &&
                          (wszName[1] == 'N' || wszName[1] == 'n') && wszName[2] == 0;
    if (wszName[0] == 0 || bEnglish)
        return 0;
    int nWide = 0, nTall = 0;
    g_pTeskSurface->GetTextSize(m_hSmallFont, wszName, nWide, nTall);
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
    const int x = m_bComposing ? 0 : nWide - m_nLanguageInset;
    g_pTeskSurface->SetDrawColor(GetPaintTextColor());
    g_pTeskSurface->FillRect(x, 2, x + nBoxWide, nTall - 2);
    g_pTeskSurface->SetTextFont(m_hSmallFont);
    g_pTeskSurface->SetTextColor(GetBgColor());
    const int nSmallTall = g_pTeskSurface->GetFontHeight(m_hSmallFont);
    g_pTeskSurface->SetTextPos(x + 1, (nTall - nSmallTall) / 2);
    g_pTeskSurface->PrintText(wszName, K_WideStringLength(wszName));
}

void TextEntry::ToggleInputLanguage()
{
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
    K_CopyWide(m_wszComposition, pwszText ? pwszText : u"", 256);
    Repaint();
}

void TextEntry::OnShowCandidates()
{
    OnHideCandidates();
    if (g_pTeskInput->GetCandidateCount() > 0)
        BuildCandidatesMenu();
}

void TextEntry::OnHideCandidates()
{
    if (!m_pIMECandidates)
        return;
    m_pIMECandidates->SetVisible(false);
    m_pIMECandidates->MarkForDeletion();
    m_pIMECandidates = nullptr;
}

// The page's texts and highlight follow the input method; the menu is made again for them.
void TextEntry::OnUpdateCandidates()
{
    if (g_pTeskInput->GetCandidateCount() <= 0) {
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
    if (nPageSize <= 0)
        nPageSize = nCount;
    int nPageStart = g_pTeskInput->GetCandidateListPageStart();
    if (nSelected < nPageStart || nSelected >= nPageStart + nPageSize)
        nPageStart = nSelected / nPageSize * nPageSize;
    m_pIMECandidates = new Menu(this, "IMECandidatesMenu");
    m_pIMECandidates->SetFont(m_hFont);
    const int nFirstNumber = g_pTeskInput->CandidatesNumberFromOne() ? 1 : 0;
    int nHighlight = -1;
    for (int i = nPageStart; i < std::min(nPageStart + nPageSize, nCount); ++i) {
        kchar wszCandidate[64] = {};
        g_pTeskInput->GetCandidate(i, wszCandidate, sizeof(wszCandidate));
        wszCandidate[63] = 0;
        char szNumber[16];
        K_Format(szNumber, sizeof(szNumber), "%d ", i - nPageStart + nFirstNumber);
        kchar wszText[80];
        int nLength = 0;
        for (const char* p = szNumber; *p; ++p)
            wszText[nLength++] = static_cast<kchar>(*p);
        K_CopyWide(wszText + nLength, wszCandidate, 80 - nLength);
        const int nId = m_pIMECandidates->AddMenuItem("Candidate", wszText, "", this);
        if (i == nSelected)
            nHighlight = nId;
    }
    m_pIMECandidates->SetKeyboardInputEnabled(false);
    m_pIMECandidates->AddActionSignalTarget(this);
    m_pIMECandidates->SetVisible(true);
    m_pIMECandidates->InvalidateLayout(true);
    if (nHighlight >= 0)
        m_pIMECandidates->HighlightItem(nHighlight);
    int x = 0, y = 0;
    CursorToPixelSpace(m_nCursorPos, x, y);
    y = GetTall();
    LocalToScreen(x, y);
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int nMenuWide = 0, nMenuTall = 0;
    m_pIMECandidates->GetSize(nMenuWide, nMenuTall);
    if (x + nMenuWide > nScreenWide)
        x = nScreenWide - nMenuWide;
    if (y + nMenuTall > nScreenTall)
        y -= GetTall() + nMenuTall;
    m_pIMECandidates->SetPos(std::max(x, 0), std::max(y, 0));
}

namespace {

// A menu entry's text: a name beginning with '#' is a localisation token.
void LocalizedName(const kchar* pwszName, kchar* pwszOut, int nOutChars)
{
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
    const int nLanguages = std::min(g_pTeskInput->GetInputLanguages(languages, 32), 32);
    if (nLanguages > 0) {
        Menu* pLanguages = new Menu(this, "LanguageMenu");
        pLanguages->SetFont(m_hFont);
        for (int i = 0; i < nLanguages; ++i) {
            kchar wszName[128];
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
        if (nModes <= 0)
            continue;
        Menu* pModes = new Menu(this, mode.pszMenu);
        pModes->SetFont(m_hFont);
        for (int i = 0; i < nModes; ++i) {
            modes[i].m_wszMenuName[127] = 0;
            const int nId = pModes->AddCheckableMenuItem(
                mode.pszItem, modes[i].m_wszMenuName,
                new KeyValues(mode.pszMessage, "handle", modes[i].m_nHandle), this);
            pModes->SetItemChecked(nId, modes[i].m_bActive != 0);
        }
        pMenu->AddCascadingMenuItem(mode.pszItem, mode.pszText, "", this, pModes);
    }
}

} // namespace tesk
