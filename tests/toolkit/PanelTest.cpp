// Panel life on the real UI core: a new panel's defaults and first frame, action signals,
// deletion, the children a dying panel takes with it, and the frame walk passing over panels
// that have nothing to do.
#include "toolkit/Panel.h"

#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/itesktest.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Button.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"
#include "toolkit/TextEntry.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

// Records the messages it receives (and, with a call log, its scheme, layout and paint calls);
// counts destructor runs.
class RecordingPanel : public tesk::Panel
{
  public:
    // Both logs belong to the test and must outlive the panel, because they are kept as plain
    // pointers. A null log turns that kind of recording off.
    RecordingPanel(tesk::Panel* pParent, const char* pszName, std::vector<std::string>* pLog,
                   std::vector<std::string>* pCalls = nullptr)
        : tesk::Panel(pParent, pszName), m_pLog(pLog), m_pCalls(pCalls)
    {
    }
    // Counts each run of the destructor, whether the test, a dying parent or the deletion queue
    // caused it.
    ~RecordingPanel() override { ++s_nDestroyed; }

    void ApplyScheme(ITeskScheme* pScheme) override
    {
        // The base class goes first so that the panel really takes its colours; the tests check
        // them after the frame.
        tesk::Panel::ApplyScheme(pScheme);
        Call("ApplyScheme");
    }
    // Layout and paint are only noted and do not go on to the base class.
    void PerformLayout() override { Call("PerformLayout"); }
    void Paint() override { Call("Paint"); }
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override
    {
        // An entry reads "t0:Signal+panel": the receiver's name, the message name, and whether the
        // message carries a sender.
        std::string entry = std::string(GetName()) + ":" + pMessage->KeyName();
        // The key is looked up before it is read, so a message without a "panel" key gets no
        // suffix while one with a null pointer gets "+null".
        if (pMessage->FindChild("panel"))
            entry += pMessage->ReadPointer("panel") ? "+panel" : "+null";
        Note(entry);
        // Passed on after noting, so the log shows the order of arrival even when handling a
        // message sets off further ones.
        tesk::Panel::DispatchPanelMessage(pMessage, hFrom);
    }

    // Shared by all panels of this class and kept from test to test, so a test that reads it sets
    // it to 0 first.
    static int s_nDestroyed;

  private:
    void Note(const std::string& entry)
    {
        if (m_pLog)
            m_pLog->push_back(entry);
    }
    void Call(const std::string& entry)
    {
        if (m_pCalls)
            m_pCalls->push_back(entry);
    }
    std::vector<std::string>* m_pLog;
    std::vector<std::string>* m_pCalls;
};
int RecordingPanel::s_nDestroyed = 0;

using PanelLifeTest = PanelTreeTest;

// Checks the state straight after construction, then what one frame does with it. The panel has no
// message log here, only the call log.
TEST_F(PanelLifeTest, NewPanelHasTheDefaultsAndItsFirstFrameAppliesSchemeAndLayoutBeforePaint)
{
    std::vector<std::string> log;
    auto* pPanel = new RecordingPanel(m_pRoot, "fresh", nullptr, &log);
    // Started at values that differ from the expected ones, so a getter that leaves them alone
    // cannot pass.
    int x = -1, y = -1, w = 0, t = 0;
    pPanel->GetBounds(x, y, w, t);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(t, 24);
    EXPECT_EQ(pPanel->GetCursor(), CURSOR_ARROW);
    EXPECT_EQ(pPanel->GetAlpha(), 255.0f);
    EXPECT_EQ(pPanel->GetPaintBackgroundType(), 0);
    EXPECT_EQ(pPanel->GetPinCorner(), 4);
    EXPECT_EQ(pPanel->GetAutoResize(), 0);
    EXPECT_EQ(pPanel->GetRoundedCorners(), 15);
    // Includes the three pending bits 0x0380 for layout, scheme and defaults, which the check
    // after the frame expects to be cleared.
    EXPECT_EQ(pPanel->GetFlags(), 0x07DC);
    EXPECT_EQ(pPanel->GetSettingsFlags(), 2);
    EXPECT_EQ(pPanel->GetBuildModeFlags(), 1);
    EXPECT_EQ(pPanel->GetTabPosition(), 0);
    EXPECT_EQ(pPanel->GetParent(), m_pRoot);
    EXPECT_STREQ(pPanel->GetClassName(), "Panel");
    EXPECT_STREQ(pPanel->GetName(), "fresh");
    EXPECT_EQ(pPanel->GetKeyBindingsContext(), -1);
    EXPECT_TRUE(pPanel->IsAutoDelete());

    Frame();
    // The frame updates before it applies schemes; both come before the first paint.
    EXPECT_EQ(log, (std::vector<std::string>{"PerformLayout", "ApplyScheme", "Paint"}));
    EXPECT_EQ(pPanel->GetFlags() & 0x0380, 0) << "layout, scheme and defaults no longer pending";
    // The scheme's panel colours and the default corner textures are in place.
    EXPECT_EQ(pPanel->GetBgColor(), m.m_pSchemes->GetSchemeData(m.m_hScheme)
                                        ->GetColor("Panel.BgColor", Color(255, 255, 255, 255)));
    int cw = 0, ct = 0;
    pPanel->GetCornerTextureSize(cw, ct);
    EXPECT_GT(cw, 0);
    EXPECT_GT(ct, 0);
}

// Runs m_Make once, inside its first ApplyScheme: a window opened while schemes are applied.
class SchemeMakerPanel : public tesk::Panel
{
  public:
    using tesk::Panel::Panel;
    void ApplyScheme(ITeskScheme* pScheme) override
    {
        tesk::Panel::ApplyScheme(pScheme);
        // The function is taken out of m_Make before it runs, so a scheme applied again, even from
        // inside it, does not run it a second time. An empty one is skipped.
        if (m_Make)
            std::exchange(m_Make, nullptr)();
    }
    std::function<void()> m_Make;
};

// A panel made while the frame applies schemes (from an ApplyScheme, a tick or a panel made so)
// is not painted, nor its window opened, before its own scheme and layout: it gets both in that
// frame, in the order every new panel gets them.
TEST_F(PanelLifeTest, APanelMadeAfterTheLayoutWalkGetsSchemeAndLayoutBeforeItsFirstPaint)
{
    struct Case
    {
        const char* pszName;
        bool bPopup;
        // With this set, the recording panel is made two steps deep: the maker's scheme makes the
        // popup, and the popup's own scheme makes the last panel, all within one frame.
        bool bGrandChild; // made by the made panel's own ApplyScheme
    };
    const Case cases[] = {
        {"child", false, false}, {"popup", true, false}, {"popup's own", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> log;
        auto* pMaker = new SchemeMakerPanel(m_pRoot, "maker");
        pMaker->SetBounds(0, 0, 200, 200);
        SchemeMakerPanel* pMade = nullptr;
        // The function captures the locals by reference, which holds because it runs inside the
        // Frame call below while they are still alive.
        pMaker->m_Make = [&] {
            pMade = new SchemeMakerPanel(c.bPopup ? nullptr : pMaker, "made");
            if (c.bPopup) {
                // The popup is made without a parent, turned into a popup, and only then put under
                // the maker, so it takes part in the frame as a window and is still deleted with
                // the maker.
                pMade->MakePopup(false, false);
                pMade->SetParent(pMaker);
            }
            pMade->SetBounds(10, 10, 100, 100);
            pMade->SetVisible(true);
            if (c.bGrandChild)
                pMade->m_Make = [&] { new RecordingPanel(pMade, "last", nullptr, &log); };
            else
                new RecordingPanel(pMade, "last", nullptr, &log);
        };
        Frame();
        // Shows that the frame really applied the maker's scheme; without it the flag check below
        // would use a null pointer.
        ASSERT_NE(pMade, nullptr);
        // One entry of each kind: the late panel gets its layout and scheme once, and the paint
        // does not come before them.
        EXPECT_EQ(log, (std::vector<std::string>{"PerformLayout", "ApplyScheme", "Paint"}));
        EXPECT_EQ(pMade->GetFlags() & 0x0380, 0) << "layout, scheme and defaults no longer pending";
        // Emptied so that the second frame is judged alone. An empty log then means no repeated
        // layout or scheme and also no repaint.
        log.clear();
        Frame();
        EXPECT_EQ(log, std::vector<std::string>{}) << "nothing pending in the next frame";
        // Takes the made panel and the recording panel along, as both are below it and are deleted
        // with their parent.
        delete pMaker;
    }
}

// Follows a signal from the sender through the message queue to the targets, with a fresh sender
// and fresh targets for each case.
TEST_F(PanelLifeTest, ActionSignalsReachTheLiveTargetsOnlyAndNeverInsideTheCall)
{
    struct Case
    {
        const char* pszName;
        int nTargets;
        bool bFirstGone;
        bool bBlocked;
        // Delivery runs from the last added target back to the first, so three targets give t2,
        // t1, t0.
        std::vector<std::string> expected; // in delivery order
    };
    const Case cases[] = {
        {"no targets", 0, false, false, {}},
        {"one target", 1, false, false, {"t0:Signal+panel"}},
        {"two targets", 2, false, false, {"t1:Signal+panel", "t0:Signal+panel"}},
        {"three targets",
         3,
         false,
         false,
         {"t2:Signal+panel", "t1:Signal+panel", "t0:Signal+panel"}},
        {"first target gone", 3, true, false, {"t2:Signal+panel", "t1:Signal+panel"}},
        {"signals blocked", 3, false, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        auto* pSender = new RecordingPanel(m_pRoot, "sender", nullptr);
        std::vector<RecordingPanel*> targets;
        for (int i = 0; i < c.nTargets; ++i) {
            const std::string name = "t" + std::to_string(i);
            targets.push_back(new RecordingPanel(m_pRoot, name.c_str(), &log));
            pSender->AddActionSignalTarget(targets.back());
            // Adding the same target again must change nothing; the count right after the loop
            // would be twice as high otherwise.
            pSender->AddActionSignalTarget(targets.back()); // no duplicates
        }
        EXPECT_EQ(pSender->GetActionSignalTargetCount(), c.nTargets) << c.pszName;
        // Deleted after it was added, so the sender still has it on its list when the signal is
        // posted and has to pass it over.
        if (c.bFirstGone)
            delete targets[0];
        pSender->SetActionSignalsBlocked(c.bBlocked);
        // Measured as a difference, since other panels may have messages of their own waiting in
        // the queue.
        const int nQueuedBefore = m.m_pTest->GetQueuedMessageCount();
        pSender->PostActionSignal(new KeyValues("Signal"));
        // Delivery inside the call would let a target delete the sender while it is still going
        // through its list.
        EXPECT_TRUE(log.empty()) << c.pszName << ": delivered inside the call";
        EXPECT_EQ(m.m_pTest->GetQueuedMessageCount() - nQueuedBefore,
                  static_cast<int>(c.expected.size()))
            << c.pszName;
        Frame();
        EXPECT_EQ(log, c.expected) << c.pszName;
        delete pSender;
        // Starts at 1 when the first target is already gone, so that it is not deleted twice.
        for (int i = c.bFirstGone ? 1 : 0; i < c.nTargets; ++i)
            delete targets[i];
    }
}

TEST_F(PanelLifeTest, ACommandComesBackToTheTargetsAsAMessageOfItsOwnName)
{
    std::vector<std::string> log;
    auto* pTarget = new RecordingPanel(m_pRoot, "owner", &log);
    auto* pButton = new tesk::Panel(m_pRoot, "button");
    pButton->AddActionSignalTarget(pTarget);
    // Posted to the button itself. Its handling turns the value "Close" into the name of a new
    // message and posts that to its targets.
    m.m_pTesk->PostMessage(pButton->GetPanelHandle(), new KeyValues("Command", "command", "Close"),
                           0);
    // The trip takes two frames: the first delivers "Command" to the button and queues "Close",
    // the second delivers "Close" to the target. That is why the log is still empty in between.
    Frame();
    EXPECT_TRUE(log.empty());
    Frame();
    EXPECT_EQ(log, std::vector<std::string>{"owner:Close+panel"});
}

TEST_F(PanelLifeTest, MarkForDeletionDeletesOnceAtTheSafePointOrAtOnceWhenStopped)
{
    struct Case
    {
        const char* pszName;
        bool bRunning;
        int nMarks;
        // While the core runs, the panel lives on until the frame, so the count in the call is 0.
        // When stopped there is no frame to wait for and it is 1 at once.
        int nDestroyedInCall;
    };
    const Case cases[] = {
        {"running", true, 1, 0},
        {"running, marked twice", true, 2, 0},
        {"stopped", false, 1, 1},
    };
    for (const Case& c : cases) {
        RecordingPanel::s_nDestroyed = 0;
        auto* pPanel = new RecordingPanel(m_pRoot, "doomed", nullptr);
        // Stopped after the panel was made and before it is marked, so that only the deletion
        // meets the stopped state.
        if (!c.bRunning)
            m.m_pTesk->Stop();
        pPanel->MarkForDeletion();
        // Only done while running, because in the stopped case the first call has already deleted
        // the panel and the pointer is dead.
        if (c.nMarks > 1 && c.bRunning)
            pPanel->MarkForDeletion();
        EXPECT_EQ(RecordingPanel::s_nDestroyed, c.nDestroyedInCall) << c.pszName;
        // Started again so that the frame below and the next case find a running core.
        if (!c.bRunning)
            m.m_pTesk->Start();
        else
            EXPECT_EQ(m.m_pTest->GetPendingDeletionCount(), 1) << c.pszName;
        Frame();
        // Exactly one run in all cases: a second mark does not queue a second deletion, and the
        // frame does not delete again what went at once.
        EXPECT_EQ(RecordingPanel::s_nDestroyed, 1) << c.pszName;
    }
}

TEST_F(PanelLifeTest, ADyingParentDeletesItsAutoDeleteChildrenAndDetachesTheOthers)
{
    RecordingPanel::s_nDestroyed = 0;
    auto* pParent = new RecordingPanel(m_pRoot, "parent", nullptr);
    auto* pOwned = new RecordingPanel(pParent, "owned", nullptr);
    auto* pKept = new RecordingPanel(pParent, "kept", nullptr);
    auto* pGrandChild = new RecordingPanel(pOwned, "grandchild", nullptr);
    // Set on one child only, so the two kinds of children can be compared under the same parent.
    pKept->SetAutoDelete(false);
    (void)pGrandChild;
    const int nLiveBefore = m.m_pTest->GetLivePanelCount();

    delete pParent;
    EXPECT_EQ(RecordingPanel::s_nDestroyed, 3) << "parent, owned child and its child";
    // The live count drops by the same 3 as the destructor count, so the kept child is still known
    // to the core.
    EXPECT_EQ(m.m_pTest->GetLivePanelCount(), nLiveBefore - 3);
    EXPECT_EQ(pKept->GetParentHandle(), 0u);
    EXPECT_TRUE(pKept->IsVisible());
    // With its parent gone and automatic deletion off, the test has to delete this panel itself.
    delete pKept;
}

TEST_F(PanelLifeTest, StaleHandlesResolveToNothing)
{
    auto* pPanel = new tesk::Panel(m_pRoot, "short-lived");
    // Keeps a handle in place of a pointer, so it can be asked about the panel after the panel is
    // gone.
    tesk::SafePanelHandle hSafe(pPanel);
    EXPECT_EQ(hSafe.Get(), pPanel);
    auto* pOther = new tesk::Panel(m_pRoot, "other");
    pOther->SetBackgroundCutoutPanel(pPanel);
    pOther->SetDoubleClickReceiver(pPanel);
    delete pPanel;
    // Asked before the handle is read: once the panel is gone it yields a null pointer, and its
    // handle then reads 0.
    EXPECT_EQ(hSafe.Get(), nullptr);
    EXPECT_EQ(hSafe.GetHandle(), 0u);
    Frame(); // paints the panel whose cut-out is gone
    EXPECT_EQ(m_pRoot->FindChildNamed("short-lived"), nullptr);
    // The panel was named "other", so this also shows that the search by name ignores case.
    EXPECT_EQ(m_pRoot->FindChildNamed("OTHER"), pOther);
}

// Frame updates, counted: a class that adds to them without the class macro, one declared with
// it, and a class that adds to them below a declared class that does not.
class CountingFramesPanel : public tesk::Panel
{
  public:
    using tesk::Panel::Panel;
    void OnFrameUpdate() override
    {
        // Counted first and then passed to the base class, so the panel still does its normal
        // frame work.
        ++m_nFrames;
        tesk::Panel::OnFrameUpdate();
    }
    int m_nFrames = 0;
};

class DeclaredCountingFramesPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(DeclaredCountingFramesPanel, tesk::Panel);

  public:
    using tesk::Panel::Panel;
    void OnFrameUpdate() override
    {
        ++m_nFrames;
        tesk::Panel::OnFrameUpdate();
    }
    int m_nFrames = 0;
};
// The class macro declares this function, so the class must define it even when it has nothing to
// add to the maps.
void DeclaredCountingFramesPanel::DeclareClassMaps(tesk::ClassMapBuilder<ThisClass>&) {}

// Has no class macro of its own, so the core has to notice the added frame update although the
// label class above it is declared.
class CountingFramesLabel : public tesk::Label
{
  public:
    using tesk::Label::Label;
    void OnFrameUpdate() override
    {
        ++m_nFrames;
        tesk::Label::OnFrameUpdate();
    }
    int m_nFrames = 0;
};

// Adds nothing to the frame update: the frame walk may pass it over between layouts.
class LayoutCountingPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(LayoutCountingPanel, tesk::Panel);

  public:
    using tesk::Panel::Panel;
    // Counts without calling the base class, so the number shows how often the frame found a
    // layout pending.
    void PerformLayout() override { ++m_nLayouts; }
    void ApplyScheme(ITeskScheme* pScheme) override
    {
        tesk::Panel::ApplyScheme(pScheme);
        ++m_nSchemes;
    }
    int m_nLayouts = 0;
    int m_nSchemes = 0;
};
void LayoutCountingPanel::DeclareClassMaps(tesk::ClassMapBuilder<ThisClass>&) {}

TEST_F(PanelLifeTest, HiddenPanelsThatAddToTheFrameUpdateGetItEveryFrame)
{
    auto* pPlain = new CountingFramesPanel(m_pRoot, "plain");
    auto* pDeclared = new DeclaredCountingFramesPanel(m_pRoot, "declared");
    auto* pBelow = new CountingFramesLabel(m_pRoot, "below", "text");
    auto* pHidden = new tesk::Panel(m_pRoot, "hidden");
    // Visible itself and hidden only through its parent, which is a different case from the four
    // panels hidden directly below.
    auto* pUnder = new CountingFramesPanel(pHidden, "under a hidden parent");
    for (tesk::Panel* pPanel : std::vector<tesk::Panel*>{pPlain, pDeclared, pBelow, pHidden})
        pPanel->SetVisible(false);
    // A few frames to get the first schemes and layouts out of the way before counting starts.
    Frame(3);
    const std::vector<int> before{pPlain->m_nFrames, pDeclared->m_nFrames, pBelow->m_nFrames,
                                  pUnder->m_nFrames};
    Frame(10);
    // Exactly ten for ten frames: a panel passed over would have fewer, one updated twice in a
    // frame would have more.
    EXPECT_EQ(pPlain->m_nFrames - before[0], 10);
    EXPECT_EQ(pDeclared->m_nFrames - before[1], 10);
    EXPECT_EQ(pBelow->m_nFrames - before[2], 10);
    EXPECT_EQ(pUnder->m_nFrames - before[3], 10);
}

TEST_F(PanelLifeTest, AnIdlePanelIsPassedOverUntilItHasWorkAndThenDoesItAtOnce)
{
    // Lets the panels that already exist finish their first work, so the busy count taken next is
    // a steady one.
    Frame(2);
    const int nBusyBefore = m.m_pTest->GetBusyPanelCount();
    auto* pPanel = new LayoutCountingPanel(m_pRoot, "idle");
    EXPECT_EQ(m.m_pTest->GetBusyPanelCount(), nBusyBefore + 1) << "a new panel has work";
    Frame(2);
    EXPECT_EQ(pPanel->m_nLayouts, 1);
    EXPECT_EQ(pPanel->m_nSchemes, 1);
    EXPECT_EQ(m.m_pTest->GetBusyPanelCount(), nBusyBefore) << "then nothing to do";

    struct Case
    {
        const char* pszChange;
        std::function<void()> change;
        // Totals since the panel was made and not counts per step. They start at 1 and 1 from the
        // first frames.
        int nLayouts, nSchemes; // after the next frame
    };
    // The order matters, since each step goes on from the state the last one left. The layout
    // asked for while hidden is held back, so the count stays at 3, and showing the panel brings
    // it to 4.
    const Case cases[] = {
        {"a layout asked for", [&] { pPanel->InvalidateLayout(); }, 2, 1},
        {"the scheme asked for again", [&] { pPanel->InvalidateLayout(false, true); }, 3, 2},
        {"a layout asked for while hidden",
         [&] {
             pPanel->SetVisible(false);
             pPanel->InvalidateLayout();
         },
         3, 2},
        {"shown again", [&] { pPanel->SetVisible(true); }, 4, 2},
        {"resized", [&] { pPanel->SetSize(90, 30); }, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszChange);
        c.change();
        Frame();
        EXPECT_EQ(pPanel->m_nLayouts, c.nLayouts);
        EXPECT_EQ(pPanel->m_nSchemes, c.nSchemes);
    }
    Frame();
    EXPECT_EQ(m.m_pTest->GetBusyPanelCount(), nBusyBefore);
    // Giving the panel a tooltip ends its idle state for good, so this comes last, after the check
    // that the count has returned to its start.
    pPanel->GetTooltip()->SetText("tip");
    Frame(2);
    EXPECT_GT(m.m_pTest->GetBusyPanelCount(), nBusyBefore) << "a tooltip runs every frame";
}

// Adds frame work of its own below the text entry, which says when it has some.
class CountingFramesEntry : public tesk::TextEntry
{
    DECLARE_TESK_PANEL(CountingFramesEntry, tesk::TextEntry);

  public:
    using tesk::TextEntry::TextEntry;
    void OnFrameUpdate() override
    {
        // Counts the frame updates that reach this class, to show it is not passed over along with
        // a plain text entry.
        ++m_nFrames;
        tesk::TextEntry::OnFrameUpdate();
    }
    int m_nFrames = 0;
};
void CountingFramesEntry::DeclareClassMaps(tesk::ClassMapBuilder<ThisClass>&) {}

class PaintCountingLabel : public tesk::Label
{
    DECLARE_TESK_PANEL(PaintCountingLabel, tesk::Label);

  public:
    using tesk::Label::Label;
    void Paint() override
    {
        // Counts repaints and then paints as usual; the test reads it to see whether a focus
        // change reached the label.
        ++m_nPaints;
        tesk::Label::Paint();
    }
    int m_nPaints = 0;
};
void PaintCountingLabel::DeclareClassMaps(tesk::ClassMapBuilder<ThisClass>&) {}

TEST_F(PanelLifeTest, ControlsThatWatchTheFocusAtTimesArePassedOverTheRestOfTheTime)
{
    // A root that records the focus its children ask for.
    auto* pWindow = new tesk::EditablePanel(nullptr, "window");
    pWindow->SetBounds(0, 0, 400, 300);
    // Makes the window the root, so the controls made below through m_pRoot become its children.
    ReplaceRoot(pWindow);
    auto* pEntry = new tesk::TextEntry(m_pRoot, "entry");
    pEntry->SetBounds(10, 10, 120, 24);
    pEntry->SetText("some text");
    auto* pLabel = new PaintCountingLabel(m_pRoot, "label", "Name:");
    pLabel->SetBounds(10, 40, 120, 24);
    auto* pBelow = new CountingFramesEntry(m_pRoot, "below");
    pBelow->SetBounds(10, 70, 120, 24);
    auto* pOther = new tesk::Button(m_pRoot, "other", "Other");
    pOther->SetBounds(10, 100, 120, 24);
    Frame(3);
    // Taken once everything has settled. It already includes the entry that counts its frames,
    // which stays busy throughout, so the cases measure only what is added to it.
    const int nIdle = m.m_pTest->GetBusyPanelCount();
    const int nBelowBefore = pBelow->m_nFrames;

    // The label shows whether the focus is in its associated control: it repaints when that
    // changes, and is passed over while it does not.
    struct Case
    {
        const char* pszChange;
        std::function<void()> change;
        // The entry is busy while it has both a selection to show and something to watch, so a
        // shown selection adds 1. The label adds nothing even with an associated control.
        int nBusy; // beyond the panels busy with neither
        bool bLabelPaints;
    };
    // These run as one sequence. The label repaints when the focus enters its associated control
    // and when it leaves, but not for a selection made while the focus stays. In the last step the
    // control is no longer associated, so the same focus change leaves the label alone.
    const Case cases[] = {
        {"a selection shown", [&] { pEntry->SelectAllText(false); }, 1, false},
        {"the selection gone", [&] { pEntry->SelectNone(); }, 0, false},
        {"an associated control", [&] { pLabel->SetAssociatedControl(pEntry); }, 0, false},
        {"the focus in it", [&] { pEntry->RequestFocus(); }, 0, true},
        {"a selection beside it", [&] { pEntry->SelectAllText(false); }, 1, false},
        {"the focus elsewhere", [&] { pOther->RequestFocus(); }, 0, true},
        {"both gone",
         [&] {
             pLabel->SetAssociatedControl(nullptr);
             pEntry->SelectNone();
         },
         0, false},
        {"the focus back without an associated control", [&] { pEntry->RequestFocus(); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszChange);
        const int nPaints = pLabel->m_nPaints;
        c.change();
        // Two frames per step, which the total at the end of the test counts on.
        Frame(2);
        EXPECT_EQ(m.m_pTest->GetBusyPanelCount() - nIdle, c.nBusy);
        EXPECT_EQ(pLabel->m_nPaints > nPaints, c.bLabelPaints);
    }
    // Confirms that the last step really moved the focus, so the missing repaint there comes from
    // the missing association.
    EXPECT_EQ(m.m_pInput->GetFocus(), pEntry->GetPanelHandle());
    // Two frames for each of the eight cases make 16 updates; the expected number follows the
    // table when cases are added.
    EXPECT_EQ(pBelow->m_nFrames - nBelowBefore, 2 * static_cast<int>(std::size(cases)))
        << "a class that adds frame work below the entry gets every frame update";
}

} // namespace
} // namespace toolkit_test
