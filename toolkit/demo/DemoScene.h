// The panel tree of the toolkit's demo: boxes of every background style, a bordered window,
// nested opacity, a background cut-out and outlined text, built under a root panel that covers
// a 640 x 480 screen. The panels are auto-delete children of the root. UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/Panel.h"

namespace tesk_demo {

// A box whose look is set again at every scheme application (the scheme and the animation
// defaults would replace values set before).
class DemoBox : public tesk::Panel
{
  public:
    DemoBox(tesk::Panel* pParent, const char* pszName, Color fill, int nBackgroundType);
    void SetDemoAlpha(float flAlpha) { m_flDemoAlpha = flAlpha; }
    void SetDemoBorder(const char* pszBorderName) { m_pszBorderName = pszBorderName; }
    void SetDemoCorners(int nMask) { m_nCornerMask = nMask; }

    void ApplyScheme(ITeskScheme* pScheme) override;

  private:
    Color m_Fill;
    int m_nBackgroundType;
    float m_flDemoAlpha = 255.0f;
    const char* m_pszBorderName = nullptr;
    int m_nCornerMask = 15;
};

// A line of text in the scheme's "Default" font, optionally in a black outline.
class DemoText : public DemoBox
{
  public:
    DemoText(tesk::Panel* pParent, const char* pszName, const char16_t* pwszText, bool bOutline);
    void ApplyScheme(ITeskScheme* pScheme) override;
    void Paint() override;

  private:
    const char16_t* m_pwszText;
    bool m_bOutline;
    HFont m_hFont = 0;
};

// Builds the scene under the root (which it colours); returns the root.
tesk::Panel* BuildDemoScene(tesk::Panel* pRoot);

} // namespace tesk_demo
