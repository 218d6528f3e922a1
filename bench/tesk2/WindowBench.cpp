// The UI core's OS windows under an X server of the benchmark's own (Xvfb): a frame in which a
// popup window moves by a pixel against one in which it grows or shrinks by a pixel (beside a
// bare SDL2 window resized the same way), and the
// time from creating a popup to its first present against a bare SDL2 window of the same size
// (created, its surface filled and updated).
#include "TeskHarness.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWindowWide = 400, kWindowTall = 300;
constexpr int kPopupWide = 300, kPopupTall = 200;
std::map<std::string, double> s_FloorMicros; // the bare measure each ratio is taken against

const tesk2_support::TeskModules* Modules(benchmark::State& state)
{
    const tesk2_support::TeskModules& m =
        tesk2_support::StartTesk({tesk2_support::TeskDisplay::Xvfb, 1280, 1024});
    if (!m.m_pTesk || !m.m_pSurfaceTest->IsMultiWindow()) {
        state.SkipWithError("the UI core did not start with OS windows on Xvfb");
        return nullptr;
    }
    return &m;
}

// A popup window filled with one colour.
std::unique_ptr<tesk2_support::PaintPanel> NewPopup(const tesk2_support::TeskModules& m, int w,
                                                    int t)
{
    auto pPanel = std::make_unique<tesk2_support::PaintPanel>();
    pPanel->m_OnPaint = [&m, h = pPanel->Handle()](ITeskSurface* s) {
        int nWide = 0, nTall = 0;
        m.m_pPanel->GetSize(h, nWide, nTall);
        s->SetDrawColorRGBA(70, 90, 120, 255);
        s->FillRect(0, 0, nWide, nTall);
    };
    m.m_pPanel->SetPos(pPanel->Handle(), 100, 100);
    m.m_pPanel->SetSize(pPanel->Handle(), w, t);
    m.m_pSurface->CreatePopupWindow(pPanel->Handle(), false, true, false, true, true);
    return pPanel;
}

double MicrosPerIteration(const benchmark::State& state, double flSeconds)
{
    return flSeconds * 1e6 / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// One frame per iteration with the popup moved (or resized) by a pixel, back and forth.
template <typename ChangeFn> void RunChangeFrames(benchmark::State& state, ChangeFn&& change)
{
    const tesk2_support::TeskModules* m = Modules(state);
    if (!m)
        return;
    auto pPopup = NewPopup(*m, kWindowWide, kWindowTall);
    tesk2_support::RunFrames(5);
    int nStep = 0;
    for (auto _ : state) {
        const int nOffset = (nStep / 50) % 2 == 0 ? nStep % 50 : 50 - nStep % 50;
        change(*m, pPopup->Handle(), nOffset);
        m->m_pTesk->RunFrame();
        ++nStep;
    }
    pPopup.reset();
    tesk2_support::RunFrames(2);
}

void BM_MoveFrame(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    RunChangeFrames(state, [](const tesk2_support::TeskModules& m, PanelHandle h, int n) {
        m.m_pPanel->SetPos(h, 100 + n, 100);
    });
    s_FloorMicros["move"] = MicrosPerIteration(
        state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_ResizeFrame(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    RunChangeFrames(state, [](const tesk2_support::TeskModules& m, PanelHandle h, int n) {
        m.m_pPanel->SetSize(h, kWindowWide + n, kWindowTall + n);
    });
    const double flMicros = MicrosPerIteration(
        state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (s_FloorMicros.count("move"))
        state.counters["x_move"] = flMicros / s_FloorMicros["move"];
}

// The same pixel-by-pixel resize of a bare SDL2 window, its surface filled and presented each
// frame: what the window system itself costs for a resize.
void BM_BareResizeFrame(benchmark::State& state)
{
    if (!Modules(state))
        return;
    SDL_Window* pWindow = SDL_CreateWindow("", 100, 100, kWindowWide, kWindowTall,
                                           SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
    if (!pWindow) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    int nStep = 0;
    for (auto _ : state) {
        const int nOffset = (nStep / 50) % 2 == 0 ? nStep % 50 : 50 - nStep % 50;
        SDL_SetWindowSize(pWindow, kWindowWide + nOffset, kWindowTall + nOffset);
        if (SDL_Surface* pSurface = SDL_GetWindowSurface(pWindow)) {
            SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
            SDL_UpdateWindowSurface(pWindow);
        }
        SDL_PumpEvents();
        ++nStep;
    }
    SDL_DestroyWindow(pWindow);
}

// A bare SDL2 window: created shown, its surface filled and presented, destroyed untimed.
void BM_BareWindowFirstPresent(benchmark::State& state)
{
    if (!Modules(state))
        return;
    double flSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SDL_Window* pWindow = SDL_CreateWindow("", 100, 100, kPopupWide, kPopupTall,
                                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
        SDL_Surface* pSurface = pWindow ? SDL_GetWindowSurface(pWindow) : nullptr;
        if (pSurface) {
            SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
            SDL_UpdateWindowSurface(pWindow);
        }
        flSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (pWindow)
            SDL_DestroyWindow(pWindow);
        state.ResumeTiming();
    }
    s_FloorMicros["window"] = MicrosPerIteration(state, flSeconds);
    state.counters["us/window"] = s_FloorMicros["window"];
}

// A popup created and painted in the next frame, until its window is presented.
void BM_PopupFirstPresent(benchmark::State& state)
{
    const tesk2_support::TeskModules* m = Modules(state);
    if (!m)
        return;
    double flSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto pPopup = NewPopup(*m, kPopupWide, kPopupTall);
        m->m_pTesk->RunFrame();
        flSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        pPopup.reset();
        m->m_pTesk->RunFrame();
        state.ResumeTiming();
    }
    const double flMicros = MicrosPerIteration(state, flSeconds);
    state.counters["us/popup"] = flMicros;
    if (s_FloorMicros.count("window"))
        state.counters["x_bare"] = flMicros / s_FloorMicros["window"];
}

BENCHMARK(BM_MoveFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ResizeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareResizeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareWindowFirstPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PopupFirstPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
