// tesk::TreeView and its node classes on the real UI core: the item store (index reuse, bad
// indices, removal with and without promotion, replaced roots), lazy children and collapsing
// (never deleting a node inside its own handler), keys, mouse and range selection, scroll bars,
// the rows shown after each step of sequences of changes, sorting, slow-second-click label
// editing, repaints and the stored picture of a selection.
#include "toolkit/TreeView.h"

#include "ToolkitTestSupport.h"
#include "TreeTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesktest.h"
#include "testsupport/TempFolder.h"
#include "toolkit/Controls.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TreeNode.h"
#include "toolkit/TreeNodeText.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

// A tree whose hooks are seen: children generated on expansion from a table of texts, label
// changes recorded.
class RecordingTree final : public tesk::TreeView
{
  public:
    RecordingTree(tesk::Panel* pParent, const char* pszName) : tesk::TreeView(pParent, pszName) {}

    // Runs when an item added with "Expand" set is expanded. An index without an entry in the
    // table gets an empty list from the map's operator[], so the call is recorded but adds no
    // child.
    void GenerateChildrenOfNode(int nItemIndex) override
    {
        m_Generated.push_back(nItemIndex);
        for (const std::string& text : m_Children[nItemIndex]) {
            KeyValuesOwner data(new KeyValues("item", "Text", text.c_str()));
            AddItem(data.Get(), nItemIndex);
        }
    }
    void OnLabelChanged(int nItemIndex, const char* pszOld, const char* pszNew) override
    {
        // One string per change, such as "3:a2>x" for item 3 renamed from "a2" to "x". The item's
        // record is left alone.
        m_LabelChanges.push_back(std::to_string(nItemIndex) + ":" + pszOld + ">" + pszNew);
    }

    bool IsItemDroppable(int nItemIndex, bool bOnDropStrip, CUtlGrowArray<KeyValues*>&) override
    {
        // Says yes to every query, so what a test learns is which queries came and in what order.
        m_DropQueries.push_back(std::to_string(nItemIndex) + (bOnDropStrip ? " strip" : " node"));
        return true;
    }

    // Keyed by item index. The tree hands freed indices out again, so an entry left behind may
    // later apply to another item.
    std::map<int, std::vector<std::string>> m_Children; // texts to generate under an item
    std::vector<std::string> m_DropQueries;
    std::vector<int> m_Generated;
    std::vector<std::string> m_LabelChanges;
};

class TreeViewTest : public FocusHostTest
{
  protected:
    void SetUp() override
    {
        // An ASSERT that fails in the base SetUp only leaves that function, hence the check before
        // the host is used.
        FocusHostTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pTree = new RecordingTree(m_pHost, "tree");
        m_pTree->SetBounds(10, 10, 200, 200);
        // Makes the host receive what the tree posts; the message counts and sequences in the
        // tests are read from its log.
        m_pTree->AddActionSignalTarget(m_pHost);
        Frame(2);
    }

    // With nExpand at 1 the item counts as expandable before it has children, and they are
    // generated when it is expanded.
    int Add(const char* pszText, int nParent, int nExpand = 0)
    {
        return AddTreeItem(m_pTree, pszText, nParent, nExpand);
    }
    std::string Text(int nItem)
    {
        KeyValues* pData = m_pTree->GetItemData(nItem);
        // The marker keeps a dead index apart from an item whose text is empty.
        return pData ? pData->ReadString("Text") : "<none>";
    }
    // The texts of the children, in display order.
    std::string Children(int nItem)
    {
        std::string texts;
        for (int i = 0; i < m_pTree->GetNumChildren(nItem); ++i)
            texts += (i ? " " : "") + Text(m_pTree->GetChild(nItem, i));
        return texts;
    }
    // In the tree's own order, with the latest selected item first.
    std::vector<int> Selection()
    {
        std::vector<int> items;
        for (int i = 0; i < m_pTree->GetSelectedItemCount(); ++i)
            items.push_back(m_pTree->GetSelectedItem(i));
        return items;
    }
    tesk::TreeNode* Node(int nItem) { return m_pTree->GetNode(nItem); }
    // Delivers a typed key to the node as its label passes it on.
    // Straight to the node: the tree moves the key focus among its nodes as the selection
    // changes, and these cases are about what the node that gets the key does with it.
    void Type(int nItem, KeyCode nCode)
    {
        // The message carries just the key. Ctrl and the like are taken from the input state, so a
        // test that needs them holds them through User() around this call.
        KeyValuesOwner typed(new KeyValues("KeyCodeTyped", "code", nCode));
        m.m_pPanel->SendMessage(Node(nItem)->GetPanelHandle(), typed.Get(), 0);
    }
    // A press and release of the first button at a point of the node.
    void ClickNode(int nItem, int x, int nClicks = 1)
    {
        // Five pixels down is inside the node's row. The x decides what is hit: the tests use 5
        // for the expand glyph and 30 for the label.
        int sx = x, sy = 5;
        Node(nItem)->LocalToScreen(sx, sy);
        User().MoveTo(sx, sy);
        User().ButtonDown(MOUSE_LEFT, nClicks);
        User().ButtonUp(MOUSE_LEFT, nClicks);
    }
    // A root "root" with children a (a1, a2) and b, all expanded.
    void MakeSmallTree()
    {
        const SmallTree tree = AddSmallTree(m_pTree);
        m_nRoot = tree.m_nRoot;
        m_nA = tree.m_nA;
        m_nA1 = tree.m_nA1;
        m_nA2 = tree.m_nA2;
        m_nB = tree.m_nB;
        // The frame delivers what building the tree has posted, and clearing the log after it lets
        // a test count its own messages from zero.
        Frame();
        m_pHost->Clear();
    }

    RecordingTree* m_pTree = nullptr;
    int m_nRoot = -1, m_nA = -1, m_nA1 = -1, m_nA2 = -1, m_nB = -1;
};

// ---- The item store ----

TEST_F(TreeViewTest, ItemsNestUnderTheirParentsAndRemovedIndicesAreReused)
{
    MakeSmallTree();
    EXPECT_EQ(m_pTree->GetRootItemIndex(), m_nRoot);
    EXPECT_EQ(Children(m_nRoot), "a b");
    EXPECT_EQ(Children(m_nA), "a1 a2");
    EXPECT_EQ(m_pTree->GetItemParent(m_nA2), m_nA);
    EXPECT_EQ(m_pTree->GetItemCount(), 5);
    EXPECT_EQ(m_pTree->GetNextChildItemIndex(m_nA1), m_nA2);
    EXPECT_EQ(m_pTree->GetPrevChildItemIndex(m_nA1), -1);

    // The second argument tells whether the children are promoted to the parent; false removes
    // them with the item. b has none, so exactly one index is freed.
    m_pTree->RemoveItem(m_nB, false, false);
    const int nC = Add("c", m_nRoot);
    EXPECT_EQ(nC, m_nB) << "the freed index is handed out again";
    EXPECT_EQ(Children(m_nRoot), "a c");
}

// Takes one index of each bad kind: the value for none, another negative one, a slot that was
// freed and one far past the end. Each query has to give its neutral answer, and each change has
// to leave the tree as it was.
TEST_F(TreeViewTest, BadIndicesGiveNeutralValuesEverywhere)
{
    MakeSmallTree();
    const int nRemoved = Add("gone", m_nRoot);
    // The newest index is freed and not handed out again in this test, so it stays a hole in the
    // store.
    m_pTree->RemoveItem(nRemoved, false, false);
    Frame();
    CUtlGrowArray<int> items;
    for (int nBad : {-1, -7, nRemoved, 9999}) {
        SCOPED_TRACE(nBad);
        EXPECT_EQ(m_pTree->GetNumChildren(nBad), 0);
        EXPECT_EQ(m_pTree->GetChild(nBad, 0), -1);
        EXPECT_EQ(m_pTree->GetItemParent(nBad), -1);
        EXPECT_EQ(m_pTree->GetItemData(nBad), nullptr);
        EXPECT_FALSE(m_pTree->ModifyItem(nBad, nullptr));
        EXPECT_FALSE(m_pTree->IsItemSelected(nBad));
        EXPECT_FALSE(m_pTree->IsItemExpanded(nBad));
        EXPECT_EQ(m_pTree->GetNextChildItemIndex(nBad), -1);
        EXPECT_EQ(m_pTree->NextItem(nBad), -1);
        // A parent of -1 is valid and means a new root, so -2 takes its place here.
        EXPECT_EQ(m_pTree->AddItem(nullptr, nBad == -1 ? -2 : nBad), -1) << "dead parent";
        // These calls return nothing to check; the item count and the children compared after the
        // loop show that none of them touched a live item.
        m_pTree->MakeItemVisible(nBad);
        m_pTree->ExpandItem(nBad, true);
        m_pTree->RemoveSelectedItem(nBad);
        m_pTree->RemoveChildrenOfNode(nBad);
        m_pTree->RemoveItem(nBad, true, true);
        m_pTree->StartEditingLabel(nBad);
        m_pTree->SetItemFgColor(nBad, Color(1, 2, 3, 255));
    }
    // a has children at 0 and 1, so 2 is the first position past the end.
    EXPECT_EQ(m_pTree->GetChild(m_nA, 2), -1);
    EXPECT_EQ(m_pTree->GetChild(m_nA, -1), -1);
    EXPECT_EQ(m_pTree->GetSelectedItem(0), -1);
    EXPECT_EQ(m_pTree->GetItemCount(), 5) << "nothing was removed, item 1 included";
    EXPECT_EQ(Children(m_nA), "a1 a2");
}

// Removing a takes a1 and a2 along, so 5 - 3 = 2 items remain, and of the three selected ones just
// b is left.
TEST_F(TreeViewTest, RemovingAnItemTakesItsSubtreeOutOfTheStoreAndTheSelection)
{
    MakeSmallTree();
    m_pTree->AddSelectedItem(m_nA1, false);
    m_pTree->AddSelectedItem(m_nA2, false);
    m_pTree->AddSelectedItem(m_nB, false);
    // Fetched while the index is still valid. The node outlives its removal until the end of the
    // frame, so the pointer may be used up to the next Frame() and not after it.
    tesk::TreeNode* pA1 = Node(m_nA1);
    m_pTree->RemoveItem(m_nA, false, false);
    EXPECT_EQ(m_pTree->GetItemCount(), 2);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nB}));
    EXPECT_EQ(Children(m_nRoot), "b");
    EXPECT_GT(m.m_pTest->GetPendingDeletionCount(), 0) << "marked, deleted at the frame's end";
    EXPECT_FALSE(pA1->IsVisible());
    Frame();
    EXPECT_EQ(m.m_pTest->GetPendingDeletionCount(), 0);
}

TEST_F(TreeViewTest, PromotedChildrenTakeTheRemovedItemsPlaceAndNoGhostRowStays)
{
    MakeSmallTree();
    // Taken before the removal for the same reason as above: the index is dead afterwards, but the
    // node can still be asked whether it is hidden.
    tesk::TreeNode* pA = Node(m_nA);
    m_pTree->RemoveItem(m_nA, true, false);
    EXPECT_EQ(Children(m_nRoot), "a1 a2 b");
    EXPECT_EQ(m_pTree->GetItemParent(m_nA1), m_nRoot);
    EXPECT_FALSE(pA->IsVisible());
    Frame();
    int y1 = 0, y2 = 0, yb = 0, x = 0;
    Node(m_nA1)->GetPos(x, y1);
    Node(m_nA2)->GetPos(x, y2);
    Node(m_nB)->GetPos(x, yb);
    const int nRow = m_pTree->GetRowHeight();
    // The root is row 0, so the promoted a1 and a2 fill rows 1 and 2 and b follows in row 3, with
    // no gap where a was.
    EXPECT_EQ(y1, nRow);
    EXPECT_EQ(y2, 2 * nRow);
    EXPECT_EQ(yb, 3 * nRow);
    EXPECT_EQ(x, 20) << "promoted children are indented one level less";
}

TEST_F(TreeViewTest, AReplacedRootStaysInTheStoreButShowsNoRow)
{
    MakeSmallTree();
    const int nNewRoot = Add("new root", -1);
    Frame();
    EXPECT_EQ(m_pTree->GetRootItemIndex(), nNewRoot);
    // The old items still have nodes, as they were not removed; they are merely out of reach from
    // the new root.
    for (int nOld : {m_nRoot, m_nA, m_nA1, m_nA2, m_nB})
        EXPECT_FALSE(Node(nOld)->IsVisible()) << Text(nOld);
    EXPECT_TRUE(Node(nNewRoot)->IsVisible());
    int nWalked = 0;
    // FirstItem and NextItem walk the store and not the tree, so the five old items are counted
    // along with the new root.
    for (int i = m_pTree->FirstItem(); i != m_pTree->InvalidItemIndex(); i = m_pTree->NextItem(i))
        ++nWalked;
    EXPECT_EQ(nWalked, 6);
}

TEST_F(TreeViewTest, RemoveAllEmptiesTheTreeAndItsScrollBars)
{
    // The first item becomes the root and the other 29 its children; the parent index 0 relies on
    // an empty tree giving out 0 first.
    for (int i = 0; i < 30; ++i)
        Add("row", i == 0 ? -1 : 0);
    m_pTree->ExpandItem(0, true);
    Frame();
    ASSERT_TRUE(m_pTree->GetVerticalScrollBar()->IsVisible());
    m_pTree->AddSelectedItem(3, true);
    m_pTree->RemoveAll();
    Frame(2);
    EXPECT_EQ(m_pTree->GetItemCount(), 0);
    EXPECT_EQ(m_pTree->GetRootItemIndex(), -1);
    EXPECT_EQ(m_pTree->GetSelectedItemCount(), 0);
    EXPECT_FALSE(m_pTree->GetVerticalScrollBar()->IsVisible());
    // The log is not cleared in this test, so this is the total: selecting row 3 with nothing
    // selected before and then removing everything gives one message between them.
    EXPECT_EQ(m_pHost->Count("TreeViewItemSelectionCleared"), 1);
}

// ---- Lazy children and collapsing ----

TEST_F(TreeViewTest, ExpandingGeneratesChildrenAndCollapsingDiscardsThemAtTheFramesEnd)
{
    const int nRoot = Add("root", -1, 1);
    m_pTree->m_Children[nRoot] = {"x", "y"};
    m_pTree->ExpandItem(nRoot, true);
    EXPECT_EQ(m_pTree->m_Generated, (std::vector<int>{nRoot}));
    EXPECT_EQ(Children(nRoot), "x y");
    Frame();
    // Counted after a frame, so that the panels of both children are included.
    const int nLive = m.m_pTest->GetLivePanelCount();
    // Selects y, which the collapse is about to discard, so that the selection has to go
    // somewhere.
    m_pTree->AddSelectedItem(m_pTree->GetChild(nRoot, 1), true);
    m_pTree->ExpandItem(nRoot, false);
    EXPECT_EQ(m_pTree->GetNumChildren(nRoot), 0);
    EXPECT_EQ(Selection(), (std::vector<int>{nRoot})) << "the collapsed item takes the selection";
    Frame();
    // The collapse only marks the child nodes; their panels are gone once the frame has ended.
    EXPECT_LT(m.m_pTest->GetLivePanelCount(), nLive);
    m_pTree->ExpandItem(nRoot, true);
    EXPECT_EQ(Children(nRoot), "x y") << "generated again";
}

// The table has no texts for this item, so the expansion asks for children once and gets none. The
// item then gives up both its expanded state and its expandable mark.
TEST_F(TreeViewTest, AnExpandableItemWhoseChildrenDoNotComeStopsBeingExpandable)
{
    const int nRoot = Add("root", -1, 1);
    m_pTree->ExpandItem(nRoot, true);
    EXPECT_EQ(m_pTree->m_Generated.size(), 1u);
    EXPECT_FALSE(m_pTree->IsItemExpanded(nRoot));
    EXPECT_FALSE(Node(nRoot)->IsExpandable());
}

// Keys on a last child whose expandable parent is collapsed by the key itself: the node that
// runs the handler is dropped with its parent's children, and must live until the frame's end.
TEST_F(TreeViewTest, KeysThatCollapseTheFocusedNodesParentLeaveItAliveUntilTheFramesEnd)
{
    struct Case
    {
        const char* pszName;
        KeyCode nKey;
    };
    const Case cases[] = {{"I", KEY_I}, {"O", KEY_O}, {"U", KEY_U}, {"Space", KEY_SPACE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pTree->RemoveAll();
        // Lets the nodes of the previous case be deleted first, so that the pending count checked
        // below comes from the key alone.
        Frame();
        const int nRoot = Add("root", -1);
        const int nA = Add("a", nRoot, 1);
        const int nB = Add("b", nRoot);
        m_pTree->m_Children[nA] = {"a1"};
        m_pTree->ExpandItem(nRoot, true);
        m_pTree->ExpandItem(nA, true);
        const int nA1 = m_pTree->GetChild(nA, 0);
        ASSERT_NE(nA1, -1);
        // a1 has to be the selected item, since the key moves on from it to b, the next row once a
        // is closed.
        m_pTree->AddSelectedItem(nA1, true);
        Frame();
        // Kept as a pointer because the index of a1 is dead as soon as the key has collapsed a.
        tesk::TreeNode* pA1 = Node(nA1);
        Type(nA1, c.nKey);
        EXPECT_FALSE(m_pTree->IsItemExpanded(nA));
        EXPECT_EQ(m_pTree->GetNumChildren(nA), 0);
        EXPECT_EQ(m_pTree->GetFirstSelectedItem(), nB);
        EXPECT_GT(m.m_pTest->GetPendingDeletionCount(), 0);
        EXPECT_FALSE(pA1->IsVisible());
        Frame();
        EXPECT_EQ(m.m_pTest->GetPendingDeletionCount(), 0);
        // The next case adds its items anew and may get the same indices for other items, so the
        // old entry has to go.
        m_pTree->m_Children.clear();
    }
}

// ---- Keys ----

TEST_F(TreeViewTest, ArrowKeysEscapeAndCtrlAMoveAndChangeTheSelection)
{
    MakeSmallTree();
    struct Case
    {
        const char* pszName;
        int* pnFrom;
        KeyCode nKey;
        bool bCtrl;
        int* pnSelected; // null: nothing selected
        int nCount;
    };
    // The rows are root, a, a1, a2 and b. No case changes what is expanded, so they can share one
    // tree. For Ctrl+A the first selected item is the root, the first in the store.
    const Case cases[] = {
        {"down into the children", &m_nA, KEY_DOWN, false, &m_nA1, 1},
        {"down from a last child climbs", &m_nA2, KEY_DOWN, false, &m_nB, 1},
        {"up from a sibling to the one above's last row", &m_nB, KEY_UP, false, &m_nA2, 1},
        {"up from a first child to the parent", &m_nA1, KEY_UP, false, &m_nA, 1},
        {"left on a leaf to the parent", &m_nA2, KEY_LEFT, false, &m_nA, 1},
        {"right on an expanded item to its first child", &m_nRoot, KEY_RIGHT, false, &m_nA, 1},
        {"escape clears", &m_nB, KEY_ESCAPE, false, nullptr, 0},
        {"ctrl+a selects all", &m_nB, KEY_A, true, &m_nRoot, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Replaces whatever the previous case left selected, so the order of the cases does not
        // matter.
        m_pTree->AddSelectedItem(*c.pnFrom, true);
        User().Hold(c.bCtrl ? CTRL : 0);
        Type(*c.pnFrom, c.nKey);
        User().LetGo(c.bCtrl ? CTRL : 0);
        EXPECT_EQ(m_pTree->GetSelectedItemCount(), c.nCount);
        EXPECT_EQ(m_pTree->GetFirstSelectedItem(), c.pnSelected ? *c.pnSelected : -1);
    }
    m_pTree->AddSelectedItem(m_nA, true);
    // Unlike in the leaf case of the table, a is expanded here, so the same key closes it and
    // leaves the parent alone. Its children were added by hand without "Expand", so they are kept
    // and merely hidden.
    Type(m_nA, KEY_LEFT);
    EXPECT_FALSE(m_pTree->IsItemExpanded(m_nA)) << "left collapses an expanded item";
    EXPECT_EQ(Children(m_nA), "a1 a2") << "children not generated stay";
}

// ---- Selection ----

TEST_F(TreeViewTest, TheLatestSelectionComesFirstAndEachChangeIsPosted)
{
    // The second argument of AddSelectedItem replaces the selection when true and adds to it when
    // false.
    MakeSmallTree();
    m_pTree->AddSelectedItem(m_nA, true);
    m_pTree->AddSelectedItem(m_nB, false);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nB, m_nA}));
    m_pTree->AddSelectedItem(m_nA, false);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nA, m_nB})) << "moved to the head, not doubled";
    m_pTree->RemoveSelectedItem(m_nB);
    // The second removal finds b no longer selected and must post nothing, which is why one
    // deselect message is expected below.
    m_pTree->RemoveSelectedItem(m_nB);
    EXPECT_TRUE(m_pTree->IsItemTheOnlySelection(m_nA));
    // Messages are posted and reach the host during a frame, so the log is read after one.
    Frame();
    const std::vector<KeyValues*> selected = m_pHost->Named("TreeViewItemSelected");
    // One for each of the three AddSelectedItem calls, the one that only moved a to the head
    // included.
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[0]->ReadInt("itemIndex"), m_nA);
    EXPECT_EQ(selected[0]->ReadInt("replaceSelection"), 1);
    EXPECT_EQ(selected[1]->ReadInt("replaceSelection"), 0);
    EXPECT_EQ(m_pHost->Count("TreeViewItemDeselected"), 1);
}

// Builds the expected order step by step beside the tree. The store holds root, a, a1, a2, b;
// selecting b again gives b, root, a, a1, a2; removing a with its children leaves b, root.
TEST_F(TreeViewTest, SelectAllPutsTheFirstStoredItemAtTheHeadAndAReselectedItemMovesThere)
{
    MakeSmallTree();
    m_pTree->SelectAll();
    std::vector<int> expected;
    for (int i = m_pTree->FirstItem(); i != m_pTree->InvalidItemIndex(); i = m_pTree->NextItem(i))
        expected.push_back(i);
    EXPECT_EQ(Selection(), expected);
    const int nLast = expected.back();
    m_pTree->AddSelectedItem(nLast, false);
    expected.pop_back();
    expected.insert(expected.begin(), nLast);
    EXPECT_EQ(Selection(), expected);
    CUtlGrowArray<int> items;
    m_pTree->GetSelectedItems(items);
    EXPECT_EQ(std::vector<int>(items.begin(), items.end()), expected);
    m_pTree->RemoveItem(m_nA, false, false);
    for (int nGone : {m_nA, m_nA1, m_nA2})
        expected.erase(std::find(expected.begin(), expected.end(), nGone));
    EXPECT_EQ(Selection(), expected) << "removed items leave the selection, the rest keep order";
    EXPECT_EQ(m_pTree->GetFirstSelectedItem(), nLast);
}

TEST_F(TreeViewTest, AShiftClickSelectsTheShownRowsOfTheRangeOnceEachInOneBracket)
{
    MakeSmallTree();
    ClickNode(m_nA1, 30);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nA1}));
    User().Hold(SHIFT);
    // Drops the message of the first click, so that the sequence below holds the range alone.
    m_pHost->Clear();
    ClickNode(m_nB, 30);
    User().LetGo(SHIFT);
    // The range is selected from the anchor a1 down to b, and the latest comes first, so it reads
    // backwards.
    EXPECT_EQ(Selection(), (std::vector<int>{m_nB, m_nA2, m_nA1}));
    EXPECT_EQ(m_pHost->Sequence({"TreeViewStartRangeSelection", "TreeViewItemSelected",
                                 "TreeViewFinishRangeSelection"}),
              (std::vector<std::string>{"TreeViewStartRangeSelection", "TreeViewItemSelected",
                                        "TreeViewItemSelected", "TreeViewItemSelected",
                                        "TreeViewFinishRangeSelection"}));

    CUtlGrowArray<int> items;
    // The ends are given from the last row to the first and span the whole tree.
    m_pTree->FindItemsInRange(m_nB, m_nRoot, items);
    EXPECT_EQ(items.Count(), 5) << "either order, each id once";
    // Emptied so that the next count belongs to the next call alone.
    items.RemoveAll();
    m_pTree->FindItemsInRange(m_nA2, m_nA2, items);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items[0], m_nA2);
}

TEST_F(TreeViewTest, ARangeWithoutAnchorOrRootSelectsTheEndAlone)
{
    CUtlGrowArray<int> items;
    m_pTree->FindItemsInRange(0, 0, items);
    EXPECT_EQ(items.Count(), 0) << "no root";
    MakeSmallTree();
    // Nothing was clicked or selected before, so there is no anchor and the range shrinks to its
    // end.
    m_pTree->RangeSelectItems(m_nA2);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nA2}));
    m_pTree->RemoveItem(m_nA2, false, false);
    // The new item takes over the index of the removed anchor. If the tree still went by that
    // index, the next range would run from a1 over b to "reused" and select three items.
    const int nReused = Add("reused", m_nRoot);
    ASSERT_EQ(nReused, m_nA2);
    m_pTree->RangeSelectItems(m_nA1);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nA1})) << "the removed anchor starts no range";
}

TEST_F(TreeViewTest, PressesOnTheTreeHitRowsTheExpandAreaTogglesAndAnEmptyPlaceClears)
{
    MakeSmallTree();
    ClickNode(m_nB, 30);
    EXPECT_EQ(Selection(), (std::vector<int>{m_nB}));
    // Right of b's label, on its row: the tree's own hit test.
    int x = 180, y = 4 * m_pTree->GetRowHeight() + 5;
    m_pTree->LocalToScreen(x, y);
    User().MoveTo(x, y);
    User().ButtonDown();
    User().ButtonUp();
    EXPECT_EQ(Selection(), (std::vector<int>{m_nB}));
    // Near the bottom of the 200 pixels and below the last of the five rows, so no item is hit.
    x = 180, y = 190;
    m_pTree->LocalToScreen(x, y);
    User().MoveTo(x, y);
    User().ButtonDown();
    User().ButtonUp();
    EXPECT_EQ(m_pTree->GetSelectedItemCount(), 0);

    ClickNode(m_nA, 5);
    EXPECT_FALSE(m_pTree->IsItemExpanded(m_nA));
    EXPECT_EQ(m_pTree->GetSelectedItemCount(), 0) << "the glyph column selects nothing";
    // The item is closed at once, but its rows are hidden by the layout of the next frame.
    Frame();
    EXPECT_FALSE(Node(m_nA1)->IsVisible());
}

// ---- Layout ----

TEST_F(TreeViewTest, ScrollBarsAppearOnlyWhenRowsOrWidthDoNotFit)
{
    struct Case
    {
        const char* pszName;
        int nExtraRows; // beyond those that fit
        int nLabelChars;
        bool bVertical;
        bool bHorizontal;
    };
    const Case cases[] = {
        {"all rows fit", 0, 4, false, false},
        {"one row more", 1, 4, true, false},
        {"one row more and a wide label", 1, 40, true, true},
        {"rows fit, a wide label", 0, 40, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pTree->RemoveAll();
        Frame();
        // The rows that fit in 200 pixels, less one when the horizontal bar takes its share. With
        // rows 20 tall that is 10, or 9 beside a wide label. One row more then makes 10, which
        // would fit without the horizontal bar, so the vertical one appears because of it.
        const int nFit = 200 / m_pTree->GetRowHeight() - (c.bHorizontal ? 1 : 0);
        const int nRoot = Add(std::string(c.nLabelChars, 'W').c_str(), -1);
        // Starts at 1 because the root is a row too and counts towards those that fit.
        for (int i = 1; i < nFit + c.nExtraRows; ++i)
            Add("row", nRoot);
        m_pTree->ExpandItem(nRoot, true);
        // One bar changes the room left for the other, so the layout is given two frames to
        // settle.
        Frame(2);
        EXPECT_EQ(m_pTree->GetVerticalScrollBar()->IsVisible(), c.bVertical);
        EXPECT_EQ(m_pTree->GetHorizontalScrollBar()->IsVisible(), c.bHorizontal);
    }
}

TEST_F(TreeViewTest, ScrollingShowsOnlyTheRowsOfThePageAndSelectingScrollsToTheItem)
{
    const int nRoot = Add("root", -1);
    std::vector<int> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back(Add(("row " + std::to_string(i)).c_str(), nRoot));
    m_pTree->ExpandItem(nRoot, true);
    Frame();
    tesk::ScrollBar* pBar = m_pTree->GetVerticalScrollBar();
    pBar->SetValue(40);
    Frame(2); // the slider tells the bar, the bar tells the tree
    int nShown = 0;
    for (int nItem : rows)
        nShown += Node(nItem)->IsVisible() ? 1 : 0;
    // A page of whole rows and one that is partly shown at the bottom.
    EXPECT_LE(nShown, 200 / m_pTree->GetRowHeight() + 1);
    // The root is row 0, so rows[i] is row i + 1 of the tree: rows[39] is row 40, and rows[38]
    // lies just above the page.
    EXPECT_TRUE(Node(rows[39])->IsVisible()) << "row 40 of the tree is the first shown";
    EXPECT_FALSE(Node(rows[38])->IsVisible());

    m_pTree->AddSelectedItem(rows[90], true);
    Frame();
    EXPECT_TRUE(Node(rows[90])->IsVisible());
    m_pTree->AddSelectedItem(rows[2], true);
    Frame();
    // rows[2] is row 3 of the tree. It was above the page, so scrolling stops as soon as it is the
    // top row.
    EXPECT_EQ(pBar->GetValue(), 3);

    int x = 50, y = 50;
    m_pTree->LocalToScreen(x, y);
    User().MoveTo(x, y);
    User().Wheel(-2);
    Frame(2);
    // Two notches down add 2 x 3 = 6 to the 3 from before.
    EXPECT_EQ(pBar->GetValue(), 9) << "three rows per notch";
}

// A press right of the labels is the tree's own: it selects the row under the cursor, counted
// from the first row shown.
TEST_F(TreeViewTest, APressRightOfTheLabelsSelectsTheRowUnderItWhereverTheTreeIsScrolled)
{
    const int nRoot = Add("root", -1);
    // The root is put in first, so that the position in this list equals the row in the tree.
    std::vector<int> rows{nRoot};
    for (int i = 0; i < 100; ++i)
        rows.push_back(Add(("row " + std::to_string(i)).c_str(), nRoot));
    m_pTree->ExpandItem(nRoot, true);
    Frame();
    struct Case
    {
        int nFirstRow;
        int nPressedRow; // on the page
    };
    const Case cases[] = {{0, 0}, {0, 3}, {40, 0}, {40, 5}, {80, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nFirstRow) + " " + std::to_string(c.nPressedRow));
        m_pTree->GetVerticalScrollBar()->SetValue(c.nFirstRow);
        Frame(2);
        int x = 180, y = c.nPressedRow * m_pTree->GetRowHeight() + 5;
        m_pTree->LocalToScreen(x, y);
        User().MoveTo(x, y);
        User().ButtonDown();
        User().ButtonUp();
        // For {40, 5} this is row 45 of the tree, the item "row 44". A hit test that ignored the
        // scrolling would pick row 5.
        EXPECT_EQ(Selection(), (std::vector<int>{rows[c.nFirstRow + c.nPressedRow]}));
        // The pressed row is already in view, so selecting it must not move the page.
        EXPECT_EQ(m_pTree->GetVerticalScrollBar()->GetValue(), c.nFirstRow);
    }
}

// ---- Sorting ----

bool ByText(KeyValues* pA, KeyValues* pB)
{
    // The left side is made a std::string so that texts and not pointers are compared. The
    // comparison is strict: for two equal texts it is false both ways, as a sort order needs; the
    // test below has "c" twice.
    return std::string(pA->ReadString("Text")) < pB->ReadString("Text");
}

TEST_F(TreeViewTest, ASortFunctionOrdersSiblingsOnAddingAndOnModifying)
{
    m_pTree->SetSortFunc(&ByText);
    const int nRoot = Add("root", -1);
    for (const char* pszText : {"m", "c", "x", "a", "c"})
        Add(pszText, nRoot);
    EXPECT_EQ(Children(nRoot), "a c c m x");
    KeyValuesOwner data(new KeyValues("item", "Text", "z"));
    // Renames "a", the first child, to "z"; the item has to move to the end and the others keep
    // their order.
    ASSERT_TRUE(m_pTree->ModifyItem(m_pTree->GetChild(nRoot, 0), data.Get()));
    EXPECT_EQ(Children(nRoot), "c c m x z");
}

// ---- Rows after each change ----

// Runs sequences of changes and, after the frames of each, compares every item's visibility and
// place with the rows the layout's walk gives: from the root in preorder, children only under
// expanded items; the first shown is the vertical bar's value, a page and one partial row are
// shown, indented 20 a level from the horizontal bar's offset. Frames that only scroll reuse the
// rows of the last change, so the changes are interleaved with scrolls.
class TreeViewRowsTest : public TreeViewTest
{
  protected:
    struct Step
    {
        const char* pszName;
        std::function<void()> change;
    };
    struct ExpectedRow
    {
        int nItem;
        int nDepth;
    };

    void ListRows(int nItem, int nDepth, std::vector<ExpectedRow>& rows)
    {
        // The item itself is listed before the check, so a collapsed item still gives its own row
        // and just its children are left out.
        rows.push_back({nItem, nDepth});
        if (!m_pTree->IsItemExpanded(nItem))
            return;
        for (int i = 0; i < m_pTree->GetNumChildren(nItem); ++i)
            ListRows(m_pTree->GetChild(nItem, i), nDepth + 1, rows);
    }

    // Works out the rows from the tree's structure alone and takes from the bars nothing but their
    // positions, so a row list in the tree that was not brought up to date shows up as a
    // difference.
    void ExpectRowsOfTheWalk()
    {
        std::vector<ExpectedRow> rows;
        if (m_pTree->GetRootItemIndex() != -1)
            ListRows(m_pTree->GetRootItemIndex(), 0, rows);
        const int nCount = static_cast<int>(rows.size());
        tesk::ScrollBar* pVert = m_pTree->GetVerticalScrollBar();
        tesk::ScrollBar* pHorz = m_pTree->GetHorizontalScrollBar();
        int nFirst = 0, nShown = nCount;
        if (pVert->IsVisible()) {
            int nMin = 0, nMax = 0;
            pVert->GetRange(nMin, nMax);
            EXPECT_EQ(nMax, nCount) << "the vertical range counts the visible rows";
            nFirst = pVert->GetValue();
            // Near the end fewer rows are left than a page holds. With 101 rows and a window of
            // 10, a first row of 40 shows 11 rows, while a first row of 95 shows the last 6.
            nShown = std::min(nCount - nFirst, pVert->GetRangeWindow() + 1);
        }
        const int nOffset = pHorz->IsVisible() ? pHorz->GetValue() : 0;
        std::map<int, std::pair<int, int>> expected; // item -> x, y
        // For example, a row at depth 2 with the horizontal bar at 30 stands at x = 2 x 20 - 30 =
        // 10, and the third row of the page at y = 2 row heights.
        for (int r = nFirst; r < nFirst + nShown; ++r) {
            expected[rows[r].nItem] = {rows[r].nDepth * 20 - nOffset,
                                       (r - nFirst) * m_pTree->GetRowHeight()};
        }
        // Goes through the store, so items under collapsed branches and under a replaced root are
        // checked to be hidden as well.
        for (int i = m_pTree->FirstItem(); i != m_pTree->InvalidItemIndex();
             i = m_pTree->NextItem(i)) {
            const auto it = expected.find(i);
            ASSERT_EQ(Node(i)->IsVisible(), it != expected.end()) << Text(i);
            // The place is compared for shown rows alone; that of a hidden node is left open.
            if (it == expected.end())
                continue;
            int x = 0, y = 0;
            Node(i)->GetPos(x, y);
            EXPECT_EQ(std::make_pair(x, y), it->second) << Text(i);
        }
    }

    void Run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.pszName);
            step.change();
            Frame(3); // input reaches the bar, the bar tells the tree, the tree lays out
            ExpectRowsOfTheWalk();
            // Each step builds on the one before, so after a fatal mismatch the rest would only
            // repeat it. The ASSERT in the walk returns from that function alone, hence the check
            // here.
            if (HasFatalFailure())
                return;
        }
    }

    // Texts "<prefix>0" and on, under the parent.
    std::vector<int> AddRows(const char* pszPrefix, int nParent, int nCount)
    {
        std::vector<int> items;
        for (int i = 0; i < nCount; ++i)
            items.push_back(Add((pszPrefix + std::to_string(i)).c_str(), nParent));
        return items;
    }
    // The bar may settle on another value than the one asked for; the walk reads back what it
    // holds.
    void ScrollTo(int nRow) { m_pTree->GetVerticalScrollBar()->SetValue(nRow); }
    void Wheel(int nNotches)
    {
        // A point inside the tree, since the cursor has to be over it for the wheel to reach it.
        int x = 100, y = 50;
        m_pTree->LocalToScreen(x, y);
        User().MoveTo(x, y);
        User().Wheel(nNotches);
    }

    // The steps are lambdas that run one after another, so indices made in one step are kept here
    // for the later ones.
    int m_nF0 = -1, m_nF1 = -1, m_nF2 = -1;
    std::vector<int> m_Items;
};

TEST_F(TreeViewRowsTest, AddingFoldingAndRemovingGiveTheRowsOfAFullWalk)
{
    // The row count can be followed through the steps: 4 with the root open, 34 with f0 open and
    // 35 with its late item. The one added under the closed f2 changes nothing. Opening f1 adds 40
    // for 75, and closing it returns to 35 while the bar still stood at 50, past the new end.
    // Promoting the items of f0 leaves 34, removing f2 leaves 33, and removing all children leaves
    // the root alone.
    Run({
        {"folders added under a collapsed root",
         [this] {
             m_nRoot = Add("root", -1);
             m_nF0 = Add("f0", m_nRoot);
             // The only folder marked expandable: its 40 children come from the table when it is
             // opened and are discarded when it is closed, while f0 and f2 keep theirs.
             m_nF1 = Add("f1", m_nRoot, 1);
             m_nF2 = Add("f2", m_nRoot);
             m_pTree->m_Children[m_nF1] = {};
             for (int i = 0; i < 40; ++i)
                 m_pTree->m_Children[m_nF1].push_back("g" + std::to_string(i));
             AddRows("a", m_nF0, 30);
             AddRows("c", m_nF2, 30);
         }},
        {"the root expanded", [this] { m_pTree->ExpandItem(m_nRoot, true); }},
        {"a folder expanded", [this] { m_pTree->ExpandItem(m_nF0, true); }},
        {"added under an expanded folder", [this] { Add("a-late", m_nF0); }},
        {"added under a collapsed folder", [this] { Add("c-late", m_nF2); }},
        {"scrolled into the folder", [this] { ScrollTo(20); }},
        {"an expandable folder generates its children",
         [this] { m_pTree->ExpandItem(m_nF1, true); }},
        {"scrolled into them", [this] { ScrollTo(50); }},
        {"the expandable folder collapsed, discarding them",
         [this] { m_pTree->ExpandItem(m_nF1, false); }},
        {"scrolled back", [this] { ScrollTo(5); }},
        {"a folder removed, its items promoted",
         [this] { m_pTree->RemoveItem(m_nF0, true, false); }},
        {"scrolled after the promotion", [this] { ScrollTo(12); }},
        {"a folder removed with its items", [this] { m_pTree->RemoveItem(m_nF2, false, false); }},
        {"the shown rows removed at once", [this] { m_pTree->RemoveChildrenOfNode(m_nRoot); }},
        {"a new root replaces the old",
         [this] {
             // Gives the old root rows again before it is replaced, so that there are items in the
             // store which must all stay hidden under the new one.
             AddRows("old", m_nRoot, 30);
             const int nRoot = Add("new root", -1);
             AddRows("n", nRoot, 20);
             m_pTree->ExpandItem(nRoot, true);
         }},
        {"scrolled under the new root", [this] { ScrollTo(8); }},
        {"everything removed", [this] { m_pTree->RemoveAll(); }},
        {"a tree again",
         [this] {
             // Starts from an emptied store, so nothing of the earlier rows or scroll position may
             // show in these four.
             m_nRoot = Add("again", -1);
             AddRows("r", m_nRoot, 3);
             m_pTree->ExpandItem(m_nRoot, true);
         }},
    });
}

TEST_F(TreeViewRowsTest, ScrollingResizingAndSelectingGiveTheRowsOfAFullWalk)
{
    // Has to outlive Run, as the step with the larger font writes its scheme into this folder and
    // takes it by reference.
    CTempFolder temp("treerows");
    Run({
        {"a long tree with a wide row",
         [this] {
             m_nRoot = Add("root", -1);
             m_Items = AddRows("row", m_nRoot, 100);
             // Hidden at first under the collapsed row 3, so the tree becomes too wide only when a
             // later step opens that row.
             Add(std::string(40, 'W').c_str(), m_Items[3]);
             AddRows("deep", m_Items[90], 5);
             m_pTree->ExpandItem(m_nRoot, true);
         }},
        {"scrolled down", [this] { ScrollTo(40); }},
        {"scrolled by one row", [this] { ScrollTo(41); }},
        {"the wide row shown", [this] { m_pTree->ExpandItem(m_Items[3], true); }},
        {"scrolled sideways", [this] { m_pTree->GetHorizontalScrollBar()->SetValue(30); }},
        {"scrolled down and sideways",
         [this] {
             // Both bars change before the same frame, so one layout has to take in the two
             // offsets together.
             ScrollTo(60);
             m_pTree->GetHorizontalScrollBar()->SetValue(10);
         }},
        {"the wheel", [this] { Wheel(-2); }},
        {"the wheel back", [this] { Wheel(3); }},
        {"a row under a collapsed item made visible",
         [this] { m_pTree->MakeItemVisible(m_pTree->GetChild(m_Items[90], 4)); }},
        {"a row above selected", [this] { m_pTree->AddSelectedItem(m_Items[10], true); }},
        {"the key down", [this] { Type(m_Items[10], KEY_DOWN); }},
        {"smaller", [this] { m_pTree->SetSize(150, 90); }},
        {"larger", [this] { m_pTree->SetSize(260, 300); }},
        {"a larger font", [&] { m_pTree->SetFont(LoadDejaVuFont(m, temp.Path(), 25)); }},
        {"a row shown from outside, then a scroll",
         [this] {
             // Shows two nodes behind the tree's back that lie off the page starting at row 30. A
             // scroll reuses the known rows, and even so it has to hide both again.
             Node(m_Items[99])->SetVisible(true);
             Node(m_Items[0])->SetVisible(true);
             ScrollTo(30);
         }},
        {"a shown row removed", [this] { m_pTree->RemoveItem(m_Items[35], false, false); }},
        {"the root collapsed while scrolled", [this] { m_pTree->ExpandItem(m_nRoot, false); }},
    });
}

TEST_F(TreeViewRowsTest, ARowMovedBySortingGivesTheRowsOfAFullWalk)
{
    m_pTree->SetSortFunc(&ByText);
    Run({
        {"sorted rows",
         [this] {
             m_nRoot = Add("root", -1);
             // Sorted as text, "m10" and "m11" come between "m1" and "m2", so the order shown is
             // not the order of m_Items. "m0" is the first in both.
             m_Items = AddRows("m", m_nRoot, 12);
             m_pTree->ExpandItem(m_nRoot, true);
         }},
        {"scrolled", [this] { ScrollTo(2); }},
        {"the first row renamed to sort last",
         [this] {
             KeyValuesOwner data(new KeyValues("item", "Text", "z"));
             // "z" sorts after every "m" text, so the first row moves to the end and all rows
             // between move up by one, with the page already scrolled.
             m_pTree->ModifyItem(m_Items[0], data.Get());
         }},
        {"scrolled to the end", [this] { ScrollTo(100); }},
    });
}

// MakeItemVisible against the row that counting over the tree gives (TreeNode::GetVisibleRow):
// for every item in turn, after the rows changed shape, and under a collapsed item.
TEST_F(TreeViewRowsTest, MakingAnItemVisibleScrollsToTheRowItCounts)
{
    m_nRoot = Add("root", -1);
    m_Items = AddRows("row", m_nRoot, 60);
    const std::vector<int> deep = AddRows("deep", m_Items[40], 5);
    m_pTree->ExpandItem(m_nRoot, true);
    Frame(3);
    tesk::ScrollBar* pBar = m_pTree->GetVerticalScrollBar();
    const auto check = [&](int nItem, bool bShownBefore) {
        const int nBefore = pBar->GetValue();
        m_pTree->MakeItemVisible(nItem);
        // GetVisibleRow counts the root as 1, while the bar's value starts at 0.
        const int nRow = Node(nItem)->GetVisibleRow() - 1;
        const int nWindow = pBar->GetRangeWindow();
        // Read without a frame in between: the call itself has to move the bar.
        EXPECT_GE(nRow, pBar->GetValue()) << Text(nItem);
        EXPECT_LT(nRow, pBar->GetValue() + nWindow) << Text(nItem);
        if (!bShownBefore)
            return; // expanding its parent laid the bar out anew
        // The bar moves no further than it must. With a window of 10 and the bar at 0, row 25
        // needs 25 - 10 + 1 = 16, which makes it the last whole row. From there row 5 lies above
        // and becomes the first row, while row 20 is in view and moves nothing.
        const int nExpected = nRow < nBefore                 ? nRow
                              : nBefore + nWindow < nRow + 1 ? nRow - nWindow + 1
                                                             : nBefore;
        EXPECT_EQ(pBar->GetValue(), nExpected) << Text(nItem);
    };
    // Downwards the items run into the lower edge of the page; the loop after this one goes back
    // up and meets the upper edge.
    for (int nItem : m_Items)
        check(nItem, true);
    for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it)
        check(*it, true);
    // All rows below move up by one, so item 50 goes from row 51 to row 50, and a row number
    // remembered from before would scroll one too far.
    m_pTree->RemoveItem(m_Items[20], false, false);
    Frame();
    check(m_Items[50], true);
    check(m_Items[10], true);
    // Its parent, item 40, is still collapsed, so the call has to open it first; from then on the
    // five deep rows are shown and can be checked in full.
    check(deep[3], false);
    for (int nItem : deep)
        check(nItem, true);
    check(m_Items[59], true);
}

// ---- Label editing ----

class TreeViewEditTest : public TreeViewTest
{
  protected:
    void SetUp() override
    {
        TreeViewTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeSmallTree();
        // Editing is switched on for the tree and then for a2, the one item that these tests click
        // and edit.
        m_pTree->SetAllowLabelEditing(true);
        m_pTree->SetItemLabelEditingAllowed(m_nA2, true);
    }
    // Looked up anew on each call, so no pointer to the label is held across frames.
    tesk::TreeNodeText* Label() { return Node(m_nA2)->GetLabel(); }
    void Wait(int nMillis)
    {
        // The clock is pinned, so the frames that the clicks run do not use up any of the delay.
        m.m_pTest->AdvanceClock(nMillis);
        Frame();
    }
};

TEST_F(TreeViewEditTest, ASlowSecondClickEditsAfterTheDelayAndEnterReportsTheChange)
{
    ClickNode(m_nA2, 30);
    Frame();
    // The first click selected a2; this one falls on an item that is already selected, which is
    // what starts the waiting.
    ClickNode(m_nA2, 30);
    EXPECT_TRUE(Label()->IsWaitingForEditDelay());
    // Exactly the delay is not enough; the edit begins with the first millisecond beyond it.
    Wait(tesk::TreeNodeText::kEditDelayMillis);
    EXPECT_FALSE(Label()->IsBeingEdited()) << "not before the delay has passed";
    Wait(1);
    ASSERT_TRUE(Label()->IsBeingEdited());
    EXPECT_TRUE(m_pTree->IsLabelBeingEdited());
    // The typed letter replaces the whole label and is not added to it, hence "a2>x" below.
    User().Type("x");
    KeyValuesOwner enter(new KeyValues("KeyCodeTyped", "code", KEY_ENTER));
    m.m_pPanel->SendMessage(Label()->GetPanelHandle(), enter.Get(), 0);
    Frame(2);
    EXPECT_FALSE(Label()->IsBeingEdited());
    EXPECT_EQ(m_pTree->m_LabelChanges, (std::vector<std::string>{std::to_string(m_nA2) + ":a2>x"}));
    // The tree reports the new text through OnLabelChanged, and this subclass just notes it, so
    // the item's data does not change.
    EXPECT_EQ(Text(m_nA2), "a2") << "the record keeps its text";
}

TEST_F(TreeViewEditTest, ADoubleClickStartsNoEditAndEscapeRevertsOne)
{
    ClickNode(m_nA2, 30);
    Frame();
    ClickNode(m_nA2, 30);
    // The press that counts as a double click comes while the label is still waiting and has to
    // call the pending edit off.
    ClickNode(m_nA2, 30, 2);
    Wait(600);
    EXPECT_FALSE(Label()->IsBeingEdited());

    // Asked for directly, the edit starts at once, without the delay of a slow second click.
    m_pTree->StartEditingLabel(m_nA2);
    ASSERT_TRUE(Label()->IsBeingEdited());
    User().Type("zz");
    KeyValuesOwner escape(new KeyValues("KeyCodeTyped", "code", KEY_ESCAPE));
    m.m_pPanel->SendMessage(Label()->GetPanelHandle(), escape.Get(), 0);
    Frame(2);
    char szText[64];
    Label()->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "a2");
    // The label is back to "a2", so there is no change to report, although "zz" had been typed.
    EXPECT_TRUE(m_pTree->m_LabelChanges.empty());
}

// ---- Drops ----

TEST_F(TreeViewTest, DroppableItemsAndDropStripsAskTheTreeWhichOfTheTwoWasHit)
{
    m_pTree->SetDropStripsEnabled(true);
    KeyValuesOwner data(new KeyValues("item", "Text", "target"));
    // This key is what makes the node accept drops; the plain child is added without it and stays
    // closed to them.
    data->WriteInt("droppable", 1);
    data->WriteFloat("drophoverdelay", 0.5f);
    const int nItem = m_pTree->AddItem(data.Get(), -1);
    const int nPlain = Add("plain", nItem);
    Frame();
    tesk::TreeNode* pNode = Node(nItem);
    EXPECT_TRUE(pNode->IsDropEnabled());
    EXPECT_FALSE(Node(nPlain)->IsDropEnabled());
    tesk::Panel* pStrip = pNode->FindChildNamed("DropPanel");
    ASSERT_NE(pStrip, nullptr);
    EXPECT_EQ(pStrip->GetWide(), pNode->GetWide());
    EXPECT_EQ(pStrip->GetTall(), 3);
    // Empty, which does not matter here: the answer comes from the tree's override, and that does
    // not look at the list.
    CUtlGrowArray<KeyValues*> dragged;
    EXPECT_TRUE(pNode->AcceptsDrop(dragged));
    EXPECT_TRUE(pStrip->AcceptsDrop(dragged));
    // The node is asked first and its strip second, and both name the same item; the flag alone
    // tells the two apart.
    EXPECT_EQ(m_pTree->m_DropQueries, (std::vector<std::string>{std::to_string(nItem) + " node",
                                                                std::to_string(nItem) + " strip"}));
}

// ---- Repaints and the factory ----

TEST_F(TreeViewTest, IdleFramesPaintNothingAndEveryChangeOfTheRowsPaints)
{
    MakeSmallTree();
    // The idle entries after the changes matter as much as the changes: a tree that went on
    // painting after its first repaint would fail there.
    ExpectRepaints({
        {"an idle frame", [] {}, false},
        {"a selection", [this] { m_pTree->AddSelectedItem(m_nA1, true); }, true},
        {"the same selection moved to the head", [this] { m_pTree->AddSelectedItem(m_nA1, false); },
         true},
        {"after it", [] {}, false},
        {"a collapse", [this] { m_pTree->ExpandItem(m_nA, false); }, true},
        {"a new row", [this] { Add("new", m_nRoot); }, true},
        {"a removed row", [this] { m_pTree->RemoveItem(m_nB, false, false); }, true},
        {"after them", [] {}, false},
    });
}

TEST_F(TreeViewTest, TheFactoryMakesAnEmptyTree)
{
    tesk::Panel* pPanel = tesk::InstancePanel("treeview");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_STREQ(pPanel->GetClassName(), "TreeView");
    EXPECT_EQ(static_cast<tesk::TreeView*>(pPanel)->GetRootItemIndex(), -1);
    // The panel was made without a parent, so no tree deletes it and the test has to.
    delete pPanel;
}

// A tree of two levels with two selected rows, one collapsed branch and a scroll bar.
class TreeViewPictureTest : public PanelTreeTest
{
  protected:
    // The tree is 200 x 130 at (10, 10), so the picture takes in a margin of 10 pixels on every
    // side.
    static constexpr int kWide = 220, kTall = 150;
    // Glyph edges only: one character covers more.
    static constexpr int kAllowedDiffering = 12;

    void SetUp() override
    {
        PanelTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        // Puts the cursor in the corner of the 640 x 480 screen, away from the tree, so that it
        // cannot affect the picture.
        User().MoveTo(639, 479);
        m_pTree = new tesk::TreeView(m_pRoot, "tree");
        m_pTree->SetBounds(10, 10, 200, 130);
        const int nRoot = Add("maps", -1);
        const int nHarbour = Add("harbour", nRoot);
        Add("harbour_night", nHarbour);
        m_nSelected = Add("harbour_day", nHarbour);
        const int nCrater = Add("crater", nRoot);
        Add("crater_b", nCrater);
        // With these four the open tree has nine rows: maps, harbour and its two children, the
        // closed crater, and these.
        for (const char* pszText : {"alpine", "bunker", "canal", "docks"})
            Add(pszText, nRoot);
        m_pTree->ExpandItem(nRoot, true);
        m_pTree->ExpandItem(nHarbour, true);
        m_pTree->AddSelectedItem(nCrater, true, false);
        m_pTree->AddSelectedItem(m_nSelected, false, false);
        Frame(3);
    }
    int Add(const char* pszText, int nParent) { return AddTreeItem(m_pTree, pszText, nParent); }

    tesk::TreeView* m_pTree = nullptr;
    int m_nSelected = -1;
};

TEST_F(TreeViewPictureTest, ATreeWithASelectionMatchesTheReferencePicture)
{
    // A missing reference, or one of another size, gives -1, which would pass the upper limit on
    // the next line; this check makes it fail.
    EXPECT_GE(CountDifferingFromReference("tree_view.png", kWide, kTall, 24), 0);
    EXPECT_LE(CountDifferingFromReference("tree_view.png", kWide, kTall, 24), kAllowedDiffering);
    m_pTree->RemoveSelectedItem(m_nSelected);
    Frame();
    // Shows that the allowance is not too wide: with one selected row fewer the picture has to
    // differ by more than it permits.
    EXPECT_GT(CountDifferingFromReference("tree_view.png", kWide, kTall, 24), kAllowedDiffering);
}

} // namespace
} // namespace toolkit_test
