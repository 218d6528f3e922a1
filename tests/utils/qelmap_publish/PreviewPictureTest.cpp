// The preview picture: fitting to 555 x 312 on pixel-coded pictures (the resize size and the
// crop origin), refused fits, the JPEG thumbnail as a decoder reads it back, and the upload of
// a local file to the cloud (quota, missing file, exact size, failed writes).

#include "PreviewPicture.h"

#include "ServiceFixture.h"
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

using namespace tool_test;

namespace {
constexpr int kWide = 555;
constexpr int kTall = 312;

// Every pixel tells where it is: red and green the low bits of x and y, blue their high bits.
std::vector<uint8_t> PixelCodedPicture(int nWidth, int nHeight)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * nHeight * 4);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * nWidth + x) * 4];
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 7);
            p[2] = uint8_t((x >> 6) * 16 + (y >> 6));
            p[3] = 255;
        }
    }
    return pixels;
}

struct FreeBlock
{
    void operator()(uint8_t* p) const { g_pMemAlloc->Free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

uint8_t* Fit(const std::vector<uint8_t>& pixels, int nWidth, int nHeight)
{
    uint8_t* pPreview = nullptr;
    if (!FitPreviewImage(pixels.data(), int64_t(pixels.size()), nWidth, nHeight, kWide, kTall,
                         &pPreview))
        return nullptr;
    return pPreview;
}
} // namespace

// A reference of the area-averaging resize, computed apart from the image library: the pixel at
// (x, y) of a picture scaled to nNewWide x nNewTall is the mean of the source area it covers,
// each source pixel weighted by how much of it lies inside, rounded to the nearest byte.
std::vector<double> ReferencePixel(const std::vector<uint8_t>& picture, int nWidth, int nHeight,
                                   int nNewWide, int nNewTall, int x, int y)
{
    const double flScaleX = double(nWidth) / nNewWide, flScaleY = double(nHeight) / nNewTall;
    const double x0 = x * flScaleX, x1 = (x + 1) * flScaleX;
    const double y0 = y * flScaleY, y1 = (y + 1) * flScaleY;
    std::vector<double> sums(4, 0.0);
    for (int sy = int(y0); sy < nHeight && sy < y1; ++sy) {
        const double flRows = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        for (int sx = int(x0); sx < nWidth && sx < x1; ++sx) {
            const double flWeight = flRows * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
            for (int ch = 0; ch < 4; ++ch)
                sums[size_t(ch)] += flWeight * picture[(size_t(sy) * nWidth + sx) * 4 + ch];
        }
    }
    for (double& flSum : sums)
        flSum /= flScaleX * flScaleY;
    return sums;
}

TEST(FitPreviewImage, ResizesToCoverThePreviewAndCutsTheCentredWindow)
{
    struct Case
    {
        int nWidth, nHeight;    // the picture
        int nNewWide, nNewTall; // the resized picture
        int x, y;               // the crop origin in it
    };
    const Case cases[] = {
        {1110, 312, 1109, 312, 277, 0}, // 312 x 3.5576923f truncates to 1109
        {1000, 500, 624, 312, 34, 0},
        {1110, 624, 555, 312, 0, 0}, // halved exactly: each pixel the mean of four
        {555, 624, 555, 624, 0, 156},
        {555, 312, 555, 312, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight));
        const std::vector<uint8_t> picture = PixelCodedPicture(c.nWidth, c.nHeight);
        const Block pPreview(Fit(picture, c.nWidth, c.nHeight));
        ASSERT_NE(pPreview, nullptr);
        int nWorst = 0;
        for (int y = 0; y < kTall; ++y) {
            for (int x = 0; x < kWide; ++x) {
                const std::vector<double> expected = ReferencePixel(
                    picture, c.nWidth, c.nHeight, c.nNewWide, c.nNewTall, c.x + x, c.y + y);
                for (int ch = 0; ch < 4; ++ch) {
                    const double flGot = pPreview.get()[(size_t(y) * kWide + x) * 4 + ch];
                    // Within one of the exact mean: the library sums in single precision.
                    if (std::abs(flGot - expected[size_t(ch)]) > 1.0 && nWorst++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": "
                                      << flGot << " for " << expected[size_t(ch)];
                }
            }
        }
    }
}

TEST(FitPreviewImage, RefusesFitsThatDoNotFitOrDoNotHoldThePixels)
{
    // Long thin pictures scale to more than 2^28 bytes (16384 x 1 even past 32 bits).
    const std::vector<uint8_t> line = PixelCodedPicture(16384, 1);
    uint8_t* pPreview = reinterpret_cast<uint8_t*>(&pPreview); // must stay as it is
    uint8_t* const pUntouched = pPreview;
    EXPECT_FALSE(
        FitPreviewImage(line.data(), int64_t(line.size()), 16384, 1, kWide, kTall, &pPreview));
    EXPECT_FALSE(
        FitPreviewImage(line.data(), int64_t(line.size()), 1, 16384, kWide, kTall, &pPreview));
    // A byte count short of the pixels, and pictures without pixels.
    EXPECT_FALSE(
        FitPreviewImage(line.data(), int64_t(line.size()) - 1, 16384, 1, kWide, kTall, &pPreview));
    EXPECT_FALSE(FitPreviewImage(line.data(), 0, 0, 1, kWide, kTall, &pPreview));
    EXPECT_FALSE(FitPreviewImage(nullptr, 64, 4, 4, kWide, kTall, &pPreview));
    EXPECT_EQ(pPreview, pUntouched);
}

TEST(CropRGBA, CopiesTheWindowRowByRow)
{
    const std::vector<uint8_t> picture = PixelCodedPicture(8, 6);
    std::vector<uint8_t> window(3 * 2 * 4, 0xEE);
    EXPECT_TRUE(CropRGBA(4, 3, 8, 6, 3, 2, picture.data(), window.data()));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(memcmp(&window[(size_t(y) * 3 + x) * 4],
                             &picture[(size_t(3 + y) * 8 + 4 + x) * 4], 4),
                      0)
                << x << "," << y;
}

class PreviewFileTest : public ServiceFixture
{
};

TEST_F(PreviewFileTest, TheThumbnailDecodesAsA555x312BaselineRGBPicture)
{
    // Smooth ramps, a different one in each channel, so that the encoder's loss stays small and
    // a channel out of place shows.
    std::vector<uint8_t> picture(size_t(kWide) * kTall * 4);
    for (int y = 0; y < kTall; ++y) {
        for (int x = 0; x < kWide; ++x) {
            uint8_t* p = &picture[(size_t(y) * kWide + x) * 4];
            p[0] = uint8_t(x * 255 / kWide);
            p[1] = uint8_t(y * 255 / kTall);
            p[2] = uint8_t(255 - x * 200 / kWide);
            p[3] = 255;
        }
    }
    const Block pPreview(Fit(picture, kWide, kTall));
    ASSERT_NE(pPreview, nullptr);
    EXPECT_FALSE(WriteJPEGFile(pPreview.get(), kWide, kTall, "level_thumb.jpg"));

    const std::string strJPEG = ReadLocal("level_thumb.jpg");
    ASSERT_GT(strJPEG.size(), 3u * 4096u); // more than one output window
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(strJPEG.data()),
                 static_cast<unsigned long>(strJPEG.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.image_width, JDIMENSION(kWide));
    EXPECT_EQ(info.image_height, JDIMENSION(kTall));
    EXPECT_EQ(info.num_components, 3);
    EXPECT_EQ(info.jpeg_color_space, JCS_YCbCr);
    EXPECT_FALSE(info.progressive_mode);
    EXPECT_FALSE(info.arith_code);
    jpeg_destroy_decompress(&info);
    EXPECT_NE(strJPEG.find("\xFF\xC0"), std::string::npos); // a baseline frame

    // Quality 100: the picture comes back in its channels, close to what was written.
    int nWidth = 0, nHeight = 0, nResult = -1;
    const Block pDecoded(DecodeJPEGFromMemory(reinterpret_cast<const uint8_t*>(strJPEG.data()),
                                              strJPEG.size(), &nWidth, &nHeight, &nResult));
    ASSERT_NE(pDecoded, nullptr);
    int nWorst = 0;
    for (size_t i = 0; i < size_t(kWide) * kTall * 4; ++i)
        nWorst = std::max(nWorst, std::abs(int(pDecoded.get()[i]) - int(pPreview.get()[i])));
    EXPECT_LE(nWorst, 8);
    int64_t nSum = 0;
    for (size_t i = 0; i < size_t(kWide) * kTall * 4; ++i)
        nSum += std::abs(int(pDecoded.get()[i]) - int(pPreview.get()[i]));
    EXPECT_LT(double(nSum) / (double(kWide) * kTall * 4), 1.0);
}

TEST_F(PreviewFileTest, AThumbnailThatCannotBeWrittenIsAFailure)
{
    const std::vector<uint8_t> picture = PixelCodedPicture(kWide, kTall);
    WriteLocal("notafolder", "x");
    EXPECT_TRUE(WriteJPEGFile(picture.data(), kWide, kTall, "notafolder/level_thumb.jpg"));
    EXPECT_TRUE(WriteJPEGFile(nullptr, kWide, kTall, "level_thumb.jpg"));
    EXPECT_EQ(ReadLocal("level_thumb.jpg"), "<failed>");
    // The tool's own callers read a plain success.
    EXPECT_FALSE(SaveJPEGFile(picture.data(), kWide, kTall, "notafolder/level_thumb.jpg"));
    EXPECT_FALSE(SaveJPEGFile(nullptr, kWide, kTall, "level_thumb.jpg"));
    EXPECT_TRUE(SaveJPEGFile(picture.data(), kWide, kTall, "level_thumb.jpg"));
    EXPECT_EQ(ReadLocal("level_thumb.jpg").compare(0, 2, "\xFF\xD8"), 0) << "a JPEG";
}

TEST_F(PreviewFileTest, UploadsStoreTheFileOnlyWhenItFitsAndWasRead)
{
    struct Case
    {
        const char* pszSettings;
        const char* pszFile; // written locally with nBytes bytes unless null
        int nBytes;
        bool bUploaded;
        const char* pszMessage;
    };
    const Case cases[] = {
        {"", "level.bsp", 999, true, ""},
        // A file of many blocks arrives whole and in order.
        {"\"QuotaBytes\" \"2000000\"\n", "level.bsp", 1234567, true, ""},
        {"", "level.bsp", 1000, false,
         "Cannot upload file: level.bsp\nPlovik Cloud quota would be exhausted!\nOnly 1000 bytes "
         "are available in your Plovik Cloud.\nPlease delete files from your cloud to make "
         "room!"},
        {"", nullptr, 0, false, "Cannot upload file: level.bsp\nThe file was not found on disk!"},
        {"\"FailRequests\" \"GetCloudQuota\"\n", "level.bsp", 10, false,
         "Cannot upload file: level.bsp\nPlovik Cloud does not appear to be available!"},
        {"\"FailRequests\" \"WriteCloudFile\"\n", "level.bsp", 10, false,
         "Failed to write file mymaps\\level.bsp to Plovik Cloud!\nPlease verify the filename "
         "and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszSettings) + std::to_string(c.nBytes));
        PlovikAPI_Shutdown();
        CTempFolder::Remove(m_StateRoot.File("cloud"));
        ASSERT_TRUE(StartService(std::string("\"QuotaBytes\" \"1000\"\n") + c.pszSettings));
        remove(LocalPath("level.bsp").c_str());
        std::string strData(size_t(c.nBytes), 'm');
        for (size_t i = 0; i < strData.size(); ++i)
            strData[i] = char('a' + (i * 7 + i / 4096) % 26);
        if (c.pszFile)
            WriteLocal(c.pszFile, strData);
        char szMessage[256] = "";
        EXPECT_EQ(UploadFileToCloud("level.bsp", szMessage, sizeof(szMessage)), c.bUploaded);
        EXPECT_STREQ(szMessage, c.pszMessage);
        EXPECT_EQ(ReadCloud("mymaps/level.bsp"), c.bUploaded ? strData : "<failed>");
    }
}
