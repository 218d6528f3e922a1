/*
 * Moves keyboard focus among the children of one container in the order of their tab positions,
 * and keeps track of the default button. A request forward or backward looks for the nearest
 * usable child, offers the move to the parent container when there is none, and wraps round to the
 * other end if the parent does not take it. The child found goes through TakeFocus, which also
 * settles the current default button and informs the old and new button by posted messages. Panels
 * are remembered through handles, and one counter limits how deep forward requests may nest.
 */
#include "toolkit/FocusNavGroup.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "toolkit/EditablePanel.h"

namespace tesk {

namespace {

// Tab positions at or above this are never taken going forward.
constexpr int kLastTabPosition = 999999;
// Going backward from the end starts below this position.
constexpr int kPastTheEnd = 9999999;

// Shared by all groups, so a request that passes from container to container is counted as one
// chain.
int s_nNestedRequests = 0;

// Counts one next-focus request for as long as it runs.
class NestedRequest
{
  public:
    NestedRequest() { ++s_nNestedRequests; }
    ~NestedRequest() { --s_nNestedRequests; }
    // A copy would lower the counter a second time for a single increase.
    NestedRequest(const NestedRequest&) = delete;
    NestedRequest& operator=(const NestedRequest&) = delete;
};

// Tab position 0 keeps a child out of the tab order even when it is visible and enabled. Null
// gives false, so callers pass GetChild results on unchecked.
bool TakesFocus(Panel* pChild)
{
    return pChild && pChild->IsVisible() && pChild->IsEnabled() && pChild->GetTabPosition() != 0;
}

void PostDefaultButtonState(PanelHandle hButton, int nState)
{
    g_pTeskCore->PostMessage(hButton, new KeyValues("SetAsCurrentDefaultButton", "state", nState),
                             0, 0.0f);
}

} // namespace

FocusNavGroup::FocusNavGroup(EditablePanel* pMainPanel) : m_pMainPanel(pMainPanel) {}

int FocusNavGroup::GetNestedRequestCount()
{
    return s_nNestedRequests;
}

Panel* FocusNavGroup::GetDefaultPanel()
{
    for (int i = 0; i < m_pMainPanel->GetChildCount(); ++i) {
        Panel* pChild = m_pMainPanel->GetChild(i);
        if (pChild && pChild->GetTabPosition() == 1)
            return pChild;
    }
    return nullptr;
}

// Also makes the button current at once. Setting the same panel again does nothing, so a current
// default that has since followed the focus is left alone.
void FocusNavGroup::SetDefaultButton(Panel* pPanel)
{
    const SafePanelHandle hButton(pPanel);
    if (hButton == m_hDefaultButton)
        return;
    m_hDefaultButton = hButton;
    SetCurrentDefaultButton(hButton.GetHandle(), true);
}

PanelHandle FocusNavGroup::GetDefaultButton()
{
    return m_hDefaultButton.GetHandle();
}

PanelHandle FocusNavGroup::GetCurrentDefaultButton()
{
    return m_hCurrentDefaultButton.GetHandle();
}

// A hidden or disabled match does not end the search; a later child may still answer to the same
// key.
Panel* FocusNavGroup::FindPanelByHotkey(kchar hotkey)
{
    for (int i = 0; i < m_pMainPanel->GetChildCount(); ++i) {
        Panel* pChild = m_pMainPanel->GetChild(i);
        Panel* pHot = pChild ? pChild->FindHotkeyPanel(hotkey) : nullptr;
        if (pHot && pHot->IsVisible() && pHot->IsEnabled())
            return pHot;
    }
    return nullptr;
}

// Returns the child with the lowest position above the given one. With children at 1, 4 and 6, a
// search from 1 finds no 2 and settles on 4. The exact successor ends the loop early, and among
// equal positions the first child wins.
Panel* FocusNavGroup::FindChildAfter(int nTabPosition)
{
    Panel* pBest = nullptr;
    int nBest = kLastTabPosition;
    for (int i = 0; i < m_pMainPanel->GetChildCount(); ++i) {
        Panel* pChild = m_pMainPanel->GetChild(i);
        if (!TakesFocus(pChild))
            continue;
        const int nPosition = pChild->GetTabPosition();
        if (nPosition == nTabPosition + 1)
            return pChild;
        if (nPosition > nTabPosition + 1 && nPosition < nBest) {
            pBest = pChild;
            nBest = nPosition;
        }
    }
    return pBest;
}

// Mirror of FindChildAfter: the highest position below the given one. Starting nBest at 0 keeps
// negative positions out.
Panel* FocusNavGroup::FindChildBefore(int nTabPosition)
{
    Panel* pBest = nullptr;
    int nBest = 0;
    for (int i = 0; i < m_pMainPanel->GetChildCount(); ++i) {
        Panel* pChild = m_pMainPanel->GetChild(i);
        if (!TakesFocus(pChild))
            continue;
        const int nPosition = pChild->GetTabPosition();
        if (nPosition == nTabPosition - 1)
            return pChild;
        if (nPosition < nTabPosition - 1 && nPosition > nBest) {
            pBest = pChild;
            nBest = nPosition;
        }
    }
    return pBest;
}

bool FocusNavGroup::RequestFocusNext(PanelHandle hPanel)
{
    const NestedRequest request;
    // Cleared first, so that a request that finds nothing leaves no stale focus for
    // GetCurrentFocus to return.
    m_hCurrentFocus.Clear();
    const int nPosition = hPanel ? g_pTeskPanel->GetTabPosition(hPanel) : 0;
    Panel* pFound = FindChildAfter(nPosition);
    if (!pFound) {
        const PanelHandle hParent = m_pMainPanel->GetParentHandle();
        // The parent is asked only if this group is not top level, the parent is not the embedded
        // panel and the nesting limit is not reached. Without the limit, containers with nothing
        // to focus could keep passing the request to each other.
        if (!m_bTopLevelFocus && hParent && hParent != g_pTeskSurface->GetEmbeddedPanel() &&
            s_nNestedRequests < kMaxNestedRequests &&
            g_pTeskPanel->RequestFocusNext(hParent, m_pMainPanel->GetPanelHandle())) {
            SetCurrentDefaultButton(0, true);
            return true;
        }
        // Nobody outside took the focus, so it wraps round to the lowest position here.
        pFound = FindChildAfter(0);
    }
    if (!pFound)
        return false;
    TakeFocus(pFound, 1);
    return true;
}

bool FocusNavGroup::RequestFocusPrev(PanelHandle hPanel)
{
    // Entering the container from outside (no panel given, as Shift+Tab into a nested container
    // does) takes its last control.
    if (!hPanel) {
        Panel* pLast = FindChildBefore(kPastTheEnd);
        if (!pLast)
            return false;
        TakeFocus(pLast, -1);
        return true;
    }
    const int nPosition = g_pTeskPanel->GetTabPosition(hPanel);
    // Nothing usable lies before position 1, so positions below 2 go straight to the parent or to
    // the wrap.
    Panel* pFound = nPosition >= 2 ? FindChildBefore(nPosition) : nullptr;
    if (!pFound) {
        const PanelHandle hParent = m_pMainPanel->GetParentHandle();
        if (!m_bTopLevelFocus && hParent && hParent != g_pTeskSurface->GetEmbeddedPanel() &&
            g_pTeskPanel->RequestFocusPrevious(hParent, m_pMainPanel->GetPanelHandle())) {
            SetCurrentDefaultButton(0, true);
            return true;
        }
        pFound = FindChildBefore(kPastTheEnd);
    }
    if (!pFound)
        return false;
    TakeFocus(pFound, -1);
    return true;
}

void FocusNavGroup::TakeFocus(Panel* pChild, int nDirection)
{
    // RequestFocus runs other panels' code, so the child is looked up again through this handle
    // afterwards instead of through the pointer.
    const SafePanelHandle hChild(pChild);
    m_hCurrentFocus = hChild;
    pChild->RequestFocus(nDirection);
    const PanelHandle hChildPanel = hChild.GetHandle();
    if (hChildPanel && CanButtonBeDefault(hChildPanel)) {
        SetCurrentDefaultButton(hChildPanel, true);
        return;
    }
    // The focused child is no default button itself, so the group's own default button becomes
    // current again.
    if (m_hDefaultButton.GetHandle()) {
        SetCurrentDefaultButton(m_hDefaultButton.GetHandle(), true);
        return;
    }
    SetCurrentDefaultButton(0, true);
    if (const PanelHandle hParent = m_pMainPanel->GetParentHandle())
        g_pTeskCore->PostMessage(hParent, new KeyValues("FindDefaultButton"),
                                 m_pMainPanel->GetPanelHandle(), 0.0f);
}

Panel* FocusNavGroup::GetCurrentFocus()
{
    if (!m_hCurrentFocus.IsSet())
        return nullptr;
    Panel* pFocus = m_hCurrentFocus.Get();
    if (!pFocus || pFocus->IsFullyVisible())
        return pFocus;
    // Once only: a container that is itself hidden has no fully visible child to move to.
    RequestFocusNext(0);
    return m_hCurrentFocus.Get();
}

// Records a focus that was set elsewhere and requests none itself. Without a given default panel
// it picks the focused panel if that can be a default button, then the group's default button. The
// result is the panel chosen, or 0 when there is none.
PanelHandle FocusNavGroup::SetCurrentFocus(PanelHandle hFocus, PanelHandle hDefaultPanel)
{
    m_hCurrentFocus.SetHandle(hFocus);
    if (!hDefaultPanel) {
        if (CanButtonBeDefault(hFocus))
            hDefaultPanel = hFocus;
        else if (m_hDefaultButton.GetHandle())
            hDefaultPanel = m_hDefaultButton.GetHandle();
    }
    SetCurrentDefaultButton(hDefaultPanel, true);
    return hDefaultPanel;
}

// When true, Tab wraps round inside this container and is not offered to the parent.
void FocusNavGroup::SetFocusTopLevel(bool bState)
{
    m_bTopLevelFocus = bState;
}

void FocusNavGroup::SetCurrentDefaultButton(PanelHandle hPanel, bool bSendMessages)
{
    const PanelHandle hOld = m_hCurrentDefaultButton.GetHandle();
    if (hPanel == hOld)
        return;
    // The old button is told state 0 before the new one is told 1.
    if (bSendMessages && hOld)
        PostDefaultButtonState(hOld, 0);
    m_hCurrentDefaultButton.SetHandle(hPanel);
    if (bSendMessages && hPanel)
        PostDefaultButtonState(hPanel, 1);
}

bool FocusNavGroup::CanButtonBeDefault(PanelHandle hPanel)
{
    if (!hPanel)
        return false;
    // The panel writes its answer into the query, which is still owned here and is deleted after
    // reading.
    KeyValues* pQuery = new KeyValues("CanBeDefaultButton");
    const bool bCan = g_pTeskPanel->RequestInfo(hPanel, pQuery) && pQuery->ReadInt("result") == 1;
    pQuery->DeleteTree();
    return bCan;
}

} // namespace tesk
