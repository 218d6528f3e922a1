// tesk::ProgressBar: a bar of equal segments filled from the left to a fraction 0..1, which a
// "SetProgress" message or a dialog variable can drive. The base of the continuous and the
// circular bar. UI thread only.
#pragma once

#include "corelib/utlheapstring.h"
#include "toolkit/Panel.h"

namespace tesk {

class ProgressBar : public Panel
{
    DECLARE_TESK_PANEL(ProgressBar, Panel);

  public:
    ProgressBar(Panel* pParent, const char* pszName);
    ~ProgressBar() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void PaintBackground() override;
    void Paint() override;

    // Clamped to 0..1; "SetProgress" {float "progress"}. The same value changes nothing.
    virtual void SetProgress(float flProgress);
    // Pixels before each segment and of each segment. The gap is at least 0 and gap + width at
    // least 1, so a segment step always advances.
    virtual void SetSegmentInfo(int nGap, int nWide);
    // "DialogVariables": the named variable, an int percentage, drives the progress when it is
    // 0 or more.
    virtual void OnDialogVariables(KeyValues* pVariables);

    float GetProgress() const { return m_flProgress; }
    int GetSegmentGap() const { return m_nSegmentGap; }
    int GetSegmentWide() const { return m_nSegmentWide; }

  protected:
    // How many segments the bar shows, at most as many as start inside the panel (a layout's
    // progress may lie beyond 1).
    int GetSegmentCount();

    int m_nDirection = 0; // 0: fills from the left
    float m_flProgress = 0.0f;
    int m_nSegmentGap = 4;
    int m_nSegmentWide = 8;
    int m_nBarInset = 4;  // free above and below the segments
    int m_nSideInset = 0; // free left and right

  private:
    CUtlHeapString m_VariableName; // empty: none
};

} // namespace tesk
