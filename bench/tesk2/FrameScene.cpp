/*
 * Replaces the executable's C allocation functions with versions that tally calls and then forward
 * to glibc, and builds the panel scene and the loaded UI core that the benchmarks draw with.
 * Tallies move only while the calling thread has switched counting on, which RunFrames does around
 * each timed frame. It reads the totals before and after the loop and ReportHeap turns the
 * difference into per-frame figures. For the scene, GetModules loads the core and font once, and
 * MakeTeskScene measures the text in that font before MakeScene places the panels.
 */
#include "FrameScene.h"

#include "ModuleLoading.h"
#include "testsupport/LibcHeap.h"
#include "trovash/ifilesystem.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>

// ---- Heap call counting ----

namespace {
// Per thread, so allocations made by other threads during a frame stay out of the totals.
thread_local bool t_bCounting = false;
std::atomic<long> s_nAllocs{0};
std::atomic<long> s_nAllocBytes{0};
std::atomic<long> s_nFrees{0};
// TESK2_BENCH_TRAP_ALLOC=1 stops a debugger at each counted allocation, to see who makes it.
bool s_bTrapAllocs = false;

inline void CountAlloc(size_t nSize)
{
    if (t_bCounting) {
        // Relaxed order is enough, since the totals are independent and guard no other data.
        s_nAllocs.fetch_add(1, std::memory_order_relaxed);
        s_nAllocBytes.fetch_add(static_cast<long>(nSize), std::memory_order_relaxed);
        if (s_bTrapAllocs)
            raise(SIGTRAP);
    }
}

} // namespace

namespace tesk2_bench {

HeapCounts ReadHeapCounts()
{
    return {s_nAllocs.load(), s_nAllocBytes.load(), s_nFrees.load()};
}

void SetHeapCounting(bool bOn)
{
    t_bCounting = bOn;
}

void SetAllocTrap(bool bOn)
{
    s_bTrapAllocs = bOn;
}

} // namespace tesk2_bench

#define BENCH_EXPORT extern "C" __attribute__((visibility("default")))

BENCH_EXPORT void* malloc(size_t nSize)
{
    // Forwards to the __libc_ entry point because calling malloc here would recurse into this
    // function.
    CountAlloc(nSize);
    return __libc_malloc(nSize);
}

BENCH_EXPORT void* calloc(size_t nCount, size_t nSize)
{
    CountAlloc(nCount * nSize);
    return __libc_calloc(nCount, nSize);
}

BENCH_EXPORT void* realloc(void* pBlock, size_t nSize)
{
    // A realloc counts as one allocation of the full new size, and never as a free, even if the
    // block moves.
    CountAlloc(nSize);
    return __libc_realloc(pBlock, nSize);
}

BENCH_EXPORT void free(void* pBlock)
{
    if (pBlock && t_bCounting)
        s_nFrees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(pBlock);
}

BENCH_EXPORT void* memalign(size_t nAlign, size_t nSize)
{
    CountAlloc(nSize);
    return __libc_memalign(nAlign, nSize);
}

BENCH_EXPORT void* aligned_alloc(size_t nAlign, size_t nSize)
{
    CountAlloc(nSize);
    return __libc_memalign(nAlign, nSize);
}

BENCH_EXPORT int posix_memalign(void** ppBlock, size_t nAlign, size_t nSize)
{
    // A power of two shares no bit with the number below it: 24 & 23 is 16, so 24 is refused.
    // Errors come back as the result, with *ppBlock left untouched.
    if (nAlign < sizeof(void*) || (nAlign & (nAlign - 1)) != 0)
        return 22; // EINVAL
    CountAlloc(nSize);
    void* pBlock = __libc_memalign(nAlign, nSize);
    if (!pBlock)
        return 12; // ENOMEM
    *ppBlock = pBlock;
    return 0;
}

BENCH_EXPORT void* valloc(size_t nSize)
{
    CountAlloc(nSize);
    return __libc_memalign(4096, nSize);
}

BENCH_EXPORT void* pvalloc(size_t nSize)
{
    CountAlloc(nSize);
    // Rounds up to whole 4096-byte pages: 5000 becomes 8192. The tally above keeps the requested
    // 5000.
    return __libc_memalign(4096, (nSize + 4095) & ~static_cast<size_t>(4095));
}

namespace tesk2_bench {

void ReportHeap(benchmark::State& state, const HeapCounts& before, const HeapCounts& after,
                int64_t nFrames)
{
    const double flFrames = static_cast<double>(std::max<int64_t>(nFrames, 1));
    const double flAllocs = (after.m_nAllocs - before.m_nAllocs) / flFrames;
    state.counters["allocs/frame"] = flAllocs;
    state.counters["alloc_bytes/frame"] = (after.m_nBytes - before.m_nBytes) / flFrames;
    state.counters["frees/frame"] = (after.m_nFrees - before.m_nFrees) / flFrames;
    // Compares raw totals, so a single allocation over the whole run is enough to set the label.
    if (after.m_nAllocs != before.m_nAllocs)
        state.SetLabel("ALLOCATES IN THE STEADY STATE");
}

std::string PanelText(int i)
{
    char szText[64];
    snprintf(szText, sizeof(szText), "Panel %04d - status: ready", i);
    return szText;
}

std::vector<PanelSpec> MakeScene(int nPanels, int& nWide, int& nTall, int nTextWide, int nTextTall)
{
    nWide = nTextWide + 2 * kTextX;
    nTall = nTextTall + 2 * kTextY;
    // Aims at about five rows per column: 100 panels give ceil(sqrt(20)) = 5 columns and 20 rows.
    const int nCols = std::max(1, static_cast<int>(std::ceil(std::sqrt(nPanels / 5.0))));
    const int nRows = (nPanels + nCols - 1) / nCols;
    std::vector<PanelSpec> scene;
    for (int i = 0; i < nPanels; ++i) {
        PanelSpec spec;
        const int nCol = i % nCols, nRow = i / nCols;
        // Spreads columns from 0 to exactly kScreenWide - nWide; with 5 columns of width 200, x is
        // 0, 270, 540, 810, 1080. A single column would divide by zero, hence the test.
        spec.x = nCols > 1 ? nCol * (kScreenWide - nWide) / (nCols - 1) : 0;
        spec.y = nRows > 1 ? nRow * (kScreenTall - nTall) / (nRows - 1) : 0;
        spec.m_Fill = kFills[i % 4];
        spec.m_Text = PanelText(i);
        // Widening char by char is correct only because the text is ASCII.
        spec.m_Wide.assign(spec.m_Text.begin(), spec.m_Text.end());
        scene.push_back(std::move(spec));
    }
    return scene;
}

int WidestText(int nPanels, const std::function<int(const std::string&)>& measure)
{
    int nWide = 0;
    for (int i = 0; i < nPanels; ++i)
        nWide = std::max(nWide, measure(PanelText(i)));
    return nWide;
}

Modules LoadModules()
{
    Modules modules;
    const tesk2_support::TeskModules& tesk =
        tesk2_support::StartTesk({tesk2_support::TeskDisplay::Headless, kScreenWide, kScreenTall});
    if (!tesk.m_pTesk)
        return modules;
    // Copies just the base part; m_hFont stays 0 until the scheme supplies it.
    static_cast<tesk2_support::TeskModules&>(modules) = tesk;
    modules.m_pFileSystem->AddSearchPath((tesk2_support::GetBinFolder() + "/../platform").c_str(),
                                         "PLATFORM");
    const SchemeHandle hScheme =
        modules.m_pSchemes->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    if (ITeskScheme* pScheme = modules.m_pSchemes->GetSchemeData(hScheme))
        modules.m_hFont = pScheme->GetFont("Default", false);
    // A missing font is reported like a failed start, so callers need to test only m_pTesk.
    if (!modules.m_hFont)
        modules.m_pTesk = nullptr;
    return modules;
}

const Modules& GetModules()
{
    // Loaded once on first use; a failed load is kept too and not retried.
    static const Modules s_Modules = LoadModules();
    return s_Modules;
}

std::vector<PanelSpec> MakeTeskScene(const Modules& modules, int nPanels, int& nWide, int& nTall)
{
    const int nTextWide = WidestText(nPanels, [&](const std::string& text) {
        const std::u16string wide(text.begin(), text.end());
        int w = 0, t = 0;
        modules.m_pSurface->GetTextSize(modules.m_hFont, wide.c_str(), w, t);
        return w;
    });
    return MakeScene(nPanels, nWide, nTall, nTextWide,
                     modules.m_pSurface->GetFontHeight(modules.m_hFont));
}

} // namespace tesk2_bench
