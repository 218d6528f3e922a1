/*
 * Checks where a toolkit image draws, what an image list holds, and which images the list deletes.
 * The drawing tests render a picture through an image's Paint and judge it against the same shape
 * drawn straight on the surface, or against no ink at all. The list tests rely on the constructor
 * flag: false leaves the images to the caller, true hands them to the list.
 */
#include "toolkit/Image.h"

#include "ToolkitTestSupport.h"
#include "toolkit/BlankImage.h"
#include "toolkit/ImageList.h"

namespace {

using toolkit_test::Picture;
using toolkit_test::ToolkitTest;

// A polyline of the caller's points, drawn twice, at the image's position.
class PolyImage final : public tesk::Image
{
  public:
    // Keeps the caller's arrays themselves, so they must outlive the image.
    PolyImage(int* pXs, int* pYs, int nPoints) : m_pXs(pXs), m_pYs(pYs), m_nPoints(nPoints) {}
    void Paint() override
    {
        DrawSetColor(GetColor());
        DrawPolyLine(m_pXs, m_pYs, m_nPoints);
        // If the first draw had added the position into the arrays, this one would start at 40, 10
        // + 10 instead of 20, 10.
        DrawPolyLine(m_pXs, m_pYs, m_nPoints);
    }

  private:
    int* m_pXs;
    int* m_pYs;
    int m_nPoints;
};

TEST_F(ToolkitTest, ImageDrawsAtItsPositionAndLeavesTheCallersPointsAlone)
{
    int xs[] = {0, 12, 12};
    int ys[] = {0, 0, 8};
    PolyImage image(xs, ys, 3);
    image.SetPos(20, 10);
    image.SetColor(Color(255, 255, 255, 255));
    const Picture drawn = Render(64, 32, [&]() { image.Paint(); });
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(xs[1], 12);
    EXPECT_EQ(ys[2], 8);

    const int shifted[2][3] = {{20, 32, 32}, {10, 10, 18}};
    const Picture expected = Render(64, 32, [&]() {
        m.m_pSurface->SetDrawColorRGBA(255, 255, 255, 255);
        m.m_pSurface->DrawPolyLine(shifted[0], shifted[1], 3);
    });
    EXPECT_TRUE(drawn == expected) << "both draws land on the image's position";
    EXPECT_EQ(drawn.InkLeft(), 20);
}

TEST_F(ToolkitTest, ImageListHoldsABlankImageAtZeroAndRefusesBadIndexes)
{
    tesk::ImageList list(false);
    ASSERT_EQ(list.GetImageCount(), 1);
    tesk::IImage* pBlank = list.GetImage(0);
    ASSERT_NE(pBlank, nullptr);
    pBlank->SetSize(40, 40);
    // Starting from -1 shows that GetSize really writes the zeros, although SetSize just asked for
    // 40 by 40.
    int w = -1, t = -1;
    pBlank->GetSize(w, t);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(t, 0);
    pBlank->GetContentSize(w, t);
    EXPECT_EQ(w, 0);
    const Picture blank = Render(16, 16, [&]() { pBlank->Paint(); });
    EXPECT_EQ(blank.InkRight(), 0) << "the blank image draws nothing";

    tesk::BlankImage other;
    EXPECT_EQ(list.AddImage(&other), 1);
    EXPECT_EQ(list.GetImage(1), &other);
    // With two images the valid indexes are 0 and 1, so 2 is the first past the end.
    for (int nIndex : {-1, 2, 1000}) {
        EXPECT_FALSE(list.IsValidIndex(nIndex)) << nIndex;
        EXPECT_EQ(list.GetImage(nIndex), nullptr) << nIndex;
    }
}

// An image that counts its destructions.
class CountedImage final : public tesk::BlankImage
{
  public:
    explicit CountedImage(int* pnDeleted) : m_pnDeleted(pnDeleted) {}
    ~CountedImage() override { ++*m_pnDeleted; }

  private:
    int* m_pnDeleted;
};

TEST(ImageList, DeletesItsImagesOnlyWhenAskedTo)
{
    for (bool bDelete : {false, true}) {
        int nDeleted = 0;
        // Lives outside the inner scope, so its own destruction comes after the count is checked.
        CountedImage kept(&nDeleted);
        {
            tesk::ImageList list(bDelete);
            // The same object may go in twice only while the list deletes nothing; a deleting list
            // needs two separate ones.
            list.AddImage(bDelete ? new CountedImage(&nDeleted) : &kept);
            list.AddImage(bDelete ? new CountedImage(&nDeleted) : &kept);
        }
        EXPECT_EQ(nDeleted, bDelete ? 2 : 0) << bDelete;
    }
}

} // namespace
