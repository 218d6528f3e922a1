// tesk::ListPanel, selection and input: the selection and its messages, cell selection, mouse
// clicks (single, Ctrl and Shift selection, the context click), the wheel, the movement keys and
// the in-place edit panel.
#include "ListPanelParts.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <climits>

namespace tesk {

namespace {

// The keys that move the selection through the rows.
bool IsMovementKey(KeyCode nCode)
{
    // Tells OnKeyCodeTyped which keys to swallow when the list is empty; its switch handles the
    // same set.
    switch (nCode) {
        case KEY_HOME:
        case KEY_END:
        case KEY_UP:
        case KEY_DOWN:
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
            return true;
        default:
            return false;
    }
}

bool IsShiftHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LSHIFT) || g_pTeskInput->IsKeyDown(KEY_RSHIFT);
}

bool IsCtrlHeld()
{
    return g_pTeskInput->IsKeyDown(KEY_LCONTROL) || g_pTeskInput->IsKeyDown(KEY_RCONTROL);
}

} // namespace

// ---- Selection ----

void ListPanel::PostSelectionMessage(const char* pszName)
{
    PostActionSignal(new KeyValues(pszName));
}

int ListPanel::GetSelectedItemsCount()
{
    return m_SelectedItems.Count();
}

int ListPanel::GetSelectedItem(int nSelectionIndex)
{
    return m_SelectedItems.IsValidIndex(nSelectionIndex) ? m_SelectedItems[nSelectionIndex] : -1;
}

// Sends one ItemDeselected however many items were selected, and none if nothing was. It also
// forgets the selected column and the last selected item, so a caller that needs either must read
// it first or set it afterwards.
void ListPanel::ClearSelectedItems()
{
    const bool bHadAny = m_SelectedItems.Count() > 0;
    for (int nItemId : m_SelectedItems) {
        // RemoveAllItems frees the items first.
        if (ListPanelItem* pItem = ItemAt(nItemId))
            pItem->m_bSelected = false;
    }
    m_SelectedItems.RemoveAll();
    if (bHadAny) {
        PostSelectionMessage("ItemDeselected");
        Repaint();
    }
    m_nSelectedColumn = -1;
    m_nLastItemSelected = -1;
}

bool ListPanel::IsItemSelected(int nItemId)
{
    const ListPanelItem* pItem = ItemAt(nItemId);
    return pItem && pItem->m_bSelected;
}

// Changes the flag and the list together but sends no message and doesn't repaint; that is left to
// the caller, as in ToggleSelected.
bool ListPanel::RemoveFromSelection(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem || !pItem->m_bSelected)
        return false;
    pItem->m_bSelected = false;
    m_SelectedItems.FindAndRemove(nItemId);
    return true;
}

// Each item added sends its own message and becomes the one from which a Shift selection or a
// movement key starts.
void ListPanel::AddSelectedItem(int nItemId)
{
    // A second entry of one item would need two removals.
    if (!IsValidItemId(nItemId) || IsItemSelected(nItemId))
        return;
    m_nLastItemSelected = nItemId;
    m_SelectedItems.AddToTail(nItemId);
    m_DataItems[nItemId]->m_bSelected = true;
    PostSelectionMessage("ItemSelected");
    Repaint();
}

// Always clears first, so choosing the item that is already selected still sends ItemDeselected
// and then ItemSelected.
void ListPanel::SetSingleSelectedItem(int nItemId)
{
    ClearSelectedItems();
    AddSelectedItem(nItemId);
}

int ListPanel::GetSelectedColumn()
{
    return m_nSelectedColumn;
}

void ListPanel::SetCellSelectMode(bool bCellSelect)
{
    SetListFlag(FLAG_CELL_SELECT, bCellSelect);
}

void ListPanel::SetMultiselectEnabled(bool bState)
{
    SetListFlag(FLAG_MULTISELECT, bState);
}

void ListPanel::SetSelectedCell(int nItemId, int nPosition)
{
    if (!HasListFlag(FLAG_CELL_SELECT)) {
        SetSingleSelectedItem(nItemId);
        return;
    }
    if (!IsValidItemId(nItemId) || !m_CurrentColumns.IsValidIndex(nPosition))
        return;
    // Must come before the column is stored, because clearing the selection resets
    // m_nSelectedColumn to -1.
    SetSingleSelectedItem(nItemId);
    m_nSelectedColumn = nPosition;
    Repaint();
}

// ---- Mouse and keys ----

void ListPanel::SelectRange(int nRow, bool bCtrl)
{
    // Read before the selection is cleared, since clearing forgets the last item. Without one, or
    // when that item has no row now, the range is just the clicked row.
    int nAnchor = m_nLastItemSelected == -1 ? nRow : GetItemRow(m_nLastItemSelected);
    if (nAnchor < 0)
        nAnchor = nRow;
    if (!bCtrl)
        ClearSelectedItems();
    // Works in either direction: an anchor at row 5 and a click on row 2 select rows 2 to 5.
    for (int r = std::min(nAnchor, nRow); r <= std::max(nAnchor, nRow); ++r) {
        const int nItemId = m_VisibleItems[r];
        if (!IsItemSelected(nItemId))
            AddSelectedItem(nItemId);
    }
}

void ListPanel::ToggleSelected(int nItemId)
{
    if (!IsItemSelected(nItemId)) {
        AddSelectedItem(nItemId);
        return;
    }
    RemoveFromSelection(nItemId);
    PostSelectionMessage("ItemDeselected");
    // A deselected item becomes the anchor too: Ctrl-clicking row 3 off and then Shift-clicking
    // row 6 selects from row 3.
    m_nLastItemSelected = nItemId;
    Repaint();
}

void ListPanel::OnMousePressed(MouseCode nCode)
{
    if (nCode != MOUSE_LEFT && nCode != MOUSE_RIGHT)
        return;
    if (m_VisibleItems.Count() > 0) {
        int x = 0;
        int y = 0;
        g_pTeskInput->GetCursorPos(x, y);
        int nRow = -1;
        int nColumn = -1;
        GetCellAtPos(x, y, nRow, nColumn);
        const int nItemId = GetItemIdFromRow(nRow);
        const bool bCtrl = IsCtrlHeld();
        // A click below the rows or outside them has no item and clears the selection, whatever
        // keys are held.
        if (nItemId == -1) {
            ClearSelectedItems();
        } else if (nCode == MOUSE_RIGHT && IsItemSelected(nItemId)) {
            // A context click keeps the selection it was made on.
        } else if (HasListFlag(FLAG_CELL_SELECT)) {
            // Ctrl on the one selected cell takes it away again; on another cell it selects that
            // one, as cell mode keeps a single cell.
            if (bCtrl && m_SelectedItems.Count() == 1 && m_SelectedItems[0] == nItemId &&
                m_nSelectedColumn == nColumn)
                ClearSelectedItems();
            else
                SetSelectedCell(nItemId, nColumn);
        } else if (HasListFlag(FLAG_MULTISELECT) && IsShiftHeld()) {
            SelectRange(nRow, bCtrl);
        } else if (HasListFlag(FLAG_MULTISELECT) && bCtrl) {
            ToggleSelected(nItemId);
        } else {
            SetSingleSelectedItem(nItemId);
        }
    }
    // Also reached with no rows, so that an empty list can take the focus and offer its context
    // menu. The menu message then carries -1, since nothing is selected.
    RequestFocus();
    if (nCode == MOUSE_RIGHT)
        PostActionSignal(new KeyValues("OpenContextMenu", "itemID", GetSelectedItem(0)));
}

void ListPanel::OnMouseDoublePressed(MouseCode nCode)
{
    // The press selects first, so that Enter acts on the item under the cursor.
    OnMousePressed(nCode);
    if (nCode == MOUSE_LEFT && m_SelectedItems.Count() > 0)
        OnKeyCodeTyped(KEY_ENTER);
}

void ListPanel::OnMouseWheeled(int nDelta)
{
    if (IsInEditMode()) {
        ForwardToParent(new KeyValues("MouseWheeled", "delta", nDelta));
        return;
    }
    // Taken before the bar moves, because the distance passed to ShowRowsMoved is the old first
    // row minus the new one.
    const int nStart = GetStartItem();
    // Three rows for each wheel step: from row 10 a delta of 1 goes to 7 and a delta of -1 to 13.
    // The sum is done in 64 bits and clamped, so that an extreme delta can't overflow.
    const int64_t nValue = static_cast<int64_t>(m_pVertScrollBar->GetValue()) - 3LL * nDelta;
    m_pVertScrollBar->SetValue(static_cast<int>(std::clamp<int64_t>(nValue, INT_MIN, INT_MAX)));
    // The rows follow the bar's value now, before its message comes.
    ShowRowsMoved(nStart - GetStartItem());
}

void ListPanel::OnKeyCodeTyped(KeyCode nCode)
{
    // While a cell is edited, keys are passed to the parent and don't move the selection away from
    // under the edit panel.
    if (IsInEditMode()) {
        ForwardToParent(new KeyValues("KeyCodeTyped", "code", nCode));
        return;
    }
    const int n = m_VisibleItems.Count();
    // An empty list has nothing to move through; Tab and the other keys still go on, so the
    // keyboard focus can leave it.
    if (n == 0) {
        if (!IsMovementKey(nCode))
            Panel::OnKeyCodeTyped(nCode);
        return;
    }
    int r = m_nLastItemSelected == -1 ? 0 : GetItemRow(m_nLastItemSelected);
    int c = m_nSelectedColumn;
    const int s = GetStartItem();
    const int p = static_cast<int>(GetRowsPerPage());
    switch (nCode) {
        case KEY_HOME:
            r = 0;
            break;
        case KEY_END:
            r = n - 1;
            break;
        case KEY_UP:
            --r;
            break;
        case KEY_DOWN:
            ++r;
            break;
        case KEY_PAGEUP:
            // Goes first to the top of the page, then a page further, keeping one row in common.
            // With s = 10 and p = 5, row 12 goes to 10, and row 10 to 6.
            r = s < r ? s : r + 1 - p;
            break;
        case KEY_PAGEDOWN:
            // The same downwards: with s = 10 and p = 5, row 12 goes to 14, and row 14 to 18.
            r = r < s + p - 1 ? s + p - 1 : r + p - 1;
            break;
        case KEY_LEFT:
        case KEY_RIGHT:
            // Left and Right move only within a single selected cell and stop at the outer
            // columns; otherwise the base panel gets the key.
            if (HasListFlag(FLAG_CELL_SELECT) && m_SelectedItems.Count() == 1 && c >= 0) {
                c = nCode == KEY_LEFT ? std::max(c - 1, 0)
                                      : std::min(c + 1, m_CurrentColumns.Count() - 1);
                break;
            }
            Panel::OnKeyCodeTyped(nCode);
            return;
        default:
            Panel::OnKeyCodeTyped(nCode);
            return;
    }
    // The steps above may run past either end, and a last item that isn't shown can give a
    // negative row; both end on a real row.
    r = std::clamp(r, 0, n - 1);
    const int nItemId = m_VisibleItems[r];
    // Skipped when nothing would change, so holding a key at the end of the list doesn't repeat
    // the selection messages.
    if (nItemId != m_nLastItemSelected || c != m_nSelectedColumn || m_SelectedItems.Count() > 1)
        SetSelectedCell(nItemId, c);
    // Scrolls just far enough to show the row. With p = 10 and the bar at 20, row 15 sets it to
    // 15, and row 30 sets it to 30 - 10 + 1 = 21.
    if (p < n) {
        const int nValue = m_pVertScrollBar->GetValue();
        if (r < nValue)
            m_pVertScrollBar->SetValue(r);
        else if (r >= nValue + p)
            m_pVertScrollBar->SetValue(r - p + 1);
    }
    InvalidateLayout();
}

// ---- Editing ----

void ListPanel::EnterEditMode(int nItemId, int nPosition, Panel* pEditPanel)
{
    if (!pEditPanel)
        return;
    // From here on IsInEditMode is true, and the wheel and the keys go to the parent until
    // LeaveEditMode.
    m_hEditModePanel.Set(pEditPanel);
    m_nEditModeItemId = nItemId;
    m_nEditModeColumn = nPosition;
    pEditPanel->SetParent(this);
    pEditPanel->SetVisible(true);
    pEditPanel->RequestFocus();
    pEditPanel->MoveToFront();
    InvalidateLayout();
}

void ListPanel::LeaveEditMode()
{
    // The panel is hidden and detached but not deleted, so it remains the caller's to reuse or
    // free.
    if (Panel* pEditPanel = m_hEditModePanel.Get()) {
        pEditPanel->SetVisible(false);
        pEditPanel->SetParent(static_cast<Panel*>(nullptr));
    }
    m_hEditModePanel.Set(static_cast<Panel*>(nullptr));
}

bool ListPanel::IsInEditMode()
{
    return m_hEditModePanel.Get() != nullptr;
}

} // namespace tesk
