// Build mode on the publish dialog: Ctrl+Shift+Alt+B opens the editor over the modal dialog, a
// control dragged and saved lands in the layout copy the dialog loaded (from "SKIN"), a new
// dialog made from that copy has the same layout without the editor's block, and after Exit the
// dialog is modal again.

#include "FilePublishDialogSupport.h"
#include "corelib/strtools.h"
#include "tesk/iteskinput.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/BuildModeDialog.h"
#include "toolkit/Button.h"
#include "trovash/ifilesystem.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace publish_test;

namespace {

// Gives x, y, width and height in that order, so one EXPECT_EQ compares a whole rectangle and
// prints all four numbers when it fails.
std::vector<int> Bounds(tesk::Panel* pPanel)
{
    int x = 0, y = 0, w = 0, t = 0;
    pPanel->GetBounds(x, y, w, t);
    return {x, y, w, t};
}

class FilePublishDialogBuildMode : public FilePublishDialogTest
{
  protected:
    void SetUp() override
    {
        FilePublishDialogTest::SetUp();
        // An ASSERT in the base SetUp returns from that function only, so this one has to ask
        // before it uses the file system.
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(m_Skin.Path().empty());
        m_Original = testsupport::ReadWholeFile(std::string(QELMAP_PUBLISH_RESOURCE_DIR) +
                                                "/PublishFileDialog.res");
        ASSERT_FALSE(m_Original.empty());
        // The stream is a temporary: it is closed at the end of this statement, so the copy is
        // complete on disk before a dialog loads it.
        std::ofstream(m_Skin.File("PublishFileDialog.res")) << m_Original;
        m.m_pFileSystem->AddSearchPath(m_Skin.Path().c_str(), "SKIN");
    }
    void TearDown() override
    {
        // Build mode is switched off while the dialog still exists; the base TearDown deletes it
        // afterwards. The handle is empty when the test ended before Open.
        if (m_hDialog.Get())
            m_pDialog->GetBuildGroup()->SetEnabled(false);
        // Does nothing after a full run, where the test has deleted this dialog itself and the
        // handle reads null. It cleans up when an ASSERT left the test early.
        delete m_hReloaded.Get();
        User().MoveTo(639, 479);
        Step();
        FilePublishDialogTest::TearDown();
    }

    CTempFolder m_Skin{"publishdlg-skin"};
    std::string m_Original;
    tesk::SafePanelHandle m_hReloaded;
};

TEST_F(FilePublishDialogBuildMode, OpenMoveSaveReloadAndExit)
{
    CFilePublishDialog* pDialog = Open();
    Step(15);
    const PanelHandle hDialog = pDialog->GetPanelHandle();
    ASSERT_EQ(m.m_pInput->GetModalPanel(), hDialog);
    tesk::BuildGroup* pGroup = pDialog->GetBuildGroup();
    tesk::Panel* pBrowse = pDialog->FindChildNamed("PreviewBrowse");
    ASSERT_NE(pBrowse, nullptr);
    const std::vector<int> before = Bounds(pBrowse);

    TypeWithCtrlShiftAlt(KEY_B);
    auto* pEditor = dynamic_cast<tesk::BuildModeDialog*>(pGroup->GetBuildDialog());
    ASSERT_NE(pEditor, nullptr) << "Ctrl+Shift+Alt+B opens the editor";
    Step(15);
    pEditor->SetPos(340, 0);
    Step(2);

    DragBy(pBrowse, 16, 8, 2);
    // The offset must arrive exactly and the size must stay: a button at 100, 190 would have to
    // end at 116, 198 with its old width and height.
    EXPECT_EQ(Bounds(pBrowse),
              (std::vector<int>{before[0] + 16, before[1] + 8, before[2], before[3]}));
    auto* pSave = dynamic_cast<tesk::Button*>(pEditor->FindChildNamed("SaveButton"));
    ASSERT_NE(pSave, nullptr);
    pSave->PressButton();
    Step(2);
    EXPECT_FALSE(pSave->IsEnabled()) << "saved";
    const std::string saved = testsupport::ReadWholeFile(m_Skin.File("PublishFileDialog.res"));
    EXPECT_NE(saved, m_Original);
    EXPECT_EQ(saved.find("BuildModeDialog"), std::string::npos) << "the editor's block";
    EXPECT_EQ(testsupport::ReadWholeFile(std::string(QELMAP_PUBLISH_RESOURCE_DIR) +
                                         "/PublishFileDialog.res"),
              m_Original)
        << "the tool's own layout is untouched";

    // A dialog made from the saved copy has the same controls in the same places.
    auto* pReloaded =
        new CFilePublishDialog(m_pRoot, "PublishFileDialog", nullptr, nullptr, &m_Settings);
    // Held from here on, so that TearDown can delete the second dialog if one of the assertions in
    // the loop returns.
    m_hReloaded.Set(pReloaded);
    pReloaded->Activate();
    Step(15);
    int nCompared = 0;
    for (int i = 0; i < pDialog->GetChildCount(); ++i) {
        tesk::Panel* pChild = pDialog->GetChild(i);
        // Children are paired by name, so nameless ones cannot be looked up. The editor is left
        // out because the new dialog must not have one.
        if (!pChild || !pChild->GetName()[0] || pChild == pEditor)
            continue;
        tesk::Panel* pAgain = pReloaded->FindChildNamed(pChild->GetName());
        ASSERT_NE(pAgain, nullptr) << pChild->GetName();
        EXPECT_STREQ(pAgain->GetClassName(), pChild->GetClassName()) << pChild->GetName();
        EXPECT_EQ(Bounds(pAgain), Bounds(pChild)) << pChild->GetName();
        ++nCompared;
    }
    // Keeps the loop from passing without having compared much.
    EXPECT_GT(nCompared, 10);
    EXPECT_EQ(pReloaded->FindChildNamed("BuildModeDialog"), nullptr);
    delete pReloaded;

    // The raw pointer cannot tell whether the editor is gone after Exit; the handle can, because
    // it reads null once the panel is deleted.
    const tesk::SafePanelHandle hEditor(pEditor);
    dynamic_cast<tesk::Button*>(pEditor->FindChildNamed("ExitButton"))->PressButton();
    Step(20);
    EXPECT_EQ(hEditor.Get(), nullptr);
    EXPECT_FALSE(pGroup->IsEnabled());
    EXPECT_EQ(m.m_pInput->GetModalPanel(), hDialog) << "the dialog is modal again";
    EXPECT_FALSE(pBrowse->IsBuildModeActive());
}

} // namespace
