// tesk::ListPanel on the real UI core: sorting by primary and secondary columns, selection by the
// mouse with Shift and Ctrl, the context click, the columns' menu, removals, keyboard paging,
// column widths and limits, header texts, sortable headers, sort columns set without a sort,
// finding items, cell selection and the cell under a point, fitting a column to its texts, cell
// colours, image lists, the user settings, bad ids and positions, and the stored picture of a
// sorted list.
#include "toolkit/ListPanel.h"

#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesktest.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/BlankImage.h"
#include "toolkit/Controls.h"
#include "toolkit/Image.h"
#include "toolkit/ImageList.h"
#include "toolkit/Label.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuItem.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Drives a live ListPanel with calls, simulated clicks and key presses, then reads back its rows,
// selection, column headers and the messages it sends to the panel that holds it. The columns'
// names double as the keys that AddRows writes into an item's data, which is how a cell or a sort
// finds its value. Many tests walk a table of cases on one list, so a case starts from the order,
// direction and selection the case before it left, and the cases can't be reordered. Frames are
// run between an action and the checks that depend on layout or messages. A second, smaller
// fixture compares a drawn list with a stored picture.
struct Row
{
    // A row holds plain pointers, so the text must live until AddRows has read it. That is why the
    // tests that print their names into buffers keep those buffers static.
    const char* pszName;
    int nSize;
    const char* pszKind;
};

// Adds one item per row ("name", int "size", "kind"); returns their ids.
std::vector<int> AddRows(tesk::ListPanel* pList, const std::vector<Row>& rows)
{
    std::vector<int> ids;
    for (const Row& row : rows) {
        // The owner releases this tree at the end of the iteration, so AddItem must not hold on to
        // the pointer. AdoptItem, used further down, is the call that takes a tree over.
        KeyValuesOwner data(new KeyValues("item"));
        data->WriteString("name", row.pszName);
        data->WriteInt("size", row.nSize);
        data->WriteString("kind", row.pszKind);
        // With both flags false the new rows stay in the order they are given until something
        // sorts them: rows added as c, a, b read back as "c a b".
        ids.push_back(pList->AddItem(data.Get(), 0, false, false));
    }
    return ids;
}

// Puts one three-column list inside an owner panel that logs the messages it receives. The helpers
// below act on that list, and tests that need a second list make their own under the same owner.
class ListPanelTest : public FocusHostTest
{
  protected:
    void SetUp() override
    {
        // The base has to run first, because m_pRoot, the parent of the owner panel, comes from
        // it.
        FocusHostTest::SetUp();
        m_pOwner = new MessageLogPanel(m_pRoot, "owner");
        m_pOwner->SetBounds(0, 0, 640, 480);
        m_pOwner->SetPaintBackgroundEnabled(false);
        // Parks the cursor in the far corner of the owner. The list covers 10 to 330 across and 10
        // to 210 down, so no row or header starts out under the cursor.
        User().MoveTo(639, 479);
        m_pList = new tesk::ListPanel(m_pOwner, "list");
        m_pList->SetBounds(10, 10, 320, 200);
        // Three columns of 120, 60 and 100 units, 280 in all, in a list 320 wide. Several tests
        // count on these widths, such as the one that looks for cell edges at 120 and 280.
        m_pList->AddColumn(0, "name", "Name", 120);
        m_pList->AddColumn(1, "size", "Size", 60);
        m_pList->AddColumn(2, "kind", "Kind", 100);
        // Without this the owner's log would stay empty of the list's own signals, such as
        // ItemSelected or OpenContextMenu, which the tests count.
        m_pList->AddActionSignalTarget(m_pOwner);
        Frame(2);
    }
    void TearDown() override
    {
        // Lets go of keys a failed test left held.
        for (KeyCode nKey : {KEY_LSHIFT, KEY_LCONTROL})
            m.m_pTest->InjectKey(nKey, false);
        // A test that stops between pressing and releasing a mouse button could leave a panel
        // holding the mouse; the next test must start with no capture.
        m.m_pInput->SetMouseCapture(0);
        User().MoveTo(639, 479);
        FocusHostTest::TearDown();
    }
    // Adds rows and leaves the message log empty, so that counts taken afterwards cover what the
    // test itself did. Steps that must not run a frame call AddRows directly instead.
    std::vector<int> Add(const std::vector<Row>& rows)
    {
        const std::vector<int> ids = AddRows(m_pList, rows);
        Frame();
        // Comes after the frame, so that messages the adding caused and the frame delivered are
        // dropped too.
        m_pOwner->Clear();
        return ids;
    }
    // The names in row order.
    std::string Names()
    {
        // Joins the names of the visible rows with single spaces, for instance "a b c". Hidden
        // items have no row and so don't appear, which lets the tests check order and visibility
        // with one string.
        std::string names;
        for (int row = 0; row < m_pList->GetItemCount(); ++row) {
            KeyValues* pData = m_pList->GetItemValues(m_pList->GetItemIdFromRow(row));
            names += std::string(names.empty() ? "" : " ") + pData->ReadString("name");
        }
        return names;
    }
    // Clicks the middle of a row's first cell with the given button.
    void ClickRow(int nRow, MouseCode nCode = MOUSE_LEFT)
    {
        int x = 0;
        int y = 0;
        int nWide = 0;
        int nTall = 0;
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the click; the row number in the message tells which call it was.
        ASSERT_TRUE(m_pList->GetCellBounds(nRow, 0, x, y, nWide, nTall)) << nRow;
        x += nWide / 2;
        y += nTall / 2;
        // Cell bounds are in the list's own coordinates, while the simulated mouse needs screen
        // ones. The call changes x and y in place.
        m_pList->LocalToScreen(x, y);
        User().Click(x, y, nCode);
        Frame();
    }
    // A click of the first button on the first column's header.
    void ClickNameHeader()
    {
        // The point 70, 8 lies in the header strip and well inside the 120 wide first column, away
        // from the resizing handle at that column's right edge.
        int x = 70;
        int y = 8;
        m_pList->LocalToScreen(x, y);
        User().Click(x, y);
        Frame(2);
    }
    // Returns the ids in the order in which the list keeps its selection, not in row order. Tests
    // compare that order too: a row toggled off and on again moves to the end.
    std::vector<int> Selection()
    {
        std::vector<int> ids;
        for (int i = 0; i < m_pList->GetSelectedItemsCount(); ++i)
            ids.push_back(m_pList->GetSelectedItem(i));
        return ids;
    }
    // The key pressed and released with the focus on the list.
    void Type(KeyCode nCode)
    {
        // Keys go to the panel with the focus, so it is asked for and checked first. Otherwise a
        // test that expects nothing to happen could pass because the key went elsewhere.
        m_pList->RequestFocus();
        Frame();
        ASSERT_EQ(m.m_pInput->GetFocus(), m_pList->GetPanelHandle());
        User().Press(nCode);
    }

    // The owner is made as a child of the root and the list as a child of the owner. The fixture
    // deletes neither of them itself.
    MessageLogPanel* m_pOwner = nullptr;
    tesk::ListPanel* m_pList = nullptr;
};

TEST_F(ListPanelTest, HeaderClicksSortByTextIgnoringCaseByIntsAndReverseOnTheSecondClick)
{
    // Sizes and kinds repeat on purpose: a and d share size 2, and c, B and d share the kind
    // "map", so the secondary column has ties to settle.
    Add({{"c", 10, "map"}, {"a", 2, "pic"}, {"B", 33, "map"}, {"d", 2, "map"}});
    struct Case
    {
        int nColumn;
        const char* pszNames;
    };
    // The same column again turns the direction, while a new column keeps the direction in force.
    // The third click on column 0 is therefore there to return to ascending before column 1 is
    // tried. By size that gives a and d (2 each, ordered by name), c (10), B (33); the reverse of
    // the whole is "B c d a".
    const Case cases[] = {
        {0, "a B c d"}, {0, "d c B a"}, // the same header again reverses
        {0, "a B c d"}, {1, "a d c B"}, // ints numerically; the ties (2) by the old column
        {1, "B c d a"},                 // descending: the ties follow the primary direction
    };
    for (const Case& c : cases) {
        m_pList->SetSortColumn(c.nColumn);
        Frame();
        EXPECT_EQ(Names(), c.pszNames) << "column " << c.nColumn;
    }
    m_pList->SetSortColumn(1); // ascending again
    // Size becomes the secondary column here. Within "map" the sizes are d 2, c 10 and B 33, and
    // "pic" comes last, hence "d c B a".
    m_pList->SetSortColumn(2); // kind first, then size, still ascending
    Frame();
    EXPECT_EQ(Names(), "d c B a");
    EXPECT_EQ(m_pList->GetSortColumn(), 2);
}

// A click that only turns the direction may reuse the ranks of the click before; any change of
// the items in between must be sorted in.
TEST_F(ListPanelTest, AClickAfterTheItemsChangedSortsByWhatTheyHoldNow)
{
    const std::vector<int> ids = Add({{"b", 1, ""}, {"a", 2, ""}, {"c", 3, ""}});
    struct Case
    {
        const char* pszChange;
        std::function<void()> change;
        const char* pszNames; // after the click that follows
    };
    // One click follows each change, so the direction alternates down the table: ascending,
    // descending, ascending and so on. Even emptying the list does not reset it, and the last case
    // expects "z y x".
    const Case cases[] = {
        {"nothing", [] {}, "a b c"},
        {"nothing again", [] {}, "c b a"},
        {"a name changed and re-indexed",
         [&] {
             m_pList->GetItemValues(ids[0])->WriteString("name", "d");
             // The tree is edited directly, so the list has to be told to take the new values in
             // before the next sort.
             m_pList->ApplyItemChanges(ids[0]);
         },
         "a c d"},
        {"an item hidden", [&] { m_pList->SetItemVisible(ids[1], false); }, "d c"},
        {"shown again", [&] { m_pList->SetItemVisible(ids[1], true); }, "a c d"},
        {"an item added",
         [&] {
             // AddRows rather than Add, so no frame runs between the change and the click that has
             // to take it into account.
             AddRows(m_pList, {{"bb", 4, ""}});
         },
         "d c bb a"},
        {"an item removed", [&] { m_pList->RemoveItem(ids[2]); }, "a bb d"},
        {"emptied and filled again",
         [&] {
             m_pList->RemoveAllItems();
             AddRows(m_pList, {{"x", 1, ""}, {"z", 2, ""}, {"y", 3, ""}});
         },
         "z y x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszChange);
        c.change();
        // No frame follows before the names are read: SetSortColumn has to reorder the rows before
        // it returns.
        m_pList->SetSortColumn(0);
        EXPECT_EQ(Names(), c.pszNames);
    }
}

// Every click against a model of the order: the clicked column's values (texts ignoring case,
// ints as numbers, a column's own sort function), then the values of the column clicked before
// it, then the item records' addresses, the larger first; a descending click the exact reverse.
// Many items tie in every column, and between clicks items are added, removed, hidden, shown,
// changed and all removed, so the sorts rank afresh, reverse rows they ranked before, and keep
// the columns' orders both as they are first built and as they take later changes.
TEST_F(ListPanelTest, EveryClickOrdersByTheColumnThenTheColumnBeforeThenTheRecordAddresses)
{
    // A list of its own, because the fourth column and its sort function would get in the way of
    // the fixture's three columns.
    auto* pList = new tesk::ListPanel(m_pOwner, "model");
    pList->SetBounds(0, 0, 300, 200);
    pList->AddColumn(0, "name", "Name", 80);
    pList->AddColumn(1, "size", "Size", 60);
    pList->AddColumn(2, "kind", "Kind", 60);
    // No item carries a "rank" key. The column gets its order entirely from the function set
    // below, which reads "size".
    pList->AddColumn(3, "rank", "Rank", 60);
    // The last column sorts by its own function: sizes, the larger first.
    pList->SetSortFunc(
        3, [](tesk::ListPanel*, const tesk::ListPanelItem* pA, const tesk::ListPanelItem* pB) {
            const int a = pA->m_pKeyValues->ReadInt("size");
            const int b = pB->m_pKeyValues->ReadInt("size");
            // A negative result puts pA first, so the larger size leads in an ascending sort.
            // Sizes 3 and 1 give -1.
            return a > b ? -1 : a < b ? 1 : 0;
        });
    // Most texts come in pairs that differ in case alone. Ignoring case there are five distinct
    // names, two kinds and four sizes, so 40 combinations for 120 items: some items must tie in
    // all columns and fall through to the address rule.
    const char* const names[] = {"a", "A", "b", "B", "ab", "Ab", "c", ""};
    const char* const kinds[] = {"map", "MAP", "pic"};
    // A fixed seed makes each run take the same steps, so a step number in a failure message can
    // be reproduced.
    unsigned int nSeed = 7;
    const auto next = [&nSeed](unsigned int nBound) {
        // Unsigned arithmetic wraps by definition, which the generator relies on. The low eight
        // bits are dropped because the low bits of such a generator repeat quickly. From seed 7
        // the first state is 3429651764, shifted 13397077, and modulo 8 that is 5, so the first
        // item is named "Ab".
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 8) % nBound;
    };
    const auto add = [&] {
        KeyValuesOwner data(new KeyValues("item"));
        // Each draw stands in a statement of its own, which fixes their order. Two draws among the
        // arguments of one call could be evaluated either way round and change the whole sequence.
        data->WriteString("name", names[next(8)]);
        data->WriteInt("size", static_cast<int>(next(4)));
        data->WriteString("kind", kinds[next(3)]);
        return pList->AddItem(data.Get(), 0, false, false);
    };
    // Below 0 when item a sorts before item b by the column alone.
    const auto compareIn = [&](int nColumn, int a, int b) {
        KeyValues* pA = pList->GetItemValues(a);
        KeyValues* pB = pList->GetItemValues(b);
        // Mirrors the list's columns: 0 and 2 are texts ignoring case, 1 is the size, and the
        // default branch is the column with its own function, the size turned round. Sizes run
        // from 0 to 3, so the subtractions cannot overflow.
        switch (nColumn) {
            case 0:
            case 2: {
                const char* pszKey = nColumn == 0 ? "name" : "kind";
                return K_CompareNoCase(pA->ReadString(pszKey), pB->ReadString(pszKey));
            }
            case 1:
                return pA->ReadInt("size") - pB->ReadInt("size");
            default:
                return pB->ReadInt("size") - pA->ReadInt("size");
        }
    };
    std::vector<int> ids;
    for (int i = 0; i < 120; ++i)
        ids.push_back(add());
    std::vector<int> hidden;
    // -1 stands for no click yet. The first click therefore counts as a new column and leaves the
    // ascending start as it is, with no secondary column to break ties.
    int nPrimary = -1;
    int nSecondary = -1;
    bool bAscending = true;
    for (int nStep = 0; nStep < 200; ++nStep) {
        std::string change = "a click";
        // Draws 6 to 9 change nothing, so about four steps in ten are a bare click, where a sort
        // may build on the one before.
        switch (next(10)) {
            case 0:
                change = "an item added";
                ids.push_back(add());
                break;
            case 1:
                if (!ids.empty()) {
                    change = "an item removed";
                    const size_t i = next(static_cast<unsigned int>(ids.size()));
                    pList->RemoveItem(ids[i]);
                    // The id must leave the hidden list as well. A freed id can be given to a new
                    // item, and a stale entry here would make the model leave that visible item
                    // out. It also has to happen before the next line, which removes ids[i].
                    hidden.erase(std::remove(hidden.begin(), hidden.end(), ids[i]), hidden.end());
                    ids.erase(ids.begin() + static_cast<ptrdiff_t>(i));
                }
                break;
            case 2:
                if (!ids.empty()) {
                    change = "an item hidden";
                    const int nId = ids[next(static_cast<unsigned int>(ids.size()))];
                    pList->SetItemVisible(nId, false);
                    // An item already hidden may be drawn again. Listed twice, it would still
                    // count as hidden in the model after being shown once.
                    if (std::find(hidden.begin(), hidden.end(), nId) == hidden.end())
                        hidden.push_back(nId);
                }
                break;
            case 3:
                if (!hidden.empty()) {
                    change = "an item shown again";
                    pList->SetItemVisible(hidden.back(), true);
                    hidden.pop_back();
                }
                break;
            case 4:
                if (!ids.empty()) {
                    change = "an item changed";
                    const int nId = ids[next(static_cast<unsigned int>(ids.size()))];
                    pList->GetItemValues(nId)->WriteString("name", names[next(8)]);
                    pList->GetItemValues(nId)->WriteInt("size", static_cast<int>(next(4)));
                    // Called once after both writes. The kind is left as it was, so an item can
                    // change its place under one column and keep it under another.
                    pList->ApplyItemChanges(nId);
                }
                break;
            case 5:
                // A second draw makes the refill rare, about one step in forty; otherwise the list
                // would seldom live long enough to collect other changes.
                if (next(4) == 0) {
                    change = "all removed and filled again";
                    pList->RemoveAllItems();
                    ids.clear();
                    hidden.clear();
                    for (int i = 0; i < 60; ++i)
                        ids.push_back(add());
                }
                break;
            default:
                break;
        }
        // Mostly the column clicked last, which turns the direction.
        const int nColumn = next(3) == 0 ? static_cast<int>(next(4)) : std::max(nPrimary, 0);
        // The model of a click. Clicks on 0, 0 and 2 give name ascending, name descending, then
        // kind still descending with name deciding the ties.
        if (nColumn == nPrimary) {
            bAscending = !bAscending;
        } else {
            nSecondary = nPrimary;
            nPrimary = nColumn;
        }
        pList->SetSortColumn(nColumn);
        SCOPED_TRACE("step " + std::to_string(nStep) + ", " + change + ", then column " +
                     std::to_string(nColumn) + (bAscending ? " ascending" : " descending"));
        std::vector<int> expected;
        for (int nId : ids) {
            if (std::find(hidden.begin(), hidden.end(), nId) == hidden.end())
                expected.push_back(nId);
        }
        // The comparison is written for ascending order, and the finished result is reversed for a
        // descending one. That turns the ties as well, down to the addresses, which is the rule
        // being tested; negating just the primary comparison would not.
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            if (const int n = compareIn(nPrimary, a, b))
                return n < 0;
            if (nSecondary >= 0) {
                if (const int n = compareIn(nSecondary, a, b))
                    return n < 0;
            }
            // Distinct records have distinct addresses, so no two items compare equal and
            // std::sort, which is not stable, has exactly one possible result. The cast to an
            // integer is needed because the language leaves the order of unrelated pointers open.
            return reinterpret_cast<uintptr_t>(pList->GetItemRecord(a)) >
                   reinterpret_cast<uintptr_t>(pList->GetItemRecord(b));
        });
        if (!bAscending)
            std::reverse(expected.begin(), expected.end());
        std::vector<int> rows;
        for (int r = 0; r < pList->GetItemCount(); ++r)
            rows.push_back(pList->GetItemIdFromRow(r));
        ASSERT_EQ(rows, expected);
        // The other direction of the mapping: rows were read from row to id, and here each id has
        // to lead back to the same row.
        for (int r = 0; r < pList->GetItemCount(); ++r)
            ASSERT_EQ(pList->GetItemRow(rows[static_cast<size_t>(r)]), r);
    }
    pList->MarkForDeletion();
}

TEST_F(ListPanelTest, AHeaderClickThroughTheMouseSortsByItsColumn)
{
    Add({{"c", 1, "x"}, {"a", 3, "y"}, {"b", 2, "z"}});
    // Covers the path from a real mouse click to the sort, which the tests that call SetSortColumn
    // leave out.
    ClickNameHeader();
    EXPECT_EQ(Names(), "a b c");
}

TEST_F(ListPanelTest, TheDefaultSortReadsKeysWithoutCreatingOrConvertingThem)
{
    const std::vector<int> ids = Add({{"b", 1, "x"}, {"a", 2, "y"}});
    // An item that lacks the "size" and "kind" keys, so that sorting and drawing have to cope with
    // missing values.
    KeyValuesOwner sparse(new KeyValues("item"));
    sparse->WriteString("name", "c");
    const int nSparse = m_pList->AddItem(sparse.Get(), 0, false, false);
    // Sorts by both missing keys and then lets the cells be drawn, so each reader of the data has
    // run before the tree is inspected.
    m_pList->SetSortColumn(1);
    m_pList->SetSortColumn(2);
    Frame(2);
    KeyValues* pData = m_pList->GetItemValues(nSparse);
    // A lookup that created the key on the way would leave an empty child behind, and FindChild
    // would find it.
    EXPECT_EQ(pData->FindChild("size"), nullptr);
    EXPECT_EQ(pData->FindChild("kind"), nullptr);
    EXPECT_EQ(m_pList->GetItemValues(ids[0])->ValueType("size"), KeyValues::TYPE_INT)
        << "painting and sorting leave an int an int";
}

// A tree as text: each node's name, type and value, children in braces, in order.
std::string Describe(KeyValues* pNode)
{
    std::string strText;
    // Walks the node and its following siblings, so one call describes a whole level and the
    // recursion goes down one level at a time.
    for (; pNode; pNode = pNode->NextSibling()) {
        char szValue[64] = "";
        switch (pNode->ValueType()) {
            case KeyValues::TYPE_STRING:
                // A string goes into the result whole rather than through the 64-byte buffer, so
                // long texts are compared to their end. The continue skips the shared tail below.
                // A child "name" holding "outer" gives "name:s=outer;".
                strText += std::string(pNode->KeyName()) + ":s=" + pNode->ReadString() + ";";
                continue;
            case KeyValues::TYPE_WSTRING:
                K_UnicodeToUTF8(pNode->ReadWideString(), szValue, sizeof(szValue));
                break;
            // Both integer types print through the same conversion, and the type number written in
            // front of the value keeps an int and a 64-bit value apart.
            case KeyValues::TYPE_INT:
            case KeyValues::TYPE_UINT64:
                snprintf(szValue, sizeof(szValue), "%llu",
                         static_cast<unsigned long long>(pNode->ReadUint64()));
                break;
            case KeyValues::TYPE_FLOAT:
                snprintf(szValue, sizeof(szValue), "%g", double(pNode->ReadFloat()));
                break;
            case KeyValues::TYPE_PTR:
                snprintf(szValue, sizeof(szValue), "%p", pNode->ReadPointer());
                break;
            case KeyValues::TYPE_COLOR: {
                const Color color = pNode->ReadColor();
                snprintf(szValue, sizeof(szValue), "%d,%d,%d,%d", color.r(), color.g(), color.b(),
                         color.a());
                break;
            }
            default:
                break;
        }
        // The type number is part of the text, so a value that comes back with the same digits but
        // another type makes the comparison fail. Sections and empty nodes reach this line with an
        // empty value.
        strText += std::string(pNode->KeyName()) + ":" + std::to_string(pNode->ValueType()) + "=" +
                   szValue + (pNode->UsesEscapes() ? "(esc)" : "");
        if (pNode->FirstChild())
            strText += "{" + Describe(pNode->FirstChild()) + "}";
        strText += ";";
    }
    return strText;
}

// What a caller gives AddItem comes back from GetItemValues as a copy of the tree would, however
// the list keeps it: names in their spelling, order, duplicates, types and values; the single
// values read without the tree are the tree's; a change of the tree shows in the cells and the next
// sort.
TEST_F(ListPanelTest, AnItemsDataComesBackAsGivenAndItsChangesTakeEffect)
{
    static int s_nPointee = 0;
    struct Case
    {
        const char* pszWhat;
        std::function<void(KeyValues*)> fill;
    };
    const Case cases[] = {
        {"every kind of value",
         [](KeyValues* pData) {
             // Spelled with a capital, while the later child is "name". Lookups ignore case, so
             // the two are duplicates, and both their order and their spelling have to survive.
             pData->WriteString("Name", "Ünïcode name that is longer than sixteen bytes");
             pData->WriteInt("size", -7);
             // Larger than 32 bits can hold, so a value cut to an int anywhere on the way would
             // show.
             pData->WriteUint64("id", (uint64_t{1} << 40) + 5);
             pData->WriteFloat("ratio", 0.25f);
             pData->WriteWideString("kind", u"#wide");
             pData->WritePointer("where", &s_nPointee);
             pData->WriteColor("cellcolor", Color(1, 2, 3, 4));
             pData->NewChild("empty");
             pData->NewChild("name")->WriteString(nullptr, "a second name");
             pData->WriteString("blank", "");
         }},
        {"nothing but the root", [](KeyValues*) {}},
        {"a section inside",
         [](KeyValues* pData) {
             pData->WriteString("name", "outer");
             // Passing true creates the missing path, here both "sub" and "inner" below it, which
             // gives the item a nested section.
             pData->FindByPath("sub/inner", true)->WriteInt(nullptr, 3);
         }},
        {"escapes",
         [](KeyValues* pData) {
             pData->SetUsesEscapes(true);
             pData->WriteString("name", "with \\ escapes");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        KeyValuesOwner data(new KeyValues("Row"));
        c.fill(data.Get());
        const int nId = m_pList->AddItem(data.Get(), 0, false, false);
        char szBuffer[64];
        // Asked for in capitals: the list has to pick the same child as the tree does, which
        // matters in the case where two children share the name.
        EXPECT_STREQ(m_pList->GetItemText(nId, "NAME", szBuffer, sizeof(szBuffer)),
                     data->ReadString("name"));
        EXPECT_STREQ(m_pList->GetItemText(nId, "kind", szBuffer, sizeof(szBuffer)),
                     data->FindChild("kind") ? "#wide" : "");
        // 9 is the fallback for a missing key. The cases without an "id" must hand it back just as
        // the tree itself does.
        EXPECT_EQ(m_pList->GetItemUint64(nId, "id", 9), data->ReadUint64("id", 9));
        EXPECT_EQ(m_pList->GetItemUint64(nId, "size", 9), data->ReadUint64("size", 9));
        EXPECT_EQ(m_pList->FindItemByName("row"), nId);
        // Compared with a deep copy of the source, since the list promises what copying the tree
        // would give, not the caller's own tree.
        KeyValuesOwner copy(data->DeepCopy());
        EXPECT_EQ(Describe(m_pList->GetItemValues(nId)), Describe(copy.Get()));
        // Repeated calls return the same pointer, so a change written through one call is seen by
        // the next.
        EXPECT_EQ(m_pList->GetItemValues(nId), m_pList->GetItemValues(nId)) << "one tree";
        // Each case uses the root name "Row", so an item left behind could be the one that
        // FindItemByName returns in the next case.
        m_pList->RemoveItem(nId);
    }

    const std::vector<int> ids = Add({{"b", 1, "x"}, {"a", 2, "y"}, {"c", 3, "z"}});
    m_pList->SetSortColumn(0);
    EXPECT_EQ(Names(), "a b c");
    KeyValues* pData = m_pList->GetItemValues(ids[1]);
    pData->WriteString("name", "d");
    m_pList->ApplyItemChanges(ids[1]);
    // Two clicks: the first turns the order to descending and the second back to ascending, now
    // with "d" in place of "a".
    m_pList->SetSortColumn(0);
    m_pList->SetSortColumn(0);
    EXPECT_EQ(Names(), "b c d");
    kchar wszText[8];
    m_pList->GetCellText(ids[1], 0, wszText, sizeof(wszText));
    EXPECT_EQ(std::u16string(wszText), u"d");
}

// Hand-worked orders of the default sort function: texts by their bytes with ASCII letters
// folded to lower case (so digits, '[' and '_' come before the letters and a UTF-8 letter's
// bytes are not folded), long texts that agree in their first 16 bytes, and ints by value, not
// by their text.
TEST_F(ListPanelTest, TheDefaultOrderIsTextIgnoringASCIICaseAndIntsByValue)
{
    // Rows that sit on the edges of the rule: an underscore against letters, two names alike in
    // their first 17 characters apart from case, numbers inside names, and a UTF-8 letter in both
    // its cases.
    Add({{"map_9", 10, ""},
         {"\xc3\xa9mile", -3, ""},
         {"_under", 7, ""},
         {"ABCDEFGHIJKLMNOPQ0", 0, ""},
         {"Map_10", 100, ""},
         {"[bracket", 2, ""},
         {"abcdefghijklmnopq1", -20, ""},
         {"abcdefghijklmnop", 55, ""},
         {"\xc3\x89mile", 9, ""},
         {"10", 3, ""},
         {"7", -1, ""},
         {"Zebra", 1000, ""}});
    m_pList->SetSortColumn(0);
    Frame();
    // By bytes '1' is 0x31, '7' 0x37, '[' 0x5B, '_' 0x5F and 'a' 0x61. Folding to upper case would
    // put '_' after the letters instead. "Map_10" precedes "map_9" because '1' is below '9', and
    // the accented capital ends in 0x89, below the 0xA9 of the small one.
    EXPECT_EQ(Names(),
              "10 7 [bracket _under abcdefghijklmnop ABCDEFGHIJKLMNOPQ0 abcdefghijklmnopq1 "
              "Map_10 map_9 Zebra \xc3\x89mile \xc3\xa9mile");
    m_pList->SetSortColumn(1);
    Frame();
    // The sizes run -20, -3, -1, 0, 2, 3, 7, 9, 10, 55, 100, 1000. As texts 10, 100 and 1000 would
    // all come before 2.
    EXPECT_EQ(Names(), "abcdefghijklmnopq1 \xc3\xa9mile 7 ABCDEFGHIJKLMNOPQ0 [bracket 10 _under "
                       "\xc3\x89mile map_9 abcdefghijklmnop Map_10 Zebra");
}

// The list's own comparisons against the default sort function called for every pair (a
// column with a sort function of its own compares through it): the same order, both ways, for
// values whose first bytes agree, ints and texts mixed, other value types and missing keys.
TEST_F(ListPanelTest, TheKeysTakenAtIndexingOrderRowsAsTheDefaultSortFunctionDoes)
{
    struct Value
    {
        KeyValues::KeyValueType nType;
        const char* pszText; // a number for ints and floats
    };
    // The first rows have 18, 16, 15 and 17 characters that agree as far as they go, so ties and
    // differences fall just before, at and after the sixteenth byte. TYPE_NONE stands for an item
    // without the key.
    const Value values[] = {
        {KeyValues::TYPE_STRING, "abcdefghijklmnopq1"},
        {KeyValues::TYPE_STRING, "ABCDEFGHIJKLMNOPQ0"},
        {KeyValues::TYPE_STRING, "abcdefghijklmnop"},
        {KeyValues::TYPE_STRING, "abcdefghijklmno"},
        {KeyValues::TYPE_STRING, "ABCDEFGHIJKLMNOP"},
        {KeyValues::TYPE_STRING, "abcdefghijklmnopq"},
        {KeyValues::TYPE_STRING, ""},
        {KeyValues::TYPE_NONE, nullptr},
        {KeyValues::TYPE_INT, "7"},
        {KeyValues::TYPE_STRING, "7"},
        {KeyValues::TYPE_INT, "-3"},
        {KeyValues::TYPE_STRING, "10"},
        {KeyValues::TYPE_FLOAT, "2.5"},
        {KeyValues::TYPE_WSTRING, "Zebra"},
        {KeyValues::TYPE_STRING, "\xc3\x89mile"},
        {KeyValues::TYPE_STRING, "\xc3\xa9mile"},
        {KeyValues::TYPE_STRING, "_under"},
        {KeyValues::TYPE_STRING, "[bracket"},
        {KeyValues::TYPE_STRING, "Map_10"},
        {KeyValues::TYPE_STRING, "map_9"},
        {KeyValues::TYPE_STRING, "a b"},
        {KeyValues::TYPE_STRING, "A B"},
        {KeyValues::TYPE_INT, "0"},
        {KeyValues::TYPE_WSTRING, "zebra"},
    };
    // The comparison list: its name column has a function that just forwards to the default one.
    // Any difference from m_pList must then come from how the list itself compares values.
    auto* pByFunction = new tesk::ListPanel(m_pOwner, "by function");
    pByFunction->AddColumn(0, "name", "Name", 120);
    pByFunction->AddColumn(1, "size", "Size", 60);
    pByFunction->SetSortFunc(0, [](tesk::ListPanel* pPanel, const tesk::ListPanelItem* pA,
                                   const tesk::ListPanelItem* pB) {
        return tesk::ListPanel::DefaultSortFunc(pPanel, pA, pB);
    });
    for (tesk::ListPanel* pList : {m_pList, static_cast<tesk::ListPanel*>(pByFunction)}) {
        // Starts over for each list, so the same value gets the same number from 1 to 24 in both.
        int nSize = 0;
        for (const Value& value : values) {
            KeyValuesOwner data(new KeyValues("item"));
            switch (value.nType) {
                case KeyValues::TYPE_STRING:
                    data->WriteString("name", value.pszText);
                    break;
                case KeyValues::TYPE_INT:
                    data->WriteInt("name", atoi(value.pszText));
                    break;
                case KeyValues::TYPE_FLOAT:
                    data->WriteFloat("name", static_cast<float>(atof(value.pszText)));
                    break;
                case KeyValues::TYPE_WSTRING: {
                    const std::string text(value.pszText);
                    // Copying character by character into UTF-16 is right for ASCII texts, which
                    // is what the wide rows hold.
                    data->WriteWideString("name", std::u16string(text.begin(), text.end()).c_str());
                    break;
                }
                default:
                    break;
            }
            // A size of its own for every item, so no two items tie in both columns.
            data->WriteInt("size", ++nSize);
            // The number is stored as user data too. Ids and addresses belong to one list, but
            // these numbers mean the same in both, so the two orders can be compared directly.
            pList->AddItem(data.Get(), nSize, false, false);
        }
    }
    const auto order = [](tesk::ListPanel* pList) {
        std::vector<int> sizes;
        for (int r = 0; r < pList->GetItemCount(); ++r)
            sizes.push_back(pList->GetItemUserData(pList->GetItemIdFromRow(r)));
        return sizes;
    };
    // Size is clicked first so that it is the secondary column when name is clicked. Name ties
    // then fall to the unique sizes rather than to record addresses, which differ between the
    // lists. The later clicks cover descending order by both columns.
    for (int nClick : {1, 0, 0, 1, 0}) {
        m_pList->SetSortColumn(nClick);
        pByFunction->SetSortColumn(nClick);
        EXPECT_EQ(order(m_pList), order(pByFunction)) << "after a click on column " << nClick;
    }
    pByFunction->MarkForDeletion();
}

// After each change: every visible item's row is its place in the rows, a hidden or removed one
// has none, and an item counts as selected exactly when the selection lists it.
TEST_F(ListPanelTest, RowsAndTheSelectionFollowEveryChangeOfTheItems)
{
    std::vector<Row> rows;
    static char s_Names[12][8];
    for (int i = 0; i < 12; ++i) {
        // 7 and 12 share no factor, so i * 7 % 12 takes each value from 0 to 11 once: n00, n07,
        // n02, n09 and so on. The rows start out unsorted but with distinct names.
        snprintf(s_Names[i], sizeof(s_Names[i]), "n%02d", (i * 7) % 12);
        rows.push_back({s_Names[i], 100 - i, ""});
    }
    std::vector<int> ids = Add(rows);
    int nHidden = -1;
    // Looks the id up when a step runs, not when the table is built, because each step moves the
    // rows.
    const auto idAt = [this](int nRow) { return m_pList->GetItemIdFromRow(nRow); };
    struct Step
    {
        const char* pszChange;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"added, scrolling to each",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 KeyValuesOwner data(new KeyValues("item", "name", "late"));
                 ids.push_back(m_pList->AddItem(data.Get(), 0, true, false));
             }
         }},
        {"a tree adopted as it is, scrolling to it",
         [&] {
             auto* pData = new KeyValues("item", "name", "adopted");
             // The list takes this tree over, so no KeyValuesOwner may hold it. The check compares
             // pointers: the values handed back are the very tree passed in.
             ids.push_back(m_pList->AdoptItem(pData, 0, true, false));
             EXPECT_EQ(m_pList->GetItemValues(ids.back()), pData) << "no copy";
         }},
        {"sorted by name", [&] { m_pList->SetSortColumn(0); }},
        {"a middle row removed", [&] { m_pList->RemoveItem(idAt(5)); }},
        {"rows selected, then one of them hidden",
         [&] {
             m_pList->SetSingleSelectedItem(idAt(2));
             m_pList->AddSelectedItem(idAt(3));
             m_pList->AddSelectedItem(idAt(9));
             // Kept by id, since a hidden item has no row by which a later step could find it.
             nHidden = idAt(3);
             // The rows below move up by one, so the selected row 9 is now row 8, the one the next
             // step removes.
             m_pList->SetItemVisible(nHidden, false);
         }},
        {"a selected row removed", [&] { m_pList->RemoveItem(idAt(8)); }},
        {"the removed id given to a new item",
         [&] {
             // The new item may get the id of the selected item just removed. It must not inherit
             // the selection, which the loop below checks for each item.
             KeyValuesOwner data(new KeyValues("item", "name", "reused"));
             m_pList->AddItem(data.Get(), 0, false, true);
         }},
        {"the hidden row shown again", [&] { m_pList->SetItemVisible(nHidden, true); }},
        {"sorted the other way", [&] { m_pList->SetSortColumn(0); }},
        {"the last row removed", [&] { m_pList->RemoveItem(idAt(m_pList->GetItemCount() - 1)); }},
        {"everything removed and two added",
         [&] {
             m_pList->RemoveAllItems();
             Add({{"x", 1, ""}, {"y", 2, ""}});
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszChange);
        step.change();
        Frame();
        for (int r = 0; r < m_pList->GetItemCount(); ++r)
            EXPECT_EQ(m_pList->GetItemRow(idAt(r)), r);
        const std::vector<int> selection = Selection();
        // Walks the item list rather than the rows, so hidden items are covered as well.
        for (int id = m_pList->FirstItem(); id != m_pList->InvalidItemId();
             id = m_pList->NextItem(id)) {
            const bool bListed =
                std::find(selection.begin(), selection.end(), id) != selection.end();
            EXPECT_EQ(m_pList->IsItemSelected(id), bListed) << id;
            if (!m_pList->GetItemRecord(id)->m_bVisible) {
                EXPECT_EQ(m_pList->GetItemRow(id), -1) << id;
            }
        }
    }
    EXPECT_EQ(m_pList->GetItemRow(12345), -1);
}

TEST_F(ListPanelTest, ShiftAndCtrlClicksFollowTheMultipleSelectionSwitch)
{
    const std::vector<int> ids = Add({{"a", 1, ""}, {"b", 2, ""}, {"c", 3, ""}, {"d", 4, ""}});
    // A plain click selects row 1 alone and makes it the anchor for the Shift click that follows.
    ClickRow(1);
    User().Hold(SHIFT);
    ClickRow(3);
    EXPECT_EQ(Selection(), std::vector<int>({ids[1], ids[2], ids[3]}));
    ClickRow(0); // the anchor is the last added (row 3): the range replaces the selection
    EXPECT_EQ(Selection(), std::vector<int>({ids[0], ids[1], ids[2], ids[3]}));
    User().LetGo(SHIFT);
    User().Hold(CTRL);
    ClickRow(2); // Ctrl toggles one row off
    EXPECT_EQ(Selection(), std::vector<int>({ids[0], ids[1], ids[3]}));
    ClickRow(2);
    // Row 2 returns at the end of the selection, which shows that the list keeps the order of
    // selecting.
    EXPECT_EQ(Selection(), std::vector<int>({ids[0], ids[1], ids[3], ids[2]}));
    User().LetGo(CTRL);

    // With multiple selection off, Shift and Ctrl clicks both act like plain ones and replace the
    // selection.
    m_pList->SetMultiselectEnabled(false);
    User().Hold(SHIFT);
    ClickRow(1);
    EXPECT_EQ(Selection(), std::vector<int>({ids[1]})) << "only the clicked row";
    User().LetGo(SHIFT);
    User().Hold(CTRL);
    ClickRow(3);
    EXPECT_EQ(Selection(), std::vector<int>({ids[3]}));
}

TEST_F(ListPanelTest, ARightClickOnTheSelectionKeepsItAndAsksForTheContextMenu)
{
    const std::vector<int> ids = Add({{"a", 1, ""}, {"b", 2, ""}, {"c", 3, ""}});
    // Selected from the bottom up, so that the first selected item (row 2) differs from the row
    // clicked below (row 0). The message must name the former.
    m_pList->AddSelectedItem(ids[2]);
    m_pList->AddSelectedItem(ids[0]);
    Frame();
    m_pOwner->Clear();
    ClickRow(0, MOUSE_RIGHT);
    Frame();
    EXPECT_EQ(Selection(), std::vector<int>({ids[2], ids[0]}));
    const std::vector<KeyValues*> menus = m_pOwner->Named("OpenContextMenu");
    ASSERT_EQ(menus.size(), 1u);
    // The fallback -2 is neither an item's id nor the -1 used for none, so a message without the
    // key cannot pass by accident.
    EXPECT_EQ(menus[0]->ReadInt("itemID", -2), ids[2]) << "the first selected item";
    ClickRow(1, MOUSE_RIGHT); // an unselected row is selected first
    Frame();
    EXPECT_EQ(Selection(), std::vector<int>({ids[1]}));
    // The log was not cleared since the first right click, so the newest message is the last one.
    EXPECT_EQ(m_pOwner->Named("OpenContextMenu").back()->ReadInt("itemID", -2), ids[1]);
}

TEST_F(ListPanelTest, ARightClickOnAHeaderOffersTheColumnsAndAChoiceTogglesOne)
{
    m_pList->AddColumn(3, "note", "Note", 30, tesk::ListPanel::COLUMN_UNHIDABLE);
    Add({{"a", 1, "x"}});
    // The columns' menu at the cursor, after a press of the second button on a header.
    const auto openMenu = [this]() -> tesk::Menu* {
        int x = 70, y = 8;
        m_pList->LocalToScreen(x, y);
        User().Click(x, y, MOUSE_RIGHT);
        Frame(2);
        tesk::Menu* pFound = nullptr;
        // The menu is looked for among the list's children by name. Just the visible ones count,
        // so a closed menu still among the children is not taken for an open one.
        for (int i = 0; i < m_pList->GetChildCount(); ++i) {
            tesk::Panel* pChild = m_pList->GetChild(i);
            if (pChild && K_CompareNoCase(pChild->GetName(), "ContextMenu") == 0 &&
                pChild->IsVisible()) {
                EXPECT_EQ(pFound, nullptr) << "one menu at a time";
                pFound = dynamic_cast<tesk::Menu*>(pChild);
            }
        }
        return pFound;
    };
    EXPECT_EQ(openMenu(), nullptr) << "columns the user may not change offer no menu";

    m_pList->SetAllowUserModificationOfColumns(true);
    tesk::Menu* pMenu = openMenu();
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(pMenu->GetItemCount(), 4);
    const char* const texts[] = {"Name", "Size", "Kind", "Note"};
    for (int nRow = 0; nRow < 4; ++nRow) {
        // Menu rows and item ids are different numbers, so each row is first turned into its id.
        const int nItemId = pMenu->GetMenuID(nRow);
        char szText[32] = "";
        pMenu->GetItemText(nItemId, szText, sizeof(szText));
        EXPECT_STREQ(szText, texts[nRow]);
        EXPECT_TRUE(pMenu->IsItemChecked(nItemId)) << texts[nRow];
        // Note was added as unhidable: it is listed and checked, but its entry is disabled.
        EXPECT_EQ(pMenu->ItemById(nItemId)->IsEnabled(), nRow != 3) << texts[nRow];
    }
    int x0 = 0, y0 = 0, nWide = 0, nTall = 0;
    ASSERT_TRUE(m_pList->GetCellBounds(0, 2, x0, y0, nWide, nTall));
    const int nKindX = x0;
    // Row 1 is Size. Activating its entry hides the column, so Kind, the one after it, must start
    // further left; activating it again further down must bring Kind back to exactly nKindX.
    pMenu->ActivateItem(pMenu->GetMenuID(1));
    Frame(3);
    ASSERT_TRUE(m_pList->GetCellBounds(0, 2, x0, y0, nWide, nTall));
    EXPECT_LT(x0, nKindX) << "the hidden Size column gave up its room";

    pMenu = openMenu();
    ASSERT_NE(pMenu, nullptr);
    EXPECT_FALSE(pMenu->IsItemChecked(pMenu->GetMenuID(1)));
    pMenu->ActivateItem(pMenu->GetMenuID(1));
    Frame(3);
    ASSERT_TRUE(m_pList->GetCellBounds(0, 2, x0, y0, nWide, nTall));
    EXPECT_EQ(x0, nKindX);
    // Closes the menu and runs a frame, so no open popup is left when the fixture is taken down.
    pMenu->SetVisible(false);
    Frame();
}

TEST_F(ListPanelTest, SelectingTwiceOrShowingAShownItemChangesNothing)
{
    const std::vector<int> ids = Add({{"a", 1, ""}, {"b", 2, ""}});
    m_pList->AddSelectedItem(ids[0]);
    m_pList->AddSelectedItem(ids[0]);
    Frame(2);
    EXPECT_EQ(Selection(), std::vector<int>({ids[0]}));
    // The second AddSelectedItem is silent: one change of the selection, one message.
    EXPECT_EQ(m_pOwner->Count("ItemSelected"), 1);
    m_pList->SetItemVisible(ids[1], true);
    EXPECT_EQ(m_pList->GetItemCount(), 2);
    // Hiding a selected item also deselects it and says so once.
    m_pList->SetItemVisible(ids[0], false);
    Frame(2);
    EXPECT_EQ(m_pList->GetItemCount(), 1);
    EXPECT_EQ(m_pList->GetSelectedItemsCount(), 0);
    EXPECT_EQ(m_pOwner->Count("ItemDeselected"), 1);
    m_pList->SetItemVisible(ids[0], true);
    // An unsorted list puts a shown item at the end: the item that was in row 0 comes back in row
    // 1.
    EXPECT_EQ(m_pList->GetItemRow(ids[0]), 1);
}

TEST_F(ListPanelTest, RemovingAnItemDeselectsItEvenUnselectedAndForgetsTheLastSelection)
{
    const std::vector<int> ids = Add({{"a", 1, ""}, {"b", 2, ""}, {"c", 3, ""}});
    m_pList->RemoveItem(ids[1]);
    Frame(2);
    // The item was never selected, yet its removal is announced. Owners may get ItemDeselected for
    // an item they saw no selection of.
    EXPECT_EQ(m_pOwner->Count("ItemDeselected"), 1);
    EXPECT_FALSE(m_pList->IsValidItemId(ids[1]));
    m_pList->SetSingleSelectedItem(ids[2]);
    m_pList->RemoveItem(ids[2]);
    // The freed id comes back for the next item; it is not the last selected one.
    const std::vector<int> again = Add({{"z", 9, ""}});
    // Were the freed id still remembered as the last selected one, the new item would serve as the
    // starting point. With nothing remembered the start is row 0, and one step down gives row 1.
    Type(KEY_DOWN);
    EXPECT_EQ(Selection(), std::vector<int>({m_pList->GetItemIdFromRow(1)}))
        << "Down from no selection starts at row 0";
    m_pList->RemoveItem(12345);
    m_pList->RemoveItem(-7);
    EXPECT_EQ(m_pList->GetItemCount(), 2);
    (void)again;
}

TEST_F(ListPanelTest, PageDownGoesToTheLastShownRowFirstThenAPageAtATime)
{
    std::vector<Row> rows;
    static char s_Names[40][8];
    for (int i = 0; i < 40; ++i) {
        snprintf(s_Names[i], sizeof(s_Names[i]), "r%02d", i);
        rows.push_back({s_Names[i], i, ""});
    }
    Add(rows);
    Frame();
    const int p = static_cast<int>(m_pList->GetRowsPerPage());
    // Bounds that keep the table below valid: with p under 20, the second page down ends at row 36
    // or less and cannot run into the last row, 39.
    ASSERT_GT(p, 2);
    ASSERT_LT(p, 20);
    m_pList->SetSingleSelectedItem(m_pList->GetItemIdFromRow(2));
    struct Case
    {
        KeyCode nKey;
        int nRow;
    };
    // A page moves by p - 1 rows, so one row stays in view. With ten rows to a page and row 2
    // selected, the rows are 9, 18, 9, 0, 39, 39 and 38. The first PageDown goes just to the end
    // of the rows already shown.
    const Case cases[] = {{KEY_PAGEDOWN, p - 1}, {KEY_PAGEDOWN, 2 * p - 2},
                          {KEY_PAGEUP, p - 1},   {KEY_HOME, 0},
                          {KEY_END, 39},         {KEY_DOWN, 39},
                          {KEY_UP, 38}};
    for (const Case& c : cases) {
        Type(c.nKey);
        EXPECT_EQ(m_pList->GetItemRow(m_pList->GetSelectedItem(0)), c.nRow) << c.nKey;
        const int nStart = m_pList->GetStartItem();
        // The selection must stay inside the shown range as well, so each key also has to scroll
        // the list.
        EXPECT_TRUE(c.nRow >= nStart && c.nRow < nStart + p) << "row " << c.nRow << " shown";
    }
    m_pList->RemoveAllItems();
    m_pOwner->Clear();
    Type(KEY_DOWN); // an empty list has nothing to move through
    EXPECT_EQ(m_pList->GetSelectedItemsCount(), 0);
    // The list swallows Down although it has no rows, while Enter, below, is passed on to the
    // owner.
    EXPECT_EQ(m_pOwner->Count("KeyCodeTyped"), 0);
    // Other keys go on as from a full list, so that Tab can take the focus away.
    Type(KEY_ENTER);
    EXPECT_EQ(m_pOwner->Count("KeyCodeTyped"), 1);
}

TEST_F(ListPanelTest, ANarrowListShrinksColumnsFromTheRightToTheirMinimum)
{
    m_pList->SetWide(160);
    Frame(2);
    const int nBarWide = 17;
    // The space left for columns is 160 - 17 - 2 = 141. The wished widths come to 280, while three
    // minimums of 20 need 60, so the columns must shrink but can still fit.
    const int e = 160 - nBarWide - 2;
    int nSum = 0;
    for (int i = 0; i < m_pList->GetColumnCount(); ++i) {
        int x = 0;
        int y = 0;
        int nWide = 0;
        int nTall = 0;
        ASSERT_TRUE(m_pList->FindChildNamed(i == 0 ? "name" : i == 1 ? "size" : "kind"));
        // A column's header is a child panel named after the column, which gives the tests a way
        // to read its real width.
        m_pList->FindChildNamed(i == 0   ? "name"
                                : i == 1 ? "size"
                                         : "kind")
            ->GetBounds(x, y, nWide, nTall);
        EXPECT_GE(nWide, 20) << i;
        nSum += nWide;
        if (i == 2) {
            EXPECT_EQ(x + nWide, e) << "the last column ends at the scroll bar";
        }
    }
    // The widths add up to 142 although the last header ends at 141, which fits headers that lie
    // side by side from x = -1.
    EXPECT_EQ(nSum - 1, e);
}

TEST_F(ListPanelTest, UserSettingsRoundTripAndIgnoreBadWidths)
{
    m_pList->SetColumnVisible(1, false);
    Frame(2);
    KeyValuesOwner config(new KeyValues("config"));
    m_pList->WriteUserConfigSettings(config.Get());
    // Settings are stored per column under its number, as in "1_hidden" and "0_width". The
    // fallback -1 tells a missing key from a stored 0.
    EXPECT_EQ(config->ReadInt("1_hidden", -1), 1);
    EXPECT_EQ(config->ReadInt("0_width", -1), 120);
    EXPECT_TRUE(m_pList->HasUserConfigSettings());

    auto* pOther = new tesk::ListPanel(m_pOwner, "other");
    pOther->SetBounds(10, 220, 320, 200);
    // Starts 50 wide, so the 120 read back later can come from nowhere but the settings.
    pOther->AddColumn(0, "name", "Name", 50);
    pOther->AddColumn(1, "size", "Size", 60);
    pOther->AddColumn(2, "kind", "Kind", 100);
    config->WriteInt("2_width", -5);
    pOther->ApplyUserConfigSettings(config.Get());
    KeyValuesOwner written(new KeyValues("config"));
    pOther->WriteUserConfigSettings(written.Get());
    EXPECT_EQ(written->ReadInt("1_hidden", -1), 1);
    EXPECT_EQ(written->ReadInt("0_width", -1), 120);
    EXPECT_EQ(written->ReadInt("2_width", -1), 100) << "a negative width is ignored";
    config->WriteInt("0_width", 1 << 30);
    // 7 is neither 0 nor 1, so the column keeps its state, which is hidden from the settings
    // applied before.
    config->WriteInt("1_hidden", 7);
    pOther->ApplyUserConfigSettings(config.Get());
    pOther->WriteUserConfigSettings(written.Get());
    EXPECT_EQ(written->ReadInt("0_width", -1), 10000) << "a huge width ends at the maximum";
    EXPECT_EQ(written->ReadInt("1_hidden", -1), 1) << "an unknown hidden value changes nothing";
}

TEST_F(ListPanelTest, InvalidIdsAndPositionsGiveNeutralValues)
{
    const std::vector<int> ids = Add({{"a", 1, ""}});
    // The list has one item and three columns, so each of these numbers is out of range as an id,
    // a row, a selection index and a column position alike.
    for (int nBad : {-1, -100, 7, 1 << 20}) {
        EXPECT_EQ(m_pList->GetItemValues(nBad), nullptr) << nBad;
        EXPECT_EQ(m_pList->GetItemRecord(nBad), nullptr) << nBad;
        EXPECT_EQ(m_pList->GetItemUserData(nBad), 0) << nBad;
        EXPECT_EQ(m_pList->GetItemRow(nBad), -1) << nBad;
        EXPECT_EQ(m_pList->GetItemIdFromRow(nBad), -1) << nBad;
        EXPECT_EQ(m_pList->GetSelectedItem(nBad), -1) << nBad;
        EXPECT_FALSE(m_pList->IsValidItemId(nBad)) << nBad;
        EXPECT_EQ(m_pList->NextItem(nBad), -1) << nBad;
        EXPECT_EQ(m_pList->GetCellImage(ids[0], nBad), nullptr) << nBad;
        char szText[16] = "x";
        EXPECT_FALSE(m_pList->GetColumnHeaderText(nBad, szText, sizeof(szText))) << nBad;
        // These calls return nothing. Their effect, or lack of it, shows after the loop, where
        // three columns and an empty selection must remain.
        m_pList->SetItemUserData(nBad, 5);
        m_pList->SetItemVisible(nBad, false);
        m_pList->AddSelectedItem(nBad);
        m_pList->SetColumnVisible(nBad, false);
        m_pList->RemoveColumn(nBad);
        m_pList->SetSortFunc(nBad, nullptr);
        // Filled beforehand, so the check can tell a buffer that was cleared from one that was
        // left alone.
        kchar wszCell[8] = u"zz";
        m_pList->GetCellText(nBad, 0, wszCell, sizeof(wszCell));
        EXPECT_EQ(wszCell[0], 0) << "cleared first";
    }
    EXPECT_EQ(m_pList->GetColumnCount(), 3);
    EXPECT_EQ(m_pList->GetSelectedItemsCount(), 0);
    kchar wszOne[2] = {u'q', u'q'};
    // The size counts bytes, not characters. One byte cannot hold even the terminator, so nothing
    // is written; two bytes hold exactly the terminator.
    m_pList->GetCellText(ids[0], 0, wszOne, 1);
    EXPECT_EQ(wszOne[0], u'q') << "a buffer under two bytes is left alone";
    m_pList->GetCellText(ids[0], 0, wszOne, 2);
    EXPECT_EQ(wszOne[0], 0) << "one character: only the terminator";
    EXPECT_EQ(m_pList->FindColumn("SIZE"), 1);
    EXPECT_EQ(m_pList->FindColumn(nullptr), -1);
}

TEST_F(ListPanelTest, CellTextIsLocalisedAndCutToTheBuffer)
{
    KeyValuesOwner data(new KeyValues("item"));
    data->WriteString("name", "a rather long file name");
    data->WriteString("kind", "#NoSuchTokenAnywhere");
    const int nId = m_pList->AddItem(data.Get(), 0, false, false);
    // Room for seven characters and the terminator, so the name is cut after "a rathe".
    kchar wszText[8];
    m_pList->GetCellText(nId, 0, wszText, sizeof(wszText));
    char szText[32];
    K_UnicodeToUTF8(wszText, szText, sizeof(szText));
    EXPECT_STREQ(szText, "a rathe");
    kchar wszKind[64];
    // A text that begins with '#' is looked up as a token. This one has no translation, so the
    // cell falls back to the text itself.
    m_pList->GetCellText(nId, 2, wszKind, sizeof(wszKind));
    K_UnicodeToUTF8(wszKind, szText, sizeof(szText));
    EXPECT_STREQ(szText, "#NoSuchTokenAnywhere") << "a missing token shows as it is";
}

TEST_F(ListPanelTest, TheTwoHundredFiftySixthColumnIsRefusedWithTheListsWarning)
{
    auto* pWide = new tesk::ListPanel(m_pOwner, "wide");
    char szName[16];
    for (int i = 0; i < 255; ++i) {
        snprintf(szName, sizeof(szName), "c%d", i);
        pWide->AddColumn(i, szName, szName, 20);
    }
    EXPECT_EQ(pWide->GetColumnCount(), 255);
    // The capture starts after the 255 accepted columns, so the one warning counted belongs to the
    // refused column.
    LogCapture log;
    pWide->AddColumn(255, "extra", "extra", 20);
    EXPECT_EQ(pWide->GetColumnCount(), 255);
    EXPECT_EQ(pWide->FindColumn("extra"), -1);
    EXPECT_EQ(log.Count("CUtlLinkedList overflow! (exhausted index range)"), 1);
    // Removing a column frees its place, so the limit is on columns held at one time, not on
    // columns added over the list's life.
    pWide->RemoveColumn(0);
    pWide->AddColumn(0, "extra", "extra", 20);
    EXPECT_EQ(pWide->FindColumn("extra"), 0) << "a freed record is used again";
}

TEST_F(ListPanelTest, DraggingAHandleResizesItsColumnWithinItsLimits)
{
    Add({{"a", 1, "x"}});
    tesk::Panel* pName = m_pList->FindChildNamed("name");
    ASSERT_NE(pName, nullptr);
    const int nBefore = pName->GetWide();
    // The handle sits across the right edge of the first header.
    int x = nBefore - 1;
    int y = 8;
    m_pList->LocalToScreen(x, y);
    // The cursor has to rest on the handle before the button goes down; the drag of 30 then widens
    // the column by the same amount.
    User().MoveTo(x, y);
    User().ButtonDown();
    User().MoveTo(x + 30, y);
    Frame(2);
    User().ButtonUp();
    Frame(2);
    EXPECT_EQ(pName->GetWide(), nBefore + 30);
    // The second argument is a change in width, not a width. The result stops at the minimum of
    // 20.
    m_pList->OnColumnResized(0, -1000);
    Frame(2);
    EXPECT_EQ(pName->GetWide(), 20) << "not below the minimum";
    m_pList->OnColumnResized(0, 100000);
    Frame(2);
    int nLeft = 0;
    int nTop = 0;
    pName->GetPos(nLeft, nTop);
    // In a list 320 wide this allows the first column to end at 320 - 17 - 2 - 40 = 261. The 40
    // are the minimums of the two later columns, 20 each.
    EXPECT_LE(nLeft + pName->GetWide(), m_pList->GetWide() - 17 - 2 - 40)
        << "room is left for the later columns' minimums";
}

TEST_F(ListPanelTest, AnEditPanelSitsOverItsCellAndTakesTheKeysAndTheWheel)
{
    const std::vector<int> ids = Add({{"a", 1, "x"}, {"b", 2, "y"}});
    // Made without a parent: EnterEditMode puts it under the list, and LeaveEditMode gives it back
    // without one, which leaves the test to delete it.
    auto* pEdit = new tesk::Panel(nullptr, "edit");
    m_pList->EnterEditMode(ids[1], 1, pEdit);
    Frame(2);
    EXPECT_TRUE(m_pList->IsInEditMode());
    EXPECT_EQ(pEdit->GetParent(), m_pList);
    int x = 0;
    int y = 0;
    int nWide = 0;
    int nTall = 0;
    ASSERT_TRUE(m_pList->GetCellBounds(1, 1, x, y, nWide, nTall));
    int ex = 0;
    int ey = 0;
    int eWide = 0;
    int eTall = 0;
    pEdit->GetBounds(ex, ey, eWide, eTall);
    // The panel starts two units right of the cell's left edge and is one unit shorter than the
    // cell, but keeps its full width.
    EXPECT_EQ(ex, x + 2);
    EXPECT_EQ(ey, y);
    EXPECT_EQ(eWide, nWide);
    EXPECT_EQ(eTall, nTall - 1);
    m_pOwner->Clear();
    Type(KEY_DOWN);
    KeyValuesOwner wheel(new KeyValues("MouseWheeled", "delta", -2));
    // The wheel message is sent straight to the list. Both it and the key have to reach the owner
    // rather than move the list while an edit panel is open.
    m.m_pPanel->SendMessage(m_pList->GetPanelHandle(), wheel.Get(), 0);
    Frame();
    EXPECT_EQ(m_pOwner->Count("KeyCodeTyped"), 1);
    EXPECT_EQ(m_pOwner->Count("MouseWheeled"), 1);
    EXPECT_EQ(m_pList->GetSelectedItemsCount(), 0) << "the list itself did not move";
    m_pList->LeaveEditMode();
    EXPECT_FALSE(m_pList->IsInEditMode());
    EXPECT_EQ(pEdit->GetParentHandle(), 0u);
    delete pEdit;
}

TEST_F(ListPanelTest, TheFactoryMakesAnEmptyList)
{
    tesk::Panel* pPanel = tesk::InstancePanel("ListPanel");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_STREQ(pPanel->GetClassName(), "ListPanel");
    EXPECT_EQ(static_cast<tesk::ListPanel*>(pPanel)->GetColumnCount(), 0);
    // The panel was made without a parent, so the test frees it itself.
    delete pPanel;
}

TEST_F(ListPanelTest, AColumnKeepsItsLimitsHeaderTextTooltipAndAlignment)
{
    // Inserted at position 0, which moves name, size and kind to positions 1, 2 and 3. The last
    // two numbers are the limits, 40 and 70, around a width of 50.
    m_pList->AddColumnWithLimits(0, "note", "Note", 50, 40, 70);
    const std::vector<int> ids = Add({{"a", 1, "x"}});
    tesk::Panel* pNote = m_pList->FindChildNamed("note");
    ASSERT_NE(pNote, nullptr);
    m_pList->OnColumnResized(0, -100);
    Frame(2);
    EXPECT_EQ(pNote->GetWide(), 40) << "not below its minimum";
    m_pList->OnColumnResized(0, 100);
    Frame(2);
    EXPECT_EQ(pNote->GetWide(), 70) << "not beyond its maximum";

    m_pList->SetColumnHeaderText(0, "Remark");
    m_pList->SetColumnHeaderTextWide(1, u"Gr\u00f6\u00dfe");
    // There is no column 9; the call must leave the other headers as they are.
    m_pList->SetColumnHeaderText(9, "nowhere");
    m_pList->SetColumnHeaderTooltip(0, "what was said");
    char szText[32] = "";
    ASSERT_TRUE(m_pList->GetColumnHeaderText(0, szText, sizeof(szText)));
    EXPECT_STREQ(szText, "Remark");
    ASSERT_TRUE(m_pList->GetColumnHeaderText(1, szText, sizeof(szText)));
    // The literal is split because a hex escape takes in as many hex digits as follow, and "\x9fe"
    // would swallow the final e.
    EXPECT_STREQ(szText, "Gr\xc3\xb6\xc3\x9f"
                         "e");
    EXPECT_STREQ(pNote->GetTooltip()->GetText(), "what was said");

    m_pList->SetColumnTextAlignment(2, tesk::Label::ALIGN_EAST);
    // Position -1 names no column, so none of the cells below may come out centred.
    m_pList->SetColumnTextAlignment(-1, tesk::Label::ALIGN_CENTER);
    for (int nPosition : {0, 1, 2, 3}) {
        auto* pCell = dynamic_cast<tesk::Label*>(m_pList->GetCellRenderer(ids[0], nPosition));
        ASSERT_NE(pCell, nullptr);
        EXPECT_EQ(pCell->GetContentAlignment(),
                  nPosition == 2 ? tesk::Label::ALIGN_EAST : tesk::Label::ALIGN_WEST)
            << nPosition;
    }
}

TEST_F(ListPanelTest, SortColumnsSetWithoutSortingTakeEffectAtTheNextSort)
{
    Add({{"c", 10, "map"}, {"a", 2, "pic"}, {"B", 33, "map"}, {"d", 2, "map"}});
    struct Case
    {
        const char* pszWhat;
        std::function<void()> set;
        const char* pszNames; // before and after SortList
        const char* pszSorted;
    };
    // Each case shows the order still unchanged after frames were drawn, then the order after
    // SortList. For size descending with ties by name that is 33, 10, then the two 2s as d before
    // a, since the ties turn as well. The last case sets no column, so SortList leaves the rows
    // alone.
    const Case cases[] = {
        {"primary name", [&] { m_pList->SetPrimarySortColumn(0); }, "c a B d", "a B c d"},
        {"size down, ties by name", [&] { m_pList->SetSortColumnEx(1, 0, false); }, "a B c d",
         "B c d a"},
        {"kind up, ties by size", [&] { m_pList->SetSortColumnEx(2, 1, true); }, "B c d a",
         "d c B a"},
        {"no column", [&] { m_pList->SetSortColumnEx(-1, 7, true); }, "d c B a", "d c B a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        c.set();
        Frame(2);
        EXPECT_EQ(Names(), c.pszNames);
        m_pList->SortList();
        EXPECT_EQ(Names(), c.pszSorted);
    }
    EXPECT_EQ(m_pList->GetSortColumn(), -1);
}

TEST_F(ListPanelTest, AnUnsortableHeaderIgnoresClicksUntilTheColumnsChange)
{
    Add({{"c", 1, "x"}, {"a", 3, "y"}, {"b", 2, "z"}});
    m_pList->SetColumnSortable(0, false);
    // There is no column 5 yet, and the call must not disturb the others.
    m_pList->SetColumnSortable(5, false);
    ClickNameHeader();
    EXPECT_EQ(Names(), "c a b");
    m_pList->SetColumnSortable(0, true);
    ClickNameHeader();
    EXPECT_EQ(Names(), "a b c");
    m_pList->SetColumnSortable(0, false);
    // Adding any column undoes the line above. The click then takes effect, and as the second sort
    // by name it reverses the order.
    m_pList->AddColumn(3, "note", "Note", 30);
    ClickNameHeader();
    EXPECT_EQ(Names(), "c b a") << "adding a column makes every header sortable again";
}

TEST_F(ListPanelTest, FindsItemsByNameAndByUserDataInItemListOrder)
{
    struct Item
    {
        const char* pszName;
        int nUserData;
    };
    std::vector<int> ids;
    const auto add = [&](const Item& item) {
        // The search compares the root name of the item's data, not a "name" key, so the name goes
        // into the root here.
        KeyValuesOwner data(new KeyValues(item.pszName));
        ids.push_back(m_pList->AddItem(data.Get(), item.nUserData, false, false));
    };
    for (const Item& item : {Item{"Alpha", 7}, Item{"beta", 8}, Item{"alpha", 7}})
        add(item);
    m_pList->RemoveItem(ids[0]);
    add({"ALPHA", 7}); // takes the freed id, at the end of the item list
    ASSERT_EQ(ids[3], ids[0]);
    // Hides the item the search should find, which shows that finding does not depend on
    // visibility.
    m_pList->SetItemVisible(ids[2], false);
    struct Case
    {
        const char* pszName;
        int nUserData;
        int nFound; // index into ids, -1 none
    };
    // The item list now runs beta, alpha (hidden), ALPHA, with ALPHA holding the lowest id. A
    // search by rising id would return ALPHA; the expected answer is the earlier one in the list,
    // ids[2].
    const Case cases[] = {{"alpha", 7, 2}, {"BETA", 8, 1}, {"gamma", 9, -1}, {nullptr, 0, -1}};
    for (const Case& c : cases) {
        const int nExpected = c.nFound < 0 ? -1 : ids[c.nFound];
        EXPECT_EQ(m_pList->FindItemByName(c.pszName), nExpected)
            << (c.pszName ? c.pszName : "null");
        // The null case has no user data worth looking for, so it checks the search by name alone.
        if (c.pszName) {
            EXPECT_EQ(m_pList->FindItemByUserData(c.nUserData), nExpected) << c.nUserData;
        }
    }
}

TEST_F(ListPanelTest, CellSelectionKeepsAColumnAndIgnoresCellsOutsideTheList)
{
    const std::vector<int> ids = Add({{"a", 1, "x"}, {"b", 2, "y"}});
    // Column 7 doesn't exist, but outside cell mode the column is not looked at: the row gets
    // selected and no column is remembered.
    m_pList->SetSelectedCell(ids[1], 7);
    EXPECT_EQ(Selection(), std::vector<int>({ids[1]})) << "without cell mode: the row";
    EXPECT_EQ(m_pList->GetSelectedColumn(), -1);

    m_pList->SetCellSelectMode(true);
    struct Case
    {
        const char* pszWhat;
        std::function<void()> act;
        int nItem; // index into ids, -1 none
        int nColumn;
    };
    // The cases run on from one another. Cell (0, 2) is set, two refused calls leave it, Left and
    // Right move between columns 1 and 2, and Down goes to the next row in column 2. A click lands
    // on the first cell, hence column 0.
    const Case cases[] = {
        {"a cell", [&] { m_pList->SetSelectedCell(ids[0], 2); }, 0, 2},
        {"a position past the columns", [&] { m_pList->SetSelectedCell(ids[1], 3); }, 0, 2},
        {"an invalid item", [&] { m_pList->SetSelectedCell(-1, 1); }, 0, 2},
        {"Left", [&] { Type(KEY_LEFT); }, 0, 1},
        {"Right", [&] { Type(KEY_RIGHT); }, 0, 2},
        {"Right at the last column", [&] { Type(KEY_RIGHT); }, 0, 2},
        {"Down keeps the column", [&] { Type(KEY_DOWN); }, 1, 2},
        {"a click", [&] { ClickRow(0); }, 0, 0},
        {"a Ctrl click on the only selected cell",
         [&] {
             User().Hold(CTRL);
             ClickRow(0);
             User().LetGo(CTRL);
         },
         -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        c.act();
        EXPECT_EQ(Selection(), c.nItem < 0 ? std::vector<int>() : std::vector<int>({ids[c.nItem]}));
        EXPECT_EQ(m_pList->GetSelectedColumn(), c.nColumn);
    }
}

TEST_F(ListPanelTest, TheCellAtAScreenPointSkipsHiddenColumnsAndIsNoneOutsideTheCells)
{
    Add({{"a", 1, "x"}, {"b", 2, "y"}});
    // A header height set by hand gives known numbers: the rows start at 31, one unit below the
    // header.
    m_pList->SetHeaderHeight(30);
    Frame(2);
    int x = 0;
    int y = 0;
    int nWide = 0;
    int nTall = 0;
    ASSERT_TRUE(m_pList->GetCellBounds(0, 0, x, y, nWide, nTall));
    EXPECT_EQ(y, 31) << "rows start below the header";
    const int nRowHeight = nTall;
    struct Case
    {
        int x, y; // local
        int nRow, nColumn;
    };
    // Name covers x from 0 to 119, Size starts at 120 and Kind ends at 279. The misses lie left of
    // the list, on the header's last line, and one line below the second row.
    const Case shown[] = {
        {0, 31, 0, 0},    {119, 31, 0, 0}, {120, 31 + nRowHeight, 1, 1},     {279, 31, 0, 2},
        {-1, 31, -1, -1}, {5, 30, -1, -1}, {5, 31 + 2 * nRowHeight, -1, -1},
    };
    const auto check = [&](const Case& c) {
        int sx = c.x;
        int sy = c.y;
        m_pList->LocalToScreen(sx, sy);
        // Start values that are no answer here, so a miss has to write -1 into both rather than
        // leave them alone.
        int nRow = 5;
        int nColumn = 5;
        EXPECT_EQ(m_pList->GetCellAtPos(sx, sy, nRow, nColumn), c.nRow >= 0);
        EXPECT_EQ(nRow, c.nRow);
        EXPECT_EQ(nColumn, c.nColumn);
    };
    for (const Case& c : shown) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        check(c);
    }
    m_pList->SetColumnVisible(1, false);
    Frame(2);
    SCOPED_TRACE("the size column hidden");
    // With Size hidden, x = 120 belongs to Kind. The answer is still position 2: hidden columns
    // keep their number.
    check({120, 31, 0, 2});
}

TEST_F(ListPanelTest, AColumnFitsTheWidestOfItsHeaderAndItsShownCells)
{
    m_pList->AddColumn(3, "icon", "Icon", 30, tesk::ListPanel::COLUMN_IMAGE);
    const std::vector<int> ids = Add({{"a", 1, "x"},
                                      {"a rather longer name", 2, "y"},
                                      {"the longest name of them all, hidden", 3, "z"}});
    m_pList->SetItemVisible(ids[2], false);
    Frame(2);
    const auto textWidth = [this](int nItemId) {
        // A text cell is drawn by a label whose first image is the text, so the size of that image
        // is the width the text needs.
        auto* pCell = dynamic_cast<tesk::Label*>(m_pList->GetCellRenderer(nItemId, 0));
        int nWide = 0;
        int nTall = 0;
        pCell->GetImageAtIndex(0)->GetContentSize(nWide, nTall);
        return nWide;
    };
    auto* pName = dynamic_cast<tesk::Label*>(m_pList->FindChildNamed("name"));
    ASSERT_NE(pName, nullptr);
    int nHeaderWide = 0;
    int nHeaderTall = 0;
    pName->GetContentSize(nHeaderWide, nHeaderTall);
    const int nLong = textWidth(ids[1]);
    // Both conditions are needed for the check below to mean anything: the visible text must be
    // wider than the header, and the hidden one wider still.
    ASSERT_GT(nLong, nHeaderWide);
    ASSERT_GT(textWidth(ids[2]), nLong);
    m_pList->ResizeColumnToContents(0);
    Frame(2);
    EXPECT_EQ(pName->GetWide(), nLong + 4) << "the hidden row does not count";
    m_pList->RemoveItem(ids[1]);
    m_pList->ResizeColumnToContents(0);
    Frame(2);
    // With the long name gone, the wider of the header and the short name decides, plus the same
    // margin of 4.
    EXPECT_EQ(pName->GetWide(), std::max(nHeaderWide, textWidth(ids[0])) + 4);
    tesk::Panel* pIcon = m_pList->FindChildNamed("icon");
    const int nIconWide = pIcon->GetWide();
    m_pList->ResizeColumnToContents(3);
    Frame(2);
    EXPECT_EQ(pIcon->GetWide(), nIconWide) << "an image column keeps its width";
}

TEST_F(ListPanelTest, ACellIsColouredByItsItemsDisabledAndSelectedStateUnlessItHasItsOwnColour)
{
    const std::vector<int> ids = Add({{"a", 1, "x"}, {"b", 2, "y"}});
    const auto textColor = [this](int nItemId) {
        auto* pCell = dynamic_cast<tesk::Label*>(m_pList->GetCellRenderer(nItemId, 0));
        return dynamic_cast<tesk::Image*>(pCell->GetImageAtIndex(0))->GetColor();
    };
    // Taken from the other row, which stays enabled and unselected throughout.
    const Color normal = textColor(ids[1]);
    m_pList->SetItemDisabled(ids[0], true);
    m_pList->SetItemDisabled(-3, true);
    // The disabled state lives in the item's own data under "disabled", and enabling the item
    // again writes 0 there.
    EXPECT_EQ(m_pList->GetItemValues(ids[0])->ReadInt("disabled", -1), 1);
    const Color disabled = textColor(ids[0]);
    EXPECT_NE(disabled, normal);
    m_pList->SetSingleSelectedItem(ids[0]);
    const Color disabledSelected = textColor(ids[0]);
    EXPECT_NE(disabledSelected, disabled);
    m_pList->SetItemDisabled(ids[0], false);
    EXPECT_EQ(m_pList->GetItemValues(ids[0])->ReadInt("disabled", -1), 0);
    const Color selected = textColor(ids[0]);
    EXPECT_NE(selected, normal);
    EXPECT_NE(selected, disabledSelected);
    // The item is still selected, so its own colour has to win over the selection's. No
    // ApplyItemChanges is needed: the next request for the cell already shows the new colour.
    m_pList->GetItemValues(ids[0])->WriteColor("cellcolor", Color(1, 2, 3, 255));
    EXPECT_EQ(textColor(ids[0]), Color(1, 2, 3, 255)) << "the item's own colour comes first";
}

TEST_F(ListPanelTest, AnImageListGivesImageCellsTheirPicturesAndAnOwnedOneIsFreedOnce)
{
    m_pList->AddColumn(3, "icon", "Icon", 30, tesk::ListPanel::COLUMN_IMAGE);
    // Adds one item and lets the caller write its "icon" key, so the items below differ in nothing
    // else.
    const auto add = [this](const std::function<void(KeyValues*)>& write) {
        KeyValuesOwner data(new KeyValues("item"));
        data->WriteString("name", "a");
        write(data.Get());
        return m_pList->AddItem(data.Get(), 0, false, false);
    };
    const int nFirst = add([](KeyValues* pData) { pData->WriteInt("icon", 1); });
    const int nBlank = add([](KeyValues* pData) { pData->WriteInt("icon", 0); });
    const int nOutside = add([](KeyValues* pData) { pData->WriteInt("icon", 2); });
    // A text "1" is not an index: image cells take their picture from an int value.
    const int nText = add([](KeyValues* pData) { pData->WriteString("icon", "1"); });
    EXPECT_EQ(m_pList->GetCellImage(nFirst, 3), nullptr) << "no image list yet";

    auto* pImages = new tesk::ImageList(true);
    auto* pImage = new tesk::BlankImage();
    // The first picture added gets index 1, so the item with icon 0 has no picture to show, and
    // index 2 lies past the end.
    ASSERT_EQ(pImages->AddImage(pImage), 1);
    // With true the panel owns the list and frees it when another one replaces it, so the test
    // must not delete it.
    m_pList->SetImageList(pImages, true);
    m_pList->SetImageList(pImages, true); // the same list again is kept, not freed
    EXPECT_EQ(m_pList->GetCellImage(nFirst, 3), pImage);
    for (int nItemId : {nBlank, nOutside, nText})
        EXPECT_EQ(m_pList->GetCellImage(nItemId, 3), nullptr) << nItemId;
    auto* pCell = dynamic_cast<tesk::Label*>(m_pList->GetCellRenderer(nFirst, 3));
    ASSERT_NE(pCell, nullptr);
    EXPECT_EQ(pCell->GetImageAtIndex(0), pImage) << "an image cell shows its picture";
    // The owned list is freed here and the new one at the list's end (the sanitizer build
    // catches a second free or a leak).
    m_pList->SetImageList(new tesk::ImageList(false), true);
    EXPECT_EQ(m_pList->GetCellImage(nFirst, 3), nullptr);
    Frame(2); // the cells are drawn again with the new list
}

TEST_F(ListPanelTest, ToggleColumnVisibleFlipsAColumnButNeitherAnUnhidableOneNorAPositionOutside)
{
    m_pList->AddColumn(3, "note", "Note", 30, tesk::ListPanel::COLUMN_UNHIDABLE);
    Add({{"a", 1, "x"}});
    const char* const names[] = {"name", "size", "kind", "note"};
    struct Case
    {
        int nPosition;
        const char* pszShown; // one mark per column
    };
    // Size goes, Kind goes, then Size comes back. The unhidable Note and the positions -1 and 4,
    // which have no column, leave the marks as they were.
    const Case cases[] = {{1, "x-xx"}, {2, "x--x"},  {1, "xx-x"},
                          {3, "xx-x"}, {-1, "xx-x"}, {4, "xx-x"}};
    for (const Case& c : cases) {
        m_pList->ToggleColumnVisible(c.nPosition);
        Frame(2);
        std::string shown;
        for (const char* pszName : names)
            shown += m_pList->FindChildNamed(pszName)->IsVisible() ? 'x' : '-';
        EXPECT_EQ(shown, c.pszShown) << c.nPosition;
    }
}

// A sorted three-column list with two selected rows and the empty-list text of a second list.
class ListPanelPictureTest : public PanelTreeTest
{
  protected:
    // The compared area covers both lists, which reach 330 across and 250 down. The cursor is
    // parked outside it.
    static constexpr int kWide = 340, kTall = 260;
    // Glyph edges only: one character covers more.
    static constexpr int kAllowedDiffering = 12;

    void SetUp() override
    {
        PanelTreeTest::SetUp();
        User().MoveTo(639, 479);
        m_pList = new tesk::ListPanel(m_pRoot, "list");
        m_pList->SetBounds(10, 10, 320, 150);
        m_pList->AddColumn(0, "name", "Name", 140);
        m_pList->AddColumn(1, "size", "Size", 60);
        m_pList->AddColumn(2, "kind", "Kind", 90);
        const std::vector<int> ids = AddRows(m_pList, {{"harbour", 120, "map"},
                                                       {"Alpine", 64, "map"},
                                                       {"crater", 8, "preview"},
                                                       {"bunker", 2048, "map"}});
        // Sorted by name the rows are Alpine, bunker, crater, harbour, so the two selected items,
        // crater and bunker, end up next to each other in the middle.
        m_pList->SetSortColumn(0);
        m_pList->AddSelectedItem(ids[2]);
        m_pList->AddSelectedItem(ids[3]);
        auto* pEmpty = new tesk::ListPanel(m_pRoot, "empty");
        pEmpty->SetBounds(10, 170, 320, 80);
        pEmpty->AddColumn(0, "name", "Name", 140);
        pEmpty->SetEmptyListText("Nothing published yet");
        Frame(3);
    }

    tesk::ListPanel* m_pList = nullptr;
};

TEST_F(ListPanelPictureTest, ASortedListWithASelectionMatchesTheReferencePicture)
{
    // A negative count would satisfy the upper limit on the next line, so it is ruled out first.
    EXPECT_GE(CountDifferingFromReference("list_panel.png", kWide, kTall, 24), 0);
    EXPECT_LE(CountDifferingFromReference("list_panel.png", kWide, kTall, 24), kAllowedDiffering);
    m_pList->SetSortColumn(0); // descending
    Frame();
    // Shows that the tolerance is small enough to notice a wrong order. Reversed, the two selected
    // items merely swap rows 1 and 2, so the highlight stays where it was and the changed texts
    // have to make the difference.
    EXPECT_GT(CountDifferingFromReference("list_panel.png", kWide, kTall, 24), kAllowedDiffering);
}

} // namespace
} // namespace toolkit_test
