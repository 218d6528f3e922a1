// One "Refresh" of the player's 1,000 entries in the running tool, in CPU time of the process
// (each pass of the frame loop sleeps 10 ms, and sleeping is not work), beside its floor in the
// same run (goal: 3x): the same entries listed through the client library, a plain array of the
// rows' texts sorted by the list's default column, and one page of them painted through the UI
// core. Both run inside the tool, headless, once its first listing has ended, so the service,
// the modules and the glyphs are warm on both sides. The tool's side also reports the listing's
// wall time beyond the sleeps of its passes (goal: 5 ms).

#include "AppPanel.h"
#include "PlovikBenchSupport.h"
#include "PublishedFileBrowserDialog.h"
#include "ToolBenchSupport.h"
#include "corelib/calendartime.h"
#include "corelib/strtools.h"
#include "morvane/morvane.h"
#include "tesk/itesk.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ListPanel.h"
#include "toolkit/Panel.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tool_bench;

namespace {
constexpr int kFrameSleepMs = 10;
// A Refresh that has not ended after this many passes counts as a failed run.
constexpr int kMaxPasses = 1000;
// Passes after the first listing before anything is measured: the window has settled.
constexpr int kSettlePasses = 10;

double s_flFloorCpuSeconds = 0; // per iteration

// Runs the tool headless on the player's entries; once its first listing has ended and the
// window has settled, measure runs inside a pass (it drives further passes itself), then the
// tool stops. False when the tool did not run or never got there.
bool RunSettledTool(const std::function<void(CBenchApp&)>& measure)
{
    SetUpEnvironment(true);
    CBenchApp app;
    app.m_nFramesWanted = 1 << 30;
    int nSettledFrame = 0;
    bool bMeasured = false;
    app.m_OnFrame = [&](int nFrame) {
        if (nSettledFrame == 0) {
            if (IsListingDone())
                nSettledFrame = nFrame + kSettlePasses;
            return;
        }
        if (nFrame < nSettledFrame || bMeasured)
            return;
        bMeasured = true;
        measure(app);
        g_pTeskCore->Stop();
    };
    return RunTool(app) == 0 && bMeasured;
}

// One row as the browser window shows and keeps it: its texts and its id.
struct Row
{
    std::string m_Title;
    std::string m_File;
    std::string m_Description;
    char m_szUpdated[32];
    PublishedFileId_t m_nId;
};

Row MakeRow(const RemoteStorageGetPublishedFileDetailsResult_t& details)
{
    Row row;
    row.m_Title.assign(details.m_rgchTitle,
                       strnlen(details.m_rgchTitle, sizeof(details.m_rgchTitle)));
    row.m_File.assign(details.m_pchFileName,
                      strnlen(details.m_pchFileName, sizeof(details.m_pchFileName)));
    row.m_Description.assign(details.m_rgchDescription,
                             strnlen(details.m_rgchDescription, sizeof(details.m_rgchDescription)));
    const CalendarTime updated(details.m_rtimeUpdated, true);
    K_Format(row.m_szUpdated, sizeof(row.m_szUpdated), "%02d/%02d/%d", updated.GetMonth() + 1,
             updated.GetDayOfMonth(), updated.GetYear());
    row.m_nId = details.m_nPublishedFileId;
    return row;
}

// The floor's page: the texts of the first rows of the array, one per visible cell of the
// tool's list, in the list's font and text colour and at the list's cell positions. It lies
// where the list lies (under the root panel), so it paints what the list's page shows.
class CRowPageFloor final : public tesk::Panel
{
    DECLARE_TESK_PANEL(CRowPageFloor, tesk::Panel);

  public:
    CRowPageFloor(tesk::Panel* pRoot, tesk::ListPanel& list)
        : tesk::Panel(pRoot, "RowPageFloor"), m_List(list)
    {
        int x = 0, y = 0;
        list.LocalToScreen(x, y);
        pRoot->ScreenToLocal(x, y);
        SetBounds(x, y, list.GetWide(), list.GetTall());
        SetPaintBackgroundEnabled(false);
    }
    void SetRows(const std::vector<Row>* pRows) { m_pRows = pRows; }

    void ApplyScheme(ITeskScheme* pScheme) override
    {
        tesk::Panel::ApplyScheme(pScheme);
        m_hFont = pScheme->GetFont("Default", IsProportional());
        m_TextColor = GetSchemeColorOrWhite("ListPanel.TextColor", pScheme);
    }

    void Paint() override
    {
        if (!m_pRows)
            return;
        ITeskSurface* pSurface = g_pTeskSurface;
        pSurface->SetTextFont(m_hFont);
        pSurface->SetTextColor(m_TextColor);
        const int nRows = std::min<int>(static_cast<int>(m_List.GetRowsPerPage()),
                                        static_cast<int>(m_pRows->size()));
        for (int nRow = 0; nRow < nRows; ++nRow) {
            const Row& row = (*m_pRows)[static_cast<size_t>(nRow)];
            const char* const rgpszCells[] = {row.m_Title.c_str(), row.m_File.c_str(),
                                              row.m_szUpdated};
            for (int nColumn = 0; nColumn < 3; ++nColumn) {
                int x = 0, y = 0, nWide = 0, nTall = 0;
                if (!m_List.GetCellBounds(nRow, nColumn, x, y, nWide, nTall))
                    continue;
                kchar wszText[256];
                K_UTF8ToUnicode(rgpszCells[nColumn], wszText, sizeof(wszText));
                pSurface->SetTextPos(x + 2, y);
                pSurface->PrintText(wszText,
                                    static_cast<int>(std::char_traits<kchar>::length(wszText)));
            }
        }
    }

  private:
    tesk::ListPanel& m_List;
    const std::vector<Row>* m_pRows = nullptr;
    HFont m_hFont = 0;
    Color m_TextColor;
};

void CRowPageFloor::DeclareClassMaps(tesk::ClassMapBuilder<CRowPageFloor>&) {}

void BM_Refresh1000Cpu_Floor(benchmark::State& state)
{
    double flCpuSum = 0;
    size_t nRows = 0;
    const bool bRan = RunSettledTool([&](CBenchApp& app) {
        CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
        // The page alone on the screen: the tool's window is hidden while the floor runs.
        auto* pPage = new CRowPageFloor(app.GetRootPanel(), *pBrowser->GetList());
        pBrowser->SetVisible(false);
        g_pTeskCore->RunFrame();
        std::vector<Row> rows;
        for (auto _ : state) {
            const double flCpu0 = CpuSeconds();
            rows.clear();
            CLister::ListAll(PlovikRemoteStorage(),
                             [&rows](const RemoteStorageGetPublishedFileDetailsResult_t& details) {
                                 rows.push_back(MakeRow(details));
                             });
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return K_CompareNoCase(a.m_Title.c_str(), b.m_Title.c_str()) < 0;
            });
            pPage->SetRows(&rows);
            pPage->Repaint();
            g_pTeskCore->RunFrame();
            const double flCpu = CpuSeconds() - flCpu0;
            state.SetIterationTime(flCpu);
            flCpuSum += flCpu;
            nRows = rows.size();
        }
        pPage->SetRows(nullptr);
        pPage->MarkForDeletion();
        pBrowser->SetVisible(true);
    });
    if (!bRan || nRows != size_t(kListedEntries)) {
        state.SkipWithError("the tool did not run or not every entry was listed");
        return;
    }
    s_flFloorCpuSeconds = flCpuSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Refresh1000Cpu_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From "Refresh" to the pass in which the wait box is gone, through the tool's own passes.
void BM_Refresh1000Cpu_Tool(benchmark::State& state)
{
    double flCpuSum = 0, flWallSum = 0;
    int64_t nPasses = 0;
    bool bEveryRow = true;
    const bool bRan = RunSettledTool([&](CBenchApp& app) {
        CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
        for (auto _ : state) {
            const double flCpu0 = CpuSeconds();
            const double flWall0 = WallSeconds();
            pBrowser->OnCommand("Refresh");
            int nPass = 0;
            do {
                app.RunPlainPass();
            } while (++nPass < kMaxPasses && !IsListingDone());
            const double flCpu = CpuSeconds() - flCpu0;
            state.SetIterationTime(flCpu);
            flCpuSum += flCpu;
            flWallSum += WallSeconds() - flWall0;
            nPasses += nPass;
            bEveryRow = bEveryRow && pBrowser->GetList()->GetItemCount() == kListedEntries;
        }
    });
    if (!bRan || !bEveryRow) {
        state.SkipWithError("the tool did not run or did not list every entry");
        return;
    }
    const double flIterations = static_cast<double>(state.iterations());
    const double flPasses = static_cast<double>(nPasses) / flIterations;
    const double flWallMs = flWallSum * 1000.0 / flIterations;
    state.counters["passes"] = flPasses;
    state.counters["wall_ms"] = flWallMs;
    state.counters["wall_over_sleeps_ms"] = flWallMs - flPasses * kFrameSleepMs;
    if (s_flFloorCpuSeconds > 0)
        state.counters["x_floor"] = flCpuSum / flIterations / s_flFloorCpuSeconds;
}
BENCHMARK(BM_Refresh1000Cpu_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
