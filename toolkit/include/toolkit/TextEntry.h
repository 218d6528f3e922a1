// tesk::TextEntry: the editable text field, one line or several, with a blinking cursor, a
// selection, one step of undo, a character limit, numeric-only and hidden (password) input,
// clipboard operations, an edit menu on the second mouse button, drag and drop of text and an
// optional vertical scroll bar. The entry owns its text, its edit and candidate menus and its
// scroll bar (a child panel); its text and undo text are a tesk::EditText. Editing, keys and
// the clipboard live in TextEntry.cpp; line layout, scrolling, painting and the input method in
// TextEntryLayout.cpp. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "tesk/itesksurface.h"
#include "toolkit/EditText.h"
#include "toolkit/Panel.h"

#include <climits>

namespace tesk {

class Menu;
class ScrollBar;

class TextEntry : public Panel
{
    DECLARE_TESK_PANEL(TextEntry, Panel);

  public:
    explicit TextEntry(Panel* pParent = nullptr, const char* pszName = nullptr);
    ~TextEntry() override;

    // ---- Text ----
    // A narrow text beginning with '#' is a localisation token while token lookup is on.
    virtual void SetText(const char* pszText);
    // Every '\r' is left out; no limit or filter applies and "TextChanged" is not posted.
    virtual void SetTextWide(const kchar* pwszText);
    // Both cut to fit and terminated; a buffer too small for a terminator is left untouched.
    virtual void GetTextWide(kchar* pwszBuffer, int nBufferBytes);
    virtual void GetText(char* pszBuffer, int nBufferBytes);
    virtual int GetTextLength() const;
    virtual bool IsTextFullySelected() const;

    // ---- Cursor movement (each one checks the selection first) ----
    virtual void GotoLeft();
    virtual void GotoRight();
    virtual void GotoUp();
    virtual void GotoDown();
    virtual void GotoWordRight();
    virtual void GotoWordLeft();
    virtual void GotoFirstOfLine();
    virtual void GotoEndOfLine();
    virtual void GotoTextStart();
    virtual void GotoTextEnd();
    virtual int GetCursorPos() const;

    // ---- Editing ----
    // The path of every typed, pasted or inserted character: filters, limit, insertion.
    virtual void InsertChar(kchar ch);
    virtual void InsertStringWide(const kchar* pwszText);
    virtual void InsertString(const char* pszText);
    virtual void Backspace();
    virtual void Delete();
    virtual void SelectNone();
    virtual void OpenEditMenu();
    virtual void DoCutSelected();
    virtual void DoCopySelected();
    virtual void DoPaste();
    virtual void DeleteSelected();
    virtual void Undo();
    virtual void SaveUndoState();

    // ---- Settings ----
    virtual void SetFont(HFont hFont);
    virtual void SetTextHidden(bool bHideText);
    virtual void SetEditable(bool bEditable);
    // Editable and enabled.
    virtual bool IsEditable();
    // Moves the cursor to the character of that line nearest to the pixel x.
    virtual void MoveCursor(int nLine, int nPixelX);
    virtual void SetDisabledBgColor(Color color);
    virtual void SetMultiline(bool bState);
    virtual bool IsMultiline() const;
    virtual void SetVerticalScrollBarVisible(bool bState);
    virtual void SetEnterInsertsNewLine(bool bState);
    virtual void SetPostNewLineMessage(bool bState);
    virtual void SetTabInsertsSpaces(bool bState);
    virtual void SetSpacesPerTab(int nSpaces);
    // -1 = no limit.
    virtual void SetMaximumCharCount(int nMaxChars);
    virtual int GetMaximumCharCount() const;
    virtual void SetAutoAdvanceWhenFull(bool bState);
    virtual void SetAppendOnly(bool bState);
    virtual void RecalculateLineBreaks();
    virtual void LayoutVerticalScrollBarSlider();
    virtual void SetLocalizeTokens(bool bState);
    virtual void ResetCursorBlink();
    // Draws one character at x, y with its selection background; returns its width.
    virtual int DrawChar(kchar ch, HFont hFont, int nIndex, int x, int y);
    virtual bool DrawCursor(int x, int y);
    // Stores the character at the index, lengthening the text as needed; '\n' and 0 reset the
    // line breaks.
    virtual void SetCharAt(kchar ch, int nIndex);
    // Posts "TextChanged" to the action-signal targets.
    virtual void FireTextChanged();
    // The selection, ordered; false when there is none.
    virtual bool GetSelectedRange(int& nStart, int& nEnd) const;
    // Panel-local pixel position of the cursor drawn before the character at nIndex.
    virtual void CursorToPixelSpace(int nIndex, int& x, int& y);
    // The character index under a panel-local point.
    virtual int PixelToCursorSpace(int x, int y);
    virtual void AddAnotherLine(int& x, int& y);
    virtual int GetYStart();
    // True when a press may keep moving the cursor (false: the press is over the selection and
    // a drag may start there).
    virtual bool SelectCheck(bool bFromMouse);
    virtual void OnSetText(const kchar* pwszText);
    virtual void OnScrollBarSliderMoved();
    // The first character drawn; nFirstLine gets the first line shown.
    virtual int GetStartDrawIndex(int& nFirstLine);
    virtual float GetValueAsFloat();
    virtual int GetValueAsInt();
    virtual void SetState(int nState);
    // The characters from nStart, at most nCount, cut to the text and to the buffer, terminated.
    virtual void GetTextRange(char* pszBuffer, int nBufferBytes, int nStart, int nCount);
    virtual void GetTextRangeWide(kchar* pwszBuffer, int nBufferBytes, int nStart, int nCount);

    void SetHorizontalScrolling(bool bState);
    void SetSelectionTextColor(Color color);
    void SetSelectionBgColor(Color color);
    void SetSelectionUnfocusedBgColor(Color color);
    void SetDrawWidth(int nWide);
    int GetDrawWidth() const { return m_nDrawWidth; }
    void SetUseFallbackFont(bool bState, HFont hFallback);
    // Selects everything; with bResetCursorPos the cursor goes to the end.
    void SelectAllText(bool bResetCursorPos);
    void SetToFullHeight();
    void SetToFullWidth();
    void ToggleInputLanguage();

    // ---- Panel ----
    void SetEnabled(bool bEnabled) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnMouseCaptureLost() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnCursorMoved(int x, int y) override;
    void OnCursorEntered() override;
    void OnCursorExited() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnMouseTriplePressed(MouseCode nCode) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyTyped(kchar unichar) override;
    void OnFrameUpdate() override;
    void OnKeyFocusTicked() override;
    void OnMouseFocusTicked() override;
    void PaintBackground() override;
    void PerformLayout() override;
    bool CreateDropMenu(Menu* pMenu, CUtlGrowArray<KeyValues*>& data) override;
    void FillDragData(KeyValues* pData) override;
    bool AcceptsDrop(CUtlGrowArray<KeyValues*>& data) override;
    void OnDrop(CUtlGrowArray<KeyValues*>& data) override;
    Panel* GetDragPanel() override;
    void GetLayoutMinimumSize(int& nWide, int& nTall) override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;
    // "GetText" (at most 126 characters) and "GetState" (the text's number).
    bool QueryInfo(KeyValues* pOutData) override;

    // ---- Accessors ----
    bool IsTextHidden() const { return m_bHideText; }
    HFont GetFont() const { return m_hFont; }
    int GetFirstVisibleChar() const { return m_nCurrentStartIndex; }
    // The line-break array without its sentinel.
    int GetLineBreakCount() const { return m_LineBreaks.Count() - 1; }
    int GetLineBreak(int nIndex) const { return m_LineBreaks[nIndex]; }
    int GetLineCount() const { return m_LineBreaks.Count(); }
    ScrollBar* GetVerticalScrollBar() const { return m_pScrollBar; }
    Menu* GetEditMenu() const { return m_pEditMenu; }
    Menu* GetCandidatesMenu() const { return m_pIMECandidates; }
    const kchar* GetCompositionText() const { return m_wszComposition; }

  protected:
    virtual void CreateEditMenu();
    // The frame update watches the focus only while a selection shows.
    bool HasOwnFrameWork() override;
    // No selection any more, without painting again.
    void ForgetSelection()
    {
        m_nSelect[0] = -1;
        m_nSelect[1] = 0;
    }

  private:
    enum class KeyOutcome { Handled, PassedOn, LeftToKeyTyped };
    // Ends the line-break array; lies beyond every character index (so a text of a million
    // characters and more still ends on its last line).
    static constexpr int kLineBreakSentinel = INT_MAX;

    // ---- Editing engine (TextEntry.cpp) ----
    KeyOutcome HandleCtrlKey(KeyCode nCode);
    KeyOutcome HandlePlainKey(KeyCode nCode);
    KeyOutcome HandleEnterKey(bool bWithCtrl);
    KeyOutcome HandlePageKey(bool bUp);
    void InsertNewLine();
    void InsertTabSpaces();
    bool AcceptsChar(kchar ch);
    void TrimOldestLine();
    void RemoveRange(int nStart, int nEnd);
    // Units nAt .. nAt + nRemoved - 1 give way to nInserted units (spaces when pInserted is
    // null).
    void ReplaceText(int nAt, int nRemoved, const kchar* pInserted, int nInserted);
    void ResetLineBreaks();
    // Every change of the text is noted (ReplaceText, the composition shown while painting), so
    // that a layout lays out again only the paragraphs the changes touched: nRemoved units at
    // nAt gave way to nInserted new ones.
    void NoteTextEdit(int nAt, int nRemoved, int nInserted);
    void NoteWholeTextChanged();
    void PasteText(const kchar* pwszText, int nCount);
    void SetTextFromNarrow(const char* pszText, bool bInsert);
    void DoSelectWord();
    bool IsShiftDown() const;
    bool IsCursorOverSelection();
    void UpdateSelectionFromMouse();
    void PostSimpleSignal(const char* pszMessage);
    void OnLanguageChanged(int nHandle);
    void OnConversionModeChanged(int nHandle);
    void OnSentenceModeChanged(int nHandle);
    void OnCompositionString(const kchar* pwszText);
    void OnShowCandidates();
    void OnHideCandidates();
    void OnUpdateCandidates();
    void AddInputMethodMenus(Menu* pMenu);
    void BuildCandidatesMenu();

    // ---- Layout and painting (TextEntryLayout.cpp) ----
    int CharWidth(HFont hFont, kchar ch) const;
    int DisplayChar(int nIndex) const;
    // A window of the shown text as the surface lays it out in the font: at least units
    // nFrom .. nTo - 1 with some context, laid out again only when the font or the text there
    // changed (so the work of a key stays near the cursor however long the text). A unit's width
    // (its cluster's on the cluster's first unit, 0 on the others and for control characters)
    // is what line breaks, scrolling and cut-offs add up; outside the window a unit measures as
    // its character alone and every unit is a cursor stop.
    void UpdateShownLayout(HFont hFont, int nFrom, int nTo);
    int UnitWidth(int nIndex) const;
    bool IsLaidOutStop(int nIndex) const;
    // The cursor positions next to nIndex: cluster boundaries of the shown text (the LaidOut
    // ones read the window as it stands).
    int NextCaretStop(int nIndex);
    int PreviousCaretStop(int nIndex);
    int NextLaidOutStop(int nIndex) const;
    int PreviousLaidOutStop(int nIndex) const;
    // The end of what a single line can show or be clicked at from nStart (at least nAtLeast).
    int VisibleLineEnd(HFont hFont, int nStart, int nAtLeast);
    // The drawn line nStart..nEnd - 1 laid out on its own (into m_LineText and m_LineUnits);
    // its width.
    int LayOutLine(HFont hFont, int nStart, int nEnd);
    // Rows of the line's ink above its top (letters from another font than the entry's own).
    int InkAboveLine(HFont hFont, int nStart, int nEnd);
    // The cursor's x before unit nIndex of the laid-out line (nIndex == its end: the line's end),
    // and the cursor position at x pixels from the line's start; both relative to the line.
    int LineCursorX(int nStart, int nEnd, int nIndex) const;
    int LineCursorAt(int nStart, int nEnd, int x) const;
    // Draws the line from x, y with its selection and composition marks; its width.
    int PaintLine(HFont hFont, int nStart, int nEnd, int x, int y, int nComposeStart,
                  int nComposeEnd);
    // Line breaks of units nFrom .. nTo - 1 (nFrom starts a paragraph, nTo ends one) appended to
    // breaks, each paragraph laid out on its own for the widths.
    void WrapRange(int nFrom, int nTo, int nAvailable, CUtlGrowArray<int>& breaks);
    // The breaks of the last layout with units nFrom .. nTo - 1 wrapped again (they were
    // nFrom .. nOldTo - 1 then); the breaks after them move by the change of length.
    void RewrapRange(int nFrom, int nTo, int nOldTo, int nAvailable);
    int WrapUnitWidth(int nIndex);
    // The first unit of nIndex's paragraph, and the line feed that ends it (or the text's end).
    int ParagraphStart(int nIndex) const;
    int ParagraphEnd(int nIndex) const;
    int GetCursorLine();
    int GetCurrentLineStart();
    int GetCharIndexAtDrawWidth(HFont hFont, int nStart, int nWidth);
    bool IsLineBreak(int nIndex) const;
    void ScrollLeft();
    void ScrollRight();
    void ScrollLeftForCursor();
    int LinesPerPage();
    int ComputeLanguageInset();
    void PaintText(int nComposeStart, int nComposeEnd);
    Color GetPaintTextColor();
    void PaintCutOffText();
    void PaintLanguageBox();

    EditText m_TextStream; // with the undo text
    int m_nUndoCursorPos = 0;
    CUtlGrowArray<int> m_LineBreaks;            // ends with the sentinel
    int m_nLaidOutFrom = 0;                     // the first unit of the window
    CUtlGrowArray<kchar> m_LaidOutText;         // the shown text of m_LaidOutUnits
    CUtlGrowArray<TeskTextUnit> m_LaidOutUnits; // the shown text laid out in m_hLaidOutFont
    HFont m_hLaidOutFont = 0;
    CUtlGrowArray<kchar> m_LineText;         // one drawn line's shown text (LayOutLine)
    CUtlGrowArray<TeskTextUnit> m_LineUnits; // and its units
    // What the line breaks were last made for: text length (-1: nothing to build on), font and
    // available width; the breaks themselves while an edit has reset m_LineBreaks; the units
    // changed since (m_nEditFrom .. m_nEditTo - 1 of the text now, when m_bEdited).
    int m_nWrappedLength = -1;
    HFont m_hWrappedFont = 0;
    int m_nWrappedWidth = 0;
    CUtlGrowArray<int> m_KeptLineBreaks;
    bool m_bLineBreaksKept = false;
    bool m_bEdited = false;
    int m_nEditFrom = 0;
    int m_nEditTo = 0;
    int m_nWrapFrom = 0;                     // the paragraph of m_WrapUnits
    CUtlGrowArray<TeskTextUnit> m_WrapUnits; // one paragraph laid out for its widths
    CUtlGrowArray<int> m_NewLineBreaks;      // the rewrapped part's breaks
    int m_nCursorPos = 0;
    bool m_bCursorAtLineEnd = true;       // the cursor counts as the end of the upper line
    bool m_bCursorAtLineEndBefore = true; // its value before the current key
    bool m_bHideText = false;
    bool m_bShownFocusWithin = false; // as the selection was last painted
    bool m_bEditable = true;
    bool m_bMouseSelection = false;
    bool m_bMouseLeftWhileSelecting = false;
    int m_nBlinkInterval = 400;
    int m_nNextBlinkTime = 0;
    bool m_bCursorBlinkHidden = false;
    int m_nSelect[2] = {-1, -1}; // start -1 = no selection
    int m_nMaxCharCount = -1;
    HFont m_hFont = 0;
    HFont m_hSmallFont = 0;
    Color m_CursorColor;
    Color m_DisabledFgColor;
    Color m_DisabledBgColor;
    Color m_SelectionColor;
    Color m_SelectionTextColor;
    Color m_UnfocusedSelectionColor;
    int m_nCurrentStartIndex = 0; // first visible character of a single line
    bool m_bHorizontalScrolling = true;
    bool m_bEnterInsertsNewLine = false;
    bool m_bTabInsertsSpaces = false;
    bool m_bAppendOnly = false;
    bool m_bPostNewLine = false;
    int m_nDrawWidth = 0;
    int m_nSpacesPerTab = 4;
    Menu* m_pEditMenu = nullptr; // owned
    bool m_bNumericOnly = false;
    bool m_bInputMethod = false; // layout key "unicode"
    bool m_bAutoAdvance = false;
    kchar m_wszComposition[256] = {};
    Menu* m_pIMECandidates = nullptr; // owned
    int m_nSavedInputLanguage = 0;
    bool m_bComposing = false;
    int m_nLanguageInset = 0;
    bool m_bUseFallbackFont = false;
    HFont m_hFallbackFont = 0;
    bool m_bLocalizeTokens = true;
    bool m_bMultiline = false;
    bool m_bVerticalScrollBarWanted = false;
    ScrollBar* m_pScrollBar = nullptr; // child "ScrollBar"
    bool m_bDataChanged = false;
    int m_nFirstLine = 0; // remembered first line shown (multi-line)
};

} // namespace tesk
