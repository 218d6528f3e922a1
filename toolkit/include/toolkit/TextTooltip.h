// The tooltip every panel creates on first request: its text shown, after the delay, in one
// popup text entry named "tooltip" that all text tooltips of the process share in turn. The
// popup is parented to the panel whose tooltip shows; when it dies with that panel, the next
// tooltip that needs it creates it again. Tooltips never delete it. UI thread only.
#pragma once

#include "toolkit/BaseTooltip.h"

namespace tesk {

class TextEntry;

class TextTooltip : public BaseTooltip
{
  public:
    TextTooltip(Panel* pOwner, const char* pszText);

    // Also shows the text in the popup when the popup belongs to the owner now.
    void SetText(const char* pszText) override;
    void ShowTooltip(Panel* pCurrentPanel) override;
    void HideTooltip() override;
    // Shows the popup once the delay has passed, sized to the text and placed at the cursor.
    void PerformLayout() override;
    // Fits the popup to the text: one line when asked for, else a box about twice as wide as
    // it is tall.
    virtual void SizeTextWindow();

    // The shared popup, or null while none exists.
    static TextEntry* GetTooltipPopup();

  private:
    // The shared popup, created when none exists (never yet, or gone with its last parent).
    static TextEntry* GetOrCreateTooltipPopup();
};

} // namespace tesk
