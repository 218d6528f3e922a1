/*
 * Draws a named scheme image as a panel's background, stretched to the panel or scaled with its
 * proportions kept and then aligned. GetImageRect works out where the image goes, and both
 * PaintBackground and PaintBorder use it, so the border follows the image rather than the panel.
 * The image and colour names are stored beside the resolved image and colour: ApplyScheme looks
 * the colour up by name, and WriteResourceSettings saves the names.
 */
#include "toolkit/CBitmapImagePanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iimage.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/Label.h"

#include <algorithm>

namespace tesk {

// No messages of its own; the maps give the class its name in layout files.
void CBitmapImagePanel::DeclareClassMaps(ClassMapBuilder<CBitmapImagePanel>&) {}

CBitmapImagePanel::CBitmapImagePanel(Panel* pParent, const char* pszName, const char* pszImageName)
    : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    SetBounds(0, 0, 100, 100);
    // A null or empty name leaves the panel without an image, which the paint code accepts. The
    // constructor asks for the unfiltered form.
    if (pszImageName && *pszImageName) {
        m_pImage = g_pTeskScheme->GetImage(pszImageName, false);
        m_ImageName.SetText(pszImageName);
    }
}

CBitmapImagePanel::~CBitmapImagePanel() = default;

void CBitmapImagePanel::SetImage(const char* pszImageName, bool bFiltered)
{
    m_bFiltered = bFiltered;
    // Old name and image go first, so an empty or null name clears the panel. The new name is
    // stored whatever GetImage returns, which keeps it for WriteResourceSettings.
    m_ImageName.Purge();
    m_pImage = nullptr;
    if (pszImageName && *pszImageName) {
        m_pImage = g_pTeskScheme->GetImage(pszImageName, bFiltered);
        m_ImageName.SetText(pszImageName);
    }
    Repaint();
}

void CBitmapImagePanel::SetImageAlignment(int nAlignment)
{
    m_nAlignment = nAlignment;
    Repaint();
}

void CBitmapImagePanel::SetPreserveAspectRatio(bool bPreserve)
{
    m_bPreserveAspectRatio = bPreserve;
    Repaint();
}

// Gives the image's place in panel coordinates. No image gives an empty rectangle; without aspect
// preservation the image fills the panel.
void CBitmapImagePanel::GetImageRect(int& x, int& y, int& nWide, int& nTall)
{
    x = y = nWide = nTall = 0;
    if (!m_pImage)
        return;
    const int pw = GetWide();
    const int ph = GetTall();
    nWide = pw;
    nTall = ph;
    if (!m_bPreserveAspectRatio)
        return;
    int iw = 0, ih = 0;
    m_pImage->GetSize(iw, ih);
    // Keeps a zero image size out of the divisions below; the full panel size set above is then
    // the answer.
    if (pw <= 0 || ph <= 0 || iw <= 0 || ih <= 0)
        return;
    // The smaller ratio makes the whole image fit. A 50 by 50 image in a 200 by 100 panel has
    // ratios 4 and 2, so it is drawn 100 by 100. Alignment 5 is column 2, row 1: x = 200 - 100 =
    // 100, y = 0.
    const float flScale = std::min(static_cast<float>(pw) / static_cast<float>(iw),
                                   static_cast<float>(ph) / static_cast<float>(ih));
    nWide = static_cast<int>(iw * flScale);
    nTall = static_cast<int>(ih * flScale);
    // Columns and rows of the alignment: 0 first, 1 centred, 2 last.
    const bool bKnown = m_nAlignment >= 0 && m_nAlignment <= 8;
    // Values outside 0 to 8 fall back to the top left corner.
    const int nColumn = bKnown ? m_nAlignment % 3 : 0;
    const int nRow = bKnown ? m_nAlignment / 3 : 0;
    x = nColumn == 0 ? 0 : (nColumn == 1 ? (pw - nWide) / 2 : pw - nWide);
    y = nRow == 0 ? 0 : (nRow == 1 ? (ph - nTall) / 2 : ph - nTall);
}

void CBitmapImagePanel::PaintBackground()
{
    if (!m_pImage)
        return;
    int x = 0, y = 0, w = 0, t = 0;
    GetImageRect(x, y, w, t);
    // The image is shared: its own size goes back after the paint.
    int iw = 0, ih = 0;
    // The size is read before SetSize changes it. GetImageRect takes proportions from GetSize, so
    // without the restore below the next paint would scale from the stretched size.
    m_pImage->GetSize(iw, ih);
    m_pImage->SetPos(x, y);
    m_pImage->SetSize(w, t);
    m_pImage->SetColor(m_ImageColor);
    g_pTeskSurface->SetDrawColor(m_ImageColor);
    m_pImage->Paint();
    m_pImage->SetSize(iw, ih);
}

void CBitmapImagePanel::PaintBorder()
{
    ITeskBorder* pBorder = GetBorder();
    if (!pBorder)
        return;
    int x = 0, y = 0, w = 0, t = 0;
    GetImageRect(x, y, w, t);
    pBorder->Paint(x, y, x + w, y + t, -1, 0, 0);
}

void CBitmapImagePanel::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    // The current colour is passed as the fallback, and without a name the colour is left alone.
    if (!m_ImageColorName.IsEmpty())
        m_ImageColor = pScheme->GetColor(m_ImageColorName.Text(), m_ImageColor);
}

void CBitmapImagePanel::ApplyResourceSettings(KeyValues* pBlock)
{
    m_ImageName.Purge();
    m_ImageColorName.Purge();
    const char* pszImage = pBlock->ReadString("image", "");
    // SetImage sets m_bFiltered to true, so "filtered" has to be read after this call or its value
    // would be overwritten.
    if (*pszImage)
        SetImage(pszImage, true);
    const char* pszColor = pBlock->ReadString("imagecolor", "");
    if (*pszColor) {
        // Just the name is stored here; ApplyScheme turns it into a colour.
        m_ImageColorName.SetText(pszColor);
        InvalidateLayout(false, true);
    }
    const int nAlignment = Label::FindAlignment(pBlock->ReadString("imageAlignment", ""));
    // A negative result means the name is not an alignment, and the current one stays.
    if (nAlignment >= 0)
        SetImageAlignment(nAlignment);
    // Reading the entry as text first tells a missing one, which changes nothing, from an explicit
    // 0, which switches the option off.
    if (*pBlock->ReadString("preserveAspectRatio", ""))
        SetPreserveAspectRatio(pBlock->ReadInt("preserveAspectRatio", 0) != 0);
    if (*pBlock->ReadString("filtered", ""))
        m_bFiltered = pBlock->ReadInt("filtered", 0) != 0;
    Panel::ApplyResourceSettings(pBlock);
}

void CBitmapImagePanel::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    if (!m_ImageName.IsEmpty())
        pBlock->WriteString("image", m_ImageName.Text());
    if (!m_ImageColorName.IsEmpty())
        pBlock->WriteString("imagecolor", m_ImageColorName.Text());
    const char* pszAlignment = Label::GetAlignmentName(m_nAlignment);
    // An alignment value without a name is saved as centred.
    pBlock->WriteString("imageAlignment",
                        pszAlignment ? pszAlignment : Label::GetAlignmentName(Label::ALIGN_CENTER));
    pBlock->WriteInt("preserveAspectRatio", m_bPreserveAspectRatio ? 1 : 0);
    pBlock->WriteInt("filtered", m_bFiltered ? 1 : 0);
}

const char* CBitmapImagePanel::DescribeResourceSettings()
{
    // One static buffer serves every panel of this class and is rewritten on each call.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription),
             "%s, string image, string imagecolor, alignment imageAlignment, int "
             "preserveAspectRatio, int filtered",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
