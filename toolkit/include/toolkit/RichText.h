// tesk::RichText: a read-only, word-wrapped text view that scrolls by whole lines with a vertical
// scroll bar, lets the user select text with the mouse and copy it. The text carries a list of
// format runs; every operation here leaves exactly the default run, so the whole text is drawn in
// one colour. The view owns its text, its scroll bar, its interior panel and its edit menu (all
// child panels). Line breaks are computed once per frame when the text or the size changed. UI
// thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "corelib/utlname.h"
#include "toolkit/Panel.h"
#include "toolkit/SafePanelHandle.h"

#include <climits>

namespace tesk {

class Menu;
class RichTextInterior;
class ScrollBar;

// How a stretch of the text is drawn, from its first character up to the next run's.
struct RichTextFormatRun
{
    Color m_Color;
    int m_nPixelsIndent = 0;
    bool m_bClickable = false;
    CUtlName m_ClickableTextAction; // invalid: the clicked text itself is the action
    float m_flFadeStartTime = 0.0f; // seconds
    float m_flFadeLength = -1.0f;   // -1: no fade
    int m_nFadeStartAlpha = 0;
    int m_nTextIndex = 0; // first character of the run
};

// What painting needs to know at a character: where it is drawn and in which run.
struct RichTextRenderState
{
    int x = 0;
    int y = 0;
    Color m_TextColor;
    int m_nPixelsIndent = 0;
    bool m_bInClickableText = false;
    int m_nFormatRun = 0;
};

class RichText : public Panel
{
    DECLARE_TESK_PANEL(RichText, Panel);

  public:
    RichText(Panel* pParent, const char* pszName);
    ~RichText() override;

    // ---- Text ----
    // Null or empty clears. Resets the runs, the cursor, the selection and the scroll value.
    virtual void SetText(const kchar* pwszText);
    // A text that begins with '#' is a localisation token; anything else is UTF-8. Null or
    // empty clears.
    virtual void SetTextNarrow(const char* pszText);
    virtual void CutSelected();
    // Copies the selection with "\r\n" line ends to the clipboard.
    virtual void CopySelected();
    virtual void SetDrawOffsets(int nOffsetX, int nLineGap);
    virtual void OnSliderMoved();
    virtual void OnClickPanel(int nIndex);
    // Posts "URLClicked" to the URL receiver, or opens the address with the system shell.
    virtual void OnTextClicked(const kchar* pwszText);
    // Scrolls delta x 3 lines (positive: towards the start).
    virtual void MoveScrollBar(int nDelta);
    virtual void MoveScrollBarDirect(int nDelta);

    // Panel-local point -> character index (the text length below the last line).
    int GetCharAtPoint(int x, int y);
    // Where the character at the index is drawn, panel-local.
    void GetPointOfChar(int nIndex, int& x, int& y);
    void SetURLClickedHandler(Panel* pReceiver);
    void SetSelectable(bool bSelectable);

    // ---- Panel ----
    void SetFgColor(Color color) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnMouseCaptureLost() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnFrameUpdate() override;
    void OnCursorMoved(int x, int y) override;
    void OnCursorEntered() override;
    void OnCursorExited() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnMouseFocusTicked() override;
    void Paint() override;
    void PerformLayout() override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;
    // "GetText": at most 511 characters in the wide key "text".
    bool QueryInfo(KeyValues* pOutData) override;

    // ---- Accessors ----
    int GetTextLength() const { return m_Text.Count(); }
    const kchar* GetTextBase() const { return m_Text.Base(); }
    // Break entries: the first character of each line after the first, then the end mark.
    int GetLineBreakCount() const { return m_LineBreaks.Count(); }
    int GetLineBreak(int nIndex) const { return m_LineBreaks[nIndex]; }
    int GetFormatRunCount() const { return m_FormatRuns.Count(); }
    const RichTextFormatRun& GetFormatRun(int nIndex) const { return m_FormatRuns[nIndex]; }
    int GetCursorPos() const { return m_nCursorPos; }
    // False without a selection; else the ordered range [nStart, nEnd).
    bool GetSelectedRange(int& nStart, int& nEnd) const;
    ScrollBar* GetScrollBar() const { return m_pScrollBar; }
    RichTextInterior* GetInterior() const { return m_pInterior; }
    Menu* GetEditMenu() const { return m_pEditMenu; }
    HFont GetFont() const { return m_hFont; }
    int GetMaxChars() const { return m_nMaxChars; }
    int GetDrawOffsetX() const { return m_nDrawOffsetX; }
    int GetLineGap() const { return m_nLineGap; }
    const char* GetResourceText() const { return m_ResourceText.Text(); }

    // The last break entry; lies beyond every character index.
    static constexpr int kEndMark = INT_MAX;

  private:
    // Visits the drawn pieces of one visible line (see Paint).
    struct LineWalk;
    void ResetLineBreaks();
    void RecalculateLineBreaks();
    void RecalculateScrollRange();
    int CharWidth(kchar ch) const;
    int TabWidth() const;
    int LineTall() const;
    int FirstVisibleLine() const;
    int LineStart(int nLine) const;
    int LineOfChar(int nIndex) const;
    int RunAt(int nIndex) const;
    int NextRunStart(int nIndex) const;
    void UpdateRenderState(int nStart);
    void PaintLine(int nLine, int y);
    void GotoTextStart();
    void GotoTextEnd();
    bool HandleCtrlKey(KeyCode nCode);
    bool HandlePlainKey(KeyCode nCode);
    void SelectWordAtCursor();
    void OpenEditMenu();
    void ClearSelection();
    bool IsCursorOverSelection();
    void LoadTextFile(const char* pszFileName);
    int CursorCharIndex();

    ScrollBar* m_pScrollBar = nullptr; // child "ScrollBar"
    bool m_bSelectable = true;
    CUtlGrowArray<kchar> m_Text;
    CUtlGrowArray<int> m_LineBreaks; // ends with kEndMark
    CUtlGrowArray<RichTextFormatRun> m_FormatRuns;
    bool m_bLineBreaksPending = true;
    bool m_bScrollRangePending = false;
    int m_nCursorPos = 0;
    bool m_bSelecting = false;
    bool m_bDraggedOutside = false;
    int m_nSelectAnchor = -1; // -1: no selection
    int m_nSelectEnd = -1;
    int m_nCurrentIndent = 0;
    int m_nMaxChars = 65536; // stored and written back only
    HFont m_hFont = 0;
    HFont m_hUnderlineFont = 0;
    Color m_SelectedBgColor;
    Color m_SelectedTextColor;
    Color m_DefaultRunColor;
    int m_nDrawOffsetX = 3;
    int m_nLineGap = 1;
    RichTextInterior* m_pInterior = nullptr; // child
    SafePanelHandle m_hURLReceiver;
    Menu* m_pEditMenu = nullptr;   // owned
    CUtlHeapString m_ResourceText; // the last "text" or "textfile" contents
    bool m_bVisibleStartPending = true;
    int m_nRenderStateStart = -1; // the character the cached state belongs to
    RichTextRenderState m_FirstLineState;
};

} // namespace tesk
