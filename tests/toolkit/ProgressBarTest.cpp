// tesk::ProgressBar, tesk::ContinuousProgressBar, tesk::CircularProgressBar, tesk::GraphPanel and
// tesk::Divider on the real UI core: the progress and its messages, the segments as pixels, the
// pie of the circular bar, the graph's bars and range, and the stored picture of all three bars.
#include "toolkit/ProgressBar.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "testsupport/TempFolder.h"
#include "toolkit/CircularProgressBar.h"
#include "toolkit/ContinuousProgressBar.h"
#include "toolkit/Controls.h"
#include "toolkit/Divider.h"
#include "toolkit/GraphPanel.h"
#include "trovash/ifilesystem.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace toolkit_test {
namespace {

// Puts progress bars, a graph and a divider on the real UI core and checks both their stored
// values and the pixels they draw. The fixture writes a disc texture to a temporary folder and
// adds that folder to the file system's search paths, so that MakeCircle can load it by name. The
// drawing tests set bounds and progress, run frames, and then compare PixelAt with the panel's or
// scheme's colours converted by Rgb. A change is visible in the pixels only after a repaint and a
// frame, so the order of set, Frame and read matters.
class ProgressBarTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        // The base class comes first, because the root and the interfaces in m are used right
        // below.
        PanelTreeTest::SetUp();
        // With the root's background off, pixels that no control paints stay black, which the
        // circular bar's test relies on.
        m_pRoot->SetPaintBackgroundEnabled(false);
        ASSERT_FALSE(m_Folder.Path().empty());
        // The texture goes into this subfolder; if it could not be made, writing the file fails
        // and the assertion below stops the test.
        mkdir(m_Folder.File("tesk").c_str(), 0700);
        // A white disc on a clear square, the usual shape of a circular bar's textures.
        ASSERT_TRUE(WriteTGA(m_Folder.File("tesk/progress_disc.tga"), 32, 32, [](int x, int y) {
            // Doubled coordinates measure from pixel centres without fractions. Pixel 0, 15 gives
            // -31, -1 and 962, within 1024, so it is white; the corner 0, 0 gives 1922 and stays
            // clear.
            const int dx = 2 * x + 1 - 32, dy = 2 * y + 1 - 32;
            return dx * dx + dy * dy <= 32 * 32 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 0);
        }));
        m.m_pFileSystem->AddSearchPath(m_Folder.Path().c_str(), "PROGRESSBARTEST");
    }
    void TearDown() override
    {
        // The search path goes while the file system is still up. The folder itself is a member
        // and outlives this call.
        m.m_pFileSystem->RemoveSearchPaths("PROGRESSBARTEST");
        PanelTreeTest::TearDown();
    }

    ITeskScheme* Scheme() { return m.m_pSchemes->GetSchemeData(m.m_hScheme); }
    // Alpha is fixed at 255 to match PixelAt, which reads an opaque screen; the colour's own alpha
    // is dropped.
    std::vector<int> Rgb(Color c) { return {c.r(), c.g(), c.b(), 255}; }

    // Both images are the same disc, so foreground and background differ only in the colour they
    // are drawn with. The images are named without folder or extension. The circle hangs on the
    // root, and a test that makes several at one place must delete each before the next.
    tesk::CircularProgressBar* MakeCircle(int x, int y, float flProgress)
    {
        auto* pCircle = new tesk::CircularProgressBar(m_pRoot, "circle");
        KeyValuesOwner pBlock(new KeyValues("circle"));
        pBlock->WriteString("fg_image", "progress_disc");
        pBlock->WriteString("bg_image", "progress_disc");
        pCircle->ApplyResourceSettings(pBlock.Get());
        pCircle->SetBounds(x, y, 64, 64);
        pCircle->SetProgress(flProgress);
        return pCircle;
    }

    CTempFolder m_Folder{"progressbar"};
};

TEST_F(ProgressBarTest, ProgressIsClampedAndOnlyAChangeRepaints)
{
    auto* pBar = new tesk::ProgressBar(m_pRoot, "bar");
    pBar->SetBounds(10, 10, 120, 20);
    struct Case
    {
        float flSet, flStored;
    };
    const Case cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.42f, 0.42f}};
    for (const Case& c : cases) {
        pBar->SetProgress(c.flSet);
        EXPECT_FLOAT_EQ(pBar->GetProgress(), c.flStored) << c.flSet;
    }
    // The steps run in order from the last stored 0.42. What counts is the value after clamping:
    // 3.0 is stored as 1.0 and repaints, and setting 1.0 after that changes nothing.
    ExpectRepaints({
        {"a new progress", [&]() { pBar->SetProgress(0.7f); }, true},
        {"the same progress", [&]() { pBar->SetProgress(0.7f); }, false},
        {"beyond the end twice", [&]() { pBar->SetProgress(3.0f); }, true},
        {"the end again", [&]() { pBar->SetProgress(1.0f); }, false},
    });
}

TEST_F(ProgressBarTest, DialogVariablesDriveTheProgressByPercent)
{
    auto* pBar = new tesk::ProgressBar(m_pRoot, "bar");
    KeyValuesOwner pBlock(new KeyValues("bar"));
    // Names the dialog variable the bar listens to; values under other keys are ignored.
    pBlock->WriteString("variable", "done");
    pBar->ApplyResourceSettings(pBlock.Get());
    struct Case
    {
        const char* pszKey;
        int nValue;
        float flExpected;
    };
    // Each case starts from the value the one before it left. 42 percent becomes 0.42, a foreign
    // key and a negative value leave that alone, 250 is clamped to 1.0, and 0 is a valid value
    // that empties the bar.
    const Case cases[] = {{"done", 42, 0.42f},
                          {"other", 90, 0.42f},
                          {"done", -1, 0.42f},
                          {"done", 250, 1.0f},
                          {"done", 0, 0.0f}};
    for (const Case& c : cases) {
        KeyValuesOwner pMessage(new KeyValues("DialogVariables", c.pszKey, c.nValue));
        // Sent rather than posted, so the bar has handled it on return and no frame is needed. The
        // test still owns the message.
        m.m_pPanel->SendMessage(pBar->GetPanelHandle(), pMessage.Get(), 0);
        EXPECT_FLOAT_EQ(pBar->GetProgress(), c.flExpected) << c.pszKey << " " << c.nValue;
    }
    KeyValuesOwner pSet(new KeyValues("SetProgress"));
    // This message carries a fraction, not a percentage.
    pSet->WriteFloat("progress", 0.25f);
    m.m_pPanel->SendMessage(pBar->GetPanelHandle(), pSet.Get(), 0);
    EXPECT_FLOAT_EQ(pBar->GetProgress(), 0.25f);
}

TEST_F(ProgressBarTest, SegmentsStandAtTheirStepsAndALayoutMayOverfillTheBar)
{
    auto* pBar = new tesk::ProgressBar(m_pRoot, "bar");
    pBar->SetBounds(0, 0, 120, 20);
    pBar->SetProgress(0.5f);
    Frame(2);
    const std::vector<int> fg = Rgb(pBar->GetFgColor());
    const std::vector<int> bg = Rgb(pBar->GetBgColor());
    // Five segments of 8 at 4, 16, 28, 40, 52 (each after a gap of 4).
    for (int x = 2; x < 118; ++x) {
        // Half of 120 is 60, and each step is 4 + 8 = 12 wide. At x 16 the remainder is 0, which
        // starts a segment; at x 12 it is 8, which is gap. The next segment would start at 64,
        // beyond the filled half.
        const bool bInSegment = x >= 4 && x < 60 && (x - 4) % 12 < 8;
        EXPECT_EQ(PixelAt(x, 10), bInSegment ? fg : bg) << "x " << x;
    }
    EXPECT_EQ(PixelAt(6, 2), bg) << "segments keep the vertical inset free";

    KeyValuesOwner pBlock(new KeyValues("bar"));
    // Settings take another way in than SetProgress, which would clamp this to 1.0.
    pBlock->WriteFloat("progress", 2.0f);
    pBar->ApplyResourceSettings(pBlock.Get());
    EXPECT_FLOAT_EQ(pBar->GetProgress(), 2.0f) << "a layout's progress is kept as written";
    KeyValuesOwner pWritten(new KeyValues("bar"));
    pBar->WriteResourceSettings(pWritten.Get());
    EXPECT_FLOAT_EQ(pWritten->ReadFloat("progress"), 2.0f);
    EXPECT_STREQ(pWritten->ReadString("ControlName"), "ProgressBar");
    pBar->Repaint();
    Frame();
    // Segments start at 4 + 12 * n, so the tenth starts at 112 and its 8 pixels just reach the
    // bar's edge at 120.
    EXPECT_EQ(PixelAt(112, 10), fg) << "the last segment that starts inside is drawn";

    // Steps of no width are refused: gap + width stays at least 1.
    struct Case
    {
        int nGap, nWide, nStoredGap, nStoredWide;
    };
    // A negative gap becomes 0 first, then the width is raised until the sum is 1: with a gap of
    // 5, a width of -9 becomes -4. Pairs that already add up to 1 or more are kept.
    const Case cases[] = {{0, 0, 0, 1}, {-3, 0, 0, 1}, {5, -9, 5, -4}, {2, 3, 2, 3}};
    for (const Case& c : cases) {
        pBar->SetSegmentInfo(c.nGap, c.nWide);
        EXPECT_EQ(pBar->GetSegmentGap(), c.nStoredGap);
        EXPECT_EQ(pBar->GetSegmentWide(), c.nStoredWide);
        // Each pair is also painted, because the step decides how far painting advances from one
        // segment to the next.
        pBar->Repaint();
        Frame();
    }
}

TEST_F(ProgressBarTest, AContinuousBarFillsItsShareFromTheLeft)
{
    auto* pBar = new tesk::ContinuousProgressBar(m_pRoot, "bar");
    pBar->SetBounds(0, 0, 100, 10);
    pBar->SetProgress(0.3f);
    Frame(2);
    const std::vector<int> fg = Rgb(pBar->GetFgColor());
    // 0.3 of 100 pixels fills columns 0 to 29. Column 30 is left unchecked so that rounding at the
    // edge does not matter.
    EXPECT_EQ(PixelAt(29, 5), fg);
    EXPECT_NE(PixelAt(31, 5), fg);
    KeyValuesOwner pBlock(new KeyValues("bar"));
    // Times the width, this is far beyond what an int can hold, so the fill has to be limited to
    // the bar's width for the pixels below to be right.
    pBlock->WriteFloat("progress", 1e30f);
    pBar->ApplyResourceSettings(pBlock.Get());
    pBar->Repaint();
    Frame();
    EXPECT_EQ(PixelAt(98, 5), fg) << "an overfilled bar ends at its edge";
    EXPECT_NE(PixelAt(101, 5), fg);
}

TEST_F(ProgressBarTest, ACircularBarFillsCounterClockwiseFromTheTop)
{
    ITeskScheme* pScheme = Scheme();
    ASSERT_NE(pScheme, nullptr);
    const std::vector<int> fg = Rgb(pScheme->GetColor("CircularProgressBar.FgColor", Color()));
    const std::vector<int> bg = Rgb(pScheme->GetColor("CircularProgressBar.BgColor", Color()));
    // With equal colours the quarter checks below could not tell filled from empty.
    ASSERT_NE(fg, bg);
    struct Case
    {
        float flProgress;
        bool bTopLeft, bTopRight, bBottomLeft, bBottomRight;
    };
    // The quarters fill in the order top left, bottom left, bottom right, top right, so 0.75
    // leaves only the top right empty.
    const Case cases[] = {
        {0.0f, false, false, false, false}, {0.25f, true, false, false, false},
        {0.5f, true, false, true, false},   {0.75f, true, false, true, true},
        {1.0f, true, true, true, true},
    };
    for (const Case& c : cases) {
        tesk::CircularProgressBar* pCircle = MakeCircle(0, 0, c.flProgress);
        Frame(2);
        // Checked first, so that a texture that failed to load is reported as such and not as a
        // wrong pixel.
        ASSERT_GT(pCircle->GetTextureId(tesk::CircularProgressBar::FOREGROUND), 0);
        // One point inside the disc in each quarter.
        EXPECT_EQ(PixelAt(20, 20), c.bTopLeft ? fg : bg) << c.flProgress;
        EXPECT_EQ(PixelAt(44, 20), c.bTopRight ? fg : bg) << c.flProgress;
        EXPECT_EQ(PixelAt(20, 44), c.bBottomLeft ? fg : bg) << c.flProgress;
        EXPECT_EQ(PixelAt(44, 44), c.bBottomRight ? fg : bg) << c.flProgress;
        // The disc has a radius of 32 around 32, 32. The four points above are about 17 from the
        // centre, this one about 43, where the texture is clear and the black screen shows.
        EXPECT_EQ(PixelAt(1, 1), (std::vector<int>{0, 0, 0, 255})) << "outside the disc";
        // The next case puts its circle in the same place, so this one must not remain underneath.
        delete pCircle;
    }
}

TEST_F(ProgressBarTest, TheThreeBarsMatchTheReferencePicture)
{
    auto* pSegmented = new tesk::ProgressBar(m_pRoot, "segmented");
    pSegmented->SetBounds(8, 8, 160, 24);
    pSegmented->SetProgress(0.6f);
    auto* pContinuous = new tesk::ContinuousProgressBar(m_pRoot, "continuous");
    pContinuous->SetBounds(8, 40, 160, 16);
    pContinuous->SetProgress(0.35f);
    MakeCircle(180, 4, 0.25f);
    Frame(2);
    // Large enough for all three: the circle is the outermost and ends at 244, 68.
    constexpr int kWide = 256, kTall = 72;
    // A negative count would slip through the upper limit below, so it is ruled out first.
    EXPECT_GE(CountDifferingFromReference("progress_bars.png", kWide, kTall, 24), 0);
    EXPECT_LE(CountDifferingFromReference("progress_bars.png", kWide, kTall, 24), 20);
    // The bar grows from 56 to 80 of its 160 pixels. Up to 24 columns of 16 rows change, well over
    // the 100 asked for.
    pContinuous->SetProgress(0.5f);
    Frame();
    EXPECT_GT(CountDifferingFromReference("progress_bars.png", kWide, kTall, 24), 100)
        << "the comparison sees the bar grow";
}

TEST_F(ProgressBarTest, AGraphDrawsTheLargestValueOfEachShareAndRangesToTheNextStep)
{
    auto* pGraph = new tesk::GraphPanel(m_pRoot, "graph");
    pGraph->SetBounds(0, 0, 40, 40); // ten bars of 2 after gaps of 2
    // A span of 10 over ten bars gives each bar a share of one unit of time.
    pGraph->SetDisplaySpan(10.0f);
    // The steps are added out of order on purpose of the check: the largest value is 2, so 0.5 is
    // too small and 4 must be chosen.
    pGraph->AddRangeStep(4.0f);
    pGraph->AddRangeStep(0.5f);
    pGraph->SetDisplayRange(0.0f, 2.0f);
    // One sample per unit, at 0.5 to 9.5. All are 1 except the newest, which is 2 and sets the
    // range.
    for (int t = 0; t < 10; ++t)
        pGraph->AddSample(static_cast<float>(t) + 0.5f, t == 9 ? 2.0f : 1.0f);
    Frame(2);
    const std::vector<int> fg = Rgb(pGraph->GetFgColor());
    float flLowest = -1.0f, flHighest = -1.0f;
    pGraph->GetDisplayRange(flLowest, flHighest);
    EXPECT_FLOAT_EQ(flHighest, 4.0f) << "the first step above the largest value";
    EXPECT_FLOAT_EQ(flLowest, 0.0f);
    // The frames above settled the range; this repaint draws the bars on it.
    pGraph->Repaint();
    Frame();
    // On the range 0..4: the newest bar (32..34) holds the two newest samples and is half the
    // height, the one before it (28..30) holds one sample of 1.
    EXPECT_EQ(PixelAt(33, 22), fg);
    EXPECT_NE(PixelAt(33, 18), fg);
    EXPECT_NE(PixelAt(35, 30), fg) << "nothing right of the newest bar";
    // A value of 1 on the range 0 to 4 fills a quarter of the 40 pixels, so the bar starts at y
    // 30: 32 is inside, 28 above it.
    EXPECT_EQ(PixelAt(29, 32), fg);
    EXPECT_NE(PixelAt(29, 28), fg);

    // One bar with its gap needs 4 pixels. Painting at 3 must cope with no bars at all, and the
    // samples are kept.
    pGraph->SetBounds(0, 0, 3, 40); // no room for a bar
    pGraph->Repaint();
    Frame();
    EXPECT_EQ(pGraph->GetSampleCount(), 10);
}

TEST_F(ProgressBarTest, TheFactoryMakesEachBarAndTheDividerUnderItsName)
{
    for (const char* pszName :
         {"progressbar", "ContinuousProgressBar", "CircularProgressBar", "GraphPanel", "Divider"}) {
        // The panel is made without a parent, so the test deletes it. The lower case "progressbar"
        // shows that names are matched without regard to case.
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STRCASEEQ(pPanel->GetClassName(), pszName);
        delete pPanel;
    }
    auto* pDivider = new tesk::Divider(m_pRoot, "divider");
    EXPECT_EQ(pDivider->GetWide(), 128);
    EXPECT_EQ(pDivider->GetTall(), 2);
    // The border comes from the scheme, so a frame runs before it is asked for.
    Frame();
    ASSERT_NE(pDivider->GetBorder(), nullptr);
    EXPECT_STREQ(pDivider->GetBorder()->GetName(), "ButtonDepressedBorder");
}

} // namespace
} // namespace toolkit_test
