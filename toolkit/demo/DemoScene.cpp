/*
 * Builds a fixed panel tree whose look is stored first and applied later. The constructors and
 * SetDemo calls mostly just record values; ApplyScheme pushes them into the panel, so a change
 * made after that shows only at the next scheme application. DemoText adds a font and centred text
 * on top of the same mechanism. BuildDemoScene nests the boxes, with each box placed in its
 * parent's coordinates.
 */
#include "DemoScene.h"

#include "corelib/interface.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <string>

namespace tesk_demo {

DemoBox::DemoBox(tesk::Panel* pParent, const char* pszName, Color fill, int nBackgroundType)
    : tesk::Panel(pParent, pszName), m_Fill(fill), m_nBackgroundType(nBackgroundType)
{
}

void DemoBox::ApplyScheme(ITeskScheme* pScheme)
{
    // The base class runs first, so that the demo's values replace those it sets.
    tesk::Panel::ApplyScheme(pScheme);
    SetBgColor(m_Fill);
    m_nPaintBackgroundType = m_nBackgroundType; // 3, the faded box, is not a setter value
    SetAlpha(m_flDemoAlpha);
    SetRoundedCorners(m_nCornerMask);
    // Without a name, the border the base class chose stays. The name pointer is kept uncopied, so
    // it must outlive the box.
    if (m_pszBorderName)
        SetBorder(pScheme->GetBorder(m_pszBorderName));
}

DemoText::DemoText(tesk::Panel* pParent, const char* pszName, const char16_t* pwszText,
                   bool bOutline)
    : DemoBox(pParent, pszName, Color(0, 0, 0, 0), 0), m_pwszText(pwszText), m_bOutline(bOutline)
{
    SetPaintBackgroundEnabled(false);
}

void DemoText::ApplyScheme(ITeskScheme* pScheme)
{
    DemoBox::ApplyScheme(pScheme);
    m_hFont = pScheme->GetFont("Default", IsProportional());
    SetFgColor(Color(240, 240, 240, 255));
}

void DemoText::Paint()
{
    // Runs before the text, which is therefore drawn over the outline.
    if (m_bOutline)
        PaintOutline();
    // The copy serves only to count the char16_t units that PrintText needs.
    const std::u16string text(m_pwszText);
    int nTextWide = 0, nTextTall = 0;
    g_pTeskSurface->GetTextSize(m_hFont, m_pwszText, nTextWide, nTextTall);
    g_pTeskSurface->SetTextFont(m_hFont);
    g_pTeskSurface->SetTextColor(GetFgColor());
    // Text 60 x 12 in a 122 x 30 panel starts at (31, 9); text wider than the panel gets a
    // negative x.
    g_pTeskSurface->SetTextPos((GetWide() - nTextWide) / 2, (GetTall() - nTextTall) / 2);
    g_pTeskSurface->PrintText(m_pwszText, static_cast<int>(text.size()));
}

tesk::Panel* BuildDemoScene(tesk::Panel* pRoot)
{
    // clang-format off
    struct Box { const char* pszName; int x, y, w, t; Color fill; int nType; };
    // clang-format on
    auto* pBackdrop = new DemoBox(pRoot, "backdrop", Color(30, 34, 40, 255), 0);
    pBackdrop->SetBounds(0, 0, 640, 480);

    auto* pWindow = new DemoBox(pBackdrop, "window", Color(70, 80, 96, 255), 2);
    pWindow->SetBounds(40, 40, 360, 240);
    pWindow->SetDemoBorder("FrameBorder");

    // Gaps of 16 fill the window's width of 360: 16 + 100 + 16 + 100 + 16 + 96 + 16.
    const Box boxes[] = {
        {"flat", 16, 16, 100, 60, Color(200, 60, 50, 255), 0},
        {"faded", 132, 16, 100, 60, Color(60, 120, 220, 255), 3},
        {"rounded", 248, 16, 96, 60, Color(230, 200, 80, 255), 2},
    };
    for (const Box& box : boxes)
        (new DemoBox(pWindow, box.pszName, box.fill, box.nType))
            ->SetBounds(box.x, box.y, box.w, box.t);

    auto* pHalf = new DemoBox(pWindow, "half", Color(60, 200, 90, 255), 0);
    pHalf->SetBounds(16, 92, 150, 60);
    pHalf->SetDemoAlpha(128.0f);
    auto* pQuarter = new DemoBox(pHalf, "quarter", Color(255, 255, 255, 255), 0);
    pQuarter->SetBounds(20, 15, 60, 30);
    // Half opacity within a half-opaque parent: 128/255 applied twice is about 0.25.
    pQuarter->SetDemoAlpha(128.0f);

    auto* pCutBox = new DemoBox(pWindow, "cutbox", Color(180, 180, 190, 255), 0);
    pCutBox->SetBounds(182, 92, 162, 60);
    auto* pHole = new DemoText(pCutBox, "hole", u"Cut-out", false);
    // Leaves an equal margin around the hole: 20 + 122 + 20 = 162 and 15 + 30 + 15 = 60.
    pHole->SetBounds(20, 15, 122, 30);
    pCutBox->SetBackgroundCutoutPanel(pHole);

    auto* pCaption = new DemoText(pWindow, "caption", u"tesk::Panel tree", true);
    pCaption->SetBounds(16, 168, 328, 56);

    auto* pSide = new DemoBox(pBackdrop, "side", Color(150, 110, 200, 255), 2);
    pSide->SetBounds(430, 60, 170, 300);
    // Binary 0101 picks two of the four bits in the default mask 15.
    pSide->SetDemoCorners(5);
    return pRoot;
}

} // namespace tesk_demo
