#include "toolkit/BuildGroup.h"

#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Panel.h"
#include "trovash/ifilesystem.h"

namespace tesk {

namespace {

CUtlSerialHandleTable<BuildGroup*>& BuildGroups()
{
    static CUtlSerialHandleTable<BuildGroup*> s_Groups;
    return s_Groups;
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
        MergeConditions(pSub, pConditions);
        for (KeyValues* pCondition = pConditions->FirstChild(); pCondition;
             pCondition = pCondition->NextSibling()) {
            KeyValues* pOverride = pSub->FindChild(pCondition->KeyName());
            if (!pOverride || !IsBlock(pOverride))
                continue;
            for (KeyValues* pKey = pOverride->FirstChild(); pKey; pKey = pKey->NextSibling()) {
                KeyValues* pTarget = pSub->FindChild(pKey->KeyName());
                if (pTarget && pTarget != pOverride)
                    pTarget->WriteString(nullptr, pKey->ReadString());
                else if (!pTarget)
                    pSub->AppendChild(pKey->DeepCopy());
            }
        }
    }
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
    BuildGroups().RemoveHandle(m_hGroup);
}

BuildGroup* BuildGroup::FromHandle(CUtlSerialHandle hGroup)
{
    if (hGroup == kInvalidSerialHandle || !BuildGroups().IsHandleValid(hGroup))
        return nullptr;
    return BuildGroups().Get(hGroup);
}

void BuildGroup::SetEnabled(bool bEnabled)
{
    m_bEnabled = bEnabled;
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

void BuildGroup::LoadControlSettings(const char* pszResourceName, const char* pszPathID,
                                     KeyValues* pPreloaded, KeyValues* pConditions)
{
    if (!pszResourceName)
        pszResourceName = "";
    RegisterResourceFile(pszResourceName);

    KeyValues* pBlock = pPreloaded;
    KeyValuesOwner pLoaded; // the tree read here, not the caller's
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

    m_ResourceName = pszResourceName;
    // The save goes back to the file this load read, so the path ID that served it is kept.
    m_bHasPathID = pszServedBy != nullptr;
    m_PathID = pszServedBy ? pszServedBy : "";

    ClearDeletableControls();
    ApplyControlSettings(pBlock);
    if (m_pContainer) {
        m_pContainer->InvalidateLayout(false, false);
        m_pContainer->Repaint();
    }
}

void BuildGroup::ClearDeletableControls()
{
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
    m_pContextPanel->QueryInfo(pQuery.Get());
    Panel* pControl = static_cast<Panel*>(pQuery->ReadPointer("PanelPtr"));
    if (!pControl)
        return nullptr;
    pControl->SetParent(m_pContainer);
    pControl->SetBuildGroup(this);
    pControl->SetPos(x, y);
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
        if (!pPanel)
            continue;
        const char* pszName = pPanel->GetName();
        if (!pszName[0] || K_CompareNoCase(pszName, "BuildDialog") == 0)
            continue;
        pPanel->WriteResourceSettings(ChildBlock(pBlock, pszName));
    }
}

bool BuildGroup::SaveControlSettings()
{
    if (m_ResourceName.IsEmpty())
        return false;
    const KeyValuesOwner pTree(new KeyValues(m_ResourceName.Text()));
    CollectControlSettings(pTree.Get());
    char szFullPath[512];
    const char* pszFull = g_pFileSystem->ResolveFullPath(m_ResourceName.Text(), GetPathID(),
                                                         szFullPath, sizeof(szFullPath));
    const bool bSaved = pszFull && pszFull[0] && pTree->SaveToFile(g_pFileSystem, pszFull);
    if (!bSaved) {
        auto* pBox =
            new MessageBox("BuildMode - Error saving file",
                           "Error: Could not save changes.  File is most likely read only.");
        pBox->ShowModalOverFrame(nullptr);
    }
    return bSaved;
}

void BuildGroup::LoadThroughContainer(const char* pszResourceName)
{
    EditablePanel* pEditable = m_pContextPanel == m_pContainer ? m_pContainer : nullptr;
    if (pEditable)
        pEditable->LoadControlSettings(pszResourceName, GetPathID());
    else
        LoadControlSettings(pszResourceName, GetPathID());
}

void BuildGroup::ReloadControlSettings()
{
    ClearDeletableControls();
    const CUtlHeapString resourceName(m_ResourceName);
    LoadThroughContainer(resourceName.Text());
}

void BuildGroup::ChangeResourceFile(const char* pszResourceName)
{
    m_pCurrentPanel = m_pContextPanel;
    LoadThroughContainer(pszResourceName);
}

KeyValues* BuildGroup::GetDialogVariables()
{
    return m_pContextPanel && m_pContextPanel == m_pContainer ? m_pContainer->GetDialogVariables()
                                                              : nullptr;
}

bool BuildGroup::CursorMoved(int, int, Panel*)
{
    return false;
}

bool BuildGroup::MousePressed(MouseCode, Panel*)
{
    return false;
}

bool BuildGroup::MouseDoublePressed(MouseCode, Panel*)
{
    return false;
}

bool BuildGroup::MouseReleased(MouseCode, Panel*)
{
    return false;
}

bool BuildGroup::KeyCodeTyped(KeyCode, Panel*)
{
    return false;
}

bool BuildGroup::KeyCodeReleased(KeyCode, Panel*)
{
    return false;
}

bool BuildGroup::KeyTyped(kchar, Panel*)
{
    return false;
}

CursorCode BuildGroup::GetCursor(Panel* pPanel)
{
    return pPanel ? pPanel->GetCursor() : CURSOR_ARROW;
}

bool BuildGroup::HasRulersOn()
{
    return false;
}

void BuildGroup::ApplySchemeSettings(ITeskScheme*) {}

} // namespace tesk
