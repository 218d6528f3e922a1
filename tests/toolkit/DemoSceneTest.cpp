// The demo's panel tree, painted headless through the real UI core, against the stored
// reference picture. Set TOOLKIT_WRITE_REFERENCE to a PNG path to write a new reference.
#include "DemoScene.h"

#include "ToolkitTestSupport.h"
#include "testsupport/ReferencePicture.h"

#include <cstdlib>
#include <vector>

namespace toolkit_test {
namespace {

using DemoSceneTest = PanelTreeTest;

constexpr int kWide = 640, kTall = 480;

TEST_F(DemoSceneTest, TheDemoTreeMatchesTheReferencePicture)
{
    tesk_demo::BuildDemoScene(m_pRoot);
    Frame(2);
    std::vector<unsigned char> pixels(kWide * kTall * 4);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kWide, kTall, pixels.data()));
    if (const char* pszWrite = getenv("TOOLKIT_WRITE_REFERENCE")) {
        ASSERT_TRUE(m.m_pSurfaceTest->WriteScreenshot(pszWrite));
    }

    const std::string reference = std::string(TOOLKIT_TEST_DATA_DIR) + "/panel_tree_demo.png";
    int w = 0, t = 0;
    const std::vector<uint8_t> referencePixels = ReadReferencePicture(reference, w, t);
    ASSERT_FALSE(referencePixels.empty()) << reference;
    ASSERT_EQ(w, kWide);
    ASSERT_EQ(t, kTall);
    // A few edge pixels of glyphs may differ between font renderer builds; fewer than one
    // rounded corner cell (8 x 8) may differ at all.
    EXPECT_LE(CountDifferingPixels(pixels, referencePixels, kWide, kTall), 48);

    // The comparison sees the smallest element of the scene go missing.
    tesk::Panel* pQuarter = m_pRoot->FindChildNamed("quarter", true);
    ASSERT_NE(pQuarter, nullptr);
    pQuarter->SetVisible(false);
    Frame();
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kWide, kTall, pixels.data()));
    EXPECT_GT(CountDifferingPixels(pixels, referencePixels, kWide, kTall), 48);
}

} // namespace
} // namespace toolkit_test
