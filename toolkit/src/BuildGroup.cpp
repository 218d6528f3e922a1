#include "toolkit/BuildGroup.h"

#include "toolkit/Panel.h"

namespace tesk {

namespace {

CUtlSerialHandleTable<BuildGroup*>& BuildGroups()
{
    static CUtlSerialHandleTable<BuildGroup*> s_Groups;
    return s_Groups;
}

} // namespace

BuildGroup::BuildGroup() : m_hGroup(BuildGroups().AddHandle())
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
