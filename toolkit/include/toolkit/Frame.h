// tesk::Frame: the toolkit's top-level window, an editable panel that draws its own chrome: a
// title bar with a title, title-bar buttons and a system-menu button, eight resize grips and a
// caption grip that moves it and snaps it to the work area and other popups. It handles modal
// use (remembering and restoring the previously modal panel), activation, focus colours,
// flashing, fading in and out through the animation controller, and deleting itself after it
// closes. The frame owns its title image; its grips and buttons are children (deleted with it).
// UI thread only.
#pragma once

#include "corelib/color.h"
#include "toolkit/EditablePanel.h"

#include <cstdint>

class KeyValues;

class GripPanel;
class CaptionGripPanel;

namespace tesk {

class FrameButton;
class FrameSystemButton;
class Menu;
class TextImage;

class Frame : public EditablePanel
{
    DECLARE_TESK_PANEL(Frame, EditablePanel);

  public:
    // Hidden after construction. With bPopup the frame gets its own OS window (a taskbar icon
    // with bShowTaskbarIcon).
    Frame(Panel* pParent, const char* pszName, bool bShowTaskbarIcon = true, bool bPopup = true);
    ~Frame() override;

    // ---- Title ----
    virtual void SetTitleWide(const kchar* pwszTitle, bool bSurfaceTitle);
    // A "#token" is localised; with bSurfaceTitle the OS window caption follows (at most 127
    // characters).
    virtual void SetTitle(const char* pszTitle, bool bSurfaceTitle);

    // ---- Showing and closing ----
    virtual void Activate();
    virtual void ActivateMinimized();
    // Runs the close hook (OnClose).
    virtual void Close();
    // Releases modality, restores the previously modal panel and posts "Close" to itself.
    virtual void CloseModal();
    virtual void SetDeleteOnClose(bool bState);
    // Centres the frame in the work area.
    virtual void CenterOnScreen();

    // ---- Behaviour switches ----
    virtual void SetMoveable(bool bState);
    virtual bool IsMoveable();
    virtual void SetResizable(bool bState);
    virtual bool IsResizable();
    virtual void SetSystemMenuButtonVisible(bool bState);
    virtual void SetMinimizeButtonVisible(bool bState);
    virtual void SetMaximizeButtonVisible(bool bState);
    virtual void SetMinimizeToTrayButtonVisible(bool bState);
    virtual void SetCloseButtonVisible(bool bState);
    virtual bool IsMinimized();
    virtual void StartFlashing();
    virtual void StopFlashing();
    // Created on first use: "Minimize", "Maximize" and "Close", each enabled while its title
    // button is visible, their commands going to the frame. The system-menu button owns it.
    virtual Menu* GetSystemMenu();
    // A different menu replaces the old one (marked for deletion) and goes to the button.
    virtual void SetSystemMenu(Menu* pMenu);
    virtual void SetTitleBarVisible(bool bState);
    virtual void SetKeepOnScreen(bool bState);
    virtual bool IsKeepOnScreen();
    virtual void SetSmallCaption(bool bState);
    virtual bool IsSmallCaption();

    // ---- Chrome sizes (normal / small caption) ----
    virtual int GetGripThickness();
    virtual int GetCornerGripSize();
    virtual int GetBottomRightGripSize();
    virtual int GetCaptionHeight();

    // Centres, activates and makes the frame the application-modal panel, remembering the one
    // that was modal before.
    virtual void ShowModal();
    // Called by the grips.
    virtual void ApplyGripBounds(int x, int y, int nWide, int nTall);
    virtual void OnGripReleased();
    virtual void OnCloseFinished();
    virtual void Minimize();
    virtual void OnMinimizeToTray();
    virtual void OnCloseFrameButtonPressed();
    // False: a subclass may supply a position for frames without stored settings.
    virtual bool GetDefaultScreenPosition(int& x, int& y, int& nWide, int& nTall);
    // The area inside the chrome, in the frame's own coordinates.
    virtual void GetClientArea(int& x, int& y, int& nWide, int& nTall);
    virtual void OnSetTitle(const char* pszText);
    virtual void FlashWindow();
    virtual void OnDialogVariables(KeyValues* pVariables);

    // ---- Panel and EditablePanel ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    // Also the start of the next focus colour change.
    void SetBgColor(Color color) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void ApplyUserConfigSettings(KeyValues* pUserConfig) override;
    void WriteUserConfigSettings(KeyValues* pUserConfig) override;
    bool HasUserConfigSettings() override { return true; }
    void OnCommand(const char* pszCommand) override;
    void OnFrameUpdate() override;
    bool HasOwnFrameWork() override;
    // The background colour's animation is shown by OnFrameUpdate, where it shows.
    void RepaintAnimatedVariable(const char* pszVariable) override;
    // What the key focus changes of a frame shows is its own drawing (its title bar).
    void RepaintForFocus() override { RepaintUncovered(); }
    void OnMousePressed(MouseCode nCode) override;
    void OnKeyCodeTyped(KeyCode nCode) override;
    void OnKeyTyped(kchar unichar) override;
    void OnKeyCodeReleased(KeyCode) override {}
    void OnKeyFocusTicked() override {}
    void PaintBackground() override;
    void PerformLayout() override;
    void OnScreenSizeChanged(int nOldWide, int nOldTall) override;
    void GetLayoutArea(int& x, int& y, int& nWide, int& nTall) override;
    void LoadControlSettings(const char* pszResourceName, const char* pszPathID = nullptr,
                             KeyValues* pPreloaded = nullptr,
                             KeyValues* pConditions = nullptr) override;
    void OnClose() override;
    // "FrameModalState": int "previous" (the previously modal panel) and int "closing".
    bool QueryInfo(KeyValues* pOutData) override;

    // ---- Non-virtual helpers ----
    void UpdateGrips();
    // Enables each system-menu item exactly while its title button is visible.
    void UpdateSystemMenuItems();
    void OnFrameFocusChanged(bool bFocused);
    // Hides the frame and, with delete-on-close, marks it for deletion.
    void FinishClose();
    // Centres the frame on the cursor, inside the screen.
    void PlaceUnderCursor();
    void SetMenuButtonResponsive(bool bResponsive);

    bool IsFadingOut() const { return (m_nFlagsA & FLAG_FADING_OUT) != 0; }
    bool HasFrameFocus() const { return (m_nFlagsA & FLAG_HAS_FOCUS) != 0; }
    bool IsTitleBarVisible() const { return (m_nFlagsA & FLAG_TITLE_BAR_VISIBLE) != 0; }
    bool IsDeleteOnClose() const { return (m_nFlagsB & FLAG_DELETE_ON_CLOSE) != 0; }
    PanelHandle GetPreviousModalPanel() const { return m_hPreviousModal; }
    TextImage* GetTitleImage() { return m_pTitle; }

  protected:
    // Makes the frame the application-modal panel, remembering the one that was modal before.
    void BecomeModal();
    // Releases modality when this frame holds it and makes the previously modal panel modal
    // again; a previous frame that is hidden or closing hands on to the one before it.
    void RestorePreviousModal();

  private:
    // Flags byte A.
    enum : uint8_t {
        FLAG_RESIZABLE = 0x01,
        FLAG_MOVEABLE = 0x02,
        FLAG_HAS_FOCUS = 0x04,
        FLAG_FLASHING = 0x08,
        FLAG_FLASH_STATE = 0x10,
        FLAG_TITLE_BAR_VISIBLE = 0x20,
        FLAG_FADE_IN_STARTED = 0x40,
        FLAG_FADING_OUT = 0x80,
    };
    // Flags byte B.
    enum : uint8_t {
        FLAG_DELETE_ON_CLOSE = 0x01,
        FLAG_KEEP_ON_SCREEN = 0x04,
        FLAG_SMALL_CAPTION = 0x08,
        FLAG_FOCUS_CHANGE_PENDING = 0x20,
        FLAG_CLIENT_INSET_X_OVERRIDDEN = 0x40,
    };
    void SetFlagA(uint8_t nFlag, bool bOn);
    void SetFlagB(uint8_t nFlag, bool bOn);
    void CreateChrome();
    // Whether the key focus is inside the frame and no other panel is modal.
    bool IsFocusedNow();
    void TrackFocus();
    // Fades the shown frame in from transparent, once a showing, when its scheme fades.
    void StartFadeIn();
    void LayoutGrips(int nWide, int nTall);
    void LayoutTitleButtons(int nWide);
    void LayoutTitleButton(FrameButton* pButton, float flScale);
    // The wider or taller image of the system-menu button when it shows; 0 otherwise.
    int GetMenuButtonImageWidth();
    HFont GetTitleFont();

    Color m_TitleBarBgColor;
    Color m_TitleBarDisabledBgColor;
    Color m_TitleBarFgColor;
    Color m_TitleBarDisabledFgColor;
    Color m_InFocusBgColor;
    Color m_OutOfFocusBgColor;
    TextImage* m_pTitle = nullptr; // owned
    GripPanel* m_pTopGrip = nullptr;
    GripPanel* m_pBottomGrip = nullptr;
    GripPanel* m_pLeftGrip = nullptr;
    GripPanel* m_pRightGrip = nullptr;
    GripPanel* m_pTopLeftGrip = nullptr;
    GripPanel* m_pTopRightGrip = nullptr;
    GripPanel* m_pBottomLeftGrip = nullptr;
    GripPanel* m_pBottomRightGrip = nullptr;
    CaptionGripPanel* m_pCaptionGrip = nullptr;
    FrameButton* m_pMinimizeButton = nullptr;
    FrameButton* m_pMaximizeButton = nullptr;
    FrameButton* m_pMinimizeToSysTrayButton = nullptr;
    FrameButton* m_pCloseButton = nullptr;
    FrameSystemButton* m_pMenuButton = nullptr;
    Menu* m_pSysMenu = nullptr;
    float m_flTransitionEffectTime = 0.0f;      // seconds
    float m_flFocusTransitionEffectTime = 0.0f; // seconds
    int m_iClientInsetX = 5;
    int m_iClientInsetY = 5;
    int m_iTitleTextInsetX = 28;
    PanelHandle m_hPreviousModal = 0;
    HFont m_hCustomTitleFont = 0;
    uint8_t m_nFlagsA = FLAG_RESIZABLE | FLAG_MOVEABLE | FLAG_TITLE_BAR_VISIBLE;
    uint8_t m_nFlagsB = 0;
    // The animation variable "BgColor", and what the panel was last given from it.
    Color m_AnimatedBgColor;
    Color m_ShownBgColor;

  protected:
    // Animation variables "titletextinsetX" and "titletextinsetY"; 0 uses the defaults.
    int m_iTitleTextInsetXOverride = 0;
    int m_iTitleTextInsetYOverride = 0;
};

} // namespace tesk
