// Panel resource settings on the real UI core: the layout keys a panel reads (prefixes,
// percentages, proportional scaling, title-safe margins, pinning, colour overrides, bad values),
// writing them back so that applying what was written rebuilds the same panel, and the field
// description.
#include "ToolkitTestSupport.h"
#include "corelib/convar.h"
#include "corelib/keyvalues.h"
#include "toolkit/Controls.h"
#include "toolkit/Panel.h"

#include <ostream>
#include <string>

namespace toolkit_test {
namespace {

// Wraps the given keys in a "settings" block, so callers write only the keys and their values. A
// text that does not parse is reported together with that text, but the block is returned all the
// same. The caller owns the result.
KeyValues* ParseBlock(const char* pszText)
{
    KeyValues* pBlock = new KeyValues("settings");
    const std::string text = std::string("\"settings\" { ") + pszText + " }";
    EXPECT_TRUE(pBlock->LoadFromBuffer("test.res", text.c_str())) << pszText;
    return pBlock;
}

// Parses the text and applies it in one step. The owner holds the block until the function ends,
// so nothing here may expect it to last longer than the call.
void Apply(tesk::Panel* pPanel, const char* pszText)
{
    KeyValuesOwner pBlock(ParseBlock(pszText));
    pPanel->ApplyResourceSettings(pBlock.Get());
}

// Every key of a written block, in order, as "key=value" lines.
std::string Dump(KeyValues* pBlock)
{
    // The keys are joined in the order they stand in the block, so two dumps are equal only when
    // the keys, their values and their order all agree.
    std::string text;
    for (KeyValues* pKey = pBlock->FirstChild(); pKey; pKey = pKey->NextSibling())
        text += std::string(pKey->KeyName()) + "=" + pKey->ReadString() + "\n";
    return text;
}

// Writes the panel's whole settings into a fresh block and picks one key out of it. A key the
// panel did not write comes back as "(none)", which keeps it apart from one written with an empty
// value.
std::string Written(tesk::Panel* pPanel, const char* pszKey)
{
    KeyValuesOwner pBlock(new KeyValues("written"));
    pPanel->WriteResourceSettings(pBlock.Get());
    // Copied into a string of its own because the text belongs to the block, which goes away with
    // its owner at the end of the function.
    const std::string value = pBlock->ReadString(pszKey, "(none)");
    return value;
}

// A panel's place and size as one value, so a single comparison checks all four numbers. The last
// number, t, is the height.
struct Bounds
{
    int x, y, w, t;
    bool operator==(const Bounds& other) const
    {
        return x == other.x && y == other.y && w == other.w && t == other.t;
    }
};

// Lets a failed comparison print readable numbers: {630, 220, 64, 24} shows as "630,220 64x24".
std::ostream& operator<<(std::ostream& out, const Bounds& b)
{
    return out << b.x << "," << b.y << " " << b.w << "x" << b.t;
}

Bounds BoundsOf(tesk::Panel* pPanel)
{
    Bounds b{};
    pPanel->GetBounds(b.x, b.y, b.w, b.t);
    return b;
}

// The screen is 640 x 480 and proportional values scale by its height over 480. Cases marked
// "scaled" override the screen size to 800 x 600, so values scale by 1.25 (and percentages
// still measure the real 640 x 480).
class PanelSettingsTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        // The base class builds the UI core and the root panel. When it leaves m_pTesk null there
        // is nothing to hang a parent on, so the rest is skipped.
        PanelTreeTest::SetUp();
        if (!m.m_pTesk)
            return;
        m_pParent = new tesk::Panel(m_pRoot, "parent");
        // The expected numbers of the cases inside the parent rest on this 400 x 300 size;
        // changing it changes the results of the fill, right, centre and pinning cases.
        m_pParent->SetBounds(100, 50, 400, 300);
    }
    void TearDown() override
    {
        // The screen override and the title-safe setting are put back before the base class tears
        // down, while the surface can still be reached. Left in place, they could change the
        // numbers of a later test. The surface is null when the set-up did not get that far.
        if (m.m_pSurface)
            m.m_pSurface->SetScreenSizeOverride(false, 0, 0);
        tesk::GetPanelTestTitleSafe().SetValueInt(0);
        PanelTreeTest::TearDown();
    }
    // A fresh panel under the parent (or the root), proportional when asked.
    tesk::Panel* NewPanel(bool bInParent, bool bScaled)
    {
        // Set before the panel is made, and on each call, so a case that is not scaled also
        // switches off the override a scaled case before it left on.
        m.m_pSurface->SetScreenSizeOverride(bScaled, 800, 600);
        auto* pPanel = new tesk::Panel(bInParent ? m_pParent : m_pRoot, "subject");
        pPanel->SetProportional(bScaled);
        return pPanel;
    }

    tesk::Panel* m_pParent = nullptr;
};

// Each case applies one block to a fresh panel, then checks the resulting pixels and the text
// written back for the same four keys. A size the block does not give stays at the new panel's 64
// x 24.
TEST_F(PanelSettingsTest, PositionsAndSizesFollowTheirPrefixes)
{
    struct Case
    {
        const char* pszName;
        bool bInParent;
        bool bScaled;
        const char* pszBlock;
        // In pixels relative to the panel's parent, after prefixes, percentages and scaling have
        // been worked out.
        Bounds expected;
        // What the panel writes afterwards. The prefix is kept and a scaled value goes back to its
        // unscaled form: 20 stands at 25 pixels on the scaled screen and is written as 20 again.
        const char* pszWritten[4]; // xpos, ypos, wide, tall
    };
    // On 640 x 480, r10 is 640 - 10 = 630 and c-20 is 240 - 20 = 220. Inside the parent, r50 is
    // 400 - 50 = 350 and f30 is 300 - 30 = 270. Scaled, the 10 of r10 becomes 12.5, is cut to 12
    // and gives 800 - 12 = 788. After a percentage, r7 is not scaled: 600 - 7 = 593. At the limit,
    // c16776976 is written because 240 + 16776976 is 2^24.
    const Case cases[] = {
        {"right and centre",
         false,
         false,
         "xpos r10 ypos c-20",
         {630, 220, 64, 24},
         {"r10", "c-20", "64", "24"}},
        {"a percentage makes the later plain values percentages",
         false,
         false,
         "xpos %50 ypos 10 wide %25 tall f10",
         {320, 48, 160, 470},
         {"%50", "%10", "%25", "f10"}},
        {"fill and right inside the parent",
         true,
         false,
         "proportionalToParent 1 xpos r50 ypos c0 wide f20 tall f30",
         {350, 150, 380, 270},
         {"r50", "c0", "f20", "f30"}},
        {"proportional values scale",
         false,
         true,
         "xpos r10 ypos 20 wide 100 tall f3",
         {788, 25, 125, 597},
         {"r10", "20", "100", "f3"}},
        {"percentages measure the real screen and are never scaled",
         false,
         true,
         "xpos %33.3 ypos r7",
         {213, 593, 64, 24},
         {"%33.4", "r7", "%10", "%5"}},
        {"non-numbers read as 0",
         false,
         false,
         "xpos abc ypos r wide 12px",
         {0, 480, 12, 24},
         {"0", "r0", "12", "24"}},
        {"numbers and results far off the screen stop at 2^24 from 0",
         false,
         false,
         "xpos -99999999999 ypos c99999999999 wide 99999999999 tall f-99999999999",
         {-16777216, 16777216, 16777216, 16777216},
         {"-16777216", "c16776976", "16777216", "f-16776736"}},
    };
    // The panel is deleted at the end of each round, so no case sees the panel or the settings of
    // the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::Panel* pPanel = NewPanel(c.bInParent, c.bScaled);
        Apply(pPanel, c.pszBlock);
        EXPECT_EQ(BoundsOf(pPanel), c.expected);
        // In the same order as pszWritten, because one index walks both arrays.
        const char* keys[4] = {"xpos", "ypos", "wide", "tall"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Written(pPanel, keys[i]), c.pszWritten[i]) << keys[i];
        delete pPanel;
    }
}

// A pin offset is the distance from a corner of the parent to the same corner of the panel; the
// resize offset is the same for the corner diagonally opposite. With pin corner 3 the bottom-right
// corner stands at 350, 270 in a 400 x 300 parent, which gives -50, -30.
TEST_F(PanelSettingsTest, PinningStoresTheOffsetsOfItsCorners)
{
    struct Case
    {
        const char* pszName;
        bool bScaled;
        const char* pszBlock;
        // Corners are 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right and 4 for none. A
        // corner outside the range reads as 4 and a resize value outside 0 to 3 reads as 0.
        int nCorner, nResize;
        // Both as x, y. Each given offset replaces just its own number: with PinnedCornerOffsetX
        // -7 the x becomes -7 while y keeps the measured -30. On the scaled panel 8 and 4 become
        // 10 and 5.
        int pin[2], resize[2];
    };
    // The panel stands at 300, 250, 50 x 20 inside the 400 x 300 parent.
    const Case cases[] = {
        {"bottom-right, no resize", false, "PinCorner 3 AutoResize 0", 3, 0, {-50, -30}, {0, 0}},
        {"top-left resizing", false, "PinCorner 0 AutoResize 3", 0, 3, {300, 250}, {-50, -30}},
        {"top-right", false, "PinCorner 1 AutoResize 1", 1, 1, {-50, 250}, {300, -30}},
        {"bottom-left", false, "PinCorner 2 AutoResize 2", 2, 2, {300, -30}, {-50, 250}},
        {"no corner", false, "AutoResize 2", 4, 2, {0, 0}, {0, 0}},
        {"given offsets win",
         false,
         "PinCorner 3 AutoResize 1 PinnedCornerOffsetX -7 UnpinnedCornerOffsetY 9",
         3,
         1,
         {-7, -30},
         {300, 9}},
        {"given offsets scale on proportional panels",
         true,
         "PinCorner 0 PinnedCornerOffsetX 8 PinnedCornerOffsetY 4",
         0,
         0,
         {10, 5},
         {0, 0}},
        {"corner and direction out of range",
         false,
         "PinCorner 9 AutoResize 4",
         4,
         0,
         {0, 0},
         {0, 0}},
        {"negative corner", false, "PinCorner -1 AutoResize -1", 4, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tesk::Panel* pPanel = NewPanel(true, c.bScaled);
        // Placed before the block is applied, because offsets the block leaves out are measured
        // from where the panel stands. The blocks hold no position or size keys, so these bounds
        // stay.
        pPanel->SetBounds(300, 250, 50, 20);
        Apply(pPanel, c.pszBlock);
        EXPECT_EQ(pPanel->GetPinCorner(), c.nCorner);
        EXPECT_EQ(pPanel->GetAutoResize(), c.nResize);
        int dx = 0, dy = 0;
        pPanel->GetPinOffset(dx, dy);
        EXPECT_EQ(dx, c.pin[0]);
        EXPECT_EQ(dy, c.pin[1]);
        pPanel->GetResizeOffset(dx, dy);
        EXPECT_EQ(dx, c.resize[0]);
        EXPECT_EQ(dy, c.resize[1]);
        delete pPanel;
    }
}

// Three blocks go to the same panel one after the other, so each check also depends on what the
// earlier blocks left behind.
TEST_F(PanelSettingsTest, StateKeysClampToTheirFieldsAndIgnoreWhatTheyDoNotKnow)
{
    tesk::Panel* pPanel = NewPanel(true, false);
    // Two values are too large on purpose: tab position 300 stops at 255 and rounded corners 99
    // stops at 15, rather than losing their high bits. The unknown key must not disturb the keys
    // around it.
    Apply(pPanel, "visible 0 enabled 0 tabPosition 300 RoundedCorners 99 paintbackground 0 "
                  "paintborder 0 nosuchkey 12 fieldName renamed");
    EXPECT_FALSE(pPanel->IsVisible());
    EXPECT_FALSE(pPanel->IsEnabled());
    EXPECT_EQ(pPanel->GetTabPosition(), 255);
    EXPECT_EQ(pPanel->GetRoundedCorners(), 15);
    EXPECT_EQ(pPanel->GetFlags() &
                  (tesk::Panel::PANEL_PAINT_BACKGROUND | tesk::Panel::PANEL_PAINT_BORDER),
              0);
    EXPECT_STREQ(pPanel->GetName(), "renamed");
    // 2 leaves the visibility alone; -1 leaves the paint switches and corners alone.
    Apply(pPanel, "visible 2 tabPosition -5 RoundedCorners 5");
    EXPECT_FALSE(pPanel->IsVisible());
    EXPECT_TRUE(pPanel->IsEnabled()) << "enabled is 1 unless given";
    // The lower end clamps as well, so -5 becomes 0 and does not wrap to 251.
    EXPECT_EQ(pPanel->GetTabPosition(), 0);
    EXPECT_EQ(pPanel->GetRoundedCorners(), 5);
    Apply(pPanel, "paintbackground 1 paintborder -1 RoundedCorners -1");
    // This block has no visible key, and a missing one counts as 1, so the panel hidden since the
    // first block shows again.
    EXPECT_TRUE(pPanel->IsVisible());
    EXPECT_EQ(pPanel->GetFlags() & tesk::Panel::PANEL_PAINT_BACKGROUND,
              tesk::Panel::PANEL_PAINT_BACKGROUND);
    // The border was switched off by the first block and -1 keeps it so, while the 1 in the same
    // block turned the background back on.
    EXPECT_EQ(pPanel->GetFlags() & tesk::Panel::PANEL_PAINT_BORDER, 0);
    EXPECT_EQ(pPanel->GetRoundedCorners(), 5);
}

TEST_F(PanelSettingsTest, AFrozenPanelIgnoresEveryLaterBlock)
{
    tesk::Panel* pPanel = NewPanel(true, false);
    // Applied before the freeze, so it takes effect and gives the later checks a position that
    // differs from the default 0, 0.
    Apply(pPanel, "xpos 5 ypos 6");
    pPanel->FreezeResourceSettings(1);
    Apply(pPanel, "xpos 50 ypos 60 wide 7 visible 0 fieldName other");
    // Position from the first block and size from the defaults: none of the frozen block's xpos,
    // ypos or wide came through.
    EXPECT_EQ(BoundsOf(pPanel), (Bounds{5, 6, 64, 24}));
    EXPECT_TRUE(pPanel->IsVisible());
    EXPECT_STREQ(pPanel->GetName(), "subject");
}

TEST_F(PanelSettingsTest, TitleSafeMarginsMoveThePanelInwards)
{
    // The margins count only while this setting is on as well as the panel's own usetitlesafe key;
    // TearDown sets it back to 0.
    tesk::GetPanelTestTitleSafe().SetValueInt(1);
    struct Case
    {
        const char* pszBlock;
        // Left and top positions move in by one margin: 10 + 32 = 42. Right and bottom ones move
        // in likewise: 480 - 20 - 24 = 436. A fill loses the margin on both sides: 640 - 40 - 64 =
        // 536, and with the wider margin 480 - 100 - 72 = 308. A centred position and a plain size
        // stay as given.
        Bounds expected;
    };
    // 5 % of 640 x 480 is 32 x 24, 7.5 % is 48 x 36.
    const Case cases[] = {
        {"usetitlesafe 1 xpos 10 ypos r20 wide f40 tall 30", {42, 436, 536, 30}},
        {"usetitlesafe 2 xpos r10 ypos c0 wide 50 tall f100", {582, 240, 50, 308}},
        {"usetitlesafe 0 xpos 10 ypos r20", {10, 460, 64, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszBlock);
        tesk::Panel* pPanel = NewPanel(false, false);
        Apply(pPanel, c.pszBlock);
        EXPECT_EQ(BoundsOf(pPanel), c.expected);
        delete pPanel;
    }
}

TEST_F(PanelSettingsTest, ColourOverridesSurviveSchemesAndANamedOneTakesItsColourAtOnce)
{
    tesk::Panel* pPanel = NewPanel(true, false);
    // The first frame applies the scheme, so the colours checked below come from the block and not
    // from a scheme still waiting to be applied.
    Frame();
    const Color schemeBg = m.m_pSchemes->GetSchemeData(m.m_hScheme)
                               ->GetColor("Panel.BgColor", Color(255, 255, 255, 255));
    Apply(pPanel, "fgcolor_override \"255 0 0 255\" bgcolor_override Panel.BgColor");
    EXPECT_EQ(pPanel->GetFgColor(), Color(255, 0, 0, 255));
    EXPECT_EQ(pPanel->GetBgColor(), schemeBg) << "the named colour at once, not 0 0 0 0";
    // Both colours are overwritten first, so they can only be right again if the overrides are put
    // back on top of the reloaded scheme.
    pPanel->SetFgColor(Color(1, 2, 3, 4));
    pPanel->SetBgColor(Color(1, 2, 3, 4));
    // No frame runs after this call, so the colours must already be right when it returns.
    pPanel->InvalidateLayout(false, true);
    EXPECT_EQ(pPanel->GetFgColor(), Color(255, 0, 0, 255));
    EXPECT_EQ(pPanel->GetBgColor(), schemeBg);
    EXPECT_EQ(Written(pPanel, "fgcolor_override"), "255 0 0 255");
    // The override is written as it was given: the name and not the numbers it stands for at the
    // moment.
    EXPECT_EQ(Written(pPanel, "bgcolor_override"), "Panel.BgColor");
}

// A block is applied to a panel, the panel is written, and what was written is applied to a
// fresh panel in the same place: both panels must agree, and so must what they write.
TEST_F(PanelSettingsTest, WritingThenApplyingGivesTheSamePanel)
{
    struct Case
    {
        const char* pszName;
        bool bInParent;
        bool bScaled;
        bool bTitleSafe;
        const char* pszBlock;
    };
    const Case cases[] = {
        {"plain", true, false, false, "xpos 12 ypos 34 wide 56 tall 78"},
        {"right, centre and fill against the parent", true, false, false,
         "proportionalToParent 1 xpos r50 ypos c-10 wide f120 tall f33"},
        {"proportional distances", false, true, false, "xpos r13 ypos c7 wide f21 tall 19"},
        {"proportional distances against the parent", true, true, false,
         "proportionalToParent 1 xpos r13 ypos c7 wide f21 tall 19"},
        {"odd percentages", false, false, false, "xpos %33.3 ypos %71.9 wide %12.34 tall %0.5"},
        {"percentage after a scaled distance", false, true, false,
         "xpos r9 ypos %41.7 wide f17 tall 23"},
        {"title-safe margins", false, false, true,
         "usetitlesafe 1 xpos 10 ypos r20 wide f40 tall 30"},
        {"wide title-safe margins", false, false, true,
         "usetitlesafe 3 xpos c5 ypos 8 wide 40 tall f60"},
        {"pinned and resizing", true, true, false,
         "xpos 300 ypos 250 wide 50 tall 20 PinCorner 3 AutoResize 3 UnpinnedCornerOffsetX 5"},
        {"everything else", true, false, false,
         "navUp a navDown b navLeft c navRight d paintbackground 0 paintborder 0 "
         "border ButtonBorder tabPosition 4 RoundedCorners 6 enabled 0 visible 0 zpos 3 "
         "tooltiptext tip pin_to_sibling sib pin_corner_to_sibling 1 pin_to_sibling_corner 2 "
         "fgcolor_override \"1 2 3 4\" bgcolor_override Panel.FgColor"},
    };
    // Both panels stay alive until the end of the round and are made with the same parent and
    // scaling. Any difference between them then comes from the written block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Set for each case and also switched off again, since the setting would otherwise carry
        // over from a title-safe case to the next one.
        tesk::GetPanelTestTitleSafe().SetValueInt(c.bTitleSafe ? 1 : 0);
        tesk::Panel* pFirst = NewPanel(c.bInParent, c.bScaled);
        Frame();
        Apply(pFirst, c.pszBlock);
        KeyValuesOwner pWritten(new KeyValues("written"));
        pFirst->WriteResourceSettings(pWritten.Get());

        tesk::Panel* pSecond = NewPanel(c.bInParent, c.bScaled);
        Frame();
        // The written block is applied directly and not through text, so this checks the keys and
        // values and not the parser.
        pSecond->ApplyResourceSettings(pWritten.Get());
        KeyValuesOwner pRewritten(new KeyValues("rewritten"));
        pSecond->WriteResourceSettings(pRewritten.Get());

        EXPECT_EQ(BoundsOf(pSecond), BoundsOf(pFirst));
        // Compared apart from the bounds, since two panels can stand at the same pixels and still
        // differ in how they got there.
        EXPECT_EQ(pSecond->GetBuildModeFlags(), pFirst->GetBuildModeFlags());
        // The switches, not the pending work (the first panel has had one frame more).
        const int nSwitches = 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0400 | 0x1000 | 0x2000;
        EXPECT_EQ(pSecond->GetFlags() & nSwitches, pFirst->GetFlags() & nSwitches);
        EXPECT_EQ(pSecond->GetBorder(), pFirst->GetBorder());
        EXPECT_EQ(pSecond->GetFgColor(), pFirst->GetFgColor());
        EXPECT_EQ(pSecond->GetBgColor(), pFirst->GetBgColor());
        EXPECT_EQ(pSecond->IsVisible(), pFirst->IsVisible());
        EXPECT_EQ(pSecond->IsEnabled(), pFirst->IsEnabled());
        EXPECT_EQ(pSecond->GetZPos(), pFirst->GetZPos());
        // Pin x, pin y, resize x, resize y, in this order for both panels; the index in a failure
        // message counts along it.
        int a[4] = {}, b[4] = {};
        pFirst->GetPinOffset(a[0], a[1]);
        pFirst->GetResizeOffset(a[2], a[3]);
        pSecond->GetPinOffset(b[0], b[1]);
        pSecond->GetResizeOffset(b[2], b[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b[i], a[i]) << "pin or resize offset " << i;
        // The second writing must repeat the first key for key. This also catches settings that
        // have no getter check above, such as the navigation names and the tooltip text.
        EXPECT_EQ(Dump(pRewritten.Get()), Dump(pWritten.Get()));
        delete pFirst;
        delete pSecond;
    }
}

TEST_F(PanelSettingsTest, TheFieldDescriptionReachesTheMembersItNames)
{
    tesk::Panel* pPanel = NewPanel(true, false);
    // The numbers all differ, and some are negative, so a row that reaches the wrong member or
    // loses the sign gives a wrong value.
    pPanel->SetAutoResize(3, 2, -5, 6, 7, -8);
    pPanel->SetTabPosition(9);
    const tesk::PanelFieldTable* pTable = pPanel->GetFieldDescriptions();
    ASSERT_NE(pTable, nullptr);
    struct Expected
    {
        const char* pszName;
        int nType;
        // The colours and the name are not small integers, so their rows check only the name and
        // type.
        int nValue; // read through the field and its mask; -1 not checked
    };
    // The order is part of the check: the loop below steps through the panel's table and these
    // rows together.
    const Expected rows[] = {
        {"panel name", 5, -1},
        {"foreground color", 8, -1},
        {"background color", 8, -1},
        {"pin delta x", 2, -5},
        {"pin delta y", 2, 6},
        {"resize delta x", 2, 7},
        {"resize delta y", 2, -8},
        {"build mode flags", 2, 1},
        {"pin corner", 2, 3},
        {"auto resize direction", 2, 0x20},
        {"tab position", 2, 9},
        {"use scheme colors", 2, 2},
        {"should PostActionSignals", 2, 0},
    };
    const tesk::PanelFieldDescription* pRow = pTable->m_pRows;
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.pszName);
        // Stops the test when the table ends early, before the empty name is compared and the loop
        // runs past the last row.
        ASSERT_NE(pRow->m_pszName, nullptr);
        EXPECT_STREQ(pRow->m_pszName, row.pszName);
        EXPECT_EQ(pRow->m_nType, row.nType);
        if (row.nValue != -1) {
            // The row holds a function that finds the member in a given panel, so the value read
            // here belongs to this panel.
            const void* pField = pRow->m_pfnField(pPanel);
            int nValue = 0;
            // Two-byte fields are read as signed, which brings -5 back as -5. The others are read
            // as one unsigned byte.
            if (pRow->m_nFieldBytes == 2)
                nValue = *static_cast<const int16_t*>(pField);
            else
                nValue = *static_cast<const uint8_t*>(pField);
            // A mask picks some bits of a shared byte without shifting them down. Resize direction
            // 2 therefore reads as 0x20, while the pin corner beside it reads as a plain 3. A mask
            // of 0 means the whole field.
            if (pRow->m_nBitMask)
                nValue &= pRow->m_nBitMask;
            EXPECT_EQ(nValue, row.nValue);
        }
        ++pRow;
    }
    EXPECT_EQ(pRow->m_pszName, nullptr) << "the table ends with an empty row";
    EXPECT_STREQ(pTable->m_pRows[0].m_pszDefault, "NONE");
    // Row 8 is the pin corner, and its default of 4 stands for no corner.
    EXPECT_STREQ(pTable->m_pRows[8].m_pszDefault, "4");
}

} // namespace
} // namespace toolkit_test
