// Panel input: the receivers of the UI core's input messages, the default hooks that hand events
// to the parent, focus requests, key bindings and key navigation. This first cut passes events
// straight to the hooks; the input gate, triple presses, build mode, drag hand-off, bindings and
// navigation follow.
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "toolkit/Panel.h"

namespace tesk {

namespace {

// Delivers a message to the parent at once and frees it.
void SendToParent(Panel* pPanel, KeyValues* pMessage)
{
    const PanelHandle hParent = pPanel->GetParentHandle();
    if (hParent)
        g_pTeskPanel->SendMessage(hParent, pMessage, pPanel->GetPanelHandle());
    pMessage->DeleteTree();
}

} // namespace

void Panel::ReceiveCursorMoved(int x, int y)
{
    ScreenToLocal(x, y);
    OnCursorMoved(x, y);
}

void Panel::ReceiveCursorEntered()
{
    OnCursorEntered();
}

void Panel::ReceiveCursorExited()
{
    OnCursorExited();
}

void Panel::ReceiveMousePressed(MouseCode nCode)
{
    if (IsKeyboardInputEnabled())
        RequestFocus(0);
    OnMousePressed(nCode);
}

void Panel::ReceiveMouseDoublePressed(MouseCode nCode)
{
    OnMouseDoublePressed(nCode);
}

void Panel::ReceiveMouseTriplePressed(MouseCode nCode)
{
    OnMouseTriplePressed(nCode);
}

void Panel::ReceiveMouseReleased(MouseCode nCode)
{
    OnMouseReleased(nCode);
}

void Panel::ReceiveMouseWheeled(int nDelta)
{
    OnMouseWheeled(nDelta);
}

void Panel::ReceiveKeyCodePressed(KeyCode nCode)
{
    if (IsKeyboardInputEnabled())
        OnKeyCodePressed(nCode);
    else
        ForwardToParent(new KeyValues("KeyCodePressed", "code", nCode));
}

void Panel::ReceiveKeyCodeTyped(KeyCode nCode)
{
    if (IsKeyboardInputEnabled())
        OnKeyCodeTyped(nCode);
    else
        ForwardToParent(new KeyValues("KeyCodeTyped", "code", nCode));
}

void Panel::ReceiveKeyTyped(kchar unichar)
{
    if (IsKeyboardInputEnabled())
        OnKeyTyped(unichar);
    else
        ForwardToParent(new KeyValues("KeyTyped", "unichar", static_cast<int>(unichar)));
}

void Panel::ReceiveKeyCodeReleased(KeyCode nCode)
{
    if (IsKeyboardInputEnabled())
        OnKeyCodeReleased(nCode);
    else
        ForwardToParent(new KeyValues("KeyCodeReleased", "code", nCode));
}

void Panel::ReceiveKeyFocusTicked()
{
    OnKeyFocusTicked();
}

void Panel::ReceiveMouseFocusTicked()
{
    OnMouseFocusTicked();
}

void Panel::ReceiveInvalidate()
{
    InvalidateLayout(false, false);
}

void Panel::ReceiveMove()
{
    OnMove();
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->OnMove();
    }
}

void Panel::OnMove() {}
void Panel::OnCursorMoved(int, int) {}
void Panel::OnCursorEntered() {}
void Panel::OnCursorExited() {}
void Panel::OnMousePressed(MouseCode) {}
void Panel::OnMouseDoublePressed(MouseCode) {}
void Panel::OnMouseReleased(MouseCode) {}
void Panel::OnMouseTriplePressed(MouseCode) {}

void Panel::OnMouseWheeled(int nDelta)
{
    SendToParent(this, new KeyValues("MouseWheeled", "delta", nDelta));
}

void Panel::OnKeyCodePressed(KeyCode nCode)
{
    SendToParent(this, new KeyValues("KeyCodePressed", "code", nCode));
}

void Panel::OnKeyCodeTyped(KeyCode nCode)
{
    if (nCode == KEY_TAB) {
        const bool bShift =
            g_pTeskInput->IsKeyDown(KEY_LSHIFT) || g_pTeskInput->IsKeyDown(KEY_RSHIFT);
        if (bShift)
            RequestFocusPrevious(0);
        else
            RequestFocusNext(0);
        return;
    }
    if (g_pTeskSurface->GetEmbeddedPanel() == GetPanelHandle())
        g_pTeskInput->PassUnhandledKey(nCode);
    SendToParent(this, new KeyValues("KeyCodeTyped", "code", nCode));
}

void Panel::OnKeyTyped(kchar unichar)
{
    SendToParent(this, new KeyValues("KeyTyped", "unichar", static_cast<int>(unichar)));
}

void Panel::OnKeyCodeReleased(KeyCode nCode)
{
    SendToParent(this, new KeyValues("KeyCodeReleased", "code", nCode));
}

void Panel::OnKeyFocusTicked()
{
    SendToParent(this, new KeyValues("KeyFocusTicked"));
}

void Panel::OnMouseFocusTicked()
{
    SendToParent(this, new KeyValues("OnMouseFocusTicked"));
}

void Panel::OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel)
{
    SendToParent(this, new KeyValues("OnRequestFocus", "subFocus", static_cast<int>(hSubFocus),
                                     "defaultPanel", static_cast<int>(hDefaultPanel)));
}

void Panel::OnMouseCaptureLost() {}

void Panel::OnSetFocus()
{
    Repaint();
}

void Panel::OnKillFocus()
{
    Repaint();
}

void Panel::OnDelete()
{
    delete this;
}

void Panel::SetKeyboardInputEnabled(bool bEnabled)
{
    g_pTeskPanel->SetKeyboardInputEnabled(GetPanelHandle(), bEnabled);
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->SetKeyboardInputEnabled(bEnabled);
    }
}

void Panel::SetTripleClickEnabled(bool bEnabled)
{
    SetFlag(PANEL_TRIPLE_PRESS_ALLOWED, bEnabled);
}

bool Panel::IsTripleClickEnabled()
{
    return HasFlag(PANEL_TRIPLE_PRESS_ALLOWED);
}

void Panel::SetKeyBindingsContext(int nContextId)
{
    m_nKeyBindingsContext = nContextId;
}

int Panel::GetKeyBindingsContext()
{
    return m_nKeyBindingsContext;
}

bool Panel::HasKeyBindingsContext()
{
    return m_nKeyBindingsContext != -1;
}

bool Panel::HandleKeyBinding(KeyCode, int)
{
    return false;
}

bool Panel::IsKeyBindingBlocked(KeyCode, int)
{
    return false;
}

void Panel::AddKeyBinding(const char*, int, int) {}

void Panel::ReservedHook() {}

const char* Panel::GetKeyBindingsContextName()
{
    return "";
}

const char* Panel::GetKeyBindingsContextPath()
{
    return nullptr;
}

Panel* Panel::NavigateUp()
{
    return nullptr;
}

Panel* Panel::NavigateDown()
{
    return nullptr;
}

Panel* Panel::NavigateLeft()
{
    return nullptr;
}

Panel* Panel::NavigateRight()
{
    return nullptr;
}

Panel* Panel::ResolveNavTarget(int)
{
    return nullptr;
}

void Panel::NavigateTo() {}
void Panel::NavigateFrom() {}
void Panel::NavigateToChild(Panel*) {}
void Panel::OnNavigateTo(const char*) {}
void Panel::OnNavigateFrom(const char*) {}

} // namespace tesk
