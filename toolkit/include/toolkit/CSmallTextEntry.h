// CSmallTextEntry: the text editor of a build-mode property row, a tesk::TextEntry in the
// scheme's very small font. UI thread only.
#pragma once

#include "toolkit/TextEntry.h"

namespace tesk {

class CSmallTextEntry : public TextEntry
{
    DECLARE_TESK_PANEL(CSmallTextEntry, TextEntry);

  public:
    CSmallTextEntry(Panel* pParent, const char* pszName);
    ~CSmallTextEntry() override;

    // The text entry's scheme, then the font "DefaultVerySmall".
    void ApplyScheme(ITeskScheme* pScheme) override;
};

} // namespace tesk
