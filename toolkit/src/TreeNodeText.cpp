/*
 * A tree node's label, which is a read-only text until it is edited in place. Outside an edit it
 * forwards mouse and key input to its node; during one it behaves as a normal text box. Editing
 * starts by a direct call, by Enter, or by a slow second click: the press arms it, the release
 * starts a delay, and the tick after the delay opens the editor. Enter or losing the focus keeps
 * the new text and posts "LabelChanged", while Escape restores the old one.
 */
#include "toolkit/TreeNodeText.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/TreeView.h"

#include <cstdint>

namespace tesk {

namespace {

constexpr int kLabelTextBytes = 1024;

} // namespace

void TreeNodeText::DeclareClassMaps(ClassMapBuilder<TreeNodeText>& maps)
{
    maps.Message<&TreeNodeText::OnTextChanged>("TextChanged");
}

TreeNodeText::TreeNodeText(Panel* pParent, const char* pszName, TreeView* pTreeView, int nItemIndex)
    : TextEntry(pParent, pszName), m_nItemIndex(nItemIndex), m_pTreeView(pTreeView)
{
    RegisterClassMapsOnce();
    SetEditable(false);
    // Its own "TextChanged" lays the node out again.
    AddActionSignalTarget(this);
}

TreeNodeText::~TreeNodeText()
{
    // A label deleted during the delay must stop its ticks. The core may already be gone at
    // shutdown, hence the test.
    if (m_bWaitingForEditDelay && g_pTeskCore)
        g_pTeskCore->RemoveTickSignal(GetPanelHandle());
}

void TreeNodeText::OnTextChanged()
{
    if (Panel* pNode = GetParent())
        pNode->InvalidateLayout();
}

// ---- Editing in place ----

void TreeNodeText::EnterEditingInPlace()
{
    if (m_bEditingInPlace || !m_bLabelEditingAllowed)
        return;
    m_bEditingInPlace = true;
    char szText[kLabelTextBytes];
    GetText(szText, sizeof(szText));
    // The old text is kept to detect a change later and to restore it on Escape.
    m_OriginalText.SetText(szText);
    SetCursor(CURSOR_IBEAM);
    SetEditable(true);
    SelectNone();
    GotoTextEnd();
    // The text is selected after the focus request, so the first typed character replaces the
    // whole label.
    RequestFocus();
    SelectAllText(false);
    m_pTreeView->SetLabelBeingEdited(true);
}

void TreeNodeText::FinishEditingInPlace(bool bRevert)
{
    if (!m_bEditingInPlace)
        return;
    m_pTreeView->SetLabelBeingEdited(false);
    SetEditable(false);
    SetCursor(CURSOR_ARROW);
    // Cleared before any message goes out, so a second call, such as one from losing the focus,
    // returns at the top.
    m_bEditingInPlace = false;
    char szText[kLabelTextBytes];
    GetText(szText, sizeof(szText));
    // Unchanged text ends the edit without a message.
    if (m_OriginalText == szText)
        return;
    if (bRevert) {
        SetText(m_OriginalText.Text());
        if (Panel* pNode = GetParent())
            pNode->InvalidateLayout();
        return;
    }
    PostActionSignal(
        new KeyValues("LabelChanged", "original", m_OriginalText.Text(), "changed", szText));
}

// ---- The slow second click ----

bool TreeNodeText::ShouldArmForEditing(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT || TreeView::IsShiftHeld() || TreeView::IsCtrlHeld())
        return false;
    // The click must land on a label that is already the sole selection with its text highlighted,
    // so a click that first selects the item does not open the editor. The first click after
    // losing the focus does not count either.
    return !m_bEditingInPlace && !m_bNoClickSinceFocusLost && !m_bWaitingForEditDelay &&
           m_bLabelEditingAllowed && m_pTreeView->IsItemTheOnlySelection(m_nItemIndex) &&
           IsTextFullySelected() && !IsBeingDragged();
}

void TreeNodeText::StopEditDelay()
{
    if (!m_bWaitingForEditDelay)
        return;
    m_bWaitingForEditDelay = false;
    g_pTeskCore->RemoveTickSignal(GetPanelHandle());
}

void TreeNodeText::OnTickSignal()
{
    if (!m_bWaitingForEditDelay)
        return;
    // Both times are widened to signed 64 bits before subtracting, so the difference cannot wrap
    // round to a huge value.
    const int64_t nElapsed =
        static_cast<int64_t>(g_pTeskSystem->GetTimeMillis()) - static_cast<int64_t>(m_nArmingTime);
    if (nElapsed <= kEditDelayMillis)
        return;
    // Ticks stop before editing begins. The selection is tested again because it may have moved
    // during the delay.
    StopEditDelay();
    if (m_pTreeView->IsItemTheOnlySelection(m_nItemIndex))
        EnterEditingInPlace();
}

// ---- Input ----

void TreeNodeText::OnKillFocus()
{
    TextEntry::OnKillFocus();
    if (m_bEditingInPlace)
        FinishEditingInPlace(false);
    m_bNoClickSinceFocusLost = true;
}

void TreeNodeText::OnCursorMoved(int x, int y)
{
    if (m_bEditingInPlace) {
        TextEntry::OnCursorMoved(x, y);
        return;
    }
    ForwardToParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}

void TreeNodeText::OnMousePressed(MouseCode nCode)
{
    if (m_bEditingInPlace) {
        TextEntry::OnMousePressed(nCode);
        return;
    }
    // Tested before the flag below is cleared and before the node sees the press, as both would
    // change the answer. After a loss of focus, the first click clears the flag and the second can
    // arm.
    if (ShouldArmForEditing(nCode))
        m_bArmForEditing = true;
    m_bNoClickSinceFocusLost = false;
    ForwardToParent(new KeyValues("MousePressed", "code", nCode));
}

void TreeNodeText::OnMouseDoublePressed(MouseCode nCode)
{
    if (m_bEditingInPlace) {
        TextEntry::OnMouseDoublePressed(nCode);
        return;
    }
    // A double press belongs to the node, which expands or collapses on it, so a pending edit is
    // called off.
    m_bArmForEditing = false;
    StopEditDelay();
    ForwardToParent(new KeyValues("MouseDoublePressed", "code", nCode));
}

void TreeNodeText::OnMouseReleased(MouseCode nCode)
{
    if (m_bEditingInPlace) {
        TextEntry::OnMouseReleased(nCode);
        return;
    }
    // A press that turned into a drag does not start the delay.
    if (m_bArmForEditing && !IsBeingDragged()) {
        m_bArmForEditing = false;
        m_bWaitingForEditDelay = true;
        m_nArmingTime = g_pTeskSystem->GetTimeMillis();
        g_pTeskCore->AddTickSignal(GetPanelHandle(), 0);
    }
    ForwardToParent(new KeyValues("MouseReleased", "code", nCode));
}

void TreeNodeText::OnMouseWheeled(int nDelta)
{
    if (m_bEditingInPlace) {
        TextEntry::OnMouseWheeled(nDelta);
        return;
    }
    ForwardToParent(new KeyValues("MouseWheeled", "delta", nDelta));
}

bool TreeNodeText::HandleKeyBinding(KeyCode nCode, int nModifiers)
{
    // During an edit, bindings are reported as not handled so that they do not take keys from the
    // typing.
    if (m_bEditingInPlace)
        return false;
    return TextEntry::HandleKeyBinding(nCode, nModifiers);
}

void TreeNodeText::OnKeyCodeTyped(KeyCode nCode)
{
    if (m_bEditingInPlace) {
        if (nCode == KEY_ENTER || nCode == KEY_ESCAPE)
            FinishEditingInPlace(nCode == KEY_ESCAPE);
        else
            TextEntry::OnKeyCodeTyped(nCode);
        return;
    }
    if (nCode == KEY_ENTER && m_bLabelEditingAllowed) {
        EnterEditingInPlace();
        return;
    }
    // Navigation keys reach the node this way, since the node hands its focus to the label.
    ForwardToParent(new KeyValues("KeyCodeTyped", "code", nCode));
}

// ---- Look ----

void TreeNodeText::ApplyScheme(ITeskScheme* pScheme)
{
    TextEntry::ApplyScheme(pScheme);
    SetBorder(nullptr);
    SetCursor(CURSOR_ARROW);
}

void TreeNodeText::PaintBackground()
{
    // The outline is drawn over the base background and marks the label as being edited.
    TextEntry::PaintBackground();
    if (!m_bEditingInPlace)
        return;
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    g_pTeskSurface->SetDrawColor(GetFgColor());
    g_pTeskSurface->DrawRectOutline(0, 0, nWide, nTall);
}

} // namespace tesk
