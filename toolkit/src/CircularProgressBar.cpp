/*
 * Shows progress as a textured dial, uncovered by angle around the panel's centre. SetImage stores
 * only a layer's name; ApplyScheme turns names into textures, and painting relies on the texture
 * ids alone. The background is one tinted rectangle, while the foreground is a fan of up to eight
 * triangles, with the one that holds the boundary angle cut to fit.
 */
#include "toolkit/CircularProgressBar.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <cmath>
#include <string>

namespace tesk {

namespace {

constexpr float PI = 3.14159265358979f;

// One eighth of the panel: a triangle from the centre to two points of the edge, in unit-square
// coordinates (0, 0 top left), entered at the start angle (clockwise from the top centre).
struct Octant
{
    // Octant 0, for example, runs from the top centre (0.5, 0) to the top right corner (1, 0), so
    // its direction is (1, 0).
    float m_flU1, m_flV1; // edge point 1, where the octant starts
    float m_flU2, m_flV2; // edge point 2, where it ends
    float m_flDx, m_flDy; // direction along the edge
};

// clang-format off
constexpr Octant OCTANTS[8] = {
    {0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {1.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f},
    {1.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.5f, 1.0f, -1.0f, 0.0f},
    {0.5f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.5f, 0.0f, -1.0f},
    {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f},
    {0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f},
};
// clang-format on

} // namespace

void CircularProgressBar::DeclareClassMaps(ClassMapBuilder<CircularProgressBar>&) {}

CircularProgressBar::CircularProgressBar(Panel* pParent, const char* pszName)
    : ProgressBar(pParent, pszName)
{
    RegisterClassMapsOnce();
}

CircularProgressBar::~CircularProgressBar()
{
    // The surface pointer is tested because a panel may be destroyed when there is no surface to
    // give the texture back to.
    for (textureid& nId : m_nTextureIds) {
        if (g_pTeskSurface && nId != INVALID_TEXTURE)
            g_pTeskSurface->DestroyTexture(nId);
        nId = INVALID_TEXTURE;
    }
}

textureid CircularProgressBar::GetTextureId(int nLayer) const
{
    return nLayer == FOREGROUND || nLayer == BACKGROUND ? m_nTextureIds[nLayer] : INVALID_TEXTURE;
}

void CircularProgressBar::SetImage(const char* pszImageName, int nLayer)
{
    if (nLayer != FOREGROUND && nLayer != BACKGROUND)
        return;
    m_ImageNames[nLayer].SetText(
        (std::string("tesk/") + (pszImageName ? pszImageName : "")).c_str());
    InvalidateLayout(false, true);
}

void CircularProgressBar::ApplyScheme(ITeskScheme* pScheme)
{
    ProgressBar::ApplyScheme(pScheme);
    SetFgColor(GetSchemeColorOrWhite("CircularProgressBar.FgColor", pScheme));
    SetBgColor(GetSchemeColorOrWhite("CircularProgressBar.BgColor", pScheme));
    SetBorder(nullptr);
    for (int i = 0; i < 2; ++i) {
        if (m_ImageNames[i].IsEmpty())
            continue;
        // A texture id is created once and reused by later scheme passes, which only load the file
        // into it again.
        if (m_nTextureIds[i] == INVALID_TEXTURE)
            m_nTextureIds[i] = g_pTeskSurface->CreateTexture(false);
        g_pTeskSurface->SetTextureFile(m_nTextureIds[i], m_ImageNames[i].Text(), 1, false);
    }
}

void CircularProgressBar::ApplyResourceSettings(KeyValues* pBlock)
{
    // Both names are cleared first, so a layer that the block leaves out does not keep its earlier
    // name.
    m_ImageNames[FOREGROUND].Purge();
    m_ImageNames[BACKGROUND].Purge();
    const char* pszForeground = pBlock->ReadString("fg_image", "");
    if (*pszForeground)
        SetImage(pszForeground, FOREGROUND);
    const char* pszBackground = pBlock->ReadString("bg_image", "");
    if (*pszBackground)
        SetImage(pszBackground, BACKGROUND);
    ProgressBar::ApplyResourceSettings(pBlock);
}

void CircularProgressBar::PaintBackground()
{
    // Without a background image the foreground texture serves for both layers, told apart by the
    // draw colour.
    const textureid nTexture = m_nTextureIds[BACKGROUND] != INVALID_TEXTURE
                                   ? m_nTextureIds[BACKGROUND]
                                   : m_nTextureIds[FOREGROUND];
    if (nTexture == INVALID_TEXTURE)
        return;
    g_pTeskSurface->SetDrawColor(GetBgColor());
    g_pTeskSurface->BindTexture(nTexture);
    g_pTeskSurface->DrawTexturedRect(0, 0, GetWide(), GetTall());
    g_pTeskSurface->BindTexture(0);
}

void CircularProgressBar::Paint()
{
    if (m_nFillDirection)
        DrawCircleSegment(GetFgColor(), 1.0f - m_flProgress, false);
}

void CircularProgressBar::DrawCircleSegment(Color color, float flFraction, bool)
{
    // The size test also protects the divisions by half the width and height below.
    if (m_nTextureIds[FOREGROUND] == INVALID_TEXTURE || GetWide() <= 0 || GetTall() <= 0)
        return;
    const float flWide = static_cast<float>(GetWide());
    const float flTall = static_cast<float>(GetTall());
    const float flHalfWide = flWide * 0.5f;
    const float flHalfTall = flTall * 0.5f;
    const float flAngle = flFraction * 2.0f * PI;
    g_pTeskSurface->SetDrawColor(color);
    g_pTeskSurface->BindTexture(m_nTextureIds[FOREGROUND]);
    for (int i = 0; i < 8; ++i) {
        const Octant& o = OCTANTS[i];
        const float flStart = static_cast<float>(i) * PI / 4.0f;
        // Octants that end at or before the angle are left out, those starting after it are drawn
        // whole, and the one containing it is cut.
        if (flStart + PI / 4.0f <= flAngle)
            continue;
        float u = o.m_flU1, v = o.m_flV1;
        if (flAngle >= flStart) {
            // Where the ray at the angle leaves the panel, as an offset along the edge.
            const float d = flAngle - flStart;
            float dx = 0.0f, dy = 0.0f;
            // Even octants start at the middle of a side, where the offset grows with the tangent.
            // Odd ones start at a corner, so the tangent is measured back from the next axis. In a
            // panel of 100 by 100 at 22.5 degrees, octant 0 gives 0.414 * 50 = 20.7 and u = 0.707.
            if (i % 2 == 0) {
                const float t = std::tan(d);
                dx = t * flHalfTall * o.m_flDx;
                dy = t * flHalfWide * o.m_flDy;
            } else {
                const float t = std::tan(PI / 4.0f - d);
                dx = (flHalfWide - t * flHalfTall) * o.m_flDx;
                dy = (flHalfTall - t * flHalfWide) * o.m_flDy;
            }
            u += dx / flHalfWide * 0.5f;
            v += dy / flHalfTall * 0.5f;
        }
        // Positions and texture coordinates come from the same unit-square points, so the image is
        // uncovered in place and not stretched as the angle changes.
        const TeskVertex_t triangle[3] = {
            {flHalfWide, flHalfTall, 0.5f, 0.5f},
            {o.m_flU2 * flWide, o.m_flV2 * flTall, o.m_flU2, o.m_flV2},
            {u * flWide, v * flTall, u, v},
        };
        g_pTeskSurface->DrawTexturedPolygon(3, triangle, true);
    }
    g_pTeskSurface->BindTexture(0);
}

} // namespace tesk
