// tesk::EditablePanel: the container every dialog is built from. It owns a BuildGroup that reads
// the dialog's layout file and creates, names and configures its controls, lays out children
// pinned to a corner or resizing with it, hands its dialog variables to its children and keeps
// per-user settings through the UI core's system interface. Every child joins the container's
// build group and gets the container as an action-signal target. UI thread only.
#pragma once

#include "corelib/keyvalues.h"
#include "corelib/utlheapstring.h"
#include "toolkit/FocusNavGroup.h"
#include "toolkit/Panel.h"

namespace tesk {

class BuildGroup;

class EditablePanel : public Panel
{
    DECLARE_TESK_PANEL(EditablePanel, Panel);

  public:
    EditablePanel();
    EditablePanel(Panel* pParent, const char* pszName);
    ~EditablePanel() override;

    // The build group's load (same arguments), then the dialog variables reach the container and
    // its children, then the layout is redone.
    virtual void LoadControlSettings(const char* pszResourceName, const char* pszPathID = nullptr,
                                     KeyValues* pPreloaded = nullptr,
                                     KeyValues* pConditions = nullptr);
    virtual void LoadUserConfig(const char* pszConfigName, int nDialogId = 0);
    virtual void SaveUserConfig();
    virtual void LoadControlSettingsAndUserConfig(const char* pszResourceName, int nDialogId = 0);
    virtual void ActivateBuildMode();
    virtual BuildGroup* GetBuildGroup();
    // A new control of the class (ignoring case), or null for a class the factory does not know.
    virtual Panel* CreateControlByName(const char* pszClassName);
    virtual void SetControlTextWide(const char* pszChildName, const kchar* pwszText);
    // A text starting with '#' is a localisation token, replaced by its text when known.
    virtual void SetControlText(const char* pszChildName, const char* pszText);
    virtual void SetControlInt(const char* pszChildName, int nState);
    // The child's "GetState" answer, or the default when it does not answer.
    virtual int GetControlInt(const char* pszChildName, int nDefault);
    // The child's "GetText" answer cut to the buffer; "" when it does not answer.
    virtual void GetControlText(const char* pszChildName, char* pszBuffer, int nBufferSize);
    // As GetControlText into one shared buffer, or the default when the child does not answer.
    virtual const char* GetControlTextStatic(const char* pszChildName, const char* pszDefault);
    virtual void SetControlEnabled(const char* pszChildName, bool bEnabled);
    virtual void SetControlVisible(const char* pszChildName, bool bVisible);
    virtual void SetDialogVariableFloat(const char* pszKey, float flValue);
    virtual void SetDialogVariableInt(const char* pszKey, int nValue);
    virtual void SetDialogVariableWide(const char* pszKey, const kchar* pwszValue);
    virtual void SetDialogVariable(const char* pszKey, const char* pszValue);
    virtual void RegisterControlSettingsFile(const char* pszResourceName,
                                             const char* pszPathID = nullptr);
    virtual FocusNavGroup& GetFocusNavGroup();
    // "DefaultButtonSet": the button becomes the container's default button.
    virtual void OnDefaultButtonSet(PanelHandle hButton);
    // "CurrentDefaultButtonSet": the button shows as default now; the parent is told too, unless
    // this container is a popup.
    virtual void OnCurrentDefaultButtonSet(PanelHandle hButton);
    // "FindDefaultButton": the default button becomes current, or the parent is asked.
    virtual void OnFindDefaultButton();
    virtual void OnClose();

    // Null until the first dialog variable is set.
    KeyValues* GetDialogVariables() { return m_pDialogVariables.Get(); }

    // ---- Panel ----
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void ApplyUserConfigSettings(KeyValues* pUserConfig) override;
    void WriteUserConfigSettings(KeyValues* pUserConfig) override;
    Panel* FindHotkeyPanel(kchar hotkey) override;
    void PerformLayout() override;
    // The child that had the focus, else the default panel, takes it.
    void OnSetFocus() override;
    // Enter presses the current default button when it is visible and enabled.
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel) override;

    // ---- IClientPanel ----
    void OnChildAdded(PanelHandle hChild) override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;
    bool QueryInfo(KeyValues* pOutData) override;
    // 1 moves to the first child, -1 to the last, anything else is Panel's.
    void RequestFocus(int nDirection = 0) override;
    bool RequestFocusPrevious(PanelHandle hExisting = 0) override;
    bool RequestFocusNext(PanelHandle hExisting = 0) override;
    // The focus child's own key focus, else the focus child; 0 when the focus is the container,
    // none or a popup.
    PanelHandle GetKeyFocusHandle() override;

  private:
    // The dialog variables, created on first use.
    KeyValues* CreatedDialogVariables();
    // Delivers the dialog variables at once to the container and then to each child.
    void ApplyDialogVariables();

    BuildGroup* m_pBuildGroup;
    FocusNavGroup m_NavGroup;
    KeyValuesOwner m_pDialogVariables;
    CUtlHeapString m_UserConfigName;
    bool m_bHasUserConfigName = false;
    int m_nDialogId = 0;
};

} // namespace tesk
