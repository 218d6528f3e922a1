/*
 * Brings up the UI core once per process on a chosen display and gives tests frames, pixels and a
 * panel that paints through a callback. StartTesk prepares the display environment, then loads,
 * connects and starts the modules, and s_pModules lets the other helpers reach the result.
 * TeskFactory, RunFrames, ReadScreen and WriteScreenPNG answer with a failure or do nothing until
 * then, but a PaintPanel needs a successful StartTesk first. Xvfb and weston run as child
 * processes whose ids are kept here until their stop functions end them.
 */
#include "TeskHarness.h"

#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk2_support {

namespace {

// Chooses the display before the modules load: SDL and the UI core read these at Init.
bool PrepareDisplay(const TeskStartOptions& options)
{
    // The last argument lets these settings replace whatever the environment already holds.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string size =
        std::to_string(options.m_nScreenWide) + "x" + std::to_string(options.m_nScreenTall);
    setenv("TESK_SCREEN_SIZE", size.c_str(), 1);
    if (options.m_Display == TeskDisplay::Headless) {
        // No display, whatever the machine has.
        setenv("KELM_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        return true;
    }
    const bool bWayland = options.m_Display == TeskDisplay::Wayland;
    const int nMargin = bWayland ? kWaylandOutputMargin : 0;
    // For a 640 x 480 Wayland screen the compositor's output is 840 x 680 and the X screen 880 x
    // 680; under Xvfb the X screen is exactly 640 x 480.
    const int nWide = options.m_nScreenWide + nMargin, nTall = options.m_nScreenTall + nMargin;
    if (!StartXvfb(nWide + (bWayland ? kWaylandOffOutputStrip : 0), nTall)) {
        fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    // Exit handlers run in reverse order. StartWeston registers its own after this one, so the
    // compositor stops before the X server it draws on.
    atexit(StopXvfb);
    // DISPLAY already points at the new server here. The callback also runs for Wayland, before
    // weston starts.
    if (options.m_OnXServer && !options.m_OnXServer()) {
        fprintf(stderr, "the X server's set-up failed\n");
        return false;
    }
    if (bWayland && !StartWeston(nWide, nTall)) {
        fprintf(stderr, "weston (package weston) did not start on the Xvfb display\n");
        return false;
    }
    unsetenv("KELM_HEADLESS");
    // On Wayland DISPLAY stays for the tests' own look at the X server and their X input.
    setenv("SDL_VIDEODRIVER", bWayland ? "wayland" : "x11", 1);
    // The server may take a moment to accept clients after it reported its display.
    for (int i = 0; i < 50; ++i) {
        // Up to 50 tries, 100 ms apart, so about five seconds. On success the video subsystem
        // stays initialised.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        usleep(100000);
    }
    fprintf(stderr, "no video on the Xvfb display: %s\n", SDL_GetError());
    return false;
}

// The cast is unchecked: T must be the interface that the version string names.
template <typename T> T* Query(InterfaceFactoryFn pfnFactory, const char* pszVersion)
{
    return static_cast<T*>(pfnFactory(pszVersion, nullptr));
}

// Each failure returns what has been filled in so far. m_pTesk is set last, so a non-null m_pTesk
// means that every step before it succeeded.
TeskModules LoadAndStart(const TeskStartOptions& options)
{
    TeskModules modules;
    if (!PrepareDisplay(options))
        return modules;
    InterfaceFactoryFn pfnTesk = LoadModuleFactory("tesk2.so");
    auto* pFileSystem =
        static_cast<IKFileSystem*>(FileSystemFactory(KFILESYSTEM_INTERFACE_VERSION, nullptr));
    if (!pfnTesk || !pFileSystem) {
        fprintf(stderr, "tesk2.so or trovash.so did not load from %s\n", GetBinFolder().c_str());
        return modules;
    }
    // The file system is made ready first because the UI core connects to it below through the
    // same factory.
    pFileSystem->Connect(FileSystemFactory);
    pFileSystem->Init();
    modules.m_pfnFactory = pfnTesk;
    modules.m_pFileSystem = pFileSystem;
    modules.m_pPanel = Query<ITeskPanel>(pfnTesk, TESK_PANEL_INTERFACE_VERSION);
    modules.m_pSurface = Query<ITeskSurface>(pfnTesk, TESK_SURFACE_INTERFACE_VERSION);
    modules.m_pInput = Query<ITeskInput>(pfnTesk, TESK_INPUT_INTERFACE_VERSION);
    modules.m_pSchemes = Query<ITeskSchemeManager>(pfnTesk, TESK_SCHEME_INTERFACE_VERSION);
    modules.m_pSystem = Query<ITeskSystem>(pfnTesk, TESK_SYSTEM_INTERFACE_VERSION);
    modules.m_pLocalize = Query<ILocalize>(pfnTesk, LOCALIZE_INTERFACE_VERSION);
    modules.m_pTest = Query<ITeskTest>(pfnTesk, TESK_TEST_INTERFACE_VERSION);
    modules.m_pSurfaceTest = Query<ITeskSurfaceTest>(pfnTesk, TESK_SURFACE_TEST_INTERFACE_VERSION);
    // Held in a local until Start has run, so a failed Connect or Init leaves modules.m_pTesk null
    // while the other pointers stay set.
    ITesk* pTesk = Query<ITesk>(pfnTesk, TESK_INTERFACE_VERSION);
    if (!pTesk || !pTesk->Connect(FileSystemFactory) || pTesk->Init() != INIT_OK) {
        fprintf(stderr, "tesk2.so did not connect or initialise\n");
        return modules;
    }
    pTesk->Start();
    modules.m_pTesk = pTesk;
    return modules;
}

// Set by StartTesk even when the start failed, which is why the helpers test the member they need
// as well as this pointer.
const TeskModules* s_pModules = nullptr;

} // namespace

const TeskModules& StartTesk(const TeskStartOptions& options)
{
    // Initialised on the first call only, so a failed start is not tried again either.
    static const TeskModules s_Modules = LoadAndStart(options);
    s_pModules = &s_Modules;
    return s_Modules;
}

// Without a loaded module it behaves like a factory that does not know the name: null, and
// IFACE_FAILED if the caller wants a code.
void* TeskFactory(const char* pszName, int* pReturnCode)
{
    if (s_pModules && s_pModules->m_pfnFactory)
        return s_pModules->m_pfnFactory(pszName, pReturnCode);
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}

void RunFrames(int nFrames)
{
    for (int i = 0; s_pModules && s_pModules->m_pTesk && i < nFrames; ++i)
        s_pModules->m_pTesk->RunFrame();
}

Picture ReadScreen(int x, int y, int nWide, int nTall)
{
    Picture picture;
    if (!s_pModules || !s_pModules->m_pSurfaceTest || nWide <= 0 || nTall <= 0)
        return picture;
    // Widened before multiplying, so the product is not computed in int; 1280 x 800 needs 4096000
    // bytes.
    std::vector<unsigned char> bytes(static_cast<size_t>(nWide) * static_cast<size_t>(nTall) * 4);
    if (!s_pModules->m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, bytes.data()))
        return picture;
    // The size is filled in only after a successful read, so a failure leaves a 0 x 0 picture
    // rather than a black one.
    picture.m_nWide = nWide;
    picture.m_nTall = nTall;
    picture.m_Bytes = std::move(bytes);
    return picture;
}

bool WriteScreenPNG(const char* pszPath)
{
    return s_pModules && s_pModules->m_pSurfaceTest &&
           s_pModules->m_pSurfaceTest->WriteScreenshot(pszPath);
}

// ---- PaintPanel ----

PaintPanel::PaintPanel(PanelHandle hParent) : ClientPanelStub("PaintPanel")
{
    // The handle has to exist before this object can be bound to it as its client.
    m_hPanel = s_pModules->m_pTesk->AllocatePanel();
    s_pModules->m_pPanel->BindClientPanel(m_hPanel, this);
    if (hParent)
        s_pModules->m_pPanel->SetParent(m_hPanel, hParent);
}

PaintPanel::~PaintPanel()
{
    s_pModules->m_pTesk->ReleasePanel(m_hPanel);
}

// Both flags are ignored: a visible panel paints itself each time, and a hidden one skips its
// children too.
void PaintPanel::PaintTree(bool, bool)
{
    ITeskPanel* pPanels = s_pModules->m_pPanel;
    ITeskSurface* pSurface = s_pModules->m_pSurface;
    if (!pPanels->IsVisible(m_hPanel))
        return;
    pSurface->PushPanelContext(m_hPanel, true);
    if (m_OnPaint)
        m_OnPaint(pSurface);
    // Popped before the children paint, so that they do not draw inside this panel's context.
    pSurface->PopPanelContext(m_hPanel);
    // A copy: painting a child may change the list.
    int nCount = 0;
    const PanelHandle* pChildren = pPanels->GetChildList(m_hPanel, &nCount);
    const std::vector<PanelHandle> children(pChildren, pChildren + nCount);
    for (PanelHandle hChild : children)
        if (pSurface->ShouldPaintChild(hChild))
            pPanels->PaintChildTree(hChild, true, true);
}

void PaintPanel::GetClipRect(int& x0, int& y0, int& x1, int& y1)
{
    s_pModules->m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
}

// ---- Xvfb ----

namespace {
// 0 means there is no server to stop; set only once the server has reported its display.
pid_t s_XvfbPid = 0;

// Reads the display number Xvfb writes once it listens; -1 when it ends first.
int ReadDisplayNumber(int fd)
{
    // Zero-filled and read one byte short of its size, so the text is terminated for atoi.
    char szNumber[32] = {};
    size_t nRead = 0;
    // A pipe may deliver the number in pieces: "9" followed by "9\n" must give 99, so reading goes
    // on to the line end.
    while (nRead < sizeof(szNumber) - 1 && !memchr(szNumber, '\n', nRead)) {
        const ssize_t n = read(fd, szNumber + nRead, sizeof(szNumber) - 1 - nRead);
        if (n <= 0)
            break;
        nRead += static_cast<size_t>(n);
    }
    // atoi turns text without digits into 0, which is a valid display number, so the first
    // character is checked.
    if (nRead == 0 || szNumber[0] < '0' || szNumber[0] > '9')
        return -1;
    return atoi(szNumber);
}
} // namespace

// Xvfb picks a free display itself (-displayfd), so processes started side by side never race
// for one display number.
bool StartXvfb(int nWide, int nTall)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string screen = std::to_string(nWide) + "x" + std::to_string(nTall) + "x24";
    // The pipe's write end stays open across exec, so its number can be passed on the command
    // line.
    const std::string writeFd = std::to_string(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The server's stop signal must reach it, whatever the test process inherited blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // _exit, unlike exit, skips the exit handlers and the buffered output that the child
        // copied from the test process.
        if (!freopen("/dev/null", "w", stderr))
            _exit(127);
        // -noreset: a server whose last client leaves starts over and meanwhile refuses the
        // next one, as a test's next program would be.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", writeFd.c_str(), "-screen", "0",
              screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy open, the read below would never see the end of the pipe if the
    // server died early.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    const int nDisplay = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (nDisplay < 0) {
        // The wait collects the child, so a failed start leaves no zombie behind.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    s_XvfbPid = pid;
    setenv("DISPLAY", (":" + std::to_string(nDisplay)).c_str(), 1);
    return true;
}

void StopXvfb()
{
    // Clearing the id makes a second call do nothing, as when the exit handler follows an explicit
    // stop.
    if (s_XvfbPid > 0) {
        kill(s_XvfbPid, SIGTERM);
        waitpid(s_XvfbPid, nullptr, 0);
        s_XvfbPid = 0;
    }
}

// ---- weston ----

namespace {
pid_t s_WestonPid = 0;
CTempFolder* s_pWestonRuntime = nullptr;

// The folder goes only after weston has ended, because it holds weston's socket and configuration.
// This also cleans up after a start that failed before the fork.
void StopWeston()
{
    if (s_WestonPid > 0) {
        kill(s_WestonPid, SIGTERM);
        waitpid(s_WestonPid, nullptr, 0);
        s_WestonPid = 0;
    }
    delete s_pWestonRuntime;
    s_pWestonRuntime = nullptr;
}

// The compositor's socket is there once it listens; false when it ends first or 20 s go by.
bool WaitForWestonSocket(const std::string& socketPath)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (access(socketPath.c_str(), F_OK) == 0)
            return true;
        // A match means weston has ended and this call has collected it. The id is cleared so that
        // StopWeston cannot signal an unrelated process that got the same number.
        if (waitpid(s_WestonPid, nullptr, WNOHANG) == s_WestonPid) {
            s_WestonPid = 0;
            return false;
        }
        usleep(20000);
    }
    // On a timeout the id is kept, and StopWeston ends the process at exit.
    return false;
}
} // namespace

bool StartWeston(int nWide, int nTall)
{
    if (access("/usr/bin/weston", X_OK) != 0)
        return false;
    // A folder of the process's own, 0700 as Wayland clients demand of XDG_RUNTIME_DIR.
    s_pWestonRuntime = new CTempFolder("kelm-wayland");
    // Registered before the first step that can fail, so the folder is deleted on those paths too.
    atexit(StopWeston);
    const std::string runtime = s_pWestonRuntime->Path();
    if (runtime.empty() || chmod(runtime.c_str(), 0700) != 0)
        return false;
    const std::string config = runtime + "/weston.ini";
    if (!testsupport::WriteWholeFile(config, "[core]\nidle-time=0\n"
                                             "[shell]\npanel-position=none\n"
                                             "background-color=0xff203040\nlocking=false\n"))
        return false;
    const std::string configArg = "--config=" + config;
    // A fixed name cannot clash between processes, since each has its own runtime folder.
    const std::string socket = "wayland-kelm";
    const std::string width = "--width=" + std::to_string(nWide);
    const std::string height = "--height=" + std::to_string(nTall);
    const std::string socketArg = "--socket=" + socket;
    const pid_t pid = fork();
    if (pid == 0) {
        // A blocked signal mask survives exec; with SIGTERM blocked, StopWeston would wait for
        // weston forever.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout))
            _exit(127);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // The software renderer: the GL one on a software GL can leave a new window unshown.
        execl("/usr/bin/weston", "weston", "--backend=x11-backend.so", "--use-pixman",
              socketArg.c_str(), width.c_str(), height.c_str(), configArg.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return false;
    // Stored before the wait, which checks this id to notice an early end.
    s_WestonPid = pid;
    if (!WaitForWestonSocket(runtime + "/" + socket))
        return false;
    // The test process's own environment changes only once the socket is there, so a failed start
    // leaves both variables as they were.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    return true;
}

// The time is checked before each frame, so zero or less runs none, and the last frame and its
// pause may overrun the limit.
void RunFramesFor(int nMillis)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    while (std::chrono::steady_clock::now() < end) {
        RunFrames();
        usleep(5000);
    }
}

} // namespace tesk2_support
