// One trace of calls per test process: tests append a line per call they observe and compare the
// whole text with the expected lines. Test thread only.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> s_Trace;
    return s_Trace;
}

// The trace, one line per entry.
inline std::string TraceText()
{
    std::string strText;
    for (const std::string& strLine : Trace())
        strText += strLine + "\n";
    return strText;
}

} // namespace testsupport
