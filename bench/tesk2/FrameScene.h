// What the UI core's frame benchmark and the toolkit's paint benchmark share: heap-call
// counting (this library defines the executable's malloc and friends, forwarding to glibc's
// __libc_ entry points, so allocations in every shared object are seen; only the benchmark
// thread counts, and only while a frame runs), the scene of N panels with a line of text each,
// the loaded UI core, and the stub-client scene that paints it through the UI core alone.
#pragma once

#include "ClientPanelStub.h"
#include "TeskHarness.h"
#include "appframework/iappsystem.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tesk2_bench {

// ---- Heap call counting ----

struct HeapCounts
{
    long m_nAllocs, m_nBytes, m_nFrees;
};
HeapCounts ReadHeapCounts();
// Counting on this thread on or off; the trap stops a debugger at each counted allocation.
void SetHeapCounting(bool bOn);
void SetAllocTrap(bool bOn);
// The "allocs/frame" counters, and a label when a steady frame allocated.
void ReportHeap(benchmark::State& state, const HeapCounts& before, const HeapCounts& after,
                int64_t nFrames);

inline constexpr int kScreenWide = 1280;
inline constexpr int kScreenTall = 800;
inline constexpr int kTextX = 4, kTextY = 2; // text position inside a panel
inline constexpr int kWarmupFrames = 5;
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr int kFontTall = 14; // the "Default" font of the default scheme
inline const SDL_Color kFills[4] = {
    {40, 46, 52, 255}, {62, 70, 55, 255}, {76, 88, 68, 255}, {52, 40, 60, 255}};
inline const SDL_Color kTextColor = {221, 221, 221, 255};

// ---- The scene ----

struct PanelSpec
{
    int x, y;
    SDL_Color m_Fill;
    std::string m_Text;    // ASCII
    std::u16string m_Wide; // the same text for the UI core
};
// The line of text of panel i (26 characters).
std::string PanelText(int i);
// N panels of one size in a grid that fills the screen (they overlap when there are many).
std::vector<PanelSpec> MakeScene(int nPanels, int& nWide, int& nTall, int nTextWide, int nTextTall);
// Panel size from the widest line of the scene in each side's own measure.
int WidestText(int nPanels, const std::function<int(const std::string&)>& measure);

// Runs the frame loop of one benchmark: timed frames with heap counting on this thread.
template <typename FrameFn> double RunFrames(benchmark::State& state, FrameFn&& frame)
{
    for (int i = 0; i < kWarmupFrames; ++i)
        frame();
    const char* pszTrap = getenv("TESK2_BENCH_TRAP_ALLOC");
    SetAllocTrap(pszTrap && pszTrap[0] == '1');
    const HeapCounts before = ReadHeapCounts();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SetHeapCounting(true);
        frame();
        SetHeapCounting(false);
    }
    const auto stop = std::chrono::steady_clock::now();
    ReportHeap(state, before, ReadHeapCounts(), state.iterations());
    const double flMillis = std::chrono::duration<double, std::milli>(stop - start).count() /
                            static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ms/frame"] = flMillis;
    return flMillis;
}

// ---- The UI core ----

// The UI core started headless on the benchmark's screen, and the default scheme's "Default"
// font; m_pTesk is null when either is missing.
struct Modules : tesk2_support::TeskModules
{
    HFont m_hFont = 0;
};

// Started and given the default scheme on first use.
const Modules& GetModules();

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

// The scene of N panels measured in the UI core's "Default" font.
std::vector<PanelSpec> MakeTeskScene(const Modules& modules, int nPanels, int& nWide, int& nTall);

// The scene of N panels on the UI core's screen, the embedded panel their parent; taken down
// (and the module settled) when it goes.
class TeskScene
{
  public:
    TeskScene(const Modules& modules, int nPanels) : m(modules)
    {
        ITeskSurface* pSurface = m.m_pSurface;
        int nWide = 0, nTall = 0;
        m_Specs = MakeTeskScene(m, nPanels, nWide, nTall);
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

} // namespace tesk2_bench
