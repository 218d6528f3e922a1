// One full repaint of the UI core's 1280 x 800 headless screen holding N tesk::Panel objects,
// each a flat background with one line of text, painted through Panel::PaintTree. The floor is
// the UI core benchmark's stub-client scene (the same panels as bare IClientPanel objects that
// fill and print themselves), run in this same executable. Heap calls in the timed frames are
// counted (a steady frame should make none).
#include "FrameScene.h"
#include "ModuleLoading.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "tesk/itesksurface.h"
#include "toolkit/Controls.h"
#include "toolkit/Panel.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

using namespace tesk2_bench;

namespace toolkit_bench {

bool StartToolkit()
{
    static const bool s_bStarted = [] {
        const Modules& modules = GetModules();
        if (!modules.m_pTesk)
            return false;
        InterfaceFactoryFn factories[] = {modules.m_pfnFactory, tesk2_support::FileSystemFactory};
        ConnectInterfaces(factories, 2);
        return tesk::InitTeskControls("ToolkitBench", factories, 2);
    }();
    return s_bStarted;
}

} // namespace toolkit_bench

namespace {

std::map<int, double> s_StubMillis; // ms/frame of the floor by panel count
std::map<int, std::vector<unsigned char>> s_StubPixels;

// A panel of the scene: its fill from the spec (set again at each scheme application) and one
// line of text.
class TextLinePanel final : public tesk::Panel
{
  public:
    TextLinePanel(tesk::Panel* pParent, const PanelSpec& spec, HFont hFont)
        : tesk::Panel(pParent, nullptr), m_Spec(spec), m_hFont(hFont)
    {
    }
    void ApplyScheme(ITeskScheme* pScheme) override
    {
        tesk::Panel::ApplyScheme(pScheme);
        SetBgColor(Color(m_Spec.m_Fill.r, m_Spec.m_Fill.g, m_Spec.m_Fill.b, 255));
    }
    void Paint() override
    {
        ITeskSurface* s = g_pTeskSurface;
        s->SetTextFont(m_hFont);
        s->SetTextColorRGBA(kTextColor.r, kTextColor.g, kTextColor.b, kTextColor.a);
        s->SetTextPos(kTextX, kTextY);
        s->PrintText(m_Spec.m_Wide.c_str(), static_cast<int>(m_Spec.m_Wide.size()));
    }

  private:
    const PanelSpec& m_Spec;
    HFont m_hFont;
};

class ToolkitScene
{
  public:
    ToolkitScene(const Modules& modules, int nPanels) : m(modules)
    {
        ITeskSurface* pSurface = m.m_pSurface;
        int nWide = 0, nTall = 0;
        m_Specs = MakeTeskScene(m, nPanels, nWide, nTall);
        m_pRoot = new tesk::Panel(nullptr, "root");
        m_pRoot->SetPaintBackgroundEnabled(false);
        m_pRoot->SetPaintEnabled(false);
        pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        for (const PanelSpec& spec : m_Specs)
            (new TextLinePanel(m_pRoot, spec, m.m_hFont))->SetBounds(spec.x, spec.y, nWide, nTall);
    }
    ~ToolkitScene()
    {
        m.m_pSurface->SetEmbeddedPanel(0);
        delete m_pRoot;
        m.m_pTesk->RunFrame();
    }
    ToolkitScene(const ToolkitScene&) = delete;
    ToolkitScene& operator=(const ToolkitScene&) = delete;

  private:
    const Modules& m;
    std::vector<PanelSpec> m_Specs;
    tesk::Panel* m_pRoot;
};

std::vector<unsigned char> ReadScreen(const Modules& modules)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(kScreenWide) * kScreenTall * 4);
    modules.m_pSurfaceTest->ReadPixels(0, 0, kScreenWide, kScreenTall, pixels.data());
    return pixels;
}

long CountDiffering(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    long nDiffer = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        nDiffer += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return nDiffer;
}

void BM_StubClientFrame(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk) {
        state.SkipWithError("tesk2.so did not load or start, or has no \"Default\" font");
        return;
    }
    const int nPanels = static_cast<int>(state.range(0));
    TeskScene scene(modules, nPanels);
    s_StubMillis[nPanels] = RunFrames(state, [&] {
        modules.m_pSurfaceTest->RepaintAll();
        modules.m_pTesk->RunFrame();
    });
    s_StubPixels[nPanels] = ReadScreen(modules);
    state.counters["panels"] = nPanels;
}

void BM_ToolkitPanelFrame(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    const int nPanels = static_cast<int>(state.range(0));
    auto pScene = std::make_unique<ToolkitScene>(modules, nPanels);
    const double flMillis = RunFrames(state, [&] {
        modules.m_pSurfaceTest->RepaintAll();
        modules.m_pTesk->RunFrame();
    });
    state.counters["panels"] = nPanels;
    auto floor = s_StubMillis.find(nPanels);
    if (floor != s_StubMillis.end() && floor->second > 0) {
        state.counters["x_floor"] = flMillis / floor->second;
        // Both scenes paint the same picture.
        state.counters["px_differ"] =
            static_cast<double>(CountDiffering(ReadScreen(modules), s_StubPixels[nPanels]));
    }
    pScene.reset();
}

BENCHMARK(BM_StubClientFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolkitPanelFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
