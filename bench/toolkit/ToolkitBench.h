// Shared by the toolkit's benchmarks: connects this executable's interface globals to the UI
// core loaded by the frame-scene support and starts the control library (once); long texts of
// words.
#pragma once

#include <string>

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

} // namespace toolkit_bench
