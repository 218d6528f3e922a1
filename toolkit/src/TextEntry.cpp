// tesk::TextEntry, the editing engine: the text model, editing operations, undo, cursor and
// selection rules, keys, mouse, focus, the clipboard, drag and drop, the edit menu and the
// settings. Line layout, scrolling, painting and the input method are in TextEntryLayout.cpp.
#include "toolkit/TextEntry.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/Menu.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/clipboardtext.h"

#include <algorithm>
#include <vector>

namespace tesk {

namespace {

constexpr const char* kWarningSound = "Resource\\warning.wav";

bool IsWhiteSpace(kchar ch)
{
    return K_IsBreakingSpace(ch);
}

bool IsControlChar(kchar ch)
{
    return ch < 32 || (ch >= 127 && ch < 160);
}

// True while either key of a left/right pair is held, so Shift, Ctrl and Alt count the same on
// both sides of the keyboard.
bool IsPairDown(KeyCode nLeft, KeyCode nRight)
{
    return g_pTeskInput->IsKeyDown(nLeft) || g_pTeskInput->IsKeyDown(nRight);
}

// Narrow text (UTF-8) to wide, in a buffer sized for the whole text.
std::vector<kchar> ToWide(const char* pszText)
{
    const int nLength = K_StringLength(pszText);
    // UTF-8 never needs fewer bytes than the UTF-16 units it decodes to, so the byte length is
    // enough room. The vector starts zeroed and has two spare units, which keeps the result
    // terminated.
    std::vector<kchar> wide(static_cast<size_t>(nLength) + 2, 0);
    const int nBytes = static_cast<int>(wide.size() * sizeof(kchar));
    if (g_pLocalize)
        g_pLocalize->ConvertAnsiToUnicode(pszText, wide.data(), nBytes);
    else
        K_UTF8ToUnicode(pszText, wide.data(), nBytes);
    return wide;
}

// Wide characters to narrow text (UTF-8), cut to fit the buffer; needs room for a terminator.
void ToNarrow(const kchar* pwszText, int nCount, char* pszBuffer, int nBufferBytes)
{
    // The source is a range inside the text and need not end in a zero, while both converters take
    // a terminated string. Hence the copy with a zero added.
    std::vector<kchar> terminated(pwszText, pwszText + nCount);
    terminated.push_back(0);
    if (g_pLocalize)
        g_pLocalize->ConvertUnicodeToAnsi(terminated.data(), pszBuffer, nBufferBytes);
    else
        K_UnicodeToUTF8(terminated.data(), pszBuffer, nBufferBytes);
}

} // namespace

void TextEntry::DeclareClassMaps(ClassMapBuilder<TextEntry>& maps)
{
    // These names are the ones other code sends: the edit menu posts "DoCutSelected",
    // "DoCopySelected" and "DoPaste", and PasteText sends "DoPaste" to the next control. A name
    // changed here must be changed there too.
    maps.Message<&TextEntry::DoCutSelected>("DoCutSelected");
    maps.Message<&TextEntry::DoCopySelected>("DoCopySelected");
    maps.Message<&TextEntry::DoPaste>("DoPaste");
    maps.Message<&TextEntry::OnLanguageChanged>("DoLanguageChanged", "handle");
    maps.Message<&TextEntry::OnConversionModeChanged>("DoConversionModeChanged", "handle");
    maps.Message<&TextEntry::OnSentenceModeChanged>("DoSentenceModeChanged", "handle");
    maps.Message<&TextEntry::OnCompositionString>("DoCompositionString", "string");
    maps.Message<&TextEntry::OnShowCandidates>("DoShowIMECandidates");
    maps.Message<&TextEntry::OnHideCandidates>("DoHideIMECandidates");
    maps.Message<&TextEntry::OnUpdateCandidates>("DoUpdateIMECandidates");
    maps.Message<&TextEntry::OnSetText>("SetText", "text");
    maps.Message<&TextEntry::OnScrollBarSliderMoved>("ScrollBarSliderMoved");
    maps.Message<&TextEntry::SetState>("SetState", "state");
}

// ---- Construction ----

TextEntry::TextEntry(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    // The list of breaks is never left empty: the sentinel goes in here and again in
    // ResetLineBreaks, so a search through the breaks has an entry to end on.
    m_LineBreaks.AddToTail(kLineBreakSentinel);
    AddOverridableColor("disabledFgColor_override", &m_DisabledFgColor);
    AddOverridableColor("disabledBgColor_override", &m_DisabledBgColor);
    AddOverridableColor("selectionColor_override", &m_SelectionColor);
    AddOverridableColor("selectionTextColor_override", &m_SelectionTextColor);
    AddOverridableColor("defaultSelectionBG2Color_override", &m_UnfocusedSelectionColor);
    // The global interfaces may still be null while a control is being constructed. This line
    // tests for that, and so does ResetCursorBlink, which is called further down.
    m_nSavedInputLanguage = g_pTeskInput ? g_pTeskInput->GetEnglishInputLanguage() : 0;
    SetTripleClickEnabled(true);
    SetCursor(CURSOR_IBEAM);
    SetDropEnabled(true, 1.0f);
    ResetCursorBlink();
    InvalidateLayout();
}

TextEntry::~TextEntry()
{
    delete m_pEditMenu;
    delete m_pIMECandidates;
}

// ---- Text ----

void TextEntry::SetText(const char* pszText)
{
    SetTextFromNarrow(pszText, false);
}

// '#' tokens are looked up while token lookup is on; anything else is converted whole.
void TextEntry::SetTextFromNarrow(const char* pszText, bool bInsert)
{
    if (!pszText)
        pszText = "";
    const kchar* pwszLocalized = nullptr;
    // A token that is not found leaves the pointer null and is then converted like ordinary text,
    // so "#Missing" would be shown literally.
    if (pszText[0] == '#' && m_bLocalizeTokens && g_pLocalize)
        pwszLocalized = g_pLocalize->Find(pszText);
    // Declared outside the branch because the pointer may refer to its storage, which must live
    // until the insert or set below has finished.
    std::vector<kchar> converted;
    if (!pwszLocalized) {
        converted = ToWide(pszText);
        pwszLocalized = converted.data();
    }
    if (bInsert)
        InsertStringWide(pwszLocalized);
    else
        SetTextWide(pwszLocalized);
}

// Replaces the whole text from code. Characters go through SetCharAt and not InsertChar, so the
// numeric filter, the length limit and the append-only trimming do not apply here; only '\r' is
// dropped.
void TextEntry::SetTextWide(const kchar* pwszText)
{
    ReplaceText(0, m_TextStream.Count(), nullptr, 0);
    if (pwszText) {
        for (const kchar* p = pwszText; *p; ++p) {
            if (*p != '\r')
                SetCharAt(*p, m_TextStream.Count());
        }
    }
    NoteWholeTextChanged();
    // GotoTextStart may plant a selection anchor if Shift is held, because it runs SelectCheck.
    // SelectNone therefore has to come after it.
    GotoTextStart();
    SelectNone();
    // SetCharAt marked the data as changed. Clearing the mark means text set by code posts no
    // "TextChanged"; OnDrop sets the mark again because a drop is a user's edit.
    m_bDataChanged = false;
    ResetLineBreaks();
    InvalidateLayout();
}

// Overwrites the character at the index, or appends when the index is at or past the end. With
// "ab" and index 4, two filler characters are added first, and the new one then lands at index 4.
void TextEntry::SetCharAt(kchar ch, int nIndex)
{
    if (ch == '\n' || ch == 0) {
        ResetLineBreaks();
    }
    if (nIndex < 0)
        return;
    const int nCount = m_TextStream.Count();
    if (nIndex > nCount)
        ReplaceText(nCount, 0, nullptr, nIndex - nCount); // spaces up to the index
    ReplaceText(nIndex, nIndex < nCount ? 1 : 0, &ch, 1);
    m_bDataChanged = true;
}

void TextEntry::GetTextWide(kchar* pwszBuffer, int nBufferBytes)
{
    GetTextRangeWide(pwszBuffer, nBufferBytes, 0, m_TextStream.Count());
}

void TextEntry::GetText(char* pszBuffer, int nBufferBytes)
{
    GetTextRange(pszBuffer, nBufferBytes, 0, m_TextStream.Count());
}

void TextEntry::GetTextRangeWide(kchar* pwszBuffer, int nBufferBytes, int nStart, int nCount)
{
    // The size is given in bytes, and one unit is kept for the terminator. With two-byte
    // characters, a 10-byte buffer holds 5 units, so at most 4 characters are copied.
    const int nChars = nBufferBytes / static_cast<int>(sizeof(kchar));
    if (!pwszBuffer || nChars < 1)
        return;
    nStart = std::clamp(nStart, 0, m_TextStream.Count());
    // The start is clamped first, so the end can be clamped against it. A negative count becomes
    // zero and gives an empty string; a range past the end is shortened.
    const int nEnd = std::clamp(nStart + std::max(nCount, 0), nStart, m_TextStream.Count());
    const int nCopy = std::min(nEnd - nStart, nChars - 1);
    m_TextStream.CopyOut(nStart, nStart + nCopy, pwszBuffer);
    pwszBuffer[nCopy] = 0;
}

void TextEntry::GetTextRange(char* pszBuffer, int nBufferBytes, int nStart, int nCount)
{
    if (!pszBuffer || nBufferBytes < 1)
        return;
    nStart = std::clamp(nStart, 0, m_TextStream.Count());
    const int nEnd = std::clamp(nStart + std::max(nCount, 0), nStart, m_TextStream.Count());
    ToNarrow(m_TextStream.Range(nStart, nEnd), nEnd - nStart, pszBuffer, nBufferBytes);
}

int TextEntry::GetTextLength() const
{
    return m_TextStream.Count();
}

bool TextEntry::IsTextFullySelected() const
{
    return m_nSelect[0] == 0 && m_nSelect[1] == m_TextStream.Count();
}

void TextEntry::OnSetText(const kchar* pwszText)
{
    SetTextWide(pwszText);
}

float TextEntry::GetValueAsFloat()
{
    // Three bytes per UTF-16 unit is the most UTF-8 can take: a surrogate pair is two units and
    // needs four bytes, below the six reserved. The extra byte is for the terminator.
    std::vector<char> narrow(static_cast<size_t>(m_TextStream.Count()) * 3 + 1);
    GetText(narrow.data(), static_cast<int>(narrow.size()));
    return static_cast<float>(K_ParseFloat(narrow.data()));
}

int TextEntry::GetValueAsInt()
{
    std::vector<char> narrow(static_cast<size_t>(m_TextStream.Count()) * 3 + 1);
    GetText(narrow.data(), static_cast<int>(narrow.size()));
    return K_ParseInt(narrow.data());
}

// Writes the number as decimal text through SetText, so a state of 12 shows as "12" and, like
// other text set by code, posts no "TextChanged". QueryInfo's "GetState" parses it back.
void TextEntry::SetState(int nState)
{
    char szText[32];
    K_Format(szText, sizeof(szText), "%d", nState);
    SetText(szText);
}

bool TextEntry::QueryInfo(KeyValues* pOutData)
{
    if (K_CompareNoCase(pOutData->KeyName(), "GetText") == 0) {
        // The answer is cut to 126 characters plus the terminator. A caller that needs longer text
        // has to use GetTextWide with its own buffer.
        kchar wszText[127];
        GetTextWide(wszText, sizeof(wszText));
        pOutData->WriteWideString("text", wszText);
        return true;
    }
    if (K_CompareNoCase(pOutData->KeyName(), "GetState") == 0) {
        char szText[64];
        GetText(szText, sizeof(szText));
        pOutData->WriteInt("state", K_ParseInt(szText));
        return true;
    }
    return Panel::QueryInfo(pOutData);
}

// ---- Cursor movement ----

void TextEntry::GotoLeft()
{
    SelectCheck(false);
    if (IsLineBreak(m_nCursorPos) && !m_bCursorAtLineEndBefore)
        m_bCursorAtLineEnd = true;
    else
        m_nCursorPos = PreviousCaretStop(m_nCursorPos);
    ScrollLeftForCursor();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoRight()
{
    SelectCheck(false);
    // The mirror of GotoLeft. From 9 with a break at 10, Right gives 10 with the flag on, the end
    // of the line. Right again keeps 10 and turns the flag off, the start of the next line.
    if (IsLineBreak(m_nCursorPos) && m_bCursorAtLineEndBefore) {
        m_bCursorAtLineEnd = false;
    } else {
        m_nCursorPos = NextCaretStop(m_nCursorPos);
        if (IsLineBreak(m_nCursorPos))
            m_bCursorAtLineEnd = true;
    }
    ScrollRight();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoUp()
{
    // SelectCheck runs before the cursor changes in each of the Goto methods, because with Shift
    // held it takes the old position as the selection's anchor. Run afterwards, it would lose the
    // starting point.
    SelectCheck(false);
    // A caret shown at a line's end has an index that also belongs to the next line. Stepping back
    // one caret stop puts it on the line where it was seen, so the x position and the line number
    // are taken from there. On the first line there is nowhere to go, and only the flag is
    // restored.
    if (m_bCursorAtLineEndBefore) {
        if (GetCursorLine() <= 1) {
            m_bCursorAtLineEnd = true;
            ResetCursorBlink();
            Repaint();
            return;
        }
        m_nCursorPos = PreviousCaretStop(m_nCursorPos);
    }
    int x = 0, y = 0;
    CursorToPixelSpace(m_nCursorPos, x, y);
    MoveCursor(GetCursorLine() - 1, x);
}

void TextEntry::GotoDown()
{
    SelectCheck(false);
    // As in GotoUp, the index is moved back from the break before it is measured, so that one line
    // down is counted from the line the caret was shown on.
    if (m_bCursorAtLineEndBefore)
        m_nCursorPos = std::max(m_nCursorPos - 1, 0);
    int x = 0, y = 0;
    CursorToPixelSpace(m_nCursorPos, x, y);
    MoveCursor(GetCursorLine() + 1, x);
}

void TextEntry::GotoWordRight()
{
    SelectCheck(false);
    const int nCount = m_TextStream.Count();
    // Both loops step before they test, so the cursor may pass the end and is brought back below.
    // In "ab cd" from 0, the first loop stops at 2, on the space, and the second at 3, the start
    // of the next word.
    do {
        ++m_nCursorPos;
    } while (m_nCursorPos < nCount && !IsWhiteSpace(m_TextStream[m_nCursorPos]));
    do {
        ++m_nCursorPos;
    } while (m_nCursorPos < nCount && IsWhiteSpace(m_TextStream[m_nCursorPos]));
    m_nCursorPos = std::min(m_nCursorPos, nCount);
    ScrollRight();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoWordLeft()
{
    SelectCheck(false);
    if (m_nCursorPos > 0) {
        // The first step makes a call from the start of a word leave that word. In "ab cd" from 3,
        // it goes to 2, the white-space loop goes to 1, and the last loop stops at 0.
        --m_nCursorPos;
        while (m_nCursorPos > 0 && IsWhiteSpace(m_TextStream[m_nCursorPos]))
            --m_nCursorPos;
        while (m_nCursorPos > 0 && !IsWhiteSpace(m_TextStream[m_nCursorPos - 1]))
            --m_nCursorPos;
    }
    ScrollLeftForCursor();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoFirstOfLine()
{
    SelectCheck(false);
    m_nCursorPos = m_bMultiline ? GetCurrentLineStart() : 0;
    m_bCursorAtLineEnd = false;
    ScrollLeftForCursor();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoEndOfLine()
{
    SelectCheck(false);
    int nEnd = m_TextStream.Count();
    // Takes the first break at or after the cursor as the end of its line. The minimum with the
    // text length covers the sentinel, which is in the same list but is not a real position.
    for (int i = 0; i < GetLineBreakCount(); ++i) {
        if (m_LineBreaks[i] >= m_nCursorPos) {
            nEnd = std::min(m_LineBreaks[i], nEnd);
            break;
        }
    }
    m_nCursorPos = nEnd;
    m_bCursorAtLineEnd = true;
    ScrollRight();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoTextStart()
{
    SelectCheck(false);
    m_nCursorPos = 0;
    // A cursor at 0 needs the view to begin at 0 as well, so the start index is reset directly
    // here and no scroll method is called.
    m_nCurrentStartIndex = 0;
    m_bCursorAtLineEnd = false;
    ResetCursorBlink();
    Repaint();
}

void TextEntry::GotoTextEnd()
{
    SelectCheck(false);
    m_nCursorPos = m_TextStream.Count();
    m_bCursorAtLineEnd = true;
    ScrollRight();
    ResetCursorBlink();
    Repaint();
}

int TextEntry::GetCursorPos() const
{
    return m_nCursorPos;
}

// ---- Selection ----

bool TextEntry::SelectCheck(bool bFromMouse)
{
    if (HasFocus() && IsShiftDown()) {
        if (m_nSelect[0] == -1)
            m_nSelect[0] = m_nCursorPos;
        return true;
    }
    if (bFromMouse && IsCursorOverSelection() && Panel::GetDragPanel())
        return false;
    m_nSelect[0] = -1;
    return true;
}

// The anchor may lie after the moving end when the user selects backwards, so the ends are sorted:
// anchor 8 and end 3 give 3 to 8. Clamping keeps them inside the text if it has become shorter
// since.
bool TextEntry::GetSelectedRange(int& nStart, int& nEnd) const
{
    if (m_nSelect[0] == -1)
        return false;
    nStart = std::clamp(std::min(m_nSelect[0], m_nSelect[1]), 0, m_TextStream.Count());
    nEnd = std::clamp(std::max(m_nSelect[0], m_nSelect[1]), 0, m_TextStream.Count());
    return true;
}

void TextEntry::SelectNone()
{
    m_nSelect[0] = -1;
    m_nSelect[1] = -1;
    Repaint();
}

void TextEntry::SelectAllText(bool bResetCursorPos)
{
    const int nCount = m_TextStream.Count();
    // Empty text gets no anchor, so GetSelectedRange reports no selection and not a range of zero
    // length.
    m_nSelect[0] = nCount > 0 ? 0 : -1;
    m_nSelect[1] = nCount;
    if (bResetCursorPos)
        m_nCursorPos = nCount;
    Repaint();
}

// The character under the mouse lies inside the selection.
bool TextEntry::IsCursorOverSelection()
{
    int nStart = 0, nEnd = 0;
    if (!GetSelectedRange(nStart, nEnd))
        return false;
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    // Only a query: the line-end flag the hit test sets stays as it was.
    const bool bAtLineEnd = m_bCursorAtLineEnd;
    const int nIndex = PixelToCursorSpace(x, y);
    m_bCursorAtLineEnd = bAtLineEnd;
    return nIndex >= nStart && nIndex < nEnd;
}

bool TextEntry::IsShiftDown() const
{
    return IsPairDown(KEY_LSHIFT, KEY_RSHIFT);
}

// ---- Editing ----

// The breaks of the last layout are kept (once) for the next layout to build on.
void TextEntry::ResetLineBreaks()
{
    // The flag stops a second reset from overwriting the kept breaks. Typing may reset several
    // times before the next layout, and after the first reset m_LineBreaks holds just the
    // sentinel. The swap avoids a copy, and whatever comes back in it is cleared below.
    if (!m_bLineBreaksKept && m_nWrappedLength >= 0) {
        m_KeptLineBreaks.Swap(m_LineBreaks);
        m_bLineBreaksKept = true;
    }
    m_LineBreaks.RemoveAll();
    m_LineBreaks.AddToTail(kLineBreakSentinel);
}

void TextEntry::RemoveRange(int nStart, int nEnd)
{
    const int nCount = m_TextStream.Count();
    nStart = std::clamp(nStart, 0, nCount);
    nEnd = std::clamp(nEnd, nStart, nCount);
    ReplaceText(nStart, nEnd - nStart, nullptr, 0);
}

// Every change of the text: the undo text keeps what it needs first, the layout learns of it.
void TextEntry::ReplaceText(int nAt, int nRemoved, const kchar* pInserted, int nInserted)
{
    // The stream changes first and the layout is told after. Undo does not come through here,
    // because the stream itself performs that change, so it calls NoteTextEdit on its own.
    m_TextStream.Replace(nAt, nRemoved, pInserted, nInserted);
    NoteTextEdit(nAt, nRemoved, nInserted);
}

// The filter for characters that are typed, pasted or inserted. '\r' and '\t' are refused
// silently, and so is '\n' in a single line; the numeric filter and a full entry play the warning
// sound. A negative limit means no limit, and a limit of 0 refuses everything.
bool TextEntry::AcceptsChar(kchar ch)
{
    if (ch == '\r' || ch == '\t' || (ch == '\n' && !m_bMultiline))
        return false;
    if (m_bNumericOnly) {
        // A minus is taken only at the very start and only once: with "5" and the cursor at 0 it
        // gives "-5", after which a second minus is refused.
        const bool bLeadingMinus =
            ch == '-' && m_nCursorPos == 0 && (m_TextStream.Count() == 0 || m_TextStream[0] != '-');
        if (!((ch >= '0' && ch <= '9') || ch == '.' || bLeadingMinus)) {
            g_pTeskSurface->PlaySound(kWarningSound);
            return false;
        }
    }
    if (!m_bInputMethod && ch > 127)
        return false;
    if (m_nMaxCharCount >= 0 && m_TextStream.Count() >= m_nMaxCharCount) {
        // An append-only log may grow one past its limit; its oldest line then goes.
        if (!(m_bMultiline && m_bAppendOnly && m_nMaxCharCount > 0)) {
            g_pTeskSurface->PlaySound(kWarningSound);
            return false;
        }
    }
    return true;
}

// Adds one character and leaves undo and the "TextChanged" signal to the caller, so that a whole
// paste or a tab's run of spaces can share one undo point and one signal.
void TextEntry::InsertChar(kchar ch)
{
    if (!AcceptsChar(ch))
        return;
    // An append-only entry ignores where the cursor was: text goes to the end and the cursor
    // follows it.
    if (m_bAppendOnly) {
        ReplaceText(m_TextStream.Count(), 0, &ch, 1);
        m_nCursorPos = m_TextStream.Count();
    } else {
        ReplaceText(m_nCursorPos, 0, &ch, 1);
        ++m_nCursorPos;
    }
    if (ch == '\n') {
        ResetLineBreaks();
    }
    // Trimming comes before the breaks are recalculated, since it moves the indexes of the
    // remaining text. Breaks worked out earlier would refer to positions that have shifted.
    if (m_bAppendOnly && m_nMaxCharCount > 0 && m_TextStream.Count() > m_nMaxCharCount)
        TrimOldestLine();
    m_bDataChanged = true;
    if (ch == '\n')
        RecalculateLineBreaks();
    ScrollRight();
    LayoutVerticalScrollBarSlider();
    ResetCursorBlink();
    Repaint();
    // Reaching the limit moves the focus at once, on the character that fills the entry. PasteText
    // depends on this: by its next pass the focus has had its chance to move.
    if (m_bAutoAdvance && m_nMaxCharCount >= 0 && m_TextStream.Count() >= m_nMaxCharCount)
        RequestFocusNext();
}

// The oldest line (up to and with the first '\n', or, without one, the characters beyond the
// limit) goes; cursor and selection move back with the text.
void TextEntry::TrimOldestLine()
{
    int nRemove = m_TextStream.Count() - m_nMaxCharCount;
    // The last character is left out of the search, because a '\n' that was just typed at the end
    // would otherwise take the whole text with it. With a limit of 10 and "abc\nefghijk" (11
    // characters), 4 are removed and 7 remain.
    for (int i = 0; i < m_TextStream.Count() - 1; ++i) {
        if (m_TextStream[i] == '\n') {
            nRemove = i + 1;
            break;
        }
    }
    RemoveRange(0, nRemove);
    m_nCursorPos = std::max(m_nCursorPos - nRemove, 0);
    // A negative entry means no selection and must stay as it is. Others move back with the text
    // and stop at 0 if their characters were removed.
    for (int& nSelect : m_nSelect) {
        if (nSelect >= 0)
            nSelect = std::max(nSelect - nRemove, 0);
    }
    ResetLineBreaks();
}

void TextEntry::InsertStringWide(const kchar* pwszText)
{
    if (!pwszText)
        return;
    // One undo point is saved for the whole string, ahead of the loop, since InsertChar saves
    // none.
    SaveUndoState();
    for (const kchar* p = pwszText; *p; ++p)
        InsertChar(*p);
    if (m_bDataChanged)
        FireTextChanged();
}

void TextEntry::InsertString(const char* pszText)
{
    SetTextFromNarrow(pszText, true);
}

// Does nothing without a selection, so callers run it before an insert without testing first. It
// marks the data as changed but posts nothing; the caller does that once its whole operation is
// done.
void TextEntry::DeleteSelected()
{
    int nStart = 0, nEnd = 0;
    if (!IsEditable() || m_TextStream.Count() == 0 || !GetSelectedRange(nStart, nEnd))
        return;
    SaveUndoState();
    RemoveRange(nStart, nEnd);
    SelectNone();
    ResetCursorBlink();
    m_nCursorPos = nStart;
    m_bDataChanged = true;
    ResetLineBreaks();
    LayoutVerticalScrollBarSlider();
}

void TextEntry::Backspace()
{
    if (!IsEditable() || m_nCursorPos <= 0 || m_TextStream.Count() == 0)
        return;
    SaveUndoState();
    // The character before the cursor goes whole: a surrogate pair, a letter with its marks.
    const int nStart = PreviousCaretStop(m_nCursorPos);
    RemoveRange(nStart, m_nCursorPos);
    // At the left edge of a single line, up to six earlier characters come into view at once.
    if (!m_bMultiline && m_nCurrentStartIndex == m_nCursorPos)
        m_nCurrentStartIndex = std::max(m_nCurrentStartIndex - 6, 0);
    m_nCursorPos = nStart;
    m_nCurrentStartIndex = std::min(m_nCurrentStartIndex, m_nCursorPos);
    m_bDataChanged = true;
    ResetLineBreaks();
    LayoutVerticalScrollBarSlider();
    ResetCursorBlink();
    Repaint();
}

void TextEntry::Delete()
{
    if (!IsEditable() || m_TextStream.Count() == 0)
        return;
    int nStart = 0, nEnd = 0;
    // A selection is deleted whole. Without one, the range runs to the next caret stop, so a
    // character made of several units goes in one piece, as in Backspace.
    if (!GetSelectedRange(nStart, nEnd)) {
        if (m_nCursorPos >= m_TextStream.Count())
            return;
        nStart = m_nCursorPos;
        nEnd = NextCaretStop(m_nCursorPos);
    }
    SaveUndoState();
    RemoveRange(nStart, nEnd);
    ResetCursorBlink();
    SelectNone();
    m_nCursorPos = nStart;
    m_bDataChanged = true;
    ResetLineBreaks();
    LayoutVerticalScrollBarSlider();
}

void TextEntry::Undo()
{
    int nAt = 0, nRemoved = 0, nInserted = 0;
    // The stream reports which range it changed, so the layout can be told exactly as for an
    // ordinary edit.
    m_TextStream.Undo(nAt, nRemoved, nInserted);
    NoteTextEdit(nAt, nRemoved, nInserted);
    // The saved cursor belongs to the text as it was when SaveUndoState ran. The minimum guards
    // against a position beyond the text as it is now.
    m_nCursorPos = std::min(m_nUndoCursorPos, m_TextStream.Count());
    ResetLineBreaks();
    InvalidateLayout();
    Repaint();
    SelectNone();
}

// Runs before every typed character, so it copies nothing (EditText).
void TextEntry::SaveUndoState()
{
    m_TextStream.SaveUndo();
    m_nUndoCursorPos = m_nCursorPos;
}

void TextEntry::FireTextChanged()
{
    // Posted once for a group of edits: the methods above only set m_bDataChanged, and the end of
    // a key, paste or menu command tests it and comes here. Clearing it stops the same edit from
    // being announced again.
    PostSimpleSignal("TextChanged");
    m_bDataChanged = false;
    InvalidateLayout();
}

void TextEntry::PostSimpleSignal(const char* pszMessage)
{
    PostActionSignal(new KeyValues(pszMessage));
}

// ---- Clipboard ----

void TextEntry::DoCutSelected()
{
    DoCopySelected();
    DeleteSelected();
    // The command may come from the edit menu, which took the focus when it opened, so the entry
    // asks for it back. DoCopySelected does so for the same reason.
    RequestFocus();
    if (m_bDataChanged)
        FireTextChanged();
}

void TextEntry::DoCopySelected()
{
    if (m_bHideText)
        return;
    int nStart = 0, nEnd = 0;
    if (GetSelectedRange(nStart, nEnd))
        CopyTextToClipboard(m_TextStream.Range(nStart, nEnd), nEnd - nStart);
    RequestFocus();
    if (m_bDataChanged)
        FireTextChanged();
}

void TextEntry::DoPaste()
{
    if (m_bHideText || !IsEditable())
        return;
    const int nCount = g_pTeskSystem->GetClipboardTextCount(); // with the terminator
    if (nCount <= 1)
        return;
    // Without auto-advance nothing past the limit could be used, so no more is read.
    int nChars = nCount;
    if (!m_bAutoAdvance && m_nMaxCharCount >= 1)
        nChars = std::min(nCount, m_nMaxCharCount + 1);
    std::vector<kchar> text(static_cast<size_t>(nChars), 0);
    const int nRead =
        g_pTeskSystem->GetClipboardText(0, text.data(), nChars * static_cast<int>(sizeof(kchar)));
    if (nRead <= 0)
        return;
    SaveUndoState();
    PasteText(text.data(), std::min(nRead, nChars - 1));
}

// Inserts the characters one by one and, in an auto-advance entry that is full, hands the
// remainder on. With a limit of 4 and "123456789" pasted into an empty entry, "1234" stays here
// and "56789" goes to the control that received the focus, which may split it again in the same
// way.
void TextEntry::PasteText(const kchar* pwszText, int nCount)
{
    // The message sent below runs other controls' code, which may delete this entry. The handle
    // shows afterwards whether the members may still be touched.
    const SafePanelHandle hSelf(this);
    bool bMovedOn = false;
    for (int i = 0; i < nCount && pwszText[i]; ++i) {
        if (m_bAutoAdvance && m_nMaxCharCount >= 0 && m_TextStream.Count() >= m_nMaxCharCount) {
            // The rest continues in the control that now has the focus.
            const PanelHandle hParent = GetParentHandle();
            const PanelHandle hNext = hParent ? g_pTeskPanel->GetCurrentKeyFocus(hParent) : 0;
            // If no other control has the focus, there is nowhere to continue and the surplus is
            // dropped.
            if (hNext && hNext != GetPanelHandle()) {
                std::vector<kchar> full(pwszText, pwszText + nCount);
                full.push_back(0);
                // The next control pastes from the clipboard, so the remainder is put there for
                // the length of the call and the full text is put back after it. Both steps use
                // locals only, so the restore also works if this entry is gone by then.
                g_pTeskSystem->SetClipboardTextWide(pwszText + i, nCount - i);
                KeyValues* pPaste = new KeyValues("DoPaste");
                g_pTeskPanel->SendMessage(hNext, pPaste, GetPanelHandle());
                pPaste->DeleteTree();
                g_pTeskSystem->SetClipboardTextWide(full.data(), nCount);
                bMovedOn = true;
                if (hSelf.Get() != this)
                    return;
            }
            break;
        }
        InsertChar(pwszText[i]);
    }
    m_bDataChanged = true;
    FireTextChanged();
    // When the paste has moved on, the focus belongs to the later control and must not be pulled
    // back here.
    if (!bMovedOn)
        RequestFocus();
}

// ---- Keys ----

void TextEntry::OnKeyCodeTyped(KeyCode nCode)
{
    // The line-end flag is kept aside and cleared before the key is handled. The Goto methods read
    // the old value from m_bCursorAtLineEndBefore and set the flag again where it should hold;
    // methods that say nothing about it leave it off.
    m_bCursorAtLineEndBefore = m_bCursorAtLineEnd;
    m_bCursorAtLineEnd = false;
    const bool bCtrl = IsPairDown(KEY_LCONTROL, KEY_RCONTROL);
    const bool bAlt = IsPairDown(KEY_LALT, KEY_RALT);
    KeyOutcome outcome = KeyOutcome::PassedOn;
    if (bCtrl && bAlt)
        outcome =
            m_bInputMethod && nCode == KEY_BACKQUOTE ? KeyOutcome::Handled : KeyOutcome::PassedOn;
    else if (bAlt)
        outcome =
            m_bInputMethod && nCode == KEY_BACKQUOTE ? KeyOutcome::Handled : KeyOutcome::PassedOn;
    else if (bCtrl)
        outcome = HandleCtrlKey(nCode);
    else
        outcome = HandlePlainKey(nCode);
    // A character key is finished by OnKeyTyped. The return must come before the selection's end
    // is changed, because OnKeyTyped still needs the selection to replace it.
    if (outcome == KeyOutcome::LeftToKeyTyped)
        return;
    // Makes the selection's moving end follow the cursor, which is how Shift with a movement key
    // extends it. A handler that sets a selection must therefore leave the cursor at its end.
    m_nSelect[1] = m_nCursorPos;
    if (m_bDataChanged)
        FireTextChanged();
    if (outcome == KeyOutcome::PassedOn) {
        // A key that is passed on did not move the cursor, so the caret goes back to the side of
        // the line break it was on.
        m_bCursorAtLineEnd = m_bCursorAtLineEndBefore;
        Panel::OnKeyCodeTyped(nCode);
    }
}

TextEntry::KeyOutcome TextEntry::HandleCtrlKey(KeyCode nCode)
{
    switch (nCode) {
        case KEY_A:
            // The cursor is moved to the end as well, because OnKeyCodeTyped copies the cursor
            // into the selection's end afterwards and would otherwise shorten the selection.
            SelectAllText(true);
            return KeyOutcome::Handled;
        case KEY_C:
        case KEY_INSERT:
            DoCopySelected();
            return KeyOutcome::Handled;
        case KEY_V:
            DeleteSelected();
            DoPaste();
            return KeyOutcome::Handled;
        case KEY_X:
            DoCopySelected();
            DeleteSelected();
            return KeyOutcome::Handled;
        case KEY_Z:
            Undo();
            return KeyOutcome::Handled;
        case KEY_ENTER:
            return HandleEnterKey(true);
        case KEY_HOME:
            GotoTextStart();
            return KeyOutcome::Handled;
        case KEY_END:
            GotoTextEnd();
            return KeyOutcome::Handled;
        case KEY_LEFT:
            GotoWordLeft();
            return KeyOutcome::Handled;
        case KEY_RIGHT:
            GotoWordRight();
            return KeyOutcome::Handled;
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
            if (m_bInputMethod)
                g_pTeskInput->ActivateInputLanguageByHandle(nCode == KEY_PAGEUP ? 1 : 0);
            return KeyOutcome::Handled;
        case KEY_UP:
        case KEY_DOWN:
            if (!m_bInputMethod)
                return KeyOutcome::PassedOn;
            ToggleInputLanguage();
            return KeyOutcome::Handled;
        default:
            return KeyOutcome::PassedOn;
    }
}

TextEntry::KeyOutcome TextEntry::HandlePlainKey(KeyCode nCode)
{
    switch (nCode) {
        case KEY_ENTER:
            return HandleEnterKey(false);
        case KEY_BACKSPACE:
            if (m_nSelect[0] != -1)
                DeleteSelected();
            else
                Backspace();
            return KeyOutcome::Handled;
        case KEY_TAB:
            if (!m_bTabInsertsSpaces)
                return KeyOutcome::PassedOn;
            InsertTabSpaces();
            return KeyOutcome::Handled;
        case KEY_INSERT:
            if (!IsShiftDown())
                return KeyOutcome::PassedOn;
            DeleteSelected();
            DoPaste();
            return KeyOutcome::Handled;
        case KEY_DELETE:
            if (IsShiftDown()) {
                DoCopySelected();
                DeleteSelected();
            } else {
                Delete();
            }
            return KeyOutcome::Handled;
        case KEY_HOME:
            if (m_bMultiline)
                GotoFirstOfLine();
            else
                GotoTextStart();
            return KeyOutcome::Handled;
        case KEY_END:
            GotoEndOfLine();
            return KeyOutcome::Handled;
        case KEY_LEFT:
            GotoLeft();
            return KeyOutcome::Handled;
        case KEY_RIGHT:
            GotoRight();
            return KeyOutcome::Handled;
        case KEY_UP:
        case KEY_DOWN:
            // A single line has nothing above or below, so the parent may use the arrows, for
            // example to move through a list. Page keys have their own test in HandlePageKey.
            if (!m_bMultiline)
                return KeyOutcome::PassedOn;
            if (nCode == KEY_UP)
                GotoUp();
            else
                GotoDown();
            return KeyOutcome::Handled;
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
            return HandlePageKey(nCode == KEY_PAGEUP);
        case KEY_ESCAPE:
        case KEY_LSHIFT:
        case KEY_RSHIFT:
            return KeyOutcome::PassedOn;
        default:
            if (nCode >= KEY_F1 && nCode <= KEY_F12)
                return KeyOutcome::PassedOn;
            // Keys with no case here are assumed to produce a character, and OnKeyTyped receives
            // it. Escape, Shift and the function keys are listed apart so that the parent sees
            // them.
            return KeyOutcome::LeftToKeyTyped;
    }
}

// Enter with Ctrl always inserts a line into a multi-line entry; alone only when Enter inserts
// new lines, else the parent gets it (a dialog's default button). Either way "TextNewLine".
TextEntry::KeyOutcome TextEntry::HandleEnterKey(bool bWithCtrl)
{
    KeyOutcome outcome = KeyOutcome::Handled;
    if (m_bMultiline && (bWithCtrl || m_bEnterInsertsNewLine))
        InsertNewLine();
    else if (!bWithCtrl)
        outcome = KeyOutcome::PassedOn;
    if (m_bPostNewLine)
        PostSimpleSignal("TextNewLine");
    return outcome;
}

void TextEntry::InsertNewLine()
{
    DeleteSelected();
    SaveUndoState();
    InsertChar('\n');
}

void TextEntry::InsertTabSpaces()
{
    // The selection goes first, so the undo point saved next records the cursor where the spaces
    // begin. The loop then adds them under that one point.
    DeleteSelected();
    SaveUndoState();
    for (int i = 0; i < m_nSpacesPerTab; ++i)
        InsertChar(' ');
}

TextEntry::KeyOutcome TextEntry::HandlePageKey(bool bUp)
{
    if (!m_bMultiline && !m_pScrollBar)
        return KeyOutcome::PassedOn;
    const int nBefore = m_pScrollBar ? m_pScrollBar->GetValue() : 0;
    if (m_bMultiline) {
        // The number of lines moved is the height divided by the line height with its one-pixel
        // gap: 100 pixels and a font of 15 give 100 / 16 = 6 moves. The maximum prevents a
        // division by zero or by a negative value.
        const int nLineHeight = g_pTeskSurface->GetFontHeight(m_hFont) + 1;
        const int nMoves = GetTall() / std::max(nLineHeight, 1);
        for (int i = 0; i < nMoves; ++i) {
            if (bUp)
                GotoUp();
            else
                GotoDown();
        }
    }
    if (m_pScrollBar) {
        const int nAfter = m_pScrollBar->GetValue();
        const int nWindow = m_pScrollBar->GetRangeWindow();
        m_pScrollBar->SetValue(bUp ? 2 * nBefore - nAfter - nWindow - 1
                                   : 2 * nBefore - nAfter + nWindow + 1);
    }
    return KeyOutcome::Handled;
}

void TextEntry::OnKeyTyped(kchar unichar)
{
    // Enter, Backspace and similar keys may also arrive as control characters. They were dealt
    // with by key code in OnKeyCodeTyped, and a tab becomes spaces there, so they are ignored here
    // to avoid handling them twice.
    if (IsControlChar(unichar) || unichar == '\t')
        return;
    if (!IsEditable()) {
        Panel::OnKeyTyped(unichar);
        return;
    }
    DeleteSelected();
    SaveUndoState();
    InsertChar(unichar);
    m_nSelect[1] = m_nCursorPos;
    if (m_bDataChanged)
        FireTextChanged();
}

void TextEntry::OnFrameUpdate()
{
    Panel::OnFrameUpdate();
    // The selection shows whether the focus is in the entry or in a panel inside it (its edit
    // menu); nothing else tells the entry when the focus leaves such a panel.
    int nStart = 0, nEnd = 0;
    if (GetSelectedRange(nStart, nEnd) && HasFocusWithin() != m_bShownFocusWithin)
        Repaint();
}

// True while an anchor is set, which is also the condition for OnFrameUpdate to have something to
// compare. The two must be kept in step.
bool TextEntry::HasOwnFrameWork()
{
    return m_nSelect[0] != -1;
}

void TextEntry::OnKeyFocusTicked()
{
    const int nNow = g_pTeskSystem->GetTimeMillis();
    if (nNow - m_nNextBlinkTime < 0)
        return;
    m_bCursorBlinkHidden = !m_bCursorBlinkHidden;
    m_nNextBlinkTime = nNow + m_nBlinkInterval;
    Repaint();
}

void TextEntry::ResetCursorBlink()
{
    // The caret is made visible and its interval restarted after each movement or edit, so it does
    // not vanish while the user is working.
    m_bCursorBlinkHidden = false;
    m_nNextBlinkTime = (g_pTeskSystem ? g_pTeskSystem->GetTimeMillis() : 0) + m_nBlinkInterval;
}

// ---- Mouse ----

void TextEntry::OnMousePressed(MouseCode nCode)
{
    if (nCode == MOUSE_RIGHT) {
        CreateEditMenu();
        OpenEditMenu();
        return;
    }
    if (nCode != MOUSE_LEFT)
        return;
    // False means the press landed on selected text that can be dragged. The base class then
    // handles it, and the cursor and selection stay as they are for the drag.
    if (!SelectCheck(true)) {
        Panel::OnMousePressed(nCode);
        return;
    }
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    m_nCursorPos = PixelToCursorSpace(x, y);
    // With the mouse captured, the entry is told of the release even when it happens outside its
    // bounds, so the selecting state can end in OnMouseReleased.
    g_pTeskInput->SetMouseCapture(GetPanelHandle());
    m_bMouseSelection = true;
    // Without Shift the anchor was just cleared, so the press sets a new one. With Shift the old
    // anchor stays, and the selection stretches to the point that was clicked.
    if (m_nSelect[0] < 0)
        m_nSelect[0] = m_nCursorPos;
    m_nSelect[1] = m_nCursorPos;
    ResetCursorBlink();
    RequestFocus();
    Repaint();
}

void TextEntry::OnMouseDoublePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT)
        return;
    // The ordinary press places the cursor under the mouse, takes the capture and asks for the
    // focus; the word is then found from that cursor.
    OnMousePressed(nCode);
    DoSelectWord();
}

// The word under the cursor, without the white space after it.
void TextEntry::DoSelectWord()
{
    // In "hello world" with the cursor at 2, the left step gives 0 and the right step 6, past the
    // space. The space before 6 is dropped, so the selection is 0 to 5.
    GotoWordLeft();
    const int nStart = m_nCursorPos;
    GotoWordRight();
    if (m_nCursorPos > nStart && IsWhiteSpace(m_TextStream[m_nCursorPos - 1]))
        --m_nCursorPos;
    m_nSelect[0] = nStart;
    m_nSelect[1] = m_nCursorPos;
    m_bMouseSelection = true;
    Repaint();
}

void TextEntry::OnMouseTriplePressed(MouseCode nCode)
{
    Panel::OnMouseTriplePressed(nCode);
    if (nCode != MOUSE_LEFT)
        return;
    GotoTextEnd();
    SelectAllText(false);
}

void TextEntry::OnMouseReleased(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT)
        return;
    m_bMouseSelection = false;
    g_pTeskInput->SetMouseCapture(0);
    // A click without movement leaves both ends equal. It is turned into no selection, so later
    // tests of the anchor do not take it for a selected range.
    if (m_nSelect[0] == m_nSelect[1])
        SelectNone();
}

void TextEntry::OnMouseCaptureLost()
{
    // If something else takes the capture, the release may never arrive here, so the selecting
    // state ends now. The text selected so far is kept.
    m_bMouseSelection = false;
}

void TextEntry::OnCursorMoved(int x, int y)
{
    if (!m_bMouseSelection)
        return;
    const int nOldCursor = m_nCursorPos;
    m_nCursorPos = PixelToCursorSpace(x, y);
    // Dragging over the left edge keeps revealing earlier characters.
    if (!m_bMultiline && m_nCursorPos == m_nCurrentStartIndex && m_nCurrentStartIndex > 0) {
        --m_nCurrentStartIndex;
        m_nCursorPos = m_nCurrentStartIndex;
    }
    // Nothing moved, so the repaint and the restart of the blink are skipped.
    if (m_nCursorPos == nOldCursor && m_nSelect[1] == m_nCursorPos)
        return;
    m_nSelect[1] = m_nCursorPos;
    ResetCursorBlink();
    Repaint();
}

void TextEntry::UpdateSelectionFromMouse()
{
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    OnCursorMoved(x, y);
}

void TextEntry::OnCursorEntered()
{
    m_bMouseLeftWhileSelecting = false;
}

void TextEntry::OnCursorExited()
{
    if (m_bMouseSelection)
        m_bMouseLeftWhileSelecting = true;
}

void TextEntry::OnMouseFocusTicked()
{
    // While the mouse rests outside the entry there is no movement to react to, so the position is
    // read on each tick. This keeps the selection growing and the text scrolling until the mouse
    // returns or the button is released.
    if (m_bMouseSelection && m_bMouseLeftWhileSelecting)
        UpdateSelectionFromMouse();
}

void TextEntry::OnMouseWheeled(int nDelta)
{
    if (!m_pScrollBar) {
        Panel::OnMouseWheeled(nDelta);
        return;
    }
    // Three steps of the bar for each notch; a positive delta lowers the value, towards the start
    // of the text.
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - 3 * nDelta);
    Repaint();
}

// ---- Focus ----

void TextEntry::OnSetFocus()
{
    // Arriving by Tab puts the cursor at the end with nothing selected. SelectNone comes second
    // because Shift+Tab has Shift held, and GotoTextEnd would then set an anchor. Focus gained in
    // another way leaves the cursor where it is.
    if (g_pTeskInput->IsKeyDown(KEY_TAB) || g_pTeskInput->WasKeyPressed(KEY_TAB)) {
        GotoTextEnd();
        SelectNone();
    }
    Panel::OnSetFocus();
}

void TextEntry::OnKillFocus()
{
    // An unfinished composition ends with the focus, and its text and candidate list go. Changes
    // not yet announced are posted before "TextKillFocus", so a listener hears of the new text
    // first.
    m_wszComposition[0] = 0;
    m_bComposing = false;
    OnHideCandidates();
    if (m_bDataChanged)
        FireTextChanged();
    // The second button over the entry opens the edit menu, which keeps the selection.
    const bool bSecondButton = g_pTeskInput->WasMousePressed(MOUSE_RIGHT) ||
                               g_pTeskInput->WasMouseReleased(MOUSE_RIGHT) ||
                               g_pTeskInput->IsMouseDown(MOUSE_RIGHT);
    // OpenEditMenu gives the focus to the menu, which brings control here. Returning early keeps
    // the selection for Cut and Copy, and neither "TextKillFocus" nor the base class's handling
    // takes place.
    if (bSecondButton && IsCursorOver()) {
        Repaint(); // the caret goes
        return;
    }
    SelectNone();
    PostSimpleSignal("TextKillFocus");
    Panel::OnKillFocus();
}

// ---- Settings ----

void TextEntry::SetFont(HFont hFont)
{
    m_hFont = hFont;
    NoteWholeTextChanged(); // the same font may measure otherwise after a scheme change
    InvalidateLayout();
    Repaint();
}

void TextEntry::SetTextHidden(bool bHideText)
{
    m_bHideText = bHideText;
    Repaint();
}

void TextEntry::SetEditable(bool bEditable)
{
    m_bEditable = bEditable;
    // An entry that cannot be edited stops taking drops as well, because OnDrop replaces the text
    // without asking IsEditable.
    SetDropEnabled(bEditable, bEditable ? 1.0f : 0.0f);
    Repaint();
}

bool TextEntry::IsEditable()
{
    return m_bEditable && IsEnabled();
}

void TextEntry::SetEnabled(bool bEnabled)
{
    Panel::SetEnabled(bEnabled);
    Repaint();
}

void TextEntry::SetDisabledBgColor(Color color)
{
    m_DisabledBgColor = color;
    Repaint();
}

void TextEntry::SetMultiline(bool bState)
{
    m_bMultiline = bState;
    InvalidateLayout();
}

bool TextEntry::IsMultiline() const
{
    return m_bMultiline;
}

void TextEntry::SetVerticalScrollBarVisible(bool bState)
{
    m_bVerticalScrollBarWanted = bState;
    if (bState) {
        // The bar is created on first use and later only hidden, so showing it again reuses the
        // same one. The entry registers as its signal target to receive "ScrollBarSliderMoved".
        if (!m_pScrollBar) {
            m_pScrollBar = new ScrollBar(this, "ScrollBar", true);
            m_pScrollBar->AddActionSignalTarget(this);
        }
        m_pScrollBar->SetVisible(true);
    } else if (m_pScrollBar) {
        m_pScrollBar->SetVisible(false);
    }
    InvalidateLayout();
}

void TextEntry::SetEnterInsertsNewLine(bool bState)
{
    m_bEnterInsertsNewLine = bState;
}

void TextEntry::SetPostNewLineMessage(bool bState)
{
    m_bPostNewLine = bState;
}

void TextEntry::SetTabInsertsSpaces(bool bState)
{
    m_bTabInsertsSpaces = bState;
}

void TextEntry::SetSpacesPerTab(int nSpaces)
{
    m_nSpacesPerTab = nSpaces;
}

void TextEntry::SetMaximumCharCount(int nMaxChars)
{
    // Text already present is not shortened; the limit is applied when characters are next
    // inserted. A negative value removes it.
    m_nMaxCharCount = nMaxChars;
}

int TextEntry::GetMaximumCharCount() const
{
    return m_nMaxCharCount;
}

void TextEntry::SetAutoAdvanceWhenFull(bool bState)
{
    m_bAutoAdvance = bState;
}

void TextEntry::SetAppendOnly(bool bState)
{
    m_bAppendOnly = bState;
}

void TextEntry::SetLocalizeTokens(bool bState)
{
    m_bLocalizeTokens = bState;
}

void TextEntry::SetHorizontalScrolling(bool bState)
{
    m_bHorizontalScrolling = bState;
}

void TextEntry::SetSelectionTextColor(Color color)
{
    m_SelectionTextColor = color;
    Repaint();
}

void TextEntry::SetSelectionBgColor(Color color)
{
    m_SelectionColor = color;
    Repaint();
}

void TextEntry::SetSelectionUnfocusedBgColor(Color color)
{
    m_UnfocusedSelectionColor = color;
    Repaint();
}

void TextEntry::SetDrawWidth(int nWide)
{
    m_nDrawWidth = nWide;
}

void TextEntry::SetUseFallbackFont(bool bState, HFont hFallback)
{
    m_bUseFallbackFont = bState;
    m_hFallbackFont = hFallback;
}

void TextEntry::GetLayoutMinimumSize(int& nWide, int& nTall)
{
    nWide = 5;
    nTall = 5;
}

void TextEntry::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    const Color white(255, 255, 255, 255);
    SetFgColor(GetSchemeColor("TextEntry.TextColor", white, pScheme));
    SetBgColor(GetSchemeColor("TextEntry.BgColor", Color(0, 0, 0, 255), pScheme));
    m_CursorColor = GetSchemeColor("TextEntry.CursorColor", white, pScheme);
    m_DisabledFgColor =
        GetSchemeColor("TextEntry.DisabledTextColor", Color(130, 130, 130, 255), pScheme);
    m_DisabledBgColor =
        GetSchemeColor("TextEntry.DisabledBgColor", Color(62, 70, 55, 255), pScheme);
    m_SelectionTextColor = GetSchemeColor("TextEntry.SelectedTextColor", GetFgColor(), pScheme);
    m_SelectionColor = GetSchemeColor("TextEntry.SelectedBgColor", Color(0, 0, 128, 255), pScheme);
    m_UnfocusedSelectionColor =
        GetSchemeColor("TextEntry.OutOfFocusSelectedBgColor", Color(96, 96, 96, 255), pScheme);
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
    // A font chosen earlier through SetFont survives a scheme change; the scheme's font only fills
    // an empty handle. The SetFont call at the end runs in both cases, because the text has to be
    // measured again.
    if (m_hFont == 0)
        m_hFont = pScheme->GetFont("Default", IsProportional());
    if (m_hSmallFont == 0)
        m_hSmallFont = pScheme->GetFont("DefaultVerySmall", IsProportional());
    SetFont(m_hFont);
}

void TextEntry::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    SetTextHidden(pBlock->ReadInt("textHidden", 0) != 0);
    SetEditable(pBlock->ReadInt("editable", 1) != 0);
    // Without the key the limit becomes -1, that is, none. A missing key sets its default and does
    // not keep the earlier value, as with the other settings read here.
    SetMaximumCharCount(pBlock->ReadInt("maxchars", -1));
    m_bNumericOnly = pBlock->ReadInt("NumericInputOnly", 0) != 0;
    m_bInputMethod = pBlock->ReadInt("unicode", 0) != 0;
}

void TextEntry::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    pBlock->WriteInt("textHidden", m_bHideText ? 1 : 0);
    pBlock->WriteInt("editable", IsEditable() ? 1 : 0);
    pBlock->WriteInt("maxchars", GetMaximumCharCount());
    pBlock->WriteInt("NumericInputOnly", m_bNumericOnly ? 1 : 0);
    pBlock->WriteInt("unicode", m_bInputMethod ? 1 : 0);
}

const char* TextEntry::DescribeResourceSettings()
{
    // The static buffer keeps the returned pointer valid after the call, but the next call writes
    // to the same memory.
    static char s_szDescription[1024];
    K_Format(
        s_szDescription, sizeof(s_szDescription),
        "%s, bool textHidden, bool editable, bool unicode, bool NumericInputOnly, int maxchars",
        Panel::DescribeResourceSettings());
    return s_szDescription;
}

// ---- Drag and drop ----

Panel* TextEntry::GetDragPanel()
{
    // Hidden text never leaves the entry.
    if (m_bHideText)
        return nullptr;
    // A press outside the selection is meant to select text, not to drag it, so no drag panel is
    // offered then.
    if (g_pTeskInput->IsMouseDown(MOUSE_LEFT) && !IsCursorOverSelection())
        return nullptr;
    return Panel::GetDragPanel();
}

void TextEntry::FillDragData(KeyValues* pData)
{
    Panel::FillDragData(pData);
    int nStart = 0, nEnd = 0;
    if (m_bHideText || !GetSelectedRange(nStart, nEnd) || nEnd <= nStart)
        return;
    // UTF-8 takes at most three bytes per UTF-16 unit.
    std::vector<char> narrow(static_cast<size_t>(nEnd - nStart) * 3 + 1);
    GetTextRange(narrow.data(), static_cast<int>(narrow.size()), nStart, nEnd - nStart);
    pData->WriteString("text", narrow.data());
}

bool TextEntry::AcceptsDrop(CUtlGrowArray<KeyValues*>& data)
{
    // Just one dragged item with some text in it is accepted. Empty text is refused, as it would
    // only clear the entry.
    if (data.Count() != 1 || !IsEnabled())
        return false;
    const kchar* pwszText = data[0]->ReadWideString("text", u"");
    return pwszText && pwszText[0];
}

void TextEntry::OnDrop(CUtlGrowArray<KeyValues*>& data)
{
    if (data.Count() != 1)
        return;
    // The command comes from the drop menu item the user chose. A drop straight on the entry has
    // none and counts as "default", which replaces the text.
    const char* pszCommand = data[0]->ReadString("command", "default");
    const kchar* pwszDropped = data[0]->ReadWideString("text", u"");
    std::vector<kchar> text;
    if (K_CompareNoCase(pszCommand, "append") == 0) {
        text.resize(static_cast<size_t>(m_TextStream.Count()));
        m_TextStream.CopyOut(0, m_TextStream.Count(), text.data());
        text.insert(text.end(), pwszDropped, pwszDropped + K_WideStringLength(pwszDropped));
    } else if (K_CompareNoCase(pszCommand, "prepend") == 0) {
        text.assign(pwszDropped, pwszDropped + K_WideStringLength(pwszDropped));
        text.resize(text.size() + static_cast<size_t>(m_TextStream.Count()));
        // The old text is copied behind the dropped text. Dropping "ab" on "xyz" makes a buffer of
        // 5, and the copy starts at 5 - 3 = 2, giving "abxyz".
        m_TextStream.CopyOut(0, m_TextStream.Count(),
                             text.data() + text.size() - m_TextStream.Count());
    } else if (K_CompareNoCase(pszCommand, "replace") == 0 ||
               K_CompareNoCase(pszCommand, "default") == 0) {
        text.assign(pwszDropped, pwszDropped + K_WideStringLength(pwszDropped));
    } else {
        return;
    }
    text.push_back(0);
    // The result is built completely before this call, which empties the stream it was partly
    // copied from.
    SetTextWide(text.data());
    m_bDataChanged = true;
    FireTextChanged();
}

// ---- Edit menu ----

// Built anew for every press of the second button: the items follow the entry's state.
void TextEntry::CreateEditMenu()
{
    delete m_pEditMenu;
    m_pEditMenu = new Menu(this, "EditMenu");
    m_pEditMenu->SetFont(m_hFont);
    // Hidden text offers neither Cut nor Copy, since both would put it on the clipboard. Cut and
    // Paste also need an editable entry.
    if (IsEditable() && !m_bHideText)
        m_pEditMenu->AddMenuItem("#TextEntry_Cut", new KeyValues("DoCutSelected"), this);
    if (!m_bHideText)
        m_pEditMenu->AddMenuItem("#TextEntry_Copy", new KeyValues("DoCopySelected"), this);
    if (IsEditable())
        m_pEditMenu->AddMenuItem("#TextEntry_Paste", new KeyValues("DoPaste"), this);
    if (m_bInputMethod)
        AddInputMethodMenus(m_pEditMenu);
    m_pEditMenu->SetVisible(false);
    m_pEditMenu->SetParent(this);
    m_pEditMenu->AddActionSignalTarget(this);
}

// At the cursor, kept on the screen: to the left of the cursor or above it where it would pass
// the right or bottom edge.
void TextEntry::OpenEditMenu()
{
    if (!m_pEditMenu)
        return;
    int nStart = 0, nEnd = 0;
    const bool bSelection = GetSelectedRange(nStart, nEnd);
    m_pEditMenu->SetItemEnabled("#TextEntry_Cut", bSelection);
    m_pEditMenu->SetItemEnabled("#TextEntry_Copy", bSelection);
    m_pEditMenu->SetVisible(true);
    // The menu takes the focus while the second button still counts as used, which is what
    // OnKillFocus looks for when it decides to keep the selection.
    m_pEditMenu->RequestFocus();
    // The layout is forced now because the menu's size is read just below, and new items have not
    // been measured yet.
    m_pEditMenu->InvalidateLayout(true);
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int nMenuWide = 0, nMenuTall = 0;
    m_pEditMenu->GetSize(nMenuWide, nMenuTall);
    // On a screen 1920 wide, a menu of 100 opened at 1850 would reach 1950, so it moves to 1750
    // and ends at the cursor.
    if (x + nMenuWide > nScreenWide)
        x -= nMenuWide;
    if (y + nMenuTall > nScreenTall)
        y -= nMenuTall;
    m_pEditMenu->SetPos(x, y);
}

// Each item's user data carries its command: a drop on the item reads the command from there.
bool TextEntry::CreateDropMenu(Menu* pMenu, CUtlGrowArray<KeyValues*>&)
{
    struct DropChoice
    {
        const char* pszCommand;
        const char* pszText;
    };
    // OnDrop compares against these command strings, so a choice added here needs a branch there;
    // a command it does not know leaves the text unchanged.
    const DropChoice choices[] = {{"replace", "#TextEntry_ReplaceText"},
                                  {"append", "#TextEntry_AppendText"},
                                  {"prepend", "#TextEntry_PrependText"}};
    for (const DropChoice& choice : choices) {
        const KeyValuesOwner pUserData(new KeyValues("DropChoice", "command", choice.pszCommand));
        pMenu->AddMenuItem(choice.pszCommand, choice.pszText, choice.pszCommand, this,
                           pUserData.Get());
    }
    return true;
}

// ---- Scroll bar messages ----

void TextEntry::OnScrollBarSliderMoved()
{
    // A repaint is enough here, since moving the slider changes which lines are shown and not
    // where they break.
    Repaint();
}

} // namespace tesk
