// tesk::InputDialog on the real UI core, headless, with the clock pinned: the default text
// selected and focused, typed text replacing it, the answer with the whole text and the caller's
// context, the multi-line layout, and the stored picture of a dialog with a selection.
#include "toolkit/InputDialog.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "toolkit/Button.h"
#include "toolkit/TextEntry.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

class InputDialogTest : public DialogOwnerTest
{
  protected:
    tesk::InputDialog* ShowDialog(KeyValues* pContext = nullptr)
    {
        auto* pDialog = new tesk::InputDialog(m_pOwner, "Rename", "New name:", "old name");
        pDialog->DoModal(pContext);
        Step(15);
        return pDialog;
    }
};

TEST_F(InputDialogTest, TypedTextReplacesTheSelectedDefaultAndOkAnswersWithItAndTheContext)
{
    tesk::InputDialog* pDialog = ShowDialog(new KeyValues("Context", "row", 3));
    tesk::TextEntry* pEntry = pDialog->GetTextEntry();
    int nStart = 0, nEnd = 0;
    ASSERT_TRUE(pEntry->GetSelectedRange(nStart, nEnd));
    EXPECT_EQ(nEnd - nStart, 8);
    EXPECT_EQ(m.m_pInput->GetFocus(), pEntry->GetPanelHandle());
    User().Type("new name");
    Step();
    KeyValuesOwner pCommand(new KeyValues("Command", "command", "OK"));
    m.m_pPanel->SendMessage(pDialog->GetPanelHandle(), pCommand.Get(), 0);
    Step(15);
    const std::vector<KeyValues*> answers = m_pOwner->Named("InputCompleted");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_STREQ(answers[0]->ReadString("text"), "new name");
    EXPECT_EQ(answers[0]->ReadInt("Context/row"), 3);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
}

TEST_F(InputDialogTest, AMultiLineEntryTakesTheFieldAreasHeight)
{
    tesk::InputDialog* pDialog = ShowDialog();
    pDialog->SetMultiline(true);
    pDialog->SetTall(220);
    Step(3);
    // Fields from y 30 down to 100 above the bottom; the entry starts 30 below the prompt.
    EXPECT_EQ(pDialog->GetTextEntry()->GetTall(), (220 - 100) - 30);
    pDialog->CloseModal();
    Step(15);
}

TEST_F(InputDialogTest, ADialogWithASelectionLooksAsStored)
{
    tesk::InputDialog* pDialog = ShowDialog();
    m.m_pSurfaceTest->RepaintAll();
    Step();
    EXPECT_EQ(CountDifferingFromReference("input_dialog_selection.png", 640, 480, 24), 0);
    EXPECT_EQ(LabelsThatCutTheirText(pDialog), std::vector<std::string>{});
    pDialog->CloseModal();
    Step(15);
}

} // namespace
} // namespace toolkit_test
