/*
 * Paints a fixed picture from scheme resources and compares captured pixels of it with a stored
 * reference. The painter draws at fixed coordinates, and the check repeats them as boxes, so
 * moving an element means changing both along with the reference picture. Between the two calls
 * the caller runs the painter and reads the pixels back.
 */
#include "ReferenceScene.h"

#include "testsupport/ReferencePicture.h"

#include <string>
#include <vector>

namespace tesk2_draw_test {

std::function<void(ITeskSurface*)> MakeScenePainter(const Modules& m)
{
    m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    // An ASSERT macro returns void and would not compile in a function with a result, hence EXPECT
    // and an explicit empty return.
    EXPECT_NE(hScheme, 0u);
    if (!hScheme)
        return nullptr;
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    HFont hFont = pScheme->GetFont("Default", false);
    HFont hSymbol = pScheme->GetFont("Marlett", false);
    ITeskBorder* pBorder = pScheme->GetBorder("ButtonBorder");
    // The captured scheme and border are plain pointers, so the painter must not be called once
    // the scheme is gone.
    return [pScheme, hFont, hSymbol, pBorder](ITeskSurface* s) {
        s->SetDrawColor(pScheme->GetColor("Panel.BgColor", Color()));
        s->FillRect(0, 0, kSceneWide, kSceneTall);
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
        s->PrintText(u"tuw4ag", 6);
        pBorder->Paint(8, 8, 152, 32, -1, 0, 0);
    };
}

void ExpectReferenceScene(const unsigned char* pPixels, int nWide, int x, int y)
{
    struct Element
    {
        const char* pszName;
        int x0, y0, x1, y1;
    };
    // x1 and y1 are exclusive: "border top" is 144 by 1 pixels, and the line's box ends at 151 and
    // 91 to include its endpoints. The last entry also catches stray pixels between the boxes.
    const Element elements[] = {
        {"fade", 10, 10, 150, 30},         {"border top", 8, 8, 152, 9},
        {"border left", 8, 8, 9, 32},      {"border bottom", 8, 31, 152, 32},
        {"border right", 151, 8, 152, 32}, {"text", 12, 36, 60, 54},
        {"up", 120, 36, 134, 54},          {"down", 134, 36, 148, 54},
        {"left", 148, 36, 162, 54},        {"right", 162, 36, 176, 54},
        {"check", 176, 36, 190, 54},       {"box", 190, 36, 204, 54},
        {"line", 10, 60, 151, 91},         {"whole scene", 0, 0, kSceneWide, kSceneTall}};
    constexpr int kAllowed = 2;
    const std::string reference = std::string(TESK2_TEST_DATA_DIR) + "/scene_reference.png";
    int w = 0, t = 0;
    const std::vector<uint8_t> referencePixels = ReadReferencePicture(reference, w, t);
    ASSERT_FALSE(referencePixels.empty()) << reference;
    ASSERT_GE(w, kSceneWide);
    ASSERT_GE(t, kSceneTall);
    // The scene's top-left pixel first, so that its areas are the reference's.
    const unsigned char* pScene = pPixels + (static_cast<size_t>(y) * nWide + x) * 4;
    for (const Element& element : elements) {
        const PictureArea area{element.x0, element.y0, element.x1 - element.x0,
                               element.y1 - element.y0};
        // Each picture is stepped by its own row width, so the reference may be wider than the
        // scene.
        EXPECT_LE(CountDifferingPixels(pScene, nWide, referencePixels.data(), w, area), kAllowed)
            << element.pszName;
    }
}

} // namespace tesk2_draw_test
