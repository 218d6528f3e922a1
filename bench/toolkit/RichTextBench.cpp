// A long rich text: a tesk::RichText of 200,000 characters of words, 600 x 400 pixels.
// - Setting the text through the first painted page (SetText, then one frame that breaks the
//   lines, sets the scroll range and paints). Floor: summing GetCharWidth over the whole text,
//   then a frame of a bare client panel that fills itself and prints the same page's lines with
//   PrintText.
// - Scrolling one page per frame (the scroll value moves, the frame paints the new page). Floor:
//   the bare panel printing the same pages' lines in turn.
// Each view reports its time over its floor (measured first) as x_floor.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "tesk/itesksurface.h"
#include "toolkit/Panel.h"
#include "toolkit/RichText.h"
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace tesk2_bench;

namespace {

constexpr int kTextLength = 200000;
constexpr int kViewWide = 600;
constexpr int kViewTall = 400;
constexpr int kScrolledPages = 100; // pages shown in turn while scrolling

double s_flSetTextFloorMillis = 0;
double s_flScrollFloorMillis = 0;

const std::u16string& Text()
{
    static const std::u16string s_Text = toolkit_bench::MakeWords(kTextLength);
    return s_Text;
}

// The embedded panel of the views: paints nothing itself.
class QuietRoot final : public tesk::Panel
{
  public:
    QuietRoot() : tesk::Panel(nullptr, "root")
    {
        SetPaintBackgroundEnabled(false);
        SetPaintEnabled(false);
    }
};

// The view on a root of its own, laid out and painted once.
tesk::RichText* MakeView(const Modules& modules)
{
    auto* pRoot = new QuietRoot();
    modules.m_pSurface->SetEmbeddedPanel(pRoot->GetPanelHandle());
    auto* pView = new tesk::RichText(pRoot, "text");
    pView->SetBounds(0, 0, kViewWide, kViewTall);
    modules.m_pTesk->RunFrame();
    pView->SetText(Text().c_str());
    modules.m_pTesk->RunFrame();
    modules.m_pTesk->RunFrame();
    return pView;
}

void RemoveView(const Modules& modules, tesk::RichText* pView)
{
    modules.m_pSurface->SetEmbeddedPanel(0);
    delete pView->GetParent();
    modules.m_pTesk->RunFrame();
}

// The page of lines from that line on as the view draws them: no line ends, and wrapped lines
// without their leading spaces.
std::vector<std::u16string> PageLines(tesk::RichText* pView, int nFirstLine)
{
    const Modules& modules = GetModules();
    const int nLineTall = modules.m_pSurface->GetFontHeight(pView->GetFont()) + pView->GetLineGap();
    const int nLines = (kViewTall - pView->GetLineGap() + nLineTall - 1) / nLineTall;
    std::vector<std::u16string> lines;
    const std::u16string& text = Text();
    for (int nLine = nFirstLine; nLine < nFirstLine + nLines; ++nLine) {
        const int nStart = nLine == 0 ? 0 : pView->GetLineBreak(nLine - 1);
        const int nEnd = std::min(pView->GetLineBreak(nLine), kTextLength);
        std::u16string line = text.substr(static_cast<size_t>(nStart),
                                          static_cast<size_t>(std::max(nEnd - nStart, 0)));
        if (nStart > 0 && text[static_cast<size_t>(nStart) - 1] != u'\n')
            line.erase(0, line.find_first_not_of(u' '));
        if (!line.empty() && line.back() == u'\n')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Fills itself and prints its lines, one PrintText each, where the view draws them.
class LinesPanel final : public tesk2_support::ClientPanelStub
{
  public:
    LinesPanel(const Modules& modules, PanelHandle hParent, int nOffsetX, int nLineGap)
        : ClientPanelStub("LinesPanel"), m(modules), m_nOffsetX(nOffsetX), m_nLineGap(nLineGap)
    {
        m_hPanel = m.m_pTesk->AllocatePanel();
        m.m_pPanel->BindClientPanel(m_hPanel, this);
        m.m_pPanel->SetParent(m_hPanel, hParent);
        m.m_pPanel->SetSize(m_hPanel, kViewWide, kViewTall);
    }
    ~LinesPanel() override { m.m_pTesk->ReleasePanel(m_hPanel); }
    LinesPanel(const LinesPanel&) = delete;
    LinesPanel& operator=(const LinesPanel&) = delete;
    PanelHandle Handle() const { return m_hPanel; }

    void PaintTree(bool, bool) override
    {
        ITeskSurface* s = m.m_pSurface;
        s->PushPanelContext(m_hPanel, true);
        s->SetDrawColorRGBA(40, 46, 52, 255);
        s->FillRect(0, 0, kViewWide, kViewTall);
        s->SetTextFont(m.m_hFont);
        s->SetTextColorRGBA(kTextColor.r, kTextColor.g, kTextColor.b, kTextColor.a);
        const int nLineTall = s->GetFontHeight(m.m_hFont) + m_nLineGap;
        for (size_t i = 0; i < m_pLines->size(); ++i) {
            const std::u16string& line = (*m_pLines)[i];
            s->SetTextPos(m_nOffsetX, m_nLineGap + static_cast<int>(i) * nLineTall);
            s->PrintText(line.c_str(), static_cast<int>(line.size()));
        }
        s->PopPanelContext(m_hPanel);
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m.m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }

    const std::vector<std::u16string>* m_pLines = nullptr;

  private:
    const Modules& m;
    int m_nOffsetX;
    int m_nLineGap;
};

// What the floors print: the first page, and the pages the scrolling view shows in turn.
struct FloorPages
{
    int m_nOffsetX = 0;
    int m_nLineGap = 0;
    int m_nPageLines = 0;
    std::vector<std::vector<std::u16string>> m_Pages;
};

FloorPages CollectPages(const Modules& modules)
{
    FloorPages pages;
    tesk::RichText* pView = MakeView(modules);
    pages.m_nOffsetX = pView->GetDrawOffsetX();
    pages.m_nLineGap = pView->GetLineGap();
    pages.m_nPageLines = pView->GetScrollBar()->GetRangeWindow();
    for (int i = 0; i < kScrolledPages; ++i)
        pages.m_Pages.push_back(PageLines(pView, i * pages.m_nPageLines));
    RemoveView(modules, pView);
    return pages;
}

bool Ready(benchmark::State& state)
{
    if (!GetModules().m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return false;
    }
    return true;
}

// A floor: the bare panel on a root of its own printing the first page each frame (after summing
// the text's character widths), or the pages in turn.
double RunFloor(benchmark::State& state, bool bMeasureText)
{
    const Modules& modules = GetModules();
    const FloorPages pages = CollectPages(modules);
    BenchPanel root(modules, 0);
    modules.m_pSurface->SetEmbeddedPanel(root.GetPanelHandle());
    LinesPanel panel(modules, root.GetPanelHandle(), pages.m_nOffsetX, pages.m_nLineGap);
    const std::u16string& text = Text();
    int64_t nSum = 0;
    size_t nPage = 0;
    const double flMillis = RunFrames(state, [&] {
        if (bMeasureText) {
            for (char16_t ch : text)
                nSum += modules.m_pSurface->GetCharWidth(modules.m_hFont, ch);
        } else {
            nPage = (nPage + 1) % pages.m_Pages.size();
        }
        panel.m_pLines = &pages.m_Pages[nPage];
        modules.m_pSurface->InvalidatePanel(panel.Handle());
        modules.m_pTesk->RunFrame();
    });
    benchmark::DoNotOptimize(nSum);
    modules.m_pSurface->SetEmbeddedPanel(0);
    modules.m_pTesk->RunFrame();
    return flMillis;
}

// The view's frames, reported over the floor.
template <typename FrameFn>
void RunView(benchmark::State& state, double flFloorMillis, FrameFn&& frame)
{
    const Modules& modules = GetModules();
    tesk::RichText* pView = MakeView(modules);
    const double flMillis = RunFrames(state, [&] { frame(pView); });
    state.counters["lines"] = pView->GetLineBreakCount();
    if (flFloorMillis > 0)
        state.counters["x_floor"] = flMillis / flFloorMillis;
    RemoveView(modules, pView);
}

void BM_RichTextFloorMeasureAndPrint(benchmark::State& state)
{
    if (Ready(state))
        s_flSetTextFloorMillis = RunFloor(state, true);
}

void BM_RichTextSetTextToFirstPage(benchmark::State& state)
{
    if (!Ready(state))
        return;
    RunView(state, s_flSetTextFloorMillis, [](tesk::RichText* pView) {
        pView->SetText(Text().c_str());
        GetModules().m_pTesk->RunFrame();
    });
}

void BM_RichTextFloorPrintPages(benchmark::State& state)
{
    if (Ready(state))
        s_flScrollFloorMillis = RunFloor(state, false);
}

void BM_RichTextScrollPagePerFrame(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int nShown = 0;
    RunView(state, s_flScrollFloorMillis, [&nShown](tesk::RichText* pView) {
        tesk::ScrollBar* pBar = pView->GetScrollBar();
        nShown = (nShown + 1) % kScrolledPages;
        pBar->SetValue(nShown * pBar->GetRangeWindow());
        pView->OnSliderMoved();
        GetModules().m_pTesk->RunFrame();
    });
}

BENCHMARK(BM_RichTextFloorMeasureAndPrint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RichTextSetTextToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RichTextFloorPrintPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RichTextScrollPagePerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
