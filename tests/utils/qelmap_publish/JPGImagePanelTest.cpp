// The publish dialog's preview panel on the real UI core, headless: the picture stretched over
// the panel above its fill colour, read back as pixels; no picture, a picture that cannot be
// resized and a panel of no size show only the fill; every change paints again.

#include "JPGImagePanel.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using toolkit_test::PanelTreeTest;

namespace {
// Left half red, right half blue.
std::vector<uint8_t> SplitPicture(int nWidth, int nHeight)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * nHeight * 4);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * nWidth + x) * 4];
            p[0] = x < nWidth / 2 ? 255 : 0;
            p[2] = x < nWidth / 2 ? 0 : 255;
            p[3] = 255;
        }
    }
    return pixels;
}

class JPGImagePanelTest : public PanelTreeTest
{
  protected:
    CJPGImagePanel* MakePanel(int nWide, int nTall)
    {
        auto* pPanel = new CJPGImagePanel(m_pRoot, "PreviewImage");
        pPanel->SetBounds(100, 100, nWide, nTall);
        pPanel->SetFillColor(Color(0, 255, 0, 255));
        return pPanel;
    }
    const std::vector<int> kRed{255, 0, 0, 255};
    const std::vector<int> kBlue{0, 0, 255, 255};
    const std::vector<int> kGreen{0, 255, 0, 255};
};
} // namespace

TEST_F(JPGImagePanelTest, ThePictureIsStretchedOverThePanel)
{
    CJPGImagePanel* pPanel = MakePanel(80, 40);
    const std::vector<uint8_t> picture = SplitPicture(555, 312);
    pPanel->SetPictureRGBA(picture.data(), 555, 312);
    ASSERT_NE(pPanel->GetTextureId(), -1);
    Frame();
    EXPECT_EQ(PixelAt(100, 100), kRed);
    EXPECT_EQ(PixelAt(138, 139), kRed);
    EXPECT_EQ(PixelAt(141, 100), kBlue);
    EXPECT_EQ(PixelAt(179, 139), kBlue);
    EXPECT_NE(PixelAt(180, 120), kBlue); // outside the panel

    // Nothing shown: the fill colour alone.
    pPanel->SetPictureRGBA(nullptr, 0, 0);
    EXPECT_EQ(pPanel->GetTextureId(), -1);
    Frame();
    EXPECT_EQ(PixelAt(100, 100), kGreen);
    EXPECT_EQ(PixelAt(179, 139), kGreen);
}

TEST_F(JPGImagePanelTest, APictureThatCannotBeResizedShowsNothing)
{
    const std::vector<uint8_t> picture = SplitPicture(4, 4);
    CJPGImagePanel* pPanel = MakePanel(80, 40);
    pPanel->SetPictureRGBA(picture.data(), 4, 4);
    ASSERT_NE(pPanel->GetTextureId(), -1);
    pPanel->SetPictureRGBA(picture.data(), 0, 4); // no size: the old picture goes too
    EXPECT_EQ(pPanel->GetTextureId(), -1);
    CJPGImagePanel* pEmpty = MakePanel(0, 0);
    pEmpty->SetPictureRGBA(picture.data(), 4, 4);
    EXPECT_EQ(pEmpty->GetTextureId(), -1);
    Frame();
    EXPECT_EQ(PixelAt(120, 120), kGreen);
}

TEST_F(JPGImagePanelTest, EveryNewPicturePaintsAgain)
{
    CJPGImagePanel* pPanel = MakePanel(80, 40);
    const std::vector<uint8_t> picture = SplitPicture(8, 8);
    ExpectRepaints({
        {"nothing", [] {}, false},
        {"a picture", [&] { pPanel->SetPictureRGBA(picture.data(), 8, 8); }, true},
        {"none", [&] { pPanel->SetPictureRGBA(nullptr, 0, 0); }, true},
    });
}
