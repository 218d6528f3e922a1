// The tool's CPU time under an X server of the benchmark's own (Xvfb), the browser window
// showing 1,000 entries, beside a bare SDL2 window of the same size at the same place, in the
// same run:
//   the pointer crossing the window, one move per 10 ms for 4 s (goal: 3x the bare window
//   that receives the same moves);
//   no input for 4 s (goal: 2x the bare window).
// Both run in this process (the tool as main runs it, the bare window drawn once); both loops
// sleep 10 ms a pass as the tool's does; the bare one takes its events and draws nothing. The
// moves are real X pointer motion (XTest) sent by a process of their own (qelmap_x_input), so
// neither side pays for making them. The CPU time is this process's, every thread, user and
// system, from the kernel.
// Manual time is CPU seconds per wall second (reported in ms); the ratio to the bare window is
// the counter "x_bare". The executable runs from build/apptree/bin, so the runner finds its
// modules as the tool does.

#include "PlovikBenchSupport.h"
#include "ProcessSupport.h"
#include "PublishedFileBrowserDialog.h"
#include "TeskHarness.h"
#include "ToolBenchSupport.h"
#include "corelib/interface.h"
#include "kelm0/platform.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "testsupport/TempFolder.h"
#include "toolkit/ListPanel.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace tool_bench;

namespace {
constexpr int kEntries = 1000;
constexpr int kMoveMs = 10;
constexpr double kMeasuredSeconds = 4.0;
constexpr int kScreenWide = 1280, kScreenTall = 1024;
std::map<std::string, double> s_ToolCpu; // CPU seconds per second of the tool, by case

// The X server (started once; it stops at exit) and the service's state with kEntries entries.
bool SetUpDisplay()
{
    static CTempFolder s_Root("qelmap-pointer-bench");
    static const bool s_bStarted = [] {
        FillBenchState(s_Root.Path(), 4244, kEntries);
        PlovikAPI_Shutdown();
        if (!tesk2_support::StartXvfb(kScreenWide, kScreenTall))
            return false;
        atexit(tesk2_support::StopXvfb);
        return true;
    }();
    SetHeadlessEnvironment(s_Root.Path());
    unsetenv("KELM_HEADLESS");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return s_bStarted;
}

// The browser window's listing has ended, its wait box is gone and it has settled.
bool IsBrowserReady()
{
    CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
    return pBrowser && pBrowser->GetList() && !pBrowser->GetListing().IsListing() &&
           !pBrowser->GetWaitBox() && pBrowser->GetList()->GetItemCount() == kEntries;
}

// The tool runs first; the bare window's row gives the ratio of the two ("tool_x").
void ReportCpu(benchmark::State& state, const char* pszCase, double flCpuPerSecond, bool bBare)
{
    state.SetIterationTime(flCpuPerSecond);
    if (!bBare)
        s_ToolCpu[pszCase] = flCpuPerSecond;
    else if (s_ToolCpu.count(pszCase) && flCpuPerSecond > 0.0)
        state.counters["tool_x"] = s_ToolCpu[pszCase] / flCpuPerSecond;
}

// Where the browser window stands on the screen (its size as the layout gives it).
struct WindowRect
{
    int x = 300, y = 200, nWide = 560, nTall = 420;
};
WindowRect s_Window;

// The moves over the window, from a process of their own for a little longer than the measure;
// -1 when there are none to send or the sender did not start.
pid_t StartMoves(bool bMove)
{
    if (!bMove)
        return -1;
    return process_bench::StartOwnProgram(
        "qelmap_x_input", {"moves", std::to_string(s_Window.x), std::to_string(s_Window.y),
                           std::to_string(s_Window.nWide), std::to_string(s_Window.nTall),
                           std::to_string(kMoveMs), std::to_string(kMeasuredSeconds + 0.5)});
}

// The moves were sent to the end (or none were wanted).
bool MovesSent(bool bMove, pid_t pid)
{
    return !bMove || process_bench::WaitForChild(pid);
}

void MeasureTool(benchmark::State& state, const char* pszCase, bool bMove)
{
    if (!SetUpDisplay()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        CBenchApp app;
        app.m_nFramesWanted = 1 << 30;
        int nSettled = 0;
        double flCpu0 = 0.0, flWall0 = 0.0, flCpuPerSecond = 0.0;
        pid_t nMover = -1;
        int nSeen = 0, nLastX = -1, nLastY = -1;
        app.m_OnFrame = [&](int) {
            if (flWall0 == 0.0) {
                // Ten passes after the listing ended, the measure starts.
                if (!IsBrowserReady() || ++nSettled < 10)
                    return;
                CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
                pBrowser->GetBounds(s_Window.x, s_Window.y, s_Window.nWide, s_Window.nTall);
                nMover = StartMoves(bMove);
                flCpu0 = CpuSeconds();
                flWall0 = WallSeconds();
                return;
            }
            // Passes in which the UI core saw the cursor somewhere new: the moves reach it.
            int x = 0, y = 0;
            g_pTeskInput->GetCursorPos(x, y);
            nSeen += (x != nLastX || y != nLastY) ? 1 : 0;
            nLastX = x;
            nLastY = y;
            const double flWall = WallSeconds() - flWall0;
            if (flWall >= kMeasuredSeconds) {
                flCpuPerSecond = (CpuSeconds() - flCpu0) / flWall;
                g_pTeskCore->Stop();
            }
        };
        const bool bRan = RunTool(app) == 0;
        if (!MovesSent(bMove, nMover) || !bRan || flCpuPerSecond == 0.0) {
            state.SkipWithError("the tool did not run, list every entry or move the pointer");
            break;
        }
        ReportCpu(state, pszCase, flCpuPerSecond, false);
        state.counters["seen"] = nSeen;
    }
}

// A bare SDL2 window over the same screen area: the same 10 ms passes, its events taken.
void MeasureBare(benchmark::State& state, const char* pszCase, bool bMove)
{
    if (!SetUpDisplay() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video on the Xvfb display");
        return;
    }
    for (auto _ : state) {
        SDL_Window* pWindow =
            SDL_CreateWindow("bare", s_Window.x, s_Window.y, s_Window.nWide, s_Window.nTall,
                             SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
        if (SDL_Surface* pSurface = pWindow ? SDL_GetWindowSurface(pWindow) : nullptr) {
            SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
            SDL_UpdateWindowSurface(pWindow);
        }
        for (int i = 0; i < 10; ++i) { // settle as the tool's window does
            Plat_Sleep(kMoveMs);
            SDL_PumpEvents();
        }
        const pid_t nMover = StartMoves(bMove);
        const double flCpu0 = CpuSeconds(), flWall0 = WallSeconds();
        SDL_Event event;
        while (WallSeconds() - flWall0 < kMeasuredSeconds) {
            Plat_Sleep(kMoveMs);
            while (SDL_PollEvent(&event)) {
            }
        }
        const double flCpuPerSecond = (CpuSeconds() - flCpu0) / (WallSeconds() - flWall0);
        SDL_DestroyWindow(pWindow);
        if (!MovesSent(bMove, nMover) || !pWindow) {
            state.SkipWithError("the bare window did not open or the pointer did not move");
            break;
        }
        ReportCpu(state, pszCase, flCpuPerSecond, true);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The tool first: the bare window opens where the tool's browser window stood.
void BM_PointerMovesCpuPerSecond_Tool(benchmark::State& state)
{
    MeasureTool(state, "moves", true);
}
void BM_PointerMovesCpuPerSecond_Bare(benchmark::State& state)
{
    MeasureBare(state, "moves", true);
}
void BM_IdleUnderXCpuPerSecond_Tool(benchmark::State& state)
{
    MeasureTool(state, "idle", false);
}
void BM_IdleUnderXCpuPerSecond_Bare(benchmark::State& state)
{
    MeasureBare(state, "idle", false);
}
} // namespace

BENCHMARK(BM_PointerMovesCpuPerSecond_Tool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PointerMovesCpuPerSecond_Bare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_IdleUnderXCpuPerSecond_Tool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_IdleUnderXCpuPerSecond_Bare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
