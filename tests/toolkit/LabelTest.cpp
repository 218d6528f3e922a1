// tesk::Label on the real UI core: hot keys, the alignment of a row of images, content size and
// auto sizing, disabled text, dialog variables, layout keys and their bad values, the alignment
// names, dashed lines, and that every change of what a label shows paints the window again.
#include "toolkit/Label.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "morvane/morvane.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "testsupport/PixelBox.h"
#include "toolkit/Controls.h"
#include "toolkit/Image.h"
#include "toolkit/TextImage.h"

#include <cctype>
#include <functional>
#include <string>

namespace toolkit_test {
namespace {

// A filled rectangle of a fixed size.
class BlockImage final : public tesk::Image
{
  public:
    BlockImage(int nWide, int nTall, Color color)
    {
        SetSize(nWide, nTall);
        SetColor(color);
    }
    void Paint() override
    {
        DrawSetColor(GetColor());
        // Drawn from 0, 0 because the image's position is added while drawing, so the same block
        // can appear anywhere in a row.
        DrawFilledRect(0, 0, GetWide(), GetTall());
    }
};

// Counts the focus requests it gets.
class FocusTarget final : public tesk::Panel
{
  public:
    FocusTarget(tesk::Panel* pParent, const char* pszName) : tesk::Panel(pParent, pszName) {}
    // Does not pass the request on to the base class, so a test reads the count and no focus has
    // to move.
    void RequestFocus(int) override { ++m_nRequests; }
    int m_nRequests = 0;
};

// A label that paints through a callback.
class PaintingLabel final : public tesk::Label
{
  public:
    explicit PaintingLabel(tesk::Panel* pParent) : tesk::Label(pParent, "painting", "") {}
    void Paint() override
    {
        // The callback is empty until a test sets it, and a frame may paint the label before that.
        // The base Paint is not called, so the label's own text stays out of the picture.
        if (m_OnPaint)
            m_OnPaint();
    }
    std::function<void()> m_OnPaint;
};

class LabelTest : public PanelTreeTest
{
  protected:
    // A label on the root, its scheme applied.
    tesk::Label* MakeLabel(const char* pszText, int x, int y, int nWide, int nTall)
    {
        auto* pLabel = new tesk::Label(m_pRoot, "label", pszText);
        pLabel->SetBounds(x, y, nWide, nTall);
        // Runs after the bounds are set, so the returned label already has its scheme and its
        // size; the tests read fonts and text sizes right away.
        Frame();
        return pLabel;
    }
    std::string TextOf(tesk::Label* pLabel)
    {
        // Room for 255 bytes of UTF-8 and the terminator, far more than the texts in these tests
        // need.
        char szText[256];
        pLabel->GetText(szText, sizeof(szText));
        return szText;
    }
    void ApplySettings(tesk::Label* pLabel, const char* pszBlock)
    {
        // The parsed block goes away when this helper returns, so the label has to take what it
        // needs during the call.
        KeyValuesOwner pBlock(new KeyValues("label"));
        // ASSERT_TRUE leaves only this helper when the block does not parse; the calling test goes
        // on.
        ASSERT_TRUE(pBlock->LoadFromBuffer("test", pszBlock));
        pLabel->ApplyResourceSettings(pBlock.Get());
    }
    HFont DefaultFont()
    {
        return m.m_pSchemes->GetSchemeData(m.m_hScheme)->GetFont("Default", false);
    }
};

TEST_F(LabelTest, TheFirstAmpersandBeforeALetterOrDigitGivesTheHotKey)
{
    struct Case
    {
        const char* pszText;
        kchar chHotkey;
    };
    // Two ampersands in a row count as a pair and give no key: "&&x" yields 0, while "&&&Tab"
    // passes over the pair and takes 't' from the third. Keys come back in lower case, outside
    // ASCII too: the bytes C3 9C are U+00DC, and the expected key is U+00FC.
    const Case cases[] = {
        {"&Save", u's'},
        {"&&x", 0},
        {"none", 0},
        {"Save &As", u'a'},
        {"&&&Tab", u't'},
        {"&1st", u'1'},
        {"& space", 0},
        {"trailing&", 0},
        {"\xC3\x96"
         "ffnen &\xC3\x9C"
         "ber",
         u'\u00FC'},
        {"&\xC3\xA9t\xC3\xA9", u'\u00E9'},
    };
    auto* pLabel = new tesk::Label(m_pRoot, "label", "");
    for (const Case& c : cases) {
        pLabel->SetText(c.pszText);
        EXPECT_EQ(pLabel->GetHotkey(), c.chHotkey) << c.pszText;
        // Asks for the key of a text directly, apart from the one that SetText stored in the
        // label.
        EXPECT_EQ(pLabel->CalculateHotkey(c.pszText), c.chHotkey) << c.pszText;
        kchar wszText[64];
        // The size goes in as bytes, not as a count of characters.
        K_UTF8ToUnicode(c.pszText, wszText, sizeof(wszText));
        // Takes the same text through the constructor for wide characters, on a label with neither
        // parent nor name.
        tesk::Label wide(nullptr, nullptr, wszText);
        EXPECT_EQ(wide.GetHotkey(), c.chHotkey) << c.pszText << " (wide)";
        EXPECT_EQ(wide.CalculateHotkey(wszText), c.chHotkey) << c.pszText << " (wide)";
    }
    pLabel->SetHotkey(u'q');
    // Set as 'q' and found as 'Q': the search ignores case. The key set by hand also replaces the
    // one that came from the last text of the table.
    EXPECT_EQ(pLabel->FindHotkeyPanel(u'Q'), pLabel) << "a hot key set by hand";
}

TEST_F(LabelTest, TheHotKeyFocusesTheAssociatedControlNamedByTheLayout)
{
    // The layout below refers to this panel by the name "entry", and both it and the label are
    // children of the root.
    auto* pTarget = new FocusTarget(m_pRoot, "entry");
    tesk::Label* pLabel = MakeLabel("&Name", 0, 0, 80, 20);
    ApplySettings(pLabel, "label { associate entry }");
    EXPECT_EQ(pLabel->FindHotkeyPanel(u'N'), pLabel);
    EXPECT_EQ(pLabel->FindHotkeyPanel(u'x'), nullptr);
    Frame(); // the name is resolved when the label paints
    // A posted message waits until a frame delivers it, so the count is read only after Frame.
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(), new KeyValues("Hotkey"), 0);
    Frame();
    EXPECT_EQ(pTarget->m_nRequests, 1);
    // Called directly and not posted, so the second request is counted without another frame.
    pLabel->OnMousePressed(MOUSE_LEFT);
    EXPECT_EQ(pTarget->m_nRequests, 2);

    KeyValuesOwner pWritten(new KeyValues("label"));
    pLabel->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("associate"), "entry");

    // The count has to stay at 2 after the hot key, which shows that the earlier association with
    // the entry is gone too.
    pLabel->SetAssociatedControl(pLabel); // the label itself means none
    pLabel->OnHotkey();
    EXPECT_EQ(pTarget->m_nRequests, 2);
}

TEST_F(LabelTest, NineAlignmentsPlaceTheRowAndAnImageWiderThanTheLabelStartsAtTheLeft)
{
    tesk::Label* pLabel = MakeLabel("Hi", 0, 0, 200, 60);
    BlockImage block(30, 20, Color(255, 0, 0, 255));
    pLabel->AddImage(&block, 4);
    int nTextWide = 0, nTextTall = 0;
    pLabel->GetTextImage()->GetSize(nTextWide, nTextTall);
    ASSERT_GT(nTextWide, 0);
    // The text's size depends on the font, so the expected row is computed: text, 4 pixels of
    // offset, then the block of 30. Its height is that of the taller of the two.
    const int nRowWide = nTextWide + 30 + 4;
    const int nRowTall = std::max(nTextTall, 20);
    const int nFreeWide = 200 - nRowWide;
    const int nFreeTall = 60 - nRowTall;
    // Columns west, centre, east; rows north, middle, south.
    const int columns[] = {0, nFreeWide / 2, nFreeWide};
    const int rows[] = {0, nFreeTall / 2, nFreeTall};
    // The alignments are numbered row by row from the north-west. Number 5 is column 5 % 3 = 2,
    // east, and row 5 / 3 = 1, middle.
    for (int nAlignment = 0; nAlignment < 9; ++nAlignment) {
        pLabel->SetContentAlignment(nAlignment);
        int tx0 = -1, ty0 = -1, tx1 = -1, ty1 = -1;
        // The four results start at -1 so that a 0 in the first column or row must come from the
        // call.
        pLabel->ComputeAlignment(tx0, ty0, tx1, ty1);
        EXPECT_EQ(tx0, columns[nAlignment % 3]) << "alignment " << nAlignment;
        EXPECT_EQ(ty0, rows[nAlignment / 3]) << "alignment " << nAlignment;
        EXPECT_EQ(tx1 - tx0, nRowWide) << "alignment " << nAlignment;
        EXPECT_EQ(ty1 - ty0, nRowTall) << "alignment " << nAlignment;
    }

    // Too wide: west for this computation only, rows still follow the alignment.
    BlockImage wide(260, 10, Color(0, 255, 0, 255));
    // Index 0 is the text, so index 1 replaces the block added above.
    pLabel->SetImageAtIndex(1, &wide, 0);
    for (int nAlignment : {tesk::Label::ALIGN_EAST, tesk::Label::ALIGN_SOUTHEAST}) {
        pLabel->SetContentAlignment(nAlignment);
        int tx0 = -1, ty0 = -1, tx1 = -1, ty1 = -1;
        pLabel->ComputeAlignment(tx0, ty0, tx1, ty1);
        EXPECT_EQ(tx0, 0) << nAlignment;
        // The row's height is taken as the text's alone, which holds as long as the text is at
        // least as tall as the 10 pixels of the wide image.
        EXPECT_EQ(ty0,
                  nAlignment == tesk::Label::ALIGN_EAST ? (60 - nTextTall) / 2 : 60 - nTextTall);
    }
    pLabel->SetImageAtIndex(1, &block, 4);
    pLabel->SetContentAlignment(tesk::Label::ALIGN_EAST);
    int tx0 = -1, ty0 = -1, tx1 = -1, ty1 = -1;
    // With the narrower block back, the same stored alignment has to give the east column again.
    pLabel->ComputeAlignment(tx0, ty0, tx1, ty1);
    EXPECT_EQ(tx0, nFreeWide) << "the wide image forced west only while it was there";
    // The block is a local of this test, while the label lives on under the root, so the block is
    // taken out of the row first.
    pLabel->SetImageAtIndex(1, nullptr, 0);
}

TEST_F(LabelTest, TheImagesOfTheRowAreDrawnLeftToRightCentredInTheMiddleRow)
{
    tesk::Label* pLabel = MakeLabel("", 10, 10, 100, 30);
    BlockImage red(10, 20, Color(255, 0, 0, 255));
    BlockImage green(10, 6, Color(0, 255, 0, 255));
    pLabel->SetPaintBackgroundEnabled(false);
    // Without the text in the row (with it, the text takes all the width the images leave).
    pLabel->SetTextImageIndex(-1);
    pLabel->AddImage(&red, 5);
    pLabel->AddImage(&green, 2);
    pLabel->SetContentAlignment(tesk::Label::ALIGN_CENTER);
    Frame();
    // Entries: none, red, green. Row: 5 + 10 + 2 + 10 = 27 wide, 20 tall: from x = (100 - 27) / 2 =
    // 36, y = 5.
    EXPECT_EQ(PixelAt(10 + 36 + 5, 10 + 5), (std::vector<int>{255, 0, 0, 255}));
    // One pixel further left is still in the offset of 5 before the red block: the row starts at
    // 36 in the label and the block at 41.
    EXPECT_NE(PixelAt(10 + 36 + 4, 10 + 5), (std::vector<int>{255, 0, 0, 255}));
    // The short image sits in the middle of the row's band: 5 + (20 - 6) / 2.
    EXPECT_EQ(PixelAt(10 + 36 + 17, 10 + 12), (std::vector<int>{0, 255, 0, 255}));
    // Green starts at 5 + 10 + 2 = 17 in the row. Its top is at 12 in the label, so the pixel at
    // 11 must still be free.
    EXPECT_NE(PixelAt(10 + 36 + 17, 10 + 11), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(LabelTest, ContentSizeCountsTheWholeTextAndAutoWideFollowsNewTexts)
{
    tesk::Label* pLabel = MakeLabel("A rather long text for a small label", 0, 0, 40, 20);
    pLabel->SetTextInset(3, 2);
    Frame();
    int nFullWide = 0, nFullTall = 0;
    // GetContentSize measures the whole text, GetSize only what is shown after cutting. The
    // label's own content size must build on the first, or a cut label could not grow back to fit
    // its text.
    pLabel->GetTextImage()->GetContentSize(nFullWide, nFullTall);
    int nShownWide = 0, nShownTall = 0;
    pLabel->GetTextImage()->GetSize(nShownWide, nShownTall);
    // The inset of 3 comes off the label's 40, which leaves 37 for the text.
    EXPECT_EQ(nShownWide, 40 - 3) << "the text is cut to the label";
    int nWide = 0, nTall = 0;
    pLabel->GetContentSize(nWide, nTall);
    EXPECT_EQ(nWide, nFullWide + 3);
    EXPECT_EQ(nTall, nFullTall + 2);
    pLabel->SizeToContents();
    // The ellipsis is looked at after a frame, when the text has been laid out in the new width.
    Frame();
    EXPECT_EQ(pLabel->GetWide(), nFullWide + 3);
    EXPECT_EQ(pLabel->GetTextImage()->GetEllipsesPosition(), -1) << "nothing cut any more";

    // Both insets go back to 0, so the label's width can be compared with the text's width alone.
    ApplySettings(pLabel, "label { auto_wide_tocontents 1 textinsetx 0 textinsety 0 }");
    // The lengths go up and then down, so the label has to shrink as well as grow.
    for (const char* pszText : {"x", "a wider text than before", "mid"}) {
        pLabel->SetText(pszText);
        Frame();
        int nTextWide = 0, nTextTall = 0;
        pLabel->GetTextImage()->GetContentSize(nTextWide, nTextTall);
        EXPECT_EQ(pLabel->GetWide(), nTextWide) << pszText;
    }
    kchar wszText[] = u"wide text set as wide characters";
    // The setter for wide text must lead to the same automatic width as SetText.
    pLabel->SetTextWide(wszText);
    Frame();
    int nTextWide = 0, nTextTall = 0;
    pLabel->GetTextImage()->GetContentSize(nTextWide, nTextTall);
    EXPECT_EQ(pLabel->GetWide(), nTextWide);
}

TEST_F(LabelTest, DisabledTextIsDrawnTwiceOffsetInTheFirstColourThenInPlace)
{
    tesk::Label* pLabel = MakeLabel("IIII", 0, 0, 80, 30);
    // On black, a pixel of one pure colour has the other two channels near 0, which the colour
    // test below depends on.
    pLabel->SetBgColor(Color(0, 0, 0, 255));
    pLabel->SetDisabledFgColor1(Color(255, 0, 0, 255));
    pLabel->SetDisabledFgColor2(Color(0, 255, 0, 255));
    pLabel->SetFgColor(Color(0, 0, 255, 255));
    Frame();
    // Where each colour is the strongest channel.
    using Box = testsupport::PixelBox;
    auto boxOf = [&](int nChannel) {
        return testsupport::FindPixelBox(80, 30, [&](int x, int y) {
            const std::vector<int> p = PixelAt(x, y);
            // The remainder wraps around to the other two channels: for 2, blue, they are 0 and 1.
            // The gap between 64 and 128 leaves out faint edge pixels and mixtures of red and
            // green.
            return p[nChannel] > 128 && p[(nChannel + 1) % 3] < 64 && p[(nChannel + 2) % 3] < 64;
        });
    };
    const Box enabled = boxOf(2);
    // Without any enabled text the comparisons further down would hold for empty boxes.
    ASSERT_GT(enabled.nCount, 0);
    EXPECT_EQ(boxOf(0).nCount, 0);

    pLabel->SetEnabled(false);
    Frame();
    const Box shadow = boxOf(0);
    const Box text = boxOf(1);
    // The normal text colour must be gone completely while the label is disabled.
    EXPECT_EQ(boxOf(2).nCount, 0);
    ASSERT_GT(shadow.nCount, 0);
    EXPECT_EQ(text.x0, enabled.x0);
    EXPECT_EQ(text.y0, enabled.y0);
    EXPECT_EQ(text.nCount, enabled.nCount) << "the text in place covers the shadow";
    // The shadow lies one pixel right and down and is drawn first, so the text hides part of it.
    // Its right and bottom edges still stick out, which is why just those two are compared.
    EXPECT_EQ(shadow.x1, text.x1 + 1);
    EXPECT_EQ(shadow.y1, text.y1 + 1);
}

TEST_F(LabelTest, ADialogVariableInTheLayoutShowsTheValueOfDialogVariables)
{
    tesk::Label* pLabel = MakeLabel("before", 0, 0, 200, 20);
    ApplySettings(pLabel, "label { labelText \"%mapname%\" }");
    // Until a value arrives, the token itself is the text.
    EXPECT_EQ(TextOf(pLabel), "%mapname%");
    KeyValues* pVariables = new KeyValues("DialogVariables", "mapname", "Harbour Night");
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(), pVariables, 0);
    Frame();
    EXPECT_EQ(TextOf(pLabel), "Harbour Night");
    // The label must still remember its token after showing a value, or this second message would
    // change nothing.
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(),
                           new KeyValues("DialogVariables", "mapname", "%other%"), 0);
    Frame();
    EXPECT_EQ(TextOf(pLabel), "%other%") << "values are never read as variables";

    KeyValuesOwner pWritten(new KeyValues("label"));
    pLabel->WriteResourceSettings(pWritten.Get());
    // What is written is the token from the layout, not the value on show, so a saved layout keeps
    // working with later values.
    EXPECT_STREQ(pWritten->ReadString("labelText"), "%mapname%");

    // A label without a token ignores the variables.
    pLabel->SetText("plain");
    // SetText has also replaced the token, so a value for the old name must no longer reach the
    // label.
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(),
                           new KeyValues("DialogVariables", "mapname", "x"), 0);
    Frame();
    EXPECT_EQ(TextOf(pLabel), "plain");
}

TEST_F(LabelTest, SetTextMessagesAndTheTextQuery)
{
    tesk::Label* pLabel = MakeLabel("start", 0, 0, 200, 20);
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(), new KeyValues("SetText", "text", "narrow"), 0);
    Frame();
    EXPECT_EQ(TextOf(pLabel), "narrow");
    // The same key can carry a narrow or a wide string. The character U+00E9 reads back as the
    // UTF-8 bytes C3 A9.
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(),
                           new KeyValues("SetText", "text", u"wide \u00e9"), 0);
    Frame();
    EXPECT_EQ(TextOf(pLabel), "wide \xC3\xA9");
    m.m_pTesk->PostMessage(pLabel->GetPanelHandle(), new KeyValues("SetText"), 0);
    Frame();
    EXPECT_EQ(TextOf(pLabel), "wide \xC3\xA9") << "no text key: nothing";

    KeyValuesOwner pQuery(new KeyValues("GetText"));
    // A query is answered during the call, into the block that was passed in, so no frame is
    // needed before reading it.
    EXPECT_TRUE(m.m_pPanel->RequestInfo(pLabel->GetPanelHandle(), pQuery.Get()));
    EXPECT_EQ(std::u16string(pQuery->ReadWideString("text")), u"wide \u00e9");
}

TEST_F(LabelTest, LayoutKeysWithBadValuesKeepWhatTheLabelHad)
{
    tesk::Label* pLabel = MakeLabel("text", 0, 0, 100, 20);
    const HFont hDefault = DefaultFont();
    // A handle of 0 would make the comparisons with the default font meaningless.
    ASSERT_NE(hDefault, 0u);
    // Valid values go in first, so that the bad ones below have something to keep or replace. The
    // alignment name is matched without regard to case.
    ApplySettings(pLabel, "label { textAlignment South-East font DefaultSmall textinsetx 4 }");
    EXPECT_EQ(pLabel->GetContentAlignment(), tesk::Label::ALIGN_SOUTHEAST);
    EXPECT_NE(pLabel->GetFont(), hDefault);

    // The bad values end differently: the alignment stays south-east, the font goes from
    // DefaultSmall to the default one, and textinsetx drops from 4 to 0. The valid keys in the
    // same block still take effect.
    ApplySettings(pLabel, "label { textAlignment middle font NoSuchFont textinsetx abc "
                          "textinsety 3 dulltext 1 }");
    EXPECT_EQ(pLabel->GetContentAlignment(), tesk::Label::ALIGN_SOUTHEAST);
    EXPECT_EQ(pLabel->GetFont(), hDefault) << "an unknown font would draw nothing";
    int x = -1, y = -1;
    pLabel->GetTextInset(x, y);
    EXPECT_EQ(x, 0) << "a number that is not one reads as 0";
    EXPECT_EQ(y, 3);
    EXPECT_EQ(pLabel->GetTextColorState(), tesk::Label::CS_DULL);

    // The unknown font stays unknown through a scheme change.
    pLabel->InvalidateLayout(false, true);
    EXPECT_EQ(pLabel->GetFont(), hDefault);

    // Bright and dull are two values of one state, so setting bright takes dull away, as the
    // written keys confirm below.
    ApplySettings(pLabel, "label { brighttext 1 }");
    EXPECT_EQ(pLabel->GetTextColorState(), tesk::Label::CS_BRIGHT);
    KeyValuesOwner pWritten(new KeyValues("label"));
    pLabel->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("textAlignment"), "south-east");
    EXPECT_STREQ(pWritten->ReadString("labelText"), "text");
    EXPECT_EQ(pWritten->ReadInt("brighttext"), 1);
    EXPECT_EQ(pWritten->ReadInt("dulltext"), 0);
}

TEST_F(LabelTest, NegativeImageIndexesAreIgnored)
{
    tesk::Label* pLabel = MakeLabel("text", 0, 0, 100, 20);
    BlockImage block(5, 5, Color(255, 0, 0, 255));
    pLabel->SetImageAtIndex(-1, &block, 0);
    pLabel->SetImagePreOffset(-1, 3);
    pLabel->SetImageBounds(-5, 0, 0);
    // One entry, the text, is in the row before and after the three calls.
    EXPECT_EQ(pLabel->GetImageCount(), 1);
    EXPECT_EQ(pLabel->GetImageAtIndex(-1), nullptr);
    EXPECT_EQ(pLabel->GetImageAtIndex(0), pLabel->GetTextImage());

    // Moving the text out of the row leaves an empty entry behind and nothing is written before
    // the array.
    pLabel->SetTextImageIndex(-1);
    EXPECT_EQ(pLabel->GetTextImageIndex(), -1);
    EXPECT_EQ(pLabel->GetImageAtIndex(0), nullptr);
    EXPECT_EQ(pLabel->GetImageCount(), 1);
    // Lays out and paints a row whose single entry is empty, which must work without an image.
    Frame();
    // Index 2 lies past the end, so the row grows to 2 + 1 = 3 entries with the text in the last.
    pLabel->SetTextImageIndex(2);
    EXPECT_EQ(pLabel->GetImageCount(), 3);
    EXPECT_EQ(pLabel->GetImageAtIndex(2), pLabel->GetTextImage());
    // Drops the extra entries and puts the text back at index 0.
    pLabel->ResetToSimpleTextImage();
    EXPECT_EQ(pLabel->GetImageCount(), 1);
    EXPECT_EQ(pLabel->GetTextImageIndex(), 0);
}

TEST_F(LabelTest, DashedLinesStepByDashAndGapAndAStepThatDoesNotMoveDrawsNothing)
{
    auto* pLabel = new PaintingLabel(m_pRoot);
    pLabel->SetBounds(0, 0, 40, 10);
    // This first frame runs before any callback is set, so the label paints nothing of its own
    // here.
    Frame();
    struct Case
    {
        int nDash, nGap;
        const char* pszRow; // pixels 0..19 of the line, '#' drawn
    };
    // A dash starts every dash + gap pixels: 3 and 2 draw pixels 0 to 2, skip 3 and 4 and start
    // again at 5. In the last three cases the step is 0, 0 and -2, so a plain loop towards the end
    // would not get there.
    const Case cases[] = {
        {1, 1, "#.#.#.#.#.#.#.#.#.#."},  {3, 2, "###..###..###..###.."},
        {4, 0, "####################"},  {0, 0, "...................."},
        {2, -2, "...................."}, {-3, 1, "...................."},
    };
    pLabel->SetPaintBackgroundEnabled(false);
    for (const Case& c : cases) {
        // The callback refers to this variable and to the current case, so a new callback has to
        // be in place before the label paints in the next turn.
        int nReturned = 0;
        // A 20 x 1 line and a 1 x 20 column below it, white on black.
        pLabel->m_OnPaint = [&] {
            m.m_pSurface->SetDrawColorRGBA(0, 0, 0, 255);
            // Wipes the whole label, so no pixel of the previous case can show up in this one.
            m.m_pSurface->FillRect(0, 0, 40, 10);
            m.m_pSurface->SetDrawColorRGBA(255, 255, 255, 255);
            nReturned = pLabel->DrawDashedLine(0, 0, 20, 1, c.nDash, c.nGap);
            // This box is 1 wide and 10 tall, which makes the line run downwards. It has to follow
            // the same pattern as the row, cut off after ten pixels.
            pLabel->DrawDashedLine(30, 0, 31, 10, c.nDash, c.nGap);
        };
        // Exchanging the callback tells the label nothing, so the repaint has to be asked for.
        pLabel->Repaint();
        Frame();
        // The dash comes back even when nothing is drawn. Where it is not 0, this also proves that
        // the callback ran, since the variable starts at 0.
        EXPECT_EQ(nReturned, c.nDash);
        std::string row, column;
        for (int i = 0; i < 20; ++i)
            row += PixelAt(i, 0)[0] ? '#' : '.';
        for (int i = 0; i < 10; ++i)
            column += PixelAt(30, i)[0] ? '#' : '.';
        EXPECT_EQ(row, c.pszRow) << c.nDash << " " << c.nGap;
        EXPECT_EQ(column, std::string(c.pszRow).substr(0, 10)) << c.nDash << " " << c.nGap;
    }
}

TEST_F(LabelTest, EveryChangeOfWhatTheLabelShowsPaintsTheWindowAgain)
{
    // Away from every toolkit panel: the one under the cursor passes its ticks to its parent.
    User().MoveTo(639, 479);
    tesk::Label* pLabel = MakeLabel("shown", 10, 10, 100, 30);
    BlockImage block(5, 5, Color(255, 0, 0, 255));
    kchar wszSame[] = u"same";
    // Each entry has a name, a change and whether a repaint must follow. The order matters: the
    // entries marked "same" repeat the value set just before them, and the image calls on index 1
    // need the block from AddImage. The first entry shows that an idle window stays unpainted,
    // without which the others would prove nothing.
    ExpectRepaints({
        {"nothing", [] {}, false},
        {"SetText", [&] { pLabel->SetText("other"); }, true},
        {"SetTextWide", [&] { pLabel->SetTextWide(wszSame); }, true},
        {"SetTextWide same", [&] { pLabel->SetTextWide(wszSame); }, false},
        {"SetContentAlignment", [&] { pLabel->SetContentAlignment(4); }, true},
        {"SetTextInset", [&] { pLabel->SetTextInset(2, 1); }, true},
        {"SetTextInset same", [&] { pLabel->SetTextInset(2, 1); }, false},
        {"SetFgColor", [&] { pLabel->SetFgColor(Color(1, 2, 3, 255)); }, true},
        {"SetDisabledFgColor1", [&] { pLabel->SetDisabledFgColor1(Color(1, 2, 3, 255)); }, true},
        {"SetDisabledFgColor2", [&] { pLabel->SetDisabledFgColor2(Color(1, 2, 3, 255)); }, true},
        {"SetTextColorState", [&] { pLabel->SetTextColorState(1); }, true},
        {"SetFont", [&] { pLabel->SetFont(DefaultFont()); }, true},
        {"AddImage", [&] { pLabel->AddImage(&block, 2); }, true},
        {"SetImagePreOffset", [&] { pLabel->SetImagePreOffset(1, 4); }, true},
        {"SetImageBounds", [&] { pLabel->SetImageBounds(1, 3, 2); }, true},
        {"SetImageAtIndex", [&] { pLabel->SetImageAtIndex(1, nullptr, 4); }, true},
        {"SetTextImageIndex", [&] { pLabel->SetTextImageIndex(1); }, true},
        {"ResetToSimpleTextImage", [&] { pLabel->ResetToSimpleTextImage(); }, true},
        {"SetEnabled", [&] { pLabel->SetEnabled(false); }, true},
    });
}

TEST_F(LabelTest, EachAlignmentHasANameThatFindsItIgnoringCase)
{
    // The loop needs the alignment values to follow one another without a gap.
    for (int nAlignment = tesk::Label::ALIGN_NORTHWEST; nAlignment <= tesk::Label::ALIGN_SOUTHEAST;
         ++nAlignment) {
        const char* pszName = tesk::Label::GetAlignmentName(nAlignment);
        ASSERT_NE(pszName, nullptr) << nAlignment;
        std::string upper(pszName);
        // toupper is defined for the values of unsigned char, so a plain char that may be negative
        // is converted first.
        for (char& ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(tesk::Label::FindAlignment(pszName), nAlignment) << pszName;
        EXPECT_EQ(tesk::Label::FindAlignment(upper.c_str()), nAlignment) << upper;
    }
    // The values just outside either end have no name.
    for (int nBad : {-1, tesk::Label::ALIGN_SOUTHEAST + 1})
        EXPECT_EQ(tesk::Label::GetAlignmentName(nBad), nullptr) << nBad;
    // The cast gives the null the same type as the two literals; otherwise the braced list would
    // have no single element type.
    for (const char* pszBad : {"middle", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(tesk::Label::FindAlignment(pszBad), -1);
}

TEST_F(LabelTest, TheFactoryMakesALabelShowingItsClassName)
{
    // The lower-case name given here finds the class that calls itself "Label".
    tesk::Panel* pPanel = tesk::InstancePanel("label");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_STREQ(pPanel->GetClassName(), "Label");
    KeyValuesOwner pQuery(new KeyValues("GetText"));
    // The panel is asked directly here, not through its handle. A label from the factory gets no
    // text from the caller, so the answer is the class name.
    EXPECT_TRUE(pPanel->QueryInfo(pQuery.Get()));
    EXPECT_EQ(std::u16string(pQuery->ReadWideString("text")), u"Label");
    // The panel was made without a parent to delete it, so the test does so itself.
    delete pPanel;
}

} // namespace
} // namespace toolkit_test
