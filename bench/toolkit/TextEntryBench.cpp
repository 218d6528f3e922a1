// Editing a long text: a multi-line tesk::TextEntry with a scroll bar holding 10,000, 100,000 or
// 1,000,000 characters of words (a line feed every thirteenth word) and showing 20 lines, edited
// once per frame through the UI core's input, so each frame handles the keys, lays the text out
// again and paints the entry:
// - BM_TypeAtTheEnd: one character typed at the end of the text.
// - BM_TypeInTheMiddle: one character typed in the middle of the text (the middle line's word
//   grows).
// - BM_PasteALineInTheMiddle: Ctrl+V in the middle of one line of the text's own kind (13 words
//   and a line feed, 81 characters), 40 frames after 5 of warm-up (the text grows by 3,645).
// The floor of each, BM_PrintShownLines/<spot>/<length> (spot 0 the end, 1 the middle), is a bare
// client panel of the entry's size that fills itself and prints the 20 lines the entry shows
// there with one PrintText each: what any entry showing that text must draw. Each edit reports its
// time over its floor (measured first) as x_floor, and allocs/frame counts the frame's heap calls.
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "tesk/itesktest.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextEntry.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tesk2_bench;

namespace {

constexpr int kShownLines = 20;
constexpr int kEntryWide = 600;
constexpr int kPasteFrames = 40;

enum Spot { kAtTheEnd = 0, kInTheMiddle = 1 };

std::map<std::pair<int, int>, double> s_FloorMillis; // by spot and length

int EntryTall(const Modules& modules)
{
    return kShownLines * (modules.m_pSurface->GetFontHeight(modules.m_hFont) + 1) + 2;
}

// Fills itself and prints the lines, one PrintText each, as the entry's rows stand.
class LinesPanel final : public tesk2_support::ClientPanelStub
{
  public:
    LinesPanel(const Modules& modules, PanelHandle hParent, std::vector<std::u16string> lines)
        : ClientPanelStub("LinesPanel"), m(modules), m_Lines(std::move(lines))
    {
        m_hPanel = m.m_pTesk->AllocatePanel();
        m.m_pPanel->BindClientPanel(m_hPanel, this);
        m.m_pPanel->SetParent(m_hPanel, hParent);
    }
    ~LinesPanel() override { m.m_pTesk->ReleasePanel(m_hPanel); }
    PanelHandle Handle() const { return m_hPanel; }
    LinesPanel(const LinesPanel&) = delete;
    LinesPanel& operator=(const LinesPanel&) = delete;

    void PaintTree(bool, bool) override
    {
        ITeskSurface* s = m.m_pSurface;
        s->PushPanelContext(m_hPanel, true);
        int nWide = 0, nTall = 0;
        m.m_pPanel->GetSize(m_hPanel, nWide, nTall);
        s->SetDrawColorRGBA(40, 46, 52, 255);
        s->FillRect(0, 0, nWide, nTall);
        s->SetTextFont(m.m_hFont);
        s->SetTextColorRGBA(kTextColor.r, kTextColor.g, kTextColor.b, kTextColor.a);
        const int nLineTall = s->GetFontHeight(m.m_hFont) + 1;
        for (size_t i = 0; i < m_Lines.size(); ++i) {
            s->SetTextPos(3, 1 + static_cast<int>(i) * nLineTall);
            s->PrintText(m_Lines[i].c_str(), static_cast<int>(m_Lines[i].size()));
        }
        s->PopPanelContext(m_hPanel);
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m.m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }

  private:
    const Modules& m;
    std::vector<std::u16string> m_Lines;
};

// The lines the entry shows from its scroll bar's first line, as it draws them.
std::vector<std::u16string> ShownLines(tesk::TextEntry* pEntry, const std::u16string& text)
{
    std::vector<std::u16string> lines;
    const int nBreaks = pEntry->GetLineBreakCount();
    const int nFirst = pEntry->GetVerticalScrollBar()->GetValue();
    for (int i = nFirst; i < std::min(nFirst + kShownLines, nBreaks + 1); ++i) {
        const int nStart = i > 0 ? pEntry->GetLineBreak(i - 1) : 0;
        const int nEnd = i < nBreaks ? pEntry->GetLineBreak(i) : pEntry->GetTextLength();
        std::u16string line =
            text.substr(static_cast<size_t>(nStart), static_cast<size_t>(nEnd - nStart));
        if (!line.empty() && line[0] == u'\n')
            line.erase(0, 1);
        lines.push_back(line);
    }
    return lines;
}

// The embedded panel: paints nothing itself and gives the key focus to the panel that asks.
class FocusRoot final : public tesk::Panel
{
  public:
    FocusRoot() : tesk::Panel(nullptr, "root")
    {
        SetPaintBackgroundEnabled(false);
        SetPaintEnabled(false);
    }
    PanelHandle GetKeyFocusHandle() override { return m_hFocus; }
    void OnRequestFocus(PanelHandle hSubFocus, PanelHandle) override { m_hFocus = hSubFocus; }

  private:
    PanelHandle m_hFocus = 0;
};

// The long entry, laid out, focused, its cursor at the spot, on an embedded panel that paints
// nothing itself; the lines it shows there go to pLines.
tesk::TextEntry* MakeLongEntry(const Modules& modules, int nLength, Spot spot,
                               std::vector<std::u16string>* pLines = nullptr)
{
    auto* pRoot = new FocusRoot();
    modules.m_pSurface->SetEmbeddedPanel(pRoot->GetPanelHandle());
    auto* pEntry = new tesk::TextEntry(pRoot, "entry");
    pEntry->SetMultiline(true);
    pEntry->SetVerticalScrollBarVisible(true);
    pEntry->SetFont(modules.m_hFont);
    pEntry->SetBounds(0, 0, kEntryWide, EntryTall(modules));
    const std::u16string text = toolkit_bench::MakeWords(nLength);
    pEntry->SetTextWide(text.c_str());
    modules.m_pTesk->RunFrame();
    if (spot == kAtTheEnd)
        pEntry->GotoTextEnd();
    else
        pEntry->MoveCursor(pEntry->GetLineCount() / 2, kEntryWide / 3);
    pEntry->RequestFocus();
    modules.m_pTesk->RunFrame();
    if (pLines)
        *pLines = ShownLines(pEntry, text);
    return pEntry;
}

void RemoveEntry(const Modules& modules, tesk::TextEntry* pEntry)
{
    modules.m_pSurface->SetEmbeddedPanel(0);
    delete pEntry->GetParent();
    modules.m_pTesk->RunFrame();
}

bool Started(benchmark::State& state)
{
    if (GetModules().m_pTesk && toolkit_bench::StartToolkit())
        return true;
    state.SkipWithError("tesk2.so or the control library did not start");
    return false;
}

void BM_PrintShownLines(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!Started(state))
        return;
    const Spot spot = static_cast<Spot>(state.range(0));
    const int nLength = static_cast<int>(state.range(1));
    std::vector<std::u16string> lines;
    RemoveEntry(modules, MakeLongEntry(modules, nLength, spot, &lines));
    BenchPanel root(modules, 0);
    modules.m_pSurface->SetEmbeddedPanel(root.GetPanelHandle());
    LinesPanel panel(modules, root.GetPanelHandle(), lines);
    modules.m_pPanel->SetSize(panel.Handle(), kEntryWide, EntryTall(modules));
    s_FloorMillis[{spot, nLength}] = RunFrames(state, [&] {
        modules.m_pSurface->InvalidatePanel(panel.Handle());
        modules.m_pTesk->RunFrame();
    });
    state.counters["lines"] = static_cast<double>(lines.size());
    modules.m_pSurface->SetEmbeddedPanel(0);
    modules.m_pTesk->RunFrame();
}

// Runs the edit once per frame on the entry at the spot and reports it over its floor.
template <typename EditFn> void RunEdits(benchmark::State& state, Spot spot, EditFn&& edit)
{
    const Modules& modules = GetModules();
    if (!Started(state))
        return;
    const int nLength = static_cast<int>(state.range(0));
    tesk::TextEntry* pEntry = MakeLongEntry(modules, nLength, spot);
    const double flMillis = RunFrames(state, [&] {
        edit(modules);
        modules.m_pTesk->RunFrame();
    });
    state.counters["added"] = pEntry->GetTextLength() - nLength;
    const auto floor = s_FloorMillis.find({spot, nLength});
    if (floor != s_FloorMillis.end() && floor->second > 0)
        state.counters["x_floor"] = flMillis / floor->second;
    RemoveEntry(modules, pEntry);
}

void TypeOneCharacter(const Modules& modules)
{
    modules.m_pTest->InjectText("x");
}

void BM_TypeAtTheEnd(benchmark::State& state)
{
    RunEdits(state, kAtTheEnd, TypeOneCharacter);
}

void BM_TypeInTheMiddle(benchmark::State& state)
{
    RunEdits(state, kInTheMiddle, TypeOneCharacter);
}

void BM_PasteALineInTheMiddle(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!Started(state))
        return;
    modules.m_pTest->UseInProcessClipboard(true);
    const std::u16string words = toolkit_bench::MakeWords(200);
    const std::u16string line = words.substr(0, words.find(u'\n') + 1);
    g_pTeskSystem->SetClipboardTextWide(line.c_str(), static_cast<int>(line.size()));
    RunEdits(state, kInTheMiddle, [](const Modules& m) {
        m.m_pTest->InjectKey(KEY_LCONTROL, true);
        m.m_pTest->InjectKey(KEY_V, true);
        m.m_pTest->InjectKey(KEY_V, false);
        m.m_pTest->InjectKey(KEY_LCONTROL, false);
    });
    modules.m_pTest->UseInProcessClipboard(false);
}

void Lengths(benchmark::internal::Benchmark* pBench)
{
    for (int nLength : {10000, 100000, 1000000})
        pBench->Arg(nLength);
}

BENCHMARK(BM_PrintShownLines)
    ->ArgsProduct({{kAtTheEnd, kInTheMiddle}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TypeAtTheEnd)->Apply(Lengths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeInTheMiddle)->Apply(Lengths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteALineInTheMiddle)
    ->Apply(Lengths)
    ->Iterations(kPasteFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
