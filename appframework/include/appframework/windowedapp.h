// The start of a windowed tool: the entry point hands its arguments to RunWindowedApplication,
// which installs the windowed logging listener, fills the platform module's command line and
// executes the runner group. Main thread.
#pragma once

class CAppSystemGroup;

// argv[0] is replaced by the executable's own path, so that a path with blanks stays one
// argument. Returns the group's Execute result.
int RunWindowedApplication(int nArgs, const char* const* ppszArgs, CAppSystemGroup* pGroup);
// The process exit code of an Execute result: 0 for a normal run (Run's 1), 255 otherwise.
int ExitCodeOfResult(int nResult);
