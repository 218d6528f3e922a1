// The group of panels a container lays out from one layout file and edits in build mode. Panels
// hold the group's serial handle (m_hBuildGroup) and resolve it through FromHandle, so a group
// that is gone reads as null. Each event operation takes the event and the panel that received
// it and returns true when the group used the event. This build keeps the member list only:
// build mode is never on, so every event goes on to the panel. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlserialhandle.h"
#include "tesk/tesktypes.h"
#include "toolkit/SafePanelHandle.h"

class ITeskScheme;

namespace tesk {

class Panel;

class BuildGroup
{
  public:
    BuildGroup();
    virtual ~BuildGroup();
    BuildGroup(const BuildGroup&) = delete;
    BuildGroup& operator=(const BuildGroup&) = delete;

    // The group behind a serial handle, null when it is gone or the handle is invalid.
    static BuildGroup* FromHandle(CUtlSerialHandle hGroup);
    CUtlSerialHandle GetHandle() const { return m_hGroup; }

    virtual void SetEnabled(bool bEnabled);
    virtual bool IsEnabled();

    // Membership, kept by Panel::SetBuildGroup.
    void AddPanel(Panel* pPanel);
    void RemovePanel(Panel* pPanel);
    int GetPanelCount() const { return m_Panels.Count(); }

    // Events of the group's panels while build mode is on.
    virtual bool CursorMoved(int x, int y, Panel* pPanel);
    virtual bool MousePressed(MouseCode nCode, Panel* pPanel);
    virtual bool MouseDoublePressed(MouseCode nCode, Panel* pPanel);
    virtual bool MouseReleased(MouseCode nCode, Panel* pPanel);
    virtual bool KeyCodeTyped(KeyCode nCode, Panel* pPanel);
    virtual bool KeyCodeReleased(KeyCode nCode, Panel* pPanel);
    virtual bool KeyTyped(kchar unichar, Panel* pPanel);
    // The cursor shown over a panel in build mode.
    virtual CursorCode GetCursor(Panel* pPanel);
    virtual bool HasRulersOn();
    // The panel's scheme reached a member of an active group (the rulers take its colours).
    virtual void ApplySchemeSettings(ITeskScheme* pScheme);

  private:
    CUtlSerialHandle m_hGroup;
    bool m_bEnabled = false;
    CUtlGrowArray<SafePanelHandle> m_Panels;
};

} // namespace tesk
