// The UI core's main system face (tesk2.so, "TESK_itesk008"): the frame loop, panel allocation
// and release, serial handles, the message queue, deletion at the frame's safe point and tick
// signals. The module answers its six other interfaces from GetInterface before Init. Everything
// runs on the UI thread.
#pragma once

#include "appframework/iappsystem.h"
#include "tesk/tesktypes.h"

class KeyValues;

constexpr const char* TESK_INTERFACE_VERSION = "TESK_itesk008";

class ITesk : public IAppSystem
{
  public:
    // Connect takes the file system ("KFileSystem017") from the factory. Init returns INIT_OK.

    // The frame loop: Start once the scheme and localisation are loaded; then, while IsRunning,
    // RunFrame (input and due messages, FrameUpdate, tick signals, ApplyPendingScheme, painting of
    // the embedded panel and each popup, then the deletions marked during the frame). Stop makes
    // IsRunning false.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual void RunFrame() = 0;
    // With idle sleep on, RunFrame waits a little when nothing happened (off by default).
    virtual void SetIdleSleep(bool bSleep) = 0;

    // A new panel: visible, enabled, mouse and keyboard input on, no parent, not a popup, at 0, 0
    // with size 0, 0, z 0, insets 0, no client.
    virtual PanelHandle AllocatePanel() = 0;
    // Ends the panel: unbinds its client and forgets every reference to it (queued messages,
    // tick signal, pending deletion, focus, mouse-over, capture, modal, popup list, serial)
    // without calling into it. Its children are detached. A stale or 0 handle is ignored.
    virtual void ReleasePanel(PanelHandle hPanel) = 0;
    // The panel's serial handle (INVALID_HPANEL for none or a stale panel), and back: 0 once the
    // panel has been released, even when its slot was reused.
    virtual HPanel PanelToHandle(PanelHandle hPanel) = 0;
    virtual PanelHandle HandleToPanel(HPanel hSerial) = 0;
    // Deletes the panel through its client's DeletePanel at the end of the current frame (the one
    // safe point), never inside a tree walk or a dispatch. Marking twice deletes once.
    virtual void MarkPanelForDeletion(PanelHandle hPanel) = 0;

    // Queues the message for the target's DispatchPanelMessage(message, sender), due flDelay
    // seconds from now. Takes ownership of the tree and frees it after delivery, or when the
    // target is gone. Messages with equal due times are delivered first in, first out; nothing is
    // delivered inside this call, and messages posted while the queue is delivered wait for the
    // next frame.
    virtual void PostMessage(PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender,
                             float flDelay = 0.0f) = 0;

    // Calls the panel's OnTickSignal every nIntervalMs milliseconds (0: every frame). Adding again
    // only updates the interval. ReleasePanel drops the registration.
    virtual void AddTickSignal(PanelHandle hPanel, int nIntervalMs = 0) = 0;
    virtual void RemoveTickSignal(PanelHandle hPanel) = 0;

    // Developer output (DevMsg), formatted into a bounded buffer.
    virtual void DebugPrintf(const char* pszFormat, ...) __attribute__((format(printf, 2, 3))) = 0;

  protected:
    ~ITesk() override = default;
};
