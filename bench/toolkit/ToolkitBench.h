// Shared by the toolkit's benchmarks: connects this executable's interface globals to the UI
// core loaded by the frame-scene support and starts the control library (once); long texts of
// words; the thread's CPU clock and the ratio of a figure to the figure of a smaller size.
#pragma once

#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <string>
#include <utility>

namespace toolkit_bench {

// False when the UI core or the control library did not start.
bool StartToolkit();

// Words of the form "word123" parted by spaces, every thirteenth by a line feed, cut to the
// length.
inline std::u16string MakeWords(int nLength)
{
    std::u16string text;
    for (int i = 0; static_cast<int>(text.size()) < nLength; ++i) {
        const std::string word = "word" + std::to_string(i % 977) + (i % 13 == 12 ? "\n" : " ");
        text.append(word.begin(), word.end());
    }
    text.resize(static_cast<size_t>(nLength));
    return text;
}

// This thread's CPU time in milliseconds: the time other work on a shared machine takes does not
// count, and the UI core sleeps in none of the timed work.
inline double ThreadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Keeps the figure of a benchmark at a size and, when the same benchmark ran at nBaseSize before
// (sizes run from the smallest), sets the counter to the figure's ratio to that one.
inline void ReportAgainstSize(benchmark::State& state, const std::string& name, int nSize,
                              double flMillis, int nBaseSize, const char* pszCounter)
{
    static std::map<std::pair<std::string, int>, double> s_Figures;
    s_Figures[{name, nSize}] = flMillis;
    const auto base = s_Figures.find({name, nBaseSize});
    if (nBaseSize != nSize && base != s_Figures.end() && base->second > 0)
        state.counters[pszCounter] = flMillis / base->second;
}

} // namespace toolkit_bench
