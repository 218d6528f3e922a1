// Tab order through editable panels on the real UI core: Tab and Shift+Tab pressed as the OS
// sends them move the UI core's focus by tab position, wrap or hand over to the parent container
// and enter nested containers at the right end; the current default button follows the focus;
// nested requests end at their depth limit; a hidden focus moves on once; the default panel,
// hot keys and the current default button set by call.
#include "toolkit/FocusNavGroup.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "toolkit/Button.h"
#include "toolkit/Controls.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// A child that can be the default button and logs the messages it receives.
class DefaultButtonProbe : public MessageLogPanel
{
  public:
    DefaultButtonProbe(tesk::Panel* pParent, const char* pszName)
        : MessageLogPanel(pParent, pszName)
    {
    }
    bool QueryInfo(KeyValues* pOutData) override
    {
        if (K_CompareNoCase(pOutData->KeyName(), "CanBeDefaultButton") == 0) {
            pOutData->WriteInt("result", 1);
            return true;
        }
        return MessageLogPanel::QueryInfo(pOutData);
    }
    // The states of "SetAsCurrentDefaultButton" received, oldest first.
    std::vector<int> States() const
    {
        std::vector<int> states;
        for (KeyValues* pMessage : Named("SetAsCurrentDefaultButton"))
            states.push_back(pMessage->ReadInt("state", -1));
        return states;
    }
};

// A container that counts the next-focus requests that reach it and the deepest nesting seen.
class CountingContainer : public tesk::EditablePanel
{
  public:
    CountingContainer(tesk::Panel* pParent, const char* pszName)
        : tesk::EditablePanel(pParent, pszName)
    {
    }
    bool RequestFocusNext(PanelHandle hExisting) override
    {
        ++m_nRequests;
        m_nDeepest = std::max(m_nDeepest, tesk::FocusNavGroup::GetNestedRequestCount() + 1);
        return tesk::EditablePanel::RequestFocusNext(hExisting);
    }
    int m_nRequests = 0;
    int m_nDeepest = 0;
};

// A child that counts the focus requests it is given.
class FocusCounter : public tesk::Panel
{
  public:
    FocusCounter(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName) {}
    void RequestFocus(int nDirection) override
    {
        ++m_nRequests;
        tesk::Panel::RequestFocus(nDirection);
    }
    int m_nRequests = 0;
};

class FocusNavGroupTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        if (!m.m_pTesk)
            return;
        // The dialog is an active popup, so the UI core's focus follows its key focus chain.
        m_pDialog = new tesk::EditablePanel(nullptr, "dialog");
        m_pDialog->SetBounds(10, 10, 300, 200);
        m_pDialog->MakePopup(false, false);
        m.m_pSurface->MovePopupToFront(m_pDialog->GetPanelHandle());
        Frame();
    }
    void TearDown() override
    {
        // Lets go of keys a failed test left held.
        for (KeyCode nCode : {KEY_TAB, KEY_LSHIFT, KEY_ENTER})
            m.m_pTest->InjectKey(nCode, false);
        if (m.m_pTesk)
            Frame();
        delete m_pDialog;
        m_pDialog = nullptr;
        PanelTreeTest::TearDown();
    }

    tesk::Panel* AddChild(tesk::Panel* pParent, const char* pszName, int nTabPosition)
    {
        auto* pChild = new tesk::Panel(pParent, pszName);
        pChild->SetTabPosition(nTabPosition);
        return pChild;
    }
    // Gives the child the focus as a press would, and checks that the UI core agrees.
    void FocusOn(tesk::Panel* pChild)
    {
        pChild->RequestFocus(0);
        Frame();
        ASSERT_EQ(FocusName(), pChild->GetName());
    }
    void Tab(bool bShift) { User().Press(KEY_TAB, bShift ? SHIFT : 0); }
    std::string FocusName()
    {
        const PanelHandle hFocus = m.m_pInput->GetFocus();
        tesk::Panel* pFocus =
            hFocus ? g_pTeskPanel->GetPanelObject(hFocus, tesk::GetControlsModuleName()) : nullptr;
        return pFocus ? pFocus->GetName() : "(none)";
    }

    tesk::EditablePanel* m_pDialog = nullptr;
};

TEST_F(FocusNavGroupTest, TabAndShiftTabFollowTabPositionsAndWrapAtTheEnds)
{
    struct Case
    {
        const char* pszName;
        std::vector<int> positions; // children "p<position>", in child order
        int nFrom;
        bool bShift;
        bool bTopLevel; // nested in a container, but the focus stays inside
        int nExpected;
    };
    const Case cases[] = {
        {"next skips the missing 3 and 4", {1, 2, 5}, 2, false, false, 5},
        {"next from the last wraps", {1, 2, 5}, 5, false, false, 1},
        {"next wraps in a top-level group", {1, 2, 5}, 5, false, true, 1},
        {"child order does not matter", {5, 1, 2}, 2, false, false, 5},
        {"previous takes the exact position", {1, 3, 4}, 4, true, false, 3},
        {"previous takes the largest below", {1, 3, 4}, 3, true, false, 1},
        {"previous from the first wraps", {1, 3, 4}, 1, true, false, 4},
        {"previous wraps in a top-level group", {1, 3, 4}, 1, true, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::EditablePanel* pGroup = m_pDialog;
        tesk::Panel* pAfter = nullptr;
        if (c.bTopLevel) {
            // Without the switch, the outer container would take the focus to "after".
            pGroup = new tesk::EditablePanel(m_pDialog, "inner");
            pGroup->SetTabPosition(1);
            pAfter = AddChild(m_pDialog, "after", 2);
            pGroup->GetFocusNavGroup().SetFocusTopLevel(true);
        }
        tesk::Panel* pFrom = nullptr;
        std::vector<tesk::Panel*> children;
        for (int nPosition : c.positions) {
            const std::string name = "p" + std::to_string(nPosition);
            children.push_back(AddChild(pGroup, name.c_str(), nPosition));
            if (nPosition == c.nFrom)
                pFrom = children.back();
        }
        ASSERT_NE(pFrom, nullptr);
        FocusOn(pFrom);
        Tab(c.bShift);
        EXPECT_EQ(FocusName(), "p" + std::to_string(c.nExpected));
        for (tesk::Panel* pChild : children)
            delete pChild;
        if (c.bTopLevel) {
            delete pAfter;
            delete pGroup;
        }
    }
}

TEST_F(FocusNavGroupTest, HiddenDisabledAndUnnumberedChildrenAreSkipped)
{
    tesk::Panel* pFirst = AddChild(m_pDialog, "first", 1);
    AddChild(m_pDialog, "hidden", 2)->SetVisible(false);
    AddChild(m_pDialog, "disabled", 3)->SetEnabled(false);
    AddChild(m_pDialog, "unnumbered", 0);
    AddChild(m_pDialog, "last", 4);
    FocusOn(pFirst);
    Tab(false);
    EXPECT_EQ(FocusName(), "last");
    Tab(true);
    EXPECT_EQ(FocusName(), "first");
}

TEST_F(FocusNavGroupTest, ANestedContainerIsEnteredAtTheEndTheKeyComesFrom)
{
    // dialog: before (1), nested (2) holding n1 n2 n3, after (3).
    struct Case
    {
        const char* pszFrom;
        bool bShift;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"before", false, "n1"},
        {"after", true, "n3"}, // Shift+Tab into the container reaches its last control
        {"n1", false, "n2"},
        {"n3", false, "after"}, // past the container's end the dialog goes on
        {"n1", true, "before"},
        {"after", false, "before"},
    };
    tesk::Panel* pBefore = AddChild(m_pDialog, "before", 1);
    auto* pNested = new tesk::EditablePanel(m_pDialog, "nested");
    pNested->SetTabPosition(2);
    tesk::Panel* pAfter = AddChild(m_pDialog, "after", 3);
    tesk::Panel* pInner[3] = {AddChild(pNested, "n1", 1), AddChild(pNested, "n2", 2),
                              AddChild(pNested, "n3", 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszFrom) + (c.bShift ? " Shift+Tab" : " Tab"));
        tesk::Panel* pFrom = m_pDialog->FindChildNamed(c.pszFrom, true);
        ASSERT_NE(pFrom, nullptr);
        FocusOn(pFrom);
        Tab(c.bShift);
        EXPECT_EQ(FocusName(), c.pszExpected);
    }
    (void)pBefore;
    (void)pAfter;
    (void)pInner;
}

TEST_F(FocusNavGroupTest, TheCurrentDefaultButtonFollowsTheFocus)
{
    auto* pOk = new DefaultButtonProbe(m_pDialog, "ok");
    pOk->SetTabPosition(1);
    auto* pApply = new DefaultButtonProbe(m_pDialog, "apply");
    pApply->SetTabPosition(2);
    tesk::Panel* pField = AddChild(m_pDialog, "field", 3);
    tesk::FocusNavGroup& group = m_pDialog->GetFocusNavGroup();

    FocusOn(pOk);
    EXPECT_EQ(group.GetCurrentDefaultButton(), pOk->GetPanelHandle());
    EXPECT_EQ(pOk->States(), std::vector<int>{1});
    Tab(false);
    EXPECT_EQ(FocusName(), "apply");
    EXPECT_EQ(group.GetCurrentDefaultButton(), pApply->GetPanelHandle());
    EXPECT_EQ(pOk->States(), (std::vector<int>{1, 0})) << "the previous one is told";
    EXPECT_EQ(pApply->States(), std::vector<int>{1});

    // A focus that cannot be default hands the part back to the default button.
    group.SetDefaultButton(pOk);
    Frame();
    pOk->Clear();
    pApply->Clear();
    group.SetCurrentDefaultButton(pApply->GetPanelHandle(), false);
    Tab(false);
    EXPECT_EQ(FocusName(), "field");
    EXPECT_EQ(group.GetCurrentDefaultButton(), pOk->GetPanelHandle());
    EXPECT_EQ(pOk->States(), std::vector<int>{1});
    EXPECT_EQ(pApply->States(), std::vector<int>{0});

    // Enter presses the current default button while it shows, else goes on to the parent.
    pOk->Clear();
    User().Press(KEY_ENTER);
    Frame();
    EXPECT_EQ(pOk->Count("Hotkey"), 1);
    pOk->SetVisible(false);
    Frame();
    User().Press(KEY_ENTER);
    Frame();
    EXPECT_EQ(pOk->Count("Hotkey"), 1) << "a hidden default button is not pressed";
    (void)pField;
}

TEST_F(FocusNavGroupTest, ContainersThatHandTheFocusBackAndForthStopAtTheDepthLimit)
{
    // The nested container has nothing to focus: it asks the dialog, which wraps to it again.
    auto* pDialog = new CountingContainer(nullptr, "counting");
    auto* pEmpty = new CountingContainer(pDialog, "empty");
    pEmpty->SetTabPosition(1);
    EXPECT_TRUE(pDialog->RequestFocusNext(0));
    // The nested container forwards while fewer than the limit run, so the nesting reaches the
    // limit and ends one past it.
    EXPECT_GE(pEmpty->m_nDeepest, tesk::FocusNavGroup::kMaxNestedRequests);
    EXPECT_LE(pEmpty->m_nDeepest, tesk::FocusNavGroup::kMaxNestedRequests + 1);
    EXPECT_LE(pEmpty->m_nRequests + pDialog->m_nRequests,
              2 * tesk::FocusNavGroup::kMaxNestedRequests);
    EXPECT_EQ(tesk::FocusNavGroup::GetNestedRequestCount(), 0);
    delete pDialog;
}

TEST_F(FocusNavGroupTest, AFocusThatIsNoLongerShownMovesOnOnce)
{
    auto* pFirst = new FocusCounter(m_pDialog, "first");
    pFirst->SetTabPosition(1);
    auto* pSecond = new FocusCounter(m_pDialog, "second");
    pSecond->SetTabPosition(2);
    tesk::FocusNavGroup& group = m_pDialog->GetFocusNavGroup();

    FocusOn(pFirst);
    pFirst->SetVisible(false);
    pFirst->m_nRequests = pSecond->m_nRequests = 0;
    EXPECT_EQ(group.GetCurrentFocus(), pSecond);
    Frame();
    EXPECT_EQ(FocusName(), "second");

    // With the whole dialog hidden no child is fully visible: one move, then the answer.
    pFirst->SetVisible(true);
    m_pDialog->SetVisible(false);
    pFirst->m_nRequests = pSecond->m_nRequests = 0;
    tesk::Panel* pFocus = group.GetCurrentFocus();
    EXPECT_TRUE(pFocus == pFirst || pFocus == pSecond);
    EXPECT_EQ(pFirst->m_nRequests + pSecond->m_nRequests, 1);
    EXPECT_EQ(m_pDialog->GetKeyFocusHandle(), pFocus->GetPanelHandle());
}

TEST_F(FocusNavGroupTest, TheDefaultPanelIsTheFirstAtPositionOneAndHotKeysFindShownEnabledLabels)
{
    tesk::FocusNavGroup& group = m_pDialog->GetFocusNavGroup();
    EXPECT_EQ(group.GetDefaultPanel(), nullptr);
    AddChild(m_pDialog, "two", 2);
    tesk::Panel* pOne = AddChild(m_pDialog, "one", 1);
    AddChild(m_pDialog, "again", 1);
    EXPECT_EQ(group.GetDefaultPanel(), pOne);

    auto* pSave = new tesk::Label(m_pDialog, "save", "&Save");
    auto* pOpen = new tesk::Label(m_pDialog, "open", "&Open");
    struct Case
    {
        const char* pszWhat;
        std::function<void()> change;
        kchar chKey;
        tesk::Panel* pFound;
    };
    const Case cases[] = {
        {"a label's hot key", [] {}, u's', pSave},
        {"another", [] {}, u'o', pOpen},
        {"no such key", [] {}, u'x', nullptr},
        {"a hidden label", [&] { pSave->SetVisible(false); }, u's', nullptr},
        {"a disabled label", [&] { pOpen->SetEnabled(false); }, u'o', nullptr},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(group.FindPanelByHotkey(c.chKey), c.pFound) << c.pszWhat;
    }
}

TEST_F(FocusNavGroupTest, TheFocusOnAButtonMakesItTheCurrentDefaultElseTheDefaultButtonIs)
{
    tesk::FocusNavGroup& group = m_pDialog->GetFocusNavGroup();
    auto* pOk = new tesk::Button(m_pDialog, "ok", "OK");
    auto* pOther = new tesk::Button(m_pDialog, "other", "Other");
    tesk::Panel* pField = AddChild(m_pDialog, "field", 1);
    group.SetDefaultButton(pOk);
    EXPECT_EQ(group.GetDefaultButton(), pOk->GetPanelHandle());
    struct Case
    {
        tesk::Panel* pFocus;
        tesk::Panel* pCurrent;
    };
    const Case cases[] = {{pField, pOk}, {pOther, pOther}, {pField, pOk}};
    for (const Case& c : cases) {
        EXPECT_EQ(group.SetCurrentFocus(c.pFocus->GetPanelHandle(), 0),
                  c.pCurrent->GetPanelHandle())
            << c.pFocus->GetName();
        EXPECT_EQ(group.GetCurrentFocus(), c.pFocus);
        EXPECT_EQ(group.GetCurrentDefaultButton(), c.pCurrent->GetPanelHandle());
    }
    EXPECT_EQ(group.GetDefaultButton(), pOk->GetPanelHandle()) << "the default itself stays";
}

} // namespace
} // namespace toolkit_test
