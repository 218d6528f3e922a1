// The surface: screen modes, popup windows and the frame's paint pass; the paint context,
// drawing, textures and text; the cursor and the surface test hooks.
#include "surface.h"

#include "corelib/strtools.h"
#include "corelib/utf8.h"
#include "corelib/utlbytestream.h"
#include "imagelib/imageloader.h"
#include "kelm0/dbg.h"
#include "kelm0/memalloc.h"
#include "names.h"
#include "tesk/iteskpanel.h"
#include "trovash/ifilesystem.h"
#include "xfocus.h"
#include "xpointer.h"

#include <algorithm>
#include <cmath>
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

// The character that starts with the unit first (next: the unit after it, 0 at the end).
int DecodeCharacter(kchar first, kchar next, int& nUnits)
{
    return static_cast<int>(K_DecodeUTF16(first, next, nUnits));
}

bool IsControlCharacter(int ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

bool IsHeadlessDriver(const char* pszDriver)
{
    return !pszDriver || K_CompareNoCase(pszDriver, "offscreen") == 0 ||
           K_CompareNoCase(pszDriver, "dummy") == 0 || K_CompareNoCase(pszDriver, "evdev") == 0;
}

bool HasExtension(const char* pszName)
{
    const char* pDot = strrchr(pszName, '.');
    const char* pSlash = strrchr(pszName, '/');
    const char* pBack = strrchr(pszName, '\\');
    return pDot && (!pSlash || pDot > pSlash) && (!pBack || pDot > pBack);
}

int ClampByte(int n)
{
    return n < 0 ? 0 : (n > 255 ? 255 : n);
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
    m_Screen.Release();
    for (SDL_Cursor*& pCursor : m_Cursors) {
        if (pCursor)
            SDL_FreeCursor(pCursor);
        pCursor = nullptr;
    }
    CFontManager::KeepAnswers();
}

std::shared_ptr<const TextureImage> CTeskSurface::LoadImageFile(const char* pszName)
{
    const std::string key = FileNameKey(pszName);
    auto it = m_FileCache.find(key);
    if (it != m_FileCache.end())
        return it->second;
    IKFileSystem* pFileSystem = m_pHost ? m_pHost->GetFileSystem() : nullptr;
    std::shared_ptr<TextureImage> pImage;
    std::string candidates[2];
    if (HasExtension(pszName))
        candidates[0] = pszName;
    else {
        candidates[0] = std::string(pszName) + ".png";
        candidates[1] = std::string(pszName) + ".tga";
    }
    for (const std::string& file : candidates) {
        if (file.empty() || !pFileSystem)
            continue;
        CUtlByteStream buffer;
        if (!pFileSystem->ReadWholeFile(file.c_str(), nullptr, buffer))
            continue;
        int w = 0, t = 0, nResult = 0;
        size_t nSize = static_cast<size_t>(buffer.TellMaxPut());
        const uint8_t* pData = static_cast<const uint8_t*>(buffer.Base());
        bool bTGA = file.size() > 4 && K_CompareNoCase(file.c_str() + file.size() - 4, ".tga") == 0;
        uint8_t* pPixels = bTGA ? DecodeTGAFromMemory(pData, nSize, &w, &t, &nResult)
                                : DecodePNGFromMemory(pData, nSize, &w, &t, &nResult);
        if (!pPixels) {
            DevWarning("tesk2: cannot decode texture %s (%d)\n", file.c_str(), nResult);
            continue;
        }
        pImage = std::make_shared<TextureImage>();
        pImage->m_nWide = w;
        pImage->m_nTall = t;
        pImage->m_Rgba.assign(pPixels, pPixels + static_cast<size_t>(w) * t * 4);
        g_pMemAlloc->Free(pPixels);
        break;
    }
    if (!pImage)
        DevWarning("tesk2: texture file %s not found\n", pszName);
    m_FileCache.emplace(key, pImage);
    return pImage;
}

void CTeskSurface::SetEmbeddedPanel(PanelHandle hPanel)
{
    LazyInit();
    if (m_hEmbedded != hPanel)
        InvalidateAll(); // what the screen shows under the popups is another tree now
    m_hEmbedded = hPanel;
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
    // The store marks where the panel showed and where it shows as a popup.
    if (m_pHost)
        m_pHost->SetPopupFlag(hPanel, true);
}

void CTeskSurface::MovePopupToFront(PanelHandle hPanel)
{
    auto it = std::find(m_Popups.begin(), m_Popups.end(), hPanel);
    if (it == m_Popups.end())
        return;
    m_Popups.erase(it);
    // Topmost popups stay above the others.
    auto pos = m_Popups.end();
    if (m_pPanels && !m_pPanels->IsTopmostPopup(hPanel))
        while (pos != m_Popups.begin() && m_pPanels->IsTopmostPopup(*(pos - 1)))
            --pos;
    m_Popups.insert(pos, hPanel);
    InvalidatePanel(hPanel);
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
    SDL_Rect usable;
    if (m_bMultiWindow && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0) {
        x = usable.x;
        y = usable.y;
        nWide = usable.w;
        nTall = usable.h;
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
    auto pTarget = std::make_unique<CWindowTarget>(*this);
    if (!pTarget->OpenWindow(info.m_Title.c_str(), x, y, w, t, nFlags)) {
        DevWarning("tesk2: cannot open a popup window: %s\n", SDL_GetError());
        return nullptr;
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

void CTeskSurface::PaintRoot(PanelHandle hPanel, CWindowTarget& target)
{
    if (!hPanel || !m_pPanels->IsVisible(hPanel))
        return;
    m_pTarget = &target;
    m_Contexts.clear();
    m_bClipApplied = false;
    SDL_RenderSetClipRect(target.GetRenderer(), nullptr);
    m_flAlpha = 1.0f;
    m_pPanels->PaintChildTree(hPanel, true, true);
    m_Contexts.clear();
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
    for (int nPass = 0; !target.IsWhollyDirty(); ++nPass) {
        if (nPass == kMaxPaintPasses) {
            target.SetDirty();
            break;
        }
        m_PaintRects = target.GetDirtyRects();
        m_PaintGrowth.clear();
        for (const SDL_Rect& rect : m_PaintRects) {
            target.ClearRect(rect);
            m_PaintRegion = {rect.x + target.GetScreenX(), rect.y + target.GetScreenY(), rect.w,
                             rect.h};
            m_bPaintRegion = true;
            PaintRoots(target, hRoot);
            m_bPaintRegion = false;
        }
        if (m_PaintGrowth.empty())
            break;
        for (const SDL_Rect& area : m_PaintGrowth)
            target.AddDirtyRect(
                {area.x - target.GetScreenX(), area.y - target.GetScreenY(), area.w, area.h});
    }
    if (target.IsWhollyDirty()) {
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
    if (!m_bMultiWindow) {
        if (m_Screen.GetRenderer() && m_Screen.IsDirty())
            RepaintTarget(m_Screen, m_hEmbedded);
        --m_nPaintDepth;
        return;
    }
    SyncPopupWindows();
    for (size_t i = 0; i < m_Popups.size(); ++i) {
        CWindowTarget* pTarget = FindTarget(m_Popups[i]);
        if (pTarget && pTarget->IsShown() && pTarget->GetRenderer() && pTarget->IsDirty())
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
    m_nFocusWatchEnd = SDL_GetTicks64() + kFocusWatchMillis;
}

void CTeskSurface::SyncInputFocus()
{
    if (!m_bFocusClaimed && SDL_GetTicks64() >= m_nFocusWatchEnd)
        return;
    const bool bClaimed = m_bFocusClaimed;
    m_bFocusClaimed = false;
    CWindowTarget* pActive = FindActiveWindow();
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

void CTeskSurface::PanelReleased(PanelHandle hPanel)
{
    InvalidatePanel(hPanel); // a popup's area too, while it is still listed
    m_Popups.erase(std::remove(m_Popups.begin(), m_Popups.end(), hPanel), m_Popups.end());
    m_PopupInfo.erase(hPanel);
    for (auto it = m_Windows.begin(); it != m_Windows.end(); ++it)
        if ((*it)->GetPanel() == hPanel) {
            if ((*it)->IsShown())
                WatchInputFocus();
            m_Windows.erase(it);
            break;
        }
    if (m_hEmbedded == hPanel)
        m_hEmbedded = 0;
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
    // A change made while painting is not painted again: the painting under way shows it where
    // it draws, and paint code that places its helper panels would otherwise repaint forever.
    if (m_nPaintDepth > 0 || !hPanel || !m_pHost)
        return;
    PanelHandle hRoot = 0;
    SDL_Rect area{0, 0, 0, 0};
    if (!m_pHost->GetShownArea(hPanel, hRoot, area.x, area.y, area.w, area.h))
        return;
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

// ---- Paint context and drawing ----

void CTeskSurface::PushPanelContext(PanelHandle hPanel, bool)
{
    Context ctx{hPanel, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}};
    if (m_pPanels) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        m_pPanels->GetAbsPos(hPanel, ctx.m_nOriginX, ctx.m_nOriginY);
        m_pPanels->GetClipRect(hPanel, x0, y0, x1, y1);
        ctx.m_PanelClip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        ctx.m_Clip = ctx.m_PanelClip;
        if (m_bPaintRegion && !SDL_IntersectRect(&ctx.m_PanelClip, &m_PaintRegion, &ctx.m_Clip))
            ctx.m_Clip = {0, 0, 0, 0};
    }
    m_Contexts.push_back(ctx);
    m_nTextX = m_nTextY = 0;
}

void CTeskSurface::PopPanelContext(PanelHandle)
{
    if (!m_Contexts.empty())
        m_Contexts.pop_back();
}

void CTeskSurface::SetAlphaMultiplier(float flAlpha)
{
    m_flAlpha = flAlpha < 0.0f ? 0.0f : (flAlpha > 1.0f ? 1.0f : flAlpha);
}

Color CTeskSurface::Modulate(Color color) const
{
    color[3] = static_cast<uint8_t>(ClampByte(static_cast<int>(color.a() * m_flAlpha + 0.5f)));
    return color;
}

// Sets the renderer's clip to the current context's clip rectangle in target coordinates.
void CTeskSurface::ApplyClip(bool bClip)
{
    if (!m_pTarget)
        return;
    // Nothing is drawn outside the area being painted, clipped or not.
    const bool bContext = bClip && !m_Contexts.empty();
    if (!bContext && !m_bPaintRegion) {
        if (m_bClipApplied)
            SDL_RenderSetClipRect(m_pTarget->GetRenderer(), nullptr);
        m_bClipApplied = false;
        return;
    }
    SDL_Rect clip = bContext ? m_Contexts.back().m_Clip : m_PaintRegion;
    clip.x -= m_pTarget->GetScreenX();
    clip.y -= m_pTarget->GetScreenY();
    if (m_bClipApplied && SDL_RectEquals(&clip, &m_AppliedClip))
        return;
    SDL_RenderSetClipRect(m_pTarget->GetRenderer(), &clip);
    m_AppliedClip = clip;
    m_bClipApplied = true;
}

bool CTeskSurface::GetDrawOrigin(int& x, int& y) const
{
    if (!m_pTarget || m_Contexts.empty() || m_Contexts.back().m_Clip.w <= 0 ||
        m_Contexts.back().m_Clip.h <= 0)
        return false;
    x = m_Contexts.back().m_nOriginX - m_pTarget->GetScreenX();
    y = m_Contexts.back().m_nOriginY - m_pTarget->GetScreenY();
    return true;
}

void CTeskSurface::FillRect(int x0, int y0, int x1, int y1)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    Color c = Modulate(m_DrawColor);
    if (c.a() == 0 || x1 <= x0 || y1 <= y0)
        return;
    ApplyClip(true);
    SDL_Renderer* pRenderer = m_pTarget->GetRenderer();
    SDL_SetRenderDrawColor(pRenderer, c.r(), c.g(), c.b(), c.a());
    SDL_Rect rect{ox + x0, oy + y0, x1 - x0, y1 - y0};
    // An opaque colour blends to itself; the plain fill gives the same pixels much faster.
    if (c.a() == 255) {
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(pRenderer, &rect);
        SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_BLEND);
        return;
    }
    SDL_RenderFillRect(pRenderer, &rect);
}

void CTeskSurface::FillRectFade(int x0, int y0, int x1, int y1, unsigned int nAlpha0,
                                unsigned int nAlpha1, bool bHorizontal)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    if (x1 <= x0 || y1 <= y0)
        return;
    Color c = Modulate(m_DrawColor);
    auto alphaOf = [&](unsigned int a) {
        return static_cast<Uint8>(ClampByte(static_cast<int>(c.a() * std::min(a, 255u) / 255)));
    };
    Uint8 a0 = alphaOf(nAlpha0), a1 = alphaOf(nAlpha1);
    if (a0 == 0 && a1 == 0)
        return;
    ApplyClip(true);
    float fx0 = static_cast<float>(ox + x0), fy0 = static_cast<float>(oy + y0);
    float fx1 = static_cast<float>(ox + x1), fy1 = static_cast<float>(oy + y1);
    SDL_Color c0{static_cast<Uint8>(c.r()), static_cast<Uint8>(c.g()), static_cast<Uint8>(c.b()),
                 a0};
    SDL_Color c1 = c0;
    c1.a = a1;
    // Corners TL, TR, BR, BL.
    SDL_Vertex v[4] = {{{fx0, fy0}, c0, {0, 0}},
                       {{fx1, fy0}, bHorizontal ? c1 : c0, {0, 0}},
                       {{fx1, fy1}, c1, {0, 0}},
                       {{fx0, fy1}, bHorizontal ? c0 : c1, {0, 0}}};
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_pTarget->GetRenderer(), nullptr, v, 4, kIndices, 6);
}

void CTeskSurface::DrawRectOutline(int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    FillRect(x0, y0, x1, y0 + 1);
    if (y1 - y0 > 1)
        FillRect(x0, y1 - 1, x1, y1);
    if (y1 - y0 > 2) {
        FillRect(x0, y0 + 1, x0 + 1, y1 - 1);
        if (x1 - x0 > 1)
            FillRect(x1 - 1, y0 + 1, x1, y1 - 1);
    }
}

void CTeskSurface::DrawLine(int x0, int y0, int x1, int y1)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    Color c = Modulate(m_DrawColor);
    if (c.a() == 0)
        return;
    ApplyClip(true);
    if (x0 != x1 && y0 != y1) // a slanted line is stepped from where its clipped part starts
        KeepWhole({std::min(x0, x1) + ox + m_pTarget->GetScreenX(),
                   std::min(y0, y1) + oy + m_pTarget->GetScreenY(), std::abs(x1 - x0) + 1,
                   std::abs(y1 - y0) + 1},
                  true);
    SDL_SetRenderDrawColor(m_pTarget->GetRenderer(), c.r(), c.g(), c.b(), c.a());
    SDL_RenderDrawLine(m_pTarget->GetRenderer(), ox + x0, oy + y0, ox + x1, oy + y1);
}

void CTeskSurface::DrawPolyLine(const int* pXs, const int* pYs, int nPoints)
{
    if (!pXs || !pYs)
        return;
    for (int i = 1; i < nPoints; ++i)
        DrawLine(pXs[i - 1], pYs[i - 1], pXs[i], pYs[i]);
}

void CTeskSurface::DrawTexturedRect(int x0, int y0, int x1, int y1)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    Texture* pTexture = LookupTexture(m_nBoundTexture);
    if (!pTexture || x1 <= x0 || y1 <= y0)
        return;
    Color c = Modulate(m_DrawColor);
    SDL_Texture* pSDL = c.a() ? GetSDLTexture(*pTexture) : nullptr;
    if (!pSDL)
        return;
    ApplyClip(true);
    SDL_SetTextureColorMod(pSDL, c.r(), c.g(), c.b());
    SDL_SetTextureAlphaMod(pSDL, c.a());
    SDL_Rect dst{ox + x0, oy + y0, x1 - x0, y1 - y0};
    if (dst.w != pTexture->m_pImage->m_nWide || dst.h != pTexture->m_pImage->m_nTall)
        KeepWhole({dst.x + m_pTarget->GetScreenX(), dst.y + m_pTarget->GetScreenY(), dst.w, dst.h},
                  true); // a scaled copy samples from where its clipped part starts
    SDL_RenderCopy(m_pTarget->GetRenderer(), pSDL, nullptr, &dst);
}

void CTeskSurface::DrawTexturedPolygon(int nVertices, const TeskVertex_t* pVertices, bool bClip)
{
    int ox = 0, oy = 0;
    if (!GetDrawOrigin(ox, oy))
        return;
    if (nVertices < 3 || !pVertices)
        return;
    Texture* pTexture = LookupTexture(m_nBoundTexture);
    SDL_Texture* pSDL = pTexture ? GetSDLTexture(*pTexture) : nullptr;
    Color c = Modulate(m_DrawColor);
    if (!pSDL || c.a() == 0)
        return;
    ApplyClip(bClip);
    SDL_SetTextureColorMod(pSDL, 255, 255, 255);
    SDL_SetTextureAlphaMod(pSDL, 255);
    m_Vertices.resize(nVertices);
    SDL_Color col{static_cast<Uint8>(c.r()), static_cast<Uint8>(c.g()), static_cast<Uint8>(c.b()),
                  static_cast<Uint8>(c.a())};
    for (int i = 0; i < nVertices; ++i)
        m_Vertices[i] = {
            {pVertices[i].x + ox, pVertices[i].y + oy}, col, {pVertices[i].u, pVertices[i].v}};
    m_Indices.clear();
    for (int i = 1; i + 1 < nVertices; ++i) {
        m_Indices.push_back(0);
        m_Indices.push_back(i);
        m_Indices.push_back(i + 1);
    }
    SDL_RenderGeometry(m_pTarget->GetRenderer(), pSDL, m_Vertices.data(), nVertices,
                       m_Indices.data(), static_cast<int>(m_Indices.size()));
}

CTeskSurface::Texture* CTeskSurface::LookupTexture(int nTextureId)
{
    if (nTextureId < 1 || nTextureId > static_cast<int>(m_Textures.size()))
        return nullptr;
    return m_Textures[nTextureId - 1].get();
}

// The texture's SDL texture for the current target, uploaded when its pixels changed.
SDL_Texture* CTeskSurface::GetSDLTexture(Texture& texture)
{
    if (!texture.m_pImage || texture.m_pImage->m_nWide <= 0 || texture.m_pImage->m_nTall <= 0)
        return nullptr;
    Texture::PerTarget* pUpload = nullptr;
    for (auto& upload : texture.m_Uploads)
        if (upload.m_nSerial == m_pTarget->GetSerial())
            pUpload = &upload;
    if (pUpload && pUpload->m_nVersion == texture.m_nVersion)
        return pUpload->m_pTexture;
    const TextureImage& image = *texture.m_pImage;
    if (pUpload) {
        int w = 0, h = 0;
        SDL_QueryTexture(pUpload->m_pTexture, nullptr, nullptr, &w, &h);
        if (w != image.m_nWide || h != image.m_nTall) {
            SDL_DestroyTexture(pUpload->m_pTexture);
            pUpload->m_pTexture = nullptr;
        }
    } else {
        texture.m_Uploads.push_back({m_pTarget->GetSerial(), nullptr, -1});
        pUpload = &texture.m_Uploads.back();
    }
    if (!pUpload->m_pTexture) {
        pUpload->m_pTexture =
            SDL_CreateTexture(m_pTarget->GetRenderer(), SDL_PIXELFORMAT_ABGR8888,
                              SDL_TEXTUREACCESS_STATIC, image.m_nWide, image.m_nTall);
        if (!pUpload->m_pTexture)
            return nullptr;
        SDL_SetTextureBlendMode(pUpload->m_pTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(pUpload->m_pTexture,
                                texture.m_bFiltered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    // ABGR8888 as a packed 32-bit value is the byte order R, G, B, A on little-endian machines.
    SDL_UpdateTexture(pUpload->m_pTexture, nullptr, image.m_Rgba.data(), image.m_nWide * 4);
    pUpload->m_nVersion = texture.m_nVersion;
    return pUpload->m_pTexture;
}

SDL_Texture* CTeskSurface::GetPageTexture(int nPage)
{
    if (nPage >= static_cast<int>(m_PageTextures.size()))
        m_PageTextures.resize(nPage + 1);
    const AtlasPage& page = m_Fonts.GetPage(nPage);
    PageTexture* pEntry = nullptr;
    for (auto& entry : m_PageTextures[nPage])
        if (entry.m_nSerial == m_pTarget->GetSerial())
            pEntry = &entry;
    if (!pEntry) {
        m_PageTextures[nPage].push_back({m_pTarget->GetSerial(), nullptr, -1, 0});
        pEntry = &m_PageTextures[nPage].back();
    }
    // A page that grew taller needs a texture of its new size.
    if (pEntry->m_pTexture && pEntry->m_nTall != page.m_pSurface->h) {
        SDL_DestroyTexture(pEntry->m_pTexture);
        pEntry->m_pTexture = nullptr;
    }
    if (!pEntry->m_pTexture) {
        pEntry->m_pTexture =
            SDL_CreateTexture(m_pTarget->GetRenderer(), SDL_PIXELFORMAT_ARGB8888,
                              SDL_TEXTUREACCESS_STATIC, page.m_pSurface->w, page.m_pSurface->h);
        pEntry->m_nTall = page.m_pSurface->h;
        pEntry->m_nVersion = -1;
        if (pEntry->m_pTexture)
            SDL_SetTextureBlendMode(pEntry->m_pTexture, SDL_BLENDMODE_BLEND);
    }
    if (pEntry->m_pTexture && pEntry->m_nVersion != page.m_nVersion) {
        SDL_UpdateTexture(pEntry->m_pTexture, nullptr, page.m_pSurface->pixels,
                          page.m_pSurface->pitch);
        pEntry->m_nVersion = page.m_nVersion;
    }
    return pEntry->m_pTexture;
}

void CTeskSurface::ReleaseRendererTextures(int nSerial)
{
    for (auto& pTexture : m_Textures) {
        if (!pTexture)
            continue;
        auto& uploads = pTexture->m_Uploads;
        for (auto it = uploads.begin(); it != uploads.end();) {
            if (it->m_nSerial == nSerial) {
                SDL_DestroyTexture(it->m_pTexture);
                it = uploads.erase(it);
            } else
                ++it;
        }
    }
    for (auto& entries : m_PageTextures)
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->m_nSerial == nSerial) {
                SDL_DestroyTexture(it->m_pTexture);
                it = entries.erase(it);
            } else
                ++it;
        }
}

int CTeskSurface::CreateTexture(bool)
{
    auto pTexture = std::make_unique<Texture>();
    if (!m_FreeTextureIds.empty()) {
        int nId = m_FreeTextureIds.back();
        m_FreeTextureIds.pop_back();
        m_Textures[nId - 1] = std::move(pTexture);
        return nId;
    }
    m_Textures.push_back(std::move(pTexture));
    return static_cast<int>(m_Textures.size());
}

void CTeskSurface::DestroyTexture(int nTextureId)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture)
        return;
    for (auto& upload : pTexture->m_Uploads)
        SDL_DestroyTexture(upload.m_pTexture);
    if (!pTexture->m_Name.empty()) {
        auto it = m_TextureByName.find(FileNameKey(pTexture->m_Name.c_str()));
        if (it != m_TextureByName.end() && it->second == nTextureId)
            m_TextureByName.erase(it);
    }
    if (m_nBoundTexture == nTextureId)
        m_nBoundTexture = 0;
    m_Textures[nTextureId - 1].reset();
    m_FreeTextureIds.push_back(nTextureId);
}

int CTeskSurface::FindTexture(const char* pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return -1;
    auto it = m_TextureByName.find(FileNameKey(pszFileName));
    return it == m_TextureByName.end() ? -1 : it->second;
}

void CTeskSurface::SetTextureFile(int nTextureId, const char* pszFileName, int nFilter,
                                  bool bForceReload)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || !pszFileName)
        return;
    pTexture->m_bFiltered = nFilter != 0;
    for (auto& upload : pTexture->m_Uploads)
        SDL_SetTextureScaleMode(upload.m_pTexture,
                                pTexture->m_bFiltered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    std::string key = FileNameKey(pszFileName);
    if (!bForceReload && pTexture->m_pImage && FileNameKey(pTexture->m_Name.c_str()) == key)
        return;
    if (!pTexture->m_Name.empty()) {
        auto it = m_TextureByName.find(FileNameKey(pTexture->m_Name.c_str()));
        if (it != m_TextureByName.end() && it->second == nTextureId)
            m_TextureByName.erase(it);
    }
    pTexture->m_Name = pszFileName;
    // The name is remembered even when the file cannot be read, so FindTexture finds the
    // (empty) texture and callers do not create a new one for each attempt.
    m_TextureByName.emplace(key, nTextureId);
    std::shared_ptr<const TextureImage> pImage = LoadImageFile(pszFileName);
    static const auto s_pEmpty = std::make_shared<const TextureImage>();
    if (!pImage)
        pImage = s_pEmpty;
    // A reload that finds the pixels the texture already shows changes no picture: every panel
    // reloads its corner textures when it is made, and that must not repaint every window.
    if (pTexture->m_pImage == pImage)
        return;
    pTexture->m_pImage = std::move(pImage);
    ++pTexture->m_nVersion;
    InvalidateAll(); // any window may show the texture
}

bool CTeskSurface::IsTextureFiltered(int nTextureId)
{
    const Texture* pTexture = LookupTexture(nTextureId);
    return pTexture && pTexture->m_bFiltered;
}

bool CTeskSurface::GetTextureFile(int nTextureId, char* pszBuffer, int nBufferSize)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || pTexture->m_Name.empty() || !pszBuffer || nBufferSize <= 0)
        return false;
    snprintf(pszBuffer, static_cast<size_t>(nBufferSize), "%s", pTexture->m_Name.c_str());
    return true;
}

void CTeskSurface::GetTextureSize(int nTextureId, int& nWide, int& nTall)
{
    Texture* pTexture = LookupTexture(nTextureId);
    nWide = nTall = 0;
    if (pTexture && pTexture->m_pImage) {
        nWide = pTexture->m_pImage->m_nWide;
        nTall = pTexture->m_pImage->m_nTall;
    }
}

void CTeskSurface::SetTextureRGBA(int nTextureId, const unsigned char* pPixels, int nWide,
                                  int nTall)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || !pPixels || nWide <= 0 || nTall <= 0 || nWide > 16384 || nTall > 16384)
        return;
    auto pImage = std::make_shared<TextureImage>();
    pImage->m_nWide = nWide;
    pImage->m_nTall = nTall;
    size_t nBytes = static_cast<size_t>(nWide) * static_cast<size_t>(nTall) * 4;
    pImage->m_Rgba.resize(nBytes);
    // The caller's bytes are B, G, R, A; the texture keeps R, G, B, A.
    for (size_t i = 0; i < nBytes; i += 4) {
        pImage->m_Rgba[i + 0] = pPixels[i + 2];
        pImage->m_Rgba[i + 1] = pPixels[i + 1];
        pImage->m_Rgba[i + 2] = pPixels[i + 0];
        pImage->m_Rgba[i + 3] = pPixels[i + 3];
    }
    pTexture->m_pImage = std::move(pImage);
    ++pTexture->m_nVersion;
    InvalidateAll(); // any window may show the texture
}

void CTeskSurface::SetTextPos(int x, int y)
{
    m_nPendingHighSurrogate = 0;
    m_nTextX = x;
    m_nTextY = y;
}

void CTeskSurface::GetTextPos(int& x, int& y)
{
    x = m_nTextX;
    y = m_nTextY;
}

void CTeskSurface::DrawGlyphImage(const Glyph& glyph, int x, int y, Color color)
{
    const Color c = Modulate(color);
    if (!m_pTarget || m_Contexts.empty() || c.a() == 0 || glyph.m_nPage < 0)
        return;
    const Context& ctx = m_Contexts.back();
    if (ctx.m_Clip.w <= 0 || ctx.m_Clip.h <= 0)
        return;
    SDL_Texture* pPage = GetPageTexture(glyph.m_nPage);
    if (!pPage)
        return;
    ApplyClip(true);
    // A colour glyph keeps its own colours; only the text's alpha applies to it.
    if (glyph.m_bColor)
        SDL_SetTextureColorMod(pPage, 255, 255, 255);
    else
        SDL_SetTextureColorMod(pPage, c.r(), c.g(), c.b());
    SDL_SetTextureAlphaMod(pPage, c.a());
    const SDL_Rect dst{ctx.m_nOriginX - m_pTarget->GetScreenX() + x + glyph.m_nOffsetX,
                       ctx.m_nOriginY - m_pTarget->GetScreenY() + y + glyph.m_nOffsetY,
                       glyph.m_Rect.w, glyph.m_Rect.h};
    SDL_RenderCopy(m_pTarget->GetRenderer(), pPage, &glyph.m_Rect, &dst);
}

void CTeskSurface::DrawUnderline(int nWide)
{
    if (!m_Fonts.IsUnderlined(m_hTextFont) || nWide <= 0 || !m_pTarget || m_Contexts.empty() ||
        Modulate(m_TextColor).a() == 0)
        return;
    const Color saved = m_DrawColor;
    m_DrawColor = m_TextColor;
    const int y = m_nTextY + m_Fonts.GetAscent(m_hTextFont) + 1;
    FillRect(m_nTextX, y, m_nTextX + nWide, y + 1);
    m_DrawColor = saved;
}

void CTeskSurface::DrawGlyph(int ch)
{
    const Glyph* pGlyph = m_Fonts.GetGlyph(m_hTextFont, ch);
    if (!pGlyph)
        return;
    const int nAdvance = pGlyph->m_nA + pGlyph->m_nB + pGlyph->m_nC;
    DrawGlyphImage(*pGlyph, m_nTextX, m_nTextY, m_TextColor);
    DrawUnderline(nAdvance);
    m_nTextX += nAdvance;
}

void CTeskSurface::PrintText(const kchar* pwszText, int nLength, int)
{
    PrintTextSelected(pwszText, nLength, 0, 0, m_TextColor);
}

void CTeskSurface::PrintTextSelected(const kchar* pwszText, int nLength, int nFirst, int nEnd,
                                     Color selected)
{
    m_nPendingHighSurrogate = 0;
    if (!pwszText || m_hTextFont == 0)
        return;
    int nUsed = 0;
    while (nUsed < nLength && pwszText[nUsed])
        ++nUsed;
    const Color normal = m_TextColor;
    const ShapedLine* pLine =
        IsPlainText(pwszText, nUsed) ? nullptr : m_Shaper.Shape(m_hTextFont, pwszText, nUsed);
    if (!pLine) {
        // Glyph by glyph from the code point glyphs.
        for (int i = 0, nUnits = 1; i < nUsed; i += nUnits) {
            m_TextColor = i >= nFirst && i < nEnd ? selected : normal;
            DrawGlyph(DecodeCharacter(pwszText[i], i + 1 < nUsed ? pwszText[i + 1] : 0, nUnits));
        }
        m_TextColor = normal;
        return;
    }
    for (const PlacedGlyph& placed : pLine->m_Glyphs) {
        const bool bSelected = placed.m_nUnit >= nFirst && placed.m_nUnit < nEnd;
        DrawGlyphImage(placed.m_Glyph, m_nTextX + placed.m_nX, m_nTextY + placed.m_nY,
                       bSelected ? selected : normal);
    }
    DrawUnderline(pLine->m_nWide);
    m_nTextX += pLine->m_nWide;
}

void CTeskSurface::PrintChar(kchar ch, int)
{
    if (m_hTextFont == 0)
        return;
    // A pair given unit by unit is drawn once its second half arrives.
    const kchar pending = m_nPendingHighSurrogate;
    m_nPendingHighSurrogate = 0;
    int nUnits = 1;
    if (pending && K_IsLowSurrogate(ch)) {
        DrawGlyph(DecodeCharacter(pending, ch, nUnits));
        return;
    }
    if (pending)
        DrawGlyph(K_REPLACEMENT_CHARACTER);
    if (K_IsHighSurrogate(ch))
        m_nPendingHighSurrogate = ch;
    else
        DrawGlyph(DecodeCharacter(ch, 0, nUnits));
}

int CTeskSurface::LayoutText(HFont hFont, const kchar* pwszText, int nLength, TeskTextUnit* pUnits)
{
    if (!pUnits || nLength <= 0)
        return 0;
    if (!pwszText || hFont == 0) {
        std::fill(pUnits, pUnits + nLength, TeskTextUnit{0, 0, true, false});
        return 0;
    }
    if (const ShapedLine* pLine =
            IsPlainText(pwszText, nLength) ? nullptr : m_Shaper.Shape(hFont, pwszText, nLength)) {
        std::copy(pLine->m_Units.begin(), pLine->m_Units.end(), pUnits);
        return pLine->m_nWide;
    }
    // Glyph by glyph: every character is its own cluster, left to right.
    int x = 0;
    for (int i = 0, nUnits = 1; i < nLength; i += nUnits) {
        const int ch = DecodeCharacter(pwszText[i], i + 1 < nLength ? pwszText[i + 1] : 0, nUnits);
        const int nWide = IsControlCharacter(ch) ? 0 : GetCharWidth(hFont, ch);
        pUnits[i] = TeskTextUnit{x, nWide, true, false};
        for (int k = 1; k < nUnits; ++k)
            pUnits[i + k] = TeskTextUnit{x, 0, false, false};
        x += nWide;
    }
    return x;
}

int CTeskSurface::GetCharWidth(HFont hFont, int ch)
{
    int a = 0, b = 0, c = 0;
    GetCharABC(hFont, ch, a, b, c);
    return a + b + c;
}

void CTeskSurface::GetCharABC(HFont hFont, int ch, int& a, int& b, int& c)
{
    // Half of a surrogate pair is no character: a pair is measured by its code point.
    const Glyph* pGlyph =
        K_IsHighSurrogate(ch) || K_IsLowSurrogate(ch) ? nullptr : m_Fonts.GetGlyph(hFont, ch);
    a = pGlyph ? pGlyph->m_nA : 0;
    b = pGlyph ? pGlyph->m_nB : 0;
    c = pGlyph ? pGlyph->m_nC : 0;
}

void CTeskSurface::GetTextSize(HFont hFont, const kchar* pwszText, int& nWide, int& nTall)
{
    nWide = nTall = 0;
    if (hFont == 0 || !pwszText)
        return;
    const int nHeight = m_Fonts.GetHeight(hFont);
    nTall = nHeight;
    for (const kchar* pLine = pwszText;;) {
        const kchar* pEnd = pLine;
        while (*pEnd && *pEnd != u'\n')
            ++pEnd;
        const int nLength = static_cast<int>(pEnd - pLine);
        int nLine = 0;
        if (const ShapedLine* pShaped =
                IsPlainText(pLine, nLength) ? nullptr : m_Shaper.Shape(hFont, pLine, nLength)) {
            nLine = pShaped->m_nWide;
        } else {
            for (int i = 0, nUnits = 1; i < nLength; i += nUnits)
                nLine += GetCharWidth(
                    hFont, DecodeCharacter(pLine[i], i + 1 < nLength ? pLine[i + 1] : 0, nUnits));
        }
        nWide = std::max(nWide, nLine);
        if (!*pEnd)
            break;
        nTall += nHeight;
        pLine = pEnd + 1;
    }
}

} // namespace tesk2
