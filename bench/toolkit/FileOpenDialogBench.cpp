// tesk::FileOpenDialog listing a folder of 20,000 map files (its entries read and the list
// filled and sorted) against its floor: one read of the same folder that gathers the same facts
// of each file the dialog shows (name, folder or not, size, time, whether it can be written).
// The dialog's side prints its ratio to the floor in CPU time as x_floor (goal: 1.5x).
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "testsupport/ProcessClock.h"
#include "testsupport/TempFolder.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/ListPanel.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tesk2_bench;

namespace {

constexpr int kFiles = 20000;

double s_flFloorMillis = 0;

// A folder of nFiles map files, made on first use and removed at exit.
template <int nFiles>
const CTempFolder& MapFolderOf()
{
    static CTempFolder s_Folder("fileopen-bench");
    static const bool s_bFilled = [] {
        for (int i = 0; i < nFiles; ++i) {
            char szName[32];
            snprintf(szName, sizeof(szName), "map_%05d.bsp", i);
            FILE* pFile = fopen(s_Folder.File(szName).c_str(), "wb");
            if (!pFile)
                return false;
            fputs(szName, pFile);
            fclose(pFile);
        }
        return true;
    }();
    (void)s_bFilled;
    return s_Folder;
}

const CTempFolder& MapFolder()
{
    return MapFolderOf<kFiles>();
}

// The facts of one listed entry.
struct EntryFacts
{
    std::string m_Name;
    bool m_bFolder;
    int64_t m_nSize;
    int64_t m_nModified;
    bool m_bReadOnly;
};

// The floor: one pass over the folder's entries with one stat each (relative to the open
// folder), keeping the files that match the dialog's filter and every folder, as the dialog
// keeps them; hidden names are skipped, as the dialog skips them.
void BM_DirectoryReadFloor(benchmark::State& state)
{
    const std::string folder = MapFolder().Path();
    std::vector<EntryFacts> entries;
    auto readFolder = [&] {
        entries.clear();
        DIR* pDir = opendir(folder.c_str());
        if (!pDir)
            return false;
        while (const dirent* pEntry = readdir(pDir)) {
            struct stat info;
            if (pEntry->d_name[0] == '.' || fstatat(dirfd(pDir), pEntry->d_name, &info, 0) != 0)
                continue;
            const bool bFolder = S_ISDIR(info.st_mode);
            if (!bFolder && fnmatch("*.bsp", pEntry->d_name, FNM_CASEFOLD | FNM_NOESCAPE) != 0)
                continue;
            entries.push_back({pEntry->d_name, bFolder, static_cast<int64_t>(info.st_size),
                               static_cast<int64_t>(info.st_mtime),
                               (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0});
        }
        closedir(pDir);
        benchmark::DoNotOptimize(entries.data());
        return true;
    };
    if (!readFolder()) { // once untimed, as the dialog lists once before it is timed
        state.SkipWithError("the folder cannot be read");
        return;
    }
    const double flStart = ProcessCpuSeconds();
    for (auto _ : state)
        readFolder();
    s_flFloorMillis =
        (ProcessCpuSeconds() - flStart) * 1000.0 / static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(entries.size());
}

void BM_FileOpenDialogListing(benchmark::State& state)
{
    if (!toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    const std::string folder = MapFolder().Path() + "/";
    auto* pRoot = new tesk::Panel(nullptr, "root");
    auto* pDialog = new tesk::FileOpenDialog(pRoot, "Select File", true);
    pDialog->AddFilter("*.bsp", "BSP Files (*.bsp)", true);
    pDialog->SetStartDirectory(folder.c_str());
    // The first listing also pays for memory that later listings reuse: it is not timed.
    pDialog->PopulateFileList();
    const double flStart = ProcessCpuSeconds();
    for (auto _ : state)
        pDialog->PopulateFileList();
    const double flMillis =
        (ProcessCpuSeconds() - flStart) * 1000.0 / static_cast<double>(state.iterations());
    state.counters["rows"] = pDialog->GetFileList()->GetItemCount();
    if (s_flFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flFloorMillis;
    delete pRoot;
    GetModules().m_pTesk->RunFrame();
}

// The dialog's fixed part, as the publish dialog opens it: built, its scheme and layout applied,
// its filter and start folder set, shown modally and taken through its first frame (the
// listing of 1,000 map files and the first paint); then closed. Per open, in this thread's CPU time.
void BM_FileOpenDialogOpen(benchmark::State& state)
{
    if (!toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    const std::string folder = MapFolderOf<1000>().Path() + "/";
    auto* pRoot = new tesk::Panel(nullptr, "root");
    double flMillis = 0;
    for (auto _ : state) {
        const double flStart = toolkit_bench::ThreadCpuMillis();
        auto* pDialog = new tesk::FileOpenDialog(pRoot, "Select File", true);
        pDialog->ApplySchemeAndLayoutNow();
        pDialog->AddFilter("*.bsp", "BSP Files (*.bsp)", true);
        pDialog->SetStartDirectory(folder.c_str());
        pDialog->CenterOnScreen();
        pDialog->ShowModal();
        GetModules().m_pTesk->RunFrame();
        flMillis += toolkit_bench::ThreadCpuMillis() - flStart;
        pDialog->Close();
        GetModules().m_pTesk->RunFrame();
    }
    state.counters["cpu_ms"] = flMillis / static_cast<double>(state.iterations());
    delete pRoot;
    GetModules().m_pTesk->RunFrame();
}

BENCHMARK(BM_DirectoryReadFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FileOpenDialogListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FileOpenDialogOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
