// tesk::FileOpenDialog listing a folder of 20,000 map files (its entries read and the list
// filled and sorted) against a plain walk of the same folder through the file system: a find
// over the pattern with one SizeByName per file.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "testsupport/TempFolder.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/ListPanel.h"
#include "trovash/ifilesystem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>

using namespace tesk2_bench;

namespace {

constexpr int kFiles = 20000;

double s_flWalkFloorMillis = 0;

// The folder of map files, made on first use and removed at exit.
const CTempFolder& MapFolder()
{
    static CTempFolder s_Folder("fileopen-bench");
    static const bool s_bFilled = [] {
        for (int i = 0; i < kFiles; ++i) {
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

void BM_FindWalkFloor(benchmark::State& state)
{
    if (!toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    const std::string folder = MapFolder().Path() + "/";
    const std::string pattern = folder + "*.bsp";
    int64_t nFound = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        FileFindHandle_t hFind = FILESYSTEM_INVALID_FIND_HANDLE;
        int64_t nBytes = 0;
        for (const char* pszName = g_pFileSystem->BeginFind(pattern.c_str(), &hFind); pszName;
             pszName = g_pFileSystem->FindNext(hFind)) {
            nBytes += g_pFileSystem->SizeByName((folder + pszName).c_str());
            ++nFound;
        }
        g_pFileSystem->EndFind(hFind);
        benchmark::DoNotOptimize(nBytes);
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    s_flWalkFloorMillis = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(nFound / state.iterations());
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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        pDialog->PopulateFileList();
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    const double flMillis = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["rows"] = pDialog->GetFileList()->GetItemCount();
    if (s_flWalkFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flWalkFloorMillis;
    delete pRoot;
    GetModules().m_pTesk->RunFrame();
}

BENCHMARK(BM_FindWalkFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileOpenDialogListing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
