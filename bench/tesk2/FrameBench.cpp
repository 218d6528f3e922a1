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
// posix_memalign, aligned_alloc, valloc and pvalloc (FrameScene.cpp), which forward to glibc's
// __libc_ entry points. Every shared object (tesk2.so, SDL, the C++ run time's operator new)
// reaches them through the dynamic linker, so allocations anywhere in the frame are seen. Only
// calls on the benchmark thread while a frame runs are counted. A steady-state frame that allocates
// is flagged in the benchmark's label and in the "allocs/frame" counter.
#include "FrameScene.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace tesk2_bench;

namespace {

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
        // The UI core's baseline: as low as the ascent allows while descenders and underscores
        // stay inside the line.
        int nBelow = 0;
        for (int ch : {'g', 'j', 'p', 'q', 'y', '_', ',', ';', '(', ')', '|'}) {
            int nMinX, nMaxX, nMinY, nMaxY, nAdvance;
            if (TTF_GlyphMetrics32(m_pFont, ch, &nMinX, &nMaxX, &nMinY, &nMaxY, &nAdvance) == 0)
                nBelow = std::max(nBelow, -nMinY);
        }
        m_nShiftY = std::min(0, TTF_FontHeight(m_pFont) - nBelow - TTF_FontAscent(m_pFont));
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
                    const SDL_Rect dst{nPen + glyph.m_nOffsetX, panel.y + kTextY + m_nShiftY,
                                       glyph.m_nWide, glyph.m_nTall};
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
    int m_nShiftY = 0; // from SDL2_ttf's baseline to the UI core's
    FloorGlyph m_Glyphs[128];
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
