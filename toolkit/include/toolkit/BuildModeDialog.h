// tesk::BuildModeDialog: the floating editor window of build mode. It shows the settings of its
// build group's current control as rows (a label with the key name and an editor for the value),
// built from the control's settings description, applies edited rows to the control, saves the
// layout through the group, creates controls by class name, keeps one step of undo, copies and
// pastes a control's settings, steps through the container's children and jumps to other
// containers' build modes. The group opens and closes it and talks to it only through messages;
// the dialog is a child of the container it edits and deletes itself after closing. It owns its
// rows, its settings trees and the last new-control menu it opened. UI thread only.
#pragma once

#include "corelib/keyvalues.h"
#include "toolkit/Frame.h"
#include "toolkit/SafePanelHandle.h"

namespace tesk {

class BuildGroup;
class Button;
class CBuildModeNavCombo;
class ComboBox;
class Divider;
class Label;
class MenuButton;

class BuildModeDialog : public Frame
{
    DECLARE_TESK_PANEL(BuildModeDialog, Frame);

  public:
    // A popup child of the group's context panel, 300 x 420, hidden until the group shows it.
    explicit BuildModeDialog(BuildGroup* pBuildGroup);
    ~BuildModeDialog() override;

    // ---- Messages of the build group and of the dialog's own controls ----
    // The rows show the panel's settings (none for null).
    virtual void SetActiveControl(Panel* pPanel);
    // The rows show the panel's current values.
    virtual void UpdateControlData(Panel* pPanel);
    // The rows as a settings block named after the current panel; the caller owns it.
    virtual KeyValues* StoreSettings();
    virtual void StoreUndo();
    virtual void ShowNewControlMenu();
    virtual void ApplyDataToControls();
    virtual void OnTextChanged(Panel* pSender);
    virtual void OnDeletePanel();
    virtual void Undo();
    virtual void Copy();
    virtual void Paste();
    virtual void EnableSaveButton();
    virtual void ExitBuildMode();
    virtual void OnPanelMoved();
    virtual void OnTextKillFocus();
    virtual void ReloadLocalization();
    virtual void CreateNewControl(const char* pszClassName);
    virtual void SetClipboardText(const char* pszText);
    virtual void OnChangeChild(int nDirection);

    // ---- Panel and Frame ----
    // Neither the dialog nor its controls are edited by the build mode they belong to.
    bool IsBuildModeActive() override { return false; }
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCommand(const char* pszCommand) override;
    // Enter applies the rows.
    void OnKeyCodeTyped(KeyCode nCode) override;
    void PerformLayout() override;
    // While build mode is on, closing only switches it off (which closes the dialog again).
    void OnClose() override;

    Panel* GetCurrentPanel() const { return CurrentPanel(); }
    // The number of property rows and one row's key name, label and editor (the value button
    // of a "localize" row); null out of range.
    int GetRowCount() const;
    const char* GetRowKeyName(int nRow) const;
    Label* GetRowLabel(int nRow) const;
    Panel* GetRowEditor(int nRow) const;
    bool HasUndo() const { return static_cast<bool>(m_pUndoSettings); }

  private:
    struct PropertyList;

    void CreateControls();
    void CreateBottomControls();
    void CreateVariablesMenu();
    void ClearRows();
    void AddRow(int nKind, const char* pszKeyName, int& nTabPosition);
    // The group's new control of the class, clicked as a left press would.
    void CreateControlAt(const char* pszClassName, int x, int y);
    // The cursor in the context panel's coordinates.
    void GetCursorInContext(int& x, int& y);
    // The undo state of the current panel is dropped.
    void DropUndo();
    // The panel from a message while it is still a member of the group or inside the context
    // panel (a panel of a nested container the group selected); null once it is gone.
    Panel* ResolveMember(Panel* pPanel);

    // The control the rows show; a control deleted while shown reads as none.
    Panel* CurrentPanel() const { return m_hCurrentPanel.Get(); }
    SafePanelHandle m_hCurrentPanel;
    BuildGroup* m_pBuildGroup;
    Label* m_pStatusLabel = nullptr;
    ComboBox* m_pFileSelectionCombo = nullptr;
    Divider* m_pDivider = nullptr;
    PropertyList* m_pPanelList; // owned
    Button* m_pSaveButton = nullptr;
    Button* m_pApplyButton = nullptr;
    Button* m_pExitButton = nullptr;
    Button* m_pDeleteButton = nullptr;
    Button* m_pReloadLocalization = nullptr;
    MenuButton* m_pVarsButton = nullptr;
    ComboBox* m_pAddNewControlCombo = nullptr;
    KeyValuesOwner m_pUndoSettings;
    SafePanelHandle m_hUndoPanel; // the control the undo settings were taken from
    KeyValuesOwner m_pCopySettings;
    char m_szCopyClassName[256] = {};
    int m_nClickX = 0;
    int m_nClickY = 0;
    SafePanelHandle m_hContextMenu;
    CBuildModeNavCombo* m_pParentLevelButtons = nullptr;
    CBuildModeNavCombo* m_pChildLevelButtons = nullptr;
    Button* m_pNextChild = nullptr;
    Button* m_pPrevChild = nullptr;
};

} // namespace tesk
