// The tool as a whole process, headless, beside a bare program in the same run:
//   the tool: this executable started again (/proc/self/exe) with an option, running the tool
//   as main does, from its start to the end of its first frame pass (the frame loop's first
//   10 ms sleep included: nothing is subtracted); it carries Google Benchmark's library beside
//   the tool's own code, a little more than the tool's executable;
//   the floor: the bare SDL2 program (qelmap_bare_program, an executable of its own with no
//   toolkit or tool code) from its start to one presented frame, after dlopen of the same
//   modules (trovash, kavrel, tesk2) and SDL started without a display (goal: 1.3x).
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

// Prints 0 once the first frame has been painted.
int RunFirstFrameChild(const std::string& strSide)
{
    CBenchApp app;
    app.m_nFramesWanted = 1;
    app.m_OnFrame = [](int) { PrintValue(0); };
    return strSide == "tool" ? RunTool(app) : 1;
}

// ---- The benchmarks ----

// Seconds from the start of the child to its first frame; false when the child failed. The
// tool's side is this executable with the option and the side, the floor's the bare program.
bool TimeFirstFrame(const char* pszSide, double& flSeconds)
{
    double flValue = 0;
    if (strcmp(pszSide, "floor") == 0)
        return RunProgramForNumber(BinFolder() + "/qelmap_bare_program", "--first-frame", flValue,
                                   &flSeconds);
    return RunFreshProcess(std::string(kFirstFrameOption) + pszSide, flValue, &flSeconds);
}

void BM_FirstFrameProcess_Floor(benchmark::State& state)
{
    SetUpEnvironment(true);
    double flSum = 0;
    for (auto _ : state) {
        double flSeconds = 0;
        if (!TimeFirstFrame("floor", flSeconds)) {
            state.SkipWithError("the bare program failed");
            return;
        }
        state.SetIterationTime(flSeconds);
        flSum += flSeconds;
    }
    s_flFirstFrameFloorSeconds = flSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstFrameProcess_Floor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_FirstFrameProcess_Tool(benchmark::State& state)
{
    SetUpEnvironment(true);
    double flSum = 0;
    for (auto _ : state) {
        double flSeconds = 0;
        if (!TimeFirstFrame("tool", flSeconds)) {
            state.SkipWithError("the tool failed");
            return;
        }
        state.SetIterationTime(flSeconds);
        flSum += flSeconds;
    }
    if (s_flFirstFrameFloorSeconds > 0)
        state.counters["x_floor"] =
            flSum / static_cast<double>(state.iterations()) / s_flFirstFrameFloorSeconds;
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
