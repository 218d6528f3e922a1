// tesk::ListPanel, the item store and the sort: adding, changing and removing items, their cell
// texts and images, the default sort function, the keys of the items' values that each column's
// order (a ListColumnOrder) compares, and the sort that ranks those orders and lays the visible
// rows out by rank.
#include "ListItemValues.h"
#include "ListPanelParts.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "tesk/itesksurface.h"
#include "toolkit/ImageList.h"
#include "toolkit/ListColumnOrder.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

namespace tesk {

namespace {

// A value as UTF-8 text, without turning a node into a string node (sorting and painting must
// leave the item's data as it was). No value is the empty text.
const char* ValueText(const ListItemValue& value, char* pszBuffer, int nBufferBytes)
{
    pszBuffer[0] = '\0';
    const size_t nBytes = static_cast<size_t>(nBufferBytes);
    switch (value.GetType()) {
        case KeyValues::TYPE_STRING:
            return value.GetText();
        case KeyValues::TYPE_INT:
            snprintf(pszBuffer, nBytes, "%d", value.GetInt());
            return pszBuffer;
        case KeyValues::TYPE_FLOAT:
            snprintf(pszBuffer, nBytes, "%f", static_cast<double>(value.GetFloat()));
            return pszBuffer;
        case KeyValues::TYPE_UINT64:
            snprintf(pszBuffer, nBytes, "%" PRIu64, value.GetUint64());
            return pszBuffer;
        case KeyValues::TYPE_WSTRING:
            K_UnicodeToUTF8(value.GetWideText(), pszBuffer, nBufferBytes);
            return pszBuffer;
        default:
            return pszBuffer;
    }
}

// The case-insensitive symbol of a key name, INVALID_KEY_SYMBOL for a name no tree has used
// (no item can hold it).
HKeySymbol SymbolOf(const char* pszName)
{
    return KeyValuesSystem()->SymbolForName(pszName, false);
}

// The keys of an item's images, which AddItem reads from every new item: their symbols are
// looked up once, not by name for every item.
struct ImageKeySymbols
{
    HKeySymbol m_Image;
    HKeySymbol m_ImageSelected;
    HKeySymbol m_IconImage;
};
const ImageKeySymbols& ImageKeys()
{
    static const ImageKeySymbols s_Keys = [] {
        IKeyValuesSystem* pSymbols = KeyValuesSystem();
        return ImageKeySymbols{pSymbols->SymbolForName("image", true),
                               pSymbols->SymbolForName("imageSelected", true),
                               pSymbols->SymbolForName("iconImage", true)};
    }();
    return s_Keys;
}

// How a column with that sort function (null: the default one) and kind compares.
ListColumnOrder::Kind OrderKind(SortFunc pfnSort, bool bTextColumn)
{
    if (pfnSort)
        return ListColumnOrder::Kind::Function;
    return bTextColumn ? ListColumnOrder::Kind::Text : ListColumnOrder::Kind::Pointer;
}

// The key of a value in a column of that kind.
ListColumnOrder::Key KeyOfValue(ListColumnOrder::Kind eKind, const ListItemValue& value)
{
    switch (eKind) {
        case ListColumnOrder::Kind::Pointer:
            return ListColumnOrder::PointerKey(reinterpret_cast<uintptr_t>(value.GetPointer()));
        case ListColumnOrder::Kind::Text: {
            if (value.GetType() == KeyValues::TYPE_INT)
                return ListColumnOrder::IntKey(value.GetInt());
            char szText[64];
            return ListColumnOrder::TextKey(ValueText(value, szText, sizeof(szText)));
        }
        case ListColumnOrder::Kind::Function:
            break;
    }
    return ListColumnOrder::Key{};
}

} // namespace

// ---- Column orders ----

// The column's sort function on two items by id, for its order where the keys cannot tell.
struct ListPanel::ItemComparator final : ListColumnOrder::IComparator
{
    ItemComparator(ListPanel* pList, uint8_t nColumn) : m_pList(pList), m_nColumn(nColumn) {}
    int CompareItems(int nItemIdA, int nItemIdB) override
    {
        ListPanelItem* pA = m_pList->m_DataItems[nItemIdA];
        ListPanelItem* pB = m_pList->m_DataItems[nItemIdB];
        // A column's own function may read the items' trees; the default one reads blocks too.
        if (m_pList->m_ColumnsData[m_nColumn].m_pfnSort) {
            TreeOf(pA);
            TreeOf(pB);
        }
        return m_pList->CompareForIndex(m_nColumn, pA, pB);
    }
    bool IsStrictWeakOrder() const override
    {
        const Column& column = m_pList->m_ColumnsData[m_nColumn];
        return column.m_pfnSort && column.m_bSortIsStrict;
    }
    ListPanel* m_pList;
    uint8_t m_nColumn; // column record index
};

int ListPanel::CompareForIndex(uint8_t nColumn, const ListPanelItem* pA, const ListPanelItem* pB)
{
    // The column's name, kind and function are taken when the compared column changes.
    if (nColumn != m_nIndexingColumn) {
        const Column& column = m_ColumnsData[nColumn];
        m_pszIndexingName = column.m_pHeader->GetName();
        m_IndexingSymbol = SymbolOf(m_pszIndexingName);
        m_bIndexingText = column.m_bTypeIsText;
        m_pfnIndexingSort = column.m_pfnSort ? column.m_pfnSort : &DefaultSortFunc;
        m_nIndexingColumn = nColumn;
    }
    return m_pfnIndexingSort(this, pA, pB);
}

int ListPanel::DefaultSortFunc(ListPanel* pPanel, const ListPanelItem* pItemA,
                               const ListPanelItem* pItemB)
{
    if (!pPanel || !pItemA || !pItemB)
        return 0;
    const HKeySymbol symbol = pPanel->m_IndexingSymbol;
    const ListItemValue a = ValueOf(pItemA, symbol);
    const ListItemValue b = ValueOf(pItemB, symbol);
    if (!pPanel->IsIndexingTextColumn()) {
        const uintptr_t nA = reinterpret_cast<uintptr_t>(a.GetPointer());
        const uintptr_t nB = reinterpret_cast<uintptr_t>(b.GetPointer());
        return nA < nB ? -1 : nA > nB ? 1 : 0;
    }
    if (a.GetType() == KeyValues::TYPE_INT)
        return a.GetInt() < b.GetInt() ? -1 : a.GetInt() > b.GetInt() ? 1 : 0;
    char szA[64];
    char szB[64];
    return K_CompareNoCase(ValueText(a, szA, sizeof(szA)), ValueText(b, szB, sizeof(szB)));
}

void ListPanel::InsertIntoOrder(uint8_t nColumn, int nItemId)
{
    ListColumnOrder& order = *m_ColumnsData[nColumn].m_pOrder;
    const ListPanelItem* pItem = m_DataItems[nItemId];
    const ListColumnOrder::Key key =
        order.GetKind() == ListColumnOrder::Kind::Function
            ? ListColumnOrder::Key{}
            : KeyOfValue(order.GetKind(),
                         ValueOf(pItem, SymbolOf(m_ColumnsData[nColumn].m_pHeader->GetName())));
    ItemComparator comparator(this, nColumn);
    order.Insert(nItemId, reinterpret_cast<uintptr_t>(pItem), key, comparator);
    OnIndexChanged();
}

void ListPanel::RemoveFromOrders(int nItemId)
{
    OnIndexChanged();
    for (const uint8_t nColumn : m_ColumnsHistory) {
        if (nColumn != kNoColumn)
            m_ColumnsData[nColumn].m_pOrder->Remove(nItemId);
    }
}

// The item goes into every column order that is built; the others take it when they are built.
void ListPanel::IndexItem(int nItemId)
{
    if (!ItemAt(nItemId))
        return;
    RemoveFromOrders(nItemId);
    for (const uint8_t nColumn : m_ColumnsHistory) {
        if (nColumn != kNoColumn && m_ColumnsData[nColumn].m_pOrder->IsBuilt())
            InsertIntoOrder(nColumn, nItemId);
    }
}

// The order is emptied; the next sort that ranks the column builds it from every item.
void ListPanel::ResetOrder(int nPosition)
{
    Column* pColumn = ColumnAt(nPosition);
    if (!pColumn)
        return;
    pColumn->m_pOrder->Reset(OrderKind(pColumn->m_pfnSort, pColumn->m_bTypeIsText));
    OnIndexChanged();
}

// Every item's key in item-list order, read once, in one pass over the items.
void ListPanel::BuildOrder(uint8_t nColumn)
{
    Column& column = m_ColumnsData[nColumn];
    ListColumnOrder& order = *column.m_pOrder;
    if (order.IsBuilt())
        return;
    const ListColumnOrder::Kind eKind = order.GetKind();
    const HKeySymbol symbol = eKind == ListColumnOrder::Kind::Function
                                  ? INVALID_KEY_SYMBOL
                                  : SymbolOf(column.m_pHeader->GetName());
    order.BeginBuild(m_DataItems.Count());
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        const ListPanelItem* pItem = m_DataItems[id];
        ListColumnOrder::Key key;
        if (eKind != ListColumnOrder::Kind::Function)
            key = KeyOfValue(eKind, ValueOf(pItem, symbol));
        order.AddToBuild(id, reinterpret_cast<uintptr_t>(pItem), key);
    }
    ItemComparator comparator(this, nColumn);
    order.FinishBuild(comparator);
    OnIndexChanged();
}

ListColumnOrder* ListPanel::BuiltOrderAt(int nPosition)
{
    if (!ColumnAt(nPosition))
        return nullptr;
    BuildOrder(m_CurrentColumns[nPosition]);
    return ColumnAt(nPosition)->m_pOrder;
}

// Ranks for every id (0 for those no sort ranked yet): the arrays grow to every id.
void ListPanel::GrowRanks()
{
    const int nIds = m_DataItems.MaxElementIndex();
    for (CUtlGrowArray<int>* pRanks : {&m_PrimaryRanks, &m_SecondaryRanks}) {
        const int nOld = pRanks->Count();
        if (nOld < nIds) {
            pRanks->EnsureCapacity(nIds);
            pRanks->AddManyToTail(nIds - nOld);
            std::fill(pRanks->Base() + nOld, pRanks->Base() + nIds, 0);
        }
    }
}

// Ranks the secondary column, then lays the rows out by the primary one, which reads those ranks.
void ListPanel::SortRowsByRank(bool bAscending)
{
    GrowRanks();
    // The visible ids, unless every item is.
    std::vector<uint64_t> shown;
    if (m_VisibleItems.Count() != m_DataItems.Count()) {
        shown.assign(static_cast<size_t>(m_DataItems.MaxElementIndex() / 64 + 1), 0);
        for (int nId : m_VisibleItems)
            shown[static_cast<size_t>(nId / 64)] |= uint64_t{1} << (nId % 64);
    }
    const uint64_t* pShown = shown.empty() ? nullptr : shown.data();
    if (ListColumnOrder* pSecondary = BuiltOrderAt(m_nSortColumnSecondary))
        pSecondary->Rank(m_SecondaryRanks.Base(), pShown);
    ListColumnOrder* pPrimary = BuiltOrderAt(m_nSortColumn);
    if (pPrimary && pPrimary->LayOutRows(m_VisibleItems.Base(), m_VisibleItems.Count(), bAscending,
                                         m_PrimaryRanks.Base(), m_SecondaryRanks.Base(), pShown))
        return;
    // No primary column (the ranks taken before hold), or rows the order did not meet exactly:
    // the visible items, in item-list order, are sorted by their ranks.
    if (pPrimary) {
        m_VisibleItems.RemoveAll();
        for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex();
             id = m_DataItems.Next(id)) {
            if (m_DataItems[id]->m_bVisible)
                m_VisibleItems.AddToTail(id);
        }
    }
    std::vector<ListColumnOrder::RankedRow> rows;
    rows.reserve(static_cast<size_t>(m_VisibleItems.Count()));
    for (int nItemId : m_VisibleItems) {
        rows.push_back(
            ListColumnOrder::RankedRow{m_PrimaryRanks[nItemId], m_SecondaryRanks[nItemId],
                                       reinterpret_cast<uintptr_t>(m_DataItems[nItemId]), nItemId});
    }
    ListColumnOrder::SortRows(rows.data(), static_cast<int>(rows.size()), bAscending);
    for (int r = 0; r < m_VisibleItems.Count(); ++r)
        m_VisibleItems[r] = rows[static_cast<size_t>(r)].m_nItemId;
}

void ListPanel::SortList()
{
    SetListFlag(FLAG_NEEDS_SORT, false);
    if (m_VisibleItems.Count() < 2)
        return;
    int nOffset = -1;
    if (m_nLastItemSelected != -1 && m_SelectedItems.Count() > 0) {
        const int nRow = GetItemRow(m_nLastItemSelected);
        const int nStart = GetStartItem();
        if (nRow >= nStart && nRow <= nStart + static_cast<int>(GetRowsPerPage()))
            nOffset = nRow - nStart;
    }
    const uint8_t nPrimary = RecordAt(m_nSortColumn);
    const uint8_t nSecondary = RecordAt(m_nSortColumnSecondary);
    const bool bAscending = HasListFlag(FLAG_SORT_ASCENDING);
    if (m_bRanksCurrent && nPrimary == m_nRankedPrimary && nSecondary == m_nRankedSecondary) {
        // The rows are as the sort that took these ranks left them. The order is total, so the
        // other direction is exactly the reverse.
        if (bAscending != m_bRowsAscending) {
            std::reverse(m_VisibleItems.begin(), m_VisibleItems.end());
            m_bRowsCurrent = false;
        }
    } else {
        SortRowsByRank(bAscending);
        m_bRanksCurrent = true;
        m_nRankedPrimary = nPrimary;
        m_nRankedSecondary = nSecondary;
        m_bRowsCurrent = false;
    }
    m_bRowsAscending = bAscending;
    // The item records learn their rows when a row is asked for.
    if (nOffset >= 0) {
        int nSelectedRow = -1;
        for (int r = 0; r < m_VisibleItems.Count() && nSelectedRow < 0; ++r) {
            if (m_VisibleItems[r] == m_nLastItemSelected)
                nSelectedRow = r;
        }
        m_pVertScrollBar->SetValue(std::max(nSelectedRow - nOffset, 0));
    }
    InvalidateLayout();
    Repaint();
}

void ListPanel::SetSortColumn(int nPosition)
{
    if (nPosition == m_nSortColumn) {
        SetListFlag(FLAG_SORT_ASCENDING, !HasListFlag(FLAG_SORT_ASCENDING));
    } else {
        m_nSortColumnSecondary = m_nSortColumn;
        m_nSortColumn = nPosition;
    }
    SortList();
}

// ---- Items ----

ListPanelItem* ListPanel::ItemAt(int nItemId)
{
    return IsValidItemId(nItemId) ? m_DataItems[nItemId] : nullptr;
}

ListItemValue ListPanel::ValueOf(const ListPanelItem* pItem, HKeySymbol symbol)
{
    if (pItem->m_pValues)
        return pItem->m_pValues->Find(symbol);
    return ListItemValue(symbol == INVALID_KEY_SYMBOL ? nullptr
                                                      : pItem->m_pKeyValues->FindBySymbol(symbol));
}

KeyValues* ListPanel::TreeOf(ListPanelItem* pItem)
{
    if (pItem->m_pValues) {
        pItem->m_pKeyValues = pItem->m_pValues->Unpack();
        delete pItem->m_pValues;
        pItem->m_pValues = nullptr;
    }
    return pItem->m_pKeyValues;
}

void ListPanel::DeleteItem(ListPanelItem* pItem)
{
    if (pItem->m_pKeyValues)
        pItem->m_pKeyValues->DeleteTree();
    delete pItem->m_pValues;
    if (pItem->m_pDragData)
        pItem->m_pDragData->DeleteTree();
    delete pItem;
}

int ListPanel::AddItem(const KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd)
{
    KeyValuesOwner pEmpty(pData ? nullptr : new KeyValues("item"));
    const KeyValues& data = pData ? *pData : *pEmpty;
    std::unique_ptr<ListItemValues> pValues = ListItemValues::Pack(data);
    if (!pValues)
        return AdoptItem(data.DeepCopy(), nUserData, bScrollToItem, bSortOnAdd);
    auto* pItem = new ListPanelItem;
    pItem->m_pValues = pValues.release();
    return AddItemRecord(pItem, nUserData, bScrollToItem, bSortOnAdd);
}

int ListPanel::AdoptItem(KeyValues* pData, int nUserData, bool bScrollToItem, bool bSortOnAdd)
{
    auto* pItem = new ListPanelItem;
    pItem->m_pKeyValues = pData ? pData : new KeyValues("item");
    return AddItemRecord(pItem, nUserData, bScrollToItem, bSortOnAdd);
}

int ListPanel::AddItemRecord(ListPanelItem* pItem, int nUserData, bool bScrollToItem,
                             bool bSortOnAdd)
{
    pItem->m_nUserData = nUserData;
    const ImageKeySymbols& keys = ImageKeys();
    pItem->m_nImageIndex = ValueOf(pItem, keys.m_Image).ReadInt(0);
    pItem->m_bImage = pItem->m_nImageIndex != 0;
    pItem->m_nImageIndexSelected = ValueOf(pItem, keys.m_ImageSelected).ReadInt(0);
    pItem->m_pIcon = static_cast<IImage*>(ValueOf(pItem, keys.m_IconImage).GetPointer());
    const int nItemId = m_DataItems.AddToTail(pItem);
    if (nItemId == m_DataItems.InvalidIndex()) {
        DeleteItem(pItem);
        return -1;
    }
    // A reused id starts unranked, as a new item record would (a new id gets its ranks when a
    // sort needs them); its removal took its nodes out of every order.
    if (m_PrimaryRanks.IsValidIndex(nItemId)) {
        m_PrimaryRanks[nItemId] = 0;
        m_SecondaryRanks[nItemId] = 0;
    }
    pItem->m_nRow = m_VisibleItems.AddToTail(nItemId);
    IndexItem(nItemId);
    if (bSortOnAdd)
        SetListFlag(FLAG_NEEDS_SORT, true);
    InvalidateLayout();
    if (bScrollToItem)
        m_pVertScrollBar->SetValue(GetItemRow(nItemId));
    return nItemId;
}

int ListPanel::GetItemCount()
{
    return m_VisibleItems.Count();
}

KeyValues* ListPanel::GetItemValues(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    return pItem ? TreeOf(pItem) : nullptr;
}

uint64_t ListPanel::GetItemUint64(int nItemId, const char* pszKey, uint64_t nDefault)
{
    const ListPanelItem* pItem = ItemAt(nItemId);
    const ListItemValue value = pItem ? ValueOf(pItem, SymbolOf(pszKey)) : ListItemValue();
    return value.ReadUint64(nDefault);
}

const char* ListPanel::GetItemText(int nItemId, const char* pszKey, char* pszBuffer,
                                   int nBufferBytes)
{
    const ListPanelItem* pItem = ItemAt(nItemId);
    const ListItemValue value = pItem ? ValueOf(pItem, SymbolOf(pszKey)) : ListItemValue();
    if (value.GetType() == KeyValues::TYPE_STRING)
        return value.GetText();
    if (nBufferBytes < 1)
        return "";
    pszBuffer[0] = '\0';
    if (value.GetType() == KeyValues::TYPE_WSTRING)
        K_UnicodeToUTF8(value.GetWideText(), pszBuffer, nBufferBytes);
    return pszBuffer;
}

int ListPanel::FindItemByName(const char* pszName)
{
    if (!pszName)
        return -1;
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        const ListPanelItem* pItem = m_DataItems[id];
        const char* pszItemName =
            pItem->m_pValues ? pItem->m_pValues->GetName() : pItem->m_pKeyValues->KeyName();
        if (K_CompareNoCase(pszItemName, pszName) == 0)
            return id;
    }
    return -1;
}

int ListPanel::GetItemRow(int nItemId)
{
    const ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem || !pItem->m_bVisible)
        return -1;
    UpdateRows();
    return pItem->m_nRow;
}

void ListPanel::UpdateRows()
{
    if (m_bRowsCurrent)
        return;
    for (int r = 0; r < m_VisibleItems.Count(); ++r)
        m_DataItems[m_VisibleItems[r]]->m_nRow = r;
    m_bRowsCurrent = true;
}

void ListPanel::RemoveVisibleItem(int nItemId)
{
    UpdateRows();
    const int nRow = m_DataItems[nItemId]->m_nRow;
    m_VisibleItems.Remove(nRow);
    // The rows after it moved up by one.
    m_bRowsCurrent = nRow == m_VisibleItems.Count();
}

int ListPanel::GetItemIdFromRow(int nRow)
{
    return m_VisibleItems.IsValidIndex(nRow) ? m_VisibleItems[nRow] : -1;
}

int ListPanel::GetItemUserData(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    return pItem ? pItem->m_nUserData : 0;
}

void ListPanel::SetItemUserData(int nItemId, int nUserData)
{
    if (ListPanelItem* pItem = ItemAt(nItemId))
        pItem->m_nUserData = nUserData;
}

ListPanelItem* ListPanel::GetItemRecord(int nItemId)
{
    // The caller may read the record's tree.
    ListPanelItem* pItem = ItemAt(nItemId);
    if (pItem)
        TreeOf(pItem);
    return pItem;
}

int ListPanel::FindItemByUserData(int nUserData)
{
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        if (m_DataItems[id]->m_nUserData == nUserData)
            return id;
    }
    return -1;
}

void ListPanel::ApplyItemChanges(int nItemId)
{
    IndexItem(nItemId);
    InvalidateLayout();
}

void ListPanel::RemoveItem(int nItemId)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    if (!pItem)
        return;
    RemoveFromOrders(nItemId);
    RemoveFromSelection(nItemId);
    PostSelectionMessage("ItemDeselected");
    if (pItem->m_bVisible)
        RemoveVisibleItem(nItemId);
    // The id is reused: a later item must not inherit the last selection.
    if (m_nLastItemSelected == nItemId)
        m_nLastItemSelected = -1;
    m_DataItems.Remove(nItemId);
    DeleteItem(pItem);
    InvalidateLayout();
}

void ListPanel::InvalidateItem(int)
{
    InvalidateLayout();
}

void ListPanel::RemoveAllItems()
{
    for (uint8_t i = m_ColumnsData.Head(); i != m_ColumnsData.InvalidIndex();
         i = m_ColumnsData.Next(i)) {
        Column& column = m_ColumnsData[i];
        column.m_pOrder->Reset(OrderKind(column.m_pfnSort, column.m_bTypeIsText));
    }
    // Items filled long ago are cold: the record of the item kAhead places on and the tree of
    // the one half as far are fetched while this one is freed (the nodes of a copied tree lie
    // together).
    constexpr int kAhead = 8;
    int nRecordAhead = m_DataItems.Head();
    int nTreeAhead = nRecordAhead;
    for (int i = 0; i < kAhead && nRecordAhead != m_DataItems.InvalidIndex(); ++i) {
        nRecordAhead = m_DataItems.Next(nRecordAhead);
        if (i < kAhead / 2)
            nTreeAhead = m_DataItems.Next(nTreeAhead);
    }
    for (int id = m_DataItems.Head(); id != m_DataItems.InvalidIndex(); id = m_DataItems.Next(id)) {
        ListPanelItem* pItem = m_DataItems[id];
        if (nRecordAhead != m_DataItems.InvalidIndex()) {
            __builtin_prefetch(m_DataItems[nRecordAhead]);
            nRecordAhead = m_DataItems.Next(nRecordAhead);
        }
        if (nTreeAhead != m_DataItems.InvalidIndex()) {
            const ListPanelItem* pAhead = m_DataItems[nTreeAhead];
            const char* pData = pAhead->m_pKeyValues
                                    ? reinterpret_cast<const char*>(pAhead->m_pKeyValues)
                                    : reinterpret_cast<const char*>(pAhead->m_pValues);
            __builtin_prefetch(pData);
            __builtin_prefetch(pData + 64);
            nTreeAhead = m_DataItems.Next(nTreeAhead);
        }
        DeleteItem(pItem);
    }
    m_DataItems.RemoveAll();
    m_VisibleItems.RemoveAll();
    m_bRowsCurrent = true;
    OnIndexChanged();
    ClearSelectedItems();
    InvalidateLayout();
}

void ListPanel::DeleteAllItems()
{
    RemoveAllItems();
}

void ListPanel::GetCellText(int nItemId, int nPosition, kchar* pwszBuffer, int nBufferBytes)
{
    if (!pwszBuffer || nBufferBytes < 2)
        return;
    const int nChars = nBufferBytes / 2;
    pwszBuffer[0] = 0;
    ListPanelItem* pItem = ItemAt(nItemId);
    Column* pColumn = ColumnAt(nPosition);
    if (!pItem || !pColumn)
        return;
    const ListItemValue value = ValueOf(pItem, SymbolOf(pColumn->m_pHeader->GetName()));
    if (!value.IsFound())
        return;
    if (value.GetType() == KeyValues::TYPE_WSTRING) {
        K_CopyWide(pwszBuffer, value.GetWideText(), nChars);
    } else {
        char szText[kCellTextBytes];
        const char* pszText = ValueText(value, szText, sizeof(szText));
        const kchar* pwszLocalised = nullptr;
        if (pszText[0] == '#' && g_pLocalize) {
            const StringIndex_t nIndex = g_pLocalize->FindIndex(pszText);
            if (nIndex != INVALID_LOCALIZE_STRING_INDEX)
                pwszLocalised = g_pLocalize->GetValueByIndex(nIndex);
        }
        if (pwszLocalised)
            K_CopyWide(pwszBuffer, pwszLocalised, nChars);
        else
            K_UTF8ToUnicode(pszText, pwszBuffer, nBufferBytes);
    }
    pwszBuffer[nChars - 1] = 0;
}

IImage* ListPanel::GetCellImage(int nItemId, int nPosition)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    Column* pColumn = ColumnAt(nPosition);
    if (!pItem || !pColumn || !m_pImageList)
        return nullptr;
    const int nImage = ValueOf(pItem, SymbolOf(pColumn->m_pHeader->GetName())).GetInt();
    return nImage > 0 && m_pImageList->IsValidIndex(nImage) ? m_pImageList->GetImage(nImage)
                                                            : nullptr;
}

int ListPanel::FirstItem()
{
    return m_DataItems.Head();
}

int ListPanel::NextItem(int nItemId)
{
    return IsValidItemId(nItemId) ? m_DataItems.Next(nItemId) : -1;
}

int ListPanel::InvalidItemId()
{
    return -1;
}

bool ListPanel::IsValidItemId(int nItemId)
{
    return nItemId >= 0 && m_DataItems.IsValidIndex(nItemId);
}

void ListPanel::SetItemVisible(int nItemId, bool bVisible)
{
    ListPanelItem* pItem = ItemAt(nItemId);
    // Showing a shown item again would list it twice.
    if (!pItem || pItem->m_bVisible == bVisible)
        return;
    pItem->m_bVisible = bVisible;
    SetListFlag(FLAG_NEEDS_SORT, true);
    OnIndexChanged();
    if (bVisible) {
        pItem->m_nRow = m_VisibleItems.AddToTail(nItemId);
    } else {
        if (RemoveFromSelection(nItemId))
            PostSelectionMessage("ItemDeselected");
        RemoveVisibleItem(nItemId);
    }
    InvalidateLayout();
}

void ListPanel::SetItemDisabled(int nItemId, bool bDisabled)
{
    if (ListPanelItem* pItem = ItemAt(nItemId)) {
        TreeOf(pItem)->WriteInt("disabled", bDisabled ? 1 : 0);
        Repaint();
    }
}

void ListPanel::SetFont(HFont hFont)
{
    if (hFont == INVALID_FONT)
        return;
    m_pTextImage->SetFont(hFont);
    m_nRowHeight = g_pTeskSurface->GetFontHeight(hFont) + 2;
    InvalidateLayout();
}

void ListPanel::SetImageList(ImageList* pImageList, bool bDeleteImageListWhenDone)
{
    if (HasListFlag(FLAG_DELETE_IMAGE_LIST) && m_pImageList != pImageList)
        delete m_pImageList;
    m_pImageList = pImageList;
    SetListFlag(FLAG_DELETE_IMAGE_LIST, bDeleteImageListWhenDone);
    Repaint();
}

} // namespace tesk
