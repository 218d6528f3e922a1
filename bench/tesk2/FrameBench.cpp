// One frame of the UI core on a 1280 x 800 headless screen (SDL2's software renderer into an
// in-memory surface): N visible panels, each an opaque filled rectangle with a line of text in
// the default scheme's "Default" font, the whole screen repainted every frame. Beside it, the
// floor: a plain SDL2 program in this same executable that draws the same scene into the same kind
// of target, from glyph textures rendered once with SDL2_ttf (per frame: clear, then per panel one
// SDL_RenderFillRect and one SDL_RenderCopy per glyph).
//
// The idle pair: CPU time per second of a 10 ms loop (a frame, then a 10 ms sleep) over 200 such
// panels where nothing changes, against a bare SDL2 loop that pumps events and sleeps 10 ms.
//
// Heap calls are counted by this executable's own malloc, calloc, realloc, free, memalign,
// posix_memalign, aligned_alloc, valloc and pvalloc, which forward to glibc's __libc_ entry
// points. Every shared object (tesk2.so, SDL, the C++ run time's operator new) reaches them
// through the dynamic linker, so allocations anywhere in the frame are seen. Only calls on the
// benchmark thread while a frame runs are counted. A steady-state frame that allocates is
// flagged in the benchmark's label and in the "allocs/frame" counter.
#include "TeskHarness.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

// ---- Heap call counting ----

extern "C" {
void* __libc_malloc(size_t nSize);
void* __libc_calloc(size_t nCount, size_t nSize);
void* __libc_realloc(void* pBlock, size_t nSize);
void __libc_free(void* pBlock);
void* __libc_memalign(size_t nAlign, size_t nSize);
}

namespace {
thread_local bool t_bCounting = false;
std::atomic<long> s_nAllocs{0};
std::atomic<long> s_nAllocBytes{0};
std::atomic<long> s_nFrees{0};
// TESK2_BENCH_TRAP_ALLOC=1 stops a debugger at each counted allocation, to see who makes it.
bool s_bTrapAllocs = false;

inline void CountAlloc(size_t nSize)
{
    if (t_bCounting) {
        s_nAllocs.fetch_add(1, std::memory_order_relaxed);
        s_nAllocBytes.fetch_add(static_cast<long>(nSize), std::memory_order_relaxed);
        if (s_bTrapAllocs)
            raise(SIGTRAP);
    }
}

struct HeapCounts
{
    long m_nAllocs, m_nBytes, m_nFrees;
};

HeapCounts ReadHeapCounts()
{
    return {s_nAllocs.load(), s_nAllocBytes.load(), s_nFrees.load()};
}
} // namespace

#define BENCH_EXPORT extern "C" __attribute__((visibility("default")))

BENCH_EXPORT void* malloc(size_t nSize)
{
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
    return __libc_memalign(4096, (nSize + 4095) & ~static_cast<size_t>(4095));
}

namespace {

constexpr int kScreenWide = 1280;
constexpr int kScreenTall = 800;
constexpr int kTextX = 4, kTextY = 2; // text position inside a panel
constexpr int kWarmupFrames = 5;
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontTall = 14; // the "Default" font of the default scheme
const SDL_Color kFills[4] = {
    {40, 46, 52, 255}, {62, 70, 55, 255}, {76, 88, 68, 255}, {52, 40, 60, 255}};
const SDL_Color kTextColor = {221, 221, 221, 255};

// ---- The scene, shared by both sides ----

struct PanelSpec
{
    int x, y;
    SDL_Color m_Fill;
    std::string m_Text;    // ASCII
    std::u16string m_Wide; // the same text for the UI core
};

// The line of text of panel i (26 characters).
std::string PanelText(int i)
{
    char szText[64];
    snprintf(szText, sizeof(szText), "Panel %04d - status: ready", i);
    return szText;
}

// N panels of one size in a grid that fills the screen (they overlap when there are many).
std::vector<PanelSpec> MakeScene(int nPanels, int& nWide, int& nTall, int nTextWide, int nTextTall)
{
    nWide = nTextWide + 2 * kTextX;
    nTall = nTextTall + 2 * kTextY;
    const int nCols = std::max(1, static_cast<int>(std::ceil(std::sqrt(nPanels / 5.0))));
    const int nRows = (nPanels + nCols - 1) / nCols;
    std::vector<PanelSpec> scene;
    for (int i = 0; i < nPanels; ++i) {
        PanelSpec spec;
        const int nCol = i % nCols, nRow = i / nCols;
        spec.x = nCols > 1 ? nCol * (kScreenWide - nWide) / (nCols - 1) : 0;
        spec.y = nRows > 1 ? nRow * (kScreenTall - nTall) / (nRows - 1) : 0;
        spec.m_Fill = kFills[i % 4];
        spec.m_Text = PanelText(i);
        spec.m_Wide.assign(spec.m_Text.begin(), spec.m_Text.end());
        scene.push_back(std::move(spec));
    }
    return scene;
}

// ms/frame of the floor by panel count, for the UI core's "x floor" counter.
std::map<int, double> s_FloorMillis;

// ---- The floor: plain SDL2 ----

struct FloorGlyph
{
    SDL_Texture* m_pTexture = nullptr;
    int m_nWide = 0, m_nTall = 0;
    int m_nOffsetX = 0;
    int m_nAdvance = 0;
};

class FloorRenderer
{
  public:
    bool Init()
    {
        if (TTF_Init() != 0)
            return false;
        m_pSurface = SDL_CreateRGBSurfaceWithFormat(0, kScreenWide, kScreenTall, 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
        m_pRenderer = m_pSurface ? SDL_CreateSoftwareRenderer(m_pSurface) : nullptr;
        m_pFont = TTF_OpenFont(kDejaVuSans, kFontTall);
        if (!m_pRenderer || !m_pFont)
            return false;
        // The largest point size whose line height fits the font's tall.
        int nSize = kFontTall;
        while (nSize > 1 && TTF_FontHeight(m_pFont) > kFontTall)
            TTF_SetFontSize(m_pFont, --nSize);
        while (true) {
            TTF_SetFontSize(m_pFont, nSize + 1);
            if (TTF_FontHeight(m_pFont) > kFontTall) {
                TTF_SetFontSize(m_pFont, nSize);
                break;
            }
            ++nSize;
        }
        TTF_SetFontHinting(m_pFont, TTF_HINTING_LIGHT);
        for (int ch = 0x20; ch < 0x7f; ++ch) {
            FloorGlyph& glyph = m_Glyphs[ch];
            int nMinX, nMaxX, nMinY, nMaxY;
            if (TTF_GlyphMetrics32(m_pFont, ch, &nMinX, &nMaxX, &nMinY, &nMaxY,
                                   &glyph.m_nAdvance) != 0)
                continue;
            if (ch == ' ' || nMaxX <= nMinX)
                continue;
            SDL_Surface* pImage = TTF_RenderGlyph32_Blended(m_pFont, ch, {255, 255, 255, 255});
            if (!pImage)
                continue;
            glyph.m_pTexture = SDL_CreateTextureFromSurface(m_pRenderer, pImage);
            SDL_SetTextureBlendMode(glyph.m_pTexture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(glyph.m_pTexture, kTextColor.r, kTextColor.g, kTextColor.b);
            glyph.m_nWide = pImage->w;
            glyph.m_nTall = pImage->h;
            glyph.m_nOffsetX = nMinX < 0 ? nMinX : 0;
            SDL_FreeSurface(pImage);
        }
        return true;
    }

    ~FloorRenderer()
    {
        for (FloorGlyph& glyph : m_Glyphs)
            if (glyph.m_pTexture)
                SDL_DestroyTexture(glyph.m_pTexture);
        if (m_pFont)
            TTF_CloseFont(m_pFont);
        if (m_pRenderer)
            SDL_DestroyRenderer(m_pRenderer);
        if (m_pSurface)
            SDL_FreeSurface(m_pSurface);
        TTF_Quit();
    }

    int TextWidth(const std::string& text) const
    {
        int nWide = 0;
        for (char ch : text)
            nWide += m_Glyphs[static_cast<unsigned char>(ch) & 0x7f].m_nAdvance;
        return nWide;
    }
    int FontHeight() const { return TTF_FontHeight(m_pFont); }

    void Frame(const std::vector<PanelSpec>& scene, int nWide, int nTall)
    {
        SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
        SDL_RenderClear(m_pRenderer);
        for (const PanelSpec& panel : scene) {
            SDL_SetRenderDrawColor(m_pRenderer, panel.m_Fill.r, panel.m_Fill.g, panel.m_Fill.b,
                                   255);
            const SDL_Rect rect{panel.x, panel.y, nWide, nTall};
            SDL_RenderFillRect(m_pRenderer, &rect);
            int nPen = panel.x + kTextX;
            for (char ch : panel.m_Text) {
                const FloorGlyph& glyph = m_Glyphs[static_cast<unsigned char>(ch) & 0x7f];
                if (glyph.m_pTexture) {
                    const SDL_Rect dst{nPen + glyph.m_nOffsetX, panel.y + kTextY, glyph.m_nWide,
                                       glyph.m_nTall};
                    SDL_RenderCopy(m_pRenderer, glyph.m_pTexture, nullptr, &dst);
                }
                nPen += glyph.m_nAdvance;
            }
        }
        SDL_RenderPresent(m_pRenderer);
    }

    const SDL_Surface* Surface() const { return m_pSurface; }

  private:
    SDL_Surface* m_pSurface = nullptr;
    SDL_Renderer* m_pRenderer = nullptr;
    TTF_Font* m_pFont = nullptr;
    FloorGlyph m_Glyphs[128];
};

// ---- The UI core ----

// The UI core started headless on the benchmark's screen, and the default scheme's "Default"
// font; m_pTesk is null when either is missing.
struct Modules : tesk2_support::TeskModules
{
    HFont m_hFont = 0;
};

Modules LoadModules()
{
    Modules modules;
    const tesk2_support::TeskModules& tesk =
        tesk2_support::StartTesk({tesk2_support::TeskDisplay::Headless, kScreenWide, kScreenTall});
    if (!tesk.m_pTesk)
        return modules;
    static_cast<tesk2_support::TeskModules&>(modules) = tesk;
    modules.m_pFileSystem->AddSearchPath((tesk2_support::GetBinFolder() + "/../platform").c_str(),
                                         "PLATFORM");
    const SchemeHandle hScheme =
        modules.m_pSchemes->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    if (ITeskScheme* pScheme = modules.m_pSchemes->GetSchemeData(hScheme))
        modules.m_hFont = pScheme->GetFont("Default", false);
    if (!modules.m_hFont)
        modules.m_pTesk = nullptr;
    return modules;
}

const Modules& GetModules()
{
    static const Modules s_Modules = LoadModules();
    return s_Modules;
}

// A client panel as small as the UI core allows: it paints a filled rectangle and a line of
// text, then its children, and allocates nothing while it paints.
class BenchPanel final : public tesk2_support::ClientPanelStub
{
  public:
    BenchPanel(const Modules& modules, PanelHandle hParent)
        : ClientPanelStub("BenchPanel"), m(modules)
    {
        m_hPanel = m.m_pTesk->AllocatePanel();
        m.m_pPanel->BindClientPanel(m_hPanel, this);
        if (hParent)
            m.m_pPanel->SetParent(m_hPanel, hParent);
    }
    ~BenchPanel() override { m.m_pTesk->ReleasePanel(m_hPanel); }
    BenchPanel(const BenchPanel&) = delete;
    BenchPanel& operator=(const BenchPanel&) = delete;

    void SetContent(const PanelSpec* pSpec) { m_pSpec = pSpec; }

    void PaintTree(bool, bool) override
    {
        if (!m.m_pPanel->IsVisible(m_hPanel))
            return;
        ITeskSurface* s = m.m_pSurface;
        s->PushPanelContext(m_hPanel, true);
        if (m_pSpec) {
            int nWide = 0, nTall = 0;
            m.m_pPanel->GetSize(m_hPanel, nWide, nTall);
            s->SetDrawColorRGBA(m_pSpec->m_Fill.r, m_pSpec->m_Fill.g, m_pSpec->m_Fill.b, 255);
            s->FillRect(0, 0, nWide, nTall);
            s->SetTextFont(GetModules().m_hFont);
            s->SetTextColorRGBA(kTextColor.r, kTextColor.g, kTextColor.b, kTextColor.a);
            s->SetTextPos(kTextX, kTextY);
            s->PrintText(m_pSpec->m_Wide.c_str(), static_cast<int>(m_pSpec->m_Wide.size()));
        }
        s->PopPanelContext(m_hPanel);
        int nCount = 0;
        const PanelHandle* pChildren = m.m_pPanel->GetChildList(m_hPanel, &nCount);
        for (int i = 0; i < nCount; ++i)
            if (s->ShouldPaintChild(pChildren[i]))
                m.m_pPanel->PaintChildTree(pChildren[i], true, true);
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m.m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }

  private:
    const Modules& m;
    const PanelSpec* m_pSpec = nullptr;
};

// Panel size from the widest line of the scene in each side's own measure.
int WidestText(int nPanels, const std::function<int(const std::string&)>& measure)
{
    int nWide = 0;
    for (int i = 0; i < nPanels; ++i)
        nWide = std::max(nWide, measure(PanelText(i)));
    return nWide;
}

// The scene of N panels on the UI core's screen, the embedded panel their parent; taken down
// (and the module settled) when it goes.
class TeskScene
{
  public:
    TeskScene(const Modules& modules, int nPanels) : m(modules)
    {
        ITeskSurface* pSurface = m.m_pSurface;
        const int nTextWide = WidestText(nPanels, [&](const std::string& text) {
            const std::u16string wide(text.begin(), text.end());
            int w = 0, t = 0;
            pSurface->GetTextSize(m.m_hFont, wide.c_str(), w, t);
            return w;
        });
        int nWide = 0, nTall = 0;
        m_Specs = MakeScene(nPanels, nWide, nTall, nTextWide, pSurface->GetFontHeight(m.m_hFont));
        m_pRoot = std::make_unique<BenchPanel>(m, 0);
        pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        for (const PanelSpec& spec : m_Specs) {
            m_Panels.push_back(std::make_unique<BenchPanel>(m, m_pRoot->GetPanelHandle()));
            BenchPanel& panel = *m_Panels.back();
            panel.SetContent(&spec);
            m.m_pPanel->SetPos(panel.GetPanelHandle(), spec.x, spec.y);
            m.m_pPanel->SetSize(panel.GetPanelHandle(), nWide, nTall);
        }
    }
    ~TeskScene()
    {
        m_Panels.clear();
        m.m_pSurface->SetEmbeddedPanel(0);
        m_pRoot.reset();
        m.m_pTesk->RunFrame(); // lets the module settle before the next run
    }
    TeskScene(const TeskScene&) = delete;
    TeskScene& operator=(const TeskScene&) = delete;

  private:
    const Modules& m;
    std::vector<PanelSpec> m_Specs;
    std::unique_ptr<BenchPanel> m_pRoot;
    std::vector<std::unique_ptr<BenchPanel>> m_Panels;
};

// Counts pixels that differ by more than a small tolerance in any channel between the UI
// core's screen and the floor's surface (both painted from the same scene).
long ComparePixels(const Modules& modules, const SDL_Surface* pFloor)
{
    std::vector<unsigned char> ours(static_cast<size_t>(kScreenWide) * kScreenTall * 4);
    if (!modules.m_pSurfaceTest ||
        !modules.m_pSurfaceTest->ReadPixels(0, 0, kScreenWide, kScreenTall, ours.data()))
        return -1;
    long nDiffer = 0;
    for (int y = 0; y < kScreenTall; ++y) {
        const Uint32* pRow = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(pFloor->pixels) + y * pFloor->pitch);
        for (int x = 0; x < kScreenWide; ++x) {
            const unsigned char* p = &ours[(static_cast<size_t>(y) * kScreenWide + x) * 4];
            const int r = (pRow[x] >> 16) & 0xff, g = (pRow[x] >> 8) & 0xff, b = pRow[x] & 0xff;
            if (std::abs(p[0] - r) > 2 || std::abs(p[1] - g) > 2 || std::abs(p[2] - b) > 2)
                ++nDiffer;
        }
    }
    return nDiffer;
}

void ReportHeap(benchmark::State& state, const HeapCounts& before, const HeapCounts& after,
                int64_t nFrames)
{
    const double flFrames = static_cast<double>(std::max<int64_t>(nFrames, 1));
    const double flAllocs = (after.m_nAllocs - before.m_nAllocs) / flFrames;
    state.counters["allocs/frame"] = flAllocs;
    state.counters["alloc_bytes/frame"] = (after.m_nBytes - before.m_nBytes) / flFrames;
    state.counters["frees/frame"] = (after.m_nFrees - before.m_nFrees) / flFrames;
    if (after.m_nAllocs != before.m_nAllocs)
        state.SetLabel("ALLOCATES IN THE STEADY STATE");
}

// Runs the frame loop of one benchmark: timed frames with heap counting on this thread.
template <typename FrameFn> double RunFrames(benchmark::State& state, FrameFn&& frame)
{
    for (int i = 0; i < kWarmupFrames; ++i)
        frame();
    const char* pszTrap = getenv("TESK2_BENCH_TRAP_ALLOC");
    s_bTrapAllocs = pszTrap && pszTrap[0] == '1';
    const HeapCounts before = ReadHeapCounts();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        t_bCounting = true;
        frame();
        t_bCounting = false;
    }
    const auto stop = std::chrono::steady_clock::now();
    ReportHeap(state, before, ReadHeapCounts(), state.iterations());
    const double flMillis = std::chrono::duration<double, std::milli>(stop - start).count() /
                            static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ms/frame"] = flMillis;
    return flMillis;
}

std::unique_ptr<FloorRenderer> s_pFloor; // kept for the pixel comparison

FloorRenderer* GetFloor()
{
    if (!s_pFloor) {
        s_pFloor = std::make_unique<FloorRenderer>();
        if (!s_pFloor->Init())
            s_pFloor.reset();
    }
    return s_pFloor.get();
}

void BM_FloorFrame(benchmark::State& state)
{
    FloorRenderer* pFloor = GetFloor();
    if (!pFloor) {
        state.SkipWithError("SDL2 software renderer or DejaVu Sans not available");
        return;
    }
    const int nPanels = static_cast<int>(state.range(0));
    int nWide = 0, nTall = 0;
    const int nTextWide =
        WidestText(nPanels, [&](const std::string& text) { return pFloor->TextWidth(text); });
    const std::vector<PanelSpec> scene =
        MakeScene(nPanels, nWide, nTall, nTextWide, pFloor->FontHeight());
    s_FloorMillis[nPanels] = RunFrames(state, [&] { pFloor->Frame(scene, nWide, nTall); });
    state.counters["panels"] = nPanels;
}

void BM_TeskFrame(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk) {
        state.SkipWithError("tesk2.so did not load or start, or has no \"Default\" font");
        return;
    }
    const int nPanels = static_cast<int>(state.range(0));
    auto pScene = std::make_unique<TeskScene>(modules, nPanels);

    // Nothing changes between frames: every frame is made a full repaint.
    const double flMillis = RunFrames(state, [&] {
        modules.m_pSurfaceTest->RepaintAll();
        modules.m_pTesk->RunFrame();
    });
    state.counters["panels"] = nPanels;
    auto floor = s_FloorMillis.find(nPanels);
    if (floor != s_FloorMillis.end() && floor->second > 0) {
        state.counters["x_floor"] = flMillis / floor->second;
        // The same scene should come out the same on both sides.
        FloorRenderer* pFloor = GetFloor();
        int nFloorWide = 0, nFloorTall = 0;
        const std::vector<PanelSpec> floorScene = MakeScene(
            nPanels, nFloorWide, nFloorTall,
            WidestText(nPanels, [&](const std::string& text) { return pFloor->TextWidth(text); }),
            pFloor->FontHeight());
        pFloor->Frame(floorScene, nFloorWide, nFloorTall);
        state.counters["px_differ"] =
            static_cast<double>(ComparePixels(modules, pFloor->Surface()));
    }

    pScene.reset();
}

BENCHMARK(BM_FloorFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TeskFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Idle: the 10 ms loop where nothing changes ----

constexpr int kIdleSleepMicros = 10000;
constexpr double kIdleSeconds = 2.0;
double s_flIdleFloorCpu = 0; // CPU ms per second of the bare loop

double ProcessCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Runs the loop body, then sleeps 10 ms, for kIdleSeconds; gives CPU ms per wall second.
template <typename BodyFn> double IdleCpuPerSecond(BodyFn&& body)
{
    const double flCpuStart = ProcessCpuMillis();
    const auto start = std::chrono::steady_clock::now();
    double flWall = 0;
    while (flWall < kIdleSeconds) {
        body();
        usleep(kIdleSleepMicros);
        flWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return (ProcessCpuMillis() - flCpuStart) / flWall;
}

void BM_IdleFloor(benchmark::State& state)
{
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    for (auto _ : state)
        s_flIdleFloorCpu = IdleCpuPerSecond([] {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
        });
    state.counters["cpu_ms/s"] = s_flIdleFloorCpu;
}

void BM_IdleTesk(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk) {
        state.SkipWithError("tesk2.so did not load or start, or has no \"Default\" font");
        return;
    }
    TeskScene scene(modules, 200);
    for (int i = 0; i < kWarmupFrames; ++i)
        modules.m_pTesk->RunFrame();
    const int nPresents = modules.m_pSurfaceTest->GetPresentCount();
    double flCpu = 0;
    for (auto _ : state)
        flCpu = IdleCpuPerSecond([&] { modules.m_pTesk->RunFrame(); });
    state.counters["cpu_ms/s"] = flCpu;
    state.counters["presents"] = modules.m_pSurfaceTest->GetPresentCount() - nPresents;
    if (s_flIdleFloorCpu > 0)
        state.counters["x_floor"] = flCpu / s_flIdleFloorCpu;
}

BENCHMARK(BM_IdleFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleTesk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
