// tesk::RichTextInterior: the inner panel of a rich text, sized to its text area (the width less
// the scroll bar). It takes no input and paints nothing; it marks the area other panels may be
// laid into. The rich text owns it as a child. UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {

class RichText;

class RichTextInterior : public Panel
{
    DECLARE_TESK_PANEL(RichTextInterior, Panel);

  public:
    RichTextInterior(RichText* pParent, const char* pszName);
};

} // namespace tesk
