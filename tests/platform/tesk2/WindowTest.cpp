// Popup windows under an X server of the test's own (Xvfb): each visible popup is an OS window
// at its screen position, and a drawn scene matches the stored reference picture.
#include "DrawTestSupport.h"
#include "XWindowQuery.h"
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace tesk2_draw_test;

TEST_F(DrawTest, EachPopupIsAnOSWindowAtItsScreenPosition)
{
    ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
    auto fill = [](ITeskSurface* s) {
        s->SetDrawColorRGBA(200, 0, 0, 255);
        s->FillRect(0, 0, 1000, 1000);
    };
    PaintPanel* pFirst = NewRoot(100, 80, 200, 150, fill);
    PaintPanel* pSecond = NewRoot(400, 300, 120, 90, fill);
    for (int i = 0; i < 3; ++i)
        Frame();
    int x = 0, y = 0;
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(pFirst->Handle()), x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 80);
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(pSecond->Handle()), x, y));
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);

    m.m_pPanel->SetPos(pSecond->Handle(), 50, 500);
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_TRUE(QueryXPosition(m.m_pSurfaceTest->GetPopupWindowId(pSecond->Handle()), x, y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 500);
    ASSERT_TRUE(m.m_pSurfaceTest->GetPopupWindowPos(pFirst->Handle(), x, y));
    EXPECT_EQ(x, 100);

    // A hidden popup has no window shown.
    m.m_pPanel->SetVisible(pFirst->Handle(), false);
    Frame();
    EXPECT_FALSE(m.m_pSurfaceTest->GetPopupWindowPos(pFirst->Handle(), x, y));
}

TEST_F(DrawTest, DrawnSceneMatchesTheReferencePicture)
{
    m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    ASSERT_NE(hScheme, 0u);
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    HFont hFont = pScheme->GetFont("Default", false);
    HFont hSymbol = pScheme->GetFont("Marlett", false);
    ITeskBorder* pBorder = pScheme->GetBorder("ButtonBorder");
    PaintPanel* pRoot = NewRoot(0, 0, 160, 100, [&](ITeskSurface* s) {
        s->SetDrawColor(pScheme->GetColor("Panel.BgColor", Color()));
        s->FillRect(0, 0, 160, 100);
        s->SetDrawColorRGBA(255, 155, 0, 255);
        s->FillRectFade(10, 10, 150, 30, 255, 0, true);
        s->SetDrawColorRGBA(255, 255, 255, 255);
        s->DrawLine(10, 90, 150, 60);
        s->SetTextFont(hFont);
        s->SetTextColor(pScheme->GetColor("Label.TextColor", Color()));
        s->SetTextPos(12, 36);
        s->PrintText(u"Publish", 7);
        s->SetTextFont(hSymbol);
        s->SetTextPos(120, 36);
        s->PrintText(u"tuw4ar", 6);
        pBorder->Paint(8, 8, 152, 32, -1, 0, 0);
    });
    (void)pRoot;
    for (int i = 0; i < 2; ++i)
        Frame();
    std::vector<unsigned char> pixels(160 * 100 * 4);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, 160, 100, pixels.data()));
    const std::string reference = std::string(TESK2_TEST_DATA_DIR) + "/scene_reference.png";
    if (const char* pszWrite = getenv("TESK2_WRITE_REFERENCE")) {
        ASSERT_TRUE(m.m_pSurfaceTest->WriteScreenshot(pszWrite));
    }
    std::ifstream file(reference, std::ios::binary);
    ASSERT_TRUE(file.good()) << reference;
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    int w = 0, t = 0, nResult = 0;
    uint8_t* pReference = DecodePNGFromMemory(png.data(), png.size(), &w, &t, &nResult);
    ASSERT_NE(pReference, nullptr) << nResult;
    ASSERT_GE(w, 160);
    ASSERT_GE(t, 100);
    // Small tolerance: a few pixels of glyph edges may differ between font renderer builds.
    int nDiffering = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(pixels[(y * 160 + x) * 4 + c] - pReference[(y * w + x) * 4 + c]) >
                    24) {
                    ++nDiffering;
                    break;
                }
    g_pMemAlloc->Free(pReference);
    EXPECT_LE(nDiffering, 160 * 100 / 100) << "more than 1% of the pixels differ";
}
