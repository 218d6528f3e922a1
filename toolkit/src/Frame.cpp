/*
 * Implements a top-level window: title bar with buttons and system menu, resize grips, fading,
 * modality, focus colours and saved placement. Closing runs from a command or message through
 * OnClose to FinishClose, either at once or after a fade that OnFrameUpdate watches. Each frame
 * update also shows the animated background colour and compares the real focus with the recorded
 * one. Two flag bytes hold most of the state, and changing them wakes the frame for updates. Modal
 * frames each remember the panel that was modal before, which forms a chain that is walked when
 * one of them closes. The grips and buttons must exist before schemes and layout run, because
 * those use them without null checks.
 */
#include "toolkit/Frame.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/AnimationController.h"
#include "toolkit/CaptionGripPanel.h"
#include "toolkit/Controls.h"
#include "toolkit/FrameButton.h"
#include "toolkit/FrameSystemButton.h"
#include "toolkit/GripPanel.h"
#include "toolkit/Menu.h"
#include "toolkit/TextImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tesk {

namespace {

// The constructor sets these as the minimum size, to which ApplyUserConfigSettings raises a
// smaller stored size.
constexpr int kMinimumWide = 128;
constexpr int kMinimumTall = 66;
// The window caption holds at most this many characters with its terminator.
constexpr int kCaptionChars = 128;
// Previously modal frames followed back at most this far.
constexpr int kMaxModalChain = 64;

bool IsEitherKeyDown(KeyCode nLeft, KeyCode nRight)
{
    return g_pTeskInput->IsKeyDown(nLeft) || g_pTeskInput->IsKeyDown(nRight);
}

// A decimal resource string of the scheme; false when it is missing or empty.
bool ReadSchemeNumber(ITeskScheme* pScheme, const char* pszName, float& flValue)
{
    // On failure flValue is left untouched, so callers keep the value they had. Text that is not a
    // number still counts as present and gives 0, as atof does.
    const char* pszText = pScheme->GetResourceString(pszName);
    if (!pszText || !*pszText)
        return false;
    flValue = static_cast<float>(atof(pszText));
    return true;
}

bool ReadSchemeInt(ITeskScheme* pScheme, const char* pszName, int& nValue)
{
    float flValue = 0.0f;
    if (!ReadSchemeNumber(pScheme, pszName, flValue))
        return false;
    // The fraction is cut off: "7.9" gives 7.
    nValue = static_cast<int>(flValue);
    return true;
}

// A title-bar button shown or hidden: the others move, so the frame lays out again.
void SetChildVisible(Panel* pChild, bool bVisible)
{
    if (!pChild)
        return;
    pChild->SetVisible(bVisible);
    if (Panel* pParent = pChild->GetParent())
        pParent->InvalidateLayout(false, false);
}

} // namespace

// Ties message names to methods, so posted KeyValues reach them. FlashWindow, CloseModal and the
// Alt+F4 handling post to this same frame and depend on the names here matching theirs.
void Frame::DeclareClassMaps(ClassMapBuilder<Frame>& maps)
{
    maps.Message<&Frame::Close>("Close");
    maps.Message<&Frame::CloseModal>("CloseModal");
    maps.Message<&Frame::Minimize>("Minimize");
    maps.Message<&Frame::OnCloseFrameButtonPressed>("CloseFrameButtonPressed");
    maps.Message<&Frame::OnSetTitle>("SetTitle", "text");
    maps.Message<&Frame::FlashWindow>("FlashWindow");
    maps.Message<&Frame::OnDialogVariables>("DialogVariables", nullptr);
    TESK_ANIMATION_VARIABLE(maps, m_iTitleTextInsetXOverride, "titletextinsetX", "proportional_int",
                            "0");
    TESK_ANIMATION_VARIABLE(maps, m_iTitleTextInsetYOverride, "titletextinsetY", "proportional_int",
                            "0");
    // The focus colour change plays on this member; OnFrameUpdate hands it to the panel.
    TESK_ANIMATION_VARIABLE(maps, m_AnimatedBgColor, "BgColor", "Color", "0 0 0 0");
}

// ---- Construction ----

Frame::Frame(Panel* pParent, const char* pszName, bool bShowTaskbarIcon, bool bPopup)
    : EditablePanel(pParent, pszName)
{
    RegisterClassMapsOnce();
    SetVisible(false);
    if (bPopup)
        MakePopup(bShowTaskbarIcon, false);
    // Only a frame without a parent passes its title on to the surface as a window caption.
    SetTitle("#Frame_Untitled", pParent == nullptr);
    SetMinimumSize(kMinimumWide, kMinimumTall);
    // Tab stays inside the frame.
    GetFocusNavGroup().SetFocusTopLevel(true);
    // Must come before the visibility calls and UpdateGrips below, which work on the buttons and
    // grips made here.
    CreateChrome();
    if (!g_pTeskSurface->SupportsFeature(TESK_FEATURE_FRAME_MINIMIZE_MAXIMIZE) || pParent) {
        SetMinimizeButtonVisible(false);
        SetMaximizeButtonVisible(false);
    }
    // The system menu is first built here, after the button visibility is settled. The earlier
    // visibility calls found no menu to update, and GetSystemMenu brings its items in line with
    // the buttons.
    m_pMenuButton = new FrameSystemButton(this, "frame_menu");
    m_pMenuButton->SetMenu(GetSystemMenu());
    UpdateGrips();
    AddOverridableColor("infocus_bgcolor_override", &m_InFocusBgColor);
    AddOverridableColor("outoffocus_bgcolor_override", &m_OutOfFocusBgColor);
    AddOverridableColor("titlebarbgcolor_override", &m_TitleBarBgColor);
    AddOverridableColor("titlebardisabledbgcolor_override", &m_TitleBarDisabledBgColor);
    AddOverridableColor("titlebarfgcolor_override", &m_TitleBarFgColor);
    AddOverridableColor("titlebardisabledfgcolor_override", &m_TitleBarDisabledFgColor);
}

// The two numbers of each grip give the edge it stands for: the first is -1 for left and 1 for
// right, the second -1 for top and 1 for bottom, and 0 leaves that direction alone. The top right
// corner is thus 1, -1.
void Frame::CreateChrome()
{
    m_pTopGrip = new GripPanel(this, "frame_topGrip", 0, -1);
    m_pBottomGrip = new GripPanel(this, "frame_bottomGrip", 0, 1);
    m_pLeftGrip = new GripPanel(this, "frame_leftGrip", -1, 0);
    m_pRightGrip = new GripPanel(this, "frame_rightGrip", 1, 0);
    m_pTopLeftGrip = new GripPanel(this, "frame_tlGrip", -1, -1);
    m_pTopRightGrip = new GripPanel(this, "frame_trGrip", 1, -1);
    m_pBottomLeftGrip = new GripPanel(this, "frame_blGrip", -1, 1);
    m_pBottomRightGrip = new GripPanel(this, "frame_brGrip", 1, 1);
    m_pCaptionGrip = new CaptionGripPanel(this, "frame_caption");

    // The one-character labels of these buttons become symbols through the Marlett font that
    // ApplyScheme sets.
    m_pMinimizeButton = new FrameButton(this, "frame_minimize", "0");
    m_pMinimizeButton->AddActionSignalTarget(this);
    m_pMinimizeButton->SetCommandValues(new KeyValues("Minimize"));
    m_pMaximizeButton = new FrameButton(this, "frame_maximize", "1");
    m_pMaximizeButton->SetVisible(false);
    m_pMinimizeToSysTrayButton = new FrameButton(this, "frame_mintosystray", "o");
    // This button sends a command string, which OnCommand handles, while the minimize and close
    // buttons send messages listed in DeclareClassMaps.
    m_pMinimizeToSysTrayButton->SetCommand("MinimizeToSysTray");
    m_pMinimizeToSysTrayButton->SetVisible(false);
    m_pCloseButton = new FrameButton(this, "frame_close", "r");
    m_pCloseButton->AddActionSignalTarget(this);
    m_pCloseButton->SetCommandValues(new KeyValues("CloseFrameButtonPressed"));
}

// Modality is handed back first, so a frame destroyed while modal does not leave its handle behind
// as the modal panel. The title image is owned by the frame.
Frame::~Frame()
{
    RestorePreviousModal();
    delete m_pTitle;
    m_pTitle = nullptr;
}

// A change of a flag may give the frame update work (a fade, a focus change to take), so it
// brings the frame back into the frame walk.
void Frame::SetFlagA(uint8_t nFlag, bool bOn)
{
    // nFlag may combine several bits, which are then all set or all cleared. Setting a flag to the
    // value it already has wakes nothing.
    const uint8_t nFlags = bOn ? (m_nFlagsA | nFlag) : (m_nFlagsA & ~nFlag);
    if (nFlags != m_nFlagsA)
        MarkFrameBusy();
    m_nFlagsA = nFlags;
}

// The same for the second flag byte. A flag must go through the setter of its own byte, since the
// bit values mean different things in each.
void Frame::SetFlagB(uint8_t nFlag, bool bOn)
{
    const uint8_t nFlags = bOn ? (m_nFlagsB | nFlag) : (m_nFlagsB & ~nFlag);
    if (nFlags != m_nFlagsB)
        MarkFrameBusy();
    m_nFlagsB = nFlags;
}

// ---- Title ----

void Frame::SetTitleWide(const kchar* pwszTitle, bool bSurfaceTitle)
{
    // The title image is made on first use, so either title method may be called first.
    if (!m_pTitle)
        m_pTitle = new TextImage("");
    m_pTitle->SetText(pwszTitle);
    if (bSurfaceTitle)
        g_pTeskSurface->SetWindowTitle(GetPanelHandle(), pwszTitle ? pwszTitle : u"");
    Repaint();
}

// The title image gets the text as given, including a "#" token, while the window caption is
// resolved here. Null counts as an empty title.
void Frame::SetTitle(const char* pszTitle, bool bSurfaceTitle)
{
    if (!pszTitle)
        pszTitle = "";
    if (!m_pTitle)
        m_pTitle = new TextImage("");
    m_pTitle->SetText(pszTitle);
    if (bSurfaceTitle) {
        kchar wszCaption[kCaptionChars];
        // The caption stays empty when the token is unknown or there is no localization.
        wszCaption[0] = 0;
        if (pszTitle[0] == '#') {
            const StringIndex_t nIndex =
                g_pLocalize ? g_pLocalize->FindIndex(pszTitle + 1) : INVALID_LOCALIZE_STRING_INDEX;
            // Without g_pLocalize the index is already the invalid one, so this test also guards
            // the call through the pointer.
            const kchar* pwszFound = nIndex != INVALID_LOCALIZE_STRING_INDEX
                                         ? g_pLocalize->GetValueByIndex(nIndex)
                                         : nullptr;
            if (pwszFound)
                K_CopyWide(wszCaption, pwszFound, kCaptionChars);
        } else if (g_pLocalize) {
            // The size passed here is in bytes, while K_CopyWide above takes a number of
            // characters.
            g_pLocalize->ConvertAnsiToUnicode(pszTitle, wszCaption, sizeof(wszCaption));
        }
        g_pTeskSurface->SetWindowTitle(GetPanelHandle(), wszCaption);
    }
    Repaint();
}

void Frame::OnSetTitle(const char* pszText)
{
    SetTitle(pszText, true);
}

// Builds the title again from its localized string with the new variables filled in. A title that
// did not come from a localization token has no symbol and is left as it is.
void Frame::OnDialogVariables(KeyValues* pVariables)
{
    if (!m_pTitle || !g_pLocalize)
        return;
    const StringIndex_t nIndex = m_pTitle->GetUnlocalizedTextSymbol();
    if (nIndex == INVALID_LOCALIZE_STRING_INDEX)
        return;
    kchar wszTitle[1024];
    wszTitle[0] = 0;
    g_pLocalize->ConstructStringFromIndex(wszTitle, sizeof(wszTitle), nIndex, pVariables);
    SetTitleWide(wszTitle, true);
}

// ---- Showing and closing ----

void Frame::Activate()
{
    // Brings the frame up in the normal state, from hidden, minimized or half faded out.
    MoveToFront();
    if (IsKeyboardInputEnabled())
        RequestFocus(0);
    SetVisible(true);
    SetEnabled(true);
    // A fade-out stops; the fade-in starts again.
    if (IsFadingOut())
        SetFlagA(FLAG_FADE_IN_STARTED | FLAG_FADING_OUT, false);
    g_pTeskSurface->SetMinimized(GetPanelHandle(), false);
}

// Opens the frame without taking the user's attention from the current window: sent to the back,
// minimized and flashing until it gets the focus. A frame already open, or a surface that cannot
// minimize, gets a plain Activate instead.
void Frame::ActivateMinimized()
{
    const bool bCanMinimize = g_pTeskSurface->SupportsFeature(TESK_FEATURE_FRAME_MINIMIZE_MAXIMIZE);
    if (!bCanMinimize || (IsVisible() && !IsMinimized())) {
        Activate();
        return;
    }
    g_pTeskPanel->MoveToBack(GetPanelHandle());
    g_pTeskSurface->SetMinimized(GetPanelHandle(), true);
    SetVisible(true);
    SetEnabled(true);
    if (IsFadingOut())
        SetFlagA(FLAG_FADE_IN_STARTED | FLAG_FADING_OUT, false);
    StartFlashing();
}

void Frame::Close()
{
    OnClose();
}

// Modality goes back at once, but the close itself is posted and so runs later, not inside the
// caller. OnClose then calls RestorePreviousModal again, which does nothing because this frame is
// no longer the modal panel.
void Frame::CloseModal()
{
    RestorePreviousModal();
    PostMessage(this, new KeyValues("Close"));
}

// Say A opens B as modal and B opens C. If B closes first, C is still modal and B keeps A as its
// previous panel. When C closes, B reports that it is closing and names A, so A becomes modal.
void Frame::RestorePreviousModal()
{
    // Only the frame that is modal now may change modality; any other would take it from its
    // rightful holder.
    if (g_pTeskInput->GetModalPanel() != GetPanelHandle())
        return;
    g_pTeskInput->ReleaseModalPanel();
    PanelHandle hCandidate = m_hPreviousModal;
    m_hPreviousModal = 0;
    // Frames closed out of order: a previously modal frame that is hidden or closing hands on
    // to the one that was modal before it, so no hidden panel becomes modal.
    for (int nSteps = 0; hCandidate && nSteps < kMaxModalChain; ++nSteps) {
        // Frames answer this query in QueryInfo. A panel that does not know it counts as not
        // closing and ends the chain after itself, since hBefore stays 0.
        KeyValues* pQuery = new KeyValues("FrameModalState");
        const bool bFrame = g_pTeskPanel->RequestInfo(hCandidate, pQuery);
        const bool bClosing = bFrame && pQuery->ReadInt("closing", 0) != 0;
        const PanelHandle hBefore =
            bFrame ? static_cast<PanelHandle>(pQuery->ReadInt("previous", 0)) : 0;
        pQuery->DeleteTree();
        // The candidate must be visible, not on its way out, and found as an object of this
        // module. Otherwise the walk goes one step further back, for at most 64 steps, so handles
        // that form a ring cannot hold it forever.
        if (g_pTeskPanel->IsVisible(hCandidate) && !bClosing &&
            g_pTeskPanel->GetPanelObject(hCandidate, GetControlsModuleName())) {
            g_pTeskInput->SetModalPanel(hCandidate);
            return;
        }
        hCandidate = hBefore;
    }
}

// Answers the query that RestorePreviousModal of another frame sends. A frame that is hidden
// counts as closing, just like one fading out.
bool Frame::QueryInfo(KeyValues* pOutData)
{
    if (K_CompareNoCase(pOutData->KeyName(), "FrameModalState") == 0) {
        pOutData->WriteInt("previous", static_cast<int>(m_hPreviousModal));
        pOutData->WriteInt("closing", IsFadingOut() || !IsVisible() ? 1 : 0);
        return true;
    }
    return EditablePanel::QueryInfo(pOutData);
}

// Modality is released before the fade, so the previous modal frame can be used while this one is
// still disappearing.
void Frame::OnClose()
{
    RestorePreviousModal();
    EditablePanel::OnClose();
    // Without a fade time there is no animation to wait for, so the close finishes in the same
    // call.
    if (m_flTransitionEffectTime <= 0.0f) {
        FinishClose();
        return;
    }
    GetAnimationControllerInstance()->QueueFloatAnimation(this, "alpha", 0.0f, 0.0f,
                                                          m_flTransitionEffectTime);
    // With this flag set, OnFrameUpdate calls FinishClose once alpha has come down to 0. Until
    // then the frame stays visible.
    SetFlagA(FLAG_FADING_OUT, true);
    g_pTeskSurface->DeactivateWindow(GetPanelHandle());
}

void Frame::FinishClose()
{
    // Made modal again while it faded out: a hidden frame must not keep modality.
    RestorePreviousModal();
    SetVisible(false);
    // Clearing both flags lets the next showing start with a fresh fade-in.
    SetFlagA(FLAG_FADE_IN_STARTED | FLAG_FADING_OUT, false);
    // Comes before the deletion mark and after hiding, so the hook sees a hidden frame that still
    // exists.
    OnCloseFinished();
    if (IsDeleteOnClose())
        MarkForDeletion();
}

void Frame::SetDeleteOnClose(bool bState)
{
    SetFlagB(FLAG_DELETE_ON_CLOSE, bState);
}

// Uses the frame's present size, so the size has to be set first. In a work area that starts at 40
// and is 1880 wide, a frame 400 wide goes to 40 + 1480 / 2 = 780.
void Frame::CenterOnScreen()
{
    int x0 = 0, y0 = 0, nWorkWide = 0, nWorkTall = 0;
    g_pTeskSurface->GetWorkAreaBounds(x0, y0, nWorkWide, nWorkTall);
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    // The work area need not start at the screen's corner (a panel along the top or left).
    SetPos(x0 + (nWorkWide - nWide) / 2, y0 + (nWorkTall - nTall) / 2);
}

void Frame::PlaceUnderCursor()
{
    // The size may still change with the scheme and layout, and the position below is worked out
    // from it.
    ApplySchemeAndLayoutNow();
    int nCursorX = 0, nCursorY = 0;
    g_pTeskInput->GetCursorPos(nCursorX, nCursorY);
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    // Centred on the cursor, then pushed back inside the screen. With the cursor at 1900 on a
    // screen 1920 wide, a frame 300 wide would start at 1750 and is moved to 1620. The limit to 0
    // comes last, so a frame larger than the screen keeps its top left corner visible.
    int x = std::min(nCursorX - nWide / 2, nScreenWide - nWide);
    int y = std::min(nCursorY - nTall / 2, nScreenTall - nTall);
    SetPos(std::max(x, 0), std::max(y, 0));
}

void Frame::ShowModal()
{
    CenterOnScreen();
    InvalidateLayout(false, false);
    Activate();
    BecomeModal();
}

void Frame::BecomeModal()
{
    // When this frame is already modal the stored handle is kept. Storing its own handle would
    // lose the real previous panel and make the chain point at itself.
    const PanelHandle hModal = g_pTeskInput->GetModalPanel();
    if (hModal != GetPanelHandle())
        m_hPreviousModal = hModal;
    g_pTeskInput->SetModalPanel(GetPanelHandle());
}

void Frame::Minimize()
{
    g_pTeskSurface->SetMinimized(GetPanelHandle(), true);
}

// Does nothing here; OnCommand calls it for "MinimizeToSysTray".
void Frame::OnMinimizeToTray() {}

// Goes through OnCommand, so the title-bar button and Alt+F4 take the same path as a "Close"
// command.
void Frame::OnCloseFrameButtonPressed()
{
    OnCommand("Close");
}

void Frame::OnGripReleased() {}

// Does nothing here; FinishClose calls it when the frame has been hidden.
void Frame::OnCloseFinished() {}

// False says that no position was supplied, and ApplyUserConfigSettings then centres the frame.
bool Frame::GetDefaultScreenPosition(int&, int&, int&, int&)
{
    return false;
}

void Frame::ApplyGripBounds(int x, int y, int nWide, int nTall)
{
    SetBounds(x, y, nWide, nTall);
}

// ---- Switches ----

void Frame::SetMoveable(bool bState)
{
    SetFlagA(FLAG_MOVEABLE, bState);
}

bool Frame::IsMoveable()
{
    return (m_nFlagsA & FLAG_MOVEABLE) != 0;
}

void Frame::SetResizable(bool bState)
{
    // The flag must be set before UpdateGrips, which reads it back. It also decides whether the
    // size is stored in and read from the user settings.
    SetFlagA(FLAG_RESIZABLE, bState);
    UpdateGrips();
}

bool Frame::IsResizable()
{
    return (m_nFlagsA & FLAG_RESIZABLE) != 0;
}

void Frame::SetSystemMenuButtonVisible(bool bState)
{
    SetChildVisible(m_pMenuButton, bState);
}

void Frame::SetMinimizeButtonVisible(bool bState)
{
    SetChildVisible(m_pMinimizeButton, bState);
    // The menu item is enabled only while its button is visible.
    UpdateSystemMenuItems();
}

void Frame::SetMaximizeButtonVisible(bool bState)
{
    SetChildVisible(m_pMaximizeButton, bState);
    UpdateSystemMenuItems();
}

void Frame::SetMinimizeToTrayButtonVisible(bool bState)
{
    SetChildVisible(m_pMinimizeToSysTrayButton, bState);
}

void Frame::SetCloseButtonVisible(bool bState)
{
    SetChildVisible(m_pCloseButton, bState);
    UpdateSystemMenuItems();
}

bool Frame::IsMinimized()
{
    return g_pTeskSurface->IsMinimized(GetPanelHandle());
}

// The flag has to be set before the call, because FlashWindow returns at once without it.
void Frame::StartFlashing()
{
    SetFlagA(FLAG_FLASHING | FLAG_FLASH_STATE, true);
    FlashWindow();
}

// A "FlashWindow" message that is still waiting finds the flag cleared and posts no successor,
// which ends the repetition.
void Frame::StopFlashing()
{
    g_pTeskSurface->FlashWindow(GetPanelHandle(), false);
    SetFlagA(FLAG_FLASHING, false);
}

void Frame::FlashWindow()
{
    if (!(m_nFlagsA & FLAG_FLASHING))
        return;
    g_pTeskSurface->FlashWindow(GetPanelHandle(), true);
    // Posts itself again after 1.8 seconds for as long as the flag stays set.
    PostMessage(this, new KeyValues("FlashWindow"), 1.8f);
}

// Builds the standard menu on first use and refreshes the enabled items on each call.
Menu* Frame::GetSystemMenu()
{
    if (!m_pSysMenu) {
        m_pSysMenu = new Menu(this, nullptr);
        m_pSysMenu->SetVisible(false);
        m_pSysMenu->AddActionSignalTarget(this);
        m_pSysMenu->AddMenuItem("Minimize", "#SysMenu_Minimize", "Minimize", this);
        m_pSysMenu->AddMenuItem("Maximize", "#SysMenu_Maximize", "Maximize", this);
        m_pSysMenu->AddMenuItem("Close", "#SysMenu_Close", "Close", this);
    }
    UpdateSystemMenuItems();
    return m_pSysMenu;
}

// Replaces the menu and schedules the old one for deletion. The check for the same pointer
// matters, as the menu still in use would otherwise be deleted. The button is given the new
// pointer too, so that it does not hold on to the old menu.
void Frame::SetSystemMenu(Menu* pMenu)
{
    if (pMenu == m_pSysMenu)
        return;
    if (m_pSysMenu)
        m_pSysMenu->MarkForDeletion();
    m_pSysMenu = pMenu;
    if (m_pMenuButton)
        m_pMenuButton->SetMenu(pMenu);
}

void Frame::UpdateSystemMenuItems()
{
    // During construction the buttons change before the menu exists.
    if (!m_pSysMenu)
        return;
    struct ItemButton
    {
        const char* pszItem;
        FrameButton* pButton;
    };
    const ItemButton items[] = {
        {"Minimize", m_pMinimizeButton},
        {"Maximize", m_pMaximizeButton},
        {"Close", m_pCloseButton},
    };
    for (const ItemButton& item : items)
        m_pSysMenu->SetItemEnabled(item.pszItem, item.pButton && item.pButton->IsVisible());
}

// The four buttons handled here get the same state, so one that should differ has to be set after
// this call. The tray button is not touched.
void Frame::SetTitleBarVisible(bool bState)
{
    SetFlagA(FLAG_TITLE_BAR_VISIBLE, bState);
    SetChildVisible(m_pMenuButton, bState);
    SetChildVisible(m_pMinimizeButton, bState);
    SetChildVisible(m_pMaximizeButton, bState);
    SetChildVisible(m_pCloseButton, bState);
    UpdateSystemMenuItems();
    Repaint();
}

void Frame::SetKeepOnScreen(bool bState)
{
    SetFlagB(FLAG_KEEP_ON_SCREEN, bState);
}

bool Frame::IsKeepOnScreen()
{
    return (m_nFlagsB & FLAG_KEEP_ON_SCREEN) != 0;
}

// Grip, caption and button sizes follow this flag at the next layout. ApplyScheme chooses the
// fonts by it as well.
void Frame::SetSmallCaption(bool bState)
{
    SetFlagB(FLAG_SMALL_CAPTION, bState);
    InvalidateLayout(false, false);
}

bool Frame::IsSmallCaption()
{
    return (m_nFlagsB & FLAG_SMALL_CAPTION) != 0;
}

int Frame::GetGripThickness()
{
    return IsSmallCaption() ? 3 : 5;
}

int Frame::GetCornerGripSize()
{
    return IsSmallCaption() ? 6 : 8;
}

int Frame::GetBottomRightGripSize()
{
    return IsSmallCaption() ? 12 : 18;
}

int Frame::GetCaptionHeight()
{
    return IsSmallCaption() ? 12 : 23;
}

void Frame::SetMenuButtonResponsive(bool bResponsive)
{
    if (m_pMenuButton)
        m_pMenuButton->SetResponsive(bResponsive);
}

// The grips keep their place when resizing is off; they only lose their resize cursor, and the
// bottom right one also stops painting. All eight must exist when this is called.
void Frame::UpdateGrips()
{
    const bool bResizable = IsResizable();
    struct GripCursor
    {
        GripPanel* pGrip;
        CursorCode nCursor;
    };
    // Opposite corners share a cursor, because they are dragged along the same diagonal.
    const GripCursor grips[] = {
        {m_pTopGrip, CURSOR_SIZENS},        {m_pBottomGrip, CURSOR_SIZENS},
        {m_pLeftGrip, CURSOR_SIZEWE},       {m_pRightGrip, CURSOR_SIZEWE},
        {m_pTopLeftGrip, CURSOR_SIZENWSE},  {m_pBottomRightGrip, CURSOR_SIZENWSE},
        {m_pTopRightGrip, CURSOR_SIZENESW}, {m_pBottomLeftGrip, CURSOR_SIZENESW},
    };
    for (const GripCursor& grip : grips)
        grip.pGrip->SetCursor(bResizable ? grip.nCursor : CURSOR_ARROW);
    m_pBottomRightGrip->SetPaintEnabled(bResizable);
    m_pBottomRightGrip->SetPaintBackgroundEnabled(bResizable);
}

// ---- Schemes ----

HFont Frame::GetTitleFont()
{
    // Without a title there is no font, and 0 is returned.
    return m_pTitle ? m_pTitle->GetFont() : 0;
}

void Frame::ApplyScheme(ITeskScheme* pScheme)
{
    EditablePanel::ApplyScheme(pScheme);
    // The present colour is handed in as the fallback for each scheme entry.
    m_TitleBarFgColor = GetSchemeColor("FrameTitleBar.TextColor", m_TitleBarFgColor, pScheme);
    m_TitleBarBgColor = GetSchemeColor("FrameTitleBar.BgColor", m_TitleBarBgColor, pScheme);
    m_TitleBarDisabledFgColor =
        GetSchemeColor("FrameTitleBar.DisabledTextColor", m_TitleBarDisabledFgColor, pScheme);
    m_TitleBarDisabledBgColor =
        GetSchemeColor("FrameTitleBar.DisabledBgColor", m_TitleBarDisabledBgColor, pScheme);

    // A font named in the layout file wins over the scheme. Otherwise the scheme's title font for
    // the caption size is tried, then "Default" if it names none or the named one cannot be had.
    HFont hTitleFont = m_hCustomTitleFont;
    if (!hTitleFont) {
        const char* pszFont = pScheme->GetResourceString(
            IsSmallCaption() ? "FrameTitleBar.SmallFont" : "FrameTitleBar.Font");
        hTitleFont = pScheme->GetFont(pszFont && *pszFont ? pszFont : "Default", IsProportional());
        if (!hTitleFont)
            hTitleFont = pScheme->GetFont("Default", IsProportional());
    }
    if (m_pTitle) {
        // The font comes first, since the image is then sized to the text as drawn in it.
        m_pTitle->SetFont(hTitleFont);
        m_pTitle->ResizeImageToContent();
    }
    const HFont hMarlett = pScheme->GetFont(IsSmallCaption() ? "MarlettSmall" : "Marlett", false);
    FrameButton* buttons[] = {m_pMinimizeButton, m_pMaximizeButton, m_pMinimizeToSysTrayButton,
                              m_pCloseButton};
    for (FrameButton* pButton : buttons)
        pButton->SetFont(hMarlett);

    // A missing entry leaves the earlier time in place. Both times must be read before StartFadeIn
    // and OnFrameFocusChanged below, which decide by them whether to animate.
    ReadSchemeNumber(pScheme, "Frame.TransitionEffectTime", m_flTransitionEffectTime);
    ReadSchemeNumber(pScheme, "Frame.FocusTransitionEffectTime", m_flFocusTransitionEffectTime);
    // A frame shown before its first scheme learns its fade time only here, after this frame's
    // OnFrameUpdate: the fade starts now, or the frame would paint once at full alpha.
    StartFadeIn();
    m_InFocusBgColor = GetSchemeColor("Frame.BgColor", GetBgColor(), pScheme);
    // Falls back to the focused colour just read, so a scheme without this entry shows no change
    // of background.
    m_OutOfFocusBgColor = GetSchemeColor("Frame.OutOfFocusBgColor", m_InFocusBgColor, pScheme);
    // An inset from the layout file must survive a scheme reload.
    if (!(m_nFlagsB & FLAG_CLIENT_INSET_X_OVERRIDDEN))
        ReadSchemeInt(pScheme, "Frame.ClientInsetX", m_iClientInsetX);
    ReadSchemeInt(pScheme, "Frame.ClientInsetY", m_iClientInsetY);
    ReadSchemeInt(pScheme, "Frame.TitleTextInsetX", m_iTitleTextInsetX);
    SetBgColor(m_InFocusBgColor);
    SetBorder(pScheme->GetBorder("FrameBorder"));
    // Last, because it applies the colours and times read above to the title, the buttons and the
    // background.
    OnFrameFocusChanged(HasFrameFocus());
}

// Sets the animated and the shown copy along with the panel's colour. If they differed,
// OnFrameUpdate would take it for a running animation and overwrite the new colour.
void Frame::SetBgColor(Color color)
{
    EditablePanel::SetBgColor(color);
    m_AnimatedBgColor = color;
    m_ShownBgColor = color;
}

void Frame::OnFrameFocusChanged(bool bFocused)
{
    FrameButton* buttons[] = {m_pMinimizeButton, m_pMaximizeButton, m_pMinimizeToSysTrayButton,
                              m_pCloseButton};
    for (FrameButton* pButton : buttons) {
        // The title-bar buttons only look disabled without focus, whereas the menu button below
        // really is disabled.
        pButton->SetDisabledLook(!bFocused);
        pButton->InvalidateLayout(false, false);
    }
    if (m_pMenuButton) {
        m_pMenuButton->SetEnabled(bFocused);
        m_pMenuButton->InvalidateLayout(false, false);
    }
    if (m_pTitle)
        m_pTitle->SetColor(bFocused ? m_TitleBarFgColor : m_TitleBarDisabledFgColor);
    const Color target = bFocused ? m_InFocusBgColor : m_OutOfFocusBgColor;
    // With no transition time the colour is set directly and nothing is queued.
    if (m_flFocusTransitionEffectTime <= 0.0f) {
        SetBgColor(target);
    } else {
        // The change starts from the colour shown now.
        m_AnimatedBgColor = GetBgColor();
        // Both copies start equal, so OnFrameUpdate has nothing to show until the animation moves
        // m_AnimatedBgColor.
        m_ShownBgColor = m_AnimatedBgColor;
        GetAnimationControllerInstance()->QueueColorAnimation(this, "BgColor", target, 0.0f,
                                                              m_flFocusTransitionEffectTime);
    }
    // Flashing asks for attention, which the frame now has.
    if (bFocused && (m_nFlagsA & FLAG_FLASHING))
        StopFlashing();
    RepaintUncovered(); // the title bar and the background; the children repaint themselves
}

// ---- Resource and user settings ----

void Frame::ApplyResourceSettings(KeyValues* pBlock)
{
    // A layout file never shows or hides a frame.
    pBlock->WriteInt("visible", -1);
    EditablePanel::ApplyResourceSettings(pBlock);
    // Only an explicit 0 acts here; a missing key or a 1 leaves the title bar as it is.
    if (pBlock->ReadInt("settitlebarvisible", 1) == 0)
        SetTitleBarVisible(false);
    const char* pszTitle = pBlock->ReadString("title", "");
    if (*pszTitle)
        SetTitle(pszTitle, true);
    const char* pszTitleFont = pBlock->ReadString("title_font", "");
    if (*pszTitleFont) {
        // The font is kept in m_hCustomTitleFont and reaches the title when ApplyScheme next runs.
        ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme());
        if (pScheme)
            m_hCustomTitleFont = pScheme->GetFont(pszTitleFont, false);
    }
    // The presence of the key counts, not its value, so an inset of 0 is a valid override too.
    if (pBlock->FindChild("clientinsetx_override")) {
        m_iClientInsetX = pBlock->ReadInt("clientinsetx_override", m_iClientInsetX);
        SetFlagB(FLAG_CLIENT_INSET_X_OVERRIDDEN, true);
    }
}

void Frame::WriteResourceSettings(KeyValues* pBlock)
{
    EditablePanel::WriteResourceSettings(pBlock);
    pBlock->WriteInt("settitlebarvisible", IsTitleBarVisible() ? 1 : 0);
    if (m_pTitle) {
        char szTitle[256];
        // The unlocalized text is written, so a token such as "#Frame_Untitled" stays a token in
        // the file.
        m_pTitle->GetUnlocalizedText(szTitle, sizeof(szTitle));
        if (szTitle[0])
            pBlock->WriteString("title", szTitle);
    }
    // Written only when it was overridden; a value taken from the scheme would otherwise become
    // fixed in the file.
    if (m_nFlagsB & FLAG_CLIENT_INSET_X_OVERRIDDEN)
        pBlock->WriteInt("clientinsetx_override", m_iClientInsetX);
}

const char* Frame::DescribeResourceSettings()
{
    // One buffer serves every frame, and the next call overwrites the text returned by the last.
    static char s_szDescription[512];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, string title",
             EditablePanel::DescribeResourceSettings());
    return s_szDescription;
}

// Stores only what the user can change: the position of a moveable frame and the size of a
// resizable one. ApplyUserConfigSettings reads the same keys back.
void Frame::WriteUserConfigSettings(KeyValues* pUserConfig)
{
    int x = 0, y = 0, nWide = 0, nTall = 0;
    GetBounds(x, y, nWide, nTall);
    if (IsMoveable()) {
        pUserConfig->WriteInt("xpos", x);
        pUserConfig->WriteInt("ypos", y);
    }
    if (IsResizable()) {
        pUserConfig->WriteInt("wide", nWide);
        pUserConfig->WriteInt("tall", nTall);
    }
    EditablePanel::WriteUserConfigSettings(pUserConfig);
}

// Restores the stored placement and fits it to the present work area, which may be smaller than
// when it was saved. Without a stored position the frame asks GetDefaultScreenPosition and,
// failing that, is centred.
void Frame::ApplyUserConfigSettings(KeyValues* pUserConfig)
{
    int x = 0, y = 0, nWide = 0, nTall = 0;
    GetBounds(x, y, nWide, nTall);
    int x0 = 0, y0 = 0, nWorkWide = 0, nWorkTall = 0;
    g_pTeskSurface->GetWorkAreaBounds(x0, y0, nWorkWide, nWorkTall);
    bool bHasPosition = false;
    // "xpos" alone decides whether a position is stored; a missing "ypos" keeps the current y.
    if (IsMoveable() && pUserConfig->FindChild("xpos")) {
        bHasPosition = true;
        x = pUserConfig->ReadInt("xpos", x);
        y = pUserConfig->ReadInt("ypos", y);
    }
    if (IsResizable()) {
        nWide = std::min(pUserConfig->ReadInt("wide", nWide), nWorkWide);
        nTall = std::min(pUserConfig->ReadInt("tall", nTall), nWorkTall);
    }
    bool bSupplied = false;
    if (!bHasPosition)
        bSupplied = GetDefaultScreenPosition(x, y, nWide, nTall);
    int nMinWide = 0, nMinTall = 0;
    GetMinimumSize(nMinWide, nMinTall);
    // The minimum is applied after the work area limit, so it wins when the two conflict.
    nWide = std::max(nWide, nMinWide);
    nTall = std::max(nTall, nMinTall);
    // In 64 bits: stored positions may be anywhere in the int range.
    const int64_t nRight = static_cast<int64_t>(x0) + nWorkWide;
    const int64_t nBottom = static_cast<int64_t>(y0) + nWorkTall;
    // With a work area from 0 to 1920, a frame 400 wide stored at 1800 would end at 2200 and is
    // moved to 1520.
    if (static_cast<int64_t>(x) + nWide > nRight)
        x = static_cast<int>(nRight - nWide);
    if (static_cast<int64_t>(y) + nTall > nBottom)
        y = static_cast<int>(nBottom - nTall);
    // The left and top limits come last, so a frame larger than the work area keeps its title bar
    // in reach and runs over at the right or bottom.
    x = std::max(x, x0);
    y = std::max(y, y0);
    SetBounds(x, y, nWide, nTall);
    // Needs the bounds set just before, since CenterOnScreen reads the size from the panel.
    if (!bHasPosition && !bSupplied)
        CenterOnScreen();
    EditablePanel::ApplyUserConfigSettings(pUserConfig);
}

void Frame::LoadControlSettings(const char* pszResourceName, const char* pszPathID,
                                KeyValues* pPreloaded, KeyValues* pConditions)
{
    EditablePanel::LoadControlSettings(pszResourceName, pszPathID, pPreloaded, pConditions);
    // Once the settings are loaded, the child at tab position 1 gets the focus.
    if (Panel* pFirst = GetFocusNavGroup().GetDefaultPanel())
        pFirst->RequestFocus(0);
}

// ---- Commands and input ----

void Frame::OnCommand(const char* pszCommand)
{
    // Names are compared without regard to case, and unknown commands go on to the base class.
    if (K_CompareNoCase(pszCommand, "Close") == 0)
        Close();
    else if (K_CompareNoCase(pszCommand, "CloseModal") == 0)
        CloseModal();
    else if (K_CompareNoCase(pszCommand, "Minimize") == 0)
        Minimize();
    else if (K_CompareNoCase(pszCommand, "MinimizeToSysTray") == 0)
        OnMinimizeToTray();
    else
        EditablePanel::OnCommand(pszCommand);
}

// A click on the frame takes the focus only when it lies outside the frame, so a child that has it
// keeps it. In build mode the focus is left alone.
void Frame::OnMousePressed(MouseCode nCode)
{
    if (!IsBuildModeActive()) {
        const PanelHandle hFocus = g_pTeskInput->GetFocus();
        if (!hFocus || !g_pTeskPanel->HasParent(hFocus, GetPanelHandle()))
            RequestFocus(0);
    }
    EditablePanel::OnMousePressed(nCode);
}

void Frame::OnKeyCodeTyped(KeyCode nCode)
{
    const bool bShift = IsEitherKeyDown(KEY_LSHIFT, KEY_RSHIFT);
    const bool bAlt = IsEitherKeyDown(KEY_LALT, KEY_RALT);
    const bool bCtrl = IsEitherKeyDown(KEY_LCONTROL, KEY_RCONTROL);
    if (bCtrl && bShift && bAlt && nCode == KEY_B) {
        ActivateBuildMode();
        return;
    }
    // The key is consumed even when there is no embedded panel to reload for.
    if (bCtrl && bShift && bAlt && nCode == KEY_R) {
        const PanelHandle hEmbedded = g_pTeskSurface->GetEmbeddedPanel();
        if (hEmbedded) {
            g_pTeskScheme->ReloadSchemes();
            if (Panel* pEmbedded = g_pTeskPanel->GetPanelObject(hEmbedded, GetModuleName()))
                pEmbedded->InvalidateLayout(false, true);
        }
        return;
    }
    // Posted as the same message the close button sends, so both close the frame in one way.
    if (bAlt && nCode == KEY_F4) {
        PostMessage(this, new KeyValues("CloseFrameButtonPressed"));
        return;
    }
    if (nCode == KEY_ENTER) {
        // Enter presses the default button and goes no further either way.
        SafePanelHandle hDefault;
        // This is the group's set default button, not the current one that follows the focus.
        // Going through the handle gives null if the panel is gone.
        hDefault.SetHandle(GetFocusNavGroup().GetDefaultButton());
        Panel* pDefault = hDefault.Get();
        if (pDefault && pDefault->IsVisible() && pDefault->IsEnabled())
            PostMessage(pDefault, new KeyValues("Hotkey"));
        return;
    }
    // Escape closes the frame only while it is the modal panel. In other cases the key falls
    // through and is passed on as unhandled.
    if (nCode == KEY_ESCAPE && g_pTeskSurface->SupportsFeature(TESK_FEATURE_ESCAPE_KEY) &&
        g_pTeskInput->GetModalPanel() == GetPanelHandle()) {
        CloseModal();
        return;
    }
    g_pTeskInput->PassUnhandledKey(nCode);
}

// The panel is sent the same "Hotkey" message that Enter sends to the default button.
void Frame::OnKeyTyped(kchar unichar)
{
    if (Panel* pHot = GetFocusNavGroup().FindPanelByHotkey(unichar))
        PostMessage(pHot, new KeyValues("Hotkey"));
}

// ---- Per frame ----

void Frame::OnFrameUpdate()
{
    EditablePanel::OnFrameUpdate();
    if (m_AnimatedBgColor != m_ShownBgColor) {
        // The colour shows only between the children that cover their areas.
        m_ShownBgColor = m_AnimatedBgColor;
        // Does not go through SetBgColor, and repaints only the uncovered parts on the next line,
        // which keeps an animation step from redrawing the children.
        SetBgColorQuietly(m_AnimatedBgColor);
        RepaintUncovered();
    }
    if (IsVisible() && m_flTransitionEffectTime > 0.0f &&
        !HasFlag(PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED)) {
        // The end of the fade begun in OnClose. The return skips the rest of the update, since the
        // frame is now hidden and perhaps marked for deletion.
        if (IsFadingOut() && GetAlpha() <= 0.0f) {
            FinishClose();
            return;
        }
        StartFadeIn();
    }
    // Runs after the fade handling, so a frame that has just finished closing no longer takes
    // focus changes.
    TrackFocus();
}

void Frame::StartFadeIn()
{
    // The first frame's animation defaults would overwrite an alpha set before them.
    if (!IsVisible() || m_flTransitionEffectTime <= 0.0f || IsFadingOut() ||
        (m_nFlagsA & FLAG_FADE_IN_STARTED) || HasFlag(PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED))
        return;
    // Marks the fade as begun, so later calls return early until closing or Activate clears the
    // flag.
    SetFlagA(FLAG_FADE_IN_STARTED, true);
    // The start value is set directly, and the animation then raises alpha to 255.
    SetAlpha(0.0f);
    GetAnimationControllerInstance()->QueueFloatAnimation(this, "alpha", 255.0f, 0.0f,
                                                          m_flTransitionEffectTime);
}

// The work of OnFrameUpdate. What the focus rule decides changes only with the focus, the modal
// panel or the tree, and the UI core brings every panel back into the frame walk then.
bool Frame::HasOwnFrameWork()
{
    // Each condition below matches a step of OnFrameUpdate: a colour to show, a fade to end or
    // start, and a focus change to take. A new step there needs its condition here, or the frame
    // may not be updated when the step is due.
    constexpr uint8_t kFadeStarted = FLAG_FADE_IN_STARTED;
    return m_AnimatedBgColor != m_ShownBgColor || IsFadingOut() ||
           (m_flTransitionEffectTime > 0.0f && !(m_nFlagsA & kFadeStarted)) ||
           (m_nFlagsB & FLAG_FOCUS_CHANGE_PENDING) || IsFocusedNow() != HasFrameFocus();
}

// The background colour is kept from the base class, because only the parts not covered by
// children need repainting for it.
void Frame::RepaintAnimatedVariable(const char* pszVariable)
{
    if (K_CompareNoCase(pszVariable, "BgColor") != 0)
        EditablePanel::RepaintAnimatedVariable(pszVariable);
    else
        MarkFrameBusy(); // OnFrameUpdate shows the new colour
}

// The focus must lie within this frame, and no other panel may be modal. A frame behind a modal
// one therefore counts as unfocused.
bool Frame::IsFocusedNow()
{
    const PanelHandle hFocus = g_pTeskInput->GetFocus();
    const PanelHandle hModal = g_pTeskInput->GetModalPanel();
    return hFocus && g_pTeskPanel->HasParent(hFocus, GetPanelHandle()) &&
           (!hModal || hModal == GetPanelHandle());
}

// If the focus leaves for one frame and is back in the next, the first call sets the pending flag,
// the second clears it, and OnFrameFocusChanged never runs. If it is still away in the second
// frame, the change is taken then. This avoids flicker when focus passes briefly through another
// panel.
void Frame::TrackFocus()
{
    const bool bFocused = IsFocusedNow();
    if (bFocused == HasFrameFocus()) {
        SetFlagB(FLAG_FOCUS_CHANGE_PENDING, false);
        return;
    }
    // A change is taken on the second frame in a row that sees it.
    if (!(m_nFlagsB & FLAG_FOCUS_CHANGE_PENDING)) {
        SetFlagB(FLAG_FOCUS_CHANGE_PENDING, true);
        return;
    }
    SetFlagB(FLAG_FOCUS_CHANGE_PENDING, false);
    SetFlagA(FLAG_HAS_FOCUS, bFocused);
    OnFrameFocusChanged(bFocused);
}

void Frame::OnScreenSizeChanged(int nOldWide, int nOldTall)
{
    EditablePanel::OnScreenSizeChanged(nOldWide, nOldTall);
    // Proportional frames are left to the base class; the others keep their size and are only
    // moved.
    if (IsProportional())
        return;
    int nScreenWide = 0, nScreenTall = 0;
    g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
    int x = 0, y = 0, nWide = 0, nTall = 0;
    GetBounds(x, y, nWide, nTall);
    // On a screen 1024 wide, a frame 300 wide at 900 moves to 724. The outer limit to 0 keeps the
    // left edge on screen if the frame is too wide.
    x = std::max(std::min(x, nScreenWide - nWide), 0);
    y = std::max(std::min(y, nScreenTall - nTall), 0);
    SetPos(x, y);
}

// ---- Layout and painting ----

void Frame::GetClientArea(int& x, int& y, int& nWide, int& nTall)
{
    x = m_iClientInsetX;
    y = 0;
    GetSize(nWide, nTall);
    if (IsTitleBarVisible()) {
        const int h = g_pTeskSurface->GetFontHeight(GetTitleFont());
        // k is the margin used above the title text and again below the client area. With a normal
        // caption, no override, an inset of 5 and a font height of 16, y becomes 5 + 16 + 1 + 7 =
        // 29 and the height shrinks by 34: 29 above and 5 below.
        int k = m_iTitleTextInsetYOverride;
        if (!IsSmallCaption())
            k += m_iClientInsetY;
        y = k + h + 1;
        if (!IsSmallCaption())
            y += 7;
        nTall -= k + y;
    }
    if (IsSmallCaption())
        nTall -= 5;
    nWide -= 2 * m_iClientInsetX;
}

void Frame::GetLayoutArea(int& x, int& y, int& nWide, int& nTall)
{
    GetClientArea(x, y, nWide, nTall);
}

// The edge grips fill the gaps between the corners. In a normal frame of 400 by 300 the corners
// are 8 and the bottom right one is 18, so the bottom grip starts at 8, is 374 wide and ends at
// 382, where that corner begins. The right grip likewise runs from 8 to 282.
void Frame::LayoutGrips(int nWide, int nTall)
{
    const int g = GetGripThickness();
    const int c = GetCornerGripSize();
    const int b = GetBottomRightGripSize();
    m_pTopGrip->SetBounds(c, 0, nWide - 2 * c, g);
    m_pLeftGrip->SetBounds(0, c, g, nTall - 2 * c);
    m_pTopLeftGrip->SetBounds(0, 0, c, c);
    m_pTopRightGrip->SetBounds(nWide - c, 0, c, c);
    m_pBottomLeftGrip->SetBounds(0, nTall - c, c, c);
    m_pBottomGrip->SetBounds(c, nTall - g, nWide - b - c, g);
    m_pRightGrip->SetBounds(nWide - g, c, g, nTall - b - c);
    m_pBottomRightGrip->SetBounds(nWide - b, nTall - b, b, b);
    m_pCaptionGrip->SetSize(nWide - 10, GetCaptionHeight());
    // Keeps the caption grip behind the buttons that lie over the same strip.
    m_pCaptionGrip->SetZPos(-1);
    Panel* front[] = {m_pTopGrip,        m_pBottomGrip,      m_pLeftGrip,
                      m_pRightGrip,      m_pTopLeftGrip,     m_pTopRightGrip,
                      m_pBottomLeftGrip, m_pBottomRightGrip, m_pMaximizeButton,
                      m_pMenuButton,     m_pMinimizeButton,  m_pMinimizeToSysTrayButton};
    // The title buttons come after the grips in the list, so they end up in front of them. The
    // close button is not in it; LayoutTitleButtons raises it by its z position.
    for (Panel* pPanel : front)
        pPanel->MoveToFront();
}

// At scale 1.5 a normal button is 27 wide and high with insets 3 and 2. The insets are rounded up,
// so a small scale does not reduce them to 0.
void Frame::LayoutTitleButton(FrameButton* pButton, float flScale)
{
    const int nSize = static_cast<int>((IsSmallCaption() ? 12 : 18) * flScale);
    pButton->SetSize(nSize, nSize);
    pButton->SetTextInset(static_cast<int>(std::ceil(2 * flScale)),
                          static_cast<int>(std::ceil(flScale)));
}

void Frame::LayoutTitleButtons(int nWide)
{
    float flScale = 1.0f;
    if (IsProportional()) {
        int nScreenWide = 0, nScreenTall = 0, nBaseWide = 0, nBaseTall = 0;
        g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
        g_pTeskSurface->GetProportionalBase(nBaseWide, nBaseTall);
        // Without a usable base height the scale stays 1, which also avoids dividing by 0.
        if (nBaseTall > 0)
            flScale = static_cast<float>(nScreenTall) / static_cast<float>(nBaseTall);
    }
    const int y = static_cast<int>((IsSmallCaption() ? 3 : 8) * flScale);
    const int m = static_cast<int>(5 * flScale);
    const int d = static_cast<int>(20 * flScale);
    // nOffset is the distance from the right margin to the next button's left edge. In a frame 400
    // wide at scale 1 the close button goes to 375 and the next ones to 355 and 335. Hidden
    // buttons take no room: without a close button the first of the others gets 375.
    int nOffset = d;
    if (m_pCloseButton->IsVisible()) {
        m_pCloseButton->SetPos(nWide - m - d, y);
        m_pCloseButton->SetZPos(1);
        LayoutTitleButton(m_pCloseButton, flScale);
        nOffset = 2 * d;
    }
    // Placed from right to left in this order.
    FrameButton* rest[] = {m_pMinimizeToSysTrayButton, m_pMaximizeButton, m_pMinimizeButton};
    for (FrameButton* pButton : rest) {
        if (!pButton->IsVisible())
            continue;
        pButton->SetPos(nWide - m - nOffset, y);
        LayoutTitleButton(pButton, flScale);
        nOffset += d;
    }
}

void Frame::PerformLayout()
{
    EditablePanel::PerformLayout();
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    LayoutGrips(nWide, nTall);
    // Gives 18 for the normal caption and 7 for the small one.
    const int nMenuSize = GetCaptionHeight() - 5;
    m_pMenuButton->SetBounds(7, 8, nMenuSize, nMenuSize);
    LayoutTitleButtons(nWide);
}

// A hidden menu button gives 0, so the title text moves left into its place.
int Frame::GetMenuButtonImageWidth()
{
    if (!m_pMenuButton || !m_pMenuButton->IsVisible())
        return 0;
    return m_pMenuButton->GetImageSize();
}

void Frame::PaintBackground()
{
    // The base background comes first, as the title bar is drawn on top of it.
    EditablePanel::PaintBackground();
    if (!IsTitleBarVisible())
        return;
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    const bool bSmall = IsSmallCaption();
    const int i = bSmall ? 3 : 5;
    g_pTeskSurface->SetDrawColor(HasFrameFocus() ? m_TitleBarBgColor : m_TitleBarDisabledBgColor);
    g_pTeskSurface->FillRect(i, i, nWide - i, bSmall ? 14 : 28);
    if (!m_pTitle)
        return;
    const int nImageWidth = GetMenuButtonImageWidth();
    // An override of 0 means not set, and the scheme's inset is used. The menu button's image is
    // added in both cases so the text starts to the right of it.
    const int x = (m_iTitleTextInsetXOverride ? m_iTitleTextInsetXOverride : m_iTitleTextInsetX) +
                  nImageWidth;
    const int y = m_iTitleTextInsetYOverride ? m_iTitleTextInsetYOverride : (bSmall ? 2 : 9);
    m_pTitle->SetPos(x, y);
    // The width follows the frame: 400 wide with an image of 16 leaves 312 for the text. Position
    // and size are set on each paint, so the title needs no step of its own in PerformLayout.
    m_pTitle->SetSize(nWide - 72 - nImageWidth, g_pTeskSurface->GetFontHeight(GetTitleFont()));
    m_pTitle->Paint();
}

} // namespace tesk
