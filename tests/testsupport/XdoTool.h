// Real X input for the window tests: xdotool, through the XTest extension, on the X server that
// DISPLAY names. Test thread only.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

inline bool HasXdotool()
{
    return system("command -v xdotool >/dev/null") == 0;
}

// Runs xdotool with the arguments (its standard output dropped); false when it is missing or
// fails.
inline bool RunXdotool(const std::string& args)
{
    return system(("xdotool " + args + " >/dev/null").c_str()) == 0;
}

// The same as a step of a test: a failure fails the test and ends the calling function.
inline void Xdo(const std::string& args)
{
    ASSERT_TRUE(RunXdotool(args)) << args;
}

} // namespace testsupport
