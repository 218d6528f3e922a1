// Panel painting: the paint order of a subtree (border first or last, background, foreground,
// children, post-child pass) under the panel's opacity, the background styles with the cut-out,
// and the box painters that controls reuse.
#include "corelib/interface.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/Panel.h"

#include <algorithm>
#include <cstdint>

namespace tesk {

namespace {

// Scales just the alpha and truncates: alpha 255 at 0.5 gives 127. The factor has to stay within
// 0..1 so that the product fits the byte it is cast to.
Color ScaledColor(Color color, float flNormalizedAlpha)
{
    color[3] = static_cast<uint8_t>(static_cast<int>(color.a() * flNormalizedAlpha));
    return color;
}

// Takes two corners, not a position and a size. The texture is drawn in whatever draw colour is
// current, so callers set the colour first.
void DrawTexturedCell(textureid nTexture, int x0, int y0, int x1, int y1)
{
    g_pTeskSurface->BindTexture(nTexture);
    g_pTeskSurface->DrawTexturedRect(x0, y0, x1, y1);
}

// Whether what the panel's drawing reaches in this paint lies wholly inside a child that covers
// its area, drawn at full opacity: the panel's background would be painted over at once there
// (a list's rows that a notch brought into view, over the window's textured background).
bool IsPaintCoveredByChild(Panel* pPanel, PanelHandle hPanel)
{
    ITeskSurface* pSurface = g_pTeskSurface;
    // PaintTree has already multiplied this panel's alpha into the surface's multiplier. Below 1
    // the background would show through the child, so it still has to be painted.
    if (pSurface->GetAlphaMultiplier() < 1.0f)
        return false;
    // The clip is fetched once, at the first child that could cover the panel, so a panel without
    // such a child pays for no context push.
    bool bClip = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, nPanelX = 0, nPanelY = 0;
    for (int i = 0; i < pPanel->GetChildCount(); ++i) {
        Panel* pChild = pPanel->GetChild(i);
        if (!pChild || !pChild->IsVisible() || pChild->IsPopup() || !pChild->CoversItsArea())
            continue;
        if (!bClip) {
            pSurface->PushPanelContext(hPanel, false);
            bClip = pSurface->GetDrawClip(x0, y0, x1, y1);
            pSurface->PopPanelContext(hPanel);
            // Without a clip nothing can be proved covered; false makes the caller paint the
            // background.
            if (!bClip)
                return false;
            pPanel->LocalToScreen(nPanelX, nPanelY);
        }
        int x = 0, y = 0;
        pChild->LocalToScreen(x, y);
        // The clip is compared in the panel's own coordinates, so the child's screen position is
        // made relative to the panel.
        x -= nPanelX;
        y -= nPanelY;
        // One child has to contain the whole clip; two that cover it together do not count. A clip
        // of (10,10)-(50,50) over a 100x40 child at (0,0) fails, since 50 is past 40.
        if (x0 >= x && y0 >= y && x1 <= x + pChild->GetWide() && y1 <= y + pChild->GetTall())
            return true;
    }
    return false;
}

} // namespace

// bForceRepaint makes the panel and the children it hands the flag to draw. bAllowForce lets a
// panel's own PANEL_REPAINT flag start that further down the tree. With both false the subtree is
// walked without drawing, and its repaint flags stay set.
void Panel::PaintTree(bool bForceRepaint, bool bAllowForce)
{
    if (!IsVisible())
        return;
    ITeskSurface* pSurface = g_pTeskSurface;
    const float flOldAlpha = pSurface->GetAlphaMultiplier();
    // m_flAlpha runs to 255 and the multiplier to 1, so opacities multiply down the tree: alpha
    // 127.5 under a multiplier of 0.5 gives 0.25.
    const float flNewAlpha = flOldAlpha * m_flAlpha / 255.0f;
    if (!bForceRepaint && bAllowForce && HasFlag(PANEL_REPAINT)) {
        // Cleared before any drawing, so a repaint requested from within the painting below stays
        // set for the next pass.
        SetFlag(PANEL_REPAINT, false);
        bForceRepaint = true;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    g_pTeskPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    // An empty clip leaves nothing of this panel to draw, but the children are still visited and
    // may be drawn on account of their own flags.
    if (x0 >= x1 || y0 >= y1)
        bForceRepaint = false;
    // Has to be set before the background step, which reads the multiplier to decide whether a
    // child hides it, and before the children, which multiply their own alpha into it.
    pSurface->SetAlphaMultiplier(flNewAlpha);

    // False without a border too, so the late border step below has to test m_pBorder again.
    const bool bBorderFirst = m_pBorder && m_pBorder->PaintsFirst();
    if (bBorderFirst && bForceRepaint && HasFlag(PANEL_PAINT_BORDER)) {
        pSurface->PushPanelContext(m_hPanel, false);
        PaintBorder();
        pSurface->PopPanelContext(m_hPanel);
    }
    if (bForceRepaint) {
        if (HasFlag(PANEL_PAINT_BACKGROUND) && !IsPaintCoveredByChild(this, m_hPanel)) {
            pSurface->PushPanelContext(m_hPanel, false);
            PaintBackground();
            pSurface->PopPanelContext(m_hPanel);
        }
        if (HasFlag(PANEL_PAINT)) {
            pSurface->PushPanelContext(m_hPanel, true);
            Paint();
            pSurface->PopPanelContext(m_hPanel);
        }
    }

    // The list is fetched again after each child painted: its painting may change the children.
    int nChildren = 0;
    const PanelHandle* pChildren = g_pTeskPanel->GetChildList(m_hPanel, &nChildren);
    for (int i = 0; i < nChildren; ++i) {
        const PanelHandle hChild = pChildren[i];
        const bool bVisible = g_pTeskPanel->IsVisible(hChild);
        if (bVisible && pSurface->ShouldPaintChild(hChild)) {
            g_pTeskPanel->PaintChildTree(hChild, bForceRepaint, bAllowForce);
        } else {
            // Reached by hidden children and by visible ones the surface declines to paint. The
            // hidden ones stop here; nothing was painted, so the list is still good.
            pSurface->InvalidatePanel(hChild);
            if (!bVisible)
                continue;
            // Walks the declined child's subtree without drawing. Passing false for bAllowForce
            // keeps the repaint flags in it for a later pass.
            g_pTeskPanel->PaintChildTree(hChild, false, false);
        }
        // Refreshes the count along with the pointer, while the index carries on from where it
        // was.
        pChildren = g_pTeskPanel->GetChildList(m_hPanel, &nChildren);
    }

    if (bForceRepaint) {
        // A border that does not paint first goes over the children, and the post-child pass goes
        // over that border.
        if (!bBorderFirst && HasFlag(PANEL_PAINT_BORDER) && m_pBorder) {
            pSurface->PushPanelContext(m_hPanel, false);
            PaintBorder();
            pSurface->PopPanelContext(m_hPanel);
        }
        if (HasFlag(PANEL_POST_CHILD_PAINT)) {
            pSurface->PushPanelContext(m_hPanel, false);
            PostChildPaint();
            pSurface->PopPanelContext(m_hPanel);
        }
    }
    // The parent's multiplier has to be back before the next sibling is painted, or this panel's
    // opacity would carry over to it. The early return for a hidden panel comes before the change.
    pSurface->SetAlphaMultiplier(flOldAlpha);
    // Runs on every pass over a visible panel, even one that drew nothing.
    pSurface->PresentPanel(m_hPanel);
}

void Panel::PaintBackground()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    const Color color = GetBgColor();
    Panel* pCutout = m_hBackgroundCutout.Get();
    // A hidden cut-out is ignored and the normal style is painted in full.
    if (pCutout && pCutout->IsVisible()) {
        // The rounded style is made of two parts: the hollow box draws the frame and its corners,
        // then the area inside is filled around the cut-out. A 100 wide panel with 8 pixel corners
        // leaves an inside from 8 to 92, 84 wide.
        if (m_nPaintBackgroundType == 2) {
            int nCornerWide = 0, nCornerTall = 0;
            GetCornerTextureSize(nCornerWide, nCornerTall);
            DrawHollowBox(0, 0, nWide, nTall, color, 1.0f);
            FillAroundPanel(color, nCornerWide, nCornerTall, nWide - 2 * nCornerWide,
                            nTall - 2 * nCornerTall, pCutout);
        } else {
            // With a cut-out, the textured and faded styles also become a flat fill in the
            // background colour.
            FillAroundPanel(color, 0, 0, nWide, nTall, pCutout);
        }
        return;
    }
    switch (m_nPaintBackgroundType) {
        case 1:
            DrawTexturedBox(0, 0, nWide, nTall, color, 1.0f);
            break;
        case 2:
            DrawBox(0, 0, nWide, nTall, color, 1.0f, false);
            break;
        case 3:
            // Fades across the width, from full alpha at the left edge to none at the right.
            DrawFadedBox(0, 0, nWide, nTall, color, 1.0f, 255, 0, true, false);
            break;
        // Type 0 and any number without a case of its own give a flat fill.
        default:
            g_pTeskSurface->SetDrawColor(color);
            g_pTeskSurface->FillRect(0, 0, nWide, nTall);
            break;
    }
}

void Panel::Paint() {}

// Tests for the border but not for PANEL_PAINT_BORDER; PaintTree checks the flag before calling.
void Panel::PaintBorder()
{
    if (m_pBorder)
        m_pBorder->PaintAround(m_hPanel);
}

void Panel::PostChildPaint() {}

// A black frame two pixels thick. FillRect takes corners, and the side strips run between the top
// and bottom ones: on a 100x40 panel they go from y 2 to 38.
void Panel::PaintOutline()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    g_pTeskSurface->SetDrawColorRGBA(0, 0, 0, 255);
    g_pTeskSurface->FillRect(0, 0, nWide, 2);
    g_pTeskSurface->FillRect(0, nTall - 2, nWide, nTall);
    g_pTeskSurface->FillRect(0, 2, 2, nTall - 2);
    g_pTeskSurface->FillRect(nWide - 2, 2, nWide, nTall - 2);
}

// The first texture's size stands for all four corners. Without that texture both sizes are 0, so
// a rounded background with a cut-out draws no frame and its inside fill grows to the whole panel.
void Panel::GetCornerTextureSize(int& nWide, int& nTall)
{
    nWide = 0;
    nTall = 0;
    if (m_nBgTextureId1 != INVALID_TEXTURE)
        g_pTeskSurface->GetTextureSize(m_nBgTextureId1, nWide, nTall);
}

// Stretches the first texture over the whole box; the same texture serves as the top-left corner
// in the rounded styles. Without it nothing is drawn.
void Panel::DrawTexturedBox(int x, int y, int nWide, int nTall, Color color,
                            float flNormalizedAlpha)
{
    if (m_nBgTextureId1 == INVALID_TEXTURE)
        return;
    g_pTeskSurface->SetDrawColor(ScaledColor(color, flNormalizedAlpha));
    DrawTexturedCell(m_nBgTextureId1, x, y, x + nWide, y + nTall);
}

void Panel::DrawBox(int x, int y, int nWide, int nTall, Color color, float flNormalizedAlpha,
                    bool bHollow)
{
    // All or nothing: one missing corner texture leaves the whole box undrawn, plain strips
    // included.
    if (m_nBgTextureId1 == INVALID_TEXTURE || m_nBgTextureId2 == INVALID_TEXTURE ||
        m_nBgTextureId3 == INVALID_TEXTURE || m_nBgTextureId4 == INVALID_TEXTURE)
        return;
    ITeskSurface* pSurface = g_pTeskSurface;
    int cw = 0, ct = 0;
    GetCornerTextureSize(cw, ct);
    pSurface->SetDrawColor(ScaledColor(color, flNormalizedAlpha));
    // The strips and corners meet without overlapping, so a translucent colour is not blended
    // twice. For a 100x40 box with 8 pixel corners: top strip x 8..92, y 0..8; middle x 0..100, y
    // 8..32; bottom x 8..92, y 32..40.
    pSurface->FillRect(x + cw, y, x + nWide - cw, y + ct);
    if (bHollow) {
        pSurface->FillRect(x, y + ct, x + cw, y + nTall - ct);
        pSurface->FillRect(x + nWide - cw, y + ct, x + nWide, y + nTall - ct);
    } else {
        pSurface->FillRect(x, y + ct, x + nWide, y + nTall - ct);
    }
    pSurface->FillRect(x + cw, y + nTall - ct, x + nWide - cw, y + nTall);

    struct Cell
    {
        int m_nMask;
        textureid m_nTexture;
        int x0, y0, x1, y1;
    };
    // The mask bits go row by row, while the textures go clockwise from the top left. So bit 4,
    // bottom left, takes texture 4, and bit 8, bottom right, takes texture 3.
    const Cell cells[] = {
        {1, m_nBgTextureId1, x, y, x + cw, y + ct},
        {2, m_nBgTextureId2, x + nWide - cw, y, x + nWide, y + ct},
        {4, m_nBgTextureId4, x, y + nTall - ct, x + cw, y + nTall},
        {8, m_nBgTextureId3, x + nWide - cw, y + nTall - ct, x + nWide, y + nTall},
    };
    for (const Cell& cell : cells) {
        // A corner whose bit is clear is filled square, so the box stays complete. With
        // m_nRoundedCorners at 3 the top two are rounded and the bottom two square.
        if (m_nRoundedCorners & cell.m_nMask)
            DrawTexturedCell(cell.m_nTexture, cell.x0, cell.y0, cell.x1, cell.y1);
        else
            pSurface->FillRect(cell.x0, cell.y0, cell.x1, cell.y1);
    }
}

void Panel::DrawHollowBox(int x, int y, int nWide, int nTall, Color color, float flNormalizedAlpha)
{
    DrawBox(x, y, nWide, nTall, color, flNormalizedAlpha, true);
}

void Panel::DrawFadedBox(int x, int y, int nWide, int nTall, Color color, float flNormalizedAlpha,
                         int nAlpha0, int nAlpha1, bool bHorizontal, bool bHollow)
{
    ITeskSurface* pSurface = g_pTeskSurface;
    if (m_nBgTextureId1 == INVALID_TEXTURE || m_nBgTextureId2 == INVALID_TEXTURE ||
        m_nBgTextureId3 == INVALID_TEXTURE || m_nBgTextureId4 == INVALID_TEXTURE ||
        pSurface->GetAlphaMultiplier() == 0.0f)
        return;
    int cw = 0, ct = 0;
    GetCornerTextureSize(cw, ct);
    const Color scaled = ScaledColor(color, flNormalizedAlpha);
    pSurface->SetDrawColor(scaled);
    const unsigned a0 = static_cast<unsigned>(nAlpha0);
    const unsigned a1 = static_cast<unsigned>(nAlpha1);
    // Down the box, the top strip holds alpha0 and the bottom strip alpha1, so the change happens
    // over the height between the corners. This keeps each strip level with the corner textures
    // beside it.
    if (!bHorizontal) {
        pSurface->FillRectFade(x + cw, y, x + nWide - cw, y + ct, a0, a0, false);
        if (bHollow) {
            pSurface->FillRectFade(x, y + ct, x + cw, y + nTall - ct, a0, a1, false);
            pSurface->FillRectFade(x + nWide - cw, y + ct, x + nWide, y + nTall - ct, a0, a1,
                                   false);
        } else {
            pSurface->FillRectFade(x, y + ct, x + nWide, y + nTall - ct, a0, a1, false);
        }
        pSurface->FillRectFade(x + cw, y + nTall - ct, x + nWide - cw, y + nTall, a1, a1, false);
    } else {
        // Across the box, the side columns hold a constant alpha and stop short of the corners,
        // which are drawn later as textures.
        pSurface->FillRectFade(x, y + ct, x + cw, y + nTall - ct, a0, a0, true);
        if (!bHollow)
            pSurface->FillRectFade(x + cw, y, x + nWide - cw, y + nTall, a0, a1, true);
        pSurface->FillRectFade(x + nWide - cw, y + ct, x + nWide, y + nTall - ct, a1, a1, true);
    }
    // The corners always take the texture; the start edge's two take alpha0, the far two alpha1.
    auto cornerColor = [&scaled](int nAlpha) {
        Color c = scaled;
        // The fade alpha scales the colour's own alpha: 200 with a fade alpha of 128 gives 100.
        // Textured corners take their alpha from the draw colour, not from fade arguments.
        c[3] = static_cast<uint8_t>(scaled.a() * nAlpha / 255);
        return c;
    };
    const Color start = cornerColor(nAlpha0);
    const Color end = cornerColor(nAlpha1);
    pSurface->SetDrawColor(start);
    DrawTexturedCell(m_nBgTextureId1, x, y, x + cw, y + ct);
    // Texture 1 sits on the start edge either way. Its partner there is the bottom-left corner
    // when fading across and the top-right when fading down.
    if (bHorizontal)
        DrawTexturedCell(m_nBgTextureId4, x, y + nTall - ct, x + cw, y + nTall);
    else
        DrawTexturedCell(m_nBgTextureId2, x + nWide - cw, y, x + nWide, y + ct);
    pSurface->SetDrawColor(end);
    if (bHorizontal)
        DrawTexturedCell(m_nBgTextureId2, x + nWide - cw, y, x + nWide, y + ct);
    else
        DrawTexturedCell(m_nBgTextureId4, x, y + nTall - ct, x + cw, y + nTall);
    // The bottom-right corner lies on the far edge in both directions, so it needs no choice.
    DrawTexturedCell(m_nBgTextureId3, x + nWide - cw, y + nTall - ct, x + nWide, y + nTall);
}

// Draws a frame like the hollow box, but with the corner size given by the caller, so the textures
// are stretched to it. The inside is left for the caller to fill, and all four corners take their
// texture whatever m_nRoundedCorners says.
void Panel::DrawCornerTextureBox(int x, int y, int nWide, int nTall, Color color,
                                 float flNormalizedAlpha, int nCornerWide, int nCornerTall)
{
    if (m_nBgTextureId1 == INVALID_TEXTURE || m_nBgTextureId2 == INVALID_TEXTURE ||
        m_nBgTextureId3 == INVALID_TEXTURE || m_nBgTextureId4 == INVALID_TEXTURE)
        return;
    ITeskSurface* pSurface = g_pTeskSurface;
    const int cw = nCornerWide, ct = nCornerTall;
    pSurface->SetDrawColor(ScaledColor(color, flNormalizedAlpha));
    pSurface->FillRect(x + cw, y, x + nWide - cw, y + ct);
    pSurface->FillRect(x, y + ct, x + cw, y + nTall - ct);
    pSurface->FillRect(x + nWide - cw, y + ct, x + nWide, y + nTall - ct);
    pSurface->FillRect(x + cw, y + nTall - ct, x + nWide - cw, y + nTall);
    DrawTexturedCell(m_nBgTextureId1, x, y, x + cw, y + ct);
    DrawTexturedCell(m_nBgTextureId2, x + nWide - cw, y, x + nWide, y + ct);
    DrawTexturedCell(m_nBgTextureId3, x + nWide - cw, y + nTall - ct, x + nWide, y + nTall);
    DrawTexturedCell(m_nBgTextureId4, x, y + nTall - ct, x + cw, y + nTall);
}

// Fills the given rectangle, in this panel's coordinates, with up to four strips around pOther,
// which must not be null. With a 100x100 area at (0,0) and a 40x50 panel at (20,30): top y 0..30,
// bottom y 80..100, left x 0..20 and right x 60..100, both y 30..80.
void Panel::FillAroundPanel(Color color, int x, int y, int nWide, int nTall, Panel* pOther)
{
    int nOwnX = 0, nOwnY = 0, ox = 0, oy = 0;
    g_pTeskPanel->GetAbsPos(m_hPanel, nOwnX, nOwnY);
    g_pTeskPanel->GetAbsPos(pOther->GetPanelHandle(), ox, oy);
    // Absolute positions are subtracted, so pOther need not be a direct child.
    ox -= nOwnX;
    oy -= nOwnY;
    int ow = 0, ot = 0;
    pOther->GetSize(ow, ot);
    ITeskSurface* pSurface = g_pTeskSurface;
    pSurface->SetDrawColor(color);
    // The side strips start at the full height and are shortened by each full-width strip drawn
    // above or below, so no pixel of the corners is filled twice.
    int nTop = y, nBottom = y + nTall;
    if (oy > y) {
        pSurface->FillRect(x, y, x + nWide, oy);
        nTop = oy;
    }
    if (oy + ot < y + nTall) {
        pSurface->FillRect(x, oy + ot, x + nWide, y + nTall);
        nBottom = oy + ot;
    }
    if (ox > x)
        pSurface->FillRect(x, nTop, ox, nBottom);
    if (ox + ow < x + nWide)
        pSurface->FillRect(ox + ow, nTop, x + nWide, nBottom);
}

namespace {

// The largest child over the panel that covers its area, as a rectangle in the panel's own
// coordinates cut to the panel; false when there is none.
bool FindCoveringChild(Panel* pPanel, int& x0, int& y0, int& x1, int& y1)
{
    int nPanelX = 0, nPanelY = 0;
    pPanel->LocalToScreen(nPanelX, nPanelY);
    // Starting at 0 with a strict comparison rules out children cut to nothing, lets the first of
    // equal areas win, and leaves the outputs untouched when no child qualifies.
    int64_t nBestArea = 0;
    for (int i = 0; i < pPanel->GetChildCount(); ++i) {
        Panel* pChild = pPanel->GetChild(i);
        if (!pChild || pChild->IsPopup() || !pChild->CoversItsArea())
            continue;
        int x = 0, y = 0;
        pChild->LocalToScreen(x, y);
        // Cuts the child to the panel: one at x -10, 50 wide, in a 100 wide panel gives 0 to 40.
        const int nLeft = std::max(0, x - nPanelX), nTop = std::max(0, y - nPanelY);
        const int nRight = std::min(pPanel->GetWide(), x - nPanelX + pChild->GetWide());
        const int nBottom = std::min(pPanel->GetTall(), y - nPanelY + pChild->GetTall());
        // Each extent is held at 0 on its own, since two negative ones would multiply to a
        // positive area for a child wholly outside. The product is 64-bit so that large sizes do
        // not overflow.
        const int64_t nArea = int64_t(std::max(0, nRight - nLeft)) * std::max(0, nBottom - nTop);
        if (nArea > nBestArea) {
            nBestArea = nArea;
            x0 = nLeft;
            y0 = nTop;
            x1 = nRight;
            y1 = nBottom;
        }
    }
    return nBestArea > 0;
}

} // namespace

void Panel::RepaintUncovered()
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // With no surface, or no child to spare, the whole panel is repainted.
    if (!g_pTeskSurface || !FindCoveringChild(this, x0, y0, x1, y1)) {
        Repaint();
        return;
    }
    // The flag makes the next PaintTree draw this panel, while the areas below limit what is
    // invalidated. It is set even when the child fills the panel and no strip is left.
    SetFlag(PANEL_REPAINT, true);
    const int nWide = GetWide(), nTall = GetTall();
    // The ring around the child: above and below it across the panel, left and right of it.
    const int rects[][4] = {
        {0, 0, nWide, y0}, {0, y1, nWide, nTall}, {0, y0, x0, y1}, {x1, y0, nWide, y1}};
    // A child flush with an edge gives an empty strip there, which is skipped. In a 200x100 panel
    // with a child from (0,20) to (200,100), just the strip (0,0)-(200,20) is invalidated.
    for (const auto& rect : rects)
        if (rect[0] < rect[2] && rect[1] < rect[3])
            g_pTeskSurface->InvalidatePanelArea(m_hPanel, rect[0], rect[1], rect[2], rect[3]);
}

// Takes a rectangle in this panel's coordinates and climbs the parents, answering false as soon as
// something could blend with the drawing there or go over it.
bool Panel::IsOwnDrawingShownIn(int x0, int y0, int x1, int y1)
{
    if (!CoversItsArea())
        return false;
    for (Panel* pPanel = this; pPanel; pPanel = pPanel->GetParent()) {
        // Checked for the panel itself and each parent reached: any opacity below full blends the
        // drawing with what lies beneath, and a post-child pass may draw anywhere over it.
        if (pPanel->GetAlpha() < 255.0f || pPanel->HasFlag(PANEL_POST_CHILD_PAINT))
            return false;
        ITeskBorder* pBorder = pPanel->HasFlag(PANEL_PAINT_BORDER) ? pPanel->m_pBorder : nullptr;
        if (pBorder && !pBorder->PaintsFirst()) {
            // A border painted last draws over the children along the panel's edges.
            int l = 0, t = 0, r = 0, b = 0;
            pBorder->GetPaintedDepth(l, t, r, b);
            // The rectangle must stay clear of the border's depth on all sides. With a depth of 2
            // in a 100 wide panel, a right edge of 99 fails because it is past 98.
            if (x0 < l || y0 < t || x1 > pPanel->GetWide() - r || y1 > pPanel->GetTall() - b)
                return false;
        }
        // The climb ends at a popup once its own opacity and border are checked; its parents are
        // not consulted.
        if (pPanel->IsPopup())
            break;
        // Moves the rectangle into the parent's coordinates, which the next round's border test
        // relies on.
        int x = 0, y = 0;
        pPanel->GetPos(x, y);
        x0 += x;
        x1 += x;
        y0 += y;
        y1 += y;
    }
    return true;
}

} // namespace tesk
