// tesk::BaseInputDialog on the real UI core, headless, with the clock pinned: what OK and Cancel
// answer with (the subclass's result and the caller's context), the button layout with and
// without Cancel, closing and deleting itself, and modality given back.
#include "toolkit/BaseInputDialog.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "toolkit/Button.h"
#include "toolkit/SafePanelHandle.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// A dialog whose result is one fixed text and whose field area is remembered.
class NameDialog : public tesk::BaseInputDialog
{
  public:
    NameDialog(tesk::Panel* pParent, bool bShowCancel)
        : tesk::BaseInputDialog(pParent, "Name", bShowCancel)
    {
    }
    void LayoutFields(int x, int y, int nWide, int nTall) override
    {
        m_Fields = {x, y, nWide, nTall};
    }
    void WriteResult(KeyValues* pMessage, bool bCompleted) override
    {
        if (bCompleted)
            pMessage->WriteString("text", "my map");
    }
    std::vector<int> m_Fields;
};

using BaseInputDialogTest = DialogOwnerTest;

TEST_F(BaseInputDialogTest, OkAnswersWithTheResultAndTheContextThenTheDialogGoes)
{
    auto* pDialog = new NameDialog(m_pOwner, true);
    const tesk::SafePanelHandle hDialog(pDialog);
    pDialog->DoModal(new KeyValues("Context", "row", 7));
    Step(15);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), pDialog->GetPanelHandle());
    // The field area: 12 in, below the title bar, above the buttons.
    EXPECT_EQ(pDialog->m_Fields, std::vector<int>({12, 30, 320 - 24, 180 - 100}));
    int x = 0, y = 0;
    pDialog->GetOKButton()->GetPos(x, y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({160 - 84, 150}));
    pDialog->GetCancelButton()->GetPos(x, y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({160 + 12, 150}));
    Click(pDialog->GetOKButton());
    Step(15);
    const std::vector<KeyValues*> answers = m_pOwner->Named("InputCompleted");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_STREQ(answers[0]->ReadString("text"), "my map");
    ASSERT_NE(answers[0]->FindChild("Context"), nullptr);
    EXPECT_EQ(answers[0]->ReadInt("Context/row"), 7);
    EXPECT_EQ(hDialog.Get(), nullptr);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
}

TEST_F(BaseInputDialogTest, CancelAnswersCanceledWithoutTheResult)
{
    auto* pDialog = new NameDialog(m_pOwner, true);
    pDialog->DoModal();
    Step(15);
    Click(pDialog->GetCancelButton());
    Step(15);
    const std::vector<KeyValues*> answers = m_pOwner->Named("InputCanceled");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->FindChild("text"), nullptr);
    EXPECT_EQ(m_pOwner->Count("InputCompleted"), 0);
}

TEST_F(BaseInputDialogTest, WithoutCancelTheOkButtonIsCentredAndEnterAnswers)
{
    auto* pDialog = new NameDialog(m_pOwner, false);
    EXPECT_EQ(pDialog->GetCancelButton(), nullptr);
    pDialog->DoModal();
    Step(15);
    int x = 0, y = 0;
    pDialog->GetOKButton()->GetPos(x, y);
    EXPECT_EQ(x, 160 - 36);
    // OK is the default button: Enter presses it.
    User().Press(KEY_ENTER);
    Step(15);
    EXPECT_EQ(m_pOwner->Count("InputCompleted"), 1);
}

} // namespace
} // namespace toolkit_test
