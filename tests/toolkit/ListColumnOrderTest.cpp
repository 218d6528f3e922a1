// tesk::ListColumnOrder on plain keys, without a list: ranks, tie groups, the rows laid out by
// rank in both directions, and the changes after the first build, each against a reference
// model that sorts the items with std::stable_sort by the column's rules worked by hand (texts
// ignoring case, ints by value, pointers as numbers, the larger first, equal items in the
// order they came).
#include "toolkit/ListColumnOrder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using tesk::ListColumnOrder;
using Kind = ListColumnOrder::Kind;

namespace {

// An item as the reference sees it: its value (a text, or an int whose text is its digits, or a
// pointer value), its record, whether it is visible, and when it came into the order.
struct Item
{
    std::string m_Text;
    bool m_bInt = false;
    long long m_nValue = 0;
    uintptr_t m_nRecord = 0;
    bool m_bVisible = true;
    int m_nSequence = 0;
};

int Sign(long long a, long long b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Only ASCII letters fold, to lower case (so '_' sorts before every letter).
int FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Bytes as unsigned numbers, folded; a text that ends first is the smaller.
int CompareIgnoringCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const int cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return Sign(static_cast<long long>(a.size()), static_cast<long long>(b.size()));
}

// The items of one column by id, and the column's rules as the comparator the order asks.
class Column final : public ListColumnOrder::IComparator
{
  public:
    explicit Column(Kind eKind) : m_eKind(eKind) {}

    int CompareItems(int nItemIdA, int nItemIdB) override
    {
        ++m_nAsked;
        return Reference(m_Items.at(nItemIdA), m_Items.at(nItemIdB));
    }
    bool IsStrictWeakOrder() const override { return m_bStrict; }
    // The rules by hand: a Function column orders by text length here.
    int Reference(const Item& a, const Item& b) const
    {
        switch (m_eKind) {
            case Kind::Text:
                return a.m_bInt ? Sign(a.m_nValue, b.m_bInt ? b.m_nValue : 0)
                                : CompareIgnoringCase(a.m_Text, b.m_Text);
            case Kind::Pointer:
                return Sign(a.m_nValue, b.m_nValue);
            case Kind::Function:
                return Sign(static_cast<long long>(a.m_Text.size()),
                            static_cast<long long>(b.m_Text.size()));
        }
        return 0;
    }
    ListColumnOrder::Key KeyOf(const Item& item) const
    {
        if (m_eKind == Kind::Pointer)
            return ListColumnOrder::PointerKey(static_cast<uintptr_t>(item.m_nValue));
        if (m_eKind == Kind::Function)
            return ListColumnOrder::Key{};
        return item.m_bInt ? ListColumnOrder::IntKey(static_cast<int>(item.m_nValue))
                           : ListColumnOrder::TextKey(item.m_Text.c_str());
    }

    int AddText(int nId, const std::string& text)
    {
        Item item;
        item.m_Text = text;
        return Add(nId, item);
    }
    int AddInt(int nId, long long nValue)
    {
        Item item;
        item.m_bInt = true;
        item.m_nValue = nValue;
        item.m_Text = std::to_string(nValue);
        return Add(nId, item);
    }
    int Add(int nId, Item item)
    {
        item.m_nRecord =
            item.m_nRecord ? item.m_nRecord : 0x1000u + 16u * static_cast<unsigned>(nId);
        item.m_nSequence = m_nSequence++;
        m_Items[nId] = item;
        return nId;
    }
    // Builds the order from every item in the order they came.
    void Build(ListColumnOrder& order)
    {
        std::vector<int> ids = IdsBySequence();
        order.BeginBuild(static_cast<int>(ids.size()));
        for (int nId : ids)
            order.AddToBuild(nId, m_Items[nId].m_nRecord, KeyOf(m_Items[nId]));
        order.FinishBuild(*this);
    }
    // The item comes again (after a change of its value): last among its equals.
    void Reinsert(ListColumnOrder& order, int nId)
    {
        order.Remove(nId);
        m_Items[nId].m_nSequence = m_nSequence++;
        order.Insert(nId, m_Items[nId].m_nRecord, KeyOf(m_Items[nId]), *this);
    }

    std::vector<int> IdsBySequence() const
    {
        std::vector<int> ids;
        for (const auto& entry : m_Items)
            ids.push_back(entry.first);
        std::sort(ids.begin(), ids.end(), [&](int a, int b) {
            return m_Items.at(a).m_nSequence < m_Items.at(b).m_nSequence;
        });
        return ids;
    }
    // The visible items, largest first, equal ones in the order they came; their ranks by id.
    std::map<int, int> ReferenceRanks() const
    {
        std::vector<int> ids;
        for (int nId : IdsBySequence()) {
            if (m_Items.at(nId).m_bVisible)
                ids.push_back(nId);
        }
        std::stable_sort(ids.begin(), ids.end(),
                         [&](int a, int b) { return Reference(m_Items.at(a), m_Items.at(b)) > 0; });
        std::map<int, int> ranks;
        int nRank = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i == 0 || Reference(m_Items.at(ids[i - 1]), m_Items.at(ids[i])) != 0)
                ++nRank;
            ranks[ids[i]] = nRank;
        }
        return ranks;
    }
    // A bit per id for the visible items.
    std::vector<uint64_t> Shown() const
    {
        std::vector<uint64_t> bits(static_cast<size_t>(MaxId() / 64 + 1), 0);
        for (const auto& entry : m_Items) {
            if (entry.second.m_bVisible)
                bits[static_cast<size_t>(entry.first / 64)] |= uint64_t{1} << (entry.first % 64);
        }
        return bits;
    }
    int MaxId() const { return m_Items.empty() ? 0 : m_Items.rbegin()->first; }

    std::map<int, Item> m_Items;
    int m_nAsked = 0;
    bool m_bStrict = false;

  private:
    Kind m_eKind;
    int m_nSequence = 0;
};

// The order's ranks of the visible items, by id (0 never written).
std::map<int, int> RanksOf(const ListColumnOrder& order, const Column& column, bool bAllShown)
{
    std::vector<int> ranks(static_cast<size_t>(column.MaxId()) + 1, 0);
    const std::vector<uint64_t> shown = column.Shown();
    order.Rank(ranks.data(), bAllShown ? nullptr : shown.data());
    std::map<int, int> result;
    for (size_t nId = 0; nId < ranks.size(); ++nId) {
        if (ranks[nId] != 0)
            result[static_cast<int>(nId)] = ranks[nId];
    }
    return result;
}

TEST(ListColumnOrder, RanksTheItemsLargestFirstWithEqualOnesSharingARank)
{
    struct Case
    {
        const char* pszName;
        Kind eKind;
        std::vector<std::string> texts; // for Text and Function columns
        std::vector<long long> values;  // ints of a Text column, or pointer values
    };
    const Case cases[] = {
        {"case ignored", Kind::Text, {"b", "A", "c", "a", "B", "", "C", "ab", "_b", "Z"}, {}},
        // Equal for their first 16 bytes: only the comparator tells them apart.
        {"long texts",
         Kind::Text,
         {"Published map number 0001 beta", "published MAP number 0001 alpha",
          "Published map number 0001", "published map number 0001 ALPHA", "Published map number 0"},
         {}},
        {"bytes above 127", Kind::Text, {"\xc3\xa9t\xc3\xa9", "ete", "\xc3\x89T\xc3\x89", "z"}, {}},
        {"ints by value", Kind::Text, {}, {9, 10, 100, -5, 10, 0, 2147483647, -2147483647 - 1}},
        {"pointers", Kind::Pointer, {}, {0, 0x7fff0000, 0x10, 0x7fff0000, 0x20}},
        {"own function", Kind::Function, {"ccc", "a", "bb", "dd", "e", "ffff", "g"}, {}},
        {"one item", Kind::Text, {"only"}, {}},
        {"no item", Kind::Text, {}, {}},
    };
    for (const Case& c : cases) {
        Column column(c.eKind);
        int nId = 0;
        for (const std::string& text : c.texts)
            column.AddText(nId++, text);
        for (long long nValue : c.values) {
            if (c.eKind == Kind::Pointer) {
                Item item;
                item.m_nValue = nValue;
                column.Add(nId++, item);
            } else {
                column.AddInt(nId++, nValue);
            }
        }
        ListColumnOrder order(c.eKind);
        EXPECT_FALSE(order.IsBuilt()) << c.pszName;
        column.Build(order);
        EXPECT_TRUE(order.IsBuilt()) << c.pszName;
        EXPECT_EQ(order.Count(), nId) << c.pszName;
        EXPECT_EQ(RanksOf(order, column, true), column.ReferenceRanks()) << c.pszName;
    }
}

// A strict weak order's items that came sorted, or reversed, are taken as they came: the ranks
// are the stable sort's, and only neighbours were compared. Any other order is sorted.
TEST(ListColumnOrder, AStrictOrderTakesItemsThatCameSortedOrReversed)
{
    struct Case
    {
        const char* pszName;
        std::vector<int> lengths; // of the items' texts, in the order they come
        bool bOnlyNeighbours;     // every comparison was of neighbours, at most twice each
    };
    const Case cases[] = {
        {"largest first", {9, 8, 7, 5, 4, 2, 1}, true},
        {"largest first with equal ones", {9, 8, 8, 8, 5, 1, 1}, true},
        {"smallest first", {1, 2, 4, 5, 7, 8, 9}, true},
        {"smallest first with equal ones", {1, 2, 2, 5, 7, 7, 9}, false},
        {"equal ones first, then rising", {3, 3, 4, 5}, false},
        {"mixed", {4, 9, 1, 7, 7, 2, 8}, false},
        {"two", {1, 2}, true},
    };
    for (const Case& c : cases) {
        for (const bool bStrict : {false, true}) {
            Column column(Kind::Function);
            column.m_bStrict = bStrict;
            int nId = 0;
            for (int nLength : c.lengths)
                column.AddText(nId++, std::string(static_cast<size_t>(nLength), 'x'));
            ListColumnOrder order(Kind::Function);
            column.Build(order);
            EXPECT_EQ(RanksOf(order, column, true), column.ReferenceRanks())
                << c.pszName << (bStrict ? " strict" : "");
            if (bStrict && c.bOnlyNeighbours) {
                EXPECT_LE(column.m_nAsked, 2 * (nId - 1)) << c.pszName;
            }
        }
    }
    // The rows laid out show the order the sort would give, equal items as they came.
    for (const bool bStrict : {false, true}) {
        Column column(Kind::Function);
        column.m_bStrict = bStrict;
        for (int nId = 0; nId < 5; ++nId)
            column.AddText(nId, std::string(static_cast<size_t>(nId + 1), 'x'));
        ListColumnOrder order(Kind::Function);
        column.Build(order);
        std::vector<int> ranks(5, 0);
        order.Rank(ranks.data(), nullptr);
        EXPECT_EQ(ranks, (std::vector<int>{5, 4, 3, 2, 1})) << (bStrict ? "strict" : "");
    }
}

// Inserting, removing and re-inserting after the build (the first change moves the order into
// the tree), a reused id among them, give the ranks of the reference at every step.
TEST(ListColumnOrder, KeepsTheOrderThroughChangesAfterTheBuild)
{
    for (const Kind eKind : {Kind::Text, Kind::Function}) {
        Column column(eKind);
        const char* texts[] = {"pear",
                               "Apple",
                               "fig",
                               "apple",
                               "Kiwi",
                               "plum",
                               "fig",
                               "date",
                               "a text of many bytes, one",
                               "A TEXT of many bytes, two"};
        for (int i = 0; i < 10; ++i)
            column.AddText(i + 1, texts[i]);
        ListColumnOrder order(eKind);
        column.Build(order);
        const auto expectReference = [&](const char* pszStep) {
            EXPECT_EQ(RanksOf(order, column, true), column.ReferenceRanks())
                << pszStep << ", kind " << static_cast<int>(eKind);
            EXPECT_EQ(order.Count(), static_cast<int>(column.m_Items.size())) << pszStep;
        };
        expectReference("built");
        // A new item equal to others goes after them.
        for (const char* psz : {"APPLE", "a text of many bytes, TWO", "A text of many bytes, o"}) {
            const int nId = column.AddText(column.MaxId() + 1, psz);
            order.Insert(nId, column.m_Items[nId].m_nRecord, column.KeyOf(column.m_Items[nId]),
                         column);
            expectReference(psz);
        }
        order.Remove(4);
        column.m_Items.erase(4);
        expectReference("removed");
        // The removed id comes back for another item.
        column.AddText(4, "banana");
        order.Insert(4, column.m_Items[4].m_nRecord, column.KeyOf(column.m_Items[4]), column);
        expectReference("reused id");
        // A changed value: the item leaves and comes in again, last among its new equals.
        column.m_Items[1].m_Text = "FIG";
        column.Reinsert(order, 1);
        column.Reinsert(order, 3);
        expectReference("changed");
        // Removing an id that holds no node changes nothing.
        order.Remove(40);
        expectReference("unknown id");
    }
}

TEST(ListColumnOrder, RanksOnlyTheVisibleItems)
{
    Column column(Kind::Text);
    const char* texts[] = {"b", "a", "c", "B", "a", "d", "A"};
    for (int i = 0; i < 7; ++i)
        column.AddText(i, texts[i]);
    // Hidden: the "d", the "c", and the middle one of the three "a"s, whose neighbours still
    // share a rank.
    for (int nId : {5, 2, 4})
        column.m_Items[nId].m_bVisible = false;
    ListColumnOrder order(Kind::Text);
    column.Build(order);
    EXPECT_EQ(RanksOf(order, column, false), column.ReferenceRanks());
    EXPECT_EQ(RanksOf(order, column, false), (std::map<int, int>{{0, 1}, {3, 1}, {1, 2}, {6, 2}}));
    // Both "b"s hidden, the middle "a" shown: every visible item is first.
    column.m_Items[0].m_bVisible = false;
    column.m_Items[3].m_bVisible = false;
    column.m_Items[4].m_bVisible = true;
    EXPECT_EQ(RanksOf(order, column, false), (std::map<int, int>{{1, 1}, {4, 1}, {6, 1}}));
}

// The rows, laid out by a text column's ranks with an int column's ranks for its ties, against
// the rule by hand: ascending runs from the smallest text, equal texts from the smallest int,
// equal again from the highest record; descending is exactly the reverse.
TEST(ListColumnOrder, LaysTheRowsOutByRankInBothDirections)
{
    struct Row
    {
        const char* pszName;
        int nSize;
        uintptr_t nRecord;
        bool bVisible;
    };
    const Row rows[] = {{"map", 3, 0x500, true},   {"Map", 1, 0x100, true},
                        {"area", 7, 0x900, true},  {"MAP", 3, 0x300, true},
                        {"zone", 2, 0x200, false}, {"area", 7, 0x800, true},
                        {"map", 3, 0x700, true},   {"base", 0, 0x600, true},
                        {"Zone", 2, 0x400, true},  {"base", 9, 0xa00, false}};
    Column names(Kind::Text);
    Column sizes(Kind::Text);
    std::vector<int> visible;
    for (int i = 0; i < 10; ++i) {
        Item name;
        name.m_Text = rows[i].pszName;
        name.m_nRecord = rows[i].nRecord;
        name.m_bVisible = rows[i].bVisible;
        names.Add(i, name);
        sizes.AddInt(i, rows[i].nSize);
        sizes.m_Items[i].m_nRecord = rows[i].nRecord;
        sizes.m_Items[i].m_bVisible = rows[i].bVisible;
        if (rows[i].bVisible)
            visible.push_back(i);
    }
    std::vector<int> expected = visible;
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
        const int nName = CompareIgnoringCase(rows[a].pszName, rows[b].pszName);
        if (nName != 0)
            return nName < 0;
        if (rows[a].nSize != rows[b].nSize)
            return rows[a].nSize < rows[b].nSize;
        return rows[a].nRecord > rows[b].nRecord;
    });
    std::vector<int> reversed(expected.rbegin(), expected.rend());

    ListColumnOrder nameOrder(Kind::Text);
    ListColumnOrder sizeOrder(Kind::Text);
    for (int nStep = 0; nStep < 2; ++nStep) {
        // Second round: the orders are in their trees, the same items put back in.
        if (nStep == 0) {
            names.Build(nameOrder);
            sizes.Build(sizeOrder);
        } else {
            names.Reinsert(nameOrder, 0);
            sizes.Reinsert(sizeOrder, 0);
        }
        const std::vector<uint64_t> shown = names.Shown();
        std::vector<int> primary(10, 0);
        std::vector<int> secondary(10, 0);
        sizeOrder.Rank(secondary.data(), shown.data());
        for (const bool bAscending : {true, false}) {
            std::vector<int> laidOut = visible;
            ASSERT_TRUE(nameOrder.LayOutRows(laidOut.data(), static_cast<int>(laidOut.size()),
                                             bAscending, primary.data(), secondary.data(),
                                             shown.data()));
            EXPECT_EQ(laidOut, bAscending ? expected : reversed) << "step " << nStep;
            // The rows in any order, sorted by the ranks just taken, come out the same.
            std::vector<ListColumnOrder::RankedRow> ranked;
            for (int nId : visible)
                ranked.push_back({primary[nId], secondary[nId], rows[nId].nRecord, nId});
            ListColumnOrder::SortRows(ranked.data(), static_cast<int>(ranked.size()), bAscending);
            std::vector<int> sorted;
            for (const ListColumnOrder::RankedRow& row : ranked)
                sorted.push_back(row.m_nItemId);
            EXPECT_EQ(sorted, laidOut) << "step " << nStep;
        }
        // Rows that are not the visible items: the order says so.
        std::vector<int> tooFew(visible.begin(), visible.end() - 1);
        EXPECT_FALSE(nameOrder.LayOutRows(tooFew.data(), static_cast<int>(tooFew.size()), true,
                                          primary.data(), secondary.data(), shown.data()));
    }
}

// Rows whose ranks no sort took (0, or beyond the rows) still come out in the rows' order.
TEST(ListColumnOrder, SortsRowsWhoseRanksNoOrderTook)
{
    std::vector<ListColumnOrder::RankedRow> rows = {
        {0, 2, 0x30, 0}, {0, 1, 0x10, 1}, {9, 0, 0x20, 2}, {0, 1, 0x40, 3}, {9, 5, 0x50, 4}};
    ListColumnOrder::SortRows(rows.data(), static_cast<int>(rows.size()), true);
    std::vector<int> ids;
    for (const ListColumnOrder::RankedRow& row : rows)
        ids.push_back(row.m_nItemId);
    // Higher ranks first (the smaller items), then higher secondary ranks, then higher records.
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 0, 3, 1}));
}

TEST(ListColumnOrder, ResetEmptiesTheOrderAndTakesTheNewKind)
{
    Column column(Kind::Text);
    column.AddText(0, "x");
    column.AddText(1, "y");
    ListColumnOrder order(Kind::Text);
    column.Build(order);
    column.Reinsert(order, 0);
    order.Reset(Kind::Function);
    EXPECT_FALSE(order.IsBuilt());
    EXPECT_EQ(order.GetKind(), Kind::Function);
    EXPECT_EQ(order.Count(), 0);
    // Changes to an order that is not built are no-ops until it is built again.
    order.Insert(2, 0x10, ListColumnOrder::Key{}, column);
    order.Remove(0);
    EXPECT_EQ(order.Count(), 0);
}

} // namespace
