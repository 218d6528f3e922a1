// The surface: screen modes, popup windows and the frame's paint pass; the cursor, sounds and
// the surface test hooks. Its drawing, textures and text go on in surfacedraw.cpp,
// surfacetextures.cpp and surfacetext.cpp.
#include "surface.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "morvane/morvane.h"
#include "tesk/iteskpanel.h"
#include "xfocus.h"
#include "xpointer.h"
#include "xpresenter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tesk2 {

bool WritePNGFile(const char* pszPath, const uint8_t* pRgba, int nWide, int nTall);

namespace {
// Proportional layouts were designed for this screen.
constexpr int kProportionalBaseWide = 640;
constexpr int kProportionalBaseTall = 480;
// Double clicks where the desktop says nothing: within 4 px and 500 ms.
constexpr int kDoubleClickRadius = 4;
constexpr int kDoubleClickMillis = 500;
// Passes of a partial repaint whose area keeps growing before the window is painted whole.
constexpr int kMaxPaintPasses = 8;

bool IsHeadlessDriver(const char* pszDriver)
{
    return !pszDriver || K_CompareNoCase(pszDriver, "offscreen") == 0 ||
           K_CompareNoCase(pszDriver, "dummy") == 0 || K_CompareNoCase(pszDriver, "evdev") == 0;
}
} // namespace

CTeskSurface::CTeskSurface() = default;

CTeskSurface::~CTeskSurface()
{
    Shutdown();
}

void CTeskSurface::LazyInit()
{
    if (!m_bInitTried)
        Init();
}

bool CTeskSurface::Init()
{
    if (m_bInitTried)
        return m_Screen.GetRenderer() != nullptr || m_bMultiWindow;
    m_bInitTried = true;
    // Fontconfig's set-up, when it has started, is done before Init returns.
    struct FontsReady
    {
        ~FontsReady() { CFontManager::FinishPreparing(); }
    } fontsReady;
    if (const char* pszSize = getenv("TESK_SCREEN_SIZE")) {
        int w = 0, t = 0;
        if (sscanf(pszSize, "%dx%d", &w, &t) == 2 && w > 0 && t > 0 && w <= 16384 && t <= 16384) {
            m_nScreenWide = w;
            m_nScreenTall = t;
        }
    }
    // The headless switch: no display at all, whatever the machine has; render into memory.
    const bool bHeadless = DetectHeadless();
    // Signals and the OS window close reach the core as such, not as a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that gives a window the focus is a click as well, as on every desktop: SDL would
    // drop a press that it reads within 10 ms of the window's focus news, which is every press
    // read in the same pump as that news (a menu closed by a key, then a click at once).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    m_bVideo =
        !bHeadless && (SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0);
    // The desktop's double click: its settings manager's values, else the usual radius and
    // time (an SDL setting in the environment wins over both). They are read once SDL holds its
    // connection: an X server whose last client leaves starts over, and refuses the next
    // client that comes while it does.
    int nClickTime = kDoubleClickMillis, nClickDistance = kDoubleClickRadius;
    if (m_bVideo)
        ReadXDoubleClickSettings(nClickTime, nClickDistance);
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, std::to_string(nClickDistance).c_str());
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(nClickTime).c_str());
    // Fontconfig sets itself up on a thread of its own while the screen is made, but only once
    // SDL's video has started: that start may fork a helper (a session bus, when the session has
    // none), and a child forked beside another thread can inherit a lock that thread held and
    // hang before it runs its program, and the start with it. A headless screen is only memory:
    // its page faults cost more while a second thread of the process runs, so there the set-up
    // is done here, first. Answers kept from an earlier run put it off until they fall short.
    CFontManager::PrepareMatching(bHeadless);
    const char* pszDriver = m_bVideo ? SDL_GetCurrentVideoDriver() : nullptr;
    // Without the headless switch a display is wanted: SDL falling back to a driver without
    // one would run the tool invisibly.
    if (!bHeadless && (!m_bVideo || IsHeadlessDriver(pszDriver))) {
        const char* pszDisplay = getenv("DISPLAY");
        const char* pszWayland = getenv("WAYLAND_DISPLAY");
        Warning("tesk2: cannot open the display (DISPLAY=%s, WAYLAND_DISPLAY=%s): %s; set "
                "KELM_HEADLESS=1 to run without one\n",
                pszDisplay && *pszDisplay ? pszDisplay : "unset",
                pszWayland && *pszWayland ? pszWayland : "unset",
                m_bVideo ? "SDL found no video driver that shows windows" : SDL_GetError());
        if (m_bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_bVideo = false;
        return false;
    }
    // Software-rendered windows on X are presented through the plain window surface where the
    // presenter cannot be had: SDL's texture framebuffer would load a software OpenGL for every
    // window on machines without a GPU. Other drivers (Wayland) have no plain window surface:
    // SDL's texture framebuffer is the only one they have.
    const bool bX11 = pszDriver && K_CompareNoCase(pszDriver, "x11") == 0;
    if (bX11)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* pszMode = getenv("TESK_SCREEN_MODE"); // "virtual" forces the virtual screen
    bool bForceVirtual = pszMode && K_CompareNoCase(pszMode, "virtual") == 0;
    if (m_bVideo && bX11 && !bForceVirtual) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            m_bMultiWindow = true;
            m_nScreenWide = bounds.w;
            m_nScreenTall = bounds.h;
            return true;
        }
    }
    if (m_bVideo && !OpenScreenWindow(pszDriver))
        return false;
    // The virtual screen shows the screen 1:1 from its top-left corner.
    m_Screen.SetScreenPos(0, 0);
    if (!m_Screen.SetSize(m_nScreenWide, m_nScreenTall)) {
        Warning("tesk2: cannot create the screen buffer: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

bool CTeskSurface::OpenScreenWindow(const char* pszDriver)
{
    SDL_ClearError();
    if (!m_Screen.OpenWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_nScreenWide,
                             m_nScreenTall, 0)) {
        Warning("tesk2: cannot open a window on the %s display: %s\n", pszDriver, LastSDLError());
        return false;
    }
    // A window that can never show its pixels would run the tool invisibly.
    if (!m_Screen.CanPresent()) {
        Warning("tesk2: the %s display gives the window nothing to show its pixels in: %s\n",
                pszDriver, LastSDLError());
        m_Screen.Release();
        return false;
    }
    return true;
}

void CTeskSurface::Shutdown()
{
    for (auto& pWindow : m_Windows)
        pWindow->Release();
    m_Windows.clear();
    if (m_pSpareWindow)
        m_pSpareWindow->Release();
    m_pSpareWindow.reset();
    m_Screen.Release();
    for (SDL_Cursor*& pCursor : m_Cursors) {
        if (pCursor)
            SDL_FreeCursor(pCursor);
        pCursor = nullptr;
    }
    CFontManager::KeepAnswers();
}

void CTeskSurface::SetEmbeddedPanel(PanelHandle hPanel)
{
    LazyInit();
    if (m_hEmbedded != hPanel)
        InvalidateAll(); // what the screen shows under the popups is another tree now
    m_hEmbedded = hPanel;
    m_bPopupSyncNeeded = true;
    if (m_pPanels && hPanel) {
        int w = 0, t = 0;
        GetScreenSize(w, t);
        m_pPanels->SetPos(hPanel, 0, 0);
        m_pPanels->SetSize(hPanel, w, t);
    }
}

void CTeskSurface::CreatePopupWindow(PanelHandle hPanel, bool bMinimized, bool bShowTaskbarIcon,
                                     bool bDisabled, bool, bool)
{
    if (!hPanel)
        return;
    PopupInfo& info = m_PopupInfo[hPanel];
    info.m_bTaskbar = bShowTaskbarIcon;
    info.m_bDisabled = bDisabled;
    info.m_bMinimized = bMinimized;
    if (std::find(m_Popups.begin(), m_Popups.end(), hPanel) == m_Popups.end())
        m_Popups.push_back(hPanel);
    m_bPopupSyncNeeded = true;
    // The store marks where the panel showed and where it shows as a popup.
    if (m_pHost)
        m_pHost->SetPopupFlag(hPanel, true);
}

void CTeskSurface::MovePopupToFront(PanelHandle hPanel)
{
    auto it = std::find(m_Popups.begin(), m_Popups.end(), hPanel);
    if (it == m_Popups.end())
        return;
    const auto nOldPlace = it - m_Popups.begin();
    m_Popups.erase(it);
    // Topmost popups stay above the others.
    auto pos = m_Popups.end();
    if (m_pPanels && !m_pPanels->IsTopmostPopup(hPanel))
        while (pos != m_Popups.begin() && m_pPanels->IsTopmostPopup(*(pos - 1)))
            --pos;
    // A popup already in its place (every press inside the front one) shows nothing new.
    if (m_Popups.insert(pos, hPanel) - m_Popups.begin() != nOldPlace) {
        m_bPopupSyncNeeded = true;
        InvalidatePanel(hPanel);
    }
    if (CWindowTarget* pTarget = FindTarget(hPanel))
        pTarget->Raise();
    WatchInputFocus();
    if (m_pHost)
        m_pHost->OnPopupActivated(hPanel, m_pPanels && m_pPanels->IsKeyboardInputEnabled(hPanel));
}

PanelHandle CTeskSurface::GetPopup(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_Popups.size()))
        return 0;
    return m_Popups[nIndex];
}

bool CTeskSurface::ShouldPaintChild(PanelHandle hChild)
{
    return !(m_pPanels && m_pPanels->IsPopup(hChild));
}

void CTeskSurface::SetTopLevelFocus(PanelHandle hPanel)
{
    if (!m_pPanels || !m_pPanels->IsPopup(hPanel))
        return;
    if (CWindowTarget* pTarget = FindTarget(hPanel))
        pTarget->Raise();
    WatchInputFocus();
    m_pHost->OnPopupActivated(hPanel, m_pPanels->IsKeyboardInputEnabled(hPanel));
}

bool CTeskSurface::IsWithinApp(int x, int y)
{
    int w = 0, t = 0;
    GetScreenSize(w, t);
    if (!m_bMultiWindow)
        return x >= 0 && y >= 0 && x < w && y < t;
    for (auto& pWindow : m_Windows)
        if (pWindow->ContainsScreenPoint(x, y))
            return true;
    return false;
}

void CTeskSurface::GetScreenSize(int& nWide, int& nTall)
{
    LazyInit();
    nWide = m_bScreenOverride ? m_nOverrideWide : m_nScreenWide;
    nTall = m_bScreenOverride ? m_nOverrideTall : m_nScreenTall;
    if (nWide <= 0 || nTall <= 0) {
        nWide = m_nScreenWide > 0 ? m_nScreenWide : 1280;
        nTall = m_nScreenTall > 0 ? m_nScreenTall : 800;
    }
}

void CTeskSurface::SetScreenSizeOverride(bool bOn, int nWide, int nTall)
{
    m_bScreenOverride = bOn && nWide > 0 && nTall > 0;
    m_nOverrideWide = nWide;
    m_nOverrideTall = nTall;
    m_bPopupSyncNeeded = true;
    InvalidateAll();
}

void CTeskSurface::GetScreenSizeOverride(int& nWide, int& nTall)
{
    nWide = m_nOverrideWide;
    nTall = m_nOverrideTall;
}

void CTeskSurface::GetWorkAreaBounds(int& x, int& y, int& nWide, int& nTall)
{
    if (m_bWorkAreaOverride) {
        x = m_WorkAreaOverride.x;
        y = m_WorkAreaOverride.y;
        nWide = m_WorkAreaOverride.w;
        nTall = m_WorkAreaOverride.h;
        return;
    }
    x = y = 0;
    GetScreenSize(nWide, nTall);
    if (!m_bMultiWindow)
        return;
    // Asked once a frame pass: on X each answer is a round trip to the server, and a dialog
    // that opens places itself and each of its menus in the same pass.
    if (!m_bWorkAreaKnown) {
        m_bWorkAreaKnown = true;
        if (SDL_GetDisplayUsableBounds(0, &m_WorkArea) != 0 || m_WorkArea.w <= 0)
            m_WorkArea = SDL_Rect{0, 0, 0, 0};
    }
    if (m_WorkArea.w > 0) {
        x = m_WorkArea.x;
        y = m_WorkArea.y;
        nWide = m_WorkArea.w;
        nTall = m_WorkArea.h;
    }
}

void CTeskSurface::SetWorkAreaOverride(bool bOn, int x, int y, int nWide, int nTall)
{
    m_bWorkAreaOverride = bOn;
    m_WorkAreaOverride = SDL_Rect{x, y, nWide, nTall};
}

void CTeskSurface::GetProportionalBase(int& nWide, int& nTall)
{
    nWide = kProportionalBaseWide;
    nTall = kProportionalBaseTall;
}

void CTeskSurface::SetWindowTitle(PanelHandle hPanel, const kchar* pwszTitle)
{
    char szTitle[512];
    szTitle[0] = 0;
    if (pwszTitle)
        K_UnicodeToUTF8(pwszTitle, szTitle, sizeof(szTitle));
    m_PopupInfo[hPanel].m_Title = szTitle;
    if (CWindowTarget* pTarget = FindTarget(hPanel))
        pTarget->SetTitle(szTitle);
    else if (hPanel == m_hEmbedded)
        m_Screen.SetTitle(szTitle);
}

void CTeskSurface::SetMinimized(PanelHandle hPanel, bool bMinimized)
{
    auto it = m_PopupInfo.find(hPanel);
    if (it == m_PopupInfo.end())
        return;
    it->second.m_bMinimized = bMinimized && m_bMultiWindow;
    if (CWindowTarget* pTarget = FindTarget(hPanel))
        pTarget->SetMinimized(bMinimized);
}

bool CTeskSurface::IsMinimized(PanelHandle hPanel)
{
    auto it = m_PopupInfo.find(hPanel);
    return it != m_PopupInfo.end() && it->second.m_bMinimized;
}

void CTeskSurface::FlashWindow(PanelHandle hPanel, bool bFlash)
{
    if (CWindowTarget* pTarget = FindTarget(hPanel))
        pTarget->Flash(bFlash);
}

void CTeskSurface::DeactivateWindow(PanelHandle hPanel)
{
    if (m_pHost)
        m_pHost->OnPopupDeactivated(hPanel);
}

bool CTeskSurface::SupportsFeature(int nFeature)
{
    LazyInit();
    if (nFeature == TESK_FEATURE_ESCAPE_KEY)
        return true;
    if (nFeature == TESK_FEATURE_FRAME_MINIMIZE_MAXIMIZE)
        return m_bMultiWindow;
    return false;
}

void CTeskSurface::ApplySchemeAndLayoutTree(PanelHandle hPanel, bool)
{
    if (m_pHost && hPanel)
        m_pHost->ApplySchemeAndLayoutTree(hPanel);
}

void CTeskSurface::PaintPanelNow(PanelHandle hPanel)
{
    if (m_pPanels && m_pTarget)
        m_pPanels->PaintChildTree(hPanel, true, true);
}

void CTeskSurface::PlaySound(const char* pszFileName)
{
    if (pszFileName && *pszFileName)
        ++m_nSoundRequests;
    m_Sound.Play(m_pHost ? m_pHost->GetFileSystem() : nullptr, pszFileName);
}

void CTeskSurface::SetCursor(int nCursorCode)
{
    if (nCursorCode == 0 || nCursorCode == m_nCursorCode || !m_bVideo)
        return;
    SDL_SystemCursor id;
    switch (nCursorCode) {
        case 3:
            id = SDL_SYSTEM_CURSOR_IBEAM;
            break;
        case 8:
            id = SDL_SYSTEM_CURSOR_SIZENWSE;
            break;
        case 9:
            id = SDL_SYSTEM_CURSOR_SIZENESW;
            break;
        case 10:
            id = SDL_SYSTEM_CURSOR_SIZEWE;
            break;
        case 11:
            id = SDL_SYSTEM_CURSOR_SIZENS;
            break;
        case 12:
            id = SDL_SYSTEM_CURSOR_SIZEALL;
            break;
        case 13:
            id = SDL_SYSTEM_CURSOR_NO;
            break;
        case 14:
            id = SDL_SYSTEM_CURSOR_HAND;
            break;
        default:
            id = SDL_SYSTEM_CURSOR_ARROW;
            break;
    }
    int nSlot = nCursorCode >= 0 && nCursorCode < 16 ? nCursorCode : 2;
    if (!m_Cursors[nSlot])
        m_Cursors[nSlot] = SDL_CreateSystemCursor(id);
    if (m_Cursors[nSlot])
        SDL_SetCursor(m_Cursors[nSlot]);
    m_nCursorCode = nCursorCode;
}

CWindowTarget* CTeskSurface::FindTarget(PanelHandle hPanel)
{
    for (auto& pWindow : m_Windows)
        if (pWindow->GetPanel() == hPanel)
            return pWindow.get();
    return nullptr;
}

// A popup that takes no input and covers the screen (the drag helper) gets no window of its
// own; it is drawn over every window.
bool CTeskSurface::IsOverlayPopup(PanelHandle hPanel)
{
    if (m_pPanels->IsMouseInputEnabled(hPanel) || m_pPanels->IsKeyboardInputEnabled(hPanel))
        return false;
    int w = 0, t = 0, sw = 0, st = 0;
    m_pPanels->GetSize(hPanel, w, t);
    GetScreenSize(sw, st);
    return w >= sw && t >= st;
}

CWindowTarget* CTeskSurface::EnsurePopupWindow(PanelHandle hPanel)
{
    if (CWindowTarget* pTarget = FindTarget(hPanel))
        return pTarget;
    const PopupInfo& info = m_PopupInfo[hPanel];
    Uint32 nFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (!info.m_bTaskbar)
        nFlags |= SDL_WINDOW_SKIP_TASKBAR;
    if (info.m_bDisabled)
        nFlags |= SDL_WINDOW_POPUP_MENU;
    int x = 0, y = 0, w = 0, t = 0;
    m_pPanels->GetAbsPos(hPanel, x, y);
    m_pPanels->GetSize(hPanel, w, t);
    std::unique_ptr<CWindowTarget> pTarget;
    if (m_pSpareWindow && m_pSpareWindow->GetWindowFlags() == nFlags) {
        pTarget = std::move(m_pSpareWindow);
        pTarget->SetTitle(info.m_Title.c_str());
    } else {
        pTarget = std::make_unique<CWindowTarget>(*this);
        if (!pTarget->OpenWindow(info.m_Title.c_str(), x, y, w, t, nFlags)) {
            DevWarning("tesk2: cannot open a popup window: %s\n", SDL_GetError());
            return nullptr;
        }
        WatchXFocusChanges(pTarget->GetWindow());
    }
    pTarget->SetPanel(hPanel);
    m_Windows.push_back(std::move(pTarget));
    return m_Windows.back().get();
}

// Opens, moves, sizes, shows and hides the popups' OS windows to match the store.
void CTeskSurface::SyncPopupWindows()
{
    for (PanelHandle hPopup : m_Popups) {
        bool bWanted = m_pPanels->IsVisible(hPopup) && !IsOverlayPopup(hPopup);
        int w = 0, t = 0;
        m_pPanels->GetSize(hPopup, w, t);
        bWanted = bWanted && w > 0 && t > 0;
        CWindowTarget* pTarget = bWanted ? EnsurePopupWindow(hPopup) : FindTarget(hPopup);
        if (!pTarget)
            continue;
        if (pTarget->IsShown() != bWanted)
            WatchInputFocus();
        if (!bWanted) {
            pTarget->Hide();
            continue;
        }
        int x = 0, y = 0;
        m_pPanels->GetAbsPos(hPopup, x, y);
        pTarget->ShowAt(x, y, w, t);
    }
}

// What changed of a window under the shown windows of the popups in front of it is not seen:
// it is painted once it comes into view. What was hidden so is looked at again each frame, as
// the windows in front may have moved or gone since.
void CTeskSurface::HideCoveredParts(CWindowTarget& target, size_t nPopup)
{
    target.UncoverHidden();
    if (!target.IsDirty() || !target.IsShownAsAsked())
        return;
    m_Covers.clear();
    for (size_t i = nPopup + 1; i < m_Popups.size(); ++i) {
        const CWindowTarget* pFront = FindTarget(m_Popups[i]);
        if (pFront && pFront->IsShownAsAsked())
            m_Covers.push_back(
                {pFront->GetScreenX(), pFront->GetScreenY(), pFront->GetWide(), pFront->GetTall()});
    }
    target.HideCovered(m_Covers);
}

void CTeskSurface::PaintRoot(PanelHandle hPanel, CWindowTarget& target)
{
    if (!hPanel || !m_pPanels->IsVisible(hPanel))
        return;
    m_pTarget = &target;
    m_nKnownFills = 0;
    m_Contexts.clear();
    m_bClipApplied = false;
    m_bDirectKnown = false;
    SDL_RenderSetClipRect(target.GetRenderer(), nullptr);
    m_flAlpha = 1.0f;
    m_pPanels->PaintChildTree(hPanel, true, true);
    m_Contexts.clear();
    m_nKnownFills = 0;
    m_bDirectKnown = false;
    m_pTarget = nullptr;
}

// Paints the target's roots back to front: on the virtual screen the embedded panel and every
// popup, on an OS window its popup and the overlay popups.
void CTeskSurface::PaintRoots(CWindowTarget& target, PanelHandle hRoot)
{
    if (!m_bMultiWindow) {
        PaintRoot(m_hEmbedded, target);
        for (size_t i = 0; i < m_Popups.size(); ++i)
            PaintRoot(m_Popups[i], target);
        return;
    }
    PaintRoot(hRoot, target);
    for (PanelHandle hOverlay : m_Popups)
        if (m_pPanels->IsVisible(hOverlay) && IsOverlayPopup(hOverlay))
            PaintRoot(hOverlay, target);
}

// Paints what changed on the target and presents it: the whole target, or each dirty rectangle
// on its own, cleared and painted with every drawing clipped to it, so that it shows what a
// whole repaint would. A drawing that clipping does not cut exactly grows the area (KeepWhole);
// the area is then painted again.
void CTeskSurface::RepaintTarget(CWindowTarget& target, PanelHandle hRoot)
{
    // The target's pixels are written from here on (by a clear, or by fills over black in its
    // place): the server must have read the last present first.
    target.AwaitPresentRead();
    for (int nPass = 0; !target.IsWhollyDirty(); ++nPass) {
        if (nPass == kMaxPaintPasses) {
            target.SetDirty();
            break;
        }
        m_PaintRects = target.GetDirtyRects();
        m_PaintGrowth.clear();
        for (const SDL_Rect& rect : m_PaintRects) {
            m_nPaintedPixels += static_cast<int64_t>(rect.w) * rect.h;
            DeferClear(target, rect);
            m_PaintRegion = {rect.x + target.GetScreenX(), rect.y + target.GetScreenY(), rect.w,
                             rect.h};
            m_bPaintRegion = true;
            PaintRoots(target, hRoot);
            FlushPendingClear(); // an area nothing was drawn into
            m_bPaintRegion = false;
        }
        if (m_PaintGrowth.empty())
            break;
        for (const SDL_Rect& area : m_PaintGrowth)
            target.AddDirtyRect(
                {area.x - target.GetScreenX(), area.y - target.GetScreenY(), area.w, area.h});
    }
    if (target.IsWhollyDirty()) {
        m_nPaintedPixels += static_cast<int64_t>(target.GetWide()) * target.GetTall();
        target.Clear();
        PaintRoots(target, hRoot);
    }
    target.Present();
    ++m_nPresents;
}

void CTeskSurface::KeepWhole(SDL_Rect area, bool bClip)
{
    if (!m_bPaintRegion || !m_pTarget)
        return;
    const SDL_Rect whole{m_pTarget->GetScreenX(), m_pTarget->GetScreenY(), m_pTarget->GetWide(),
                         m_pTarget->GetTall()};
    const SDL_Rect& clip = bClip && !m_Contexts.empty() ? m_Contexts.back().m_PanelClip : whole;
    SDL_Rect inside;
    if (!SDL_IntersectRect(&area, &clip, &area) ||
        !SDL_IntersectRect(&area, &m_PaintRegion, &inside) || SDL_RectEquals(&inside, &area))
        return;
    m_PaintGrowth.push_back(area);
}

bool CTeskSurface::GetPaintRegion(int& x0, int& y0, int& x1, int& y1) const
{
    if (!m_bPaintRegion)
        return false;
    x0 = m_PaintRegion.x;
    y0 = m_PaintRegion.y;
    x1 = m_PaintRegion.x + m_PaintRegion.w;
    y1 = m_PaintRegion.y + m_PaintRegion.h;
    return true;
}

void CTeskSurface::PaintFrame()
{
    LazyInit();
    if (!m_pPanels)
        return;
    ++m_nPaintDepth;
    m_bWorkAreaKnown = false; // the next pass asks the OS again
    if (!m_bMultiWindow) {
        if (m_Screen.GetRenderer() && m_Screen.NeedsPresent())
            RepaintTarget(m_Screen, m_hEmbedded);
        --m_nPaintDepth;
        return;
    }
    // The popups' windows follow their panels: a still frame leaves them be.
    const uint64_t nShapeVersion = m_pHost->GetShapeVersion();
    if (m_bPopupSyncNeeded || nShapeVersion != m_nSyncedShapeVersion) {
        m_bPopupSyncNeeded = false;
        m_nSyncedShapeVersion = nShapeVersion;
        SyncPopupWindows();
    }
    for (size_t i = 0; i < m_Popups.size(); ++i) {
        CWindowTarget* pTarget = FindTarget(m_Popups[i]);
        if (!pTarget || !pTarget->IsShown() || !pTarget->GetRenderer())
            continue;
        HideCoveredParts(*pTarget, i);
        if (pTarget->NeedsPresent())
            RepaintTarget(*pTarget, m_Popups[i]);
    }
    SyncInputFocus();
    --m_nPaintDepth;
}

CWindowTarget* CTeskSurface::FindActiveWindow()
{
    CWindowTarget* pTarget = FindTarget(m_pHost->GetActiveTopLevel());
    if (pTarget && pTarget->IsShown())
        return pTarget;
    for (auto it = m_Popups.rbegin(); it != m_Popups.rend(); ++it) {
        pTarget = FindTarget(*it);
        if (pTarget && pTarget->IsShown() && m_pPanels->IsKeyboardInputEnabled(*it))
            return pTarget;
    }
    return nullptr;
}

void CTeskSurface::WatchInputFocus()
{
    m_bFocusCheck = true;
    m_nFocusWatchEnd = SDL_GetTicks64() + kFocusWatchMillis;
}

void CTeskSurface::OnFocusNews()
{
    m_bFocusCheck = m_bFocusCheck || SDL_GetTicks64() < m_nFocusWatchEnd;
}

void CTeskSurface::SyncInputFocus()
{
    CWindowTarget* pActive = FindActiveWindow();
    const PanelHandle hActive = pActive ? pActive->GetPanel() : 0;
    if (!m_bFocusClaimed && !m_bFocusCheck && hActive == m_hFocusChecked)
        return;
    const bool bClaimed = m_bFocusClaimed;
    m_bFocusClaimed = false;
    m_bFocusCheck = false;
    m_hFocusChecked = hActive;
    unsigned long nFocus = 0;
    if (!pActive || !QueryXInputFocus(pActive->GetWindow(), nFocus) ||
        nFocus == GetXWindowOf(pActive->GetWindow()))
        return;
    // Another program's window keeps the focus it was given, unless the press was in ours.
    bool bTake = bClaimed || nFocus == 0;
    for (const auto& pWindow : m_Windows)
        bTake = bTake || GetXWindowOf(pWindow->GetWindow()) == nFocus;
    if (bTake)
        SetXInputFocus(pActive->GetWindow());
}

int CTeskSurface::GetXFocusQueryCount()
{
    return tesk2::GetXFocusQueryCount();
}

int64_t CTeskSurface::GetPresentedPixelCount()
{
    return CXPresenter::GetPresentedPixelCount();
}

int CTeskSurface::GetPresentWaitCount()
{
    return CXPresenter::GetWaitCount();
}

void CTeskSurface::PanelReleased(PanelHandle hPanel)
{
    InvalidatePanel(hPanel); // a popup's area too, while it is still listed
    m_Popups.erase(std::remove(m_Popups.begin(), m_Popups.end(), hPanel), m_Popups.end());
    m_bPopupSyncNeeded = true;
    const auto info = m_PopupInfo.find(hPanel);
    const bool bMinimized = info != m_PopupInfo.end() && info->second.m_bMinimized;
    m_PopupInfo.erase(hPanel);
    for (auto it = m_Windows.begin(); it != m_Windows.end(); ++it)
        if ((*it)->GetPanel() == hPanel) {
            if ((*it)->IsShown())
                WatchInputFocus();
            ParkWindow(std::move(*it), bMinimized);
            m_Windows.erase(it);
            break;
        }
    if (m_hEmbedded == hPanel)
        m_hEmbedded = 0;
}

void CTeskSurface::ParkWindow(std::unique_ptr<CWindowTarget> pTarget, bool bMinimized)
{
    // A minimised window would come back minimised; one without pixels has nothing to keep.
    if (bMinimized || !pTarget->GetWindow() || !pTarget->HasPixels())
        return;
    pTarget->Hide();
    pTarget->SetTitle(""); // a hidden window shows no popup's name
    if (pTarget->IsFlashed())
        pTarget->Flash(false);
    pTarget->SetPanel(0);
    if (m_pSpareWindow)
        m_pSpareWindow->Release();
    m_pSpareWindow = std::move(pTarget);
}

bool CTeskSurface::WindowToScreen(uint32_t nWindowId, int& x, int& y)
{
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    if (!pWindow)
        return false;
    if (pWindow == m_Screen.GetWindow())
        return true; // the virtual screen's window shows the screen 1:1
    for (auto& pTarget : m_Windows)
        if (pTarget->GetWindow() == pWindow) {
            x += pTarget->GetScreenX();
            y += pTarget->GetScreenY();
            return true;
        }
    return false;
}

PanelHandle CTeskSurface::GetWindowPanel(uint32_t nWindowId)
{
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    for (auto& pTarget : m_Windows)
        if (pWindow && pTarget->GetWindow() == pWindow)
            return pTarget->GetPanel();
    return 0;
}

void CTeskSurface::HandleEvent(const SDL_Event& event)
{
    m_bPopupSyncNeeded = true; // the OS may have moved, resized or shown a window
    if (IsXFocusEvent(event))
        OnFocusNews();
    if (event.type != SDL_WINDOWEVENT || !m_pHost)
        return;
    SDL_Window* pWindow = SDL_GetWindowFromID(event.window.windowID);
    if (pWindow && pWindow == m_Screen.GetWindow()) {
        HandleScreenWindowEvent(event.window.event);
        return;
    }
    PanelHandle hPanel = GetWindowPanel(event.window.windowID);
    CWindowTarget* pTarget = hPanel ? FindTarget(hPanel) : nullptr;
    if (!pTarget)
        return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            // A move by the window manager: the popup follows its window.
            if (event.window.data1 != pTarget->GetScreenX() ||
                event.window.data2 != pTarget->GetScreenY()) {
                pTarget->SetScreenPos(event.window.data1, event.window.data2);
                m_pPanels->SetPos(hPanel, event.window.data1, event.window.data2);
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_PopupInfo[hPanel].m_bMinimized = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            m_PopupInfo[hPanel].m_bMinimized = false;
            pTarget->SetDirty();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            // A window manager maps a window some time after it was asked to: now it can take
            // the focus.
            OnFocusNews();
            pTarget->MarkExposed();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            pTarget->SetDirty();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_pHost->OnPopupActivated(hPanel, m_pPanels->IsKeyboardInputEnabled(hPanel));
            break;
        case SDL_WINDOWEVENT_CLOSE:
            m_pHost->OnWindowClosed(hPanel);
            break;
        default:
            break;
    }
}

void CTeskSurface::HandleScreenWindowEvent(int nEvent)
{
    switch (nEvent) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            m_Screen.MarkExposed();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            m_Screen.SetDirty();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            m_pHost->OnWindowClosed(0); // the one window of the virtual screen
            break;
        default:
            break;
    }
}

void CTeskSurface::InvalidatePanel(PanelHandle hPanel)
{
    InvalidatePanelArea(hPanel, 0, 0, INT_MAX, INT_MAX);
}

void CTeskSurface::InvalidatePanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1)
{
    // A change made while painting is not painted again: the painting under way shows it where
    // it draws, and paint code that places its helper panels would otherwise repaint forever.
    if (m_nPaintDepth > 0 || !hPanel || !m_pHost)
        return;
    PanelHandle hRoot = 0;
    SDL_Rect area{0, 0, 0, 0};
    if (!m_pHost->GetShownArea(hPanel, hRoot, area.x, area.y, area.w, area.h))
        return;
    if (x0 > 0 || y0 > 0 || x1 < INT_MAX || y1 < INT_MAX) {
        int x = 0, y = 0;
        m_pPanels->GetAbsPos(hPanel, x, y);
        const int64_t nLeft = std::max<int64_t>(int64_t(x) + x0, area.x);
        const int64_t nTop = std::max<int64_t>(int64_t(y) + y0, area.y);
        const int64_t nRight = std::min<int64_t>(int64_t(x) + x1, int64_t(area.x) + area.w);
        const int64_t nBottom = std::min<int64_t>(int64_t(y) + y1, int64_t(area.y) + area.h);
        if (nLeft >= nRight || nTop >= nBottom)
            return;
        area = {int(nLeft), int(nTop), int(nRight - nLeft), int(nBottom - nTop)};
    }
    const bool bListedPopup = std::find(m_Popups.begin(), m_Popups.end(), hRoot) != m_Popups.end();
    if (!m_bMultiWindow) {
        if (hRoot == m_hEmbedded || bListedPopup)
            m_Screen.AddDirtyRect(area);
        return;
    }
    auto addTo = [&area](CWindowTarget& target) {
        target.AddDirtyRect(
            {area.x - target.GetScreenX(), area.y - target.GetScreenY(), area.w, area.h});
    };
    if (CWindowTarget* pTarget = FindTarget(hRoot)) {
        addTo(*pTarget);
    } else if (bListedPopup && IsOverlayPopup(hRoot)) {
        for (auto& pWindow : m_Windows) // drawn over every window
            addTo(*pWindow);
    }
}

void CTeskSurface::ScrollPanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1, int nDy)
{
    if (m_nPaintDepth > 0 || !hPanel || !m_pHost || x0 >= x1 || y0 >= y1 || nDy == 0)
        return;
    PanelHandle hRoot = 0;
    SDL_Rect shown{0, 0, 0, 0};
    if (!m_pHost->GetShownArea(hPanel, hRoot, shown.x, shown.y, shown.w, shown.h))
        return;
    int x = 0, y = 0;
    m_pPanels->GetAbsPos(hPanel, x, y);
    const int64_t nLeft = int64_t(x) + x0, nTop = int64_t(y) + y0;
    const int64_t nRight = int64_t(x) + x1, nBottom = int64_t(y) + y1;
    // Only a rectangle shown whole moves: the pixels of a hidden part are not kept.
    const bool bShownWhole = nLeft >= shown.x && nTop >= shown.y &&
                             nRight <= int64_t(shown.x) + shown.w &&
                             nBottom <= int64_t(shown.y) + shown.h;
    const SDL_Rect area{int(nLeft), int(nTop), int(nRight - nLeft), int(nBottom - nTop)};
    CWindowTarget* pTarget = bShownWhole ? FindRootTarget(hRoot) : nullptr;
    if (!pTarget || IsDrawnOver(hPanel, hRoot, area)) {
        InvalidatePanelArea(hPanel, x0, y0, x1, y1);
        return;
    }
    pTarget->MoveArea(
        {area.x - pTarget->GetScreenX(), area.y - pTarget->GetScreenY(), area.w, area.h}, nDy);
}

CWindowTarget* CTeskSurface::FindRootTarget(PanelHandle hRoot)
{
    if (!m_bMultiWindow) {
        const bool bListed = std::find(m_Popups.begin(), m_Popups.end(), hRoot) != m_Popups.end();
        return (hRoot == m_hEmbedded || bListed) && m_Screen.HasPixels() ? &m_Screen : nullptr;
    }
    CWindowTarget* pTarget = FindTarget(hRoot);
    return pTarget && pTarget->IsShown() && pTarget->HasPixels() ? pTarget : nullptr;
}

bool CTeskSurface::IsDrawnOver(PanelHandle hPanel, PanelHandle hRoot, const SDL_Rect& area)
{
    const auto isOver = [&](PanelHandle hOther) {
        if (!m_pPanels->IsVisible(hOther))
            return false;
        SDL_Rect rect{0, 0, 0, 0};
        m_pPanels->GetAbsPos(hOther, rect.x, rect.y);
        m_pPanels->GetSize(hOther, rect.w, rect.h);
        return SDL_HasIntersection(&rect, &area) == SDL_TRUE;
    };
    // Its children, then whatever comes after it and after each of its ancestors among their
    // siblings; popups among them are roots of their own.
    int nChildren = 0;
    const PanelHandle* pChildren = m_pPanels->GetChildList(hPanel, &nChildren);
    for (int i = 0; i < nChildren; ++i)
        if (!m_pPanels->IsPopup(pChildren[i]) && isOver(pChildren[i]))
            return true;
    for (PanelHandle hChild = hPanel; hChild != hRoot;) {
        const PanelHandle hParent = m_pPanels->GetParent(hChild);
        if (!hParent)
            break;
        pChildren = m_pPanels->GetChildList(hParent, &nChildren);
        const PanelHandle* pEnd = pChildren + nChildren;
        for (const PanelHandle* p = std::find(pChildren, pEnd, hChild); p != pEnd; ++p)
            if (*p != hChild && !m_pPanels->IsPopup(*p) && isOver(*p))
                return true;
        hChild = hParent;
    }
    // The roots painted after it into the same target: on the virtual screen the popups after
    // its root, in an OS window the overlays drawn into every window.
    bool bAfter = hRoot == m_hEmbedded;
    for (PanelHandle hPopup : m_Popups) {
        bAfter = bAfter || hPopup == hRoot;
        const bool bDrawnLater = m_bMultiWindow ? IsOverlayPopup(hPopup) : bAfter;
        if (hPopup != hRoot && bDrawnLater && isOver(hPopup))
            return true;
    }
    return false;
}

void CTeskSurface::InvalidateAll()
{
    m_Screen.SetDirty();
    for (auto& pWindow : m_Windows)
        pWindow->SetDirty();
}

bool CTeskSurface::GetWindowScreenPos(uint32_t nWindowId, int& x, int& y)
{
    SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId);
    if (!pWindow)
        return false;
    if (pWindow == m_Screen.GetWindow()) {
        m_Screen.GetWindowPosition(x, y);
        return true;
    }
    for (auto& pTarget : m_Windows)
        if (pTarget->GetWindow() == pWindow) {
            x = pTarget->GetScreenX();
            y = pTarget->GetScreenY();
            return true;
        }
    return false;
}

void CTeskSurface::SetTextInputPos(int x, int y)
{
    if (!m_bVideo)
        return;
    // The virtual screen's window shows the screen 1:1; an OS window of a popup starts at the
    // popup's screen position.
    SDL_Window* pWindow = SDL_GetKeyboardFocus();
    for (auto& pTarget : m_Windows)
        if (pWindow && pTarget->GetWindow() == pWindow) {
            x -= pTarget->GetScreenX();
            y -= pTarget->GetScreenY();
        }
    SDL_Rect rect{x, y, 1, 1};
    SDL_SetTextInputRect(&rect);
    m_bTextInputPos = true;
    m_nTextInputX = x;
    m_nTextInputY = y;
}

bool CTeskSurface::GetTextInputPos(int& x, int& y)
{
    x = m_nTextInputX;
    y = m_nTextInputY;
    return m_bTextInputPos;
}

bool CTeskSurface::ReadPixels(int x, int y, int nWide, int nTall, unsigned char* pOut)
{
    if (!pOut || nWide <= 0 || nTall <= 0)
        return false;
    memset(pOut, 0, static_cast<size_t>(nWide) * nTall * 4);
    for (int i = 0; i < nWide * nTall; ++i)
        pOut[i * 4 + 3] = 255;
    if (!m_bMultiWindow) {
        if (!m_Screen.HasPixels())
            return false;
        m_Screen.CopyPixels(x, y, nWide, nTall, pOut);
        return true;
    }
    bool bAny = false;
    for (PanelHandle hPopup : m_Popups)
        if (CWindowTarget* pTarget = FindTarget(hPopup))
            if (pTarget->IsShown() && pTarget->HasPixels()) {
                pTarget->CopyPixels(x, y, nWide, nTall, pOut);
                bAny = true;
            }
    return bAny;
}

bool CTeskSurface::WriteScreenshot(const char* pszPath)
{
    // A screenshot shows every window painted whole now, whatever was dirty.
    if (m_nPaintDepth == 0) {
        InvalidateAll();
        PaintFrame();
    }
    int w = 0, t = 0;
    GetScreenSize(w, t);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * t * 4);
    if (!ReadPixels(0, 0, w, t, pixels.data()))
        return false;
    return WritePNGFile(pszPath, pixels.data(), w, t);
}

bool CTeskSurface::GetPopupWindowPos(PanelHandle hPanel, int& x, int& y)
{
    CWindowTarget* pTarget = FindTarget(hPanel);
    if (!pTarget || !pTarget->IsShown())
        return false;
    pTarget->GetWindowPosition(x, y);
    return true;
}

uint32_t CTeskSurface::GetPopupWindowId(PanelHandle hPanel)
{
    CWindowTarget* pTarget = FindTarget(hPanel);
    return pTarget ? pTarget->GetWindowId() : 0;
}

} // namespace tesk2
