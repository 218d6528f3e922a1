// Typing into a long text: a multi-line tesk::TextEntry holding 100,000 characters of words and
// showing 20 lines, one character typed at the end per frame (through the UI core's input, so
// each frame handles the key, lays out the last line and paints the entry). The floor is a bare
// client panel of the same size that fills itself and prints the same 20 lines with PrintText
// (measured first; the entry reports its time over it as x_floor).
#include "FrameScene.h"
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/TextEntry.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace tesk2_bench;

namespace {

constexpr int kTextLength = 100000;
constexpr int kShownLines = 20;
constexpr int kEntryWide = 600;

double s_flFloorMillis = 0;
std::vector<std::u16string> s_ShownLines; // the entry's last lines, for the floor

int EntryTall(const Modules& modules)
{
    return kShownLines * (modules.m_pSurface->GetFontHeight(modules.m_hFont) + 1) + 2;
}

// Fills itself and prints the lines, one PrintText each, as the entry's rows stand.
class LinesPanel final : public tesk2_support::ClientPanelStub
{
  public:
    LinesPanel(const Modules& modules, PanelHandle hParent)
        : ClientPanelStub("LinesPanel"), m(modules)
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
        for (size_t i = 0; i < s_ShownLines.size(); ++i) {
            s->SetTextPos(3, 1 + static_cast<int>(i) * nLineTall);
            s->PrintText(s_ShownLines[i].c_str(), static_cast<int>(s_ShownLines[i].size()));
        }
        s->PopPanelContext(m_hPanel);
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m.m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }

  private:
    const Modules& m;
};

// Keeps the entry's 20 lines above the cursor for the floor to print.
void CollectShownLines(tesk::TextEntry* pEntry, const std::u16string& text)
{
    s_ShownLines.clear();
    const int nBreaks = pEntry->GetLineBreakCount();
    for (int i = std::max(nBreaks - kShownLines, 0); i < nBreaks; ++i) {
        const int nStart = pEntry->GetLineBreak(i);
        const int nEnd = i + 1 < nBreaks ? pEntry->GetLineBreak(i + 1) : pEntry->GetTextLength();
        std::u16string line =
            text.substr(static_cast<size_t>(nStart), static_cast<size_t>(nEnd - nStart));
        if (!line.empty() && line[0] == u'\n')
            line.erase(0, 1);
        s_ShownLines.push_back(line);
    }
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

// The long entry, laid out, focused, its cursor at the end, on an embedded panel that paints
// nothing itself.
tesk::TextEntry* MakeLongEntry(const Modules& modules)
{
    auto* pRoot = new FocusRoot();
    modules.m_pSurface->SetEmbeddedPanel(pRoot->GetPanelHandle());
    auto* pEntry = new tesk::TextEntry(pRoot, "entry");
    pEntry->SetMultiline(true);
    pEntry->SetVerticalScrollBarVisible(true);
    pEntry->SetFont(modules.m_hFont);
    pEntry->SetBounds(0, 0, kEntryWide, EntryTall(modules));
    const std::u16string text = toolkit_bench::MakeWords(kTextLength);
    pEntry->SetTextWide(text.c_str());
    modules.m_pTesk->RunFrame();
    pEntry->GotoTextEnd();
    pEntry->RequestFocus();
    modules.m_pTesk->RunFrame();
    CollectShownLines(pEntry, text);
    return pEntry;
}

void RemoveEntry(const Modules& modules, tesk::TextEntry* pEntry)
{
    modules.m_pSurface->SetEmbeddedPanel(0);
    delete pEntry->GetParent();
    modules.m_pTesk->RunFrame();
}

void BM_PrintTwentyLines(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    RemoveEntry(modules, MakeLongEntry(modules));
    BenchPanel root(modules, 0);
    modules.m_pSurface->SetEmbeddedPanel(root.GetPanelHandle());
    LinesPanel panel(modules, root.GetPanelHandle());
    modules.m_pPanel->SetSize(panel.Handle(), kEntryWide, EntryTall(modules));
    s_flFloorMillis = RunFrames(state, [&] {
        modules.m_pSurface->InvalidatePanel(panel.Handle());
        modules.m_pTesk->RunFrame();
    });
    state.counters["lines"] = static_cast<double>(s_ShownLines.size());
    modules.m_pSurface->SetEmbeddedPanel(0);
    modules.m_pTesk->RunFrame();
}

void BM_TypeAtTheEndOfALongText(benchmark::State& state)
{
    const Modules& modules = GetModules();
    if (!modules.m_pTesk || !toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return;
    }
    tesk::TextEntry* pEntry = MakeLongEntry(modules);
    const double flMillis = RunFrames(state, [&] {
        modules.m_pTest->InjectText("x");
        modules.m_pTesk->RunFrame();
    });
    state.counters["typed"] = pEntry->GetTextLength() - kTextLength;
    if (s_flFloorMillis > 0)
        state.counters["x_floor"] = flMillis / s_flFloorMillis;
    RemoveEntry(modules, pEntry);
}

BENCHMARK(BM_PrintTwentyLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeAtTheEndOfALongText)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
