// Build-mode editing in a build group, on the real UI core with real (injected) input: the group
// asks its container for a dialog, which here only records the messages the group posts;
// selecting, dragging, resizing and nudging controls, snapping, the keys, the cursor, deleting
// the selection, the rulers, handing events on to an enclosing container's group and giving the
// modal panel back when build mode ends.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskinput.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Stands in for the build-mode dialog: keeps what the group posts and closes on "Close".
class FakeBuildDialog final : public MessageLogPanel
{
  public:
    FakeBuildDialog(tesk::Panel* pParent, int* pnClosed)
        : MessageLogPanel(pParent, "BuildModeDialog"), m_pnClosed(pnClosed)
    {
    }
    void OnCommand(const char* pszCommand) override
    {
        if (K_CompareNoCase(pszCommand, "Close") == 0) {
            ++*m_pnClosed;
            MarkForDeletion();
        }
    }

  private:
    int* m_pnClosed;
};

// A container whose "BuildDialog" query makes a FakeBuildDialog.
class EditHost final : public tesk::EditablePanel
{
  public:
    EditHost(tesk::Panel* pParent, const char* pszName) : tesk::EditablePanel(pParent, pszName) {}
    bool QueryInfo(KeyValues* pOutData) override
    {
        if (K_CompareNoCase(pOutData->KeyName(), "BuildDialog") == 0) {
            ++m_nDialogsMade;
            m_hDialog.Set(new FakeBuildDialog(this, &m_nClosed));
            pOutData->WritePointer("PanelPtr", m_hDialog.Get());
            return true;
        }
        return tesk::EditablePanel::QueryInfo(pOutData);
    }
    FakeBuildDialog* Dialog() { return static_cast<FakeBuildDialog*>(m_hDialog.Get()); }

    int m_nDialogsMade = 0;
    int m_nClosed = 0;

  private:
    tesk::SafePanelHandle m_hDialog;
};

// A control that counts what reaches its own handlers.
class EditProbe final : public tesk::Panel
{
  public:
    EditProbe(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName) {}
    void OnMousePressed(MouseCode) override { ++m_nPresses; }
    int m_nPresses = 0;
};

class BuildGroupEdit : public WindowTreeTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The container is the embedded panel, so the key focus follows its focus group.
        m_pHost = new EditHost(nullptr, "Host");
        ReplaceRoot(m_pHost);
        m_pHost->SetBounds(0, 0, 400, 300);
        m_pA = Control("A", 12, 20);
        m_pB = Control("B", 60, 20);
        m_pC = Control("C", 12, 60);
        Step();
    }
    void TearDown() override
    {
        if (m_pHost) {
            m_pHost->GetBuildGroup()->SetEnabled(false);
            // The cursor goes back to the corner, so no later test starts over a panel.
            User().MoveTo(639, 479);
        }
        WindowTreeTest::TearDown();
    }
    EditProbe* Control(const char* pszName, int x, int y)
    {
        auto* pControl = new EditProbe(m_pHost, pszName);
        pControl->SetBounds(x, y, 40, 16);
        return pControl;
    }
    tesk::BuildGroup* Group() { return m_pHost->GetBuildGroup(); }
    // Build mode on, with the dialog's first messages delivered and forgotten.
    void Enable(int nGrid = 1)
    {
        Group()->SetSnapGrid(nGrid, nGrid);
        Group()->SetEnabled(true);
        Step();
        ASSERT_NE(m_pHost->Dialog(), nullptr);
        m_pHost->Dialog()->Clear();
    }
    void MoveTo(tesk::Panel* pPanel, int dx, int dy)
    {
        int x = dx, y = dy;
        pPanel->LocalToScreen(x, y);
        User().MoveTo(x, y);
    }
    // A press 5 pixels into the panel, the cursor moved by (dx, dy) and, unless kept, the
    // release there.
    void Drag(tesk::Panel* pPanel, MouseCode nButton, int dx, int dy, bool bRelease = true)
    {
        int x = 5, y = 5;
        pPanel->LocalToScreen(x, y);
        User().MoveTo(x, y);
        User().ButtonDown(nButton);
        if (dx != 0 || dy != 0)
            User().MoveTo(x + dx, y + dy);
        if (bRelease) {
            User().ButtonUp(nButton);
            Step();
        }
    }
    static std::vector<int> Bounds(tesk::Panel* pPanel)
    {
        int x = 0, y = 0, w = 0, t = 0;
        pPanel->GetBounds(x, y, w, t);
        return {x, y, w, t};
    }

    EditHost* m_pHost = nullptr;
    EditProbe* m_pA = nullptr;
    EditProbe* m_pB = nullptr;
    EditProbe* m_pC = nullptr;
};

TEST_F(BuildGroupEdit, OnOpensTheDialogOnceAndOffClosesItAndFocusesTheContainer)
{
    EXPECT_FALSE(Group()->IsEnabled());
    Group()->SetEnabled(true);
    Group()->SetEnabled(true);
    Step();
    EXPECT_EQ(m_pHost->m_nDialogsMade, 1);
    ASSERT_NE(m_pHost->Dialog(), nullptr);
    EXPECT_TRUE(m_pHost->Dialog()->IsVisible());
    EXPECT_EQ(Group()->GetBuildDialog(), m_pHost->Dialog());
    EXPECT_EQ(Group()->GetCurrentPanel(), m_pHost);
    const std::vector<KeyValues*> active = m_pHost->Dialog()->Named("SetActiveControl");
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]->ReadPointer("PanelPtr"), m_pHost);
    EXPECT_TRUE(m_pA->IsBuildModeActive());

    Group()->SetEnabled(false);
    Step();
    EXPECT_EQ(m_pHost->m_nClosed, 1);
    EXPECT_EQ(Group()->GetBuildDialog(), nullptr);
    EXPECT_FALSE(m_pA->IsBuildModeActive());
    EXPECT_EQ(m.m_pInput->GetFocus(), m_pHost->GetPanelHandle());
}

TEST_F(BuildGroupEdit, LeavingBuildModeGivesBackTheModalPanelThatOpeningReleased)
{
    m.m_pInput->SetModalPanel(m_pHost->GetPanelHandle());
    Enable();
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u) << "the editor must get input";
    Group()->SetEnabled(false);
    Step();
    EXPECT_EQ(m.m_pInput->GetModalPanel(), m_pHost->GetPanelHandle());

    m.m_pInput->ReleaseModalPanel();
    Enable();
    Group()->SetEnabled(false);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u) << "nothing was modal, nothing becomes modal";
}

TEST_F(BuildGroupEdit, PressesSelectSwallowOrOpenTheNewControlMenu)
{
    auto* pUnnamed = new EditProbe(m_pHost, nullptr);
    pUnnamed->SetBounds(200, 200, 40, 16);
    struct Case
    {
        const char* pszWhat;
        tesk::Panel* pPanel;
        MouseCode nButton;
        std::vector<std::string> messages; // posted to the dialog, in order
        tesk::Panel* pCurrent;             // the current panel afterwards
    };
    const std::vector<std::string> names = {"SetActiveControl", "StoreUndo", "HideNewControlMenu",
                                            "ShowNewControlMenu"};
    const Case cases[] = {
        {"a control",
         m_pA,
         MOUSE_LEFT,
         {"HideNewControlMenu", "SetActiveControl", "StoreUndo"},
         m_pA},
        {"the current control again", m_pA, MOUSE_LEFT, {"HideNewControlMenu", "StoreUndo"}, m_pA},
        {"a right press on a control",
         m_pB,
         MOUSE_RIGHT,
         {"HideNewControlMenu", "SetActiveControl", "StoreUndo"},
         m_pB},
        {"a right press on the container", m_pHost, MOUSE_RIGHT, {"ShowNewControlMenu"}, m_pB},
        {"a left press on the container",
         m_pHost,
         MOUSE_LEFT,
         {"HideNewControlMenu", "SetActiveControl", "StoreUndo"},
         m_pHost},
        {"a panel without a name", pUnnamed, MOUSE_LEFT, {}, m_pHost},
    };
    Enable();
    for (const Case& c : cases) {
        m_pHost->Dialog()->Clear();
        const int nPressesBefore = m_pA->m_nPresses + m_pB->m_nPresses + pUnnamed->m_nPresses;
        if (c.pPanel == m_pHost) {
            // The container's own area, away from its controls.
            MoveTo(m_pHost, 300, 250);
            User().ButtonDown(c.nButton);
            User().ButtonUp(c.nButton);
            Step();
        } else {
            Drag(c.pPanel, c.nButton, 0, 0);
        }
        EXPECT_EQ(m_pHost->Dialog()->Sequence(names), c.messages) << c.pszWhat;
        EXPECT_EQ(Group()->GetCurrentPanel(), c.pCurrent) << c.pszWhat;
        EXPECT_EQ(m_pA->m_nPresses + m_pB->m_nPresses + pUnnamed->m_nPresses, nPressesBefore)
            << c.pszWhat << ": the group keeps presses from the controls";
        EXPECT_FALSE(Group()->IsPressUnderWay()) << c.pszWhat;
    }
    EXPECT_EQ(Group()->GetSelection()->Count(), 1);
    EXPECT_EQ((*Group()->GetSelection())[0].Get(), m_pHost) << "the container selects itself";
}

TEST_F(BuildGroupEdit, ShiftPressesSelectSeveralAndALeftDragMovesThemAllSnapped)
{
    Enable(4);
    User().Hold(SHIFT);
    Drag(m_pA, MOUSE_LEFT, 0, 0);
    Drag(m_pB, MOUSE_LEFT, 0, 0);
    Drag(m_pC, MOUSE_LEFT, 10, 7);
    User().LetGo(SHIFT);
    EXPECT_EQ(Group()->GetSelection()->Count(), 3);
    // Each moves by (10, 7) from where it was, then snaps down to the grid of 4.
    EXPECT_EQ(Bounds(m_pA), (std::vector<int>{20, 24, 40, 16}));
    EXPECT_EQ(Bounds(m_pB), (std::vector<int>{68, 24, 40, 16}));
    EXPECT_EQ(Bounds(m_pC), (std::vector<int>{20, 64, 40, 16}));
    EXPECT_GE(m_pHost->Dialog()->Count("UpdateControlData"), 1);
    EXPECT_GE(m_pHost->Dialog()->Count("EnableSaveButton"), 1);

    // Without Shift a press starts a new selection.
    Drag(m_pB, MOUSE_LEFT, 0, 0);
    EXPECT_EQ(Group()->GetSelection()->Count(), 1);
}

TEST_F(BuildGroupEdit, RightDragsResizeNeverBelowOnePixelAndShiftOrCtrlKeepAnEdge)
{
    struct Case
    {
        const char* pszWhat;
        int nHeld; // the modifiers held during the drag
        int dx, dy;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        {"wider and taller", 0, 20, 4, {12, 20, 60, 20}},
        {"narrower than a pixel", 0, -100, -50, {12, 20, 1, 1}},
        {"Shift keeps the width", SHIFT, -30, 9, {12, 20, 40, 25}},
        {"Ctrl keeps the height", CTRL, 7, -9, {12, 20, 47, 16}},
    };
    Enable();
    for (const Case& c : cases) {
        m_pA->SetBounds(12, 20, 40, 16);
        User().Hold(c.nHeld);
        Drag(m_pA, MOUSE_RIGHT, c.dx, c.dy);
        User().LetGo(c.nHeld);
        EXPECT_EQ(Bounds(m_pA), c.bounds) << c.pszWhat;
    }
}

TEST_F(BuildGroupEdit, ReleasingShiftDuringARightDragUpdatesTheSize)
{
    Enable();
    User().Hold(SHIFT);
    Drag(m_pA, MOUSE_RIGHT, 30, 0, false);
    EXPECT_EQ(m_pA->GetWide(), 40) << "Shift held keeps the width";
    User().LetGo(SHIFT);
    EXPECT_EQ(m_pA->GetWide(), 70) << "the release of Shift counts the move";
    User().ButtonUp(MOUSE_RIGHT);
    EXPECT_FALSE(Group()->IsPressUnderWay());
    EXPECT_EQ(m.m_pInput->GetMouseCapture(), 0u);
}

TEST_F(BuildGroupEdit, SnappingFollowsTheGridAndAGridOfOneChangesNothing)
{
    struct Case
    {
        int nGrid;
        std::vector<int> before;
        std::vector<int> after;
    };
    const Case cases[] = {
        {1, {13, 21, 37, 15}, {13, 21, 37, 15}},
        {4, {13, 21, 37, 15}, {12, 20, 36, 12}},
        {10, {13, 21, 37, 15}, {10, 20, 30, 10}},
        {8, {9, 9, 3, 3}, {8, 8, 1, 1}}, // would snap to nothing: kept at one pixel
    };
    for (const Case& c : cases) {
        Group()->SetSnapGrid(c.nGrid, c.nGrid);
        m_pA->SetBounds(c.before[0], c.before[1], c.before[2], c.before[3]);
        Group()->SnapToGrid(m_pA);
        EXPECT_EQ(Bounds(m_pA), c.after) << "grid " << c.nGrid;
    }
}

TEST_F(BuildGroupEdit, KeysNudgeResizeAndPostTheEditorsCommands)
{
    struct Case
    {
        const char* pszWhat;
        std::vector<int> held;
        int nKey;
        std::vector<int> bounds; // of A, which starts at (12, 20, 40, 16) with a grid of 2
        std::vector<std::string> messages;
    };
    const std::vector<std::string> names = {"DeletePanel",      "Copy",      "Paste", "Undo",
                                            "SetActiveControl", "PanelMoved"};
    const std::vector<std::string> moved = {"SetActiveControl", "PanelMoved"};
    const Case cases[] = {
        {"up", {}, KEY_UP, {12, 18, 40, 16}, moved},
        {"down", {}, KEY_DOWN, {12, 22, 40, 16}, moved},
        {"left", {}, KEY_LEFT, {10, 20, 40, 16}, moved},
        {"right", {}, KEY_RIGHT, {14, 20, 40, 16}, moved},
        {"Shift+right widens", {KEY_LSHIFT}, KEY_RIGHT, {12, 20, 42, 16}, moved},
        {"Shift+up shortens", {KEY_RSHIFT}, KEY_UP, {12, 20, 40, 14}, moved},
        {"Delete", {}, KEY_DELETE, {12, 20, 40, 16}, {"DeletePanel"}},
        {"Ctrl+C", {KEY_LCONTROL}, KEY_C, {12, 20, 40, 16}, {"Copy"}},
        {"Ctrl+V", {KEY_RCONTROL}, KEY_V, {12, 20, 40, 16}, {"Paste"}},
        {"Ctrl+Z", {KEY_LCONTROL}, KEY_Z, {12, 20, 40, 16}, {"Undo"}},
        {"C alone", {}, KEY_C, {12, 20, 40, 16}, {}},
    };
    Enable(2);
    Drag(m_pA, MOUSE_LEFT, 0, 0);
    for (const Case& c : cases) {
        m_pA->SetBounds(12, 20, 40, 16);
        m_pHost->Dialog()->Clear();
        for (int nKey : c.held)
            User().KeyDown(nKey);
        User().Press(c.nKey);
        for (int nKey : c.held)
            User().KeyUp(nKey);
        EXPECT_EQ(Bounds(m_pA), c.bounds) << c.pszWhat;
        EXPECT_EQ(m_pHost->Dialog()->Sequence(names), c.messages) << c.pszWhat;
    }
}

TEST_F(BuildGroupEdit, ArrowResizingStopsAtOnePixel)
{
    Enable();
    Drag(m_pA, MOUSE_LEFT, 0, 0);
    m_pA->SetBounds(12, 20, 1, 1);
    User().Hold(SHIFT);
    for (int nKey : {KEY_LEFT, KEY_UP, KEY_LEFT})
        User().Press(nKey);
    User().LetGo(SHIFT);
    EXPECT_EQ(Bounds(m_pA), (std::vector<int>{12, 20, 1, 1}));
}

TEST_F(BuildGroupEdit, TypedCharactersAreSwallowedAndCtrlShiftAltBActivatesAContainerAgain)
{
    auto* pInner = new tesk::EditablePanel(m_pHost, "Inner");
    pInner->SetBounds(200, 100, 100, 100);
    Enable();
    Drag(pInner, MOUSE_LEFT, 0, 0);
    ASSERT_EQ(Group()->GetCurrentPanel(), pInner);
    EXPECT_TRUE(Group()->KeyTyped('x', pInner));
    EXPECT_FALSE(pInner->GetBuildGroup()->IsEnabled());
    User().Hold(CTRL | SHIFT | ALT);
    EXPECT_TRUE(Group()->KeyCodeTyped(KEY_B, pInner));
    User().LetGo(CTRL | SHIFT | ALT);
    EXPECT_TRUE(pInner->GetBuildGroup()->IsEnabled()) << "the inner container's own build mode";
    pInner->GetBuildGroup()->SetEnabled(false);
}

TEST_F(BuildGroupEdit, WithoutItsOwnDialogAGroupHandsEventsToTheEnclosingContainersGroup)
{
    auto* pInner = new tesk::EditablePanel(m_pHost, "Inner");
    pInner->SetBounds(200, 100, 100, 100);
    auto* pDeep = new EditProbe(pInner, "Deep");
    pDeep->SetBounds(10, 10, 40, 16);
    ASSERT_EQ(tesk::BuildGroup::FromHandle(pDeep->GetBuildGroupHandle()), pInner->GetBuildGroup());
    Enable();
    // The inner container is in its own group: a press on it goes on to the outer group, which
    // selects it, and the container still handles it.
    EXPECT_FALSE(pInner->GetBuildGroup()->MousePressed(MOUSE_LEFT, pInner));
    EXPECT_EQ(Group()->GetCurrentPanel(), pInner);
    Group()->MouseReleased(MOUSE_LEFT, pInner);
    // A control of the inner group whose parent holds that same group: the press is its own.
    Drag(pDeep, MOUSE_LEFT, 0, 0);
    EXPECT_EQ(pDeep->m_nPresses, 1) << "the control handles the press";
    EXPECT_EQ(Group()->GetCurrentPanel(), pInner);
    // Without any build mode nothing is handed on.
    Group()->SetEnabled(false);
    Step();
    EXPECT_FALSE(pInner->GetBuildGroup()->MousePressed(MOUSE_LEFT, pInner));
    EXPECT_EQ(Group()->GetCurrentPanel(), nullptr);
}

TEST_F(BuildGroupEdit, TheCursorShowsWhereAPressWouldTakeThePanel)
{
    struct Case
    {
        int x, y; // inside A (40 x 16)
        CursorCode nCursor;
    };
    const Case cases[] = {
        {5, 5, CURSOR_SIZEALL},   {2, 0, CURSOR_SIZEALL}, {1, 3, CURSOR_SIZENWSE},
        {0, 4, CURSOR_SIZEWE},    {1, 11, CURSOR_SIZEWE}, {1, 12, CURSOR_SIZENESW},
        {0, 15, CURSOR_SIZENESW},
    };
    Enable();
    for (const Case& c : cases) {
        MoveTo(m_pA, c.x, c.y);
        EXPECT_EQ(Group()->GetCursor(m_pA), c.nCursor) << c.x << ", " << c.y;
    }
}

TEST_F(BuildGroupEdit, DeletingTheSelectionDeletesOnlyDeletableControls)
{
    m_pA->SetBuildModeDeletable(true);
    const tesk::SafePanelHandle hA(m_pA);
    Enable();
    User().Hold(SHIFT);
    Drag(m_pA, MOUSE_LEFT, 0, 0);
    Drag(m_pB, MOUSE_LEFT, 0, 0);
    User().LetGo(SHIFT);
    Group()->DeleteSelectedPanels();
    Step();
    EXPECT_EQ(hA.Get(), nullptr);
    EXPECT_EQ(m_pHost->FindChildNamed("B"), m_pB);
    EXPECT_EQ(Group()->GetSelection()->Count(), 1);
    EXPECT_EQ(Group()->GetCurrentPanel(), m_pHost);
    EXPECT_EQ(Group()->FindPanelNamed("A"), nullptr);
}

TEST_F(BuildGroupEdit, RulersMeasureTheCurrentControlsDistanceToTheEdges)
{
    const int nChildren = m_pHost->GetChildCount();
    Enable();
    Drag(m_pA, MOUSE_LEFT, 0, 0);
    Group()->ToggleRulers();
    EXPECT_TRUE(Group()->HasRulersOn());
    ASSERT_EQ(m_pHost->GetChildCount(), nChildren + 1 + 4) << "the dialog and four labels";
    Group()->DrawRulers();
    // A at (12, 20), 40 x 16.
    int W = 0, T = 0;
    m_pHost->GetSize(W, T);
    const std::string expected[] = {"12", "20", std::to_string(W - 52), std::to_string(T - 36)};
    for (int i = 0; i < 4; ++i) {
        auto* pLabel = dynamic_cast<tesk::Label*>(m_pHost->GetChild(nChildren + 1 + i));
        ASSERT_NE(pLabel, nullptr);
        char szText[16];
        pLabel->GetText(szText, sizeof(szText));
        EXPECT_EQ(szText, expected[i]) << "label " << i + 1;
        EXPECT_TRUE(pLabel->IsVisible());
    }
    int x = 0, y = 0;
    m_pHost->GetChild(nChildren + 3)->GetPos(x, y);
    EXPECT_EQ(y, 20 + 16 - 3) << "the right distance sits on the control's bottom edge";
    Drag(m_pA, MOUSE_LEFT, 0, 0);
    EXPECT_TRUE(Group()->MousePressed(MOUSE_LEFT, m_pHost->GetChild(nChildren + 1)))
        << "a press on a ruler label is swallowed";
    Group()->ToggleRulers();
    EXPECT_FALSE(m_pHost->GetChild(nChildren + 1)->IsVisible());
}

} // namespace
} // namespace toolkit_test
