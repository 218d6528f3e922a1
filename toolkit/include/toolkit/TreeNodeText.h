// tesk::TreeNodeText: the label of one tree item, a read-only text entry that becomes editable
// in place. A slow second click on the label of the only selected item starts editing 500 ms
// after its release (a double click cancels that), as does Enter; Enter or losing the focus
// accepts the edit, Escape reverts it. While not editing, presses, the wheel and keys go on to
// the node. An accepted change posts "LabelChanged" {string "original", string "changed"} to the
// label's action-signal targets (itself and its node). UI thread only.
#pragma once

#include "corelib/utlheapstring.h"
#include "toolkit/TextEntry.h"

namespace tesk {

class TreeView;

class TreeNodeText : public TextEntry
{
    DECLARE_TESK_PANEL(TreeNodeText, TextEntry);

  public:
    TreeNodeText(Panel* pParent, const char* pszName, TreeView* pTreeView, int nItemIndex);
    ~TreeNodeText() override;

    // Begins editing when editing is allowed for the item and it is not under way.
    void EnterEditingInPlace();
    // Accepts (posting "LabelChanged" when the text changed) or reverts the edit.
    void FinishEditingInPlace(bool bRevert);
    bool IsBeingEdited() const { return m_bEditingInPlace; }
    void SetLabelEditingAllowed(bool bState) { m_bLabelEditingAllowed = bState; }
    bool IsLabelEditingAllowed() const { return m_bLabelEditingAllowed; }
    // The slow-second-click delay is running.
    bool IsWaitingForEditDelay() const { return m_bWaitingForEditDelay; }

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnKillFocus() override;
    void OnCursorMoved(int x, int y) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    bool HandleKeyBinding(KeyCode nCode, int nModifiers) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void PaintBackground() override;
    void OnTickSignal() override;

    // The release of an armed press waits this long before editing begins.
    static constexpr int kEditDelayMillis = 500;

  private:
    void OnTextChanged();
    bool ShouldArmForEditing(MouseCode nCode);
    void StopEditDelay();

    bool m_bEditingInPlace = false;
    CUtlHeapString m_OriginalText;
    bool m_bLabelEditingAllowed = false;
    bool m_bNoClickSinceFocusLost = true;
    bool m_bWaitingForEditDelay = false;
    bool m_bArmForEditing = false;
    int m_nArmingTime = 0; // ms
    int m_nItemIndex;
    TreeView* m_pTreeView;
};

} // namespace tesk
