// The system's id of the running boot (/proc/sys/kernel/random/boot_id, without its line end),
// for files that name the boot they were written in; "" when the system does not tell it.
#pragma once

#include "testsupport/WholeFile.h"

#include <string>

namespace testsupport {

inline std::string BootId()
{
    std::string strId;
    if (!ReadWholeFile("/proc/sys/kernel/random/boot_id", strId))
        return std::string();
    if (!strId.empty() && strId.back() == '\n')
        strId.pop_back();
    return strId;
}

} // namespace testsupport
