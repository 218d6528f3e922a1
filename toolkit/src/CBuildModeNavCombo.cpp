/*
 * Offers the panels around a watched panel in a drop-down list: its ancestors or its visible
 * children, as fixed at construction. Only editable panels with a build group are listed.
 * CollectContainers gathers them afresh both when the menu opens and when the choice is read, so
 * the answer reflects the panels as they are at that moment.
 */
#include "toolkit/CBuildModeNavCombo.h"

#include "corelib/keyvalues.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Menu.h"

namespace tesk {

namespace {

EditablePanel* AsContainer(Panel* pPanel)
{
    // The cast yields null for a null panel or another type, so callers need no check of their
    // own.
    auto* pEditable = dynamic_cast<EditablePanel*>(pPanel);
    return pEditable && pEditable->GetBuildGroup() ? pEditable : nullptr;
}

} // namespace

void CBuildModeNavCombo::DeclareClassMaps(ClassMapBuilder<CBuildModeNavCombo>&) {}

CBuildModeNavCombo::CBuildModeNavCombo(Panel* pParent, const char* pszName, int nVisibleLines,
                                       bool bAllowEdit, bool bParents, Panel* pWatched)
    : ComboBox(pParent, pszName, nVisibleLines, bAllowEdit), m_bParents(bParents),
      m_hWatched(pWatched)
{
    RegisterClassMapsOnce();
}

CBuildModeNavCombo::~CBuildModeNavCombo() = default;

CUtlGrowArray<EditablePanel*> CBuildModeNavCombo::CollectContainers()
{
    CUtlGrowArray<EditablePanel*> containers;
    // The watched panel is held by handle; once it is gone, the list is empty.
    Panel* pWatched = m_hWatched.Get();
    if (!pWatched)
        return containers;
    if (m_bParents) {
        // Nearest ancestor first, all the way to the top. Ancestors that do not qualify are
        // skipped without ending the walk, and visibility is not tested here.
        for (Panel* pParent = pWatched->GetParent(); pParent; pParent = pParent->GetParent()) {
            if (EditablePanel* pContainer = AsContainer(pParent))
                containers.AddToTail(pContainer);
        }
        return containers;
    }
    // Looks one level down; grandchildren are not listed.
    for (int i = 0; i < pWatched->GetChildCount(); ++i) {
        Panel* pChild = pWatched->GetChild(i);
        EditablePanel* pContainer = pChild && pChild->IsVisible() ? AsContainer(pChild) : nullptr;
        if (pContainer)
            containers.AddToTail(pContainer);
    }
    return containers;
}

void CBuildModeNavCombo::OnShowMenu(Menu* pMenu)
{
    // Items from the previous opening must go first, or each opening would add the list again.
    pMenu->ClearItems();
    const CUtlGrowArray<EditablePanel*> containers = CollectContainers();
    for (int i = 0; i < containers.Count(); ++i) {
        EditablePanel* pContainer = containers[i];
        const char* pszText = pContainer->GetName()[0] ? pContainer->GetName() : "unnamed";
        KeyValuesOwner pData(new KeyValues("Panel"));
        // The pointer identifies the choice, since several panels may show as "unnamed".
        // GetActiveContainer reads it under the same "ptr" key.
        pData->WritePointer("ptr", pContainer);
        pMenu->AddMenuItem(pszText, new KeyValues("SetText", "text", pszText), GetParent(),
                           pData.Get());
    }
}

EditablePanel* CBuildModeNavCombo::GetActiveContainer()
{
    KeyValues* pData = ActiveItemData();
    // Nothing chosen yet, or an item without a pointer, gives null.
    void* pChosen = pData ? pData->ReadPointer("ptr") : nullptr;
    if (!pChosen)
        return nullptr;
    // The pointer is only compared: a container that went away since the list opened is not
    // among those listed now.
    const CUtlGrowArray<EditablePanel*> containers = CollectContainers();
    // In child mode, a container hidden since the menu opened also no longer matches.
    for (int i = 0; i < containers.Count(); ++i) {
        if (containers[i] == pChosen)
            return containers[i];
    }
    return nullptr;
}

} // namespace tesk
