// tesk::TreeView with 10,000 items (a root, 99 open folders of 100 items), scrolled one page per
// frame through its vertical scroll bar (layout and paint), against the floor: the same visible
// rows as stub client panels of the UI core (a fill and one line of text each) whose texts move
// on by a page per frame.
//
// Trees of 1,000, 10,000 and 100,000 items (the first rows of the same open folders): a frame of
// the tree left still, whose cost must not grow with the tree (its counter "x_1k" is the ratio
// to the smallest tree), and a Shift range from the root to the last item, which must grow no
// faster than the tree ("x_tenth": the ratio to the tree of a tenth of the items); both on this
// thread's CPU clock.
//
// Creating and deleting a tree of 100 to 100,000 items (three panels each): the cost per panel
// must not grow with the tree, so the smallest tree is the others' floor.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TreeView.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace tesk2_bench;

namespace {

constexpr int kFolders = 991;
constexpr int kItemsPerFolder = 100;
constexpr int kRows = 1 + 99 * (1 + kItemsPerFolder); // 10,000: the scrolled tree
constexpr int kMaxRows = 100000;                      // of the 100,092 rows made
constexpr int kTreeWide = 400;
constexpr int kTreeTall = 600;
constexpr int kIndent = 20;

double s_flFloorMillis = 0;

// The rows in display order: text and depth.
struct RowSpec
{
    std::string m_Text;
    int m_nDepth;
};

const std::vector<RowSpec>& Rows()
{
    static const std::vector<RowSpec> s_Rows = [] {
        std::vector<RowSpec> rows;
        rows.push_back({"published maps", 0});
        for (int f = 0; f < kFolders; ++f) {
            rows.push_back({"folder_" + std::to_string(f), 1});
            for (int i = 0; i < kItemsPerFolder; ++i)
                rows.push_back({"map_" + std::to_string(f) + "_" + std::to_string(i) + ".bsp", 2});
        }
        return rows;
    }();
    return s_Rows;
}

int RowTall(const Modules& modules)
{
    return modules.m_pSurface->GetFontHeight(modules.m_hFont) + 2;
}

bool Ready(benchmark::State& state)
{
    if (!GetModules().m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return false;
    }
    return true;
}

// The floor: one stub panel per visible row under a stub root, given the texts of the next page
// each frame.
class StubRows
{
  public:
    explicit StubRows(const Modules& modules) : m(modules)
    {
        const int nRowTall = RowTall(m);
        m_nPage = kTreeTall / nRowTall;
        for (int r = 0; r < kRows; ++r) {
            const RowSpec& row = Rows()[static_cast<size_t>(r)];
            PanelSpec spec{0, 0, kFills[1], row.m_Text, {}};
            spec.m_Wide.assign(row.m_Text.begin(), row.m_Text.end());
            m_Specs.push_back(spec);
        }
        m_pRoot = std::make_unique<BenchPanel>(m, 0);
        m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        for (int r = 0; r <= m_nPage; ++r) {
            m_Panels.push_back(std::make_unique<BenchPanel>(m, m_pRoot->GetPanelHandle()));
            m.m_pPanel->SetSize(m_Panels.back()->GetPanelHandle(), kTreeWide, nRowTall);
        }
    }
    ~StubRows()
    {
        m_Panels.clear();
        m.m_pSurface->SetEmbeddedPanel(0);
        m_pRoot.reset();
        m.m_pTesk->RunFrame();
    }
    StubRows(const StubRows&) = delete;
    StubRows& operator=(const StubRows&) = delete;

    void Frame()
    {
        m_nStart = (m_nStart + m_nPage) % (kRows - m_nPage);
        const int nRowTall = RowTall(m);
        for (int r = 0; r < static_cast<int>(m_Panels.size()); ++r) {
            const PanelSpec& spec = m_Specs[m_nStart + r];
            const PanelHandle hRow = m_Panels[r]->GetPanelHandle();
            m_Panels[r]->SetContent(&spec);
            m.m_pPanel->SetPos(hRow, kIndent * Rows()[m_nStart + r].m_nDepth, r * nRowTall);
            m.m_pSurface->InvalidatePanel(hRow);
        }
        m.m_pTesk->RunFrame();
    }

  private:
    const Modules& m;
    int m_nPage = 0;
    int m_nStart = 0;
    std::vector<PanelSpec> m_Specs;
    std::unique_ptr<BenchPanel> m_pRoot;
    std::vector<std::unique_ptr<BenchPanel>> m_Panels;
};

void BM_TreeRowsFloorScroll(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StubRows rows(GetModules());
    s_flFloorMillis = RunFrames(state, [&] { rows.Frame(); });
}

// The first nRows rows of the tree (parents come before their items).
tesk::TreeView* MakeTree(tesk::Panel* pParent, int nRows = kRows)
{
    auto* pTree = new tesk::TreeView(pParent, "tree");
    pTree->SetBounds(0, 0, kTreeWide, kTreeTall);
    KeyValuesOwner data(new KeyValues("item"));
    int nFolder = -1;
    int nRoot = -1;
    for (int r = 0; r < nRows; ++r) {
        const RowSpec& row = Rows()[static_cast<size_t>(r)];
        data->WriteString("Text", row.m_Text.c_str());
        const int nParent = row.m_nDepth == 0 ? -1 : row.m_nDepth == 1 ? nRoot : nFolder;
        const int nItem = pTree->AddItem(data.Get(), nParent);
        if (row.m_nDepth == 0)
            nRoot = nItem;
        else if (row.m_nDepth == 1)
            nFolder = nItem;
    }
    for (int i = pTree->FirstItem(); i != pTree->InvalidItemIndex(); i = pTree->NextItem(i))
        pTree->ExpandItem(i, true);
    return pTree;
}

// A tree of nRows items on the screen's root for the life of the object.
class ShownTree
{
  public:
    ShownTree(const Modules& modules, int nRows)
        : m(modules), m_pRoot(new tesk::Panel(nullptr, "root"))
    {
        m_pRoot->SetPaintBackgroundEnabled(false);
        m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        m_pTree = MakeTree(m_pRoot, nRows);
        m.m_pTesk->RunFrame();
    }
    ~ShownTree()
    {
        m.m_pSurface->SetEmbeddedPanel(0);
        delete m_pRoot;
        m.m_pTesk->RunFrame();
    }
    ShownTree(const ShownTree&) = delete;
    ShownTree& operator=(const ShownTree&) = delete;
    tesk::TreeView* Get() const { return m_pTree; }

  private:
    const Modules& m;
    tesk::Panel* m_pRoot;
    tesk::TreeView* m_pTree = nullptr;
};

void BM_TreeViewScroll(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    ShownTree tree(modules, kRows);
    int nPage = 0;
    tree.Get()->GetScrollInfo(nullptr, &nPage, nullptr);
    tesk::ScrollBar* pBar = tree.Get()->GetVerticalScrollBar();
    int nStart = 0;
    const double flMillis = RunFrames(state, [&] {
        nStart = (nStart + nPage) % (kRows - nPage);
        pBar->SetValue(nStart);
        modules.m_pTesk->RunFrame();
    });
    state.counters["rows"] = tree.Get()->GetItemCount();
    if (s_flFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flFloorMillis;
}

// Nothing changes between frames: what is left is the part of a frame that does not depend on
// what changed, which must not grow with the tree either.
void BM_TreeViewStill(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    const int nRows = static_cast<int>(state.range(0));
    ShownTree tree(modules, nRows);
    const double flStart = toolkit_bench::ThreadCpuMillis();
    RunFrames(state, [&] { modules.m_pTesk->RunFrame(); });
    const double flMillis = (toolkit_bench::ThreadCpuMillis() - flStart) /
                            static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["rows"] = nRows;
    state.counters["cpu_ms/frame"] = flMillis;
    state.counters["busy_panels"] = modules.m_pTest->GetBusyPanelCount();
    toolkit_bench::ReportAgainstSize(state, "BM_TreeViewStill", nRows, flMillis, 1000, "x_1k");
}

// A Shift range from the root to the last row: every row of the tree is selected, one by one.
void BM_TreeViewSelectRange(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    const int nRows = static_cast<int>(state.range(0));
    ShownTree tree(modules, nRows);
    tesk::TreeView* pTree = tree.Get();
    int nLast = -1;
    for (int i = pTree->FirstItem(); i != pTree->InvalidItemIndex(); i = pTree->NextItem(i))
        nLast = i;
    double flTotal = 0;
    for (auto _ : state) {
        pTree->AddSelectedItem(pTree->GetRootItemIndex(), true, false, true);
        const double flStart = toolkit_bench::ThreadCpuMillis();
        pTree->RangeSelectItems(nLast);
        const double flMillis = toolkit_bench::ThreadCpuMillis() - flStart;
        state.SetIterationTime(flMillis / 1000.0);
        flTotal += flMillis;
        // The focus requests and selection messages of the range, delivered before the next
        // range and before the tree goes (a release looks through every queued message).
        for (int i = 0; i < 100 && modules.m_pTest->GetQueuedMessageCount() > 0; ++i)
            modules.m_pTesk->RunFrame();
    }
    if (pTree->GetSelectedItemCount() != nRows)
        state.SkipWithError("the range did not select every row");
    const double flMillis = flTotal / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["rows"] = nRows;
    state.counters["us/row"] = flMillis * 1000.0 / nRows;
    toolkit_bench::ReportAgainstSize(state, "BM_TreeViewSelectRange", nRows, flMillis, nRows / 10,
                                     "x_tenth");
}

constexpr int kFloorRows = 100;
double s_flCreateDeleteFloorMicros = 0; // per panel, from the tree of kFloorRows

void BM_TreeViewCreateDelete(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    const int nRows = static_cast<int>(state.range(0));
    const int nBefore = modules.m_pTest->GetLivePanelCount();
    int nPanels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto* pRoot = new tesk::Panel(nullptr, "root");
        MakeTree(pRoot, nRows);
        nPanels = modules.m_pTest->GetLivePanelCount() - nBefore;
        delete pRoot;
    }
    const auto stop = std::chrono::steady_clock::now();
    modules.m_pTesk->RunFrame();
    const double flMicros = std::chrono::duration<double, std::micro>(stop - start).count() /
                            static_cast<double>(std::max<int64_t>(state.iterations(), 1)) /
                            std::max(nPanels, 1);
    if (nRows == kFloorRows)
        s_flCreateDeleteFloorMicros = flMicros;
    state.counters["panels"] = nPanels;
    state.counters["us/panel"] = flMicros;
    if (s_flCreateDeleteFloorMicros > 0)
        state.counters["x_floor"] = flMicros / s_flCreateDeleteFloorMicros;
}

BENCHMARK(BM_TreeRowsFloorScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeViewScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeViewStill)->Arg(1000)->Arg(kRows)->Arg(kMaxRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeViewSelectRange)
    ->Arg(1000)
    ->Arg(kRows)
    ->Arg(kMaxRows)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_TreeViewCreateDelete)
    ->Arg(kFloorRows)
    ->Arg(1000)
    ->Arg(kRows)
    ->Arg(kMaxRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
