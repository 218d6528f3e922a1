// A panel's tooltip: its text, the delay before it shows and whether showing was asked for. The
// panel that owns it drives it from its cursor handlers and frame update; the derived class shows
// the text (TextTooltip). UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"

namespace tesk {

class Panel;

class BaseTooltip
{
  public:
    BaseTooltip(Panel* pOwner, const char* pszText);
    virtual ~BaseTooltip() = default;
    BaseTooltip(const BaseTooltip&) = delete;
    BaseTooltip& operator=(const BaseTooltip&) = delete;

    // Null counts as "".
    virtual void SetText(const char* pszText);
    virtual const char* GetText();
    virtual void ShowTooltip(Panel* pCurrentPanel);
    virtual void HideTooltip();
    virtual void PerformLayout();
    // Moves the tooltip's panel next to the cursor, inside the screen.
    virtual void PositionWindow(Panel* pTooltipPanel);

    // The tooltip shows once the UI core's clock reaches now + the delay.
    void ResetDelay();
    void SetTooltipDelay(int nDelayMs) { m_nDelayMs = nDelayMs; }
    int GetTooltipDelay() const { return m_nDelayMs; }
    void SetTooltipFormatToSingleLine();
    void SetEnabled(bool bEnabled);
    bool IsShowRequested() const { return (m_nFlags & kShowRequested) != 0; }

  protected:
    static constexpr uint8_t kShowRequested = 1;
    static constexpr uint8_t kSingleLine = 2;
    static constexpr uint8_t kLayoutPending = 4;
    static constexpr uint8_t kEnabled = 8;

    Panel* m_pOwner;
    CUtlGrowArray<char> m_Text; // NUL-terminated
    int m_nShowTimeMs = 0;
    int m_nDelayMs = 500;
    uint8_t m_nFlags = kEnabled;
};

} // namespace tesk
