// tesk::ListViewItem: the record copy, the icon, the colours of its states and its presses.
#include "toolkit/ListViewItem.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ImageList.h"
#include "toolkit/ListViewPanel.h"

namespace tesk {

void ListViewItem::DeclareClassMaps(ClassMapBuilder<ListViewItem>&) {}

ListViewItem::ListViewItem(ListViewPanel* pOwner) : Label(pOwner, nullptr, ""), m_pOwner(pOwner)
{
    RegisterClassMapsOnce();
    SetPaintBackgroundEnabled(true);
}

ListViewItem::~ListViewItem()
{
    if (m_pData)
        m_pData->DeleteTree();
}

// The item works on its own deep copy, freed here and in the destructor, so pData stays with the
// caller. Nothing shown changes until ListViewPanel::ApplyItemChanges reads the copy back into the
// text and icon.
void ListViewItem::SetData(KeyValues* pData)
{
    if (m_pData)
        m_pData->DeleteTree();
    m_pData = pData ? pData->DeepCopy() : nullptr;
}

void ListViewItem::UpdateImage()
{
    ImageList* pList = m_pOwner->GetImageList();
    if (!pList)
        return;
    int nImage = m_pData ? m_pData->ReadInt("image", 0) : 0;
    const int nSelectedImage = m_pData ? m_pData->ReadInt("imageSelected", 0) : 0;
    // An imageSelected of 0 counts as not given, so a selected item with image 3 and imageSelected
    // 0 keeps icon 3.
    if (m_bSelected && nSelectedImage != 0)
        nImage = nSelectedImage;
    // An index that the list does not hold falls back to image 1. Slot 0 is the icon's; the text
    // sits in slot 1.
    SetImageAtIndex(0, pList->GetImage(pList->IsValidIndex(nImage) ? nImage : 1), 0);
    SizeToContents();
    InvalidateLayout();
}

void ListViewItem::ApplyScheme(ITeskScheme* pScheme)
{
    Label::ApplyScheme(pScheme);
    m_TextColor = GetSchemeColorOrWhite("ListPanel.TextColor", pScheme);
    m_SelectedTextColorUnfocused = GetSchemeColorOrWhite("ListPanel.SelectedTextColor", pScheme);
    m_SelectedTextColorFocused = m_SelectedTextColorUnfocused;
    m_SelectedBgColorFocused = GetSchemeColorOrWhite("ListPanel.SelectedBgColor", pScheme);
    m_SelectedBgColorUnfocused =
        GetSchemeColorOrWhite("ListPanel.SelectedOutOfFocusBgColor", pScheme);
    // The text background falls back in two steps: to the list's background, and from there to the
    // colour the item has now.
    const Color listBg = GetSchemeColor("ListPanel.BgColor", GetBgColor(), pScheme);
    m_BgColor = GetSchemeColor("ListPanel.TextBgColor", listBg, pScheme);
    SetBgColor(m_BgColor);
    SetFgColor(m_TextColor);
    UpdateImage();
}

void ListViewItem::OnMousePressed(MouseCode nCode)
{
    m_pOwner->OnItemMousePressed(this, nCode);
}

// A double click acts as Enter, which the list passes on to its parent.
void ListViewItem::OnMouseDoublePressed(MouseCode nCode)
{
    if (nCode == MOUSE_LEFT)
        m_pOwner->Panel::OnKeyCodeTyped(KEY_ENTER);
}

// The focus is read at paint time, so a repaint is enough to change the background. The text
// colour is picked in PerformLayout and needs an InvalidateLayout as well, which is why
// ListViewPanel::MarkSelected asks for both.
void ListViewItem::PaintBackground()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    Color color = m_BgColor;
    if (m_bSelected)
        color = m_pOwner->HasFocusWithin() ? m_SelectedBgColorFocused : m_SelectedBgColorUnfocused;
    g_pTeskSurface->SetDrawColor(color);
    g_pTeskSurface->FillRect(0, 0, nWide, nTall);
}

void ListViewItem::PerformLayout()
{
    // Not selected: the text colour of the scheme, which is the foreground colour.
    if (!m_bSelected)
        SetFgColor(m_TextColor);
    else if (m_pOwner->HasFocusWithin())
        SetFgColor(m_SelectedTextColorFocused);
    else
        SetFgColor(m_SelectedTextColorUnfocused);
    Label::PerformLayout();
}

} // namespace tesk
