/*
 * Runs ResizeRGBA8888 on small pictures of four bytes per pixel and compares every output byte
 * with values worked out by hand or by a separate sum. A return of 0 means the destination was
 * filled and 2 means the call was refused. Destinations start with a filler value, so a pixel that
 * was left alone shows up.
 */
#include "ImageFixtures.h"
#include "imagelib/imageloader.h"

#include <gtest/gtest.h>

using imagetest::Bytes;

TEST(ResizeRGBA8888, TwoByTwoToOneAveragesWithRoundingHalfUp)
{
    const Bytes src = {10, 1, 1, 0, 20, 2, 2, 0, 30, 3, 3, 255, 41, 4, 4, 255};
    Bytes dst(4, 0xCD);
    ASSERT_EQ(ResizeRGBA8888(src.data(), 2, 2, dst.data(), 1, 1), 0);
    EXPECT_EQ(dst, (Bytes{25, 3, 3, 128})); // 25.25, 2.5 and 127.5 each + 0.5, truncated
}

TEST(ResizeRGBA8888, SameSizeCopiesThePicture)
{
    for (const auto& size : {std::pair<int, int>{1, 1}, {7, 3}, {64, 33}}) {
        const Bytes src = imagetest::MakePicture(size.first, size.second, 11);
        Bytes dst(src.size(), 0xCD);
        ASSERT_EQ(ResizeRGBA8888(src.data(), size.first, size.second, dst.data(), size.first,
                                 size.second),
                  0);
        EXPECT_EQ(dst, src) << size.first << 'x' << size.second;
    }
}

TEST(ResizeRGBA8888, UniformPicturesStayUniformAtAnyScale)
{
    const int sw = 97, sh = 61;
    Bytes src(size_t(sw) * sh * 4);
    for (size_t i = 0; i < src.size(); i += 4)
        src[i] = 200, src[i + 1] = 13, src[i + 2] = 255, src[i + 3] = 77;
    // The sizes shrink, enlarge and, with 200 x 3, widen one axis while reducing the other. The
    // filter weights must add up to 1 for each destination pixel, or the constant colour would
    // drift.
    for (const auto& size : {std::pair<int, int>{13, 7}, {555, 312}, {96, 60}, {1, 1}, {200, 3}}) {
        Bytes dst(size_t(size.first) * size.second * 4, 0);
        ASSERT_EQ(ResizeRGBA8888(src.data(), sw, sh, dst.data(), size.first, size.second), 0);
        for (size_t i = 0; i < dst.size(); i += 4)
            ASSERT_EQ(Bytes(dst.begin() + long(i), dst.begin() + long(i) + 4),
                      (Bytes{200, 13, 255, 77}))
                << size.first << 'x' << size.second << " pixel " << i / 4;
    }
}

TEST(ResizeRGBA8888, HalvingAveragesBlocksOfFour)
{
    const int sw = 6, sh = 4;
    const Bytes src = imagetest::MakePicture(sw, sh, 12);
    Bytes dst(size_t(3) * 2 * 4);
    ASSERT_EQ(ResizeRGBA8888(src.data(), sw, sh, dst.data(), 3, 2), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) {
                int nSum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        nSum += src[(size_t(2 * y + dy) * sw + 2 * x + dx) * 4 + c];
                // Integer form of nSum / 4 + 0.5, truncated: a sum of 101 gives 206 / 8 = 25, a
                // sum of 102 gives 208 / 8 = 26.
                EXPECT_EQ(dst[(size_t(y) * 3 + x) * 4 + c], (nSum * 2 + 4) / 8)
                    << x << ',' << y << " channel " << c;
            }
}

TEST(ResizeRGBA8888, RefusesMissingPicturesWithoutWriting)
{
    const Bytes src = imagetest::MakePicture(4, 4);
    // 64 bytes is the full 4 x 4 result, so the last check would notice a write anywhere in it.
    Bytes dst(64, 0xCD);
    EXPECT_EQ(ResizeRGBA8888(nullptr, 4, 4, dst.data(), 4, 4), 2);
    EXPECT_EQ(ResizeRGBA8888(src.data(), 4, 4, nullptr, 4, 4), 2);
    EXPECT_EQ(ResizeRGBA8888(src.data(), 4, 4, dst.data(), 0, 4), 2);
    EXPECT_EQ(ResizeRGBA8888(src.data(), -4, 4, dst.data(), 4, 4), 2);
    EXPECT_EQ(dst, Bytes(64, 0xCD));
}
