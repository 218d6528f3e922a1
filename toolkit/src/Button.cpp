/*
 * Turns mouse, keyboard and joystick input on a label into a posted command message. Input
 * handlers and setters flip bits in one state word; ARMED, SELECTED, BLINK and FORCE_DEPRESSED go
 * through ChangeState, which rederives DEPRESSED and invalidates the layout. PerformLayout then
 * picks the border and colours from those bits and hands them to the Label base, so a state change
 * reaches the screen through a layout pass. Presses end in PressButton, which selects, fires,
 * plays a sound and deselects. The scheme supplies borders and colours, while resource settings
 * supply the command, default state and sounds.
 */
#include "toolkit/Button.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "corelib/utlsymbol.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/Controls.h"

#include <cmath>
#include <string>

namespace tesk {

namespace {

// Both values are compared with what FoldJoystickButton returns, not with the raw key code.
constexpr int JOYSTICK_FIRST_BUTTON = 114;
constexpr int JOYSTICK_EIGHTH_BUTTON = 121;

// Space and Enter share one path: the press, typed and release handlers ask this same question, so
// a key added here changes all three together.
bool IsPressKey(KeyCode nCode)
{
    return nCode == KEY_SPACE || nCode == KEY_ENTER;
}

// Only web addresses are handed to the desktop.
bool IsWebAddress(const char* pszAddress)
{
    return K_CompareNoCaseN(pszAddress, "http://", 7) == 0 ||
           K_CompareNoCaseN(pszAddress, "https://", 8) == 0;
}

// Mixes one colour channel: t = 0 gives nBlink, t = 1 gives nBase. With nBlink 200, nBase 100 and
// t 0.25 the result is 150 + 25 = 175. The cast drops fractions, and t must stay within 0 to 1 for
// the result to fit a byte.
uint8_t Blend(uint8_t nBlink, uint8_t nBase, float t)
{
    return static_cast<uint8_t>(static_cast<int>(nBlink * (1.0f - t) + nBase * t));
}

} // namespace

void Button::DeclareClassMaps(ClassMapBuilder<Button>& maps)
{
    // The int handlers name "state" as their parameter; the two press handlers take none.
    maps.Message<&Button::PressButton>("PressButton");
    maps.Message<&Button::OnHotkey>("Hotkey");
    maps.Message<&Button::SetAsDefaultButton>("SetAsDefaultButton", "state");
    maps.Message<&Button::SetAsCurrentDefaultButton>("SetAsCurrentDefaultButton", "state");
    maps.Message<&Button::SetState>("SetState", "state");
}

// ---- Construction ----

Button::Button(Panel* pParent, const char* pszName, const char* pszText, Panel* pActionSignalTarget,
               const char* pszCommand)
    : Label(pParent, pszName, pszText)
{
    Init(pActionSignalTarget, pszCommand);
}

Button::Button(Panel* pParent, const char* pszName, const kchar* pwszText,
               Panel* pActionSignalTarget, const char* pszCommand)
    : Label(pParent, pszName, pwszText)
{
    Init(pActionSignalTarget, pszCommand);
}

// Shared by both constructors, which differ just in the text type they pass to Label.
void Button::Init(Panel* pActionSignalTarget, const char* pszCommand)
{
    RegisterClassMapsOnce();
    AddOverridableColor("defaultFgColor_override", &m_DefaultFgColor);
    AddOverridableColor("defaultBgColor_override", &m_DefaultBgColor);
    AddOverridableColor("armedFgColor_override", &m_ArmedFgColor);
    AddOverridableColor("armedBgColor_override", &m_ArmedBgColor);
    AddOverridableColor("depressedFgColor_override", &m_DepressedFgColor);
    AddOverridableColor("depressedBgColor_override", &m_DepressedBgColor);
    AddOverridableColor("keyboardFocusColor_override", &m_KeyboardFocusColor);
    AddOverridableColor("blinkFgColor_override", &m_BlinkFgColor);
    SetTextInset(6, 0);
    SetMouseClickEnabled(MOUSE_LEFT, true);
    SetButtonActivationType(ACTIVATE_ONPRESSEDANDRELEASED);
    SetPaintBackgroundEnabled(true);
    // Target and command are taken together or not at all. Without a command message FireCommand
    // returns early, so such a button still changes state and plays sounds but posts nothing until
    // SetCommand or SetCommandValues is called.
    if (pActionSignalTarget && pszCommand) {
        AddActionSignalTarget(pActionSignalTarget);
        SetCommand(pszCommand);
    }
}

Button::~Button() = default;

const PanelFieldTable* Button::GetFieldDescriptions()
{
    // The rows carry no count, so the null row marks their end and must stay last. The table links
    // to Label's own, which lets a reader go on to the inherited fields.
    static const PanelFieldDescription s_Rows[] = {
        {"default foreground color", "255 255 255 255", 8,
         &messagemap_detail::FieldOf<Button, &Button::m_DefaultFgColor>,
         static_cast<int>(sizeof(Color)), 0},
        {nullptr, nullptr, 0, nullptr, 0, 0},
    };
    static const PanelFieldTable s_Table{s_Rows, Label::GetFieldDescriptions()};
    return &s_Table;
}

// ---- States ----

void Button::SetStateFlag(uint16_t nFlag, bool bOn)
{
    // Changes the bit and nothing else. Callers that alter ARMED, SELECTED or FORCE_DEPRESSED use
    // ChangeState instead, because DEPRESSED is derived from those and would go stale.
    if (bOn)
        m_nButtonState |= nFlag;
    else
        m_nButtonState = static_cast<uint16_t>(m_nButtonState & ~nFlag);
}

void Button::ChangeState(uint16_t nFlag, bool bState)
{
    // An unchanged flag costs no layout pass, so setters may be called repeatedly with the same
    // value.
    if (HasState(nFlag) == bState)
        return;
    SetStateFlag(nFlag, bState);
    // Must follow SetStateFlag, since the recalculation reads the flag just written.
    RecalculateDepressedState();
    InvalidateLayout();
}

void Button::SetArmed(bool bState)
{
    // ChangeState has the same guard but reports nothing back; without this one, arming an armed
    // button again would replay the armed sound.
    if (HasState(ARMED) == bState)
        return;
    ChangeState(ARMED, bState);
    if (bState)
        PlayButtonSound(m_sArmedSoundName);
}

bool Button::IsArmed()
{
    return HasState(ARMED);
}

bool Button::IsDepressed()
{
    return HasState(DEPRESSED);
}

void Button::ForceDepressed(bool bState)
{
    // Holds the pressed look without the cursor or a key, as FORCE_DEPRESSED needs neither ARMED
    // nor SELECTED.
    ChangeState(FORCE_DEPRESSED, bState);
}

void Button::RecalculateDepressedState()
{
    // DEPRESSED is derived, not set directly. An armed and selected button is depressed; when the
    // cursor leaves and ARMED drops, it looks raised again although SELECTED remains. A disabled
    // button comes out as not depressed even when forced.
    const bool bDepressed =
        IsEnabled() && (HasState(FORCE_DEPRESSED) || (HasState(ARMED) && HasState(SELECTED)));
    SetStateFlag(DEPRESSED, bDepressed);
}

void Button::SetSelected(bool bState)
{
    ChangeState(SELECTED, bState);
}

bool Button::IsSelected()
{
    return HasState(SELECTED);
}

void Button::SetBlink(bool bState)
{
    // Blinking needs regular updates: MarkFrameBusy is called here, and HasOwnFrameWork reports
    // true for as long as the flag is set.
    ChangeState(BLINK, bState);
    if (bState)
        MarkFrameBusy();
}

bool Button::IsBlinking()
{
    return HasState(BLINK);
}

void Button::SetUseCaptureMouse(bool bState)
{
    // Capture use has no influence on the looks, so the plain flag write is enough and no layout
    // follows.
    SetStateFlag(USE_CAPTURE_MOUSE, bState);
}

bool Button::IsUseCaptureMouse()
{
    return HasState(USE_CAPTURE_MOUSE);
}

void Button::SetState(int nState)
{
    // Any nonzero state counts as selected, so 2 and -1 act like 1.
    SetSelected(nState != 0);
    Repaint();
}

void Button::OnFrameUpdate()
{
    Label::OnFrameUpdate();
    // The blink colour depends on the clock but is computed in PerformLayout, so each update has
    // to invalidate the layout or the colour would freeze.
    if (IsBlinking())
        InvalidateLayout();
}

bool Button::HasOwnFrameWork()
{
    return IsBlinking() || Label::HasOwnFrameWork();
}

// ---- Firing ----

void Button::PressButton()
{
    SetSelected(true);
    FireCommand();
    PlayButtonSound(m_sReleasedSoundName);
    SetSelected(false);
}

void Button::OnHotkey()
{
    PressButton();
}

void Button::SetMouseClickEnabled(MouseCode nCode, bool bState)
{
    // Bit 0 stands for MOUSE_LEFT and the following codes take the bits above it. Codes outside 0
    // to 31 are ignored, because shifting a 32-bit value that far is undefined.
    const int nBit = nCode - MOUSE_LEFT;
    if (nBit < 0 || nBit >= 32)
        return;
    if (bState)
        m_nMouseClickMask |= 1u << nBit;
    else
        m_nMouseClickMask &= ~(1u << nBit);
}

bool Button::IsMouseClickEnabled(MouseCode nCode)
{
    // The range test comes before the shift for the same reason as in SetMouseClickEnabled; a code
    // out of range reads as disabled.
    const int nBit = nCode - MOUSE_LEFT;
    return nBit >= 0 && nBit < 32 && (m_nMouseClickMask & (1u << nBit)) != 0;
}

void Button::SetButtonActivationType(int nType)
{
    m_nActivationType = nType;
}

void Button::FireCommand()
{
    if (!m_pActionMessage)
        return;
    if (K_CompareNoCase(m_pActionMessage->KeyName(), "Command") == 0) {
        const char* pszCommand = m_pActionMessage->ReadString("command", "");
        if (K_CompareNoCaseN(pszCommand, "url ", 4) == 0 && K_FindSubstring(pszCommand, "://")) {
            // The desktop opens web addresses only; anything else stays a plain command.
            if (IsWebAddress(pszCommand + 4) && g_pTeskSystem)
                g_pTeskSystem->ShellOpen("open", pszCommand + 4);
        } else if (pszCommand[0] == '#' && pszCommand[1] == '#') {
            // The search starts past the opening marks so that it cannot find them again. For
            // "##quit##" pszEnd points at the closing marks and inner becomes "quit". Without
            // closing marks the command is posted unchanged.
            if (const char* pszEnd = K_FindSubstring(pszCommand + 2, "##")) {
                // The inner name goes into a copy, so the stored command keeps its marks for the
                // next press and for WriteResourceSettings.
                KeyValues* pMessage = m_pActionMessage->DeepCopy();
                const std::string inner(pszCommand + 2, pszEnd);
                pMessage->WriteString("command", inner.c_str());
                PostActionSignal(pMessage);
                // Returning here keeps the marked form from being posted as well.
                return;
            }
        }
    }
    // A copy is posted so that m_pActionMessage remains available for later presses.
    PostActionSignal(m_pActionMessage->DeepCopy());
}

bool Button::CanBeDefaultButton()
{
    return true;
}

void Button::SetAsDefaultButton(int nState)
{
    SetDefaultButtonState(nState, "DefaultButtonSet");
}

void Button::SetAsCurrentDefaultButton(int nState)
{
    SetDefaultButtonState(nState, "CurrentDefaultButtonSet");
}

// Both default setters share the DEFAULT_BUTTON flag and differ in the message sent. After
// SetAsDefaultButton(1), a call to SetAsCurrentDefaultButton(1) finds the flag set and posts
// nothing.
void Button::SetDefaultButtonState(int nState, const char* pszMessage)
{
    const bool bState = nState != 0;
    if (HasState(DEFAULT_BUTTON) == bState)
        return;
    SetStateFlag(DEFAULT_BUTTON, bState);
    const PanelHandle hParent = GetParentHandle();
    // The parent is told when the button becomes the default, not when it stops being it. The
    // button travels as a handle rather than a pointer.
    if (bState && hParent) {
        const HPanel hButton = g_pTeskCore->PanelToHandle(GetPanelHandle());
        g_pTeskCore->PostMessage(hParent, new KeyValues(pszMessage, "button", hButton),
                                 GetPanelHandle(), 0.0f);
    }
    InvalidateLayout();
    Repaint();
}

// ---- Mouse and keys ----

void Button::OnMousePressed(MouseCode nCode)
{
    if (!IsEnabled() || !IsMouseClickEnabled(nCode))
        return;
    // This mode fires on the way down and needs no capture or selection, and OnMouseReleased
    // returns early for it.
    if (m_nActivationType == ACTIVATE_ONPRESSED) {
        if (IsKeyboardInputEnabled())
            RequestFocus();
        PressButton();
        return;
    }
    PlayButtonSound(m_sDepressedSoundName);
    // Capture sends the later release here even if the cursor has left the button. SELECTED
    // records that the press began on this button, which OnMouseReleased requires in this mode.
    if (IsUseCaptureMouse() && m_nActivationType == ACTIVATE_ONPRESSEDANDRELEASED) {
        if (IsKeyboardInputEnabled())
            RequestFocus();
        SetSelected(true);
        Repaint();
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
    }
}

void Button::OnMouseDoublePressed(MouseCode nCode)
{
    // The second press of a double click counts as an ordinary press, so quick clicking loses
    // none.
    OnMousePressed(nCode);
}

void Button::OnMouseReleased(MouseCode nCode)
{
    // Capture is given up before the early returns below; otherwise a release that is then ignored
    // would leave the mouse captured.
    if (IsUseCaptureMouse())
        g_pTeskInput->SetMouseCapture(0);
    if (m_nActivationType == ACTIVATE_ONPRESSED || !IsMouseClickEnabled(nCode))
        return;
    // A release counts here only if the press selected this button first. ACTIVATE_ONRELEASED
    // skips this test and fires on a release alone.
    if (m_nActivationType == ACTIVATE_ONPRESSEDANDRELEASED && !IsSelected())
        return;
    // Letting go elsewhere cancels the press: SELECTED is cleared and nothing fires.
    // BUTTON_KEY_DOWN stands in for the cursor when OnKeyCodeReleased calls this, since the mouse
    // may then be anywhere.
    const bool bOver = g_pTeskInput->GetMouseOver() == GetPanelHandle();
    if (IsEnabled() && (bOver || HasState(BUTTON_KEY_DOWN)))
        PressButton();
    else
        SetSelected(false);
    Repaint();
}

void Button::OnKeyCodePressed(KeyCode nCode)
{
    // Folding serves the joystick comparison; Space, Enter and the base class get the original
    // code.
    const int nFolded = FoldJoystickButton(nCode);
    if (nFolded == JOYSTICK_FIRST_BUTTON && IsEnabled()) {
        SetArmed(true);
        SetStateFlag(BUTTON_KEY_DOWN, true);
        if (m_nActivationType != ACTIVATE_ONRELEASED)
            PressButton();
    } else if (IsPressKey(nCode)) {
        SetArmed(true);
        SetStateFlag(BUTTON_KEY_DOWN, true);
        // Keys reuse the mouse path, so activation type, sounds and focus behave as for a left
        // click. A button with left clicks disabled ignores Space and Enter too.
        OnMousePressed(MOUSE_LEFT);
        // OnMousePressed may have captured the mouse, but a key press has no mouse release to wait
        // for. SELECTED stays set for the key release.
        if (IsUseCaptureMouse())
            g_pTeskInput->SetMouseCapture(0);
    } else {
        // Another key ends the pending press, so a later release of Space or Enter no longer
        // fires.
        SetStateFlag(BUTTON_KEY_DOWN, false);
        Label::OnKeyCodePressed(nCode);
    }
}

// Space and Enter press the button themselves; passed on, a typed Enter would reach the
// dialog, which presses its default button, this one again or another.
void Button::OnKeyCodeTyped(KeyCode nCode)
{
    if (IsPressKey(nCode) && HasState(BUTTON_KEY_DOWN))
        return;
    Label::OnKeyCodeTyped(nCode);
}

void Button::OnKeyCodeReleased(KeyCode nCode)
{
    const int nFolded = FoldJoystickButton(nCode);
    const bool bKeyDown = HasState(BUTTON_KEY_DOWN);
    if (bKeyDown && (nFolded == JOYSTICK_FIRST_BUTTON || nFolded == JOYSTICK_EIGHTH_BUTTON)) {
        SetArmed(true);
        if (m_nActivationType != ACTIVATE_ONPRESSED)
            PressButton();
    } else if (bKeyDown && IsPressKey(nCode)) {
        // Arming before the release lets the button look depressed while PressButton has it
        // selected.
        SetArmed(true);
        OnMouseReleased(MOUSE_LEFT);
    } else {
        Label::OnKeyCodeReleased(nCode);
    }
    // Cleared after the branches because OnMouseReleased still reads it. Whichever branch ran, the
    // button ends up disarmed.
    SetStateFlag(BUTTON_KEY_DOWN, false);
    SetArmed(false);
}

void Button::OnCursorEntered()
{
    if (IsEnabled())
        NavigateTo();
}

void Button::OnCursorExited()
{
    // While a key holds the button down, a cursor passing out must not disarm it;
    // OnKeyCodeReleased does that later.
    if (!HasState(BUTTON_KEY_DOWN))
        NavigateFrom();
}

void Button::NavigateTo()
{
    Label::NavigateTo();
    SetArmed(true);
}

void Button::NavigateFrom()
{
    Label::NavigateFrom();
    SetArmed(false);
}

void Button::OnSetFocus()
{
    // The border depends on HasFocus, so gaining or losing focus needs a new layout.
    InvalidateLayout();
    Label::OnSetFocus();
}

void Button::OnKillFocus()
{
    InvalidateLayout();
    Label::OnKillFocus();
}

// ---- Sounds ----

void Button::PlayButtonSound(UtlNameId sound)
{
    if (sound != UTL_INVALID_NAME && g_pTeskSurface)
        g_pTeskSurface->PlaySound(GetButtonNames().String(sound));
}

UtlNameId Button::SoundSetting(KeyValues* pBlock, const char* pszKey, UtlNameId current)
{
    // A missing or empty entry keeps the current sound, so settings can replace one sound and
    // leave the others alone.
    const char* pszSound = pBlock->ReadString(pszKey, "");
    return *pszSound ? GetButtonNames().AddString(pszSound) : current;
}

// ---- Looks ----

void Button::SetButtonBorderEnabled(bool bState)
{
    if (HasState(BUTTON_BORDER_ENABLED) == bState)
        return;
    SetStateFlag(BUTTON_BORDER_ENABLED, bState);
    InvalidateLayout();
}

// Stores both colours and asks for one layout, or does nothing if neither differs. The members
// come by reference, so SetBlinkColor can pass its single member twice.
void Button::SetColorPair(Color& fgMember, Color& bgMember, Color fgColor, Color bgColor)
{
    if (fgMember == fgColor && bgMember == bgColor)
        return;
    fgMember = fgColor;
    bgMember = bgColor;
    InvalidateLayout();
}

void Button::SetDefaultColor(Color fgColor, Color bgColor)
{
    SetColorPair(m_DefaultFgColor, m_DefaultBgColor, fgColor, bgColor);
}

void Button::SetArmedColor(Color fgColor, Color bgColor)
{
    SetColorPair(m_ArmedFgColor, m_ArmedBgColor, fgColor, bgColor);
}

void Button::SetDepressedColor(Color fgColor, Color bgColor)
{
    SetColorPair(m_DepressedFgColor, m_DepressedBgColor, fgColor, bgColor);
}

void Button::SetBlinkColor(Color color)
{
    SetColorPair(m_BlinkFgColor, m_BlinkFgColor, color, color);
}

Color Button::GetButtonFgColor()
{
    // DEPRESSED is tested first because a depressed button is usually armed as well.
    const Color base = HasState(DEPRESSED) ? m_DepressedFgColor
                       : HasState(ARMED)   ? m_ArmedFgColor
                                           : m_DefaultFgColor;
    if (!IsBlinking())
        return base;
    // Maps the sine from -1..1 to 0..1. At 0.01 per millisecond a full swing from blink colour to
    // base and back takes about 628 ms.
    const float t =
        (std::sin(static_cast<float>(g_pTeskSystem->GetTimeMillis()) * 0.01f) + 1.0f) * 0.5f;
    return Color(Blend(m_BlinkFgColor.r(), base.r(), t), Blend(m_BlinkFgColor.g(), base.g(), t),
                 Blend(m_BlinkFgColor.b(), base.b(), t), Blend(m_BlinkFgColor.a(), base.a(), t));
}

Color Button::GetButtonBgColor()
{
    if (HasState(DEPRESSED))
        return m_DepressedBgColor;
    if (HasState(ARMED))
        return m_ArmedBgColor;
    return m_DefaultBgColor;
}

void Button::SetDefaultBorder(ITeskBorder* pBorder)
{
    m_pDefaultBorder = pBorder;
    InvalidateLayout();
}

void Button::SetDepressedBorder(ITeskBorder* pBorder)
{
    m_pDepressedBorder = pBorder;
    InvalidateLayout();
}

void Button::SetKeyFocusBorder(ITeskBorder* pBorder)
{
    m_pKeyFocusBorder = pBorder;
    InvalidateLayout();
}

// Chooses by priority: depressed, then focus or default, then plain. The armed and selected
// arguments are unnamed because they play no part in the choice.
ITeskBorder* Button::GetBorder(bool bDepressed, bool, bool, bool bKeyFocus)
{
    if (bDepressed)
        return m_pDepressedBorder;
    // A disabled button shows neither focus nor default: it cannot be pressed.
    if (HasState(BUTTON_BORDER_ENABLED) && IsEnabled() && (bKeyFocus || HasState(DEFAULT_BUTTON)))
        return m_pKeyFocusBorder;
    return m_pDefaultBorder;
}

void Button::SetShouldPaint(bool bShouldPaint)
{
    if (m_bShouldPaint == bShouldPaint)
        return;
    m_bShouldPaint = bShouldPaint;
    Repaint();
}

void Button::DrawFocusBorder(int x0, int y0, int x1, int y1)
{
    g_pTeskSurface->SetDrawColor(m_KeyboardFocusColor);
    // The lines are one pixel thick and lie inside the rectangle: x1 and y1 are exclusive, so the
    // right edge is drawn at x1 - 1 and the bottom at y1 - 1.
    DrawDashedLine(x0, y0, x1, y0 + 1, 1, 1);
    DrawDashedLine(x0, y0, x0 + 1, y1, 1, 1);
    DrawDashedLine(x0, y1 - 1, x1, y1, 1, 1);
    DrawDashedLine(x1 - 1, y0, x1, y1, 1, 1);
}

// ---- The command ----

void Button::SetCommandValues(KeyValues* pMessage)
{
    // Reset replaces the previous message. The button keeps the pointer it is given, so the caller
    // should not go on to delete it.
    m_pActionMessage.Reset(pMessage);
}

void Button::SetCommand(const char* pszCommand)
{
    // A null command becomes an empty string, so readers of "command" have a value to work with.
    SetCommandValues(new KeyValues("Command", "command", pszCommand ? pszCommand : ""));
}

KeyValues* Button::GetCommandValues()
{
    // Hands out the stored message itself, not a copy; changes made through it affect later
    // presses.
    return m_pActionMessage.Get();
}

// ---- Layout and painting ----

void Button::PerformLayout()
{
    // Border and colours are set before the base lays out, so Label works with the current ones.
    SetBorder(GetBorder(IsDepressed(), IsArmed(), IsSelected(), HasFocus()));
    SetFgColor(GetButtonFgColor());
    SetBgColor(GetButtonBgColor());
    Label::PerformLayout();
}

void Button::Paint()
{
    if (m_bShouldPaint)
        Label::Paint();
}

void Button::GetLayoutMinimumSize(int& nWide, int& nTall)
{
    // Adds 8 pixels to the content in each direction: a 60 by 12 text needs 68 by 20.
    GetContentSize(nWide, nTall);
    nWide += 8;
    nTall += 8;
}

void Button::SizeToContents()
{
    int nWide = 0, nTall = 0;
    GetLayoutMinimumSize(nWide, nTall);
    SetSize(nWide, nTall);
}

// ---- Schemes, queries and resource settings ----

void Button::ApplyScheme(ITeskScheme* pScheme)
{
    Label::ApplyScheme(pScheme);
    m_pDefaultBorder = pScheme->GetBorder("ButtonBorder");
    m_pDepressedBorder = pScheme->GetBorder("ButtonDepressedBorder");
    m_pKeyFocusBorder = pScheme->GetBorder("ButtonKeyFocusBorder");
    // The default colours are read first because they serve as fallbacks for the armed and
    // depressed ones below; moved down, those would fall back to stale colours.
    m_DefaultFgColor = GetSchemeColor("Button.TextColor", Color(255, 255, 255, 255), pScheme);
    m_DefaultBgColor = GetSchemeColor("Button.BgColor", Color(0, 0, 0, 255), pScheme);
    m_ArmedFgColor = GetSchemeColor("Button.ArmedTextColor", m_DefaultFgColor, pScheme);
    m_ArmedBgColor = GetSchemeColor("Button.ArmedBgColor", m_DefaultBgColor, pScheme);
    m_DepressedFgColor = GetSchemeColor("Button.DepressedTextColor", m_DefaultFgColor, pScheme);
    m_DepressedBgColor = GetSchemeColor("Button.DepressedBgColor", m_DefaultBgColor, pScheme);
    m_KeyboardFocusColor = GetSchemeColor("Button.FocusBorderColor", Color(0, 0, 0, 255), pScheme);
    m_BlinkFgColor = GetSchemeColor("Button.BlinkColor", Color(255, 155, 0, 255), pScheme);
    InvalidateLayout();
}

// Answers by writing into the query itself. The result key varies: "result", "state" or "command".
// Unknown queries go to Label.
bool Button::QueryInfo(KeyValues* pOutData)
{
    const char* pszQuery = pOutData->KeyName();
    if (K_CompareNoCase(pszQuery, "CanBeDefaultButton") == 0) {
        pOutData->WriteInt("result", CanBeDefaultButton() ? 1 : 0);
        return true;
    }
    if (K_CompareNoCase(pszQuery, "GetState") == 0) {
        pOutData->WriteInt("state", IsSelected() ? 1 : 0);
        return true;
    }
    if (K_CompareNoCase(pszQuery, "GetCommand") == 0) {
        pOutData->WriteString("command",
                              m_pActionMessage ? m_pActionMessage->ReadString("command", "") : "");
        return true;
    }
    return Label::QueryInfo(pOutData);
}

void Button::ApplyResourceSettings(KeyValues* pBlock)
{
    Label::ApplyResourceSettings(pBlock);
    const char* pszCommand = pBlock->ReadString("command", "");
    if (*pszCommand)
        SetCommand(pszCommand);
    if (pBlock->ReadInt("default", 0) != 0 && CanBeDefaultButton())
        SetAsDefaultButton(1);
    // -1 stands for "not given", which keeps a missing entry apart from 0. m_bSelectionStateSaved
    // then makes WriteResourceSettings write the entry back, while buttons that never had one stay
    // without it.
    const int nSelected = pBlock->ReadInt("selected", -1);
    if (nSelected != -1) {
        SetSelected(nSelected != 0);
        m_bSelectionStateSaved = true;
    }
    m_sArmedSoundName = SoundSetting(pBlock, "sound_armed", m_sArmedSoundName);
    m_sDepressedSoundName = SoundSetting(pBlock, "sound_depressed", m_sDepressedSoundName);
    m_sReleasedSoundName = SoundSetting(pBlock, "sound_released", m_sReleasedSoundName);
}

void Button::WriteResourceSettings(KeyValues* pBlock)
{
    Label::WriteResourceSettings(pBlock);
    if (m_pActionMessage)
        pBlock->WriteString("command", m_pActionMessage->ReadString("command", ""));
    pBlock->WriteInt("default", HasState(DEFAULT_BUTTON) ? 1 : 0);
    if (m_bSelectionStateSaved)
        pBlock->WriteInt("selected", IsSelected() ? 1 : 0);
}

const char* Button::DescribeResourceSettings()
{
    // The buffer is static so the returned pointer outlives the call, but each call rewrites the
    // same text for every button.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, string command, int default",
             Label::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
