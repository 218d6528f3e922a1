// Process services: monotonic clock, message box, exit, executable path, debugger presence and
// output, time conversion, crash reports and plain OS windows.

#include "kelm0/platform.h"

#include <SDL.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
std::atomic<MessageBoxHookFn> g_pfnMessageBoxHook{nullptr};

uint64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Headless when nothing can show a window: no display server, or forced for tests.
bool HasDisplay()
{
    const char* pszForce = getenv("KELM_HEADLESS");
    if (pszForce && *pszForce && strcmp(pszForce, "0") != 0)
        return false;
    const char* pszX = getenv("DISPLAY");
    const char* pszWayland = getenv("WAYLAND_DISPLAY");
    return (pszX && *pszX) || (pszWayland && *pszWayland);
}

// SDL's entry points. The platform module does not link SDL: it loads it when a message box
// needs it, and its window helpers use it only when another module has loaded and started it.
struct SdlCalls
{
    int (*ShowSimpleMessageBox)(Uint32, const char*, const char*, SDL_Window*);
    Uint32 (*WasInit)(Uint32);
    int (*GetDesktopDisplayMode)(int, SDL_DisplayMode*);
    SDL_Window* (*CreateWindow)(const char*, int, int, int, int, Uint32);
    void (*SetWindowPosition)(SDL_Window*, int, int);
    void (*DestroyWindow)(SDL_Window*);
};

template <class Fn> bool FindSdlCall(void* hLibrary, const char* pszName, Fn* ppfn)
{
    *ppfn = reinterpret_cast<Fn>(dlsym(hLibrary, pszName));
    return *ppfn != nullptr;
}

// The calls, or null. With bLoad false SDL is only found when it is loaded already. Once found,
// the library stays loaded for the life of the process.
const SdlCalls* GetSdl(bool bLoad)
{
    static std::mutex s_Lock;
    static SdlCalls s_Calls;
    static bool s_bFound = false;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_bFound)
        return &s_Calls;
    const int nMode = RTLD_NOW | RTLD_LOCAL | (bLoad ? 0 : RTLD_NOLOAD);
    void* hLibrary = dlopen("libSDL2-2.0.so.0", nMode);
    if (!hLibrary)
        return nullptr;
    SdlCalls calls;
    s_bFound = FindSdlCall(hLibrary, "SDL_ShowSimpleMessageBox", &calls.ShowSimpleMessageBox) &&
               FindSdlCall(hLibrary, "SDL_WasInit", &calls.WasInit) &&
               FindSdlCall(hLibrary, "SDL_GetDesktopDisplayMode", &calls.GetDesktopDisplayMode) &&
               FindSdlCall(hLibrary, "SDL_CreateWindow", &calls.CreateWindow) &&
               FindSdlCall(hLibrary, "SDL_SetWindowPosition", &calls.SetWindowPosition) &&
               FindSdlCall(hLibrary, "SDL_DestroyWindow", &calls.DestroyWindow);
    if (!s_bFound) {
        dlclose(hLibrary);
        return nullptr;
    }
    s_Calls = calls;
    return &s_Calls;
}

// SDL when another module has started its video part, else null.
const SdlCalls* GetRunningSdlVideo()
{
    if (!HasDisplay())
        return nullptr;
    const SdlCalls* pSdl = GetSdl(false);
    return pSdl && pSdl->WasInit(SDL_INIT_VIDEO) ? pSdl : nullptr;
}

// A stop signal (SIGINT, SIGTERM) while a message box is up ends the process at once with the
// failure code: nothing else runs while the box waits, so the usual handler's request to stop
// would wait for the box. SDL shows the box from a child process it forks (X11), or a program
// it starts (Wayland); a fork made by the box's thread while the box is up gets the parent's
// death as its own end, so the box never outlives the process, however the process ends.
std::atomic<bool> g_bBoxShowing{false};
pthread_t g_BoxThread;
pid_t g_nBoxParent = 0;

void OnStopSignalDuringBox(int)
{
    _exit(PLAT_EXIT_FAILURE);
}

void OnForkDuringBox()
{
    if (!g_bBoxShowing.load() || !pthread_equal(pthread_self(), g_BoxThread))
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_nBoxParent)
        _exit(PLAT_EXIT_FAILURE); // the parent ended before the line above
}

// Shows SDL's box under the rules above.
void ShowSdlBox(const SdlCalls& sdl, const char* pszTitle, const char* pszText)
{
    static std::once_flag s_ForkHook;
    std::call_once(s_ForkHook, [] { pthread_atfork(nullptr, nullptr, OnForkDuringBox); });
    static std::mutex s_Lock; // one box at a time
    std::lock_guard<std::mutex> lock(s_Lock);
    constexpr int kStopSignals[] = {SIGINT, SIGTERM};
    struct sigaction previous[2] = {};
    for (int i = 0; i < 2; ++i) {
        sigaction(kStopSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler == SIG_IGN)
            continue; // a signal the process ignores stays ignored
        struct sigaction action = {};
        action.sa_handler = OnStopSignalDuringBox;
        sigfillset(&action.sa_mask);
        sigaction(kStopSignals[i], &action, nullptr);
    }
    g_BoxThread = pthread_self();
    g_nBoxParent = getpid();
    g_bBoxShowing.store(true);
    sdl.ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, pszTitle, pszText, nullptr);
    g_bBoxShowing.store(false);
    for (int i = 0; i < 2; ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
}

// Writes the whole text to a descriptor without allocating (usable while crashing).
void WriteAll(int fd, const char* pszText)
{
    size_t nLeft = strlen(pszText);
    while (nLeft > 0) {
        const ssize_t nWritten = write(fd, pszText, nLeft);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return;
        pszText += nWritten;
        nLeft -= static_cast<size_t>(nWritten);
    }
}
} // namespace

double Plat_FloatTime()
{
    return static_cast<double>(MonotonicNanoseconds()) * 1e-9;
}

uint64_t Plat_MSTime()
{
    return MonotonicNanoseconds() / 1000000ull;
}

void Plat_Sleep(unsigned int nMilliseconds)
{
    timespec ts{static_cast<time_t>(nMilliseconds / 1000),
                static_cast<long>(nMilliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void Plat_MessageBox(const char* pszTitle, const char* pszText)
{
    pszTitle = pszTitle ? pszTitle : "";
    pszText = pszText ? pszText : "";
    if (const MessageBoxHookFn pfnHook = g_pfnMessageBoxHook.load()) {
        pfnHook(pszTitle, pszText);
        return;
    }
    // The text goes to standard error first, whether a box follows or not: a box that reports
    // success may have reached nobody (a helper program that could not open the display exits
    // as if the user had closed it), and a box blocks until it is closed.
    fprintf(stderr, "%s: %s\n", pszTitle, pszText);
    fflush(stderr);
    if (HasDisplay()) {
        if (const SdlCalls* pSdl = GetSdl(true))
            ShowSdlBox(*pSdl, pszTitle, pszText);
    }
}

MessageBoxHookFn Plat_SetMessageBoxHook(MessageBoxHookFn pfnHook)
{
    return g_pfnMessageBoxHook.exchange(pfnHook);
}

void Plat_ExitProcess(int nCode)
{
    fflush(nullptr);
    _exit(nCode);
}

bool Plat_GetModuleFilename(char* pszBuffer, int nBufferSize)
{
    if (!pszBuffer || nBufferSize <= 0)
        return false;
    char szPath[4096];
    const ssize_t nLength = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (nLength <= 0) {
        pszBuffer[0] = '\0';
        return false;
    }
    szPath[nLength] = '\0';
    snprintf(pszBuffer, static_cast<size_t>(nBufferSize), "%s", szPath);
    return true;
}

bool Plat_IsInDebugSession()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char szStatus[4096];
    const ssize_t nRead = read(fd, szStatus, sizeof(szStatus) - 1);
    close(fd);
    if (nRead <= 0)
        return false;
    szStatus[nRead] = '\0';
    const char* pszTracer = strstr(szStatus, "TracerPid:");
    return pszTracer && atoi(pszTracer + strlen("TracerPid:")) != 0;
}

void Plat_DebugString(const char* pszText)
{
    if (pszText)
        WriteAll(STDERR_FILENO, pszText);
}

void Plat_DebugBreak()
{
    if (Plat_IsInDebugSession())
        raise(SIGTRAP);
}

struct tm* Plat_gmtime(uint64_t nTime, struct tm* pResult)
{
    const time_t t = static_cast<time_t>(nTime);
    return pResult ? gmtime_r(&t, pResult) : nullptr;
}

struct tm* Plat_ConvertToLocalTime(uint64_t nTime, struct tm* pResult)
{
    const time_t t = static_cast<time_t>(nTime);
    return pResult ? localtime_r(&t, pResult) : nullptr;
}

uint64_t Plat_Time()
{
    return static_cast<uint64_t>(time(nullptr));
}

void WriteMiniDump()
{
    char szExe[4096] = "";
    Plat_GetModuleFilename(szExe, sizeof(szExe));
    char szPath[4200];
    const char* pszSlash = strrchr(szExe, '/');
    const int nDirLength = pszSlash ? static_cast<int>(pszSlash - szExe) : 0;
    const long nPid = static_cast<long>(getpid());
    const long nNow = static_cast<long>(time(nullptr));
    // KELM_CRASH_DIR first, then the executable's folder, then the temporary folder.
    const char* pszCrashDir = getenv("KELM_CRASH_DIR");
    if (pszCrashDir && *pszCrashDir)
        snprintf(szPath, sizeof(szPath), "%s/crash_%ld_%ld.txt", pszCrashDir, nPid, nNow);
    else
        snprintf(szPath, sizeof(szPath), "%.*s/crash_%ld_%ld.txt", nDirLength, szExe, nPid, nNow);
    const bool bHaveFolder = (pszCrashDir && *pszCrashDir) || nDirLength > 0;
    // A new file only, never through a link: the name is predictable, and in a shared temporary
    // folder another user could have put a link there to a file of ours.
    constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = bHaveFolder ? open(szPath, kCreateFlags, 0644) : -1;
    if (fd < 0) {
        const char* pszTmp = getenv("TMPDIR");
        snprintf(szPath, sizeof(szPath), "%s/crash_%ld_%ld.txt",
                 (pszTmp && *pszTmp) ? pszTmp : "/tmp", nPid, nNow);
        fd = open(szPath, kCreateFlags, 0600);
    }
    if (fd < 0)
        return;
    char szHeader[4400];
    snprintf(szHeader, sizeof(szHeader), "crash report\nprocess %ld\ntime %ld\nexecutable %s\n\n",
             nPid, nNow, szExe);
    WriteAll(fd, szHeader);
    void* frames[64];
    const int nFrames = backtrace(frames, 64);
    backtrace_symbols_fd(frames, nFrames, fd);
    close(fd);
    fprintf(stderr, "crash report written to %s\n", szPath);
}

void Plat_GetDesktopResolution(int* pWidth, int* pHeight)
{
    int nWidth = 1280, nHeight = 800;
    SDL_DisplayMode mode;
    const SdlCalls* pSdl = GetRunningSdlVideo();
    if (pSdl && pSdl->GetDesktopDisplayMode(0, &mode) == 0) {
        nWidth = mode.w;
        nHeight = mode.h;
    }
    if (pWidth)
        *pWidth = nWidth;
    if (pHeight)
        *pHeight = nHeight;
}

PlatWindow_t Plat_CreateWindow(void* /*hInstance*/, const char* pszTitle, int nWidth, int nHeight,
                               int nFlags)
{
    const SdlCalls* pSdl = GetRunningSdlVideo();
    if (!pSdl)
        return nullptr;
    Uint32 sdlFlags = SDL_WINDOW_HIDDEN;
    if (nFlags & 1)
        sdlFlags |= SDL_WINDOW_FULLSCREEN;
    if (nFlags & 2)
        sdlFlags |= SDL_WINDOW_RESIZABLE;
    return pSdl->CreateWindow(pszTitle ? pszTitle : "", SDL_WINDOWPOS_UNDEFINED,
                              SDL_WINDOWPOS_UNDEFINED, nWidth, nHeight, sdlFlags);
}

void Plat_SetWindowPos(PlatWindow_t hWindow, int x, int y)
{
    const SdlCalls* pSdl = hWindow ? GetSdl(false) : nullptr;
    if (pSdl)
        pSdl->SetWindowPosition(static_cast<SDL_Window*>(hWindow), x, y);
}

void Plat_DestroyWindow(PlatWindow_t hWindow)
{
    const SdlCalls* pSdl = hWindow ? GetSdl(false) : nullptr;
    if (pSdl)
        pSdl->DestroyWindow(static_cast<SDL_Window*>(hWindow));
}
