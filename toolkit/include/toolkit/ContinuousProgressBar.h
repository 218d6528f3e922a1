// tesk::ContinuousProgressBar: a progress bar drawn as one solid bar from the left edge. UI
// thread only.
#pragma once

#include "toolkit/ProgressBar.h"

namespace tesk {

class ContinuousProgressBar : public ProgressBar
{
    DECLARE_TESK_PANEL(ContinuousProgressBar, ProgressBar);

  public:
    ContinuousProgressBar(Panel* pParent, const char* pszName);
    ~ContinuousProgressBar() override;

    void Paint() override;
};

} // namespace tesk
