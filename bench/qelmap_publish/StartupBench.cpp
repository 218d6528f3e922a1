// The tool as a whole process, headless, beside a bare program in the same run:
//   the tool: this executable started again (/proc/self/exe) with an option, running the tool
//   as main does, from its start to the end of its first frame pass, the frame loop's first
//   10 ms sleep included: nothing is subtracted; it carries Google Benchmark's library beside
//   the tool's own code, a little more than the tool's executable (headless the staged tool
//   shows nothing that a process outside could watch for, so this child stands for it);
//   the floor: the bare SDL2 program (qelmap_bare_program, an executable of its own with no
//   toolkit or tool code) from its start to one presented frame, after dlopen of the same
//   modules (trovash, kavrel, tesk2) and SDL started without a display (goal: 1.3x);
//   each child prints the CPU seconds it has had then (its own process clock, every thread
//   from the exec on): that is the figure, as the frame loop prescribes a sleep; "wall_ms" is
//   the wall time from the spawn to that line;
//   resident memory at idle with 1,000 rows (ten passes after the listing has ended) against
//   the same bare program with its frame presented (goal: 2x).
// The floor runs first; the tool's side prints its ratio to the floor as x_floor.

#include "ProcessSupport.h"
#include "ToolBenchSupport.h"
#include "tesk/itesk.h"
#include "testsupport/FreshProcess.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>

using namespace tool_bench;

namespace {
// Passes after the listing before the memory is read: the window has settled.
constexpr int kSettlePasses = 10;
// A child that is not done after this many passes counts as failed.
constexpr int kMaxPasses = 3000;

constexpr const char* kFirstFrameOption = "--first-frame=";
constexpr const char* kIdleMemoryOption = "--idle-memory=";

double s_flFirstFrameFloorSeconds = 0;
double s_flIdleFloorKiB = 0;

void PrintValue(double flValue)
{
    printf("%.3f\n", flValue);
    fflush(stdout);
}

// ---- The child side ----

// Prints its CPU seconds once the first frame has been painted.
int RunFirstFrameChild(const std::string& strSide)
{
    CBenchApp app;
    app.m_nFramesWanted = 1;
    app.m_OnFrame = [](int) { PrintValue(process_bench::OwnCpuSeconds()); };
    return strSide == "tool" ? RunTool(app) : 1;
}

// Prints the tool's resident memory in KiB at idle once its listing has ended.
int RunIdleMemoryChild(const std::string& strSide)
{
    if (strSide != "tool")
        return 1;
    CBenchApp app;
    app.m_nFramesWanted = kMaxPasses;
    int nSettledFrame = 0;
    bool bPrinted = false;
    app.m_OnFrame = [&](int nFrame) {
        if (nSettledFrame == 0) {
            if (IsListingDone())
                nSettledFrame = nFrame + kSettlePasses;
        } else if (nFrame == nSettledFrame) {
            PrintValue(process_bench::ResidentKiB());
            bPrinted = true;
            g_pTeskCore->Stop();
        }
    };
    return RunTool(app) == 0 && bPrinted ? 0 : 1;
}

// ---- The benchmarks ----

// The number a child prints: the tool's side is this executable with the option and the side,
// the floor's the bare program with its mode.
bool RunChild(const char* pszOption, const char* pszSide, double& flValue,
              double* pflSeconds = nullptr)
{
    if (strcmp(pszSide, "floor") == 0)
        return RunProgramForNumber(BinFolder() + "/qelmap_bare_program",
                                   strcmp(pszOption, kFirstFrameOption) == 0 ? "--first-frame"
                                                                             : "--idle-memory",
                                   flValue, pflSeconds);
    return RunFreshProcess(std::string(pszOption) + pszSide, flValue, pflSeconds);
}

// The mean CPU seconds of the side's children from their start to the first frame, each its
// iteration's time, their mean wall time as "wall_ms"; 0 when a child failed.
double TimeFirstFrames(benchmark::State& state, const char* pszSide)
{
    SetUpEnvironment(true);
    double flSum = 0, flWallSum = 0;
    for (auto _ : state) {
        double flCpu = 0, flWall = 0;
        if (!RunChild(kFirstFrameOption, pszSide, flCpu, &flWall) || flCpu <= 0) {
            state.SkipWithError("the child failed");
            return 0;
        }
        state.SetIterationTime(flCpu);
        flSum += flCpu;
        flWallSum += flWall;
    }
    const double flIterations = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = flWallSum / flIterations * 1000.0;
    return flSum / flIterations;
}

void BM_FirstFrameProcess_Floor(benchmark::State& state)
{
    s_flFirstFrameFloorSeconds = TimeFirstFrames(state, "floor");
}
BENCHMARK(BM_FirstFrameProcess_Floor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_FirstFrameProcess_Tool(benchmark::State& state)
{
    const double flSeconds = TimeFirstFrames(state, "tool");
    if (flSeconds > 0 && s_flFirstFrameFloorSeconds > 0)
        state.counters["x_floor"] = flSeconds / s_flFirstFrameFloorSeconds;
}
BENCHMARK(BM_FirstFrameProcess_Tool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The mean resident KiB of the child over the iterations; 0 when a child failed.
double MeasureIdleMemory(benchmark::State& state, const char* pszSide)
{
    SetUpEnvironment(true);
    double flSum = 0;
    for (auto _ : state) {
        double flKiB = 0;
        if (!RunChild(kIdleMemoryOption, pszSide, flKiB) || flKiB <= 0) {
            state.SkipWithError("the child failed");
            return 0;
        }
        flSum += flKiB;
    }
    const double flKiB = flSum / static_cast<double>(state.iterations());
    state.counters["rss_MiB"] = flKiB / 1024.0;
    return flKiB;
}

void BM_IdleMemoryProcess_Floor(benchmark::State& state)
{
    s_flIdleFloorKiB = MeasureIdleMemory(state, "floor");
}
BENCHMARK(BM_IdleMemoryProcess_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdleMemoryProcess_Tool1000Rows(benchmark::State& state)
{
    const double flKiB = MeasureIdleMemory(state, "tool");
    if (flKiB > 0 && s_flIdleFloorKiB > 0)
        state.counters["x_floor"] = flKiB / s_flIdleFloorKiB;
}
BENCHMARK(BM_IdleMemoryProcess_Tool1000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// What each listed entry adds to the idle tool: its resident memory with that many entries in
// the service's store, against the same tool with none, per entry (B_per_entry).
void BM_IdleMemoryPerEntry(benchmark::State& state)
{
    const int nEntries = static_cast<int>(state.range(0));
    static double s_flEmptyKiB = 0;
    double flKiB = 0;
    if (s_flEmptyKiB <= 0) {
        SetUpEnvironment(false);
        if (!RunFreshProcess(std::string(kIdleMemoryOption) + "tool", s_flEmptyKiB))
            s_flEmptyKiB = 0;
    }
    SetUpEnvironmentWithEntries(nEntries);
    for (auto _ : state) {
        if (!RunFreshProcess(std::string(kIdleMemoryOption) + "tool", flKiB) || flKiB <= 0 ||
            s_flEmptyKiB <= 0) {
            state.SkipWithError("the child failed");
            return;
        }
    }
    state.counters["rss_MiB"] = flKiB / 1024.0;
    state.counters["B_per_entry"] = (flKiB - s_flEmptyKiB) * 1024.0 / nEntries;
}
BENCHMARK(BM_IdleMemoryPerEntry)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], kFirstFrameOption, strlen(kFirstFrameOption)) == 0)
            return RunFirstFrameChild(argv[i] + strlen(kFirstFrameOption));
        if (strncmp(argv[i], kIdleMemoryOption, strlen(kIdleMemoryOption)) == 0)
            return RunIdleMemoryChild(argv[i] + strlen(kIdleMemoryOption));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
