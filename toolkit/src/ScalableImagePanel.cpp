/*
 * Paints one texture over a panel as a grid of three by three cells, so the corners keep a set
 * size while the edges and the middle stretch. SetImage() only stores the path; PerformLayout()
 * hands it to the surface, reads the texture's size and turns the source corners into texture
 * fractions. PaintBackground() draws from those fractions, so a new image or source corner shows
 * only after a layout. The constructor creates the texture id and the destructor gives it back.
 */
#include "toolkit/ScalableImagePanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ImagePanel.h"

#include <algorithm>
#include <string>

namespace tesk {

namespace {

constexpr const char* TEXTURE_PREFIX = "tesk/";
constexpr int TEXTURE_PREFIX_LENGTH = 5;

// The corner's share of the texture. A corner larger than half the texture takes exactly half,
// so the middle cells are empty and no texture coordinate leaves 0..1.
float CornerFraction(int nCorner, int nTextureSize)
{
    // An unknown or empty size gives no corner instead of a division by zero.
    if (nTextureSize < 1)
        return 0.0f;
    // A 16 pixel corner of a 64 pixel texture gives 0.25; a 40 pixel corner would give 0.625 and
    // is cut to 0.5.
    return std::clamp(static_cast<float>(nCorner) / static_cast<float>(nTextureSize), 0.0f, 0.5f);
}

// One row or column of the grid: its size in panel pixels and its span of the texture.
struct GridBand
{
    float m_flSize;
    float m_flSpan;
};

// For a 100 pixel panel, a 16 pixel corner and a fraction of 0.25, the sizes are 16, 68, 16 and
// the spans 0.25, 0.5, 0.25.
void GetBands(int nPanelSize, int nCorner, float flCornerFraction, GridBand (&bands)[3])
{
    // Never negative: a panel shorter than two corners gets a middle of 0, which PaintBackground()
    // skips.
    const float flMiddle = static_cast<float>(std::max(0, nPanelSize - 2 * nCorner));
    const float flMiddleSpan = std::max(0.0f, 1.0f - 2.0f * flCornerFraction);
    bands[0] = {static_cast<float>(nCorner), flCornerFraction};
    bands[1] = {flMiddle, flMiddleSpan};
    bands[2] = {static_cast<float>(nCorner), flCornerFraction};
}

} // namespace

void ScalableImagePanel::DeclareClassMaps(ClassMapBuilder<ScalableImagePanel>&) {}

ScalableImagePanel::ScalableImagePanel(Panel* pParent, const char* pszName)
    : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    m_nTextureId = g_pTeskSurface->CreateTexture(false);
}

ScalableImagePanel::~ScalableImagePanel()
{
    // The surface pointer is checked because the panel may be destroyed when the surface is
    // already gone.
    if (g_pTeskSurface && m_nTextureId != INVALID_TEXTURE) {
        g_pTeskSurface->DestroyTexture(m_nTextureId);
        m_nTextureId = INVALID_TEXTURE;
    }
}

void ScalableImagePanel::SetImage(const char* pszImageName)
{
    m_TexturePath.Purge();
    if (!pszImageName || !*pszImageName)
        return;
    m_TexturePath.SetText((std::string(TEXTURE_PREFIX) + pszImageName).c_str());
    InvalidateLayout(false, false);
}

void ScalableImagePanel::PerformLayout()
{
    Panel::PerformLayout();
    if (!m_TexturePath.IsEmpty())
        g_pTeskSurface->SetTextureFile(m_nTextureId, m_TexturePath.Text(), 1, false);
    int tw = 0, th = 0;
    // Must follow SetTextureFile(), since the fractions depend on the size of the texture now set.
    g_pTeskSurface->GetTextureSize(m_nTextureId, tw, th);
    m_flCornerU = CornerFraction(m_nSrcCornerWidth, tw);
    m_flCornerV = CornerFraction(m_nSrcCornerHeight, th);
    Repaint();
}

void ScalableImagePanel::PaintBackground()
{
    GridBand rows[3], columns[3];
    GetBands(GetTall(), m_nDrawCornerHeight, m_flCornerV, rows);
    GetBands(GetWide(), m_nDrawCornerWidth, m_flCornerU, columns);
    g_pTeskSurface->SetDrawColorRGBA(m_DrawColor.r(), m_DrawColor.g(), m_DrawColor.b(),
                                     m_DrawColor.a());
    g_pTeskSurface->BindTexture(m_nTextureId);
    float y = 0.0f, v = 0.0f;
    for (const GridBand& row : rows) {
        float x = 0.0f, u = 0.0f;
        for (const GridBand& column : columns) {
            const TeskVertex_t cell[4] = {
                {x, y, u, v},
                {x + column.m_flSize, y, u + column.m_flSpan, v},
                {x + column.m_flSize, y + row.m_flSize, u + column.m_flSpan, v + row.m_flSpan},
                {x, y + row.m_flSize, u, v + row.m_flSpan},
            };
            // A cell of no size or covering no texture stays empty.
            if (column.m_flSize > 0.0f && row.m_flSize > 0.0f && column.m_flSpan > 0.0f &&
                row.m_flSpan > 0.0f)
                g_pTeskSurface->DrawTexturedPolygon(4, cell, true);
            x = static_cast<float>(static_cast<int>(x + column.m_flSize));
            // Advances for skipped cells too, so the next cell still starts at its own part of the
            // texture: 0, 0.25, 0.75 for a fraction of 0.25.
            u += column.m_flSpan;
        }
        y = static_cast<float>(static_cast<int>(y + row.m_flSize));
        v += row.m_flSpan;
    }
    g_pTeskSurface->BindTexture(0);
}

void ScalableImagePanel::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    // The name is kept beside the parsed colour so that WriteResourceSettings() can write back the
    // text as it was read. A block without "drawcolor" clears the name but leaves m_DrawColor as
    // it is.
    m_DrawColorName.Purge();
    const char* pszColor = pBlock->ReadString("drawcolor", "");
    if (*pszColor) {
        m_DrawColorName.SetText(pszColor);
        m_DrawColor = ParseLayoutColor(
            pszColor, g_pTeskScheme ? g_pTeskScheme->GetSchemeData(GetScheme()) : nullptr);
    }
    m_nSrcCornerHeight = pBlock->ReadInt("src_corner_height", 0);
    m_nSrcCornerWidth = pBlock->ReadInt("src_corner_width", 0);
    m_nDrawCornerHeight = pBlock->ReadInt("draw_corner_height", 0);
    m_nDrawCornerWidth = pBlock->ReadInt("draw_corner_width", 0);
    // Only the drawn corners scale with the screen; the source corners are measured in texture
    // pixels and stay as read.
    if (IsProportional()) {
        m_nDrawCornerHeight = g_pTeskScheme->ScaleProportional(GetScheme(), m_nDrawCornerHeight);
        m_nDrawCornerWidth = g_pTeskScheme->ScaleProportional(GetScheme(), m_nDrawCornerWidth);
    }
    SetImage(pBlock->ReadString("image", ""));
    // SetImage() returns early on an empty name, so this call makes sure changed corners still
    // lead to a layout.
    InvalidateLayout(false, false);
}

void ScalableImagePanel::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    if (!m_DrawColorName.IsEmpty())
        pBlock->WriteString("drawcolor", m_DrawColorName.Text());
    pBlock->WriteInt("src_corner_height", m_nSrcCornerHeight);
    pBlock->WriteInt("src_corner_width", m_nSrcCornerWidth);
    pBlock->WriteInt("draw_corner_height", m_nDrawCornerHeight);
    pBlock->WriteInt("draw_corner_width", m_nDrawCornerWidth);
    // Drops the prefix that SetImage() puts in front: "tesk/box" is written as "box".
    if (m_TexturePath.Length() > TEXTURE_PREFIX_LENGTH)
        pBlock->WriteString("image", m_TexturePath.Text() + TEXTURE_PREFIX_LENGTH);
}

const char* ScalableImagePanel::DescribeResourceSettings()
{
    // One static buffer serves all calls, so the returned text is valid only until the next call
    // overwrites it.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription),
             "%s string image, int src_corner_height, int src_corner_width, int "
             "draw_corner_height, int draw_corner_width",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
