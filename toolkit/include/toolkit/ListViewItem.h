// tesk::ListViewItem: one entry of a tesk::ListViewPanel, a label of an icon (image entry 0) and
// the record's text (image entry 1). It owns a deep copy of its record; the list view owns the
// item as a child and is told of presses on it. UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/Label.h"

class KeyValues;

namespace tesk {

class ListViewPanel;

class ListViewItem : public Label
{
    DECLARE_TESK_PANEL(ListViewItem, Label);

  public:
    explicit ListViewItem(ListViewPanel* pOwner);
    ~ListViewItem() override;

    // Takes a deep copy of the record (null: none).
    void SetData(KeyValues* pData);
    KeyValues* GetData() const { return m_pData; }
    void SetSelected(bool bSelected) { m_bSelected = bSelected; }
    bool IsSelected() const { return m_bSelected; }
    // Picks the icon from the owner's image list: "imageSelected" while selected when it is not
    // 0, else "image"; an index the list does not hold shows its image 1.
    void UpdateImage();

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void PaintBackground() override;
    void PerformLayout() override;

  private:
    Color m_TextColor;
    Color m_SelectedTextColorUnfocused;
    Color m_BgColor;
    Color m_SelectedTextColorFocused;
    Color m_SelectedBgColorFocused;
    Color m_SelectedBgColorUnfocused;
    KeyValues* m_pData = nullptr; // owned
    ListViewPanel* m_pOwner;
    bool m_bSelected = false;
};

} // namespace tesk
