// tesk::GraphPanel: a bar chart of timed samples, newest at the right edge; each bar shows the
// largest value of its share of the display span. With auto-range the top of the chart follows
// the largest value, rounded up to the next range step. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utllinkedlist.h"
#include "toolkit/Panel.h"

namespace tesk {

class GraphPanel : public Panel
{
    DECLARE_TESK_PANEL(GraphPanel, Panel);

  public:
    struct Sample
    {
        float m_flTime; // seconds
        float m_flValue;
    };

    GraphPanel(Panel* pParent, const char* pszName);
    ~GraphPanel() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void Paint() override;
    void PerformLayout() override;

    // Adds a sample in time order; samples older than the display span before the newest one
    // are dropped.
    void AddSample(float flTime, float flValue);
    // A value the auto-range may round the top of the chart up to (kept in ascending order).
    void AddRangeStep(float flValue);
    // Seconds shown across the panel (more than 0).
    void SetDisplaySpan(float flSeconds);
    void SetDisplayRange(float flLowest, float flHighest);
    void SetAutoRange(bool bAutoRange) { m_bAutoRange = bAutoRange; }
    void GetDisplayRange(float& flLowest, float& flHighest) const;
    int GetSampleCount() const { return m_Samples.Count(); }

  private:
    CUtlLinkedList<Sample> m_Samples; // oldest at the head
    float m_flDisplaySpan = 100.0f;
    float m_flLowestValue = 0.0f;
    float m_flHighestValue = 1.0f;
    bool m_bAutoRange = true;
    CUtlGrowArray<float> m_RangeSteps;
    int m_nBarWide = 2;
    int m_nBarGap = 2;
};

} // namespace tesk
