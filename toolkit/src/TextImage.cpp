/*
 * Stores a text as wide characters and measures, wraps, shortens and paints it in one font at a
 * time. The setters only store a value and mark the layout; Paint brings line breaks and the
 * ellipsis position up to date before it draws, while GetTextSize works out the breaks anew at
 * each call. Layout, measuring and painting all walk the text through StepAt, so they agree on
 * what counts as one character. Breaks and the ellipsis position are indexes into the stored text,
 * but widths and drawn runs come from the shown text, which lacks hot-key marks and carriage
 * returns; m_ShownIndex maps the first to the second.
 */
#include "toolkit/TextImage.h"

#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <algorithm>
#include <cwctype>

namespace tesk {

namespace {

// Narrow texts are UTF-8; the localisation interface converts them when it is there (start-up
// does not require it).
void ToWide(const char* pszText, kchar* pwszOut, int nOutBytes)
{
    if (g_pLocalize)
        g_pLocalize->ConvertAnsiToUnicode(pszText, pwszOut, nOutBytes);
    else
        K_UTF8ToUnicode(pszText, pwszOut, nOutBytes);
}

void ToNarrow(const kchar* pwszText, char* pszOut, int nOutBytes)
{
    if (g_pLocalize)
        g_pLocalize->ConvertUnicodeToAnsi(pwszText, pszOut, nOutBytes);
    else
        K_UnicodeToUTF8(pwszText, pszOut, nOutBytes);
}

// Maps one character to one character, so capitals never change the length of a text or the
// indexes into it.
kchar ToUpper(kchar ch)
{
    return static_cast<kchar>(std::towupper(static_cast<wint_t>(ch)));
}

bool IsControl(kchar ch)
{
    return std::iswcntrl(static_cast<wint_t>(ch)) != 0;
}

// Whether the user interface language breaks lines between ideographs: asked once per process,
// when the first text image turns wrapping on. -1 not asked yet.
int s_nIdeographBreaks = -1;

bool UsesIdeographBreaks()
{
    // The answer is kept for the whole process, also when it was reached without a scheme
    // interface or a language name, which both count as no.
    if (s_nIdeographBreaks < 0) {
        const char* pszLanguage = g_pTeskScheme ? g_pTeskScheme->GetLanguage() : nullptr;
        s_nIdeographBreaks = 0;
        for (const char* pszName : {"japanese", "schinese", "tchinese"})
            if (pszLanguage && K_CompareNoCase(pszLanguage, pszName) == 0)
                s_nIdeographBreaks = 1;
    }
    return s_nIdeographBreaks == 1;
}

constexpr kchar EMPTY_TEXT[] = {0};

} // namespace

TextImage::TextImage(const kchar* pwszText)
{
    SetText(pwszText);
}

TextImage::TextImage(const char* pszText)
{
    SetText(pszText);
}

TextImage::~TextImage()
{
    delete[] m_pwszText;
}

// ---- Text ----

void TextImage::SetText(const kchar* pwszText, bool bClearToken)
{
    // A null text is stored as an empty one, so past this point there is always a string to
    // measure and copy.
    if (!pwszText)
        pwszText = EMPTY_TEXT;
    const int nLength = std::min(K_WideStringLength(pwszText), MAX_TEXT_LENGTH);
    // The buffer only grows. A size of 6 holds 5 characters and the terminator: a text of 5 reuses
    // it, a text of 6 gets a new buffer of 7. With a size of 0 even an empty text allocates, for
    // its terminator.
    if (nLength >= m_nTextBufferSize) {
        // Copied before the old buffer goes: the text may be a part of it.
        kchar* pwszNew = new kchar[nLength + 1];
        K_CopyBytes(pwszNew, pwszText, nLength * static_cast<int>(sizeof(kchar)));
        delete[] m_pwszText;
        m_pwszText = pwszNew;
        m_nTextBufferSize = static_cast<uint16_t>(nLength + 1);
    } else {
        // The new text may lie inside this same buffer, so the two ranges can overlap.
        K_MoveBytes(m_pwszText, pwszText, nLength * static_cast<int>(sizeof(kchar)));
    }
    m_pwszText[nLength] = 0;
    m_nTextLength = static_cast<uint16_t>(nLength);
    if (bClearToken)
        m_nUnlocalizedTextSymbol = INVALID_LOCALIZE_STRING_INDEX;
    // Breaks and indents are indexes and positions for the old text and mean nothing for the new
    // one.
    m_LineBreaks.RemoveAll();
    m_LineXIndent.RemoveAll();
    InvalidateLayout();
}

void TextImage::SetText(const char* pszText)
{
    if (!pszText)
        pszText = "";
    // A leading '#' marks a localisation token. If it is found, its value becomes the text and its
    // index is remembered; if not, the string is shown as it stands, '#' included.
    if (pszText[0] == '#' && g_pLocalize) {
        m_nUnlocalizedTextSymbol = g_pLocalize->FindIndex(pszText + 1);
        if (m_nUnlocalizedTextSymbol != INVALID_LOCALIZE_STRING_INDEX) {
            SetText(g_pLocalize->GetValueByIndex(m_nUnlocalizedTextSymbol));
            return;
        }
    } else {
        // A plain text: the token of an earlier text no longer describes what is shown.
        m_nUnlocalizedTextSymbol = INVALID_LOCALIZE_STRING_INDEX;
    }
    // A literal text passes through this fixed buffer, so 1024 units with the terminator is the
    // most it can have here, whatever MAX_TEXT_LENGTH allows.
    kchar wszText[1024];
    ToWide(pszText, wszText, sizeof(wszText));
    SetText(wszText);
}

void TextImage::GetText(kchar* pwszBuffer, int nBufferBytes)
{
    const int nChars = nBufferBytes / static_cast<int>(sizeof(kchar));
    if (!pwszBuffer || nChars <= 0)
        return;
    // One place is kept for the terminator: a buffer of 5 characters receives at most 4. A text
    // that was cut is not reported to the caller.
    const int nCopy = std::min(static_cast<int>(m_nTextLength), nChars - 1);
    const bool bUpper = (m_nFlags & FLAG_ALL_CAPS) != 0;
    for (int i = 0; i < nCopy; ++i)
        pwszBuffer[i] = bUpper ? ToUpper(m_pwszText[i]) : m_pwszText[i];
    pwszBuffer[nCopy] = 0;
}

void TextImage::GetText(char* pszBuffer, int nBufferBytes)
{
    if (!pszBuffer || nBufferBytes <= 0)
        return;
    const kchar* pwszText = m_pwszText ? m_pwszText : EMPTY_TEXT;
    if (!(m_nFlags & FLAG_ALL_CAPS)) {
        ToNarrow(pwszText, pszBuffer, nBufferBytes);
        return;
    }
    // Capitals are made in a copy, because the stored text keeps its own case and the switch can
    // be turned off again. Hot-key marks stay in the result.
    CUtlGrowArray<kchar> upper(0, m_nTextLength + 1);
    for (int i = 0; i < m_nTextLength; ++i)
        upper.AddToTail(ToUpper(pwszText[i]));
    upper.AddToTail(0);
    ToNarrow(&upper[0], pszBuffer, nBufferBytes);
}

void TextImage::GetUnlocalizedText(char* pszBuffer, int nBufferBytes)
{
    // Without a token the current text is given instead, so the caller gets a '#' name only when
    // the text came from the localisation table.
    if (m_nUnlocalizedTextSymbol == INVALID_LOCALIZE_STRING_INDEX || !g_pLocalize) {
        GetText(pszBuffer, nBufferBytes);
        return;
    }
    const char* pszName = g_pLocalize->GetNameByIndex(m_nUnlocalizedTextSymbol);
    K_Format(pszBuffer, nBufferBytes, "#%s", pszName ? pszName : "");
}

StringIndex_t TextImage::GetUnlocalizedTextSymbol()
{
    return m_nUnlocalizedTextSymbol;
}

// ---- Fonts, size and switches ----

void TextImage::SetFont(HFont hFont)
{
    m_hFont = hFont;
    InvalidateLayout();
}

HFont TextImage::GetFont()
{
    // The fallback font counts only once the ellipsis search has found the main font too wide;
    // setting it with SetUseFallbackFont is not enough.
    return (m_nFlags & FLAG_FALLBACK_IN_USE) ? m_hFallbackFont : m_hFont;
}

void TextImage::SetSize(int nWide, int nTall)
{
    // The layout depends on the size and the draw width, and every other change marks it: a frame
    // sizes its title at each paint.
    int nOldWide = 0, nOldTall = 0;
    Image::GetSize(nOldWide, nOldTall);
    // The draw width is compared too, since SetDrawWidth can have moved it away from the image
    // width.
    if (nWide == nOldWide && nTall == nOldTall && m_nDrawWidth == nWide)
        return;
    Image::SetSize(nWide, nTall);
    m_nDrawWidth = nWide;
    InvalidateLayout();
}

void TextImage::GetContentSize(int& nWide, int& nTall)
{
    GetTextSize(nWide, nTall);
}

void TextImage::SetDrawWidth(int nWidth)
{
    m_nDrawWidth = nWidth;
    InvalidateLayout();
}

void TextImage::ResizeImageToContent()
{
    int nWide = 0, nTall = 0;
    GetContentSize(nWide, nTall);
    // This also sets the draw width to the measured width, so later wrapping works with the widest
    // line and no longer with the width used for measuring.
    SetSize(nWide, nTall);
}

// Every switch changes how the text lays out, so each marks the layout.
void TextImage::SetFlag(uint8_t nFlag, bool bOn)
{
    if (bOn)
        m_nFlags |= nFlag;
    else
        m_nFlags &= static_cast<uint8_t>(~nFlag);
    InvalidateLayout();
}

void TextImage::TurnOnWrapping(uint8_t nFlag)
{
    SetFlag(nFlag, true);
    // Only wrapping reads this flag, so it can stay set after wrapping is turned off.
    if (UsesIdeographBreaks())
        m_nFlags |= FLAG_IDEOGRAPH_BREAKS;
}

void TextImage::SetWrap(bool bWrap)
{
    if (bWrap)
        TurnOnWrapping(FLAG_WRAP);
    else
        SetFlag(FLAG_WRAP, false);
}

void TextImage::SetCenterWrap(bool bWrap)
{
    if (bWrap)
        TurnOnWrapping(FLAG_CENTER_WRAP);
    else
        SetFlag(FLAG_CENTER_WRAP, false);
}

void TextImage::SetNoShortcutSyntax(bool bNoShortcuts)
{
    SetFlag(FLAG_NO_SHORTCUTS, bNoShortcuts);
}

void TextImage::SetUseFallbackFont(bool bFallback, HFont hFallback)
{
    m_hFallbackFont = hFallback;
    SetFlag(FLAG_USE_FALLBACK, bFallback);
}

void TextImage::SetAllCaps(bool bAllCaps)
{
    SetFlag(FLAG_ALL_CAPS, bAllCaps);
}

// ---- The walk over the text ----

TextImage::TextStep TextImage::StepAt(int nIndex) const
{
    const kchar ch = m_pwszText[nIndex];
    if (ch == '&' && !(m_nFlags & FLAG_NO_SHORTCUTS)) {
        // Looking one character ahead stays inside the buffer, because a last '&' is followed by
        // the terminator and so counts as a mark. "A&&B" gives steps at 0, 1 and 3, the middle one
        // two characters long and drawn as a single '&'.
        if (m_pwszText[nIndex + 1] == '&')
            return {nIndex, 2, ch, false};
        return {nIndex, 1, ch, true};
    }
    return {nIndex, 1, (m_nFlags & FLAG_ALL_CAPS) ? ToUpper(ch) : ch, false};
}

// Line ends and carriage returns are not drawn, so they take no room either.
int TextImage::StepWidth(const TextStep& step, HFont hFont) const
{
    if (step.m_bHotkeyMark || step.m_ch == '\r' || step.m_ch == '\n')
        return 0;
    UpdateShownText(hFont);
    const int nShown = m_ShownIndex[step.m_nStart];
    return nShown >= 0 ? m_ShownUnits[nShown].m_nWide : 0;
}

// Builds the shown text, its map and its measured units for one font. Only the font is compared
// here, so a change of text, capitals or shortcut handling has to clear m_bShownValid, or old
// widths would be used.
void TextImage::UpdateShownText(HFont hFont) const
{
    if (m_bShownValid && m_hShownFont == hFont)
        return;
    m_ShownText.RemoveAll();
    m_ShownIndex.RemoveAll();
    m_ShownIndex.AddManyToTail(m_nTextLength);
    for (int i = 0; i < m_nTextLength;) {
        const TextStep step = StepAt(i);
        // Each stored character gets an entry, -1 when nothing is shown for it. "a&b" is shown as
        // "ab" with the map 0, -1, 1; "A&&B" as "A&B" with 0, 1, -1, 2.
        for (int k = 0; k < step.m_nLength; ++k)
            m_ShownIndex[i + k] = -1;
        if (!step.m_bHotkeyMark && step.m_ch != '\r')
            m_ShownIndex[i] = m_ShownText.AddToTail(step.m_ch);
        i += step.m_nLength;
    }
    m_ShownUnits.RemoveAll();
    m_ShownUnits.AddManyToTail(m_ShownText.Count());
    g_pTeskSurface->LayoutText(hFont, m_ShownText.Base(), m_ShownText.Count(), m_ShownUnits.Base());
    g_pTeskSurface->GetTextInkBeyondLine(hFont, m_ShownText.Base(), m_ShownText.Count(),
                                         m_nShownInkAbove, m_nShownInkBelow);
    m_hShownFont = hFont;
    m_bShownValid = true;
}

bool TextImage::IsWrapping() const
{
    return (m_nFlags & (FLAG_WRAP | FLAG_CENTER_WRAP)) != 0;
}

// Tells whether a step begins a new line, either as a line end or at a recorded break. Only the
// next unused break is compared, so a caller must walk from the first character, start nNextBreak
// at 0 and ask once for each step.
bool TextImage::StartsLine(const TextStep& step, int& nNextBreak) const
{
    if (step.m_ch == '\n')
        return true;
    if (IsWrapping() && nNextBreak < m_LineBreaks.Count() &&
        m_LineBreaks[nNextBreak] == step.m_nStart) {
        ++nNextBreak;
        return true;
    }
    return false;
}

// ---- Layout ----

void TextImage::RecalculateEllipsesPosition()
{
    // This clears the pending mark, so Paint must work out the line breaks before it gets here.
    // Wrapped texts and texts with a line end get no ellipsis.
    m_nFlags &= static_cast<uint8_t>(~FLAG_LAYOUT_PENDING);
    m_nEllipsesPosition = -1;
    if (IsWrapping())
        return;
    for (int i = 0; i < m_nTextLength; ++i)
        if (m_pwszText[i] == '\n')
            return;
    if (m_nDrawWidth == 0)
        m_nDrawWidth = GetWide();
    if (!FindEllipsesPosition(GetFont()))
        return;
    // The fallback font is tried only after the main font has failed. The search runs again with
    // it, and may find that the text now fits or give another place to cut.
    if ((m_nFlags & FLAG_USE_FALLBACK) && m_hFallbackFont != INVALID_FONT) {
        m_nFlags |= FLAG_FALLBACK_IN_USE;
        m_nEllipsesPosition = -1;
        FindEllipsesPosition(m_hFallbackFont);
    }
}

// Finds where the ellipsis must start, or returns false if the text fits. With a draw width of 10
// and every character and dot 1 wide, the eighth character is the first to fail (3 + 7 + 1 > 10).
// A text of 10 still fits whole, as 7 + 3 is not above 10; one of 12 is cut at index 7, leaving 7
// characters and 3 dots.
bool TextImage::FindEllipsesPosition(HFont hFont)
{
    const int nEllipsisWide = 3 * g_pTeskSurface->GetCharWidth(hFont, '.');
    int x = 0;
    bool bFirst = true;
    int nMark = -1; // a hot-key mark just before the character: a cut there takes it too
    for (int i = 0; i < m_nTextLength;) {
        const TextStep step = StepAt(i);
        i += step.m_nLength;
        if (step.m_bHotkeyMark) {
            nMark = step.m_nStart;
            continue;
        }
        if (step.m_ch == '\r')
            continue;
        const int nCharWide = StepWidth(step, hFont);
        const int nCut = nMark >= 0 ? nMark : step.m_nStart;
        nMark = -1;
        // The first drawn character is never cut, even if it is wider than the space.
        if (bFirst) {
            x = nCharWide;
            bFirst = false;
            continue;
        }
        if (nEllipsisWide + x + nCharWide > m_nDrawWidth) {
            // Lack of room for the dots matters only if the text really has to be cut, so the rest
            // is measured first. That settles the answer either way.
            int nRestWide = nCharWide;
            for (int j = i; j < m_nTextLength;) {
                const TextStep rest = StepAt(j);
                nRestWide += StepWidth(rest, hFont);
                j += rest.m_nLength;
            }
            if (x + nRestWide <= m_nDrawWidth)
                return false; // the whole rest fits behind what came before
            m_nEllipsesPosition = nCut;
            return true;
        }
        x += nCharWide;
    }
    return false;
}

void TextImage::RecalculateNewLinePositions()
{
    const HFont hFont = GetFont();
    const bool bIdeographs = (m_nFlags & FLAG_IDEOGRAPH_BREAKS) != 0;
    m_LineBreaks.RemoveAll();
    m_LineXIndent.RemoveAll();
    int nLineWide = 0;
    int nWordStart = 0;
    bool bInWord = false;
    bool bFirstWordOfLine = false;
    bool bLineHasContent = false; // anything but control characters and hot-key marks
    bool bPrevAllowsBreak = false;
    for (int i = 0; i < m_nTextLength;) {
        const TextStep step = StepAt(i);
        const kchar ch = step.m_ch;
        if (ch == '\r') {
            ++i;
            continue;
        }
        if (ch == '\n') {
            nLineWide = 0;
            bLineHasContent = bInWord = bPrevAllowsBreak = false;
            ++i;
            continue;
        }
        if (K_IsBreakingSpace(ch)) {
            bInWord = false;
        } else if (!bInWord || bPrevAllowsBreak) {
            // A hot-key mark in front of a word is taken as the word's start, so the mark moves to
            // the next line along with it.
            nWordStart = i;
            bInWord = true;
            bFirstWordOfLine = !bLineHasContent;
        }
        bPrevAllowsBreak = bIdeographs && K_CanBreakLineBetween(&m_pwszText[i]);
        const int nCharWide = StepWidth(step, hFont);
        const bool bContent = !step.m_bHotkeyMark && !IsControl(ch);
        nLineWide += nCharWide;
        // The first thing on a line stays there however wide it is.
        if (nLineWide > m_nDrawWidth && bLineHasContent) {
            // With a width of 5 and characters 1 wide, "abcdefg" breaks at index 5, where the
            // width reaches 6; "fg" forms the next line, and its width starts at 1 for the 'f'.
            if (bFirstWordOfLine) {
                // A word longer than the line: its rest starts the next line at this
                // character, which counts in that line only.
                m_LineBreaks.AddToTail(i);
                nLineWide = nCharWide;
                nWordStart = i;
                bLineHasContent = bContent;
                i += step.m_nLength;
                continue;
            }
            // The word moves to the next line and is measured again there.
            m_LineBreaks.AddToTail(nWordStart);
            // With a width of 5, "ab cde" overflows at the 'e'. The break goes to index 3 and the
            // walk returns there, so 'c' and 'd' are measured again from 0, as the first word of
            // the new line.
            i = nWordStart;
            nLineWide = 0;
            bLineHasContent = bInWord = bPrevAllowsBreak = false;
            continue;
        }
        bLineHasContent = bLineHasContent || bContent;
        i += step.m_nLength;
    }
    RecalculateCenterWrapIndents();
}

void TextImage::RecalculateCenterWrapIndents()
{
    m_LineXIndent.RemoveAll();
    const HFont hFont = GetFont();
    if (!(m_nFlags & FLAG_CENTER_WRAP) || hFont == INVALID_FONT)
        return;
    WalkLineWidths(hFont, [this](int nLineWide) {
        m_LineXIndent.AddToTail(static_cast<int>((m_nDrawWidth - nLineWide) * 0.5f));
    });
}

// Hands over the width of each line when the next one starts, and the last one after the loop. An
// empty text therefore counts as one line of width 0, and "ab\n" as two lines.
template <class OnLine> void TextImage::WalkLineWidths(HFont hFont, OnLine onLine) const
{
    int nLineWide = 0;
    int nNextBreak = 0;
    for (int i = 0; i < m_nTextLength;) {
        const TextStep step = StepAt(i);
        i += step.m_nLength;
        if (StartsLine(step, nNextBreak)) {
            onLine(nLineWide);
            nLineWide = 0;
        }
        nLineWide += StepWidth(step, hFont);
    }
    onLine(nLineWide);
}

// ---- Painting and measuring ----

void TextImage::Paint()
{
    if (m_nTextLength == 0 || m_hFont == INVALID_FONT)
        return;
    if (m_nFlags & FLAG_LAYOUT_PENDING) {
        // Both steps can change what is drawn, and the second can also switch to the fallback
        // font, so the font is asked for only after them.
        if (IsWrapping())
            RecalculateNewLinePositions();
        RecalculateEllipsesPosition();
    }
    const HFont hFont = GetFont();
    DrawSetTextColor(GetColor());
    DrawSetTextFont(hFont);
    const int nLineTall = g_pTeskSurface->GetFontHeight(hFont);
    const bool bCentred = (m_nFlags & FLAG_CENTER_WRAP) != 0;
    int nLine = 0;
    int x = bCentred && m_LineXIndent.Count() > 0 ? m_LineXIndent[0] : 0;
    int nNextBreak = 0;
    // The shown units waiting to be drawn as one run from nRunX: a line, or its part between
    // hot-key marks.
    UpdateShownText(hFont);
    // The first line is moved down by the ink that rises above it, the same amount GetTextSize
    // adds to the height.
    int y = m_nShownInkAbove;
    int nRunStart = -1, nRunEnd = 0, nRunX = 0;
    const auto drawRun = [&]() {
        if (nRunStart >= 0)
            DrawPrintTextAt(nRunX, y, &m_ShownText[nRunStart], nRunEnd - nRunStart);
        nRunStart = -1;
    };
    for (int i = 0; i < m_nTextLength;) {
        const TextStep step = StepAt(i);
        // A cut is always at the start of a step, either a character or the mark before it, so
        // this comparison cannot jump over it. What was collected is drawn first and nothing after
        // the dots.
        if (step.m_nStart == m_nEllipsesPosition) {
            drawRun();
            const int nDotWide = g_pTeskSurface->GetCharWidth(hFont, '.');
            for (int nDot = 0; nDot < 3; ++nDot, x += nDotWide)
                DrawPrintCharAt(x, y, '.');
            break;
        }
        i += step.m_nLength;
        if (step.m_ch == '\r')
            continue;
        if (StartsLine(step, nNextBreak)) {
            // The waiting run belongs to the old line and must be drawn before x and y change.
            drawRun();
            y += nLineTall;
            ++nLine;
            x = bCentred && nLine < m_LineXIndent.Count() ? m_LineXIndent[nLine] : 0;
            if (step.m_ch == '\n')
                continue;
        }
        if (step.m_bHotkeyMark) {
            // The run ends here so that the underscore is drawn before the character it marks. x
            // stays the same, which puts both in one place.
            drawRun();
            DrawPrintCharAt(x, y, '_'); // the next character is drawn over it
            continue;
        }
        if (nRunStart < 0) {
            nRunStart = m_ShownIndex[step.m_nStart];
            nRunX = x;
        }
        // Carriage returns are not in the shown text, so a run stays unbroken across them and its
        // end is simply the last unit plus one.
        nRunEnd = m_ShownIndex[step.m_nStart] + 1;
        x += StepWidth(step, hFont);
    }
    drawRun();
}

void TextImage::GetTextSize(int& nWide, int& nTall)
{
    nWide = nTall = 0;
    if (m_hFont == INVALID_FONT)
        return;
    // The breaks are made anew even if the layout is not pending, and the pending mark is left as
    // it is, so a later Paint still does its own work.
    if (IsWrapping())
        RecalculateNewLinePositions();
    const HFont hFont = GetFont();
    int nLines = 0;
    WalkLineWidths(hFont, [&](int nLineWide) {
        nWide = std::max(nWide, nLineWide);
        ++nLines;
    });
    UpdateShownText(hFont);
    // An empty text with a valid font is still one line tall; without a font both sizes stay 0.
    nTall = nLines * g_pTeskSurface->GetFontHeight(hFont) + m_nShownInkAbove + m_nShownInkBelow;
}

} // namespace tesk
