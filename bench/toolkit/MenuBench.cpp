// An open tesk::Menu moved by one Down key per frame: 2,000 items of which 25 rows are shown
// (the highlight runs down the list and scrolls it), against the same menu of 25 items. Every
// frame arms one row, disarms another, lays the menu out and paints what changed, so the cost
// per frame should follow the rows shown, not the items held.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/Menu.h"
#include "toolkit/Panel.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace tesk2_bench;

namespace {

constexpr int kShownRows = 25;
double s_flFloorMillis = 0; // per frame with 25 items

// A root covering the screen and an open menu of nItems items on it.
class MenuScene
{
  public:
    MenuScene(const Modules& modules, int nItems) : m(modules)
    {
        m_pRoot = new tesk::Panel(nullptr, "root");
        m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        m_pMenu = new tesk::Menu(m_pRoot, "menu");
        for (int i = 0; i < nItems; ++i) {
            const std::string text = "Menu item number " + std::to_string(i);
            m_pMenu->AddMenuItem(text.c_str(), text.c_str(), m_pRoot);
        }
        m_pMenu->SetNumberOfVisibleItems(kShownRows);
        m_pMenu->SetPos(100, 50);
        m_pMenu->SetVisible(true);
        for (int i = 0; i < 3; ++i)
            m.m_pTesk->RunFrame();
    }
    ~MenuScene()
    {
        m.m_pSurface->SetEmbeddedPanel(0);
        delete m_pRoot;
        m.m_pTesk->RunFrame();
    }
    MenuScene(const MenuScene&) = delete;
    MenuScene& operator=(const MenuScene&) = delete;

    // One Down key, then the frame that handles and paints it.
    void Frame()
    {
        m.m_pTest->InjectKey(KEY_DOWN, true);
        m.m_pTest->InjectKey(KEY_DOWN, false);
        m.m_pTesk->RunFrame();
    }

  private:
    const Modules& m;
    tesk::Panel* m_pRoot;
    tesk::Menu* m_pMenu;
};

void RunMenu(benchmark::State& state, bool bFloor)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    const int nItems = static_cast<int>(state.range(0));
    auto pScene = std::make_unique<MenuScene>(modules, nItems);
    const double flMillis = RunFrames(state, [&] { pScene->Frame(); });
    state.counters["items"] = nItems;
    if (bFloor)
        s_flFloorMillis = flMillis;
    else if (s_flFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flFloorMillis;
    pScene.reset();
}

void BM_MenuDownKeyFloor(benchmark::State& state)
{
    RunMenu(state, true);
}

void BM_MenuDownKey(benchmark::State& state)
{
    RunMenu(state, false);
}

BENCHMARK(BM_MenuDownKeyFloor)->Arg(kShownRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MenuDownKey)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
