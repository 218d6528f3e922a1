// tesk::MessageBox: the toolkit's small window with a text, an OK button and an optional Cancel
// button. A button posts its command (a KeyValues message the box owns) to the box's
// action-signal targets and closes the box unless it is kept open; the box deletes itself when
// it closes. Shown modally it remembers the previously modal panel and gives modality back to it
// whichever way it closes. A box without any button (a wait box) is closed only by its owner:
// Escape, Alt+F4 and the window manager's close leave it. Created with new; UI thread only.
#pragma once

#include "toolkit/Frame.h"

#include <cstdint>

class KeyValues;

namespace tesk {

class Button;
class Label;

class MessageBox : public Frame
{
    DECLARE_TESK_PANEL(MessageBox, Frame);

  public:
    // A "#token" title or text is localised.
    MessageBox(const char* pszTitle, const char* pszText, Panel* pParent = nullptr);
    ~MessageBox() override;

    // Shows the box centred over the frame (null: the screen), then makes it modal.
    virtual void ShowModalOverFrame(Frame* pFrame);
    virtual void ShowOverFrame(Frame* pFrame);
    // Takes the message; the previous one is freed.
    virtual void SetOKCommandValues(KeyValues* pMessage);
    // A "Command" message with "command" = the text.
    virtual void SetOKCommand(const char* pszCommand);
    virtual void SetOKButtonVisible(bool bVisible);
    virtual void SetOKButtonTextWide(const kchar* pwszText);
    virtual void SetOKButtonText(const char* pszText);
    // Shows the title bar's close button and keeps the box open after its buttons.
    void SetCloseButtonVisible(bool bVisible) override;
    // Posts "Close" to the box.
    virtual void OnShutdownRequest();

    void SetCancelButtonVisible(bool bVisible);
    // Takes the message posted by Cancel (null none); the previous one is freed.
    void SetCancelCommandValues(KeyValues* pMessage);
    void SetCancelCommand(const char* pszCommand);

    Button* GetOKButton() { return m_pOkButton; }
    Button* GetCancelButton() { return m_pCancelButton; }
    Label* GetTextLabel() { return m_pMessageLabel; }
    bool IsKeptOpen() const { return (m_nFlags & FLAG_KEEP_OPEN) != 0; }
    // OK, Cancel or the title bar's close button is shown: the player may close the box.
    bool HasButtons() const;

    // ---- Frame ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void OnCommand(const char* pszCommand) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void PerformLayout() override;

  private:
    enum : uint8_t {
        FLAG_KEEP_OPEN = 0x01,
    };
    void Init();
    // The frame to centre over, or null once it died.
    Frame* GetFrameOver();

    Button* m_pOkButton = nullptr;
    Button* m_pCancelButton = nullptr;
    Label* m_pMessageLabel = nullptr;
    KeyValues* m_pOkCommand = nullptr;     // owned
    KeyValues* m_pCancelCommand = nullptr; // owned
    Frame* m_pFrameOver = nullptr;         // borrowed; valid while m_hFrameOver still finds it
    SafePanelHandle m_hFrameOver;
    uint8_t m_nFlags = 0;
};

} // namespace tesk
