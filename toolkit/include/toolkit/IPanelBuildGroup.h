// What the panel base asks of the build group its panels belong to: membership, whether build
// mode is on, and the events of its panels while it is. BuildGroup implements it. A panel keeps
// only the group's serial handle and resolves it through FindPanelBuildGroup (ToolkitSeams.h), so
// a group that is gone reads as null. UI thread only.
#pragma once

#include "corelib/utlserialhandle.h"
#include "tesk/tesktypes.h"

class ITeskScheme;

namespace tesk {

class Panel;

class IPanelBuildGroup
{
  public:
    virtual CUtlSerialHandle GetHandle() const = 0;
    // Whether build mode is on for this group (its build-mode dialog exists).
    virtual bool IsEnabled() = 0;

    // Membership, kept by Panel::SetBuildGroup.
    virtual void AddPanel(Panel* pPanel) = 0;
    virtual void RemovePanel(Panel* pPanel) = 0;

    // Events of the group's panels while build mode is on; true when the group used the event.
    virtual bool CursorMoved(int x, int y, Panel* pPanel) = 0;
    virtual bool MousePressed(MouseCode nCode, Panel* pPanel) = 0;
    virtual bool MouseDoublePressed(MouseCode nCode, Panel* pPanel) = 0;
    virtual bool MouseReleased(MouseCode nCode, Panel* pPanel) = 0;
    virtual bool KeyCodeTyped(KeyCode nCode, Panel* pPanel) = 0;
    virtual bool KeyCodeReleased(KeyCode nCode, Panel* pPanel) = 0;
    virtual bool KeyTyped(kchar unichar, Panel* pPanel) = 0;
    // The cursor shown over a panel in build mode.
    virtual CursorCode GetCursor(Panel* pPanel) = 0;
    virtual bool HasRulersOn() = 0;
    // The panel's scheme reached a member of an active group.
    virtual void ApplySchemeSettings(ITeskScheme* pScheme) = 0;

  protected:
    ~IPanelBuildGroup() = default;
};

} // namespace tesk
