/*
 * Plots timed samples as a bar graph that scrolls with the newest sample. AddSample keeps the list
 * sorted from oldest at the head to newest at the tail and drops what has left the display span;
 * Paint relies on that order as it walks back from the tail. With auto range on, Paint also picks
 * the value range, which takes effect at the next paint.
 */
#include "toolkit/GraphPanel.h"

#include "corelib/interface.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <algorithm>
#include <cmath>

namespace tesk {

void GraphPanel::DeclareClassMaps(ClassMapBuilder<GraphPanel>&) {}

GraphPanel::GraphPanel(Panel* pParent, const char* pszName) : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
}

GraphPanel::~GraphPanel() = default;

void GraphPanel::AddSample(float flTime, float flValue)
{
    // Searching from the tail is short for samples that arrive in order. A late one still lands in
    // place: adding time 3 to 1, 2, 4 steps over 4 and inserts after 2. Equal times keep their
    // order of arrival.
    int i = m_Samples.Tail();
    while (m_Samples.IsValidIndex(i) && m_Samples[i].m_flTime > flTime)
        i = m_Samples.Previous(i);
    if (m_Samples.IsValidIndex(i))
        m_Samples.InsertAfter(i, Sample{flTime, flValue});
    else
        m_Samples.AddToHead(Sample{flTime, flValue});
    const float flOldest = m_Samples[m_Samples.Tail()].m_flTime - m_flDisplaySpan;
    // Age is measured against the newest sample, not a clock, and one sample always stays.
    while (m_Samples.Count() > 1 && m_Samples[m_Samples.Head()].m_flTime < flOldest)
        m_Samples.Remove(m_Samples.Head());
    Repaint();
}

// Keeps the steps in ascending order, which the search at the end of Paint depends on.
void GraphPanel::AddRangeStep(float flValue)
{
    int i = 0;
    while (i < m_RangeSteps.Count() && m_RangeSteps[i] < flValue)
        ++i;
    m_RangeSteps.InsertAt(i, flValue);
}

void GraphPanel::SetDisplaySpan(float flSeconds)
{
    // Zero or negative spans are ignored and the old span stays. Samples outside a shorter span
    // remain stored until the next AddSample.
    if (flSeconds > 0.0f)
        m_flDisplaySpan = flSeconds;
    Repaint();
}

void GraphPanel::SetDisplayRange(float flLowest, float flHighest)
{
    m_flLowestValue = flLowest;
    m_flHighestValue = flHighest;
    Repaint();
}

void GraphPanel::GetDisplayRange(float& flLowest, float& flHighest) const
{
    flLowest = m_flLowestValue;
    flHighest = m_flHighestValue;
}

void GraphPanel::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetFgColor(GetSchemeColorOrWhite("GraphPanel.FgColor", pScheme));
    SetBgColor(GetSchemeColorOrWhite("GraphPanel.BgColor", pScheme));
    SetBorder(pScheme->GetBorder("ButtonDepressedBorder"));
}

void GraphPanel::PerformLayout()
{
    Panel::PerformLayout();
}

// Bars from the right edge to the left, each over the samples of one share of the span, newest
// first; every sample counts in exactly one bar.
void GraphPanel::Paint()
{
    if (m_Samples.IsEmpty())
        return;
    const int nWide = GetWide();
    const int nTall = GetTall();
    const int nStep = m_nBarGap + m_nBarWide;
    const int nBars = nWide / nStep;
    if (nBars <= 0 || !(m_flDisplaySpan > 0.0f))
        return;
    const float flPerBar = m_flDisplaySpan / static_cast<float>(nBars);
    float t = m_Samples[m_Samples.Tail()].m_flTime - flPerBar;
    // Snaps the boundary to a multiple of the bar's share, so bars don't regroup their samples on
    // each new arrival. With a share of 1 and a newest time of 10.3, t goes from 9.3 to 9.0.
    t -= std::fmod(t, flPerBar);
    const float flRange = m_flHighestValue - m_flLowestValue;
    // An empty or inverted range gives a scale of 0 and flat bars instead of a division by zero.
    const float flPixelsPerUnit = flRange > 0.0f ? static_cast<float>(nTall) / flRange : 0.0f;
    g_pTeskSurface->SetDrawColor(GetFgColor());
    float flSmallest = m_Samples[m_Samples.Head()].m_flValue;
    float flLargest = flSmallest;
    int x = nWide - m_nBarGap - m_nBarWide;
    int i = m_Samples.Tail();
    while (x > 0 && m_Samples.IsValidIndex(i)) {
        x -= nStep;
        float flBar = 0.0f;
        while (m_Samples.IsValidIndex(i)) {
            const float flValue = m_Samples[i].m_flValue;
            flSmallest = std::min(flSmallest, flValue);
            flLargest = std::max(flLargest, flValue);
            // A bar shows the peak of its samples, so a short spike is not averaged away.
            flBar = std::max(flBar, flValue);
            i = m_Samples.Previous(i);
            if (m_Samples.IsValidIndex(i) && m_Samples[i].m_flTime <= t) {
                t -= flPerBar;
                break;
            }
        }
        // Clamping before the cast to int keeps huge values within the panel. At 50 pixels for a
        // range of 0 to 100, a peak of 30 fills the lowest 15 pixels.
        const double flHeight = std::clamp(static_cast<double>(flBar) * flPixelsPerUnit, 0.0,
                                           static_cast<double>(nTall));
        g_pTeskSurface->FillRect(x, nTall - static_cast<int>(flHeight), x + m_nBarWide, nTall);
    }
    if (!m_bAutoRange)
        return;
    m_flHighestValue = flLargest;
    for (int k = 0; k < m_RangeSteps.Count(); ++k) {
        // The first step strictly above the peak wins: with steps 10, 50 and 100, a peak of 42
        // gives 50 and a peak of 50 gives 100. Above the last step, the peak itself is the top.
        if (m_RangeSteps[k] > flLargest) {
            m_flHighestValue = m_RangeSteps[k];
            break;
        }
    }
    m_flLowestValue = 0.0f;
}

} // namespace tesk
