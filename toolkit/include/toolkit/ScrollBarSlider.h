// tesk::ScrollBarSlider: the track and draggable nob of a scroll bar. It keeps an integer value in
// [min, max - window] (the owner's units), sizes the nob after the window's share of the range,
// pages by one window on a press beside the nob and drags the nob with the mouse captured,
// posting "ScrollBarSliderMoved" and "ScrollBarSliderReleased" {int "position"} to its
// action-signal targets. Pixel arithmetic is single-precision; value arithmetic never overflows.
// UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/Panel.h"

class ITeskBorder;

namespace tesk {

class ScrollBarSlider : public Panel
{
    DECLARE_TESK_PANEL(ScrollBarSlider, Panel);

  public:
    ScrollBarSlider(Panel* pParent, const char* pszName, bool bVertical);
    ~ScrollBarSlider() override;

    // ---- Panel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCursorMoved(int x, int y) override;
    void OnCursorEntered() override;
    void OnCursorExited() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    // A drag also ends when the capture is taken away.
    void OnMouseCaptureLost() override;
    void PaintBackground() override;
    void Paint() override;
    void PerformLayout() override;

    // ---- Value and range ----
    // Clamps to max - window, then to min; posts "ScrollBarSliderMoved" when the value changed.
    virtual void SetValue(int nValue);
    virtual int GetValue();
    virtual bool IsVertical();
    // A max below min becomes min; the value is clamped again.
    virtual void SetRange(int nMin, int nMax);
    virtual void GetRange(int& nMin, int& nMax);
    // Stored only: the next layout sizes the nob.
    virtual void SetRangeWindow(int nRangeWindow);
    virtual int GetRangeWindow();
    // Panel::SetSize, then the nob follows the new size.
    virtual void SetSize(int nWide, int nTall);
    // The nob's extent along the track, in slider pixels (end exclusive).
    virtual void GetNobPos(int& nStart, int& nEnd);
    // True when 0 < window <= button offset + the track's length.
    virtual bool WindowFitsTrack();
    virtual void SetButtonOffset(int nOffset);
    // True when the range is wider than the window (the nob is painted).
    virtual bool IsSliderVisible();
    virtual bool IsCursorOverNob();
    virtual void RecomputeNobPosFromValue();
    virtual void RecomputeValueFromNobPos();
    virtual void SendSliderMovedMessage();
    virtual void SendSliderReleasedMessage();
    // "ScrollBarSliderMoved", or "ScrollBarSliderReleased" when bReleased, with int "position",
    // made without looking the names up: a list moves its value once per row it adds.
    static KeyValues* NewPositionMessage(bool bReleased, int nPosition);

    bool IsDragging() const { return m_bDragging; }

  private:
    // The value clamped into [min, max - window] (min wins), computed in 64 bits.
    int ClampValue(int64_t nValue) const;
    // The cursor along the track, in slider pixels.
    int CursorAlongTrack();
    // The one end of a drag: posts "ScrollBarSliderReleased" once; releases the capture unless
    // it is already gone.
    void EndDrag(bool bReleaseCapture);
    // Repaints when the cursor crossed the nob's edge (the nob shows the hover colour).
    void UpdateNobHover();
    // Length along the track and thickness across it (inside size less one), as floats.
    void GetTrackMetrics(float& flLength, float& flThickness);
    // Nob length and free track for a positive window.
    void GetNobMetrics(float flLength, float flThickness, float& flNobLength, float& flFree);

    bool m_bVertical;
    bool m_bDragging = false;
    bool m_bCursorOver = false;
    bool m_bNobHovered = false; // as last painted
    int m_nNobStart = 0;
    int m_nNobEnd = 0;
    int m_nNobDragStartStart = 0;
    int m_nNobDragStartEnd = 0;
    int m_nDragStartX = 0;
    int m_nDragStartY = 0;
    int m_nMin = 0;
    int m_nMax = 0;
    int m_nValue = 0;
    int m_nRangeWindow = 0;
    int m_nButtonOffset = 0;
    int m_nNobInset = 1;
    ITeskBorder* m_pNobBorders[3] = {nullptr, nullptr, nullptr}; // normal, hover, dragging
    Color m_NobFocusColor;
    Color m_NobDragColor;
};

} // namespace tesk
