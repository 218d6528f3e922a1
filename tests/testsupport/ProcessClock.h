// Clocks for benchmarks: the wall clock, and the CPU time of the whole process (every thread,
// user and system). On a shared machine a ratio to a floor is taken in CPU time: it counts the
// work done, not the waits for a free core.
#pragma once

#include <ctime>

inline double ClockSeconds(clockid_t nClock)
{
    timespec ts;
    clock_gettime(nClock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double ProcessCpuSeconds()
{
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}
