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
//   the wall time from the spawn to that line.
// The floor runs first; the tool's side prints its ratio to the floor as x_floor. The tool's
// resident memory is measured on the staged tool in ProcessBench.cpp.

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
constexpr const char* kFirstFrameOption = "--first-frame=";

double s_flFirstFrameFloorSeconds = 0;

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

// ---- The benchmarks ----

// The number a child prints at its first frame: the tool's side is this executable with the
// option and the side, the floor's the bare program.
bool RunChild(const char* pszSide, double& flValue, double* pflSeconds)
{
    if (strcmp(pszSide, "floor") == 0)
        return RunProgramForNumber(BinFolder() + "/qelmap_bare_program", "--first-frame", flValue,
                                   pflSeconds);
    return RunFreshProcess(std::string(kFirstFrameOption) + pszSide, flValue, pflSeconds);
}

// The mean CPU seconds of the side's children from their start to the first frame, each its
// iteration's time, their mean wall time as "wall_ms"; 0 when a child failed.
double TimeFirstFrames(benchmark::State& state, const char* pszSide)
{
    SetUpEnvironment(true);
    double flSum = 0, flWallSum = 0;
    for (auto _ : state) {
        double flCpu = 0, flWall = 0;
        if (!RunChild(pszSide, flCpu, &flWall) || flCpu <= 0) {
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

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], kFirstFrameOption, strlen(kFirstFrameOption)) == 0)
            return RunFirstFrameChild(argv[i] + strlen(kFirstFrameOption));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
