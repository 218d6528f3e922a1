// The tool's start-up, listing and idle frame loop, headless, each beside a bare floor in the
// same run:
//   start-up to the first painted root frame  vs  dlopen of the same modules, SDL offscreen and
//                                                 one empty painted frame (goal: 1.5x);
//   1,000 entries (20 pages) from "Refresh"   vs  the same listing with details driven directly
//   to the wait box closing, frame loop          through the client library (goal: 3x);
//   CPU time per second of the idle loop,     vs  a bare SDL2 loop that sleeps 10 ms and pumps
//   empty and with 1,000 rows shown               events (goal: 2x).
// The executable runs from build/apptree/bin, so the runner finds its modules as the tool does.

#include "PlovikBenchSupport.h"
#include "PublishedFileBrowserDialog.h"
#include "ToolBenchSupport.h"
#include "corelib/interface.h"
#include "kelm0/platform.h"
#include "tesk/itesk.h"
#include "testsupport/TempFolder.h"
#include "toolkit/ListPanel.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

using namespace tool_bench;

namespace {
constexpr int kIdleFrames = 100;
constexpr int kListedEntries = 1000;

// The service's state without entries, or with kListedEntries of them (filled on first use).
void SetUpEnvironment(bool bEntries = false)
{
    static CTempFolder s_EmptyRoot("qelmap-bench");
    static CTempFolder s_ListedRoot("qelmap-bench-listed");
    static const bool s_bFilled = [] {
        FillBenchState(s_ListedRoot.Path(), 4244, kListedEntries);
        PlovikAPI_Shutdown();
        return true;
    }();
    (void)s_bFilled;
    SetHeadlessEnvironment((bEntries ? s_ListedRoot : s_EmptyRoot).Path());
}

// The browser window's listing has ended and its wait box is gone.
bool IsListingDone()
{
    CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
    return pBrowser && pBrowser->GetList() && !pBrowser->GetListing().IsListing() &&
           !pBrowser->GetWaitBox();
}

void BM_StartupToFirstFrame_Tool(benchmark::State& state)
{
    SetUpEnvironment();
    for (auto _ : state) {
        CBenchApp app;
        const double flStart = WallSeconds();
        double flFirstFrame = 0.0;
        app.m_OnFrame = [&](int) { flFirstFrame = WallSeconds(); };
        if (RunTool(app) != 0) {
            state.SkipWithError("the tool did not run");
            break;
        }
        state.SetIterationTime(flFirstFrame - flStart);
    }
}
BENCHMARK(BM_StartupToFirstFrame_Tool)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupToFirstFrame_Floor(benchmark::State& state)
{
    SetUpEnvironment();
    for (auto _ : state) {
        const double flStart = WallSeconds();
        PaintBareFrame();
        state.SetIterationTime(WallSeconds() - flStart);
    }
}
BENCHMARK(BM_StartupToFirstFrame_Floor)->UseManualTime()->Unit(benchmark::kMillisecond);

// From "Refresh" to the pass in which the wait box closes, through the tool's frame loop (each
// pass sleeps 10 ms, runs the client's callbacks and one UI frame); the first listing, started
// by the window itself, ends before.
void BM_List1000_Tool(benchmark::State& state)
{
    SetUpEnvironment(true);
    for (auto _ : state) {
        CBenchApp app;
        app.m_nFramesWanted = 1 << 30;
        double flStart = 0.0;
        int nPasses = 0;
        int nRows = 0;
        app.m_OnFrame = [&](int) {
            if (flStart == 0.0) {
                if (IsListingDone()) {
                    flStart = WallSeconds();
                    CPublishedFileBrowserDialog::GetInstance()->OnCommand("Refresh");
                }
                return;
            }
            ++nPasses;
            if (IsListingDone()) {
                state.SetIterationTime(WallSeconds() - flStart);
                nRows = CPublishedFileBrowserDialog::GetInstance()->GetList()->GetItemCount();
                g_pTeskCore->Stop();
            }
        };
        if (RunTool(app) != 0 || nRows != kListedEntries) {
            state.SkipWithError("the tool did not run or did not list every entry");
            break;
        }
        state.counters["passes"] = nPasses;
    }
}
BENCHMARK(BM_List1000_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same entries, pages and details through the client library, its callbacks
// run back to back.
void BM_List1000_Floor(benchmark::State& state)
{
    SetUpEnvironment(true);
    if (!PlovikAPI_Init()) {
        state.SkipWithError("the service did not start");
        return;
    }
    for (auto _ : state) {
        const double flStart = WallSeconds();
        CLister lister(PlovikRemoteStorage());
        while (!lister.IsDone())
            PlovikAPI_RunCallbacks();
        state.SetIterationTime(WallSeconds() - flStart);
        if (lister.m_nDetails != kListedEntries) {
            state.SkipWithError("not every entry was listed");
            break;
        }
    }
    PlovikAPI_Shutdown();
}
BENCHMARK(BM_List1000_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Manual time is the CPU time the loop spends per second of wall time (reported in ms), over
// kIdleFrames passes that start once the first listing has ended and the window has settled.
void MeasureIdleCpu(benchmark::State& state, bool bEntries)
{
    SetUpEnvironment(bEntries);
    for (auto _ : state) {
        CBenchApp app;
        app.m_nFramesWanted = 1 << 30;
        int nStartFrame = 0;
        double flCpu0 = 0.0, flWall0 = 0.0;
        int nRows = 0;
        app.m_OnFrame = [&](int nFrame) {
            if (nStartFrame == 0) {
                if (IsListingDone())
                    nStartFrame = nFrame + 10;
                return;
            }
            if (nFrame == nStartFrame) {
                flCpu0 = CpuSeconds();
                flWall0 = WallSeconds();
            } else if (nFrame == nStartFrame + kIdleFrames) {
                state.SetIterationTime((CpuSeconds() - flCpu0) / (WallSeconds() - flWall0));
                nRows = CPublishedFileBrowserDialog::GetInstance()->GetList()->GetItemCount();
                g_pTeskCore->Stop();
            }
        };
        if (RunTool(app) != 0 || nRows != (bEntries ? kListedEntries : 0)) {
            state.SkipWithError("the tool did not run or did not list every entry");
            break;
        }
    }
}

void BM_IdleCpuPerSecond_Tool(benchmark::State& state)
{
    MeasureIdleCpu(state, false);
}
BENCHMARK(BM_IdleCpuPerSecond_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdleCpuPerSecond_Tool1000Rows(benchmark::State& state)
{
    MeasureIdleCpu(state, true);
}
BENCHMARK(BM_IdleCpuPerSecond_Tool1000Rows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_IdleCpuPerSecond_Floor(benchmark::State& state)
{
    SetUpEnvironment();
    SDL_Init(SDL_INIT_EVENTS);
    for (auto _ : state) {
        const double flCpu0 = CpuSeconds();
        const double flWall0 = WallSeconds();
        for (int i = 0; i < kIdleFrames; ++i) {
            Plat_Sleep(10);
            SDL_PumpEvents();
        }
        state.SetIterationTime((CpuSeconds() - flCpu0) / (WallSeconds() - flWall0));
    }
    SDL_Quit();
}
BENCHMARK(BM_IdleCpuPerSecond_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
