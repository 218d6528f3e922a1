// Loads, validates and parses a generated 200 MiB map (mostly package lump, 16,384 entities)
// and compares it with reading the same file into memory. Reports the peak resident memory of
// each run relative to the file size.
#include "GeneratedMap.h"
#include "maplib/bsplib.h"
#include "maplib/cmdlib.h"
#include "maplib/mapentities.h"
#include "maplib/zip.h"
#include "testsupport/NullFileAccess.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The entity table holds at most MAX_MAP_ENTITIES (16384) entities: the map carries that many.
constexpr int kEntities = MAX_MAP_ENTITIES;
constexpr int64_t kTargetSize = 200ll << 20;

// IFileAccess over stdio for the benchmark.
class StdioFileAccess final : public NullFileAccess
{
  public:
    FileHandle_t Open(const char* pszName, const char* pszOptions, const char*) override
    {
        return fopen(pszName, pszOptions);
    }
    bool Close(FileHandle_t hFile) override { return fclose(static_cast<FILE*>(hFile)) == 0; }
    int Read(void* pOutput, int nSize, FileHandle_t hFile) override
    {
        // An element size of 1 makes fread return bytes, so a read cut short by the end of the
        // file reports what it got.
        return static_cast<int>(
            fread(pOutput, 1, static_cast<size_t>(nSize), static_cast<FILE*>(hFile)));
    }
    int Write(const void* pInput, int nSize, FileHandle_t hFile) override
    {
        return static_cast<int>(
            fwrite(pInput, 1, static_cast<size_t>(nSize), static_cast<FILE*>(hFile)));
    }
    int64_t GetPosition(FileHandle_t hFile) override { return ftell(static_cast<FILE*>(hFile)); }
    int64_t Size(FileHandle_t hFile) override
    {
        // fstat leaves the read position alone, which seeking to the end would not.
        struct stat st;
        return fstat(fileno(static_cast<FILE*>(hFile)), &st) == 0 ? st.st_size : -1;
    }
    bool Flush(FileHandle_t) override { return true; }
};

std::string EntityText()
{
    std::string text = "{\n\"classname\" \"worldspawn\"\n}\n";
    char szEntity[256];
    // Starts at 1 because worldspawn is the first entity, so the text holds exactly kEntities. For
    // i = 18 the origin is "18 -18 64" and the model is crate1, since 18 % 17 is 1.
    for (int i = 1; i < kEntities; ++i) {
        snprintf(szEntity, sizeof(szEntity),
                 "{\n\"classname\" \"prop_static\"\n\"origin\" \"%d %d 64\"\n"
                 "\"targetname\" \"prop_%d\"\n\"model\" \"models/props/crate%d.mdl\"\n}\n",
                 i, -i, i, i % 17);
        text += szEntity;
    }
    return text;
}

std::string MakeMap()
{
    // Its construction finishes inside that of s_Map in MapPath, so it is destroyed later:
    // ~GeneratedMap removes the file and the directory first, then this object goes.
    static const CTempFolder s_Folder("maplibbench"); // removed at exit
    if (s_Folder.Path().empty())
        abort();
    const std::string path = s_Folder.File("big.bsp");
    WriteGeneratedMap(path, EntityText(), kTargetSize);
    return path;
}

// The generated map, removed with its folder at exit.
struct GeneratedMap
{
    GeneratedMap() : m_Path(MakeMap()) {}
    ~GeneratedMap()
    {
        unlink(m_Path.c_str());
        rmdir(m_Path.substr(0, m_Path.rfind('/')).c_str());
    }
    std::string m_Path;
};

// The first call generates the map; later calls return the same path.
const std::string& MapPath()
{
    static const GeneratedMap s_Map;
    return s_Map.m_Path;
}

int64_t FileSize()
{
    struct stat st;
    return stat(MapPath().c_str(), &st) == 0 ? st.st_size : 0;
}

// Resets the peak resident size, so each run reports its own.
void ResetPeak()
{
    // Hands freed heap pages back to the kernel first, since memory left over from the previous
    // pass would otherwise count in the new peak. Writing 5 then sets VmHWM back to the current
    // resident size.
    malloc_trim(0);
    if (FILE* p = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", p);
        fclose(p);
    }
}

// Scans for the VmHWM line, which is in kB: 2048 becomes 2,097,152 bytes. The result is 0 when the
// file or the line is missing.
int64_t PeakBytes()
{
    int64_t nKb = 0;
    if (FILE* p = fopen("/proc/self/status", "r")) {
        char szLine[256];
        while (fgets(szLine, sizeof(szLine), p))
            if (sscanf(szLine, "VmHWM: %ld kB", &nKb) == 1)
                break;
        fclose(p);
    }
    return nKb * 1024;
}

int64_t CurrentBytes()
{
    int64_t nKb = 0;
    if (FILE* p = fopen("/proc/self/status", "r")) {
        char szLine[256];
        while (fgets(szLine, sizeof(szLine), p))
            if (sscanf(szLine, "VmRSS: %ld kB", &nKb) == 1)
                break;
        fclose(p);
    }
    return nKb * 1024;
}

// Subtracting the baseline removes what the process held before the load: a base of 10 MiB and a
// peak of 220 MiB with a 200 MiB file give a peak_x_file of 1.05. Both benchmarks overwrite the
// two values on each pass, so the figures are those of the last one.
void ReportPeak(benchmark::State& state, int64_t nBase, int64_t nPeak)
{
    state.counters["file_MiB"] = static_cast<double>(FileSize()) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(nPeak - nBase) / (1 << 20);
    state.counters["peak_x_file"] =
        static_cast<double>(nPeak - nBase) / static_cast<double>(FileSize());
}

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    StdioFileAccess files;
    g_pCmdLibFileAccess = &files;
    // Generates the map before the timed loop; otherwise the first pass could include writing it.
    MapPath();
    int64_t nPeak = 0, nBase = 0;
    for (auto _ : state) {
        ResetPeak();
        nBase = CurrentBytes();
        uint8_t* pBuffer = nullptr;
        const int nSize = CmdLib_LoadFile(MapPath().c_str(), &pBuffer);
        benchmark::DoNotOptimize(pBuffer[nSize / 2]);
        nPeak = PeakBytes();
        // The buffer is the caller's to free, and freeing it here keeps it out of the next pass's
        // baseline.
        delete[] pBuffer;
    }
    ReportPeak(state, nBase, nPeak);
    state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadValidateAndParseEntities(benchmark::State& state)
{
    StdioFileAccess files;
    g_pCmdLibFileAccess = &files;
    MapPath();
    int64_t nPeak = 0, nBase = 0;
    char szError[1200];
    for (auto _ : state) {
        state.PauseTiming();
        // Dropping the previous pass's package and entities is untimed, and comes before ResetPeak
        // so that they do not raise the new baseline.
        if (g_pMapPakFile)
            g_pMapPakFile->Reset();
        FreeEntities();
        ResetPeak();
        nBase = CurrentBytes();
        state.ResumeTiming();
        // Parsing runs only after a successful load, and the count check fails a pass that ends
        // with any other number of entities than the map was written with.
        if (!TryLoadCompiledMap(MapPath().c_str(), szError, sizeof(szError)) ||
            !TryParseEntity(szError, sizeof(szError)) || num_entities != kEntities) {
            state.SkipWithError(szError);
            break;
        }
        nPeak = PeakBytes();
    }
    ReportPeak(state, nBase, nPeak);
    state.counters["entries"] = g_pMapPakFile ? g_pMapPakFile->GetEntryCount() : 0;
    // Counting the whole file per pass, as the plain read does, makes the two throughputs
    // comparable.
    state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_LoadValidateAndParseEntities)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
