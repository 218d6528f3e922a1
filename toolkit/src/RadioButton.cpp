#include "toolkit/RadioButton.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "toolkit/Controls.h"
#include "toolkit/Image.h"

#include <algorithm>

namespace tesk {

// The round mark of a radio button: "Marlett" glyphs drawn over one another, with the dot while
// the button is selected. Colours come from the button's scheme.
class RadioImage : public Image
{
  public:
    explicit RadioImage(RadioButton* pButton) : m_pButton(pButton) { SetSize(20, 13); }

    void ApplyScheme(ITeskScheme* pScheme, bool bProportional)
    {
        m_BgColor =
            m_pButton->GetSchemeColor("CheckButton.BgColor", Color(150, 150, 150, 0), pScheme);
        m_BorderColor1 =
            m_pButton->GetSchemeColor("CheckButton.Border1", Color(20, 20, 20, 0), pScheme);
        m_BorderColor2 =
            m_pButton->GetSchemeColor("CheckButton.Border2", Color(90, 90, 90, 0), pScheme);
        m_CheckColor =
            m_pButton->GetSchemeColor("CheckButton.Check", Color(20, 20, 20, 0), pScheme);
        m_hFont = pScheme->GetFont("Marlett", bProportional);
    }

    void Paint() override
    {
        DrawSetTextFont(m_hFont);
        DrawSetTextColor(m_pButton->IsEnabled() ? m_BgColor : m_pButton->GetButtonBackground());
        DrawPrintCharAt(0, 1, 'n');
        DrawSetTextColor(m_BorderColor1);
        DrawPrintCharAt(0, 1, 'j');
        DrawSetTextColor(m_BorderColor2);
        DrawPrintCharAt(0, 1, 'k');
        if (m_pButton->IsSelected()) {
            DrawSetTextColor(m_CheckColor);
            DrawPrintCharAt(0, 1, 'h');
        }
    }

  private:
    RadioButton* m_pButton;
    Color m_BorderColor1;
    Color m_BorderColor2;
    Color m_CheckColor;
    Color m_BgColor;
    HFont m_hFont = 0;
};

namespace {

RadioButton* AsRadioButton(Panel* pPanel)
{
    return dynamic_cast<RadioButton*>(pPanel);
}

} // namespace

void RadioButton::DeclareClassMaps(ClassMapBuilder<RadioButton>& maps)
{
    maps.Message<&RadioButton::OnRadioButtonChecked>("RadioButtonChecked", "tabposition");
}

RadioButton::RadioButton(Panel* pParent, const char* pszName, const char* pszText)
    : ToggleButton(pParent, pszName, pszText)
{
    RegisterClassMapsOnce();
    SetContentAlignment(ALIGN_WEST);
    m_pRadioImage = new RadioImage(this);
    SetTextImageIndex(1);
    SetImageAtIndex(0, m_pRadioImage, 0);
    SetButtonActivationType(ACTIVATE_ONPRESSED);
}

RadioButton::~RadioButton()
{
    delete m_pRadioImage;
}

// ---- Selection ----

void RadioButton::SetSelected(bool bState)
{
    if (bState) {
        if (!IsEnabled())
            return;
        SetTabPosition(m_nRadioGroup);
        KeyValues* pMessage = new KeyValues("RadioButtonChecked");
        pMessage->WritePointer("panel", this);
        pMessage->WriteInt("tabposition", m_nRadioGroup);
        if (Panel* pParent = GetParent()) {
            for (int i = 0; i < pParent->GetChildCount(); ++i) {
                Panel* pSibling = pParent->GetChild(i);
                if (pSibling && pSibling != this)
                    g_pTeskCore->PostMessage(pSibling->GetPanelHandle(), pMessage->DeepCopy(),
                                             GetPanelHandle());
            }
        }
        RequestFocus();
        PostActionSignal(pMessage);
    } else {
        if (GetTabPosition())
            m_nRadioGroup = GetTabPosition();
        SetTabPosition(0);
    }
    InvalidateLayout();
    Repaint();
    Button::SetSelected(bState);
}

void RadioButton::PressButton()
{
    SetSelected(true);
}

void RadioButton::OnRadioButtonChecked(int nTabPosition)
{
    if (nTabPosition == m_nRadioGroup)
        SetSelected(false);
}

void RadioButton::DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom)
{
    if (hFrom && K_CompareNoCase(pMessage->KeyName(), "RadioButtonChecked") == 0) {
        RadioButton* pRadio =
            AsRadioButton(g_pTeskPanel->GetPanelObject(hFrom, GetControlsModuleName()));
        if (pRadio && !pRadio->IsSelected())
            return;
    }
    ToggleButton::DispatchPanelMessage(pMessage, hFrom);
}

int RadioButton::GetSubTabPosition()
{
    return m_nSubTabPosition;
}

void RadioButton::SetSubTabPosition(int nPosition)
{
    m_nSubTabPosition = nPosition;
}

int RadioButton::GetRadioTabPosition()
{
    return m_nRadioGroup;
}

// ---- Keys ----

RadioButton* RadioButton::FindBestRadioButton(int nDirection)
{
    Panel* pParent = GetParent();
    if (!pParent)
        return nullptr;
    RadioButton* pBest = nullptr;
    RadioButton* pCandidate = nullptr;
    int nLargestSubPosition = 0;
    for (int i = 0; i < pParent->GetChildCount() && !pBest; ++i) {
        RadioButton* pRadio = AsRadioButton(pParent->GetChild(i));
        if (!pRadio || pRadio->GetRadioTabPosition() != m_nRadioGroup)
            continue;
        const int nSub = pRadio->GetSubTabPosition();
        if (nSub == m_nSubTabPosition + nDirection) {
            pBest = pRadio;
            break;
        }
        if ((nDirection == 1 && nSub == 0) || (nDirection == -1 && nSub > nLargestSubPosition) ||
            !pCandidate) {
            pCandidate = pRadio;
            nLargestSubPosition = std::max(nLargestSubPosition, nSub);
        }
    }
    if (!pBest)
        pBest = pCandidate;
    if (pBest)
        pBest->RequestFocus();
    InvalidateLayout();
    Repaint();
    return pBest;
}

void RadioButton::OnKeyCodeTyped(KeyCode nCode)
{
    switch (nCode) {
        case KEY_ENTER:
        case KEY_SPACE:
            if (!IsSelected())
                SetSelected(true);
            else
                Panel::OnKeyCodeTyped(nCode);
            break;
        case KEY_UP:
        case KEY_LEFT:
            if (RadioButton* pRadio = FindBestRadioButton(-1))
                pRadio->SetSelected(true);
            break;
        case KEY_DOWN:
        case KEY_RIGHT:
            if (RadioButton* pRadio = FindBestRadioButton(1))
                pRadio->SetSelected(true);
            break;
        default:
            Panel::OnKeyCodeTyped(nCode);
            break;
    }
}

// ---- Painting and scheme ----

void RadioButton::ApplyScheme(ITeskScheme* pScheme)
{
    ToggleButton::ApplyScheme(pScheme);
    m_pRadioImage->ApplyScheme(pScheme, IsProportional());
    const Color foreground = GetSchemeColorOrWhite("RadioButton.TextColor", pScheme);
    SetFgColor(foreground);
    m_SelectedFgColor = GetSchemeColor("RadioButton.SelectedTextColor",
                                       GetSchemeColorOrWhite("ControlText", pScheme), pScheme);
    SetDefaultColor(foreground, GetBgColor());
    SetArmedColor(GetSchemeColorOrWhite("RadioButton.ArmedTextColor", pScheme), GetArmedBgColor());
    SetContentAlignment(ALIGN_WEST);
    // Label's scheme step drops every image but the text.
    SetImageAtIndex(0, m_pRadioImage, 0);
    SetPaintBackgroundEnabled(false);
}

void RadioButton::PerformLayout()
{
    SetFgColor(IsSelected() ? m_SelectedFgColor : GetButtonFgColor());
    ToggleButton::PerformLayout();
}

void RadioButton::Paint()
{
    Button::Paint();
}

ITeskBorder* RadioButton::GetBorder(bool, bool, bool, bool)
{
    return nullptr;
}

// ---- Resource settings ----

void RadioButton::ApplyResourceSettings(KeyValues* pBlock)
{
    ToggleButton::ApplyResourceSettings(pBlock);
    m_nSubTabPosition = pBlock->ReadInt("SubTabPosition", 0);
    m_nRadioGroup = pBlock->ReadInt("TabPosition", 0);
    SetTextColorState(CS_NORMAL);
    SetImageAtIndex(0, m_pRadioImage, 0);
}

void RadioButton::WriteResourceSettings(KeyValues* pBlock)
{
    ToggleButton::WriteResourceSettings(pBlock);
    pBlock->WriteInt("SubTabPosition", m_nSubTabPosition);
    pBlock->WriteInt("TabPosition", GetRadioTabPosition());
}

const char* RadioButton::DescribeResourceSettings()
{
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, int SubTabPosition",
             ToggleButton::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
