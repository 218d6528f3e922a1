// The core side of the UI core module: the ITesk system (frame loop, message queue, tick signals,
// deletion at the frame's safe point, release purging), the input state and routing
// (ITeskInput), and the test hooks (ITeskTest). One object each for the module, reached through
// the accessors at the end. Frame-loop thread only.
#pragma once

#include "display.h"
#include "messagequeue.h"
#include "panelstore.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesktest.h"

#include <cstdint>
#include <string>
#include <vector>

class IKFileSystem;
class ILocalize;

namespace tesk2 {

class CTeskSystem;

// One input event waiting for the next RunFrame (from the OS or from the test hooks).
struct InputEvent
{
    enum class Type { CursorMove, Button, Wheel, Key, Text, Composition };
    explicit InputEvent(Type type) : m_Type(type) {}
    Type m_Type;
    int m_nA = 0, m_nB = 0; // position, or code and click count, or wheel notches
    bool m_bDown = false, m_bRepeat = false;
    std::string m_Text;
};

class CTeskInput final : public ITeskInput
{
  public:
    // Frame steps run by CTeskCore::RunFrame.
    void BeginFrame();                         // clears the pressed / released marks
    void HandleEvent(const InputEvent& event); // turns it into queued messages
    void SendFrameTicks();                     // "KeyFocusTicked", "MouseFocusTicked"
    void UpdateFocus();                        // applies the focus rule
    void UpdateMouseOver();                    // after the tree changed under the cursor
    // Forgets every reference to a released panel (no calls into it).
    void PanelReleased(PanelHandle hPanel);
    // A popup activated by a press, MovePopupToFront or SetTopLevelFocus.
    void ActivatePopup(PanelHandle hPanel, bool bKeyboardFocus);
    // When the popup is the active top level, the next one from the front that can hold the
    // focus takes over, else the embedded panel.
    void DeactivatePopup(PanelHandle hPanel);
    // The panel under the screen point that may get mouse input, 0 none.
    PanelHandle HitTest(int x, int y);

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
    bool MayGetMouse(PanelHandle hPanel);
    // The modal subtree rule of the input gate (true when no subtree is set).
    bool PassesSubTreeGate(PanelHandle hPanel);
    // The topmost panel under the screen point that takes the mouse, before any modality.
    PanelHandle RawHitTest(int x, int y);
    PanelHandle MouseTarget(PanelHandle hHit) const;
    void PostTo(PanelHandle hTarget, KeyValues* pMessage);
    void PostToFocus(KeyValues* pMessage);
    void OnCursorMove(int x, int y);
    void OnButton(int nCode, bool bDown, int nClicks);
    void OnKey(int nCode, bool bDown, bool bRepeat);
    void OnText(const std::string& text);
    void OnComposition(const std::string& text);
    PanelHandle ActiveTopLevel();

    PanelHandle m_hFocus = INVALID_PANEL;
    PanelHandle m_hMouseOver = INVALID_PANEL;
    PanelHandle m_hCapture = INVALID_PANEL;
    PanelHandle m_hModal = INVALID_PANEL;
    PanelHandle m_hModalSubTree = INVALID_PANEL;
    PanelHandle m_hModalSubTreeListener = INVALID_PANEL;
    bool m_bModalSubTreeGetsInput = false;
    PanelHandle m_hActivePopup = INVALID_PANEL;
    int m_nCursorX = 0, m_nCursorY = 0;
    bool m_bInFocusUpdate = false;
    bool m_Down[BUTTON_CODE_COUNT] = {};
    bool m_Pressed[BUTTON_CODE_COUNT] = {};
    bool m_Released[BUTTON_CODE_COUNT] = {};
};

class CTeskCore final : public ITesk, public IDisplayHost
{
  public:
    // IAppSystem
    bool Connect(InterfaceFactoryFn pfnFactory) override;
    void Disconnect() override;
    void* GetInterface(const char* pszInterfaceName) override;
    int Init() override;
    void Shutdown() override;
    const AppSystemDependency* GetDependencyList() override { return nullptr; }

    // ITesk
    void Start() override { m_bRunning = true; }
    void Stop() override { m_bRunning = false; }
    bool IsRunning() override { return m_bRunning; }
    void RunFrame() override;
    void SetIdleSleep(bool bSleep) override { m_bIdleSleep = bSleep; }
    PanelHandle AllocatePanel() override;
    void ReleasePanel(PanelHandle hPanel) override;
    HPanel PanelToHandle(PanelHandle hPanel) override;
    PanelHandle HandleToPanel(HPanel hSerial) override;
    void MarkPanelForDeletion(PanelHandle hPanel) override;
    void PostMessage(PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender,
                     float flDelay) override;
    void AddTickSignal(PanelHandle hPanel, int nIntervalMs) override;
    void RemoveTickSignal(PanelHandle hPanel) override;
    void DebugPrintf(const char* pszFormat, ...) override __attribute__((format(printf, 2, 3)));

    // IDisplayHost
    ITeskPanel* GetPanelStore() override;
    IKFileSystem* GetFileSystem() override { return m_pFileSystem; }
    void SetPopupFlag(PanelHandle hPanel, bool bPopup) override;
    void ApplySchemeAndLayoutTree(PanelHandle hPanel) override;
    void OnPopupActivated(PanelHandle hPanel, bool bKeyboardFocus) override;
    void OnPopupDeactivated(PanelHandle hPanel) override;

    // Internal
    void QueueInput(const InputEvent& event) { m_PendingInput.push_back(event); }
    // Queues a message due now (input messages of the current frame).
    void PostInput(PanelHandle hTarget, KeyValues* pMessage, bool bToFocus);
    CMessageQueue& GetQueue() { return m_Queue; }
    int GetPendingDeletionCount() const { return static_cast<int>(m_PendingDeletion.size()); }
    bool IsHeadless() const { return m_bHeadless; }
    bool IsInitialized() const { return m_bInitialized; }

  private:
    void PumpOSEvents();
    void ForEachPanel(void (*pfnStep)(tesk::IClientPanel*));
    void RunTickSignals();
    void RunDeletions();
    void CheckScreenSize();

    struct TickSignal
    {
        PanelHandle m_hPanel;
        int m_nInterval;
        int64_t m_nLastRun; // when it last ran (or was added)
    };

    IKFileSystem* m_pFileSystem = nullptr;
    bool m_bRunning = false;
    bool m_bIdleSleep = false;
    bool m_bInitialized = false;
    bool m_bHeadless = false;
    bool m_bInFrame = false;
    int m_nScreenWide = 0, m_nScreenTall = 0; // as last seen by RunFrame
    CMessageQueue m_Queue;
    std::vector<TickSignal> m_Ticks;
    std::vector<PanelHandle> m_PendingDeletion;
    std::vector<InputEvent> m_PendingInput;
    std::vector<PanelHandle> m_TreeOrder; // ForEachPanel's list, kept between frames
    std::vector<PanelHandle> m_DueTicks;  // RunTickSignals' list, kept between frames
    std::vector<InputEvent> m_FrameInput; // the events RunFrame handles, swapped with pending
};

class CTeskTest final : public ITeskTest
{
  public:
    bool IsHeadless() override;
    void SetClock(int nMillis) override;
    void AdvanceClock(int nMillis) override;
    void ReleaseClock() override;
    void InjectCursorMove(int x, int y) override;
    void InjectMouseButton(MouseCode nCode, bool bDown, int nClicks) override;
    void InjectMouseWheel(int nNotches) override;
    void InjectKey(KeyCode nCode, bool bDown, bool bRepeat) override;
    void InjectText(const char* pszUTF8) override;
    void InjectComposition(const char* pszUTF8) override;
    void UseInProcessClipboard(bool bOn) override;
    int GetQueuedMessageCount() override;
    int GetLivePanelCount() override;
    int GetPendingDeletionCount() override;
};

// The module's objects.
CPanelStore& Store();
CTeskCore& Core();
CTeskInput& Input();
CTeskSystem& System();
CTeskTest& Test();
ILocalize& Localize();

// True when no display can be used: KELM_HEADLESS=1, SDL_VIDEODRIVER offscreen or dummy, or
// neither DISPLAY nor WAYLAND_DISPLAY set.
bool DetectHeadless();

} // namespace tesk2
