// The frame loop, the message queue's front, tick signals, deletion at the frame's safe point and
// the purge of released panels.
#include "teskcore.h"

#include "corelib/keyvalues.h"
#include "kelm0/dbg.h"
#include "localize.h"
#include "tesk/iclientpanel.h"
#include "tesk/itesksurface.h"
#include "tesksystem.h"
#include "trovash/ifilesystem.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tesk2 {

namespace {

constexpr int kMaxDeletionRounds = 64; // deletions that mark more deletions, bounded

// SDL scancodes to the UI core's key codes.
int KeyCodeFromScancode(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return KEY_A + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return KEY_1 + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return KEY_PAD_1 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return KEY_F1 + (scancode - SDL_SCANCODE_F1);
    switch (scancode) {
        // clang-format off
        case SDL_SCANCODE_0: return KEY_0;
        case SDL_SCANCODE_KP_0: return KEY_PAD_0;
        case SDL_SCANCODE_KP_DIVIDE: return KEY_PAD_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY: return KEY_PAD_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS: return KEY_PAD_MINUS;
        case SDL_SCANCODE_KP_PLUS: return KEY_PAD_PLUS;
        case SDL_SCANCODE_KP_ENTER: return KEY_PAD_ENTER;
        case SDL_SCANCODE_KP_PERIOD: return KEY_PAD_DECIMAL;
        case SDL_SCANCODE_LEFTBRACKET: return KEY_LBRACKET;
        case SDL_SCANCODE_RIGHTBRACKET: return KEY_RBRACKET;
        case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
        case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
        case SDL_SCANCODE_GRAVE: return KEY_BACKQUOTE;
        case SDL_SCANCODE_COMMA: return KEY_COMMA;
        case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
        case SDL_SCANCODE_SLASH: return KEY_SLASH;
        case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
        case SDL_SCANCODE_MINUS: return KEY_MINUS;
        case SDL_SCANCODE_EQUALS: return KEY_EQUAL;
        case SDL_SCANCODE_RETURN: return KEY_ENTER;
        case SDL_SCANCODE_SPACE: return KEY_SPACE;
        case SDL_SCANCODE_BACKSPACE: return KEY_BACKSPACE;
        case SDL_SCANCODE_TAB: return KEY_TAB;
        case SDL_SCANCODE_CAPSLOCK: return KEY_CAPSLOCK;
        case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUMLOCK;
        case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
        case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLLLOCK;
        case SDL_SCANCODE_INSERT: return KEY_INSERT;
        case SDL_SCANCODE_DELETE: return KEY_DELETE;
        case SDL_SCANCODE_HOME: return KEY_HOME;
        case SDL_SCANCODE_END: return KEY_END;
        case SDL_SCANCODE_PAGEUP: return KEY_PAGEUP;
        case SDL_SCANCODE_PAGEDOWN: return KEY_PAGEDOWN;
        case SDL_SCANCODE_PAUSE: return KEY_BREAK;
        case SDL_SCANCODE_LSHIFT: return KEY_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return KEY_RSHIFT;
        case SDL_SCANCODE_LALT: return KEY_LALT;
        case SDL_SCANCODE_RALT: return KEY_RALT;
        case SDL_SCANCODE_LCTRL: return KEY_LCONTROL;
        case SDL_SCANCODE_RCTRL: return KEY_RCONTROL;
        case SDL_SCANCODE_LGUI: return KEY_LWIN;
        case SDL_SCANCODE_RGUI: return KEY_RWIN;
        case SDL_SCANCODE_APPLICATION: return KEY_APP;
        case SDL_SCANCODE_UP: return KEY_UP;
        case SDL_SCANCODE_LEFT: return KEY_LEFT;
        case SDL_SCANCODE_DOWN: return KEY_DOWN;
        case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
        default: return KEY_NONE;
            // clang-format on
    }
}

int MouseCodeFromButton(int nButton)
{
    switch (nButton) {
        case SDL_BUTTON_LEFT:
            return MOUSE_LEFT;
        case SDL_BUTTON_RIGHT:
            return MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE:
            return MOUSE_MIDDLE;
        case SDL_BUTTON_X1:
            return MOUSE_4;
        case SDL_BUTTON_X2:
            return MOUSE_5;
        default:
            return KEY_NONE;
    }
}

} // namespace

bool DetectHeadless()
{
    const char* pszHeadless = getenv("KELM_HEADLESS");
    if (pszHeadless && pszHeadless[0] && strcmp(pszHeadless, "0") != 0)
        return true;
    const char* pszDriver = getenv("SDL_VIDEODRIVER");
    if (pszDriver &&
        (strcasecmp(pszDriver, "offscreen") == 0 || strcasecmp(pszDriver, "dummy") == 0))
        return true;
    const char* pszDisplay = getenv("DISPLAY");
    const char* pszWayland = getenv("WAYLAND_DISPLAY");
    return !(pszDisplay && pszDisplay[0]) && !(pszWayland && pszWayland[0]);
}

// ---- IAppSystem ----

bool CTeskCore::Connect(InterfaceFactoryFn pfnFactory)
{
    if (pfnFactory) {
        int nCode = IFACE_FAILED;
        m_pFileSystem =
            static_cast<IKFileSystem*>(pfnFactory(KFILESYSTEM_INTERFACE_VERSION, &nCode));
    }
    System().SetFileSystem(m_pFileSystem);
    static_cast<CLocalize&>(Localize()).SetFileSystem(m_pFileSystem);
    return true;
}

void CTeskCore::Disconnect()
{
    m_pFileSystem = nullptr;
    System().SetFileSystem(nullptr);
    static_cast<CLocalize&>(Localize()).SetFileSystem(nullptr);
}

int CTeskCore::Init()
{
    if (m_bInitialized)
        return INIT_OK;
    m_bHeadless = DetectHeadless();
    System().SetUseSystemClipboard(!m_bHeadless);
    Display_SetHost(this);
    if (!Display_Init()) {
        Warning("The UI core could not create its screen\n");
        return INIT_FAILED;
    }
    if (!m_bHeadless && SDL_WasInit(SDL_INIT_VIDEO)) {
        // Compositions longer than one event's fixed buffer arrive whole.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        SDL_StartTextInput();
    }
    m_bInitialized = true;
    return INIT_OK;
}

void CTeskCore::Shutdown()
{
    if (!m_bInitialized)
        return;
    m_bRunning = false;
    m_Queue.Clear();
    m_Ticks.clear();
    m_PendingDeletion.clear();
    m_PendingInput.clear();
    System().Shutdown();
    Display_Shutdown();
    m_bInitialized = false;
}

// ---- Panels ----

PanelHandle CTeskCore::AllocatePanel()
{
    return Store().Allocate();
}

void CTeskCore::ReleasePanel(PanelHandle hPanel)
{
    CPanelStore& store = Store();
    if (!store.IsValid(hPanel))
        return;
    void* pObject = nullptr;
    void* pClient = nullptr;
    store.GetClientPointers(hPanel, pObject, pClient);
    store.BindClientPanel(hPanel, nullptr);
    m_Queue.PurgePanel(hPanel, pObject, pClient);
    RemoveTickSignal(hPanel);
    m_PendingDeletion.erase(std::remove(m_PendingDeletion.begin(), m_PendingDeletion.end(), hPanel),
                            m_PendingDeletion.end());
    Input().PanelReleased(hPanel);
    Display_PanelReleased(hPanel);
    store.Release(hPanel);
}

HPanel CTeskCore::PanelToHandle(PanelHandle hPanel)
{
    // The handle's generation makes it a serial of its own: it never matches a later tenant.
    return Store().IsValid(hPanel) ? static_cast<HPanel>(hPanel) : INVALID_HPANEL;
}

PanelHandle CTeskCore::HandleToPanel(HPanel hSerial)
{
    if (hSerial <= 0)
        return INVALID_PANEL;
    const PanelHandle hPanel = static_cast<PanelHandle>(hSerial);
    return Store().IsValid(hPanel) ? hPanel : INVALID_PANEL;
}

void CTeskCore::MarkPanelForDeletion(PanelHandle hPanel)
{
    if (!Store().IsValid(hPanel))
        return;
    if (std::find(m_PendingDeletion.begin(), m_PendingDeletion.end(), hPanel) ==
        m_PendingDeletion.end())
        m_PendingDeletion.push_back(hPanel);
}

void CTeskCore::RunDeletions()
{
    for (int nRound = 0; nRound < kMaxDeletionRounds && !m_PendingDeletion.empty(); ++nRound) {
        std::vector<PanelHandle> batch;
        batch.swap(m_PendingDeletion);
        for (PanelHandle hPanel : batch)
            if (Store().IsValid(hPanel)) // a parent's destructor may have taken it already
                Store().DeletePanel(hPanel);
    }
}

// ---- Messages ----

void CTeskCore::PostMessage(PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender,
                            float flDelay)
{
    if (!pMessage)
        return;
    if (!Store().IsValid(hTarget)) {
        pMessage->DeleteTree();
        return;
    }
    const int64_t nDelay =
        (flDelay > 0.0f && std::isfinite(flDelay)) ? std::llround(flDelay * 1000.0) : 0;
    m_Queue.Post(hTarget, pMessage, hSender, System().GetTime64() + nDelay);
}

void CTeskCore::PostInput(PanelHandle hTarget, KeyValues* pMessage, bool bToFocus)
{
    m_Queue.Post(hTarget, pMessage, INVALID_PANEL, System().GetTime64(), bToFocus);
}

void CTeskCore::DebugPrintf(const char* pszFormat, ...)
{
    char szBuffer[2048];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szBuffer, sizeof(szBuffer), pszFormat, args);
    va_end(args);
    DevMsg("%s", szBuffer);
}

// ---- Tick signals ----

void CTeskCore::AddTickSignal(PanelHandle hPanel, int nIntervalMs)
{
    if (!Store().IsValid(hPanel))
        return;
    nIntervalMs = std::max(nIntervalMs, 0);
    for (TickSignal& tick : m_Ticks)
        if (tick.m_hPanel == hPanel) {
            tick.m_nInterval = nIntervalMs;
            return;
        }
    m_Ticks.push_back({hPanel, nIntervalMs, System().GetTime64()});
}

void CTeskCore::RemoveTickSignal(PanelHandle hPanel)
{
    m_Ticks.erase(
        std::remove_if(m_Ticks.begin(), m_Ticks.end(),
                       [hPanel](const TickSignal& tick) { return tick.m_hPanel == hPanel; }),
        m_Ticks.end());
}

void CTeskCore::RunTickSignals()
{
    // The due list is kept between frames (no heap call once it has grown); a handler may add
    // or remove tick signals, so the list is taken before any of them runs.
    const int64_t nNow = System().GetTime64();
    m_DueTicks.clear();
    for (TickSignal& tick : m_Ticks)
        if (nNow >= tick.m_nLastRun + tick.m_nInterval) {
            tick.m_nLastRun = nNow;
            m_DueTicks.push_back(tick.m_hPanel);
        }
    for (PanelHandle hPanel : m_DueTicks)
        if (tesk::IClientPanel* pClient = Store().GetClientPanel(hPanel))
            pClient->OnTickSignal();
}

// ---- The frame ----

void CTeskCore::PumpOSEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Display_HandleEvent(event);
        InputEvent input{InputEvent::Type::CursorMove};
        switch (event.type) {
            case SDL_MOUSEMOTION:
                input.m_nA = event.motion.x;
                input.m_nB = event.motion.y;
                if (Display_WindowToScreen(event.motion.windowID, input.m_nA, input.m_nB))
                    QueueInput(input);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int x = event.button.x, y = event.button.y;
                if (Display_WindowToScreen(event.button.windowID, x, y)) {
                    input.m_nA = x;
                    input.m_nB = y;
                    QueueInput(input); // the press happens where the button went down
                }
                InputEvent button{InputEvent::Type::Button};
                button.m_nA = MouseCodeFromButton(event.button.button);
                button.m_nB = event.button.clicks;
                button.m_bDown = event.type == SDL_MOUSEBUTTONDOWN;
                if (button.m_nA)
                    QueueInput(button);
                break;
            }
            case SDL_MOUSEWHEEL: {
                InputEvent wheel{InputEvent::Type::Wheel};
                wheel.m_nA = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                             : event.wheel.y;
                QueueInput(wheel);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                InputEvent key{InputEvent::Type::Key};
                key.m_nA = KeyCodeFromScancode(event.key.keysym.scancode);
                key.m_bDown = event.type == SDL_KEYDOWN;
                key.m_bRepeat = event.key.repeat != 0;
                if (key.m_nA)
                    QueueInput(key);
                break;
            }
            case SDL_TEXTINPUT: {
                InputEvent text{InputEvent::Type::Text};
                text.m_Text = event.text.text;
                QueueInput(text);
                break;
            }
            case SDL_TEXTEDITING: {
                InputEvent composition{InputEvent::Type::Composition};
                composition.m_Text = event.edit.text;
                QueueInput(composition);
                break;
            }
            case SDL_TEXTEDITING_EXT: {
                InputEvent composition{InputEvent::Type::Composition};
                if (event.editExt.text) {
                    composition.m_Text = event.editExt.text;
                    SDL_free(event.editExt.text);
                }
                QueueInput(composition);
                break;
            }
            case SDL_QUIT:
                break; // windows close through their frames
            default:
                break;
        }
    }
}

// The order is taken before the first step (steps may add or release panels) into a list kept
// between frames, so the walk allocates nothing once the list has grown. Frames do not nest, so
// nothing else walks with the list meanwhile.
void CTeskCore::ForEachPanel(void (*pfnStep)(tesk::IClientPanel*))
{
    Store().GetTreeOrder(m_TreeOrder);
    for (PanelHandle hPanel : m_TreeOrder)
        if (tesk::IClientPanel* pClient = Store().GetClientPanel(hPanel))
            pfnStep(pClient);
}

void CTeskCore::RunFrame()
{
    if (m_bInFrame)
        return; // a modal loop inside a handler must not nest frames
    m_bInFrame = true;
    CTeskInput& input = Input();
    System().ReapChildren();
    input.BeginFrame();
    input.UpdateFocus();

    // Input events, then every message due now that was queued before delivery began.
    PumpOSEvents();
    m_FrameInput.clear();
    m_FrameInput.swap(m_PendingInput); // both keep their storage from frame to frame
    const bool bIdle = m_FrameInput.empty() && m_Queue.GetCount() == 0;
    for (const InputEvent& event : m_FrameInput)
        input.HandleEvent(event);
    input.SendFrameTicks();
    m_Queue.Deliver(
        System().GetTime64(),
        [&input]() {
            input.UpdateFocus();
            return input.GetFocus();
        },
        [&input](PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender) {
            Store().SendMessage(hTarget, pMessage, hSender);
            input.UpdateFocus();
        });

    CheckScreenSize();
    ForEachPanel([](tesk::IClientPanel* pClient) { pClient->FrameUpdate(); });
    RunTickSignals();
    ForEachPanel([](tesk::IClientPanel* pClient) { pClient->ApplyPendingScheme(); });
    Display_PaintFrame();

    // The one safe point: nothing walks the tree or dispatches now.
    RunDeletions();
    input.UpdateFocus();
    input.UpdateMouseOver();
    m_bInFrame = false;
    if (m_bIdleSleep && bIdle)
        usleep(1000);
}

// A change of the screen size (a resized virtual screen, a new override) is told to the embedded
// panel and every popup: each root resizes itself from it.
void CTeskCore::CheckScreenSize()
{
    ITeskSurface* pSurface = Display_GetSurface();
    if (!pSurface)
        return;
    int nWide = 0, nTall = 0;
    pSurface->GetScreenSize(nWide, nTall);
    const int nOldWide = m_nScreenWide, nOldTall = m_nScreenTall;
    m_nScreenWide = nWide;
    m_nScreenTall = nTall;
    if (nOldWide == 0 || (nOldWide == nWide && nOldTall == nTall))
        return;
    std::vector<PanelHandle> roots{pSurface->GetEmbeddedPanel()};
    for (int i = 0; i < pSurface->GetPopupCount(); ++i)
        roots.push_back(pSurface->GetPopup(i));
    for (PanelHandle hRoot : roots)
        PostMessage(hRoot,
                    new KeyValues("OnScreenSizeChanged", "oldwide", nOldWide, "oldtall", nOldTall),
                    INVALID_PANEL, 0.0f);
}

// ---- IDisplayHost ----

ITeskPanel* CTeskCore::GetPanelStore()
{
    return &Store();
}

void CTeskCore::SetPopupFlag(PanelHandle hPanel, bool bPopup)
{
    Store().SetPopup(hPanel, bPopup);
}

void CTeskCore::ApplySchemeAndLayoutTree(PanelHandle hPanel)
{
    CPanelStore& store = Store();
    if (tesk::IClientPanel* pClient = store.GetClientPanel(hPanel))
        pClient->ApplyPendingScheme();
    std::vector<PanelHandle> order{hPanel};
    for (size_t i = 0; i < order.size(); ++i)
        for (int c = 0; c < store.GetChildCount(order[i]); ++c)
            order.push_back(store.GetChild(order[i], c));
    for (PanelHandle hEach : order)
        if (tesk::IClientPanel* pClient = store.GetClientPanel(hEach)) {
            if (hEach != hPanel)
                pClient->ApplyPendingScheme();
            pClient->FrameUpdate();
        }
}

void CTeskCore::OnPopupActivated(PanelHandle hPanel, bool bKeyboardFocus)
{
    Input().ActivatePopup(hPanel, bKeyboardFocus);
}

void CTeskCore::OnPopupDeactivated(PanelHandle hPanel)
{
    Input().DeactivatePopup(hPanel);
}

// ---- Test hooks ----

bool CTeskTest::IsHeadless()
{
    return Core().IsInitialized() ? Core().IsHeadless() : DetectHeadless();
}

void CTeskTest::SetClock(int nMillis)
{
    System().PinClock(nMillis);
}

void CTeskTest::AdvanceClock(int nMillis)
{
    System().PinClock(System().GetTime64() + nMillis);
}

void CTeskTest::ReleaseClock()
{
    System().ReleaseClock();
}

void CTeskTest::InjectCursorMove(int x, int y)
{
    InputEvent event{InputEvent::Type::CursorMove};
    event.m_nA = x;
    event.m_nB = y;
    Core().QueueInput(event);
}

void CTeskTest::InjectMouseButton(MouseCode nCode, bool bDown, int nClicks)
{
    InputEvent event{InputEvent::Type::Button};
    event.m_nA = nCode;
    event.m_nB = nClicks;
    event.m_bDown = bDown;
    Core().QueueInput(event);
}

void CTeskTest::InjectMouseWheel(int nNotches)
{
    InputEvent event{InputEvent::Type::Wheel};
    event.m_nA = nNotches;
    Core().QueueInput(event);
}

void CTeskTest::InjectKey(KeyCode nCode, bool bDown, bool bRepeat)
{
    InputEvent event{InputEvent::Type::Key};
    event.m_nA = nCode;
    event.m_bDown = bDown;
    event.m_bRepeat = bRepeat;
    Core().QueueInput(event);
}

void CTeskTest::InjectText(const char* pszUTF8)
{
    InputEvent event{InputEvent::Type::Text};
    event.m_Text = pszUTF8 ? pszUTF8 : "";
    Core().QueueInput(event);
}

void CTeskTest::InjectComposition(const char* pszUTF8)
{
    InputEvent event{InputEvent::Type::Composition};
    event.m_Text = pszUTF8 ? pszUTF8 : "";
    Core().QueueInput(event);
}

void CTeskTest::UseInProcessClipboard(bool bOn)
{
    // Without a display the in-process copy always serves.
    System().SetUseSystemClipboard(!bOn && !(Core().IsInitialized() && Core().IsHeadless()));
}

int CTeskTest::GetQueuedMessageCount()
{
    return Core().GetQueue().GetCount();
}

int CTeskTest::GetLivePanelCount()
{
    return Store().GetLiveCount();
}

int CTeskTest::GetPendingDeletionCount()
{
    return Core().GetPendingDeletionCount();
}

} // namespace tesk2
