// The bare SDL2 program the tool's process benchmarks measure it against: no toolkit, no UI core
// code beyond what the mode names. It runs from build/apptree/bin, beside the tool's modules.
//   --first-frame   dlopen of the tool's modules (trovash, kavrel, tesk2), SDL started without a
//                   display, one cleared and presented frame of a software renderer in memory
//                   (as the UI core paints headless); prints the CPU seconds the process has had
//                   (its own clock, the kernel's accounting) once it is presented.
//   --still         the same frame, then the loop below until SIGTERM, everything kept: the
//                   floor of the tool's resident memory headless.
//   --idle          SDL's events without a display, then a loop that sleeps 10 ms and pumps the
//                   events, as the tool's frame loop does, until SIGTERM.
//   --window X Y W H [--refresh | --modules | --listing FOLDER W H | --listing-page FOLDER W H]
//                   a borderless window at that place, painted once, then the same loop taking
//                   its events and drawing nothing. Its pixels go to the X server through SDL's
//                   plain window surface, as the UI core's do. With --modules the tool's modules
//                   are loaded first, as the tool loads them at its start (the floor of its start
//                   under X, and of its resident memory there). With --refresh a left button press
//                   lists the player's entries through the client library ($PLOVIK_LOCAL_ROOT),
//                   sorts a plain array of the rows' texts by title and paints one page of them
//                   (glyphs rendered once at the start, as a UI core keeps them). With --listing
//                   the first left button press reads the folder's map files (readdir, a stat each,
//                   the *.bsp filter), sorts their names, opens a window of W x H titled "bare
//                   listing" in the middle of the screen and paints one page of the rows there
//                   (name, size, type and time, from the same glyphs); it presents that window
//                   again whenever the X server exposes it. --listing-page does the same but
//                   reads the names alone and a stat for each row of the page only.
#include "BareFrame.h"
#include "MapFolderListing.h"
#include "PlovikBenchSupport.h"
#include "ProcessSupport.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPassMs = 10;
// The page the floor paints: rows and columns of the tool's list, at its place in the window.
constexpr int kPageRows = 16;
constexpr int kListX = 16, kListY = 56, kRowTall = 20;
constexpr int kColumnX[3] = {0, 260, 400};
// The page of the listing window: the rows and columns of the file-open dialog's list, at their
// place in its window (the size column ends at kSizeEndX).
constexpr int kFileRows = 14;
constexpr int kFileListX = 31, kFileListY = 82, kFileRowTall = 16;
constexpr int kSizeEndX = 280, kTypeX = 290, kModifiedX = 440;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

volatile sig_atomic_t s_bStop = 0;

void OnStop(int)
{
    s_bStop = 1;
}

// Sleeps a pass and takes the events until SIGTERM; onEvent sees each.
template <typename EventFn> void RunLoop(EventFn onEvent)
{
    SDL_Event event;
    while (!s_bStop) {
        SDL_Delay(kPassMs);
        while (SDL_PollEvent(&event))
            onEvent(event);
    }
}

// The tool's modules loaded, one frame presented; prints the process's CPU seconds then.
int PaintFrame()
{
    const bool bPainted = process_bench::PaintBareFrame(process_bench::OwnFolder(), [] {
        printf("%.3f\n", process_bench::OwnCpuSeconds());
        fflush(stdout);
    });
    return bPainted ? 0 : 1;
}

// The same frame, kept while the loop runs.
int PaintFrameAndStay()
{
    const bool bPainted = process_bench::PaintBareFrame(process_bench::OwnFolder(),
                                                        [] { RunLoop([](const SDL_Event&) {}); });
    return bPainted ? 0 : 1;
}

// One row as the tool's list shows it.
struct Row
{
    std::string m_Cells[3]; // title, file, updated
};

// The glyphs of printable ASCII, rendered once. The font library is loaded here, by the modes
// that draw text: linked, it would bring its font and shaping libraries into every mode, and the
// floors that draw no text would load more than the tool does.
class CGlyphs
{
  public:
    bool Load()
    {
        void* pLib = dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!pLib)
            return false;
        auto pfnInit = reinterpret_cast<decltype(&TTF_Init)>(dlsym(pLib, "TTF_Init"));
        auto pfnOpen = reinterpret_cast<decltype(&TTF_OpenFont)>(dlsym(pLib, "TTF_OpenFont"));
        auto pfnRender = reinterpret_cast<decltype(&TTF_RenderGlyph_Blended)>(
            dlsym(pLib, "TTF_RenderGlyph_Blended"));
        auto pfnMetrics =
            reinterpret_cast<decltype(&TTF_GlyphMetrics)>(dlsym(pLib, "TTF_GlyphMetrics"));
        if (!pfnInit || !pfnOpen || !pfnRender || !pfnMetrics || pfnInit() != 0 ||
            !(m_pFont = pfnOpen(kFontFile, 13)))
            return false;
        const SDL_Color white = {220, 220, 220, 255};
        for (int c = 32; c < 127; ++c) {
            m_rgpGlyph[c] = pfnRender(m_pFont, Uint16(c), white);
            int nMinX, nMaxX, nMinY, nMaxY;
            pfnMetrics(m_pFont, Uint16(c), &nMinX, &nMaxX, &nMinY, &nMaxY, &m_rgnAdvance[c]);
        }
        return true;
    }
    int Width(const std::string& strText) const
    {
        int nWide = 0;
        for (unsigned char c : strText)
            nWide += c >= 32 && c < 127 ? m_rgnAdvance[c] : 0;
        return nWide;
    }
    void Draw(SDL_Surface* pTarget, int x, int y, const std::string& strText) const
    {
        for (unsigned char c : strText) {
            if (c < 32 || c >= 127 || !m_rgpGlyph[c])
                continue;
            SDL_Rect at = {x, y, 0, 0};
            SDL_BlitSurface(m_rgpGlyph[c], nullptr, pTarget, &at);
            x += m_rgnAdvance[c];
        }
    }

  private:
    TTF_Font* m_pFont = nullptr;
    SDL_Surface* m_rgpGlyph[128] = {};
    int m_rgnAdvance[128] = {};
};

Row MakeRow(const RemoteStorageGetPublishedFileDetailsResult_t& details)
{
    Row row;
    row.m_Cells[0].assign(details.m_rgchTitle,
                          strnlen(details.m_rgchTitle, sizeof(details.m_rgchTitle)));
    row.m_Cells[1].assign(details.m_pchFileName,
                          strnlen(details.m_pchFileName, sizeof(details.m_pchFileName)));
    const time_t nUpdated = time_t(details.m_rtimeUpdated);
    tm updated = {};
    localtime_r(&nUpdated, &updated);
    char szDate[32];
    strftime(szDate, sizeof(szDate), "%m/%d/%Y", &updated);
    row.m_Cells[2] = szDate;
    return row;
}

// The floor of a Refresh: every entry listed as the tool lists them, the rows sorted by title,
// one page painted and presented.
void RefreshPage(SDL_Window* pWindow, const CGlyphs& glyphs)
{
    std::vector<Row> rows;
    CLister::ListAll(PlovikRemoteStorage(),
                     [&rows](const RemoteStorageGetPublishedFileDetailsResult_t& details) {
                         rows.push_back(MakeRow(details));
                     });
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return strcasecmp(a.m_Cells[0].c_str(), b.m_Cells[0].c_str()) < 0;
    });
    SDL_Surface* pSurface = SDL_GetWindowSurface(pWindow);
    SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
    for (size_t r = 0; r < rows.size() && r < size_t(kPageRows); ++r)
        for (int c = 0; c < 3; ++c)
            glyphs.Draw(pSurface, kListX + kColumnX[c], kListY + int(r) * kRowTall,
                        rows[r].m_Cells[c]);
    SDL_UpdateWindowSurface(pWindow);
}

// The floor of the file-open dialog's first listing: the folder read and sorted, a window of
// the dialog's size opened and one page of its rows painted and presented. Null when the
// window cannot be made.
SDL_Window* OpenListing(const char* pszFolder, bool bPageOnly, int nWide, int nTall,
                        const CGlyphs& glyphs)
{
    const std::vector<process_bench::ListedMapFile> files =
        bPageOnly ? process_bench::ReadMapFolderPage(pszFolder, kFileRows)
                  : process_bench::ReadMapFolder(pszFolder);
    SDL_Window* pWindow =
        SDL_CreateWindow("bare listing", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, nWide,
                         nTall, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_Surface* pSurface = pWindow ? SDL_GetWindowSurface(pWindow) : nullptr;
    if (!pSurface)
        return pWindow;
    SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
    for (size_t r = 0; r < files.size() && r < size_t(kFileRows); ++r) {
        const process_bench::ListedMapFile& file = files[r];
        char szSize[32], szModified[32];
        snprintf(szSize, sizeof(szSize), "%lld bytes", static_cast<long long>(file.m_nSize));
        tm modified = {};
        localtime_r(&file.m_nModified, &modified);
        strftime(szModified, sizeof(szModified), "%Y-%m-%d %H:%M", &modified);
        const int y = kFileListY + int(r) * kFileRowTall;
        glyphs.Draw(pSurface, kFileListX, y, file.m_Name);
        glyphs.Draw(pSurface, kSizeEndX - glyphs.Width(szSize), y, szSize);
        glyphs.Draw(pSurface, kTypeX, y, "BSP File");
        glyphs.Draw(pSurface, kModifiedX, y, szModified);
    }
    SDL_UpdateWindowSurface(pWindow);
    return pWindow;
}

int RunIdle()
{
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return 1;
    RunLoop([](const SDL_Event&) {});
    SDL_Quit();
    return 0;
}

// What a press on the window does: nothing, a Refresh, or the listing of a folder in a window of
// its own of that size; and whether the tool's modules are loaded first.
struct WindowMode
{
    bool m_bRefresh = false;
    bool m_bModules = false;
    const char* m_pszListing = nullptr;
    bool m_bListingPageOnly = false; // the names alone, a stat for the page's rows
    int m_nListingWide = 0, m_nListingTall = 0;
};

int RunWindow(int x, int y, int nWide, int nTall, const WindowMode& mode)
{
    std::unique_ptr<process_bench::CToolModules> pModules;
    if (mode.m_bModules)
        pModules = std::make_unique<process_bench::CToolModules>(process_bench::OwnFolder());
    // A window's pixels go to the X server as SDL's own X11 framebuffer shows them, as the UI
    // core's do; without the hint SDL makes and drops an OpenGL window and context each time a
    // window's framebuffer is made, to see whether a texture would serve it faster.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if ((pModules && !pModules->IsLoaded()) || SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* pWindow =
        SDL_CreateWindow("bare", x, y, nWide, nTall, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    CGlyphs glyphs;
    const bool bGlyphs = mode.m_bRefresh || mode.m_pszListing;
    if (!pWindow || (bGlyphs && !glyphs.Load()) || (mode.m_bRefresh && !PlovikAPI_Init()))
        return 1;
    SDL_Surface* pSurface = SDL_GetWindowSurface(pWindow);
    SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
    SDL_UpdateWindowSurface(pWindow);
    SDL_Window* pListing = nullptr;
    RunLoop([&](const SDL_Event& event) {
        const bool bPress =
            event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT;
        if (bPress && mode.m_bRefresh)
            RefreshPage(pWindow, glyphs);
        if (bPress && mode.m_pszListing && !pListing)
            pListing =
                OpenListing(mode.m_pszListing, mode.m_bListingPageOnly, mode.m_nListingWide,
                            mode.m_nListingTall, glyphs);
        // A window just mapped may lose what was presented before the server showed it.
        if (pListing && event.type == SDL_WINDOWEVENT &&
            event.window.event == SDL_WINDOWEVENT_EXPOSED &&
            event.window.windowID == SDL_GetWindowID(pListing))
            SDL_UpdateWindowSurface(pListing);
    });
    if (mode.m_bRefresh)
        PlovikAPI_Shutdown();
    if (pListing)
        SDL_DestroyWindow(pListing);
    SDL_DestroyWindow(pWindow);
    SDL_Quit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGTERM, OnStop);
    const std::string strMode = argc > 1 ? argv[1] : "";
    if (strMode == "--first-frame")
        return PaintFrame();
    if (strMode == "--still")
        return PaintFrameAndStay();
    if (strMode == "--idle")
        return RunIdle();
    WindowMode mode;
    mode.m_bRefresh = argc == 7 && strcmp(argv[6], "--refresh") == 0;
    mode.m_bModules = argc == 7 && strcmp(argv[6], "--modules") == 0;
    mode.m_bListingPageOnly = argc == 10 && strcmp(argv[6], "--listing-page") == 0;
    if (argc == 10 && (strcmp(argv[6], "--listing") == 0 || mode.m_bListingPageOnly)) {
        mode.m_pszListing = argv[7];
        mode.m_nListingWide = atoi(argv[8]);
        mode.m_nListingTall = atoi(argv[9]);
    }
    if (strMode == "--window" &&
        (argc == 6 || mode.m_bRefresh || mode.m_bModules || mode.m_pszListing))
        return RunWindow(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), mode);
    fprintf(stderr,
            "usage: %s --first-frame | --still | --idle | --window X Y W H "
            "[--refresh | --modules | --listing FOLDER W H | --listing-page FOLDER W H]\n",
            argv[0]);
    return 2;
}
