// The group of panels a container lays out from one layout file (".res") and edits in build mode.
// Panels hold the group's serial handle (m_hBuildGroup) and resolve it through FromHandle, so a
// group that is gone reads as null. The group reads a layout file, creates the controls its blocks
// name through the container's control factory, applies each block to its control and writes the
// layout back. Each event operation takes the event and the panel that received it and returns
// true when the group used the event; build-mode editing (mouse, snapping, rulers) is not built
// yet, so every event goes on to the panel. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "corelib/utlserialhandle.h"
#include "corelib/utlsymbol.h"
#include "tesk/tesktypes.h"
#include "toolkit/SafePanelHandle.h"

class ITeskScheme;
class KeyValues;

namespace tesk {

class EditablePanel;
class Panel;

class BuildGroup
{
  public:
    // The container whose controls the group creates and the panel that holds the layout
    // (normally the container itself); both may be null for a bare member list.
    explicit BuildGroup(EditablePanel* pContainer = nullptr, Panel* pContextPanel = nullptr);
    virtual ~BuildGroup();
    BuildGroup(const BuildGroup&) = delete;
    BuildGroup& operator=(const BuildGroup&) = delete;

    // The group behind a serial handle, null when it is gone or the handle is invalid.
    static BuildGroup* FromHandle(CUtlSerialHandle hGroup);
    CUtlSerialHandle GetHandle() const { return m_hGroup; }

    virtual void SetEnabled(bool bEnabled);
    virtual bool IsEnabled();
    virtual Panel* GetCurrentPanel() { return m_pCurrentPanel; }

    // Reads the layout file (or the preloaded block, which stays the caller's), deletes the
    // controls the previous load created and applies every block. Without a path ID the file is
    // looked for under "SKIN" first, then on every search path; a given path ID is used alone.
    // A file that cannot be read changes nothing.
    virtual void LoadControlSettings(const char* pszResourceName, const char* pszPathID = nullptr,
                                     KeyValues* pPreloaded = nullptr,
                                     KeyValues* pConditions = nullptr);
    // Writes every member's block into the loaded file, resolved with the path ID the load used;
    // false (the old file kept) when there is no file name or the write fails.
    virtual bool SaveControlSettings();
    // Each sub-block goes to the member of its name, or creates a control from its "ControlName".
    virtual void ApplyControlSettings(KeyValues* pBlock);
    // Each named member writes its block into the sub-block of its name.
    virtual void CollectControlSettings(KeyValues* pBlock);
    virtual void SetContextPanel(Panel* pContextPanel) { m_pContextPanel = pContextPanel; }
    virtual Panel* GetContextPanel() { return m_pContextPanel; }
    virtual const char* GetResourceName() { return m_ResourceName.Text(); }

    // A control from a layout block (through the context panel's "ControlFactory" query), made a
    // deletable member at (x, y); null when the class is unknown.
    Panel* NewControlFromSettings(KeyValues* pBlock, int x, int y);
    // A control of the class named "<class><n>" with the smallest free n.
    Panel* NewControlByClass(const char* pszClassName, int x, int y);
    void UniqueControlName(const char* pszClassName, char* pszBuffer, int nBufferSize);
    // The member named so (ignoring case), or null.
    Panel* FindPanelNamed(const char* pszName);
    void RegisterResourceFile(const char* pszResourceName);
    int GetRegisteredFileCount() const { return m_RegisteredFiles.Count(); }
    const char* GetRegisteredFileName(int nIndex) const;
    // Deletes the members (after the first) that a load created; the context panel becomes the
    // current panel.
    void ClearDeletableControls();
    // Loads the kept file again, through the container when there is one.
    void ReloadControlSettings();
    void ChangeResourceFile(const char* pszResourceName);
    // The dialog variables of the context panel when it is an editable panel, else null.
    KeyValues* GetDialogVariables();
    const char* GetPathID() const { return m_bHasPathID ? m_PathID.Text() : nullptr; }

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
    // Loads into the container when the context panel is one, else into the group alone.
    void LoadThroughContainer(const char* pszResourceName);

    CUtlSerialHandle m_hGroup;
    bool m_bEnabled = false;
    Panel* m_pCurrentPanel = nullptr;
    CUtlGrowArray<SafePanelHandle> m_Panels;
    CUtlHeapString m_ResourceName;
    CUtlHeapString m_PathID;
    bool m_bHasPathID = false;
    Panel* m_pContextPanel;
    EditablePanel* m_pContainer;
    CUtlGrowArray<CUtlName> m_RegisteredFiles;
};

} // namespace tesk
