// The UI core's input state ("TESK_Input005"): focus, mouse-over and capture, the cursor, key and
// button state per frame, the modal panel and modal subtree, and the input-method queries (on
// Linux they report no languages and no candidates; the system's input method draws its own
// window). UI thread only.
#pragma once

#include "tesk/tesktypes.h"

constexpr const char* TESK_INPUT_INTERFACE_VERSION = "TESK_Input005";

// One input language (272 bytes): the name at byte 8, the handle at 264, active at 268.
struct InputLanguageItem
{
    kchar m_wszShortName[4];
    kchar m_wszMenuName[128];
    int m_nHandle;
    int m_bActive;
};
static_assert(sizeof(InputLanguageItem) == 272, "record layout read by the text entry");

// One conversion or sentence mode (264 bytes): the name at 0, the handle at 256, active at 260.
struct InputModeItem
{
    kchar m_wszMenuName[128];
    int m_nHandle;
    int m_bActive;
};
static_assert(sizeof(InputModeItem) == 264, "record layout read by the text entry");

class ITeskInput
{
  public:
    // The panel with the keyboard focus and the one under the cursor (0 none).
    virtual PanelHandle GetFocus() = 0;
    virtual PanelHandle GetMouseOver() = 0;
    // The cursor in screen coordinates.
    virtual void GetCursorPos(int& x, int& y) = 0;
    virtual void SetCursorPos(int x, int y) = 0;

    // Key and mouse-button state (codes of tesktypes.h, mouse codes accepted everywhere). Down:
    // held now; pressed / released: went down / up during the current frame.
    virtual bool IsKeyDown(KeyCode nCode) = 0;
    virtual bool WasKeyPressed(KeyCode nCode) = 0;
    virtual bool WasKeyReleased(KeyCode nCode) = 0;
    virtual bool IsMouseDown(MouseCode nCode) = 0;
    virtual bool WasMousePressed(MouseCode nCode) = 0;
    virtual bool WasMouseReleased(MouseCode nCode) = 0;

    // While a panel holds the capture, mouse messages go to it; taking the capture away (another
    // panel, 0 or the panel's release) sends it "MouseCaptureLost".
    virtual void SetMouseCapture(PanelHandle hPanel) = 0;
    virtual PanelHandle GetMouseCapture() = 0;

    // The application-modal panel: a single slot (frames restore the previous one themselves).
    // Only its subtree gets mouse input and the focus.
    virtual void SetModalPanel(PanelHandle hPanel) = 0;
    virtual PanelHandle GetModalPanel() = 0;
    virtual void ReleaseModalPanel() = 0;
    // The modal subtree of the toolkit's input gate: while one is set, a panel gets mouse input
    // and the focus only when "inside the subtree" equals bRestrictMessagesToSubTree (the panels
    // check the same rule themselves). A press that the rule keeps from the panel under the
    // cursor is posted to the listener as "UnhandledMouseClick" {int "code"}.
    virtual void SetModalSubTree(PanelHandle hSubTree, PanelHandle hUnhandledMouseClickListener,
                                 bool bRestrictMessagesToSubTree) = 0;
    virtual void ReleaseModalSubTree() = 0;
    virtual PanelHandle GetModalSubTree() = 0;
    virtual bool ModalSubTreeGetsInput() = 0;

    // A cursor shape that wins over the panels' own (0 none).
    virtual CursorCode GetCursorOverride() = 0;
    // A key no panel used; true when the UI core took it (it drops every key).
    virtual bool PassUnhandledKey(KeyCode nCode) = 0;

    // Input method.
    virtual int GetEnglishInputLanguage() = 0;
    virtual int GetCurrentInputLanguage() = 0;
    virtual void ActivateInputLanguageByHandle(int nHandle) = 0;
    virtual void SetInputLanguage(int nHandle) = 0;
    virtual int GetInputLanguages(InputLanguageItem* pItems, int nMaxItems) = 0;
    // Ten characters at most, terminated ("EN").
    virtual void GetInputLanguageShortName(kchar* pwszBuffer, int nBufferChars) = 0;
    virtual int GetConversionModes(InputModeItem* pItems, int nMaxItems) = 0;
    virtual int GetSentenceModes(InputModeItem* pItems, int nMaxItems) = 0;
    virtual void SetConversionMode(int nHandle) = 0;
    virtual void SetSentenceMode(int nHandle) = 0;
    virtual int GetCandidateCount() = 0;
    // Candidate text, 63 characters at most, terminated.
    virtual void GetCandidate(int nIndex, kchar* pwszBuffer, int nBufferBytes) = 0;
    virtual int GetCandidateListSelectedItem() = 0;
    virtual int GetCandidateListPageSize() = 0;
    virtual int GetCandidateListPageStart() = 0;
    virtual bool CandidatesNumberFromOne() = 0;
    // Where the system's candidate window goes, in screen coordinates.
    virtual void SetCandidateWindowPos(int x, int y) = 0;

  protected:
    ~ITeskInput() = default;
};
