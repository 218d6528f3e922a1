/*
 * Draws text, alone or in a row with other images, aligned inside a panel, and can stand in for
 * another control by passing focus to it. The row is a list of entries, one of which is normally
 * the text image that the label owns. ComputeAlignment measures the row, PerformLayout fits the
 * text into the width left over, and Paint walks the list from left to right. Setting text finds
 * its hot key and arms automatic sizing, which runs as a separate step because sizes depend on a
 * font that may arrive only with the scheme.
 */
#include "toolkit/Label.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cwctype>
#include <memory>

namespace tesk {

namespace {

// The layout file's names of the nine alignments, in Alignment order.
constexpr const char* ALIGNMENT_NAMES[] = {"north-west", "north",  "north-east",
                                           "west",       "center", "east",
                                           "south-west", "south",  "south-east"};
constexpr int ALIGNMENT_COUNT = 9;

bool IsWestColumn(int nAlignment)
{
    return nAlignment == Label::ALIGN_NORTHWEST || nAlignment == Label::ALIGN_WEST ||
           nAlignment == Label::ALIGN_SOUTHWEST;
}

bool IsCentreColumn(int nAlignment)
{
    return nAlignment == Label::ALIGN_NORTH || nAlignment == Label::ALIGN_CENTER ||
           nAlignment == Label::ALIGN_SOUTH;
}

bool IsEastColumn(int nAlignment)
{
    return nAlignment == Label::ALIGN_NORTHEAST || nAlignment == Label::ALIGN_EAST ||
           nAlignment == Label::ALIGN_SOUTHEAST;
}

// Relies on west, center and east being neighbours in the Alignment enum.
bool IsMiddleRow(int nAlignment)
{
    return nAlignment >= Label::ALIGN_WEST && nAlignment <= Label::ALIGN_EAST;
}

// Both the key found in the text and the key being looked up pass through here, so matching
// ignores case.
kchar LowerHotkey(kchar ch)
{
    return K_IsWideAlphaNumeric(ch) ? static_cast<kchar>(std::towlower(static_cast<wint_t>(ch)))
                                    : ch;
}

// The output size is in bytes, not characters, for both conversions.
void ToWide(const char* pszText, kchar* pwszOut, int nOutBytes)
{
    if (g_pLocalize)
        g_pLocalize->ConvertAnsiToUnicode(pszText, pwszOut, nOutBytes);
    else
        K_UTF8ToUnicode(pszText, pwszOut, nOutBytes);
}

// Returns null while there is no scheme manager, so callers check the result.
ITeskScheme* SchemeOf(Panel* pPanel)
{
    return g_pTeskScheme ? g_pTeskScheme->GetSchemeData(pPanel->GetScheme()) : nullptr;
}

} // namespace

const char* Label::GetAlignmentName(int nAlignment)
{
    return nAlignment >= 0 && nAlignment < ALIGNMENT_COUNT ? ALIGNMENT_NAMES[nAlignment] : nullptr;
}

// Returns -1 for an unknown, empty or null name, which ApplyResourceSettings takes as leaving the
// alignment alone.
int Label::FindAlignment(const char* pszName)
{
    for (int i = 0; i < ALIGNMENT_COUNT; ++i) {
        if (K_CompareNoCase(pszName ? pszName : "", ALIGNMENT_NAMES[i]) == 0)
            return i;
    }
    return -1;
}

void Label::DeclareClassMaps(ClassMapBuilder<Label>& maps)
{
    maps.Message<&Label::OnSetText>("SetText", nullptr);
    maps.Message<&Label::OnHotkey>("Hotkey");
    maps.Message<&Label::OnDialogVariables>("DialogVariables", nullptr);
}

// ---- Construction ----

Label::Label(Panel* pParent, const char* pszName, const char* pszText) : Panel(pParent, pszName)
{
    Init();
    SetText(pszText);
}

Label::Label(Panel* pParent, const char* pszName, const kchar* pwszText) : Panel(pParent, pszName)
{
    Init();
    SetTextWide(pwszText);
}

// The text image starts empty so that setting the text also sets the hot key.
void Label::Init()
{
    RegisterClassMapsOnce();
    m_pTextImage = new TextImage(u"");
    m_pTextImage->SetColor(Color(0, 0, 0, 0));
    m_Images.AddToTail(LabelImageEntry{m_pTextImage, 0, -1, -1});
    m_iTextImageIndex = 0;
    AddOverridableColor("disabledFgColor1_override", &m_DisabledFgColor1);
    AddOverridableColor("disabledFgColor2_override", &m_DisabledFgColor2);
}

// The text image is the one entry the label deletes; other images stay with whoever set them.
Label::~Label()
{
    delete m_pTextImage;
    delete[] m_pszAssociateName;
    delete[] m_pszFontName;
}

const PanelFieldTable* Label::GetFieldDescriptions()
{
    // The label adds no fields of its own: the single empty row ends the list and the table links
    // on to the base class's.
    static const PanelFieldDescription s_Rows[] = {{nullptr, nullptr, 0, nullptr, 0, 0}};
    static const PanelFieldTable s_Table{s_Rows, Panel::GetFieldDescriptions()};
    return &s_Table;
}

// ---- Text ----

void Label::SetTextWide(const kchar* pwszText, bool bClearUnlocalizedSymbol)
{
    // Armed before the comparison, so even unchanged text leaves a size pending for a later
    // layout.
    ArmAutoSizes();
    if (!pwszText)
        pwszText = u"";
    const int nLength = K_WideStringLength(pwszText);
    // One character more than the new text: a longer current text cannot compare equal.
    kchar wszSmall[256];
    std::unique_ptr<kchar[]> pLarge;
    kchar* pwszCurrent = wszSmall;
    // For "Open" the length is 4 and six characters are read back: the text, one extra and the
    // terminator. Texts of up to 254 characters fit the stack buffer.
    if (nLength + 2 > 256) {
        pLarge = std::make_unique<kchar[]>(static_cast<size_t>(nLength) + 2);
        pwszCurrent = pLarge.get();
    }
    m_pTextImage->GetText(pwszCurrent, (nLength + 2) * static_cast<int>(sizeof(kchar)));
    if (K_CompareWide(pwszCurrent, pwszText) == 0)
        return;
    m_pTextImage->SetText(pwszText, bClearUnlocalizedSymbol);
    SetHotkey(CalculateHotkey(pwszText));
    InvalidateLayout();
    Repaint();
}

void Label::SetText(const char* pszText)
{
    if (!pszText)
        pszText = "";
    m_pTextImage->SetText(pszText);
    // The hot key has to come from the text a token stands for: "#Save" found as "&Save" gives s.
    // A token that is not found is searched as it is written.
    const kchar* pwszLocalized =
        pszText[0] == '#' && g_pLocalize ? g_pLocalize->Find(pszText) : nullptr;
    SetHotkey(pwszLocalized ? CalculateHotkey(pwszLocalized) : CalculateHotkey(pszText));
    // Sizes are applied at once here, while SetTextWide leaves them to the next layout.
    ArmAutoSizes();
    ApplyPendingAutoSizes();
    InvalidateLayout();
    Repaint();
}

void Label::GetTextWide(kchar* pwszBuffer, int nBufferBytes)
{
    m_pTextImage->GetText(pwszBuffer, nBufferBytes);
}

void Label::GetText(char* pszBuffer, int nBufferBytes)
{
    m_pTextImage->GetText(pszBuffer, nBufferBytes);
}

// Narrow and wide strings go to their own setters; a missing or differently typed "text" changes
// nothing.
void Label::OnSetText(KeyValues* pParams)
{
    if (!pParams)
        return;
    switch (pParams->ValueType("text")) {
        case KeyValues::TYPE_STRING:
            SetText(pParams->ReadString("text"));
            break;
        case KeyValues::TYPE_WSTRING:
            SetTextWide(pParams->ReadWideString("text"), false);
            break;
        default:
            break;
    }
}

void Label::OnDialogVariables(KeyValues* pVariables)
{
    const StringIndex_t nIndex = m_pTextImage->GetUnlocalizedTextSymbol();
    // Only text that came from a localization token can be built again with variables.
    if (nIndex == INVALID_LOCALIZE_STRING_INDEX || !g_pLocalize)
        return;
    kchar wszText[1024];
    g_pLocalize->ConstructStringFromIndex(wszText, sizeof(wszText), nIndex, pVariables);
    // The token's symbol is kept, so the next set of variables can fill the same text again.
    SetTextWide(wszText, false);
}

// ---- Hot keys and the associated control ----

kchar Label::CalculateHotkey(const kchar* pwszText)
{
    if (!pwszText)
        return 0;
    for (const kchar* p = pwszText; *p; ++p) {
        if (*p != '&')
            continue;
        // A doubled ampersand is skipped as a pair, so "R&&D &Open" gives o. A single one before a
        // space or a sign is passed over and the search goes on.
        if (p[1] == '&') {
            ++p;
            continue;
        }
        if (K_IsWideAlphaNumeric(p[1]))
            return LowerHotkey(p[1]);
    }
    return 0;
}

// Narrow texts are UTF-8, so a hot key beyond ASCII is found in the wide form.
kchar Label::CalculateHotkey(const char* pszText)
{
    if (!pszText)
        return 0;
    kchar wszText[1024];
    ToWide(pszText, wszText, sizeof(wszText));
    return CalculateHotkey(wszText);
}

// The key is stored as given, while FindHotkeyPanel lowers the key it looks for, so a letter
// should be passed in lower case.
void Label::SetHotkey(kchar chHotkey)
{
    m_chHotKey = chHotkey;
}

kchar Label::GetHotkey()
{
    return m_chHotKey;
}

// Zero means that there is no hot key; testing for it keeps a zero key from matching a label
// without one.
Panel* Label::FindHotkeyPanel(kchar hotkey)
{
    return m_chHotKey != 0 && LowerHotkey(hotkey) == m_chHotKey ? this : nullptr;
}

// A label associated with itself would pass the focus back to itself without end, so that request
// clears the link, as null does.
void Label::SetAssociatedControl(Panel* pControl)
{
    if (pControl && pControl != this) {
        m_hAssociate.Set(pControl);
        // From now on the label has frame work: watching whether the focus is inside the control.
        MarkFrameBusy();
    } else {
        m_hAssociate.Clear();
    }
}

Panel* Label::GetAssociatedControl()
{
    return m_hAssociate.Get();
}

bool Label::IsAssociateFocused()
{
    Panel* pControl = GetAssociatedControl();
    return pControl && pControl->HasFocusWithin();
}

// Asks for a repaint when the focus state last painted no longer holds; PaintTextImage then
// records the new state, which ends the repaints. The qualified call uses the label's own test
// even if a subclass overrides it.
void Label::OnFrameUpdate()
{
    Panel::OnFrameUpdate();
    // Nothing else tells the label that the focus came into its associated control or left it.
    if (Label::HasOwnFrameWork())
        Repaint();
}

// The focus within the associated control changes only with the focus or the tree, and the UI
// core brings every panel back into the frame walk then; enabling the label repaints it.
bool Label::HasOwnFrameWork()
{
    // PaintTextImage records the state only for an enabled label. Without the IsEnabled test a
    // disabled label could differ from the recorded state and repaint on every frame.
    return m_hAssociate.IsSet() && IsEnabled() && IsAssociateFocused() != m_bShownAssociateFocused;
}

// In build mode a click or hot key leaves the focus where it is.
void Label::FocusAssociatedControl()
{
    Panel* pControl = GetAssociatedControl();
    if (pControl && !IsBuildModeActive())
        pControl->RequestFocus();
}

void Label::OnHotkey()
{
    FocusAssociatedControl();
}

void Label::OnMousePressed(MouseCode)
{
    FocusAssociatedControl();
}

void Label::OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel)
{
    // Only a request for the label itself is redirected; one on behalf of another panel goes on
    // through the base class.
    if (hSubFocus == GetPanelHandle() && GetAssociatedControl()) {
        FocusAssociatedControl();
        return;
    }
    Panel::OnRequestFocus(hSubFocus, hDefaultPanel);
}

// ---- Appearance ----

void Label::SetContentAlignment(int nAlignment)
{
    m_nContentAlignment = nAlignment;
    // A repaint is enough, since Paint computes the alignment afresh.
    Repaint();
}

void Label::SetTextInset(int x, int y)
{
    if (x == m_nTextInsetX && y == m_nTextInsetY)
        return;
    m_nTextInsetX = x;
    m_nTextInsetY = y;
    // The horizontal inset comes off the width in which the text may be drawn.
    m_pTextImage->SetDrawWidth(GetWide() - x);
    Repaint();
}

void Label::GetTextInset(int& x, int& y)
{
    x = m_nTextInsetX;
    y = m_nTextInsetY;
}

void Label::SetDisabledFgColor1(Color color)
{
    if (color == m_DisabledFgColor1)
        return;
    m_DisabledFgColor1 = color;
    Repaint();
}

void Label::SetDisabledFgColor2(Color color)
{
    if (color == m_DisabledFgColor2)
        return;
    m_DisabledFgColor2 = color;
    Repaint();
}

Color Label::GetDisabledFgColor1()
{
    return m_DisabledFgColor1;
}

Color Label::GetDisabledFgColor2()
{
    return m_DisabledFgColor2;
}

// No colour changes here: ApplyScheme picks the scheme colour that belongs to the state.
void Label::SetTextColorState(int nState)
{
    if (nState == m_nColorState)
        return;
    m_nColorState = nState;
    InvalidateLayout();
}

void Label::SetFont(HFont hFont)
{
    m_pTextImage->SetFont(hFont);
    Repaint();
}

HFont Label::GetFont()
{
    return m_pTextImage->GetFont();
}

void Label::SetEnabled(bool bEnabled)
{
    Panel::SetEnabled(bEnabled);
}

void Label::SetFgColor(Color color)
{
    if (color == GetFgColor())
        return;
    Panel::SetFgColor(color);
    m_pTextImage->SetColor(color);
    Repaint();
}

Color Label::GetFgColor()
{
    return Panel::GetFgColor();
}

// ---- Images ----

int Label::AddImage(IImage* pImage, int nPreOffset)
{
    // The two -1 values mean that no x position or width is forced; Paint obeys only values of 0
    // or more. Offsets are stored in 16 bits and must fit them.
    const int nIndex = m_Images.AddToTail(
        LabelImageEntry{pImage, static_cast<int16_t>(nPreOffset), int16_t(-1), int16_t(-1)});
    InvalidateLayout();
    return nIndex;
}

// Replaces the whole row, the text included. The text image lives on outside the row, and
// ResetToSimpleTextImage or SetTextImageIndex brings it back.
void Label::SetImage(IImage* pImage, int nPreOffset)
{
    ClearImages();
    AddImage(pImage, nPreOffset);
}

void Label::SetImageAtIndex(int nIndex, IImage* pImage, int nPreOffset)
{
    if (nIndex < 0)
        return;
    // Slots added on the way to nIndex hold null, which measuring and painting skip.
    EnsureImageCapacity(nIndex);
    LabelImageEntry& entry = m_Images[nIndex];
    if (entry.m_pImage == pImage && entry.m_nPreOffset == nPreOffset)
        return;
    entry.m_pImage = pImage;
    entry.m_nPreOffset = static_cast<int16_t>(nPreOffset);
    InvalidateLayout();
}

void Label::SetImagePreOffset(int nIndex, int nPreOffset)
{
    if (!m_Images.IsValidIndex(nIndex) || m_Images[nIndex].m_nPreOffset == nPreOffset)
        return;
    m_Images[nIndex].m_nPreOffset = static_cast<int16_t>(nPreOffset);
    InvalidateLayout();
}

IImage* Label::GetImageAtIndex(int nIndex)
{
    return m_Images.IsValidIndex(nIndex) ? m_Images[nIndex].m_pImage : nullptr;
}

int Label::GetImageCount()
{
    return m_Images.Count();
}

// Only the pointers are dropped and no image is deleted, so the text image can be put back later.
void Label::ClearImages()
{
    m_Images.RemoveAll();
    m_iTextImageIndex = -1;
    InvalidateLayout();
}

void Label::ResetToSimpleTextImage()
{
    ClearImages();
    m_iTextImageIndex = AddImage(m_pTextImage, 0);
}

void Label::SetImageBounds(int nIndex, int x, int nWide)
{
    if (!m_Images.IsValidIndex(nIndex))
        return;
    m_Images[nIndex].m_nXPos = static_cast<int16_t>(x);
    m_Images[nIndex].m_nWidth = static_cast<int16_t>(nWide);
    InvalidateLayout();
}

TextImage* Label::GetTextImage()
{
    return m_pTextImage;
}

// Moves the text image to another slot and returns its old index. A negative index takes the text
// out of the row; an image already in the new slot is replaced, not shifted.
int Label::SetTextImageIndex(int nIndex)
{
    const int nOldIndex = m_iTextImageIndex;
    if (nIndex == nOldIndex)
        return nOldIndex;
    if (nIndex >= 0)
        EnsureImageCapacity(nIndex);
    // The old slot is emptied first, or the text would be painted twice.
    if (m_Images.IsValidIndex(nOldIndex))
        m_Images[nOldIndex].m_pImage = nullptr;
    m_iTextImageIndex = nIndex < 0 ? -1 : nIndex;
    if (nIndex >= 0)
        m_Images[nIndex].m_pImage = m_pTextImage;
    InvalidateLayout();
    return nOldIndex;
}

void Label::EnsureImageCapacity(int nIndex)
{
    // Each pass adds one entry: asking for index 3 in a list of one adds three.
    while (m_Images.Count() <= nIndex)
        AddImage(nullptr, 0);
}

// ---- Layout ----

void Label::ComputeAlignment(int& tx0, int& ty0, int& tx1, int& ty1)
{
    int nWide = 0, nTall = 0;
    GetInsideSize(nWide, nTall);
    int nTotalWide = 0, nMaxTall = 0;
    int nAlignment = m_nContentAlignment;
    for (int i = 0; i < m_Images.Count(); ++i) {
        const LabelImageEntry& entry = m_Images[i];
        if (!entry.m_pImage)
            continue;
        int nImageWide = 0, nImageTall = 0;
        entry.m_pImage->GetSize(nImageWide, nImageTall);
        nTotalWide += nImageWide + entry.m_nPreOffset;
        nMaxTall = std::max(nMaxTall, nImageTall);
        // An image that does not fit starts at the left edge.
        if (nImageWide > nWide)
            nAlignment = ALIGN_WEST;
    }
    // With a row 60 wide in a space of 200, a centred row starts at 70 and an east one at 140.
    const int nFreeWide = nWide - nTotalWide;
    tx0 = 0;
    if (IsCentreColumn(nAlignment))
        tx0 = nFreeWide / 2;
    else if (IsEastColumn(nAlignment))
        tx0 = nFreeWide;
    ty0 = 0;
    // This tests the label's set alignment, not nAlignment: falling back to the left edge for a
    // wide image must not also move the row to the middle of the height.
    if (IsMiddleRow(m_nContentAlignment))
        ty0 = (nTall - nMaxTall) / 2;
    else if (m_nContentAlignment >= ALIGN_SOUTHWEST)
        ty0 = nTall - nMaxTall;
    tx1 = tx0 + nTotalWide;
    ty1 = ty0 + nMaxTall;
}

void Label::GetContentSize(int& nWide, int& nTall)
{
    // The size may be asked for before the first ApplyScheme, when there is no font to measure
    // with yet.
    if (GetFont() == INVALID_FONT) {
        if (ITeskScheme* pScheme = SchemeOf(this))
            SetFont(pScheme->GetFont("Default", IsProportional()));
    }
    int tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
    ComputeAlignment(tx0, ty0, tx1, ty1);
    // The text counts at its full width, not at the width it was cut to.
    int nImageWide = 0, nImageTall = 0;
    m_pTextImage->GetSize(nImageWide, nImageTall);
    int nContentWide = 0, nContentTall = 0;
    m_pTextImage->GetContentSize(nContentWide, nContentTall);
    // Swaps the text's current width for its full one. With no offsets, an inset of 5, a row of
    // 100 and text cut from 90 to 60, this gives 5 + 100 - 60 + 90 = 135.
    nWide = m_nTextInsetX + (tx1 - tx0) - nImageWide + nContentWide;
    for (int i = 0; i < m_Images.Count(); ++i)
        nWide += m_Images[i].m_nPreOffset;
    nTall = std::max(nContentTall, m_nTextInsetY + (ty1 - ty0));
}

void Label::GetLayoutMinimumSize(int& nWide, int& nTall)
{
    GetContentSize(nWide, nTall);
}

void Label::SizeToContents()
{
    int nWide = 0, nTall = 0;
    GetContentSize(nWide, nTall);
    SetSize(nWide, nTall);
}

// The pending flags make sizing happen once for each change of text instead of on every layout, so
// a size set later by other code is not overwritten again and again.
void Label::ArmAutoSizes()
{
    m_bAutoWidePending = m_bAutoWideToContents;
    m_bAutoTallPending = m_bAutoTallToContents;
}

void Label::ApplyPendingAutoSizes()
{
    if (m_bAutoWidePending) {
        // Cleared before SetWide, because a size change can lead to another layout, which would
        // find the flag still set and size the label again.
        m_bAutoWidePending = false;
        int nWide = 0, nTall = 0;
        GetContentSize(nWide, nTall);
        SetWide(nWide);
    }
    if (m_bAutoTallPending) {
        m_bAutoTallPending = false;
        int nWide = 0, nTall = 0;
        // Measured again, since the width just set can change the height of wrapped text.
        GetContentSize(nWide, nTall);
        SetTall(nTall);
    }
}

void Label::PerformLayout()
{
    int nAvailable = GetWide() - m_nTextInsetX;
    // Text alone in the row: wrapped text gets all the available width to break its lines in,
    // other text no more than its own width.
    if (m_Images.Count() == 1 && m_iTextImageIndex == 0) {
        int nContentWide = 0, nContentTall = 0;
        m_pTextImage->GetContentSize(nContentWide, nContentTall);
        if (m_bWrap || m_bCenterWrap)
            m_pTextImage->SetSize(nAvailable, nContentTall);
        else
            m_pTextImage->SetSize(std::min(nAvailable, nContentWide), nContentTall);
    } else {
        // With the text out of the row there is no width to fit.
        if (m_iTextImageIndex < 0)
            return;
        for (int i = 0; i < m_Images.Count(); ++i) {
            IImage* pImage = m_Images[i].m_pImage;
            if (!pImage || i == m_iTextImageIndex)
                continue;
            int nImageWide = 0, nImageTall = 0;
            pImage->GetSize(nImageWide, nImageTall);
            // A label 200 wide with an inset of 4 and an icon 16 wide leaves 180 for the text.
            nAvailable -= nImageWide;
        }
        // When the other images take more than the whole width, the text keeps its last size
        // instead of getting a negative one.
        if (nAvailable >= 0) {
            int nImageWide = 0, nImageTall = 0;
            m_pTextImage->GetSize(nImageWide, nImageTall);
            m_pTextImage->SetSize(nAvailable, nImageTall);
        }
    }
    ApplyPendingAutoSizes();
}

void Label::OnSizeChanged(int nNewWide, int nNewTall)
{
    // The text was fitted to the old width, so it has to be fitted again.
    InvalidateLayout();
    Panel::OnSizeChanged(nNewWide, nNewTall);
}

// ---- Schemes ----

void Label::ApplyScheme(ITeskScheme* pScheme)
{
    Panel::ApplyScheme(pScheme);
    // A font named by the layout comes first. Without a name, a font that is already set stays,
    // and "Default" is used only when there is none.
    HFont hFont = m_pszFontName ? pScheme->GetFont(m_pszFontName, IsProportional()) : 0;
    // A font the scheme does not know would draw nothing.
    if (hFont == INVALID_FONT && (m_pszFontName || GetFont() == INVALID_FONT))
        hFont = pScheme->GetFont("Default", IsProportional());
    if (hFont != INVALID_FONT)
        SetFont(hFont);
    // These assignments replace colours set earlier through the setters.
    m_DisabledFgColor1 = GetSchemeColorOrWhite("Label.DisabledFgColor1", pScheme);
    m_DisabledFgColor2 = GetSchemeColorOrWhite("Label.DisabledFgColor2", pScheme);
    SetBgColor(GetSchemeColorOrWhite("Label.BgColor", pScheme));
    const char* pszTextColor = m_nColorState == CS_DULL     ? "Label.TextDullColor"
                               : m_nColorState == CS_BRIGHT ? "Label.TextBrightColor"
                                                            : "Label.TextColor";
    SetFgColor(GetSchemeColorOrWhite(pszTextColor, pScheme));
    m_SelectedTextColor = GetSchemeColorOrWhite("Label.SelectedTextColor", pScheme);

    // Images other than the text belong to whoever set them; they set them again.
    for (int i = 0; i < m_Images.Count(); ++i) {
        if (i != m_iTextImageIndex)
            m_Images[i].m_pImage = nullptr;
    }
    if (m_bWrap || m_bCenterWrap) {
        // The width must be set first, because the line breaks are worked out from it.
        m_pTextImage->SetSize(GetWide() - m_nTextInsetX, GetTall());
        m_pTextImage->RecalculateNewLinePositions();
    } else {
        m_pTextImage->ResizeImageToContent();
    }
    ApplyPendingAutoSizes();
    // The first layout may have run before there was a font.
    InvalidateLayout();
}

// ---- Painting ----

void Label::Paint()
{
    int tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
    ComputeAlignment(tx0, ty0, tx1, ty1);
    // The layout gives only a name, and the control it means may be created after the label, so
    // the lookup waits until painting. The name is dropped afterwards, found or not, so this runs
    // once for each name.
    if (m_pszAssociateName) {
        SetAssociatedControl(FindSiblingNamed(m_pszAssociateName));
        SetNameString(m_pszAssociateName, nullptr);
    }
    int x = tx0;
    const int y = ty0 + m_nTextInsetY;
    for (int i = 0; i < m_Images.Count(); ++i) {
        const LabelImageEntry& entry = m_Images[i];
        IImage* pImage = entry.m_pImage;
        if (!pImage)
            continue;
        x += entry.m_nPreOffset;
        if (i == m_iTextImageIndex) {
            // The inset pushes the text away from the edge it is aligned to: to the right for
            // west, to the left for east, and not at all for the centre column.
            if (IsWestColumn(m_nContentAlignment))
                x += m_nTextInsetX;
            else if (IsEastColumn(m_nContentAlignment))
                x -= m_nTextInsetX;
        }
        // A forced position also moves what follows, because x runs on from here.
        if (entry.m_nXPos >= 0)
            x = entry.m_nXPos;
        int nImageWide = 0, nImageTall = 0;
        pImage->GetSize(nImageWide, nImageTall);
        int yImage = y;
        // Images shorter than the tallest are centred against it: one 16 high beside one 24 high
        // starts 4 lower.
        if (IsMiddleRow(m_nContentAlignment) && nImageTall < ty1 - ty0)
            yImage = (ty1 - ty0 - nImageTall) / 2 + y;
        pImage->SetPos(x, yImage);
        // A forced width can only narrow an image; a larger one has no effect.
        if (entry.m_nWidth >= 0 && entry.m_nWidth < nImageWide) {
            nImageWide = entry.m_nWidth;
            pImage->SetSize(nImageWide, nImageTall);
        }
        if (i == m_iTextImageIndex)
            PaintTextImage(x, yImage);
        else
            pImage->Paint();
        x += nImageWide;
    }
}

void Label::PaintTextImage(int x, int y)
{
    // Runs before either branch, so an adjusted position holds for the enabled text as well as for
    // the shadow and the text over it.
    AdjustTextImagePos(x, y, m_pTextImage);
    if (IsEnabled()) {
        const bool bSelected = IsAssociateFocused();
        m_bShownAssociateFocused = bSelected;
        m_pTextImage->SetColor(bSelected ? m_SelectedTextColor : GetFgColor());
        m_pTextImage->SetPos(x, y);
        m_pTextImage->Paint();
        return;
    }
    // Disabled text: an offset shadow, then the text in place.
    m_pTextImage->SetPos(x + 1, y + 1);
    m_pTextImage->SetColor(m_DisabledFgColor1);
    m_pTextImage->Paint();
    // The shadow is sent out before the second pass, so that the text lies on top of it.
    g_pTeskSurface->FlushText();
    m_pTextImage->SetPos(x, y);
    m_pTextImage->SetColor(m_DisabledFgColor2);
    m_pTextImage->Paint();
}

void Label::AdjustTextImagePos(int&, int&, TextImage*) {}

// The longer side gives the direction, and a square runs downwards. From 0 to 10 with dashes of 4
// and gaps of 2, it fills 0 to 4 and 6 to 10. A dash that would pass the end is cut there.
int Label::DrawDashedLine(int x0, int y0, int x1, int y1, int nDashLen, int nGapLen)
{
    // A step that does not move forward would never reach the end.
    if (nDashLen + nGapLen <= 0)
        return nDashLen;
    ITeskSurface* pSurface = g_pTeskSurface;
    if (x1 - x0 > y1 - y0) {
        for (int x = x0;; x += nGapLen) {
            pSurface->FillRect(x, y0, std::min(x1, x + nDashLen), y1);
            x += nDashLen;
            if (x + nGapLen > x1)
                break;
        }
    } else {
        for (int y = y0;; y += nGapLen) {
            pSurface->FillRect(x0, y, x1, std::min(y1, y + nDashLen));
            y += nDashLen;
            if (y + nGapLen > y1)
                break;
        }
    }
    return nDashLen;
}

// ---- Queries and resource settings ----

bool Label::QueryInfo(KeyValues* pOutData)
{
    if (K_CompareNoCase(pOutData->KeyName(), "GetText") == 0) {
        // The buffer holds 256 characters with the terminator, so a longer text does not come back
        // whole.
        kchar wszText[256];
        GetTextWide(wszText, sizeof(wszText));
        pOutData->WriteWideString("text", wszText);
        return true;
    }
    return Panel::QueryInfo(pOutData);
}

// The field owns its copy. The old string is freed before the new one is copied, so pszValue must
// not point into the field itself; null just clears it.
void Label::SetNameString(char*& pszField, const char* pszValue)
{
    delete[] pszField;
    pszField = nullptr;
    if (!pszValue)
        return;
    const int nSize = K_StringLength(pszValue) + 1;
    pszField = new char[nSize];
    K_CopyString(pszField, pszValue, nSize);
}

void Label::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    ApplyTextSetting(pBlock);
    const int nAlignment = FindAlignment(pBlock->ReadString("textAlignment", ""));
    if (nAlignment >= 0)
        SetContentAlignment(nAlignment);
    // Only the name is kept here; Paint turns it into a control.
    const char* pszAssociate = pBlock->ReadString("associate", "");
    if (*pszAssociate)
        SetNameString(m_pszAssociateName, pszAssociate);
    // When both keys are 1, dull wins; with neither, the state goes back to normal.
    if (pBlock->ReadInt("dulltext", 0) == 1)
        SetTextColorState(CS_DULL);
    else if (pBlock->ReadInt("brighttext", 0) == 1)
        SetTextColorState(CS_BRIGHT);
    else
        SetTextColorState(CS_NORMAL);
    ApplyFontSetting(pBlock);
    ApplyTextSwitches(pBlock);
    int nInsetX = pBlock->ReadInt("textinsetx", m_nTextInsetX);
    const int nInsetY = pBlock->ReadInt("textinsety", m_nTextInsetY);
    m_bUseProportionalInsets = pBlock->ReadInt("use_proportional_insets", 0) > 0;
    if (m_bUseProportionalInsets)
        nInsetX = g_pTeskScheme->ScaleProportional(GetScheme(), nInsetX);
    SetTextInset(nInsetX, nInsetY);
    InvalidateLayout(true);
}

void Label::ApplyTextSetting(KeyValues* pBlock)
{
    // Without this key the current text stays, while an empty value clears it.
    KeyValues* pText = pBlock->FindChild("labelText");
    if (!pText)
        return;
    const char* pszText = pText->ReadString(nullptr, "");
    const int nLength = K_StringLength(pszText);
    // The length test keeps a lone "%" from counting as both the opening and the closing sign.
    if (nLength >= 2 && pszText[0] == '%' && pszText[nLength - 1] == '%') {
        // A dialog variable: a token whose text is the variable, filled in by DialogVariables.
        char szToken[256];
        // For "%name%" the token is "var_%name%" and the label's text becomes "#var_%name%". The
        // token's first value is "%name%" itself, which shows until the variables arrive.
        K_Format(szToken, sizeof(szToken), "var_%s", pszText);
        kchar wszValue[256];
        ToWide(pszText, wszValue, sizeof(wszValue));
        if (g_pLocalize)
            g_pLocalize->AddString(szToken, wszValue, "");
        char szLabelText[256];
        K_Format(szLabelText, sizeof(szLabelText), "#var_%s", pszText);
        SetText(szLabelText);
        return;
    }
    SetText(pszText);
}

void Label::ApplyFontSetting(KeyValues* pBlock)
{
    const char* pszFont = pBlock->ReadString("font", "");
    ITeskScheme* pScheme = SchemeOf(this);
    if (*pszFont) {
        // The name is kept as well as the font, because ApplyScheme looks it up again in the
        // scheme it is given.
        SetNameString(m_pszFontName, pszFont);
        HFont hFont = pScheme ? pScheme->GetFont(pszFont, IsProportional()) : 0;
        // A font the scheme does not know would draw nothing.
        if (hFont == INVALID_FONT && pScheme)
            hFont = pScheme->GetFont("Default", IsProportional());
        if (hFont != INVALID_FONT)
            SetFont(hFont);
    } else if (m_pszFontName) {
        // A block that no longer names a font drops the earlier name and goes back to "Default". A
        // font set through SetFont without a name is left alone.
        SetNameString(m_pszFontName, nullptr);
        if (pScheme)
            SetFont(pScheme->GetFont("Default", IsProportional()));
    }
}

void Label::ApplyTextSwitches(KeyValues* pBlock)
{
    // A missing key counts as 0, so applying a block switches off whatever it does not mention.
    // The text image gets its own copy of each of the four text switches.
    m_bCenterWrap = pBlock->ReadInt("centerwrap", 0) > 0;
    m_pTextImage->SetCenterWrap(m_bCenterWrap);
    InvalidateLayout();
    m_bWrap = pBlock->ReadInt("wrap", 0) > 0;
    m_pTextImage->SetWrap(m_bWrap);
    InvalidateLayout();
    m_bNoShortcutSyntax = pBlock->ReadInt("noshortcutsyntax", 0) > 0;
    m_pTextImage->SetNoShortcutSyntax(m_bNoShortcutSyntax);
    InvalidateLayout();
    m_bAllCaps = pBlock->ReadInt("allcaps", 0) > 0;
    m_pTextImage->SetAllCaps(m_bAllCaps);
    InvalidateLayout();
    // These only record the wish; sizing waits until ArmAutoSizes next runs.
    m_bAutoWideToContents = pBlock->ReadInt("auto_wide_tocontents", 0) > 0;
    m_bAutoTallToContents = pBlock->ReadInt("auto_tall_tocontents", 0) > 0;
}

void Label::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    char szText[256];
    m_pTextImage->GetUnlocalizedText(szText, sizeof(szText));
    // Undoes the token made by ApplyTextSetting: "#var_%name%" is written as "%name%". Other text,
    // tokens included, is written unlocalized.
    const char* pszText = K_CompareNoCaseN(szText, "#var_", 5) == 0 ? szText + 5 : szText;
    pBlock->WriteString("labelText", pszText);
    // SetContentAlignment accepts any number, so the range is tested before the table is indexed;
    // an unknown value is written as west.
    const bool bKnown = m_nContentAlignment >= 0 && m_nContentAlignment < ALIGNMENT_COUNT;
    pBlock->WriteString("textAlignment",
                        ALIGNMENT_NAMES[bKnown ? m_nContentAlignment : ALIGN_WEST]);
    // Taken from the control itself, because Paint drops the stored name after looking it up.
    if (Panel* pControl = GetAssociatedControl())
        pBlock->WriteString("associate", pControl->GetName());
    pBlock->WriteInt("dulltext", m_nColorState == CS_DULL ? 1 : 0);
    pBlock->WriteInt("brighttext", m_nColorState == CS_BRIGHT ? 1 : 0);
    if (m_pszFontName)
        pBlock->WriteString("font", m_pszFontName);
    pBlock->WriteInt("wrap", m_bWrap ? 1 : 0);
    pBlock->WriteInt("centerwrap", m_bCenterWrap ? 1 : 0);
    // Reverses the scaling done by ApplyResourceSettings, so the layout gets its own units back.
    // The vertical inset is not scaled on reading and is written as it is.
    const int nInsetX = m_bUseProportionalInsets
                            ? g_pTeskScheme->UnscaleProportional(GetScheme(), m_nTextInsetX)
                            : m_nTextInsetX;
    pBlock->WriteInt("textinsetx", nInsetX);
    pBlock->WriteInt("textinsety", m_nTextInsetY);
    pBlock->WriteInt("noshortcutsyntax", m_bNoShortcutSyntax ? 1 : 0);
    pBlock->WriteInt("auto_tall_tocontents", m_bAutoTallToContents ? 1 : 0);
    pBlock->WriteInt("auto_wide_tocontents", m_bAutoWideToContents ? 1 : 0);
    pBlock->WriteInt("use_proportional_insets", m_bUseProportionalInsets ? 1 : 0);
}

const char* Label::DescribeResourceSettings()
{
    // Shared by all labels, so a caller must use or copy the text before the next call.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription),
             "%s, string labelText, string associate, alignment textAlignment, int wrap, int "
             "dulltext, int brighttext, string font",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
