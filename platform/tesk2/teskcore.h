// The core side of the UI core module: the ITesk system (the frame loop, which sequences the
// frame's steps; posting to the message queue, tick signals, deletion at the frame's safe point,
// release purging) and the test hooks (ITeskTest). One object each for the module
// (teskobjects.h). Frame-loop thread only.
#pragma once

#include "displayhost.h"
#include "panelstore.h"
#include "tesk/itesk.h"
#include "tesk/itesktest.h"

#include <cstdint>
#include <vector>

class IKFileSystem;

namespace tesk2 {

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
    bool GetShownArea(PanelHandle hPanel, PanelHandle& hRoot, int& x, int& y, int& nWide,
                      int& nTall) override;
    IKFileSystem* GetFileSystem() override { return m_pFileSystem; }
    void SetPopupFlag(PanelHandle hPanel, bool bPopup) override;
    void ApplySchemeAndLayoutTree(PanelHandle hPanel) override;
    void OnPopupActivated(PanelHandle hPanel, bool bKeyboardFocus) override;
    void OnPopupDeactivated(PanelHandle hPanel) override;
    void OnWindowClosed(PanelHandle hPanel) override;
    PanelHandle GetActiveTopLevel() override;
    uint64_t GetShapeVersion() override;

    // Internal
    int GetPendingDeletionCount() const { return static_cast<int>(m_PendingDeletion.size()); }
    bool IsHeadless() const { return m_bHeadless; }
    bool IsInitialized() const { return m_bInitialized; }

  private:
    void PumpOSEvents();
    void TakeTreeOrder();
    template <typename Step> void ForEachPanel(Step step);
    void RunTickSignals();
    void NoteLaidOutPanels();
    void PrepareNewPanels();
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
    bool m_bStopSignalSeen = false;
    static constexpr uint64_t kFullPumpMillis = 50; // the longest wait between two OS pumps
    uint64_t m_nNextFullPump = 0;                   // SDL ticks when the OS is pumped anyway
    int m_nScreenWide = 0, m_nScreenTall = 0;       // as last seen by RunFrame
    std::vector<TickSignal> m_Ticks;
    std::vector<PanelHandle> m_PendingDeletion;
    std::vector<CPanelStore::WalkEntry> m_TreeOrder; // ForEachPanel's list, kept between frames
    uint64_t m_nTreeOrderVersion = 0;                // the store's tree version it was taken at
    std::vector<PanelHandle> m_DueTicks;             // RunTickSignals' list, kept between frames
    // The panels the frame's layout walk saw, sorted; taken only when the tree has changed since
    // (empty otherwise), for PrepareNewPanels.
    std::vector<PanelHandle> m_LaidOut;
    bool m_bLaidOutNoted = false;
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
    int GetBusyPanelCount() override;
};

} // namespace tesk2
