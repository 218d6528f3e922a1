// tesk::ComboBox on the real UI core, headless: choosing items (the same text, '#' tokens), the
// keyboard in a non-editable box (typed prefix, arrows while closed, reordered lists), opening
// and closing with Alt+Down, long items by key and by mouse, updating items by id, opening and
// closing by call, and the factory's box.
#include "toolkit/ComboBox.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/itesktest.h"
#include "toolkit/ComboBoxButton.h"
#include "toolkit/Controls.h"
#include "toolkit/Menu.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Drives a box through simulated keys and mouse or by direct calls, then checks the text it shows
// and the "TextChanged" messages that reach the host. MakeBox must come first, as it gives the box
// the focus that Press and Type rely on. Frames run between an action and its check so that posted
// messages and layouts are done by then.
class ComboBoxTest : public FocusHostTest
{
  protected:
    // A focused box at 10, 10 (200 x 24) holding the items, its signals going to the host.
    tesk::ComboBox* MakeBox(bool bEditable, const std::vector<std::u16string>& items)
    {
        auto* pBox = new tesk::ComboBox(m_pHost, "combo", 5, bEditable);
        pBox->SetBounds(10, 10, 200, 24);
        pBox->AddActionSignalTarget(m_pHost);
        for (const std::u16string& item : items)
            pBox->AddItem(item.c_str(), nullptr);
        Frame();
        pBox->RequestFocus();
        Frame(2);
        // Drops the messages from the set-up, so Changes holds only what the test itself causes.
        m_pHost->Clear();
        return pBox;
    }
    void Press(KeyCode nCode, bool bAlt = false)
    {
        User().Press(nCode, bAlt ? ALT : 0);
        Frame();
    }
    static std::u16string Text(tesk::ComboBox* pBox)
    {
        std::vector<kchar> buffer(static_cast<size_t>(pBox->GetTextLength()) + 1);
        // The size is passed in bytes, with room for the terminator: "Banana" needs 7 characters,
        // so 14 bytes.
        pBox->GetTextWide(buffer.data(), static_cast<int>(buffer.size() * sizeof(kchar)));
        return std::u16string(buffer.data());
    }
    // The "text" of every "TextChanged" the host got.
    std::vector<std::u16string> Changes()
    {
        std::vector<std::u16string> texts;
        for (KeyValues* pMessage : m_pHost->Named("TextChanged"))
            texts.emplace_back(pMessage->ReadWideString("text"));
        return texts;
    }
};

TEST_F(ComboBoxTest, ChoosingTheShownTextPostsNothingButClosesTheList)
{
    tesk::ComboBox* pBox = MakeBox(true, {u"Apple", u"Banana"});
    // The host is not cleared after this, so the empty Changes below covers this call as well as
    // choosing the same item.
    pBox->SetText("Apple");
    pBox->OpenList();
    Frame();
    ASSERT_TRUE(pBox->IsDropdownVisible());
    pBox->ActivateItem(0);
    Frame(2);
    EXPECT_FALSE(pBox->IsDropdownVisible());
    EXPECT_TRUE(Changes().empty());
    pBox->ActivateItem(1);
    Frame(2);
    EXPECT_EQ(Text(pBox), u"Banana");
    // Two items were activated but one message came: only the choice that altered the text counts.
    EXPECT_EQ(Changes(), std::vector<std::u16string>{u"Banana"});
}

TEST_F(ComboBoxTest, TokenItemsAreLocalisedWhenFoundAndKeptAsGivenWhenNot)
{
    // The string is added without the '#' that marks the item's text as a token.
    m.m_pLocalize->AddString("ComboBoxTest_Fruit", u"Localised fruit", "");
    tesk::ComboBox* pBox = MakeBox(true, {u"#ComboBoxTest_Fruit", u"#ComboBoxTest_Missing"});
    pBox->ActivateItem(0);
    Frame(2);
    EXPECT_EQ(Text(pBox), u"Localised fruit");
    pBox->ActivateItem(1);
    Frame(2);
    EXPECT_EQ(Text(pBox), u"#ComboBoxTest_Missing");
}

TEST_F(ComboBoxTest, ANonEditableBoxMovesThroughTheListByLettersAndArrowsWhileClosed)
{
    tesk::ComboBox* pBox = MakeBox(false, {u"Apple", u"Banana", u"Cherry"});
    // In a non-editable box a letter picks an item by its start, whatever the case, instead of
    // being inserted.
    User().Type("b");
    Frame();
    EXPECT_EQ(Text(pBox), u"Banana");
    EXPECT_EQ(Changes(), std::vector<std::u16string>{u"Banana"});
    Press(KEY_DOWN);
    EXPECT_EQ(Text(pBox), u"Cherry");
    EXPECT_FALSE(pBox->IsDropdownVisible());

    // With Cherry shown first, the item the highlight reaches is taken, not the row of its id.
    tesk::ComboBox* pMoved = MakeBox(false, {u"Apple", u"Banana", u"Cherry"});
    // Moves the item with id 2 to the top, so the rows are Cherry, Apple, Banana while the ids
    // stay 2, 0, 1. Taking a row number for an id would give Apple on Home and Banana on Down.
    pMoved->GetMenu()->MoveMenuItem(2, 0);
    Press(KEY_HOME);
    EXPECT_EQ(Text(pMoved), u"Cherry");
    Press(KEY_DOWN);
    EXPECT_EQ(Text(pMoved), u"Apple");
}

TEST_F(ComboBoxTest, AltDownOpensTheListAtTheShownItemAndClosesItAgain)
{
    tesk::ComboBox* pBox = MakeBox(true, {u"Apple", u"Banana", u"Cherry"});
    // Only the text is set and no item is activated, so the highlight on item 1 has to be found
    // from the text.
    pBox->SetText("Banana");
    Press(KEY_DOWN, true);
    ASSERT_TRUE(pBox->IsDropdownVisible());
    EXPECT_EQ(pBox->GetMenu()->GetHighlightedItem(), 1);
    int nMenuWide = 0, nMenuTall = 0;
    pBox->GetMenu()->GetSize(nMenuWide, nMenuTall);
    EXPECT_EQ(nMenuWide, pBox->GetWide()) << "the list is as wide as the box";
    Press(KEY_DOWN, true);
    EXPECT_FALSE(pBox->IsDropdownVisible());
}

TEST_F(ComboBoxTest, ALongItemArrivesWholeByKeyAndByMouse)
{
    std::u16string longText;
    // The letters repeat every 26 characters, so a cut or shifted copy would differ from the 300
    // expected.
    for (int i = 0; i < 300; ++i)
        longText.push_back(static_cast<char16_t>(u'a' + i % 26));
    tesk::ComboBox* pBox = MakeBox(false, {u"short", longText});
    Press(KEY_END);
    EXPECT_EQ(Text(pBox), longText);

    // Goes back to the short item first, so the long text read after the click cannot be left over
    // from the End key.
    Press(KEY_HOME);
    ASSERT_EQ(Text(pBox), u"short");
    pBox->OpenList();
    Frame(2);
    ASSERT_TRUE(pBox->IsDropdownVisible());
    int x = 0, y = 0;
    pBox->GetMenu()->GetPos(x, y);
    const int nRowTall = pBox->GetMenu()->GetMenuItemHeight();
    // Aims at the middle of the second row: with rows of 20 that is 20 + 10 + 1 = 31 below the top
    // of the menu.
    User().MoveTo(x + 20, y + nRowTall + nRowTall / 2 + 1);
    Frame();
    User().ButtonDown();
    User().ButtonUp();
    Frame();
    EXPECT_EQ(Text(pBox), longText);
    EXPECT_FALSE(pBox->IsDropdownVisible());
    // Takes the pointer off the box and its list once the click is done.
    User().MoveTo(639, 479);
}

TEST_F(ComboBoxTest, ItemsAreUpdatedByIdAndTheActiveItemGivesItsData)
{
    tesk::ComboBox* pBox = MakeBox(false, {u"Apple"});
    // The owner keeps the data alive until the test ends, past the last read of it.
    KeyValuesOwner data(new KeyValues("data", "n", 7));
    const int nBanana = pBox->AddItem("Banana", data.Get());
    EXPECT_TRUE(pBox->IsItemIDValid(nBanana));
    // Tries the ids just outside the valid range, below the first and above the last.
    for (int nBad : {-1, nBanana + 1})
        EXPECT_FALSE(pBox->IsItemIDValid(nBad)) << nBad;
    EXPECT_FALSE(pBox->UpdateItem(nBanana + 1, "Cherry", nullptr));
    // A failed update must not add the item instead, so the count stays at 2.
    EXPECT_EQ(pBox->GetItemCount(), 2);
    EXPECT_TRUE(pBox->UpdateItem(nBanana, u"Blueberry", nullptr));
    pBox->ActivateItem(nBanana);
    Frame(2);
    EXPECT_EQ(Text(pBox), u"Blueberry");
    ASSERT_NE(pBox->ActiveItemData(), nullptr);
    EXPECT_EQ(pBox->ActiveItemData()->ReadInt("n"), 7) << "an update without data keeps it";
    pBox->ActivateItem(0);
    Frame(2);
    // MakeBox added item 0 with null data, so null here shows that the data follows the active
    // item and Banana's is not kept.
    EXPECT_EQ(pBox->ActiveItemData(), nullptr);
}

TEST_F(ComboBoxTest, ShowMenuOpensWithTheEditLinesAndHideMenuCloses)
{
    tesk::ComboBox* pBox = MakeBox(false, {u"a", u"b", u"c", u"d", u"e", u"f", u"g"});
    // Seven items against three lines, so the number of shown rows comes from this limit and not
    // from the item count.
    pBox->SetNumberOfEditLines(3);
    pBox->ShowMenu();
    Frame(2);
    EXPECT_TRUE(pBox->IsDropdownVisible());
    EXPECT_EQ(pBox->GetMenu()->GetShownRows().Count(), 3);
    pBox->HideMenu();
    Frame(2);
    EXPECT_FALSE(pBox->IsDropdownVisible());
    tesk::Panel* pArrow = pBox->FindChildNamed("Button");
    ASSERT_NE(pArrow, nullptr);
    EXPECT_TRUE(pArrow->IsVisible());
    // Hides only the arrow; the list was opened and closed by call above, without using it.
    pBox->SetDropDownButtonVisible(false);
    EXPECT_FALSE(pArrow->IsVisible());
}

TEST_F(ComboBoxTest, TheFactoryMakesAnEditableBoxAndTheArrowFollowsTheSize)
{
    tesk::Panel* pPanel = tesk::InstancePanel("combobox");
    ASSERT_NE(pPanel, nullptr);
    auto* pBox = dynamic_cast<tesk::ComboBox*>(pPanel);
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pBox->IsEditable());
    // The factory takes only a class name, so the box gets its parent here, before it is placed
    // and laid out.
    pBox->SetParent(m_pHost);
    pBox->SetBounds(10, 10, 150, 24);
    Frame(2);
    // A width other than the first 150 makes the box lay itself out again.
    pBox->SetSize(160, 24); // the scheme's arrow is in place now
    Frame(2);
    int x = 0, y = 0, nWide = 0, nTall = 0;
    pBox->GetButton()->GetBounds(x, y, nWide, nTall);
    EXPECT_GT(nWide, 0);
    int nInsideWide = 0, nInsideTall = 0;
    pBox->GetInsideSize(nInsideWide, nInsideTall);
    EXPECT_EQ(x + nWide, nInsideWide) << "the arrow stands at the right edge";
    // An arrow 20 wide, for example, would leave 160 - 20 = 140 for the text.
    EXPECT_EQ(pBox->GetDrawWidth(), 160 - nWide) << "the text is cut before the arrow";
}

} // namespace
} // namespace toolkit_test
