// Layout files through an editable panel on the real UI core and file system: controls created,
// named and typed from their blocks, the container's own block, reloads, the search order of
// path IDs, "#base", conditions, "_minmode" keys, pinned children, dialog variables, controls
// set by name and saving.
#include "ToolkitTestSupport.h"
#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/Controls.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"
#include "toolkit/TextEntry.h"
#include "trovash/ifilesystem.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace toolkit_test {
namespace {

// A control that keeps what its layout block gave it and writes it back.
class LayoutProbe : public tesk::Panel
{
    // The macro declares DeclareClassMaps, which is why the class needs the definition that
    // follows it.
    DECLARE_TESK_PANEL(LayoutProbe, tesk::Panel);

  public:
    // Construction and destruction keep s_nLive in step, so that TearDown can tell whether a
    // control outlived its dialog.
    LayoutProbe() { ++s_nLive; }
    ~LayoutProbe() override { --s_nLive; }
    void ApplyResourceSettings(KeyValues* pBlock) override
    {
        tesk::Panel::ApplyResourceSettings(pBlock);
        // Counts the blocks applied to this one object: a control that survives a second load
        // shows 2, one that was made again starts over at 1.
        ++m_nApplied;
        m_Value = pBlock->ReadString("probeValue");
        // Kept as the text in the block, not as the panel's width, so a test sees which key won
        // without any layout or scaling in between.
        m_Wide = pBlock->ReadString("wide");
    }
    void WriteResourceSettings(KeyValues* pBlock) override
    {
        tesk::Panel::WriteResourceSettings(pBlock);
        // Written after the base class's keys, so "probeValue" is the last key of a saved block;
        // the exact text compared in the saving test depends on this order.
        pBlock->WriteString("probeValue", m_Value.c_str());
    }
    void OnDialogVariables(KeyValues* pVariables) { m_Variables = pVariables->ReadString("name"); }

    // Shared by all probes and carried over from test to test, so a control left behind by one
    // test also fails the tests after it.
    static int s_nLive;
    int m_nApplied = 0;
    std::string m_Value;
    std::string m_Wide;
    std::string m_Variables;
};
int LayoutProbe::s_nLive = 0;

void LayoutProbe::DeclareClassMaps(tesk::ClassMapBuilder<LayoutProbe>& maps)
{
    // Binds the "DialogVariables" message to the handler; the tests of m_Variables rely on this
    // entry, as nothing here calls the handler directly.
    maps.Message<&LayoutProbe::OnDialogVariables>("DialogVariables", "");
}

// Registered on first use, after the toolkit's own table.
void RegisterProbeFactory()
{
    // A function-local static is constructed on the first call and not again, so SetUp can call
    // this before every test and still register the name once.
    static const tesk::CBuildFactoryHelper s_ProbeFactory(
        "LayoutProbe", []() -> tesk::Panel* { return new LayoutProbe(); });
}

// A container that keeps the value of its own block.
class ProbeDialog : public tesk::EditablePanel
{
    DECLARE_TESK_PANEL(ProbeDialog, tesk::EditablePanel);

  public:
    ProbeDialog(tesk::Panel* pParent, const char* pszName) : tesk::EditablePanel(pParent, pszName)
    {
    }
    void ApplyResourceSettings(KeyValues* pBlock) override
    {
        // The base class handles the block first; the value is then read from the same block,
        // which for this class is the one named like the dialog.
        tesk::EditablePanel::ApplyResourceSettings(pBlock);
        m_Value = pBlock->ReadString("probeValue");
    }
    std::string m_Value;
};

// The class handles no messages of its own, but the macro's declaration still needs a definition.
void ProbeDialog::DeclareClassMaps(tesk::ClassMapBuilder<ProbeDialog>&) {}

class LayoutFiles : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first: the file system and m_pRoot used further down belong to
        // it.
        PanelTreeTest::SetUp();
        RegisterProbeFactory();
        m_pTemp = std::make_unique<CTempFolder>("layout");
        m_Dir = m_pTemp->Path();
        // With an empty path the folders below would become "/mod" and "/skin" at the root of the
        // disk, so the set-up stops here.
        ASSERT_FALSE(m_Dir.empty());
        mkdir((m_Dir + "/mod").c_str(), 0700);
        mkdir((m_Dir + "/skin").c_str(), 0700);
        // Two folders under two path IDs let a test put files of the same name side by side and
        // see which one is taken.
        m.m_pFileSystem->AddSearchPath((m_Dir + "/mod").c_str(), "MOD");
        m.m_pFileSystem->AddSearchPath((m_Dir + "/skin").c_str(), "SKIN");
        // The name matters: a block called "Dialog" in a layout file is the container's own, not a
        // child's.
        m_pDialog = new ProbeDialog(m_pRoot, "Dialog");
    }
    void TearDown() override
    {
        // The dialog goes first, while the file system and the UI core are still up, then the
        // search paths, then the folder they point to. After a set-up that stopped early the
        // pointer is null and the delete does nothing.
        delete m_pDialog;
        m_pDialog = nullptr;
        m.m_pFileSystem->RemoveSearchPaths("MOD");
        m.m_pFileSystem->RemoveSearchPaths("SKIN");
        m_pTemp.reset();
        PanelTreeTest::TearDown();
        // Counted last, after the base fixture has taken down its tree, so that controls deleted
        // as late as that are not reported.
        EXPECT_EQ(LayoutProbe::s_nLive, 0) << "every created control is deleted with its dialog";
    }

    void Write(const std::string& folder, const std::string& name, const std::string& text)
    {
        // An expectation, not an assertion: the test goes on after a failed write, and the file's
        // name is in the message.
        EXPECT_TRUE(testsupport::WriteWholeFile(m_Dir + "/" + folder + "/" + name, text)) << name;
    }
    std::string Read(const std::string& folder, const std::string& name)
    {
        return testsupport::ReadWholeFile(m_Dir + "/" + folder + "/" + name);
    }
    LayoutProbe* Probe(const char* pszName)
    {
        // Null means either that no child has the name or that the child is not a LayoutProbe, so
        // a control of the wrong type fails the same checks as a missing one.
        return dynamic_cast<LayoutProbe*>(m_pDialog->FindChildNamed(pszName));
    }

    std::unique_ptr<CTempFolder> m_pTemp;
    std::string m_Dir;
    // Deleted by hand in TearDown; a test must not delete it itself.
    ProbeDialog* m_pDialog = nullptr;
};

TEST_F(LayoutFiles, ALoadCreatesNamesAndTypesControlsAndAppliesTheContainersOwnBlock)
{
    // One entry for each way a key can go: the container's own block with a control nested in it,
    // a plain control, a type name in another case, a type nobody registered, and a key that is a
    // value and not a block.
    Write("mod", "dialog.res", R"("dialog.res"
{
    "Dialog"  { "probeValue" "frame"  "Nested" { "ControlName" "LayoutProbe" "probeValue" "inner" } }
    "Title"   { "ControlName" "LayoutProbe" "fieldName" "Title" "probeValue" "one" }
    "Inner"   { "ControlName" "editablepanel" }
    "Ghost"   { "ControlName" "NoSuchControl" "probeValue" "x" }
    "plain"   "value"
}
)");
    m_pDialog->LoadControlSettings("dialog.res");

    EXPECT_EQ(m_pDialog->m_Value, "frame");
    EXPECT_EQ(m_pDialog->GetChildCount(), 3) << "Nested, Title and Inner; Ghost is not created";
    LayoutProbe* pTitle = Probe("Title");
    ASSERT_NE(pTitle, nullptr);
    EXPECT_STREQ(pTitle->GetClassName(), "LayoutProbe");
    EXPECT_EQ(pTitle->m_Value, "one");
    // The block is applied once, although the control is both created from it and set by it.
    EXPECT_EQ(pTitle->m_nApplied, 1);
    EXPECT_TRUE(pTitle->IsBuildModeDeletable());
    EXPECT_TRUE(pTitle->IsBuildModeEditable());
    EXPECT_TRUE(pTitle->IsAutoDelete());
    EXPECT_EQ(pTitle->GetActionSignalTargetCount(), 1) << "the container, once";
    // The control stores a handle, not a pointer; it must resolve to the group of the dialog that
    // loaded it.
    EXPECT_EQ(tesk::BuildGroup::FromHandle(pTitle->GetBuildGroupHandle()),
              m_pDialog->GetBuildGroup());
    ASSERT_NE(Probe("Nested"), nullptr) << "a control inside the container's block";
    EXPECT_EQ(Probe("Nested")->m_Value, "inner");
    tesk::Panel* pInner = m_pDialog->FindChildNamed("Inner");
    ASSERT_NE(pInner, nullptr);
    // The file says "editablepanel": the type is found ignoring case, and the class reports its
    // own spelling.
    EXPECT_STREQ(pInner->GetClassName(), "EditablePanel");
    EXPECT_EQ(m_pDialog->FindChildNamed("Ghost"), nullptr);
    EXPECT_STREQ(m_pDialog->GetBuildGroup()->GetResourceName(), "dialog.res");
}

// A block finds its control by name ignoring case, the container's own block too: no second
// control is made for a block whose name differs only in case.
TEST_F(LayoutFiles, BlocksFindTheirControlsByNameIgnoringCase)
{
    Write("mod", "dialog.res", R"("x" { "DIALOG" { "probeValue" "frame" }
                                        "titleINPUT" { "ControlName" "LayoutProbe" "probeValue" "one" } })");
    // Made by the test before the load, as a dialog makes its controls in its constructor.
    // Auto-delete lets it go with the dialog, which the count in TearDown needs.
    auto* pMine = new LayoutProbe();
    pMine->SetParent(m_pDialog);
    pMine->SetName("TitleInput");
    pMine->SetAutoDelete(true);
    m_pDialog->LoadControlSettings("dialog.res");
    EXPECT_EQ(pMine->m_Value, "one");
    EXPECT_EQ(pMine->m_nApplied, 1);
    // A search that minded case would miss "TitleInput" for the block "titleINPUT" and make a
    // second control, giving 2.
    EXPECT_EQ(m_pDialog->GetChildCount(), 1) << "no control made for the block";
    EXPECT_EQ(m_pDialog->m_Value, "frame");
}

TEST_F(LayoutFiles, LoadingAgainRecreatesLoadedControlsAndReappliesTheDialogsOwn)
{
    Write("mod", "dialog.res", R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "one" }
                                        "Mine" { "ControlName" "LayoutProbe" "probeValue" "two" } })");
    auto* pMine = new LayoutProbe();
    pMine->SetParent(m_pDialog);
    pMine->SetName("Mine");
    pMine->SetAutoDelete(true);

    m_pDialog->LoadControlSettings("dialog.res");
    // A handle, not a raw pointer: it turns null when the panel is deleted, while a raw pointer
    // would dangle and might even equal the address of the new control.
    const tesk::SafePanelHandle hFirst(Probe("Title"));
    ASSERT_NE(hFirst.Get(), nullptr);
    EXPECT_EQ(pMine->m_Value, "two");

    m_pDialog->LoadControlSettings("dialog.res");
    // The old control has to be gone once a frame has run; the test does not ask for it to be gone
    // as soon as the load returns.
    Frame();
    EXPECT_EQ(hFirst.Get(), nullptr) << "the loaded control was deleted";
    ASSERT_NE(Probe("Title"), nullptr) << "and created again";
    EXPECT_EQ(Probe("Title")->m_Value, "one");
    EXPECT_EQ(Probe("Mine"), pMine) << "the dialog's own control stays";
    // The same object took its block in both loads. A control that had been made again would show
    // 1.
    EXPECT_EQ(pMine->m_nApplied, 2);
    EXPECT_EQ(m_pDialog->GetChildCount(), 2);

    // The file now has other contents under the same name, so the value "new" can only come from
    // reading the disk again.
    Write("mod", "dialog.res",
          R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "new" } })");
    // No name is passed: the group loads again what it remembers from the earlier loads.
    m_pDialog->GetBuildGroup()->ReloadControlSettings();
    Frame();
    ASSERT_NE(Probe("Title"), nullptr);
    EXPECT_EQ(Probe("Title")->m_Value, "new");
    EXPECT_EQ(m_pDialog->GetBuildGroup()->GetRegisteredFileCount(), 1) << "one name, kept once";
}

TEST_F(LayoutFiles, BadFilesChangeNothingOrKeepWhatWasRead)
{
    Write("mod", "dialog.res",
          R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "one" } })");
    m_pDialog->LoadControlSettings("dialog.res");
    LayoutProbe* pTitle = Probe("Title");
    ASSERT_NE(pTitle, nullptr);

    struct Case
    {
        const char* pszWhat;
        const char* pszFile;
    };
    // The first file is not written at all, the second has no bytes; both must leave the earlier
    // layout alone.
    const Case missing[] = {{"a missing file", "missing.res"}, {"an empty file", "empty.res"}};
    Write("mod", "empty.res", "");
    for (const Case& c : missing) {
        m_pDialog->LoadControlSettings(c.pszFile);
        Frame();
        // The same pointer and a count still at 1 show that the control was neither made again nor
        // given its block a second time.
        EXPECT_EQ(Probe("Title"), pTitle) << c.pszWhat;
        EXPECT_EQ(pTitle->m_nApplied, 1) << c.pszWhat;
        // A load that read nothing must not take over the resource name, which still belongs to
        // the layout on screen.
        EXPECT_STREQ(m_pDialog->GetBuildGroup()->GetResourceName(), "dialog.res") << c.pszWhat;
    }

    // The text ends inside the second block, after a key without a value. The first block is
    // complete by then and must still give its control.
    Write("mod", "broken.res", R"("x" { "First" { "ControlName" "LayoutProbe" "probeValue" "ok" }
                                        "Second" { "ControlName" "LayoutProbe" "probeValue" )");
    m_pDialog->LoadControlSettings("broken.res");
    Frame();
    ASSERT_NE(Probe("First"), nullptr) << "what was read before the error";
    EXPECT_EQ(Probe("First")->m_Value, "ok");
}

TEST_F(LayoutFiles, PathIdsDecideWhichFileIsRead)
{
    // Each value says which folder its file is in, so the control's value tells which file was
    // read.
    Write("skin", "both.res",
          R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "skin" } })");
    Write("mod", "both.res",
          R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "mod" } })");
    Write("mod", "modonly.res",
          R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "mod only" } })");
    Write("skin", "skinonly.res",
          R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "skin only" } })");
    struct Case
    {
        const char* pszFile;
        const char* pszPathID;
        const char* pszValue; // null: nothing is read
    };
    // Without a path ID the file under SKIN wins, and MOD is used when SKIN lacks it. With an ID
    // just that folder is searched: "skinonly.res" under MOD finds nothing, though SKIN has it.
    const Case cases[] = {
        {"both.res", nullptr, "skin"},        {"both.res", "MOD", "mod"},
        {"modonly.res", nullptr, "mod only"}, {"skinonly.res", nullptr, "skin only"},
        {"skinonly.res", "MOD", nullptr},     {"both.res", "SKIN", "skin"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case: a load that finds no file keeps the controls of the load
        // before, so a shared dialog would still have a "Title" where the case expects none.
        auto* pDialog = new ProbeDialog(m_pRoot, "Other");
        pDialog->LoadControlSettings(c.pszFile, c.pszPathID);
        auto* pTitle = dynamic_cast<LayoutProbe*>(pDialog->FindChildNamed("Title"));
        const std::string what = std::string(c.pszFile) + " " + (c.pszPathID ? c.pszPathID : "-");
        if (c.pszValue) {
            ASSERT_NE(pTitle, nullptr) << what;
            EXPECT_EQ(pTitle->m_Value, c.pszValue) << what;
        } else {
            EXPECT_EQ(pTitle, nullptr) << what;
        }
        delete pDialog;
    }
}

TEST_F(LayoutFiles, BaseFilesAndConditionsFillAndOverrideBlocks)
{
    Write("mod", "base.res", R"("b" { "Title" { "ControlName" "LayoutProbe" "probeValue" "base" }
                                      "FromBase" { "ControlName" "LayoutProbe" "probeValue" "b" } })");
    // "Title" is in both files and "FromBase" in the base alone, so one block shows overriding and
    // the other filling in. The "if_small" block inside "Title" counts only when a load is given
    // that condition.
    Write("mod", "dialog.res", R"(#base "base.res"
#base "nowhere.res"
"x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "own"
                "if_small" { "probeValue" "small" "wide" "100" } } })");
    // No conditions are passed, so "own" also shows that the "if_small" block was left out.
    m_pDialog->LoadControlSettings("dialog.res");
    ASSERT_NE(Probe("Title"), nullptr);
    EXPECT_EQ(Probe("Title")->m_Value, "own") << "the file's own key wins over its base";
    ASSERT_NE(Probe("FromBase"), nullptr) << "a missing base is skipped, the other one is read";
    EXPECT_EQ(Probe("FromBase")->m_Value, "b");

    KeyValuesOwner pConditions(new KeyValues("conditions"));
    // The condition goes by the key's name, which has to match the name of the block inside the
    // control's block.
    pConditions->WriteString("if_small", "");
    m_pDialog->LoadControlSettings("dialog.res", nullptr, nullptr, pConditions.Get());
    // No frame has run since the second load, so the search by name must already give the new
    // control and not the one it replaces.
    ASSERT_NE(Probe("Title"), nullptr);
    EXPECT_EQ(Probe("Title")->m_Value, "small") << "the condition's block overrides";
    // The block itself has no "wide", so 100 can only have come from the condition's block.
    EXPECT_EQ(Probe("Title")->m_Wide, "100") << "and adds keys the block lacks";
}

TEST_F(LayoutFiles, MinModeKeysReplaceTheirSiblingsOnlyWhileTheVariableIsSet)
{
    Write("mod", "dialog.res", R"("x" { "Title" { "ControlName" "LayoutProbe" "wide" "200"
                                                  "wide_minmode" "80" } })");
    // Loaded before the variable exists: its absence has to count as off, and the plain "wide" is
    // kept.
    m_pDialog->LoadControlSettings("dialog.res");
    ASSERT_NE(Probe("Title"), nullptr);
    EXPECT_EQ(Probe("Title")->m_Wide, "200") << "no such variable";

    // The console variable below needs the real module, which this test connects by itself and
    // lets go at the end.
    g_pCvarModule = static_cast<IKEngineCvar*>(
        Morvane_GetICVarFactory()(KENGINECVAR_INTERFACE_VERSION, nullptr));
    ASSERT_NE(g_pCvarModule, nullptr);
    g_pCvarModule->Init();
    {
        // The inner scope ends the variable's life after it is unregistered and before the module
        // pointer is cleared.
        ConVar minMode("cl_hud_minmode", "0");
        RegisterConsoleVariables();
        struct Case
        {
            int nValue;
            const char* pszWide;
        };
        // The value 2 shows that anything but 0 turns the mode on, not 1 alone.
        const Case cases[] = {{0, "200"}, {1, "80"}, {2, "80"}};
        for (const Case& c : cases) {
            minMode.SetValueInt(c.nValue);
            // The keys are chosen while the file is loaded, so every value needs a load of its
            // own.
            m_pDialog->LoadControlSettings("dialog.res");
            Frame();
            ASSERT_NE(Probe("Title"), nullptr);
            EXPECT_EQ(Probe("Title")->m_Wide, c.pszWide) << "cl_hud_minmode " << c.nValue;
        }
        // Must come before the scope ends, or the module would keep a pointer to a variable that
        // is gone.
        UnregisterConsoleVariables();
    }
    // The pointer is global; cleared, it leaves later tests without a console module, as this one
    // began.
    g_pCvarModule = nullptr;
}

TEST_F(LayoutFiles, PinnedChildrenFollowTheirCornerAndResizeWithTheContainer)
{
    m_pDialog->SetBounds(0, 0, 400, 300);
    struct Case
    {
        // In the rows below corner 0 is top left, 1 top right and 3 bottom right; resize 0 keeps
        // the size, 1 follows the width and 3 both directions. px and py are the distance of the
        // pinned corner from the container's same corner, rx and ry that of the opposite corner
        // from the container's opposite corner.
        int nCorner, nResize, px, py, rx, ry;
        int x, y, w, t; // after the container becomes 500 x 300
    };
    // Row four: the left edge stays at 5 and the right edge is 500 - 5 = 495, so the width is 490.
    // Row six, pinned at the bottom right: the right edge is 490 and the left edge 20, which gives
    // 470. In the last row the right edge would be 200, left of x = 300, so the width stops at 0.
    const Case cases[] = {
        {3, 0, -10, -10, 0, 0, 500 - 10 - 40, 300 - 10 - 20, 40, 20}, // bottom right
        {0, 0, 5, 6, 0, 0, 5, 6, 40, 20},                             // top left
        {1, 0, -5, 6, 0, 0, 455, 6, 40, 20},                          // top right
        {0, 1, 5, 6, -5, 0, 5, 6, 490, 20},                           // wider with it
        {0, 3, 5, 6, -5, -6, 5, 6, 490, 288},                         // both ways
        {3, 3, -10, -10, 20, 30, 20, 30, 470, 260},                   // right and bottom edges
        {0, 1, 300, 0, -300, 0, 300, 0, 0, 20},                       // never below 0 wide
    };
    for (const Case& c : cases) {
        auto* pChild = new tesk::Panel(m_pDialog, "pinned");
        pChild->SetSize(40, 20);
        pChild->SetAutoResize(c.nCorner, c.nResize, c.px, c.py, c.rx, c.ry);
        m_pDialog->SetSize(500, 300);
        // The layout has to be done within this call, as the bounds are read right after it with
        // no frame in between.
        m_pDialog->InvalidateLayout(true, false);
        int x = 0, y = 0, w = 0, t = 0;
        pChild->GetBounds(x, y, w, t);
        // Compared as one list, so a failure prints all four numbers together.
        EXPECT_EQ(std::vector<int>({x, y, w, t}), std::vector<int>({c.x, c.y, c.w, c.t}))
            << "corner " << c.nCorner << " resize " << c.nResize;
        delete pChild;
        // Back to the first size, so that the next case again sees the container grow from 400 to
        // 500.
        m_pDialog->SetSize(400, 300);
    }
}

TEST_F(LayoutFiles, DialogVariablesReachEveryChildAndControlQueriesFallBack)
{
    Write("mod", "dialog.res", R"("x" { "Title" { "ControlName" "LayoutProbe" } })");
    // Set while the dialog has no such child yet: the load has to hand the variables to the
    // controls it creates.
    m_pDialog->SetDialogVariable("name", "first");
    m_pDialog->LoadControlSettings("dialog.res");
    ASSERT_NE(Probe("Title"), nullptr);
    EXPECT_EQ(Probe("Title")->m_Variables, "first") << "delivered after the load";
    m_pDialog->SetDialogVariable("name", "second");
    EXPECT_EQ(Probe("Title")->m_Variables, "second") << "and at once after each change";

    // The child exists but is no text control, so the default comes back just as it does for a
    // name that no child has.
    EXPECT_EQ(m_pDialog->GetControlInt("Title", 7), 7) << "a child that does not answer";
    EXPECT_EQ(m_pDialog->GetControlInt("Nobody", -3), -3);
    // Filled beforehand, so a call that leaves the buffer untouched would fail the check for an
    // empty text.
    char szText[8] = "junk";
    m_pDialog->GetControlText("Nobody", szText, sizeof(szText));
    EXPECT_STREQ(szText, "");
    EXPECT_STREQ(m_pDialog->GetControlTextStatic("Nobody", "fallback"), "fallback");
}

TEST_F(LayoutFiles, SavingWritesBackToTheFileTheLoadRead)
{
    // Both folders start with the same text, so any difference after the save shows which file was
    // written.
    const char* pszText = R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "one" } })";
    Write("skin", "dialog.res", pszText);
    Write("mod", "dialog.res", pszText);
    m_pDialog->LoadControlSettings("dialog.res");
    ASSERT_NE(Probe("Title"), nullptr);
    // The change is in the control alone; it reaches the file through the probe's
    // WriteResourceSettings.
    Probe("Title")->m_Value = "changed";
    tesk::BuildGroup* pGroup = m_pDialog->GetBuildGroup();
    ASSERT_TRUE(pGroup->SaveControlSettings());
    EXPECT_NE(Read("skin", "dialog.res").find("changed"), std::string::npos)
        << "the file under SKIN, which the load read";
    EXPECT_EQ(Read("mod", "dialog.res"), pszText);

    const std::string before = Read("skin", "dialog.res");
    Probe("Title")->m_Value = "again";
    // The folder is made read-only along with the file: in a writable folder a read-only file
    // could still be replaced by another one under its name.
    chmod((m_Dir + "/skin/dialog.res").c_str(), 0400);
    chmod((m_Dir + "/skin").c_str(), 0500);
    // For a user with full rights the permission bits do not stop a write, and the check would
    // then fail for no good reason, so it is skipped.
    if (access((m_Dir + "/skin/dialog.res").c_str(), W_OK) != 0) {
        EXPECT_FALSE(pGroup->SaveControlSettings()) << "a read-only file";
        EXPECT_EQ(Read("skin", "dialog.res"), before) << "the old file is kept";
    }
    // The rights come back so that the temporary folder can be emptied in TearDown.
    chmod((m_Dir + "/skin").c_str(), 0700);

    // A target that cannot be replaced even with every right: a folder in the file's place.
    auto* pOther = new ProbeDialog(m_pRoot, "Other");
    pOther->LoadControlSettings("dialog.res", "MOD");
    ASSERT_TRUE(BlockWithFolder(m_Dir + "/mod/dialog.res"));
    EXPECT_FALSE(pOther->GetBuildGroup()->SaveControlSettings());
    EXPECT_EQ(Read("mod", "dialog.res/keep"), "kept") << "what was there is kept";
    delete pOther;

    // It has a group from the start but no file behind it, so the save has nowhere to write and
    // must say so.
    tesk::EditablePanel bare(nullptr, "bare");
    EXPECT_FALSE(bare.GetBuildGroup()->SaveControlSettings()) << "nothing was loaded";
}

TEST_F(LayoutFiles, SavedTextKeepsNumericAndNamedColourOverrides)
{
    // One colour is given as numbers and one by a name from the scheme; saving must keep each in
    // the form it was written in.
    Write("mod", "colours.res", R"("colours.res"
{
    "Title"
    {
        "ControlName" "LayoutProbe"
        "xpos" "12"
        "ypos" "34"
        "wide" "56"
        "tall" "78"
        "probeValue" "one"
        "fgcolor_override" "255 0 0 255"
        "bgcolor_override" "Label.TextColor"
    }
}
)");
    m_pDialog->LoadControlSettings("colours.res", "MOD");
    ASSERT_NE(Probe("Title"), nullptr);
    ASSERT_TRUE(m_pDialog->GetBuildGroup()->SaveControlSettings());
    // The container writes its own block too: it is the first member of its group.
    EXPECT_EQ(Read("mod", "colours.res"), R"("colours.res"
{
	"Dialog"
	{
		"ControlName"		"ProbeDialog"
		"fieldName"		"Dialog"
		"xpos"		"0"
		"ypos"		"0"
		"wide"		"64"
		"tall"		"24"
		"AutoResize"		"0"
		"PinCorner"		"4"
		"RoundedCorners"		"15"
		"pin_corner_to_sibling"		"0"
		"pin_to_sibling_corner"		"0"
		"visible"		"1"
		"enabled"		"1"
		"tabPosition"		"0"
		"paintbackground"		"1"
		"paintborder"		"1"
	}
	"Title"
	{
		"ControlName"		"LayoutProbe"
		"fieldName"		"Title"
		"xpos"		"12"
		"ypos"		"34"
		"wide"		"56"
		"tall"		"78"
		"AutoResize"		"0"
		"PinCorner"		"4"
		"RoundedCorners"		"15"
		"pin_corner_to_sibling"		"0"
		"pin_to_sibling_corner"		"0"
		"visible"		"1"
		"enabled"		"1"
		"tabPosition"		"0"
		"paintbackground"		"1"
		"paintborder"		"1"
		"fgcolor_override"		"255 0 0 255"
		"bgcolor_override"		"Label.TextColor"
		"probeValue"		"one"
	}
}
)");

    // Read back, the file gives the same colours again.
    auto* pAgain = new ProbeDialog(m_pRoot, "Again");
    pAgain->LoadControlSettings("colours.res", "MOD");
    tesk::Panel* pTitle = pAgain->FindChildNamed("Title");
    ASSERT_NE(pTitle, nullptr);
    // The numbers come back as they are, while the name in the next check has to be looked up in
    // the scheme.
    EXPECT_EQ(pTitle->GetFgColor(), Color(255, 0, 0, 255));
    EXPECT_EQ(pTitle->GetBgColor(), Color(216, 216, 216, 255)) << "the scheme's Label.TextColor";
    delete pAgain;
}

TEST_F(LayoutFiles, TextTheWriterCannotGiveBackFailsTheSaveAndKeepsTheFile)
{
    const char* pszText = R"("x" { "Title" { "ControlName" "LayoutProbe" "probeValue" "one" } })";
    Write("mod", "dialog.res", pszText);
    m_pDialog->LoadControlSettings("dialog.res", "MOD");
    ASSERT_NE(Probe("Title"), nullptr);
    // Quotes mark the ends of a value in the file, so this text would be cut short when read back.
    // The save must fail as a whole and leave the file on disk byte for byte as it was.
    Probe("Title")->m_Value = "a \"quoted\" word";
    EXPECT_FALSE(m_pDialog->GetBuildGroup()->SaveControlSettings());
    EXPECT_EQ(Read("mod", "dialog.res"), pszText);
}

TEST_F(LayoutFiles, ControlsAreSetByNameAndDialogVariablesOfEveryTypeReachTheLabels)
{
    auto* pEntry = new tesk::TextEntry(m_pDialog, "Entry");
    auto* pLabel = new tesk::Label(m_pDialog, "Label", "");
    // Strings are added without the "#" that marks them as tokens where they are used.
    m.m_pLocalize->AddString("LayoutFiles_Token", u"Token text", "");
    m.m_pLocalize->AddString("LayoutFiles_Count", u"%count% maps by %who%", "");
    struct Case
    {
        std::function<void()> set;
        const char* pszText;
    };
    // The order matters: the last case sets a control that does not exist and expects the "-42"
    // left by the case before. A token without a string is shown as it was typed, and the wide
    // text comes back as UTF-8, where U+00E9 is the bytes C3 A9.
    const Case cases[] = {
        {[&] { m_pDialog->SetControlText("Entry", "typed"); }, "typed"},
        {[&] { m_pDialog->SetControlText("Entry", "#LayoutFiles_Token"); }, "Token text"},
        {[&] { m_pDialog->SetControlText("Entry", "#LayoutFiles_Missing"); },
         "#LayoutFiles_Missing"},
        {[&] { m_pDialog->SetControlTextWide("Entry", u"wide \u00e9"); }, "wide \xc3\xa9"},
        {[&] { m_pDialog->SetControlInt("Entry", -42); }, "-42"},
        {[&] { m_pDialog->SetControlText("Nobody", "lost"); }, "-42"},
    };
    for (const Case& c : cases) {
        c.set();
        Frame();
        EXPECT_STREQ(m_pDialog->GetControlTextStatic("Entry", "none"), c.pszText);
    }
    m_pDialog->SetControlEnabled("Entry", false);
    m_pDialog->SetControlVisible("Label", false);
    // A name without a control is ignored, here as in the last case of the table.
    m_pDialog->SetControlVisible("Nobody", false);
    EXPECT_FALSE(pEntry->IsEnabled());
    EXPECT_FALSE(pLabel->IsVisible());

    // The text is set before its variables have values, so the label must fill in %count% and
    // %who% when they arrive. It does so although it was hidden above.
    pLabel->SetText("#LayoutFiles_Count");
    m_pDialog->SetDialogVariableInt("count", 3);
    m_pDialog->SetDialogVariableWide("who", u"Zo\u00eb");
    m_pDialog->SetDialogVariableFloat("ratio", 0.5f);
    Frame();
    char szText[64] = "";
    pLabel->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "3 maps by Zo\xc3\xab");
    KeyValues* pVariables = m_pDialog->GetDialogVariables();
    ASSERT_NE(pVariables, nullptr);
    // The variables keep their types: the int and the float are read back as numbers, not just as
    // the text put into the label.
    EXPECT_EQ(pVariables->ReadInt("count"), 3);
    EXPECT_FLOAT_EQ(pVariables->ReadFloat("ratio"), 0.5f);
}

} // namespace
} // namespace toolkit_test
