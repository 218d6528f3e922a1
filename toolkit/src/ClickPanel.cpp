// tesk::ClickPanel: the press handling of a clickable stretch of rich text.
#include "toolkit/ClickPanel.h"

#include "corelib/keyvalues.h"

namespace tesk {

void ClickPanel::DeclareClassMaps(ClassMapBuilder<ClickPanel>&) {}

ClickPanel::ClickPanel(Panel* pParent) : Panel(pParent)
{
    RegisterClassMapsOnce();
    // With all painting off, the panel is an invisible hit area over the text, and the hand cursor
    // is its only visible sign.
    SetPaintBackgroundEnabled(false);
    SetPaintEnabled(false);
    SetPaintBorderEnabled(false);
    SetCursor(CURSOR_HAND);
    AddActionSignalTarget(pParent);
}

void ClickPanel::OnMousePressed(MouseCode nCode)
{
    if (nCode == MOUSE_LEFT) {
        KeyValues* pMessage = new KeyValues("ClickPanel");
        pMessage->WriteInt("index", m_nTextIndex);
        PostActionSignal(pMessage);
        return;
    }
    // Other buttons are handed to the parent, as if this panel were not in the way.
    if (Panel* pParent = GetParent())
        pParent->OnMousePressed(nCode);
}

} // namespace tesk
