// The frame loop, the message queue's front, tick signals, deletion at the frame's safe point and
// the purge of released panels.
#include "teskcore.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "display.h"
#include "kelm0/dbg.h"
#include "localize.h"
#include "messagequeue.h"
#include "tesk/iclientpanel.h"
#include "tesk/itesksurface.h"
#include "teskinput.h"
#include "teskobjects.h"
#include "tesksystem.h"
#include "trovash/ifilesystem.h"
#include "xconnection.h"
#include "xpointer.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tesk2 {

namespace {

constexpr int kMaxDeletionRounds = 64; // deletions that mark more deletions, bounded

// SIGINT and SIGTERM: the first asks the frame loop to stop (the application then shuts down
// in order); a second one ends the process as the signal would have.
volatile sig_atomic_t s_nStopSignals = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

void OnStopSignal(int nSignal)
{
    if (s_nStopSignals > 0) {
        signal(nSignal, SIG_DFL);
        raise(nSignal); // delivered when the handler returns
        return;
    }
    s_nStopSignals = 1;
}

// Installs the handler where the signal still has its default action (the application's own
// handler stays).
void InstallStopSignals(bool bInstall)
{
    for (int nSignal : kStopSignals) {
        struct sigaction current = {};
        sigaction(nSignal, nullptr, &current);
        const bool bOurs = current.sa_handler == OnStopSignal;
        if (bInstall ? current.sa_handler != SIG_DFL : !bOurs)
            continue;
        struct sigaction action = {};
        action.sa_handler = bInstall ? OnStopSignal : SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(nSignal, &action, nullptr);
    }
}

bool IsSet(const char* pszName)
{
    const char* pszValue = getenv(pszName);
    return pszValue && pszValue[0];
}

} // namespace

bool DetectHeadless()
{
    const char* pszHeadless = getenv("KELM_HEADLESS");
    if (pszHeadless && pszHeadless[0] && strcmp(pszHeadless, "0") != 0)
        return true;
    const char* pszDriver = getenv("SDL_VIDEODRIVER");
    return pszDriver && (K_CompareNoCase(pszDriver, "offscreen") == 0 ||
                         K_CompareNoCase(pszDriver, "dummy") == 0);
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
    Localize().SetFileSystem(m_pFileSystem);
    return true;
}

void CTeskCore::Disconnect()
{
    m_pFileSystem = nullptr;
    System().SetFileSystem(nullptr);
    Localize().SetFileSystem(nullptr);
}

int CTeskCore::Init()
{
    if (m_bInitialized)
        return INIT_OK;
    m_bHeadless = DetectHeadless();
    if (!m_bHeadless && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        Warning("tesk2: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; set "
                "KELM_HEADLESS=1 (or SDL_VIDEODRIVER=offscreen) to run without one\n");
        return INIT_FAILED;
    }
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
        EnableXPointerEvents();
    }
    s_nStopSignals = 0;
    m_bStopSignalSeen = false;
    InstallStopSignals(true);
    m_bInitialized = true;
    return INIT_OK;
}

void CTeskCore::Shutdown()
{
    if (!m_bInitialized)
        return;
    m_bRunning = false;
    Queue().Clear();
    m_Ticks.clear();
    m_PendingDeletion.clear();
    Input().ClearPendingEvents();
    ForgetXConnection();
    System().Shutdown();
    Display_Shutdown();
    InstallStopSignals(false);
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
    Queue().PurgePanel(hPanel, pObject, pClient);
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
    KeyValuesOwner message(pMessage);
    if (!message || !Store().IsValid(hTarget))
        return;
    const int64_t nDelay =
        (flDelay > 0.0f && std::isfinite(flDelay)) ? std::llround(flDelay * 1000.0) : 0;
    Queue().Post(hTarget, message.Release(), hSender, System().GetTime64() + nDelay);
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
    // Headless, the surface starts no video: a frame makes no call into SDL for it (a call into
    // another library is a cold page or two after each sleep, as dear as the rest of a still
    // frame's input).
    if (m_bHeadless || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // SDL's own queue (what SDL made itself, what was pushed) is read every frame; the OS is
    // pumped when its connection may have something, and now and then in any case for what SDL
    // does on its pumps alone (delayed focus changes, the input method's bus, window flashes).
    const uint64_t nNow = SDL_GetTicks64();
    if (nNow >= m_nNextFullPump || XEventsMayWait()) {
        SDL_PumpEvents();
        m_nNextFullPump = nNow + kFullPumpMillis;
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        NoteXEvent(event);
        if (event.type == SDL_QUIT) {
            Stop(); // a quit asked of SDL itself (its own signal handling, when it has it)
            continue;
        }
        Display_HandleEvent(event);
        Input().QueueOSEvent(event);
    }
    Input().FinishOSEvents();
}

// The walk order, taken again when the tree has changed since it was last taken.
void CTeskCore::TakeTreeOrder()
{
    CPanelStore& store = Store();
    if (m_nTreeOrderVersion != store.GetTreeVersion()) {
        store.GetTreeOrder(m_TreeOrder);
        m_nTreeOrderVersion = store.GetTreeVersion();
    }
}

// The order is taken before the first step (steps may add or release panels) and kept between
// frames until the tree changes, so a frame over an unchanged tree neither rebuilds it nor looks
// up a client. Once a step changes the tree, the rest of the walk looks each client up again, so
// a panel released meanwhile is skipped. Frames do not nest, so nothing else uses the list
// meanwhile. Panels whose client said that their frame calls do nothing now are passed over
// without being read, so a frame costs the panels that have work, not the tree.
template <typename Step> void CTeskCore::ForEachPanel(Step step)
{
    TakeTreeOrder();
    CPanelStore& store = Store();
    const uint64_t nVersion = m_nTreeOrderVersion;
    for (size_t i = store.NextBusyEntry(0); i < m_TreeOrder.size();
         i = store.NextBusyEntry(i + 1)) {
        const CPanelStore::WalkEntry& entry = m_TreeOrder[i];
        tesk::IClientPanel* pClient = store.GetTreeVersion() == nVersion
                                          ? entry.m_pClient
                                          : store.GetClientPanel(entry.m_hPanel);
        if (pClient)
            step(pClient);
    }
}

// The walk order holds the panels there were when the layout walk ended until the tree changes:
// then, once a frame, they are noted before a later walk takes the new order.
void CTeskCore::NoteLaidOutPanels()
{
    if (m_bLaidOutNoted || Store().GetTreeVersion() == m_nTreeOrderVersion)
        return;
    m_bLaidOutNoted = true;
    m_LaidOut.clear();
    for (const CPanelStore::WalkEntry& entry : m_TreeOrder)
        m_LaidOut.push_back(entry.m_hPanel);
    std::sort(m_LaidOut.begin(), m_LaidOut.end());
}

// Panels made after the layout walk (by a tick, or by a scheme being applied: a window opened
// from ApplyScheme) get their scheme and layout before the frame paints, as every new panel
// does; otherwise they would first be painted, and their windows opened, at the size they were
// made with. Their own schemes may make more: a few rounds.
void CTeskCore::PrepareNewPanels()
{
    constexpr int kRounds = 4;
    NoteLaidOutPanels();
    for (int nRound = 0; nRound < kRounds && m_bLaidOutNoted; ++nRound) {
        TakeTreeOrder();
        CPanelStore& store = Store();
        std::vector<PanelHandle> fresh;
        for (const CPanelStore::WalkEntry& entry : m_TreeOrder)
            if (!std::binary_search(m_LaidOut.begin(), m_LaidOut.end(), entry.m_hPanel))
                fresh.push_back(entry.m_hPanel);
        m_bLaidOutNoted = false;
        // As the next frame would take them: the layout walk, then the scheme walk, each in
        // tree order (a parent before its children). Nothing is deleted before the safe point;
        // panels made meanwhile are the next round's.
        for (PanelHandle hPanel : fresh)
            if (tesk::IClientPanel* pClient = store.GetClientPanel(hPanel))
                pClient->FrameUpdate();
        for (PanelHandle hPanel : fresh)
            if (tesk::IClientPanel* pClient = store.GetClientPanel(hPanel))
                pClient->ApplyPendingScheme();
        NoteLaidOutPanels();
    }
    m_bLaidOutNoted = false;
}

void CTeskCore::RunFrame()
{
    if (m_bInFrame)
        return; // a modal loop inside a handler must not nest frames
    m_bInFrame = true;
    if (s_nStopSignals > 0 && !m_bStopSignalSeen) {
        m_bStopSignalSeen = true;
        Stop();
    }
    CTeskInput& input = Input();
    System().ReapChildren();
    input.BeginFrame();
    input.UpdateFocus();

    // Input events, then every message due now that was queued before delivery began.
    PumpOSEvents();
    const bool bIdle = !input.HasPendingEvents() && Queue().GetCount() == 0;
    input.HandlePendingEvents();
    input.DeliverMessages(System().GetTime64());
    input.SendFrameTicks();

    CheckScreenSize();
    ForEachPanel([](tesk::IClientPanel* pClient) { pClient->FrameUpdate(); });
    TakeTreeOrder(); // panels made by the layout walk are laid out from the next frame on
    RunTickSignals();
    NoteLaidOutPanels();
    ForEachPanel([](tesk::IClientPanel* pClient) { pClient->ApplyPendingScheme(); });
    PrepareNewPanels();
    Display_PaintFrame();

    // The one safe point: nothing walks the tree or dispatches now.
    const bool bDeletions = !m_PendingDeletion.empty();
    RunDeletions();
    // What the frame's input, messages or deletions did to the focus is taken now. A frame
    // without them leaves what its ticks and updates did to the next frame's start: the frame
    // has painted already, so the next frame paints the change either way.
    if (!bIdle || bDeletions)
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

bool CTeskCore::GetShownArea(PanelHandle hPanel, PanelHandle& hRoot, int& x, int& y, int& nWide,
                             int& nTall)
{
    return Store().GetShownArea(hPanel, hRoot, x, y, nWide, nTall);
}

void CTeskCore::SetPopupFlag(PanelHandle hPanel, bool bPopup)
{
    Store().SetPopup(hPanel, bPopup);
}

void CTeskCore::ApplySchemeAndLayoutTree(PanelHandle hPanel)
{
    CPanelStore& store = Store();
    tesk::IClientPanel* pTop = store.GetClientPanel(hPanel);
    if (pTop)
        pTop->ApplyPendingScheme();
    // A panel without children (a list's cell) needs no walk: lists paint one per cell.
    if (store.GetChildCount(hPanel) == 0) {
        if ((pTop = store.GetClientPanel(hPanel)))
            pTop->FrameUpdate();
        return;
    }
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

void CTeskCore::OnWindowClosed(PanelHandle hPanel)
{
    // A popup's window closes as its frame's close button would; the virtual screen's one
    // window is the application's, so closing it stops the frame loop.
    if (hPanel)
        PostMessage(hPanel, new KeyValues("CloseFrameButtonPressed"), INVALID_PANEL, 0.0f);
    else
        Stop();
}

PanelHandle CTeskCore::GetActiveTopLevel()
{
    return Input().ActiveTopLevel();
}

uint64_t CTeskCore::GetShapeVersion()
{
    return Store().GetShapeVersion();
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
    Input().QueueCursor(x, y);
}

void CTeskTest::InjectMouseButton(MouseCode nCode, bool bDown, int nClicks)
{
    InputEvent event{InputEvent::Type::Button};
    event.m_nCode = nCode;
    event.m_nClicks = nClicks;
    event.m_bDown = bDown;
    Input().QueueEvent(event);
}

void CTeskTest::InjectMouseWheel(int nNotches)
{
    InputEvent event{InputEvent::Type::Wheel};
    event.m_nNotches = nNotches;
    Input().QueueEvent(event);
}

void CTeskTest::InjectKey(KeyCode nCode, bool bDown, bool bRepeat)
{
    InputEvent event{InputEvent::Type::Key};
    event.m_nCode = nCode;
    event.m_bDown = bDown;
    event.m_bRepeat = bRepeat;
    Input().QueueEvent(event);
}

void CTeskTest::InjectText(const char* pszUTF8)
{
    InputEvent event{InputEvent::Type::Text};
    event.m_Text = pszUTF8 ? pszUTF8 : "";
    Input().QueueEvent(event);
}

void CTeskTest::InjectComposition(const char* pszUTF8)
{
    InputEvent event{InputEvent::Type::Composition};
    event.m_Text = pszUTF8 ? pszUTF8 : "";
    Input().QueueEvent(event);
}

void CTeskTest::UseInProcessClipboard(bool bOn)
{
    // Without a display the in-process copy always serves.
    System().SetUseSystemClipboard(!bOn && !(Core().IsInitialized() && Core().IsHeadless()));
}

int CTeskTest::GetQueuedMessageCount()
{
    return Queue().GetCount();
}

int CTeskTest::GetLivePanelCount()
{
    return Store().GetLiveCount();
}

int CTeskTest::GetPendingDeletionCount()
{
    return Core().GetPendingDeletionCount();
}

int CTeskTest::GetBusyPanelCount()
{
    return Store().GetBusyCount();
}

} // namespace tesk2
