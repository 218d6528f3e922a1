// The client library's listing path against its floor: 10,000 entries enumerated and their
// details fetched through the library (requests, call results and all), one plain SQLite query
// reading the same rows, and the latency of one publish without artificial delay. The cold
// cases run in a fresh process each (this binary started again with --cold=<case>): the first
// listing after the library starts, beside the first plain query of a process.
#include "PlovikBenchSupport.h"
#include "plovik/plovik_api.h"
#include "testsupport/CallResultCapture.h"
#include "testsupport/FreshProcess.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int k_nEntries = 10000;
constexpr uint64_t k_nUserId = 4242;

// One state root for the whole run, filled with k_nEntries entries on first use.
class CBenchState
{
  public:
    static CBenchState& Get()
    {
        static CBenchState s_State;
        return s_State;
    }
    ~CBenchState()
    {
        PlovikAPI_Shutdown(); // before the folder goes
    }
    const std::string& Root() const { return m_strRoot; }

  private:
    CBenchState()
    {
        if (m_strRoot.empty())
            abort();
        FillBenchState(m_strRoot, k_nUserId, k_nEntries);
    }

    CTempFolder m_Folder{"plovik-bench"};
    const std::string m_strRoot = m_Folder.Path();
};

void ListAll(benchmark::State& state)
{
    CLister lister(PlovikRemoteStorage());
    while (!lister.IsDone())
        PlovikAPI_RunCallbacks();
    if (lister.m_nDetails != k_nEntries)
        state.SkipWithError("not every entry was listed");
    benchmark::DoNotOptimize(lister.m_nTextBytes);
}

// The library in a running session (the ids of the entries read once, as on "Refresh").
void BM_ListThroughLibrary(benchmark::State& state)
{
    CBenchState::Get();
    for (auto _ : state)
        ListAll(state);
    state.SetItemsProcessed(state.iterations() * k_nEntries);
}
BENCHMARK(BM_ListThroughLibrary)->Unit(benchmark::kMillisecond);

// Runs this binary with --cold=<case> on the bench state and returns the seconds the child
// measured, or -1.
double RunColdCase(const char* pszCase)
{
    double flSeconds = -1;
    return RunFreshProcess(std::string("--cold=") + pszCase, flSeconds) ? flSeconds : -1;
}

void RunColdBenchmark(benchmark::State& state, const char* pszCase)
{
    CBenchState::Get();
    for (auto _ : state) {
        const double flSeconds = RunColdCase(pszCase);
        if (flSeconds < 0) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(flSeconds);
    }
    state.SetItemsProcessed(state.iterations() * k_nEntries);
}

// The first listing in a fresh process: the library starts, then lists (nothing of the store
// read yet).
void BM_ListThroughLibraryFirstTime(benchmark::State& state)
{
    RunColdBenchmark(state, "library");
}
BENCHMARK(BM_ListThroughLibraryFirstTime)->UseManualTime()->Unit(benchmark::kMillisecond);

// Its floor: the first plain query in a fresh process, opening the store included.
void BM_PlainSqliteQueryFirstTime(benchmark::State& state)
{
    RunColdBenchmark(state, "sqlite");
}
BENCHMARK(BM_PlainSqliteQueryFirstTime)->UseManualTime()->Unit(benchmark::kMillisecond);

// One prepared query over the user's rows, reading the fields the listing reads; the row count.
int QueryAllRows(sqlite3* pDb)
{
    sqlite3_stmt* pStmt = nullptr;
    sqlite3_prepare_v2(pDb,
                       "SELECT id, title, description, tags, file_name, file_handle, "
                       "preview_handle, time_updated FROM entries WHERE owner = ?1 "
                       "ORDER BY seq",
                       -1, &pStmt, nullptr);
    sqlite3_bind_int64(pStmt, 1, int64_t(k_nUserId));
    int nRows = 0;
    size_t nTextBytes = 0;
    uint64_t nSum = 0;
    while (sqlite3_step(pStmt) == SQLITE_ROW) {
        ++nRows;
        nSum += uint64_t(sqlite3_column_int64(pStmt, 0)) +
                uint64_t(sqlite3_column_int64(pStmt, 5)) +
                uint64_t(sqlite3_column_int64(pStmt, 6)) + uint64_t(sqlite3_column_int64(pStmt, 7));
        for (int nColumn : {1, 2, 3, 4}) {
            sqlite3_column_text(pStmt, nColumn);
            nTextBytes += size_t(sqlite3_column_bytes(pStmt, nColumn));
        }
    }
    sqlite3_finalize(pStmt);
    benchmark::DoNotOptimize(nSum);
    benchmark::DoNotOptimize(nTextBytes);
    return nRows;
}

// The floor: one prepared query over the same rows.
void BM_PlainSqliteQuery(benchmark::State& state)
{
    const CBenchState& bench = CBenchState::Get();
    sqlite3* pDb = nullptr;
    if (sqlite3_open_v2((bench.Root() + "/plovik.db").c_str(), &pDb, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the store");
        return;
    }
    for (auto _ : state) {
        if (QueryAllRows(pDb) != k_nEntries)
            state.SkipWithError("wrong row count");
    }
    sqlite3_close(pDb);
    state.SetItemsProcessed(state.iterations() * k_nEntries);
}
BENCHMARK(BM_PlainSqliteQuery)->Unit(benchmark::kMillisecond);

// The child side of a cold case (the state root is in PLOVIK_LOCAL_ROOT): runs it once and
// prints the seconds it took; exit code 1 when it failed.
int RunColdChild(const std::string& strCase)
{
    const char* pszRoot = getenv("PLOVIK_LOCAL_ROOT");
    if (!pszRoot)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    bool bOk = false;
    if (strCase == "library") {
        bOk = PlovikAPI_Init();
        if (bOk) {
            CLister lister(PlovikRemoteStorage());
            while (!lister.IsDone())
                PlovikAPI_RunCallbacks();
            bOk = lister.m_nDetails == k_nEntries;
        }
    } else if (strCase == "sqlite") {
        sqlite3* pDb = nullptr;
        bOk = sqlite3_open_v2((std::string(pszRoot) + "/plovik.db").c_str(), &pDb,
                              SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              QueryAllRows(pDb) == k_nEntries;
        sqlite3_close(pDb);
    }
    const double flSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (strCase == "library")
        PlovikAPI_Shutdown();
    printf("%.9f\n", flSeconds);
    return bOk ? 0 : 1;
}

// One publish from the call to its result (snapshot, commit and delivery), no latency setting.
void BM_PublishLatency(benchmark::State& state)
{
    CBenchState::Get();
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const char* rgpszTags[] = {"Singleplayer"};
    PublishTagList tags = {rgpszTags, 1};
    for (auto _ : state) {
        testsupport::CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
        capture.Attach(pStorage->PublishFile("mymaps\\level.bsp", "mymaps\\level_thumb.jpg", 1,
                                             "Benchmark level", "published by the benchmark", 0,
                                             &tags, false));
        while (!capture.IsDone())
            PlovikAPI_RunCallbacks();
        if (!capture.IsOk())
            state.SkipWithError("publish failed");
    }
}
BENCHMARK(BM_PublishLatency)->Unit(benchmark::kMicrosecond);

// One cloud file write of 64 KiB (temporary file, sync, rename).
void BM_WriteCloudFile(benchmark::State& state)
{
    CBenchState::Get();
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const std::string strData(65536, 'w');
    for (auto _ : state) {
        if (!pStorage->WriteCloudFile("mymaps\\bench.bin", strData.data(), int32_t(strData.size())))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteCloudFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--cold=", 7) == 0)
            return RunColdChild(argv[i] + 7);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
