// tesk::URLLabel: an underlined label that opens its web address in the desktop's browser when
// it is clicked. The UI core's ShellOpen decides what may be opened (web addresses and folders
// only). UI thread only.
#pragma once

#include "corelib/utlheapstring.h"
#include "toolkit/Label.h"

namespace tesk {

class URLLabel : public Label
{
    DECLARE_TESK_PANEL(URLLabel, Label);

  public:
    // A null or empty address sets none.
    URLLabel(Panel* pParent, const char* pszName, const char* pszText, const char* pszURL);
    ~URLLabel() override;

    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnMousePressed(MouseCode nCode) override;

    void SetURL(const char* pszURL);
    const char* GetURL() const { return m_URL.Text(); }

  private:
    CUtlHeapString m_URL; // empty: none
};

} // namespace tesk
