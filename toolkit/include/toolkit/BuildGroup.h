// The group of panels a container lays out from one layout file (".res") and edits in build mode.
// Panels hold the group's serial handle (m_hBuildGroup) and resolve it through FromHandle, so a
// group that is gone reads as null. The group reads a layout file, creates the controls its blocks
// name through the container's control factory, applies each block to its control and writes the
// layout back. While build mode is on (exactly while its build-mode dialog exists) the group turns
// the events of its panels into editing: selecting, moving with the left button, resizing with
// the right, nudging with the arrow keys, snapping to the grid and rulers; it tells the dialog
// what happened only through messages. Each event operation takes the event and the panel that
// received it and returns true when the group used the event. The group owns its ruler labels
// and deletes its dialog when it dies. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "corelib/utlname.h"
#include "corelib/utlserialhandle.h"
#include "tesk/tesktypes.h"
#include "toolkit/IPanelBuildGroup.h"
#include "toolkit/SafePanelHandle.h"

class ITeskScheme;
class KeyValues;

namespace tesk {

class EditablePanel;
class Label;
class Panel;

class BuildGroup : public IPanelBuildGroup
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
    CUtlSerialHandle GetHandle() const override { return m_hGroup; }

    // On opens the build-mode dialog (releasing the application-modal panel, which leaving
    // build mode gives back); off closes it and gives the container the focus.
    virtual void SetEnabled(bool bEnabled);
    bool IsEnabled() override;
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
    // Each named member writes its block into the sub-block of its name; the build-mode dialog
    // and the ruler labels are not part of the layout.
    virtual void CollectControlSettings(KeyValues* pBlock);
    // Deletes every selected panel that is build-mode deletable; the context panel becomes the
    // current panel.
    virtual void DeleteSelectedPanels();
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
    // Closes the build-mode dialog, loads the kept file again (through the container when
    // there is one) and opens the dialog again.
    void ReloadControlSettings();
    void ChangeResourceFile(const char* pszResourceName);
    // The dialog variables of the context panel when it is an editable panel, else null.
    KeyValues* GetDialogVariables();
    const char* GetPathID() const { return m_bHasPathID ? m_PathID.Text() : nullptr; }

    // Membership, kept by Panel::SetBuildGroup.
    void AddPanel(Panel* pPanel) override;
    void RemovePanel(Panel* pPanel) override;
    int GetPanelCount() const { return m_Panels.Count(); }
    // Whether the panel is a live member; the pointer is only compared, never followed.
    bool IsMember(const Panel* pPanel) const;

    // The panels picked with Shift held; entries may have gone.
    virtual CUtlGrowArray<SafePanelHandle>* GetSelection() { return &m_Selection; }
    virtual void ToggleRulers();
    virtual void SetRulerLabelsVisible(bool bVisible);
    // The eight measuring lines around the current panel and the four distances.
    virtual void DrawRulers();
    // The build-mode dialog while build mode is on, else null.
    Panel* GetBuildDialog() const { return m_hBuildDialog.Get(); }
    // The snap grid, 1 x 1 by default (values below 1 count as 1).
    void SetSnapGrid(int nGridX, int nGridY);
    void SnapToGrid(Panel* pPanel);
    bool IsPressUnderWay() const { return m_bPressUnderWay; }

    // Events of the group's panels while build mode is on.
    bool CursorMoved(int x, int y, Panel* pPanel) override;
    bool MousePressed(MouseCode nCode, Panel* pPanel) override;
    bool MouseDoublePressed(MouseCode nCode, Panel* pPanel) override;
    bool MouseReleased(MouseCode nCode, Panel* pPanel) override;
    bool KeyCodeTyped(KeyCode nCode, Panel* pPanel) override;
    bool KeyCodeReleased(KeyCode nCode, Panel* pPanel) override;
    bool KeyTyped(kchar unichar, Panel* pPanel) override;
    // The cursor shown over a panel in build mode.
    CursorCode GetCursor(Panel* pPanel) override;
    bool HasRulersOn() override;
    // The panel's scheme reached a member of an active group (the rulers take its colours).
    void ApplySchemeSettings(ITeskScheme* pScheme) override;

  private:
    // Loads into the container when the context panel is one, else into the group alone.
    void LoadThroughContainer(const char* pszResourceName);
    void OpenBuildDialog();
    void CloseBuildDialog();
    // Without a dialog the event belongs to the group of the panel's parent container (when it
    // is another group); null when there is none.
    BuildGroup* ParentGroup(Panel* pPanel);
    void PostToDialog(KeyValues* pMessage);
    void PostActiveControl();
    void StartPress(MouseCode nCode, Panel* pPanel);
    bool IsRulerLabel(Panel* pPanel) const;
    // Repaints the panel and delivers "Repaint" to its parent at once.
    void RepaintWithParent(Panel* pPanel);
    // The arrow keys: moves by (dx, dy), or resizes (never below 1 x 1), then snaps.
    void NudgePanel(Panel* pPanel, int dx, int dy, bool bResize);
    // The ruler label, or null when it was never made or is gone with the context panel.
    Label* RulerLabel(int nIndex) const;

    CUtlSerialHandle m_hGroup;
    bool m_bEnabled = false;
    int m_nSnapX = 1;
    int m_nSnapY = 1;
    // A drag under way: the button, the pressed panel's start bounds and the cursor's start.
    bool m_bPressUnderWay = false;
    MouseCode m_nPressedButton = 0;
    int m_nPanelStartX = 0;
    int m_nPanelStartY = 0;
    int m_nCursorStartX = 0;
    int m_nCursorStartY = 0;
    int m_nPanelStartWide = 0;
    int m_nPanelStartTall = 0;
    Panel* m_pCurrentPanel = nullptr;
    CUtlGrowArray<SafePanelHandle> m_Panels;
    CUtlHeapString m_ResourceName;
    CUtlHeapString m_PathID;
    bool m_bHasPathID = false;
    Panel* m_pContextPanel;
    EditablePanel* m_pContainer;
    CUtlGrowArray<CUtlName> m_RegisteredFiles;
    SafePanelHandle m_hBuildDialog;
    // The application-modal panel that opening the dialog released.
    SafePanelHandle m_hReleasedModal;
    // Each selected panel's offset from the pressed panel at the press.
    CUtlGrowArray<SafePanelHandle> m_Selection;
    CUtlGrowArray<int> m_SelectionOffsetX;
    CUtlGrowArray<int> m_SelectionOffsetY;
    Label* m_pRulerLabels[4] = {}; // children of the context panel, deleted with the group
    SafePanelHandle m_hRulerLabels[4];
    bool m_bRulersOn = false;
};

} // namespace tesk
