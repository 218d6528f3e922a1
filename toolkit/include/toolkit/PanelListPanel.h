// tesk::PanelListPanel: a vertically scrolling list of rows, each a caller's panel with an
// optional caller's label panel to its left, stacked in the order they were added inside an
// embedded panel under a vertical scroll bar. Added panels belong to the list: RemoveItem marks
// them for deletion, DeleteAllItems and the destructor delete them, ClearItems hands them back.
// UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utllinkedlist.h"
#include "toolkit/Panel.h"
#include "toolkit/SafePanelHandle.h"

namespace tesk {

class EditablePanel;
class ScrollBar;

class PanelListPanel : public Panel
{
    DECLARE_TESK_PANEL(PanelListPanel, Panel);

  public:
    PanelListPanel(Panel* pParent, const char* pszName);
    ~PanelListPanel() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnMouseWheeled(int nDelta) override;
    void PerformLayout() override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;

    // ---- Rows ----
    // A new last row; the label may be null. Returns the item id.
    virtual int AddItem(Panel* pLabel, Panel* pPanel);
    virtual Panel* GetItemLabel(int nItemId); // null for an invalid id
    virtual Panel* GetItemPanel(int nItemId);
    virtual void RemoveItem(int nItemId);
    virtual void DeleteAllItems();
    // The panel of the row at that display position, null out of range.
    virtual Panel* GetPanelAtPosition(int nPosition);
    // "ScrollBarSliderMoved" {int "position"}.
    virtual void OnSliderMoved();

    // Forgets every row without touching its panels (the caller keeps them).
    void ClearItems();
    void ScrollToTop();

    int GetItemCount() const { return m_Items.Count(); }
    // The height of every visible row with the gaps: what the scroll bar ranges over.
    int ComputeContentHeight();
    ScrollBar* GetScrollBar() const { return m_pScrollBar; }
    EditablePanel* GetEmbeddedPanel() const { return m_pEmbedded; }
    void SetLabelWidth(int nWide);

  private:
    struct Item
    {
        SafePanelHandle m_Panel;
        SafePanelHandle m_Label;
    };
    // The row's panel when it exists and is visible.
    Panel* VisibleRowPanel(int nItemId);

    CUtlLinkedList<Item> m_Items; // the element index is the item id
    CUtlGrowArray<int> m_DisplayOrder;
    ScrollBar* m_pScrollBar = nullptr;
    EditablePanel* m_pEmbedded = nullptr;
    int m_nLabelWide = 100;
    int m_nColumns = 1;
    int m_nVerticalGap = 5;
    bool m_bShowScrollBar = true;
    bool m_bAllowMouseWheel = true;
    bool m_bOverrideChildWidth = true; // rows take the common column width
};

} // namespace tesk
