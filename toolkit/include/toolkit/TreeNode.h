// tesk::TreeNode: one item of a tesk::TreeView, a panel under the tree's inner panel holding the
// expand glyph ("+" or "-"), an optional image (TreeNodeImage) and the label (TreeNodeText). The
// node owns its copy of the item's record, its glyph and its child list; the child nodes are
// panels of the inner panel, not of the node, and are owned by the panel tree. Keys that the
// label does not use, presses, drags and drops of the row arrive here. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "toolkit/Panel.h"

#include <cstdint>

class KeyValues;

namespace tesk {

class TextImage;
class TreeNodeDropPanel;
class TreeNodeImage;
class TreeNodeText;
class TreeView;

class TreeNode : public Panel
{
    DECLARE_TESK_PANEL(TreeNode, Panel);

  public:
    TreeNode(Panel* pParent, TreeView* pTreeView, int nItemIndex);
    ~TreeNode() override;

    // ---- Navigation by keys (selections replace the selection) ----
    // Collapses pNode and its ancestors while their index is above that of the first selected
    // item's parent.
    virtual void CollapseLeftBranch(TreeNode* pNode);
    virtual void SelectInward(bool bCollapse);
    virtual void SelectOutward(bool bCollapse);
    virtual void SelectOnward(bool bCollapse);
    // "LabelChanged" {string "original", string "changed"} from the label.
    virtual void OnLabelChanged(KeyValues* pMessage);

    // ---- Data ----
    // Takes a deep copy (the caller keeps its own): label text "Text", expandable from "Expand".
    void SetNodeData(KeyValues* pData);
    KeyValues* GetData() const { return m_pData; }
    int GetItemIndex() const { return m_nItemIndex; }
    int GetParentIndex() const { return m_nParentIndex; }
    void SetParentIndex(int nParentIndex) { m_nParentIndex = nParentIndex; }
    TreeNode* GetParentNode();

    // ---- Children (display order) ----
    int GetChildrenCount() const { return m_Children.Count(); }
    TreeNode* GetChildNode(int nPosition) const { return m_Children[nPosition]; }
    int FindChild(const TreeNode* pChild) const;
    void InsertChild(int nPosition, TreeNode* pChild);
    void RemoveChildAt(int nPosition);

    // ---- Expansion ----
    void SetExpanded(bool bExpanded);
    bool IsExpanded() const { return m_bExpanded; }
    bool IsExpandable() const { return (m_nNodeFlags & NODE_EXPANDABLE) != 0; }

    // ---- Rows and widths ----
    // 1 when collapsed, else 1 + the children's counts.
    int CountVisibleNodes() const;
    // 1-based row of the node under the root.
    int GetVisibleRow();
    int GetSubtreeWidth() const { return m_nSubtreeWidth; }
    // Recomputes the subtree width and carries a change upward to the root and the tree.
    void UpdateWidthsUpward();

    // ---- Walk helpers of the keys ----
    // The last row of the subtree as shown.
    TreeNode* GetLastVisibleDescendant();
    // The next sibling, else the next sibling of the nearest ancestor that has one; null after
    // the last row.
    TreeNode* GetNextClimbing();

    // ---- Label ----
    void SetFont(HFont hFont);
    void SetLabelEditingAllowed(bool bState);
    bool IsLabelEditingAllowed() const;
    bool IsBeingEdited() const;
    void EditLabel();
    TreeNodeText* GetLabel() const { return m_pText; }
    TreeNodeImage* GetImagePanel() const { return m_pImagePanel; }
    bool IsSelected();

    // ---- Kept by the tree's layout ----
    // In the tree's list of nodes that may be shown.
    bool IsListedAsShown() const { return m_bListedAsShown; }
    void SetListedAsShown(bool bState) { m_bListedAsShown = bState; }
    // On the page the tree's layout is placing.
    bool IsOnPage() const { return m_bOnPage; }
    void SetOnPage(bool bState) { m_bOnPage = bState; }
    // In the tree's selection.
    bool IsInSelection() const { return m_bInSelection; }
    void SetInSelection(bool bState) { m_bInSelection = bState; }
    // The node's index in the tree's row list when that list was last made (-1 never); the
    // tree checks the list before it trusts it.
    int GetListedRow() const { return m_nListedRow; }
    void SetListedRow(int nRow) { m_nListedRow = nRow; }

    // ---- Panel ----
    // A node shown by anyone is reported to the tree, whose next layout hides it when it is not
    // on the page.
    void SetVisible(bool bVisible) override;
    void SetBgColor(Color color) override;
    void SetFgColor(Color color) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnSetFocus() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    void OnMouseWheeled(int nDelta) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void PaintBackground() override;
    void Paint() override;
    void PerformLayout() override;
    bool IsDragEnabled() override;
    bool CreateDropMenu(Menu* pMenu, CUtlGrowArray<KeyValues*>& data) override;
    void GetExtraDragPanels(CUtlGrowArray<Panel*>& panels) override;
    void FillDragData(KeyValues* pData) override;
    bool AcceptsDrop(CUtlGrowArray<KeyValues*>& data) override;
    void OnDrop(CUtlGrowArray<KeyValues*>& data) override;
    CursorCode GetDropCursor(CUtlGrowArray<KeyValues*>& data) override;

    // The width the glyph column takes: left of it a press toggles the node, and no drag starts.
    static constexpr int kExpandAreaWide = 20;
    // Children are indented by this much, and a subtree's width counts it.
    static constexpr int kChildIndent = 20;

  private:
    enum : uint8_t {
        NODE_EXPANDABLE = 0x01,
        NODE_ROOT_HIDDEN = 0x02,
    };
    enum class PendingClick : int { None = 0, Deselect = 1, SelectExclusively = 2 };

    void SelectNode(TreeNode* pNode);
    void SelectBelowInParent();
    void SelectAbove();
    bool HandleNavigationKey(KeyCode nCode);
    int CursorX();
    void UpdateImage();
    int CurrentImageIndex();

    int m_nItemIndex;
    int m_nParentIndex = -1;
    KeyValues* m_pData = nullptr; // owned
    CUtlGrowArray<TreeNode*> m_Children;
    bool m_bExpanded = false;
    int m_nOwnWidth = 0;
    int m_nSubtreeWidth = 0;
    TreeNodeText* m_pText = nullptr;        // child "TextField"
    TextImage* m_pExpandImage = nullptr;    // owned
    TreeNodeImage* m_pImagePanel = nullptr; // child "TreeImage"
    TreeNodeDropPanel* m_pDropPanel = nullptr;
    TreeView* m_pTreeView;
    PendingClick m_nClickedAction = PendingClick::None;
    uint8_t m_nNodeFlags = 0;
    bool m_bListedAsShown = false;
    bool m_bOnPage = false;
    bool m_bInSelection = false;
    int m_nListedRow = -1;
};

} // namespace tesk
