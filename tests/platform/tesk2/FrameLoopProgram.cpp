// A small program that runs the UI core's frame loop as the tool does, for the process tests:
// it prints "running" once a popup is up, loops while the UI core runs, then prints "stopped",
// shuts the UI core down and exits with status 7. Modes, each a first argument:
// - "--ignore-stop": it keeps looping after the UI core stopped, printing "stop seen" once;
// - "--double-click": it prints the double-click radius and time the UI core chose, status 0;
// - "--forks": it prints how many times the process forked while the UI core started and the
//   most threads it had at one of those forks ("forks 2 threads 1"), status 0;
// - "--text-widths SCHEME": it prints the widths of "iii" and "MMM" in the font "Body" of that
//   scheme file ("widths 15 48"), status 0 once the UI core has shut down;
// - "--shaping-load SCHEME": in the font "Body" of that scheme file it measures plain ASCII,
//   then an Arabic word, printing after each whether the shaping library (HarfBuzz) is in the
//   process and the width ("ascii 0 width 45", then "arabic 1 width 40"), status 0;
// - "--thread-start": it prints whether the process can start a thread once the UI core has
//   started ("thread start ok" or "thread start failed"), status 0;
// - "--fill": its popup (50, 50, 100 x 80) is filled with (40, 200, 120), so a test can find
//   its window.
// Init failing exits with status 2.
#include "ClientPanelStub.h"
#include "ModuleLoading.h"
#include "tesk/itesk.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int s_nForks = 0;
int s_nMostThreadsAtFork = 0;

int CountThreads()
{
    int nThreads = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir))
            nThreads += pEntry->d_name[0] != '.';
        closedir(pDir);
    }
    return nThreads;
}

void CountForkThreads()
{
    ++s_nForks;
    s_nMostThreadsAtFork = std::max(s_nMostThreadsAtFork, CountThreads());
}

// The font "Body" of the scheme file; 0 when it does not load.
HFont SchemeBodyFont(InterfaceFactoryFn pfnTesk, const char* pszScheme)
{
    auto* pSchemes =
        static_cast<ITeskSchemeManager*>(pfnTesk(TESK_SCHEME_INTERFACE_VERSION, nullptr));
    const SchemeHandle hScheme = pSchemes ? pSchemes->LoadSchemeFromFile(pszScheme, "Widths") : 0;
    ITeskScheme* pScheme = hScheme ? pSchemes->GetSchemeData(hScheme) : nullptr;
    return pScheme ? pScheme->GetFont("Body", false) : 0;
}

// The widths of a narrow and a wide text in the scheme's font "Body"; -1 when it does not load.
void PrintTextWidths(InterfaceFactoryFn pfnTesk, ITeskSurface* pSurface, const char* pszScheme)
{
    const HFont hFont = SchemeBodyFont(pfnTesk, pszScheme);
    int nNarrow = -1, nWide = -1, nTall = 0;
    if (hFont) {
        pSurface->GetTextSize(hFont, u"iii", nNarrow, nTall);
        pSurface->GetTextSize(hFont, u"MMM", nWide, nTall);
    }
    printf("widths %d %d\n", nNarrow, nWide);
}

// Whether HarfBuzz was loaded before a plain and after a shaped text was measured.
void PrintShapingLoad(InterfaceFactoryFn pfnTesk, ITeskSurface* pSurface, const char* pszScheme)
{
    const HFont hFont = SchemeBodyFont(pfnTesk, pszScheme);
    const auto print = [&](const char* pszText, const char16_t* pwszText) {
        int nWide = -1, nTall = 0;
        if (hFont)
            pSurface->GetTextSize(hFont, pwszText, nWide, nTall);
        void* pLoaded = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_NOLOAD);
        printf("%s %d width %d\n", pszText, pLoaded ? 1 : 0, nWide);
        if (pLoaded)
            dlclose(pLoaded); // the reference RTLD_NOLOAD took
    };
    print("ascii", u"Published files");
    print("arabic", u"\u0645\u0631\u062D\u0628\u0627");
}

// A sanitizer build checks for leaks at the exit from a thread of its own, which a process that
// cannot start one does not give it: such a run goes without the check.
bool s_bNoThreads = false;

void* DoNothing(void*)
{
    return nullptr;
}

// Whether a thread can start now (one that does nothing).
bool CanStartThread()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, DoNothing, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

constexpr int kStoppedStatus = 7;
constexpr int kInitFailedStatus = 2;

class LoopPanel final : public tesk2_support::ClientPanelStub
{
  public:
    LoopPanel(ITesk* pTesk, ITeskPanel* pPanels, ITeskSurface* pSurface, bool bFill)
        : ClientPanelStub("LoopPanel"), m_pPanels(pPanels), m_pSurface(pSurface), m_bFill(bFill)
    {
        m_hPanel = pTesk->AllocatePanel();
    }
    PanelHandle Handle() const { return m_hPanel; }
    void PaintTree(bool, bool) override
    {
        if (!m_bFill)
            return;
        int w = 0, t = 0;
        m_pPanels->GetSize(m_hPanel, w, t);
        m_pSurface->PushPanelContext(m_hPanel, true);
        m_pSurface->SetDrawColorRGBA(40, 200, 120, 255);
        m_pSurface->FillRect(0, 0, w, t);
        m_pSurface->PopPanelContext(m_hPanel);
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m_pPanels->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }

  private:
    ITeskPanel* m_pPanels;
    ITeskSurface* m_pSurface;
    bool m_bFill;
};

} // namespace

// Asked by the leak checker of a sanitizer build before it runs.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
    return s_bNoThreads ? 1 : 0;
}

int main(int argc, char** argv)
{
    const bool bIgnoreStop = argc > 1 && strcmp(argv[1], "--ignore-stop") == 0;
    const bool bForks = argc > 1 && strcmp(argv[1], "--forks") == 0;
    if (bForks && pthread_atfork(CountForkThreads, nullptr, nullptr) != 0)
        return 1;
    InterfaceFactoryFn pfnTesk = tesk2_support::LoadModuleFactory("tesk2.so");
    if (!pfnTesk)
        return 1;
    auto* pTesk = static_cast<ITesk*>(pfnTesk(TESK_INTERFACE_VERSION, nullptr));
    auto* pPanels = static_cast<ITeskPanel*>(pfnTesk(TESK_PANEL_INTERFACE_VERSION, nullptr));
    auto* pSurface = static_cast<ITeskSurface*>(pfnTesk(TESK_SURFACE_INTERFACE_VERSION, nullptr));
    if (!pTesk || !pPanels || !pSurface || !pTesk->Connect(tesk2_support::FileSystemFactory))
        return 1;
    if (pTesk->Init() != INIT_OK)
        return kInitFailedStatus;
    if (bForks) {
        printf("forks %d threads %d\n", s_nForks, s_nMostThreadsAtFork);
        pTesk->Shutdown();
        return 0;
    }
    if (argc > 2 && strcmp(argv[1], "--text-widths") == 0) {
        PrintTextWidths(pfnTesk, pSurface, argv[2]);
        pTesk->Shutdown();
        return 0;
    }
    if (argc > 2 && strcmp(argv[1], "--shaping-load") == 0) {
        PrintShapingLoad(pfnTesk, pSurface, argv[2]);
        pTesk->Shutdown();
        return 0;
    }
    if (argc > 1 && strcmp(argv[1], "--thread-start") == 0) {
        s_bNoThreads = !CanStartThread();
        printf("thread start %s\n", s_bNoThreads ? "failed" : "ok");
        pTesk->Shutdown();
        return 0;
    }
    if (argc > 1 && strcmp(argv[1], "--double-click") == 0) {
        printf("radius %s time %s\n", SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS),
               SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME));
        pTesk->Shutdown();
        return 0;
    }
    LoopPanel panel(pTesk, pPanels, pSurface, argc > 1 && strcmp(argv[1], "--fill") == 0);
    pPanels->BindClientPanel(panel.Handle(), &panel);
    pPanels->SetPos(panel.Handle(), 50, 50);
    pPanels->SetSize(panel.Handle(), 100, 80);
    pSurface->CreatePopupWindow(panel.Handle(), false, true, false, true, true);
    pTesk->Start();
    pTesk->RunFrame();
    printf("running\n");
    fflush(stdout);
    bool bStopSeen = false;
    while (pTesk->IsRunning() || bIgnoreStop) {
        if (!bStopSeen && !pTesk->IsRunning()) {
            bStopSeen = true; // "--ignore-stop" loops on; a test waits for this line
            printf("stop seen\n");
            fflush(stdout);
        }
        pTesk->RunFrame();
        usleep(10000);
    }
    printf("stopped\n");
    fflush(stdout);
    pTesk->ReleasePanel(panel.Handle());
    pTesk->Shutdown();
    return kStoppedStatus;
}
