// tesk::Button: a label that the cursor arms, the mouse, Enter, Space or a joystick button
// presses, that shows state colours and borders, plays sounds and fires a command: a KeyValues
// message (owned by the button) whose copy is posted to the action-signal targets. The base of
// every button of the toolkit. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/keyvalues.h"
#include "corelib/utlname.h"
#include "toolkit/Label.h"

#include <cstdint>

class ITeskBorder;
class KeyValues;

namespace tesk {

class Button : public Label
{
    DECLARE_TESK_PANEL(Button, Label);

  public:
    // When the command fires.
    enum ActivationType {
        ACTIVATE_ONPRESSEDANDRELEASED = 0, // release over the button after a press on it
        ACTIVATE_ONPRESSED = 1,
        ACTIVATE_ONRELEASED = 2, // release over the button, pressed there or not
    };

    // With both a target and a command, the target becomes an action-signal target.
    Button(Panel* pParent, const char* pszName, const char* pszText,
           Panel* pActionSignalTarget = nullptr, const char* pszCommand = nullptr);
    Button(Panel* pParent, const char* pszName, const kchar* pwszText,
           Panel* pActionSignalTarget = nullptr, const char* pszCommand = nullptr);
    ~Button() override;

    // ---- Panel and Label ----
    const PanelFieldTable* GetFieldDescriptions() override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnCursorEntered() override;
    void OnCursorExited() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnMouseDoublePressed(MouseCode nCode) override;
    void OnMouseReleased(MouseCode nCode) override;
    void OnKeyCodePressed(KeyCode nCode) override;
    // The typed copies of a key the button took on its press stay with the button.
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyCodeReleased(KeyCode nCode) override;
    void Paint() override;
    void PerformLayout() override;
    void NavigateTo() override;
    void NavigateFrom() override;
    void GetLayoutMinimumSize(int& nWide, int& nTall) override;
    void SizeToContents() override;
    // "CanBeDefaultButton", "GetState" and "GetCommand"; others go to Label's.
    bool QueryInfo(KeyValues* pOutData) override;
    void OnHotkey() override;
    // The text colour follows the clock while the button blinks.
    void OnFrameUpdate() override;
    bool HasOwnFrameWork() override;

    // ---- States ----
    virtual void SetArmed(bool bState);
    virtual bool IsArmed();
    virtual bool IsDepressed();
    virtual void ForceDepressed(bool bState);
    virtual void RecalculateDepressedState();
    virtual void SetSelected(bool bState);
    virtual bool IsSelected();
    virtual void SetBlink(bool bState);
    virtual bool IsBlinking();
    virtual void SetUseCaptureMouse(bool bState);
    virtual bool IsUseCaptureMouse();

    // ---- Firing ----
    // Selects, fires the command, plays the released sound and deselects.
    virtual void PressButton();
    virtual void SetMouseClickEnabled(MouseCode nCode, bool bState);
    virtual bool IsMouseClickEnabled(MouseCode nCode);
    virtual void SetButtonActivationType(int nType);
    // Posts a copy of the command; "url <address>" also opens an http or https address,
    // "##text##..." posts only the text between the markers.
    virtual void FireCommand();
    virtual bool CanBeDefaultButton();
    // Both post their message ("DefaultButtonSet" / "CurrentDefaultButtonSet") to the parent when
    // the state turns on.
    virtual void SetAsDefaultButton(int nState);
    virtual void SetAsCurrentDefaultButton(int nState);

    // ---- Looks ----
    virtual void SetButtonBorderEnabled(bool bState);
    virtual void SetDefaultColor(Color fgColor, Color bgColor);
    virtual void SetArmedColor(Color fgColor, Color bgColor);
    virtual void SetDepressedColor(Color fgColor, Color bgColor);
    virtual void SetBlinkColor(Color color);
    virtual Color GetButtonFgColor();
    virtual Color GetButtonBgColor();
    virtual void SetDefaultBorder(ITeskBorder* pBorder);
    virtual void SetDepressedBorder(ITeskBorder* pBorder);
    virtual void SetKeyFocusBorder(ITeskBorder* pBorder);

    // ---- The command ----
    // Takes the message; the previous one is freed.
    virtual void SetCommandValues(KeyValues* pMessage);
    // A "Command" message with "command" = the text.
    virtual void SetCommand(const char* pszCommand);
    virtual KeyValues* GetCommandValues();

    using Label::GetBorder;
    // A dashed one-pixel frame in the keyboard-focus colour.
    virtual void DrawFocusBorder(int x0, int y0, int x1, int y1);
    virtual ITeskBorder* GetBorder(bool bDepressed, bool bArmed, bool bSelected, bool bKeyFocus);
    virtual void SetState(int nState);

    void SetShouldPaint(bool bShouldPaint);
    int GetButtonActivationType() const { return m_nActivationType; }
    Color GetArmedBgColor() const { return m_ArmedBgColor; }

  protected:
    // m_nButtonState bits.
    enum : uint16_t {
        ARMED = 0x01,
        DEPRESSED = 0x02,
        FORCE_DEPRESSED = 0x04,
        BUTTON_BORDER_ENABLED = 0x08,
        USE_CAPTURE_MOUSE = 0x10,
        BUTTON_KEY_DOWN = 0x20,
        DEFAULT_BUTTON = 0x40,
        SELECTED = 0x80,
        BLINK = 0x200,
    };
    bool HasState(uint16_t nFlag) const { return (m_nButtonState & nFlag) != 0; }
    void SetStateFlag(uint16_t nFlag, bool bOn);

  private:
    void Init(Panel* pActionSignalTarget, const char* pszCommand);
    // The one funnel of both default-button states.
    void SetDefaultButtonState(int nState, const char* pszMessage);
    // A flag whose change recalculates the depressed state and lays the button out again.
    void ChangeState(uint16_t nFlag, bool bState);
    // Stores a colour pair and lays the button out again when it changed.
    void SetColorPair(Color& fgMember, Color& bgMember, Color fgColor, Color bgColor);
    void PlayButtonSound(UtlNameId sound);
    UtlNameId SoundSetting(KeyValues* pBlock, const char* pszKey, UtlNameId current);

    uint16_t m_nButtonState = BUTTON_BORDER_ENABLED | USE_CAPTURE_MOUSE;
    uint32_t m_nMouseClickMask = 0;
    KeyValuesOwner m_pActionMessage;
    int m_nActivationType = ACTIVATE_ONPRESSEDANDRELEASED;
    ITeskBorder* m_pDefaultBorder = nullptr;
    ITeskBorder* m_pDepressedBorder = nullptr;
    ITeskBorder* m_pKeyFocusBorder = nullptr;
    Color m_DefaultFgColor;
    Color m_DefaultBgColor;
    Color m_ArmedFgColor;
    Color m_ArmedBgColor;
    Color m_DepressedFgColor;
    Color m_DepressedBgColor;
    Color m_KeyboardFocusColor;
    Color m_BlinkFgColor;
    bool m_bShouldPaint = true;
    UtlNameId m_sArmedSoundName = UTL_INVALID_NAME;
    UtlNameId m_sDepressedSoundName = UTL_INVALID_NAME;
    UtlNameId m_sReleasedSoundName = UTL_INVALID_NAME;
    bool m_bSelectionStateSaved = false;
};

} // namespace tesk
