// tesk::ListPanel of three text columns. Scrolled one page per frame through 10,000 rows against
// a panel that draws the same visible rows straight through the UI core. The first click on a
// header against std::sort of the same rows' texts, and a click on the sorted column against
// std::reverse of the rows in order. Filled (with and without scrolling
// to each new row), emptied and range-selected at 1,000, 10,000 and 100,000 rows: each figure
// is this thread's CPU time and its counter "x_tenth" its ratio to the figure of a tenth of the
// rows, which stays near 10 for work that grows linearly.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

using namespace tesk2_bench;
using toolkit_bench::ReportAgainstSize;
using toolkit_bench::ThreadCpuMillis;

namespace {

constexpr int kScrollRows = 10000;
constexpr int kMaxRows = 100000;
constexpr int kListWide = 600;
constexpr int kListTall = 400;
constexpr int kColumnWide[3] = {240, 120, 200};
constexpr const char* kColumnNames[3] = {"name", "size", "kind"};

double s_flScrollFloorMillis = 0;

// The cells of a row, as text.
struct RowText
{
    std::string m_Cells[3];
    std::u16string m_Wide[3];
};

const std::vector<RowText>& Rows()
{
    static const std::vector<RowText> s_Rows = [] {
        std::vector<RowText> rows(kMaxRows);
        unsigned int nSeed = 12345;
        for (int i = 0; i < kMaxRows; ++i) {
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

// The first nRows rows as the records a caller hands to AddItem.
std::vector<KeyValuesOwner> RowRecords(int nRows)
{
    std::vector<KeyValuesOwner> records;
    records.reserve(static_cast<size_t>(nRows));
    for (int r = 0; r < nRows; ++r) {
        records.emplace_back(new KeyValues("item"));
        for (int c = 0; c < 3; ++c)
            records.back()->WriteString(kColumnNames[c], Rows()[r].m_Cells[c].c_str());
    }
    return records;
}

// The floor of a scrolled page: one fill of the panel's background, as the list paints its own,
// and one line of text per visible cell. That is what the list draws of its rows: a cell fills
// its background only while it is selected, and no row here is.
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
        s->SetDrawColorRGBA(40, 42, 46, 255);
        s->FillRect(0, 0, GetWide(), GetTall());
        s->SetTextFont(m_hFont);
        s->SetTextColorRGBA(220, 220, 220, 255);
        const std::vector<RowText>& rows = Rows();
        const int nPage = (GetTall() - 20) / m_nRowTall;
        for (int r = 0; r < nPage && m_nStart + r < kScrollRows; ++r) {
            int x = 0;
            for (int c = 0; c < 3; ++c) {
                s->SetTextPos(x + 2, 21 + r * m_nRowTall);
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

tesk::ListPanel* NewList(tesk::Panel* pParent)
{
    auto* pList = new tesk::ListPanel(pParent, "list");
    pList->SetBounds(0, 0, kListWide, kListTall);
    for (int c = 0; c < 3; ++c)
        pList->AddColumn(c, kColumnNames[c], kColumnNames[c], kColumnWide[c]);
    return pList;
}

tesk::ListPanel* MakeList(tesk::Panel* pParent, const std::vector<KeyValuesOwner>& records)
{
    tesk::ListPanel* pList = NewList(pParent);
    for (const KeyValuesOwner& record : records)
        pList->AddItem(record.Get(), 0, false, false);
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

// Runs the timed part of each iteration on this thread's CPU clock (the benchmark uses manual
// time) and returns the mean in milliseconds.
template <typename SetUpFn, typename WorkFn, typename TearDownFn>
double TimeCpu(benchmark::State& state, SetUpFn&& setUp, WorkFn&& work, TearDownFn&& tearDown)
{
    double flTotal = 0;
    for (auto _ : state) {
        setUp();
        const double flStart = ThreadCpuMillis();
        work();
        const double flMillis = ThreadCpuMillis() - flStart;
        state.SetIterationTime(flMillis / 1000.0);
        flTotal += flMillis;
        tearDown();
    }
    return flTotal / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void ReportRows(benchmark::State& state, const char* pszName, double flMillis)
{
    const int nRows = static_cast<int>(state.range(0));
    state.counters["rows"] = nRows;
    state.counters["us/row"] = flMillis * 1000.0 / nRows;
    ReportAgainstSize(state, pszName, nRows, flMillis, nRows / 10, "x_tenth");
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
        pRows->m_nStart = (pRows->m_nStart + nPage) % (kScrollRows - nPage);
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
    tesk::ListPanel* pList = MakeList(root.Get(), RowRecords(kScrollRows));
    modules.m_pTesk->RunFrame();
    tesk::ScrollBar* pBar = static_cast<tesk::ScrollBar*>(pList->FindChildNamed("VertScrollBar"));
    const int nPage = static_cast<int>(pList->GetRowsPerPage());
    int nStart = 0;
    const double flMillis = RunFrames(state, [&] {
        nStart = (nStart + nPage) % (kScrollRows - nPage);
        pBar->SetValue(nStart);
        modules.m_pTesk->RunFrame();
    });
    if (s_flScrollFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flScrollFloorMillis;
}

std::map<int, double> s_FirstSortFloorMillis; // by rows
std::map<int, double> s_ReverseFloorMillis;   // by rows

// The rows in the order they were added, as the floors hold them.
std::vector<const RowText*> RowsInOrder(int nRows)
{
    std::vector<const RowText*> rows;
    rows.reserve(static_cast<size_t>(nRows));
    for (int r = 0; r < nRows; ++r)
        rows.push_back(&Rows()[static_cast<size_t>(r)]);
    return rows;
}

// The floor of the first click on a header: the first column's texts of the same rows, in the
// order they were added, copied untimed into an array and sorted with std::sort by the same
// case-ignoring comparison the list uses. The list's side (BM_ListPanelFirstSort) orders the
// same rows in a list made untimed before each click. The list keeps folded prefixes of the
// texts as its sort keys, so it may beat this floor: the ratio says how far.
void BM_FirstSortFloor(benchmark::State& state)
{
    const int nRows = static_cast<int>(state.range(0));
    std::vector<std::string> added;
    for (int r = 0; r < nRows; ++r)
        added.push_back(Rows()[static_cast<size_t>(r)].m_Cells[0]);
    std::vector<std::string> texts;
    const double flMillis = TimeCpu(
        state, [&] { texts = added; },
        [&] {
            std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
                return K_CompareNoCase(a.c_str(), b.c_str()) < 0;
            });
            benchmark::DoNotOptimize(texts.data());
        },
        [] {});
    s_FirstSortFloorMillis[nRows] = flMillis;
    ReportRows(state, "BM_FirstSortFloor", flMillis);
}

// The first click on a header of a filled list: the column's items are put in order. The list
// is made and filled untimed before each click.
void BM_ListPanelFirstSort(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Root root(GetModules());
    const int nRows = static_cast<int>(state.range(0));
    const std::vector<KeyValuesOwner> records = RowRecords(nRows);
    tesk::ListPanel* pList = nullptr;
    const double flMillis = TimeCpu(
        state, [&] { pList = MakeList(root.Get(), records); }, [&] { pList->SetSortColumn(0); },
        [&] { delete pList; });
    ReportRows(state, "BM_ListPanelFirstSort", flMillis);
    if (s_FirstSortFloorMillis[nRows] > 0)
        state.counters["x_floor"] = flMillis / s_FirstSortFloorMillis[nRows];
}

// The floor of a click on the column already sorted: the rows, already in order, turned over
// with std::reverse. The list's side (BM_ListPanelSortReverse) clicks the sorted column again,
// which flips the direction of rows its last sort left in order.
void BM_ReverseFloor(benchmark::State& state)
{
    const int nRows = static_cast<int>(state.range(0));
    std::vector<const RowText*> rows = RowsInOrder(nRows);
    std::sort(rows.begin(), rows.end(), [](const RowText* a, const RowText* b) {
        return K_CompareNoCase(a->m_Cells[0].c_str(), b->m_Cells[0].c_str()) < 0;
    });
    const double flMillis = TimeCpu(
        state, [] {},
        [&] {
            std::reverse(rows.begin(), rows.end());
            benchmark::DoNotOptimize(rows.data());
        },
        [] {});
    s_ReverseFloorMillis[nRows] = flMillis;
    ReportRows(state, "BM_ReverseFloor", flMillis);
}

void BM_ListPanelSortReverse(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Root root(GetModules());
    const int nRows = static_cast<int>(state.range(0));
    tesk::ListPanel* pList = MakeList(root.Get(), RowRecords(nRows));
    // The first click orders the column's items; every later one flips the direction.
    pList->SetSortColumn(0);
    const double flMillis = TimeCpu(
        state, [] {}, [&] { pList->SetSortColumn(0); }, [] {});
    ReportRows(state, "BM_ListPanelSortReverse", flMillis);
    if (s_ReverseFloorMillis[nRows] > 0)
        state.counters["x_floor"] = flMillis / s_ReverseFloorMillis[nRows];
}

// Adds every row to an empty list, scrolling to each new row or not: the browser window scrolls
// to every entry it adds.
void RunFill(benchmark::State& state, const char* pszName, bool bScrollToItem)
{
    if (!Ready(state))
        return;
    Root root(GetModules());
    const std::vector<KeyValuesOwner> records = RowRecords(static_cast<int>(state.range(0)));
    // One fill before the timed ones: each timed fill then finds the heap as grown as the next
    // one does, not only the first paying for the system's first touch of its pages.
    delete MakeList(root.Get(), records);
    tesk::ListPanel* pList = nullptr;
    const double flMillis = TimeCpu(
        state, [&] { pList = NewList(root.Get()); },
        [&] {
            for (const KeyValuesOwner& record : records)
                pList->AddItem(record.Get(), 0, bScrollToItem, false);
        },
        [&] { delete pList; });
    ReportRows(state, pszName, flMillis);
}

void BM_ListPanelFillScrolled(benchmark::State& state)
{
    RunFill(state, "BM_ListPanelFillScrolled", true);
}

void BM_ListPanelFill(benchmark::State& state)
{
    RunFill(state, "BM_ListPanelFill", false);
}

void BM_ListPanelRemoveAll(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Root root(GetModules());
    const std::vector<KeyValuesOwner> records = RowRecords(static_cast<int>(state.range(0)));
    tesk::ListPanel* pList = NewList(root.Get());
    const double flMillis = TimeCpu(
        state,
        [&] {
            for (const KeyValuesOwner& record : records)
                pList->AddItem(record.Get(), 0, false, false);
        },
        [&] { pList->RemoveAllItems(); }, [] {});
    ReportRows(state, "BM_ListPanelRemoveAll", flMillis);
}

// A Shift press on the last row with the first row selected: the range is every row.
void BM_ListPanelSelectRange(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const Modules& modules = GetModules();
    Root root(modules);
    const int nRows = static_cast<int>(state.range(0));
    tesk::ListPanel* pList = MakeList(root.Get(), RowRecords(nRows));
    modules.m_pTesk->RunFrame();
    const int nPage = static_cast<int>(pList->GetRowsPerPage());
    static_cast<tesk::ScrollBar*>(pList->FindChildNamed("VertScrollBar"))->SetValue(nRows - nPage);
    int x0 = 0, y0 = 0, x = 0, y = 0, nWide = 0, nTall = 0;
    pList->LocalToScreen(x0, y0);
    modules.m_pTesk->RunFrame();
    pList->GetCellBounds(nRows - 1, 0, x, y, nWide, nTall);
    modules.m_pTest->InjectCursorMove(x0 + x + 4, y0 + y + nTall / 2);
    modules.m_pTest->InjectKey(KEY_LSHIFT, true, false);
    modules.m_pTesk->RunFrame();
    const double flMillis = TimeCpu(
        state, [&] { pList->SetSingleSelectedItem(pList->GetItemIdFromRow(0)); },
        [&] { pList->OnMousePressed(MOUSE_LEFT); }, [] {});
    if (pList->GetSelectedItemsCount() != nRows)
        state.SkipWithError("the press did not select every row");
    modules.m_pTest->InjectKey(KEY_LSHIFT, false, false);
    modules.m_pTesk->RunFrame();
    ReportRows(state, "BM_ListPanelSelectRange", flMillis);
}

BENCHMARK(BM_RowsFloorScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListPanelScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each list operation at 1,000, 10,000 and 100,000 rows, on the CPU clock.
void BySize(benchmark::internal::Benchmark* pBench)
{
    pBench->Arg(1000)->Arg(10000)->Arg(kMaxRows)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_FirstSortFloor)->Apply(BySize);
BENCHMARK(BM_ListPanelFirstSort)->Apply(BySize);
BENCHMARK(BM_ReverseFloor)->Apply(BySize);
BENCHMARK(BM_ListPanelSortReverse)->Apply(BySize);
BENCHMARK(BM_ListPanelFillScrolled)->Apply(BySize);
BENCHMARK(BM_ListPanelFill)->Apply(BySize);
BENCHMARK(BM_ListPanelRemoveAll)->Apply(BySize);
BENCHMARK(BM_ListPanelSelectRange)->Apply(BySize);

} // namespace
