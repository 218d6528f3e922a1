// The tool's listing and idle frame loop, headless, each beside a bare floor in the same run
// (each floor runs first; the tool's side prints its ratio to the floor as x_floor):
//   1,000 entries (20 pages) from "Refresh"   vs  the same listing with details driven directly
//   to the wait box closing, frame loop,          through the client library, the service warm
//   wall time                                     as on "Refresh" (goal: 3x);
//   CPU time per second of the idle loop,     vs  a bare SDL2 loop that sleeps 10 ms and pumps
//   empty and with 1,000 rows shown               events (goal: 2x).
// The executable runs from build/apptree/bin, so the runner finds its modules as the tool does.

#include "PlovikBenchSupport.h"
#include "PublishedFileBrowserDialog.h"
#include "ToolBenchSupport.h"
#include "kelm0/platform.h"
#include "tesk/itesk.h"
#include "toolkit/ListPanel.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

using namespace tool_bench;

namespace {
constexpr int kIdleFrames = 100;

double s_flListFloorSeconds = 0;      // per listing
double s_flIdleFloorCpuPerSecond = 0; // CPU seconds per second of the bare loop

// The floor: the same entries, pages and details through the client library, its callbacks
// run back to back. The tool's timed listing is its "Refresh", which follows the listing its
// window started, so the service has served these entries once before: the floor lists them
// once untimed first, and each timed listing finds the service as warm as the tool's does.
void BM_List1000_Floor(benchmark::State& state)
{
    SetUpEnvironment(true);
    if (!PlovikAPI_Init()) {
        state.SkipWithError("the service did not start");
        return;
    }
    auto listAll = [] { return CLister::ListAll(PlovikRemoteStorage()); };
    bool bEveryEntry = listAll() == kListedEntries;
    double flSum = 0;
    for (auto _ : state) {
        const double flStart = WallSeconds();
        bEveryEntry = bEveryEntry && listAll() == kListedEntries;
        const double flSeconds = WallSeconds() - flStart;
        state.SetIterationTime(flSeconds);
        flSum += flSeconds;
    }
    PlovikAPI_Shutdown();
    if (!bEveryEntry) {
        state.SkipWithError("not every entry was listed");
        return;
    }
    s_flListFloorSeconds = flSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_List1000_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From "Refresh" to the pass in which the wait box closes, through the tool's frame loop (each
// pass sleeps 10 ms, runs the client's callbacks and one UI frame); the first listing, started
// by the window itself, ends before.
void BM_List1000_Tool(benchmark::State& state)
{
    SetUpEnvironment(true);
    double flSum = 0;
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
                const double flSeconds = WallSeconds() - flStart;
                state.SetIterationTime(flSeconds);
                flSum += flSeconds;
                nRows = CPublishedFileBrowserDialog::GetInstance()->GetList()->GetItemCount();
                g_pTeskCore->Stop();
            }
        };
        if (RunTool(app) != 0 || nRows != kListedEntries) {
            state.SkipWithError("the tool did not run or did not list every entry");
            return;
        }
        state.counters["passes"] = nPasses;
    }
    if (s_flListFloorSeconds > 0)
        state.counters["x_floor"] =
            flSum / static_cast<double>(state.iterations()) / s_flListFloorSeconds;
}
BENCHMARK(BM_List1000_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdleCpuPerSecond_Floor(benchmark::State& state)
{
    SetUpEnvironment();
    SDL_Init(SDL_INIT_EVENTS);
    double flSum = 0;
    for (auto _ : state) {
        const double flCpu0 = CpuSeconds();
        const double flWall0 = WallSeconds();
        for (int i = 0; i < kIdleFrames; ++i) {
            Plat_Sleep(10);
            SDL_PumpEvents();
        }
        const double flRate = (CpuSeconds() - flCpu0) / (WallSeconds() - flWall0);
        state.SetIterationTime(flRate);
        flSum += flRate;
    }
    SDL_Quit();
    s_flIdleFloorCpuPerSecond = flSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleCpuPerSecond_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Manual time is the CPU time the loop spends per second of wall time (reported in ms), over
// kIdleFrames passes that start once the first listing has ended and the window has settled.
void MeasureIdleCpu(benchmark::State& state, bool bEntries)
{
    SetUpEnvironment(bEntries);
    double flSum = 0;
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
                const double flRate = (CpuSeconds() - flCpu0) / (WallSeconds() - flWall0);
                state.SetIterationTime(flRate);
                flSum += flRate;
                nRows = CPublishedFileBrowserDialog::GetInstance()->GetList()->GetItemCount();
                g_pTeskCore->Stop();
            }
        };
        if (RunTool(app) != 0 || nRows != (bEntries ? kListedEntries : 0)) {
            state.SkipWithError("the tool did not run or did not list every entry");
            return;
        }
    }
    if (s_flIdleFloorCpuPerSecond > 0)
        state.counters["x_floor"] =
            flSum / static_cast<double>(state.iterations()) / s_flIdleFloorCpuPerSecond;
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
} // namespace
