// The bare SDL2 program the tool's process benchmarks measure it against: no toolkit, no UI core
// code beyond what the mode names. It runs from build/apptree/bin, beside the tool's modules.
//   --first-frame   dlopen of the tool's modules (trovash, kavrel, tesk2), SDL started without a
//                   display, one cleared and presented frame of a software renderer in memory
//                   (as the UI core paints headless); prints 0 once it is presented.
//   --still         the same frame, then the loop below until SIGTERM, everything kept: the
//                   floor of the tool's resident memory headless.
//   --idle          SDL's events without a display, then a loop that sleeps 10 ms and pumps the
//                   events, as the tool's frame loop does, until SIGTERM.
//   --window X Y W H [--refresh | --modules]
//                   a borderless window at that place, painted once, then the same loop taking
//                   its events and drawing nothing. With --refresh a left button press lists the
//                   player's entries through the client library ($PLOVIK_LOCAL_ROOT), sorts a
//                   plain array of the rows' texts by title and paints one page of them (glyphs
//                   rendered once at the start, as a UI core keeps them). With --modules the
//                   tool's modules are loaded first and the window is presented through its
//                   plain surface, as the UI core presents on X (the floor of its resident
//                   memory under X).
#include "BareFrame.h"
#include "PlovikBenchSupport.h"
#include "ProcessSupport.h"
#include "testsupport/ModuleLoading.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// The tool's modules loaded, one frame presented; prints 0 then.
int PaintFrame()
{
    const bool bPainted = process_bench::PaintBareFrame(process_bench::OwnFolder(), [] {
        printf("%.3f\n", 0.0);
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

// The tool's modules (trovash, kavrel, tesk2) loaded and kept; false when one did not load.
bool LoadToolModules()
{
    for (const char* pszModule : {"trovash.so", "kavrel.so", "tesk2.so"}) {
        if (!testsupport::LoadModule(process_bench::OwnFolder(), pszModule))
            return false;
    }
    return true;
}

// One row as the tool's list shows it.
struct Row
{
    std::string m_Cells[3]; // title, file, updated
};

// The glyphs of printable ASCII, rendered once.
class CGlyphs
{
  public:
    bool Load()
    {
        if (TTF_Init() != 0 || !(m_pFont = TTF_OpenFont(kFontFile, 13)))
            return false;
        const SDL_Color white = {220, 220, 220, 255};
        for (int c = 32; c < 127; ++c) {
            m_rgpGlyph[c] = TTF_RenderGlyph_Blended(m_pFont, Uint16(c), white);
            int nMinX, nMaxX, nMinY, nMaxY;
            TTF_GlyphMetrics(m_pFont, Uint16(c), &nMinX, &nMaxX, &nMinY, &nMaxY, &m_rgnAdvance[c]);
        }
        return true;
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

int RunIdle()
{
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return 1;
    RunLoop([](const SDL_Event&) {});
    SDL_Quit();
    return 0;
}

int RunWindow(int x, int y, int nWide, int nTall, bool bRefresh, bool bModules)
{
    if (bModules) {
        // Presented as the UI core presents on X, through the plain window surface (SDL's
        // texture framebuffer loads a software OpenGL on a machine without a GPU).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!LoadToolModules())
            return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* pWindow =
        SDL_CreateWindow("bare", x, y, nWide, nTall, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    CGlyphs glyphs;
    if (!pWindow || (bRefresh && (!glyphs.Load() || !PlovikAPI_Init())))
        return 1;
    SDL_Surface* pSurface = SDL_GetWindowSurface(pWindow);
    SDL_FillRect(pSurface, nullptr, SDL_MapRGB(pSurface->format, 70, 90, 120));
    SDL_UpdateWindowSurface(pWindow);
    RunLoop([&](const SDL_Event& event) {
        if (bRefresh && event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT)
            RefreshPage(pWindow, glyphs);
    });
    if (bRefresh)
        PlovikAPI_Shutdown();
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
    if (strMode == "--window" && (argc == 6 || argc == 7)) {
        const std::string strMore = argc == 7 ? argv[6] : "";
        return RunWindow(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]),
                         strMore == "--refresh", strMore == "--modules");
    }
    fprintf(stderr,
            "usage: %s --first-frame | --still | --idle | --window X Y W H "
            "[--refresh | --modules]\n",
            argv[0]);
    return 2;
}
