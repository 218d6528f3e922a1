// What the drawing side of the UI core needs from its core side: the host that reaches the panel
// store and the input without the display knowing their classes, and the headless switch. The
// core side implements both. Frame-loop thread only.
#pragma once

#include "tesk/tesktypes.h"

#include <cstdint>

class IKFileSystem;
class ITeskPanel;

namespace tesk2 {

// Set once with Display_SetHost before Display_Init.
class IDisplayHost
{
  public:
    virtual ITeskPanel* GetPanelStore() = 0;
    // The screen rectangle where the panel shows (x, y, width, height) and the root that paints
    // it; false when nothing of it shows (the store's GetShownArea).
    virtual bool GetShownArea(PanelHandle hPanel, PanelHandle& hRoot, int& x, int& y, int& nWide,
                              int& nTall) = 0;
    virtual IKFileSystem* GetFileSystem() = 0; // null before Connect
    // Sets the store's popup flag of the panel (CreatePopupWindow); false when it stops being one.
    virtual void SetPopupFlag(PanelHandle hPanel, bool bPopup) = 0;
    // The client's ApplyPendingScheme, then FrameUpdate over the panel's whole subtree.
    virtual void ApplySchemeAndLayoutTree(PanelHandle hPanel) = 0;
    // A popup was activated by MovePopupToFront or SetTopLevelFocus; bKeyboardFocus is false for
    // keyboard-disabled popups, which must not take the toolkit's focus.
    virtual void OnPopupActivated(PanelHandle hPanel, bool bKeyboardFocus) = 0;
    // DeactivateWindow: when the popup is the active top level, the next popup from the front
    // that can hold the focus takes over, else the embedded panel.
    virtual void OnPopupDeactivated(PanelHandle hPanel) = 0;
    // The OS asked to close the window of the popup (the window manager's close, Alt+F4); 0 for
    // the virtual screen's one window.
    virtual void OnWindowClosed(PanelHandle hPanel) = 0;
    // The modal panel, else the active popup, else the embedded panel.
    virtual PanelHandle GetActiveTopLevel() = 0;
    // Changes with the tree and whenever a panel's place, size, visibility, popup flag or input
    // switches change (the store's GetShapeVersion).
    virtual uint64_t GetShapeVersion() = 0;

  protected:
    virtual ~IDisplayHost() = default;
};

// True when the environment asks for no display: KELM_HEADLESS=1, or SDL_VIDEODRIVER offscreen
// or dummy (the core side decides at Init).
bool DetectHeadless();

} // namespace tesk2
