// The staged tool as a person meets it: its own process (build/game/bin/qelmap_publish.x86_64,
// run from a copy in an install tree of the run's own, see ToolTree), under an X server of this
// benchmark's own (Xvfb, -noreset) or headless, real X input sent by another process
// (qelmap_x_input, through XTest), and the CPU time of every thread of the measured process as
// the kernel accounts it (/proc/PID/task/*/schedstat). Its floor is the bare SDL2 program
// (qelmap_bare_program, a process of its own as well) with the same size of window, measured
// the same way and receiving the same input. Nothing is subtracted from either side.
//
// One figure is the CPU the process spends from the moment the input starts until the screen
// is still again: the last change drawn to the screen (the DAMAGE extension reports every
// present) with no further change for 300 ms, or the end of the input when the input draws
// nothing. The passes both loops make meanwhile (each sleeps 10 ms) count on both sides.
//   BM_RefreshClick      a click on the browser window's Refresh with 1,000 entries in the
//                        service's store, per click, until the listing has ended (its wait box
//                        gone) and the window is still; the floor's click lists the same
//                        entries through the client library, sorts a plain array of the rows'
//                        texts by title and paints one page of them.
//   BM_WheelNotch/N      a wheel notch over the list holding N entries (20 notches, one per
//                        40 ms), per notch; the floor's window takes the same notches.
//   BM_KeyTyped/N        a key typed into the publish dialog's description holding N characters
//                        (the entry takes 7,999 at most, so 7,900 leaves room for the keys; the
//                        dialog opened with Edit on an entry of that description, the caret
//                        placed with a click into the text), 20 keys, one per 40 ms, per key;
//                        the floor's window takes the same keys.
//   BM_IdleUnderX        a second of the still tool showing 1,000 rows, against the bare
//                        window's loop; "changes_per_s" counts what each drew meanwhile.
//   BM_IdleHeadless      a second of the tool headless 3 s after its start with 1,000 entries
//                        (time enough to list them), against the bare loop without a display.
//   BM_FileDialogToListing/N
//                        a click on the publish dialog's map Browse, the current folder holding
//                        N map files, until the file-open dialog's first row is readable on the
//                        screen; the floor's click reads the same folder the same way, sorts the
//                        names, opens a window of the dialog's size and paints one page of the
//                        rows there. "wall_ms" is the wall time until then. The _PageFloor reads
//                        the names alone and a stat for each of the page's rows.
//                        BM_FileDialogToListing_ReadFloor/N reads the folder and sorts the names
//                        alone, in this process (no window).
//   BM_FirstFrameUnderX  the start to the first painted frame, whole processes spawned under
//                        the X server, each until the screen shows its window painted (see the
//                        section below), the CPU each has had by then from its exec on, the wall
//                        time from the spawn beside it ("wall_ms"), nothing subtracted:
//                        _Tool   the staged tool with 1,000 entries in the service's store, until
//                                its browser window shows its first rows readable;
//                        _Floor  the bare program, the tool's modules loaded as the tool loads
//                                them, until its one painted frame of a window of the browser
//                                window's size shows;
//                        _Fltk   a plain FLTK program (FltkBrowser.cpp; built where FLTK's
//                                development package is installed) until its window of that
//                                size shows the first of its browser's 1,000 lines.
//   BM_IdleMemory        the resident memory (VmRSS, "rss_MiB") of the still tool showing 1,000
//                        rows, headless and under X, against the bare program still with the
//                        tool's modules loaded and its frame (headless: the UI core's screen in
//                        memory; under X: a window of the browser's size) presented.
//   BM_IdleMemoryPerEntry/N
//                        what each of N listed entries adds to the still tool ("B_per_entry"):
//                        its resident memory with N entries less the same tool's with none, both
//                        measured in the same iteration; "text_B_per_entry" is what the entry's
//                        own texts (title, description, tags, file and preview names) take, and
//                        "beyond_texts_B" the difference.
// Manual time is CPU seconds per unit (reported in ms), the memory benchmarks' the wall seconds
// until the process was still.
// The figures are made to be read side by side by tools/bench-pairs.py, which runs each pair in
// one run, interleaved and pinned. A thread that ends during a measure drops out of the sum.
#include "MapFolderListing.h"
#include "PlovikBenchSupport.h"
#include "ProcessSupport.h"
#include "ToolUnderX.h"
#include "XDamageWatch.h"
#include "testsupport/ProcessClock.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace process_bench;
using tool_test::ControlRect;
using tool_test::LayoutRect;
using tool_x::XWindowInfo;

namespace {

constexpr uint64_t kUserId = 4244;
constexpr int kQuietMs = 300;
constexpr int kListedQuietMs = 150;
constexpr int kEventMs = 40;
constexpr int kEvents = 20;
constexpr int kClicks = 5;
constexpr int kListedEntries = 1000;
constexpr double kIdleSeconds = 2.0;
constexpr int kStartTimeoutMs = 60000;
constexpr const char* kBrowserLayout = "PublishedFileBrowserDialog.res";
constexpr const char* kPublishLayout = "PublishFileDialog.res";
// Where the bare window stands: a place on the screen the size of the tool's window.
constexpr int kBareX = 100, kBareY = 100;

// What failed in the last measure, for the benchmark's error.
const char* s_pszFailure = "";

double Fail(const char* pszWhat)
{
    s_pszFailure = pszWhat;
    return -1.0;
}

double Now()
{
    return ClockSeconds(CLOCK_MONOTONIC);
}

std::string Str(int n)
{
    return std::to_string(n);
}

// The X server, started once for the process (it stops at exit).
bool HaveDisplay(benchmark::State& state)
{
    if (tool_test::StartTestDisplay())
        return true;
    state.SkipWithError("Xvfb did not start");
    return false;
}

// A service state with nEntries entries whose descriptions hold nDescription bytes; made on
// first use, removed at exit. *pnTextBytes, when given, receives the bytes of the entries' own
// texts (title, description, tags, file and preview names) as the service gives them.
const std::string& StateRoot(int nEntries, size_t nDescription = 300, size_t* pnTextBytes = nullptr)
{
    struct State
    {
        std::unique_ptr<CTempFolder> m_pRoot;
        size_t m_nTextBytes = 0;
    };
    static std::map<std::pair<int, size_t>, State> s_Roots;
    State& state = s_Roots[{nEntries, nDescription}];
    if (!state.m_pRoot) {
        state.m_pRoot = std::make_unique<CTempFolder>("qelmap-process-bench");
        FillBenchState(state.m_pRoot->Path(), kUserId, nEntries, nDescription);
        CLister::ListAll(PlovikRemoteStorage(),
                         [&state](const RemoteStorageGetPublishedFileDetailsResult_t& details) {
                             for (const char* pszText :
                                  {details.m_rgchTitle, details.m_rgchDescription,
                                   details.m_rgchTags, details.m_pchFileName,
                                   details.m_rgchPreviewFileName})
                                 state.m_nTextBytes += strlen(pszText);
                         });
        PlovikAPI_Shutdown();
    }
    if (pnTextBytes)
        *pnTextBytes = state.m_nTextBytes;
    return state.m_pRoot->Path();
}

// The home of every start of the tool in this run (its font answers kept from one start to the
// next, as a player's are), with the folders a player's home has: a folder made in it later
// would change the home as the tool's kept font answers see it.
const CTempFolder& Home()
{
    static const CTempFolder s_Home("qelmap-process-home");
    static const bool s_bFolders = [] {
        for (const char* pszFolder : {"/.cache", "/.config", "/.local", "/.local/share"})
            mkdir((s_Home.Path() + pszFolder).c_str(), 0700);
        return true;
    }();
    (void)s_bFolders;
    return s_Home;
}

// The tool's install tree for every start in this run (ToolUnderX.h): the tool writes the
// player's files (thumbnails) beside its executable, which would otherwise be the staged tree's.
// Empty when it could not be made; removed at exit.
const std::string& ToolTree()
{
    static const CTempFolder s_Folder("qelmap-process-tree");
    static const std::string s_strTree =
        !s_Folder.Path().empty() && tool_test::MakeToolTree(s_Folder.File("tree"))
            ? s_Folder.File("tree")
            : std::string();
    return s_strTree;
}

// A player's environment for a program started as the tool is: the home above, the service's
// state root, the X server's display (or headless), no sound and no session bus.
std::vector<std::string> PlayerEnvironment(const std::string& strRoot, bool bHeadless)
{
    const std::string strHome = Home().Path();
    std::vector<std::string> env = {
        "HOME=" + strHome,
        "XDG_CONFIG_HOME=" + strHome + "/.config",
        "XDG_DATA_HOME=" + strHome + "/.local/share",
        "XDG_CACHE_HOME=" + strHome + "/.cache",
        "PLOVIK_LOCAL_ROOT=" + strRoot,
        "PATH=/usr/bin:/bin",
        "SDL_AUDIODRIVER=dummy",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + strHome + "/no-session-bus",
    };
    if (bHeadless) {
        env.push_back("KELM_HEADLESS=1");
        env.push_back("SDL_VIDEODRIVER=offscreen");
    } else if (const char* pszDisplay = getenv("DISPLAY")) {
        env.push_back(std::string("DISPLAY=") + pszDisplay);
    }
    testsupport::PassVariables(env, {"LANG"});
    return env;
}

// The process under measure, stopped (SIGTERM, then SIGKILL) when the object goes.
class CMeasured
{
  public:
    CMeasured() = default;
    CMeasured(const CMeasured&) = delete;
    CMeasured& operator=(const CMeasured&) = delete;
    ~CMeasured() { Stop(); }

    // The staged tool, run from the run's own tree, on the state root, under the X server or
    // headless; its current folder strFolder when one is given, else this process's.
    bool StartTool(const std::string& strRoot, bool bHeadless, const std::string& strFolder = "")
    {
        if (ToolTree().empty())
            return false;
        const std::vector<std::string> env = PlayerEnvironment(strRoot, bHeadless);
        const std::string strTool = tool_test::ToolInTree(ToolTree());
        // The shell goes into the folder and becomes the tool (exec): the same process.
        m_nPid = strFolder.empty()
                     ? testsupport::SpawnProgram(strTool, {}, env, "/dev/null", "/dev/null")
                     : testsupport::SpawnProgram(
                           "/bin/sh", {"-c", "cd \"$0\" && exec \"$1\"", strFolder, strTool}, env,
                           "/dev/null", "/dev/null");
        return m_nPid > 0;
    }

    // The bare program in one of its modes, on the state root.
    bool StartBare(const std::vector<std::string>& args, const std::string& strRoot = "")
    {
        m_nPid = StartOwnProgram("qelmap_bare_program", args, {"PLOVIK_LOCAL_ROOT=" + strRoot});
        return m_nPid > 0;
    }

    // A program of this folder (the bare program, the FLTK browser) in the player's environment
    // under the X server, as the tool is started.
    bool StartAsPlayer(const char* pszProgram, const std::vector<std::string>& args)
    {
        m_nPid = testsupport::SpawnProgram(OwnFolder() + "/" + pszProgram, args,
                                           PlayerEnvironment("", false), "/dev/null", "/dev/null");
        return m_nPid > 0;
    }

    pid_t Pid() const { return m_nPid; }

    void Stop()
    {
        if (m_nPid <= 0)
            return;
        kill(m_nPid, SIGTERM);
        const bool bEnded = testsupport::WaitUntil(
            [this] { return waitpid(m_nPid, nullptr, WNOHANG) == m_nPid; }, 5000, 10);
        if (!bEnded) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
        m_nPid = -1;
    }

  private:
    pid_t m_nPid = -1;
};

// The mapped windows are exactly these, by title; the first title's window is copied out.
bool WaitForOnly(std::vector<std::string> titles, XWindowInfo& first,
                 int nTimeoutMs = kStartTimeoutMs)
{
    const std::string strFirst = titles.front();
    std::sort(titles.begin(), titles.end());
    return testsupport::WaitUntil(
        [&] {
            std::vector<std::string> shown;
            for (const XWindowInfo& info : tool_x::ListMappedWindows())
                shown.push_back(info.m_strTitle);
            std::sort(shown.begin(), shown.end());
            return shown == titles && tool_test::CToolUnderX::FindWindow(strFirst, first);
        },
        nTimeoutMs);
}

// Nothing has changed on the screen for quiet ms; false at the time-out.
bool WaitStill(CXDamageWatch& watch, int nTimeoutMs = 20000)
{
    const double flEnd = Now() + nTimeoutMs / 1000.0;
    double flLast = Now();
    watch.TakeChanges();
    while (Now() - flLast < kQuietMs / 1000.0) {
        if (Now() > flEnd)
            return false;
        usleep(2000);
        if (watch.TakeChanges() > 0)
            flLast = Now();
    }
    return true;
}

// What the screen showed of an input: the changes drawn, and the seconds from the start of the
// input to the last of them.
struct InputOutcome
{
    int m_nChanges = 0;
    double m_flSecondsToLastChange = 0;
    // The change with which shown() first held: its seconds from the start, the CPU until then.
    double m_flSecondsToShown = 0;
    double m_flCpuToShown = 0;
};

// The CPU seconds the process spends from the start of the input (qelmap_x_input with these
// arguments) until the screen is still again (see the top of the file), for nQuietMs after the
// change with which shown() first holds, when given; -1 when the screen never got still or the
// input could not be sent.
double MeasureInput(pid_t pid, CXDamageWatch& watch, const std::vector<std::string>& args,
                    InputOutcome* pOutcome = nullptr, int nQuietMs = kQuietMs,
                    const std::function<bool()>& shown = {})
{
    if (!WaitStill(watch))
        return Fail("the screen did not go still before the input");
    const double flCpu0 = ProcessCpuSeconds(pid), flStart = Now();
    const pid_t nSender = StartOwnProgram("qelmap_x_input", args);
    const double flDeadline = Now() + 60.0;
    double flCpuEnd = flCpu0, flLast = Now(), flLastChange = flStart;
    bool bSent = false, bSentWell = false;
    int nChanges = 0;
    bool bShown = !shown;
    std::pair<double, double> shownAt;
    while (!bSent || !bShown || Now() - flLast < nQuietMs / 1000.0) {
        if (nSender <= 0 || Now() > flDeadline)
            return Fail("the input was not sent or the screen did not go still after it");
        usleep(1000);
        int nStatus = 0;
        if (!bSent && waitpid(nSender, &nStatus, WNOHANG) == nSender) {
            bSent = true;
            bSentWell = WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
            flCpuEnd = ProcessCpuSeconds(pid);
            flLast = Now();
        }
        const int nNew = watch.TakeChanges();
        if (nNew > 0) {
            nChanges += nNew;
            flCpuEnd = ProcessCpuSeconds(pid);
            flLast = flLastChange = Now();
            if (!bShown && shown()) {
                bShown = true;
                shownAt = {flLast - flStart, flCpuEnd - flCpu0};
            }
        }
    }
    if (pOutcome)
        *pOutcome = {nChanges, flLastChange - flStart, shownAt.first, shownAt.second};
    if (!bSentWell || flCpu0 < 0 || flCpuEnd < flCpu0)
        return Fail("the input sender failed or the process went away");
    return flCpuEnd - flCpu0;
}

// The bare window with the size of the layout's window, shown and still; mode names what a press
// on it does (BareProgram.cpp), strRoot the service's state it lists from.
bool StartBareWindow(CMeasured& bare, CXDamageWatch& watch, const char* pszLayout,
                     XWindowInfo& window, const std::vector<std::string>& mode = {},
                     const std::string& strRoot = "")
{
    const ControlRect size = LayoutRect(pszLayout, std::string(pszLayout) == kBrowserLayout
                                                       ? "PublishedFileBrowserDialog"
                                                       : "PublishFileDialog");
    std::vector<std::string> args = {"--window", Str(kBareX), Str(kBareY), Str(size.m_nWide),
                                     Str(size.m_nTall)};
    args.insert(args.end(), mode.begin(), mode.end());
    if (!bare.StartBare(args, strRoot) || !WaitForOnly({"bare"}, window) || !WaitStill(watch)) {
        Fail("the bare window did not show or did not go still");
        return false;
    }
    return true;
}

// The point of a control of the layout in the window.
std::vector<std::string> PointOf(const XWindowInfo& window, const char* pszLayout,
                                 const char* pszControl, int nDy = -1)
{
    const ControlRect rect = LayoutRect(pszLayout, pszControl);
    return {Str(window.m_nX + rect.m_nX + rect.m_nWide / 2),
            Str(window.m_nY + rect.m_nY + (nDy < 0 ? rect.m_nTall / 2 : nDy))};
}

// The area of the window (in its own coordinates) shows text on the screen: more than 20 of its
// pixels stand at least 40 levels off the colour of its top-left pixel, its background.
bool ShowsText(const XWindowInfo& window, const ControlRect& area)
{
    const tool_x::ScreenPicture picture = tool_x::GrabScreen(
        window.m_nX + area.m_nX, window.m_nY + area.m_nY, area.m_nWide, area.m_nTall);
    const std::vector<uint8_t>& bytes = picture.m_Bytes;
    int nInk = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(bytes[i + c]) - int(bytes[c])) >= 40) {
                ++nInk;
                break;
            }
    return nInk > 20;
}

std::vector<std::string> Command(const char* pszCommand, const std::vector<std::string>& point,
                                 const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {pszCommand};
    args.insert(args.end(), point.begin(), point.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string BrowserTitle()
{
    return tool_test::ToolText("QelMapPublish_BrowserTitle");
}

// The tool under the X server on the state root, its browser window alone on the screen, still.
bool StartToolWindow(CMeasured& tool, CXDamageWatch& watch, const std::string& strRoot,
                     XWindowInfo& browser, int nTimeoutMs = kStartTimeoutMs)
{
    return tool.StartTool(strRoot, false) && WaitForOnly({BrowserTitle()}, browser, nTimeoutMs) &&
           WaitStill(watch);
}

// Runs the measure on each iteration with a watch of the screen; the figure it returns (CPU
// seconds per unit, negative when it failed) is the iteration's time.
template <typename MeasureFn> void RunMeasured(benchmark::State& state, MeasureFn measure)
{
    if (!HaveDisplay(state))
        return;
    CXDamageWatch watch;
    if (!watch.IsReady()) {
        state.SkipWithError("the X server has no DAMAGE extension");
        return;
    }
    for (auto _ : state) {
        const double flSeconds = measure(watch);
        if (flSeconds < 0) {
            state.SkipWithError(s_pszFailure);
            return;
        }
        state.SetIterationTime(flSeconds);
    }
}

// ---- A click on Refresh ----

// The mean CPU of kClicks clicks at the point.
double MeasureClicks(pid_t pid, CXDamageWatch& watch, const std::vector<std::string>& point)
{
    if (!SendInput(Command("move", point)))
        return Fail("the input could not be sent");
    double flSum = 0;
    for (int i = 0; i < kClicks; ++i) {
        InputOutcome outcome;
        const double flCpu = MeasureInput(pid, watch, Command("click", point), &outcome);
        if (flCpu < 0)
            return flCpu;
        // The click listed and painted the entries again.
        if (outcome.m_nChanges == 0)
            return Fail("a click drew nothing");
        flSum += flCpu;
    }
    return flSum / kClicks;
}

void BM_RefreshClick_Tool(benchmark::State& state)
{
    RunMeasured(state, [](CXDamageWatch& watch) {
        CMeasured tool;
        XWindowInfo browser;
        if (!StartToolWindow(tool, watch, StateRoot(kListedEntries), browser))
            return Fail("the tool did not show its browser window alone, or it did not go still");
        const double flCpu =
            MeasureClicks(tool.Pid(), watch, PointOf(browser, kBrowserLayout, "Refresh"));
        // The listing has ended: its wait box is gone.
        XWindowInfo still;
        return flCpu < 0 || WaitForOnly({BrowserTitle()}, still, 1000)
                   ? flCpu
                   : Fail("the wait box stayed after the clicks");
    });
}

void BM_RefreshClick_Floor(benchmark::State& state)
{
    RunMeasured(state, [](CXDamageWatch& watch) {
        CMeasured bare;
        XWindowInfo window;
        if (!StartBareWindow(bare, watch, kBrowserLayout, window, {"--refresh"},
                             StateRoot(kListedEntries)))
            return -1.0;
        return MeasureClicks(bare.Pid(), watch, PointOf(window, kBrowserLayout, "Refresh"));
    });
}

// ---- Wheel notches over the list ----

// CPU per notch of kEvents notches over the list's rows.
double MeasureNotches(pid_t pid, CXDamageWatch& watch, const XWindowInfo& window)
{
    const std::vector<std::string> point = PointOf(window, kBrowserLayout, "PublishedFileList");
    if (!SendInput(Command("move", point)))
        return Fail("the input could not be sent");
    const double flCpu =
        MeasureInput(pid, watch, Command("wheel", point, {Str(kEvents), Str(kEventMs)}));
    return flCpu < 0 ? flCpu : flCpu / kEvents;
}

void BM_WheelNotch_Tool(benchmark::State& state)
{
    const int nEntries = static_cast<int>(state.range(0));
    RunMeasured(state, [nEntries](CXDamageWatch& watch) {
        CMeasured tool;
        XWindowInfo browser;
        if (!StartToolWindow(tool, watch, StateRoot(nEntries), browser))
            return Fail("the tool did not show its browser window alone, or it did not go still");
        return MeasureNotches(tool.Pid(), watch, browser);
    });
}

void BM_WheelNotch_Floor(benchmark::State& state)
{
    RunMeasured(state, [](CXDamageWatch& watch) {
        CMeasured bare;
        XWindowInfo window;
        if (!StartBareWindow(bare, watch, kBrowserLayout, window))
            return -1.0;
        return MeasureNotches(bare.Pid(), watch, window);
    });
}

// ---- Keys typed into the description ----

// The first row selected (just under the list's header), then Edit: the publish dialog, its
// message about the entry's preview (the service's store holds no picture there) answered with
// Return. Tried three times: a click that lands while the window is still busy may be lost.
bool OpenPublishDialog(const XWindowInfo& browser, XWindowInfo& dialog)
{
    const std::string strDialog = tool_test::ToolText("QelMapPublish_PublishTitle");
    const auto others = [&](XWindowInfo& box) {
        box = XWindowInfo();
        for (const XWindowInfo& info : tool_x::ListMappedWindows())
            if (info.m_strTitle != BrowserTitle() && info.m_strTitle != strDialog)
                box = info;
        return box.m_nWindow != 0;
    };
    XWindowInfo box;
    for (int nTry = 0; nTry < 3; ++nTry) {
        if (!SendInput(
                Command("click", PointOf(browser, kBrowserLayout, "PublishedFileList", 34))) ||
            !SendInput(Command("click", PointOf(browser, kBrowserLayout, "EditFile"))))
            return false;
        if (!testsupport::WaitUntil(
                [&] { return tool_test::CToolUnderX::FindWindow(strDialog, dialog); }, 5000))
            continue;
        // The message comes once the dialog has read the entry's preview; Return until it is
        // gone (a box just mapped may not take keys yet).
        if (!testsupport::WaitUntil([&] { return others(box); }, 10000))
            return false;
        for (int nReturn = 0; nReturn < 20 && others(box); ++nReturn) {
            if (!SendInput({"focus", std::to_string(box.m_nWindow)}) ||
                !SendInput({"keys", "Return", "1", "0"}))
                return false;
            testsupport::WaitUntil([&] { return !others(box); }, 500);
        }
        return WaitForOnly({strDialog, BrowserTitle()}, dialog);
    }
    return false;
}

// CPU per key of kEvents keys typed into the description's text, after the window got the
// keyboard focus (as a window manager gives it) and a click there placed the caret.
double MeasureKeys(pid_t pid, CXDamageWatch& watch, const XWindowInfo& window,
                   InputOutcome* pOutcome)
{
    if (!SendInput({"focus", std::to_string(window.m_nWindow)}) ||
        !SendInput(Command("click", PointOf(window, kPublishLayout, "FileDesc"))))
        return Fail("the input could not be sent");
    const double flCpu =
        MeasureInput(pid, watch, {"keys", "a", Str(kEvents), Str(kEventMs)}, pOutcome);
    return flCpu < 0 ? flCpu : flCpu / kEvents;
}

void BM_KeyTyped_Tool(benchmark::State& state)
{
    const size_t nText = static_cast<size_t>(state.range(0));
    RunMeasured(state, [&state, nText](CXDamageWatch& watch) {
        CMeasured tool;
        XWindowInfo browser, dialog;
        if (!StartToolWindow(tool, watch, StateRoot(1, nText), browser))
            return Fail("the tool did not show its browser window alone, or it did not go still");
        if (!OpenPublishDialog(browser, dialog))
            return Fail("Edit on the first row did not open the publish dialog");
        InputOutcome outcome;
        const double flCpu = MeasureKeys(tool.Pid(), watch, dialog, &outcome);
        state.counters["changes"] = outcome.m_nChanges;
        // The keys reached the entry: it drew them.
        return flCpu < 0 || outcome.m_nChanges > 0 ? flCpu : Fail("the typed keys drew nothing");
    });
}

void BM_KeyTyped_Floor(benchmark::State& state)
{
    RunMeasured(state, [](CXDamageWatch& watch) {
        CMeasured bare;
        XWindowInfo window;
        if (!StartBareWindow(bare, watch, kPublishLayout, window))
            return -1.0;
        return MeasureKeys(bare.Pid(), watch, window, nullptr);
    });
}

// ---- A second of idle ----

// CPU per second of the process over kIdleSeconds; the changes drawn meanwhile per second.
double MeasureIdle(benchmark::State& state, pid_t pid, CXDamageWatch* pWatch)
{
    if (pWatch)
        pWatch->TakeChanges();
    const double flCpu0 = ProcessCpuSeconds(pid), flWall0 = Now();
    int nChanges = 0;
    while (Now() - flWall0 < kIdleSeconds) {
        usleep(5000);
        nChanges += pWatch ? pWatch->TakeChanges() : 0;
    }
    const double flCpu = ProcessCpuSeconds(pid), flWall = Now() - flWall0;
    if (pWatch)
        state.counters["changes_per_s"] = nChanges / flWall;
    return flCpu0 >= 0 && flCpu >= flCpu0 ? (flCpu - flCpu0) / flWall : -1.0;
}

void BM_IdleUnderX_Tool(benchmark::State& state)
{
    RunMeasured(state, [&state](CXDamageWatch& watch) {
        CMeasured tool;
        XWindowInfo browser;
        if (!StartToolWindow(tool, watch, StateRoot(kListedEntries), browser))
            return Fail("the tool did not show its browser window alone, or it did not go still");
        return MeasureIdle(state, tool.Pid(), &watch);
    });
}

void BM_IdleUnderX_Floor(benchmark::State& state)
{
    RunMeasured(state, [&state](CXDamageWatch& watch) {
        CMeasured bare;
        XWindowInfo window;
        if (!StartBareWindow(bare, watch, kBrowserLayout, window))
            return -1.0;
        return MeasureIdle(state, bare.Pid(), &watch);
    });
}

// Headless: no screen to watch, so each side is given time enough to have started (and the
// tool to have listed its entries) before the measure.
constexpr int kHeadlessSettleMs = 3000;

void BM_IdleHeadless_Tool(benchmark::State& state)
{
    const std::string strRoot = StateRoot(kListedEntries);
    for (auto _ : state) {
        CMeasured tool;
        const bool bStarted = tool.StartTool(strRoot, true);
        usleep(kHeadlessSettleMs * 1000);
        const double flRate = bStarted ? MeasureIdle(state, tool.Pid(), nullptr) : -1.0;
        if (flRate < 0) {
            state.SkipWithError("the tool did not run");
            return;
        }
        state.SetIterationTime(flRate);
    }
}

void BM_IdleHeadless_Floor(benchmark::State& state)
{
    for (auto _ : state) {
        CMeasured bare;
        const bool bStarted = bare.StartBare({"--idle"});
        usleep(kHeadlessSettleMs * 1000);
        const double flRate = bStarted ? MeasureIdle(state, bare.Pid(), nullptr) : -1.0;
        if (flRate < 0) {
            state.SkipWithError("the bare program did not run");
            return;
        }
        state.SetIterationTime(flRate);
    }
}

// ---- The start to the first painted frame ----

// What a start shows once it has painted: its window by title, and the area of that window (in
// its own coordinates) that shows it.
struct StartSight
{
    std::string m_strTitle;
    ControlRect m_Area;
    bool m_bText; // text in the area, else the bare window's colour throughout
};

// The bare window's colour (BareProgram.cpp) throughout the area.
bool ShowsBareColour(const XWindowInfo& window, const ControlRect& area)
{
    const tool_x::ScreenPicture picture = tool_x::GrabScreen(
        window.m_nX + area.m_nX, window.m_nY + area.m_nY, area.m_nWide, area.m_nTall);
    const uint8_t rgnColour[3] = {70, 90, 120};
    for (size_t i = 0; i + 3 < picture.m_Bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (picture.m_Bytes[i + c] != rgnColour[c])
                return false;
    return !picture.m_Bytes.empty();
}

// From the spawn (start) to the first change drawn on the screen after which it shows what the
// sight names: the CPU seconds the process has had then (every thread from its exec on, a thread
// that ended before as much as it had at the last look, every half millisecond), the wall
// seconds since the spawn in flWall; -1 when it failed or took more than a minute. The process
// stays running.
double MeasureStart(CXDamageWatch& watch, CMeasured& measured,
                    const std::function<bool(CMeasured&)>& start, const StartSight& sight,
                    double& flWall)
{
    if (!WaitStill(watch))
        return Fail("the screen did not go still before the start");
    const double flStart = Now();
    if (!start(measured))
        return Fail("the program could not be started");
    std::map<std::string, double> threads;
    while (Now() - flStart < kStartTimeoutMs / 1000.0) {
        usleep(500);
        if (!ReadThreadCpuSeconds(measured.Pid(), threads))
            return Fail("the process went away");
        if (watch.TakeChanges() == 0)
            continue;
        XWindowInfo window;
        if (!tool_test::CToolUnderX::FindWindow(sight.m_strTitle, window))
            continue;
        if (sight.m_bText ? ShowsText(window, sight.m_Area)
                          : ShowsBareColour(window, sight.m_Area)) {
            flWall = Now() - flStart;
            return ReadThreadCpuSeconds(measured.Pid(), threads) ? SumOfThreads(threads)
                                                                 : Fail("the process went away");
        }
    }
    return Fail("the program's window did not show what it paints");
}

// Each iteration starts the program (after one start in the run that is not measured: the
// caches of the player's home, the tool's font answers among them, are kept from one start to
// the next as a player's are) and stops it once measured; "wall_ms" is the wall time.
void RunStarts(benchmark::State& state, bool& bWarm, const std::function<bool(CMeasured&)>& start,
               const StartSight& sight)
{
    RunMeasured(state, [&](CXDamageWatch& watch) {
        double flWall = 0;
        if (!bWarm) {
            CMeasured first;
            if (MeasureStart(watch, first, start, sight, flWall) < 0)
                return -1.0;
            bWarm = true;
        }
        CMeasured measured;
        const double flCpu = MeasureStart(watch, measured, start, sight, flWall);
        state.counters["wall_ms"] = flWall * 1000.0;
        return flCpu;
    });
}

// The browser window's size, where both peers of the tool stand.
std::vector<std::string> BrowserWindowPlace()
{
    const ControlRect size = LayoutRect(kBrowserLayout, "PublishedFileBrowserDialog");
    return {Str(kBareX), Str(kBareY), Str(size.m_nWide), Str(size.m_nTall)};
}

// The staged tool with 1,000 entries in the service's store, until its browser window shows
// its list's first row (text where the first row's title stands, under the list's header): the
// tool has started, loaded its modules, scheme, layouts and texts, listed the entries from the
// service and painted a frame with them.
void BM_FirstFrameUnderX_Tool(benchmark::State& state)
{
    static bool s_bWarm = false;
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    const std::string strRoot = StateRoot(kListedEntries);
    RunStarts(state, s_bWarm, [&](CMeasured& tool) { return tool.StartTool(strRoot, false); },
              {BrowserTitle(), {list.m_nX + 270, list.m_nY + 24, 100, 18}, true});
}

// The floor: the bare program (the same modules loaded as the tool loads them, SDL's video
// started) until its window of the browser window's size shows its one painted frame.
void BM_FirstFrameUnderX_Floor(benchmark::State& state)
{
    static bool s_bWarm = false;
    std::vector<std::string> args = {"--window"};
    for (const std::string& strArg : BrowserWindowPlace())
        args.push_back(strArg);
    args.push_back("--modules");
    RunStarts(state, s_bWarm,
              [&](CMeasured& bare) { return bare.StartAsPlayer("qelmap_bare_program", args); },
              {"bare", {0, 0, 64, 64}, false});
}

#ifdef QELMAP_HAVE_FLTK_BROWSER
// The peer: a plain FLTK program (FltkBrowser.cpp) until its window of the browser window's
// size shows the first of its browser's 1,000 lines, where the tool's list stands.
void BM_FirstFrameUnderX_Fltk(benchmark::State& state)
{
    static bool s_bWarm = false;
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    RunStarts(state, s_bWarm,
              [&](CMeasured& fltk) {
                  return fltk.StartAsPlayer("qelmap_fltk_browser", BrowserWindowPlace());
              },
              {"fltk browser", {list.m_nX + 4, list.m_nY + 3, 200, 14}, true});
}
#endif

// ---- Resident memory at idle ----

// A listing of 100,000 entries takes a while, more under X.
constexpr int kListedTimeoutMs = 300000;

// The process's resident KiB once it is still: over kStillSpans spans of 500 ms in a row it
// used less than 5% of a core and its resident memory did not change (headless there is no
// screen to watch; the tool lists its entries at full speed, then idles). -1 when it never got
// still or went away.
double StillResidentKiB(pid_t pid, int nTimeoutMs = kListedTimeoutMs)
{
    constexpr int kStillSpans = 3;
    constexpr double kSpanSeconds = 0.5;
    const double flEnd = Now() + nTimeoutMs / 1000.0;
    double flLastKiB = -1.0;
    int nStill = 0;
    while (nStill < kStillSpans) {
        const double flCpu0 = ProcessCpuSeconds(pid);
        usleep(useconds_t(kSpanSeconds * 1e6));
        const double flCpu = ProcessCpuSeconds(pid), flKiB = ResidentKiB(pid);
        if (flCpu0 < 0 || flCpu < 0 || flKiB <= 0 || Now() > flEnd)
            return Fail("the process went away or did not get still");
        nStill = flCpu - flCpu0 < 0.05 * kSpanSeconds && flKiB == flLastKiB ? nStill + 1 : 0;
        flLastKiB = flKiB;
    }
    return flLastKiB;
}

// The staged tool's resident KiB, still after listing the state's entries, headless or under
// the X server (its browser window alone on the screen, the screen still first); -1 on failure.
double ToolResidentKiB(const std::string& strRoot, bool bHeadless, CXDamageWatch* pWatch)
{
    CMeasured tool;
    XWindowInfo browser;
    if (bHeadless ? !tool.StartTool(strRoot, true)
                  : !StartToolWindow(tool, *pWatch, strRoot, browser, kListedTimeoutMs))
        return Fail("the tool did not start, or did not show its browser window alone");
    return StillResidentKiB(tool.Pid());
}

// Each iteration's wall seconds are its manual time; the rest of the figure goes to counters.
template <typename MeasureFn>
void RunMemoryMeasure(benchmark::State& state, bool bHeadless, MeasureFn measure)
{
    std::unique_ptr<CXDamageWatch> pWatch;
    if (!bHeadless) {
        if (!HaveDisplay(state))
            return;
        pWatch = std::make_unique<CXDamageWatch>();
        if (!pWatch->IsReady()) {
            state.SkipWithError("the X server has no DAMAGE extension");
            return;
        }
    }
    for (auto _ : state) {
        const double flStart = Now();
        if (!measure(pWatch.get())) {
            state.SkipWithError(s_pszFailure);
            return;
        }
        state.SetIterationTime(Now() - flStart);
    }
}

// Both sides: the tool on a state of kListedEntries entries; the bare program with the tool's
// modules loaded and its frame presented (headless the UI core's screen in memory, under X a
// window of the browser's size), each still. range(0): 1 headless, 0 under X.
void BM_IdleMemory_Tool(benchmark::State& state)
{
    const bool bHeadless = state.range(0) != 0;
    const std::string strRoot = StateRoot(kListedEntries);
    RunMemoryMeasure(state, bHeadless, [&](CXDamageWatch* pWatch) {
        const double flKiB = ToolResidentKiB(strRoot, bHeadless, pWatch);
        state.counters["rss_MiB"] = flKiB / 1024.0;
        return flKiB > 0;
    });
}

void BM_IdleMemory_Floor(benchmark::State& state)
{
    const bool bHeadless = state.range(0) != 0;
    RunMemoryMeasure(state, bHeadless, [&](CXDamageWatch* pWatch) {
        CMeasured bare;
        XWindowInfo window;
        if (bHeadless ? !bare.StartBare({"--still"})
                      : !StartBareWindow(bare, *pWatch, kBrowserLayout, window, {"--modules"})) {
            Fail("the bare program did not start or did not show");
            return false;
        }
        const double flKiB = StillResidentKiB(bare.Pid());
        state.counters["rss_MiB"] = flKiB / 1024.0;
        return flKiB > 0;
    });
}

// The tool with range(0) entries less the same tool with none, per entry; range(1) as above.
void BM_IdleMemoryPerEntry(benchmark::State& state)
{
    const int nEntries = static_cast<int>(state.range(0));
    const bool bHeadless = state.range(1) != 0;
    size_t nTextBytes = 0;
    const std::string strRoot = StateRoot(nEntries, 300, &nTextBytes);
    const std::string strEmpty = StateRoot(0);
    RunMemoryMeasure(state, bHeadless, [&](CXDamageWatch* pWatch) {
        const double flEmptyKiB = ToolResidentKiB(strEmpty, bHeadless, pWatch);
        const double flKiB = flEmptyKiB > 0 ? ToolResidentKiB(strRoot, bHeadless, pWatch) : -1;
        if (flKiB <= 0)
            return false;
        const double flPerEntry = (flKiB - flEmptyKiB) * 1024.0 / nEntries;
        const double flTexts = double(nTextBytes) / nEntries;
        state.counters["rss_MiB"] = flKiB / 1024.0;
        state.counters["empty_rss_MiB"] = flEmptyKiB / 1024.0;
        state.counters["B_per_entry"] = flPerEntry;
        state.counters["text_B_per_entry"] = flTexts;
        state.counters["beyond_texts_B"] = flPerEntry - flTexts;
        return true;
    });
}

// ---- The file-open dialog ----

// A folder of nFiles map files, made on first use, removed at exit.
const std::string& MapFolder(int nFiles)
{
    static std::map<int, std::unique_ptr<CTempFolder>> s_Folders;
    std::unique_ptr<CTempFolder>& pFolder = s_Folders[nFiles];
    if (!pFolder) {
        pFolder = std::make_unique<CTempFolder>("qelmap-process-maps");
        for (int i = 0; i < nFiles; ++i) {
            char szName[32];
            snprintf(szName, sizeof(szName), "map_%06d.bsp", i);
            if (FILE* pFile = fopen(pFolder->File(szName).c_str(), "wb")) {
                fputs(szName, pFile);
                fclose(pFile);
            }
        }
    }
    return pFolder->Path();
}

// The file-open dialog's size (FileOpenDialog.cpp), which the floor's listing window takes.
constexpr int kChooserWide = 600, kChooserTall = 384;
constexpr const char* kChooserTitle = "Select File";
constexpr const char* kBareListingTitle = "bare listing";

// The list shows its first row: text drawn where the row's name stands, just under the list's
// header (the dialog fades in: its first frames show the listing too faint to read).
bool ShowsFirstRow(const XWindowInfo& chooser)
{
    return ShowsText(chooser, {30, 80, 100, 20});
}

// The CPU the process spends from a click at the point (the publish dialog's map Browse, or the
// bare window's same place) until the change drawn on the screen that shows the first row of
// the listing window with that title: the first readable listing. "wall_ms" is the wall time
// until then; "still_ms" and "still_cpu_ms" go on to the last change before the screen is still
// for 150 ms (the tool draws each pass while the dialog fades in; the caret of its name entry
// then blinks every 400 ms, which a wait this short leaves out).
double MeasureToListing(benchmark::State& state, pid_t pid, CXDamageWatch& watch,
                        const std::vector<std::string>& point, const char* pszTitle)
{
    InputOutcome outcome;
    XWindowInfo listing;
    // A change after the one in which the window was first seen mapped (a window just mapped
    // may show what lay beneath it until its first paint).
    bool bMapped = false;
    const auto shown = [&] {
        const bool bWasMapped = bMapped;
        bMapped = tool_test::CToolUnderX::FindWindow(pszTitle, listing);
        return bWasMapped && bMapped && ShowsFirstRow(listing);
    };
    const double flCpu =
        SendInput(Command("move", point))
            ? MeasureInput(pid, watch, Command("click", point), &outcome, kListedQuietMs, shown)
            : Fail("the input could not be sent");
    // The listing still stands once the screen is still.
    if (flCpu < 0 || !shown())
        return flCpu < 0 ? flCpu : Fail("the click did not open the listing window");
    state.counters["wall_ms"] = outcome.m_flSecondsToShown * 1000.0;
    state.counters["still_ms"] = outcome.m_flSecondsToLastChange * 1000.0;
    state.counters["still_cpu_ms"] = flCpu * 1000.0;
    return outcome.m_flCpuToShown;
}

// The tool's side: the dialog opened with Add, the tool's current folder the one of N map files
// (where the file-open dialog starts), then the click on Browse. The dialog lists the folder
// (the *.bsp files and the sub-folders), sorts it by name, fades in and shows its first page,
// each file shown with its size, type and time.
void BM_FileDialogToListing_Tool(benchmark::State& state)
{
    const std::string strFolder = MapFolder(static_cast<int>(state.range(0)));
    RunMeasured(state, [&](CXDamageWatch& watch) {
        CMeasured tool;
        XWindowInfo browser, dialog;
        const std::string strPublish = tool_test::ToolText("QelMapPublish_PublishTitle");
        if (!tool.StartTool(StateRoot(0), false, strFolder) ||
            !WaitForOnly({BrowserTitle()}, browser) || !WaitStill(watch))
            return Fail("the tool did not show its browser window alone, or it did not go still");
        if (!SendInput(Command("click", PointOf(browser, kBrowserLayout, "AddFile"))) ||
            !WaitForOnly({strPublish, BrowserTitle()}, dialog))
            return Fail("Add did not open the publish dialog");
        return MeasureToListing(state, tool.Pid(), watch,
                                PointOf(dialog, kPublishLayout, "MapBrowse"), kChooserTitle);
    });
}

// The floor: the bare window of the publish dialog's size, clicked at the same place; the click
// reads the folder (readdir, one stat per entry relative to the open folder, the *.bsp files
// kept with their size and time), sorts the names, opens a window of the file-open dialog's size
// and paints one page of the rows (name, size, type, time; glyphs rendered at the program's
// start), measured as the tool is.
void MeasureBareListing(benchmark::State& state, const char* pszMode)
{
    const std::string strFolder = MapFolder(static_cast<int>(state.range(0)));
    RunMeasured(state, [&](CXDamageWatch& watch) {
        CMeasured bare;
        XWindowInfo window;
        if (!StartBareWindow(bare, watch, kPublishLayout, window,
                             {pszMode, strFolder, Str(kChooserWide), Str(kChooserTall)}))
            return -1.0;
        return MeasureToListing(state, bare.Pid(), watch,
                                PointOf(window, kPublishLayout, "MapBrowse"), kBareListingTitle);
    });
}

void BM_FileDialogToListing_Floor(benchmark::State& state)
{
    MeasureBareListing(state, "--listing");
}

// The same floor reading what the page shows: the names alone (readdir, the *.bsp filter), sorted,
// then one stat for each of the page's rows; the tool reads a file's size and time when its row
// is first shown.
void BM_FileDialogToListing_PageFloor(benchmark::State& state)
{
    MeasureBareListing(state, "--listing-page");
}

// A floor that does less than either: the same folder read and the names sorted, in this
// process, with no window; manual time is its CPU, "wall_ms" its wall time.
void BM_FileDialogToListing_ReadFloor(benchmark::State& state)
{
    const std::string strFolder = MapFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const double flStart = Now(), flCpu0 = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const std::vector<ListedMapFile> files = ReadMapFolder(strFolder);
        benchmark::DoNotOptimize(files.data());
        state.SetIterationTime(ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - flCpu0);
        state.counters["wall_ms"] = (Now() - flStart) * 1000.0;
        state.counters["files"] = static_cast<double>(files.size());
    }
}

void Measured(benchmark::internal::Benchmark* pBench)
{
    pBench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_RefreshClick_Tool)->Apply(Measured);
BENCHMARK(BM_RefreshClick_Floor)->Apply(Measured);
BENCHMARK(BM_WheelNotch_Tool)->Arg(1000)->Arg(10000)->Apply(Measured);
BENCHMARK(BM_WheelNotch_Floor)->Apply(Measured);
BENCHMARK(BM_KeyTyped_Tool)->Arg(1000)->Arg(7900)->Apply(Measured);
BENCHMARK(BM_KeyTyped_Floor)->Apply(Measured);
BENCHMARK(BM_IdleUnderX_Tool)->Apply(Measured);
BENCHMARK(BM_IdleUnderX_Floor)->Apply(Measured);
BENCHMARK(BM_IdleHeadless_Tool)->Apply(Measured);
BENCHMARK(BM_IdleHeadless_Floor)->Apply(Measured);
BENCHMARK(BM_FirstFrameUnderX_Tool)->Apply(Measured);
BENCHMARK(BM_FirstFrameUnderX_Floor)->Apply(Measured);
#ifdef QELMAP_HAVE_FLTK_BROWSER
BENCHMARK(BM_FirstFrameUnderX_Fltk)->Apply(Measured);
#endif
BENCHMARK(BM_FileDialogToListing_Tool)->Arg(1000)->Arg(10000)->Arg(100000)->Apply(Measured);
BENCHMARK(BM_FileDialogToListing_Floor)->Arg(1000)->Arg(10000)->Arg(100000)->Apply(Measured);
BENCHMARK(BM_FileDialogToListing_PageFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Apply(Measured);
BENCHMARK(BM_FileDialogToListing_ReadFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Apply(Measured);
BENCHMARK(BM_IdleMemory_Tool)->ArgName("headless")->Arg(1)->Arg(0)->Apply(Measured);
BENCHMARK(BM_IdleMemory_Floor)->ArgName("headless")->Arg(1)->Arg(0)->Apply(Measured);
BENCHMARK(BM_IdleMemoryPerEntry)
    ->ArgNames({"entries", "headless"})
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->Apply(Measured);

} // namespace

BENCHMARK_MAIN();
