// Process-level services of the platform module: clock, message box, exit, module file name,
// debugger presence and output, time conversion, crash reports, windows. Thread-safe unless noted.
#pragma once

#include "kelm0/dbg.h"

#include <cstdint>
#include <cstdio>

struct tm;

// Seconds on a monotonic clock since an arbitrary start.
KELM0_API double Plat_FloatTime();
// Milliseconds on the same clock, as a 64-bit value.
KELM0_API uint64_t Plat_MSTime();
KELM0_API void Plat_Sleep(unsigned int nMilliseconds);

// Modal message box: the text on standard error, then SDL's simple message box when a display is
// there. Returns when the user dismissed it. A SIGINT or SIGTERM while the box is up ends the
// process and the box at once, with PLAT_EXIT_FAILURE.
KELM0_API void Plat_MessageBox(const char* pszTitle, const char* pszText);
// Test hook of Plat_MessageBox: when set, the box is not shown and the hook gets its title and
// text instead. Returns the previous hook.
using MessageBoxHookFn = void (*)(const char* pszTitle, const char* pszText);
KELM0_API MessageBoxHookFn Plat_SetMessageBoxHook(MessageBoxHookFn pfnHook);
// The exit code of a process that fails: a fatal Error, a failed start-up, a stop signal while
// a message box is up. (A pure virtual call alone ends with 1.)
constexpr int PLAT_EXIT_FAILURE = 255;
[[noreturn]] KELM0_API void Plat_ExitProcess(int nCode);

// The executable's full path (/proc/self/exe) into the buffer, cut to fit and terminated.
// False when it cannot be read.
KELM0_API bool Plat_GetModuleFilename(char* pszBuffer, int nBufferSize);

// True when a tracer (debugger) is attached: TracerPid in /proc/self/status.
KELM0_API bool Plat_IsInDebugSession();
// Debugger output: standard error.
KELM0_API void Plat_DebugString(const char* pszText);
// Breaks into an attached debugger (SIGTRAP); does nothing without one.
KELM0_API void Plat_DebugBreak();

// Opens a regular file that a user may have named, without ever blocking: a named pipe, a
// device, a socket or a folder is refused before and after the open as if it were missing (-1,
// errno ENOENT), so nothing waits for a writer or a device. nFlags: O_RDONLY or O_RDWR, with
// O_NOFOLLOW when links are refused; the descriptor is closed on exec and blocks as usual once
// open. The At form names the file relative to a folder descriptor (or AT_FDCWD).
KELM0_API int Plat_OpenRegularFile(const char* pszPath, int nFlags);
KELM0_API int Plat_OpenRegularFileAt(int nFolder, const char* pszName, int nFlags);
// The same as a stdio stream for binary reads ("rb"), or reads and writes with bUpdate ("r+b").
KELM0_API FILE* Plat_OpenRegularFileStream(const char* pszPath, bool bUpdate);

// Broken-down time of a time value, UTC or local. Null on failure. 32-bit times are passed with
// a high part of 0.
KELM0_API struct tm* Plat_gmtime(uint64_t nTime, struct tm* pResult);
KELM0_API struct tm* Plat_ConvertToLocalTime(uint64_t nTime, struct tm* pResult);
KELM0_API uint64_t Plat_Time();

// Writes a short crash report (process id, time, executable, a backtrace) into $KELM_CRASH_DIR,
// else next to the executable, else in the temporary folder. Safe to call from a failing process.
KELM0_API void WriteMiniDump();

// Desktop and windows, for callers that create OS windows outside the UI core. With no display
// the desktop is 1280 x 800 and windows are not created (0).
KELM0_API void Plat_GetDesktopResolution(int* pWidth, int* pHeight);
using PlatWindow_t = void*;
KELM0_API PlatWindow_t Plat_CreateWindow(void* hInstance, const char* pszTitle, int nWidth,
                                         int nHeight, int nFlags);
KELM0_API void Plat_SetWindowPos(PlatWindow_t hWindow, int x, int y);
KELM0_API void Plat_DestroyWindow(PlatWindow_t hWindow);
