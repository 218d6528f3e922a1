/*
 * Keeps a scroll value within a range and shows it as a nob that can be dragged along a track. The
 * window is the part of the range in view; it sets the nob's length and the size of a page step.
 * Control runs both ways: SetValue() and layouts derive the nob from the value, while a drag moves
 * the nob first and derives the value from it. Changes are posted to the action signal targets as
 * moved messages, and the end of a drag as a released message.
 */
#include "toolkit/ScrollBarSlider.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace tesk {

namespace {

// Used as indexes into m_pNobBorders, so the order must match borderNames in ApplyScheme().
enum NobBorder { NOB_NORMAL = 0, NOB_HOVER = 1, NOB_DRAGGING = 2 };

// Integer part of a float, saturated to the int range (a huge window over a tiny range gives
// nob lengths far beyond it).
int TruncToInt(float flValue)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here
    // and never reaches the cast.
    if (!(flValue > static_cast<float>(INT_MIN)))
        return INT_MIN;
    // INT_MAX rounds up to 2147483648 as a float, so only values strictly below it fit the cast.
    if (!(flValue < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(flValue);
}

int SaturateToInt(int64_t nValue)
{
    if (nValue < INT_MIN)
        return INT_MIN;
    if (nValue > INT_MAX)
        return INT_MAX;
    return static_cast<int>(nValue);
}

} // namespace

void ScrollBarSlider::DeclareClassMaps(ClassMapBuilder<ScrollBarSlider>&) {}

ScrollBarSlider::ScrollBarSlider(Panel* pParent, const char* pszName, bool bVertical)
    : Panel(pParent, pszName), m_bVertical(bVertical), m_NobFocusColor(255, 255, 255, 255),
      m_NobDragColor(255, 255, 255, 255)
{
    RegisterClassMapsOnce();
    RecomputeNobPosFromValue();
    SetBlockDragChaining(true);
}

ScrollBarSlider::~ScrollBarSlider() = default;

// ---- Value and range ----

int ScrollBarSlider::ClampValue(int64_t nValue) const
{
    // A negative window would let the value run past max.
    const int64_t nWindow = m_nRangeWindow > 0 ? m_nRangeWindow : 0;
    // The highest value is max less the window, so that the window ends at max: with 0..100 and a
    // window of 30, 90 becomes 70.
    int64_t nClamped = nValue;
    if (nClamped > static_cast<int64_t>(m_nMax) - nWindow)
        nClamped = static_cast<int64_t>(m_nMax) - nWindow;
    // Checked last so that min wins when the window exceeds the range: with 0..100 and a window of
    // 150, the upper limit is -50 and the result is 0.
    if (nClamped < m_nMin)
        nClamped = m_nMin;
    return SaturateToInt(nClamped);
}

void ScrollBarSlider::SetValue(int nValue)
{
    const int nOldValue = m_nValue;
    m_nValue = ClampValue(nValue);
    // Runs even for an unchanged value, because the range or window may have changed the nob. The
    // message below goes out only on a real change.
    RecomputeNobPosFromValue();
    if (m_nValue != nOldValue)
        SendSliderMovedMessage();
}

int ScrollBarSlider::GetValue()
{
    return m_nValue;
}

bool ScrollBarSlider::IsVertical()
{
    return m_bVertical;
}

void ScrollBarSlider::SetRange(int nMin, int nMax)
{
    m_nMin = nMin;
    // A max below min is raised to min, which leaves an empty range.
    m_nMax = nMax < nMin ? nMin : nMax;
    // Clamps the present value to the new range, and so may post a moved message.
    SetValue(m_nValue);
    InvalidateLayout();
}

void ScrollBarSlider::GetRange(int& nMin, int& nMax)
{
    nMin = m_nMin;
    nMax = m_nMax;
}

// Only stores the window; the nob follows at the next SetValue(), SetSize() or layout.
void ScrollBarSlider::SetRangeWindow(int nRangeWindow)
{
    m_nRangeWindow = nRangeWindow;
}

int ScrollBarSlider::GetRangeWindow()
{
    return m_nRangeWindow;
}

void ScrollBarSlider::SetSize(int nWide, int nTall)
{
    Panel::SetSize(nWide, nTall);
    RecomputeNobPosFromValue();
}

void ScrollBarSlider::GetNobPos(int& nStart, int& nEnd)
{
    nStart = m_nNobStart;
    nEnd = m_nNobEnd;
}

bool ScrollBarSlider::WindowFitsTrack()
{
    int nWide = 0;
    int nTall = 0;
    GetInsideSize(nWide, nTall);
    // The buttons' length counts as track: a slider 31 long with an offset of 34 fits a window of
    // up to 65. A window of 0 or less never fits.
    const float flTrack =
        static_cast<float>(m_nButtonOffset) + static_cast<float>(m_bVertical ? nTall : nWide);
    const float flWindow = static_cast<float>(m_nRangeWindow);
    return flWindow > 0.0f && flWindow <= flTrack;
}

void ScrollBarSlider::SetButtonOffset(int nOffset)
{
    m_nButtonOffset = nOffset;
}

bool ScrollBarSlider::IsSliderVisible()
{
    // Taken in 64 bits, as max less min can exceed an int. A window equal to the range already
    // counts as nothing to scroll.
    const int64_t nRange = static_cast<int64_t>(m_nMax) - m_nMin;
    return nRange > 0 && m_nRangeWindow < nRange;
}

int ScrollBarSlider::CursorAlongTrack()
{
    int x = 0;
    int y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    return m_bVertical ? y : x;
}

bool ScrollBarSlider::IsCursorOverNob()
{
    const int nCursor = CursorAlongTrack();
    // The end is exclusive, matching the test in OnMousePressed().
    return nCursor >= m_nNobStart && nCursor < m_nNobEnd;
}

// ---- Nob and value ----

void ScrollBarSlider::GetTrackMetrics(float& flLength, float& flThickness)
{
    int nWide = 0;
    int nTall = 0;
    GetInsideSize(nWide, nTall);
    // One less than the inside size, so an inside of 17 by 31 gives a vertical slider a length of
    // 30 and a thickness of 16.
    flLength = static_cast<float>((m_bVertical ? nTall : nWide) - 1);
    flThickness = static_cast<float>((m_bVertical ? nWide : nTall) - 1);
}

// Splits the track into the nob and the free space it can travel. With a range of 100, a window of
// 20 and a length of 200, the nob is 40 and the free space 160. The free space turns negative when
// the nob is longer than the track.
void ScrollBarSlider::GetNobMetrics(float flLength, float flThickness, float& flNobLength,
                                    float& flFree)
{
    float flRange = static_cast<float>(static_cast<int64_t>(m_nMax) - m_nMin);
    if (flRange <= 0.0f)
        flRange = 1.0f;
    flNobLength = static_cast<float>(m_nRangeWindow) / flRange * flLength;
    // The nob is never shorter than the bar is thick.
    if (flNobLength < flThickness)
        flNobLength = flThickness;
    flFree = flLength - flNobLength;
}

void ScrollBarSlider::RecomputeNobPosFromValue()
{
    // Without a window the nob has no defined length, so it stays where it is.
    if (m_nRangeWindow <= 0)
        return;
    float flLength = 0.0f;
    float flThickness = 0.0f;
    GetTrackMetrics(flLength, flThickness);
    const float flRange = static_cast<float>(static_cast<int64_t>(m_nMax) - m_nMin);
    const float flWindow = static_cast<float>(m_nRangeWindow);
    // The share of the way from min to the highest value; a window equal to the range would divide
    // by zero. With 0..100, a window of 20 and a value of 40 it is 40 / 80 = 0.5, so on a length
    // of 200 the nob runs from 80 to 120.
    const float flFraction =
        flRange == flWindow
            ? 0.0f
            : static_cast<float>(static_cast<int64_t>(m_nValue) - m_nMin) / (flRange - flWindow);
    float flNobLength = 0.0f;
    float flFree = 0.0f;
    GetNobMetrics(flLength, flThickness, flNobLength, flFree);
    int nStart = TruncToInt(flFree * flFraction);
    int nEnd = TruncToInt(flFree * flFraction + flNobLength);
    // Moves a nob that would pass the end of the track back so that it stops there.
    if (nEnd > TruncToInt(flLength)) {
        nStart = TruncToInt(flFree);
        nEnd = TruncToInt(flLength);
    }
    // An unchanged nob costs no paint.
    if (nStart == m_nNobStart && nEnd == m_nNobEnd)
        return;
    m_nNobStart = nStart;
    m_nNobEnd = nEnd;
    Repaint();
}

// The reverse of RecomputeNobPosFromValue(): a nob start of 80 with 160 free, a range of 100 and a
// window of 20 gives 80 * 80 / 160 = 40.
void ScrollBarSlider::RecomputeValueFromNobPos()
{
    float flLength = 0.0f;
    float flThickness = 0.0f;
    GetTrackMetrics(flLength, flThickness);
    float flRange = static_cast<float>(static_cast<int64_t>(m_nMax) - m_nMin);
    const float flWindow = static_cast<float>(m_nRangeWindow);
    float flOffset = 0.0f;
    if (m_nRangeWindow > 0) {
        if (flRange <= 0.0f)
            flRange = 1.0f;
        float flNobLength = 0.0f;
        float flFree = 0.0f;
        GetNobMetrics(flLength, flThickness, flNobLength, flFree);
        // A nob that fills the track cannot move, so the offset stays 0 and nothing is divided by
        // zero.
        if (flFree != 0.0f)
            flOffset = (flRange - flWindow) * static_cast<float>(m_nNobStart) / flFree;
    } else {
        flOffset = static_cast<float>(static_cast<int64_t>(m_nValue) - m_nMin);
    }
    const float flMin = static_cast<float>(m_nMin);
    int64_t nValue = 0;
    // Rounding to whole pixels could otherwise keep a drag from reaching the last value. In the
    // example above a nob start of 159 gives an offset of 79.5, which is 0.5 short of the end and
    // becomes 80.
    if (std::fabs(flMin + flOffset + flWindow - static_cast<float>(m_nMax)) < flRange * 0.01f) {
        // Within 1 % of the range from the end: the end itself.
        nValue = static_cast<int64_t>(m_nMax) - m_nRangeWindow;
    } else {
        // Rounded to the nearest, also below zero.
        const double dRounded = std::floor(static_cast<double>(flMin + flOffset) + 0.5);
        nValue = dRounded < INT_MIN   ? INT_MIN
                 : dRounded > INT_MAX ? INT_MAX
                                      : static_cast<int64_t>(dRounded);
    }
    // Set directly, not through SetValue(), which would move the nob back to the rounded value in
    // the middle of a drag. The caller has to post the message.
    m_nValue = ClampValue(nValue);
}

// Builds the message for both the slider and the bar that passes it on. It is newly allocated on
// each call, and the callers hand it to PostActionSignal().
KeyValues* ScrollBarSlider::NewPositionMessage(bool bReleased, int nPosition)
{
    static const KeyValuesName s_Moved("ScrollBarSliderMoved");
    static const KeyValuesName s_Released("ScrollBarSliderReleased");
    static const KeyValuesName s_Position("position");
    auto* pMessage = new KeyValues(bReleased ? s_Released : s_Moved);
    pMessage->FindOrNewChild(s_Position)->WriteInt(nullptr, nPosition);
    return pMessage;
}

void ScrollBarSlider::SendSliderMovedMessage()
{
    PostActionSignal(NewPositionMessage(false, m_nValue));
}

void ScrollBarSlider::SendSliderReleasedMessage()
{
    PostActionSignal(NewPositionMessage(true, m_nValue));
}

// ---- Mouse ----

void ScrollBarSlider::UpdateNobHover()
{
    // IsCursorOverNob() looks only along the track, so m_bCursorOver is needed to rule out a
    // cursor beside the slider.
    const bool bHovered = m_bCursorOver && IsCursorOverNob();
    if (bHovered != m_bNobHovered) {
        m_bNobHovered = bHovered;
        Repaint();
    }
}

void ScrollBarSlider::OnCursorMoved(int x, int y)
{
    if (!m_bDragging) {
        UpdateNobHover();
        return;
    }
    // A release that went elsewhere ends the drag at the first move after it.
    if (!g_pTeskInput->IsMouseDown(MOUSE_LEFT)) {
        EndDrag(true);
        return;
    }
    int nWide = 0;
    int nTall = 0;
    GetInsideSize(nWide, nTall);
    const int nTrack = m_bVertical ? nTall : nWide;
    // Measured from the press, not from the last move, so the nob keeps its place under the cursor
    // and comes back correctly after an overshoot.
    const int nDelta = m_bVertical ? y - m_nDragStartY : x - m_nDragStartX;
    m_nNobStart = m_nNobDragStartStart + nDelta;
    m_nNobEnd = m_nNobDragStartEnd + nDelta;
    if (m_nNobEnd > nTrack) {
        // Shifts both ends by the same amount to keep the length: on a track of 201, a nob at
        // 170..210 becomes 161..201.
        m_nNobStart -= m_nNobEnd - nTrack;
        m_nNobEnd = nTrack;
        if (m_bVertical)
            SetValue(SaturateToInt(static_cast<int64_t>(m_nMax) - m_nRangeWindow));
    }
    if (m_nNobStart < 0) {
        // Subtracting the negative start moves the end by the same distance: -10..30 becomes
        // 0..40. The end must be changed before the start is set to 0.
        m_nNobEnd -= m_nNobStart;
        m_nNobStart = 0;
        SetValue(m_nMin);
    }
    // The next layout puts the nob back where the value says.
    InvalidateLayout();
    RecomputeValueFromNobPos();
    // Posted on each drag move, even if the value came out the same.
    SendSliderMovedMessage();
    Repaint();
}

void ScrollBarSlider::OnCursorEntered()
{
    m_bCursorOver = true;
    UpdateNobHover();
}

void ScrollBarSlider::OnCursorExited()
{
    m_bCursorOver = false;
    UpdateNobHover();
}

void ScrollBarSlider::OnMousePressed(MouseCode)
{
    int x = 0;
    int y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    const int nCursor = m_bVertical ? y : x;
    // A press beside the nob pages by one window: with a value of 40, a window of 20 and the nob
    // at 80..120, a press at 50 gives 20 and one at 120 gives 60.
    if (nCursor < m_nNobStart) {
        SetValue(SaturateToInt(static_cast<int64_t>(m_nValue) - m_nRangeWindow));
    } else if (nCursor < m_nNobEnd) {
        m_bDragging = true;
        // Keeps the moves and the release coming while the cursor is outside the slider.
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
        // OnCursorMoved() adds the cursor's distance from the press to these start positions.
        m_nNobDragStartStart = m_nNobStart;
        m_nNobDragStartEnd = m_nNobEnd;
        m_nDragStartX = x;
        m_nDragStartY = y;
        Repaint();
    } else {
        SetValue(SaturateToInt(static_cast<int64_t>(m_nValue) + m_nRangeWindow));
    }
}

void ScrollBarSlider::OnMouseDoublePressed(MouseCode nCode)
{
    OnMousePressed(nCode);
}

void ScrollBarSlider::OnMouseReleased(MouseCode)
{
    if (m_bDragging)
        EndDrag(true);
}

void ScrollBarSlider::OnMouseCaptureLost()
{
    Panel::OnMouseCaptureLost();
    // The capture is already somebody else's: only the drag ends.
    if (m_bDragging)
        EndDrag(false);
}

void ScrollBarSlider::EndDrag(bool bReleaseCapture)
{
    // Cleared before the capture is released, so that an OnMouseCaptureLost() caused by the
    // release finds no drag and posts no second released message.
    m_bDragging = false;
    if (bReleaseCapture)
        g_pTeskInput->SetMouseCapture(0);
    SendSliderReleasedMessage();
    Repaint();
}

// ---- Scheme, layout and painting ----

void ScrollBarSlider::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    SetFgColor(GetSchemeColorOrWhite("ScrollBarSlider.FgColor", pScheme));
    SetBgColor(GetSchemeColorOrWhite("ScrollBarSlider.BgColor", pScheme));
    // Falls back to the background colour, so SetBgColor() has to come first.
    m_NobFocusColor = GetSchemeColor("ScrollBarSlider.NobFocusColor", GetBgColor(), pScheme);
    m_NobDragColor = GetSchemeColor("ScrollBarSlider.NobDragColor", GetBgColor(), pScheme);
    // Stands in for each state whose own border the scheme lacks. It may itself be null, which is
    // why Paint() checks before drawing.
    ITeskBorder* pFallback = pScheme->GetBorder("ScrollBarSliderBorder");
    if (!pFallback)
        pFallback = pScheme->GetBorder("ButtonBorder");
    const char* const borderNames[3] = {"ScrollBarSliderBorder", "ScrollBarSliderBorderHover",
                                        "ScrollBarSliderBorderDragging"};
    for (int i = 0; i < 3; ++i) {
        m_pNobBorders[i] = pScheme->GetBorder(borderNames[i]);
        if (!m_pNobBorders[i])
            m_pNobBorders[i] = pFallback;
    }
    const char* pszInset = pScheme->GetResourceString("ScrollBarSlider.Inset");
    if (pszInset && *pszInset) {
        int nInset = atoi(pszInset);
        if (IsProportional())
            nInset = g_pTeskScheme->ScaleProportional(GetScheme(), nInset);
        // A negative inset becomes 0, as it would make the nob wider than the slider. Without a
        // scheme entry the present inset stays.
        m_nNobInset = nInset < 1 ? 0 : nInset;
    }
}

void ScrollBarSlider::PerformLayout()
{
    // Brings the nob back in line with the value, for example after the layout that a drag
    // requests.
    RecomputeNobPosFromValue();
    Panel::PerformLayout();
}

void ScrollBarSlider::PaintBackground()
{
    int nWide = 0;
    int nTall = 0;
    GetSize(nWide, nTall);
    g_pTeskSurface->SetDrawColor(GetBgColor());
    g_pTeskSurface->FillRect(0, 0, nWide - 1, nTall - 1);
}

void ScrollBarSlider::Paint()
{
    if (!IsSliderVisible())
        return;
    int nWide = 0;
    int nTall = 0;
    GetSize(nWide, nTall);
    Color nobColor = GetFgColor();
    int nBorder = NOB_NORMAL;
    // Dragging comes before hovering, so the nob keeps its drag look when the cursor slips off it.
    if (m_bDragging) {
        nobColor = m_NobDragColor;
        nBorder = NOB_DRAGGING;
    } else if (m_bCursorOver && IsCursorOverNob()) {
        nobColor = m_NobFocusColor;
        nBorder = NOB_HOVER;
    }
    // The inset narrows the nob only across the track; its ends along the track come from the
    // value. A vertical slider 17 wide with an inset of 2 has its nob from x 2 to 15.
    int x0 = m_nNobStart;
    int y0 = m_nNobInset;
    int x1 = m_nNobEnd;
    int y1 = nTall - m_nNobInset;
    if (m_bVertical) {
        x0 = m_nNobInset;
        y0 = m_nNobStart;
        x1 = nWide - m_nNobInset;
        y1 = m_nNobEnd;
    }
    g_pTeskSurface->SetDrawColor(nobColor);
    g_pTeskSurface->FillRect(x0, y0, x1, y1);
    if (m_pNobBorders[nBorder])
        m_pNobBorders[nBorder]->Paint(x0, y0, x1, y1);
}

} // namespace tesk
