// Whether a tracer (a debugger) is attached to this process, read from the kernel's own status
// line, for tests whose set-up differs under a debugger. Any thread.
#pragma once

#include <fstream>
#include <string>

namespace testsupport {

inline bool IsTracedNow()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("TracerPid:", 0) == 0)
            return std::stoi(strLine.substr(10)) != 0;
    return false;
}

} // namespace testsupport
