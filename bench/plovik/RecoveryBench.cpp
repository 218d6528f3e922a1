// The start of the client library after a crash, as whole processes: this binary started again
// (/proc/self/exe) with an option, so that every side pays the same start of a process. In a
// state of 1,000 or 10,000 entries, a session died half-way through a publish: its marker and
// the two snapshots it made are left.
//   after the crash       the library's start, which removes the two snapshots;
//   floor                 the library's start in the same state without the crash, then an
//                         lstat of each snapshot the dead session could have touched;
//   older marker          the same crash as an older client leaves it (an empty marker), which
//                         makes the start look at every snapshot of the content folder.
// Rounds alternate the sides; each reports the child's CPU time (the kernel's, from wait4) and
// its wall time, and the ratios to the floor of the same round as min / median / max.
#include "PlovikBenchSupport.h"
#include "testsupport/BootId.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cinttypes>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint64_t k_nUserId = 4242;
constexpr int k_nRounds = 7;
// A process id above the kernel's largest, so never alive.
constexpr const char* k_pszDeadMarker = "/sessions/4194305";
// The snapshots of the dead session's publish: handles past every committed one.
constexpr uint64_t k_rghTouched[] = {0x00000001f0000001ull, 0x00000001f0000002ull};

constexpr const char* k_pszOpenOption = "--open=";
constexpr const char* k_pszListOption = "--open-and-list=";

std::string SnapshotPath(const std::string& strRoot, uint64_t hContent)
{
    char szName[32];
    snprintf(szName, sizeof(szName), "/content/%016" PRIx64, hContent);
    return strRoot + szName;
}

void WriteFile(const std::string& strPath, const std::string& strData)
{
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (!pFile || fwrite(strData.data(), 1, strData.size(), pFile) != strData.size())
        abort();
    fclose(pFile);
}

// A state root with nEntries entries, made on first use and kept for the run.
class CRecoveryState
{
  public:
    static const std::string& Root(int nEntries)
    {
        static std::map<int, std::unique_ptr<CRecoveryState>> s_States;
        std::unique_ptr<CRecoveryState>& pState = s_States[nEntries];
        if (!pState)
            pState.reset(new CRecoveryState(nEntries));
        return pState->m_strRoot;
    }

  private:
    explicit CRecoveryState(int nEntries)
    {
        FillBenchState(m_strRoot, k_nUserId, nEntries);
        PlovikAPI_Shutdown();
    }

    CTempFolder m_Folder{"plovik-recovery-bench"};
    const std::string m_strRoot = m_Folder.Path();
};

// What a session that died after making the snapshots of a publish leaves; bListed: with the
// marker this client writes, else the empty one of an older client.
void LayCrash(const std::string& strRoot, bool bListed)
{
    std::string strMarker;
    if (bListed) {
        strMarker = "plovik session 1 " + testsupport::BootId() + "\n";
        for (uint64_t hContent : k_rghTouched) {
            char szRecord[32];
            snprintf(szRecord, sizeof(szRecord), "%016" PRIx64 "\n", hContent);
            strMarker += szRecord;
        }
    }
    WriteFile(strRoot + k_pszDeadMarker, strMarker);
    for (uint64_t hContent : k_rghTouched)
        WriteFile(SnapshotPath(strRoot, hContent), "snapshot of an uncommitted publish");
}

// ---- The child side ----

int RunChild(const std::string& strOption)
{
    const bool bList = strOption.rfind(k_pszListOption, 0) == 0;
    const std::string strRoot = strOption.substr(strlen(bList ? k_pszListOption : k_pszOpenOption));
    setenv("PLOVIK_LOCAL_ROOT", strRoot.c_str(), 1);
    if (!PlovikAPI_Init())
        return 1;
    if (bList) {
        for (uint64_t hContent : k_rghTouched) {
            struct stat st;
            benchmark::DoNotOptimize(lstat(SnapshotPath(strRoot, hContent).c_str(), &st));
        }
    }
    PlovikAPI_Shutdown();
    return 0;
}

// ---- The parent side ----

struct Cost
{
    double flCpuMs = 0;
    double flWallMs = 0;
};

// Runs this program again with the option; false when it fails.
bool RunChildProcess(const std::string& strOption, Cost& cost)
{
    std::string strSelf = "/proc/self/exe";
    std::string strArgument = strOption;
    char* argv[] = {&strSelf[0], &strArgument[0], nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        return false;
    int nStatus = 0;
    rusage usage = {};
    if (wait4(pid, &nStatus, 0, &usage) != pid)
        return false;
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    cost.flWallMs = wall.count();
    cost.flCpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ReportRatios(benchmark::State& state, const char* pszName, std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    state.counters[std::string(pszName) + "_min"] = ratios.front();
    state.counters[std::string(pszName) + "_med"] = Median(ratios);
    state.counters[std::string(pszName) + "_max"] = ratios.back();
}

// One round: the floor, the start after the crash and the one after an older client's crash,
// in an order that turns with the round.
bool RunRound(const std::string& strRoot, int nRound, Cost rgCost[3])
{
    for (int i = 0; i < 3; ++i) {
        const int nSide = (i + nRound) % 3;
        if (nSide > 0)
            LayCrash(strRoot, nSide == 1);
        const char* pszOption = nSide == 0 ? k_pszListOption : k_pszOpenOption;
        if (!RunChildProcess(pszOption + strRoot, rgCost[nSide]))
            return false;
        for (uint64_t hContent : k_rghTouched) {
            struct stat st;
            if (lstat(SnapshotPath(strRoot, hContent).c_str(), &st) == 0)
                return false; // the crash was not recovered
        }
    }
    return true;
}

void BM_StartAfterCrash(benchmark::State& state)
{
    const std::string& strRoot = CRecoveryState::Root(int(state.range(0)));
    std::vector<double> rgCpu[3], rgWall[3], cpuRatios, wallRatios, olderRatios;
    for (auto _ : state) {
        for (int nRound = 0; nRound < k_nRounds; ++nRound) {
            Cost rgCost[3];
            if (!RunRound(strRoot, nRound, rgCost)) {
                state.SkipWithError("a child failed or left the crash behind");
                return;
            }
            for (int nSide = 0; nSide < 3; ++nSide) {
                rgCpu[nSide].push_back(rgCost[nSide].flCpuMs);
                rgWall[nSide].push_back(rgCost[nSide].flWallMs);
            }
            cpuRatios.push_back(rgCost[1].flCpuMs / rgCost[0].flCpuMs);
            wallRatios.push_back(rgCost[1].flWallMs / rgCost[0].flWallMs);
            olderRatios.push_back(rgCost[2].flCpuMs / rgCost[0].flCpuMs);
        }
        state.SetIterationTime(Median(rgWall[1]) / 1e3);
    }
    state.counters["floor_cpu_ms"] = Median(rgCpu[0]);
    state.counters["crash_cpu_ms"] = Median(rgCpu[1]);
    state.counters["older_cpu_ms"] = Median(rgCpu[2]);
    state.counters["floor_wall_ms"] = Median(rgWall[0]);
    state.counters["crash_wall_ms"] = Median(rgWall[1]);
    ReportRatios(state, "x_floor_cpu", cpuRatios);
    ReportRatios(state, "x_floor_wall", wallRatios);
    ReportRatios(state, "older_x_floor_cpu", olderRatios);
}
BENCHMARK(BM_StartAfterCrash)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strncmp(argv[1], k_pszOpenOption, strlen(k_pszOpenOption)) == 0 ||
                      strncmp(argv[1], k_pszListOption, strlen(k_pszListOption)) == 0))
        return RunChild(argv[1]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
