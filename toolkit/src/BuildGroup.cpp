/*
 * Applies resource-file blocks to a container's named controls, writes them back, and lets the
 * user drag, resize, nudge and delete controls in build mode. A load reads the tree, drops the
 * deletable controls, then matches blocks to members by name or creates new controls; it also
 * records the file a later save writes to. Mouse and key handlers change panels directly and
 * report to the editor dialog by posted messages; without a dialog they offer the event to the
 * parent's group. Members and selection are safe handles, so an entry can go dead and must be
 * checked before use.
 */
#include "toolkit/BuildGroup.h"

#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"
#include "toolkit/Panel.h"
#include "toolkit/ToolkitSeams.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <iterator>

namespace tesk {

namespace {

// Maps serial handles to live groups. The table is built on first use, so it is ready whenever the
// first group is constructed.
CUtlSerialHandleTable<BuildGroup*>& BuildGroups()
{
    static CUtlSerialHandleTable<BuildGroup*> s_Groups;
    return s_Groups;
}

// How many of those groups are enabled: while none is, no panel is in build mode, which the
// input of every frame asks (the focus ticks) without walking up to each panel's group.
int& EnabledGroupCount()
{
    static int s_nEnabled = 0;
    return s_nEnabled;
}

// A sub-block describes a control; plain values at the same level are skipped.
bool IsBlock(KeyValues* pNode)
{
    return pNode->ValueType() == KeyValues::TYPE_NONE;
}

// The child block named so, created when missing (names are never read as paths).
KeyValues* ChildBlock(KeyValues* pParent, const char* pszName)
{
    KeyValues* pChild = pParent->FindChild(pszName);
    return pChild ? pChild : pParent->NewChild(pszName);
}

// For every block below pBlock, deepest first: the child block named after each key of the
// conditions overrides the block's keys of the same names (or adds them).
void MergeConditions(KeyValues* pBlock, KeyValues* pConditions)
{
    for (KeyValues* pSub = pBlock->FirstChild(); pSub; pSub = pSub->NextSibling()) {
        if (!IsBlock(pSub))
            continue;
        // Recursing first means nested blocks, the override blocks among them, are already merged
        // when this level is. With condition "hd", a block holding wide 100 and a child block hd
        // with wide 200 ends up with wide 200.
        MergeConditions(pSub, pConditions);
        for (KeyValues* pCondition = pConditions->FirstChild(); pCondition;
             pCondition = pCondition->NextSibling()) {
            KeyValues* pOverride = pSub->FindChild(pCondition->KeyName());
            if (!pOverride || !IsBlock(pOverride))
                continue;
            for (KeyValues* pKey = pOverride->FirstChild(); pKey; pKey = pKey->NextSibling()) {
                // An override may contain a key with its own name; the lookup then finds the
                // override block itself, which must not be overwritten with a string. Missing keys
                // are added as copies because the originals stay linked in the override block
                // being walked.
                KeyValues* pTarget = pSub->FindChild(pKey->KeyName());
                if (pTarget && pTarget != pOverride)
                    pTarget->WriteString(nullptr, pKey->ReadString());
                else if (!pTarget)
                    pSub->AppendChild(pKey->DeepCopy());
            }
        }
    }
}

bool IsEitherDown(KeyCode nLeft, KeyCode nRight)
{
    return g_pTeskInput->IsKeyDown(nLeft) || g_pTeskInput->IsKeyDown(nRight);
}

bool IsShiftHeld()
{
    return IsEitherDown(KEY_LSHIFT, KEY_RSHIFT);
}

bool IsCtrlHeld()
{
    return IsEitherDown(KEY_LCONTROL, KEY_RCONTROL);
}

bool IsAltHeld()
{
    return IsEitherDown(KEY_LALT, KEY_RALT);
}

// The grid line at or before v (towards 0, as integer division does).
int SnapDown(int v, int nGrid)
{
    // With a grid of 8, 17 becomes 16 and -5 becomes 0. The grid must not be 0; SetSnapGrid keeps
    // it at 1 or more.
    return nGrid * (v / nGrid);
}

} // namespace

BuildGroup::BuildGroup(EditablePanel* pContainer, Panel* pContextPanel)
    : m_hGroup(BuildGroups().AddHandle()), m_pCurrentPanel(pContextPanel),
      m_pContextPanel(pContextPanel), m_pContainer(pContainer)
{
    BuildGroups().SetData(m_hGroup, this);
}

BuildGroup::~BuildGroup()
{
    // A group destroyed while enabled must leave the count, or IsAnyPanelBuildGroupEnabled would
    // go on reporting true.
    if (m_bEnabled)
        --EnabledGroupCount();
    // The handle goes first, so a lookup made while the dialog and labels are being torn down
    // finds no group.
    BuildGroups().RemoveHandle(m_hGroup);
    delete m_hBuildDialog.Get();
    for (int i = 0; i < 4; ++i)
        delete RulerLabel(i);
}

// The handle tells whether the label still exists, and the raw pointer beside it keeps the Label
// type. The raw pointer may dangle once the context panel has destroyed its children, so labels
// are reached through this method.
Label* BuildGroup::RulerLabel(int nIndex) const
{
    return m_hRulerLabels[nIndex].Get() ? m_pRulerLabels[nIndex] : nullptr;
}

BuildGroup* BuildGroup::FromHandle(CUtlSerialHandle hGroup)
{
    // A handle kept by a panel may outlive its group; the validity check turns that into null
    // instead of a stale pointer.
    if (hGroup == kInvalidSerialHandle || !BuildGroups().IsHandleValid(hGroup))
        return nullptr;
    return BuildGroups().Get(hGroup);
}

IPanelBuildGroup* FindPanelBuildGroup(CUtlSerialHandle hGroup)
{
    return BuildGroup::FromHandle(hGroup);
}

bool IsAnyPanelBuildGroupEnabled()
{
    return EnabledGroupCount() > 0;
}

void BuildGroup::SetEnabled(bool bEnabled)
{
    // Repeated calls with the same value must not reach the counter: two calls with true count as
    // one enabled group.
    if (bEnabled == m_bEnabled)
        return;
    m_bEnabled = bEnabled;
    EnabledGroupCount() += bEnabled ? 1 : -1;
    m_pCurrentPanel = nullptr;
    if (bEnabled) {
        OpenBuildDialog();
        return;
    }
    CloseBuildDialog();
    if (m_pContainer)
        m_pContainer->RequestFocus(0);
}

// Reuses a living dialog, or asks the context panel for one through a query that carries this
// group in and the dialog's pointer out. If nobody supplies a dialog the group stays enabled but
// dialogless, and its input handlers fall through to the parent's group.
void BuildGroup::OpenBuildDialog()
{
    Panel* pDialog = m_hBuildDialog.Get();
    if (!pDialog && m_pContextPanel) {
        const KeyValuesOwner pQuery(new KeyValues("BuildDialog"));
        pQuery->WritePointer("BuildGroupPtr", this);
        if (m_pContextPanel->QueryInfo(pQuery.Get()))
            pDialog = static_cast<Panel*>(pQuery->ReadPointer("PanelPtr"));
        m_hBuildDialog.Set(pDialog);
        // The editor must get input while a modal dialog is edited; leaving build mode gives
        // the modality back.
        if (const PanelHandle hModal = g_pTeskInput->GetModalPanel())
            m_hReleasedModal.SetHandle(hModal);
        // The remembered handle is replaced only if some panel is modal now, so when
        // ReloadControlSettings opens a second dialog, the one saved at the first opening
        // survives.
        g_pTeskInput->ReleaseModalPanel();
    }
    if (!pDialog)
        return;
    pDialog->SetVisible(true);
    pDialog->MoveToFront();
    m_pCurrentPanel = m_pContainer;
    PostActiveControl();
}

void BuildGroup::CloseBuildDialog()
{
    m_bPressUnderWay = false;
    if (Panel* pDialog = m_hBuildDialog.Get())
        pDialog->OnCommand("Close");
    m_hBuildDialog.Clear();
    // Copied out before the member is cleared. Modality is given back only if no other panel has
    // become modal in the meantime and the remembered one is still visible; a hidden modal panel
    // would block input with nothing on screen to dismiss it.
    const PanelHandle hModal = m_hReleasedModal.GetHandle();
    m_hReleasedModal.Clear();
    if (hModal && !g_pTeskInput->GetModalPanel() && g_pTeskPanel->IsVisible(hModal))
        g_pTeskInput->SetModalPanel(hModal);
}

// Takes ownership of the message in both cases: it is posted to the dialog or deleted on the spot.
// Callers can therefore pass a new tree without checking whether a dialog is open.
void BuildGroup::PostToDialog(KeyValues* pMessage)
{
    if (const PanelHandle hDialog = m_hBuildDialog.GetHandle())
        g_pTeskCore->PostMessage(hDialog, pMessage,
                                 m_pContextPanel ? m_pContextPanel->GetPanelHandle() : 0, 0.0f);
    else
        pMessage->DeleteTree();
}

void BuildGroup::PostActiveControl()
{
    KeyValues* pMessage = new KeyValues("SetActiveControl");
    pMessage->WritePointer("PanelPtr", m_pCurrentPanel);
    PostToDialog(pMessage);
}

bool BuildGroup::IsEnabled()
{
    return m_bEnabled;
}

void BuildGroup::AddPanel(Panel* pPanel)
{
    SafePanelHandle hPanel(pPanel);
    if (!m_Panels.HasElement(hPanel))
        m_Panels.AddToTail(hPanel);
}

bool BuildGroup::IsMember(const Panel* pPanel) const
{
    // The null test matters because a dead entry also yields null and would otherwise match a null
    // panel.
    for (int i = 0; pPanel && i < m_Panels.Count(); ++i) {
        if (m_Panels[i].Get() == pPanel)
            return true;
    }
    return false;
}

void BuildGroup::RemovePanel(Panel* pPanel)
{
    m_Panels.FindAndRemove(SafePanelHandle(pPanel));
}

void BuildGroup::RegisterResourceFile(const char* pszResourceName)
{
    if (!pszResourceName || !pszResourceName[0])
        return;
    const CUtlName name(pszResourceName);
    if (!m_RegisteredFiles.HasElement(name))
        m_RegisteredFiles.AddToTail(name);
}

const char* BuildGroup::GetRegisteredFileName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_RegisteredFiles.Count())
        return "";
    return m_RegisteredFiles[nIndex].String();
}

// Loads a layout from pPreloaded or from disk. A preloaded tree stays the caller's and is applied
// as it stands: the minmode suffix and the conditions are handled only for trees read here.
void BuildGroup::LoadControlSettings(const char* pszResourceName, const char* pszPathID,
                                     KeyValues* pPreloaded, KeyValues* pConditions)
{
    if (!pszResourceName)
        pszResourceName = "";
    RegisterResourceFile(pszResourceName);

    KeyValues* pBlock = pPreloaded;
    KeyValuesOwner pLoaded; // the tree read here, not the caller's
    // Tracks which path ID really delivered the file. Without a requested one, "SKIN" is tried
    // first and then a search with no path ID; in that last case it stays null and m_bHasPathID
    // becomes false.
    const char* pszServedBy = pszPathID;
    if (!pBlock) {
        pLoaded.Reset(new KeyValues(pszResourceName));
        pBlock = pLoaded.Get();
        bool bRead = false;
        if (pszPathID) {
            bRead = pBlock->LoadFile(g_pFileSystem, pszResourceName, pszPathID);
        } else {
            bRead = pBlock->LoadFile(g_pFileSystem, pszResourceName, "SKIN");
            if (bRead)
                pszServedBy = "SKIN";
            else
                bRead = pBlock->LoadFile(g_pFileSystem, pszResourceName, nullptr);
        }
        if (!bRead) {
            // Nothing to apply: the controls stay as they are.
            return;
        }
        const ConVarRef minMode("cl_hud_minmode", true);
        if (minMode.IsBound() && minMode.GetInt() != 0)
            pBlock->ApplyNameSuffix("_minmode");
        if (pConditions && pConditions->FirstChild())
            MergeConditions(pBlock, pConditions);
    }

    // Recorded only after a successful read, so a failed load leaves the save target, like the
    // controls, as it was. The name was already registered above in either case.
    m_ResourceName = pszResourceName;
    // The save goes back to the file this load read, so the path ID that served it is kept.
    m_bHasPathID = pszServedBy != nullptr;
    m_PathID = pszServedBy ? pszServedBy : "";

    // Controls of the previous load must be gone before the blocks are matched, or a block of the
    // same name would be applied to an old control instead of creating a new one.
    ClearDeletableControls();
    ApplyControlSettings(pBlock);
    if (m_pContainer) {
        m_pContainer->InvalidateLayout(false, false);
        m_pContainer->Repaint();
    }
}

void BuildGroup::ClearDeletableControls()
{
    // Walks backwards so that removing an entry does not shift those still to be visited. It stops
    // at 1: the first member is kept even if it is marked deletable, and is dropped below only
    // when its panel no longer exists.
    for (int i = m_Panels.Count() - 1; i >= 1; --i) {
        Panel* pPanel = m_Panels[i].Get();
        if (!pPanel) {
            m_Panels.Remove(i);
            continue;
        }
        if (!pPanel->IsBuildModeDeletable())
            continue;
        m_Panels.Remove(i);
        // Out of the tree at once, so the next load never finds it by name; deleted at the
        // frame's safe point.
        pPanel->SetBuildGroup(nullptr);
        pPanel->SetParent(static_cast<Panel*>(nullptr));
        pPanel->MarkForDeletion();
    }
    if (m_Panels.Count() > 0 && !m_Panels[0].Get())
        m_Panels.Remove(0);
    // The current panel may be among those just removed, so the pointer falls back to the context
    // panel.
    m_pCurrentPanel = m_pContextPanel;
    if (m_pContextPanel) {
        m_pContextPanel->InvalidateLayout(false, false);
        m_pContextPanel->Repaint();
    }
}

void BuildGroup::ApplyControlSettings(KeyValues* pBlock)
{
    if (!pBlock)
        return;
    for (KeyValues* pSub = pBlock->FirstChild(); pSub; pSub = pSub->NextSibling()) {
        if (!IsBlock(pSub))
            continue;
        Panel* pMatch = nullptr;
        // The header does not advance i, because after a dead entry is removed the next one sits
        // at the same index. Names are compared without case, and the first member that matches
        // takes the block.
        for (int i = 0; i < m_Panels.Count() && !pMatch;) {
            Panel* pPanel = m_Panels[i].Get();
            if (!pPanel) {
                m_Panels.Remove(i);
                continue;
            }
            if (K_CompareNoCase(pPanel->GetName(), pSub->KeyName()) == 0)
                pMatch = pPanel;
            ++i;
        }
        if (pMatch)
            pMatch->ApplyResourceSettings(pSub);
        else
            NewControlFromSettings(pSub, 0, 0);
    }
}

Panel* BuildGroup::NewControlFromSettings(KeyValues* pBlock, int x, int y)
{
    if (!m_pContextPanel || !pBlock)
        return nullptr;
    const KeyValuesOwner pQuery(
        new KeyValues("ControlFactory", "ControlName", pBlock->ReadString("ControlName")));
    // The return value is not needed: if the query goes unanswered, PanelPtr reads as null and no
    // control is made.
    m_pContextPanel->QueryInfo(pQuery.Get());
    Panel* pControl = static_cast<Panel*>(pQuery->ReadPointer("PanelPtr"));
    if (!pControl)
        return nullptr;
    pControl->SetParent(m_pContainer);
    pControl->SetBuildGroup(this);
    // The position is set before the block is applied, so the given x and y are just defaults that
    // the block's own settings can replace.
    pControl->SetPos(x, y);
    // Named after its block, so the next load matches it and a save writes it back under the same
    // key.
    pControl->SetName(pBlock->KeyName());
    pControl->ApplyResourceSettings(pBlock);
    if (m_pContainer)
        pControl->AddActionSignalTarget(m_pContainer);
    pControl->SetBuildModeEditable(true);
    pControl->SetBuildModeDeletable(true);
    pControl->SetAutoDelete(true);
    return pControl;
}

Panel* BuildGroup::NewControlByClass(const char* pszClassName, int x, int y)
{
    if (!m_pContainer)
        return nullptr;
    // Unlike NewControlFromSettings there is no block to take a name or settings from, so the
    // container creates the control by class and a free name is generated for it.
    Panel* pControl = m_pContainer->CreateControlByName(pszClassName);
    if (!pControl)
        return nullptr;
    pControl->SetParent(m_pContainer);
    pControl->SetBuildGroup(this);
    pControl->SetPos(x, y);
    char szName[64];
    UniqueControlName(pszClassName, szName, sizeof(szName));
    pControl->SetName(szName);
    pControl->AddActionSignalTarget(m_pContainer);
    pControl->SetBuildModeEditable(true);
    pControl->SetBuildModeDeletable(true);
    pControl->SetAutoDelete(true);
    return pControl;
}

void BuildGroup::UniqueControlName(const char* pszClassName, char* pszBuffer, int nBufferSize)
{
    // At most 24 characters of the class name are kept, which leaves 40 bytes of the caller's 64
    // for the number and the terminator. If the number were cut off, each candidate would be the
    // same and the loop below could run forever. With Button1 and Button2 taken, the result is
    // Button3.
    char szClass[25];
    K_CopyString(szClass, pszClassName ? pszClassName : "", sizeof(szClass));
    for (int n = 1;; ++n) {
        K_Format(pszBuffer, nBufferSize, "%s%d", szClass, n);
        if (!FindPanelNamed(pszBuffer))
            return;
    }
}

Panel* BuildGroup::FindPanelNamed(const char* pszName)
{
    for (int i = 0; i < m_Panels.Count(); ++i) {
        Panel* pPanel = m_Panels[i].Get();
        if (pPanel && K_CompareNoCase(pPanel->GetName(), pszName) == 0)
            return pPanel;
    }
    return nullptr;
}

void BuildGroup::CollectControlSettings(KeyValues* pBlock)
{
    for (int i = 0; i < m_Panels.Count(); ++i) {
        Panel* pPanel = m_Panels[i].Get();
        // Ruler labels are drawing aids rather than part of the layout, so they are kept out of
        // the saved tree while rulers are on.
        if (!pPanel || (m_bRulersOn && IsRulerLabel(pPanel)))
            continue;
        // The editor is a child of the container it edits, so it is a member too.
        const char* pszName = pPanel->GetName();
        // The name becomes the block's key, so an unnamed panel has nothing to be saved under.
        if (!pszName[0] || K_CompareNoCase(pszName, "BuildModeDialog") == 0)
            continue;
        // Two panels whose names lead to the same block write into that one block.
        pPanel->WriteResourceSettings(ChildBlock(pBlock, pszName));
    }
}

bool BuildGroup::SaveControlSettings()
{
    // With no resource name there is no file to write to, and the call fails without showing the
    // message box.
    if (m_ResourceName.IsEmpty())
        return false;
    const KeyValuesOwner pTree(new KeyValues(m_ResourceName.Text()));
    CollectControlSettings(pTree.Get());
    char szFullPath[512];
    const char* pszFull = g_pFileSystem->ResolveFullPath(m_ResourceName.Text(), GetPathID(),
                                                         szFullPath, sizeof(szFullPath));
    const bool bSaved = pszFull && pszFull[0] && pTree->SaveToFile(g_pFileSystem, pszFull);
    if (!bSaved)
        ShowMessageBox("BuildMode - Error saving file",
                       "Error: Could not save changes.  File is most likely read only.");
    return bSaved;
}

void BuildGroup::LoadThroughContainer(const char* pszResourceName)
{
    // When the group edits the container itself, the load goes through the panel's own
    // LoadControlSettings, so that whatever the panel adds to a load also happens here. With a
    // separate context panel the group loads directly.
    EditablePanel* pEditable = m_pContextPanel == m_pContainer ? m_pContainer : nullptr;
    if (pEditable)
        pEditable->LoadControlSettings(pszResourceName, GetPathID());
    else
        LoadControlSettings(pszResourceName, GetPathID());
}

void BuildGroup::ReloadControlSettings()
{
    // Noted before the handle is cleared, since it decides at the end whether a dialog is opened
    // again.
    const bool bHadDialog = m_hBuildDialog.Get() != nullptr;
    if (Panel* pDialog = m_hBuildDialog.Get()) {
        // The dialog is dropped without CloseBuildDialog, so the released modality is not given
        // back in the middle of a reload. Clearing the handle also makes OpenBuildDialog ask for a
        // fresh dialog.
        m_hBuildDialog.Clear();
        pDialog->SetVisible(false);
        pDialog->MarkForDeletion();
    }
    ClearDeletableControls();
    // A copy is passed because LoadControlSettings assigns to m_ResourceName; handing it that
    // string's own text would make it read from the buffer it is replacing.
    const CUtlHeapString resourceName(m_ResourceName);
    LoadThroughContainer(resourceName.Text());
    m_Selection.RemoveAll();
    if (bHadDialog && m_bEnabled)
        OpenBuildDialog();
}

void BuildGroup::ChangeResourceFile(const char* pszResourceName)
{
    // The selection may hold controls of the file being left, which the load is about to remove.
    m_Selection.RemoveAll();
    m_pCurrentPanel = m_pContextPanel;
    LoadThroughContainer(pszResourceName);
    m_pCurrentPanel = m_pContextPanel;
    PostActiveControl();
}

KeyValues* BuildGroup::GetDialogVariables()
{
    return m_pContextPanel && m_pContextPanel == m_pContainer ? m_pContainer->GetDialogVariables()
                                                              : nullptr;
}

void BuildGroup::SetSnapGrid(int nGridX, int nGridY)
{
    // The steps are divisors in SnapDown, so zero and negative values become 1, which means no
    // snapping.
    m_nSnapX = std::max(1, nGridX);
    m_nSnapY = std::max(1, nGridY);
}

void BuildGroup::SnapToGrid(Panel* pPanel)
{
    int x = 0, y = 0, w = 0, t = 0;
    pPanel->GetBounds(x, y, w, t);
    const int nX = SnapDown(x, m_nSnapX);
    const int nY = SnapDown(y, m_nSnapY);
    pPanel->SetPos(nX, nY);
    // A control never snaps away to nothing.
    pPanel->SetSize(std::max(1, SnapDown(nX + w, m_nSnapX) - nX),
                    std::max(1, SnapDown(nY + t, m_nSnapY) - nY));
}

// Finds the group the panel's parent belongs to, for events this group does not handle. It returns
// null when that is this same group, since forwarding to it would recurse without end.
BuildGroup* BuildGroup::ParentGroup(Panel* pPanel)
{
    auto* pParent = dynamic_cast<EditablePanel*>(pPanel ? pPanel->GetParent() : nullptr);
    BuildGroup* pGroup = pParent ? pParent->GetBuildGroup() : nullptr;
    return pGroup != this ? pGroup : nullptr;
}

void BuildGroup::RepaintWithParent(Panel* pPanel)
{
    pPanel->Repaint();
    // The parent is repainted too because a panel that moved or shrank uncovers some of it. The
    // message is sent rather than posted, so the tree can be freed when this scope ends.
    if (const PanelHandle hParent = pPanel->GetParentHandle()) {
        const KeyValuesOwner pRepaint(new KeyValues("Repaint"));
        g_pTeskPanel->SendMessage(hParent, pRepaint.Get(), pPanel->GetPanelHandle());
    }
}

// Compares handles, so pPanel must not be null: a null handle could equal the slots of labels that
// do not exist yet. The callers test for null first.
bool BuildGroup::IsRulerLabel(Panel* pPanel) const
{
    const SafePanelHandle hPanel(pPanel);
    return std::find(std::begin(m_hRulerLabels), std::end(m_hRulerLabels), hPanel) !=
           std::end(m_hRulerLabels);
}

// Returns true when this group has dealt with the event, and false when it has no dialog, even if
// the parent's group acted on it. The drag ignores x and y and reads the cursor itself, in the
// same coordinates as the start point stored by StartPress.
bool BuildGroup::CursorMoved(int x, int y, Panel* pPanel)
{
    if (!m_hBuildDialog.Get()) {
        if (BuildGroup* pParent = ParentGroup(pPanel))
            pParent->CursorMoved(x, y, pPanel);
        return false;
    }
    if (!m_bPressUnderWay || !pPanel)
        return true;
    int cx = 0, cy = 0;
    g_pTeskInput->GetCursorPos(cx, cy);
    // Measured from the start of the press, not from the last move, so the rounding done by
    // SnapToGrid does not build up during a drag.
    const int dx = cx - m_nCursorStartX;
    const int dy = cy - m_nCursorStartY;
    if (m_nPressedButton == MOUSE_RIGHT) {
        // A right drag resizes: Shift holds the width and Ctrl the height. A width of 100 dragged
        // by -150 stops at 1.
        const int nWide = IsShiftHeld() ? m_nPanelStartWide : std::max(1, m_nPanelStartWide + dx);
        const int nTall = IsCtrlHeld() ? m_nPanelStartTall : std::max(1, m_nPanelStartTall + dy);
        pPanel->SetSize(nWide, nTall);
        SnapToGrid(pPanel);
    } else {
        // Other buttons move the whole selection, each panel keeping its distance from the pressed
        // one. With the pressed panel starting at 100, another at 140 has offset 40; a drag of 13
        // gives 113 and 153, which a grid of 8 snaps to 112 and 152.
        for (int i = 0; i < m_Selection.Count(); ++i) {
            Panel* pSelected = m_Selection[i].Get();
            if (!pSelected)
                continue;
            pSelected->SetPos(m_nPanelStartX + m_SelectionOffsetX[i] + dx,
                              m_nPanelStartY + m_SelectionOffsetY[i] + dy);
            SnapToGrid(pSelected);
        }
    }
    KeyValues* pUpdate = new KeyValues("UpdateControlData");
    pUpdate->WritePointer("panel", m_pCurrentPanel);
    PostToDialog(pUpdate);
    PostToDialog(new KeyValues("EnableSaveButton"));
    RepaintWithParent(pPanel);
    return true;
}

bool BuildGroup::MousePressed(MouseCode nCode, Panel* pPanel)
{
    Panel* pDialog = m_hBuildDialog.Get();
    if (!pDialog) {
        if (BuildGroup* pParent = ParentGroup(pPanel))
            pParent->MousePressed(nCode, pPanel);
        return false;
    }
    if (!pPanel)
        return false;
    if (pPanel == pDialog) {
        PostToDialog(new KeyValues("HideNewControlMenu"));
        return true;
    }
    // Unnamed panels cannot be selected, but the press still counts as handled.
    if (!pPanel->GetName()[0])
        return true;
    // Shift adds to the selection; without it every press starts a new one. This comes before the
    // menu check, so a right press on the context panel also clears the selection.
    if (!IsShiftHeld()) {
        m_Selection.RemoveAll();
        m_SelectionOffsetX.RemoveAll();
        m_SelectionOffsetY.RemoveAll();
    }
    if (nCode == MOUSE_RIGHT && pPanel == m_pContextPanel) {
        PostToDialog(new KeyValues("ShowNewControlMenu"));
        return true;
    }
    if (m_bRulersOn && IsRulerLabel(pPanel))
        return true;
    StartPress(nCode, pPanel);
    return true;
}

// Records all that CursorMoved needs for a drag: the button, the cursor position, the pressed
// panel's bounds and an offset for each selected panel.
void BuildGroup::StartPress(MouseCode nCode, Panel* pPanel)
{
    m_bPressUnderWay = true;
    m_nPressedButton = nCode;
    PostToDialog(new KeyValues("HideNewControlMenu"));
    g_pTeskInput->GetCursorPos(m_nCursorStartX, m_nCursorStartY);
    // With capture, moves and the release still arrive when the cursor leaves the panel;
    // MouseReleased gives it up again.
    g_pTeskInput->SetMouseCapture(pPanel->GetPanelHandle());
    const SafePanelHandle hPanel(pPanel);
    if (!m_Selection.HasElement(hPanel))
        m_Selection.AddToTail(hPanel);
    pPanel->GetPos(m_nPanelStartX, m_nPanelStartY);
    pPanel->GetSize(m_nPanelStartWide, m_nPanelStartTall);
    // The pressed panel is the origin of all offsets, so they are rebuilt on each press. The two
    // arrays run parallel to m_Selection; a dead entry also gets an offset, or the later ones
    // would be read at the wrong index.
    m_SelectionOffsetX.RemoveAll();
    m_SelectionOffsetY.RemoveAll();
    for (int i = 0; i < m_Selection.Count(); ++i) {
        int x = 0, y = 0;
        if (Panel* pSelected = m_Selection[i].Get())
            pSelected->GetPos(x, y);
        m_SelectionOffsetX.AddToTail(x - m_nPanelStartX);
        m_SelectionOffsetY.AddToTail(y - m_nPanelStartY);
    }
    if (pPanel != m_pCurrentPanel) {
        m_pCurrentPanel = pPanel;
        PostActiveControl();
    }
    // Posted after SetActiveControl, so the dialog has been told of the newly pressed panel before
    // it is asked to store an undo state.
    PostToDialog(new KeyValues("StoreUndo"));
    pPanel->RequestFocus(0);
}

bool BuildGroup::MouseDoublePressed(MouseCode nCode, Panel* pPanel)
{
    return MousePressed(nCode, pPanel);
}

bool BuildGroup::MouseReleased(MouseCode nCode, Panel* pPanel)
{
    if (!m_hBuildDialog.Get()) {
        if (BuildGroup* pParent = ParentGroup(pPanel))
            pParent->MouseReleased(nCode, pPanel);
        return false;
    }
    m_bPressUnderWay = false;
    g_pTeskInput->SetMouseCapture(0);
    return true;
}

bool BuildGroup::KeyCodeTyped(KeyCode nCode, Panel* pPanel)
{
    if (!m_hBuildDialog.Get()) {
        if (BuildGroup* pParent = ParentGroup(pPanel))
            pParent->KeyCodeTyped(nCode, pPanel);
        return false;
    }
    if (!pPanel)
        return false;
    const bool bShift = IsShiftHeld();
    const bool bCtrl = IsCtrlHeld();
    if (bCtrl && bShift && IsAltHeld() && nCode == KEY_B) {
        if (auto* pEditable = dynamic_cast<EditablePanel*>(pPanel))
            pEditable->ActivateBuildMode();
        return true;
    }
    int dx = 0, dy = 0;
    switch (nCode) {
        case KEY_DELETE:
            PostToDialog(new KeyValues("DeletePanel"));
            break;
        case KEY_UP:
            // Arrow keys step by one grid cell because NudgePanel snaps afterwards. With a grid of
            // 8, a step of 1 from 16 would snap straight back to 16, while a step of 8 reaches 24.
            dy = -m_nSnapY;
            break;
        case KEY_DOWN:
            dy = m_nSnapY;
            break;
        case KEY_LEFT:
            dx = -m_nSnapX;
            break;
        case KEY_RIGHT:
            dx = m_nSnapX;
            break;
        default:
            break;
    }
    if (bCtrl) {
        if (nCode == KEY_C)
            PostToDialog(new KeyValues("Copy"));
        else if (nCode == KEY_V)
            PostToDialog(new KeyValues("Paste"));
        else if (nCode == KEY_Z)
            PostToDialog(new KeyValues("Undo"));
    }
    if (dx != 0 || dy != 0)
        NudgePanel(pPanel, dx, dy, bShift);
    // A key typed during a drag replays the move at the current cursor position, so pressing Shift
    // or Ctrl changes a resize at once, without waiting for the mouse. KeyCodeReleased does the
    // same when the key is let go.
    if (m_bPressUnderWay && pPanel != m_pContextPanel) {
        int cx = 0, cy = 0;
        g_pTeskInput->GetCursorPos(cx, cy);
        CursorMoved(cx, cy, pPanel);
    }
    return true;
}

// With bResize the step changes the size and leaves the position, down to a minimum of 1;
// otherwise it moves the panel. Only pPanel is affected, not the rest of the selection.
void BuildGroup::NudgePanel(Panel* pPanel, int dx, int dy, bool bResize)
{
    int x = 0, y = 0, w = 0, t = 0;
    pPanel->GetBounds(x, y, w, t);
    if (bResize)
        pPanel->SetSize(std::max(1, w + dx), std::max(1, t + dy));
    else
        pPanel->SetPos(x + dx, y + dy);
    SnapToGrid(pPanel);
    RepaintWithParent(pPanel);
    PostActiveControl();
    PostToDialog(new KeyValues("PanelMoved"));
}

bool BuildGroup::KeyCodeReleased(KeyCode nCode, Panel* pPanel)
{
    if (!m_hBuildDialog.Get()) {
        if (BuildGroup* pParent = ParentGroup(pPanel))
            pParent->KeyCodeReleased(nCode, pPanel);
        return false;
    }
    if (m_bPressUnderWay && pPanel && pPanel != m_pContextPanel) {
        int cx = 0, cy = 0;
        g_pTeskInput->GetCursorPos(cx, cy);
        CursorMoved(cx, cy, pPanel);
    }
    return true;
}

bool BuildGroup::KeyTyped(kchar unichar, Panel* pPanel)
{
    if (!m_hBuildDialog.Get()) {
        if (BuildGroup* pParent = ParentGroup(pPanel))
            pParent->KeyTyped(unichar, pPanel);
        return false;
    }
    // Typed characters are swallowed in build mode, so they do not end up in the text controls
    // being edited.
    return true;
}

CursorCode BuildGroup::GetCursor(Panel* pPanel)
{
    if (!pPanel)
        return CURSOR_ARROW;
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    pPanel->ScreenToLocal(x, y);
    const int t = pPanel->GetTall();
    // Only the leftmost two pixels give a sizing cursor. There, in a panel 24 tall, y below 4
    // gives the top-left shape, 4 to 19 the horizontal one and 20 upwards the bottom-left one.
    if (x >= 2)
        return CURSOR_SIZEALL;
    if (y < 4)
        return CURSOR_SIZENWSE;
    if (y < t - 4)
        return CURSOR_SIZEWE;
    return CURSOR_SIZENESW;
}

void BuildGroup::DeleteSelectedPanels()
{
    for (int i = m_Selection.Count() - 1; i >= 0; --i) {
        Panel* pPanel = m_Selection[i].Get();
        // Panels that may not be deleted stay selected, while dead entries fall through and are
        // dropped. Going backwards keeps the remaining indices valid.
        if (pPanel && !pPanel->IsBuildModeDeletable())
            continue;
        m_Selection.Remove(i);
        if (!pPanel)
            continue;
        if (pPanel == m_pCurrentPanel)
            m_pCurrentPanel = nullptr;
        // Detached from the group and the tree now, since the panel itself lives on until its
        // marked deletion is carried out.
        pPanel->SetBuildGroup(nullptr);
        pPanel->SetParent(static_cast<Panel*>(nullptr));
        pPanel->MarkForDeletion();
    }
    for (int i = m_Panels.Count() - 1; i >= 0; --i) {
        if (!m_Panels[i].Get())
            m_Panels.Remove(i);
    }
    m_SelectionOffsetX.RemoveAll();
    m_SelectionOffsetY.RemoveAll();
    m_pCurrentPanel = m_pContextPanel;
    if (m_pContextPanel) {
        m_pContextPanel->InvalidateLayout(false, false);
        m_pContextPanel->Repaint();
    }
}

bool BuildGroup::HasRulersOn()
{
    return m_bRulersOn;
}

void BuildGroup::ToggleRulers()
{
    m_bRulersOn = !m_bRulersOn;
    // The labels are created the first time rulers are toggled with a context panel present; later
    // toggles show or hide the same four.
    if (!m_hRulerLabels[0].IsSet() && m_pContextPanel) {
        for (int i = 0; i < 4; ++i) {
            m_pRulerLabels[i] = new Label(m_pContextPanel, nullptr, "");
            m_hRulerLabels[i].Set(m_pRulerLabels[i]);
        }
    }
    SetRulerLabelsVisible(m_bRulersOn);
    if (m_pContextPanel)
        m_pContextPanel->Repaint();
}

void BuildGroup::SetRulerLabelsVisible(bool bVisible)
{
    for (int i = 0; i < 4; ++i) {
        if (Label* pLabel = RulerLabel(i))
            pLabel->SetVisible(bVisible);
    }
}

void BuildGroup::DrawRulers()
{
    if (!m_bRulersOn || !m_pContextPanel || !m_pCurrentPanel)
        return;
    Label* pLabels[4] = {RulerLabel(0), RulerLabel(1), RulerLabel(2), RulerLabel(3)};
    // The labels are children of the context panel and can be destroyed with it, so nothing is
    // drawn unless all four are alive.
    if (!pLabels[0] || !pLabels[1] || !pLabels[2] || !pLabels[3])
        return;
    // The context panel has no distance to its own edges, so its labels are hidden while it is the
    // current panel.
    if (m_pCurrentPanel == m_pContextPanel) {
        SetRulerLabelsVisible(false);
        return;
    }
    SetRulerLabelsVisible(true);
    int x = 0, y = 0, w = 0, t = 0, W = 0, T = 0;
    m_pCurrentPanel->GetBounds(x, y, w, t);
    m_pContextPanel->GetSize(W, T);
    const PanelHandle hContext = m_pContextPanel->GetPanelHandle();
    g_pTeskSurface->PushPanelContext(hContext, true);
    g_pTeskSurface->SetDrawColorRGBA(255, 255, 255, 255);
    // One-pixel lines that extend the current panel's four edges out to the context panel's
    // borders, in the context panel's coordinates. Each edge gives two lines, one on either side
    // of the panel.
    const int lines[8][4] = {
        {0, y, x, y + 1},         {x + w, y, W, y + 1},
        {0, y + t - 1, x, y + t}, {x + w, y + t - 1, W, y + t},
        {x, 0, x + 1, y},         {x + w - 1, 0, x + w, y},
        {x, y + t, x + 1, T},     {x + w - 1, y + t, x + w, T},
    };
    for (const auto& line : lines)
        g_pTeskSurface->FillRect(line[0], line[1], line[2], line[3]);
    g_pTeskSurface->PopPanelContext(hContext);

    // The gaps to the left, above, right and below. A 100 by 20 panel at (40, 30) in a 320 by 180
    // context gives 40, 30, 180 and 130.
    const int values[4] = {x, y, W - x - w, T - y - t};
    for (int i = 0; i < 4; ++i) {
        char szText[16];
        K_Format(szText, sizeof(szText), "%d", values[i]);
        pLabels[i]->SetText(szText);
        // Sized before the placing below, which centres each label by its width or height.
        pLabels[i]->SizeToContents();
    }
    // Each label is centred along its gap and overlaps the line or panel edge beside it by up to 3
    // pixels. For a left gap of 40, a label 20 wide is placed at x 10.
    pLabels[0]->SetPos(x / 2 - pLabels[0]->GetWide() / 2, y - pLabels[0]->GetTall() + 3);
    pLabels[1]->SetPos(x - pLabels[1]->GetWide() + 3, y / 2 - pLabels[1]->GetTall() / 2);
    pLabels[2]->SetPos((W - x - w) / 2 + x + w - pLabels[2]->GetWide() / 2, y + t - 3);
    pLabels[3]->SetPos(x + w, (T - y - t) / 2 + y + t - pLabels[3]->GetTall() / 2);
}

void BuildGroup::ApplySchemeSettings(ITeskScheme*)
{
    DrawRulers();
}

} // namespace tesk
