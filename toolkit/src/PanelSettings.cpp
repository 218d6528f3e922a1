// Panel resource settings: the layout keys Panel reads and writes, and its field description.
// WriteResourceSettings writes every key ApplyResourceSettings reads, measured against the same
// sizes, so writing a panel's block and applying it again leaves the panel as it was.
#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "corelib/utlsymbol.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Controls.h"
#include "toolkit/Panel.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tesk {

namespace {

// How "usetitlesafe" was given, kept beside the other layout bits of the build-mode flags so
// the writer can give it back: 1, or any larger value.
constexpr uint16_t BUILDMODE_TITLESAFE_NORMAL = 0x0400;
constexpr uint16_t BUILDMODE_TITLESAFE_WIDE = 0x0800;
constexpr uint16_t kAppliedLayoutBits =
    Panel::BUILDMODE_LAYOUT_BITS | BUILDMODE_TITLESAFE_NORMAL | BUILDMODE_TITLESAFE_WIDE;

// atoi without its overflow: out-of-range values stop at the int limits, non-numbers are 0.
int ParseIntText(const char* pszText)
{
    errno = 0;
    const long nValue = std::strtol(pszText, nullptr, 10);
    if (nValue > INT_MAX || (errno == ERANGE && nValue > 0))
        return INT_MAX;
    if (nValue < INT_MIN || (errno == ERANGE && nValue < 0))
        return INT_MIN;
    return static_cast<int>(nValue);
}

int ClampInt(int nValue, int nLow, int nHigh)
{
    return nValue < nLow ? nLow : (nValue > nHigh ? nHigh : nValue);
}

// A percentage of the real screen size, truncated to a pixel. The writer uses the same sum to
// check the text it chooses.
int PercentToPixels(const char* pszPercent, int nReal)
{
    const double flPixels = std::atof(pszPercent) * 0.01 * nReal;
    if (!(flPixels > INT_MIN && flPixels < INT_MAX))
        return flPixels > 0 ? INT_MAX : (flPixels < 0 ? INT_MIN : 0);
    return static_cast<int>(flPixels);
}

// The shortest percentage of nReal that reads back as exactly nPixels.
void FormatPercent(int nPixels, int nReal, char* pszOut, int nOutBytes)
{
    // The middle of the pixel, so the text may be rounded either way and still land in it.
    const double flTarget = (nPixels >= 0 ? nPixels + 0.5 : nPixels - 0.5) * 100.0 / nReal;
    for (int nDecimals = 0; nDecimals <= 9; ++nDecimals) {
        K_Format(pszOut, nOutBytes, "%%%.*f", nDecimals, flTarget);
        if (PercentToPixels(pszOut + 1, nReal) == nPixels)
            return;
    }
}

// The value v whose scaled size is exactly nScaled (the nearest one when no v scales to it).
int UnscaleExact(SchemeHandle hScheme, int nScaled)
{
    const int nGuess = g_pTeskScheme->UnscaleProportional(hScheme, nScaled);
    const int offsets[] = {0, 1, -1, 2, -2};
    for (int nOffset : offsets) {
        if (g_pTeskScheme->ScaleProportional(hScheme, nGuess + nOffset) == nScaled)
            return nGuess + nOffset;
    }
    return nGuess;
}

// The sizes layout values are measured against.
struct LayoutFrame
{
    int m_nScreenWide, m_nScreenTall; // the screen, overridden or not
    int m_nRealWide, m_nRealTall;     // the real screen: percentages
    int m_nAlignWide, m_nAlignTall;   // 'r', 'c' and 'f': the parent's with proportionalToParent
    int m_nParentX, m_nParentY;       // the parent's position with proportionalToParent
};

LayoutFrame GetLayoutFrame(Panel* pPanel, bool bProportionalToParent)
{
    LayoutFrame frame{};
    g_pTeskSurface->GetScreenSize(frame.m_nScreenWide, frame.m_nScreenTall);
    frame.m_nRealWide = frame.m_nScreenWide;
    frame.m_nRealTall = frame.m_nScreenTall;
    if (g_pTeskSurface->IsScreenSizeOverridden()) {
        g_pTeskSurface->SetScreenSizeOverride(false, 0, 0);
        g_pTeskSurface->GetScreenSize(frame.m_nRealWide, frame.m_nRealTall);
        g_pTeskSurface->SetScreenSizeOverride(true, frame.m_nScreenWide, frame.m_nScreenTall);
    }
    frame.m_nAlignWide = frame.m_nScreenWide;
    frame.m_nAlignTall = frame.m_nScreenTall;
    Panel* pParent = pPanel->GetParent();
    if (bProportionalToParent && pParent) {
        pParent->GetSize(frame.m_nAlignWide, frame.m_nAlignTall);
        pParent->GetPos(frame.m_nParentX, frame.m_nParentY);
    }
    return frame;
}

// The title-safe margins of a panel and the sides that keep none.
struct TitleSafe
{
    bool m_bOn = false;
    int m_nInsetX = 0, m_nInsetY = 0;
    bool m_bLeftExempt = false, m_bRightExempt = false;
    bool m_bTopExempt = false, m_bBottomExempt = false;

    int FilledSidesX() const { return (m_bLeftExempt ? 0 : 1) + (m_bRightExempt ? 0 : 1); }
    int FilledSidesY() const { return (m_bTopExempt ? 0 : 1) + (m_bBottomExempt ? 0 : 1); }
};

TitleSafe GetTitleSafe(const LayoutFrame& frame, uint16_t nBuildModeFlags)
{
    TitleSafe safe;
    const bool bGiven = (nBuildModeFlags & (BUILDMODE_TITLESAFE_NORMAL | BUILDMODE_TITLESAFE_WIDE));
    if (!bGiven || GetPanelTestTitleSafe().GetInt() == 0)
        return safe;
    const double flFraction = (nBuildModeFlags & BUILDMODE_TITLESAFE_WIDE) ? 0.075 : 0.05;
    safe.m_bOn = true;
    safe.m_nInsetX = static_cast<int>(frame.m_nRealWide * flFraction);
    safe.m_nInsetY = static_cast<int>(frame.m_nRealTall * flFraction);
    int nOverrideWide = 0, nOverrideTall = 0;
    g_pTeskSurface->GetScreenSizeOverride(nOverrideWide, nOverrideTall);
    if (frame.m_nAlignWide != frame.m_nRealWide) {
        safe.m_bRightExempt = nOverrideWide == frame.m_nParentX;
        safe.m_bLeftExempt = !safe.m_bRightExempt;
    }
    if (frame.m_nAlignTall != frame.m_nRealTall) {
        safe.m_bBottomExempt = nOverrideTall == frame.m_nParentY;
        safe.m_bTopExempt = !safe.m_bBottomExempt;
    }
    return safe;
}

// One of the four layout values: its key, the prefix measuring from the far edge ('r' for a
// position, 'f' for a size) and, for positions, the centre prefix, with their flag bits.
struct LayoutAxis
{
    const char* m_pszKey;
    bool m_bHorizontal; // measured against widths
    char m_cFar;
    uint16_t m_nFarBit;
    uint16_t m_nCentreBit; // 0 for sizes
};

constexpr LayoutAxis kXPos = {"xpos", true, 'r', Panel::BUILDMODE_XPOS_RIGHT,
                              Panel::BUILDMODE_XPOS_CENTER};
constexpr LayoutAxis kYPos = {"ypos", false, 'r', Panel::BUILDMODE_YPOS_BOTTOM,
                              Panel::BUILDMODE_YPOS_CENTER};
constexpr LayoutAxis kWide = {"wide", true, 'f', Panel::BUILDMODE_WIDE_FILL, 0};
constexpr LayoutAxis kTall = {"tall", false, 'f', Panel::BUILDMODE_TALL_FILL, 0};

// Layout values, as written and as they come out, stop this far from 0: far off any screen, and
// what is added to them on the way (a parent's size, a margin, the proportional scale, the
// panel store's sums of positions and sizes) stays within int.
constexpr int kLayoutValueLimit = 1 << 24;

// Reads one value in pixels and records its prefix in the flags. A percentage seen once makes
// every later value without a prefix a percentage too.
int ReadLayoutValue(const char* pszText, const LayoutAxis& axis, const LayoutFrame& frame,
                    bool bProportional, SchemeHandle hScheme, uint16_t& nFlags)
{
    const int nAlign = axis.m_bHorizontal ? frame.m_nAlignWide : frame.m_nAlignTall;
    const int nReal = axis.m_bHorizontal ? frame.m_nRealWide : frame.m_nRealTall;
    const char cFirst = *pszText >= 'A' && *pszText <= 'Z' ? *pszText - 'A' + 'a' : *pszText;
    const char* pszRest = pszText;
    if (cFirst == '%') {
        nFlags |= Panel::BUILDMODE_PERCENT;
        ++pszRest;
    } else if (cFirst == axis.m_cFar) {
        nFlags |= axis.m_nFarBit;
        ++pszRest;
    } else if (axis.m_nCentreBit && cFirst == 'c') {
        nFlags |= axis.m_nCentreBit;
        ++pszRest;
    }
    int nValue = ClampInt(ParseIntText(pszRest), -kLayoutValueLimit, kLayoutValueLimit);
    if (bProportional && !(nFlags & Panel::BUILDMODE_PERCENT))
        nValue = g_pTeskScheme->ScaleProportional(hScheme, nValue);
    int nPixels = nValue;
    if (nFlags & axis.m_nFarBit)
        nPixels = nAlign - nValue;
    else if (axis.m_nCentreBit && (nFlags & axis.m_nCentreBit))
        nPixels = nValue + nAlign / 2;
    else if (nFlags & Panel::BUILDMODE_PERCENT)
        nPixels = PercentToPixels(pszRest, nReal);
    return ClampInt(nPixels, -kLayoutValueLimit, kLayoutValueLimit);
}

// Writes one value so that ReadLayoutValue gives nPixels back. bScaled tells whether the reader
// will scale the number (a proportional panel before the first percentage of the block).
// Returns whether the value was written as a percentage.
bool WriteLayoutValue(KeyValues* pBlock, const LayoutAxis& axis, int nPixels,
                      const LayoutFrame& frame, bool bScaled, SchemeHandle hScheme, uint16_t nFlags)
{
    const int nAlign = axis.m_bHorizontal ? frame.m_nAlignWide : frame.m_nAlignTall;
    const int nReal = axis.m_bHorizontal ? frame.m_nRealWide : frame.m_nRealTall;
    auto unscaled = [bScaled, hScheme](int nValue) {
        return bScaled ? UnscaleExact(hScheme, nValue) : nValue;
    };
    char szText[32];
    if (nFlags & axis.m_nFarBit) {
        K_Format(szText, sizeof(szText), "%c%d", axis.m_cFar, unscaled(nAlign - nPixels));
    } else if (axis.m_nCentreBit && (nFlags & axis.m_nCentreBit)) {
        K_Format(szText, sizeof(szText), "c%d", unscaled(nPixels - nAlign / 2));
    } else if (nFlags & Panel::BUILDMODE_PERCENT) {
        FormatPercent(nPixels, nReal, szText, sizeof(szText));
        pBlock->WriteString(axis.m_pszKey, szText);
        return true;
    } else {
        pBlock->WriteInt(axis.m_pszKey, unscaled(nPixels));
        return false;
    }
    pBlock->WriteString(axis.m_pszKey, szText);
    return false;
}

// Title-safe margins move a position inwards: a right-measured one from the right side, any
// other one that is not centred from the left side. nSign -1 takes the move back.
int TitleSafePosition(int nPos, bool bFar, bool bCentred, int nInset, bool bNearExempt,
                      bool bFarExempt, int nSign)
{
    if (bFar)
        return bFarExempt ? nPos : nPos - nSign * nInset;
    if (!bCentred && !bNearExempt)
        return nPos + nSign * nInset;
    return nPos;
}

// The default offsets of the pinned and the unpinned corner, measured from the parent's corners.
void DefaultPinOffsets(int nCorner, int x, int y, int w, int t, int pw, int ph, int pinned[2],
                       int unpinned[2])
{
    const int nRight = x + w - pw;
    const int nBottom = y + t - ph;
    const int table[5][4] = {
        {x, y, nRight, nBottom}, // top-left
        {nRight, y, x, nBottom}, // top-right
        {x, nBottom, nRight, y}, // bottom-left
        {nRight, nBottom, x, y}, // bottom-right
        {0, 0, 0, 0},            // none
    };
    const int* pRow = table[nCorner >= 0 && nCorner < 4 ? nCorner : 4];
    pinned[0] = pRow[0];
    pinned[1] = pRow[1];
    unpinned[0] = pRow[2];
    unpinned[1] = pRow[3];
}

int ToInt16(int nValue)
{
    return ClampInt(nValue, INT16_MIN, INT16_MAX);
}

constexpr const char* kNavKeys[4] = {"navUp", "navDown", "navLeft", "navRight"};
constexpr const char* kPinnedKeys[2] = {"PinnedCornerOffsetX", "PinnedCornerOffsetY"};
constexpr const char* kUnpinnedKeys[2] = {"UnpinnedCornerOffsetX", "UnpinnedCornerOffsetY"};

} // namespace

// ---- Reading ----

void Panel::ApplyResourceSettings(KeyValues* pBlock)
{
    if (m_nSettingsFlags & SETTINGS_FROZEN)
        return;
    if (HasFlag(PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED))
        InitAnimationVariables(this, GetAnimationMap());
    ApplyAnimationVariables(this, GetAnimationMap(), pBlock);

    uint16_t nFlags = static_cast<uint16_t>(m_nBuildModeFlags & ~kAppliedLayoutBits);
    if (pBlock->ReadInt("proportionalToParent", 0) == 1)
        nFlags |= BUILDMODE_PROPORTIONAL_TO_PARENT;
    const int nTitleSafe = pBlock->ReadInt("usetitlesafe", 0);
    if (nTitleSafe > 0)
        nFlags |= nTitleSafe == 1 ? BUILDMODE_TITLESAFE_NORMAL : BUILDMODE_TITLESAFE_WIDE;
    const LayoutFrame frame = GetLayoutFrame(this, nFlags & BUILDMODE_PROPORTIONAL_TO_PARENT);
    const TitleSafe safe = GetTitleSafe(frame, nFlags);
    const bool bProportional = IsProportional();
    const SchemeHandle hScheme = GetScheme();

    // Missing values keep the current ones.
    auto read = [&](const LayoutAxis& axis, int& nValue) {
        if (KeyValues* pValue = pBlock->FindChild(axis.m_pszKey))
            nValue =
                ReadLayoutValue(pValue->ReadString(), axis, frame, bProportional, hScheme, nFlags);
    };
    int x = 0, y = 0;
    GetPos(x, y);
    read(kXPos, x);
    read(kYPos, y);
    if (safe.m_bOn) {
        x = TitleSafePosition(x, nFlags & BUILDMODE_XPOS_RIGHT, nFlags & BUILDMODE_XPOS_CENTER,
                              safe.m_nInsetX, safe.m_bLeftExempt, safe.m_bRightExempt, 1);
        y = TitleSafePosition(y, nFlags & BUILDMODE_YPOS_BOTTOM, nFlags & BUILDMODE_YPOS_CENTER,
                              safe.m_nInsetY, safe.m_bTopExempt, safe.m_bBottomExempt, 1);
    }
    ApplyNavigationNames(pBlock);
    g_pTeskPanel->SetPos(GetPanelHandle(), x, y);
    if (pBlock->FindChild("zpos"))
        g_pTeskPanel->SetZPos(GetPanelHandle(), pBlock->ReadInt("zpos"));

    int w = 0, t = 0;
    GetSize(w, t);
    read(kWide, w);
    read(kTall, t);
    if (safe.m_bOn && (nFlags & BUILDMODE_WIDE_FILL))
        w -= safe.m_nInsetX * safe.FilledSidesX();
    if (safe.m_bOn && (nFlags & BUILDMODE_TALL_FILL))
        t -= safe.m_nInsetY * safe.FilledSidesY();
    g_pTeskPanel->SetSize(GetPanelHandle(), w, t);
    m_nBuildModeFlags = nFlags;

    ApplyPinning(pBlock, x, y, w, t);
    if (pBlock->ReadInt("IgnoreScheme", 0) != 0)
        ApplyPendingScheme();
    ApplyStateSettings(pBlock);
    ApplyOverrideColors(pBlock);
    Repaint();
}

void Panel::ApplyNavigationNames(KeyValues* pBlock)
{
    CUtlHeapString* names[4] = {&m_NavUpName, &m_NavDownName, &m_NavLeftName, &m_NavRightName};
    SafePanelHandle* handles[4] = {&m_hNavUp, &m_hNavDown, &m_hNavLeft, &m_hNavRight};
    if (!GetParentHandle())
        return;
    for (int i = 0; i < 4; ++i) {
        const char* pszName = pBlock->ReadString(kNavKeys[i], "");
        if (!*pszName)
            continue;
        *names[i] = pszName;
        handles[i]->Clear();
    }
}

void Panel::ApplyPinning(KeyValues* pBlock, int x, int y, int w, int t)
{
    int nResize = pBlock->ReadInt("AutoResize", 0);
    int nCorner = pBlock->ReadInt("PinCorner", 4);
    if (nResize < 0 || nResize > 3)
        nResize = 0;
    if (nCorner < 0 || nCorner > 4)
        nCorner = 4;
    int pw = w, ph = t;
    if (Panel* pParent = GetParent())
        pParent->GetSize(pw, ph);
    int pinned[2], unpinned[2];
    DefaultPinOffsets(nCorner, x, y, w, t, pw, ph, pinned, unpinned);
    const bool bProportional = IsProportional();
    const SchemeHandle hScheme = GetScheme();
    auto readOffset = [&](const char* pszKey, int& nOffset) {
        if (!pBlock->FindChild(pszKey))
            return;
        nOffset = pBlock->ReadInt(pszKey);
        if (bProportional)
            nOffset = g_pTeskScheme->ScaleProportional(hScheme, nOffset);
    };
    for (int i = 0; i < 2; ++i) {
        readOffset(kPinnedKeys[i], pinned[i]);
        readOffset(kUnpinnedKeys[i], unpinned[i]);
    }
    if (nResize == 0)
        unpinned[0] = unpinned[1] = 0;
    SetAutoResize(nCorner, nResize, ToInt16(pinned[0]), ToInt16(pinned[1]), ToInt16(unpinned[0]),
                  ToInt16(unpinned[1]));
}

void Panel::ApplyStateSettings(KeyValues* pBlock)
{
    const int nVisible = pBlock->ReadInt("visible", 1);
    if (nVisible == 0 || nVisible == 1)
        SetVisible(nVisible == 1);
    SetEnabled(pBlock->ReadInt("enabled", 1) != 0);
    SetTabPosition(pBlock->ReadInt("tabPosition", 0));
    const char* pszTooltip = pBlock->ReadString("tooltiptext", "");
    if (*pszTooltip)
        GetTooltip()->SetText(pszTooltip);
    const int nPaintBackground = pBlock->ReadInt("paintbackground", -1);
    if (nPaintBackground >= 0)
        SetPaintBackgroundEnabled(nPaintBackground != 0);
    const int nPaintBorder = pBlock->ReadInt("paintborder", -1);
    if (nPaintBorder >= 0)
        SetPaintBorderEnabled(nPaintBorder != 0);
    const char* pszBorder = pBlock->ReadString("border", "");
    if (*pszBorder) {
        ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme());
        SetBorder(pScheme ? pScheme->GetBorder(pszBorder) : nullptr);
        // Without a scheme yet, the name waits for the scheme application to find the border.
        if (!pScheme)
            m_BorderName = CUtlName(pszBorder);
    }
    if (KeyValues* pFieldName = pBlock->FindChild("fieldName"))
        SetName(pFieldName->ReadString());
    const int nRounded = pBlock->ReadInt("RoundedCorners", -1);
    if (nRounded >= 0)
        SetRoundedCorners(ClampInt(nRounded, 0, 15));
    const char* pszSibling = pBlock->ReadString("pin_to_sibling", "");
    auto siblingCorner = [pBlock](const char* pszKey) {
        const int nCorner = pBlock->ReadInt(pszKey, 0);
        return nCorner >= 0 && nCorner <= 3 ? nCorner : 0;
    };
    PinToSibling(*pszSibling ? pszSibling : nullptr, siblingCorner("pin_corner_to_sibling"),
                 siblingCorner("pin_to_sibling_corner"));
}

// A colour given as numbers is kept as such; a name is looked up in the scheme now and again at
// every later scheme application.
void Panel::ApplyOverrideColors(KeyValues* pBlock)
{
    ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme());
    for (int i = 0; i < m_OverrideColors.Count(); ++i) {
        OverrideColorEntry& entry = m_OverrideColors[i];
        KeyValues* pValue = pBlock->FindChild(entry.m_pszKey);
        if (!pValue)
            continue;
        const char* pszText = pValue->ReadString();
        const bool bNamed = pValue->ValueType() != KeyValues::TYPE_COLOR && *pszText &&
                            !(*pszText >= '0' && *pszText <= '9');
        entry.m_OverrideColor = pValue->ReadColor(nullptr, Color(0, 0, 0, 0));
        entry.m_SchemeColorName =
            bNamed ? GetPanelResourceNames().AddString(pszText) : UTL_INVALID_NAME;
        entry.m_bOverridden = true;
        *entry.m_pColor = bNamed && pScheme ? pScheme->GetColor(pszText, entry.m_OverrideColor)
                                            : entry.m_OverrideColor;
    }
}

void Panel::FreezeResourceSettings(int nValue)
{
    g_pTeskPanel->SetPanelState(GetPanelHandle(), nValue);
    m_nSettingsFlags |= SETTINGS_FROZEN;
}

// ---- Writing ----

void Panel::WriteResourceSettings(KeyValues* pBlock)
{
    pBlock->WriteString("ControlName", GetClassName());
    pBlock->WriteString("fieldName", GetName());

    const uint16_t nFlags = m_nBuildModeFlags;
    const LayoutFrame frame = GetLayoutFrame(this, nFlags & BUILDMODE_PROPORTIONAL_TO_PARENT);
    const TitleSafe safe = GetTitleSafe(frame, nFlags);
    const bool bProportional = IsProportional();
    const SchemeHandle hScheme = GetScheme();
    // The reader scales numbers on proportional panels until it meets the first percentage.
    bool bPercentWritten = false;
    auto write = [&](const LayoutAxis& axis, int nPixels) {
        bPercentWritten |= WriteLayoutValue(pBlock, axis, nPixels, frame,
                                            bProportional && !bPercentWritten, hScheme, nFlags);
    };

    int x = 0, y = 0;
    GetPos(x, y);
    if (safe.m_bOn) {
        x = TitleSafePosition(x, nFlags & BUILDMODE_XPOS_RIGHT, nFlags & BUILDMODE_XPOS_CENTER,
                              safe.m_nInsetX, safe.m_bLeftExempt, safe.m_bRightExempt, -1);
        y = TitleSafePosition(y, nFlags & BUILDMODE_YPOS_BOTTOM, nFlags & BUILDMODE_YPOS_CENTER,
                              safe.m_nInsetY, safe.m_bTopExempt, safe.m_bBottomExempt, -1);
    }
    write(kXPos, x);
    write(kYPos, y);
    if (m_pTooltip && *m_pTooltip->GetText())
        pBlock->WriteString("tooltiptext", m_pTooltip->GetText());

    int w = 0, t = 0;
    GetSize(w, t);
    if (GetZPos() != 0)
        pBlock->WriteInt("zpos", GetZPos());
    if (safe.m_bOn && (nFlags & BUILDMODE_WIDE_FILL))
        w += safe.m_nInsetX * safe.FilledSidesX();
    if (safe.m_bOn && (nFlags & BUILDMODE_TALL_FILL))
        t += safe.m_nInsetY * safe.FilledSidesY();
    write(kWide, w);
    write(kTall, t);
    if (nFlags & BUILDMODE_PROPORTIONAL_TO_PARENT)
        pBlock->WriteInt("proportionalToParent", 1);
    if (nFlags & (BUILDMODE_TITLESAFE_NORMAL | BUILDMODE_TITLESAFE_WIDE))
        pBlock->WriteInt("usetitlesafe", (nFlags & BUILDMODE_TITLESAFE_WIDE) ? 2 : 1);

    WritePinning(pBlock);
    WriteStateSettings(pBlock);
}

void Panel::WritePinning(KeyValues* pBlock)
{
    const int nCorner = GetPinCorner();
    const int nResize = GetAutoResize();
    pBlock->WriteInt("AutoResize", nResize);
    pBlock->WriteInt("PinCorner", nCorner);
    const bool bProportional = IsProportional();
    const SchemeHandle hScheme = GetScheme();
    auto writeOffset = [&](const char* pszKey, int nOffset) {
        pBlock->WriteInt(pszKey, bProportional ? UnscaleExact(hScheme, nOffset) : nOffset);
    };
    if (nCorner != 4 || m_nPinDeltaX != 0 || m_nPinDeltaY != 0) {
        writeOffset(kPinnedKeys[0], m_nPinDeltaX);
        writeOffset(kPinnedKeys[1], m_nPinDeltaY);
    }
    if (nResize != 0) {
        writeOffset(kUnpinnedKeys[0], m_nResizeDeltaX);
        writeOffset(kUnpinnedKeys[1], m_nResizeDeltaY);
    }
    pBlock->WriteInt("RoundedCorners", m_nRoundedCorners);
    pBlock->WriteString("pin_to_sibling", m_pszPinToSibling ? m_pszPinToSibling : "");
    pBlock->WriteInt("pin_corner_to_sibling", m_nPinCornerToSibling);
    pBlock->WriteInt("pin_to_sibling_corner", m_nPinToSiblingCorner);
}

void Panel::WriteStateSettings(KeyValues* pBlock)
{
    pBlock->WriteInt("visible", IsVisible() ? 1 : 0);
    pBlock->WriteInt("enabled", IsEnabled() ? 1 : 0);
    pBlock->WriteInt("tabPosition", GetTabPosition());
    pBlock->WriteInt("paintbackground", HasFlag(PANEL_PAINT_BACKGROUND) ? 1 : 0);
    pBlock->WriteInt("paintborder", HasFlag(PANEL_PAINT_BORDER) ? 1 : 0);
    if (m_pBorder && m_BorderName.IsValid())
        pBlock->WriteString("border", m_BorderName.String());
    const CUtlHeapString* names[4] = {&m_NavUpName, &m_NavDownName, &m_NavLeftName,
                                      &m_NavRightName};
    for (int i = 0; i < 4; ++i) {
        if (!names[i]->IsEmpty())
            pBlock->WriteString(kNavKeys[i], names[i]->Text());
    }
    for (int i = 0; i < m_OverrideColors.Count(); ++i) {
        const OverrideColorEntry& entry = m_OverrideColors[i];
        if (!entry.m_bOverridden)
            continue;
        if (entry.m_SchemeColorName != UTL_INVALID_NAME) {
            pBlock->WriteString(entry.m_pszKey,
                                GetPanelResourceNames().String(entry.m_SchemeColorName));
            continue;
        }
        const Color& color = entry.m_OverrideColor;
        char szColor[32];
        K_Format(szColor, sizeof(szColor), "%d %d %d %d", color.r(), color.g(), color.b(),
                 color.a());
        pBlock->WriteString(entry.m_pszKey, szColor);
    }
}

const char* Panel::DescribeResourceSettings()
{
    return "string fieldName, int xpos, int ypos, int wide, int tall, bool visible, bool enabled, "
           "int tabPosition, corner pinCorner, autoresize autoResize, string tooltiptext";
}

// ---- Field description ----

const PanelFieldTable* Panel::GetFieldDescriptions()
{
    // Type codes: 5 text, 8 colour, 2 integer.
    static const PanelFieldDescription s_Rows[] = {
        {"panel name", "NONE", 5, [](Panel* p) -> void* { return &p->m_Name; }, 0, 0},
        {"foreground color", "255 255 255 255", 8, [](Panel* p) -> void* { return &p->m_clrFg; },
         sizeof(Color), 0},
        {"background color", "255 255 255 255", 8, [](Panel* p) -> void* { return &p->m_clrBg; },
         sizeof(Color), 0},
        {"pin delta x", "0", 2, [](Panel* p) -> void* { return &p->m_nPinDeltaX; }, 2, 0},
        {"pin delta y", "0", 2, [](Panel* p) -> void* { return &p->m_nPinDeltaY; }, 2, 0},
        {"resize delta x", "0", 2, [](Panel* p) -> void* { return &p->m_nResizeDeltaX; }, 2, 0},
        {"resize delta y", "0", 2, [](Panel* p) -> void* { return &p->m_nResizeDeltaY; }, 2, 0},
        {"build mode flags", "0", 2, [](Panel* p) -> void* { return &p->m_nBuildModeFlags; }, 2, 0},
        {"pin corner", "4", 2, [](Panel* p) -> void* { return &p->m_nPinCornerAndResize; }, 1,
         0x0F},
        {"auto resize direction", "0", 2,
         [](Panel* p) -> void* { return &p->m_nPinCornerAndResize; }, 1, 0xF0},
        {"tab position", "0", 2, [](Panel* p) -> void* { return &p->m_nTabPosition; }, 1, 0},
        {"use scheme colors", "0", 2, [](Panel* p) -> void* { return &p->m_nSettingsFlags; }, 1,
         SETTINGS_USE_SCHEME_COLORS},
        {"should PostActionSignals", "0", 2, [](Panel* p) -> void* { return &p->m_nSettingsFlags; },
         1, SETTINGS_ACTION_SIGNALS_BLOCKED},
        {nullptr, nullptr, 0, nullptr, 0, 0},
    };
    static const PanelFieldTable s_Table = {s_Rows, nullptr};
    return &s_Table;
}

} // namespace tesk
