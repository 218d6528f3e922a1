/*
 * Paints progress as one solid bar that grows from the left edge in the foreground colour.
 */
#include "toolkit/ContinuousProgressBar.h"

#include "corelib/interface.h"
#include "tesk/itesksurface.h"

#include <algorithm>

namespace tesk {

void ContinuousProgressBar::DeclareClassMaps(ClassMapBuilder<ContinuousProgressBar>&) {}

ContinuousProgressBar::ContinuousProgressBar(Panel* pParent, const char* pszName)
    : ProgressBar(pParent, pszName)
{
    RegisterClassMapsOnce();
}

ContinuousProgressBar::~ContinuousProgressBar() = default;

void ContinuousProgressBar::Paint()
{
    const int nWide = GetWide();
    // A layout's progress may lie beyond 1: the bar ends at the panel's edge.
    const double flFilled = static_cast<double>(nWide) * m_flProgress;
    // Written as a negated test so that a NaN progress is rejected along with zero and negative
    // ones.
    if (!(flFilled > 0.0))
        return;
    g_pTeskSurface->SetDrawColor(GetFgColor());
    // At width 200, progress 0.333 fills 66 pixels and 1.5 fills 200.
    g_pTeskSurface->FillRect(0, 0, static_cast<int>(std::min(flFilled, static_cast<double>(nWide))),
                             GetTall());
}

} // namespace tesk
