/*
 * Shows one image over an optional fill colour, at its own size, scaled or tiled. The image is
 * either handed in directly or set by name, in which case it is looked up when the scheme is
 * applied. Layout settings are read into fields and written back from them, and colour texts are
 * kept beside the parsed colours so that writing returns what was read. Painting sets up the image
 * afresh each time, then takes one of the three paths; the scaled path wins when tiling is also
 * on.
 */
#include "toolkit/ImagePanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iimage.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace tesk {

namespace {

// Up to four integers separated by white space, read the way "%d %d %d %d" would read them, but
// saturating instead of overflowing. Returns how many were read.
int ReadColorNumbers(const char* pszText, long (&values)[4])
{
    int nCount = 0;
    const char* p = pszText;
    while (nCount < 4) {
        char* pEnd = nullptr;
        const long nValue = std::strtol(p, &pEnd, 10);
        // strtol leaves pEnd at p when no number follows, so "255 0 red" yields two numbers.
        // Entries not reached keep the caller's values.
        if (pEnd == p)
            break;
        values[nCount++] = nValue;
        p = pEnd;
    }
    return nCount;
}

// For example, -5 becomes 0 and 300 becomes 255.
int ClampByte(long nValue)
{
    return static_cast<int>(std::clamp(nValue, 0L, 255L));
}

// A scaled size, kept inside the int range (a layout's amount may be anything).
int ScaledSize(int nSize, float flAmount)
{
    // Worked out in double because a float cannot hold INT_MAX exactly: it would round up to a
    // value outside the int range. A size of 64 at 1.5 gives 96.
    const double flSize = static_cast<double>(nSize) * flAmount;
    return static_cast<int>(std::clamp(flSize, 0.0, static_cast<double>(INT_MAX)));
}

// A tile step as whole pixels, inside the int range.
int StepSize(float flStep)
{
    // The fraction is dropped, so 21.5 gives 21.
    return static_cast<int>(std::clamp(static_cast<double>(flStep), static_cast<double>(INT_MIN),
                                       static_cast<double>(INT_MAX)));
}

ITeskScheme* SchemeOf(Panel* pPanel)
{
    return g_pTeskScheme ? g_pTeskScheme->GetSchemeData(pPanel->GetScheme()) : nullptr;
}

} // namespace

// Three or four leading numbers make a colour, with an alpha of 255 unless a fourth is given, so
// "255 128 0" is opaque. With fewer numbers the whole text is taken as a scheme colour name;
// without a scheme the result is fully transparent, which PaintBackground does not fill.
Color ParseLayoutColor(const char* pszText, ITeskScheme* pScheme)
{
    long values[4] = {0, 0, 0, 255};
    if (ReadColorNumbers(pszText, values) >= 3)
        return Color(ClampByte(values[0]), ClampByte(values[1]), ClampByte(values[2]),
                     ClampByte(values[3]));
    const Color none(0, 0, 0, 0);
    return pScheme ? pScheme->GetColor(pszText, none) : none;
}

void ImagePanel::DeclareClassMaps(ClassMapBuilder<ImagePanel>&) {}

ImagePanel::ImagePanel(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    AddOverridableColor("fillcolor_override", &m_FillColor);
    AddOverridableColor("drawcolor_override", &m_DrawColor);
    Repaint();
}

ImagePanel::~ImagePanel() = default;

// ---- Image ----

void ImagePanel::SetImageByName(const char* pszImageName)
{
    const char* pszName = pszImageName ? pszImageName : "";
    // The same name in another letter case counts as no change, so nothing is looked up again.
    if (K_CompareNoCase(pszName, m_ImageName.Text()) == 0)
        return;
    m_ImageName.SetText(pszName);
    // ApplyScheme turns the name into an image, so the scheme has to be applied again.
    InvalidateLayout(false, true);
}

// The pointer is kept as given and the destructor does not delete it, so the image must stay alive
// while it is set here.
void ImagePanel::SetImage(IImage* pImage)
{
    m_pImage = pImage;
    Repaint();
}

IImage* ImagePanel::GetImage()
{
    return m_pImage;
}

Color ImagePanel::GetDrawColor()
{
    return m_DrawColor;
}

void ImagePanel::SetDrawColor(Color color)
{
    m_DrawColor = color;
    Repaint();
}

void ImagePanel::SetShouldScaleImage(bool bScale)
{
    m_bScaleImage = bScale;
    Repaint();
}

void ImagePanel::SetFillColor(Color color)
{
    m_FillColor = color;
    Repaint();
}

Color ImagePanel::GetFillColor()
{
    return m_FillColor;
}

void ImagePanel::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    // Without a name, an image given through SetImage stays in place.
    if (m_ImageName.IsEmpty())
        return;
    SetImage(g_pTeskScheme->GetImage(m_ImageName.Text(), m_bScaleImage));
}

// ---- Painting ----

void ImagePanel::PaintBackground()
{
    if (m_FillColor.a() > 0) {
        g_pTeskSurface->SetDrawColor(m_FillColor);
        g_pTeskSurface->FillRect(0, 0, GetWide(), GetTall());
    }
    IImage* pImage = m_pImage;
    if (!pImage)
        return;
    // Another user of the same image may have changed these since the last paint, so they are set
    // every time.
    pImage->SetColor(GetDrawColor());
    pImage->SetPos(0, 0);
    pImage->SetRotation(m_nRotation);
    if (m_bFrameSet)
        pImage->SetFrame(m_nFrame);
    if (m_bScaleImage)
        PaintScaled(pImage);
    else if (m_bTileImage || m_bTileHorizontally || m_bTileVertically)
        PaintTiled(pImage);
    else
        pImage->Paint();
}

void ImagePanel::PaintScaled(IImage* pImage)
{
    int iw = 0, ih = 0;
    pImage->GetSize(iw, ih);
    if (m_flScaleAmount > 0.0f)
        pImage->SetSize(ScaledSize(iw, m_flScaleAmount), ScaledSize(ih, m_flScaleAmount));
    else
        pImage->SetSize(GetWide(), GetTall());
    pImage->Paint();
    // Without this the next paint would scale the scaled size again: 64, 96, 144 and so on.
    pImage->SetSize(iw, ih);
}

// Cells of the image's size, or of the tile steps when either is set; the image's own size is
// put back afterwards because scheme images are shared. A cell of no size paints nothing.
void ImagePanel::PaintTiled(IImage* pImage)
{
    const int pw = GetWide();
    const int ph = GetTall();
    int iw = 0, ih = 0;
    pImage->GetSize(iw, ih);
    const bool bSteps = m_flHorizontalTileStep != 0.0f || m_flVerticalTileStep != 0.0f;
    const bool bStepX = m_flHorizontalTileStep != 0.0f;
    const bool bStepY = m_flVerticalTileStep != 0.0f;
    // Each axis is decided alone: an image of 64 by 32 with only a horizontal step of 20 has cells
    // of 20 by 32.
    const int nCellWide = bStepX ? StepSize(m_flHorizontalTileStep) : iw;
    const int nCellTall = bStepY ? StepSize(m_flVerticalTileStep) : ih;
    if (nCellWide <= 0 || nCellTall <= 0)
        return;
    if (bSteps)
        pImage->SetSize(nCellWide, nCellTall);
    // With a step the cells stand at whole multiples of it (the step may have a fraction). Only
    // cells that start inside the panel are painted, so their places fit an int.
    auto cellX = [&](int c) -> int64_t {
        // Multiplying before cutting off the fraction avoids drift: a step of 21.5 puts cells at
        // 0, 21, 43 and 64, where adding a whole 21 each time would reach only 63.
        return bStepX ? static_cast<int64_t>(c * static_cast<double>(m_flHorizontalTileStep))
                      : static_cast<int64_t>(c) * iw;
    };
    auto cellY = [&](int r) -> int64_t {
        return bStepY ? static_cast<int64_t>(r * static_cast<double>(m_flVerticalTileStep))
                      : static_cast<int64_t>(r) * ih;
    };
    // Both loops paint before they test, so one cell appears even when a direction is off. In a
    // panel 100 wide, cells of 40 stand at 0, 40 and 80; the next would start at 120, which ends
    // the row.
    for (int r = 0;; ++r) {
        const int y = static_cast<int>(cellY(r));
        for (int c = 0;; ++c) {
            pImage->SetPos(static_cast<int>(cellX(c)), y);
            pImage->Paint();
            if (!m_bTileHorizontally || cellX(c + 1) >= pw)
                break;
        }
        if (!m_bTileVertically || cellY(r + 1) >= ph)
            break;
    }
    pImage->SetPos(0, 0);
    if (bSteps)
        pImage->SetSize(iw, ih);
}

// ---- Resource settings ----

void ImagePanel::ReadTileSettings(KeyValues* pBlock)
{
    m_bScaleImage = pBlock->ReadInt("scaleImage", 0) != 0;
    m_flScaleAmount = pBlock->ReadFloat("scaleAmount", 0.0f);
    m_bTileImage = pBlock->ReadInt("tileImage", 0) != 0;
    // tileImage only supplies the default for the two directions, so a layout can still switch
    // either one off.
    m_bTileHorizontally = pBlock->ReadInt("tileHorizontally", m_bTileImage ? 1 : 0) != 0;
    m_bTileVertically = pBlock->ReadInt("tileVertically", m_bTileImage ? 1 : 0) != 0;
    m_nHorizontalTileOverride = pBlock->ReadInt("tileHorizontalOverride", 0);
    m_nVerticalTileOverride = pBlock->ReadInt("tileVerticalOverride", 0);
    // The integers stay unscaled for WriteResourceSettings; only these float copies are scaled
    // below, so saving does not depend on the screen size.
    m_flHorizontalTileStep = static_cast<float>(m_nHorizontalTileOverride);
    m_flVerticalTileStep = static_cast<float>(m_nVerticalTileOverride);
    if (!IsProportional())
        return;
    int nScreenWide = 0, nScreenTall = 0, nBaseWide = 0, nBaseTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    g_pTeskSurface->GetProportionalBase(nBaseWide, nBaseTall);
    if (nBaseTall <= 0)
        return;
    // Heights alone decide the scale for both axes. A screen 1080 high with a base of 480 gives
    // 2.25, so an override of 64 becomes a step of 144.
    const double flScale = static_cast<double>(nScreenTall) / nBaseTall;
    m_flHorizontalTileStep = static_cast<float>(m_flHorizontalTileStep * flScale);
    m_flVerticalTileStep = static_cast<float>(m_flVerticalTileStep * flScale);
}

void ImagePanel::ApplyResourceSettings(KeyValues* pBlock)
{
    // Clearing the name also lets SetImageByName accept the same name again; its comparison would
    // otherwise return early.
    m_ImageName.Purge();
    m_FillColorName.Purge();
    m_DrawColorName.Purge();
    ReadTileSettings(pBlock);
    const char* pszImage = pBlock->ReadString("image", "");
    if (*pszImage)
        SetImageByName(pszImage);
    if (pBlock->FindChild("frame")) {
        m_nFrame = pBlock->ReadInt("frame", m_nFrame);
        m_bFrameSet = true;
    }
    // This may be null. Numeric colours still work then, but named ones come out transparent and
    // the border is left alone.
    ITeskScheme* pScheme = SchemeOf(this);
    const char* pszFill = pBlock->ReadString("fillcolor", "");
    if (*pszFill) {
        m_FillColorName.SetText(pszFill);
        m_FillColor = ParseLayoutColor(pszFill, pScheme);
    }
    const char* pszDraw = pBlock->ReadString("drawcolor", "");
    if (*pszDraw) {
        m_DrawColorName.SetText(pszDraw);
        m_DrawColor = ParseLayoutColor(pszDraw, pScheme);
    }
    const char* pszBorder = pBlock->ReadString("border", "");
    if (*pszBorder && pScheme)
        SetBorder(pScheme->GetBorder(pszBorder));
    Panel::ApplyResourceSettings(pBlock);
}

void ImagePanel::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    if (!m_ImageName.IsEmpty())
        pBlock->WriteString("image", m_ImageName.Text());
    if (!m_FillColorName.IsEmpty())
        pBlock->WriteString("fillcolor", m_FillColorName.Text());
    if (!m_DrawColorName.IsEmpty())
        pBlock->WriteString("drawcolor", m_DrawColorName.Text());
    if (ITeskBorder* pBorder = GetBorder())
        pBlock->WriteString("border", pBorder->GetName());
    pBlock->WriteInt("scaleImage", m_bScaleImage ? 1 : 0);
    pBlock->WriteFloat("scaleAmount", m_flScaleAmount);
    pBlock->WriteInt("tileImage", m_bTileImage ? 1 : 0);
    pBlock->WriteInt("tileHorizontally", m_bTileHorizontally ? 1 : 0);
    pBlock->WriteInt("tileVertically", m_bTileVertically ? 1 : 0);
    pBlock->WriteInt("tileHorizontalOverride", m_nHorizontalTileOverride);
    pBlock->WriteInt("tileVerticalOverride", m_nVerticalTileOverride);
}

const char* ImagePanel::DescribeResourceSettings()
{
    // One buffer serves all image panels, so the text is valid only until the next call.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription),
             "%s, string image, string border, string fillcolor, bool scaleImage",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
