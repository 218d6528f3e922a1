// tesk::ListPanel with 10,000 rows of three text columns: scrolled one page per frame against a
// panel that draws the same visible rows straight through the UI core (a fill and one PrintText
// per cell), and sorted by a text column against std::sort of the same strings with the same
// case-ignoring comparison.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/itesksurface.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

using namespace tesk2_bench;

namespace {

constexpr int kRows = 10000;
constexpr int kListWide = 600;
constexpr int kListTall = 400;
constexpr int kColumnWide[3] = {240, 120, 200};
constexpr const char* kColumnNames[3] = {"name", "size", "kind"};

double s_flScrollFloorMillis = 0;
double s_flSortFloorMillis = 0;

// The cells of a row, as text.
struct RowText
{
    std::string m_Cells[3];
    std::u16string m_Wide[3];
};

const std::vector<RowText>& Rows()
{
    static const std::vector<RowText> s_Rows = [] {
        std::vector<RowText> rows(kRows);
        unsigned int nSeed = 12345;
        for (int i = 0; i < kRows; ++i) {
            nSeed = nSeed * 1103515245u + 12345u;
            rows[i].m_Cells[0] = (nSeed & 1 ? "Map_" : "map_") + std::to_string(nSeed % 100000);
            rows[i].m_Cells[1] = std::to_string((nSeed >> 8) % 5000);
            rows[i].m_Cells[2] = (nSeed >> 4) % 3 ? "compiled map" : "preview picture";
            for (int c = 0; c < 3; ++c)
                rows[i].m_Wide[c].assign(rows[i].m_Cells[c].begin(), rows[i].m_Cells[c].end());
        }
        return rows;
    }();
    return s_Rows;
}

// The floor: the same page of rows drawn by one panel, one fill and one line per cell.
class RowsPanel final : public tesk::Panel
{
  public:
    RowsPanel(tesk::Panel* pParent, HFont hFont, int nRowTall)
        : tesk::Panel(pParent, "rows"), m_hFont(hFont), m_nRowTall(nRowTall)
    {
        SetPaintBackgroundEnabled(false);
    }
    void Paint() override
    {
        ITeskSurface* s = g_pTeskSurface;
        const std::vector<RowText>& rows = Rows();
        const int nPage = (GetTall() - 20) / m_nRowTall;
        for (int r = 0; r < nPage && m_nStart + r < kRows; ++r) {
            int x = 0;
            for (int c = 0; c < 3; ++c) {
                const int y = 21 + r * m_nRowTall;
                s->SetDrawColorRGBA(40, 42, 46, 255);
                s->FillRect(x + 2, y, x + kColumnWide[c], y + m_nRowTall - 1);
                s->SetTextFont(m_hFont);
                s->SetTextColorRGBA(220, 220, 220, 255);
                s->SetTextPos(x + 2, y);
                const std::u16string& text = rows[m_nStart + r].m_Wide[c];
                s->PrintText(text.c_str(), static_cast<int>(text.size()));
                x += kColumnWide[c];
            }
        }
    }
    int m_nStart = 0;

  private:
    HFont m_hFont;
    int m_nRowTall;
};

// A root that paints nothing, set as the screen's embedded panel while it lives.
class Root
{
  public:
    explicit Root(const Modules& modules) : m(modules), m_pRoot(new tesk::Panel(nullptr, "root"))
    {
        m_pRoot->SetPaintBackgroundEnabled(false);
        m_pRoot->SetPaintEnabled(false);
        m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
    }
    ~Root()
    {
        m.m_pSurface->SetEmbeddedPanel(0);
        delete m_pRoot;
        m.m_pTesk->RunFrame();
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    tesk::Panel* Get() const { return m_pRoot; }

  private:
    const Modules& m;
    tesk::Panel* m_pRoot;
};

tesk::ListPanel* MakeList(tesk::Panel* pParent)
{
    auto* pList = new tesk::ListPanel(pParent, "list");
    pList->SetBounds(0, 0, kListWide, kListTall);
    for (int c = 0; c < 3; ++c)
        pList->AddColumn(c, kColumnNames[c], kColumnNames[c], kColumnWide[c]);
    KeyValuesOwner data(new KeyValues("item"));
    for (const RowText& row : Rows()) {
        for (int c = 0; c < 3; ++c)
            data->WriteString(kColumnNames[c], row.m_Cells[c].c_str());
        pList->AddItem(data.Get(), 0, false, false);
    }
    return pList;
}

bool Ready(benchmark::State& state)
{
    if (!GetModules().m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return false;
    }
    return true;
}

void BM_RowsFloorScroll(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    Root root(modules);
    auto* pRows = new RowsPanel(root.Get(), modules.m_hFont,
                                modules.m_pSurface->GetFontHeight(modules.m_hFont) + 2);
    pRows->SetBounds(0, 0, kListWide, kListTall);
    const int nPage = (kListTall - 20) / (modules.m_pSurface->GetFontHeight(modules.m_hFont) + 2);
    s_flScrollFloorMillis = RunFrames(state, [&] {
        pRows->m_nStart = (pRows->m_nStart + nPage) % (kRows - nPage);
        pRows->Repaint();
        modules.m_pTesk->RunFrame();
    });
}

void BM_ListPanelScroll(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    Root root(modules);
    tesk::ListPanel* pList = MakeList(root.Get());
    modules.m_pTesk->RunFrame();
    tesk::ScrollBar* pBar = static_cast<tesk::ScrollBar*>(pList->FindChildNamed("VertScrollBar"));
    const int nPage = static_cast<int>(pList->GetRowsPerPage());
    int nStart = 0;
    const double flMillis = RunFrames(state, [&] {
        nStart = (nStart + nPage) % (kRows - nPage);
        pBar->SetValue(nStart);
        modules.m_pTesk->RunFrame();
    });
    if (s_flScrollFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flScrollFloorMillis;
}

void BM_StringSortFloor(benchmark::State& state)
{
    std::vector<const char*> names;
    for (const RowText& row : Rows())
        names.push_back(row.m_Cells[0].c_str());
    const auto start = std::chrono::steady_clock::now();
    bool bAscending = true;
    for (auto _ : state) {
        std::vector<const char*> sorted = names;
        std::sort(sorted.begin(), sorted.end(), [bAscending](const char* a, const char* b) {
            const int n = K_CompareNoCase(a, b);
            return bAscending ? n < 0 : n > 0;
        });
        bAscending = !bAscending;
        benchmark::DoNotOptimize(sorted.data());
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    s_flSortFloorMillis = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_ListPanelSort(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Root root(GetModules());
    tesk::ListPanel* pList = MakeList(root.Get());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        pList->SetSortColumn(0); // every click flips the direction and sorts again
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    const double flMillis = elapsed.count() / static_cast<double>(state.iterations());
    if (s_flSortFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flSortFloorMillis;
}

BENCHMARK(BM_RowsFloorScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListPanelScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StringSortFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListPanelSort)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
