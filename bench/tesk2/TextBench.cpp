// Laying out lines of text through the UI core's surface (LayoutText, headless, the default
// scheme's "Default" font), one line a call over more distinct lines than the surface keeps
// shaped, so every call lays its line out afresh:
// - BM_ShapeMixedLines: lines of Latin, Arabic, Hebrew, Thai and Cyrillic words with a number
//   (levels, runs of several faces and scripts, each run shaped, then display order).
// - BM_LayOutPlainLines, the floor: printable ASCII lines of the same length, laid out glyph by
//   glyph without shaping. BM_ShapeMixedLines reports its time a line over it as x_floor.
#include "FrameScene.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

using namespace tesk2_bench;

namespace {

// More than the surface's cache of shaped lines holds (4,096).
constexpr int kLines = 5000;

double s_flFloorMicros = 0.0;

std::u16string Digits(int n)
{
    std::u16string text;
    const std::string digits = std::to_string(n);
    text.assign(digits.begin(), digits.end());
    return text;
}

std::vector<std::u16string> MixedLines()
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(u"Map " + Digits(i) +
                        u" \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u05E2\u05D1\u05E8\u05D9"
                        u"\u05EA \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0420\u0443\u0441"
                        u"\u0441\u043A\u0438\u0439 " +
                        Digits(kLines - i));
    return lines;
}

std::vector<std::u16string> PlainLines(const std::vector<std::u16string>& mixed)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < kLines; ++i) {
        std::u16string line = u"Map " + Digits(i) + u" ";
        while (line.size() < mixed[static_cast<size_t>(i)].size())
            line += static_cast<char16_t>(u'a' + line.size() % 26);
        lines.push_back(line);
    }
    return lines;
}

// Lays every line out once an iteration; the time a line in microseconds.
double LayOutLines(benchmark::State& state, const std::vector<std::u16string>& lines)
{
    const Modules& m = GetModules();
    if (!m.m_pTesk) {
        state.SkipWithError("the UI core or its default font did not load");
        return 0.0;
    }
    std::vector<TeskTextUnit> units(256);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const std::u16string& line : lines)
            benchmark::DoNotOptimize(m.m_pSurface->LayoutText(
                m.m_hFont, line.c_str(), static_cast<int>(line.size()), units.data()));
    const auto stop = std::chrono::steady_clock::now();
    const double flLines =
        static_cast<double>(std::max<int64_t>(state.iterations(), 1)) * lines.size();
    const double flMicros =
        std::chrono::duration<double, std::micro>(stop - start).count() / flLines;
    state.counters["us/line"] = flMicros;
    return flMicros;
}

void BM_LayOutPlainLines(benchmark::State& state)
{
    s_flFloorMicros = LayOutLines(state, PlainLines(MixedLines()));
}

void BM_ShapeMixedLines(benchmark::State& state)
{
    const double flMicros = LayOutLines(state, MixedLines());
    if (s_flFloorMicros > 0.0)
        state.counters["x_floor"] = flMicros / s_flFloorMicros;
}

} // namespace

BENCHMARK(BM_LayOutPlainLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShapeMixedLines)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
