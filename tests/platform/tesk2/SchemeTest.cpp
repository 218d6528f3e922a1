// Schemes through the real module: colours (names, settings, literal numbers), resource
// strings, fonts, borders, images and reloading with stable handles.
#include "DrawTestSupport.h"
#include "tesk/iimage.h"
#include "testsupport/LogCapture.h"

using namespace tesk2_draw_test;

namespace {
// Writes scheme files to disk, has the module's scheme manager load them, and checks the colours,
// strings, fonts, borders and images it hands out. The usual path is text through WriteFile, a
// handle from LoadSchemeFromFile, the scheme from GetSchemeData, then lookups by name. The border
// tests also paint inside a panel and run a frame before they read pixels back. The text below
// feeds four of the tests, and its exact wording matters: some search it for substrings or cut it
// by position, and expected numbers repeat its values. The last two tests load from the platform
// folder instead.
const char* kScheme = R"(Scheme
{
    "Colors"
    {
        "Red"     "255 0 0 255"
        "Half"    "0 0 255 128"
        "Colour.With.A.Name.Longer.Than.Sixty.Four.Characters.As.Some.Schemes.Have" "0 64 0 255"
    }
    "BaseSettings"
    {
        "Panel.BgColor"   "Red"
        "Label.TextColor" "10 20 30 40"
        "Menu.TextInset"  "6"
    }
    "Fonts"
    {
        "Default" { "1" { "name" "DejaVu Sans" "tall" "14" } }
    }
    "Borders"
    {
        "ButtonBorder"
        {
            "inset" "1 2 3 4"
            "backgroundtype" "2"
            "paintfirst" "1"
            "Left" { "1" { "color" "Red" "offset" "0 0" } }
        }
        "TwoLines"
        {
            "inset" "0 0 0 0"
            "Left" { "1" { "color" "Red" } "2" { "color" "Red" } }
            "Top" { "1" { "color" "Red" } }
            "Bottom" { "1" { "color" "Red" } "2" { "color" "Red" } }
        }
    }
}
)";
} // namespace

TEST_F(DrawTest, SchemeFileGivesColoursStringsFontsAndBorders)
{
    WriteFile("resource/test.res", kScheme);
    const std::string tag = FreshSchemeTag("SchemeTest");
    SchemeHandle hScheme =
        m.m_pSchemes->LoadSchemeFromFile(TempPath("resource/test.res").c_str(), tag.c_str());
    ASSERT_NE(hScheme, 0u);
    // "SchemeTest" is 10 characters, so substr(10) keeps just what FreshSchemeTag put after it.
    // The lookup thus differs from the tag in case alone.
    EXPECT_EQ(m.m_pSchemes->GetSchemeByName(("schemetest" + tag.substr(10)).c_str()), hScheme);
    EXPECT_EQ(m.m_pSchemes->GetSchemeByName("NoSuchScheme"), 0u);
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    ASSERT_NE(pScheme, nullptr);

    struct Case
    {
        const char* pszName;
        Color expected;
    };
    // Equal to none of the real colours expected below, so a lookup that fell back to it can't
    // pass for one that succeeded.
    const Color def(1, 2, 3, 4);
    // Three numbers get alpha 255, as "0 128 0" does. Two numbers, or a component above 255 as in
    // "300 0 0 255", give the caller's default unchanged, not a clamped or half-filled colour.
    const Case cases[] = {
        {"Red", Color(255, 0, 0, 255)},           // a "Colors" name
        {"Panel.BgColor", Color(255, 0, 0, 255)}, // a setting naming a colour
        {"Label.TextColor", Color(10, 20, 30, 40)},
        {"RED", Color(255, 0, 0, 255)}, // names and keys found whatever their case
        {"panel.BGCOLOR", Color(255, 0, 0, 255)},
        {"colour.with.a.name.longer.than.sixty.four.characters.as.some.schemes.have",
         Color(0, 64, 0, 255)},
        {"COLOUR.WITH.A.NAME.LONGER.THAN.SIXTY.FOUR.CHARACTERS.AS.SOME.SCHEMES.HAVE",
         Color(0, 64, 0, 255)},
        {"255 0 0 255", Color(255, 0, 0, 255)}, // numbers where a name is expected
        {"0 128 0", Color(0, 128, 0, 255)},
        {"Unknown.Color", def},
        {"300 0 0 255", def},
        {"1 2", def},
        {"", def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pScheme->GetColor(c.pszName, def), c.expected) << '"' << c.pszName << '"';

    EXPECT_STREQ(pScheme->GetResourceString("Menu.TextInset"), "6");
    EXPECT_STREQ(pScheme->GetResourceString("MENU.textinset"), "6");
    // A missing string is an empty one, not null: EXPECT_STREQ would fail on a null pointer here.
    EXPECT_STREQ(pScheme->GetResourceString("Missing.Key"), "");
    HFont hFont = pScheme->GetFont("Default", false);
    EXPECT_NE(hFont, 0u);
    EXPECT_EQ(pScheme->GetFont("default", false), hFont);
    EXPECT_STREQ(pScheme->GetFontName(hFont), "Default");
    EXPECT_EQ(pScheme->GetFont("NoFont", false), 0u);

    ITeskBorder* pBorder = pScheme->GetBorder("ButtonBorder");
    ASSERT_NE(pBorder, nullptr);
    EXPECT_EQ(pScheme->GetBorder("buttonBORDER"), pBorder);
    EXPECT_EQ(pScheme->GetBorder("NoBorder"), nullptr);
    int l, t, r, b;
    pBorder->GetInset(l, t, r, b);
    // Packs the four sides into one number, 1 * 1000 + 2 * 100 + 3 * 10 + 4 = 1234, so two swapped
    // sides fail as well as a wrong one.
    EXPECT_EQ(l * 1000 + t * 100 + r * 10 + b, 1234);
    EXPECT_EQ(pBorder->GetBackgroundType(), 2);
    EXPECT_TRUE(pBorder->PaintsFirst());
    EXPECT_STREQ(pBorder->GetName(), "ButtonBorder");

    // Reloading keeps the scheme handle, the font id and the border object.
    WriteFile(
        "resource/test.res",
        std::string(kScheme).replace(std::string(kScheme).find("255 0 0 255"), 11, "0 255 0 255"));
    // The replaced text is the first "255 0 0 255" in the file, the value of "Red" (11
    // characters), so that colour is the one thing the reload changes. pScheme, hFont and pBorder
    // from before the reload stay in use below.
    m.m_pSchemes->ReloadSchemes();
    EXPECT_EQ(m.m_pSchemes->GetSchemeData(hScheme), pScheme);
    EXPECT_EQ(pScheme->GetColor("Red", def), Color(0, 255, 0, 255));
    EXPECT_EQ(pScheme->GetFont("Default", false), hFont);
    EXPECT_EQ(pScheme->GetBorder("ButtonBorder"), pBorder);
}

TEST_F(DrawTest, DamagedSchemeFilesAreRefusedAndNeverBecomeTheDefault)
{
    WriteFile("resource/good.res", kScheme);
    const SchemeHandle hGood =
        m.m_pSchemes->LoadSchemeFromFile(TempPath("resource/good.res").c_str(), "GoodScheme");
    ASSERT_NE(hGood, 0u);
    // Taken once the good scheme is in, as the value that must still be the default after every
    // refused load.
    const SchemeHandle hDefault = m.m_pSchemes->GetDefaultScheme();
    ASSERT_NE(hDefault, 0u);
    std::string random(300, '\0');
    // A fixed seed makes the same bytes on every run. The first step gives 3554416254, whose upper
    // half is 54236; 54236 % 255 is 176, so the first byte is 177.
    uint32_t nSeed = 12345;
    for (char& ch : random) {
        nSeed = nSeed * 1103515245u + 12345u;
        ch = static_cast<char>(1 + (nSeed >> 16) % 255); // no NUL: the reader sees every byte
    }
    const std::string scheme = kScheme;
    struct Case
    {
        const char* pszName;
        std::string text;
    };
    // The first text ends with the outer block still open, the second after "0 0" inside a quoted
    // value. The last is well formed but holds none of the sections a scheme is made of.
    const Case cases[] = {
        {"cut in a block", scheme.substr(0, scheme.find("\"Fonts\""))},
        {"cut in a string", scheme.substr(0, scheme.find("0 0 255 128") + 3)},
        {"random bytes", random},
        {"no scheme blocks", "Scheme\n{\n\"Other\" { \"a\" \"b\" }\n}\n"},
    };
    int nCase = 0;
    for (const Case& c : cases) {
        const std::string file = "resource/damaged" + std::to_string(nCase++) + ".res";
        WriteFile(file, c.text);
        // Declared inside the loop, so a case is judged by its own capture and not by what an
        // earlier one logged.
        CLogCapture log;
        EXPECT_EQ(m.m_pSchemes->LoadSchemeFromFile(TempPath(file).c_str(), c.pszName), 0u)
            << c.pszName;
        EXPECT_TRUE(log.Contains(TempPath(file))) << c.pszName << ": " << log.Text();
        EXPECT_EQ(m.m_pSchemes->GetSchemeByName(c.pszName), 0u) << c.pszName;
        EXPECT_EQ(m.m_pSchemes->GetDefaultScheme(), hDefault) << c.pszName;
    }
    // A good scheme damaged later keeps what it had on a reload.
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hGood);
    // Half of the text breaks off at the start of "Borders", before "ButtonBorder" is defined.
    // Finding that border after the reload therefore shows that the earlier contents were kept.
    WriteFile("resource/good.res", scheme.substr(0, scheme.size() / 2));
    {
        CLogCapture log;
        m.m_pSchemes->ReloadSchemes();
    }
    EXPECT_EQ(pScheme->GetColor("Red", Color(1, 2, 3, 4)), Color(255, 0, 0, 255));
    EXPECT_NE(pScheme->GetBorder("ButtonBorder"), nullptr);
}

TEST_F(DrawTest, BorderPaintsItsLinesInsideTheRectangle)
{
    WriteFile("resource/test.res", kScheme);
    SchemeHandle hScheme =
        m.m_pSchemes->LoadSchemeFromFile(TempPath("resource/test.res").c_str(), "BorderTest");
    ITeskBorder* pBorder = m.m_pSchemes->GetSchemeData(hScheme)->GetBorder("ButtonBorder");
    ASSERT_NE(pBorder, nullptr);
    // The black fill comes first, so red found later is the border's. The pointer is captured by
    // value because the lambda runs during Frame().
    NewRoot(0, 0, 20, 20, [pBorder](ITeskSurface* s) {
        s->SetDrawColorRGBA(0, 0, 0, 255);
        s->FillRect(0, 0, 20, 20);
        pBorder->Paint(2, 2, 12, 12, -1, 0, 0);
    });
    Frame();
    EXPECT_EQ(PixelAt(2, 5).r, 255);
    EXPECT_EQ(PixelAt(3, 5).r, 0);
    // The rectangle's end is exclusive: from 2 to 12 the left line covers rows 2 to 11, in column
    // 2 alone.
    EXPECT_EQ(PixelAt(2, 12).r, 0);
}

// The depth a border reports is how far in from each edge its lines lie, whatever its inset.
TEST_F(DrawTest, ABordersPaintedDepthIsWhereItsLinesLie)
{
    WriteFile("resource/test.res", kScheme);
    const SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile(
        TempPath("resource/test.res").c_str(), FreshSchemeTag("DepthTest").c_str());
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    ASSERT_NE(pScheme, nullptr);
    // The two borders disagree with their insets in opposite ways. "ButtonBorder" has insets 1 2 3
    // 4 but one line, on the left; "TwoLines" has zero insets but depths of 2, 1, 0 and 2 for
    // left, top, right and bottom.
    for (const char* pszBorder : {"ButtonBorder", "TwoLines"}) {
        SCOPED_TRACE(pszBorder);
        ITeskBorder* pBorder = pScheme->GetBorder(pszBorder);
        ASSERT_NE(pBorder, nullptr);
        PaintPanel* pRoot = NewRoot(0, 0, 20, 20, [pBorder](ITeskSurface* s) {
            s->SetDrawColorRGBA(0, 0, 0, 255);
            s->FillRect(0, 0, 20, 20);
            pBorder->Paint(0, 0, 20, 20, -1, 0, 0);
        });
        m.m_pSurfaceTest->RepaintAll();
        Frame();
        // Red pixels from each edge inwards through the middle: left, top, right, bottom.
        int depth[4] = {0, 0, 0, 0};
        for (int i = 0; i < 10; ++i) {
            // Counts an unbroken run of red from the edge: i must equal the count so far. With two
            // lines, i = 0 and i = 1 raise it to 2, and red further in would no longer match. Row
            // and column 10 keep clear of the corners, where lines of neighbouring sides meet.
            depth[0] += PixelAt(i, 10).r == 255 && i == depth[0];
            depth[1] += PixelAt(10, i).r == 255 && i == depth[1];
            depth[2] += PixelAt(19 - i, 10).r == 255 && i == depth[2];
            depth[3] += PixelAt(10, 19 - i).r == 255 && i == depth[3];
        }
        // Starting at -1 makes a side that GetPaintedDepth leaves unset fail, even where the drawn
        // depth is 0.
        int l = -1, t = -1, r = -1, b = -1;
        pBorder->GetPaintedDepth(l, t, r, b);
        EXPECT_EQ(l, depth[0]);
        EXPECT_EQ(t, depth[1]);
        EXPECT_EQ(r, depth[2]);
        EXPECT_EQ(b, depth[3]);
        // The next pass puts its root over the same 20 x 20 pixels, so this one is hidden first to
        // keep its border out of them.
        m.m_pPanel->SetVisible(pRoot->Handle(), false);
    }
}

TEST_F(DrawTest, DefaultSchemeDefinesWhatTheToolkitAsks)
{
    // Must precede the load, which names its file relative to the search paths.
    m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    ASSERT_NE(hScheme, 0u);
    EXPECT_NE(m.m_pSchemes->GetDefaultScheme(), 0u);
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    for (const char* pszFont : {"Default", "DefaultSmall", "DefaultVerySmall", "DefaultUnderline",
                                "Marlett", "MarlettSmall"})
        EXPECT_NE(pScheme->GetFont(pszFont, false), 0u) << pszFont;
    for (const char* pszBorder :
         {"ButtonBorder", "ButtonDepressedBorder", "ButtonKeyFocusBorder", "ComboBoxBorder",
          "FrameBorder", "MenuBorder", "ScrollBarButtonBorder", "ScrollBarButtonDepressedBorder",
          "ScrollBarSliderBorder", "ScrollBarSliderBorderDragging", "ScrollBarSliderBorderHover",
          "TitleButtonBorder", "TitleButtonDepressedBorder", "TitleButtonDisabledBorder",
          "ToolTipBorder"})
        EXPECT_NE(pScheme->GetBorder(pszBorder), nullptr) << pszBorder;
    const Color none(1, 2, 3, 4);
    for (const char* pszColor : {"Panel.BgColor", "Tooltip.BgColor", "Button.ArmedBgColor",
                                 "FrameGrip.Color2", "TreeView.BgColor", "ControlText"})
        EXPECT_NE(pScheme->GetColor(pszColor, none), none) << pszColor;
    EXPECT_STREQ(pScheme->GetResourceString("ScrollBar.Wide"), "17");
    // A missing key reads as an empty string, so this checks that the key is there without fixing
    // its value.
    EXPECT_STRNE(pScheme->GetResourceString("Frame.ClientInsetX"), "");
}

TEST_F(DrawTest, SchemeImagesAreSharedAndMissingOnesAreNull)
{
    // The generated corner files serve as the image source ("tesk/" is prefixed).
    m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    tesk::IImage* pImage = m.m_pSchemes->GetImage("hud/800corner2", false);
    ASSERT_NE(pImage, nullptr);
    // Compares pointers: the same name in another case must give the same object, not an equal
    // copy.
    EXPECT_EQ(m.m_pSchemes->GetImage("HUD/800corner2", false), pImage);
    // A filtered image of the same file is another image, shared in its turn.
    tesk::IImage* pFiltered = m.m_pSchemes->GetImage("hud/800corner2", true);
    ASSERT_NE(pFiltered, nullptr);
    EXPECT_NE(pFiltered, pImage);
    EXPECT_EQ(m.m_pSchemes->GetImage("Hud/800Corner2", true), pFiltered);
    int w = 0, t = 0;
    pImage->GetContentSize(w, t);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(m.m_pSchemes->GetImage("hud/none_such", false), nullptr);
}
