// Panel resource settings: the layout keys Panel reads and writes, and its field description.
// This first cut writes the class and name only and reads nothing.
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskpanel.h"
#include "toolkit/Panel.h"

namespace tesk {

void Panel::ApplyResourceSettings(KeyValues*) {}

void Panel::FreezeResourceSettings(int nValue)
{
    g_pTeskPanel->SetPanelState(GetPanelHandle(), nValue);
    m_nSettingsFlags |= SETTINGS_FROZEN;
}

void Panel::WriteResourceSettings(KeyValues* pBlock)
{
    pBlock->WriteString("ControlName", GetClassName());
    pBlock->WriteString("fieldName", GetName());
}

const char* Panel::DescribeResourceSettings()
{
    return "string fieldName, int xpos, int ypos, int wide, int tall, bool visible, bool enabled, "
           "int tabPosition, corner pinCorner, autoresize autoResize, string tooltiptext";
}

const PanelFieldTable* Panel::GetFieldDescriptions()
{
    return nullptr;
}

} // namespace tesk
