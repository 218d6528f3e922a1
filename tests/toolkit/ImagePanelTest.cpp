// tesk::ImagePanel, tesk::AnimatingImagePanel, tesk::CBitmapImagePanel and
// tesk::ScalableImagePanel on the real UI core: where an image is painted plain, scaled and tiled,
// layout colours, lazy image names, animation series and their clock, the nine alignments, and
// the 3 x 3 grid of a scalable texture read back as pixels.
#include "toolkit/ImagePanel.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iimage.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "testsupport/TempFolder.h"
#include "toolkit/AnimatingImagePanel.h"
#include "toolkit/CBitmapImagePanel.h"
#include "toolkit/Controls.h"
#include "toolkit/ScalableImagePanel.h"
#include "trovash/ifilesystem.h"

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

// A stand-in image: records every paint with the position and size the image had then.
class RecordingImage final : public tesk::IImage
{
  public:
    // Painted is a copy of the image's state at one Paint call. The equality operator lets a whole
    // vector of paints be compared with the expected list, so the order and the number of paints
    // count as much as their values.
    struct Painted
    {
        int x, y, w, t;
        bool operator==(const Painted& o) const
        {
            return x == o.x && y == o.y && w == o.w && t == o.t;
        }
    };

    RecordingImage(int nWide, int nTall) : m_nWide(nWide), m_nTall(nTall) {}

    // A panel may resize the shared image, paint it and put the size back in one go. Copying the
    // position and size here is what lets a test see the values in force during the paint.
    void Paint() override { m_Painted.push_back({m_nX, m_nY, m_nWide, m_nTall}); }
    void SetPos(int x, int y) override
    {
        m_nX = x;
        m_nY = y;
    }
    // Content size and size are the same here, so a panel gets equal numbers from either call.
    void GetContentSize(int& nWide, int& nTall) override { GetSize(nWide, nTall); }
    void GetSize(int& nWide, int& nTall) override
    {
        nWide = m_nWide;
        nTall = m_nTall;
    }
    void SetSize(int nWide, int nTall) override
    {
        m_nWide = nWide;
        m_nTall = nTall;
    }
    void SetColor(Color color) override { m_Color = color; }
    bool Evict() override { return false; }
    int GetNumFrames() override { return 1; }
    void SetFrame(int nFrame) override { m_nFrame = nFrame; }
    int GetRotation() override { return 0; }
    void SetRotation(int) override {}

    // The list grows until a test clears it, so a test that shares one image over several cases
    // must empty it before counting paints.
    std::vector<Painted> m_Painted;
    // The position starts at -1, a value no test expects, so a later 0 proves that the panel
    // called SetPos.
    int m_nX = -1;
    int m_nY = -1;
    int m_nWide;
    int m_nTall;
    // It stays -1 until SetFrame is called, which lets a test tell "no frame was set" from "frame
    // 0 was set".
    int m_nFrame = -1;
    Color m_Color;
};

// Stands in for the scheme manager while it lives: image look-ups are recorded and answered
// from m_Images when the name is there; everything else goes to the real one.
class RecordingSchemes final : public ITeskSchemeManager
{
  public:
    // The constructor puts this object in the global pointer and the destructor puts the previous
    // manager back. Two of them must therefore end in the reverse order of their making, or the
    // global is left pointing at a dead object.
    RecordingSchemes() : m_pReal(g_pTeskScheme) { g_pTeskScheme = this; }
    ~RecordingSchemes() { g_pTeskScheme = m_pReal; }
    // A copy would write the global pointer a second time on destruction, while the first object
    // still stands in it.
    RecordingSchemes(const RecordingSchemes&) = delete;
    RecordingSchemes& operator=(const RecordingSchemes&) = delete;

    SchemeHandle LoadSchemeFromFile(const char* pszFile, const char* pszTag) override
    {
        return m_pReal->LoadSchemeFromFile(pszFile, pszTag);
    }
    void ReloadSchemes() override { m_pReal->ReloadSchemes(); }
    SchemeHandle GetDefaultScheme() override { return m_pReal->GetDefaultScheme(); }
    SchemeHandle GetSchemeByName(const char* pszTag) override
    {
        return m_pReal->GetSchemeByName(pszTag);
    }
    ITeskScheme* GetSchemeData(SchemeHandle hScheme) override
    {
        return m_pReal->GetSchemeData(hScheme);
    }
    // The look-up is recorded before it is answered, so names that miss are counted too. The map
    // compares names exactly, letter case included; a name that is not in it goes on to the real
    // manager, whose answer is returned unchanged.
    tesk::IImage* GetImage(const char* pszName, bool bFiltered) override
    {
        m_Looked.emplace_back(pszName, bFiltered);
        auto it = m_Images.find(pszName);
        return it != m_Images.end() ? it->second.get() : m_pReal->GetImage(pszName, bFiltered);
    }
    int ScaleProportional(SchemeHandle hScheme, int nValue) override
    {
        return m_pReal->ScaleProportional(hScheme, nValue);
    }
    int UnscaleProportional(SchemeHandle hScheme, int nValue) override
    {
        return m_pReal->UnscaleProportional(hScheme, nValue);
    }
    const char* GetLanguage() override { return m_pReal->GetLanguage(); }

    // The map owns the image and the caller gets a plain pointer. It stays good while other names
    // are added, but adding the same name again destroys the earlier image, as does the end of
    // this object.
    RecordingImage* Add(const std::string& name, int nWide, int nTall)
    {
        auto& pImage = m_Images[name];
        pImage = std::make_unique<RecordingImage>(nWide, nTall);
        return pImage.get();
    }

    // Each entry is the name asked for and whether it was asked for filtered, in the order of the
    // calls.
    std::vector<std::pair<std::string, bool>> m_Looked;
    std::map<std::string, std::unique_ptr<RecordingImage>> m_Images;

  private:
    ITeskSchemeManager* m_pReal;
};

using Keys = std::vector<std::pair<const char*, const char*>>;

// A layout block of text keys; the caller deletes it.
KeyValues* Block(const Keys& keys)
{
    KeyValues* pBlock = new KeyValues("control");
    // Values are stored as text even when they are numbers, as in a layout file, so the panels'
    // own parsing of the text is under test.
    for (const auto& key : keys)
        pBlock->WriteString(key.first, key.second);
    return pBlock;
}

// Each call hands over a block with just the given keys and frees it afterwards. A second call on
// the same panel therefore also tests what the panel does about keys that are missing.
void Apply(tesk::Panel* pPanel, const Keys& keys)
{
    KeyValuesOwner pBlock(Block(keys));
    pPanel->ApplyResourceSettings(pBlock.Get());
}

class ImagePanelTest : public PanelTreeTest
{
  protected:
    // The panel's top left is at 100, 100 on the screen, which the pixel checks rely on. It is a
    // child of the root; a test deletes it when it must not be painted in the next case.
    tesk::ImagePanel* MakePanel(int nWide, int nTall)
    {
        auto* pPanel = new tesk::ImagePanel(m_pRoot, "image");
        pPanel->SetBounds(100, 100, nWide, nTall);
        return pPanel;
    }
};

// ---- ImagePanel ----

TEST_F(ImagePanelTest, PlainScaledAndTiledImagesPaintWhereTheirKeysSay)
{
    using P = RecordingImage::Painted;
    // Every case runs on a 40 x 20 panel. The expected rectangles are relative to the panel, not
    // to the screen, so the first tile is at 0, 0 although the panel stands at 100, 100.
    struct Case
    {
        const char* pszName;
        Keys keys;
        int nImageWide, nImageTall;
        // Tiles are listed row by row, left to right. A tile is painted while its start is inside
        // the panel, so the last one may reach past the edge.
        std::vector<P> painted;
    };
    // A 16 x 16 image tiles at x 0, 16 and 32 and at y 0 and 16, which makes six paints. An
    // override replaces both the step and the painted size: with 12 the columns start at 0, 12, 24
    // and 36 and each is 12 wide. A scale amount of 1.5 gives 24, and 1e30 is held at INT_MAX
    // instead of overflowing. With a step of INT_MAX each row has one tile, and a step of zero or
    // less paints nothing, since it could never reach the far edge.
    const Case cases[] = {
        {"plain", {}, 16, 16, {{0, 0, 16, 16}}},
        {"scaled to the panel", {{"scaleImage", "1"}}, 16, 16, {{0, 0, 40, 20}}},
        {"scaled by an amount",
         {{"scaleImage", "1"}, {"scaleAmount", "1.5"}},
         16,
         16,
         {{0, 0, 24, 24}}},
        {"scaled beyond any size",
         {{"scaleImage", "1"}, {"scaleAmount", "1e30"}},
         16,
         16,
         {{0, 0, INT_MAX, INT_MAX}}},
        {"tiled",
         {{"tileImage", "1"}},
         16,
         16,
         {{0, 0, 16, 16},
          {16, 0, 16, 16},
          {32, 0, 16, 16},
          {0, 16, 16, 16},
          {16, 16, 16, 16},
          {32, 16, 16, 16}}},
        {"one row",
         {{"tileHorizontally", "1"}},
         16,
         16,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}}},
        {"one column", {{"tileVertically", "1"}}, 16, 16, {{0, 0, 16, 16}, {0, 16, 16, 16}}},
        {"tiled by a step narrower than the image",
         {{"tileImage", "1"}, {"tileHorizontalOverride", "12"}},
         16,
         16,
         {{0, 0, 12, 16},
          {12, 0, 12, 16},
          {24, 0, 12, 16},
          {36, 0, 12, 16},
          {0, 16, 12, 16},
          {12, 16, 12, 16},
          {24, 16, 12, 16},
          {36, 16, 12, 16}}},
        {"tiled by a step wider than the image",
         {{"tileHorizontally", "1"}, {"tileHorizontalOverride", "30"}},
         16,
         16,
         {{0, 0, 30, 16}, {30, 0, 30, 16}}},
        {"a step beyond any panel",
         {{"tileImage", "1"}, {"tileHorizontalOverride", "2147483647"}},
         16,
         16,
         {{0, 0, INT_MAX, 16}, {0, 16, INT_MAX, 16}}},
        {"an image without width", {{"tileImage", "1"}}, 0, 16, {}},
        {"an image without height", {{"tileImage", "1"}}, 16, -3, {}},
        {"a negative step", {{"tileImage", "1"}, {"tileVerticalOverride", "-4"}}, 16, 16, {}},
    };
    for (const Case& c : cases) {
        // Each case has a fresh image, so its paint list starts empty. The panel keeps a pointer
        // to it and is deleted at the end of the loop body, before the image goes out of scope.
        RecordingImage image(c.nImageWide, c.nImageTall);
        tesk::ImagePanel* pPanel = MakePanel(40, 20);
        Apply(pPanel, c.keys);
        pPanel->SetImage(&image);
        Frame();
        EXPECT_EQ(image.m_Painted, c.painted) << c.pszName;
        // This also holds in the cases that paint nothing: the position has moved from its initial
        // -1, so the panel resets it even when no tile is drawn.
        EXPECT_EQ(image.m_nX, 0) << c.pszName << ": the image is put back at 0, 0";
        EXPECT_EQ(image.m_nY, 0) << c.pszName;
        EXPECT_EQ(image.m_nWide, c.nImageWide) << c.pszName << ": the shared image's size is back";
        EXPECT_EQ(image.m_nTall, c.nImageTall) << c.pszName;
        delete pPanel;
    }
}

TEST_F(ImagePanelTest, TheImageGetsTheDrawColourAndTheFrameOfTheLayout)
{
    RecordingImage image(8, 8);
    tesk::ImagePanel* pPanel = MakePanel(40, 20);
    Apply(pPanel, {{"drawcolor", "1 2 3 4"}});
    pPanel->SetImage(&image);
    Frame();
    EXPECT_EQ(image.m_Color, Color(1, 2, 3, 4));
    EXPECT_EQ(image.m_nFrame, -1) << "no frame is set without the key";
    Apply(pPanel, {{"frame", "3"}});
    // The first paint is already done, so another one is asked for before the frame number is
    // checked.
    pPanel->Repaint();
    Frame();
    EXPECT_EQ(image.m_nFrame, 3);
}

TEST_F(ImagePanelTest, FillColoursAreNumbersClampedToBytesOrSchemeColourNames)
{
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(m.m_hScheme);
    ASSERT_NE(pScheme, nullptr);
    // The fallback is fully transparent, the same value an unknown name gives below. The check on
    // alpha makes sure the named colour can be told apart from a failed look-up.
    const Color schemeBg = pScheme->GetColor("Panel.BgColor", Color(0, 0, 0, 0));
    ASSERT_GT(schemeBg.a(), 0) << "the test scheme names Panel.BgColor";
    struct Case
    {
        const char* pszText;
        Color expected;
    };
    // Three numbers get an alpha of 255. Each number is clamped by itself: 300 becomes 255, -5
    // becomes 0 and 999 becomes 255, and a number too long for an int ends at 255 as well. Two
    // numbers are not a colour, and as no scheme colour has that name either, the result is
    // transparent.
    const Case cases[] = {
        {"10 20 30", Color(10, 20, 30, 255)},
        {"10 20 30 40", Color(10, 20, 30, 40)},
        {"300 -5 20 999", Color(255, 0, 20, 255)},
        {"99999999999999999999 1 2", Color(255, 1, 2, 255)},
        {"Panel.BgColor", schemeBg},
        {"10 20", Color(0, 0, 0, 0)},
        {"NoSuchColour", Color(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        tesk::ImagePanel* pPanel = MakePanel(40, 20);
        Apply(pPanel, {{"fillcolor", c.pszText}});
        EXPECT_EQ(pPanel->GetFillColor(), c.expected) << c.pszText;
        delete pPanel;
    }
    tesk::ImagePanel* pPanel = MakePanel(40, 20);
    Apply(pPanel, {{"fillcolor", "10 20 30"}});
    Frame();
    // The pixel at 110, 110 is 10 in from the panel's corner on both axes, well inside its 40 x 20
    // area.
    EXPECT_EQ(PixelAt(110, 110), (std::vector<int>{10, 20, 30, 255}));
}

TEST_F(ImagePanelTest, AnImageNameIsLookedUpAtTheNextSchemeApplicationOnlyWhenItChanges)
{
    RecordingSchemes schemes;
    RecordingImage* pPicture = schemes.Add("Pic", 16, 16);
    tesk::ImagePanel* pPanel = MakePanel(40, 20);
    // The image is fetched by the frame that follows, not needed at this call. Name and scale flag
    // arrive in one block, and the single look-up must already know about the scaling to ask for a
    // filtered image.
    Apply(pPanel, {{"image", "Pic"}, {"scaleImage", "1"}});
    Frame();
    EXPECT_EQ(pPanel->GetImage(), pPicture);
    ASSERT_EQ(schemes.m_Looked.size(), 1u);
    EXPECT_TRUE(schemes.m_Looked[0].second) << "a scaled image is looked up filtered";
    EXPECT_EQ(pPicture->m_Painted.size(), 1u);

    // The recording map tells letter cases apart, so a second look-up under "PIC" would show up as
    // a new entry and would also lose the picture.
    pPanel->SetImageByName("PIC");
    Frame();
    EXPECT_EQ(schemes.m_Looked.size(), 1u) << "the same name in other letters is no change";
    pPanel->SetImageByName("other");
    Frame();
    ASSERT_EQ(schemes.m_Looked.size(), 2u);
    EXPECT_EQ(schemes.m_Looked[1].first, "other");
    EXPECT_EQ(pPanel->GetImage(), nullptr) << "an unknown name gives the scheme manager's null";
}

TEST_F(ImagePanelTest, WrittenKeysReadBackToTheSamePanel)
{
    tesk::ImagePanel* pPanel = MakePanel(40, 20);
    // tileImage turns on both directions and tileVertically then takes one back. That is why
    // tileHorizontally is read back as 1 below although this block never names it, while tileImage
    // itself is still written as 1.
    Apply(pPanel, {{"image", "Pic"},
                   {"fillcolor", "Panel.BgColor"},
                   {"drawcolor", "1 2 3"},
                   {"tileImage", "1"},
                   {"tileVertically", "0"},
                   {"tileHorizontalOverride", "8"},
                   {"scaleAmount", "0.5"}});
    KeyValuesOwner pWritten(new KeyValues("control"));
    pPanel->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("ControlName"), "ImagePanel");
    EXPECT_STREQ(pWritten->ReadString("image"), "Pic");
    EXPECT_STREQ(pWritten->ReadString("fillcolor"), "Panel.BgColor");
    EXPECT_STREQ(pWritten->ReadString("drawcolor"), "1 2 3");
    EXPECT_EQ(pWritten->ReadInt("tileImage"), 1);
    EXPECT_EQ(pWritten->ReadInt("tileHorizontally"), 1);
    EXPECT_EQ(pWritten->ReadInt("tileVertically"), 0);
    EXPECT_EQ(pWritten->ReadInt("tileHorizontalOverride"), 8);
    EXPECT_FLOAT_EQ(pWritten->ReadFloat("scaleAmount"), 0.5f);
    // No border was given, so its key is left out altogether instead of being written with an
    // empty value.
    EXPECT_EQ(pWritten->FindChild("border"), nullptr);

    // The copy starts at another size than the original, so a size key in the written block can
    // match only if the copy really applied it.
    tesk::ImagePanel* pCopy = MakePanel(10, 10);
    pCopy->ApplyResourceSettings(pWritten.Get());
    KeyValuesOwner pAgain(new KeyValues("control"));
    pCopy->WriteResourceSettings(pAgain.Get());
    // fieldName is set equal by hand, which takes it out of the comparison. The loop then walks
    // the keys of the first block; a key that just the copy writes would go unnoticed.
    pAgain->WriteString("fieldName", pWritten->ReadString("fieldName"));
    for (KeyValues* pKey = pWritten->FirstChild(); pKey; pKey = pKey->NextSibling())
        EXPECT_STREQ(pAgain->ReadString(pKey->KeyName()), pKey->ReadString()) << pKey->KeyName();
    EXPECT_NE(std::string(pPanel->DescribeResourceSettings()).find(", string image, string border"),
              std::string::npos);
}

// ---- AnimatingImagePanel ----

class AnimatingImagePanelTest : public ImagePanelTest
{
  protected:
    // No size is given here: the panel takes its size from the frames, which the series test
    // checks.
    tesk::AnimatingImagePanel* MakeAnimation(const Keys& keys)
    {
        auto* pPanel = new tesk::AnimatingImagePanel(m_pRoot, "anim");
        pPanel->SetPos(10, 10);
        Apply(pPanel, keys);
        return pPanel;
    }
};

TEST_F(AnimatingImagePanelTest, ASeriesIsLookedUpByNumberAndTheClockWrapsIt)
{
    RecordingSchemes schemes;
    // The frames are 16, 17 and 18 wide, so the panel's final width tells which frame was looked
    // up last.
    RecordingImage* pFrames[3];
    for (int i = 0; i < 3; ++i)
        pFrames[i] = schemes.Add("anim/frame" + std::to_string(i + 1), 16 + i, 12);
    // The clock is set by hand before the panel exists, so the times at which frames change do not
    // depend on how fast the test runs.
    m.m_pTest->SetClock(100000);
    tesk::AnimatingImagePanel* pPanel = MakeAnimation({{"image", "anim/frame"}, {"frames", "3"}});
    // No frame has run yet: unlike ImagePanel, this panel looks its images up while the layout
    // block is applied. The names count from 1, so frame index 0 is "anim/frame1".
    ASSERT_EQ(schemes.m_Looked.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(schemes.m_Looked[i].first, "anim/frame" + std::to_string(i + 1));
    EXPECT_EQ(pPanel->GetWide(), 18) << "the panel takes each unscaled frame's size";
    EXPECT_EQ(pPanel->GetFrameTime(), 100);

    Frame(3);
    EXPECT_EQ(pPanel->GetFrame(), 0) << "nothing moves before StartAnimation";
    pPanel->StartAnimation();
    // With 100 ms a frame, the first tick after the start moves to frame 1 at once. After 99 ms it
    // is still 1, one more ms gives 2, the next 100 ms wrap to 0 and another 100 give 1.
    const int expected[] = {1, 1, 2, 0, 1};
    const int advances[] = {0, 99, 1, 100, 100};
    for (int i = 0; i < 5; ++i) {
        m.m_pTest->AdvanceClock(advances[i]);
        Frame();
        EXPECT_EQ(pPanel->GetFrame(), expected[i]) << "step " << i;
        EXPECT_FALSE(pFrames[expected[i]]->m_Painted.empty()) << "step " << i;
    }
    pPanel->StopAnimation();
    // Ten frame times pass while the animation is stopped, and the frame stays where it was.
    m.m_pTest->AdvanceClock(1000);
    Frame();
    EXPECT_EQ(pPanel->GetFrame(), 1);
    pPanel->SetFrame(7);
    EXPECT_EQ(pPanel->GetFrame(), 0) << "a frame outside the series becomes 0";
}

TEST_F(AnimatingImagePanelTest, FrameCountsAreCappedAndAFrameTimeOfNoneAdvancesOncePerTick)
{
    {
        RecordingSchemes schemes;
        tesk::AnimatingImagePanel* pPanel = MakeAnimation({{"image", "many"}, {"frames", "5000"}});
        EXPECT_EQ(pPanel->GetFrameCount(), tesk::AnimatingImagePanel::MAX_FRAMES);
        EXPECT_EQ(schemes.m_Looked.back().first, "many1000");
        delete pPanel;
    }
    for (const char* pszRate : {"0", "-50"}) {
        RecordingSchemes schemes;
        for (int i = 1; i <= 3; ++i)
            schemes.Add("spin" + std::to_string(i), 8, 8);
        // The clock is not moved again in this pass, so the four ticks share one time. A frame
        // time of zero or less still gives exactly one step for each tick: 1, 2, 0, 1.
        m.m_pTest->SetClock(5000);
        tesk::AnimatingImagePanel* pPanel =
            MakeAnimation({{"image", "spin"}, {"frames", "3"}, {"anim_framerate", pszRate}});
        pPanel->StartAnimation();
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            Frame();
            seen.push_back(pPanel->GetFrame());
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1})) << "anim_framerate " << pszRate;
        delete pPanel;
    }
}

// ---- CBitmapImagePanel ----

TEST_F(ImagePanelTest, BitmapImagesStandInTheNineAlignments)
{
    RecordingSchemes schemes;
    RecordingImage* pImage = schemes.Add("square", 20, 20);
    struct Case
    {
        const char* pszAlignment;
        int nWideX, nTallY; // x in a 100 x 50 panel, y in a 50 x 100 panel
    };
    // With its aspect kept, the 20 x 20 image grows to 50 x 50 in both panels. That leaves 50
    // spare pixels, across in the wide panel and down in the tall one, so the offset is 0, 25 or
    // 50. The other axis has nothing to spare and stays at 0. Two names are in mixed case because
    // the names are matched without regard to it.
    const Case cases[] = {
        {"north-west", 0, 0},  {"north", 25, 0},   {"north-east", 50, 0},
        {"west", 0, 25},       {"CENTER", 25, 25}, {"east", 50, 25},
        {"south-west", 0, 50}, {"south", 25, 50},  {"South-East", 50, 50},
    };
    for (const Case& c : cases) {
        auto* pPanel = new tesk::CBitmapImagePanel(m_pRoot, "bitmap", nullptr);
        Apply(pPanel, {{"image", "square"},
                       {"preserveAspectRatio", "1"},
                       {"imageAlignment", c.pszAlignment}});
        int x = -1, y = -1, w = -1, t = -1;
        pPanel->SetSize(100, 50);
        pPanel->GetImageRect(x, y, w, t);
        EXPECT_EQ((std::vector<int>{x, y, w, t}), (std::vector<int>{c.nWideX, 0, 50, 50}))
            << c.pszAlignment;
        pPanel->SetSize(50, 100);
        pPanel->GetImageRect(x, y, w, t);
        EXPECT_EQ((std::vector<int>{x, y, w, t}), (std::vector<int>{0, c.nTallY, 50, 50}))
            << c.pszAlignment;
        // One image serves all nine cases, so the paints of the previous case are dropped before
        // the one paint of this case is counted.
        pImage->m_Painted.clear();
        Frame();
        ASSERT_EQ(pImage->m_Painted.size(), 1u) << c.pszAlignment;
        // The panel was last sized 50 x 100, so the paint uses the vertical offset. The image must
        // have been scaled to 50 x 50 for the paint and set back to 20 afterwards.
        EXPECT_TRUE(pImage->m_Painted[0] == (RecordingImage::Painted{0, c.nTallY, 50, 50}))
            << c.pszAlignment;
        EXPECT_EQ(pImage->m_nWide, 20) << "the shared image's size is back after the paint";
        delete pPanel;
    }
}

TEST_F(ImagePanelTest, BitmapRectanglesWithoutAspectOrImageOrSize)
{
    RecordingSchemes schemes;
    RecordingImage* pImage = schemes.Add("square", 20, 20);
    auto* pPanel = new tesk::CBitmapImagePanel(m_pRoot, "bitmap", "square");
    EXPECT_EQ(pPanel->GetImage(), pImage);
    EXPECT_FALSE(schemes.m_Looked.back().second) << "the constructor looks up unfiltered";
    int x = -1, y = -1, w = -1, t = -1;
    pPanel->GetImageRect(x, y, w, t);
    // Nothing has sized the panel, so this is the size it starts with. Without the aspect flag the
    // 20 x 20 image is simply stretched over it.
    EXPECT_EQ((std::vector<int>{x, y, w, t}), (std::vector<int>{0, 0, 100, 100}));
    pPanel->SetPreserveAspectRatio(true);
    // No aspect ratio can be formed from a width of 0, so the rectangle falls back to the whole
    // panel even with the flag on.
    pImage->SetSize(0, 20);
    pPanel->GetImageRect(x, y, w, t);
    EXPECT_EQ((std::vector<int>{x, y, w, t}), (std::vector<int>{0, 0, 100, 100}))
        << "an image of no width fills the panel";
    pImage->SetSize(20, 20);
    // 42 matches none of the nine alignments. The 100 x 50 panel has 50 spare pixels across, so x
    // 0 shows that the fallback is the left edge; centring would give 25.
    pPanel->SetImageAlignment(42);
    pPanel->SetSize(100, 50);
    pPanel->GetImageRect(x, y, w, t);
    EXPECT_EQ((std::vector<int>{x, y, w, t}), (std::vector<int>{0, 0, 50, 50}))
        << "an unknown alignment stands at the top left";
    pPanel->SetImage("", true);
    pPanel->GetImageRect(x, y, w, t);
    EXPECT_EQ((std::vector<int>{x, y, w, t}), (std::vector<int>{0, 0, 0, 0}));
    delete pPanel;
}

TEST_F(ImagePanelTest, BitmapAlignmentNamesIgnoreCaseAndWriteBackInLowerCase)
{
    RecordingSchemes schemes;
    schemes.Add("square", 20, 20);
    auto* pPanel = new tesk::CBitmapImagePanel(m_pRoot, "bitmap", nullptr);
    Apply(pPanel, {{"image", "square"}, {"imageAlignment", "WEST"}, {"filtered", "1"}});
    EXPECT_TRUE(schemes.m_Looked.back().second) << "layout images are looked up filtered";
    // An unknown alignment name leaves the earlier one in force and a missing "filtered" key keeps
    // its value, but a missing "image" key clears the stored name. The written block below shows
    // all three.
    Apply(pPanel, {{"imageAlignment", "sideways"}});
    KeyValuesOwner pWritten(new KeyValues("control"));
    pPanel->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("ControlName"), "CBitmapImagePanel");
    EXPECT_STREQ(pWritten->ReadString("imageAlignment"), "west");
    EXPECT_EQ(pWritten->FindChild("image"), nullptr) << "the second block named no image";
    EXPECT_EQ(pWritten->ReadInt("filtered"), 1);
    // A number outside the nine is written as "center", although the rectangle for the same number
    // stands at the top left.
    pPanel->SetImageAlignment(42);
    // The second write goes into an empty block, so a value left from the first one cannot pass
    // for a new one.
    pWritten.Reset(new KeyValues("control"));
    pPanel->WriteResourceSettings(pWritten.Get());
    EXPECT_STREQ(pWritten->ReadString("imageAlignment"), "center");
    delete pPanel;
}

TEST_F(ImagePanelTest, TheFactoryMakesEachImagePanelUnderItsName)
{
    RecordingSchemes schemes;
    // The names are in mixed case to show that the factory ignores it, and the class name is
    // compared the same way.
    for (const char* pszName :
         {"imagepanel", "AnimatingImagePanel", "CBITMAPIMAGEPANEL", "ScalableImagePanel"}) {
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STRCASEEQ(pPanel->GetClassName(), pszName);
        delete pPanel;
    }
    ASSERT_FALSE(schemes.m_Looked.empty());
    // The scalable panel is made after the bitmap one, yet the last look-up is still the bitmap
    // panel's: making a scalable panel asks the scheme manager for no image.
    EXPECT_EQ(schemes.m_Looked.back().first, "BitmapImagePanel");
}

// ---- ScalableImagePanel ----

// A 24 x 24 texture of nine 8 x 8 blocks, each of its own colour, written as a TGA file under
// "tesk/" of a search path of its own.
class ScalableImagePanelTest : public ImagePanelTest
{
  protected:
    // Red steps by 100 with the column and green by 100 with the row, so two blocks differ by at
    // least 100 in one channel. The darkest sum, 40 + 40 + 200 for the first block, is far above
    // the limit BlockAt uses for black. The texture writer and BlockAt share this function and so
    // cannot disagree.
    static Color BlockColor(int nRow, int nColumn)
    {
        return Color(40 + 100 * nColumn, 40 + 100 * nRow, 200 - 60 * (nRow + nColumn) / 2, 255);
    }

    void SetUp() override
    {
        ImagePanelTest::SetUp();
        ASSERT_FALSE(m_Folder.Path().empty());
        // The folder must exist before the texture can be written into it.
        mkdir(m_Folder.File("tesk").c_str(), 0700);
        // Integer division by 8 turns a pixel into its block: pixel 9, 20 is in column 1, row 2.
        ASSERT_TRUE(WriteTGA(m_Folder.File("tesk/scalable_grid.tga"), 24, 24,
                             [](int x, int y) { return BlockColor(y / 8, x / 8); }));
        // The path has an id of its own, so TearDown can take away this one and leave the others
        // alone.
        m.m_pFileSystem->AddSearchPath(m_Folder.Path().c_str(), "IMAGEPANELTEST");
    }
    void TearDown() override
    {
        // The path is removed while the base fixture is still up, and before the member folder it
        // points to is destroyed.
        m.m_pFileSystem->RemoveSearchPaths("IMAGEPANELTEST");
        ImagePanelTest::TearDown();
    }

    // The block whose colour is nearest to the screen pixel, as row * 3 + column; -1 for black.
    int BlockAt(int x, int y)
    {
        const std::vector<int> p = PixelAt(x, y);
        if (p[0] + p[1] + p[2] < 30)
            return -1;
        // The nearest colour is taken, not an exact match, because filtering blends pixels near a
        // block's edge. The start distance is above any possible one, which is at most 3 * 255 *
        // 255.
        int nBest = -1, nBestDistance = 1 << 30;
        for (int i = 0; i < 9; ++i) {
            const Color c = BlockColor(i / 3, i % 3);
            const int d = (p[0] - c.r()) * (p[0] - c.r()) + (p[1] - c.g()) * (p[1] - c.g()) +
                          (p[2] - c.b()) * (p[2] - c.b());
            if (d < nBestDistance) {
                nBest = i;
                nBestDistance = d;
            }
        }
        return nBest;
    }

    tesk::ScalableImagePanel* MakeScalable(int nWide, int nTall, const Keys& keys)
    {
        // The root must not paint its own background, or the places a panel leaves empty would not
        // read as black and BlockAt could not return -1.
        m_pRoot->SetPaintBackgroundEnabled(false);
        auto* pPanel = new tesk::ScalableImagePanel(m_pRoot, "scalable");
        Apply(pPanel, keys);
        // The bounds come after the layout block, so the size passed in is the one that holds when
        // the frames are painted.
        pPanel->SetBounds(0, 0, nWide, nTall);
        Frame(2);
        return pPanel;
    }

    CTempFolder m_Folder{"imagepanel"};
};

TEST_F(ScalableImagePanelTest, CornersKeepTheirSizeAndShowTheirPartOfTheTexture)
{
    tesk::ScalableImagePanel* pPanel = MakeScalable(100, 40,
                                                    {{"image", "scalable_grid"},
                                                     {"src_corner_width", "8"},
                                                     {"src_corner_height", "8"},
                                                     {"draw_corner_width", "8"},
                                                     {"draw_corner_height", "8"}});
    EXPECT_STREQ(pPanel->GetTexturePath(), "tesk/scalable_grid");
    // Columns 8, 84 and 8 pixels, rows 8, 24 and 8: each shows its own block of the texture.
    // The texture is filtered, so the first pixel of a cell may blend with its neighbour.
    const int xs[] = {0, 6, 9, 50, 91, 93, 99};
    // Column 0 covers x 0 to 7, column 1 covers 8 to 91 and column 2 covers 92 to 99. The samples
    // take 9 and 93, not 8 and 92, to keep off the blended first pixel. At x 93, y 20 the column
    // is 2 and the row 1, so block 5 is expected.
    const int xColumn[] = {0, 0, 1, 1, 1, 2, 2};
    const int ys[] = {0, 6, 9, 20, 31, 33, 39};
    const int yRow[] = {0, 0, 1, 1, 1, 2, 2};
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(BlockAt(xs[i], ys[j]), yRow[j] * 3 + xColumn[i])
                << "pixel " << xs[i] << ", " << ys[j];
    EXPECT_EQ(BlockAt(100, 20), -1) << "nothing is painted beyond the panel";

    KeyValuesOwner pWritten(new KeyValues("control"));
    pPanel->WriteResourceSettings(pWritten.Get());
    // The written name is the one from the layout, without the "tesk/" that the texture path has
    // in front.
    EXPECT_STREQ(pWritten->ReadString("image"), "scalable_grid");
    EXPECT_EQ(pWritten->ReadInt("draw_corner_width"), 8);
    delete pPanel;
}

TEST_F(ScalableImagePanelTest, CornersLargerThanTheTextureOrThePanelLeaveTheMiddleEmpty)
{
    // Source corners beyond the texture take half of it each; the middle cells cover no part
    // of it and stay empty.
    tesk::ScalableImagePanel* pPanel = MakeScalable(100, 40,
                                                    {{"image", "scalable_grid"},
                                                     {"src_corner_width", "40"},
                                                     {"src_corner_height", "40"},
                                                     {"draw_corner_width", "8"},
                                                     {"draw_corner_height", "8"}});
    // Half of the 24 pixel texture is 12, squeezed into a drawn corner of 8. Screen pixel 2 thus
    // falls on about texture pixel 3, in block 0. Pixel 97 is 5 into the right corner and falls on
    // about texture pixel 20, in the last column.
    EXPECT_EQ(BlockAt(2, 2), 0);
    EXPECT_EQ(BlockAt(97, 37), 8) << "the far corner still shows the far end of the texture";
    EXPECT_EQ(BlockAt(2, 20), -1);
    EXPECT_EQ(BlockAt(50, 2), -1);
    EXPECT_EQ(BlockAt(50, 20), -1);
    delete pPanel;

    // Drawn corners beyond the panel: the middle row and column have no size.
    pPanel = MakeScalable(40, 20,
                          {{"image", "scalable_grid"},
                           {"src_corner_width", "8"},
                           {"src_corner_height", "8"},
                           {"draw_corner_width", "30"},
                           {"draw_corner_height", "30"}});
    // The left corner covers x 0 to 29 and the right one gets the 10 pixels that remain, so x 35
    // and 38 show column 2. The top corner is taller than the 20 pixel panel, so even y 18 still
    // shows row 0.
    for (int x : {2, 15, 26, 35, 38})
        for (int y : {2, 10, 18})
            EXPECT_EQ(BlockAt(x, y), x < 30 ? 0 : 2) << "pixel " << x << ", " << y;
    delete pPanel;
}

TEST_F(ScalableImagePanelTest, AMissingTextureDrawsNothingAndTheTextureGoesWithThePanel)
{
    tesk::ScalableImagePanel* pPanel = MakeScalable(40, 20,
                                                    {{"image", "no_such_texture"},
                                                     {"src_corner_width", "8"},
                                                     {"draw_corner_width", "8"},
                                                     {"drawcolor", "Panel.BgColor"}});
    EXPECT_EQ(BlockAt(20, 10), -1);
    // The panel holds a texture id even though the file was not found. The id is read before the
    // delete because the surface is asked about it afterwards.
    const int nTexture = pPanel->GetTextureId();
    EXPECT_GT(nTexture, 0);
    delete pPanel;
    char szName[512] = "";
    EXPECT_FALSE(m.m_pSurface->GetTextureFile(nTexture, szName, sizeof(szName)))
        << "the texture id is destroyed with the panel";
}

} // namespace
} // namespace toolkit_test
