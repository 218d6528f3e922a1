// The surface through the real module, headless: fills under the alpha multiplier, translucent
// fills against SDL's own blend, tinted textures, BGRA uploads, missing texture files and text
// metrics of a pinned font.
#include "DrawTestSupport.h"
#include "tesk/iimage.h"
#include "testsupport/FreshTestProcess.h"
#include "testsupport/LogCapture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <vector>

using namespace tesk2_draw_test;

namespace {
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A 2 x 1 BGRA picture: red, then opaque white.
const unsigned char kRedWhiteBGRA[8] = {0, 0, 255, 255, 255, 255, 255, 255};

// An uncompressed 32-bit TGA of one row of pixels given as B, G, R, A bytes.
std::string RowTGA(const std::string& bgra)
{
    std::string tga(18, '\0');
    tga[2] = 2;                                   // true colour
    tga[12] = static_cast<char>(bgra.size() / 4); // width
    tga[14] = 1;                                  // height
    tga[16] = 32;
    tga[17] = 8; // alpha bits
    return tga + bgra;
}

// The screen's top-left nWide x nTall pixels painted whole, drawn straight into the pixels and
// then by SDL's renderer alone.
void PaintStraightAndBySDL(const Modules& m, int nWide, int nTall,
                           std::vector<unsigned char>& direct, std::vector<unsigned char>& sdl)
{
    direct.assign(static_cast<size_t>(nWide) * nTall * 4, 0);
    sdl.assign(direct.size(), 0);
    m.m_pSurfaceTest->RepaintAll();
    m.m_pTesk->RunFrame();
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, nWide, nTall, direct.data()));
    m.m_pSurfaceTest->SetDirectDrawing(false);
    m.m_pSurfaceTest->RepaintAll();
    m.m_pTesk->RunFrame();
    m.m_pSurfaceTest->SetDirectDrawing(true);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, nWide, nTall, sdl.data()));
}
} // namespace

TEST_F(DrawTest, FillUnderHalfAlphaBlendsOverTheBackground)
{
    NewRoot(10, 10, 40, 40, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 0, 255);
        s->FillRect(0, 0, 40, 40);
        s->SetAlphaMultiplier(0.5f);
        s->SetDrawColorRGBA(255, 255, 255, 255);
        s->FillRect(5, 5, 15, 15); // x1, y1 exclusive
        s->SetAlphaMultiplier(1.0f);
    });
    Frame();
    Pixel inside = PixelAt(15, 15);
    EXPECT_NEAR(inside.r, 128, 2);
    EXPECT_NEAR(inside.g, 128, 2);
    EXPECT_NEAR(PixelAt(24, 24).r, 128, 2); // the last pixel of the fill
    EXPECT_EQ(PixelAt(25, 25).r, 0) << "x1 and y1 are exclusive";
    EXPECT_EQ(PixelAt(14, 14).r, 0);
}

namespace {
// The columns of the background: every value of every channel, opaque.
void PaintColumns(const std::function<void(int, int, int, int, int, int, int, int)>& fill)
{
    for (int x = 0; x < 256; ++x)
        fill(x, 0, x + 1, 256, x, 255 - x, (x * 7) & 255, 255);
}

// One row a translucent colour of its own, its alpha the row's number, and its ends moving by a
// pixel or two from row to row.
void PaintRows(const std::function<void(int, int, int, int, int, int, int, int)>& fill)
{
    for (int y = 0; y < 256; ++y)
        fill(y % 5, y, 256 - y % 3, y + 1, (y * 37) & 255, (y * 91 + 13) & 255, 255 - y, y);
}
} // namespace

TEST_F(DrawTest, TranslucentFillsGiveThePixelsOfSDLsSoftwareBlend)
{
    auto surfaceFill = [](ITeskSurface* s) {
        return [s](int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
            s->SetDrawColorRGBA(r, g, b, a);
            s->FillRect(x0, y0, x1, y1);
        };
    };
    PaintPanel* pRoot = NewRoot(0, 0, 300, 256, [&](ITeskSurface* s) {
        PaintColumns(surfaceFill(s));
        PaintRows(surfaceFill(s));
        s->SetDrawColorRGBA(40, 40, 40, 255);
        s->FillRect(256, 0, 300, 256);
    });
    // A translucent fill clipped to a child panel that lies partly outside its parent.
    NewChild(pRoot, 290, 20, 30, 10, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(200, 100, 50, 77);
        s->FillRect(-50, -50, 500, 500);
    });
    Frame();
    std::vector<unsigned char> pixels(256 * 256 * 4);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, 256, 256, pixels.data()));

    // The same fills by SDL's software renderer.
    SDL_Surface* pExpected =
        SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(pExpected, nullptr);
    SDL_Renderer* pRenderer = SDL_CreateSoftwareRenderer(pExpected);
    ASSERT_NE(pRenderer, nullptr);
    auto sdlFill = [pRenderer](int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
        SDL_SetRenderDrawBlendMode(pRenderer, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(pRenderer, static_cast<Uint8>(r), static_cast<Uint8>(g),
                               static_cast<Uint8>(b), static_cast<Uint8>(a));
        const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderFillRect(pRenderer, &rect);
    };
    PaintColumns(sdlFill);
    PaintRows(sdlFill);
    int nDiffering = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Uint32 p =
                static_cast<const Uint32*>(pExpected->pixels)[y * pExpected->pitch / 4 + x];
            const unsigned char* pGot = &pixels[(y * 256 + x) * 4];
            if (pGot[0] != ((p >> 16) & 255) || pGot[1] != ((p >> 8) & 255) || pGot[2] != (p & 255))
                if (nDiffering++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(pGot[0]) << " "
                                  << int(pGot[1]) << " " << int(pGot[2]) << ", SDL gives "
                                  << ((p >> 16) & 255) << " " << ((p >> 8) & 255) << " "
                                  << (p & 255);
        }
    EXPECT_EQ(nDiffering, 0);

    // Inside the child: 40 kept at 178 / 255, plus 200, 100, 50 at 77 / 255; outside it: the
    // parent's grey.
    SDL_FillRect(pExpected, nullptr, SDL_MapRGBA(pExpected->format, 40, 40, 40, 255));
    sdlFill(0, 0, 1, 1, 200, 100, 50, 77);
    const Uint32 blended = static_cast<const Uint32*>(pExpected->pixels)[0];
    for (int x : {290, 299})
        for (int y : {20, 29}) {
            const Pixel inside = PixelAt(x, y);
            EXPECT_EQ(inside.r, static_cast<int>((blended >> 16) & 255)) << x << ", " << y;
            EXPECT_EQ(inside.g, static_cast<int>((blended >> 8) & 255)) << x << ", " << y;
            EXPECT_EQ(inside.b, static_cast<int>(blended & 255)) << x << ", " << y;
        }
    EXPECT_EQ(PixelAt(289, 20).r, 40);
    EXPECT_EQ(PixelAt(290, 19).r, 40);
    EXPECT_EQ(PixelAt(290, 30).r, 40);
    EXPECT_NE(PixelAt(300, 20).r, static_cast<int>((blended >> 16) & 255)) << "outside the parent";
    SDL_DestroyRenderer(pRenderer);
    SDL_FreeSurface(pExpected);
}

// A repainted part is cleared to opaque black before its panels paint: a translucent panel
// shows its colour over black there, whatever was there before, and keeps it elsewhere.
TEST_F(DrawTest, ARepaintedPartShowsATranslucentPanelOverBlack)
{
    Color color(200, 100, 50, 77);
    PaintPanel* pRoot = NewRoot(0, 0, 60, 40, [&color](ITeskSurface* s) {
        s->SetDrawColorRGBA(color.r(), color.g(), color.b(), color.a());
        s->FillRect(0, 0, 60, 40);
    });
    Frame();
    color = Color(20, 240, 160, 140);
    m.m_pSurface->InvalidatePanelArea(pRoot->Handle(), 10, 10, 30, 20);
    Frame();

    // Each colour by SDL's software renderer over opaque black.
    SDL_Surface* pExpected = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(pExpected, nullptr);
    SDL_Renderer* pRenderer = SDL_CreateSoftwareRenderer(pExpected);
    ASSERT_NE(pRenderer, nullptr);
    auto overBlack = [&](Color c) {
        SDL_FillRect(pExpected, nullptr, SDL_MapRGBA(pExpected->format, 0, 0, 0, 255));
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(pRenderer, c.r(), c.g(), c.b(), c.a());
        SDL_RenderFillRect(pRenderer, nullptr);
        const Uint32 p = static_cast<const Uint32*>(pExpected->pixels)[0];
        return Pixel{static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                     static_cast<int>(p & 255), 255};
    };
    const Pixel before = overBlack(Color(200, 100, 50, 77));
    const Pixel after = overBlack(color);
    struct Case
    {
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {{10, 10, after},  {29, 19, after}, {9, 10, before},  {30, 19, before},
                          {29, 20, before}, {10, 9, before}, {59, 39, before}, {0, 0, before}};
    for (const Case& c : cases) {
        const Pixel got = PixelAt(c.x, c.y);
        EXPECT_EQ(got.r, c.expected.r) << c.x << ", " << c.y;
        EXPECT_EQ(got.g, c.expected.g) << c.x << ", " << c.y;
        EXPECT_EQ(got.b, c.expected.b) << c.x << ", " << c.y;
    }
    SDL_DestroyRenderer(pRenderer);
    SDL_FreeSurface(pExpected);
}

// A repainted part shows what SDL's renderer gives for the same drawing over a cleared part,
// whatever the first drawing there covers: the whole part (in an opaque or a translucent colour,
// under the alpha multiplier too), some of it, none of it, or nothing drawn at all.
TEST_F(DrawTest, ARepaintedPartShowsItsDrawingOverBlackWhateverItsFirstFillCovers)
{
    struct Fill
    {
        int x0, y0, x1, y1;
        Color color;
    };
    struct Case
    {
        const char* pszName;
        float flAlpha;
        std::vector<Fill> fills;
    };
    const Color kOpaque(30, 200, 90, 255), kClear(250, 20, 120, 133), kOver(10, 60, 240, 90);
    const Case cases[] = {
        {"opaque, then a translucent fill over part",
         1.0f,
         {{0, 0, 60, 40, kOpaque}, {15, 12, 25, 30, kOver}}},
        {"translucent", 1.0f, {{0, 0, 60, 40, kClear}, {12, 10, 40, 14, kOver}}},
        {"opaque under the alpha multiplier", 0.37f, {{0, 0, 60, 40, kOpaque}}},
        {"some of the part", 1.0f, {{0, 0, 20, 40, kOpaque}, {0, 0, 60, 40, kOver}}},
        {"none of the part, then all of it",
         1.0f,
         {{0, 0, 60, 5, kOpaque}, {40, 0, 60, 40, kClear}, {0, 0, 60, 40, kOver}}},
        {"nothing", 1.0f, {}},
        // A box's strips over the part, its corners left black, or filled translucent later.
        {"the strips of a box",
         1.0f,
         {{12, 8, 28, 10, kOpaque}, {10, 10, 30, 18, kClear}, {12, 18, 28, 20, kOpaque}}},
        {"the strips of a box, then its corners",
         1.0f,
         {{12, 8, 28, 10, kOpaque},
          {10, 10, 30, 18, kOpaque},
          {12, 18, 28, 20, kOpaque},
          {10, 8, 12, 10, kClear},
          {28, 18, 30, 20, kClear},
          {0, 0, 60, 40, kOver}}},
    };
    const Case* pCase = nullptr;
    bool bBefore = true;
    PaintPanel* pRoot = NewRoot(0, 0, 60, 40, [&](ITeskSurface* s) {
        if (bBefore) {
            s->SetDrawColorRGBA(200, 180, 160, 255); // what the part must not show
            s->FillRect(0, 0, 60, 40);
            return;
        }
        s->SetAlphaMultiplier(pCase->flAlpha);
        for (const Fill& fill : pCase->fills) {
            s->SetDrawColor(fill.color);
            s->FillRect(fill.x0, fill.y0, fill.x1, fill.y1);
        }
        s->SetAlphaMultiplier(1.0f);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        pCase = &c;
        std::vector<unsigned char> pixels[2];
        for (bool bDirect : {false, true}) {
            m.m_pSurfaceTest->SetDirectDrawing(bDirect);
            bBefore = true;
            m.m_pSurfaceTest->RepaintAll();
            Frame();
            bBefore = false;
            m.m_pSurface->InvalidatePanelArea(pRoot->Handle(), 10, 8, 30, 20);
            Frame();
            std::vector<unsigned char>& got = pixels[bDirect ? 1 : 0];
            got.assign(60 * 40 * 4, 0);
            ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, 60, 40, got.data()));
        }
        m.m_pSurfaceTest->SetDirectDrawing(true);
        int nDiffering = 0;
        for (int i = 0; i < 60 * 40; ++i)
            if (memcmp(&pixels[0][i * 4], &pixels[1][i * 4], 3) != 0 && nDiffering++ < 3)
                ADD_FAILURE() << "pixel " << i % 60 << ", " << i / 60 << ": "
                              << int(pixels[1][i * 4]) << " " << int(pixels[1][i * 4 + 1]) << " "
                              << int(pixels[1][i * 4 + 2]) << ", SDL gives "
                              << int(pixels[0][i * 4]) << " " << int(pixels[0][i * 4 + 1]) << " "
                              << int(pixels[0][i * 4 + 2]);
        EXPECT_EQ(nDiffering, 0);
        EXPECT_EQ(PixelAt(9, 8).r, 200) << "outside the part";
        if (c.fills.empty() || strcmp(c.pszName, "the strips of a box") == 0) {
            EXPECT_EQ(PixelAt(10, 8).r + PixelAt(29, 19).g, 0) << "the part's corners are black";
        }
    }
}

TEST_F(DrawTest, PaintContextClipsToThePanelAndUsesItsOrigin)
{
    PaintPanel* pRoot = NewRoot(0, 0, 100, 100, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 0, 255);
        s->FillRect(0, 0, 100, 100);
    });
    NewChild(pRoot, 20, 30, 10, 10, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 255, 0, 255);
        s->FillRect(-50, -50, 500, 500); // clipped to the child's 10 x 10
    });
    Frame();
    EXPECT_EQ(PixelAt(20, 30).g, 255);
    EXPECT_EQ(PixelAt(29, 39).g, 255);
    EXPECT_EQ(PixelAt(30, 39).g, 0);
    EXPECT_EQ(PixelAt(19, 30).g, 0);
}

TEST_F(DrawTest, BGRAUploadShowsRedAsRedAndTintMultiplies)
{
    int nTexture = m.m_pSurface->CreateTexture(true);
    m.m_pSurface->SetTextureRGBA(nTexture, kRedWhiteBGRA, 2, 1);
    int w = 0, t = 0;
    m.m_pSurface->GetTextureSize(nTexture, w, t);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(t, 1);
    NewRoot(0, 0, 60, 20, [nTexture](ITeskSurface* s) {
        s->BindTexture(nTexture);
        s->SetDrawColorRGBA(255, 255, 255, 255);
        s->DrawTexturedRect(0, 0, 20, 10); // red left half, white right half
        s->SetDrawColorRGBA(0, 0, 255, 255);
        s->DrawTexturedRect(20, 0, 40, 10); // tinted blue: red x blue = black, white -> blue
    });
    Frame();
    Pixel red = PixelAt(2, 5);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);
    Pixel white = PixelAt(17, 5);
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.b, 255);
    Pixel tintedRed = PixelAt(22, 5);
    EXPECT_EQ(tintedRed.r, 0);
    EXPECT_EQ(tintedRed.b, 0);
    Pixel tintedWhite = PixelAt(37, 5);
    EXPECT_EQ(tintedWhite.r, 0);
    EXPECT_EQ(tintedWhite.b, 255);
    m.m_pSurface->DestroyTexture(nTexture);
}

TEST_F(DrawTest, TexturedRectFromAGeneratedCornerFile)
{
    // The staged corner texture: a quarter disc, opaque at its inner corner.
    m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    int nTexture = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nTexture, "tesk/hud/800corner1", 1, false);
    int w = 0, t = 0;
    m.m_pSurface->GetTextureSize(nTexture, w, t);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(t, 8);
    NewRoot(0, 0, 16, 16, [nTexture](ITeskSurface* s) {
        s->SetDrawColorRGBA(255, 0, 0, 255);
        s->BindTexture(nTexture);
        s->DrawTexturedRect(0, 0, 16, 16);
    });
    Frame();
    EXPECT_EQ(PixelAt(15, 15).r, 255); // inner corner, tinted red
    EXPECT_EQ(PixelAt(15, 15).g, 0);
    EXPECT_EQ(PixelAt(0, 0).r, 0); // outside the disc
    m.m_pSurface->DestroyTexture(nTexture);
}

TEST_F(DrawTest, MissingTextureFileIsFoundAgainAsAnEmptyTexture)
{
    EXPECT_EQ(m.m_pSurface->FindTexture("tesk/nowhere/missing"), -1);
    int nTexture = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nTexture, "tesk/nowhere/missing", 1, true);
    EXPECT_EQ(m.m_pSurface->FindTexture("tesk/nowhere/missing"), nTexture);
    EXPECT_EQ(m.m_pSurface->FindTexture("TESK\\Nowhere\\MISSING"), nTexture);
    int w = -1, t = -1;
    m.m_pSurface->GetTextureSize(nTexture, w, t);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(t, 0);
    char szName[512];
    ASSERT_TRUE(m.m_pSurface->GetTextureFile(nTexture, szName, sizeof(szName)));
    EXPECT_STREQ(szName, "tesk/nowhere/missing");
    m.m_pSurface->DestroyTexture(nTexture);
    EXPECT_EQ(m.m_pSurface->FindTexture("tesk/nowhere/missing"), -1);
}

TEST_F(DrawTest, ATexturesNameFollowsItsFileAndGoesWithIt)
{
    // A name past 64 characters is found in other cases and with either separator too.
    const std::string longName = "tesk/" + std::string(70, 'n') + "/missing";
    const std::string otherSpelling = "TESK\\" + std::string(70, 'N') + "\\Missing";
    const int nTexture = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nTexture, longName.c_str(), 0, true);
    EXPECT_EQ(m.m_pSurface->FindTexture(otherSpelling.c_str()), nTexture);
    // Another file: the old name no longer finds the texture.
    m.m_pSurface->SetTextureFile(nTexture, "tesk/nowhere/other", 0, true);
    EXPECT_EQ(m.m_pSurface->FindTexture(longName.c_str()), -1);
    EXPECT_EQ(m.m_pSurface->FindTexture("Tesk/Nowhere/Other"), nTexture);
    m.m_pSurface->DestroyTexture(nTexture);
    EXPECT_EQ(m.m_pSurface->FindTexture("tesk/nowhere/other"), -1);
}

TEST_F(DrawTest, TextureFileFallsBackToTGA)
{
    WriteFile("tesk/green.tga", RowTGA(std::string("\x00\xff\x00\xff", 4)));
    int nTexture = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nTexture, "tesk/green", 1, false);
    int w = 0, t = 0;
    m.m_pSurface->GetTextureSize(nTexture, w, t);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(t, 1);
    m.m_pSurface->DestroyTexture(nTexture);
}

// Setting a texture's file again brings the file's pixels back after they were replaced by
// hand, and keeps them when nothing replaced them.
TEST_F(DrawTest, SettingTheSameTextureFileAgainShowsTheFile)
{
    WriteFile("tesk/green.tga", RowTGA(std::string("\x00\xff\x00\xff", 4)));
    const int nTexture = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nTexture, "tesk/green", 0, true);
    static const unsigned char kRedPairBGRA[] = {0, 0, 255, 255, 0, 0, 255, 255};
    m.m_pSurface->SetTextureRGBA(nTexture, kRedPairBGRA, 2, 1);
    for (int nTimes = 0; nTimes < 2; ++nTimes) {
        m.m_pSurface->SetTextureFile(nTexture, "tesk/green", 0, true);
        int w = 0, t = 0;
        m.m_pSurface->GetTextureSize(nTexture, w, t);
        EXPECT_EQ(w, 1) << nTimes;
        EXPECT_EQ(t, 1) << nTimes;
    }
    m.m_pSurface->DestroyTexture(nTexture);
}

TEST_F(DrawTest, StretchedTexturesScaleAsTheirFilterAsks)
{
    // Black then white, stretched to 40 pixels: filtered, the middle runs through greys.
    WriteFile("tesk/ramp.tga", RowTGA(std::string("\x00\x00\x00\xff\xff\xff\xff\xff", 8)));
    struct Case
    {
        const char* pszName;
        bool bFiltered;
        bool bSchemeImage; // through GetImage, else a texture of the surface
    };
    const Case cases[] = {
        {"texture, filtered", true, false},
        {"texture, not filtered", false, false},
        {"scheme image, filtered", true, true},
        {"scheme image, not filtered", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        int nTexture = -1;
        tesk::IImage* pImage = nullptr;
        if (c.bSchemeImage) {
            pImage = m.m_pSchemes->GetImage("ramp", c.bFiltered);
            ASSERT_NE(pImage, nullptr);
            pImage->SetPos(0, 0);
            pImage->SetSize(40, 4);
            pImage->SetColor(Color(255, 255, 255, 255));
        } else {
            nTexture = m.m_pSurface->CreateTexture(false);
            m.m_pSurface->SetTextureFile(nTexture, "tesk/ramp", c.bFiltered ? 1 : 0, false);
        }
        PaintPanel* pRoot = NewRoot(0, 0, 40, 4, [&](ITeskSurface* s) {
            if (pImage) {
                pImage->Paint();
                return;
            }
            s->SetDrawColorRGBA(255, 255, 255, 255);
            s->BindTexture(nTexture);
            s->DrawTexturedRect(0, 0, 40, 4);
        });
        Frame();
        int nGreys = 0;
        for (int x = 0; x < 40; ++x) {
            const int r = PixelAt(x, 2).r;
            nGreys += r > 20 && r < 235;
        }
        if (c.bFiltered)
            EXPECT_GT(nGreys, 4);
        else
            EXPECT_EQ(nGreys, 0);
        EXPECT_LT(PixelAt(1, 2).r, 20);
        EXPECT_GT(PixelAt(38, 2).r, 235);
        m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), pRoot));
        delete pRoot;
        if (nTexture > 0)
            m.m_pSurface->DestroyTexture(nTexture);
    }
}

TEST_F(DrawTest, TextMetricsMatchThePinnedDejaVuFont)
{
    ASSERT_EQ(access(kDejaVuSans, R_OK), 0) << "fonts-dejavu-core is not installed";
    HFont hFont = SchemeFont(
        "FontTest",
        "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"16\" \"weight\" \"400\" } }",
        "Body");
    ASSERT_NE(hFont, 0u);
    EXPECT_LE(m.m_pSurface->GetFontHeight(hFont), 16);
    EXPECT_GE(m.m_pSurface->GetFontHeight(hFont), 14);

    // The same file at the point size the surface chose gives the same A, B, C.
    ASSERT_TRUE(TTF_WasInit() || TTF_Init() == 0);
    int nPoint = 16;
    TTF_Font* pFont = TTF_OpenFont(kDejaVuSans, nPoint);
    ASSERT_NE(pFont, nullptr);
    while (nPoint > 1 && TTF_FontHeight(pFont) > 16)
        TTF_SetFontSize(pFont, --nPoint);
    while (true) {
        TTF_SetFontSize(pFont, nPoint + 1);
        if (TTF_FontHeight(pFont) > 16) {
            TTF_SetFontSize(pFont, nPoint);
            break;
        }
        ++nPoint;
    }
    TTF_SetFontHinting(pFont, TTF_HINTING_LIGHT);
    int nTotal = 0;
    for (char16_t ch : std::u16string(u"Wj.1")) {
        int minx, maxx, miny, maxy, advance;
        ASSERT_EQ(TTF_GlyphMetrics32(pFont, ch, &minx, &maxx, &miny, &maxy, &advance), 0);
        int a = 0, b = 0, c = 0;
        m.m_pSurface->GetCharABC(hFont, ch, a, b, c);
        EXPECT_EQ(a, minx) << char(ch);
        EXPECT_EQ(b, maxx - minx) << char(ch);
        EXPECT_EQ(c, advance - maxx) << char(ch);
        EXPECT_EQ(m.m_pSurface->GetCharWidth(hFont, ch), advance);
        nTotal += advance;
    }
    TTF_CloseFont(pFont);
    int w = 0, t = 0;
    m.m_pSurface->GetTextSize(hFont, u"Wj.1", w, t);
    EXPECT_EQ(w, nTotal);
    EXPECT_EQ(t, m.m_pSurface->GetFontHeight(hFont));
    m.m_pSurface->GetTextSize(hFont, u"W\nW", w, t);
    EXPECT_EQ(t, 2 * m.m_pSurface->GetFontHeight(hFont));
    // Font 0 measures nothing.
    EXPECT_EQ(m.m_pSurface->GetCharWidth(0, 'W'), 0);
    EXPECT_EQ(m.m_pSurface->GetFontHeight(0), 0);
}

TEST_F(DrawTest, PrintedTextAdvancesAndDrawsInTheTextColour)
{
    const char* pszFonts = "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"20\" } } "
                           "\"Sym\" { \"1\" { \"name\" \"Marlett\" \"tall\" \"20\" } }";
    HFont hFont = SchemeFont("PrintTest", pszFonts, "Body");
    HFont hSymbol = SchemeFont("PrintTest", pszFonts, "Sym");
    int nAfter = -1;
    NewRoot(0, 0, 200, 60, [&](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 0, 255);
        s->FillRect(0, 0, 200, 60);
        s->SetTextFont(hFont);
        s->SetTextColorRGBA(255, 0, 0, 255);
        s->SetTextPos(0, 0);
        s->PrintText(u"HH", 2);
        int y = 0;
        s->GetTextPos(nAfter, y);
        s->SetTextFont(hSymbol);
        s->SetTextColorRGBA(0, 0, 255, 255);
        s->SetTextPos(100, 20);
        s->PrintChar(u'g'); // the box glyph fills most of its cell
    });
    Frame();
    EXPECT_EQ(nAfter, 2 * m.m_pSurface->GetCharWidth(hFont, 'H'));
    int nRed = 0;
    for (int x = 0; x < 30; ++x)
        nRed += PixelAt(x, 10).r > 200;
    EXPECT_GT(nRed, 2) << "the H stems are drawn in red";
    EXPECT_EQ(PixelAt(110, 30).b, 255);
    EXPECT_EQ(m.m_pSurface->GetCharWidth(hSymbol, 'g'), 20);
}

TEST_F(DrawTest, TextInEveryColourAndAlphaGivesThePixelsOfSDLsRenderer)
{
    const char* pszFonts = "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"15\" } } "
                           "\"Sym\" { \"1\" { \"name\" \"Marlett\" \"tall\" \"15\" } }";
    HFont hFont = SchemeFont("DirectText", pszFonts, "Body");
    HFont hSymbol = SchemeFont("DirectText", pszFonts, "Sym");
    constexpr int kWide = 300, kTall = 256;
    PaintPanel* pRoot = NewRoot(0, 0, kWide, kTall, [&](ITeskSurface* s) {
        for (int x = 0; x < kWide; ++x) {
            s->SetDrawColorRGBA(x & 255, 255 - (x & 255), (x * 7) & 255, 255);
            s->FillRect(x, 0, x + 1, kTall);
        }
        // Lines that overlap, each in a colour and alpha of its own, one of them white, some
        // starting left of the panel.
        for (int i = 0; i < 24; ++i) {
            const int a = i == 0 ? 255 : 255 - i * 11;
            s->SetTextColorRGBA((i * 53) & 255, (i * 97 + 30) & 255, i % 3 ? 0 : 255, a);
            s->SetTextFont(i % 5 == 4 ? hSymbol : hFont);
            s->SetTextPos(i % 4 == 1 ? -7 : i % 7, i * 10);
            s->PrintText(u"Wag 0123 fly Qx @#", 18);
        }
        s->SetTextFont(hFont);
        s->SetTextColorRGBA(255, 255, 255, 140);
        s->SetTextPos(5, 240);
        s->PrintText(u"white", 5);
    });
    // Text clipped to a child panel that lies partly outside its parent.
    NewChild(pRoot, 280, 30, 40, 20, [&](ITeskSurface* s) {
        s->SetTextFont(hFont);
        s->SetTextColorRGBA(10, 20, 200, 180);
        s->SetTextPos(-3, -4);
        s->PrintText(u"Mmm", 3);
    });
    std::vector<unsigned char> direct, sdl;
    ASSERT_NO_FATAL_FAILURE(PaintStraightAndBySDL(m, kWide, kTall, direct, sdl));
    int nDiffering = 0, nInk = 0;
    for (int i = 0; i < kWide * kTall; ++i) {
        const int x = i % kWide;
        const unsigned char background[3] = {static_cast<unsigned char>(x & 255),
                                             static_cast<unsigned char>(255 - (x & 255)),
                                             static_cast<unsigned char>((x * 7) & 255)};
        nInk += memcmp(&sdl[i * 4], background, 3) != 0;
        if (memcmp(&direct[i * 4], &sdl[i * 4], 3) != 0 && nDiffering++ < 5)
            ADD_FAILURE() << "pixel " << x << ", " << i / kWide << ": " << int(direct[i * 4]) << " "
                          << int(direct[i * 4 + 1]) << " " << int(direct[i * 4 + 2])
                          << ", SDL gives " << int(sdl[i * 4]) << " " << int(sdl[i * 4 + 1]) << " "
                          << int(sdl[i * 4 + 2]);
    }
    EXPECT_EQ(nDiffering, 0);
    EXPECT_GT(nInk, 10000) << "the text is drawn";
}

// A translucent fill over pixels that one earlier fill gave is worked out once for all of them;
// over pixels that anything else has drawn into since, pixel by pixel. Either way it gives what
// SDL's renderer gives, at every alpha a fading window passes through.
TEST_F(DrawTest, TranslucentFillsOverEarlierDrawingGiveThePixelsOfSDLsRenderer)
{
    m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    const int nTexture = m.m_pSurface->CreateTexture(false);
    m.m_pSurface->SetTextureFile(nTexture, "tesk/hud/800corner1", 1, false);
    HFont hFont = SchemeFont(
        "FillOverText", "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"15\" } }", "Body");
    constexpr int kWide = 200, kTall = 120;
    float flAlpha = 1.0f;
    auto translucent = [](ITeskSurface* s, int x0, int y0, int x1, int y1) {
        s->SetDrawColorRGBA(90, 160, 220, 150);
        s->FillRect(x0, y0, x1, y1);
    };
    // Each drawing over a fill of its own area, then a translucent fill over all of that area.
    auto opaque = [](ITeskSurface* s, int x0, int y0, int x1, int y1) {
        s->SetDrawColorRGBA(60, 60, 70, 255);
        s->FillRect(x0, y0, x1, y1);
    };
    PaintPanel* pRoot = NewRoot(0, 0, kWide, kTall, [&](ITeskSurface* s) {
        s->SetAlphaMultiplier(flAlpha);
        opaque(s, 0, 0, kWide, kTall);
        translucent(s, 0, 0, 40, 60);   // over the one colour
        translucent(s, 10, 10, 30, 30); // over that
        translucent(s, 25, 25, 42, 42); // partly over those
        translucent(s, 34, 34, 38, 38); // over the part of them that one covered
        opaque(s, 44, 0, 110, 20);
        s->SetTextFont(hFont);
        s->SetTextColorRGBA(230, 200, 40, 255);
        s->SetTextPos(45, 2);
        s->PrintText(u"Wag 01", 6);
        translucent(s, 44, 0, 110, 20); // over text
        opaque(s, 44, 22, 110, 42);
        s->SetTextColorRGBA(255, 255, 255, 255); // drawn by SDL's own blend
        s->SetTextPos(45, 24);
        s->PrintText(u"Wag 01", 6);
        translucent(s, 44, 22, 110, 42); // over white text
        opaque(s, 0, 45, 130, 95);
        s->SetDrawColorRGBA(250, 30, 30, 200);
        s->DrawLine(0, 50, 120, 90);
        translucent(s, 0, 45, 130, 95); // over a slanted line
        opaque(s, 125, 5, 175, 35);
        s->SetDrawColorRGBA(20, 250, 90, 255);
        s->FillRectFade(130, 0, 170, 40, 255, 0, true);
        translucent(s, 125, 5, 175, 35); // over a fade
        opaque(s, 130, 50, 170, 90);
        s->SetDrawColorRGBA(255, 120, 0, 255);
        s->BindTexture(nTexture);
        s->DrawTexturedRect(140, 60, 156, 76);
        translucent(s, 130, 50, 170, 90); // over a texture
        s->SetAlphaMultiplier(1.0f);
    });
    NewChild(pRoot, 170, 90, 20, 20, [&](ITeskSurface* s) {
        translucent(s, -5, -5, 30, 30); // clipped to the child, over the parent's fill
    });
    for (float flCase : {1.0f, 0.8f, 0.5f, 0.2f, 0.05f}) {
        flAlpha = flCase;
        std::vector<unsigned char> direct, sdl;
        ASSERT_NO_FATAL_FAILURE(PaintStraightAndBySDL(m, kWide, kTall, direct, sdl));
        int nDiffering = 0;
        for (int i = 0; i < kWide * kTall; ++i)
            if (memcmp(&direct[i * 4], &sdl[i * 4], 3) != 0 && nDiffering++ < 5)
                ADD_FAILURE() << "alpha " << flCase << ", pixel " << i % kWide << ", " << i / kWide
                              << ": " << int(direct[i * 4]) << " " << int(direct[i * 4 + 1]) << " "
                              << int(direct[i * 4 + 2]) << ", SDL gives " << int(sdl[i * 4]) << " "
                              << int(sdl[i * 4 + 1]) << " " << int(sdl[i * 4 + 2]);
        EXPECT_EQ(nDiffering, 0) << "alpha " << flCase;
    }
    m.m_pSurface->DestroyTexture(nTexture);
}

TEST_F(DrawTest, CharactersBeyondSixteenBitsAndMissingGlyphsDrawAsMeasured)
{
    const char* pszFonts = "\"Sans\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"24\" } } "
                           "\"Mono\" { \"1\" { \"name\" \"DejaVu Sans Mono\" \"tall\" \"24\" } }";
    const HFont hSans = SchemeFont("Fallback", pszFonts, "Sans");
    const HFont hMono = SchemeFont("Fallback", pszFonts, "Mono");
    struct Case
    {
        const char* pszName;
        HFont hFont;
        std::u16string text;
        int nCodePoint; // the one character the text holds
    };
    // DejaVu Sans has U+1F600 (a pair in UTF-16); DejaVu Sans Mono has neither it nor the
    // Hebrew alef, which fontconfig finds in DejaVu Sans.
    const Case cases[] = {
        {"pair", hSans, u"\U0001F600", 0x1F600},
        {"pair from a fallback font", hMono, u"\U0001F600", 0x1F600},
        {"fallback font", hMono, u"\u05D0", 0x05D0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const int nWidth = m.m_pSurface->GetCharWidth(c.hFont, c.nCodePoint);
        int w = 0, t = 0;
        m.m_pSurface->GetTextSize(c.hFont, c.text.c_str(), w, t);
        EXPECT_GT(nWidth, 0);
        EXPECT_EQ(w, nWidth) << "measured as one character";
        int nAfterText = -1, nAfterChars = -1, y = 0;
        PaintPanel* pRoot = NewRoot(0, 0, 200, 80, [&](ITeskSurface* s) {
            s->SetDrawColorRGBA(0, 0, 0, 255);
            s->FillRect(0, 0, 200, 80);
            s->SetTextFont(c.hFont);
            s->SetTextColorRGBA(255, 255, 255, 255);
            s->SetTextPos(20, 0);
            s->PrintText(c.text.c_str(), static_cast<int>(c.text.size()));
            s->GetTextPos(nAfterText, y);
            s->SetTextPos(20, 40);
            for (kchar unit : c.text)
                s->PrintChar(unit);
            s->GetTextPos(nAfterChars, y);
            // The same font's missing-glyph box, for comparison.
            s->SetTextPos(120, 0);
            s->PrintChar(0xE000);
            s->SetTextPos(120, 40);
            s->PrintText(u"H", 1);
        });
        Frame();
        EXPECT_EQ(nAfterText, 20 + nWidth);
        EXPECT_EQ(nAfterChars, 20 + nWidth) << "a pair given unit by unit";
        const Ink ink = ReadInk(m.m_pSurfaceTest, 0, 0, 100, 40);
        EXPECT_GT(ink.m_nCount, 10);
        EXPECT_GE(ink.m_nMinX, 19);
        EXPECT_LE(ink.m_nMaxX, 20 + nWidth) << "drawn within its measured width";
        EXPECT_TRUE(ReadInk(m.m_pSurfaceTest, 0, 40, 100, 80).m_Rgba == ink.m_Rgba)
            << "PrintChar draws what PrintText draws";
        const Ink box = ReadInk(m.m_pSurfaceTest, 100, 0, 200, 40);
        EXPECT_TRUE(ink.m_Rgba != box.m_Rgba) << "not the missing-glyph box";
        if (c.nCodePoint == 0x05D0) {
            EXPECT_NEAR(ink.m_nMaxY, ReadInk(m.m_pSurfaceTest, 100, 40, 200, 80).m_nMaxY - 40, 1)
                << "the fallback glyph stands on the font's baseline";
        }
        m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), pRoot));
        delete pRoot;
    }
    // A lone half draws the replacement character; a half alone measures nothing.
    EXPECT_EQ(m.m_pSurface->GetCharWidth(hSans, 0xD83D), 0);
    int w = 0, t = 0;
    m.m_pSurface->GetTextSize(hSans, u"\xD83Dx", w, t);
    EXPECT_EQ(w,
              m.m_pSurface->GetCharWidth(hSans, 0xFFFD) + m.m_pSurface->GetCharWidth(hSans, 'x'));
}

// Glyph pages start small and grow as glyphs are added; glyphs drawn before keep their pictures,
// within a frame and in the next one, and every glyph added draws, on whichever page it went.
TEST_F(DrawTest, GlyphsDrawTheSameWhileTheirPagesGrow)
{
    const char* pszFonts = "\"Small\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"21\" } } "
                           "\"Large\" { \"1\" { \"name\" \"DejaVu Serif\" \"tall\" \"45\" } }";
    const HFont hSmall = SchemeFont("GrowingPages", pszFonts, "Small");
    const HFont hLarge = SchemeFont("GrowingPages", pszFonts, "Large");
    const std::u16string many = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kCell = 48, kColumns = 13, kTop = 60;
    bool bMany = false;
    PaintPanel* pRoot = NewRoot(0, 0, kColumns * kCell, 400, [&](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 0, 255);
        s->FillRect(0, 0, kColumns * kCell, 400);
        s->SetTextFont(hSmall);
        s->SetTextColorRGBA(255, 255, 255, 255);
        s->SetTextPos(10, 0);
        s->PrintText(u"Hgy%", 4);
        if (!bMany)
            return;
        s->SetTextFont(hLarge);
        for (size_t i = 0; i < many.size(); ++i) {
            s->SetTextPos(static_cast<int>(i % kColumns) * kCell,
                          kTop + static_cast<int>(i / kColumns) * kCell);
            s->PrintChar(many[i]);
        }
        s->SetTextFont(hSmall);
        s->SetTextPos(10, 30);
        s->PrintText(u"Hgy%", 4);
    });
    Frame();
    const Ink before = ReadInk(m.m_pSurfaceTest, 0, 0, 100, 30);
    EXPECT_GT(before.m_nCount, 20);
    bMany = true;
    for (const char* pszFrame : {"the frame that adds them", "the next frame"}) {
        SCOPED_TRACE(pszFrame);
        m.m_pSurface->InvalidatePanel(pRoot->Handle());
        Frame();
        EXPECT_TRUE(ReadInk(m.m_pSurfaceTest, 0, 0, 100, 30).m_Rgba == before.m_Rgba)
            << "drawn before the pages grew";
        EXPECT_TRUE(ReadInk(m.m_pSurfaceTest, 0, 30, 100, 60).m_Rgba == before.m_Rgba)
            << "drawn after the pages grew";
        for (size_t i = 0; i < many.size(); ++i) {
            const int x = static_cast<int>(i % kColumns) * kCell;
            const int y = kTop + static_cast<int>(i / kColumns) * kCell;
            EXPECT_GT(ReadInk(m.m_pSurfaceTest, x, y, x + kCell, y + kCell).m_nCount, 40)
                << char(many[i]);
        }
    }
}

// Fontconfig reads the environment while it sets itself up on a thread of its own; a setenv that
// grows the environment then frees the array that thread reads. The set-up is over before the
// screen's start returns, so the caller may change its environment right away. (In a process of
// its own: the set-up happens once per process.)
TEST_F(DrawTest, TheEnvironmentMayChangeAsSoonAsTheScreenHasStarted)
{
    if (testsupport::RanInFreshProcess())
        return;
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        names.push_back("KELM_GROWN_ENVIRONMENT_" + std::to_string(i));
        setenv(names.back().c_str(), "1", 1);
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
    int w = 0, t = 0;
    m.m_pSurface->GetTextSize(
        SchemeFont("Grown", "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"12\" } }",
                   "Body"),
        u"Hi", w, t);
    EXPECT_GT(w, 0);
}

// The font configuration is process-wide, and a font opened without fonts stays drawn as boxes,
// so this runs in a process of its own. A font of the same family opened before the change does
// not make the new configuration find it.
TEST_F(DrawTest, WithNoFontsAtAllTextIsDrawnAsBoxesWithAWarning)
{
    if (testsupport::RanInFreshProcess())
        return;
    const HFont hBefore = SchemeFont(
        "FontsBefore", "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"18\" } }", "Body");
    int nBeforeWide = 0, nBeforeTall = 0;
    m.m_pSurface->GetTextSize(hBefore, u"Hi", nBeforeWide, nBeforeTall);
    EXPECT_GT(nBeforeWide, 0);
    // A font configuration without a single font folder.
    WriteFile("empty-fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    const char* pszSaved = getenv("FONTCONFIG_FILE");
    const std::string saved = pszSaved ? pszSaved : "";
    setenv("FONTCONFIG_FILE", TempPath("empty-fonts.conf").c_str(), 1);
    ASSERT_TRUE(FcInitReinitialize());
    const HFont hFont = SchemeFont(
        "NoFonts", "\"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"19\" } }", "Body");
    CLogCapture log;
    int w = 0, t = 0;
    m.m_pSurface->GetTextSize(hFont, u"Hi", w, t);
    int nAfter = -1, y = 0;
    NewRoot(0, 0, 100, 30, [&](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 0, 255);
        s->FillRect(0, 0, 100, 30);
        s->SetTextFont(hFont);
        s->SetTextColorRGBA(255, 255, 255, 255);
        s->SetTextPos(10, 0);
        s->PrintText(u"Hi", 2);
        s->GetTextPos(nAfter, y);
    });
    Frame();
    if (saved.empty())
        unsetenv("FONTCONFIG_FILE");
    else
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    EXPECT_TRUE(FcInitReinitialize());
    EXPECT_TRUE(log.Contains("DejaVu Sans")) << log.Text();
    EXPECT_GT(w, 0);
    EXPECT_EQ(t, 19);
    EXPECT_EQ(nAfter, 10 + w);
    const Ink ink = ReadInk(m.m_pSurfaceTest, 0, 0, 100, 30);
    EXPECT_GT(ink.m_nCount, 20) << "never invisible";
    EXPECT_LE(ink.m_nMaxX, 10 + w);
}

TEST_F(DrawTest, FadeRunsFromTheStartAlphaToTheEndAlpha)
{
    NewRoot(0, 0, 101, 10, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(255, 255, 255, 255);
        s->FillRectFade(0, 0, 101, 10, 255, 0, true);
    });
    Frame();
    EXPECT_GT(PixelAt(1, 5).r, 240);
    EXPECT_NEAR(PixelAt(50, 5).r, 128, 12);
    EXPECT_LT(PixelAt(99, 5).r, 15);
}

TEST_F(DrawTest, ScreenshotIsAPNGOfTheScreen)
{
    NewRoot(0, 0, 20, 20, [](ITeskSurface* s) {
        s->SetDrawColorRGBA(10, 20, 30, 255);
        s->FillRect(0, 0, 20, 20);
    });
    Frame();
    std::string path = TempPath("shot.png");
    ASSERT_TRUE(m.m_pSurfaceTest->WriteScreenshot(path.c_str()));
    FILE* pFile = fopen(path.c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    unsigned char header[8] = {};
    EXPECT_EQ(fread(header, 1, 8, pFile), 8u);
    fclose(pFile);
    EXPECT_EQ(header[1], 'P');
    EXPECT_EQ(header[2], 'N');
}

TEST_F(DrawTest, WorkAreaOverrideIsAnsweredUntilSwitchedOff)
{
    int x = -1, y = -1, nWide = 0, nTall = 0;
    m.m_pSurface->GetWorkAreaBounds(x, y, nWide, nTall);
    const int nScreenWide = nWide, nScreenTall = nTall;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    m.m_pSurfaceTest->SetWorkAreaOverride(true, 0, 40, 600, 400);
    m.m_pSurface->GetWorkAreaBounds(x, y, nWide, nTall);
    EXPECT_EQ(std::vector<int>({x, y, nWide, nTall}), std::vector<int>({0, 40, 600, 400}));
    m.m_pSurfaceTest->SetWorkAreaOverride(false, 0, 0, 0, 0);
    m.m_pSurface->GetWorkAreaBounds(x, y, nWide, nTall);
    EXPECT_EQ(std::vector<int>({x, y, nWide, nTall}),
              std::vector<int>({0, 0, nScreenWide, nScreenTall}));
}
