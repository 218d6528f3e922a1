// One place the surface draws into: the virtual screen (in memory, shown 1:1 in its one OS
// window when there is a display) or the OS window of one popup. It owns its window, its backing
// pixels and the software renderer that draws into them; the host (the surface) owns the
// textures uploaded to that renderer. On a local X display the backing pixels are the shared
// image the window is shown from, so neither a present nor a resize copies or rebuilds them.
// Frame-loop thread only.
#pragma once

#include "tesk/tesktypes.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesk2 {

class CXPresenter;

// SDL's last error, or words that say it gave none (some of its failures set no error).
const char* LastSDLError();

// Writes the pixel value over the rectangle of the 32-bit pixels, cut to the surface: the pixels
// SDL's plain fill gives, through stores that keep them in the cache. SDL's own fill bypasses
// the cache, and painting reads the cleared or filled pixels right back.
void FillPixels(SDL_Surface* pSurface, SDL_Rect rect, uint32_t nPixel);

// The parts of the rectangle outside the cut (which lies inside it), at most four: the rows
// above and below the cut, then the columns beside it; returns their count.
int SplitAround(const SDL_Rect& rect, const SDL_Rect& cut, SDL_Rect* pOut);

// The rectangles a present sends: the moved areas, then each dirty rectangle unless it lies
// inside one already sent or beside one along a whole edge (then that one grows to take it), so
// that no pixel goes to the server twice and a strip under a moved area goes with it.
void JoinPresentRects(const std::vector<SDL_Rect>& moved, const std::vector<SDL_Rect>& dirty,
                      std::vector<SDL_Rect>& out);

// What a target needs from the surface that owns it.
class IWindowTargetHost
{
  public:
    // A number that tells this renderer apart from every other one made so far (texture caches
    // are keyed by it).
    virtual int NewRendererSerial() = 0;
    // The renderer with that serial is about to be destroyed: free what was uploaded to it.
    virtual void ReleaseRendererTextures(int nSerial) = 0;

  protected:
    virtual ~IWindowTargetHost() = default;
};

class CWindowTarget
{
  public:
    explicit CWindowTarget(IWindowTargetHost& host);
    ~CWindowTarget();
    CWindowTarget(const CWindowTarget&) = delete;
    CWindowTarget& operator=(const CWindowTarget&) = delete;

    // Opens the target's OS window at that screen position (SDL_CreateWindow's flags); false,
    // with the window left closed, when SDL cannot make it.
    bool OpenWindow(const char* pszTitle, int x, int y, int nWide, int nTall, uint32_t nFlags);
    uint32_t GetWindowFlags() const { return m_nWindowFlags; } // as OpenWindow was given them
    // Makes the target nWide x nTall pixels (at least 1 x 1). The backing pixels and their
    // renderer are kept while they are large enough; a window's grow by a step beyond the need,
    // so a window resized a pixel per frame rebuilds them rarely. A change of size marks the
    // target dirty. False when the pixels or the renderer cannot be made.
    bool SetSize(int nWide, int nTall);
    // Frees the renderer, the pixels and the window; the target is as new afterwards.
    void Release();

    // Clears the whole target to opaque black with no clip: the start of a full repaint.
    void Clear();
    // Clears one rectangle (target coordinates) to opaque black: the start of a partial repaint.
    void ClearRect(const SDL_Rect& rect);
    // Ends a repaint: the dirty area's pixels go to the window (when there is one); clean
    // afterwards. A window that cannot show them says why once, until it can again.
    void Present();
    // Returns once the X server has read what Present showed, so that the pixels may be drawn
    // again (see CXPresenter::AwaitRead). Clearing and moving pixels wait so themselves: a frame
    // ends without a round trip, and the next change, a few passes on, mostly finds an event
    // or reply from later already read.
    void AwaitPresentRead();
    // Whether the window's pixels can reach the screen (through the presenter or SDL's window
    // surface); false, with the reason in LastSDLError, when not.
    bool CanPresent() const;
    // Copies the part of the screen rectangle (x, y, nWide x nTall, screen coordinates) that
    // the target covers into pOut (R, G, B, 255 per pixel, rows of nWide); the rest is left.
    void CopyPixels(int x, int y, int nWide, int nTall, unsigned char* pOut) const;

    // The OS window, for a popup's target: placed at (x, y) with that size and shown, or hidden.
    void ShowAt(int x, int y, int nWide, int nTall);
    void Hide();
    void Raise();
    void SetTitle(const char* pszTitle);
    void SetMinimized(bool bMinimized);
    void Flash(bool bFlash);
    bool IsFlashed() const { return m_bFlashed; } // asked to flash, not asked to stop since
    // Where the OS has the window now (it may differ from GetScreenX/Y while a move is pending).
    void GetWindowPosition(int& x, int& y) const;
    uint32_t GetWindowId() const;

    // True when the screen point is inside the target and the target is shown.
    bool ContainsScreenPoint(int x, int y) const;

    SDL_Window* GetWindow() const { return m_pWindow; }
    SDL_Renderer* GetRenderer() const { return m_pRenderer; }
    bool HasPixels() const { return m_pSurface != nullptr; }
    // The backing pixels the renderer draws into (ARGB8888), null before the first resize.
    SDL_Surface* GetPixels() const { return m_pSurface; }
    int GetSerial() const { return m_nSerial; }
    // Screen position of the target's top-left pixel.
    int GetScreenX() const { return m_nScreenX; }
    int GetScreenY() const { return m_nScreenY; }
    void SetScreenPos(int x, int y);
    int GetWide() const { return m_nWide; }
    int GetTall() const { return m_nTall; }
    // The popup the target shows (0: the virtual screen).
    PanelHandle GetPanel() const { return m_hPanel; }
    void SetPanel(PanelHandle hPanel) { m_hPanel = hPanel; }
    bool IsShown() const { return m_bShown; }
    // What changed since the last present: the whole target, or a few rectangles (target
    // coordinates, inside the target, none overlapping another).
    bool IsDirty() const { return m_bWhollyDirty || !m_DirtyRects.empty(); }
    bool IsWhollyDirty() const { return m_bWhollyDirty; }
    const std::vector<SDL_Rect>& GetDirtyRects() const { return m_DirtyRects; }
    void SetDirty();
    // The OS lost what the window showed (it was exposed or shown again): the next present
    // shows the whole target, painted again only when the backing pixels do not hold a whole
    // picture yet.
    void MarkExposed();
    // Something to paint or to show again.
    bool NeedsPresent() const { return IsDirty() || m_bExposed || !m_MovedRects.empty(); }
    // Adds the part of the rectangle (target coordinates) that lies inside the target;
    // rectangles that overlap become their bounding box.
    void AddDirtyRect(SDL_Rect rect);
    // Moves the kept pixels of the rectangle (target coordinates) nDy rows down (up when
    // negative), for a drawing there that moved so: the rows that come into view are marked
    // dirty, and what was dirty in the rectangle moves with its pixels (a change marked before
    // the move stands at its old place; one marked after it stands at its new and is not
    // moved). The next present shows the whole rectangle. Without a whole picture kept, the
    // rectangle is only marked dirty.
    void MoveArea(SDL_Rect area, int nDy);
    // Whether the OS shows the window where it was asked to, neither hidden nor minimized: only
    // then does it cover what lies under it on the screen.
    bool IsShownAsAsked() const;
    // Takes the parts of the dirty area that these rectangles (screen coordinates: the windows
    // in front of this one) cover out of it: they are neither painted nor shown while hidden, and
    // UncoverHidden makes them dirty again. Only a target that holds a whole picture hides any,
    // and only when they are at least half of the dirty area; a whole repaint forgets them.
    void HideCovered(const std::vector<SDL_Rect>& covers);
    void UncoverHidden();

  private:
    void ReleaseRenderer();
    // Shows the rectangles through SDL's window surface; false when they did not reach it.
    bool PresentThroughWindowSurface(const SDL_Rect* pRects, int nRects);
    // Backing pixels of that size: in the presenter's image when there is one.
    SDL_Surface* MakeBackingPixels(int nWide, int nTall);
    void FreeBackingPixels();

    IWindowTargetHost& m_Host;
    SDL_Window* m_pWindow = nullptr;
    SDL_Surface* m_pSurface = nullptr; // backing pixels, at least m_nWide x m_nTall
    void* m_pOwnPixels = nullptr;      // the mapping that holds them when not SDL's own
    size_t m_nOwnBytes = 0;
    SDL_Renderer* m_pRenderer = nullptr;
    // Shows the pixels on a local X display; null: through SDL's window surface.
    std::unique_ptr<CXPresenter> m_pPresenter;
    int m_nSerial = 0;
    int m_nScreenX = 0, m_nScreenY = 0;
    int m_nWide = 0, m_nTall = 0; // the target's size: the backing pixels' top-left part
    PanelHandle m_hPanel = 0;
    uint32_t m_nWindowFlags = 0;
    bool m_bShown = false;
    bool m_bEverShown = false;     // shown since the window was opened
    bool m_bFlashed = false;
    bool m_bPresentFailed = false; // the last present did not reach the window (said once)
    bool m_bWhollyDirty = true;
    bool m_bHoldsPicture = false; // the backing pixels were painted whole since they were made
    bool m_bExposed = false;      // the window needs all of them again
    std::vector<SDL_Rect> m_DirtyRects; // empty while wholly dirty
    // Moved by MoveArea since the last present: shown by it, not painted.
    std::vector<SDL_Rect> m_MovedRects;
    std::vector<SDL_Rect> m_PresentRects; // scratch of Present
    // The box of what HideCovered took out of the dirty area (w 0: none): pixels that may be
    // stale, under windows in front.
    SDL_Rect m_Hidden{0, 0, 0, 0};
    std::vector<SDL_Rect> m_Pieces, m_NextPieces; // scratch of HideCovered
};

} // namespace tesk2
