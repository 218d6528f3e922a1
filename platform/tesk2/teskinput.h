// The input side of the UI core: the input events waiting for the next frame, the state of keys,
// buttons and the cursor, the routing of input events into messages that it posts to the queue
// (to the capture panel, the panel under the cursor or the focus), the delivery of the queue's
// due messages with the focus rule, modality and the input-method stubs. One object for the
// module (Input()). Frame-loop thread only.
#pragma once

#include "tesk/iteskinput.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class KeyValues;
union SDL_Event;

namespace tesk2 {

// One input event waiting for the next RunFrame (from the OS or from the test hooks).
struct InputEvent
{
    enum class Type { CursorMove, Button, Wheel, Key, Text, Composition };
    explicit InputEvent(Type type) : m_Type(type) {}
    Type m_Type;
    int m_nX = 0, m_nY = 0; // CursorMove: the screen position
    int m_nCode = 0;        // Button: a MouseCode; Key: a KeyCode
    int m_nClicks = 0;      // Button: the press count (2 a double press)
    int m_nNotches = 0;     // Wheel: notches turned, away from the user positive
    bool m_bDown = false, m_bRepeat = false;
    std::string m_Text;
};

class CTeskInput final : public ITeskInput
{
  public:
    // Queues an event for the next HandlePendingEvents (the test hooks).
    void QueueEvent(const InputEvent& event) { m_PendingEvents.push_back(event); }
    void ClearPendingEvents() { m_PendingEvents.clear(); }
    // Queues a cursor move, which becomes the last position queued: a real pointer that then
    // comes back to the position before it moves the cursor again.
    void QueueCursor(int x, int y);

    // Frame steps run by CTeskCore::RunFrame.
    void BeginFrame(); // clears the pressed / released marks
    // Turns an SDL input event into input events queued for this frame (others are ignored).
    void QueueOSEvent(const SDL_Event& event);
    // After the frame's OS events: where the pointer may have moved without a motion event in
    // a window of ours (it left them, a window moved under it, a capture drags outside), the
    // cursor is read from the global mouse state.
    void FinishOSEvents();
    bool HasPendingEvents() const { return !m_PendingEvents.empty(); }
    // Turns every event queued so far into queued messages, in order.
    void HandlePendingEvents();
    void SendFrameTicks(); // "KeyFocusTicked", "MouseFocusTicked", delivered now
    // Delivers, in order, every message due at nNowMillis that was queued before this call:
    // a focus message to the focus of that moment (none drops it), each with the input state
    // it was posted with; the focus rule runs after each.
    void DeliverMessages(int64_t nNowMillis);
    void UpdateFocus();     // applies the focus rule
    void UpdateMouseOver(); // after the tree changed under the cursor
    // Forgets every reference to a released panel (no calls into it).
    void PanelReleased(PanelHandle hPanel);
    // A popup activated by a press, MovePopupToFront or SetTopLevelFocus; while a panel is
    // modal, only one of its subtree.
    void ActivatePopup(PanelHandle hPanel, bool bKeyboardFocus);
    // The popup gives up its turn (a frame that fades out as it closes): when it is the active
    // top level, the next one from the front that can hold the focus takes over, else the
    // embedded panel. Until it is activated again it is passed over as the next one.
    void DeactivatePopup(PanelHandle hPanel);
    // The panel under the screen point that may get mouse input, 0 none.
    PanelHandle HitTest(int x, int y);
    // The active popup, else the embedded panel; while a panel is modal, the active popup when
    // it lies in the modal panel's subtree (a menu one of its controls opened), else the modal
    // panel.
    PanelHandle ActiveTopLevel();

    // ITeskInput
    PanelHandle GetFocus() override { return m_hFocus; }
    PanelHandle GetMouseOver() override { return m_hMouseOver; }
    void GetCursorPos(int& x, int& y) override;
    void SetCursorPos(int x, int y) override;
    bool IsKeyDown(KeyCode nCode) override;
    bool WasKeyPressed(KeyCode nCode) override;
    bool WasKeyReleased(KeyCode nCode) override;
    bool IsMouseDown(MouseCode nCode) override { return IsKeyDown(nCode); }
    bool WasMousePressed(MouseCode nCode) override { return WasKeyPressed(nCode); }
    bool WasMouseReleased(MouseCode nCode) override { return WasKeyReleased(nCode); }
    void SetMouseCapture(PanelHandle hPanel) override;
    PanelHandle GetMouseCapture() override { return m_hCapture; }
    void SetModalPanel(PanelHandle hPanel) override;
    PanelHandle GetModalPanel() override { return m_hModal; }
    void ReleaseModalPanel() override { m_hModal = INVALID_PANEL; }
    void SetModalSubTree(PanelHandle hSubTree, PanelHandle hUnhandledMouseClickListener,
                         bool bRestrictMessagesToSubTree) override;
    void ReleaseModalSubTree() override;
    PanelHandle GetModalSubTree() override { return m_hModalSubTree; }
    bool ModalSubTreeGetsInput() override { return m_bModalSubTreeGetsInput; }
    CursorCode GetCursorOverride() override { return CURSOR_NONE; }
    bool PassUnhandledKey(KeyCode nCode) override;
    int GetEnglishInputLanguage() override { return 0; }
    int GetCurrentInputLanguage() override { return 0; }
    void ActivateInputLanguageByHandle(int) override {}
    void SetInputLanguage(int) override {}
    int GetInputLanguages(InputLanguageItem*, int) override { return 0; }
    void GetInputLanguageShortName(kchar* pwszBuffer, int nBufferChars) override;
    int GetConversionModes(InputModeItem*, int) override { return 0; }
    int GetSentenceModes(InputModeItem*, int) override { return 0; }
    void SetConversionMode(int) override {}
    void SetSentenceMode(int) override {}
    int GetCandidateCount() override { return 0; }
    void GetCandidate(int nIndex, kchar* pwszBuffer, int nBufferBytes) override;
    int GetCandidateListSelectedItem() override { return 0; }
    int GetCandidateListPageSize() override { return 0; }
    int GetCandidateListPageStart() override { return 0; }
    bool CandidatesNumberFromOne() override { return true; }
    void SetCandidateWindowPos(int x, int y) override;

  private:
    void NoteFocusChain(PanelHandle hFocus);
    // What both the hit test and the focus gates depend on: the store's shapes and the gates of
    // the modal panel and subtree.
    struct GateInputs
    {
        uint64_t m_nShapeVersion = 0;
        PanelHandle m_hModal = INVALID_PANEL, m_hModalSubTree = INVALID_PANEL;
        bool m_bModalSubTreeGetsInput = false;
        bool operator==(const GateInputs& other) const;
    };
    GateInputs CurrentGateInputs();
    struct HitInputs
    {
        int m_nCursorX = 0, m_nCursorY = 0;
        GateInputs m_Gates;
        PanelHandle m_hEmbedded = 0;
        int m_nPopups = 0;
        uint64_t m_nPopupOrder = 0;
        bool operator==(const HitInputs& other) const;
    };
    HitInputs CurrentHitInputs();
    void HandleEvent(const InputEvent& event); // turns it into queued messages
    // The state id that messages posted now carry (-1 outside the handling of input events).
    // While a message is delivered, key, button and cursor queries answer the state at the
    // moment its event happened.
    int GetPostingState();
    bool MayGetMouse(PanelHandle hPanel);
    // True when no panel is modal or the popup lies in the modal panel's subtree.
    bool MayBeActiveUnderModal(PanelHandle hPopup);
    // The modal subtree rule of the input gate (true when no subtree is set).
    bool PassesSubTreeGate(PanelHandle hPanel);
    // The topmost panel under the screen point that takes the mouse, before any modality.
    PanelHandle RawHitTest(int x, int y);
    PanelHandle MouseTarget(PanelHandle hHit) const;
    // The popup nearest the front, other than hPanel, that can hold the focus: shown, keyboard
    // input on and not given up; 0 when there is none.
    PanelHandle NextActivePopup(PanelHandle hPanel);
    void PostTo(PanelHandle hTarget, KeyValues* pMessage);
    void PostToFocus(KeyValues* pMessage);
    void OnCursorMove(int x, int y);
    void OnButton(int nCode, bool bDown, int nClicks);
    void OnKey(int nCode, bool bDown, bool bRepeat);
    void OnText(const std::string& text);
    void OnComposition(const std::string& text);
    void GetGlobalPointer(uint32_t nWindowId, int& x, int& y);
    void OnXPointerEvent(const SDL_Event& event);
    void QueueOSPointer(uint32_t nWindowId, int x, int y, bool bKeep);
    void QueueOSButton(const SDL_Event& event);
    void QueueOSKey(const SDL_Event& event);
    void QueueOSText(const SDL_Event& event);

    // The key, button and cursor state after one input event, kept for the messages it posted.
    struct Snapshot
    {
        bool m_Down[BUTTON_CODE_COUNT];
        int m_nCursorX, m_nCursorY;
    };
    const Snapshot* DeliveryState() const;

    std::vector<InputEvent> m_PendingEvents;
    std::vector<InputEvent> m_FrameEvents; // the events being handled, swapped with pending
    PanelHandle m_hFocus = INVALID_PANEL;
    // The focus and its ancestors (0 after the last) as UpdateFocus saw them, and the tree
    // version then.
    std::array<PanelHandle, 64> m_FocusChain{};
    uint64_t m_nFocusTreeVersion = 0;
    // What the focus gates (shown, enabled, keyboard input, modal panel, subtree) answered last
    // and what that answer depended on: a still frame asks the store nothing again.
    struct FocusGate
    {
        PanelHandle m_hCandidate = INVALID_PANEL;
        GateInputs m_Gates;
        bool m_bKnown = false;
        bool m_bPasses = false;
    };
    FocusGate m_FocusGate;
    bool PassesFocusGates(PanelHandle hCandidate);
    PanelHandle m_hMouseOver = INVALID_PANEL;
    HitInputs m_MouseOverInputs; // of the hit test that gave m_hMouseOver
    bool m_bMouseOverKnown = false;
    PanelHandle m_hCapture = INVALID_PANEL;
    PanelHandle m_hModal = INVALID_PANEL;
    PanelHandle m_hModalSubTree = INVALID_PANEL;
    PanelHandle m_hModalSubTreeListener = INVALID_PANEL;
    bool m_bModalSubTreeGetsInput = false;
    PanelHandle m_hActivePopup = INVALID_PANEL;
    std::vector<PanelHandle> m_GivenUpPopups; // DeactivatePopup's, until activated or released
    int m_nCursorX = 0, m_nCursorY = 0;
    bool m_bInFocusUpdate = false;
    bool m_Down[BUTTON_CODE_COUNT] = {};
    bool m_Pressed[BUTTON_CODE_COUNT] = {};
    bool m_Released[BUTTON_CODE_COUNT] = {};
    bool m_bPressedOrReleased = false; // an entry of the two above is set
    // Snapshots of this frame; ids run on from frame to frame (id - base indexes the list).
    std::vector<Snapshot> m_Snapshots;
    int m_nSnapshotBase = 0;
    bool m_bHandlingEvents = false;
    bool m_bStateChanged = true; // since the last snapshot
    int m_nDeliveryState = -1;   // the state id of the message being delivered, -1 none
    // The OS pump: the last cursor position queued, and whether the pointer may have moved
    // outside what motion events report.
    int m_nQueuedX = 0, m_nQueuedY = 0;
    bool m_bPointerUnsure = false;
    uint32_t m_nPointerWindowId = 0;  // the window the pointer last entered or left
    bool m_bPumpPointerRead = false;  // the global pointer of this pump, once read
    bool m_bXPointer = false;         // X events tell where the pointer is
    bool m_bHaveEventPointer = false; // the position of the next SDL pointer event
    int m_nEventPointerX = 0, m_nEventPointerY = 0;
    int m_nPumpPointerX = 0, m_nPumpPointerY = 0;
};

} // namespace tesk2
