// Panel input: the receivers of the UI core's input messages (the input gate, triple presses,
// build mode and drag hand-off before the hooks), the default hooks that hand events to the
// parent, focus requests and Tab, key bindings and their contexts, key navigation and the cursor.
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Controls.h"
#include "toolkit/IPanelBuildGroup.h"
#include "toolkit/Panel.h"
#include "toolkit/ToolkitSeams.h"

namespace tesk {

namespace {

// A press this soon after a double press is a triple press.
constexpr int kTriplePressMillis = 300;

// Set while a panel's OnKeyCodeTyped runs, so the copies of the key that climb to the parents
// do not look the binding up again.
bool s_bKeyBindingDispatchRunning = false;

// One key-binding context: its panels, by name. Nothing in this program creates one, so the
// registry stays empty and every lookup finds nothing.
struct KeyBindingContext
{
    int m_nId;
    CUtlHeapString m_Name;
    CUtlHeapString m_Path;
    CUtlGrowArray<SafePanelHandle> m_Panels;
};

CUtlGrowArray<KeyBindingContext*>& KeyBindingContexts()
{
    static CUtlGrowArray<KeyBindingContext*> s_Contexts;
    return s_Contexts;
}

KeyBindingContext* FindKeyBindingContext(int nId)
{
    CUtlGrowArray<KeyBindingContext*>& contexts = KeyBindingContexts();
    for (int i = 0; i < contexts.Count(); ++i) {
        if (contexts[i]->m_nId == nId)
            return contexts[i];
    }
    return nullptr;
}

bool IsShiftDown()
{
    return g_pTeskInput->IsKeyDown(KEY_LSHIFT) || g_pTeskInput->IsKeyDown(KEY_RSHIFT);
}

// Whether the panel and every parent up to its window (a popup or a root) are enabled. The UI
// core refuses parent cycles, so the walk ends.
bool IsEnabledInItsWindow(PanelHandle hPanel)
{
    for (; hPanel; hPanel = g_pTeskPanel->GetParent(hPanel)) {
        if (!g_pTeskPanel->IsEnabled(hPanel))
            return false;
        if (g_pTeskPanel->IsPopup(hPanel))
            break;
    }
    return true;
}

// Shift 1, Ctrl 2, Alt 4; either key of a pair counts.
int HeldModifiers()
{
    int nModifiers = IsShiftDown() ? 1 : 0;
    if (g_pTeskInput->IsKeyDown(KEY_LCONTROL) || g_pTeskInput->IsKeyDown(KEY_RCONTROL))
        nModifiers |= 2;
    if (g_pTeskInput->IsKeyDown(KEY_LALT) || g_pTeskInput->IsKeyDown(KEY_RALT))
        nModifiers |= 4;
    return nModifiers;
}

// The panel whose drag is under way, or null.
Panel* DragInProgress()
{
    return GetDragSource().Get();
}

// The build group that takes the panel's events, or null outside build mode.
IPanelBuildGroup* ActiveBuildGroup(Panel* pPanel)
{
    return pPanel->IsBuildModeActive() ? FindPanelBuildGroup(pPanel->GetBuildGroupHandle())
                                       : nullptr;
}

// Delivers a message to the parent at once; the caller keeps it.
void SendSharedToParent(Panel* pPanel, KeyValues* pMessage)
{
    const PanelHandle hParent = pPanel->GetParentHandle();
    if (hParent)
        g_pTeskPanel->SendMessage(hParent, pMessage, pPanel->GetPanelHandle());
}

// Delivers a message to the parent at once and frees it.
void SendToParent(Panel* pPanel, KeyValues* pMessage)
{
    const KeyValuesOwner pOwned(pMessage);
    SendSharedToParent(pPanel, pMessage);
}

// The cursor of the panel under the mouse: the build group's in build mode, the UI core's
// override when it has one. Nothing while a drag is under way or for panels outside the
// embedded panel's visible tree.
void UpdateCursor(Panel* pPanel)
{
    if (!pPanel->IsVisible() || DragInProgress())
        return;
    const PanelHandle hEmbedded = g_pTeskSurface->GetEmbeddedPanel();
    if (!pPanel->IsFullyVisible() || !hEmbedded ||
        !g_pTeskPanel->HasParent(pPanel->GetPanelHandle(), hEmbedded))
        return;
    CursorCode nCursor = pPanel->GetCursor();
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(pPanel))
        nCursor = pGroup->GetCursor(pPanel);
    const CursorCode nOverride = g_pTeskInput->GetCursorOverride();
    if (nOverride != 0)
        nCursor = nOverride;
    g_pTeskSurface->SetCursor(nCursor);
}

} // namespace

bool PassesInputGate(PanelHandle hPanel)
{
    const PanelHandle hSubTree = g_pTeskInput->GetModalSubTree();
    if (!hSubTree)
        return true;
    const bool bInside = g_pTeskPanel->HasParent(hPanel, hSubTree);
    return bInside == g_pTeskInput->ModalSubTreeGetsInput();
}

bool PassesInputGate(Panel* pPanel)
{
    return PassesInputGate(pPanel->GetPanelHandle());
}

SafePanelHandle& GetDragSource()
{
    static SafePanelHandle s_hDragSource;
    return s_hDragSource;
}

// ---- Receivers ----

void Panel::ReceiveCursorMoved(int x, int y)
{
    if (Panel* pSource = DragInProgress()) {
        const bool bStarted = pSource->GetDragDropInfo()->m_bDragStarted;
        pSource->ContinueDragging();
        if (bStarted) {
            if (g_pTeskInput->IsKeyDown(KEY_ESCAPE))
                pSource->FinishDragging(true, -1, true);
            return;
        }
    }
    if (!PassesInputGate(this) || IsCursorNone() || !IsMouseInputEnabled())
        return;
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->CursorMoved(x, y, this))
            return;
    }
    if (m_pTooltip)
        m_pTooltip->ShowTooltip(this);
    ScreenToLocal(x, y);
    OnCursorMoved(x, y);
}

void Panel::ReceiveCursorEntered()
{
    if (IsCursorNone() || !IsMouseInputEnabled() || IsBuildModeActive())
        return;
    if (m_pTooltip) {
        m_pTooltip->ResetDelay();
        m_pTooltip->ShowTooltip(this);
    }
    OnCursorEntered();
}

void Panel::ReceiveCursorExited()
{
    if (IsCursorNone() || !IsMouseInputEnabled() || IsBuildModeActive())
        return;
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    OnCursorExited();
}

void Panel::ReceiveMousePressed(MouseCode nCode)
{
    const int nNow = g_pTeskSystem->GetTimeMillis();
    // A time of 0 is "no double press", so the first presses after start-up are never triples.
    if (IsTripleClickEnabled() && m_nLastDoublePressTime != 0 &&
        nNow - m_nLastDoublePressTime < kTriplePressMillis) {
        ReceiveMouseTriplePressed(nCode);
        return;
    }
    CloseMenusNotUnderPress(this, nCode);
    if (!PassesInputGate(this) || IsCursorNone())
        return;
    // A press on a disabled control leaves the focus where it was: keys typed next must not go
    // into a control that takes none.
    if (IsKeyboardInputEnabled() && IsEnabledInItsWindow(GetPanelHandle()))
        RequestFocus(0);
    if (!IsMouseInputEnabled()) {
        BeginDragOnPress();
        return;
    }
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->MousePressed(nCode, this))
            return;
    }
    const SafePanelHandle hSelf(this);
    OnMousePressed(nCode);
    if (hSelf.Get() == this)
        BeginDragOnPress();
}

void Panel::ReceiveMouseDoublePressed(MouseCode nCode)
{
    m_nLastDoublePressTime = g_pTeskSystem->GetTimeMillis();
    if (!PassesInputGate(this) || IsCursorNone() || !IsMouseInputEnabled())
        return;
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->MouseDoublePressed(nCode, this))
            return;
    }
    Panel* pReceiver = m_hDoubleClickReceiver.Get();
    (pReceiver ? pReceiver : this)->OnMouseDoublePressed(nCode);
}

void Panel::ReceiveMouseTriplePressed(MouseCode nCode)
{
    m_nLastDoublePressTime = 0;
    if (!PassesInputGate(this) || IsCursorNone())
        return;
    if (!IsMouseInputEnabled()) {
        BeginDragOnPress();
        return;
    }
    if (IsBuildModeActive())
        return;
    const SafePanelHandle hSelf(this);
    OnMouseTriplePressed(nCode);
    if (hSelf.Get() == this)
        BeginDragOnPress();
}

void Panel::ReceiveMouseReleased(MouseCode nCode)
{
    if (Panel* pSource = DragInProgress()) {
        const bool bStarted = pSource->GetDragDropInfo()->m_bDragStarted;
        pSource->FinishDragging(true, nCode, false);
        if (bStarted)
            return;
    }
    if (!PassesInputGate(this) || IsCursorNone() || !IsMouseInputEnabled())
        return;
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->MouseReleased(nCode, this))
            return;
    }
    OnMouseReleased(nCode);
}

void Panel::ReceiveMouseWheeled(int nDelta)
{
    // Cursor 0 makes every mouse receiver ignore the panel, the wheel's too.
    if (IsBuildModeActive() || !IsMouseInputEnabled() || !PassesInputGate(this) || IsCursorNone())
        return;
    OnMouseWheeled(nDelta);
}

void Panel::ReceiveKeyCodePressed(KeyCode nCode)
{
    if (!PassesInputGate(this))
        return;
    if (IsKeyboardInputEnabled())
        OnKeyCodePressed(nCode);
    else
        ForwardToParent(new KeyValues("KeyCodePressed", "code", nCode));
}

void Panel::ReceiveKeyCodeTyped(KeyCode nCode)
{
    if (!PassesInputGate(this)) {
        g_pTeskInput->PassUnhandledKey(nCode);
        return;
    }
    if (!IsKeyboardInputEnabled()) {
        if (g_pTeskSurface->GetEmbeddedPanel() == GetPanelHandle())
            g_pTeskInput->PassUnhandledKey(nCode);
        ForwardToParent(new KeyValues("KeyCodeTyped", "code", nCode));
        return;
    }
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        pGroup->KeyCodeTyped(nCode, this);
        return;
    }
    if (!s_bKeyBindingDispatchRunning && HandleKeyBinding(nCode, HeldModifiers()))
        return;
    const bool bWasRunning = s_bKeyBindingDispatchRunning;
    s_bKeyBindingDispatchRunning = true;
    OnKeyCodeTyped(nCode);
    s_bKeyBindingDispatchRunning = bWasRunning;
}

void Panel::ReceiveKeyTyped(kchar unichar)
{
    if (!PassesInputGate(this))
        return;
    if (!IsKeyboardInputEnabled()) {
        ForwardToParent(new KeyValues("KeyTyped", "unichar", static_cast<int>(unichar)));
        return;
    }
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->KeyTyped(unichar, this))
            return;
    }
    OnKeyTyped(unichar);
}

void Panel::ReceiveKeyCodeReleased(KeyCode nCode)
{
    if (!PassesInputGate(this))
        return;
    if (!IsKeyboardInputEnabled()) {
        ForwardToParent(new KeyValues("KeyCodeReleased", "code", nCode));
        return;
    }
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->KeyCodeReleased(nCode, this))
            return;
    }
    OnKeyCodeReleased(nCode);
}

void Panel::ReceiveKeyFocusTicked()
{
    if (IsBuildModeActive())
        return;
    OnKeyFocusTicked();
}

void Panel::ReceiveMouseFocusTicked()
{
    if (IPanelBuildGroup* pGroup = ActiveBuildGroup(this)) {
        if (pGroup->HasRulersOn())
            PaintTree(true, true);
        return;
    }
    UpdateCursor(this);
    OnMouseFocusTicked();
}

void Panel::ReceiveInvalidate()
{
    InvalidateLayout(false, false);
}

void Panel::ReceiveMove()
{
    const SafePanelHandle hSelf(this);
    OnMove();
    if (hSelf.Get() != this)
        return;
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->OnMove();
    }
}

// ---- Default hooks ----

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
        if (IsShiftDown())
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

// The ticks climb every frame: one shared message each, never freed, so that a still frame makes
// no heap call for them.
void Panel::OnKeyFocusTicked()
{
    static KeyValues* const s_pTick = new KeyValues("KeyFocusTicked");
    SendSharedToParent(this, s_pTick);
}

void Panel::OnMouseFocusTicked()
{
    static KeyValues* const s_pTick = new KeyValues("OnMouseFocusTicked");
    SendSharedToParent(this, s_pTick);
}

void Panel::OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel)
{
    SendToParent(this, new KeyValues("OnRequestFocus", "subFocus", static_cast<int>(hSubFocus),
                                     "defaultPanel", static_cast<int>(hDefaultPanel)));
}

void Panel::OnMouseCaptureLost()
{
    if (m_pTooltip)
        m_pTooltip->ResetDelay();
}

void Panel::OnSetFocus()
{
    RepaintForFocus();
}

void Panel::OnKillFocus()
{
    RepaintForFocus();
}

void Panel::RepaintForFocus()
{
    Repaint();
}

void Panel::OnDelete()
{
    delete this;
}

// ---- Input switches and triple presses ----

void Panel::SetKeyboardInputEnabled(bool bEnabled)
{
    g_pTeskPanel->SetKeyboardInputEnabled(GetPanelHandle(), bEnabled);
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->SetKeyboardInputEnabled(bEnabled);
    }
    // A panel that can no longer take keys hands the parent's key focus on.
    const PanelHandle hParent = GetParentHandle();
    if (!bEnabled && hParent && g_pTeskPanel->GetCurrentKeyFocus(hParent) == GetPanelHandle())
        g_pTeskPanel->RequestFocusNext(hParent, 0);
}

void Panel::SetTripleClickEnabled(bool bEnabled)
{
    SetFlag(PANEL_TRIPLE_PRESS_ALLOWED, bEnabled);
}

bool Panel::IsTripleClickEnabled()
{
    return HasFlag(PANEL_TRIPLE_PRESS_ALLOWED);
}

// ---- Key bindings ----

void Panel::SetKeyBindingsContext(int nContextId)
{
    if (KeyBindingContext* pOld = FindKeyBindingContext(m_nKeyBindingsContext))
        pOld->m_Panels.FindAndRemove(SafePanelHandle(this));
    // Leaving every context (-1) needs no name.
    if (nContextId != -1) {
        if (!*GetName())
            Warning("Can't add Keybindings Context for unnamed panels\n");
        else if (KeyBindingContext* pNew = FindKeyBindingContext(nContextId))
            pNew->m_Panels.AddToTail(SafePanelHandle(this));
    }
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

const char* Panel::GetKeyBindingsContextName()
{
    const KeyBindingContext* pContext = FindKeyBindingContext(m_nKeyBindingsContext);
    return pContext ? pContext->m_Name.Text() : "";
}

const char* Panel::GetKeyBindingsContextPath()
{
    const KeyBindingContext* pContext = FindKeyBindingContext(m_nKeyBindingsContext);
    return pContext ? pContext->m_Path.Text() : nullptr;
}

namespace {

const KeyBindingEntry* FindBinding(ClassKeyBindingMap* pMap, const char* pszName)
{
    for (; pMap; pMap = pMap->m_pBase) {
        for (int i = 0; i < pMap->m_Bindings.Count(); ++i) {
            if (K_CompareNoCase(pMap->m_Bindings[i].m_pszName, pszName) == 0)
                return &pMap->m_Bindings[i];
        }
    }
    return nullptr;
}

const BoundKey* FindDefaultKey(ClassKeyBindingMap* pMap, KeyCode nCode, int nModifiers)
{
    for (; pMap; pMap = pMap->m_pBase) {
        for (int i = 0; i < pMap->m_DefaultKeys.Count(); ++i) {
            const BoundKey& key = pMap->m_DefaultKeys[i];
            if (key.m_nKeyCode == nCode && key.m_nModifiers == nModifiers)
                return &key;
        }
    }
    return nullptr;
}

} // namespace

bool Panel::HandleKeyBinding(KeyCode nCode, int nModifiers)
{
    if (IsKeyboardInputEnabled()) {
        ClassKeyBindingMap* pMap = GetKeyBindingMap();
        const BoundKey* pKey = FindDefaultKey(pMap, nCode, nModifiers);
        const KeyBindingEntry* pBinding =
            pKey ? FindBinding(pMap, pKey->m_pszBindingName) : nullptr;
        const PanelHandle hModal = g_pTeskInput->GetModalPanel();
        if (pBinding && (!hModal || g_pTeskPanel->HasParent(GetPanelHandle(), hModal))) {
            if (pBinding->m_pfnHandler)
                pBinding->m_pfnHandler(this);
            return !pBinding->m_bPassKeyOn;
        }
    }
    Panel* pParent = GetParent();
    if (HasFlag(PANEL_KEY_BINDINGS_CHAIN_TO_PARENT) && pParent &&
        !IsKeyBindingBlocked(nCode, nModifiers))
        return pParent->HandleKeyBinding(nCode, nModifiers);
    return false;
}

bool Panel::IsKeyBindingBlocked(KeyCode, int)
{
    return false;
}

void Panel::AddKeyBinding(const char* pszBindingName, int nKeyCode, int nModifiers)
{
    for (ClassKeyBindingMap* pMap = GetKeyBindingMap(); pMap; pMap = pMap->m_pBase) {
        for (int i = 0; i < pMap->m_Bindings.Count(); ++i) {
            if (K_CompareNoCase(pMap->m_Bindings[i].m_pszName, pszBindingName) == 0) {
                pMap->m_DefaultKeys.AddToTail(
                    BoundKey(pszBindingName, false, nKeyCode, nModifiers));
                return;
            }
        }
    }
}

void Panel::ReservedHook() {}

// ---- Navigation ----

namespace {

enum NavDirection { NAV_UP, NAV_DOWN, NAV_LEFT, NAV_RIGHT };

// Leaves the panel for the target and returns the target (null when there is none or when
// leaving destroyed it).
Panel* NavigateAlong(Panel* pFrom, Panel* pTarget)
{
    if (!pTarget)
        return nullptr;
    const SafePanelHandle hTarget(pTarget);
    pFrom->NavigateFrom();
    pTarget = hTarget.Get();
    if (pTarget)
        pTarget->NavigateTo();
    return pTarget;
}

} // namespace

Panel* Panel::NavigateUp()
{
    return NavigateAlong(this, ResolveNavTarget(NAV_UP));
}

Panel* Panel::NavigateDown()
{
    return NavigateAlong(this, ResolveNavTarget(NAV_DOWN));
}

Panel* Panel::NavigateLeft()
{
    return NavigateAlong(this, ResolveNavTarget(NAV_LEFT));
}

Panel* Panel::NavigateRight()
{
    return NavigateAlong(this, ResolveNavTarget(NAV_RIGHT));
}

// Hidden targets pass the search on to their own target of the same direction. The start panel
// ends the chain (and is the answer); so does a hidden panel met a second time, with no answer,
// since the chain would only go round again.
Panel* Panel::ResolveNavTarget(int nDirection)
{
    // The stored target of a panel, looked up by name in its parent's subtree when the stored
    // handle is gone.
    auto linkOf = [nDirection](Panel* pPanel) -> Panel* {
        CUtlHeapString* names[] = {&pPanel->m_NavUpName, &pPanel->m_NavDownName,
                                   &pPanel->m_NavLeftName, &pPanel->m_NavRightName};
        SafePanelHandle* handles[] = {&pPanel->m_hNavUp, &pPanel->m_hNavDown, &pPanel->m_hNavLeft,
                                      &pPanel->m_hNavRight};
        if (nDirection < NAV_UP || nDirection > NAV_RIGHT)
            return nullptr;
        Panel* pTarget = handles[nDirection]->Get();
        if (!pTarget && !names[nDirection]->IsEmpty()) {
            Panel* pParent = pPanel->GetParent();
            pTarget = pParent ? pParent->FindChildNamed(names[nDirection]->Text(), true) : nullptr;
            handles[nDirection]->Set(pTarget);
        }
        return pTarget;
    };
    CUtlGrowArray<Panel*> visited;
    Panel* pTarget = linkOf(this);
    while (pTarget && pTarget != this && !pTarget->IsVisible()) {
        if (visited.HasElement(pTarget))
            return nullptr;
        visited.AddToTail(pTarget);
        pTarget = linkOf(pTarget);
    }
    return pTarget;
}

void Panel::NavigateTo()
{
    SendToParent(this, new KeyValues("OnNavigateTo", "panelName", GetName()));
}

void Panel::NavigateFrom()
{
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->NavigateFrom();
    }
    SendToParent(this, new KeyValues("OnNavigateFrom", "panelName", GetName()));
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
}

void Panel::NavigateToChild(Panel* pNavigateTo)
{
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->NavigateFrom();
    }
    if (pNavigateTo)
        pNavigateTo->NavigateTo();
}

void Panel::OnNavigateTo(const char*) {}
void Panel::OnNavigateFrom(const char*) {}

} // namespace tesk
