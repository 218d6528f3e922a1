/*
 * A container panel that has its controls loaded through a BuildGroup, reaches children by name,
 * and leaves focus and default-button bookkeeping to its FocusNavGroup. Dialog variables collect
 * in one KeyValues, which is resent whole to the panel and its direct children after a change or a
 * load of control settings. A child added here gets this panel's build group and sends its action
 * signals here. Default-button messages climb from parent to parent, while key focus is looked up
 * downward, one container at a time.
 */
#include "toolkit/EditablePanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksystem.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/Controls.h"
#include "toolkit/ToolkitSeams.h"

#include <algorithm>

namespace tesk {

void EditablePanel::DeclareClassMaps(ClassMapBuilder<EditablePanel>& maps)
{
    // The "button" key must match the one OnCurrentDefaultButtonSet writes when it passes this
    // message up to its parent.
    maps.Message<&EditablePanel::OnDefaultButtonSet>("DefaultButtonSet", "button");
    maps.Message<&EditablePanel::OnCurrentDefaultButtonSet>("CurrentDefaultButtonSet", "button");
    maps.Message<&EditablePanel::OnFindDefaultButton>("FindDefaultButton");
}

EditablePanel::EditablePanel() : EditablePanel(nullptr, nullptr) {}

EditablePanel::EditablePanel(Panel* pParent, const char* pszName)
    : Panel(pParent, pszName), m_pBuildGroup(new BuildGroup(this, this)), m_NavGroup(this)
{
    RegisterClassMapsOnce();
    SetBuildGroup(m_pBuildGroup);
}

EditablePanel::~EditablePanel()
{
    // The base class part outlives this body, so it lets go of the group before the group is
    // deleted.
    SetBuildGroup(nullptr);
    delete m_pBuildGroup;
    m_pBuildGroup = nullptr;
    m_pDialogVariables.Reset();
}

void EditablePanel::LoadControlSettings(const char* pszResourceName, const char* pszPathID,
                                        KeyValues* pPreloaded, KeyValues* pConditions)
{
    m_pBuildGroup->LoadControlSettings(pszResourceName, pszPathID, pPreloaded, pConditions);
    // A child the load adds has missed the variables sent earlier, so the whole set goes out
    // again.
    ApplyDialogVariables();
    InvalidateLayout(false, false);
}

void EditablePanel::LoadUserConfig(const char* pszConfigName, int nDialogId)
{
    KeyValues* pData = g_pTeskSystem->GetUserConfigData(pszConfigName, nDialogId);
    // Name and id are kept even when no data came back, so a later SaveUserConfig asks for the
    // same block. The flag tells a null name, which is stored as "", from a name that really is
    // empty.
    m_UserConfigName = pszConfigName ? pszConfigName : "";
    m_bHasUserConfigName = pszConfigName != nullptr;
    m_nDialogId = nDialogId;
    if (pData)
        ApplyUserConfigSettings(pData);
}

void EditablePanel::SaveUserConfig()
{
    if (!m_bHasUserConfigName)
        return;
    KeyValues* pData = g_pTeskSystem->GetUserConfigData(m_UserConfigName.Text(), m_nDialogId);
    if (pData)
        WriteUserConfigSettings(pData);
}

void EditablePanel::LoadControlSettingsAndUserConfig(const char* pszResourceName, int nDialogId)
{
    // The settings go first: the user config is handed out by walking the child list, so a control
    // loaded after it would miss its saved state.
    LoadControlSettings(pszResourceName, nullptr, nullptr, nullptr);
    LoadUserConfig(pszResourceName, nDialogId);
}

void EditablePanel::ActivateBuildMode()
{
    m_pBuildGroup->SetEnabled(true);
}

BuildGroup* EditablePanel::GetBuildGroup()
{
    return m_pBuildGroup;
}

Panel* EditablePanel::CreateControlByName(const char* pszClassName)
{
    return pszClassName ? InstancePanel(pszClassName) : nullptr;
}

void EditablePanel::SetControlTextWide(const char* pszChildName, const kchar* pwszText)
{
    PostMessageToChild(pszChildName, new KeyValues("SetText", "text", pwszText ? pwszText : u""));
}

void EditablePanel::SetControlText(const char* pszChildName, const char* pszText)
{
    if (!pszText)
        pszText = "";
    // A '#' token found by the localizer goes out as wide text. One that is not found falls
    // through and is posted as it stands, '#' included.
    if (pszText[0] == '#' && g_pLocalize) {
        if (const kchar* pwszFound = g_pLocalize->Find(pszText)) {
            SetControlTextWide(pszChildName, pwszFound);
            return;
        }
    }
    PostMessageToChild(pszChildName, new KeyValues("SetText", "text", pszText));
}

void EditablePanel::SetControlInt(const char* pszChildName, int nState)
{
    PostMessageToChild(pszChildName, new KeyValues("SetState", "state", nState));
}

int EditablePanel::GetControlInt(const char* pszChildName, int nDefault)
{
    // The child writes its answer into the same KeyValues that carried the question. The default
    // comes back both when no child answers and when the answer has no "state".
    const KeyValuesOwner pQuery(new KeyValues("GetState"));
    return QueryChildInfo(pszChildName, pQuery.Get()) ? pQuery->ReadInt("state", nDefault)
                                                      : nDefault;
}

void EditablePanel::GetControlText(const char* pszChildName, char* pszBuffer, int nBufferSize)
{
    if (!pszBuffer || nBufferSize <= 0)
        return;
    const KeyValuesOwner pQuery(new KeyValues("GetText"));
    const char* pszText =
        QueryChildInfo(pszChildName, pQuery.Get()) ? pQuery->ReadString("text") : "";
    // Without an answer the caller's buffer becomes an empty string, not left as it was.
    K_CopyString(pszBuffer, pszText, nBufferSize);
}

const char* EditablePanel::GetControlTextStatic(const char* pszChildName, const char* pszDefault)
{
    // One buffer serves all panels: the next answered or unanswered call overwrites the text
    // returned before, so a caller that keeps it must copy it. Text is cut to fit 512 bytes, while
    // pszDefault is returned as the caller's own pointer.
    static char s_szText[512];
    const KeyValuesOwner pQuery(new KeyValues("GetText"));
    const bool bAnswered = QueryChildInfo(pszChildName, pQuery.Get());
    K_CopyString(s_szText, bAnswered ? pQuery->ReadString("text") : "", sizeof(s_szText));
    return bAnswered ? s_szText : pszDefault;
}

void EditablePanel::SetControlEnabled(const char* pszChildName, bool bEnabled)
{
    if (Panel* pChild = FindChildNamed(pszChildName, false))
        pChild->SetEnabled(bEnabled);
}

void EditablePanel::SetControlVisible(const char* pszChildName, bool bVisible)
{
    if (Panel* pChild = FindChildNamed(pszChildName, false))
        pChild->SetVisible(bVisible);
}

void EditablePanel::SetDialogVariableFloat(const char* pszKey, float flValue)
{
    CreatedDialogVariables()->WriteFloat(pszKey, flValue);
    ApplyDialogVariables();
}

void EditablePanel::SetDialogVariableInt(const char* pszKey, int nValue)
{
    CreatedDialogVariables()->WriteInt(pszKey, nValue);
    ApplyDialogVariables();
}

void EditablePanel::SetDialogVariableWide(const char* pszKey, const kchar* pwszValue)
{
    CreatedDialogVariables()->WriteWideString(pszKey, pwszValue ? pwszValue : u"");
    ApplyDialogVariables();
}

void EditablePanel::SetDialogVariable(const char* pszKey, const char* pszValue)
{
    CreatedDialogVariables()->WriteString(pszKey, pszValue ? pszValue : "");
    ApplyDialogVariables();
}

KeyValues* EditablePanel::CreatedDialogVariables()
{
    // Created at the first write, so a panel that never sets a variable keeps a null pointer and
    // ApplyDialogVariables returns at once.
    if (!m_pDialogVariables)
        m_pDialogVariables.Reset(new KeyValues("DialogVariables"));
    return m_pDialogVariables.Get();
}

void EditablePanel::ApplyDialogVariables()
{
    if (!m_pDialogVariables)
        return;
    const PanelHandle hSelf = GetPanelHandle();
    // The same KeyValues goes to one receiver after another and stays owned by this panel, unlike
    // the messages made with new for posting. The child count is read again on each turn, as a
    // receiver may add or remove children.
    g_pTeskPanel->SendMessage(hSelf, m_pDialogVariables.Get(), hSelf);
    for (int i = 0; i < g_pTeskPanel->GetChildCount(hSelf); ++i)
        g_pTeskPanel->SendMessage(g_pTeskPanel->GetChild(hSelf, i), m_pDialogVariables.Get(),
                                  hSelf);
}

void EditablePanel::RegisterControlSettingsFile(const char* pszResourceName, const char*)
{
    m_pBuildGroup->RegisterResourceFile(pszResourceName);
}

FocusNavGroup& EditablePanel::GetFocusNavGroup()
{
    return m_NavGroup;
}

void EditablePanel::OnDefaultButtonSet(PanelHandle hButton)
{
    m_NavGroup.SetDefaultButton(
        hButton ? g_pTeskPanel->GetPanelObject(hButton, GetControlsModuleName()) : nullptr);
}

void EditablePanel::OnCurrentDefaultButtonSet(PanelHandle hButton)
{
    m_NavGroup.SetCurrentDefaultButton(hButton, false);
    // A window of its own (a dialog over another window) keeps its default button: the window
    // below would record a button that is not its own and never tell its own one to let go.
    if (IsPopup())
        return;
    if (const PanelHandle hParent = GetParentHandle()) {
        // The message carries the button as an HPanel, with INVALID_HPANEL standing for no button.
        // An EditablePanel parent handles it in the same way, so the news climbs until a popup or
        // a panel without a parent.
        const HPanel hSerial = hButton ? g_pTeskCore->PanelToHandle(hButton) : INVALID_HPANEL;
        PostMessageToHandle(hParent, new KeyValues("CurrentDefaultButtonSet", "button", hSerial));
    }
}

void EditablePanel::OnFindDefaultButton()
{
    // The search ends at the first panel on the way up that has a default button; if none has one,
    // nothing changes.
    if (const PanelHandle hDefault = m_NavGroup.GetDefaultButton()) {
        m_NavGroup.SetCurrentDefaultButton(hDefault, true);
        return;
    }
    if (const PanelHandle hParent = GetParentHandle())
        PostMessageToHandle(hParent, new KeyValues("FindDefaultButton"));
}

void EditablePanel::OnClose()
{
    SaveUserConfig();
}

void EditablePanel::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    m_pBuildGroup->ApplyControlSettings(pBlock);
}

void EditablePanel::ApplyUserConfigSettings(KeyValues* pUserConfig)
{
    for (int i = 0; i < GetChildCount(); ++i) {
        Panel* pChild = GetChild(i);
        // The name is the key of the child's block, so an unnamed child is skipped, and two
        // children with one name share a block.
        if (!pChild || !pChild->HasUserConfigSettings() || !pChild->GetName()[0])
            continue;
        pChild->ApplyUserConfigSettings(pUserConfig->FindByPath(pChild->GetName(), true));
    }
}

void EditablePanel::WriteUserConfigSettings(KeyValues* pUserConfig)
{
    for (int i = 0; i < GetChildCount(); ++i) {
        Panel* pChild = GetChild(i);
        // This test must stay the same as in ApplyUserConfigSettings, or settings are written that
        // are not read back.
        if (!pChild || !pChild->HasUserConfigSettings() || !pChild->GetName()[0])
            continue;
        pChild->WriteUserConfigSettings(pUserConfig->FindByPath(pChild->GetName(), true));
    }
}

Panel* EditablePanel::FindHotkeyPanel(kchar hotkey)
{
    // A hidden or disabled container hides the hotkeys of everything inside it.
    if (!IsVisible() || !IsEnabled())
        return nullptr;
    for (int i = 0; i < GetChildCount(); ++i) {
        Panel* pChild = GetChild(i);
        Panel* pHot = pChild ? pChild->FindHotkeyPanel(hotkey) : nullptr;
        // The first usable match in child order wins; a hidden or disabled one does not end the
        // search.
        if (pHot && pHot->IsVisible() && pHot->IsEnabled())
            return pHot;
    }
    return nullptr;
}

void EditablePanel::PerformLayout()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    for (int i = 0; i < GetChildCount(); ++i) {
        Panel* pChild = GetChild(i);
        if (!pChild)
            continue;
        const int nCorner = pChild->GetPinCorner();
        const int nResize = pChild->GetAutoResize();
        // Corner 4 without auto-resize leaves the child's bounds alone. Corner 4 with a resize
        // goes on and is placed from the left and top, like corner 0.
        if (nCorner == 4 && nResize == 0)
            continue;
        int w = 0, t = 0, px = 0, py = 0, rx = 0, ry = 0;
        pChild->GetSize(w, t);
        pChild->GetPinOffset(px, py);
        pChild->GetResizeOffset(rx, ry);
        const bool bResizeX = nResize == 1 || nResize == 3;
        const bool bResizeY = nResize == 2 || nResize == 3;
        int nLeft = 0, nRight = 0, nTop = 0, nBottom = 0;
        // Corners 1 and 3 hang from the right edge, so offsets are normally negative: in a panel
        // 600 wide, px -16 and w 74 give right 584 and left 510. With a horizontal resize, rx is
        // the left edge instead.
        if (nCorner == 1 || nCorner == 3) {
            nRight = nWide + px;
            nLeft = bResizeX ? rx : nRight - w;
        } else {
            nLeft = px;
            // A stretched child's right edge follows the panel: at 600 wide, px 67 and rx -100
            // give 67 to 500, a width of 433.
            nRight = bResizeX ? nWide + rx : nLeft + w;
        }
        // Corners 2 and 3 hang from the bottom: at 384 tall, py -42 and t 24 give bottom 342 and
        // top 318.
        if (nCorner == 2 || nCorner == 3) {
            nBottom = nTall + py;
            nTop = bResizeY ? ry : nBottom - t;
        } else {
            nTop = py;
            nBottom = bResizeY ? nTall + ry : nTop + t;
        }
        // A panel too small for its offsets gives a size of 0, not a negative one: at 150 wide,
        // the edges 67 and 50 would make -17.
        pChild->SetBounds(nLeft, nTop, std::max(nRight, nLeft) - nLeft,
                          std::max(nBottom, nTop) - nTop);
    }
}

void EditablePanel::OnSetFocus()
{
    Panel* pFocus = m_NavGroup.GetCurrentFocus();
    if (pFocus && pFocus != this) {
        pFocus->RequestFocus(0);
    } else if (Panel* pDefault = m_NavGroup.GetDefaultPanel(); pDefault && pDefault->IsEnabled()) {
        // A disabled first control takes no focus: the container keeps it.
        pDefault->RequestFocus(0);
        // Called directly so that a default panel which is itself a container passes focus on to
        // its own child.
        pDefault->OnSetFocus();
    }
    RepaintForFocus();
}

void EditablePanel::OnKeyCodeTyped(KeyCode nCode)
{
    if (nCode == KEY_ENTER) {
        const PanelHandle hButton = m_NavGroup.GetCurrentDefaultButton();
        // With no usable default button, Enter goes to the base class like other keys.
        if (hButton && g_pTeskPanel->IsVisible(hButton) && g_pTeskPanel->IsEnabled(hButton)) {
            PostMessageToHandle(hButton, new KeyValues("Hotkey"));
            return;
        }
    }
    Panel::OnKeyCodeTyped(nCode);
}

void EditablePanel::OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel)
{
    // A popup is not recorded as the current focus, so the group keeps the child it had. The base
    // class is given this panel's handle, not the child's, so that from here upward the request
    // names the container.
    if (!hSubFocus || !g_pTeskPanel->IsPopup(hSubFocus))
        hDefaultPanel = m_NavGroup.SetCurrentFocus(hSubFocus, hDefaultPanel);
    Panel::OnRequestFocus(GetPanelHandle(), hDefaultPanel);
}

void EditablePanel::RequestFocus(int nDirection)
{
    if (nDirection == 1)
        RequestFocusNext(0);
    else if (nDirection == -1)
        RequestFocusPrevious(0);
    else
        Panel::RequestFocus(nDirection);
}

bool EditablePanel::RequestFocusPrevious(PanelHandle hExisting)
{
    return m_NavGroup.RequestFocusPrev(hExisting);
}

bool EditablePanel::RequestFocusNext(PanelHandle hExisting)
{
    return m_NavGroup.RequestFocusNext(hExisting);
}

PanelHandle EditablePanel::GetKeyFocusHandle()
{
    Panel* pFocus = m_NavGroup.GetCurrentFocus();
    // Leaving out this panel itself matters: the call below would otherwise recurse without end. 0
    // means no child holds the key focus.
    if (!pFocus || pFocus == this || pFocus->IsPopup())
        return 0;
    const PanelHandle hInner = pFocus->GetKeyFocusHandle();
    return hInner ? hInner : pFocus->GetPanelHandle();
}

void EditablePanel::OnChildAdded(PanelHandle hChild)
{
    Panel* pChild =
        hChild ? g_pTeskPanel->GetPanelObject(hChild, GetControlsModuleName()) : nullptr;
    if (!pChild)
        return;
    pChild->SetBuildGroup(m_pBuildGroup);
    pChild->AddActionSignalTarget(this);
}

void EditablePanel::OnSizeChanged(int nNewWide, int nNewTall)
{
    Panel::OnSizeChanged(nNewWide, nNewTall);
    for (int i = 0; i < GetChildCount(); ++i) {
        Panel* pChild = GetChild(i);
        // Children that are merely pinned keep their size in PerformLayout, so they need no new
        // layout of their own.
        if (pChild && pChild->GetAutoResize() != 0)
            pChild->InvalidateLayout(false, false);
    }
}

bool EditablePanel::QueryInfo(KeyValues* pOutData)
{
    // The key name is the question and "PanelPtr" takes the answer. A null group or a class that
    // gives no control falls through to the base class.
    if (K_CompareNoCase(pOutData->KeyName(), "BuildDialog") == 0) {
        auto* pGroup = static_cast<BuildGroup*>(pOutData->ReadPointer("BuildGroupPtr"));
        if (pGroup) {
            pOutData->WritePointer("PanelPtr", CreateBuildModeDialog(pGroup));
            return true;
        }
    }
    if (K_CompareNoCase(pOutData->KeyName(), "ControlFactory") == 0) {
        if (Panel* pControl = CreateControlByName(pOutData->ReadString("ControlName", nullptr))) {
            pOutData->WritePointer("PanelPtr", pControl);
            return true;
        }
    }
    return Panel::QueryInfo(pOutData);
}

} // namespace tesk
