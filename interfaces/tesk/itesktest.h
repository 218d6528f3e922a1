// Test hooks of the UI core ("TESK_Test001"): inject input events (taken in by the next RunFrame
// as if the OS had sent them), pin or advance the millisecond clock, and look at the queue and
// the store. Pixels and screenshots come from the drawing side's ITeskSurfaceTest
// ("TESK_SurfaceTest001", also answered by the module's factory). UI thread only.
#pragma once

#include "tesk/tesktypes.h"

constexpr const char* TESK_TEST_INTERFACE_VERSION = "TESK_Test001";

class ITeskTest
{
  public:
    // True when the module runs without a display (no display found, KELM_HEADLESS=1, or
    // SDL_VIDEODRIVER=offscreen or dummy). Decided at Init.
    virtual bool IsHeadless() = 0;

    // Pins ITeskSystem::GetTimeMillis at nMillis until ReleaseClock; AdvanceClock moves the
    // pinned clock on (it pins it first when it is not pinned).
    virtual void SetClock(int nMillis) = 0;
    virtual void AdvanceClock(int nMillis) = 0;
    virtual void ReleaseClock() = 0;

    // Input events in screen coordinates and the UI core's codes. nClicks is the OS click count
    // (2 for the second click of a double click).
    virtual void InjectCursorMove(int x, int y) = 0;
    virtual void InjectMouseButton(MouseCode nCode, bool bDown, int nClicks = 1) = 0;
    virtual void InjectMouseWheel(int nNotches) = 0;
    virtual void InjectKey(KeyCode nCode, bool bDown, bool bRepeat = false) = 0;
    // Typed text (UTF-8), delivered as one "KeyTyped" per UTF-16 unit.
    virtual void InjectText(const char* pszUTF8) = 0;
    // The input method's text being composed (UTF-8), posted to the focus as
    // "DoCompositionString" {wide string "string"}; "" ends the composition.
    virtual void InjectComposition(const char* pszUTF8) = 0;
    // Drops the system clipboard so the in-process copy serves (as without a display).
    virtual void UseInProcessClipboard(bool bOn) = 0;

    // Queued messages not yet delivered, live panels, and panels waiting for deletion.
    virtual int GetQueuedMessageCount() = 0;
    virtual int GetLivePanelCount() = 0;
    virtual int GetPendingDeletionCount() = 0;
    // Live panels whose client has not said that its frame calls do nothing now: the ones the
    // frame walk does not pass over.
    virtual int GetBusyPanelCount() = 0;

  protected:
    ~ITeskTest() = default;
};
