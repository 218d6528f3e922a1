#include "toolkit/ProgressBar.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <algorithm>
#include <cstdint>

namespace tesk {

void ProgressBar::DeclareClassMaps(ClassMapBuilder<ProgressBar>& maps)
{
    maps.Message<&ProgressBar::SetProgress>("SetProgress", "progress");
    maps.Message<&ProgressBar::OnDialogVariables>("DialogVariables", nullptr);
}

ProgressBar::ProgressBar(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::SetProgress(float flProgress)
{
    if (flProgress == m_flProgress)
        return;
    m_flProgress = std::clamp(flProgress, 0.0f, 1.0f);
    Repaint();
}

void ProgressBar::SetSegmentInfo(int nGap, int nWide)
{
    m_nSegmentGap = std::max(0, nGap);
    m_nSegmentWide = static_cast<int64_t>(m_nSegmentGap) + nWide < 1 ? 1 - m_nSegmentGap : nWide;
}

void ProgressBar::OnDialogVariables(KeyValues* pVariables)
{
    if (m_VariableName.IsEmpty() || !pVariables)
        return;
    const int nValue = pVariables->ReadInt(m_VariableName.Text(), -1);
    if (nValue >= 0)
        SetProgress(static_cast<float>(nValue) * 0.01f);
}

void ProgressBar::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetFgColor(GetSchemeColorOrWhite("ProgressBar.FgColor", pScheme));
    SetBgColor(GetSchemeColorOrWhite("ProgressBar.BgColor", pScheme));
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
}

int ProgressBar::GetSegmentCount()
{
    const int nStep = m_nSegmentGap + m_nSegmentWide;
    const int nUsable = GetWide() - 2 * m_nSideInset;
    const double flCount = static_cast<double>(nUsable / nStep) * m_flProgress;
    // Segments past the right edge would be clipped away; they are not drawn at all.
    const double flMost = static_cast<double>(std::max(0, GetWide() - m_nSideInset) / nStep + 1);
    if (!(flCount > 0.0))
        return 0;
    return static_cast<int>(std::min(flCount, flMost));
}

void ProgressBar::PaintBackground()
{
    g_pTeskSurface->SetDrawColor(GetBgColor());
    g_pTeskSurface->FillRect(0, 0, GetWide(), GetTall());
}

void ProgressBar::Paint()
{
    const int nSegments = GetSegmentCount();
    const int nTall = GetTall();
    g_pTeskSurface->SetDrawColor(GetFgColor());
    int x = m_nSideInset;
    for (int i = 0; i < nSegments; ++i) {
        x += m_nSegmentGap;
        g_pTeskSurface->FillRect(x, m_nBarInset, x + m_nSegmentWide, nTall - m_nBarInset);
        x += m_nSegmentWide;
    }
}

void ProgressBar::ApplyResourceSettings(KeyValues* pBlock)
{
    // Stored as written: a layout may show more than a full bar.
    m_flProgress = pBlock->ReadFloat("progress", 0.0f);
    const char* pszVariable = pBlock->ReadString("variable", "");
    if (*pszVariable)
        m_VariableName.SetText(pszVariable);
    Panel::ApplyResourceSettings(pBlock);
}

void ProgressBar::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    pBlock->WriteFloat("progress", m_flProgress);
    if (!m_VariableName.IsEmpty())
        pBlock->WriteString("variable", m_VariableName.Text());
}

const char* ProgressBar::DescribeResourceSettings()
{
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, string progress, string variable",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
