// Listing a player's 1,000 entries (20 pages of 50) the way the browser window does, through the
// tool's frame loop: each pass sleeps 10 ms and runs the client's callbacks once, and each
// details request is started by the previous result's handler. Its floor, in the same run: the
// same listing driven by calling the callbacks back to back (the library's own speed). Goal:
// the frame loop within 3 times the floor, which needs the chain to go on inside a pass.
#include "PlovikBenchSupport.h"
#include "plovik/plovik_api.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int k_nEntries = 1000;
constexpr int k_nFrameSleepMs = 10;

// One state root for the run with the entries, made on first use.
class CListingState
{
  public:
    static CListingState& Get()
    {
        static CListingState s_State;
        return s_State;
    }
    ~CListingState() { PlovikAPI_Shutdown(); }

  private:
    CListingState() { FillBenchState(m_Folder.Path(), 4243, k_nEntries); }

    CTempFolder m_Folder{"plovik-listing-bench"};
};

void RunListing(benchmark::State& state, bool bFrameLoop)
{
    CListingState::Get();
    int nPasses = 0;
    for (auto _ : state) {
        CLister lister(PlovikRemoteStorage());
        while (!lister.IsDone()) {
            if (bFrameLoop)
                std::this_thread::sleep_for(std::chrono::milliseconds(k_nFrameSleepMs));
            PlovikAPI_RunCallbacks();
            ++nPasses;
        }
        if (lister.m_nDetails != k_nEntries || lister.m_nPages != k_nEntries / 50) {
            state.SkipWithError("not every entry was listed");
            return;
        }
    }
    state.counters["passes"] = benchmark::Counter(nPasses, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * k_nEntries);
}

// The tool's frame loop.
void BM_List1000InFrameLoop(benchmark::State& state)
{
    RunListing(state, true);
}
BENCHMARK(BM_List1000InFrameLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the library driven back to back.
void BM_List1000Directly(benchmark::State& state)
{
    RunListing(state, false);
}
BENCHMARK(BM_List1000Directly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
