// One full repaint of the UI core's 1280 x 800 headless screen holding N tesk::Panel objects,
// each a flat background with one line of text, painted through Panel::PaintTree. The floor is
// the UI core benchmark's stub-client scene (the same panels as bare IClientPanel objects that
// fill and print themselves), run in this same executable. Heap calls in the timed frames are
// counted (a steady frame should make none). The same scene as 200 labelled tesk::Button objects
// is measured against the stub-client scene of 200 panels.
#include "FrameScene.h"
#include "ModuleLoading.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "tesk/itesksurface.h"
#include "toolkit/Button.h"
#include "toolkit/ControlFactory.h"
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

// A panel of the scene: its fill from its PanelSpec (set again at each scheme application) and one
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

// The scene's panels as toolkit panels on a root that paints nothing; the creator makes each.
class ToolkitScene
{
  public:
    using CreateFn = tesk::Panel* (*)(tesk::Panel* pRoot, const PanelSpec& spec, HFont hFont);

    ToolkitScene(const Modules& modules, int nPanels, CreateFn pfnCreate) : m(modules)
    {
        ITeskSurface* pSurface = m.m_pSurface;
        int nWide = 0, nTall = 0;
        m_Specs = MakeTeskScene(m, nPanels, nWide, nTall);
        m_pRoot = new tesk::Panel(nullptr, "root");
        m_pRoot->SetPaintBackgroundEnabled(false);
        m_pRoot->SetPaintEnabled(false);
        pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        for (const PanelSpec& spec : m_Specs)
            pfnCreate(m_pRoot, spec, m.m_hFont)->SetBounds(spec.x, spec.y, nWide, nTall);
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

tesk::Panel* CreateTextLinePanel(tesk::Panel* pRoot, const PanelSpec& spec, HFont hFont)
{
    return new TextLinePanel(pRoot, spec, hFont);
}

// A button with its scheme border and colours, its line as the label.
tesk::Panel* CreateButton(tesk::Panel* pRoot, const PanelSpec& spec, HFont)
{
    return new tesk::Button(pRoot, nullptr, spec.m_Text.c_str());
}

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

// Times full repaints of the scene made of toolkit panels against the stub-client floor of as
// many panels; bSamePicture: the two scenes paint the same picture, so the differing pixels are
// counted too.
void RunToolkitScene(benchmark::State& state, ToolkitScene::CreateFn pfnCreate, bool bSamePicture)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    const int nPanels = static_cast<int>(state.range(0));
    auto pScene = std::make_unique<ToolkitScene>(modules, nPanels, pfnCreate);
    const double flMillis = RunFrames(state, [&] {
        modules.m_pSurfaceTest->RepaintAll();
        modules.m_pTesk->RunFrame();
    });
    state.counters["panels"] = nPanels;
    auto floor = s_StubMillis.find(nPanels);
    if (floor != s_StubMillis.end() && floor->second > 0) {
        state.counters["x_floor"] = flMillis / floor->second;
        if (bSamePicture)
            state.counters["px_differ"] =
                static_cast<double>(CountDiffering(ReadScreen(modules), s_StubPixels[nPanels]));
    }
    pScene.reset();
}

void BM_ToolkitPanelFrame(benchmark::State& state)
{
    RunToolkitScene(state, &CreateTextLinePanel, true);
}

// Labelled buttons: borders and state colours on top of the same text.
void BM_ToolkitButtonFrame(benchmark::State& state)
{
    RunToolkitScene(state, &CreateButton, false);
}

BENCHMARK(BM_StubClientFrame)->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolkitPanelFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolkitButtonFrame)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
